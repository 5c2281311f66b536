// OpenGL contexts for the render device. Both kinds are desktop OpenGL in the compatibility
// profile, so the fixed-function pipeline is there:
//   - headless: EGL on Mesa's surfaceless platform with a pbuffer as the drawable; no X server is
//     needed. Tests and the command line render with it.
//   - window: GLX on a native X11 window (the 3D view's child window).
// A context that some other code made current on this thread can also be borrowed: the wrapper
// swaps and sets the swap interval on it but never destroys it.
//
// Failures are reported as text in *error, beginning with the step that failed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace gl {

struct ContextConfig {
  int32_t colorBits = 0; // bits of red + green + blue; 0 is the driver's choice (8 per channel)
  int32_t alphaBits = 8;
  int32_t depthBits = 24;
  int32_t stencilBits = 8;
};

enum class ContextKind : uint8_t { Headless, Window, Borrowed };

// The steps of making a context, in order; each failure's text starts with the step's message.
extern const char* const kErrorDeviceContext; // display or platform connection
extern const char* const kErrorPixelFormat;   // no frame-buffer configuration fits
extern const char* const kErrorSetPixelFormat;
extern const char* const kErrorCreateContext;
extern const char* const kErrorActivateContext;

class Context {
public:
  Context() = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  virtual ~Context() = default;

  virtual ContextKind Kind() const = 0;
  // Makes the context current on the calling thread.
  virtual bool MakeCurrent() = 0;
  // Leaves the calling thread with no current context (only when this one is current).
  virtual void ReleaseCurrent() = 0;
  virtual bool IsCurrent() const = 0;
  // Shows the back buffer (a pbuffer has nothing to show: true).
  virtual bool SwapBuffers() = 0;
  // Vertical-retrace interval; false (and nothing changed) when the platform has no swap control.
  virtual bool SetSwapInterval(int32_t interval) = 0;
  // The drawable's size in pixels; false when it cannot be read.
  virtual bool GetDrawableSize(int32_t* width, int32_t* height) = 0;
  // Headless: a new pbuffer of that size replaces the old one (and is made current). Window and
  // borrowed contexts follow their own drawable's size: nothing to do, true.
  virtual bool ResizeDrawable(int32_t width, int32_t height) = 0;
  // Window: the context draws on another X11 window (of the visual it was made for) from now on,
  // made current; everything made in it stays. 0 lets go of the window before it is destroyed:
  // the context stays current on a hidden window of its own, shows nothing and keeps working.
  // False (nothing changed) for the other kinds and for a window of another visual.
  virtual bool SetWindow(uint64_t window) {
    (void)window;
    return false;
  }
};

// A headless context with a width x height pbuffer (both at least 1), made current.
std::unique_ptr<Context> CreateHeadlessContext(int32_t width, int32_t height,
                                               const ContextConfig& config, std::string* error);
// A context on the X11 window (an XID), made current. `display` names the X display; null uses
// $DISPLAY.
std::unique_ptr<Context> CreateWindowContext(uint64_t window, const ContextConfig& config,
                                             const char* display, std::string* error);
// A non-owning wrapper of the context current on this thread, or none when there is none.
std::unique_ptr<Context> BorrowCurrentContext();
// True when the calling thread has a current OpenGL context of either kind.
bool HasCurrentContext();

} // namespace gl
