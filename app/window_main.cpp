// `orbin [OPTIONS] [FILE...]`: the program's window, with the graph files given loaded into it.
// Options: the site settings (--social-root, --library-root, --start-page) and
// --dump-panes FILE, which writes the pane tree to FILE when the window closes.
//
// Self-test hooks, read from the environment (the window tests use them; nothing else should):
//   ORBIN_TEST_REPORT_EVERY=N  after every N drawn frames, these lines on stdout:
//                              "window view X Y toolbar T statusbar S locks L|L|L address A"
//                              (the view's top-left corner in the window; each lock indicator's
//                              text, "-" while off)
//                              "frame F nodes N links L screens S size WxH status TEXT"
//                              and, once, "button ID X Y W H" for each toolbar button (in the
//                              window's client coordinates)
//                              "browser completed C scraped S loading L back B url U" (the
//                              browser's counts, whether it loads and can go back, its address)
//                              "message TEXT" (the status bar's message pane)
//                              "pane NAME L T R B" for each docked pane's caption and
//                              "splitter L T R B" for each splitter bar, on the screen
//                              "camera target X Y Z goal X Y Z distance D" (where the camera
//                              looks, where it glides to, and its orbit's distance)
//                              "selected X Y Z NAME" (the selected node's position and name,
//                              UTF-8; "selected none" without one)
//                              "graph spread S effects E" (the nodes' mean distance from their
//                              centre, and how many burst effects run)
//                              "find open O keys K status S" and "find text T" (the find box:
//                              shown, its match count and text; K is where the keyboard focus
//                              is: find, view, browser, address or other)
//   ORBIN_TEST_TRACK=TEXT      with each report, "track X Y W H LINK": the label box, in the
//                              window's client coordinates, of the first node whose link contains
//                              TEXT, is not the page shown and whose label is wholly inside the
//                              view ("track none" while there is none)
//   ORBIN_TEST_ABOUT=1         at the first report the about box opens; while it is open each
//                              report adds "about link X Y W H" (the link's place on the screen)
//   ORBIN_TEST_DROP=FILE       at the first report, FILE's bytes are dropped on the view as a
//                              "text/uri-list", through the same path a file manager's drop takes
//   ORBIN_TEST_SAVE=FILE       at the first report, the graph is saved to FILE as Save does
//                              after its file dialog
// A failed Save or Load is also reported on stdout ("file error TEXT").
#include "app/command_args.h"
#include "app/commands.h"
#include "app/kr_button.h"
#include "app/main_frame.h"
#include "app/orbin_app.h"
#include "app/site_options.h"
#include "engine/core/kr_file.h"
#include "graph/orbin_mgr.h"
#include "graph/orbin_node.h"
#include "platform/codepage.h"
#include "platform/gtk_app.h"
#include "web/site_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct SelfTest {
  long every = 0;
  std::string dropFile;
  bool dropped = false;
  bool buttonsReported = false;
  std::string lastFileError;
  std::string saveFile;
  std::string track;
  bool openAbout = false;
  COrbinApp* app = nullptr;

  void ReportTrack(CMainFrame& frame, int32_t viewX, int32_t viewY) {
    OrbinMgr& graph = TheOrbinMgr();
    const std::string shown = frame.browserView ? frame.browserView->Browser().Url() : "";
    const CKR3DView& view = frame.view3D;
    for (int32_t i = 0; i < graph.nodes.count; ++i) {
      OrbinNode* node = graph.nodes[i];
      const char* link = node->hyperLink.GetText();
      const KRRECTF& box = node->screenRect;
      // Away from the edges: the left one slides the panel in.
      if (!std::strstr(link, track.c_str()) || shown == link || box.left < 40 || box.top < 24 ||
          box.right > view.viewWidth - 4 || box.bottom > view.viewHeight - 4)
        continue;
      std::printf("track %d %d %d %d %s\n", (int)(viewX + box.left), (int)(viewY + box.top),
                  (int)(box.right - box.left), (int)(box.bottom - box.top), link);
      return;
    }
    std::printf("track none\n");
  }

  void Report(CMainFrame& frame) {
    CKR3DView& view = frame.view3D;
    if (every <= 0 || view.framesDrawn % every != 0) return;
    OrbinMgr& graph = TheOrbinMgr();
    std::string locks; // the texts shown, "-" for a lock that is off
    for (const std::string& text : frame.IndicatorTexts())
      locks += (locks.empty() ? "" : "|") + (text.empty() ? std::string("-") : text);
    if (COrbinView* browser = frame.browserView.get())
      std::printf("browser completed %d scraped %d loading %d back %d url %s\n",
                  (int)browser->DocumentsCompleted(), (int)browser->DocumentsScraped(),
                  browser->IsLoading(), browser->CanGoBack(), browser->Browser().Url().c_str());
    int32_t viewX = -1, viewY = -1;
    view.GetPositionInTop(&viewX, &viewY);
    std::printf("window view %d %d toolbar %d statusbar %d locks %s address %s\n", (int)viewX,
                (int)viewY, frame.toolBar.IsShown(), frame.IsStatusBarShown(), locks.c_str(),
                frame.AddressText().c_str());
    std::printf("message %s\n", frame.StatusText().c_str());
    if (frame.panes) ReportPanes(*frame.panes);
    ReportFind(frame);
    const krCamera& camera = graph.camera;
    std::printf("camera target %.3f %.3f %.3f goal %.3f %.3f %.3f distance %.3f\n", camera.target.x,
                camera.target.y, camera.target.z, camera.goalTarget.x, camera.goalTarget.y,
                camera.goalTarget.z, camera.orbit.z);
    if (!track.empty()) ReportTrack(frame, viewX, viewY);
    ReportSpread(graph);
    int32_t lx, ly, lw, lh;
    if (app && app->aboutLink && app->aboutLink->ScreenRect(&lx, &ly, &lw, &lh))
      std::printf("about link %d %d %d %d\n", (int)lx, (int)ly, (int)lw, (int)lh);
    if (!buttonsReported) ReportButtons(frame);
    if (frame.lastFileError != lastFileError) {
      lastFileError = frame.lastFileError;
      if (!lastFileError.empty()) std::printf("file error %s\n", lastFileError.c_str());
    }
    std::printf("frame %lld nodes %d links %d screens %d size %dx%d status %s\n",
                (long long)view.framesDrawn, (int)graph.nodes.count, (int)graph.links.count,
                (int)view.screenLoads, (int)view.viewWidth, (int)view.viewHeight,
                view.statusText.GetText());
    std::fflush(stdout);
    if (openAbout) {
      openAbout = false;
      gtkapp::CallSoon([this] { app->OnAppAbout(); }); // modal: not inside the frame
    }
    if (!saveFile.empty()) {
      // Not inside the frame: a failure's message box runs a main loop of its own.
      gtkapp::CallSoon([&frame, path = saveFile] { frame.SaveGraphTo(path); });
      saveFile.clear();
    }
    if (dropFile.empty() || dropped) return;
    dropped = true;
    std::ifstream in(dropFile, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    view.DeliverUriList(bytes.data(), bytes.size());
  }

  void ReportSpread(OrbinMgr& graph) {
    KRVEC3 centre;
    for (const OrbinNode* node : graph.nodes) centre += node->pos;
    if (graph.nodes.count > 0) centre *= 1.0f / (float)graph.nodes.count;
    double spread = 0;
    for (const OrbinNode* node : graph.nodes) spread += Vec3Length(node->pos - centre);
    if (graph.nodes.count > 0) spread /= graph.nodes.count;
    std::printf("graph spread %.3f effects %d\n", spread, (int)graph.particles.count);
  }

  void ReportFind(CMainFrame& frame) {
    if (const OrbinNode* node = TheOrbinMgr().selected) {
      const KRSTR& name = node->name;
      std::string utf8(2 * (size_t)name.length, '\0');
      utf8.resize(Cp950ToUtf8(name.GetText(), (size_t)name.length, utf8.data(), utf8.size()));
      std::printf("selected %.3f %.3f %.3f %s\n", node->pos.x, node->pos.y, node->pos.z,
                  utf8.c_str());
    } else {
      std::printf("selected none\n");
    }
    const char* keys = frame.findBar.HasFocus()  ? "find"
                       : frame.view3D.HasFocus() ? "view"
                       : frame.browserView && gtkapp::HasKeyboardFocus(frame.browserView->Widget())
                           ? "browser"
                       : frame.AddressHasFocus() ? "address"
                                                 : "other";
    std::printf("find open %d keys %s status %s\n", frame.findBar.IsOpen(), keys,
                frame.findBar.StatusText().c_str());
    std::printf("find text %s\n", frame.findBar.Text().c_str());
  }

  // Each docked leaf's caption and each splitter bar of the docked tree, on the screen.
  void ReportPanes(CKRDockPaneMgr& panes) {
    if (!panes.root) return;
    const CPoint origin = panes.Windows().HostOrigin(panes.Host());
    auto print = [&origin](const char* what, const CRect& r) {
      std::printf("%s %d %d %d %d\n", what, (int)(origin.x + r.left), (int)(origin.y + r.top),
                  (int)(origin.x + r.right), (int)(origin.y + r.bottom));
    };
    std::vector<const CKRDockPane*> walk{panes.root};
    while (!walk.empty()) {
      const CKRDockPane* pane = walk.back();
      walk.pop_back();
      if (!pane->IsContainer()) {
        print(("pane " + std::string(pane->name.GetText())).c_str(), pane->captionRect);
        continue;
      }
      for (const CKRSplitter* bar : pane->splitters) print("splitter", bar->rect);
      for (const CKRDockPane* child : pane->children) walk.push_back(child);
    }
  }

  void ReportButtons(CMainFrame& frame) {
    using namespace orbin_id;
    for (uint32_t id : {kFileSave, kFileLoad, kGoBack, kGoForward, kStop, kRefresh, kGoStartPage}) {
      int32_t x, y, w, h;
      if (!frame.toolBar.ButtonRect(id, &x, &y, &w, &h)) return; // not laid out yet
      std::printf("button %u %d %d %d %d\n", (unsigned)id, (int)x, (int)y, (int)w, (int)h);
    }
    buttonsReported = true;
  }
};

// The window's options and graph files; the site options go to `sites`.
CommandSpec WindowSpec(SiteSettings* sites, std::vector<const char*>* files,
                       const char** dumpPanes) {
  std::vector<CommandOption> options = {{"--dump-panes", nullptr, Text(dumpPanes), "FILE",
                                         "write the pane tree to FILE when the window closes", 0,
                                         "a file name"}};
  for (CommandOption& option : SiteOptions(sites)) options.push_back(std::move(option));
  return {"",
          "Opens the Orbin window with the graph files given.",
          std::move(options),
          {"FILE", "graph file", 0, kAnyCount, files}};
}

} // namespace

std::string WindowOptionLines() {
  SiteSettings sites;
  std::vector<const char*> files;
  const char* dumpPanes = nullptr;
  return OptionLines(WindowSpec(&sites, &files, &dumpPanes).options);
}

int RunWindow(int argc, char** argv) {
  std::vector<const char*> files;
  const char* dumpOption = nullptr;
  const CommandSpec spec = WindowSpec(&TheSiteSettings(), &files, &dumpOption);
  if (int status; !ParseCommandArgs(spec, argc, argv, &status)) return status;
  const std::string dumpPanes = dumpOption ? dumpOption : "";
  std::string error;

  if (!gtkapp::Init(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "orbin: cannot open the X display %s\n",
                 display ? display : "(DISPLAY is not set)");
    return kExitFileError;
  }
  // The GL context opens its own connection: to the display GTK opened.
  if (const char* name = gtkapp::DisplayName()) setenv("DISPLAY", name, 1);

  COrbinApp app;
  if (!app.InitInstance()) {
    std::fprintf(stderr, "orbin: cannot make the window\n");
    return kExitFileError;
  }
  CMainFrame& frame = *app.mainFrame;
  if (!frame.view3D.device) {
    std::fprintf(stderr, "orbin: the 3D view cannot draw on this display\n");
    app.ExitInstance();
    return kExitFileError;
  }

  SelfTest test;
  if (const char* every = std::getenv("ORBIN_TEST_REPORT_EVERY")) test.every = std::atol(every);
  if (const char* drop = std::getenv("ORBIN_TEST_DROP")) test.dropFile = drop;
  if (const char* save = std::getenv("ORBIN_TEST_SAVE")) test.saveFile = save;
  if (const char* track = std::getenv("ORBIN_TEST_TRACK")) test.track = track;
  if (const char* about = std::getenv("ORBIN_TEST_ABOUT"))
    test.openAbout = std::strcmp(about, "1") == 0;
  test.app = &app;
  if (test.every > 0) frame.view3D.onFrame = [&test, &frame] { test.Report(frame); };

  OrbinMgr& graph = TheOrbinMgr();
  for (const char* file : files) {
    if (!graph.LoadGraph(file, &error)) std::fprintf(stderr, "orbin: %s\n", error.c_str());
  }
  if (!files.empty()) graph.FrameGraph();

  app.Run();

  const long long frames = (long long)frame.view3D.framesDrawn;
  int status = kExitOk;
  if (!dumpPanes.empty() && !frame.DumpPanes(dumpPanes)) {
    std::fprintf(stderr, "orbin: the pane tree cannot be written to %s\n", dumpPanes.c_str());
    status = kExitFileError;
  }
  app.ExitInstance();
  if (test.every > 0) std::printf("closed after %lld frames\n", frames);
  return status;
}
