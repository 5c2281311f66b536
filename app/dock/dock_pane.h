// CKRDockPane: one node of the docking tree. A leaf hosts a window under its caption bar; a
// container either splits its area among its children with splitter bars between them, or
// stacks them as tabs with a tab strip at the bottom. Containers appear when panes are docked
// beside or onto each other and dissolve when they are down to one child.
//
// Rectangles are in the client pixels of the pane's host window (the manager's window, or the
// floating window its tree lives in).
#pragma once

#include "engine/core/kr_list.h"
#include "engine/core/kr_str.h"
#include "platform/pane_windows.h"

#include <cstdint>
#include <string>

class CKRDockPaneMgr;
class CKRSplitter;

// Dock sides: where a pane goes relative to its target.
constexpr uint8_t kDockLeft = 0;
constexpr uint8_t kDockRight = 1;
constexpr uint8_t kDockTop = 2;
constexpr uint8_t kDockBottom = 3;
constexpr uint8_t kDockFloat = 4; // in a window of its own
constexpr uint8_t kDockTab = 5;   // as a tab together with the target

// Container kinds.
constexpr uint8_t kContainerTab = 5;
constexpr uint8_t kContainerSplitter = 6;

// Pane flags.
constexpr uint8_t kPaneContainer = 0x01;
constexpr uint8_t kPaneHorizontal = 0x02; // a container's children lie side by side

// Sizes of the pane parts, in pixels.
constexpr int32_t kSplitterSize = 4;
constexpr int32_t kTabStripHeight = 20;
constexpr int32_t kEmptyCaptionHeight = 20; // a caption without a title
constexpr int32_t kTabPadding = 24;         // a tab is its title's width plus this
constexpr int32_t kTabIconWidth = 20;

// Win32-style edges of one pixel per side: `topLeft` along the top and left, `bottomRight` along
// the others. An etched edge is a sunken one with a raised one inside.
void DrawEdge(PanePainter& painter, const CRect& rect, PaneColour topLeft, PaneColour bottomRight);
void DrawEtchedEdge(PanePainter& painter, const CRect& rect);

class CKRDockPane {
public:
  uint8_t flags = 0;
  KRSTR name;  // the key the pane is found by (exact comparison)
  KRSTR title; // shown in the caption or tab; starts as the name
  uint8_t side = kDockRight;
  uint8_t containerKind = 0; // kContainerTab or kContainerSplitter
  CRect rect;
  CRect captionRect;      // the caption bar (leaf) or the tab strip (tab container)
  CRect clientRect;       // where the hosted window goes
  void* icon = nullptr;   // drawn left of the tab title when set; the program sets none
  double weight = 1;      // the share of the splitter container's length
  uint32_t host = 0;      // the window the pane draws into
  void* hosted = nullptr; // the platform widget shown in the client rectangle (leaves)
  CKRDockPaneMgr* mgr = nullptr;
  CKRDockPane* parent = nullptr;    // none for a root and a floating window's top pane
  kr::List<CKRDockPane*> children;  // owned
  kr::List<CKRSplitter*> splitters; // owned, one between each pair of neighbours
  kr::List<CRect> tabRects;         // one per child of a tab container
  int32_t activeTab = 0;

  CKRDockPane(CKRDockPaneMgr* mgr, const char* name);
  CKRDockPane(const CKRDockPane&) = delete;
  CKRDockPane& operator=(const CKRDockPane&) = delete;
  virtual ~CKRDockPane();

  bool IsContainer() const { return (flags & kPaneContainer) != 0; }
  bool IsHorizontal() const { return (flags & kPaneHorizontal) != 0; }
  bool IsTabs() const { return IsContainer() && containerKind == kContainerTab; }
  bool IsSplitter() const { return IsContainer() && containerKind == kContainerSplitter; }
  // Whether the pane's windows are to be seen: no tab container above it shows another tab.
  bool IsShown() const;

  // Hosts the widget (leaves): placed at the client rectangle, shown when the pane is.
  virtual void SetWindow(void* widget);
  // Depth first; a leaf compares its name exactly.
  virtual CKRDockPane* FindPane(const char* name);
  // Appends this pane's lines (and its children's) at `depth` tabs of indentation.
  virtual void Dump(std::string& out, int32_t depth) const;
  virtual void SetParent(CKRDockPane* container);
  // The pane and everything below it draw into `host` from now on; hosted widgets and splitter
  // bars move there.
  virtual void SetHost(uint32_t newHost);
  // Whether this container takes a pane at that side without a new container.
  virtual bool CanHold(uint8_t side) const;
  // The cursor for the point.
  virtual PaneCursor HitTest(CPoint point) const;
  // A left press: a tab activates its pane, and a press on a tab or a caption drags that pane
  // once the mouse goes past the drag threshold (DragPane). False when the point is not the
  // pane's.
  virtual bool OnMouseDown(CPoint point);
  virtual CKRDockPane* FindDropTarget(CPoint point, const CKRDockPane* dragged, CRect* dropRect,
                                      uint8_t* dropSide, int32_t margin);
  virtual void SetCaptionCursor(CPoint point);
  virtual void Layout(const CRect& area);
  virtual void Draw(PanePainter& painter);
  // Puts `child` after or before `reference` (at the end or the start when `reference` is not a
  // child); with `relayout` the splitters and weights follow.
  virtual void Insert(CKRDockPane* child, bool after, CKRDockPane* reference, bool relayout);
  // `fresh` takes the place of `child`, which is no longer this pane's.
  virtual void Replace(CKRDockPane* child, CKRDockPane* fresh);
  virtual void RebuildSplitters();
  virtual void LayoutSplitter();
  virtual void LayoutTabs();
  virtual void RecalcWeights();
  // The children's widths (horizontal) or heights.
  virtual int64_t SumChildSizes() const;
  // Takes `child` out; a container left with one child gives its place to it, one left with none
  // takes itself out of its own parent. Spent containers wait in the manager for deletion.
  virtual void Remove(CKRDockPane* child);
  virtual void Move(CKRDockPane* child, bool toEnd);
  virtual CKRDockPane* Root();
  virtual void ShowChildWindows();

  // Shows or hides the pane's own windows (its hosted widget, its bars) and those below it.
  void ShowWindows(bool shown);

private:
  void DrawLeaf(PanePainter& painter);
  void DrawTabs(PanePainter& painter);
  int32_t TitleHeight() const;
};
