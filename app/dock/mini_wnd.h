// CKRMiniWnd: a floating window holding one top pane, which it owns. The pane is laid out on
// the window's client area; dragging its caption onto a pane of the manager's window docks it
// back, and the floating window goes.
#pragma once

#include "platform/pane_windows.h"

#include <cstdint>

class CKRDockPane;
class CKRDockPaneMgr;

class CKRMiniWnd {
public:
  CKRDockPaneMgr* mgr = nullptr;
  CKRDockPane* pane = nullptr; // owned
  uint32_t host = 0;           // the window
  CRect frame;                 // the window's screen rectangle, sizing border included
  int32_t clientWidth = 0, clientHeight = 0; // the area the pane is laid out on

  // A shown window covering `frame` that hosts `pane` from now on.
  CKRMiniWnd(CKRDockPaneMgr* mgr, CKRDockPane* pane, const CRect& frame);
  CKRMiniWnd(const CKRMiniWnd&) = delete;
  CKRMiniWnd& operator=(const CKRMiniWnd&) = delete;
  // Deletes the pane it still holds and the window.
  virtual ~CKRMiniWnd();

  virtual void MoveTo(const CRect& newFrame);
  // Gives the pane up (it is not deleted with the window).
  virtual CKRDockPane* Release();
  // The window's client area got this size: the pane is laid out on it.
  virtual void OnSize(int32_t width, int32_t height);
  // Lays the pane out on the client area again.
  void Relayout();

private:
  // The client area is the frame less the sizing border.
  void TakeFrameSize();
};
