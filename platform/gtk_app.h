// The program's connection to the window system: GTK 3 on the X11 backend, its main loop, and
// top-level windows. GDK_BACKEND is forced to x11 (on a Wayland desktop the program runs under
// XWayland), because the 3D view draws with GLX on a native X11 window.
// Everything here runs on the thread that called Init (the user-interface thread).
#pragma once

#include <cstdint>
#include <functional>

namespace gtkapp {

// Initialises GTK. False when no X display can be opened (or GTK was initialised already on
// another display). SIGINT and SIGTERM end the main loop like closing the window does, also while
// a modal dialog is open (it is answered as closed).
bool Init(int* argc, char*** argv);
bool IsInitialised();
// The X display GTK opened (its name, e.g. ":0").
const char* DisplayName();

// Runs the main loop until Quit. A Quit before Run makes Run return at once.
void Run();
void Quit();
// Handles the events that are waiting, without blocking. It does not return while a source is
// ready every time it looks (a 1 ms timer whose handler takes longer, as the 3D view's frame
// timer's does): a loop that must get control back uses PumpOnce.
void PumpPending();
// Runs `task` once from the main loop, after the events already waiting.
void CallSoon(std::function<void()> task);
// One pass of the main loop: handles what is ready now, without blocking. False when nothing was.
bool PumpOnce();

// Takes a widget (a GtkWidget) out of the container that holds it, if any, and puts it into
// `container` (a GtkContainer: a window or a pane's box), keeping it alive in between.
void MoveWidget(void* widget, void* container);

// Whether `widget` (a GtkWidget) has the keyboard focus of its window, and that window the
// desktop's.
bool HasKeyboardFocus(void* widget);

class TopWindow {
public:
  TopWindow() = default;
  TopWindow(const TopWindow&) = delete;
  TopWindow& operator=(const TopWindow&) = delete;
  ~TopWindow();

  // A top-level window of that title and client size, not shown yet.
  bool Create(const char* title, int32_t width, int32_t height);
  void Show();
  void Destroy();
  bool IsCreated() const { return widget != nullptr; }

  // Called when the user asks to close the window (its close button, the window manager). The
  // window stays until its owner destroys it. Without a handler the main loop is ended.
  std::function<void()> onClose;

  // The GtkWidget of the window, for the platform layer's own children.
  void* Widget() const { return widget; }

private:
  void* widget = nullptr;
};

} // namespace gtkapp
