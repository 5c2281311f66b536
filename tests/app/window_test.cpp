// The window, run as a user runs it, on a virtual X server the test starts itself: frames run,
// the frame-rate line and the screen are drawn, input from the X server reaches the view, graph
// files given or dropped are loaded, and the window closes cleanly.
//
// The program's self-test hooks (app/window_main.cpp) print a report line every few frames and
// drop a uri-list file on the view through the same path a file manager's drop takes.
#include "tests/app/window_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using namespace wintest;

using WindowTest = WindowFixture;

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

  // Nothing but the frame-rate line is white on an empty graph: it is drawn at the view's top
  // left. The view sits below the menu and the top band.
  const int vx = orbin.window.viewX, vy = orbin.window.viewY;
  ASSERT_GE(vx, 0) << orbin.all;
  ASSERT_GT(vy, 20) << "below the menu and the toolbar";
  krImage before;
  ASSERT_TRUE(Screenshot(x.display, tmp / "before.png", &before));
  EXPECT_GE(CountPixels(before, vx, vy, vx + 220, vy + 16, White), 20) << "the frame-rate line";
  EXPECT_EQ(CountPixels(before, vx, vy + 30, vx + r.width, vy + r.height, White), 0)
      << "an empty graph shows nothing";
  EXPECT_LT(CountPixels(before, vx + 30, vy + 90, vx + 170, vy + 270, PanelColour), 50)
      << "the panel starts hidden";
  // The toolbar's pictures are colour-keyed: no magenta shows in the top band.
  EXPECT_EQ(CountPixels(before, 0, 0, 1024, vy,
                        [](int r, int g, int b) { return r > 200 && g < 60 && b > 200; }),
            0);
  EXPECT_GT(CountPixels(before, 0, 0, 300, vy,
                        [](int r, int g, int b) { return g > r + 60 && g > b + 40; }),
            20)
      << "the green arrows of Back and Forward";

  // The pointer at the left edge slides the panel in.
  ASSERT_EQ(RunTool(x.display, "xdotool mousemove " + std::to_string(vx + 200) + " " +
                                   std::to_string(vy + 300) + " sleep 0.2 mousemove " +
                                   std::to_string(vx + 5) + " " + std::to_string(vy + 200)),
            0);
  krImage after;
  auto panelIn = [vx, vy](const krImage& shot) {
    return CountPixels(shot, vx + 30, vy + 90, vx + 170, vy + 270, PanelColour) > 10000;
  };
  EXPECT_TRUE(WaitForScreen(x.display, tmp / "after.png", panelIn, &after)) << "the panel is in";
  // Its buttons' texts are drawn on it.
  EXPECT_GT(CountPixels(after, vx + 40, vy + 100, vx + 160, vy + 200, White), 30) << "button texts";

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
  const int vx = orbin.window.viewX, vy = orbin.window.viewY;
  EXPECT_TRUE(WaitForScreen(
      x.display, tmp / "graph.png",
      [&](const krImage& s) {
        return CountPixels(s, vx, vy + 20, vx + r.width, vy + r.height, Lit) >
               r.width * r.height / 100;
      },
      &shot))
      << CountPixels(shot, vx, vy + 20, vx + r.width, vy + r.height, Lit) << " lit pixels";
  EXPECT_EQ(orbin.Stop(), 0) << orbin.all;
}

TEST(WindowStartTest, NoDisplayIsReportedAndFails) {
  const ProgramRun r = RunOrbin("", {{"DISPLAY", ":65000"}});
  EXPECT_EQ(r.status, 1) << r.Both();
  EXPECT_NE(r.Both().find("cannot open the X display"), std::string::npos) << r.Both();
}
