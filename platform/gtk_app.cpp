/*
 * Opens GTK on the X11 backend, runs its main loop and wraps top-level windows. Init has to
 * succeed first: until then Run, the pumps and TopWindow::Create return without doing anything. A
 * signal, or a window close without an onClose handler, ends in Quit, and a flag carries a quit
 * that comes outside the main loop over to the next Run. A TopWindow gives GTK's signals its own
 * address and that of its widget field, so it must stay in place while its window exists.
 */
#include "platform/gtk_app.h"

#include "platform/widget_move.h"

#include <csignal>
#include <cstdlib>
#include <glib-unix.h>
#include <gtk/gtk.h>

namespace gtkapp {

namespace {

bool initialised = false;
bool quitRequested = false;

// GLib calls this from the main loop, not inside the signal itself, so GTK calls are allowed here.
// G_SOURCE_CONTINUE keeps it installed for a second signal.
gboolean OnSignal(gpointer) {
  Quit();
  // A modal dialog runs a loop of its own, which the quit does not end: it is answered as if
  // closed, so that its caller returns (a cancelled file chooser, a dismissed message) and the
  // main loop can end.
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next)
    if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
      gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_DELETE_EVENT);
  g_list_free(windows);
  return G_SOURCE_CONTINUE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* window = static_cast<TopWindow*>(data);
  if (window->onClose)
    window->onClose();
  else
    Quit();
  return TRUE; // the owner destroys the window
}

void OnDestroyed(GtkWidget*, gpointer data) {
  // GTK destroyed the window itself (at exit): forget it.
  *static_cast<void**>(data) = nullptr;
}

} // namespace

bool Init(int* argc, char*** argv) {
  if (initialised) return true;
  // Has to precede gtk_init_check, which opens the display; the 1 overwrites a value already in
  // the environment.
  setenv("GDK_BACKEND", "x11", 1);
  // The window class the desktop matches to the program's launcher ("Orbin").
  if (!g_get_prgname()) g_set_prgname("orbin");
  if (!gtk_init_check(argc, argv)) return false;
  initialised = true;
  g_unix_signal_add(SIGINT, OnSignal, nullptr);
  g_unix_signal_add(SIGTERM, OnSignal, nullptr);
  return true;
}

bool IsInitialised() {
  return initialised;
}

const char* DisplayName() {
  GdkDisplay* display = initialised ? gdk_display_get_default() : nullptr;
  return display ? gdk_display_get_name(display) : nullptr;
}

void Run() {
  if (!initialised) return;
  if (!quitRequested) gtk_main();
  quitRequested = false;
}

// The level counts gtk_main loops. With only a gtk_dialog_run loop running it is 0, so the flag is
// set instead.
void Quit() {
  if (gtk_main_level() > 0)
    gtk_main_quit();
  else
    quitRequested = true;
}

void PumpPending() {
  if (!initialised) return;
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

void CallSoon(std::function<void()> task) {
  // The heap copy outlives this call; the destroy notifier deletes it when the source is removed
  // after its single run.
  auto* held = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool PumpOnce() {
  return initialised && g_main_context_iteration(nullptr, FALSE);
}

void MoveWidget(void* widget, void* container) {
  if (!widget || !container) return;
  ::MoveWidget(
      GTK_WIDGET(widget), GTK_WIDGET(container),
      [](GtkWidget* parent, GtkWidget* child, void*) {
        gtk_container_add(GTK_CONTAINER(parent), child);
      },
      nullptr);
}

bool HasKeyboardFocus(void* widget) {
  return widget && GTK_IS_WIDGET(widget) && gtk_widget_has_focus(GTK_WIDGET(widget));
}

TopWindow::~TopWindow() {
  Destroy();
}

bool TopWindow::Create(const char* title, int32_t width, int32_t height) {
  if (!initialised || widget) return false;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title ? title : "");
  gtk_window_set_default_size(GTK_WINDOW(window), width > 0 ? width : 640,
                              height > 0 ? height : 480);
  g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(window, "destroy", G_CALLBACK(OnDestroyed), &widget);
  widget = window;
  return true;
}

void TopWindow::Show() {
  if (widget) gtk_widget_show_all(GTK_WIDGET(widget));
}

void TopWindow::Destroy() {
  if (!widget) return;
  GtkWidget* window = GTK_WIDGET(widget);
  // Both handlers go first, each found by the data pointer it was connected with, so that
  // gtk_widget_destroy below does not call OnDestroyed.
  g_signal_handlers_disconnect_by_data(window, this);
  g_signal_handlers_disconnect_by_data(window, &widget);
  widget = nullptr;
  gtk_widget_destroy(window);
}

} // namespace gtkapp
