// Pane and splitter drags, from the press on a caption or bar to the tree they leave.
#include "tests/dock/dock_fixture.h"

#include <algorithm>
#include <cmath>

namespace {

// The frame's panes on 1000 x 600: 3DView (0,0,796,600) with its caption (1,1,795,19), Html
// (800,0,1000,600) with its caption (801,1,999,19).
class PaneDragTest : public DockTest {
protected:
  void SetUp() override {
    DockTest::SetUp();
    FramePanes();
    Size(1000, 600);
  }
  const CPoint htmlCaption{900, 10};
  const CPoint viewCaption{300, 10};
};

TEST_F(PaneDragTest, ACaptionDroppedOnTheLeftThirdDocksThePaneAtTheLeft) {
  Drag(htmlCaption, {{600, 300}, {5, 300}});
  // Html took the left third of the 3D view's client area (264 of 794) as its first area.
  EXPECT_EQ(Lines(Dump()), "Container:<Splitter Horizon>|{|>Pane:<Html> (0,0,248,600)|"
                           ">Pane:<3DView> (252,0,1000,600)|}|");
  EXPECT_DOUBLE_EQ(Pane("Html")->weight, 264.0 / (264 + 796));
  EXPECT_EQ(mgr.pendingDelete.count, 0) << "the old container is gone";
  EXPECT_EQ(windows.Count(false, true), 1) << "one bar, between the two";
  EXPECT_EQ(windows.widgets[&html].rect, (CRect{1, 19, 247, 599}));
  EXPECT_EQ(windows.widgets[&view3D].rect, (CRect{253, 19, 999, 599}));
  EXPECT_EQ(windows.widgets[&html].moves, 1) << "it never left the manager's window";
  EXPECT_TRUE(windows.frame.empty()) << "the drag frame is hidden";
  EXPECT_EQ(Pane("Html")->side, kDockLeft);
}

TEST_F(PaneDragTest, TheDragFrameShowsWhereTheDropGoes) {
  // Stop the script halfway: the frame of the last move is what was shown.
  windows.release = false;
  Drag(htmlCaption, {{5, 300}});
  // Cancelled: the frame is gone; shown was the left third, once the mouse left the caption.
  EXPECT_TRUE(windows.frame.empty());
  EXPECT_EQ(windows.frameShows, 1);

  // A fake that keeps the frame after the drag shows the pieces: the left third on the screen,
  // (101,69)..(365,649), four pixels wide.
  class Keeping : public FakePaneWindows {
  public:
    std::vector<CRect> kept;
    void HideDragFrame() override { kept = frame; }
  };
  Keeping keeping;
  CKRDockPaneMgr other(keeping);
  other.Init(nullptr);
  CKRDockPane* view = other.AddPane("3DView", {0, 0, 400, 100});
  other.AddPane("Html", {0, 0, 100, 100}, kDockRight, view);
  static_cast<PaneEvents&>(other).OnHostSize(other.Host(), 1000, 600);
  keeping.press = {100 + 900, 50 + 10};
  keeping.moves = {{100 + 5, 50 + 300}};
  keeping.release = false;
  static_cast<PaneEvents&>(other).OnHostButtonDown(other.Host(), htmlCaption);
  ASSERT_EQ(keeping.kept.size(), 4u);
  EXPECT_EQ(keeping.kept[0], (CRect{101, 69, 365, 73}));
  EXPECT_EQ(keeping.kept[1], (CRect{101, 645, 365, 649}));
  EXPECT_EQ(keeping.kept[2], (CRect{101, 69, 105, 649}));
  EXPECT_EQ(keeping.kept[3], (CRect{361, 69, 365, 649}));

  // Over the caption's left quarter: the frame of the whole pane with a tab's outline 40 wide
  // below its left end, above the 20-pixel strip.
  keeping.moves = {{100 + 50, 50 + 18}};
  static_cast<PaneEvents&>(other).OnHostButtonDown(other.Host(), htmlCaption);
  ASSERT_EQ(keeping.kept.size(), 6u);
  const CRect screen = {100, 50, 896, 650};
  EXPECT_EQ(keeping.kept[0], (CRect{screen.left, screen.top, screen.right, screen.top + 4}));
  EXPECT_EQ(keeping.kept[3], (CRect{140, 626, 896, 630})) << "the strip's top, right of the tab";
  EXPECT_EQ(keeping.kept[5], (CRect{100, 646, 140, 650})) << "the tab's bottom";
}

TEST_F(PaneDragTest, ACaptionDroppedOnTheLeftQuarterOfACaptionMakesTabs) {
  Drag(htmlCaption, {{50, 18}});
  EXPECT_EQ(Lines(Dump()),
            "Container:<Tab>|{|>Pane:<3DView> (0,0,1000,580)|>Pane:<Html> (0,0,1000,580)|}|");
  EXPECT_EQ(mgr.root->activeTab, 1);
  EXPECT_FALSE(windows.widgets[&view3D].shown);
  EXPECT_TRUE(windows.widgets[&html].shown);
  EXPECT_EQ(windows.Count(false, true), 0) << "tabs have no bars";

  Drag({10, 590}, {}); // a click on the 3D view's tab
  ASSERT_EQ(mgr.root->activeTab, 0);
  // A pane redocked as a tab of its own container goes to the end, in front.
  mgr.Redock(Pane("3DView"), mgr.root, {0, 0, 1000, 580}, kDockTab);
  EXPECT_EQ(Lines(Dump()),
            "Container:<Tab>|{|>Pane:<Html> (0,0,1000,580)|>Pane:<3DView> (0,0,1000,580)|}|");
  EXPECT_EQ(mgr.root->activeTab, 1);
  EXPECT_TRUE(windows.widgets[&view3D].shown);
  EXPECT_FALSE(windows.widgets[&html].shown);

  // The active tab's caption dragged away: the tabs dissolve and the other pane is shown.
  Drag(viewCaption, {{600, 300}});
  EXPECT_EQ(Lines(Dump()), "Pane:<Html> (0,0,1000,600)|");
  EXPECT_EQ(mgr.floating.count, 1);
  EXPECT_TRUE(windows.widgets[&html].shown);
  EXPECT_TRUE(windows.widgets[&view3D].shown);
}

TEST_F(PaneDragTest, APaneDroppedOnNoTargetFloatsAndDocksBackFromItsWindow) {
  // Into the middle of the 3D view: no target. The frame kept the pane's size and followed the
  // mouse from the press (1000,60) to (500,350).
  Drag(htmlCaption, {{400, 300}});
  ASSERT_EQ(mgr.floating.count, 1);
  CKRMiniWnd* mini = mgr.floating[0];
  EXPECT_EQ(mini->pane, Pane("Html"));
  EXPECT_EQ(Pane("Html")->side, kDockFloat);
  EXPECT_EQ(Pane("Html")->parent, nullptr);
  const uint32_t floatHost = windows.FloatingHost();
  ASSERT_NE(floatHost, 0u);
  EXPECT_EQ(windows.windows.at(floatHost).rect, (CRect{397, 337, 603, 943})) << "border around";
  EXPECT_EQ(windows.windows.at(floatHost).title, "Html");
  EXPECT_EQ(Pane("Html")->rect, (CRect{0, 0, 200, 600}));
  EXPECT_EQ(windows.widgets[&html].host, floatHost);
  EXPECT_EQ(windows.widgets[&html].rect, (CRect{1, 19, 199, 599}));
  EXPECT_TRUE(windows.widgets[&html].shown);
  // The container of two dissolved: the 3D view has the whole window.
  EXPECT_EQ(Lines(Dump()), "Pane:<3DView> (0,0,1000,600)|");
  EXPECT_EQ(windows.Count(false, true), 0);
  EXPECT_EQ(mgr.FindPane("Html"), Pane("Html")) << "found while floating";

  // A floating caption dropped on no target moves its window.
  DragIn(floatHost, {50, 10}, {{450, 200}});
  ASSERT_EQ(mgr.floating.count, 1);
  EXPECT_EQ(windows.FloatingHost(), floatHost);
  EXPECT_EQ(windows.windows.at(floatHost).rect, (CRect{497, 237, 703, 843}));

  // Onto the 3D view's right edge: docked, and the floating window is gone.
  DragIn(floatHost, {50, 10}, {{990, 300}});
  EXPECT_EQ(mgr.floating.count, 0);
  EXPECT_EQ(windows.Count(true, false), 0);
  EXPECT_EQ(Lines(Dump()), "Container:<Splitter Horizon>|{|>Pane:<3DView> (0,0,747,600)|"
                           ">Pane:<Html> (751,0,1000,600)|}|");
  EXPECT_EQ(windows.widgets[&html].host, mgr.Host());
  EXPECT_EQ(windows.widgets[&html].rect, (CRect{752, 19, 999, 599}));
  EXPECT_EQ(windows.widgets[&html].moves, 3) << "in, out and back";
}

TEST_F(PaneDragTest, ClosingAFloatingWindowDocksItsPaneBack) {
  Drag(htmlCaption, {{400, 300}});
  ASSERT_EQ(mgr.floating.count, 1);
  Events().OnHostClose(windows.FloatingHost());
  EXPECT_EQ(mgr.floating.count, 0);
  EXPECT_EQ(Lines(Dump()), "Container:<Splitter Horizon>|{|>Pane:<3DView> (0,0,830,600)|"
                           ">Pane:<Html> (834,0,1000,600)|}|");
  EXPECT_EQ(windows.widgets[&html].host, mgr.Host());
}

TEST_F(PaneDragTest, CancelledOrUnmovedDragsChangeNothing) {
  const std::string before = Dump();
  const double weight = Pane("Html")->weight;
  struct Case {
    const char* what;
    std::vector<CPoint> moves;
    bool release;
  };
  for (const Case& c : {Case{"Escape over a target", {{600, 300}, {5, 300}}, false},
                        Case{"Escape where it would float", {{400, 300}}, false},
                        Case{"released where pressed", {}, true},
                        Case{"moved and back again, cancelled", {{5, 300}, {900, 10}}, false}}) {
    Drag(htmlCaption, c.moves, c.release);
    EXPECT_EQ(Dump(), before) << c.what;
    EXPECT_DOUBLE_EQ(Pane("Html")->weight, weight) << c.what;
    EXPECT_EQ(mgr.floating.count, 0) << c.what;
    EXPECT_TRUE(windows.frame.empty()) << c.what;
  }
  EXPECT_EQ(windows.drags, 4);
}

// A hand that shakes on a click moves the mouse a pixel or two: within the desktop's drag
// threshold (along either axis) a press on a caption stays a click, and past it the pane drags.
TEST_F(PaneDragTest, ACaptionPressMovedWithinTheDragThresholdIsAClick) {
  struct Case {
    int32_t threshold;
    std::vector<CPoint> moves; // from the press at (900, 10), in the manager's pixels
    bool drags;
  };
  for (const Case& c : {Case{8, {{902, 10}}, false}, Case{8, {{902, 12}, {898, 8}}, false},
                        Case{8, {{908, 2}}, false}, Case{8, {{909, 10}}, true},
                        Case{8, {{900, 19}}, true}, Case{8, {{890, 30}, {900, 10}}, true},
                        Case{30, {{925, 35}}, false}, Case{0, {{901, 10}}, true}}) {
    const std::string what = "threshold " + std::to_string(c.threshold) + ", last move to " +
                             std::to_string(c.moves.back().x) + "," +
                             std::to_string(c.moves.back().y);
    // A manager of its own for each case, the frame's panes on 1000 x 600.
    FakePaneWindows fake;
    fake.dragThreshold = c.threshold;
    CKRDockPaneMgr panes(fake);
    ASSERT_TRUE(panes.Init(nullptr));
    CKRDockPane* view = panes.AddPane("3DView", {0, 0, 400, 100});
    panes.AddPane("Html", {0, 0, 100, 100}, kDockRight, view);
    PaneEvents& events = panes;
    events.OnHostSize(panes.Host(), 1000, 600);
    const std::string before = panes.DumpText();
    const CPoint origin = fake.managerOrigin;
    fake.press = {origin.x + htmlCaption.x, origin.y + htmlCaption.y};
    for (CPoint p : c.moves) fake.moves.push_back({origin.x + p.x, origin.y + p.y});
    events.OnHostButtonDown(panes.Host(), htmlCaption);

    EXPECT_EQ(fake.drags, 1) << what;
    // Dropped on its own caption or near it, a dragged pane floats.
    EXPECT_EQ(panes.floating.count, c.drags ? 1 : 0) << what;
    EXPECT_EQ(panes.DumpText() == before, !c.drags) << what;
    EXPECT_EQ(fake.frameShows > 0, c.drags) << what << ": the drag frame";
    EXPECT_TRUE(fake.frame.empty()) << what;
  }
}

// A tab dragged past the threshold takes its pane out of the strip; within it, the press was a
// click that only brought the tab to the front.
TEST_F(PaneDragTest, ATabPressActivatesItAndDragsItsPanePastTheThreshold) {
  Drag(htmlCaption, {{50, 18}}); // tabs: 3DView, Html (in front)
  const std::string tabs = Dump();
  ASSERT_EQ(Lines(tabs),
            "Container:<Tab>|{|>Pane:<3DView> (0,0,1000,580)|>Pane:<Html> (0,0,1000,580)|}|");
  Drag({10, 590}, {{12, 591}}); // the 3D view's tab, the hand shaking by two pixels
  EXPECT_EQ(mgr.root->activeTab, 0);
  EXPECT_EQ(Dump(), tabs);
  EXPECT_TRUE(windows.widgets[&view3D].shown);
  EXPECT_FALSE(windows.widgets[&html].shown);

  Drag({10, 590}, {{500, 300}}); // dragged away into the middle of the window: floating
  EXPECT_EQ(Lines(Dump()), "Pane:<Html> (0,0,1000,600)|");
  ASSERT_EQ(mgr.floating.count, 1);
  EXPECT_EQ(mgr.floating[0]->pane, Pane("3DView"));
  EXPECT_TRUE(windows.widgets[&html].shown);
  EXPECT_TRUE(windows.widgets[&view3D].shown);
}

TEST_F(PaneDragTest, TheRootAndPressesOutsideCaptionsStartNoDrag) {
  Events().OnHostButtonDown(mgr.Host(), {400, 300}); // a client area
  Events().OnHostButtonDown(mgr.Host(), {798, 300}); // the bar's place in the manager's window
  EXPECT_EQ(windows.drags, 0);
  mgr.DragPane(mgr.root);
  EXPECT_EQ(windows.drags, 0);
  mgr.Redock(mgr.root, Pane("Html"), {0, 0, 10, 10}, kDockLeft);
  mgr.Redock(Pane("Html"), Pane("Html"), {0, 0, 10, 10}, kDockLeft);
  EXPECT_EQ(Lines(Dump()), "Container:<Splitter Horizon>|{|>Pane:<3DView> (0,0,796,600)|"
                           ">Pane:<Html> (800,0,1000,600)|}|");
}

TEST_F(PaneDragTest, TheCaptionShowsTheMoveCursor) {
  Events().OnHostMouseMove(mgr.Host(), htmlCaption);
  EXPECT_EQ(windows.windows.at(mgr.Host()).cursor, PaneCursor::Move);
  Events().OnHostMouseMove(mgr.Host(), {900, 300});
  EXPECT_EQ(windows.windows.at(mgr.Host()).cursor, PaneCursor::Arrow);
}

// Three panes side by side on 1008 pixels (1000 to share): A 0..300, B 304..604, C 608..1008.
class SplitterDragTest : public DockTest {
protected:
  void Build(bool horizontal) {
    const uint8_t side = horizontal ? kDockRight : kDockBottom;
    const CRect first = horizontal ? CRect{0, 0, 300, 100} : CRect{0, 0, 100, 300};
    const CRect last = horizontal ? CRect{0, 0, 400, 100} : CRect{0, 0, 100, 400};
    CKRDockPane* a = mgr.AddPane("A", first);
    CKRDockPane* b = mgr.AddPane("B", first, side, a);
    mgr.AddPane("C", last, side, b);
    if (horizontal)
      Size(1008, 500);
    else
      Size(500, 1008);
  }
  // Presses bar `index` two pixels into it and drags it by `delta` along the split.
  void DragBar(int32_t index, int32_t delta, bool release = true) {
    CKRSplitter* splitter = mgr.root->splitters[index];
    const bool horizontal = mgr.root->IsHorizontal();
    const CPoint at = {horizontal ? 2 : 30, horizontal ? 30 : 2};
    const CPoint start = {splitter->rect.left + at.x, splitter->rect.top + at.y};
    windows.press = Screen(mgr.Host(), start);
    const CPoint to =
        horizontal ? CPoint{start.x + delta, start.y} : CPoint{start.x, start.y + delta};
    windows.moves = {Screen(mgr.Host(), to)};
    windows.release = release;
    Events().OnBarButtonDown(splitter->bar, at);
  }
  double Weight(const char* name) { return Pane(name)->weight; }
};

class SplitterBothWaysTest : public SplitterDragTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SplitterBothWaysTest, TheSharedEdgeMovesTheSumStaysAndTheOtherPaneKeepsItsPlace) {
  const bool horizontal = GetParam();
  Build(horizontal);
  const CRect c = Pane("C")->rect;
  const double sum = Weight("A") + Weight("B");
  DragBar(0, -100);
  const CRect a = Pane("A")->rect, b = Pane("B")->rect;
  EXPECT_EQ(horizontal ? a.right : a.bottom, 200);
  EXPECT_EQ(horizontal ? b.left : b.top, 204);
  EXPECT_EQ(horizontal ? b.right : b.bottom, 604);
  EXPECT_EQ(Pane("C")->rect, c);
  EXPECT_DOUBLE_EQ(Weight("A") + Weight("B"), sum);
  EXPECT_NEAR(Weight("A"), 0.2, 1e-12);
  EXPECT_EQ(mgr.root->splitters[0]->rect,
            horizontal ? (CRect{200, 0, 204, 500}) : (CRect{0, 200, 500, 204}));
  EXPECT_GT(windows.repaints, 0);
}

INSTANTIATE_TEST_SUITE_P(BothWays, SplitterBothWaysTest, ::testing::Bool());

TEST_F(SplitterDragTest, TheBarStaysWithinItsTwoPanes) {
  Build(true);
  DragBar(1, 900); // far past C's right edge: C keeps nothing
  EXPECT_EQ(Pane("B")->rect, (CRect{304, 0, 1004, 500}));
  EXPECT_EQ(Pane("C")->rect, (CRect{1008, 0, 1008, 500}));
  EXPECT_EQ(Pane("A")->rect, (CRect{0, 0, 300, 500}));
  DragBar(0, -900);
  EXPECT_EQ(Pane("A")->rect, (CRect{0, 0, 0, 500}));
  EXPECT_EQ(Pane("B")->rect, (CRect{4, 0, 1004, 500}));
}

TEST_F(SplitterDragTest, CancelledAndUnmovedSplitterDragsChangeNothing) {
  Build(true);
  const std::string before = Dump();
  const double a = Weight("A"), b = Weight("B");
  DragBar(0, -100, false);
  DragBar(0, 0, true);
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(Weight("A"), a);
  EXPECT_EQ(Weight("B"), b);
  EXPECT_TRUE(windows.frame.empty());
}

// Weights that are not exact in binary (thirds, 0.8 / 0.2) still give back the pixel sizes they
// were computed from: dragging either bar anywhere never moves the third pane by a pixel.
TEST_F(SplitterDragTest, DragsAnywhereLeaveTheThirdPaneWhereItWas) {
  // Thirds of 1001 pixels: each share ends in two thirds of a pixel.
  CKRDockPane* a = mgr.AddPane("A", {0, 0, 100, 100});
  CKRDockPane* b = mgr.AddPane("B", {0, 0, 100, 100}, kDockRight, a);
  mgr.AddPane("C", {0, 0, 100, 100}, kDockRight, b);
  Size(1009, 300);
  for (int32_t step = -406; step <= 406; step += 29) {
    const CRect c = Pane("C")->rect;
    const double sum = Weight("A") + Weight("B");
    DragBar(0, step);
    EXPECT_EQ(Pane("C")->rect, c) << step;
    EXPECT_NEAR(Weight("A") + Weight("B"), sum, 1e-12) << step;
    const CRect a = Pane("A")->rect;
    DragBar(1, -step / 2);
    EXPECT_EQ(Pane("A")->rect, a) << step;
    EXPECT_EQ(Pane("A")->rect.right + kSplitterSize, Pane("B")->rect.left) << step;
    EXPECT_EQ(Pane("B")->rect.right + kSplitterSize, Pane("C")->rect.left) << step;
    EXPECT_EQ(Pane("C")->rect.right, 1009) << step;
  }
}

} // namespace
