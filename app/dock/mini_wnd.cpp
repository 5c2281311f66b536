/*
 * Keeps one pane tree in a floating window. The client size is worked out from the frame, and each
 * change of it ends in OnSize, which lays the pane out and repaints.
 */
#include "app/dock/mini_wnd.h"

#include "app/dock/dock_pane.h"
#include "app/dock/dock_pane_mgr.h"

CKRMiniWnd::CKRMiniWnd(CKRDockPaneMgr* manager, CKRDockPane* top, const CRect& windowFrame)
    : mgr(manager), pane(top), frame(windowFrame) {
  PaneWindowSystem& windows = mgr->Windows();
  host = windows.CreateFloatingHost(mgr, frame, pane->title.GetText());
  pane->SetParent(nullptr);
  pane->side = kDockFloat;
  pane->SetHost(host);
  pane->ShowWindows(true);
  // Sets the area Relayout uses: a frame 210 wide with a border of 5 leaves 200.
  TakeFrameSize();
  Relayout();
}

CKRMiniWnd::~CKRMiniWnd() {
  // Null after Release, and then only the window goes.
  delete pane;
  mgr->Windows().DestroyHost(host);
}

void CKRMiniWnd::MoveTo(const CRect& newFrame) {
  frame = newFrame;
  mgr->Windows().MoveFloatingHost(host, frame);
  TakeFrameSize();
  Relayout();
}

CKRDockPane* CKRMiniWnd::Release() {
  CKRDockPane* given = pane;
  pane = nullptr;
  return given;
}

void CKRMiniWnd::OnSize(int32_t width, int32_t height) {
  clientWidth = width;
  clientHeight = height;
  if (pane) pane->Layout({0, 0, width, height});
  mgr->Windows().Repaint(host);
}

void CKRMiniWnd::Relayout() {
  OnSize(clientWidth, clientHeight);
}

void CKRMiniWnd::TakeFrameSize() {
  const int32_t border = mgr->Windows().FloatingBorder();
  clientWidth = frame.Width() - 2 * border;
  clientHeight = frame.Height() - 2 * border;
}
