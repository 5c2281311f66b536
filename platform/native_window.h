// NativeChildWindow: a child window inside a top-level window that has an X11 window of its own
// (for a GLX context) and speaks the engine's window-message vocabulary (win_msg.h). A class
// derives from it and overrides WindowProc, which receives:
//   - the mouse, keyboard, wheel, focus and size input as Win32 messages (gdk_translate.h);
//   - kShowWindow (wParam 1 shown, 0 hidden) when it is mapped, unmapped or its top-level window
//     is minimised or restored;
//   - kTimer (wParam the timer's id) for each timer started with SetTimer;
//   - kChar for text an input method commits (see the input method below);
//   - kDropFiles (wParam a const DroppedFiles*, valid during the call) for local files dropped on
//     it from a file manager, once AcceptFiles is on;
//   - kDestroy once, while the X11 window still exists (so a GL context can be released first).
//   - kNativeWindowLost (wParam the X11 window) when the widget is moved to another container
//     (MoveWidget, platform/widget_move.h): GTK is about to destroy the X11 window; then
//     kNativeWindowChanged (wParam the new X11 window) once it has been made anew in the new
//     place. A GL context follows the window from the one to the other.
// The X11 window's visual is one that GLX can draw on with the depth and stencil bits asked for.
// User-interface thread only.
#pragma once

#include "platform/gtk_app.h"
#include "platform/win_msg.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct DroppedFiles {
  std::vector<std::string> paths; // absolute local paths, in the order of the drop
};

class NativeChildWindow {
public:
  NativeChildWindow();
  NativeChildWindow(const NativeChildWindow&) = delete;
  NativeChildWindow& operator=(const NativeChildWindow&) = delete;
  virtual ~NativeChildWindow();

  // Makes the window as the only child of `parent`, filling it. False when GTK is not
  // initialised or the window cannot be made native.
  bool CreateChild(gtkapp::TopWindow& parent, int32_t depthBits, int32_t stencilBits);
  // Makes the window as a child of the platform container `parentWidget` (a pane window, which
  // places it), which must be inside a top-level window already.
  bool CreateChildIn(void* parentWidget, int32_t depthBits, int32_t stencilBits);
  // Delivers kDestroy (once), stops every timer and destroys the window.
  void DestroyWindow();
  bool IsCreated() const;

  // The X11 window (an XID), 0 before CreateChild and while a move has taken it.
  uint64_t XWindowId() const;
  // The platform widget (GtkWidget), for the containers that place it; none before CreateChild.
  void* Widget() const;
  // The client size in device pixels.
  void GetClientSize(int32_t* width, int32_t* height) const;
  // Where the window's top-left corner is in its top-level window's client area, in device
  // pixels. False when it is not laid out.
  bool GetPositionInTop(int32_t* x, int32_t* y) const;

  // Starts (or restarts) a timer of the window: kTimer with wParam `id` about every `periodMs`
  // milliseconds, at a priority below the window system's own drawing and input, so that a
  // short period never starves them.
  bool SetTimer(uint32_t id, uint32_t periodMs);
  void KillTimer(uint32_t id);
  bool HasTimer(uint32_t id) const;

  // Whether dropped files are taken.
  void AcceptFiles(bool accept);
  // Takes the keyboard focus.
  void SetFocus();
  bool HasFocus() const;

  // ---- Input method ----
  // The window has an input-method context (GTK's, the desktop's input method). Text it commits
  // reaches WindowProc as character messages, one per code-page byte, characters the code page
  // lacks as its default character. A key the input method keeps for a composition gives no
  // messages; a key it types at once gives its key message and then the text it typed.
  bool IsInputMethodOpen() const;
  // Where the input method shows its composition: a point of the client area, in device pixels.
  void SetCompositionPoint(int32_t x, int32_t y);
  // The GtkIMContext (none before CreateChild), for tests that commit text as an input method.
  void* InputMethodContext() const;

  // The drop path: what a file manager's drop of a "text/uri-list" hands to the window. The
  // local files of the list (uri_list.h) are delivered as one kDropFiles message; nothing is
  // delivered when there are none or files are not accepted.
  void DeliverUriList(const char* text, size_t length);

  // One message to the window, as the window system's events are delivered.
  win::LParam SendMessage(uint32_t message, win::WParam wParam, win::LParam lParam);

protected:
  virtual win::LParam WindowProc(uint32_t message, win::WParam wParam, win::LParam lParam) = 0;

private:
  struct Impl;
  friend struct Impl;
  std::unique_ptr<Impl> impl;
};
