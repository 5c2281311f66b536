/*
 * Keeps the docking tree in shape, places its parts in pixels and answers mouse and painter, with
 * one class branching on whether a node is a leaf, a splitter or a tab container. Layout runs from
 * the top down and sets the rectangles that drawing, hit tests and drop zones read. Insert, Remove
 * and Move change the child list and take new weights from the lengths the last layout left, so a
 * Layout has to follow before rectangles and tree agree again. Calls on real windows go through
 * the manager's PaneWindowSystem, and dissolved containers go to the manager's pendingDelete list.
 */
#include "app/dock/dock_pane.h"

#include "app/dock/dock_pane_mgr.h"
#include "app/dock/kr_font.h"
#include "app/dock/splitter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Lets a weight computed from pixel sizes give those sizes back despite rounding in the
// products (0.8 * 500 may come out a hair under 400).
constexpr double kPixelSlack = 1e-6;

// How much deeper in the tree the drop zones reach, per level.
constexpr int32_t kMarginPerLevel = 5;

// An inverted rectangle counts as 0, so it cannot make a weight or the sum of the lengths
// negative.
int32_t LengthOf(const CRect& rect, bool horizontal) {
  return std::max(0, horizontal ? rect.Width() : rect.Height());
}

} // namespace

// The bottom and right lines are painted last, so the bottom-left and top-right corner pixels take
// the bottomRight colour.
void DrawEdge(PanePainter& painter, const CRect& r, PaneColour topLeft, PaneColour bottomRight) {
  if (r.IsEmpty()) return;
  painter.FillRect({r.left, r.top, r.right, r.top + 1}, topLeft);
  painter.FillRect({r.left, r.top, r.left + 1, r.bottom}, topLeft);
  painter.FillRect({r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  painter.FillRect({r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

void DrawEtchedEdge(PanePainter& painter, const CRect& r) {
  DrawEdge(painter, r, PaneColour::ButtonShadow, PaneColour::ButtonHighlight);
  DrawEdge(painter, r.Inflate(-1), PaneColour::ButtonHighlight, PaneColour::ButtonShadow);
}

CKRDockPane::CKRDockPane(CKRDockPaneMgr* manager, const char* paneName)
    : name(paneName), title(paneName), mgr(manager) {}

// Deleting a container deletes the whole subtree, so a pane that is to live on must be out of
// `children` first. The bars go before the panes because they hold pointers to them.
CKRDockPane::~CKRDockPane() {
  splitters.DeleteAll();
  children.DeleteAll();
}

// Climbs to the root and stops at the first tab container whose active tab is not the branch it
// came from. The pane's own activeTab plays no part, and a pane without a parent counts as shown.
bool CKRDockPane::IsShown() const {
  for (const CKRDockPane* p = this; p->parent; p = p->parent) {
    const CKRDockPane* up = p->parent;
    if (up->IsTabs() && up->children.IndexOf(const_cast<CKRDockPane*>(p)) != up->activeTab)
      return false;
  }
  return true;
}

void CKRDockPane::SetWindow(void* widget) {
  if (IsContainer()) return;
  PaneWindowSystem& windows = mgr->Windows();
  // The widget that is replaced is hidden, not destroyed. Passing null just takes the present one
  // out.
  if (hosted && hosted != widget) windows.ShowWidget(hosted, false);
  hosted = widget;
  if (!hosted) return;
  windows.PlaceWidget(hosted, host, clientRect);
  windows.ShowWidget(hosted, IsShown());
}

// Containers do not match by their own name, and of several leaves with the same name the first in
// child order is found.
CKRDockPane* CKRDockPane::FindPane(const char* wanted) {
  if (!wanted) return nullptr;
  if (!IsContainer()) return std::strcmp(name.GetText(), wanted) == 0 ? this : nullptr;
  for (CKRDockPane* child : children)
    if (CKRDockPane* found = child->FindPane(wanted)) return found;
  return nullptr;
}

void CKRDockPane::Dump(std::string& out, int32_t depth) const {
  // A negative depth has to become 0 here, since the cast to size_t would turn it into an enormous
  // length.
  const std::string indent((size_t)std::max(depth, 0), '\t');
  if (IsContainer()) {
    out += indent + "Container:<";
    out += IsTabs() ? "Tab" : IsHorizontal() ? "Splitter Horizon" : "Splitter Vertical";
    out += ">\r\n";
  } else {
    // Four ints of at most 11 characters and the 9 characters around them make 53, or 54 with the
    // terminator, so nothing is cut off.
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "> (%d,%d,%d,%d)\r\n", (int)rect.left, (int)rect.top,
                  (int)rect.right, (int)rect.bottom);
    out += indent + "Pane:<" + name.GetText() + numbers;
  }
  if (children.count == 0) return;
  out += indent + "{\r\n";
  for (const CKRDockPane* child : children) child->Dump(out, depth + 1);
  out += indent + "}\r\n";
}

// Sets the upward link alone. The caller keeps the child lists of the old and the new container in
// step with it.
void CKRDockPane::SetParent(CKRDockPane* container) {
  parent = container;
}

void CKRDockPane::SetHost(uint32_t newHost) {
  const bool moved = host != newHost;
  host = newHost;
  if (moved && hosted) mgr->Windows().PlaceWidget(hosted, host, clientRect);
  // Goes down even when this pane has not moved, because a subtree put in below may still carry
  // another host.
  for (CKRDockPane* child : children) child->SetHost(newHost);
  // Bars are windows of their host: they are made anew in the new one.
  if (moved && splitters.count > 0) {
    RebuildSplitters();
    LayoutSplitter();
  }
}

bool CKRDockPane::CanHold(uint8_t dockSide) const {
  if (!IsContainer()) return false;
  if (containerKind == kContainerTab) return dockSide == kDockTab;
  if (IsHorizontal()) return dockSide == kDockLeft || dockSide == kDockRight;
  return dockSide == kDockTop || dockSide == kDockBottom;
}

PaneCursor CKRDockPane::HitTest(CPoint point) const {
  if (IsTabs()) {
    if (captionRect.PtInRect(point)) return PaneCursor::Arrow;
    // The children of a tab container all lie in the same area, so a search by rectangle could
    // find a hidden one. The active tab is asked directly.
    if (activeTab >= 0 && activeTab < children.count) return children[activeTab]->HitTest(point);
    return PaneCursor::Arrow;
  }
  if (IsContainer()) {
    for (const CKRDockPane* child : children)
      if (child->rect.PtInRect(point)) return child->HitTest(point);
    // The point is on a splitter bar or outside the children.
    return PaneCursor::Arrow;
  }
  return captionRect.PtInRect(point) ? PaneCursor::Move : PaneCursor::Arrow;
}

// A drag may delete containers on the way down here (they wait in the manager until the drag
// is over): after a child's OnMouseDown a container touches nothing of its own.
bool CKRDockPane::OnMouseDown(CPoint point) {
  if (IsTabs()) {
    // tabRects dates from the last LayoutTabs, while children may have changed since, so the loop
    // stays within both counts.
    for (int32_t i = 0; i < tabRects.count && i < children.count; ++i) {
      if (!tabRects[i].PtInRect(point)) continue;
      if (i != activeTab) {
        activeTab = i;
        ShowChildWindows();
        mgr->Windows().Repaint(host);
      }
      // Dragged on, the tab takes its pane out of the strip, as its caption would.
      mgr->DragPane(children[i]);
      return true;
    }
    if (activeTab < 0 || activeTab >= children.count) return false;
    return children[activeTab]->OnMouseDown(point);
  }
  if (IsContainer()) {
    for (CKRDockPane* child : children)
      if (child->rect.PtInRect(point)) return child->OnMouseDown(point);
    return false;
  }
  if (!captionRect.PtInRect(point)) return false;
  mgr->DragPane(this);
  return true;
}

// Containers pass the question down and leaves answer it, each level adding 5 pixels to `margin`:
// a leaf two containers down works with the caller's margin plus 10. The out parameters are
// written only when a target is returned.
CKRDockPane* CKRDockPane::FindDropTarget(CPoint point, const CKRDockPane* dragged, CRect* dropRect,
                                         uint8_t* dropSide, int32_t margin) {
  if (IsTabs()) {
    if (activeTab < 0 || activeTab >= children.count) return nullptr;
    return children[activeTab]->FindDropTarget(point, dragged, dropRect, dropSide,
                                               margin + kMarginPerLevel);
  }
  if (IsContainer()) {
    for (CKRDockPane* child : children)
      if (CKRDockPane* found =
              child->FindDropTarget(point, dragged, dropRect, dropSide, margin + kMarginPerLevel))
        return found;
    return nullptr;
  }
  if (this == dragged) return nullptr;

  const bool inTabs = parent && parent->IsTabs();
  // The tab zone is a quarter of the caption's width, moved down by the margin. A caption from x 0
  // to 200 and y 1 to 20 with margin 10 gives x 0 to 50 and y 11 to 30. It reaches into the client
  // area and is tested first, so there it wins over the top and left zones.
  const CRect tabZone = {captionRect.left, captionRect.top + margin,
                         captionRect.left + captionRect.Width() / 4, captionRect.bottom + margin};
  if (tabZone.PtInRect(point)) {
    *dropSide = kDockTab;
    *dropRect = inTabs ? parent->rect : rect;
    // For a pane that is already a tab the target is its container, so the dropped pane joins the
    // same strip.
    return inTabs ? parent : this;
  }
  // A pane inside tabs offers no side zones.
  if (inTabs || !clientRect.PtInRect(point)) return nullptr;

  // Top and bottom are tested before left and right, so the corners belong to them. With a client
  // area from y 100 to 400 and margin 15, y 100 to 114 means the top, and the preview covers y 100
  // to 200.
  const CRect& c = clientRect;
  if (point.y < c.top + margin) {
    *dropSide = kDockTop;
    *dropRect = {c.left, c.top, c.right, c.top + c.Height() / 3};
  } else if (point.y >= c.bottom - margin) {
    *dropSide = kDockBottom;
    *dropRect = {c.left, c.bottom - c.Height() / 3, c.right, c.bottom};
  } else if (point.x < c.left + margin) {
    *dropSide = kDockLeft;
    *dropRect = {c.left, c.top, c.left + c.Width() / 3, c.bottom};
  } else if (point.x >= c.right - margin) {
    *dropSide = kDockRight;
    *dropRect = {c.right - c.Width() / 3, c.top, c.right, c.bottom};
  } else {
    return nullptr;
  }
  return this;
}

void CKRDockPane::SetCaptionCursor(CPoint point) {
  mgr->Windows().SetCursor(host, HitTest(point));
}

int32_t CKRDockPane::TitleHeight() const {
  if (title.IsEmpty()) return kEmptyCaptionHeight;
  return mgr->Windows().MeasureText(title.GetText()).cy + 6;
}

void CKRDockPane::Layout(const CRect& area) {
  rect = area;
  if (IsTabs()) {
    LayoutTabs();
    return;
  }
  if (IsContainer()) {
    LayoutSplitter();
    return;
  }
  // One pixel is left free around the pane for its outer edge. An area of 200 by 100 at the origin
  // with a title height of 19 gives the caption (1,1,199,19) and the client area (1,19,199,99).
  captionRect = {area.left + 1, area.top + 1, area.right - 1, area.top + TitleHeight()};
  clientRect = {area.left + 1, captionRect.bottom, area.right - 1, area.bottom - 1};
  // A pane squeezed below its caption has an empty client area, never an inverted one.
  clientRect.right = std::max(clientRect.right, clientRect.left);
  clientRect.bottom = std::max(clientRect.bottom, clientRect.top);
  if (hosted) mgr->Windows().PlaceWidget(hosted, host, clientRect);
}

// Children follow each other along the split, each with its weight's share of the length left
// after the bars. The edges are placed by the running sum of the weights, so moving weight
// between two neighbours moves only the edge they share.
void CKRDockPane::LayoutSplitter() {
  const bool horizontal = IsHorizontal();
  const int32_t start = horizontal ? rect.left : rect.top;
  const int32_t end = horizontal ? rect.right : rect.bottom;
  const double available = std::max(0, (end - start) - kSplitterSize * (int32_t)splitters.count);
  double running = 0;
  int32_t position = start;
  for (int32_t i = 0; i < children.count; ++i) {
    CKRDockPane* child = children[i];
    int32_t childEnd = end;
    // The last child runs to the end whatever its weight, so pixels lost to rounding land there
    // and no gap is left.
    if (i + 1 < children.count) {
      running += child->weight;
      // The bars before this child are added to the weighted part. Three equal children in 308
      // pixels share 300 after two bars: the edges fall at 100 and 4 + 200 = 204, and the last
      // child gets 208 to 308.
      childEnd = start + kSplitterSize * i + (int32_t)std::floor(available * running + kPixelSlack);
    }
    // When the bars alone need more than the length, a child comes out empty, not inverted. In 2
    // pixels with one bar, the last child starts at 4 and its end is raised from 2 to 4.
    childEnd = std::max(childEnd, position);
    child->Layout(horizontal ? CRect{position, rect.top, childEnd, rect.bottom}
                             : CRect{rect.left, position, rect.right, childEnd});
    // Between an Insert without relayout and the next RebuildSplitters there may be fewer bars
    // than gaps.
    if (i < splitters.count) {
      splitters[i]->SetRect(horizontal
                                ? CRect{childEnd, rect.top, childEnd + kSplitterSize, rect.bottom}
                                : CRect{rect.left, childEnd, rect.right, childEnd + kSplitterSize});
    }
    position = childEnd + kSplitterSize;
  }
}

void CKRDockPane::LayoutTabs() {
  // In an area lower than the strip, the strip shrinks to the area and the client rectangle is
  // left with no height.
  captionRect = {rect.left, std::max(rect.top, rect.bottom - kTabStripHeight), rect.right,
                 rect.bottom};
  clientRect = {rect.left, rect.top, rect.right, captionRect.top};
  // Hidden tabs are laid out too, which is why OnMouseDown can switch tabs with a repaint and no
  // new layout.
  for (CKRDockPane* child : children) child->Layout(clientRect);

  tabRects.SetCount(0);
  if (children.count == 0) return;
  PaneWindowSystem& windows = mgr->Windows();
  kr::List<int32_t> widths;
  int64_t total = 0;
  for (const CKRDockPane* child : children) {
    const int32_t width = windows.MeasureText(child->title.GetText()).cx + kTabPadding;
    widths.Add(width);
    total += width;
  }
  const int32_t room = captionRect.Width() - 2;
  const bool fits = total <= room;
  int32_t x = captionRect.left + 1;
  for (int32_t i = 0; i < children.count; ++i) {
    // Tabs keep their own widths while they fit together; otherwise all get the same width. Three
    // tabs of 100 in a strip 200 wide have 198 to share and become 66 each.
    const int32_t width = fits ? widths[i] : std::max(0, room) / children.count;
    tabRects.Add({x, captionRect.top + 1, x + width, captionRect.bottom - 1});
    x += width;
  }
}

void CKRDockPane::Draw(PanePainter& painter) {
  if (IsTabs()) {
    DrawTabs(painter);
  } else if (IsContainer()) {
    for (CKRDockPane* child : children) child->Draw(painter);
  } else {
    DrawLeaf(painter);
  }
}

void CKRDockPane::DrawLeaf(PanePainter& painter) {
  painter.FillRect(rect, PaneColour::Window);
  DrawEtchedEdge(painter, rect);
  // The caption starts one pixel in, so it covers the inner line of the etched edge along its
  // length.
  painter.FillRect(captionRect, PaneColour::ButtonFace);
  painter.FrameRect(captionRect, PaneColour::ButtonShadow);
  CKRFont font;
  font.SelectInto(&painter, nullptr);
  const CRect text = {captionRect.left + 5, captionRect.top, captionRect.right - 5,
                      captionRect.bottom};
  painter.DrawText(text, title.GetText(), PaneColour::ButtonText, false);
}

void CKRDockPane::DrawTabs(PanePainter& painter) {
  const CRect& strip = captionRect;
  painter.FillRect(strip, PaneColour::ButtonFace);
  DrawEtchedEdge(painter, strip);
  DrawEtchedEdge(painter, clientRect);
  painter.FillRect({strip.left, strip.top, strip.right, strip.top + 2}, PaneColour::ButtonShadow);

  CKRFont font;
  font.SelectInto(&painter, nullptr);
  for (int32_t i = 0; i < tabRects.count && i < children.count; ++i) {
    const CRect& tab = tabRects[i];
    const bool active = i == activeTab;
    if (active) {
      painter.FillRect(tab, PaneColour::ButtonFace);
      DrawEdge(painter, tab, PaneColour::ButtonHighlight, PaneColour::ButtonShadow);
    } else if (i + 1 != activeTab) {
      // An inactive tab gets a dividing line on its right, except just before the active tab,
      // which draws an edge of its own. With tab 2 active, tabs 0 and 3 have the line and tab 1
      // has none.
      painter.FillRect({tab.right - 1, tab.top + 3, tab.right, tab.bottom - 3},
                       PaneColour::ButtonShadow);
    }
    CRect text = tab;
    if (children[i]->icon) text.left += kTabIconWidth;
    painter.DrawText(text, children[i]->title.GetText(),
                     active ? PaneColour::ButtonText : PaneColour::GrayText, true);
  }
  if (activeTab >= 0 && activeTab < children.count) children[activeTab]->Draw(painter);
}

// Does no layout. With `relayout`, the child's share comes from the rectangle it brings along, so
// the caller should have given that the wanted size; without it, bars and weights are left for the
// caller to renew.
void CKRDockPane::Insert(CKRDockPane* child, bool after, CKRDockPane* reference, bool relayout) {
  child->SetParent(this);
  // Has to come after SetParent: moving to another host may rebuild bars, and whether those are
  // shown is read from the chain of parents.
  child->SetHost(host);
  // With children A and B, after A gives 1 and before A gives 0. When `reference` is not a child,
  // the place is 2 for after and 0 for before.
  int32_t at = reference ? children.IndexOf(reference) : -1;
  if (at < 0)
    at = after ? children.count : 0;
  else if (after)
    ++at;
  children.Insert(at, child);
  if (IsTabs()) activeTab = at;
  if (relayout) {
    RebuildSplitters();
    RecalcWeights();
  }
  ShowChildWindows();
}

// The newcomer inherits the weight and the bars are pointed at it, so the neighbours keep their
// sizes and no bar is rebuilt. The old child is not deleted; it passes to the caller. Nothing
// happens when `child` is not found or `fresh` is null.
void CKRDockPane::Replace(CKRDockPane* child, CKRDockPane* fresh) {
  const int32_t at = children.IndexOf(child);
  if (at < 0 || !fresh) return;
  children[at] = fresh;
  fresh->SetParent(this);
  fresh->SetHost(host);
  fresh->weight = child->weight;
  child->SetParent(nullptr);
  for (CKRSplitter* splitter : splitters) {
    if (splitter->before == child) splitter->before = fresh;
    if (splitter->after == child) splitter->after = fresh;
  }
}

// Bars keep pointers to their two neighbours, so a change in the order or number of children calls
// for new ones. They get their places from the next LayoutSplitter. A tab container ends up with
// none.
void CKRDockPane::RebuildSplitters() {
  splitters.DeleteAll();
  if (!IsSplitter()) return;
  const bool shown = IsShown();
  for (int32_t i = 1; i < children.count; ++i) {
    auto* splitter = new CKRSplitter(this, children[i - 1], children[i]);
    mgr->Windows().ShowBar(splitter->bar, shown);
    splitters.Add(splitter);
  }
}

// Turns present pixel lengths into shares that add up to 1: children 300 and 100 long get 0.75 and
// 0.25. When none has a length yet, all share equally, which also avoids dividing by zero.
void CKRDockPane::RecalcWeights() {
  if (children.count == 0) return;
  const int64_t sum = SumChildSizes();
  for (CKRDockPane* child : children) {
    child->weight = sum > 0 ? (double)LengthOf(child->rect, IsHorizontal()) / (double)sum
                            : 1.0 / children.count;
  }
}

int64_t CKRDockPane::SumChildSizes() const {
  int64_t sum = 0;
  for (const CKRDockPane* child : children) sum += LengthOf(child->rect, IsHorizontal());
  return sum;
}

void CKRDockPane::Remove(CKRDockPane* child) {
  const int32_t at = children.IndexOf(child);
  if (at < 0) return;
  children.RemoveAt(at);
  child->SetParent(nullptr);
  if (IsTabs() && activeTab > 0) --activeTab;
  // Keeps the index inside the shortened list, and at 0 when the list is empty.
  activeTab = std::min(activeTab, std::max(0, (int32_t)children.count - 1));

  if (children.count > 1) {
    RebuildSplitters();
    RecalcWeights();
    ShowChildWindows();
    return;
  }
  splitters.DeleteAll();
  if (children.count == 1) {
    CKRDockPane* last = children[0];
    children.SetCount(0); // no longer this container's
    if (parent) {
      // The last child takes over this container's weight as well: if the container had 0.4 of its
      // parent, the child now has 0.4.
      parent->Replace(this, last);
    } else {
      last->SetParent(nullptr);
      mgr->ReplaceTop(this, last);
    }
    last->ShowWindows(last->IsShown()); // it may have been a hidden tab
  } else if (parent) {
    // May climb further, as the parent can in turn be left with one child or none and dissolve in
    // the same way.
    parent->Remove(this);
  } else {
    mgr->ReplaceTop(this, nullptr);
  }
  parent = nullptr;
  // Both lists are empty by now, so deleting this container later takes no living pane with it.
  mgr->pendingDelete.Add(this);
}

void CKRDockPane::Move(CKRDockPane* child, bool toEnd) {
  const int32_t at = children.IndexOf(child);
  if (at < 0) return;
  // Taken from the list directly and not through Remove, which would dissolve a container of two
  // in the middle of the move.
  children.RemoveAt(at);
  if (toEnd)
    children.Add(child);
  else
    children.Insert(0, child);
  // A pane dropped on its own tab container comes to the front, as a pane docked there does.
  if (IsTabs()) activeTab = toEnd ? children.count - 1 : 0;
  RebuildSplitters();
  // The rectangles have not changed, so each pane keeps its length in its new place.
  RecalcWeights();
  ShowChildWindows();
}

CKRDockPane* CKRDockPane::Root() {
  CKRDockPane* top = this;
  while (top->parent) top = top->parent;
  return top;
}

// Looks up the tree once and hands the answer down, so ShowWindows need not climb again for each
// pane. This container's own bars are left as they are.
void CKRDockPane::ShowChildWindows() {
  const bool shown = IsShown();
  for (int32_t i = 0; i < children.count; ++i)
    children[i]->ShowWindows(shown && (!IsTabs() || i == activeTab));
}

// Trusts the caller that `shown` already accounts for the containers above. Even when it is true,
// tab containers further down reveal just their active child.
void CKRDockPane::ShowWindows(bool shown) {
  if (!IsContainer()) {
    if (hosted) mgr->Windows().ShowWidget(hosted, shown);
    return;
  }
  for (CKRSplitter* splitter : splitters) mgr->Windows().ShowBar(splitter->bar, shown);
  for (int32_t i = 0; i < children.count; ++i)
    children[i]->ShowWindows(shown && (!IsTabs() || i == activeTab));
}
