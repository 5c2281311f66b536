// CKRSplitter: the 4-pixel bar between two neighbouring children of a splitter container.
// Dragging it moves the edge the two panes share; their weights change and keep their sum, so
// the container's other panes keep their sizes.
#pragma once

#include "platform/pane_windows.h"

#include <cstdint>

class CKRDockPane;

class CKRSplitter {
public:
  CKRDockPane* container = nullptr;
  CKRDockPane* before = nullptr; // the pane left of (or above) the bar
  CKRDockPane* after = nullptr;  // the pane right of (or below) it
  uint32_t bar = 0;              // its window
  CRect rect;                    // in the host's client pixels

  // Makes the bar's window in the container's host.
  CKRSplitter(CKRDockPane* container, CKRDockPane* before, CKRDockPane* after);
  CKRSplitter(const CKRSplitter&) = delete;
  CKRSplitter& operator=(const CKRSplitter&) = delete;
  virtual ~CKRSplitter();

  virtual void SetRect(const CRect& barRect);
  // A left press at `point` (the bar's client pixels): the drag, until release or cancel.
  virtual void Drag(CPoint point);
  // The bar's new leading edge (host pixels) applied: the shared edge moves there, the weights of
  // the two panes become shares of their old sum, and the container is laid out again.
  virtual void MoveEdge(int32_t position);
  // The range the bar's leading edge may take: the two panes less the bar at the far edge.
  void EdgeRange(int32_t* low, int32_t* high) const;
};
