/*
 * Turns a drag on a bar into new weights for the two panes beside it. While the mouse moves,
 * BarTracker only previews the bar as a drag frame; after the release, MoveEdge converts the final
 * position to weights and the container's layout moves the panes. Both take their limits from the
 * panes' current rectangles, so the container must have been laid out first.
 */
#include "app/dock/splitter.h"

#include "app/dock/dock_pane.h"
#include "app/dock/dock_pane_mgr.h"

#include <algorithm>

namespace {

// Follows the mouse along the split and shows the bar where it would go.
struct BarTracker final : PaneDragTracker {
  PaneWindowSystem* windows = nullptr;
  bool horizontal = true;
  CPoint origin;    // the host's client top-left on the screen
  int32_t grab = 0; // where in the bar the mouse took it
  int32_t low = 0, high = 0;
  CRect bar; // host pixels
  int32_t position = 0;

  void OnDragMove(CPoint screen) override {
    const int32_t along = horizontal ? screen.x - origin.x : screen.y - origin.y;
    // With the host at 100 and the bar gripped 3 pixels in, a mouse at screen 353 puts the bar's
    // edge at 250.
    position = std::clamp(along - grab, low, high);
    Show();
  }

  void Show() {
    CRect moved = horizontal ? CRect{position, bar.top, position + kSplitterSize, bar.bottom}
                             : CRect{bar.left, position, bar.right, position + kSplitterSize};
    windows->ShowDragFrame({moved.Offset(origin.x, origin.y)});
  }
};

} // namespace

CKRSplitter::CKRSplitter(CKRDockPane* owner, CKRDockPane* first, CKRDockPane* second)
    : container(owner), before(first), after(second) {
  bar = container->mgr->Windows().CreateBar(container->host, container->IsHorizontal()
                                                                 ? PaneCursor::SizeWestEast
                                                                 : PaneCursor::SizeNorthSouth);
}

CKRSplitter::~CKRSplitter() {
  container->mgr->Windows().DestroyBar(bar);
}

void CKRSplitter::SetRect(const CRect& barRect) {
  rect = barRect;
  container->mgr->Windows().MoveBar(bar, rect);
}

// The high end is held at low or above even when the panes leave no room for the bar, because
// std::clamp needs an ordered range.
void CKRSplitter::EdgeRange(int32_t* low, int32_t* high) const {
  const bool horizontal = container->IsHorizontal();
  *low = horizontal ? before->rect.left : before->rect.top;
  *high = std::max(*low, (horizontal ? after->rect.right : after->rect.bottom) - kSplitterSize);
}

void CKRSplitter::Drag(CPoint point) {
  PaneWindowSystem& windows = container->mgr->Windows();
  BarTracker tracker;
  tracker.windows = &windows;
  tracker.horizontal = container->IsHorizontal();
  tracker.origin = windows.HostOrigin(container->host);
  tracker.grab = tracker.horizontal ? point.x : point.y;
  tracker.bar = rect;
  EdgeRange(&tracker.low, &tracker.high);
  const int32_t start = tracker.horizontal ? rect.left : rect.top;
  tracker.position = start;
  tracker.Show();
  CPoint end;
  const bool released = windows.TrackDrag(
      bar, tracker.horizontal ? PaneCursor::SizeWestEast : PaneCursor::SizeNorthSouth, tracker,
      &end);
  windows.HideDragFrame();
  // A cancelled drag, or one that ends where it began, leaves the weights untouched.
  if (released && tracker.position != start) MoveEdge(tracker.position);
}

void CKRSplitter::MoveEdge(int32_t position) {
  const bool horizontal = container->IsHorizontal();
  int32_t low = 0, high = 0;
  EdgeRange(&low, &high);
  position = std::clamp(position, low, high);
  // Panes spanning 0 to 204 with a 4-pixel bar at 50 give sizes 50 and 150, so a weight sum of 1
  // splits into 0.25 and 0.75.
  const int64_t size1 = position - low;
  const int64_t size2 =
      (horizontal ? after->rect.right : after->rect.bottom) - (position + kSplitterSize);
  // Without this the division below could be by zero.
  if (size1 + size2 <= 0) return;
  const double sum = before->weight + after->weight;
  before->weight = sum * (double)size1 / (double)(size1 + size2);
  after->weight = sum - before->weight;
  container->Layout(container->rect);
  container->mgr->Windows().Repaint(container->host);
}
