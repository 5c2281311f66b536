// The window tests' harness: a virtual X server the test starts itself, the program run as a user
// runs it with its self-test report lines (app/window_main.cpp) read from a pipe, X tools run
// against the display, and screenshots.
#pragma once

#include "engine/core/kr_file.h"
#include "engine/image/kr_image.h"

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_screen.h"
#include "tests/support/x_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace wintest {

using Clock = std::chrono::steady_clock;

// Generous: the sanitizer build draws with a software renderer.
inline constexpr int kWaitMs = 60000;

// What one report line of the program says.
struct Report {
  long long frame = -1;
  int nodes = -1, links = -1, screens = -1, width = 0, height = 0;
  std::string status;
};

inline bool ParseReport(const std::string& line, Report* r) {
  char rest[16];
  if (std::sscanf(line.c_str(), "frame %lld nodes %d links %d screens %d size %dx%d statu%1s",
                  &r->frame, &r->nodes, &r->links, &r->screens, &r->width, &r->height, rest) != 7)
    return false;
  size_t at = line.find(" status ");
  r->status = line.substr(at + 8);
  return true;
}

// What the program's "browser" line says.
struct BrowserState {
  int completed = -1, scraped = -1, loading = -1, back = -1;
  std::string url;
};

// What the program's "window" line says.
struct WindowState {
  int viewX = -1, viewY = -1, toolbar = -1, statusbar = -1;
  std::string locks, address;
};

struct ButtonRect {
  int x = 0, y = 0, w = 0, h = 0;
  std::string link; // of a tracked node
};

// What the program's "camera" line says.
struct CameraState {
  double target[3] = {0, 0, 0}, goal[3] = {0, 0, 0};
  double distance = -1; // -1: no line read yet
};

// What the program's "selected" and "find" lines say.
struct SelectionState {
  std::string name; // UTF-8; empty: none selected
  double pos[3] = {0, 0, 0};
};
struct FindState {
  int open = -1;
  std::string keys; // where the keyboard focus is: find, view, browser, address or other
  std::string status, text;
};

// A rectangle the program reports on the screen (right and bottom outside).
struct PaneRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The program with its stdout and stderr on a pipe.
class Orbin {
public:
  // `workDir`, when given, is the program's current folder.
  Orbin(const std::string& display, const std::vector<std::string>& args,
        const std::vector<std::pair<std::string, std::string>>& env,
        const std::string& workDir = "")
      : program(Argv(args), Environment(display, env), true, workDir) {
    reader = std::thread([this] { ReadOutput(); });
  }
  ~Orbin() { StopReading(); }
  Orbin(const Orbin&) = delete;
  Orbin& operator=(const Orbin&) = delete;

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
        ParseWindowLine(line);
        Report r;
        if (!ParseReport(line, &r)) continue;
        lastFrame = r.frame;
        if (want(r)) {
          if (got) *got = r;
          return true;
        }
      }
      if (!TakeOutput(200) && OutputEnded()) return false;
    }
    return false;
  }

  // Asks the program to end as closing its window does; its exit status (-1 when it had to be
  // killed or did not exit normally).
  int Stop(int signal = SIGTERM) {
    StopReading();
    TakeOutput(0);
    const int status = program.Stop(signal, kWaitMs);
    all += pending + program.Unread();
    pending.clear();
    return status;
  }

  std::string all;                        // every line read so far
  long long lastFrame = -1;               // of the last report read
  WindowState window;                     // of the last "window" line read
  BrowserState browser;                   // of the last "browser" line read
  std::string message;                    // the status bar's message pane
  std::map<std::string, PaneRect> panes;  // the docked panes' captions by name
  PaneRect splitter;                      // the last splitter bar reported
  ButtonRect track;                       // of the last "track" line read (w 0: none)
  ButtonRect aboutLink;                   // of the last report's "about link" line (w 0: none)
  CameraState camera;                     // of the last "camera" line read
  SelectionState selected;                // of the last "selected" line read
  double spread = -1;                     // of the last "graph" line: nodes from their centre
  int effects = -1;                       //   and the burst effects running
  FindState find;                         // of the last "find" lines read
  std::map<unsigned, ButtonRect> buttons; // the toolbar's buttons by command id

  // The centre of a toolbar button in screen coordinates (the window sits at the top left).
  bool ButtonCentre(unsigned command, int* x, int* y) const {
    auto found = buttons.find(command);
    if (found == buttons.end()) return false;
    *x = found->second.x + found->second.w / 2;
    *y = found->second.y + found->second.h / 2;
    return true;
  }

private:
  static std::vector<std::string> Argv(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {OrbinBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  static std::vector<EnvChange>
  Environment(const std::string& display,
              const std::vector<std::pair<std::string, std::string>>& env) {
    std::vector<EnvChange> changes = {{"DISPLAY", display}, {"ORBIN_TEST_REPORT_EVERY", "10"}};
    for (const auto& [name, value] : env) changes.push_back({name, value});
    return changes;
  }

  void ParseWindowLine(const std::string& line) {
    WindowState w;
    char locks[64] = "";
    if (std::sscanf(line.c_str(), "window view %d %d toolbar %d statusbar %d locks %63s", &w.viewX,
                    &w.viewY, &w.toolbar, &w.statusbar, locks) == 5) {
      w.locks = locks;
      size_t at = line.find(" address ");
      w.address = at == std::string::npos ? "" : line.substr(at + 9);
      window = w;
      aboutLink = ButtonRect(); // its line follows while the box is open
      return;
    }
    BrowserState br;
    char url[2048] = "";
    if (std::sscanf(line.c_str(), "browser completed %d scraped %d loading %d back %d url %2047s",
                    &br.completed, &br.scraped, &br.loading, &br.back, url) >= 4) {
      br.url = url;
      browser = br;
      return;
    }
    ButtonRect t;
    if (line == "track none") track = ButtonRect();
    char link[2048] = "";
    if (std::sscanf(line.c_str(), "track %d %d %d %d %2047s", &t.x, &t.y, &t.w, &t.h, link) == 5) {
      t.link = link;
      track = t;
    }
    char name[64];
    PaneRect pr;
    if (std::sscanf(line.c_str(), "pane %63s %d %d %d %d", name, &pr.left, &pr.top, &pr.right,
                    &pr.bottom) == 5) {
      panes[name] = pr;
      return;
    }
    if (std::sscanf(line.c_str(), "splitter %d %d %d %d", &pr.left, &pr.top, &pr.right,
                    &pr.bottom) == 4) {
      splitter = pr;
      return;
    }
    if (line == "selected none") {
      selected = SelectionState();
      return;
    }
    SelectionState sel;
    int nameAt = 0;
    if (std::sscanf(line.c_str(), "selected %lf %lf %lf %n", &sel.pos[0], &sel.pos[1], &sel.pos[2],
                    &nameAt) == 3 &&
        nameAt > 0) {
      sel.name = line.substr((size_t)nameAt);
      selected = sel;
      return;
    }
    int statusAt = 0;
    char keys[16] = "";
    if (std::sscanf(line.c_str(), "find open %d keys %15s status%n", &find.open, keys, &statusAt) ==
            2 &&
        statusAt > 0) {
      find.keys = keys;
      find.status = line.size() > (size_t)statusAt ? line.substr((size_t)statusAt + 1) : "";
      return;
    }
    if (line.rfind("find text", 0) == 0) {
      find.text = line.size() > 10 ? line.substr(10) : "";
      return;
    }
    CameraState c;
    if (std::sscanf(line.c_str(), "camera target %lf %lf %lf goal %lf %lf %lf distance %lf",
                    &c.target[0], &c.target[1], &c.target[2], &c.goal[0], &c.goal[1], &c.goal[2],
                    &c.distance) == 7) {
      camera = c;
      return;
    }
    if (line.rfind("message ", 0) == 0) {
      message = line.substr(8);
      return;
    }
    if (std::sscanf(line.c_str(), "graph spread %lf effects %d", &spread, &effects) == 2) return;
    ButtonRect a;
    if (std::sscanf(line.c_str(), "about link %d %d %d %d", &a.x, &a.y, &a.w, &a.h) == 4) {
      aboutLink = a;
      return;
    }
    unsigned id;
    ButtonRect b;
    if (std::sscanf(line.c_str(), "button %u %d %d %d %d", &id, &b.x, &b.y, &b.w, &b.h) == 5)
      buttons[id] = b;
  }

  // The program's output is read all the time on a thread of its own, also while a test waits
  // on something else (a dialog, a screenshot): the reports fill the pipe within seconds, and a
  // program blocked writing its standard output no longer handles its window.
  void ReadOutput() {
    std::string got;
    while (!stopReading) {
      if (program.ReadSome(&got, 50)) {
        std::lock_guard<std::mutex> lock(mutex);
        incoming += got;
        got.clear();
        arrived.notify_all();
        continue;
      }
      if (program.Ended()) break;
      usleep(10 * 1000); // its output may have closed while it still runs
    }
    while (program.ReadSome(&got, 0)) {
    }
    std::lock_guard<std::mutex> lock(mutex);
    incoming += got;
    ended = true;
    arrived.notify_all();
  }
  void StopReading() {
    stopReading = true;
    if (reader.joinable()) reader.join();
  }
  // Moves the output read so far onto `pending`, waiting up to `ms` for some; false when none.
  bool TakeOutput(int ms) {
    std::unique_lock<std::mutex> lock(mutex);
    arrived.wait_for(lock, std::chrono::milliseconds(ms),
                     [&] { return !incoming.empty() || ended; });
    if (incoming.empty()) return false;
    pending += incoming;
    incoming.clear();
    return true;
  }
  bool OutputEnded() {
    std::lock_guard<std::mutex> lock(mutex);
    return ended && incoming.empty();
  }

  StartedProgram program;
  std::string pending; // read and not yet parsed into lines

  std::thread reader;
  std::atomic<bool> stopReading{false};
  std::mutex mutex; // guards the two below
  std::condition_variable arrived;
  std::string incoming; // read by the thread, not yet taken
  bool ended = false;   // the thread has read everything and stopped
};

inline bool White(int r, int g, int b) {
  return r > 200 && g > 200 && b > 200;
}
inline bool Lit(int r, int g, int b) {
  return r > 40 || g > 40 || b > 40;
}
// The slide-in panel's colours over the dark view: red at the top to dark purple at the bottom.
inline bool PanelColour(int r, int g, int b) {
  return r > 24 && r > g + 20 && b < r + 30;
}

// Takes screenshots until one passes `test` (the last one taken is in `image`).
inline bool WaitForScreen(const std::string& display, const std::string& path,
                          const std::function<bool(const krImage&)>& test, krImage* image) {
  auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
  while (Clock::now() < end) {
    if (Screenshot(display, path, image) && test(*image)) return true;
    usleep(300 * 1000);
  }
  return false;
}

inline std::string Sample() {
  return std::string(ORBIN_SOURCE_DIR) + "/data/samples/circle.txt";
}

class WindowFixture : public ::testing::Test {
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
            // Settings and the desktop's recent files stay in the test's folder too.
            {"XDG_CONFIG_HOME", tmp / "config"},
            {"XDG_DATA_HOME", tmp / "data"},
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

} // namespace wintest
