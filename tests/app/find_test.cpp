// Finding a person from the main window: what the find box's keys do (in-process, on a graph of
// our own), and the box as a user drives it with real key events on a virtual X server: Ctrl+F
// from the 3D view, the address box, the browser and a floating pane's window, typing (also a code
// page 950 name typed as UTF-8), Enter and the arrows going from match to match with the camera
// following, and Escape giving the keys back.
#include "app/find_box.h"
#include "engine/core/kr_msg.h"
#include "graph/orbin_framing.h"
#include "graph/orbin_mgr.h"
#include "tests/app/window_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

namespace {

using namespace wintest;

// 陳美玲 in code page 950 and in UTF-8, and 美玲 in UTF-8.
constexpr const char* kChenMeiLing = "\xB3\xAF\xAC\xFC\xAC\xC2";
constexpr const char* kChenMeiLingUtf8 = "\xE9\x99\xB3\xE7\xBE\x8E\xE7\x8E\xB2";
constexpr const char* kMeiLingUtf8 = "\xE7\xBE\x8E\xE7\x8E\xB2";

struct Person {
  const char* name;
  const char* info;
  float x, y;
};

// Far apart, so that the camera has a way to go to each of them.
const Person kPeople[] = {
    {"Alice", "Alice Moreau", 60, 0},
    {"Bob", "Bob Chen", -60, 0},
    {kChenMeiLing, "Mei-Ling", 0, 50},
    {"Cheng", "Cheng Long", 0, -50},
};

struct Graph {
  OrbinMgr mgr;
  CFindBox box{mgr};
  Graph() {
    krInputState.Clear();
    mgr.SetUpView(800, 600);
    mgr.Attach(nullptr);
    for (const Person& p : kPeople) mgr.FindOrAddNode(p.name)->info.Set(p.info);
  }
  ~Graph() { krInputState.Clear(); }
  std::string Selected() const { return mgr.selected ? mgr.selected->name.GetText() : "none"; }
};

TEST(FindBoxTest, TypingCountsAndEnterGoesToTheMatchShownThenFromMatchToMatch) {
  Graph g;
  g.box.Open("");
  EXPECT_EQ(g.box.Status(), "");
  EXPECT_FALSE(g.box.Failed());

  g.box.Search("CHEN");
  EXPECT_EQ(g.box.Status(), "1 of 2");
  EXPECT_EQ(g.Selected(), "none") << "typing moves nothing";
  struct Step {
    bool forward;
    const char* selected;
    const char* status;
  };
  for (const Step& step : {Step{false, "Bob", "1 of 2"}, // the match shown, whichever way
                           Step{true, "Cheng", "2 of 2"}, Step{true, "Bob", "1 of 2"},
                           Step{false, "Cheng", "2 of 2"}}) {
    EXPECT_TRUE(g.box.Go(step.forward));
    EXPECT_EQ(g.Selected(), step.selected) << step.status;
    EXPECT_EQ(g.box.Status(), step.status);
  }

  // A new text: Enter goes to its match shown first, here the one that still matches.
  g.box.Search("CHENG");
  EXPECT_EQ(g.box.Status(), "1 of 1");
  EXPECT_TRUE(g.box.Go(true));
  EXPECT_EQ(g.Selected(), "Cheng");
  g.box.Search(kMeiLingUtf8);
  EXPECT_EQ(g.box.Status(), "1 of 1");
  EXPECT_TRUE(g.box.Go(true));
  EXPECT_EQ(g.Selected(), kChenMeiLing);

  g.box.Search("nobody");
  EXPECT_EQ(g.box.Status(), "no match");
  EXPECT_TRUE(g.box.Failed());
  EXPECT_FALSE(g.box.Go(true));
  EXPECT_EQ(g.Selected(), kChenMeiLing) << "the selection stays";
  g.box.Search("");
  EXPECT_EQ(g.box.Status(), "");
  EXPECT_FALSE(g.box.Failed());
}

TEST(FindBoxTest, OpeningReadsTheTextsAgain) {
  Graph g;
  g.box.Open("Moreau");
  EXPECT_EQ(g.box.Status(), "1 of 1");
  // A scrape gave Bob a new info meanwhile; the node count is the same.
  g.mgr.FindNode("Bob")->info.Set("Bob Moreau");
  g.box.Open("Moreau");
  EXPECT_EQ(g.box.Status(), "1 of 2");
}

// ---- The box in the window ----

class FindWindowTest : public WindowFixture {
protected:
  std::string WriteGraph() {
    const std::string path = tmp / "people.txt";
    std::ofstream out(path, std::ios::binary);
    for (const Person& p : kPeople)
      out << "Node " << p.name << "\n{\n\tType 0\n\tPos " << p.x << " " << p.y << " 0\n\tInfo "
          << p.info << "\n}\n";
    return path;
  }
  // Keys (an xdotool command), then a wait for the program's state.
  static bool After(Orbin& orbin, const std::string& display, const std::string& keys,
                    const std::function<bool()>& want) {
    return RunTool(display, "xdotool " + keys) == 0 &&
           orbin.WaitFor([&](const Report&) { return want(); }, nullptr);
  }
};

double Distance(const double (&a)[3], const double (&b)[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

TEST_F(FindWindowTest, CtrlFTypeAndEnterSelectTheMatchTheCameraFollowsAndEscapeCloses) {
  Orbin orbin(x.display, {"--start-page", "http://127.0.0.1:1/", WriteGraph()}, Env());
  ASSERT_TRUE(orbin.WaitFor([](const Report& r) { return r.frame >= 10 && r.nodes == 4; }, nullptr))
      << orbin.all;
  FindState& find = orbin.find;
  EXPECT_EQ(find.open, 0) << "closed at the start";
  EXPECT_EQ(find.keys, "view");
  ASSERT_TRUE(After(orbin, x.display, "key ctrl+f", [&] { return find.open == 1; })) << orbin.all;
  EXPECT_EQ(find.keys, "find") << "the entry has the keyboard";

  ASSERT_TRUE(After(orbin, x.display, "type --delay 50 CHEN", [&] { return find.text == "CHEN"; }))
      << orbin.all;
  EXPECT_EQ(find.status, "1 of 2");
  EXPECT_EQ(orbin.selected.name, "") << "typing selects nothing";

  // Enter: the match shown is selected and the camera glides to it, nearer than the framing.
  const SelectionState& selected = orbin.selected;
  const CameraState& camera = orbin.camera;
  ASSERT_TRUE(After(orbin, x.display, "key Return", [&] {
    return selected.name == "Bob" && Distance(camera.target, selected.pos) < 2;
  })) << orbin.all;
  EXPECT_LE(camera.distance, kStartCameraDistance);
  EXPECT_NEAR(selected.pos[0], -60, 10) << "Bob is far from the middle the camera started at";
  // Then from match to match: Enter and Down forward, Shift+Enter and Up back, wrapping around.
  struct Step {
    const char* keys;
    const char* name;
    const char* status;
  };
  for (const Step& step :
       {Step{"key Return", "Cheng", "2 of 2"}, Step{"key Down", "Bob", "1 of 2"},
        Step{"key shift+Return", "Cheng", "2 of 2"}, Step{"key Up", "Bob", "1 of 2"}}) {
    EXPECT_TRUE(After(orbin, x.display, step.keys,
                      [&] { return selected.name == step.name && find.status == step.status; }))
        << step.keys << "\n"
        << orbin.all;
  }

  // A code page 950 name, typed in UTF-8 over the text selected.
  ASSERT_TRUE(After(orbin, x.display, std::string("key ctrl+a type --delay 120 ") + kMeiLingUtf8,
                    [&] { return find.text == kMeiLingUtf8; }))
      << orbin.all;
  EXPECT_EQ(find.status, "1 of 1");
  EXPECT_TRUE(After(orbin, x.display, "key Return", [&] {
    return selected.name == kChenMeiLingUtf8 && Distance(camera.target, selected.pos) < 2;
  })) << orbin.all;
  EXPECT_NEAR(selected.pos[1], 50, 10);

  // Escape closes the box and the keys go to the 3D view again: F frames the whole graph.
  ASSERT_TRUE(After(orbin, x.display, "key Escape", [&] { return find.open == 0; })) << orbin.all;
  EXPECT_EQ(find.keys, "view");
  EXPECT_TRUE(After(orbin, x.display, "key f", [&] {
    return selected.name.empty() && camera.distance > kStartCameraDistance + 20;
  })) << orbin.all;
  EXPECT_EQ(orbin.Stop(), 0) << orbin.all;
}

TEST_F(FindWindowTest, CtrlFOpensTheBoxFromTheAddressBoxAndTheBrowserWhichKeepTheirOtherKeys) {
  Orbin orbin(x.display, {"--start-page", "http://127.0.0.1:1/"}, Env());
  // The start page has failed and the browser shows its blank page: nothing writes into the
  // address box any more.
  ASSERT_TRUE(orbin.WaitFor(
      [&](const Report&) {
        return orbin.panes.count("Html") == 1 && orbin.browser.completed >= 1 &&
               orbin.browser.loading == 0;
      },
      nullptr))
      << orbin.all;
  const WindowState& window = orbin.window;
  FindState& find = orbin.find;
  // Typed into the address box (its text selected first, so that it is replaced).
  ASSERT_TRUE(After(orbin, x.display, "mousemove 600 45 click --repeat 3 1 sleep 0.3 type abc",
                    [&] { return window.address == "abc"; }))
      << orbin.all;
  EXPECT_EQ(find.keys, "address");
  ASSERT_TRUE(After(orbin, x.display, "key ctrl+f sleep 0.3 type q", [&] {
    return find.open == 1 && find.text == "q";
  })) << orbin.all;
  EXPECT_EQ(find.keys, "find");
  EXPECT_EQ(find.status, "no match");
  EXPECT_EQ(window.address, "abc") << "the find box took the keys";
  // Escape gives the keys back to the address box, its caret where it was.
  EXPECT_TRUE(After(orbin, x.display, "key Escape sleep 0.3 type d", [&] {
    return find.open == 0 && window.address == "abcd";
  })) << orbin.all;
  EXPECT_EQ(find.keys, "address");

  // From the browser's page, below the "Html" caption.
  const PaneRect html = orbin.panes["Html"];
  const std::string page =
      std::to_string((html.left + html.right) / 2) + " " + std::to_string(html.bottom + 200);
  ASSERT_TRUE(After(orbin, x.display, "mousemove " + page + " click 1", [&] {
    return find.keys == "browser";
  })) << orbin.all;
  ASSERT_TRUE(After(orbin, x.display, "key ctrl+f", [&] { return find.keys == "find"; }))
      << orbin.all;
  EXPECT_TRUE(After(orbin, x.display, "type r", [&] { return find.text == "r"; }))
      << "the old text was selected: " << orbin.all;
  EXPECT_TRUE(After(orbin, x.display, "key Escape", [&] {
    return find.open == 0 && find.keys == "browser";
  })) << orbin.all;
  EXPECT_EQ(window.address, "abcd");
  EXPECT_EQ(orbin.Stop(), 0) << orbin.all;
}

// The 3D view floated in a window of its own: the main window's Ctrl+F works there too, and
// Escape gives the keyboard back to the view in that window.
TEST_F(FindWindowTest, CtrlFWorksInAFloatingPanesWindow) {
  Orbin orbin(x.display, {"--start-page", "http://127.0.0.1:1/", WriteGraph()}, Env());
  ASSERT_TRUE(orbin.WaitFor(
      [&](const Report&) { return orbin.panes.count("Html") && orbin.panes.count("3DView"); },
      nullptr))
      << orbin.all;
  // The 3D view's caption dropped into the middle of the browser's page: no target, it floats.
  const PaneRect view = orbin.panes["3DView"], html = orbin.panes["Html"];
  const std::string from = std::to_string(view.left + 60) + " " + std::to_string(view.top + 8);
  const std::string to =
      std::to_string((html.left + html.right) / 2) + " " + std::to_string(html.bottom + 250);
  ASSERT_EQ(RunTool(x.display, "xdotool mousemove " + from +
                                   " sleep 0.2 mousedown 1 sleep 0.2 "
                                   "mousemove 500 300 sleep 0.2 mousemove " +
                                   to + " sleep 0.3 mouseup 1"),
            0);
  // Shown, not only made: the keyboard cannot be given to a window that is not on the screen yet.
  ASSERT_EQ(RunTool(x.display, "xdotool search --sync --onlyvisible --name '^3DView$'"), 0)
      << orbin.all;
  // No window manager on the virtual server: the test gives the floating window the keyboard,
  // and a drag in the view gives the view the window's focus.
  // Again while the server refuses the focus: a window just shown may not take it yet.
  FindState& find = orbin.find;
  bool focused = false;
  for (int attempt = 0; attempt < 3 && !focused; ++attempt)
    focused = After(orbin, x.display,
                    "sleep 0." + std::to_string(attempt * 4) +
                        " search --onlyvisible --name '^3DView$' windowfocus --sync "
                        "mousemove --window %1 200 200 sleep 0.2 mousedown 1 "
                        "mousemove_relative 5 5 sleep 0.2 mouseup 1",
                    [&] { return find.keys == "view"; });
  ASSERT_TRUE(focused) << orbin.all;
  ASSERT_TRUE(After(orbin, x.display, "key ctrl+f", [&] { return find.keys == "find"; }))
      << orbin.all;
  EXPECT_TRUE(After(orbin, x.display, "type CHEN", [&] { return find.status == "1 of 2"; }))
      << orbin.all;
  EXPECT_TRUE(After(orbin, x.display, "key Escape", [&] {
    return find.open == 0 && find.keys == "view";
  })) << orbin.all;
  EXPECT_EQ(orbin.Stop(), 0) << orbin.all;
}

} // namespace
