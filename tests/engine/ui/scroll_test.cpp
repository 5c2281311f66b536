// Scroll bars: the arrow pictures, range rules, held arrows over simulated timer messages, track
// dragging, thumb placement, copies and write-back.
#include "engine/ui/kr_uiscroll.h"
#include "tests/engine/ui/ui_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class ScrollTest : public UITest {
protected:
  void SetUp() override {
    UITest::SetUp();
    mgr.Init();
  }
  // A 200 x 20 horizontal bar at the origin: arrow1 covers x 1..17, arrow2 183..199, the track
  // between them is 166 pixels long.
  krUIScrollW* MakeW(const std::string& extra = "") {
    LoadText(mgr, "Object ScrollW\n{\nName S\nRectWH 0 0 200 20\n" + extra + "}\n");
    auto* s = dynamic_cast<krUIScrollW*>(mgr.FindByName("S"));
    EXPECT_NE(s, nullptr);
    return s;
  }
  void Move(int x, int y, win::WParam keys = 0) { Send(mgr, win::kMouseMove, x, y, keys); }
  void Press(int x, int y) { Send(mgr, win::kLButtonDown, x, y, win::kMkLButton); }
  void Release(int x, int y) { Send(mgr, win::kLButtonUp, x, y); }
  void Tick() { mgr.OnMessage(nullptr, win::kTimer, krUIMgr::kTimerId, 0); }
  krUIMgr mgr;
};

// The alpha bytes of a picture, as rows of '#' and '.'.
std::vector<std::string> MaskRows(const std::vector<uint8_t>& pixels, int w, int h) {
  std::vector<std::string> rows;
  if (pixels.size() != size_t(w * h * 4)) return rows;
  for (int y = 0; y < h; ++y) {
    std::string row;
    for (int x = 0; x < w; ++x) row += pixels[size_t((y * w + x) * 4 + 3)] ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST_F(ScrollTest, ArrowsShowTheBuiltInPicturesFromTheirMasks) {
  struct Case {
    const char* cls;
    const char* first;
    const char* second;
    std::vector<std::string> firstRows, secondRows;
    int imageH;
  };
  const Case cases[] = {
      {"ScrollW",
       "IMG_LEFT",
       "IMG_RIGHT",
       {".....#..", "....##..", "...###..", "..####.."},
       {"..#.....", "..##....", "..###...", "..####.."},
       8},
      {"ScrollH",
       "IMG_UP",
       "IMG_DOWN",
       {"...#....", "..###...", ".#####..", "#######."},
       {"#######.", ".#####..", "..###...", "...#...."},
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    krUIWin* w = mgr.Create(c.cls);
    auto* s = dynamic_cast<krUIScroll*>(w);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->arrow1->imageName.GetText(), c.first);
    EXPECT_STREQ(s->arrow2->imageName.GetText(), c.second);
    EXPECT_EQ(MaskRows(device.Region(s->arrow1->texture, s->arrow1->imageUV), 8, 4), c.firstRows);
    EXPECT_EQ(MaskRows(device.Region(s->arrow2->texture, s->arrow2->imageUV), 8, 4), c.secondRows);
    EXPECT_EQ(s->arrow1->imageW, 8);
    EXPECT_EQ(s->arrow1->imageH, c.imageH);
    EXPECT_EQ(s->arrow2->style, kButtonStyleNormal);
    EXPECT_TRUE(s->arrow2->drawFlags & kPanelDrawBorder);
    EXPECT_FALSE(s->arrow2->drawFlags & kPanelDrawClient);
    EXPECT_EQ(s->arrow1->colors[0], device.MakeColor(0, 0, 0, 255));
    EXPECT_FALSE(s->bar->flags & krUIWin::kNotify);
    EXPECT_EQ(s->bar->bevel, kBevelRaise);
    EXPECT_EQ(s->bevel, kBevelLower);
    ASSERT_EQ(s->children.count, 3);
    EXPECT_EQ(s->children[2], s->bar);
    delete w;
  }
}

TEST_F(ScrollTest, RangeRulesKeepTheValueInside) {
  krUIScrollW* s = MakeW("Max 10\nChangeValue 3\nValue 9\n");
  ASSERT_NE(s, nullptr);
  s->StepUp();
  EXPECT_FLOAT_EQ(s->value, 10); // clamped
  s->SetMin(20);
  EXPECT_FLOAT_EQ(s->min, 7); // one step below the maximum
  EXPECT_FLOAT_EQ(s->value, 10);
  s->SetMax(5);
  EXPECT_FLOAT_EQ(s->max, 7); // not below the minimum
  EXPECT_FLOAT_EQ(s->value, 7);
  s->SetRange(0, 100, 50);
  s->StepDown();
  EXPECT_FLOAT_EQ(s->GetValue(), 47);
  // A disabled bar ignores SetValue; every SetValue of an enabled one is told.
  int changes = 0;
  s->onChange.Bind(&changes, [](void* n, krUIWin*, int32_t) { ++*static_cast<int*>(n); });
  s->SetEnabled(false);
  s->SetValue(80);
  EXPECT_FLOAT_EQ(s->value, 47);
  s->SetEnabled(true);
  s->SetValue(80);
  s->SetValue(80);
  EXPECT_EQ(changes, 2);
}

TEST_F(ScrollTest, HeldArrowsRepeatFromTheFourthTimerMessage) {
  // Timer messages while held, and the value after the release (one step per repeat plus the
  // release's click).
  struct Case {
    int ticks;
    float value;
  };
  for (Case c : {Case{0, 1}, Case{3, 1}, Case{4, 2}, Case{6, 4}, Case{10, 8}}) {
    SCOPED_TRACE(c.ticks);
    krUIScrollW* s = MakeW();
    ASSERT_NE(s, nullptr);
    Move(190, 10);
    Press(190, 10);
    ASSERT_EQ(s->arrow2->down, 1);
    for (int i = 0; i < c.ticks; ++i) Tick();
    Release(190, 10);
    EXPECT_FLOAT_EQ(s->value, float(c.value));
    delete s;
  }
  // The decrement arrow the same way; the hold time starts again with each press.
  krUIScrollW* s = MakeW("Value 50\n");
  ASSERT_NE(s, nullptr);
  Move(5, 10);
  Press(5, 10);
  for (int i = 0; i < 5; ++i) Tick();
  Release(5, 10);
  EXPECT_FLOAT_EQ(s->value, 47);
  Press(5, 10);
  Tick();
  Release(5, 10);
  EXPECT_FLOAT_EQ(s->value, 46);
  // Moving off a held arrow lets it go: the timer stops stepping and nothing clicks.
  Press(5, 10);
  for (int i = 0; i < 4; ++i) Tick();
  Move(100, 100);
  Tick();
  Tick();
  Release(100, 100);
  EXPECT_FLOAT_EQ(s->value, 45);
}

TEST_F(ScrollTest, DraggingTheTrackFollowsTheMouse) {
  krUIScrollW* s = MakeW();
  ASSERT_NE(s, nullptr);
  Move(100, 10);
  Press(100, 10);
  // Continuous with step 1: min + (x - 17) * 100 / 166; clamped at the arrows.
  struct Case {
    int x;
    float value;
  };
  for (Case c : {Case{17 + 83, 50}, Case{0, 0}, Case{300, 100}, Case{17 + 166 / 4, 25}}) {
    Move(c.x, 10, win::kMkLButton);
    EXPECT_NEAR(s->value, c.value, 0.5f) << c.x;
  }
  // A move without the button does not drag; after the release nothing follows.
  Move(17 + 83, 10);
  EXPECT_NEAR(s->value, 25, 0.5f);
  Release(100, 10);
  Move(17 + 83, 10, win::kMkLButton);
  EXPECT_NEAR(s->value, 25, 0.5f);
}

TEST_F(ScrollTest, DraggingWithStepsLandsOnTheNearestStep) {
  krUIScrollW* s = MakeW("ChangeValue 5\n");
  ASSERT_NE(s, nullptr);
  Move(100, 10);
  Press(100, 10);
  for (int x = 0; x <= 200; x += 3) {
    Move(x, 10, win::kMkLButton);
    EXPECT_FLOAT_EQ(std::fmod(s->value, 5.0f), 0) << x;
    const float exact = (float(std::min(std::max(x, 17), 183)) - 17) * 100 / 166;
    EXPECT_LE(std::fabs(s->value - exact), 2.5f + 1e-3f) << x;
  }
  EXPECT_FLOAT_EQ(s->value, 100);
  // A press on an arrow does not start a drag.
  Release(100, 10);
  Move(5, 10);
  Press(5, 10);
  Move(100, 10, win::kMkLButton);
  EXPECT_FALSE(s->flags2 & krUIScroll::kScrollDragging);
}

TEST_F(ScrollTest, TheThumbSitsByTheValue) {
  krUIScrollW* s = MakeW("Value 25\n");
  ASSERT_NE(s, nullptr);
  // 17 + (183 - 17 - 16) * 0.25
  EXPECT_FLOAT_EQ(s->bar->rect.left, 17 + 150 * 0.25f);
  EXPECT_FLOAT_EQ(s->bar->rect.top, 1);
  EXPECT_FLOAT_EQ(s->bar->rect.bottom, 19);
  s->SetRange(5, 5, 5); // an empty range puts it at the start
  EXPECT_FLOAT_EQ(s->bar->rect.left, 17);
  s->SetRange(0, 10, 50); // a value outside an unchecked range keeps it on the track
  EXPECT_FLOAT_EQ(s->bar->rect.left, 17 + 150);

  LoadText(mgr, "Object ScrollH\n{\nName V\nRectWH 300 0 20 200\nValue 100\n}\n");
  auto* v = dynamic_cast<krUIScrollH*>(mgr.FindByName("V"));
  ASSERT_NE(v, nullptr);
  EXPECT_FLOAT_EQ(v->arrow1->rect.bottom, 17);
  EXPECT_FLOAT_EQ(v->arrow2->rect.top, 183);
  EXPECT_FLOAT_EQ(v->bar->rect.top, 17 + 150);
  EXPECT_FLOAT_EQ(v->bar->rect.left, 301);
  EXPECT_FLOAT_EQ(v->bar->rect.right, 319);
  EXPECT_FLOAT_EQ(v->PositionToValue(0, 17 + 83), 50);
}

TEST_F(ScrollTest, SavedBarsLoadBackWithTheirPartsAndRange) {
  // A minimum at or above the default maximum needs the maximum first on reload.
  LoadText(mgr, "Object ScrollW\n{\nName S\nRectWH 0 0 200 20\nMax 300\nMin 150\nValue 170\n"
                "ChangeValue 2.5\nParam Arrow1\n{\nBorderColor RGBA(1,2,3,4)\n}\n"
                "Param Bar\n{\nWidth 30\n}\nObject Panel\n{\nName Extra\n}\n}\n");
  auto* s = dynamic_cast<krUIScrollW*>(mgr.FindByName("S"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->arrow1->borderColor, device.MakeColor(1, 2, 3, 4));
  EXPECT_FLOAT_EQ(s->bar->width, 30);
  const std::string saved = SaveText(mgr);
  EXPECT_NE(saved.find("Param Arrow1\r\n{\r\n"), std::string::npos);
  EXPECT_NE(saved.find("Param Arrow2\r\n{\r\n"), std::string::npos);
  EXPECT_NE(saved.find("Param Bar\r\n{\r\n"), std::string::npos);
  EXPECT_NE(saved.find("\tChangeValue 2.50\r\n"), std::string::npos);
  krUIMgr again;
  again.Init();
  LoadText(again, saved);
  auto* t = dynamic_cast<krUIScrollW*>(again.FindByName("S"));
  ASSERT_NE(t, nullptr);
  EXPECT_FLOAT_EQ(t->min, 150);
  EXPECT_FLOAT_EQ(t->max, 300);
  EXPECT_FLOAT_EQ(t->value, 170);
  EXPECT_FLOAT_EQ(t->step, 2.5f);
  EXPECT_EQ(t->arrow1->borderColor, s->arrow1->borderColor);
  EXPECT_FLOAT_EQ(t->bar->width, 30);
  ASSERT_EQ(t->children.count, 4); // the parts and the extra panel, no duplicates
  EXPECT_NE(again.FindByName("Extra"), nullptr);
  EXPECT_EQ(SaveText(again), saved);
}

TEST_F(ScrollTest, ClonesKeepTheirOwnPartsAndCopyTheRest) {
  krUIScrollW* s = MakeW("Max 50\nValue 20\nObject Panel\n{\nName Extra\n}\n");
  ASSERT_NE(s, nullptr);
  krUIWin* w = s->Clone();
  auto* copy = dynamic_cast<krUIScrollW*>(w);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->children.count, 4);
  EXPECT_STRCASEEQ(copy->children[0]->name.GetText(), "Extra");
  EXPECT_EQ(copy->children[1], copy->arrow1);
  EXPECT_EQ(copy->children[3], copy->bar);
  EXPECT_NE(copy->arrow1, s->arrow1);
  EXPECT_FLOAT_EQ(copy->max, 50);
  EXPECT_FLOAT_EQ(copy->value, 20);
  EXPECT_STREQ(copy->arrow2->imageName.GetText(), "IMG_RIGHT");
  // The copy's arrows step the copy.
  copy->arrow2->OnClick();
  EXPECT_FLOAT_EQ(copy->value, 21);
  EXPECT_FLOAT_EQ(s->value, 20);
  delete w;
}

} // namespace
