// The pane tree without drags: docking, the dump, weights, the three layouts, drop targets,
// removal, hosted windows and names.
#include "tests/dock/dock_fixture.h"

#include "tests/support/temp_dir.h"

#include <fstream>
#include <iterator>
#include <tuple>

namespace {

// Weights come from the first rectangles along the split: 400 and 100 of 500 give 0.8 and 0.2.
// Until the window has a size, the dump shows those first rectangles unchanged.
TEST_F(DockTest, TheFramesTwoPanesShareTheWidthEightToTwo) {
  FramePanes();
  EXPECT_EQ(Dump(), "Container:<Splitter Horizon>\r\n"
                    "{\r\n"
                    "\tPane:<3DView> (0,0,400,100)\r\n"
                    "\tPane:<Html> (0,0,100,100)\r\n"
                    "}\r\n");
  EXPECT_DOUBLE_EQ(Pane("3DView")->weight, 0.8);
  EXPECT_DOUBLE_EQ(Pane("Html")->weight, 0.2);

  // Laid out on the window: 996 pixels to share after the bar.
  Size(1000, 600);
  // The first pane gets 0.8 * 996 = 796.8, cut to 796. The last one runs to the far edge, so it
  // takes the rounding loss as well: 200 pixels rather than 199.
  EXPECT_EQ(Lines(Dump()), "Container:<Splitter Horizon>|{|>Pane:<3DView> (0,0,796,600)|"
                           ">Pane:<Html> (800,0,1000,600)|}|");
  ASSERT_EQ(windows.Count(false, true), 1);
  const CKRSplitter* bar = mgr.root->splitters[0];
  EXPECT_EQ(bar->rect, (CRect{796, 0, 800, 600}));
  EXPECT_EQ(windows.windows.at(bar->bar).cursor, PaneCursor::SizeWestEast);
  // Captions are the title's height + 6 high; the widgets fill the client areas below them.
  EXPECT_EQ(Pane("Html")->captionRect, (CRect{801, 1, 999, 19}));
  // The client is the pane's rectangle less one pixel on each side, with its top at the caption's
  // bottom, 13 + 6 = 19.
  EXPECT_EQ(windows.widgets[&view3D].rect, (CRect{1, 19, 795, 599}));
  EXPECT_EQ(windows.widgets[&html].rect, (CRect{801, 19, 999, 599}));
  EXPECT_EQ(windows.widgets[&html].host, mgr.Host());
  EXPECT_TRUE(windows.widgets[&view3D].shown && windows.widgets[&html].shown);
}

// Panes added as a table of (name, side, target) and the dump before any layout.
struct DockCase {
  const char* what;
  // Applied in order, so a target has to be the name of a pane added earlier in the same list.
  std::vector<std::tuple<const char*, uint8_t, const char*>> adds; // target "" is the root
  // In the form Lines() gives: "|" ends a line and each ">" is one level of nesting.
  const char* dump;
};

// Each case runs on a fresh fixture, so no tree carries over from one row of the table to the
// next.
class DockTable : public DockTest, public ::testing::WithParamInterface<DockCase> {};

// The panes are made 300, 200 and 100 wide in the order they are added, so a rectangle in the dump
// tells which add produced it. A fourth add would have no width left.
TEST_P(DockTable, GivesTheTree) {
  const DockCase& c = GetParam();
  int32_t width = 300;
  for (const auto& [name, side, target] : c.adds) {
    // A misspelt target is found as null, which means the root, so the case would quietly test
    // another kind of docking instead of failing here.
    mgr.AddPane(name, {0, 0, width, 100}, side, *target ? Pane(target) : nullptr);
    width -= 100;
  }
  EXPECT_EQ(Lines(Dump()), c.dump) << c.what;
}

// The side decides the container's direction: left and right need a Horizon splitter, top and
// bottom a Vertical one. If the target's parent already runs that way the pane is inserted beside
// the target; otherwise a new container takes the target's place and holds both. Docking C below B
// in a row A, B thus gives A and a column of B, C. A tab goes directly behind its target, so C
// onto A in A, B gives A, C, B. A floating pane is not part of the dumped tree.
INSTANTIATE_TEST_SUITE_P(
    Docking, DockTable,
    ::testing::Values(
        DockCase{
            "left of a lone pane",
            {{"A", kDockRight, ""}, {"B", kDockLeft, "A"}},
            "Container:<Splitter Horizon>|{|>Pane:<B> (0,0,200,100)|>Pane:<A> (0,0,300,100)|}|"},
        DockCase{
            "above",
            {{"A", kDockRight, ""}, {"B", kDockTop, "A"}},
            "Container:<Splitter Vertical>|{|>Pane:<B> (0,0,200,100)|>Pane:<A> (0,0,300,100)|}|"},
        DockCase{
            "below",
            {{"A", kDockRight, ""}, {"B", kDockBottom, "A"}},
            "Container:<Splitter Vertical>|{|>Pane:<A> (0,0,300,100)|>Pane:<B> (0,0,200,100)|}|"},
        DockCase{"as a tab",
                 {{"A", kDockRight, ""}, {"B", kDockTab, "A"}},
                 "Container:<Tab>|{|>Pane:<A> (0,0,300,100)|>Pane:<B> (0,0,200,100)|}|"},
        DockCase{"into the container that holds the side, before its reference",
                 {{"A", kDockRight, ""}, {"B", kDockRight, "A"}, {"C", kDockLeft, "B"}},
                 "Container:<Splitter Horizon>|{|>Pane:<A> (0,0,300,100)|>Pane:<C> (0,0,100,100)|"
                 ">Pane:<B> (0,0,200,100)|}|"},
        DockCase{"across the split: a new container takes the target's place",
                 {{"A", kDockRight, ""}, {"B", kDockRight, "A"}, {"C", kDockBottom, "B"}},
                 "Container:<Splitter Horizon>|{|>Pane:<A> (0,0,300,100)|>Container:<Splitter "
                 "Vertical>|>{|>>Pane:<B> (0,0,200,100)|>>Pane:<C> (0,0,100,100)|>}|}|"},
        DockCase{"onto a container that cannot hold the side: the whole tree is wrapped",
                 {{"A", kDockRight, ""}, {"B", kDockRight, "A"}, {"C", kDockBottom, ""}},
                 "Container:<Splitter Vertical>|{|>Container:<Splitter Horizon>|>{|>>Pane:<A> "
                 "(0,0,300,100)|>>Pane:<B> (0,0,200,100)|>}|>Pane:<C> (0,0,100,100)|}|"},
        DockCase{"onto a container that holds the side: at its end",
                 {{"A", kDockRight, ""}, {"B", kDockRight, "A"}, {"C", kDockRight, ""}},
                 "Container:<Splitter Horizon>|{|>Pane:<A> (0,0,300,100)|>Pane:<B> "
                 "(0,0,200,100)|>Pane:<C> (0,0,100,100)|}|"},
        DockCase{"onto a container that holds the side: at its start",
                 {{"A", kDockRight, ""}, {"B", kDockRight, "A"}, {"C", kDockLeft, ""}},
                 "Container:<Splitter Horizon>|{|>Pane:<C> (0,0,100,100)|>Pane:<A> "
                 "(0,0,300,100)|>Pane:<B> (0,0,200,100)|}|"},
        DockCase{"a tab onto a tab joins its container",
                 {{"A", kDockRight, ""}, {"B", kDockTab, "A"}, {"C", kDockTab, "A"}},
                 "Container:<Tab>|{|>Pane:<A> (0,0,300,100)|>Pane:<C> (0,0,100,100)|>Pane:<B> "
                 "(0,0,200,100)|}|"},
        DockCase{"floating from the start",
                 {{"A", kDockRight, ""}, {"B", kDockFloat, "A"}},
                 "Pane:<A> (0,0,300,100)|"}));

TEST_F(DockTest, WeightsFollowTheRectanglesAndAnEmptyRowSharesEvenly) {
  CKRDockPane* a = mgr.AddPane("A", {0, 0, 300, 100});
  mgr.AddPane("B", {0, 0, 100, 100}, kDockLeft, a);
  // 100 / (300 + 100) and 300 / (300 + 100): adding a pane sets its neighbour's weight as well as
  // its own.
  EXPECT_DOUBLE_EQ(Pane("B")->weight, 0.25);
  EXPECT_DOUBLE_EQ(Pane("A")->weight, 0.75);

  // Panes whose first areas have no width at all share the length evenly, rather than dividing
  // by nothing.
  CKRDockPane* c = mgr.AddPane("C", {0, 0, 0, 0}, kDockBottom, nullptr);
  // C was put below the whole row, so docking D to its right wraps the two in a row of their own,
  // where the widths add up to 0 + 0.
  mgr.AddPane("D", {0, 0, 0, 0}, kDockRight, c);
  EXPECT_DOUBLE_EQ(Pane("C")->weight, 0.5);
  EXPECT_DOUBLE_EQ(Pane("D")->weight, 0.5);
  Size(1000, 600);
  // C and D with the bar between them span the full window, so no pixel is lost to rounding.
  EXPECT_EQ(Pane("C")->rect.Width() + Pane("D")->rect.Width() + kSplitterSize, 1000);
}

// The side is refused before a pane is made, so the manager is left without a root.
TEST_F(DockTest, AnUnknownSideAddsNothing) {
  EXPECT_EQ(mgr.AddPane("A", {0, 0, 10, 10}, 6), nullptr);
  EXPECT_EQ(mgr.root, nullptr);
}

TEST_F(DockTest, LeafCaptionsFollowTheTitleHeight) {
  mgr.AddPane("A", {0, 0, 300, 100});
  Size(300, 200);
  EXPECT_EQ(Pane("A")->captionRect, (CRect{1, 1, 299, 19})); // 13 + 6
  EXPECT_EQ(Pane("A")->clientRect, (CRect{1, 19, 299, 199}));
  mgr.SetPaneTitle("A", "");
  // No Size call is needed: setting a title lays the pane out again. The fake measures an empty
  // text as 13 high too, so the bottom at 20 shows that an empty title does not simply follow the
  // 13 + 6 sum.
  EXPECT_EQ(Pane("A")->captionRect, (CRect{1, 1, 299, 20}));
  EXPECT_EQ(Pane("A")->clientRect, (CRect{1, 20, 299, 199}));
  // Squeezed below its caption, the client area is empty, not inverted.
  Size(300, 10);
  EXPECT_TRUE(Pane("A")->clientRect.IsEmpty());
  // Tested apart from IsEmpty, since an inverted rectangle can count as empty too. The caption's
  // bottom lies below the pane's 10 pixels, so a plain subtraction would put the client's bottom
  // above its top.
  EXPECT_GE(Pane("A")->clientRect.bottom, Pane("A")->clientRect.top);
}

TEST_F(DockTest, TabsSitInTheStripAndShareItWhenTheyDoNotFit) {
  CKRDockPane* a = mgr.AddPane("A", {0, 0, 300, 100});
  mgr.AddPane("Bb", {0, 0, 300, 100}, kDockTab, a);
  Size(300, 200);
  CKRDockPane* tabs = mgr.root;
  ASSERT_TRUE(tabs->IsTabs());
  EXPECT_EQ(tabs->captionRect, (CRect{0, 180, 300, 200}));
  EXPECT_EQ(tabs->clientRect, (CRect{0, 0, 300, 180}));
  EXPECT_EQ(Pane("A")->rect, tabs->clientRect);
  // The hidden tab is laid out like the active one, so both always cover the area above the strip.
  EXPECT_EQ(Pane("Bb")->rect, tabs->clientRect);
  ASSERT_EQ(tabs->tabRects.count, 2);
  EXPECT_EQ(tabs->tabRects[0], (CRect{1, 181, 32, 199})); // 7 + 24
  // A tab is its text's width plus 24: 14 + 24 = 38 takes this one from 32 to 70.
  EXPECT_EQ(tabs->tabRects[1], (CRect{32, 181, 70, 199}));

  Size(52, 200); // 50 pixels for 69 of tabs
  // The 50 pixels are split evenly, 25 each, and not in proportion to the texts, which would make
  // the second tab wider.
  EXPECT_EQ(tabs->tabRects[0], (CRect{1, 181, 26, 199}));
  EXPECT_EQ(tabs->tabRects[1], (CRect{26, 181, 51, 199}));
}

TEST_F(DockTest, OnlyTheActiveTabsWindowIsShownAndAPressOnATabActivatesIt) {
  CKRDockPane* a = mgr.AddPane("A", {0, 0, 300, 100});
  mgr.SetPaneWindow("A", &view3D);
  mgr.AddPane("B", {0, 0, 300, 100}, kDockTab, a);
  mgr.SetPaneWindow("B", &html);
  Size(300, 200);
  EXPECT_EQ(mgr.root->activeTab, 1) << "the new tab comes to the front";
  EXPECT_FALSE(windows.widgets[&view3D].shown);
  EXPECT_TRUE(windows.widgets[&html].shown);

  // No moves are scripted, so this stays a click. Point (10, 190) is inside A's tab, 1..32 across
  // and 181..199 down.
  Events().OnHostButtonDown(mgr.Host(), {10, 190});
  EXPECT_EQ(mgr.root->activeTab, 0);
  EXPECT_TRUE(windows.widgets[&view3D].shown);
  EXPECT_FALSE(windows.widgets[&html].shown);
  EXPECT_EQ(Lines(Dump()), "Container:<Tab>|{|>Pane:<A> (0,0,300,180)|>Pane:<B> (0,0,300,180)|}|")
      << "a click moves no pane";
  // The drag frame must stay hidden until the mouse has really moved.
  EXPECT_EQ(windows.frameShows, 0);
}

// Remove only detaches: the child comes back with no parent and the caller deletes it. A container
// left with one child gives its place to that child and is queued in pendingDelete, since it is
// the object whose Remove is still running.
TEST_F(DockTest, RemovingATabMovesTheActiveOneBackAndTheLastTwoDissolve) {
  CKRDockPane* a = mgr.AddPane("A", {0, 0, 300, 100});
  CKRDockPane* b = mgr.AddPane("B", {0, 0, 300, 100}, kDockTab, a);
  CKRDockPane* c = mgr.AddPane("C", {0, 0, 300, 100}, kDockTab, a);
  mgr.SetPaneWindow("A", &view3D);
  CKRDockPane* tabs = mgr.root;
  ASSERT_EQ(tabs->children.count, 3);
  // C was docked onto A, so the children are A, C, B and the active index 1 means C, not the last
  // tab.
  ASSERT_EQ(tabs->children[1], c);
  ASSERT_EQ(tabs->activeTab, 1);
  tabs->Remove(c);
  EXPECT_EQ(tabs->activeTab, 0);
  EXPECT_EQ(c->parent, nullptr);
  delete c;

  // One of two removed: the other takes the container's place, shown again.
  tabs->activeTab = 1;
  // Writing activeTab moves no window by itself; this call hides A's widget, so that the check
  // after the removal proves it was shown again.
  tabs->ShowChildWindows();
  ASSERT_FALSE(windows.widgets[&view3D].shown);
  tabs->Remove(b);
  delete b;
  EXPECT_EQ(mgr.root, a);
  EXPECT_EQ(a->parent, nullptr);
  EXPECT_TRUE(windows.widgets[&view3D].shown);
  ASSERT_EQ(mgr.pendingDelete.count, 1);
  EXPECT_EQ(mgr.pendingDelete[0], tabs);
  // Frees the old container, so `tabs` must not be used from here on.
  mgr.DeletePending();
  EXPECT_EQ(Lines(Dump()), "Pane:<A> (0,0,300,100)|");
}

// The tree is a row of A and a column of B over C. Taking C away leaves the column with one child,
// so B moves up into the row and the column is queued for deletion.
TEST_F(DockTest, ARemovedChildOfANestedContainerDissolvesItIntoItsParent) {
  CKRDockPane* a = mgr.AddPane("A", {0, 0, 300, 100});
  CKRDockPane* b = mgr.AddPane("B", {0, 0, 300, 100}, kDockRight, a);
  CKRDockPane* c = mgr.AddPane("C", {0, 0, 300, 100}, kDockBottom, b);
  Size(604, 200);
  CKRDockPane* column = b->parent;
  ASSERT_NE(column, mgr.root);
  // Read before the removal, because B has to inherit the column's share of the row and not keep
  // its own share of the column.
  const double share = column->weight;
  column->Remove(c);
  delete c;
  EXPECT_EQ(b->parent, mgr.root) << "B takes the column's place";
  EXPECT_DOUBLE_EQ(b->weight, share);
  EXPECT_EQ(mgr.root->splitters.count, 1);
  // The row's bar knows the pane after it. That was the column, so it has to be pointed at B
  // before the column is freed.
  EXPECT_EQ(mgr.root->splitters[0]->after, b);
  EXPECT_EQ(windows.Count(false, true), 1) << "the column's bar went with it";
  mgr.DeletePending();
  // B still has the upper part of the column as its rectangle; the new layout gives it the full
  // height of 200.
  mgr.RecalcLayout();
  EXPECT_EQ(Lines(Dump()), "Container:<Splitter Horizon>|{|>Pane:<A> (0,0,300,200)|>Pane:<B> "
                           "(304,0,604,200)|}|");
}

// Drop targets on the frame's layout (1000 x 600: 3DView 0..796, Html 800..1000). Leaves under
// the root container look 15 pixels in from their client edges.
struct DropCase {
  const char* what;
  CPoint point;
  const char* dragged; // "" none
  const char* target;  // "" no target
  // Not compared when `target` is "", and neither is `rect`.
  uint8_t side;
  // The area offered for the drop: the whole target for a tab, a third of its client along the
  // edge for a side.
  CRect rect;
};

class DropTable : public DockTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropTable, FindsTheTarget) {
  const DropCase& c = GetParam();
  FramePanes();
  Size(1000, 600);
  // Values the search cannot produce, so a match below shows that it really wrote both results.
  CRect rect{-1, -1, -1, -1};
  uint8_t side = 99;
  // The last argument is the base margin. It grows by 5 for each level below the root, hence 10 +
  // 5 = 15 for both panes here.
  CKRDockPane* target =
      mgr.FindDropTarget(c.point, *c.dragged ? Pane(c.dragged) : nullptr, &rect, &side, 10);
  if (!*c.target) {
    EXPECT_EQ(target, nullptr) << c.what;
    return;
  }
  ASSERT_NE(target, nullptr) << c.what;
  EXPECT_STREQ(target->name.GetText(), c.target) << c.what;
  EXPECT_EQ(side, c.side) << c.what;
  EXPECT_EQ(rect, c.rect) << c.what;
}

// The points sit on either side of each limit. The left margin of the client is 1 + 15 = 16, so x
// = 15 hits and 16 misses; the right one starts at 795 - 15 = 780. Point (198, 33) is also inside
// the top margin, 19..34, but gives a tab, so the caption quarter is tried before the edges. A
// third of the client's 580 height is 193, which gives the top area 19..212 and the bottom one
// 406..599. Html's is 198 / 3 = 66 wide: 801..867.
INSTANTIATE_TEST_SUITE_P(
    Frame, DropTable,
    ::testing::Values(
        // The caption (1,1,795,19) moved down by the margin: its left quarter is (1,16,199,34).
        DropCase{"caption's left quarter", {50, 18}, "Html", "3DView", kDockTab, {0, 0, 796, 600}},
        DropCase{
            "left quarter, in the client", {198, 33}, "Html", "3DView", kDockTab, {0, 0, 796, 600}},
        DropCase{"caption above the moved quarter", {50, 10}, "Html", "", 0, {}},
        DropCase{"caption right of the quarter", {250, 18}, "Html", "", 0, {}},
        // The client (1,19,795,599).
        DropCase{"top edge", {400, 33}, "Html", "3DView", kDockTop, {1, 19, 795, 212}},
        DropCase{"bottom edge", {400, 584}, "Html", "3DView", kDockBottom, {1, 406, 795, 599}},
        DropCase{"left edge", {15, 300}, "Html", "3DView", kDockLeft, {1, 19, 265, 599}},
        DropCase{"just past the left margin", {16, 300}, "Html", "", 0, {}},
        DropCase{"right edge", {780, 300}, "Html", "3DView", kDockRight, {531, 19, 795, 599}},
        DropCase{"the middle", {400, 300}, "Html", "", 0, {}},
        DropCase{"the splitter bar", {798, 300}, "Html", "", 0, {}},
        DropCase{"a pane is never its own target", {805, 300}, "Html", "", 0, {}},
        DropCase{"another pane's left edge",
                 {805, 300},
                 "3DView",
                 "Html",
                 kDockLeft,
                 {801, 19, 867, 599}},
        DropCase{"nothing dragged", {805, 300}, "", "Html", kDockLeft, {801, 19, 867, 599}}));

// The same 17 pixels from the left edge miss A, whose margin is 15, and hit B, whose margin is 20.
// The height of 100 keeps clear of the top and bottom margins of both.
TEST_F(DockTest, DeeperPanesHaveWiderDropZones) {
  CKRDockPane* a = mgr.AddPane("A", {0, 0, 300, 100});
  CKRDockPane* b = mgr.AddPane("B", {0, 0, 300, 100}, kDockRight, a);
  mgr.AddPane("C", {0, 0, 300, 100}, kDockBottom, b);
  Size(604, 400);
  CRect rect;
  uint8_t side = 99;
  // A is one level down (margin 15), B two (20).
  const int32_t aLeft = Pane("A")->clientRect.left, bLeft = Pane("B")->clientRect.left;
  EXPECT_EQ(mgr.FindDropTarget({aLeft + 17, 100}, nullptr, &rect, &side, 10), nullptr);
  EXPECT_EQ(mgr.FindDropTarget({bLeft + 17, 100}, nullptr, &rect, &side, 10), Pane("B"));
  EXPECT_EQ(side, kDockLeft);
}

TEST_F(DockTest, ATabbedPaneIsATargetOnlyForTabsAndThenItsContainerIs) {
  CKRDockPane* a = mgr.AddPane("A", {0, 0, 300, 100});
  mgr.AddPane("B", {0, 0, 300, 100}, kDockTab, a);
  // The root is the tab container at this point; docking to its right wraps it in a row, which
  // puts A and B two levels down.
  mgr.AddPane("C", {0, 0, 300, 100}, kDockRight, mgr.root);
  Size(604, 400);
  CKRDockPane* tabs = Pane("B")->parent;
  ASSERT_TRUE(tabs->IsTabs());
  CRect rect;
  uint8_t side = 99;
  const CRect& caption = Pane("B")->captionRect; // B is the active tab
  // B is two levels down: its caption moved down by 20.
  const CPoint quarter = {caption.left + 5, caption.bottom + 10};
  // The caption ends at 19 and its target zone, moved by 20, covers 21..39, so bottom + 10 = 29 is
  // inside. The drop goes to the container, and its rectangle includes the strip.
  EXPECT_EQ(mgr.FindDropTarget(quarter, Pane("C"), &rect, &side, 10), tabs);
  EXPECT_EQ(side, kDockTab);
  EXPECT_EQ(rect, tabs->rect);
  const CRect& client = Pane("B")->clientRect;
  // Two pixels in from the edge would dock to the left of a pane that is not tabbed.
  EXPECT_EQ(mgr.FindDropTarget({client.left + 2, 200}, Pane("C"), &rect, &side, 10), nullptr);
  // The hidden tab is no target at all; the active one is never its own.
  EXPECT_EQ(mgr.FindDropTarget(quarter, Pane("B"), &rect, &side, 10), nullptr);
}

TEST_F(DockTest, UnknownNamesChangeNothing) {
  FramePanes();
  Size(1000, 600);
  const std::string before = Dump();
  const auto placed = windows.widgets.size();
  mgr.SetPaneWindow("Browser", &extra);
  mgr.SetPaneTitle("html", "Web"); // names compare exactly
  mgr.SetPaneTitle(nullptr, "Web");
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(windows.widgets.size(), placed);
  // Uses count() because operator[] would itself add the widget to the map.
  EXPECT_EQ(windows.widgets.count(&extra), 0u);
  EXPECT_STREQ(Pane("Html")->title.GetText(), "Html");
  EXPECT_EQ(mgr.FindPane("3dview"), nullptr);
  EXPECT_EQ(mgr.FindPane(nullptr), nullptr);
}

// Lookup and dump both go by the name, so a new title neither hides the pane from FindPane nor
// changes the dump.
TEST_F(DockTest, ATitleIsShownButTheNameStaysTheKey) {
  FramePanes();
  Size(1000, 600);
  mgr.SetPaneTitle("Html", "A longer title");
  EXPECT_STREQ(Pane("Html")->title.GetText(), "A longer title");
  EXPECT_EQ(Lines(Dump()), "Container:<Splitter Horizon>|{|>Pane:<3DView> (0,0,796,600)|"
                           ">Pane:<Html> (800,0,1000,600)|}|");
}

TEST_F(DockTest, AWidgetGivenToAnotherPaneOrDestroyedIsNotPlacedAgain) {
  FramePanes();
  Size(1000, 600);
  mgr.SetPaneWindow("Html", &extra);
  EXPECT_FALSE(windows.widgets[&html].shown) << "the old widget is put away";
  // The new widget is placed at once, without waiting for the next layout.
  EXPECT_EQ(windows.widgets[&extra].rect, (CRect{801, 19, 999, 599}));

  Events().OnWidgetGone(&extra);
  EXPECT_EQ(Pane("Html")->hosted, nullptr);
  Size(900, 600);
  // At a width of 900 Html's client starts at 721, so a widget still being placed would have left
  // 801.
  EXPECT_EQ(windows.widgets[&extra].rect, (CRect{801, 19, 999, 599})) << "not moved any more";
}

TEST_F(DockTest, DumpWritesTheTextWithCrlfAndReportsAFileItCannotWrite) {
  FramePanes();
  TempDir tmp;
  const std::string path = tmp / "panes.txt";
  ASSERT_TRUE(mgr.Dump(path.c_str()));
  // Opened as binary, since text mode on Windows would turn CRLF into a bare newline and the
  // comparison would fail.
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, Dump());
  EXPECT_NE(bytes.find("}\r\n"), std::string::npos);
  // Dump does not create missing folders; it returns false.
  EXPECT_FALSE(mgr.Dump((tmp / "no such folder/panes.txt").c_str()));
  EXPECT_FALSE(mgr.Dump(nullptr));
}

TEST(DockLifetimeTest, TheManagerTakesEveryWindowItMadeWithIt) {
  // Lives outside the block so that it outlasts the manager and can be examined after the
  // destructor has run.
  FakePaneWindows windows;
  {
    CKRDockPaneMgr mgr(windows);
    mgr.Init(nullptr);
    CKRDockPane* a = mgr.AddPane("A", {0, 0, 300, 100});
    CKRDockPane* b = mgr.AddPane("B", {0, 0, 300, 100}, kDockRight, a);
    mgr.AddPane("C", {0, 0, 300, 100}, kDockBottom, b);
    mgr.AddPane("D", {10, 10, 200, 200}, kDockFloat, nullptr);
    // One bar for the row and one for the column; the floating D adds a host of its own but no
    // bar.
    EXPECT_EQ(windows.Count(false, true), 2);
    EXPECT_EQ(windows.Count(true, false), 1);
  }
  EXPECT_TRUE(windows.windows.empty());
}

// Panes, a bar and a hosted widget can exist before there is a host. Init has to move all of them
// into the new one, or they would keep the host they had before it.
TEST(DockLifetimeTest, PanesAddedBeforeTheWindowMoveIntoIt) {
  FakePaneWindows windows;
  CKRDockPaneMgr mgr(windows);
  CKRDockPane* a = mgr.AddPane("A", {0, 0, 300, 100});
  mgr.AddPane("B", {0, 0, 300, 100}, kDockRight, a);
  int widget = 0;
  mgr.SetPaneWindow("B", &widget);
  ASSERT_TRUE(mgr.Init(nullptr));
  EXPECT_FALSE(mgr.Init(nullptr)) << "once";
  EXPECT_EQ(a->host, mgr.Host());
  EXPECT_EQ(windows.widgets[&widget].host, mgr.Host());
  ASSERT_EQ(mgr.root->splitters.count, 1);
  // at() throws for a bar that is no longer alive, so this also checks that the splitter holds a
  // live bar.
  EXPECT_EQ(windows.windows.at(mgr.root->splitters[0]->bar).host, mgr.Host());
  EXPECT_NE(mgr.Widget(), nullptr);
}

} // namespace
