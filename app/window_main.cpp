// `orbin [FILE...]`: the program's window. Until the main frame exists, the window holds just the
// 3D view; the graph files given are loaded into it.
//
// Self-test hooks, read from the environment (the window tests use them; nothing else should):
//   ORBIN_TEST_REPORT_EVERY=N  after every N drawn frames, one line on stdout:
//                              "frame F fps P nodes N links L screens S size WxH status TEXT"
//   ORBIN_TEST_DROP=FILE       at the first report, FILE's bytes are dropped on the view as a
//                              "text/uri-list", through the same path a file manager's drop takes
#include "app/commands.h"
#include "app/kr3d_view.h"
#include "engine/core/kr_file.h"
#include "graph/orbin_mgr.h"
#include "platform/gtk_app.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct SelfTest {
  long every = 0;
  std::string dropFile;
  bool dropped = false;

  void Report(CKR3DView& view) {
    if (every <= 0 || view.framesDrawn % every != 0) return;
    OrbinMgr& graph = TheOrbinMgr();
    std::printf("frame %lld nodes %d links %d screens %d size %dx%d status %s\n",
                (long long)view.framesDrawn, (int)graph.nodes.count, (int)graph.links.count,
                (int)view.screenLoads, (int)view.viewWidth, (int)view.viewHeight,
                view.statusText.GetText());
    std::fflush(stdout);
    if (dropFile.empty() || dropped) return;
    dropped = true;
    std::ifstream in(dropFile, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    view.DeliverUriList(bytes.data(), bytes.size());
  }
};

} // namespace

int RunWindow(int argc, char** argv, int fileCount, char** files) {
  if (!gtkapp::Init(&argc, &argv)) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "orbin: cannot open the X display %s\n",
                 display ? display : "(DISPLAY is not set)");
    return kExitFileError;
  }
  // The GL context opens its own connection: to the display GTK opened.
  if (const char* name = gtkapp::DisplayName()) setenv("DISPLAY", name, 1);

  gtkapp::TopWindow top;
  if (!top.Create("Orbin", 1024, 720)) {
    std::fprintf(stderr, "orbin: cannot make the window\n");
    return kExitFileError;
  }
  CKR3DView view;
  if (!view.Create(top) || !view.device) {
    std::fprintf(stderr, "orbin: the 3D view cannot draw on this display\n");
    view.DestroyWindow();
    top.Destroy();
    return kExitFileError;
  }

  SelfTest test;
  if (const char* every = std::getenv("ORBIN_TEST_REPORT_EVERY")) test.every = std::atol(every);
  if (const char* drop = std::getenv("ORBIN_TEST_DROP")) test.dropFile = drop;
  if (test.every > 0) view.onFrame = [&test, &view] { test.Report(view); };

  OrbinMgr& graph = TheOrbinMgr();
  for (int i = 0; i < fileCount; ++i) {
    std::string error;
    if (!graph.LoadGraph(files[i], &error)) {
      std::fprintf(stderr, "orbin: %s\n", error.c_str());
    }
  }
  if (fileCount > 0) graph.FrameGraph();

  top.Show();
  gtkapp::Run();

  const long long frames = (long long)view.framesDrawn;
  view.DestroyWindow();
  top.Destroy();
  if (test.every > 0) std::printf("closed after %lld frames\n", frames);
  return kExitOk;
}
