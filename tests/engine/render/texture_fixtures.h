// Fixtures of the texture, shader and effect tests: files served from memory through the
// engine's file opener, pictures written as uncompressed TGA files, and the engine's log lines.
#pragma once

#include "engine/core/kr_file.h"
#include "tests/support/log_capture.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Serves named files from memory for the life of the object (the previous opener is restored
// afterwards) and counts how often each name was opened. Unknown names give no file.
class MemoryFiles {
public:
  MemoryFiles();
  ~MemoryFiles();
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  void Add(const std::string& name, const std::string& bytes) { files[name] = bytes; }
  void Add(const std::string& name, const std::vector<uint8_t>& bytes) {
    files[name] = std::string(bytes.begin(), bytes.end());
  }
  void Remove(const std::string& name) { files.erase(name); }
  int Opens(const std::string& name) const;

private:
  std::map<std::string, std::string> files;
  std::map<std::string, int> opens;
  krFileOpener saved = nullptr;
  static MemoryFiles* active;
  static std::unique_ptr<krFile> Open(const char* name, const char* pack);
};

// An uncompressed, top-down TGA file of 24 (bpp 3) or 32 (bpp 4) bits whose every pixel holds
// the given bytes (blue, green, red, alpha order).
std::vector<uint8_t> SolidTga(int width, int height, int bpp, uint32_t bgra);
