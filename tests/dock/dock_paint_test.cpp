// What the panes paint, and the scoped font selection they paint with.
#include "app/dock/kr_font.h"
#include "tests/dock/dock_fixture.h"

#include <algorithm>

namespace {

// Compares whole recorded lines, so one wrong coordinate, colour or font name is a miss. It
// ignores order, which is why the tests look at front() and back() where order matters.
bool Has(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

TEST_F(DockTest, ALeafPaintsItsCaptionAndTitleInTheThemesColours) {
  mgr.AddPane("3DView", {0, 0, 400, 100});
  Size(400, 300);
  RecordingPainter painter;
  Events().OnHostPaint(mgr.Host(), painter);
  const std::vector<std::string>& calls = painter.calls;
  ASSERT_FALSE(calls.empty());
  // The background covers the whole pane, so it has to come first or it would paint over the
  // caption.
  EXPECT_EQ(calls.front(), "fill window (0,0,400,300)");
  EXPECT_TRUE(Has(calls, "fill shadow (0,0,400,1)")) << "the etched edge's dark outer line";
  EXPECT_TRUE(Has(calls, "fill highlight (1,1,399,2)")) << "and its light inner one";
  EXPECT_TRUE(Has(calls, "fill face (1,1,399,19)"));
  EXPECT_TRUE(Has(calls, "frame shadow (1,1,399,19)"));
  EXPECT_EQ(calls.back(), "text text (6,1,394,19) 3DView left gui") << "5 pixels in from each side";
  EXPECT_EQ(painter.selected, nullptr) << "the font selection is undone";
}

TEST_F(DockTest, ATabStripRaisesTheActiveTabAndGreysAndSeparatesTheOthers) {
  CKRDockPane* a = mgr.AddPane("A", {0, 0, 300, 100});
  mgr.AddPane("B", {0, 0, 300, 100}, kDockTab, a);
  // A new tab goes in right behind its target, so docking C onto B gives the order A, B, C.
  mgr.AddPane("C", {0, 0, 300, 100}, kDockTab, Pane("B"));
  Size(300, 200);
  // Tabs A (1,181,32,199), B (32..63), C (63..94); B is made the active one.
  Events().OnHostButtonDown(mgr.Host(), {40, 190});
  // C, added last, was in front until this press; x = 40 falls in B's 32..63.
  ASSERT_EQ(mgr.root->activeTab, 1);
  RecordingPainter painter;
  Events().OnHostPaint(mgr.Host(), painter);
  const std::vector<std::string>& calls = painter.calls;
  EXPECT_EQ(calls.front(), "fill face (0,180,300,200)");
  EXPECT_TRUE(Has(calls, "fill shadow (0,180,300,182)")) << "the strip's top line";
  EXPECT_TRUE(Has(calls, "fill highlight (32,181,63,182)")) << "the raised active tab";
  EXPECT_TRUE(Has(calls, "text text (32,181,63,199) B centred gui"));
  EXPECT_TRUE(Has(calls, "text grey (1,181,32,199) A centred gui"));
  EXPECT_TRUE(Has(calls, "text grey (63,181,94,199) C centred gui"));
  EXPECT_FALSE(Has(calls, "fill shadow (31,184,32,196)")) << "no separator before the active tab";
  // A separator is the tab's last pixel column, 3 pixels short at top and bottom: C's
  // (63,181,94,199) gives (93,184,94,196).
  EXPECT_TRUE(Has(calls, "fill shadow (93,184,94,196)")) << "a separator after the last";
  // The active child paints its own caption; the hidden ones do not.
  EXPECT_EQ(calls.back(), "text text (6,1,294,19) B left gui");
  EXPECT_FALSE(Has(calls, "text text (6,1,294,19) A left gui"));
}

// There is no root to hand the painting to, yet the host must still be filled.
TEST_F(DockTest, AManagerWithoutPanesPaintsAnEmptyArea) {
  Size(200, 100);
  RecordingPainter painter;
  Events().OnHostPaint(mgr.Host(), painter);
  ASSERT_FALSE(painter.calls.empty());
  EXPECT_EQ(painter.calls.front(), "fill window (0,0,200,100)");
}

TEST(KRFontTest, TheSelectionBeforeComesBackWhenTheScopeEnds) {
  RecordingPainter painter;
  auto outer = painter.CreateFont({-12, "Outer"});
  painter.SelectFont(outer.get());
  {
    CKRFont font;
    font.SelectInto(&painter, nullptr);
    EXPECT_EQ(painter.selected, nullptr);
    // The displaced font is remembered on the first selection and must survive the later ones,
    // because it is what the end of the scope selects again.
    EXPECT_EQ(font.previous, outer.get());
    ASSERT_TRUE(
        font.CreateAndSelect(-16, "Mono", 0, 0, 0, 700, false, true, false, 0, 0, 0, 0, 0x01));
    ASSERT_NE(font.owned, nullptr);
    EXPECT_EQ(painter.selected, font.owned.get());
    EXPECT_EQ(font.previous, outer.get()) << "what was there before the scope, not in between";
    // Declared after `font`, so destroyed before it. The painter keeps a bare pointer, which would
    // dangle if `other` were still selected at the closing brace.
    auto other = painter.CreateFont({-10, "Other"});
    font.SelectFont(other.get());
    EXPECT_EQ(painter.selected, other.get());
    font.SelectFont(nullptr); // `other` may go now: it is no longer selected
    EXPECT_EQ(painter.selected, nullptr);
  }
  EXPECT_EQ(painter.selected, outer.get());
}

// SelectInto is not called here, so there is no painter to create a font with and CreateAndSelect
// has to report false.
TEST(KRFontTest, WithoutAPainterNothingIsMadeOrSelected) {
  CKRFont font;
  EXPECT_FALSE(font.CreateAndSelect(-12, "Sans", 0, 0, 0, 400, false, false, false, 0, 0, 0, 0, 0));
  EXPECT_EQ(font.owned, nullptr);
  font.SelectFont(nullptr); // nothing to select into: no crash
}

} // namespace
