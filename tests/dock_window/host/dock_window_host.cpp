// dock_window_host: the docking panes as the main frame has them, in a window of their own, for
// the dock window test. "3DView" hosts the real 3D view; "Html" a plain GTK widget painted green,
// standing in for the browser. Commands on stdin, one a line:
//   dump   the pane tree's lines, then "end"
//   state  "origin X Y frames F floating N", then "float X Y W H" for each floating window (its
//          client area on the screen), "view X Y W H" (the 3D view's area on the screen), then
//          "end"
// "ready" is printed once the 3D view has drawn its first frames; end of input closes the window.
#include "app/dock/dock_pane_mgr.h"
#include "app/kr3d_view.h"
#include "platform/gtk_app.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Host {
  CKRDockPaneMgr* panes = nullptr;
  CKR3DView* view = nullptr;
};

void Answer(Host& host, const std::string& command) {
  if (command == "dump") {
    const std::string text = host.panes->DumpText();
    std::string lines;
    for (char c : text)
      if (c != '\r') lines += c;
    std::fputs(lines.c_str(), stdout);
  } else if (command == "state") {
    PaneWindowSystem& windows = host.panes->Windows();
    const CPoint origin = windows.HostOrigin(host.panes->Host());
    std::printf("origin %d %d frames %lld floating %d\n", (int)origin.x, (int)origin.y,
                (long long)host.view->framesDrawn, (int)host.panes->floating.count);
    for (const CKRMiniWnd* mini : host.panes->floating) {
      const CPoint at = windows.HostOrigin(mini->host);
      std::printf("float %d %d %d %d\n", (int)at.x, (int)at.y, (int)mini->clientWidth,
                  (int)mini->clientHeight);
    }
    if (const CKRDockPane* pane = host.panes->FindPane("3DView")) {
      const CPoint at = windows.HostOrigin(pane->host);
      const CRect& c = pane->clientRect;
      std::printf("view %d %d %d %d\n", (int)(at.x + c.left), (int)(at.y + c.top), (int)c.Width(),
                  (int)c.Height());
    }
  }
  std::puts("end");
  std::fflush(stdout);
}

gboolean OnInput(GIOChannel* channel, GIOCondition, gpointer data) {
  gchar* line = nullptr;
  gsize length = 0;
  const GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
  if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
    gtkapp::Quit();
    return G_SOURCE_REMOVE;
  }
  std::string command(line ? line : "", length);
  g_free(line);
  while (!command.empty() && (command.back() == '\n' || command.back() == '\r')) command.pop_back();
  Answer(*static_cast<Host*>(data), command);
  return G_SOURCE_CONTINUE;
}

gboolean PaintGreen(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_source_rgb(cr, 0, 0.8, 0);
  cairo_paint(cr);
  return TRUE;
}

} // namespace

int main(int argc, char** argv) {
  if (!gtkapp::Init(&argc, &argv)) {
    std::fprintf(stderr, "dock_window_host: no display\n");
    return 1;
  }
  if (const char* name = gtkapp::DisplayName()) setenv("DISPLAY", name, 1);

  gtkapp::TopWindow top;
  top.Create("Dock test", 800, 520);
  CKRDockPaneMgr panes;
  panes.Init(top.Widget());
  CKRDockPane* viewPane = panes.AddPane("3DView", {0, 0, 400, 100});
  panes.AddPane("Html", {0, 0, 100, 100}, kDockRight, viewPane);

  CKR3DView view;
  if (!view.CreateIn(panes.Widget()) || !view.device) {
    std::fprintf(stderr, "dock_window_host: the 3D view cannot draw here\n");
    return 1;
  }
  panes.SetPaneWindow("3DView", view.Widget());
  GtkWidget* html = gtk_drawing_area_new();
  g_signal_connect(html, "draw", G_CALLBACK(PaintGreen), nullptr);
  gtk_widget_show(html);
  panes.SetPaneWindow("Html", html);

  bool ready = false;
  view.onFrame = [&] {
    if (ready || view.framesDrawn < 3) return;
    ready = true;
    std::puts("ready");
    std::fflush(stdout);
  };
  Host host{&panes, &view};
  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), OnInput, &host);

  top.Show();
  gtkapp::Run();

  g_io_channel_unref(in);
  view.DestroyWindow();
  gtk_widget_destroy(html);
  top.Destroy();
  return 0;
}
