// The docking panes on a virtual X server, driven by real pointer and key input (xdotool): a
// caption dropped on another pane's left edge docks it there, one dropped on a caption's left
// quarter makes tabs, a splitter drag changes the shares, Escape and the right button cancel a
// drag, and a pane dropped on no target floats in a window of its own and docks back. The 3D view
// keeps drawing through all of it, also after its window was moved into the floating window and
// back.
//
// The host program (host/dock_window_host.cpp) shows the panes as the frame has them in an 800 x
// 520 window at the screen's top-left, and answers "dump" and "state" on its stdin.
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_screen.h"
#include "tests/support/x_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Generous: the sanitizer build draws with a software renderer.
constexpr int kWaitMs = 60000;

// A pane's line of the dump.
struct PaneLine {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct HostState {
  int originX = 0, originY = 0;
  long long frames = 0;
  int floating = 0;
  std::vector<std::vector<int>> floats; // x, y, width, height of each floating client area
  int viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0; // the 3D view's area on the screen
};

class DockHost {
public:
  DockHost(const std::string& display, const std::string& tmp)
      : host({DOCK_HOST}, {{"DISPLAY", display},
                           {"XDG_CACHE_HOME", tmp + "/cache"},
                           {"XDG_RUNTIME_DIR", tmp},
                           {"NO_AT_BRIDGE", "1"},
                           // As for the program's window tests: memory errors end it, GTK's
                           // lifelong allocations and the GL driver's threads are not leak-checked.
                           {"ASAN_OPTIONS", "halt_on_error=1:abort_on_error=1:detect_leaks=0"}}) {}
  ~DockHost() {
    // End of input closes the window; a host that hangs is killed.
    host.CloseInput();
    host.Wait(5000);
  }

  // The next line the host writes; false on time out or its end.
  bool ReadLine(std::string* line, int ms = kWaitMs) { return host.ReadLine(line, ms); }

  bool WaitReady() {
    std::string line;
    while (ReadLine(&line))
      if (line == "ready") return true;
    return false;
  }

  // The lines of the answer to a command, up to "end".
  std::vector<std::string> Ask(const std::string& command) {
    std::vector<std::string> lines;
    if (!host.Write(command + "\n")) return lines;
    std::string line;
    while (ReadLine(&line) && line != "end") lines.push_back(line);
    return lines;
  }

  // The dump with tabs shown as ">" and lines joined with "|".
  std::string Dump() {
    std::string out;
    for (const std::string& line : Ask("dump")) {
      for (char c : line) out += c == '\t' ? '>' : c;
      out += '|';
    }
    return out;
  }

  std::map<std::string, PaneLine> Panes() {
    std::map<std::string, PaneLine> panes;
    for (const std::string& line : Ask("dump")) {
      const size_t open = line.find("Pane:<"), close = line.find("> (");
      if (open == std::string::npos || close == std::string::npos) continue;
      PaneLine p;
      if (std::sscanf(line.c_str() + close, "> (%d,%d,%d,%d)", &p.left, &p.top, &p.right,
                      &p.bottom) == 4)
        panes[line.substr(open + 6, close - open - 6)] = p;
    }
    return panes;
  }

  HostState State() {
    HostState s;
    for (const std::string& line : Ask("state")) {
      int x, y, w, h;
      if (std::sscanf(line.c_str(), "origin %d %d frames %lld floating %d", &s.originX, &s.originY,
                      &s.frames, &s.floating) == 4)
        continue;
      if (std::sscanf(line.c_str(), "float %d %d %d %d", &x, &y, &w, &h) == 4)
        s.floats.push_back({x, y, w, h});
      std::sscanf(line.c_str(), "view %d %d %d %d", &s.viewX, &s.viewY, &s.viewWidth,
                  &s.viewHeight);
    }
    return s;
  }

  // Asks until the dump passes `want`.
  bool WaitForDump(const std::function<bool(const std::string&)>& want, std::string* last) {
    auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (Clock::now() < end) {
      *last = Dump();
      if (want(*last)) return true;
      usleep(100 * 1000);
    }
    return false;
  }

  // Waits for `count` more frames of the 3D view than it has drawn now.
  bool WaitForFrames(long long count) {
    const long long from = State().frames;
    auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (Clock::now() < end) {
      if (State().frames >= from + count) return true;
      usleep(50 * 1000);
    }
    return false;
  }

private:
  StartedProgram host;
};

bool White(int r, int g, int b) {
  return r > 200 && g > 200 && b > 200;
}
bool Green(int r, int g, int b) {
  return g > 150 && r < 60 && b < 60;
}
// The drag frame's half-tone: dark and light grey pixels in a checkerboard.
bool Halftone(int r, int g, int b) {
  return r == g && g == b && (r == 0x20 || r == 0xE0);
}

class DockWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(x.Start(&why)) << why;
    host = std::make_unique<DockHost>(x.display, tmp.dir.string());
    ASSERT_TRUE(host->WaitReady()) << "the host did not draw its first frames";
    const HostState s = host->State();
    ASSERT_EQ(s.originX, 0);
    ASSERT_EQ(s.originY, 0);
    ASSERT_EQ(host->Dump(), "Container:<Splitter Horizon>|{|>Pane:<3DView> (0,0,636,520)|"
                            ">Pane:<Html> (640,0,800,520)|}|");
  }

  // A press at (x0, y0), the mouse through the points, then `end` ("mouseup 1", "key Escape",
  // ...). Every step waits a little so that the host sees each move.
  void Mouse(int x0, int y0, const std::vector<std::pair<int, int>>& through,
             const std::string& end = "mouseup 1") {
    std::string command = "xdotool mousemove " + std::to_string(x0) + " " + std::to_string(y0) +
                          " sleep 0.2 mousedown 1 sleep 0.2";
    for (const auto& [px, py] : through)
      command += " mousemove " + std::to_string(px) + " " + std::to_string(py) + " sleep 0.2";
    command += " " + end;
    ASSERT_EQ(RunTool(x.display, command), 0) << command;
  }

  XServer x;
  TempDir tmp;
  std::unique_ptr<DockHost> host;
};

TEST_F(DockWindowTest, ACaptionDroppedOnThe3DViewsLeftEdgeDocksItAtTheLeft) {
  // Html's caption, onto the 3D view's client area 5 pixels in from its left edge.
  Mouse(700, 8, {{500, 250}, {6, 250}});
  std::string dump;
  EXPECT_TRUE(host->WaitForDump(
      [](const std::string& d) { return d.find(">Pane:<Html> (0,0,") != std::string::npos; },
      &dump))
      << dump;
  EXPECT_EQ(dump.rfind("Container:<Splitter Horizon>|{|>Pane:<Html>", 0), 0u) << dump;
  std::map<std::string, PaneLine> panes = host->Panes();
  // It took the left third of the 3D view's client area.
  EXPECT_NEAR(panes["Html"].right, 796 * 211 / (211 + 636), 3) << dump;
  EXPECT_EQ(panes["3DView"].left, panes["Html"].right + 4);
  EXPECT_EQ(panes["3DView"].right, 800);
  EXPECT_TRUE(host->WaitForFrames(10)) << "the 3D view draws on";
}

TEST_F(DockWindowTest, ACaptionDroppedOnACaptionsLeftQuarterMakesTabsAndATabShowsItsPane) {
  Mouse(700, 8, {{300, 100}, {40, 17}});
  std::string dump;
  ASSERT_TRUE(host->WaitForDump(
      [](const std::string& d) { return d.rfind("Container:<Tab>", 0) == 0; }, &dump))
      << dump;
  EXPECT_EQ(dump, "Container:<Tab>|{|>Pane:<3DView> (0,0,800,500)|>Pane:<Html> (0,0,800,500)|}|");
  // Html is the front tab: the 3D view is hidden and draws nothing.
  krImage shot;
  ASSERT_TRUE(Screenshot(x.display, tmp / "tabs.png", &shot));
  EXPECT_GT(CountPixels(shot, 10, 60, 790, 490, Green), 700 * 400) << "Html fills the client area";
  usleep(300 * 1000);
  const long long hidden = host->State().frames;
  usleep(500 * 1000);
  EXPECT_LE(host->State().frames, hidden + 1) << "no frames while hidden";

  // A click on the 3D view's tab (the first, at the strip's left) brings it to the front.
  ASSERT_EQ(RunTool(x.display, "xdotool mousemove 12 510 sleep 0.2 click 1"), 0);
  EXPECT_TRUE(host->WaitForFrames(10)) << "the 3D view draws again";
}

TEST_F(DockWindowTest, ASplitterDragChangesTheShares) {
  // The bar is at 636..640; taken 2 pixels in, dropped at 400.
  Mouse(638, 260, {{500, 260}, {400, 260}});
  std::string dump;
  EXPECT_TRUE(host->WaitForDump(
      [](const std::string& d) { return d.find("(0,0,398,520)") != std::string::npos; }, &dump))
      << dump;
  EXPECT_EQ(dump, "Container:<Splitter Horizon>|{|>Pane:<3DView> (0,0,398,520)|"
                  ">Pane:<Html> (402,0,800,520)|}|");
  krImage shot;
  ASSERT_TRUE(Screenshot(x.display, tmp / "split.png", &shot));
  EXPECT_GT(CountPixels(shot, 420, 60, 790, 500, Green), 360 * 420) << "Html is wider";
}

TEST_F(DockWindowTest, EscapeAndTheRightButtonCancelADrag) {
  const std::string before = host->Dump();
  // Over the 3D view's left edge, the frame shows the left third: its left side runs down the
  // client area's left edge.
  ASSERT_EQ(RunTool(x.display, "xdotool mousemove 700 8 sleep 0.2 mousedown 1 sleep 0.2 mousemove "
                               "500 250 sleep 0.2 mousemove 6 250 sleep 0.5"),
            0);
  krImage during;
  ASSERT_TRUE(Screenshot(x.display, tmp / "during.png", &during));
  EXPECT_GT(CountPixels(during, 1, 100, 5, 400, Halftone), 4 * 300 * 9 / 10) << "the drag frame";
  ASSERT_EQ(RunTool(x.display, "xdotool key Escape sleep 0.3 mouseup 1 sleep 0.3"), 0);
  EXPECT_EQ(host->Dump(), before);
  krImage after;
  ASSERT_TRUE(Screenshot(x.display, tmp / "after.png", &after));
  EXPECT_LT(CountPixels(after, 1, 100, 5, 400, Halftone), 50) << "the frame is gone";

  Mouse(700, 8, {{500, 250}, {6, 250}}, "mousedown 3 sleep 0.2 mouseup 3 mouseup 1 sleep 0.3");
  EXPECT_EQ(host->Dump(), before);
  // A splitter drag, too.
  Mouse(638, 260, {{400, 260}}, "key Escape sleep 0.2 mouseup 1 sleep 0.3");
  EXPECT_EQ(host->Dump(), before);
  EXPECT_EQ(host->State().floating, 0);
}

TEST_F(DockWindowTest, The3DViewFloatsInAWindowOfItsOwnAndDocksBackDrawingAllTheWhile) {
  // The 3D view's caption, into the middle of Html's client area: no target.
  Mouse(60, 8, {{400, 200}, {670, 100}});
  std::string dump;
  ASSERT_TRUE(host->WaitForDump(
      [](const std::string& d) { return d == "Pane:<Html> (0,0,800,520)|"; }, &dump))
      << dump;
  HostState s = host->State();
  ASSERT_EQ(s.floating, 1);
  ASSERT_EQ(s.floats.size(), 1u);
  const int fx = s.floats[0][0], fy = s.floats[0][1];
  EXPECT_EQ(fx, 610) << "the pane moved with the mouse from (60,8) to (670,100)";
  EXPECT_EQ(fy, 92);
  EXPECT_EQ(s.floats[0][2], 636);
  EXPECT_EQ(s.floats[0][3], 520);
  EXPECT_EQ(RunTool(x.display, "xdotool search --name '^3DView$'"), 0) << "a top-level window";

  // It draws in its new window, all of it: frames run and the frame-rate line shows at the
  // view's top-left.
  EXPECT_EQ(s.viewX, fx + 1);
  EXPECT_EQ(s.viewWidth, 634);
  ASSERT_TRUE(host->WaitForFrames(20)) << "the 3D view draws after the move";
  krImage floated;
  ASSERT_TRUE(Screenshot(x.display, tmp / "floated.png", &floated));
  EXPECT_GE(CountPixels(floated, s.viewX, s.viewY, s.viewX + 220, s.viewY + 16, White), 20)
      << "the frame-rate line in the floating window";
  EXPECT_GT(CountPixels(floated, 10, 60, 590, 500, Green), 500 * 400) << "Html has the window";

  // Its caption dragged onto Html's left edge: docked again, the floating window is gone.
  Mouse(fx + 60, fy + 8, {{300, 300}, {6, 300}});
  ASSERT_TRUE(host->WaitForDump(
      [](const std::string& d) { return d.find("Pane:<3DView> (0,0,") != std::string::npos; },
      &dump))
      << dump;
  EXPECT_EQ(dump.rfind("Container:<Splitter Horizon>|{|>Pane:<3DView>", 0), 0u) << dump;
  s = host->State();
  EXPECT_EQ(s.floating, 0);
  EXPECT_NE(RunTool(x.display, "xdotool search --name '^3DView$'"), 0) << "no such window now";
  ASSERT_TRUE(host->WaitForFrames(20)) << "the 3D view draws after docking back";
  krImage docked;
  ASSERT_TRUE(Screenshot(x.display, tmp / "docked.png", &docked));
  EXPECT_EQ(s.viewX, 1);
  EXPECT_GE(CountPixels(docked, s.viewX, s.viewY, s.viewX + 200, s.viewY + 16, White), 20)
      << "the frame-rate line, docked";
}

} // namespace
