// The manager on the desktop's windows: in a file of its own, so that programs that give the
// tree other windows (the tests) do not link the desktop's.
#include "app/dock/dock_pane_mgr.h"

CKRDockPaneMgr::CKRDockPaneMgr() : CKRDockPaneMgr(DesktopPaneWindows()) {}
