// `orbin screen FILE.ui [GRAPH...]`: opens a screen file in the 3D view window with its widgets
// live, for people who write screens. The graph files given (without any: the sample graph of
// the source tree, when there is one) are drawn behind the widgets.
//
// Two conventions give a screen something to show: every list named "Nodes" lists the graph's
// nodes by name, and the commands entered in any console are echoed, as lines, into the memo
// named "Echo". The U key reads the screen file again (not while an edit field has the keys).
//
// Self-test hook (the window tests use it): ORBIN_TEST_REPORT_EVERY=N prints, after every N
// drawn frames, "widget NAME CLASS X Y W H" for each named window (in the window's client
// coordinates), "text NAME TEXT" for each named edit field (UTF-8; "text NAME (hidden)" for a
// password field), "list NAME COUNT SELECTED TEXT" for each named list (its item count, the
// selected index and that item's text), "memo NAME COUNT LAST" for each named memo (its line
// count and last line) and last "frame F nodes N links L screens S size WxH status TEXT".
#include "app/command_args.h"
#include "app/commands.h"
#include "app/kr3d_view.h"
#include "engine/core/kr_file.h"
#include "engine/core/kr_iface.h"
#include "engine/core/kr_reader.h"
#include "engine/ui/kr_uiconsole.h"
#include "engine/ui/kr_uiedit.h"
#include "engine/ui/kr_uilist.h"
#include "engine/ui/kr_uimemo.h"
#include "engine/ui/kr_uimgr.h"
#include "graph/orbin_mgr.h"
#include "graph/orbin_node.h"
#include "platform/codepage.h"
#include "platform/gtk_app.h"
#include "web/demo_site.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int32_t kWindowWidth = 800, kWindowHeight = 600;
constexpr float kNodeRowHeight = 18;

std::string Utf8(const char* text) {
  const size_t n = text ? std::strlen(text) : 0;
  std::string out(2 * n + 1, '\0');
  out.resize(Cp950ToUtf8(text ? text : "", n, out.data(), out.size()));
  return out;
}

// Windows of the tree, depth first.
template <typename Visit> void ForEachWindow(krUIWin* w, const Visit& visit) {
  if (!w) return;
  visit(w);
  for (int32_t i = 0; i < w->children.count; ++i) ForEachWindow(w->children[i], visit);
}

// Whether a headless load of the file makes any window: a file that makes none is no screen.
bool MakesWindows(const char* path) {
  krUIMgr check;
  check.Init();
  if (!LoadUI(path, &check)) return false;
  for (krUIWin* child : check.root->children)
    if (child != check.hint) return true;
  return false;
}

struct ScreenSession {
  CKR3DView* view = nullptr;
  long reportEvery = 0;

  krUIMgr* Ui() const { return view->uiMgr.get(); }

  static void Echo(void* self, krUIWin* window, int32_t) {
    auto* session = static_cast<ScreenSession*>(self);
    auto* console = dynamic_cast<krUIConsole*>(window);
    krUIMgr* ui = session->Ui();
    auto* memo = ui ? dynamic_cast<krUIMemo*>(ui->FindByName("Echo")) : nullptr;
    if (console && memo) memo->AddLine(console->commandEdit->GetText());
  }

  void FillNodeLists() {
    krUIMgr* ui = Ui();
    if (!ui) return;
    OrbinMgr& graph = TheOrbinMgr();
    ForEachWindow(ui->root, [&](krUIWin* w) {
      auto* list = dynamic_cast<krUIList*>(w);
      if (!list || !list->HasName() || !krSameWord(list->name.text, "Nodes")) return;
      list->ClearItems();
      for (int32_t i = 0; i < graph.nodes.count; ++i) {
        auto* item = new krUIPanel(ui);
        item->drawFlags &= uint8_t(~kPanelDrawClient);
        item->SetRectWH(0, 0, list->itemWidth, kNodeRowHeight);
        item->SetTextColors(list->textColors);
        item->SetTextAlign(kAlignLeft, kAlignCenter);
        const OrbinNode* node = graph.nodes[i];
        item->SetText(node->info.length > 0 ? node->info.GetText() : node->name.GetText());
        list->AddItem(item);
      }
    });
  }

  // Gives the screen just loaded its conventions.
  void Wire() {
    krUIMgr* ui = Ui();
    if (!ui) return;
    ForEachWindow(ui->root, [this](krUIWin* w) {
      if (auto* console = dynamic_cast<krUIConsole*>(w)) console->onCommand.Bind(this, &Echo);
    });
    FillNodeLists();
  }

  void Report() {
    if (reportEvery <= 0 || view->framesDrawn % reportEvery != 0) return;
    if (krUIMgr* ui = Ui()) {
      ForEachWindow(ui->root, [](krUIWin* w) {
        if (!w->HasName() || !w->IsShown()) return;
        const KRRECTF& r = w->rect;
        std::printf("widget %s %s %d %d %d %d\n", w->name.text, w->GetClassName(), (int)r.left,
                    (int)r.top, (int)(r.right - r.left), (int)(r.bottom - r.top));
        if (auto* edit = dynamic_cast<krUIEdit*>(w)) {
          // A password field's text never leaves the field.
          if (edit->pwChar)
            std::printf("text %s (hidden)\n", w->name.text);
          else
            std::printf("text %s %s\n", w->name.text, Utf8(edit->GetText()).c_str());
        }
        if (auto* list = dynamic_cast<krUIList*>(w)) {
          auto* selected = dynamic_cast<krUIPanel*>(list->GetSelected());
          std::printf("list %s %d %d %s\n", w->name.text, (int)list->GetCount(),
                      (int)list->selIndex, Utf8(selected ? selected->GetText() : "").c_str());
        }
        if (auto* memo = dynamic_cast<krUIMemo*>(w)) {
          const char* last =
              memo->lines.count ? memo->lines[memo->lines.count - 1]->text.GetText() : "";
          std::printf("memo %s %d %s\n", w->name.text, (int)memo->lines.count, Utf8(last).c_str());
        }
      });
    }
    OrbinMgr& graph = TheOrbinMgr();
    std::printf("frame %lld nodes %d links %d screens %d size %dx%d status %s\n",
                (long long)view->framesDrawn, (int)graph.nodes.count, (int)graph.links.count,
                (int)view->screenLoads, (int)view->viewWidth, (int)view->viewHeight,
                view->statusText.GetText());
    std::fflush(stdout);
  }
};

// The sample graph of the source tree, when it is there.
std::string SampleGraph() {
  std::error_code failure;
  const std::filesystem::path sample = DemoSiteFolder().parent_path() / "samples" / "circle.txt";
  return std::filesystem::is_regular_file(sample, failure) ? sample.string() : std::string();
}

} // namespace

int RunScreenCommand(int argc, char** argv) {
  std::vector<const char*> files;
  const CommandSpec spec = {
      "screen",
      "Opens the .ui screen file in the 3D view window with its widgets live, over the\n"
      "graph of the graph files given (without any, the sample graph when the source\n"
      "tree is there). Lists named \"Nodes\" list the graph's nodes; commands entered in\n"
      "a console are echoed into the memo named \"Echo\".",
      {},
      {"FILE", "screen file", 1, kAnyCount, &files},
      "orbin screen FILE.ui [GRAPH...]"};
  if (int status; !ParseCommandArgs(spec, argc, argv, &status)) return status;
  const std::string screen = files[0];
  std::vector<std::string> graphs(files.begin() + 1, files.end());

  // The file is checked before any window opens: a bad one is said plainly, on any display.
  std::error_code failure;
  krFile probe;
  if (!std::filesystem::is_regular_file(screen, failure) || !probe.Open(screen.c_str())) {
    std::fprintf(stderr, "orbin screen: cannot read %s\n", screen.c_str());
    return kExitFileError;
  }
  if (!MakesWindows(screen.c_str())) {
    std::fprintf(stderr, "orbin screen: %s makes no window: it is not a screen file\n",
                 screen.c_str());
    return kExitFileError;
  }
  if (graphs.empty()) {
    const std::string sample = SampleGraph();
    if (!sample.empty()) graphs.push_back(sample);
  }

  if (!gtkapp::Init(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "orbin: cannot open the X display %s\n",
                 display ? display : "(DISPLAY is not set)");
    return kExitFileError;
  }
  if (const char* name = gtkapp::DisplayName()) setenv("DISPLAY", name, 1);

  // Pictures named by the screen are found next to it too.
  GetIFace().path.AddDirOf(std::filesystem::absolute(screen, failure).string().c_str());

  gtkapp::TopWindow top;
  const std::string title = "Orbin screen - " + screen;
  CKR3DView view;
  ScreenSession session;
  session.view = &view;
  if (const char* every = std::getenv("ORBIN_TEST_REPORT_EVERY"))
    session.reportEvery = std::atol(every);
  view.screenFile = screen.c_str();
  view.onScreenLoaded = [&session] { session.Wire(); };
  if (session.reportEvery > 0) view.onFrame = [&session] { session.Report(); };
  if (!top.Create(title.c_str(), kWindowWidth, kWindowHeight) || !view.Create(top)) {
    std::fprintf(stderr, "orbin screen: cannot make the window\n");
    return kExitFileError;
  }
  if (!view.device) {
    std::fprintf(stderr, "orbin screen: the 3D view cannot draw on this display\n");
    view.DestroyWindow();
    return kExitFileError;
  }

  OrbinMgr& graph = TheOrbinMgr();
  for (const std::string& file : graphs) {
    std::string error;
    if (!graph.LoadGraph(file.c_str(), &error)) std::fprintf(stderr, "orbin: %s\n", error.c_str());
  }
  if (!graphs.empty()) graph.FrameGraph();
  session.FillNodeLists();

  top.Show();
  gtkapp::Run();
  const long long frames = (long long)view.framesDrawn;
  view.DestroyWindow();
  top.Destroy();
  if (session.reportEvery > 0) std::printf("closed after %lld frames\n", frames);
  return kExitOk;
}
