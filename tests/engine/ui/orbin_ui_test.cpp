// The program's own screen, data/orbin.ui, loaded on the recording device: the tree, positions,
// texts as exact code page 950 bytes, the track groups playing after the load, the side panel
// sliding in and out under scripted mouse moves over simulated time, the lines the load logs and
// the write-back. Also the order of window and rectangle events within one message, and tracks
// aimed at no window.
#include "engine/ui/kr_uimgr.h"
#include "engine/ui/kr_uipanel.h"
#include "tests/engine/ui/ui_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Checks what one real screen file turns into and how it then behaves. Before each OrbinScreen
// test a new manager loads the file from disk, and the test looks windows up by name, so no screen
// state passes between tests. Nothing moves by itself: tracks advance only through Update, and the
// mouse only through messages handed to the manager. The EventOrder tests build small screens from
// inline text instead, each in its own local manager.
std::string ScreenPath() {
  // A variable set at run time wins over the directory compiled in, so a built test can be pointed
  // at another source tree.
  const char* root = std::getenv("ORBIN_SOURCE_DIR");
  return std::string(root ? root : ORBIN_SOURCE_DIR) + "/data/orbin.ui";
}

class OrbinScreen : public UITest {
protected:
  void SetUp() override {
    UITest::SetUp();
    path = ScreenPath();
    mgr = new krUIMgr;
    mgr->Init();
    loaded = LoadUI(path.c_str(), mgr);
  }
  void TearDown() override {
    delete mgr;
    UITest::TearDown();
  }
  krUIWin* Named(const char* name) { return mgr->FindByName(name); }
  // Frames of 1/30 s.
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) mgr->Update(1.0f / 30);
  }

  std::string path;
  krUIMgr* mgr = nullptr;
  bool loaded = false;
};

std::string PanelText(krUIWin* w) {
  // The cast gives null both for a missing window and for one of another class, so either shows up
  // as a failed text comparison instead of a crash.
  auto* panel = dynamic_cast<krUIPanel*>(w);
  return panel ? std::string(panel->text.GetText()) : std::string("<not a panel>");
}

TEST_F(OrbinScreen, TheTreeInFileOrder) {
  ASSERT_TRUE(loaded);
  krUIWin* root = mgr->root;
  std::vector<std::string> top;
  for (krUIWin* w : root->children) top.push_back(w->name.GetText());
  EXPECT_EQ(top, (std::vector<std::string>{"<HINT>", "RightPanel", "Select"}));

  krUIWin* panel = Named("RightPanel");
  ASSERT_NE(panel, nullptr);
  EXPECT_STREQ(panel->GetClassName(), "Panel");
  std::vector<std::string> kids;
  for (krUIWin* w : panel->children)
    kids.push_back(std::string(w->GetClassName()) + " " + w->name.GetText());
  EXPECT_EQ(kids,
            (std::vector<std::string>{"Image RightBorder", "Button ShowName", "Button ShowIcon",
                                      "Button ShowPicture", "Button LinkLevel"}));
  krUIWin* select = Named("Select");
  ASSERT_NE(select, nullptr);
  ASSERT_EQ(select->children.count, 1);
  EXPECT_STREQ(select->children[0]->name.text, "SelectSub");
  EXPECT_FALSE(select->flags & krUIWin::kNotify);
  EXPECT_FALSE(select->children[0]->flags & krUIWin::kNotify);
}

TEST_F(OrbinScreen, PositionsAfterTheLoad) {
  ASSERT_TRUE(loaded);
  auto rect = [](krUIWin* w) {
    // Edges, not sizes: the panel's RectWH 20 80 160 200 becomes 20, 80, 180, 280. Whole numbers
    // this small are exact in a float, so plain equality will do.
    return std::vector<float>{w->rect.left, w->rect.top, w->rect.right, w->rect.bottom};
  };
  EXPECT_EQ(rect(Named("RightPanel")), (std::vector<float>{20, 80, 180, 280}));
  // Aligned Client inside the panel's border of 1.
  EXPECT_EQ(rect(Named("RightBorder")), (std::vector<float>{21, 81, 179, 279}));
  EXPECT_EQ(rect(Named("ShowName")), (std::vector<float>{41, 101, 159, 121}));
  // The copies keep the size and left of ShowName and take their own Top.
  EXPECT_EQ(rect(Named("ShowIcon")), (std::vector<float>{41, 121, 159, 141}));
  EXPECT_EQ(rect(Named("ShowPicture")), (std::vector<float>{41, 141, 159, 161}));
  EXPECT_EQ(rect(Named("LinkLevel")), (std::vector<float>{41, 181, 159, 201}));
  EXPECT_EQ(rect(Named("Select")), (std::vector<float>{300, 100, 428, 228}));
  // As large as its parent but one pixel further right and down, so it reaches one pixel past the
  // parent's right and bottom edges.
  EXPECT_EQ(rect(Named("SelectSub")), (std::vector<float>{301, 101, 429, 229}));
}

TEST_F(OrbinScreen, ButtonTextsAreTheFilesBig5Bytes) {
  ASSERT_TRUE(loaded);
  // A hex escape runs on while hex digits follow. The space ends the last one here; a letter from
  // a to f in its place would join the number.
  EXPECT_EQ(PanelText(Named("ShowName")), "\xC5\xE3\xA5\xDC\xA4\x48\xA6\x57 on");
  EXPECT_EQ(PanelText(Named("ShowIcon")), "\xC5\xE3\xA5\xDC\xC1\x59\xB9\xCF on");
  EXPECT_EQ(PanelText(Named("ShowPicture")), "\xC5\xE3\xA5\xDC\xA4\x6A\xB9\xCF off");
  EXPECT_EQ(PanelText(Named("LinkLevel")), "\xC3\xEC\xB5\xB2\xAF\xC5\xBC\xC6 \xA1\xDB");
}

TEST_F(OrbinScreen, TheGroupsPlayedAtLoadArePlaying) {
  ASSERT_TRUE(loaded);
  for (const char* group : {"SelectRot", "SelectFadeout", "PanelOut"})
    EXPECT_TRUE(mgr->IsPlaying(group)) << group;
  for (const char* group : {"SelectFadein", "RBorderFX", "PanelIn"})
    EXPECT_FALSE(mgr->IsPlaying(group)) << group;
  // The marker fades out over 10 frames and its fade group stops soon after; the spin goes on.
  Run(5);
  // About halfway: a straight fade gives 0.5 after five frames, and the range 0.49 to 0.71 also
  // takes one that counts a frame or two behind.
  EXPECT_NEAR(Named("Select")->alpha, 0.6, 0.11);
  Run(6);
  EXPECT_FLOAT_EQ(Named("Select")->alpha, 0);
  Run(4);
  EXPECT_FALSE(mgr->IsPlaying("SelectFadeout"));
  EXPECT_TRUE(mgr->IsPlaying("SelectRot"));
  // 90 frames of the 360-frame turn.
  Run(75);
  // 5 + 6 + 4 + 75 = 90 frames by now, one degree each. SelectSub turns the other way at 108 / 90
  // = 1.2 degrees a frame, so 1.5 allows for one frame of difference.
  EXPECT_NEAR(Named("Select")->rotate, 90, 1.5);
  EXPECT_NEAR(Named("SelectSub")->rotate, -108, 1.5);
}

TEST_F(OrbinScreen, ThePanelSlidesInAndOutWithTheMouse) {
  ASSERT_TRUE(loaded);
  krUIWin* panel = Named("RightPanel");
  Run(30); // PanelOut, played at load
  EXPECT_LT(panel->x, -190);
  EXPECT_FLOAT_EQ(panel->y, 80);
  EXPECT_FLOAT_EQ(panel->alpha, 0);
  // PanelOut has to be over before the mouse part starts, or the later check that it is not
  // playing would see this first run.
  Run(2);
  EXPECT_FALSE(mgr->IsPlaying("PanelOut"));

  Send(*mgr, win::kMouseMove, 300, 200); // outside both strips: nothing
  EXPECT_FALSE(mgr->IsPlaying("PanelIn"));
  Send(*mgr, win::kMouseMove, 10, 200); // into the 20-pixel strip
  EXPECT_TRUE(mgr->IsPlaying("PanelIn"));
  Run(30);
  EXPECT_GT(panel->x, 19);
  EXPECT_LE(panel->x, 20);
  EXPECT_FLOAT_EQ(panel->alpha, 1);
  EXPECT_FLOAT_EQ(Named("ShowName")->alpha, 1);

  // x 100 has left the narrow strip but not the wide one. Coming in and going out use different
  // widths, so a pointer over the panel does not send it away.
  Send(*mgr, win::kMouseMove, 100, 200); // still inside the 180-pixel strip
  EXPECT_FALSE(mgr->IsPlaying("PanelOut"));
  Send(*mgr, win::kMouseMove, 250, 200); // out of it
  EXPECT_TRUE(mgr->IsPlaying("PanelOut"));
  Run(30);
  EXPECT_LT(panel->x, -190);
  EXPECT_FLOAT_EQ(panel->alpha, 0);
}

TEST_F(OrbinScreen, TheLoadLogsItsShortTrackLinesAndTheMissingPictures) {
  LogCapture log;
  if (!log.listening) GTEST_SKIP() << "no log channel";
  // SetUp loaded the file before the capture began, so a second manager loads it again with the
  // log listening. The counts of 1 below cover this load alone.
  krUIMgr again;
  again.Init();
  ASSERT_TRUE(LoadUI(path.c_str(), &again));
  std::vector<std::string> errors;
  for (const std::string& line : log.Lines())
    if (line.find(" Line ") != std::string::npos) errors.push_back(line);
  std::vector<std::string> expected;
  // Line numbers in data/orbin.ui: adding or removing a line above one of them shifts it, and this
  // list must follow. A further bad line fails the comparison too.
  for (int line : {71, 72, 76, 77, 140, 144})
    expected.push_back(path + " Line " + std::to_string(line) + " Error!");
  EXPECT_EQ(errors, expected);
  EXPECT_EQ(log.Count("LoadUI(" + path + ")"), 1);
  EXPECT_EQ(log.Count("File not Found:ui01.png"), 1);
  for (const std::string& line : log.Lines()) {
    EXPECT_EQ(line.find("Unknown"), std::string::npos) << line;
    EXPECT_EQ(line.find("unknown"), std::string::npos) << line;
    EXPECT_EQ(line.find("Failed"), std::string::npos) << line;
  }
}

TEST_F(OrbinScreen, SaveWritesTheWidgetTreesOnly) {
  ASSERT_TRUE(loaded);
  const std::string saved = SaveText(*mgr);
  // Searching backwards from position 0 can match only at the very start, so this is a starts-with
  // test.
  EXPECT_EQ(saved.rfind("Object Panel\r\n{\r\n\tRectWH 20 80 160 200\r\n", 0), 0u) << saved;
  EXPECT_NE(saved.find("\tName RightPanel\r\n"), std::string::npos);
  EXPECT_NE(saved.find("Object Image\r\n{\r\n\tRectWH 300 100 128 128\r\n"), std::string::npos);
  EXPECT_NE(saved.find("\tName LinkLevel\r\n"), std::string::npos);
  EXPECT_EQ(saved.find("<HINT>"), std::string::npos);
  EXPECT_EQ(saved.find("TrackGroup"), std::string::npos);
  EXPECT_EQ(saved.find("EventRect"), std::string::npos);
}

TEST_F(OrbinScreen, DrawingClipsEachWindowAndEndsWithClipPlanesOff) {
  ASSERT_TRUE(loaded);
  device.ClearCalls();
  mgr->Draw();
  ASSERT_FALSE(device.Calls().empty());
  EXPECT_EQ(device.Calls().back().Text(), "EnableClipPlanes(0)");
  // The hidden tooltip is not drawn; the panel and the marker each get their parent's clip.
  EXPECT_GE(device.Count("SetClipPlane"), 8);
}

// ---- Event order and tracks without a window -----------------------------------------------

class EventOrder : public UITest {};

TEST_F(EventOrder, WindowEventsComeBeforeRectangleEventsOfTheSameMessage) {
  krUIMgr mgr;
  LoadText(mgr, "Object TestWin\n{\n\tName W\n\tRectWH 0 0 50 50\n}\n"
                "TrackGroup\n{\n\tName G\n\tTrack W\n\t{\n\t\tSetPos 0 5 5 0\n\t}\n}\n"
                "EventRect R\n{\n\tRectWH 0 0 50 50\n}\n"
                "OnMouseEnter R\n{\n\tPlayTrack G 1\n}\n");
  // Notes whether the group plays at the moment the window event arrives. The comparison with a
  // single false also shows that the callback ran exactly once.
  struct Probe {
    krUIMgr* mgr;
    std::vector<bool> playingAtEnter;
    void Enter(krUIWin*) { playingAtEnter.push_back(mgr->IsPlaying("G")); }
  } probe{&mgr, {}};
  mgr.onMouseEnter.Bind<&Probe::Enter>(&probe);
  Send(mgr, win::kMouseMove, 10, 10);
  EXPECT_EQ(probe.playingAtEnter, (std::vector<bool>{false}));
  EXPECT_TRUE(mgr.IsPlaying("G"));
  mgr.Update(1.0f / 30);
  EXPECT_FLOAT_EQ(mgr.FindByName("W")->x, 5);
}

TEST_F(EventOrder, ATrackAimedAtNoWindowStillFinishes) {
  krUIMgr mgr;
  LoadText(mgr, "TrackGroup\n{\n\tName Lost\n\tTrack Nobody\n\t{\n\t\tSetPos 0 1 2 3\n"
                "\t\tMove 0 3 9 9 9\n\t}\n}\nPlayTrack Lost 1\n");
  EXPECT_TRUE(mgr.IsPlaying("Lost"));
  // The last key ends at frame 3, so ten updates are ample; the limit turns a group that never
  // ends into a failure instead of a hang.
  for (int i = 0; i < 10 && mgr.IsPlaying("Lost"); ++i) mgr.Update(1.0f / 30);
  EXPECT_FALSE(mgr.IsPlaying("Lost"));
}

TEST_F(EventOrder, ADeletedWindowIsNoLongerATrackTarget) {
  krUIMgr mgr;
  LoadText(mgr, "Object TestWin\n{\n\tName W\n\tRectWH 0 0 50 50\n}\n"
                "TrackGroup\n{\n\tName Spin\n\tTrack W\n\t{\n\t\tRotate 0 30 360 0 0\n\t}\n}\n"
                "PlayTrack Spin -1\n");
  // One update first, so that the track has already worked on W when it is deleted.
  mgr.Update(1.0f / 30);
  delete mgr.FindByName("W");
  mgr.Update(1.0f / 30); // would write into the deleted window
  EXPECT_TRUE(mgr.IsPlaying("Spin"));
}

} // namespace
