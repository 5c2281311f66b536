// The window, run as a user runs it, on a virtual X server the test starts itself: frames run,
// the frame-rate line and the screen are drawn, input from the X server reaches the view, graph
// files given or dropped are loaded, and the window closes cleanly.
//
// The program's self-test hooks (app/window_main.cpp) print a report line every few frames and
// drop a uri-list file on the view through the same path a file manager's drop takes.
#include "engine/core/kr_file.h"
#include "engine/image/kr_image.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Generous: the sanitizer build draws with a software renderer.
constexpr int kWaitMs = 60000;

// Reads what is available on `fd` into `buffer` within `ms`; false at end of file or time out.
bool ReadSome(int fd, std::string* buffer, int ms) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return false;
  char bytes[4096];
  ssize_t n = read(fd, bytes, sizeof bytes);
  if (n <= 0) return false;
  buffer->append(bytes, (size_t)n);
  return true;
}

// A virtual X server on a display number it picks itself.
class XServer {
public:
  bool Start(std::string* why) {
    int fds[2];
    if (pipe(fds) != 0) return *why = "pipe", false;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
             "tcp", "-noreset", (char*)nullptr);
      _exit(127);
    }
    close(fds[1]);
    std::string text;
    auto end = Clock::now() + std::chrono::seconds(20);
    while (text.find('\n') == std::string::npos && Clock::now() < end)
      if (!ReadSome(fds[0], &text, 500) && waitpid(pid, nullptr, WNOHANG) == pid) break;
    close(fds[0]);
    if (text.find('\n') == std::string::npos) {
      *why = "Xvfb did not start: is the xvfb package installed (scripts/packages.txt)?";
      return false;
    }
    display = ":" + text.substr(0, text.find('\n'));
    return true;
  }
  ~XServer() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  std::string display;

private:
  pid_t pid = -1;
};

// A tool run against the display; its exit status.
int RunTool(const std::string& display, const std::string& command) {
  std::string line = "DISPLAY=" + display + " " + command + " >/dev/null 2>&1";
  int raw = std::system(line.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// What one report line of the program says.
struct Report {
  long long frame = -1;
  int nodes = -1, links = -1, screens = -1, width = 0, height = 0;
  std::string status;
};

bool ParseReport(const std::string& line, Report* r) {
  char rest[16];
  if (std::sscanf(line.c_str(), "frame %lld nodes %d links %d screens %d size %dx%d statu%1s",
                  &r->frame, &r->nodes, &r->links, &r->screens, &r->width, &r->height, rest) != 7)
    return false;
  size_t at = line.find(" status ");
  r->status = line.substr(at + 8);
  return true;
}

// The program with its stdout and stderr on a pipe.
class Orbin {
public:
  Orbin(const std::string& display, const std::vector<std::string>& args,
        const std::vector<std::pair<std::string, std::string>>& env) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      setenv("DISPLAY", display.c_str(), 1);
      setenv("ORBIN_TEST_REPORT_EVERY", "10", 1);
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(ORBIN_BINARY)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(ORBIN_BINARY, argv.data());
      _exit(127);
    }
    close(fds[1]);
    out = fds[0];
  }
  ~Orbin() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }

  // Waits for a report that satisfies `want`; false (with everything read so far in `all`) on
  // time out or when the program ends.
  bool WaitFor(const std::function<bool(const Report&)>& want, Report* got, int ms = kWaitMs) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      size_t newline;
      while ((newline = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, newline);
        pending.erase(0, newline + 1);
        all += line + "\n";
        Report r;
        if (!ParseReport(line, &r)) continue;
        lastFrame = r.frame;
        if (want(r)) {
          if (got) *got = r;
          return true;
        }
      }
      if (!ReadSome(out, &pending, 200) && waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return false;
      }
    }
    return false;
  }

  // Asks the program to end as closing its window does; its exit status (-1 when it had to be
  // killed or did not exit normally).
  int Stop() {
    if (pid <= 0) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    kill(pid, SIGTERM);
    auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (Clock::now() < end) {
      ReadSome(out, &pending, 100);
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        while (ReadSome(out, &pending, 100)) {
        }
        all += pending;
        pending.clear();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -1;
  }

  std::string all;          // every line read so far
  long long lastFrame = -1; // of the last report read

private:
  pid_t pid = -1;
  int out = -1;
  int status = 0;
  std::string pending;
};

// A screenshot of the whole X screen.
bool Screenshot(const std::string& display, const std::string& path, krImage* image) {
  if (RunTool(display, "import -window root " + path) != 0) return false;
  krFile file;
  if (!file.Open(path.c_str())) return false;
  return image->Load(file.start, path.c_str(), file.size);
}

// Pixels inside the box (left, top inclusive; right, bottom exclusive) that pass the test on
// their red, green and blue.
int CountPixels(const krImage& image, int left, int top, int right, int bottom,
                const std::function<bool(int r, int g, int b)>& test) {
  int count = 0;
  for (int y = top; y < bottom && y < image.height; ++y) {
    for (int x = left; x < right && x < image.width; ++x) {
      const uint8_t* p = image.pixels + ((size_t)y * image.width + x) * image.bpp;
      if (test(p[2], p[1], p[0])) ++count;
    }
  }
  return count;
}

bool White(int r, int g, int b) {
  return r > 200 && g > 200 && b > 200;
}
bool Lit(int r, int g, int b) {
  return r > 40 || g > 40 || b > 40;
}
// The slide-in panel's colours over the dark view: red at the top to dark purple at the bottom.
bool PanelColour(int r, int g, int b) {
  return r > 24 && r > g + 20 && b < r + 30;
}

// Takes screenshots until one passes `test` (the last one taken is in `image`).
bool WaitForScreen(const std::string& display, const std::string& path,
                   const std::function<bool(const krImage&)>& test, krImage* image) {
  auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
  while (Clock::now() < end) {
    if (Screenshot(display, path, image) && test(*image)) return true;
    usleep(300 * 1000);
  }
  return false;
}

std::string Sample() {
  return std::string(ORBIN_SOURCE_DIR) + "/data/samples/circle.txt";
}

class WindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(x.Start(&why)) << why;
  }
  XServer x;
  TempDir tmp;
  // The program's downloads and log socket stay in the test's folder.
  std::vector<std::pair<std::string, std::string>> Env() {
    return {{"XDG_CACHE_HOME", tmp / "cache"},
            {"XDG_RUNTIME_DIR", tmp.dir.string()},
            // No accessibility bus: nothing to talk to on a virtual server.
            {"NO_AT_BRIDGE", "1"},
            // In the sanitizer build: memory errors still end the program, but no leak check at
            // exit. GTK and GLib keep allocations for the life of the process, and the leak
            // checker's thread walk can crash on the GL driver's threads. The engine's own
            // objects are leak-checked by the in-process tests.
            {"ASAN_OPTIONS", "halt_on_error=1:abort_on_error=1:detect_leaks=0"}};
  }
};

} // namespace

TEST_F(WindowTest, FramesRunTheFrameRateIsDrawnAndTheScreenAnswersTheMouseAndKeys) {
  Orbin orbin(x.display, {}, Env());
  Report r;
  // The frame rate is a count of whole seconds: 0 in the first one.
  ASSERT_TRUE(orbin.WaitFor([](const Report& r) { return r.frame >= 20; }, &r)) << orbin.all;
  EXPECT_EQ(r.status.rfind("FPS:", 0), 0u) << r.status;
  EXPECT_NE(r.status.find("GL"), std::string::npos) << "the device's description: " << r.status;
  EXPECT_GT(r.width, 0);
  EXPECT_GT(r.height, 0);
  EXPECT_EQ(r.nodes, 0);
  EXPECT_EQ(r.screens, 1);
  ASSERT_TRUE(orbin.WaitFor([](const Report& r) { return r.status.rfind("FPS:0 ", 0) != 0; }, &r))
      << "frames keep running and a second completes: " << orbin.all;

  // Nothing but the frame-rate line is white on an empty graph: it is drawn at the top left.
  krImage before;
  ASSERT_TRUE(Screenshot(x.display, tmp / "before.png", &before));
  EXPECT_GE(CountPixels(before, 0, 0, 220, 16, White), 20) << "the frame-rate line";
  EXPECT_EQ(CountPixels(before, 0, 30, 1024, 720, White), 0) << "an empty graph shows nothing";
  EXPECT_LT(CountPixels(before, 30, 90, 170, 270, PanelColour), 50) << "the panel starts hidden";

  // The pointer at the left edge slides the panel in.
  ASSERT_EQ(RunTool(x.display, "xdotool mousemove 200 300 sleep 0.2 mousemove 5 200"), 0);
  krImage after;
  auto panelIn = [](const krImage& shot) {
    return CountPixels(shot, 30, 90, 170, 270, PanelColour) > 10000;
  };
  EXPECT_TRUE(WaitForScreen(x.display, tmp / "after.png", panelIn, &after)) << "the panel is in";
  // Its buttons' texts are drawn on it.
  EXPECT_GT(CountPixels(after, 40, 100, 160, 200, White), 30) << "button texts";

  // Key U reads the screen again; the window keeps running.
  ASSERT_EQ(RunTool(x.display, "xdotool key u"), 0);
  ASSERT_TRUE(orbin.WaitFor([](const Report& r) { return r.screens == 2; }, &r)) << orbin.all;

  // A window taken off the screen draws no frames; shown again, it goes on.
  ASSERT_EQ(RunTool(x.display, "xdotool search --name '^Orbin$' windowunmap --sync %@"), 0);
  orbin.WaitFor([](const Report&) { return false; }, nullptr, 500); // reports on their way
  const long long hiddenAt = orbin.lastFrame;
  EXPECT_FALSE(orbin.WaitFor([&](const Report& n) { return n.frame > hiddenAt; }, &r, 1500))
      << "a frame while hidden: " << r.frame;
  ASSERT_EQ(RunTool(x.display, "xdotool search --name '^Orbin$' windowmap --sync %@"), 0);
  EXPECT_TRUE(orbin.WaitFor([&](const Report& n) { return n.frame > hiddenAt; }, &r));

  EXPECT_EQ(orbin.Stop(), 0) << orbin.all;
  EXPECT_NE(orbin.all.find("closed after"), std::string::npos) << orbin.all;
}

TEST_F(WindowTest, GraphFilesGivenAndDroppedAreLoadedAndDrawn) {
  // Three files dropped: a copy of the sample under a name that needs escaping (merged: no new
  // nodes), a file of one more node, and one whose URI is not a local file (skipped).
  fs::create_directories(tmp / "drop dir");
  fs::copy_file(Sample(), tmp / "drop dir/circle copy.txt");
  {
    std::ofstream extra(tmp / "extra.txt");
    extra << "Node Extra\n{\n\tType 1\n\tPos 0 0 0\n\tInfo Extra person\n}\n";
  }
  {
    std::ofstream list(tmp / "drop.uri");
    list << "# from a file manager\r\n"
         << "file://" << tmp.dir.string() << "/drop%20dir/circle%20copy.txt\r\n"
         << "file://localhost" << tmp.dir.string() << "/extra.txt\r\n"
         << "http://example.invalid/remote.txt\r\n";
  }
  auto env = Env();
  env.push_back({"ORBIN_TEST_DROP", tmp / "drop.uri"});
  Orbin orbin(x.display, {Sample()}, env);
  Report r;
  ASSERT_TRUE(orbin.WaitFor([](const Report& r) { return r.frame >= 10; }, &r)) << orbin.all;
  EXPECT_EQ(r.nodes, 39) << "the file given on the command line";
  EXPECT_EQ(r.links, 151);
  ASSERT_TRUE(orbin.WaitFor([](const Report& r) { return r.nodes == 40; }, &r)) << orbin.all;
  EXPECT_EQ(r.links, 151);

  ASSERT_TRUE(orbin.WaitFor([&](const Report& n) { return n.frame >= r.frame + 30; }, &r));
  // Not blank: once the new nodes have faded in (over time, however many frames that takes), the
  // graph's ribbons and labels cover a good part of the view.
  krImage shot;
  EXPECT_TRUE(WaitForScreen(
      x.display, tmp / "graph.png",
      [&](const krImage& s) {
        return CountPixels(s, 0, 20, r.width, r.height, Lit) > r.width * r.height / 100;
      },
      &shot))
      << CountPixels(shot, 0, 20, r.width, r.height, Lit) << " lit pixels";
  EXPECT_EQ(orbin.Stop(), 0) << orbin.all;
}

TEST(WindowStartTest, NoDisplayIsReportedAndFails) {
  std::string command = std::string("DISPLAY=:65000 ") + ORBIN_BINARY + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int raw = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << out;
  EXPECT_NE(out.find("cannot open the X display"), std::string::npos) << out;
}
