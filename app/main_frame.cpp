/*
 * Builds the main window and carries out its commands. Menu, accelerators and toolbar send a
 * command id to OnCommand, and the same ids find the prompts and tips in the string table. Create
 * makes the frame, then the bars, then the panes, and last the 3D view and browser placed in them;
 * Destroy starts with those two and ends with the frame. Saving, loading and exporting first ask
 * for a path, then work on the graph manager shared with the 3D view, and report a failure both in
 * the log and in a message box.
 */
#include "app/main_frame.h"

#include "app/frame_timer.h"
#include "engine/core/kr_log.h"
#include "graph/orbin_export.h"
#include "graph/orbin_mgr.h"
#include "platform/gtk_dialogs.h"
#include "platform/resources.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace {

struct StringEntry {
  uint32_t id;
  const char* text;
};

// A command's text is its status bar prompt, a newline and its toolbar tip: kFileSave gives "Save
// the active document" and "Save". Create uses the first part of text 128 as the window title.
const StringEntry kStrings[] = {
    {128, "Orbin\n\nOrbin\n\n\nOrbin.Document\nOrbin.Document"},
    {57344, "Orbin"},
    {57345, "Ready"},
    {59136, "EXT"},
    {59137, "CAP"},
    {59138, "NUM"},
    {59139, "SCRL"},
    {59140, "OVR"},
    {59141, "REC"},
    {orbin_id::kFileSave, "Save the active document\nSave"},
    {orbin_id::kFileLoad, "Load a graph file and merge it into the graph\nLoad"},
    {orbin_id::kFileExport, "Export the graph for other graph tools\nExport"},
    {orbin_id::kViewToolbar, "Show or hide the toolbar\nToggle ToolBar"},
    {orbin_id::kViewStatusBar, "Show or hide the status bar\nToggle StatusBar"},
    {orbin_id::kGoStartPage, "Open the start page\nStart Page"},
    {orbin_id::kGoBack, "Go back to the previous page\nBack"},
    {orbin_id::kGoForward, "Go forward to the next page\nForward"},
    {orbin_id::kStop, "Stop loading the page\nStop"},
    {orbin_id::kRefresh, "Load the page again\nRefresh"},
    {orbin_id::kAppAbout, "Display program information, version number and copyright\nAbout"},
};

// Menu 128.
const std::vector<gtkui::MenuItemDesc>& MainMenu() {
  using namespace orbin_id;
  // The last field is true for the two commands whose check marks Create sets and the Toggle
  // methods keep up to date.
  static const std::vector<gtkui::MenuItemDesc> menu = {
      {"File", "Save", kFileSave, false},
      {"File", "Load", kFileLoad, false},
      {"File", "Export...", kFileExport, false},
      {"&View", "&Toolbar", kViewToolbar, true},
      {"&View", "&Status Bar", kViewStatusBar, true},
      {"&View", "", 0, false},
      {"&View", "Go Start Page", kGoStartPage, false},
      {"&View", "Go Back", kGoBack, false},
      {"&View", "Go Forward", kGoForward, false},
      {"&View", "Stop", kStop, false},
      {"&View", "Refresh", kRefresh, false},
      {"&Help", "&About Orbin...", kAppAbout, false},
  };
  return menu;
}

// Toolbar 128: the commands and their cells of bitmap 130.
std::vector<gtkui::ToolButtonDesc> MainToolbar() {
  using namespace orbin_id;
  const uint32_t commands[] = {kFileSave,  kFileLoad, 0,        kGoBack,
                               kGoForward, kStop,     kRefresh, kGoStartPage};
  std::vector<gtkui::ToolButtonDesc> buttons;
  // The cell number advances only for real commands, so their order here must match the order of
  // the pictures in the bitmap: kFileSave gets cell 0, kFileLoad 1, the 0 entry none, kGoBack 2
  // and finally kGoStartPage 6.
  int32_t cell = 0;
  for (uint32_t command : commands) {
    if (command == 0)
      buttons.push_back({0, -1, ""});
    else
      buttons.push_back({command, cell++, CommandTip(command)});
  }
  return buttons;
}

// The part of a text before its first newline (or after it, for `second`).
std::string PartOf(const char* text, bool second) {
  std::string all = text ? text : "";
  size_t newline = all.find('\n');
  if (newline == std::string::npos) return second ? std::string() : all;
  // The second part ends at the next newline. Without one, find returns npos, the computed length
  // is still far larger than the text, and substr stops at its end.
  return second ? all.substr(newline + 1, all.find('\n', newline + 1) - newline - 1)
                : all.substr(0, newline);
}

// A typed file name without an extension gets the filter's.
std::string WithDefaultExtension(const std::string& path) {
  // "notes" becomes "notes.txt", while "notes.v2" counts as having an extension and stays as
  // typed.
  return std::filesystem::path(path).has_extension() ? path : path + ".txt";
}

} // namespace

const char* LoadString(uint32_t id) {
  for (const StringEntry& entry : kStrings)
    if (entry.id == id) return entry.text;
  // An unknown id gives an empty text rather than null, so callers can use the result unchecked.
  return "";
}

std::string CommandPrompt(uint32_t id) {
  return PartOf(LoadString(id), false);
}

std::string CommandTip(uint32_t id) {
  return PartOf(LoadString(id), true);
}

CMainFrame::CMainFrame() : findBox(TheOrbinMgr()) {}

CMainFrame::~CMainFrame() {
  Destroy();
}

// Fails without the frame, toolbar, panes or 3D view; the icon, find bar and browser may be
// missing. After a failure the parts already made stay until Destroy, which the destructor calls.
bool CMainFrame::Create() {
  using namespace orbin_id;
  if (!CreateFrame(PartOf(LoadString(kMainFrameResource), false), 1024, 720)) return false;
  const uint8_t* icon = nullptr;
  size_t iconSize = 0;
  if (FindResource(kResourceIcon, kMainFrameResource, &icon, &iconSize)) SetIcon(icon, iconSize);
  SetMenu(MainMenu());
  SetMenuChecked(kViewToolbar, true);
  SetMenuChecked(kViewStatusBar, true);
  // Of the accelerator table only Ctrl+S reaches a handler; the others would only take keys
  // from the browser and the address box. Ctrl+F opens the find box wherever the focus is.
  AddAccelerator('S', gtkui::kModControl, kFileSave);
  AddAccelerator('F', gtkui::kModControl, kEditFind);
  // These callbacks hold `this`, so the frame object must stay at its address while they can be
  // called.
  onCommand = [this](uint32_t id) { OnCommand(id); };
  onMenuSelect = [this](uint32_t id) { ShowPrompt(id); };

  // The toolbar with the 16-pixel cells of bitmap 130, its tips and flyby help.
  if (!toolBar.CreateBar()) return false;
  toolBar.SetButtons(MainToolbar());
  toolBar.SetImages(16, kToolbarBitmap, 0, 0);
  toolBar.onCommand = [this](uint32_t id) { OnCommand(id); };
  toolBar.onHover = [this](uint32_t id) { ShowPrompt(id); };
  AddToolBar(toolBar);
  CreateAddressBox("Address", 200);
  // Without a find bar the frame goes on, and OpenFind checks for it. Both callbacks end in
  // ShowFindStatus because a new text and a step can each change the "k of n" shown.
  if (findBar.CreateBar()) {
    AddFindBar(findBar);
    findBar.onChanged = [this](const std::string& text) {
      findBox.Search(text);
      ShowFindStatus();
    };
    findBar.onGo = [this](bool forward) {
      findBox.Go(forward);
      ShowFindStatus();
    };
  }

  SetIndicators({{LoadString(kIndicatorCaps), gtkui::LockKey::Caps},
                 {LoadString(kIndicatorNum), gtkui::LockKey::Num},
                 {LoadString(kIndicatorScroll), gtkui::LockKey::Scroll}});
  SetStatusText(LoadString(57345));

  // The panes: "3DView", and "Html" docked at its right (placement 1), which share the width
  // 0.8 / 0.2 by their first rectangles.
  panes = std::make_unique<CKRDockPaneMgr>();
  if (!panes->Init(ClientWidget())) {
    LogMessage(kLogError, "main frame: the panes cannot be made");
    return false;
  }
  // This pane has to be added first, as the next AddPane docks against it. The widths 400 and 100
  // give the shares 400/500 and 100/500.
  CKRDockPane* viewPane = panes->AddPane("3DView", CRect{0, 0, 400, 100});
  panes->AddPane("Html", CRect{0, 0, 100, 100}, kDockRight, viewPane);
  if (!view3D.CreateIn(panes->Widget())) {
    LogMessage(kLogError, "main frame: the 3D view cannot be made");
    return false;
  }
  panes->SetPaneWindow("3DView", view3D.Widget());
  // A browser that cannot be made is dropped and the window opens without it. browserView is then
  // null, which is why the browser commands and OpenTypedAddress test it.
  browserView = std::make_unique<COrbinView>(*this);
  if (!browserView->Create()) {
    LogMessage(kLogError, "main frame: the browser cannot be made");
    browserView.reset();
  } else {
    panes->SetPaneWindow("Html", browserView->Widget());
    browserView->OnInitialUpdate();
  }
  onAddressEnter = [this](const std::string& text) { OpenTypedAddress(text); };
  return true;
}

void CMainFrame::Destroy() {
  // The views' windows first: the panes' windows would take them down with them.
  browserView.reset();
  // The view is a member and outlives this call, so its window is destroyed explicitly. The
  // browser and panes are owned pointers, and resetting a null one does nothing, so this also
  // works after Create stopped halfway.
  view3D.DestroyWindow();
  panes.reset();
  DestroyFrame();
}

bool CMainFrame::DumpPanes(const std::string& path) {
  return panes && panes->Dump(path.c_str());
}

void CMainFrame::SetAddress(const char* text) {
  SetAddressText(text ? text : "");
}

void CMainFrame::ResetFrameTimer() {
  FrameTimer.Reset();
}

void CMainFrame::OpenTypedAddress(const std::string& typed) {
  size_t first = typed.find_first_not_of(" \t");
  size_t last = typed.find_last_not_of(" \t");
  // Blank input has no first character to start from and is ignored.
  if (!browserView || first == std::string::npos) return;
  std::string url = typed.substr(first, last - first + 1);
  if (url.find("://") == std::string::npos) url = "http://" + url;
  browserView->NavigateTo(0, url.c_str());
}

void CMainFrame::OnCommand(uint32_t id) {
  using namespace orbin_id;
  switch (id) {
  case kFileSave:
    OnSave();
    break;
  case kFileLoad:
    OnLoad();
    break;
  case kFileExport:
    OnExport();
    break;
  case kEditFind:
    OpenFind();
    break;
  case kViewToolbar:
    ToggleToolbar();
    break;
  case kViewStatusBar:
    ToggleStatusBar();
    break;
  case kAppAbout:
    if (onAbout) onAbout();
    break;
  case kGoStartPage:
    if (browserView) browserView->GoStartPage();
    break;
  case kGoBack:
    if (browserView) browserView->GoBack();
    break;
  case kGoForward:
    if (browserView) browserView->GoForward();
    break;
  case kStop:
    if (browserView) browserView->Stop();
    break;
  case kRefresh:
    if (browserView) browserView->Refresh();
    break;
  default:
    break;
  }
}

void CMainFrame::OnSave() {
  std::string path;
  if (!gtkui::ChooseFile(&Top(), true, "Save", "*.txt", &path)) return;
  const std::string named = WithDefaultExtension(path);
  // With an error code, exists does not throw. A path that cannot be examined counts as not
  // existing, and the save itself then reports what is wrong.
  std::error_code failure;
  // The chooser confirmed replacing the name typed, not the one with the extension added.
  if (named != path && std::filesystem::exists(named, failure) &&
      !gtkui::AskYesNo(&Top(), named + " already exists. Do you want to replace it?"))
    return;
  SaveGraphTo(named);
}

void CMainFrame::OnLoad() {
  std::string path;
  if (gtkui::ChooseFile(&Top(), false, "Load", "*.txt", &path)) LoadGraphFrom(path);
}

void CMainFrame::OnExport() {
  std::string path;
  if (!gtkui::ChooseFile(&Top(), true, "Export", {"*.graphml", "*.gexf", "*.dot"}, &path)) return;
  std::string named = path;
  // Any extension that was typed is kept, even an unknown one; ExportGraphTo rejects that with a
  // message.
  if (!std::filesystem::path(path).has_extension()) named += ".graphml";
  std::error_code failure;
  if (named != path && std::filesystem::exists(named, failure) &&
      !gtkui::AskYesNo(&Top(), named + " already exists. Do you want to replace it?"))
    return;
  ExportGraphTo(named);
}

void CMainFrame::OpenFind() {
  if (!findBar.IsCreated()) return;
  // Matches and status are refreshed before the bar opens, because the graph may have changed
  // since the last search.
  findBox.Open(findBar.Text());
  ShowFindStatus();
  findBar.Open();
}

void CMainFrame::ShowFindStatus() {
  findBar.SetStatus(findBox.Status(), findBox.Failed());
}

bool CMainFrame::ExportGraphTo(const std::string& path) {
  OrbinExportFormat format;
  std::string error;
  // The order of this chain matters: `format` has no value until the path's ending is recognised,
  // so ExportGraph runs only after that.
  if (!ExportFormatOfPath(path.c_str(), &format))
    error = "the name does not end in .graphml, .gexf or .dot";
  else if (ExportGraph(TheOrbinMgr(), path.c_str(), format, &error))
    return true;
  if (error.empty()) error = "cannot write " + path;
  // Passed through "%s" because the text can contain a path, and a percent sign in it must not be
  // read as a format.
  LogMessage(kLogError, "%s", error.c_str());
  gtkui::ShowMessage(&Top(), gtkui::MessageKind::Error,
                     "The graph could not be exported to " + path + ".", error);
  return false;
}

bool CMainFrame::SaveGraphTo(const std::string& path) {
  std::string error;
  if (TheOrbinMgr().SaveGraph(path.c_str(), &error)) {
    // Cleared on success, here and in LoadGraphFrom, so a text in lastFileError means that the
    // latest save or load failed.
    lastFileError.clear();
    return true;
  }
  lastFileError = error.empty() ? "cannot write " + path : error;
  LogMessage(kLogError, "%s", lastFileError.c_str());
  gtkui::ShowMessage(&Top(), gtkui::MessageKind::Error,
                     "The graph could not be saved to " + path + ".", lastFileError);
  return false;
}

bool CMainFrame::LoadGraphFrom(const std::string& path) {
  std::string error;
  OrbinMgr& graph = TheOrbinMgr();
  if (graph.LoadGraph(path.c_str(), &error)) {
    lastFileError.clear();
    graph.FrameGraph(); // the camera glides to show the whole graph, as after a drop
    return true;
  }
  lastFileError = error.empty() ? "cannot read " + path : error;
  LogMessage(kLogError, "%s", lastFileError.c_str());
  gtkui::ShowMessage(&Top(), gtkui::MessageKind::Error,
                     "The graph could not be loaded from " + path + ".", lastFileError);
  return false;
}

void CMainFrame::ToggleToolbar() {
  toolBar.Show(!toolBar.IsShown());
  // The check mark is taken from the bar's state after the change, not from the state that was
  // asked for.
  SetMenuChecked(orbin_id::kViewToolbar, toolBar.IsShown());
}

void CMainFrame::ToggleStatusBar() {
  ShowStatusBar(!IsStatusBarShown());
  SetMenuChecked(orbin_id::kViewStatusBar, IsStatusBarShown());
}

void CMainFrame::ShowPrompt(uint32_t id) {
  // Id 0 and commands without a text both end in an empty prompt, and the status bar then goes
  // back to "Ready".
  const std::string prompt = id ? CommandPrompt(id) : std::string();
  SetStatusText(prompt.empty() ? LoadString(57345) : prompt);
}
