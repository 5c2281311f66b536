// Events of .ui files: bindings and rectangles, their actions, and the program's screen
// "orbin.ui" driven by scripted mouse moves over simulated time.
#include "engine/core/kr_reader.h"
#include "engine/ui/kr_uibutton.h"
#include "engine/ui/kr_uievent.h"
#include "engine/ui/kr_uiimage.h"
#include "engine/ui/kr_uimgr.h"
#include "engine/ui/kr_uipanel.h"
#include "engine/ui/kr_uitrack.h"
#include "tests/engine/ui/ui_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<std::string> sounds; // what the installed sound player was asked for

void RecordSound(const char* name, int32_t volume) {
  sounds.push_back(std::string(name) + "@" + std::to_string(volume));
}

struct MusicHook {
  std::vector<std::string> played;
  void Play(krUIWin* rootWindow) {
    played.push_back(std::string(rootWindow && rootWindow->mgr ? rootWindow->mgr->musicFile : "?"));
  }
};

class EventTest : public UITest {
protected:
  void SetUp() override {
    UITest::SetUp();
    sounds.clear();
    SetUISoundPlayer(&RecordSound);
    mgr.Init();
  }
  void TearDown() override {
    SetUISoundPlayer(nullptr);
    UITest::TearDown();
  }
  // Loads the text through a reader of our own and returns its count of reported errors.
  int32_t Load(const std::string& text) {
    std::vector<char> bytes(text.begin(), text.end());
    krReader reader(bytes.data(), int32_t(bytes.size()), "events.ui");
    mgr.Load(reader);
    return reader.errors;
  }
  krUIMgr mgr;
};

TEST_F(EventTest, ActionBlocksAreReadAndAMissingCountIsZeroWithOneError) {
  const int32_t errors = Load("OnMouseEnter PanelRect\n"
                              "{\n"
                              "  PlayTrack PanelIn\n" // no count
                              "  StopTrack PanelOut\n"
                              "  PlaySound click.wav\n"
                              "  PlayMusic song.mp3 70\n"
                              "  PlayMusic quiet.mp3\n"
                              "  StopMusic\n"
                              "  Dance now\n" // skipped without a message
                              "}\n"
                              "EventRect PanelRect\n"
                              "{\n"
                              "  RectWH 1 2 30 40\n"
                              "  Name Renamed\n"
                              "}\n");
  EXPECT_EQ(errors, 1);
  ASSERT_EQ(mgr.events->events.count, 1);
  const krUIEvent& e = *mgr.events->events[0];
  EXPECT_EQ(e.kind, kUIEventMouseEnter);
  EXPECT_STREQ(e.windowName.GetText(), "PanelRect");
  ASSERT_EQ(e.actions.count, 6);
  const int32_t types[] = {krUIEvent::kPlayTrack, krUIEvent::kStopTrack, krUIEvent::kPlaySound,
                           krUIEvent::kPlayMusic, krUIEvent::kPlayMusic, krUIEvent::kStopMusic};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(e.actions[i].type, types[i]) << i;
  EXPECT_STREQ(e.actions[0].name, "PanelIn");
  EXPECT_EQ(e.actions[0].count, 0);
  EXPECT_EQ(e.actions[3].volume, 70);
  EXPECT_EQ(e.actions[4].volume, 0);
  ASSERT_EQ(mgr.events->rects.count, 1);
  const krUIEventRect& r = *mgr.events->rects[0];
  EXPECT_STREQ(r.name.GetText(), "Renamed");
  EXPECT_FLOAT_EQ(r.rect[2], 31);
  EXPECT_FLOAT_EQ(r.rect[3], 42);
}

TEST_F(EventTest, StatementsWithoutWordsAreHarmless) {
  const std::string longName(300, 'n');
  Load("OnClick\n{\nPlayTrack\nStopTrack\nPlaySound\nPlayMusic\n}\n"
       "EventRect\n{\nRectWH\nName\n}\n"
       "OnDBClick " +
       longName + "\n{\nPlaySound " + longName +
       "\n}\n"
       "OnMouseLeave X\n"); // a binding at the end of the file with no block
  ASSERT_EQ(mgr.events->events.count, 3);
  EXPECT_STREQ(mgr.events->events[0]->windowName.GetText(), "");
  EXPECT_EQ(std::string(mgr.events->events[1]->actions[0].name), std::string(259, 'n'));
  ASSERT_EQ(mgr.events->rects.count, 1);
  // A rectangle without a name never fires; the bindings without a name run harmlessly.
  Send(mgr, win::kMouseMove, 0, 0);
  Send(mgr, win::kLButtonDown, 0, 0);
  mgr.events->FireByName("", kUIEventClick);
  EXPECT_EQ(sounds, std::vector<std::string>{});
}

TEST_F(EventTest, RectanglesRaiseEnterAndLeaveOnceAndClicksWhileInside) {
  Load("EventRect Strip\n{\nRectWH 0 0 20 400\n}\n"
       "OnMouseEnter Strip\n{\nPlaySound in\n}\n"
       "OnMouseLeave strip\n{\nPlaySound out\n}\n"
       "OnClick STRIP\n{\nPlaySound click\n}\n"
       "OnDBClick Strip\n{\nPlaySound double\n}\n");
  Send(mgr, win::kMouseMove, 50, 50);
  Send(mgr, win::kMouseMove, 20, 400); // the corner counts as inside
  Send(mgr, win::kMouseMove, 10, 10);
  Send(mgr, win::kLButtonDown, 10, 10);
  Send(mgr, win::kLButtonDblClk, 10, 10);
  Send(mgr, win::kMouseMove, 21, 10);
  Send(mgr, win::kMouseMove, 30, 10);
  Send(mgr, win::kLButtonDown, 30, 10);
  EXPECT_EQ(sounds, (std::vector<std::string>{"in@100", "click@100", "double@100", "out@100"}));
}

TEST_F(EventTest, BindingsOfOneNameRunInFileOrderAndWindowsFireThemToo) {
  Load("Object Button\n{\nName Strip\nRectWH 100 100 50 20\n}\n"
       "EventRect Strip\n{\nRectWH 0 0 20 20\n}\n"
       "OnClick Strip\n{\nPlaySound first\n}\n"
       "OnClick Strip\n{\nPlaySound second\n}\n");
  // The button of the same name clicks on its release.
  Send(mgr, win::kMouseMove, 110, 110);
  Send(mgr, win::kLButtonDown, 110, 110);
  EXPECT_TRUE(sounds.empty());
  Send(mgr, win::kLButtonUp, 110, 110);
  EXPECT_EQ(sounds, (std::vector<std::string>{"first@100", "second@100"}));
  // The rectangle clicks on the press.
  sounds.clear();
  Send(mgr, win::kLButtonDown, 5, 5);
  EXPECT_EQ(sounds, (std::vector<std::string>{"first@100", "second@100"}));
}

TEST_F(EventTest, TrackAndMusicActionsReachTheManager) {
  MusicHook music;
  mgr.onPlayMusic.Bind<&MusicHook::Play>(&music);
  Load("Object Panel\n{\nName P\nRectWH 0 0 10 10\n}\n"
       "TrackGroup\n{\nName Go\nTrack P\n{\nMove 0 300 100 0 0\n}\n}\n"
       "OnClick A\n{\nPlayTrack Go -1\nPlayMusic tune.ogg\nStopMusic\n}\n"
       "OnClick B\n{\nStopTrack Go\n}\n");
  mgr.events->FireByName("a", kUIEventClick);
  EXPECT_TRUE(mgr.IsPlaying("Go"));
  EXPECT_EQ(music.played, std::vector<std::string>{"tune.ogg"});
  EXPECT_EQ(mgr.musicLoop, 1);
  mgr.events->FireByName("B", kUIEventClick);
  EXPECT_FALSE(mgr.IsPlaying("Go"));
  // With music switched off only the track plays.
  mgr.flags |= krUIMgr::kNoMusic;
  mgr.events->FireByName("A", kUIEventClick);
  EXPECT_EQ(music.played.size(), 1u);
  EXPECT_TRUE(mgr.IsPlaying("Go"));
}

// ---- The program's screen ----------------------------------------------------------------------

class OrbinScreenMotion : public EventTest {
protected:
  void SetUp() override {
    EventTest::SetUp();
    const std::string path = std::string(ORBIN_SOURCE_DIR) + "/data/orbin.ui";
    ASSERT_TRUE(LoadUI(path.c_str(), &mgr));
    panel = dynamic_cast<krUIPanel*>(mgr.FindByName("RightPanel"));
    select = dynamic_cast<krUIImage*>(mgr.FindByName("Select"));
    selectSub = dynamic_cast<krUIImage*>(mgr.FindByName("SelectSub"));
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(select, nullptr);
    ASSERT_NE(selectSub, nullptr);
  }
  // Simulated time at 20 frames a second.
  void Seconds(float s) {
    for (int i = 0; i < int(s * 20 + 0.5f); ++i) mgr.Update(0.05f);
  }
  krUIPanel* panel = nullptr;
  krUIImage* select = nullptr;
  krUIImage* selectSub = nullptr;
};

TEST_F(OrbinScreenMotion, LoadsItsWidgetsAndStartsItsTracks) {
  ASSERT_EQ(panel->children.count, 5);
  const char* buttons[] = {"ShowName", "ShowIcon", "ShowPicture", "LinkLevel"};
  const float tops[] = {20, 40, 60, 100};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(buttons[i]);
    auto* b = dynamic_cast<krUIButton*>(panel->children[i + 1]);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->name.GetText(), buttons[i]);
    EXPECT_EQ(b->style, kButtonStyleFlat);
    EXPECT_FALSE(b->drawFlags & kPanelDrawClient);
    EXPECT_FLOAT_EQ(b->y, tops[i]);
    EXPECT_FLOAT_EQ(b->width, 118);
    EXPECT_EQ(b->textColors[2], MakeNativeColor(200, 200, 200, 255));
  }
  // The copies have their own texts: "顯示縮圖 on" in code page 950.
  EXPECT_STREQ(dynamic_cast<krUIPanel*>(panel->children[2])->GetText(),
               "\xC5\xE3\xA5\xDC\xC1\x59\xB9\xCF on");
  EXPECT_EQ(panel->colors[2], MakeNativeColor(55, 0, 50, 150));
  EXPECT_FALSE(panel->drawFlags & kPanelDrawClient);
  EXPECT_EQ(select->color, MakeNativeColor(255, 255, 255, 100));
  EXPECT_FALSE(select->flags & krUIWin::kNotify);
  for (const char* g : {"SelectRot", "SelectFadeout", "PanelOut"})
    EXPECT_TRUE(mgr.IsPlaying(g)) << g;
  for (const char* g : {"SelectFadein", "RBorderFX", "PanelIn"})
    EXPECT_FALSE(mgr.IsPlaying(g)) << g;
}

TEST_F(OrbinScreenMotion, TheMarkerFadesOutOnceAndTurnsForEver) {
  Seconds(1);
  EXPECT_FALSE(mgr.IsPlaying("SelectFadeout"));
  EXPECT_FLOAT_EQ(select->alpha, 0);
  // Over more than two turns of the outer ring (12 s each) both rings keep turning.
  std::vector<float> outer, inner;
  for (int i = 0; i < 20 * 30; ++i) {
    mgr.Update(0.05f);
    outer.push_back(select->rotate);
    inner.push_back(selectSub->rotate);
  }
  int outerTurns = 0, innerTurns = 0, outerStill = 0;
  for (size_t i = 1; i < outer.size(); ++i) {
    if (outer[i] < outer[i - 1] - 180)
      ++outerTurns;
    else if (outer[i] == outer[i - 1])
      ++outerStill;
    if (inner[i] > inner[i - 1] + 180) ++innerTurns;
  }
  EXPECT_EQ(outerTurns, 2); // 31 s: turns end near 12 s and 24 s
  EXPECT_EQ(innerTurns, 3); // the inner ring turns once in 10 s
  EXPECT_LE(outerStill, 4);
  // 360 degrees in 12 s: 1.5 degrees a frame at 20 frames a second.
  EXPECT_NEAR(outer[300] - outer[299], 1.5f, 0.01f);
  EXPECT_NEAR(inner[300] - inner[299], -1.8f, 0.01f);
  EXPECT_TRUE(mgr.IsPlaying("SelectRot"));
}

TEST_F(OrbinScreenMotion, ThePanelSlidesInAtTheLeftEdgeAndOutBeyondTheWideStrip) {
  // At load it slides out and fades.
  Seconds(1.2f);
  EXPECT_NEAR(panel->x, -200, 1);
  EXPECT_FLOAT_EQ(panel->alpha, 0);
  EXPECT_FALSE(mgr.IsPlaying("PanelOut"));
  // Into the 20-pixel strip: in it comes, opaque.
  Send(mgr, win::kMouseMove, 300, 200);
  Send(mgr, win::kMouseMove, 10, 200);
  EXPECT_TRUE(mgr.IsPlaying("PanelIn"));
  Seconds(1.2f);
  EXPECT_NEAR(panel->x, 20, 0.5f);
  EXPECT_FLOAT_EQ(panel->y, 80);
  EXPECT_FLOAT_EQ(panel->alpha, 1);
  EXPECT_EQ(panel->colors[0] >> 24, 255u);
  EXPECT_FALSE(mgr.IsPlaying("PanelIn"));
  // Over the panel, inside the wide strip: it stays.
  Send(mgr, win::kMouseMove, 100, 150);
  Seconds(1.2f);
  EXPECT_NEAR(panel->x, 20, 0.5f);
  // Beyond 180 pixels it leaves.
  Send(mgr, win::kMouseMove, 181, 150);
  EXPECT_TRUE(mgr.IsPlaying("PanelOut"));
  Seconds(0.1f);
  EXPECT_LT(panel->x, 20);
  Seconds(1.2f);
  EXPECT_NEAR(panel->x, -200, 1);
  EXPECT_FLOAT_EQ(panel->alpha, 0);
  // And in again from there.
  Send(mgr, win::kMouseMove, 5, 150);
  Seconds(1.2f);
  EXPECT_NEAR(panel->x, 20, 0.5f);
  EXPECT_FLOAT_EQ(panel->alpha, 1);
}

} // namespace
