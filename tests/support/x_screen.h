// For the tests that look at a virtual X server's screen: tools run against its display,
// screenshots read back into images, and pixel counts over a box.
#pragma once

#include "engine/core/kr_file.h"
#include "engine/image/kr_image.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>

// A tool run against the display; its exit status.
inline int RunTool(const std::string& display, const std::string& command) {
  std::string line = "DISPLAY=" + display + " " + command + " >/dev/null 2>&1";
  int raw = std::system(line.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A screenshot of the whole X screen.
inline bool Screenshot(const std::string& display, const std::string& path, krImage* image) {
  if (RunTool(display, "import -window root " + path) != 0) return false;
  krFile file;
  if (!file.Open(path.c_str())) return false;
  return image->Load(file.start, path.c_str(), file.size);
}

// Pixels inside the box (left, top inclusive; right, bottom exclusive) that pass the test on
// their red, green and blue.
inline int CountPixels(const krImage& image, int left, int top, int right, int bottom,
                       const std::function<bool(int r, int g, int b)>& test) {
  int count = 0;
  for (int y = top < 0 ? 0 : top; y < bottom && y < image.height; ++y) {
    for (int x = left < 0 ? 0 : left; x < right && x < image.width; ++x) {
      const uint8_t* p = image.pixels + ((size_t)y * image.width + x) * image.bpp;
      if (test(p[2], p[1], p[0])) ++count;
    }
  }
  return count;
}
