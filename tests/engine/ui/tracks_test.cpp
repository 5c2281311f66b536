// Track scripts: reading commands, their timing over passes, repeat counts, playing and
// stopping through the manager, and what they do to windows.
#include "engine/core/kr_reader.h"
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

// A group read from the block text that follows a "TrackGroup" line.
struct LoadedGroup {
  krTrackScriptGroup group;
  int32_t errors = 0;
  explicit LoadedGroup(const std::string& block) {
    std::vector<char> bytes(block.begin(), block.end());
    krReader reader(bytes.data(), int32_t(bytes.size()), "tracks.ui");
    group.Load(reader);
    errors = reader.errors;
  }
};

class TrackTest : public UITest {
protected:
  void SetUp() override {
    UITest::SetUp();
    mgr.Init();
  }
  // Loads a screen holding one image "W" at (x, 10) of 40 x 20 and the given statements.
  void Screen(const std::string& statements, float x = 0) {
    LoadText(mgr, "Object Image\n{\n\tName W\n\tRectWH " + std::to_string(int(x)) +
                      " 10 40 20\n}\n" + statements);
    w = static_cast<krUIImage*>(mgr.FindByName("W"));
    ASSERT_NE(w, nullptr);
  }
  void Run(int frames, float dt) {
    for (int i = 0; i < frames; ++i) mgr.Update(dt);
  }
  krUIMgr mgr;
  krUIImage* w = nullptr;
};

TEST(TrackScript, CommandsAreReadWithTimesInFramesAndMissingNumbersAsZero) {
  LoadedGroup g("{\n"
                "  Name Spin\n"
                "  Track Select\n"
                "  {\n"
                "    SetRotate 0 0\n"          // y and z missing: one error
                "    Rotate 15 45 360 1 2\n"   // linear
                "    MoveLerp 30 60 20 80 8\n" // approach
                "    SetWidth 60 99\n"         // end stays 0
                "    Image 3 pic.png\n"        // end stays 0
                "    ColorLerp 0 30 RGBA(255,0,0,128) 4\n"
                "    Object Other\n"
                "    Wobble 1 2 3\n" // unknown: skipped silently
                "  }\n"
                "  Track\n" // a track without a name
                "  {\n"
                "    Hide\n" // time missing: one error
                "  }\n"
                "}\n");
  EXPECT_EQ(g.errors, 2);
  EXPECT_STREQ(g.group.name.GetText(), "Spin");
  ASSERT_EQ(g.group.tracks.count, 2);
  const krTrackScript& t = *g.group.tracks[0];
  EXPECT_STREQ(t.name.GetText(), "Select");
  EXPECT_STREQ(t.targetName.GetText(), "Other");
  ASSERT_EQ(t.commands.count, 6);
  struct Expect {
    int32_t type;
    float start, end;
  };
  const Expect expect[] = {{kTrackSetRotate, 0, 0}, {kTrackRotate, 0.5f, 1.5f},
                           {kTrackMoveLerp, 1, 2},  {kTrackSetWidth, 2, 0},
                           {kTrackImage, 0.1f, 0},  {kTrackColorLerp, 0, 1}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.commands[i].type, expect[i].type);
    EXPECT_FLOAT_EQ(t.commands[i].start, expect[i].start);
    EXPECT_FLOAT_EQ(t.commands[i].end, expect[i].end);
    EXPECT_FLOAT_EQ(t.commands[i].duration, expect[i].end - expect[i].start);
  }
  EXPECT_FLOAT_EQ(t.commands[1].rot[0], 360);
  EXPECT_FLOAT_EQ(t.commands[1].rot[2], 2);
  EXPECT_FLOAT_EQ(t.commands[2].pos[1], 80);
  EXPECT_FLOAT_EQ(t.commands[2].factor, 8);
  EXPECT_FLOAT_EQ(t.commands[3].width, 99);
  EXPECT_STREQ(t.commands[4].image, "pic.png");
  // Colours: bytes of the native word, lowest first, as fractions.
  EXPECT_FLOAT_EQ(t.commands[5].color[0], 1);
  EXPECT_FLOAT_EQ(t.commands[5].color[3], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(t.length, 2); // the latest end
  EXPECT_STREQ(g.group.tracks[1]->name.GetText(), "");
}

TEST(TrackScript, BadAndMissingWordsGiveDefinedValues) {
  // Every command with no words at all, an overflowing chain and a long image name.
  std::string block = "{\nTrack T\n{\n";
  const char* names[] = {"SetPos",   "SetRect",  "SetWidth",  "SetHeight", "Move",
                         "MoveLerp", "SetScale", "Scale",     "ScaleLerp", "Image",
                         "SetAlpha", "Alpha",    "AlphaLerp", "Hide",      "Show",
                         "FlipW",    "FlipH",    "SetRotate", "Rotate",    "RotateLerp",
                         "SetColor", "Color",    "ColorLerp"};
  for (const char* n : names) block += std::string(n) + "\n";
  block += "SetPos 1e300*1e300 1e300*1e300*0 0 0\n"; // infinite time, NaN x
  block += "Image 0 " + std::string(400, 'x') + "\n}\n}\n";
  LoadedGroup g(block);
  EXPECT_EQ(g.errors, 23);
  const krTrackScript& t = *g.group.tracks[0];
  ASSERT_EQ(t.commands.count, 25);
  const krTrackScript::defCommand& huge = t.commands[23];
  EXPECT_TRUE(std::isfinite(huge.pos[0]) && std::isfinite(huge.pos[1]));
  EXPECT_EQ(std::string(t.commands[24].image), std::string(259, 'x'));
  // They all run without harm.
  krTrackScript& run = *g.group.tracks[0];
  run.Start(0);
  for (int i = 0; i < 5; ++i) run.Update(0.1f);
  EXPECT_TRUE(std::isfinite(run.pos[0]));
}

TEST_F(TrackTest, LinearMoveReachesItsTargetExactlyAtTheEnd) {
  Screen("TrackGroup\n{\nName Go\nTrack W\n{\nMove 0 30 100 0 0\n}\n}\nPlayTrack Go 1\n");
  std::vector<float> xs;
  for (int i = 0; i < 9; ++i) {
    mgr.Update(0.125f);
    xs.push_back(w->x);
  }
  EXPECT_FLOAT_EQ(xs[4], 50);  // run at t = 0.5 s
  EXPECT_FLOAT_EQ(xs[8], 100); // t = 1 s
  EXPECT_FLOAT_EQ(w->rect.left, 100);
}

// The issue: commands of one frame run in file order, so that 'SetRotate 0 0' comes before
// 'Rotate' captures its start on every pass, and an endless spin keeps turning.
TEST_F(TrackTest, AnEndlessSpinKeepsTurningOnEveryPass) {
  Screen("Object Image\n{\nName V\nRectWH 0 0 8 8\n}\n"
         "TrackGroup\n{\nName Spin\n"
         "Track W\n{\nSetRotate 0 0\nRotate 0 60 360\n}\n"  // 2 s per turn
         "Track V\n{\nSetRotate 0 0\nRotate 0 30 -360\n}\n" // 1 s the other way
         "}\nPlayTrack Spin -1\n");
  krUIWin* v = mgr.FindByName("V");
  ASSERT_NE(v, nullptr);
  // Three and a half turns of W, sampled every frame.
  std::vector<float> turns, inner;
  for (int i = 0; i < 140; ++i) {
    mgr.Update(0.05f);
    turns.push_back(w->rotate);
    inner.push_back(v->rotate);
  }
  std::vector<size_t> starts; // frames where a new pass began
  int stuck = 0;
  for (size_t i = 1; i < turns.size(); ++i) {
    if (turns[i] < turns[i - 1] - 180)
      starts.push_back(i);
    else if (turns[i] == turns[i - 1])
      ++stuck;
  }
  ASSERT_GE(starts.size(), 3u);
  // Only the frame on which a turn ends exactly may repeat a value.
  EXPECT_LE(stuck, 2 * int(starts.size()) + 2);
  // One second into the third pass the turn is half done.
  ASSERT_LT(starts[1] + 20, turns.size());
  EXPECT_NEAR(turns[starts[1] + 20], 180, 10);
  // The inner one turns the other way, once a second, on every pass too.
  int innerStarts = 0;
  for (size_t i = 1; i < inner.size(); ++i)
    if (inner[i] > inner[i - 1] + 180) ++innerStarts;
  EXPECT_GE(innerStarts, 6);
  EXPECT_NEAR(inner[starts[1] + 10], -180, 40);
  EXPECT_TRUE(mgr.IsPlaying("Spin"));
}

TEST_F(TrackTest, RepeatCountsGiveTheirNumberOfPasses) {
  struct Case {
    int n, passes;
  };
  for (Case c : {Case{1, 1}, Case{0, 1}, Case{2, 2}, Case{3, 3}, Case{-1, -1}}) {
    SCOPED_TRACE(c.n);
    mgr.Free();
    mgr.Init();
    Screen("TrackGroup\n{\nName P\nTrack W\n{\nSetPos 0 0 0 0\nMove 0 3 100 0 0\n}\n}\n"
           "PlayTrack P " +
           std::to_string(c.n) + "\n");
    int passes = 0;
    float last = 100;
    for (int i = 0; i < 200 && mgr.IsPlaying("P"); ++i) {
      mgr.Update(0.05f);
      if (w->x < last) ++passes; // back to the start
      last = w->x;
    }
    if (c.passes < 0) {
      EXPECT_TRUE(mgr.IsPlaying("P"));
      EXPECT_GT(passes, 20);
    } else {
      EXPECT_FALSE(mgr.IsPlaying("P"));
      EXPECT_EQ(passes, c.passes);
      EXPECT_FLOAT_EQ(w->x, 100);
    }
  }
}

TEST_F(TrackTest, PlayingAPlayingGroupSetsItsRepetitionsWithoutRestarting) {
  Screen("TrackGroup\n{\nName Go\nTrack W\n{\nMove 0 30 100 0 0\n}\n}\nPlayTrack Go 1\n");
  Run(4, 0.125f);
  const float x = w->x;
  mgr.PlayTrack("Go", 1);
  krTrackScriptGroup* g = mgr.tracks->FindGroup("Go");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->tracks[0]->repeat, 1);
  mgr.Update(0.125f);
  EXPECT_GT(w->x, x); // went on from where it was
}

TEST_F(TrackTest, ApproachStopsAtItsEndTime) {
  Screen("TrackGroup\n{\nName F\nTrack W\n{\nSetAlpha 0 0\nAlphaLerp 0 10 1 8\n}\n}\n"
         "PlayTrack F 1\n");
  Run(8, 0.05f); // up to t = 0.35 s: past 1/3 s
  const float reached = w->alpha;
  Run(20, 0.05f);
  EXPECT_GT(reached, 0.5f);
  EXPECT_LT(reached, 1);
  EXPECT_FLOAT_EQ(w->alpha, reached);
  EXPECT_FALSE(mgr.IsPlaying("F"));
}

TEST_F(TrackTest, ApproachNeverOvershootsOnALongFrame) {
  Screen("TrackGroup\n{\nName F\nTrack W\n{\nMoveLerp 0 30 20 10 40\n}\n}\nPlayTrack F 1\n", 100);
  mgr.Update(0.1f); // 0.1 s x 40 per second would step four times the distance
  EXPECT_FLOAT_EQ(w->x, 20);
}

TEST_F(TrackTest, AGroupLeavesThePlayingListTheFrameAfterItsLastChange) {
  Screen("TrackGroup\n{\nName A\nTrack W\n{\nSetAlpha 0 0.5\n}\n}\nPlayTrack A 1\n");
  mgr.Update(0.05f);
  EXPECT_FLOAT_EQ(w->alpha, 0.5f);
  EXPECT_TRUE(mgr.IsPlaying("A"));
  mgr.Update(0.05f);
  EXPECT_FALSE(mgr.IsPlaying("A"));
}

TEST_F(TrackTest, ATrackAimedAtNoWindowRunsAndFinishes) {
  Screen("TrackGroup\n{\nName N\nTrack Nobody\n{\nMove 0 3 100 0 0\n}\n}\nPlayTrack N 1\n");
  Run(10, 0.05f);
  EXPECT_FALSE(mgr.IsPlaying("N"));
  EXPECT_FLOAT_EQ(w->x, 0);
}

TEST_F(TrackTest, FlipRunsOncePerPassSoTwoPassesMirrorBack) {
  Screen("TrackGroup\n{\nName M\nTrack W\n{\nFlipW 0\nSetAlpha 3 1\n}\n}\n");
  w->uv[0] = 0.25f;
  w->uv[2] = 0.75f;
  mgr.PlayTrack("M", 1);
  Run(6, 0.05f);
  EXPECT_FALSE(mgr.IsPlaying("M"));
  EXPECT_FLOAT_EQ(w->uv[0], 0.75f);
  EXPECT_FLOAT_EQ(w->uv[2], 0.25f);
  mgr.PlayTrack("M", 2);
  Run(12, 0.05f);
  EXPECT_FALSE(mgr.IsPlaying("M"));
  EXPECT_FLOAT_EQ(w->uv[0], 0.75f); // two more flips
  mgr.PlayTrack("M", 1);
  Run(6, 0.05f);
  EXPECT_FLOAT_EQ(w->uv[0], 0.25f);
}

TEST_F(TrackTest, CommandsReachTheirWindows) {
  struct Case {
    const char* line;
    bool (*check)(krUIImage& w);
  };
  const Case cases[] = {
      {"SetPos 0 5 6 0", [](krUIImage& w) { return w.x == 5 && w.y == 6 && w.width == 40; }},
      {"SetRect 0 1 2 3 4",
       [](krUIImage& w) { return w.x == 1 && w.y == 2 && w.width == 3 && w.height == 4; }},
      {"SetWidth 0 70", [](krUIImage& w) { return w.width == 70 && w.height == 20; }},
      {"SetHeight 0 70", [](krUIImage& w) { return w.width == 40 && w.height == 70; }},
      {"SetScale 0 2 3 1", [](krUIImage& w) { return w.scaleX == 2 && w.scaleY == 3; }},
      {"SetRotate 0 45", [](krUIImage& w) { return w.rotate == 45; }},
      {"SetAlpha 0 0.5", [](krUIImage& w) { return w.alpha == 0.5f && (w.color >> 24) == 127; }},
      {"Hide 0", [](krUIImage& w) { return !w.IsShown(); }},
      {"SetColor 0 RGBA(10,20,30,40)",
       [](krUIImage& w) { return w.color == MakeNativeColor(10, 20, 30, 40); }},
      {"Image 0 other.png",
       [](krUIImage& w) { return std::string(w.imageName.GetText()) == "other.png"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    mgr.Free();
    mgr.Init();
    Screen(std::string("TrackGroup\n{\nName C\nTrack W\n{\n") + c.line + "\n}\n}\nPlayTrack C 1\n");
    Run(2, 0.05f);
    EXPECT_TRUE(c.check(*w));
  }
}

TEST_F(TrackTest, ShowAfterHideAndColoursFromTheWindow) {
  Screen("TrackGroup\n{\nName S\nTrack W\n{\nHide 0\nShow 3\n}\n}\n"
         "TrackGroup\n{\nName K\nTrack W\n{\nColor 0 30 RGBA(0,0,0,0)\n}\n}\n");
  mgr.PlayTrack("S", 1);
  mgr.Update(0.05f);
  EXPECT_FALSE(w->IsShown());
  Run(3, 0.05f);
  EXPECT_TRUE(w->IsShown());
  // A colour track starts from the image's own colour; the fourth byte keeps it until the end.
  w->SetColor(MakeNativeColor(200, 100, 50, 250));
  mgr.PlayTrack("K", 1);
  Run(11, 0.05f); // t = 0.5 s
  defColorBytes half = UnpackColor(CurrentColorOrder(), w->color);
  EXPECT_NEAR(half.r, 100, 2);
  EXPECT_NEAR(half.g, 50, 2);
  EXPECT_EQ(half.a, 250);
  Run(12, 0.05f);
  EXPECT_EQ(w->color, 0u);
}

TEST_F(TrackTest, StopTrackKeepsTheLastValuesAndForgetsDeletedWindows) {
  Screen("TrackGroup\n{\nName Go\nTrack W\n{\nMove 0 30 100 0 0\n}\n}\nPlayTrack Go 1\n");
  Run(4, 0.125f);
  mgr.StopTrack("Go");
  EXPECT_FALSE(mgr.IsPlaying("Go"));
  const float x = w->x;
  Run(4, 0.125f);
  EXPECT_FLOAT_EQ(w->x, x);
  // Played again it starts from where the window is; deleting the window mid-way is safe.
  mgr.PlayTrack("Go", 1);
  mgr.Update(0.125f);
  delete w;
  w = nullptr;
  Run(10, 0.125f);
  EXPECT_FALSE(mgr.IsPlaying("Go"));
  EXPECT_EQ(mgr.tracks->FindGroup("Go")->tracks[0]->target, nullptr);
}

TEST(TrackScriptMgr, TrackFilesTakeOnlyTrackGroupsAndFindIgnoresCase) {
  std::string file =
      "Object Panel\n{\nName X\n}\nTrackGroup\n{\nName One\nTrack A\n{\nShow 0\n}\n}\n"
      "PlayTrack One 1\nTrackGroup\n{\nName Two\n}\n";
  std::vector<char> bytes(file.begin(), file.end());
  krReader reader(bytes.data(), int32_t(bytes.size()), "file.trk");
  krTrackScriptMgr tracks;
  EXPECT_EQ(tracks.LoadFile(reader), 2);
  ASSERT_EQ(tracks.groups.count, 2);
  EXPECT_EQ(tracks.playing.count, 0);
  EXPECT_EQ(tracks.FindGroup("ONE"), tracks.groups[0]);
  EXPECT_EQ(tracks.FindGroup("three"), nullptr);
  // Played twice it is listed once; deleting it takes it out of both lists.
  tracks.Play(tracks.groups[0], -1);
  tracks.Play(tracks.groups[0], -1);
  EXPECT_EQ(tracks.playing.count, 1);
  tracks.DeleteGroup("one");
  EXPECT_EQ(tracks.groups.count, 1);
  EXPECT_EQ(tracks.playing.count, 0);
  krTrackScriptGroup* two = tracks.RemoveGroup("Two");
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(tracks.groups.count, 0);
  delete two;
}

} // namespace
