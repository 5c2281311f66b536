// CMainFrame: the program's main window. A menu, a top band with the toolbar and the "Address"
// box, the find box (Ctrl+F), the status bar (message pane and the CAP, NUM and SCRL lock
// indicators), and the client area split into the panes "3DView" (the engine host view) and
// "Html" (the browser view). Its commands save and load the graph, find a person and drive the
// browser.
#pragma once

#include "app/dock/dock_pane_mgr.h"
#include "app/find_box.h"
#include "app/kr3d_view.h"
#include "app/kr_toolbar.h"
#include "platform/gtk_find_bar.h"
#include "platform/gtk_frame.h"
#include "web/browser/orbin_view.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Command and resource ids.
namespace orbin_id {
constexpr uint32_t kFileSave = 57603;
constexpr uint32_t kFileLoad = 32783;
constexpr uint32_t kFileExport = 32790; // File > Export...: GraphML, GEXF or DOT
constexpr uint32_t kEditFind = 57636;   // Ctrl+F: the find box
constexpr uint32_t kViewToolbar = 59392;
constexpr uint32_t kViewStatusBar = 59393;
constexpr uint32_t kGoStartPage = 32775;
constexpr uint32_t kGoBack = 32771;
constexpr uint32_t kGoForward = 32772;
constexpr uint32_t kStop = 32773;
constexpr uint32_t kRefresh = 32774;
constexpr uint32_t kAppAbout = 57664;

constexpr int32_t kMainFrameResource = 128; // menu, toolbar, icon, title string
constexpr int32_t kToolbarBitmap = 130;
constexpr int32_t kAboutDialog = 100;
// Status bar indicators.
constexpr uint32_t kIndicatorCaps = 59137;
constexpr uint32_t kIndicatorNum = 59138;
constexpr uint32_t kIndicatorScroll = 59139;
} // namespace orbin_id

// The texts the program shows by number (string table); empty for an unknown id.
const char* LoadString(uint32_t id);
// A command's help line for the status bar: the first part of its prompt text.
std::string CommandPrompt(uint32_t id);
// A command's tooltip: the second part of its prompt text.
std::string CommandTip(uint32_t id);

class CMainFrame : public gtkui::FrameWindow, public COrbinViewHost {
public:
  CKRToolBar toolBar;
  gtkui::FindBar findBar;
  CFindBox findBox; // what the find bar's keys do with the graph
  CKR3DView view3D;
  // The panes of the client area: "3DView" and "Html".
  std::unique_ptr<CKRDockPaneMgr> panes;
  // The browser view in the "Html" pane.
  std::unique_ptr<COrbinView> browserView;

  // Called for About (the application shows the about box).
  std::function<void()> onAbout;

  CMainFrame();
  ~CMainFrame() override;

  // Builds the window: toolbar, address box, band, status bar, panes and views. False when one
  // of the bars cannot be made or the window cannot be.
  bool Create();
  // Destroys the views (the graph and the device are released), the panes and the window.
  void Destroy();
  // Writes the pane tree to `path` (CKRDockPaneMgr::Dump). False when it cannot.
  bool DumpPanes(const std::string& path);

  // Sets the address box's text: the browser view calls it with the URL of every completed page.
  void SetAddress(const char* text) override;
  // After every scrape: the frame clock starts again, so the scrape is not taken as a frame.
  void ResetFrameTimer() override;
  // Enter in the address box: the browser opens the typed address (http:// added when it names
  // no scheme).
  void OpenTypedAddress(const std::string& text);

  void OnCommand(uint32_t id);
  // Save and Load with a file already chosen: a failure is shown in a message box naming the
  // file and the reason. True when the graph was saved or loaded; a load frames the graph.
  bool SaveGraphTo(const std::string& path);
  bool LoadGraphFrom(const std::string& path);
  // Export with a file chosen: the format from its extension (.graphml, .gexf or .dot; GraphML
  // for a name without one).
  bool ExportGraphTo(const std::string& path);

  // What a failed Save or Load last reported (for self-tests); empty after a success.
  std::string lastFileError;

private:
  void OnSave();
  void OnLoad();
  void OnExport();
  // Ctrl+F: opens the find box, or gives it the keyboard again with its text selected.
  void OpenFind();
  void ShowFindStatus();
  void ToggleToolbar();
  void ToggleStatusBar();
  void ShowPrompt(uint32_t id);
};
