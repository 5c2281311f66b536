// The main frame as a user drives it: Ctrl+S and a name typed into the file chooser save the
// graph (the filter's extension added to a bare name), Load through the open dialog merges a file
// and frames the graph, a save that fails says so in a message box and the program goes on, and
// the status bar's indicators follow the lock keys.
#include "graph/orbin_framing.h"
#include "graph/orbin_mgr.h"
#include "tests/app/window_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using namespace wintest;

using FrameTest = WindowFixture;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of a text that start with `what`.
int LinesStarting(const std::string& text, const std::string& what) {
  int n = text.rfind(what, 0) == 0 ? 1 : 0;
  const std::string after = "\n" + what;
  for (size_t at = text.find(after); at != std::string::npos; at = text.find(after, at + 1)) ++n;
  return n;
}

bool Near(const double (&a)[3], const KRVEC3& b, double tolerance) {
  return std::abs(a[0] - b.x) <= tolerance && std::abs(a[1] - b.y) <= tolerance &&
         std::abs(a[2] - b.z) <= tolerance;
}

// Polls `test` every 100 ms for up to `ms`.
bool Eventually(const std::function<bool()>& test, int ms = kWaitMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (test()) return true;
    usleep(100 * 1000);
  }
  return test();
}

// The number of windows of the program shown on the screen.
int VisibleWindows(const std::string& display) {
  const ProgramRun r = RunProgram({"xdotool", "search", "--onlyvisible", "--class", "orbin"},
                                  {{"DISPLAY", display}});
  if (r.status < 0) return -1;
  return (int)std::count(r.out.begin(), r.out.end(), '\n');
}

// Drives the menu bar from the keyboard: F10 opens the first menu, then `keys` (xdotool key
// names) pick an item. Again, at most three times, while `done` does not come true: on a busy
// machine the menu may open after the keys were sent, and they are lost.
bool ChooseFromMenu(const std::string& display, const std::string& keys,
                    const std::function<bool()>& done) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) RunTool(display, "xdotool key Escape sleep 0.2 key Escape sleep 0.2");
    RunTool(display, "xdotool key F10 sleep 0.5 key " + keys);
    if (Eventually(done, 8000)) return true;
  }
  return false;
}

// True while a window of that title is shown.
bool WindowShown(const std::string& display, const std::string& title) {
  return RunTool(display, "xdotool search --onlyvisible --name '^" + title + "$'") == 0;
}

// Types `name` into the name field of the save dialog titled `title` and presses Enter, again (at
// most three times) while `done` does not come true: on a busy machine the dialog may take the
// keyboard focus late. A bare name, in the folder the dialog opens on: a typed path is completed
// folder by folder as it is typed, and with other tests' folders coming and going under /tmp
// the completion raced the keys and garbled the name.
bool AnswerSaveDialog(const std::string& display, const std::string& title, const std::string& name,
                      const std::function<bool()>& done) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (RunTool(display, "xdotool search --sync --onlyvisible --name '^" + title +
                             "$' windowfocus --sync sleep 0.3") != 0)
      return done();
    RunTool(display, "xdotool key ctrl+a type --delay 15 '" + name + "'");
    RunTool(display, "xdotool sleep 0.3 key Return");
    if (Eventually(done, 10000)) return true;
  }
  return false;
}

} // namespace

TEST_F(FrameTest, CtrlSAndATypedNameSaveTheGraph) {
  // The chooser opens on the program's current folder.
  Orbin orbin(x.display, {Sample()}, Env(), tmp.Path());
  Report r;
  ASSERT_TRUE(orbin.WaitFor([](const Report& r) { return r.frame >= 10; }, &r)) << orbin.all;
  ASSERT_EQ(r.nodes, 39);

  // The typed name has no extension: the filter's is added.
  const fs::path saved = tmp / "saved graph.txt";
  ASSERT_EQ(RunTool(x.display, "xdotool key ctrl+s"), 0);
  ASSERT_EQ(RunTool(x.display, "xdotool search --sync --onlyvisible --name '^Save$'"), 0)
      << "the save dialog opens";
  ASSERT_TRUE(AnswerSaveDialog(x.display, "Save", "saved graph",
                               [&] { return LinesStarting(ReadText(saved), "Node ") == 39; }))
      << "saved: " << ReadText(saved).size() << " bytes\n"
      << orbin.all;
  EXPECT_EQ(LinesStarting(ReadText(saved), "Link "), 151);
  EXPECT_FALSE(fs::exists(tmp / "saved graph")) << "the name as typed is not written";

  // The window goes on after the dialog.
  const long long at = orbin.lastFrame;
  EXPECT_TRUE(orbin.WaitFor([&](const Report& n) { return n.frame > at + 20; }, &r)) << orbin.all;
  EXPECT_EQ(orbin.Stop(), 0) << orbin.all;
}

TEST_F(FrameTest, FileExportWritesTheFormatOfTheTypedName) {
  Orbin orbin(x.display, {Sample()}, Env(), tmp.Path());
  ASSERT_TRUE(orbin.WaitFor([](const Report& r) { return r.frame >= 10; }, nullptr)) << orbin.all;
  // Export... is the File menu's third item.
  ASSERT_TRUE(ChooseFromMenu(x.display, "Down Down Down Return",
                             [&] { return WindowShown(x.display, "Export"); }))
      << "the export dialog opens\n"
      << orbin.all;
  const std::string out = tmp / "graph.gexf";
  ASSERT_TRUE(AnswerSaveDialog(x.display, "Export", "graph.gexf", [&] {
    return ReadText(out).find("</gexf>") != std::string::npos;
  })) << orbin.all;
  EXPECT_NE(ReadText(out).find("<node id=\"n38\""), std::string::npos) << "all 39 nodes";
  EXPECT_EQ(orbin.Stop(), 0) << orbin.all;
}

TEST_F(FrameTest, LoadThroughTheOpenDialogMergesTheFile) {
  // The chooser opens on the program's current folder, which holds one graph file.
  fs::create_directories(tmp / "load");
  fs::copy_file(Sample(), tmp / "load/graph.txt");
  Orbin orbin(x.display, {"--start-page", "http://127.0.0.1:1/"}, Env(), tmp / "load");
  ASSERT_TRUE(orbin.WaitFor([](const Report& r) { return r.frame >= 10; }, nullptr)) << orbin.all;
  // The Load button of the toolbar, then the file's row and Enter.
  int bx = 0, by = 0;
  ASSERT_TRUE(orbin.ButtonCentre(32783, &bx, &by)) << orbin.all;
  ASSERT_EQ(RunTool(x.display, "xdotool mousemove " + std::to_string(bx) + " " +
                                   std::to_string(by) + " sleep 0.2 click 1"),
            0);
  // The start camera of an empty graph.
  EXPECT_EQ(orbin.camera.distance, kStartCameraDistance) << orbin.all;
  EXPECT_TRUE(Near(orbin.camera.goal, KRVEC3(), 1e-3)) << orbin.all;
  Report r;
  bool loaded = false;
  for (int attempt = 0; attempt < 3 && !loaded; ++attempt) {
    ASSERT_EQ(RunTool(x.display, "xdotool search --sync --onlyvisible --name '^Load$' "
                                 "windowfocus --sync sleep 0.5 key Home sleep 0.2 key Return"),
              0);
    loaded = orbin.WaitFor([](const Report& r) { return r.nodes == 39; }, &r, 10000);
  }
  ASSERT_TRUE(loaded) << orbin.all;
  EXPECT_EQ(r.links, 151);

  // The camera glides to frame the whole graph: the framing of the file's positions in a view of
  // the reported size (the load frames before the layout moves anything).
  OrbinMgr expected;
  expected.SetUpView((float)r.width, (float)r.height);
  ASSERT_TRUE(expected.LoadGraph(Sample().c_str()));
  const OrbinFraming framing =
      FrameNodes(expected.nodes.data, expected.nodes.count, expected.camera);
  ASSERT_GT(framing.distance, kStartCameraDistance + 10) << "the sample is wider than the start";
  EXPECT_TRUE(orbin.WaitFor(
      [&](const Report&) {
        const CameraState& c = orbin.camera;
        return std::abs(c.distance - framing.distance) < 0.01 * framing.distance &&
               Near(c.goal, framing.target, 0.01) && Near(c.target, framing.target, 0.5);
      },
      nullptr))
      << "framing distance " << framing.distance << ", camera " << orbin.camera.distance << "\n"
      << orbin.all;
  EXPECT_EQ(orbin.Stop(), 0) << orbin.all;
}

TEST_F(FrameTest, TheViewMenuTogglesTheToolbarAndTheStatusBar) {
  Orbin orbin(x.display, {"--start-page", "http://127.0.0.1:1/"}, Env());
  ASSERT_TRUE(orbin.WaitFor([&](const Report&) { return orbin.window.toolbar == 1; }, nullptr))
      << orbin.all;
  const int viewY = orbin.window.viewY;
  // Right goes from File to View, whose first items are Toolbar and Status Bar.
  ASSERT_TRUE(ChooseFromMenu(x.display, "Right sleep 0.3 key Down Return", [&] {
    return orbin.WaitFor([&](const Report&) { return orbin.window.toolbar == 0; }, nullptr, 200);
  })) << orbin.all;
  EXPECT_EQ(orbin.window.statusbar, 1);
  // The Address box stays; the panes move up into the toolbar's room.
  EXPECT_TRUE(orbin.WaitFor([&](const Report&) { return orbin.window.viewY < viewY; }, nullptr))
      << orbin.window.viewY << " was " << viewY;
  ASSERT_TRUE(ChooseFromMenu(x.display, "Right sleep 0.3 key Down Down Return", [&] {
    return orbin.WaitFor([&](const Report&) { return orbin.window.statusbar == 0; }, nullptr, 200);
  })) << orbin.all;
  EXPECT_TRUE(ChooseFromMenu(x.display, "Right sleep 0.3 key Down Return", [&] {
    return orbin.WaitFor([&](const Report&) { return orbin.window.toolbar == 1; }, nullptr, 200);
  })) << orbin.all;
  EXPECT_EQ(orbin.Stop(), 0) << orbin.all;
}

TEST_F(FrameTest, SigtermClosesTheWindowWhileTheFileChooserIsOpen) {
  Orbin orbin(x.display, {Sample()}, Env());
  ASSERT_TRUE(orbin.WaitFor([](const Report& r) { return r.frame >= 10; }, nullptr)) << orbin.all;
  ASSERT_EQ(RunTool(x.display, "xdotool key ctrl+s"), 0);
  ASSERT_EQ(RunTool(x.display, "xdotool search --sync --onlyvisible --name '^Save$'"), 0);
  EXPECT_EQ(orbin.Stop(SIGTERM), 0) << orbin.all;
  EXPECT_NE(orbin.all.find("closed after"), std::string::npos) << orbin.all;
}

TEST_F(FrameTest, AFailedSaveIsShownAndTheWindowGoesOn) {
  auto env = Env();
  const std::string target = (tmp.dir / "no such folder" / "graph.txt").string();
  env.push_back({"ORBIN_TEST_SAVE", target});
  Orbin orbin(x.display, {Sample()}, env);
  ASSERT_TRUE(orbin.WaitFor(
      [&](const Report&) { return orbin.all.find("file error") != std::string::npos; }, nullptr))
      << orbin.all;
  // The main window and the message box.
  ASSERT_TRUE(Eventually([&] { return VisibleWindows(x.display) == 2; })) << "a message box opens";
  EXPECT_NE(orbin.all.find("graph.txt"), std::string::npos) << "the reason names the file";
  // Frames go on while the box is open, and after it is dismissed.
  ASSERT_EQ(RunTool(x.display, "xdotool key Return"), 0);
  ASSERT_TRUE(Eventually([&] { return VisibleWindows(x.display) == 1; })) << "dismissed";
  const long long at = orbin.lastFrame;
  Report r;
  EXPECT_TRUE(orbin.WaitFor([&](const Report& n) { return n.frame > at + 20; }, &r)) << orbin.all;
  EXPECT_EQ(r.nodes, 39) << "nothing lost";
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(orbin.Stop(), 0) << orbin.all;
}

TEST_F(FrameTest, TheStatusBarShowsTheLockKeysAndTheToolbarsHelp) {
  Orbin orbin(x.display, {}, Env());
  ASSERT_TRUE(orbin.WaitFor([](const Report& r) { return r.frame >= 10; }, nullptr)) << orbin.all;
  EXPECT_EQ(orbin.window.locks, "-|-|-") << "all off on a fresh server";
  EXPECT_EQ(orbin.window.statusbar, 1);
  EXPECT_EQ(orbin.window.toolbar, 1);
  ASSERT_EQ(RunTool(x.display, "xdotool key Caps_Lock"), 0);
  EXPECT_TRUE(
      orbin.WaitFor([&](const Report&) { return orbin.window.locks == "CAP|-|-"; }, nullptr))
      << orbin.window.locks;
  ASSERT_EQ(RunTool(x.display, "xdotool key Caps_Lock key Num_Lock"), 0);
  EXPECT_TRUE(
      orbin.WaitFor([&](const Report&) { return orbin.window.locks == "-|NUM|-"; }, nullptr))
      << orbin.window.locks;
  EXPECT_EQ(orbin.Stop(), 0) << orbin.all;
}

TEST_F(FrameTest, TheAboutBoxLinkTurnsPurpleAndUnderlinedWhileHovered) {
  auto env = Env();
  env.push_back({"ORBIN_TEST_ABOUT", "1"});
  Orbin orbin(x.display, {}, env);
  ASSERT_TRUE(orbin.WaitFor([&](const Report&) { return orbin.aboutLink.w > 0; }, nullptr))
      << orbin.all;
  const ButtonRect link = orbin.aboutLink;
  EXPECT_GT(link.w, 100) << "sized to the address";
  auto blue = [](int r, int g, int b) { return b > 150 && r < 80 && g < 80; };
  auto purple = [](int r, int g, int b) { return r > 90 && b > 90 && g < 60; };
  // The box below the text holds the underline's row too.
  auto count = [&](const krImage& shot, const std::function<bool(int, int, int)>& test) {
    return CountPixels(shot, link.x, link.y, link.x + link.w, link.y + link.h, test);
  };
  krImage shot;
  ASSERT_TRUE(WaitForScreen(
      x.display, tmp / "idle.png", [&](const krImage& s) { return count(s, blue) > 30; }, &shot));
  EXPECT_EQ(count(shot, purple), 0);

  const std::string centre =
      std::to_string(link.x + link.w / 2) + " " + std::to_string(link.y + link.h / 2);
  ASSERT_EQ(RunTool(x.display, "xdotool mousemove " + centre + " sleep 0.2 mousemove_relative 2 0"),
            0);
  ASSERT_TRUE(WaitForScreen(
      x.display, tmp / "hover.png", [&](const krImage& s) { return count(s, purple) > 30; },
      &shot));
  EXPECT_EQ(count(shot, blue), 0);
  // The underline: a full row of purple along the bottom.
  EXPECT_GT(
      CountPixels(shot, link.x, link.y + link.h - 1, link.x + link.w, link.y + link.h, purple),
      link.w * 3 / 4);

  ASSERT_EQ(RunTool(x.display, "xdotool mousemove 5 5"), 0);
  ASSERT_TRUE(WaitForScreen(
      x.display, tmp / "left.png", [&](const krImage& s) { return count(s, purple) == 0; }, &shot));
  EXPECT_GT(count(shot, blue), 30);
  ASSERT_EQ(RunTool(x.display, "xdotool key Return"), 0); // OK, the default button
  EXPECT_TRUE(orbin.WaitFor([&](const Report&) { return orbin.aboutLink.w == 0; }, nullptr))
      << "the box closed";
  EXPECT_EQ(orbin.Stop(), 0) << orbin.all;
}
