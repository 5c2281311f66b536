// CKRDockPaneMgr: the docking panes of the main frame's client area. It owns a tree of panes
// (CKRDockPane) whose leaves host windows (the 3D view, the browser) and whose containers split
// their area with splitter bars or stack their children as tabs; leaf captions can be dragged
// to dock a pane beside another, to make tabs, or to float it in a window of its own.
//
// Use, from the frame (after gtkapp::Init, with the frame's window made):
//   CKRDockPaneMgr panes;                           // on the desktop's windows
//   panes.Init(clientBox);                          // its window, packed into the frame's box
//   CKRDockPane* view = panes.AddPane("3DView", {0, 0, 400, 100});
//   panes.AddPane("Html", {0, 0, 100, 100}, kDockRight, view); // shares 0.8 / 0.2
//   view3D.CreateIn(panes.Widget());                // made inside the manager's window
//   panes.SetPaneWindow("3DView", view3D.Widget());
//   panes.SetPaneWindow("Html", browserWidget);     // any platform widget (a GtkWidget*)
//   ...
//   panes.Dump(path);                               // the tree as text
// The manager lays the tree out whenever its window gets a size. Hosted widgets stay their
// owners'; one still placed in a window of the manager when the manager goes is destroyed with
// that window, as GTK does with children, so destroy their owners' windows first.
//
// User-interface thread only. Drags run their own event loop until the button is released.
#pragma once

#include "app/dock/dock_pane.h"
#include "app/dock/mini_wnd.h"
#include "app/dock/splitter.h"
#include "engine/core/kr_list.h"
#include "platform/pane_windows.h"

#include <cstdint>
#include <string>

class CKRDockPaneMgr : public PaneEvents {
public:
  void* frame = nullptr;                // the frame's container the window lives in
  CKRDockPane* root = nullptr;          // owned
  kr::List<CKRMiniWnd*> floating;       // owned
  kr::List<CKRDockPane*> pendingDelete; // spent containers, deleted after a drag
  CRect clientRect;                     // the manager's window, in its own pixels

  // On the desktop's windows (gtkapp::Init first).
  CKRDockPaneMgr();
  // The tree makes its windows through `windows` (a test's fake; it must outlive the manager).
  explicit CKRDockPaneMgr(PaneWindowSystem& windows);
  CKRDockPaneMgr(const CKRDockPaneMgr&) = delete;
  CKRDockPaneMgr& operator=(const CKRDockPaneMgr&) = delete;
  // Deletes the tree and closes the floating windows; their hosted widgets are moved back into
  // the manager's window first, so they are not destroyed with them.
  ~CKRDockPaneMgr() override;

  // The named pane hosts the platform widget: it is moved into the pane's window at the client
  // rectangle and shown (in a tab container only when its tab is the active one). Nothing happens
  // when no pane has the name.
  virtual void SetPaneWindow(const char* name, void* window);
  // Makes the manager's window as a child of `parentWidget` (a platform container; with none,
  // the owner packs Widget() itself). False when the window cannot be made or Init ran before.
  virtual bool Init(void* parentWidget);
  // A new leaf pane titled `name` with `rect` as its first area, docked at `side` of `target`
  // (the root when none). The first pane becomes the root.
  virtual CKRDockPane* AddPane(const char* name, const CRect& rect, uint8_t side = kDockRight,
                               CKRDockPane* target = nullptr);
  // Depth first through the docked tree, then the floating windows.
  virtual CKRDockPane* FindPane(const char* name);
  virtual void SetPaneTitle(const char* name, const char* title);
  // Writes DumpText to the file (replaced whole). False, with the reason logged, when it cannot.
  virtual bool Dump(const char* path);
  // The mouse is captured until the button is released. Once it has moved past the desktop's
  // drag threshold the press is a drag, and the drop docks, tabs or floats the pane; released
  // before that, it was a click and nothing changes.
  virtual void DragPane(CKRDockPane* pane);
  // Shows the drag frame for `screenRect` (side kDockTab adds a tab notch).
  virtual void DrawDragFrame(const CRect& screenRect, uint8_t side);
  virtual void Dock(CKRDockPane* pane, uint8_t side, CKRDockPane* target);
  // Where a drag ends: floats the pane (kDockFloat; `rect` is the screen rectangle the pane is to
  // cover) or docks it at `side` of `target` with `rect` (the manager's pixels) as its first area.
  // The root itself cannot be moved.
  virtual void Redock(CKRDockPane* pane, CKRDockPane* target, const CRect& rect, uint8_t side);
  // The pane (or tab container) a drop at `point` (the manager's client pixels) goes to, with the
  // rectangle it would take and the side; none when the point is no target.
  virtual CKRDockPane* FindDropTarget(CPoint point, const CKRDockPane* dragged, CRect* rect,
                                      uint8_t* side, int32_t margin);

  // The docked tree as text: a line per pane, one tab of indentation per depth, CRLF line ends.
  std::string DumpText() const;
  // The manager's window as a platform widget, for the frame to pack; none before Init.
  void* Widget() const;
  uint32_t Host() const { return host; }
  PaneWindowSystem& Windows() { return *windows; }
  // Lays the root out in the client rectangle and repaints.
  void RecalcLayout();
  void DeletePending();
  // The floating window that `host` is, or none.
  CKRMiniWnd* FindFloating(uint32_t host) const;
  // The pane that `old` was at the top of its host's tree (the root, or a floating window's
  // pane) is `fresh` from now on.
  void ReplaceTop(CKRDockPane* old, CKRDockPane* fresh);
  // The top pane of a host's tree, or none.
  CKRDockPane* TopOf(uint32_t hostWindow) const;

protected:
  // ---- The windows' reports ----
  void OnHostSize(uint32_t host, int32_t width, int32_t height) override;
  void OnHostPaint(uint32_t host, PanePainter& painter) override;
  void OnHostButtonDown(uint32_t host, CPoint point) override;
  void OnHostMouseMove(uint32_t host, CPoint point) override;
  void OnHostClose(uint32_t host) override;
  void OnBarButtonDown(uint32_t bar, CPoint point) override;
  void OnWidgetGone(void* widget) override;

private:
  PaneWindowSystem* windows;
  uint32_t host = 0; // the manager's window
};
