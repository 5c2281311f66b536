#include "app/dock/dock_pane_mgr.h"

#include "app/dock/splitter.h"
#include "engine/core/kr_log.h"
#include "platform/file_write.h"

#include <cstdlib>
#include <string>

namespace {

// How near an edge of a pane a drop docks beside it, at the top of the tree.
constexpr int32_t kDropMargin = 10;
constexpr int32_t kDragFrameWidth = 4;
constexpr int32_t kTabNotchWidth = 40;

bool IsValidSide(uint8_t side) {
  return side <= kDockTab;
}

bool DocksAfter(uint8_t side) {
  return side == kDockRight || side == kDockBottom || side == kDockTab;
}

CKRSplitter* FindSplitter(CKRDockPane* pane, uint32_t bar) {
  if (!pane) return nullptr;
  for (CKRSplitter* splitter : pane->splitters)
    if (splitter->bar == bar) return splitter;
  for (CKRDockPane* child : pane->children)
    if (CKRSplitter* found = FindSplitter(child, bar)) return found;
  return nullptr;
}

void ForgetWidget(CKRDockPane* pane, void* widget) {
  if (!pane) return;
  if (pane->hosted == widget) pane->hosted = nullptr;
  for (CKRDockPane* child : pane->children) ForgetWidget(child, widget);
}

// The outline of a drag frame as filled rectangles: a frame `width` pixels wide, or for a tab
// drop the frame of the pane above the tab strip with a tab's outline below its left end.
std::vector<CRect> FramePieces(const CRect& r, bool tabNotch, int32_t width) {
  const int32_t w = width;
  if (tabNotch && r.Height() > kTabStripHeight + 2 * w && r.Width() > kTabNotchWidth + 2 * w) {
    const int32_t body = r.bottom - kTabStripHeight; // the bottom of the pane's part
    const int32_t notch = r.left + kTabNotchWidth;   // the right of the tab
    return {{r.left, r.top, r.right, r.top + w},    {r.left, r.top, r.left + w, r.bottom},
            {r.right - w, r.top, r.right, body},    {notch, body - w, r.right, body},
            {notch - w, body - w, notch, r.bottom}, {r.left, r.bottom - w, notch, r.bottom}};
  }
  return {{r.left, r.top, r.right, r.top + w},
          {r.left, r.bottom - w, r.right, r.bottom},
          {r.left, r.top, r.left + w, r.bottom},
          {r.right - w, r.top, r.right, r.bottom}};
}

} // namespace

CKRDockPaneMgr::CKRDockPaneMgr(PaneWindowSystem& system) : windows(&system) {}

CKRDockPaneMgr::~CKRDockPaneMgr() {
  floating.DeleteAll();
  delete root;
  root = nullptr;
  DeletePending();
  if (host) windows->DestroyHost(host);
}

bool CKRDockPaneMgr::Init(void* parentWidget) {
  if (host) return false;
  frame = parentWidget;
  host = windows->CreateChildHost(this, parentWidget);
  if (!host) return false;
  // Panes added before the window existed move into it.
  if (root) root->SetHost(host);
  return true;
}

void* CKRDockPaneMgr::Widget() const {
  return host ? windows->HostWidget(host) : nullptr;
}

CKRDockPane* CKRDockPaneMgr::AddPane(const char* name, const CRect& rect, uint8_t side,
                                     CKRDockPane* target) {
  if (!name || !IsValidSide(side)) return nullptr;
  auto* pane = new CKRDockPane(this, name);
  pane->rect = rect;
  pane->side = side;
  pane->host = host;
  Dock(pane, side, target ? target : root);
  return pane;
}

void CKRDockPaneMgr::Dock(CKRDockPane* pane, uint8_t side, CKRDockPane* target) {
  if (!pane || !IsValidSide(side)) return;
  if (side == kDockFloat) {
    // Nothing holds a floating pane: it gets a window of its own.
    pane->side = kDockFloat;
    floating.Add(new CKRMiniWnd(this, pane, pane->rect.Inflate(windows->FloatingBorder())));
    return;
  }
  const bool horizontal = side == kDockLeft || side == kDockRight;
  if (!root) {
    root = pane;
    pane->SetParent(nullptr);
    pane->SetHost(host);
    pane->ShowWindows(true);
    return;
  }
  if (!target) target = root;

  CKRDockPane* container = target->IsContainer() ? target : target->parent;
  CKRDockPane* reference = target->IsContainer() ? nullptr : target;
  const bool needsContainer = !container || !container->CanHold(side);
  if (!reference) reference = TopOf(container->host);
  if (!reference) reference = container;

  if (needsContainer) {
    auto* made = new CKRDockPane(this, "");
    made->flags = kPaneContainer | (horizontal ? kPaneHorizontal : 0);
    made->containerKind = side == kDockTab ? kContainerTab : kContainerSplitter;
    made->rect = reference->rect;
    made->host = reference->host;
    if (CKRDockPane* above = reference->parent)
      above->Replace(reference, made);
    else
      ReplaceTop(reference, made);
    made->Insert(reference, true, nullptr, false);
    container = made;
  }
  container->Insert(pane, DocksAfter(side), reference, true);
}

void CKRDockPaneMgr::Redock(CKRDockPane* pane, CKRDockPane* target, const CRect& rect,
                            uint8_t side) {
  if (!pane || pane == root || !IsValidSide(side)) return;
  // A pane cannot go beside or into itself.
  for (const CKRDockPane* p = target; p; p = p->parent)
    if (p == pane) return;

  CKRMiniWnd* mini = nullptr;
  for (CKRMiniWnd* each : floating)
    if (each->pane == pane) mini = each;

  if (side == kDockFloat) {
    const CRect windowFrame = rect.Inflate(windows->FloatingBorder());
    if (mini) {
      mini->MoveTo(windowFrame);
    } else {
      if (pane->parent) pane->parent->Remove(pane);
      floating.Add(new CKRMiniWnd(this, pane, windowFrame));
    }
  } else {
    if (mini) {
      // Its widget leaves the floating window before the window goes.
      mini->Release();
      pane->SetHost(host);
      floating.Remove(mini);
      delete mini;
    }
    pane->rect = rect;
    pane->side = side;
    if (target && target == pane->parent && target->CanHold(side)) {
      target->Move(pane, DocksAfter(side));
    } else {
      if (pane->parent) pane->parent->Remove(pane);
      // The target may have been the container that just dissolved.
      if (pendingDelete.IndexOf(target) >= 0) target = nullptr;
      Dock(pane, side, target);
    }
  }
  RecalcLayout();
}

CKRDockPane* CKRDockPaneMgr::FindDropTarget(CPoint point, const CKRDockPane* dragged, CRect* rect,
                                            uint8_t* side, int32_t margin) {
  CRect dropRect;
  uint8_t dropSide = kDockFloat;
  CKRDockPane* target =
      root ? root->FindDropTarget(point, dragged, &dropRect, &dropSide, margin) : nullptr;
  if (target) {
    if (rect) *rect = dropRect;
    if (side) *side = dropSide;
  }
  return target;
}

void CKRDockPaneMgr::DragPane(CKRDockPane* pane) {
  if (!pane || pane == root) return;

  // Where the drop would go, as the mouse moves: a target's side, or floating at the pane's size.
  // Nothing happens until the mouse has gone past the drag threshold: until then the press is a
  // click, which a hand that shakes by a pixel or two must not turn into a drag.
  struct Tracker final : PaneDragTracker {
    CKRDockPaneMgr* mgr = nullptr;
    CKRDockPane* pane = nullptr;
    CPoint press;
    int32_t threshold = 0;
    CRect paneOnScreen;
    bool moved = false; // past the threshold: a drag from now on, wherever the mouse goes
    CKRDockPane* target = nullptr;
    uint8_t side = kDockFloat;
    CRect dropRect; // for Redock: the manager's pixels, or the screen when floating
    CRect frame;    // on the screen

    void OnDragMove(CPoint screen) override {
      if (!moved && std::abs(screen.x - press.x) <= threshold &&
          std::abs(screen.y - press.y) <= threshold)
        return;
      moved = true;
      const CPoint origin = mgr->windows->HostOrigin(mgr->host);
      CRect rect;
      uint8_t found = kDockFloat;
      target = mgr->FindDropTarget({screen.x - origin.x, screen.y - origin.y}, pane, &rect, &found,
                                   kDropMargin);
      if (target) {
        side = found;
        dropRect = rect;
        frame = rect.Offset(origin.x, origin.y);
      } else {
        side = kDockFloat;
        frame = paneOnScreen.Offset(screen.x - press.x, screen.y - press.y);
        dropRect = frame;
      }
      mgr->DrawDragFrame(frame, side);
    }
  };

  Tracker tracker;
  tracker.mgr = this;
  tracker.pane = pane;
  tracker.press = windows->CursorPos();
  tracker.threshold = windows->DragThreshold();
  const CPoint origin = windows->HostOrigin(pane->host);
  tracker.paneOnScreen = pane->rect.Offset(origin.x, origin.y);
  tracker.frame = tracker.dropRect = tracker.paneOnScreen;
  CPoint end;
  const bool released = windows->TrackDrag(pane->host, PaneCursor::Move, tracker, &end);
  windows->HideDragFrame();
  if (released && tracker.moved) Redock(pane, tracker.target, tracker.dropRect, tracker.side);
  DeletePending();
}

void CKRDockPaneMgr::DrawDragFrame(const CRect& screenRect, uint8_t side) {
  windows->ShowDragFrame(FramePieces(screenRect, side == kDockTab, kDragFrameWidth));
}

CKRDockPane* CKRDockPaneMgr::FindPane(const char* name) {
  if (CKRDockPane* found = root ? root->FindPane(name) : nullptr) return found;
  for (CKRMiniWnd* mini : floating)
    if (CKRDockPane* found = mini->pane ? mini->pane->FindPane(name) : nullptr) return found;
  return nullptr;
}

void CKRDockPaneMgr::SetPaneWindow(const char* name, void* window) {
  if (CKRDockPane* pane = FindPane(name)) pane->SetWindow(window);
}

void CKRDockPaneMgr::SetPaneTitle(const char* name, const char* title) {
  CKRDockPane* pane = FindPane(name);
  if (!pane) return;
  pane->title = title ? title : "";
  // Captions and tabs are sized by their titles.
  if (CKRMiniWnd* mini = FindFloating(pane->host))
    mini->Relayout();
  else
    RecalcLayout();
}

std::string CKRDockPaneMgr::DumpText() const {
  std::string out;
  if (root) root->Dump(out, 0);
  return out;
}

bool CKRDockPaneMgr::Dump(const char* path) {
  const std::string text = DumpText();
  std::string error;
  if (path && WriteFileReplacing(path, text.data(), text.size(), &error)) return true;
  LogMessage(kLogError, "pane tree not written: %s", path ? error.c_str() : "no file name");
  return false;
}

void CKRDockPaneMgr::RecalcLayout() {
  if (root) root->Layout(clientRect);
  if (host) windows->Repaint(host);
}

void CKRDockPaneMgr::DeletePending() {
  pendingDelete.DeleteAll();
}

CKRMiniWnd* CKRDockPaneMgr::FindFloating(uint32_t window) const {
  if (!window) return nullptr;
  for (CKRMiniWnd* mini : floating)
    if (mini->host == window) return mini;
  return nullptr;
}

void CKRDockPaneMgr::ReplaceTop(CKRDockPane* old, CKRDockPane* fresh) {
  if (root == old) {
    root = fresh;
    return;
  }
  for (CKRMiniWnd* mini : floating)
    if (mini->pane == old) mini->pane = fresh;
}

CKRDockPane* CKRDockPaneMgr::TopOf(uint32_t window) const {
  if (window == host) return root;
  CKRMiniWnd* mini = FindFloating(window);
  return mini ? mini->pane : nullptr;
}

// ---- The windows' reports ----

void CKRDockPaneMgr::OnHostSize(uint32_t window, int32_t width, int32_t height) {
  if (window == host) {
    clientRect = {0, 0, width, height};
    RecalcLayout();
  } else if (CKRMiniWnd* mini = FindFloating(window)) {
    mini->OnSize(width, height);
  }
}

void CKRDockPaneMgr::OnHostPaint(uint32_t window, PanePainter& painter) {
  if (CKRDockPane* top = TopOf(window)) {
    top->Draw(painter);
  } else if (window == host) {
    painter.FillRect(clientRect, PaneColour::Window);
    DrawEtchedEdge(painter, clientRect);
  }
}

void CKRDockPaneMgr::OnHostButtonDown(uint32_t window, CPoint point) {
  if (CKRDockPane* top = TopOf(window)) top->OnMouseDown(point);
}

void CKRDockPaneMgr::OnHostMouseMove(uint32_t window, CPoint point) {
  if (CKRDockPane* top = TopOf(window))
    top->SetCaptionCursor(point);
  else
    windows->SetCursor(window, PaneCursor::Arrow);
}

void CKRDockPaneMgr::OnHostClose(uint32_t window) {
  // A floating pane has no close of its own: closing its window docks it back at the right.
  CKRMiniWnd* mini = FindFloating(window);
  if (!mini || !mini->pane) return;
  CKRDockPane* pane = mini->pane;
  Redock(pane, root, pane->rect, kDockRight);
  DeletePending();
}

void CKRDockPaneMgr::OnBarButtonDown(uint32_t bar, CPoint point) {
  CKRSplitter* splitter = FindSplitter(root, bar);
  for (int32_t i = 0; !splitter && i < floating.count; ++i)
    splitter = FindSplitter(floating[i]->pane, bar);
  if (splitter) splitter->Drag(point);
}

void CKRDockPaneMgr::OnWidgetGone(void* widget) {
  ForgetWidget(root, widget);
  for (CKRMiniWnd* mini : floating) ForgetWidget(mini->pane, widget);
}
