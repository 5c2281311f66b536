/*
 * Provides OpenGL contexts of three kinds behind one Context interface: EGL on a pbuffer with no
 * window system, GLX on an existing X11 window, and a wrapper around whatever context the calling
 * thread already has current. The first two do their setup in Create, which leaves the context
 * current or reports the failed step; the factory then drops the half-built object, whose
 * destructor frees what was made. Borrowed wrappers own nothing and destroy nothing. Headless
 * contexts share one process-wide display, while each window context opens its own X connection.
 */
#include "platform/gl_context.h"

// epoxy's own EGL and GLX headers: the system EGL header clashes with epoxy's GL header.
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>

#include <X11/Xlib.h>

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace gl {

const char* const kErrorDeviceContext = "Can't Create A GL Device Context.";
const char* const kErrorPixelFormat = "Can't Find A Suitable PixelFormat.";
const char* const kErrorSetPixelFormat = "Can't Set The PixelFormat.";
const char* const kErrorCreateContext = "Can't Create A GL Rendering Context.";
const char* const kErrorActivateContext = "Can't Activate The GL Rendering Context.";

namespace {

// A null error means the caller wants no text. Being void, this is used as "SetError(...), false"
// so that a failing step can report and return in one statement.
void SetError(std::string* error, const char* step, const std::string& detail) {
  if (!error) return;
  *error = step;
  if (!detail.empty()) *error += " (" + detail + ")";
}

std::string EglErrorText() {
  char text[32];
  // eglGetError also resets the stored code, so this must run right after the failing call and
  // just once per failure.
  std::snprintf(text, sizeof text, "EGL error 0x%04X", (unsigned)eglGetError());
  return text;
}

int32_t ChannelBits(const ContextConfig& config) {
  // 24 colour bits give 8 per channel and 16 give 5; zero or less falls back to 8. Both config
  // searches treat the result as a minimum.
  return config.colorBits > 0 ? config.colorBits / 3 : 8;
}

// ---- Headless: EGL on the surfaceless platform ----

// The surfaceless display is one per process. It is initialised for the first headless context
// and kept to the end: eglTerminate would end every context on it (other devices' too), and
// unloading the driver each time costs far more than keeping it.
std::mutex displayLock;
EGLDisplay sharedDisplay = EGL_NO_DISPLAY;

EGLDisplay AcquireSurfacelessDisplay(std::string* detail) {
  // The lock is held through initialisation, so two threads making their first headless contexts
  // cannot both set up the display.
  std::lock_guard<std::mutex> hold(displayLock);
  if (sharedDisplay != EGL_NO_DISPLAY) return sharedDisplay;
  // Asked with EGL_NO_DISPLAY because this is a client extension: it has to be known before a
  // display exists.
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
    *detail = "EGL has no surfaceless platform";
    return EGL_NO_DISPLAY;
  }
  EGLDisplay display =
      eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
    *detail = EglErrorText();
    return EGL_NO_DISPLAY;
  }
  // Stored only after eglInitialize has succeeded. A failure is not remembered, so the next
  // headless context tries again.
  sharedDisplay = display;
  return display;
}

// Draws into a pbuffer whose size is fixed at creation, so a resize swaps in a new surface. The
// object owns its context and surface but only refers to the shared display.
class HeadlessContext final : public Context {
public:
  ~HeadlessContext() override {
    if (display == EGL_NO_DISPLAY) return;
    // The second test matters when creation failed early: with nothing current, both sides are
    // EGL_NO_CONTEXT and would compare equal.
    if (eglGetCurrentContext() == context && context != EGL_NO_CONTEXT)
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
  }

  bool Create(int32_t width, int32_t height, const ContextConfig& config, std::string* error) {
    std::string detail;
    display = AcquireSurfacelessDisplay(&detail);
    if (display == EGL_NO_DISPLAY) return SetError(error, kErrorDeviceContext, detail), false;

    const EGLint channel = ChannelBits(config);
    const EGLint attributes[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,  EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
        EGL_RED_SIZE,     channel,          EGL_GREEN_SIZE,      channel,
        EGL_BLUE_SIZE,    channel,          EGL_ALPHA_SIZE,      config.alphaBits,
        EGL_DEPTH_SIZE,   config.depthBits, EGL_STENCIL_SIZE,    config.stencilBits,
        EGL_NONE};
    EGLint found = 0;
    // eglChooseConfig can succeed with no match, so the count is checked as well.
    if (!eglChooseConfig(display, attributes, &frameConfig, 1, &found) || found < 1)
      return SetError(error, kErrorPixelFormat, EglErrorText()), false;
    // The bound API is per thread and starts as OpenGL ES; without this call eglCreateContext
    // would not make a desktop context.
    if (!eglBindAPI(EGL_OPENGL_API))
      return SetError(error, kErrorCreateContext, "no desktop OpenGL: " + EglErrorText()), false;

    // Ask for the compatibility profile by name where EGL knows profiles; a plain context is a
    // compatibility context on drivers without the extension.
    const bool profiles = epoxy_has_egl_extension(display, "EGL_KHR_create_context");
    const EGLint profileAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    context = eglCreateContext(display, frameConfig, EGL_NO_CONTEXT,
                               profiles ? profileAttributes : nullptr);
    if (context == EGL_NO_CONTEXT)
      return SetError(error, kErrorCreateContext, EglErrorText()), false;
    if (!MakeSurface(width, height, error)) return false;
    if (!MakeCurrent()) return SetError(error, kErrorActivateContext, EglErrorText()), false;
    return true;
  }

  ContextKind Kind() const override { return ContextKind::Headless; }
  bool MakeCurrent() override {
    return eglMakeCurrent(display, surface, surface, context) == EGL_TRUE;
  }
  void ReleaseCurrent() override {
    // Unbinds only its own context, so another one made current meanwhile on this thread stays
    // bound.
    if (IsCurrent()) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  bool IsCurrent() const override { return eglGetCurrentContext() == context; }
  bool SwapBuffers() override { return true; }
  bool SetSwapInterval(int32_t interval) override {
    return eglSwapInterval(display, interval) == EGL_TRUE;
  }
  bool GetDrawableSize(int32_t* width, int32_t* height) override {
    if (width) *width = surfaceWidth;
    if (height) *height = surfaceHeight;
    return true;
  }
  bool ResizeDrawable(int32_t width, int32_t height) override {
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    if (width == surfaceWidth && height == surfaceHeight) return true;
    // The new surface is made and bound before the old one is destroyed. If making it fails,
    // surface and its size are untouched and the context keeps drawing to the old one.
    EGLSurface old = surface;
    const bool wasCurrent = IsCurrent();
    if (!MakeSurface(width, height, nullptr)) return false;
    if (wasCurrent) MakeCurrent();
    eglDestroySurface(display, old);
    return true;
  }

private:
  bool MakeSurface(int32_t width, int32_t height, std::string* error) {
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface fresh = eglCreatePbufferSurface(display, frameConfig, size);
    if (fresh == EGL_NO_SURFACE)
      return SetError(error, kErrorSetPixelFormat, EglErrorText()), false;
    surface = fresh;
    surfaceWidth = width;
    surfaceHeight = height;
    return true;
  }

  EGLDisplay display = EGL_NO_DISPLAY;
  EGLConfig frameConfig = nullptr;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;
  int32_t surfaceWidth = 0, surfaceHeight = 0;
};

// ---- Window: GLX on an X11 window ----

// Swap control through whichever extension the server and driver offer.
bool GlxSwapInterval(Display* display, GLXDrawable drawable, int32_t interval) {
  const int screen = DefaultScreen(display);
  // Needed for the MESA call below, which takes an unsigned value: -1 would become a huge
  // interval.
  if (interval < 0) interval = 0;
  if (epoxy_has_glx_extension(display, screen, "GLX_EXT_swap_control")) {
    // The EXT form names its drawable and returns nothing to check. The MESA and SGI forms act on
    // the current context and return 0 for success.
    glXSwapIntervalEXT(display, drawable, interval);
    return true;
  }
  if (epoxy_has_glx_extension(display, screen, "GLX_MESA_swap_control"))
    return glXSwapIntervalMESA((unsigned)interval) == 0;
  // The SGI form cannot switch the wait off (0 is an error there).
  if (interval > 0 && epoxy_has_glx_extension(display, screen, "GLX_SGI_swap_control"))
    return glXSwapIntervalSGI(interval) == 0;
  return false;
}

// Owns its X connection, the GL context and the parking window, but not the window it was created
// for, which belongs to the caller. The window member may name either the caller's window or the
// parking one.
class WindowContext final : public Context {
public:
  ~WindowContext() override {
    if (!display) return;
    if (context) {
      // GLX puts off destroying a current context, so it is unbound first. The connection is
      // closed last because the other calls go through it.
      if (glXGetCurrentContext() == context) glXMakeContextCurrent(display, None, None, nullptr);
      glXDestroyContext(display, context);
    }
    if (parking) XDestroyWindow(display, parking);
    if (parkingColormap) XFreeColormap(display, parkingColormap);
    XCloseDisplay(display);
  }

  bool Create(uint64_t xid, const ContextConfig& config, const char* displayName,
              std::string* error) {
    // A null displayName makes Xlib use the DISPLAY environment variable.
    display = XOpenDisplay(displayName);
    if (!display) return SetError(error, kErrorDeviceContext, "cannot open the X display"), false;
    window = (Window)xid;
    XWindowAttributes attributes;
    if (!window || !XGetWindowAttributes(display, window, &attributes))
      return SetError(error, kErrorDeviceContext, "no such window"), false;
    int glxMajor = 0, glxMinor = 0;
    // Version 1.3 brought the framebuffer configurations and glXMakeContextCurrent used below. 1.2
    // is refused, 1.4 and 2.0 pass.
    if (!glXQueryVersion(display, &glxMajor, &glxMinor) || glxMajor < 1 ||
        (glxMajor == 1 && glxMinor < 3))
      return SetError(error, kErrorDeviceContext, "GLX 1.3 is needed"), false;

    // The configuration must match the window's visual, which its creator chose.
    const int channel = ChannelBits(config);
    const int wanted[] = {GLX_DRAWABLE_TYPE,
                          GLX_WINDOW_BIT,
                          GLX_RENDER_TYPE,
                          GLX_RGBA_BIT,
                          GLX_DOUBLEBUFFER,
                          True,
                          GLX_RED_SIZE,
                          channel,
                          GLX_GREEN_SIZE,
                          channel,
                          GLX_BLUE_SIZE,
                          channel,
                          GLX_DEPTH_SIZE,
                          config.depthBits,
                          GLX_STENCIL_SIZE,
                          config.stencilBits,
                          None};
    // The window's own screen, which need not be the default one. Root, visual and depth are kept
    // for MakeParking, and the visual also for the check in SetWindow.
    const int screen = XScreenNumberOfScreen(attributes.screen);
    root = RootWindowOfScreen(attributes.screen);
    windowVisual = attributes.visual;
    windowDepth = attributes.depth;
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, wanted, &count);
    const VisualID visual = XVisualIDFromVisual(attributes.visual);
    // GLX returns the configurations best first, so the first one with the window's visual ID is
    // the best usable one. A null list skips the loop and ends in the error below.
    for (int i = 0; configs && i < count && !frameConfig; ++i) {
      int id = 0;
      glXGetFBConfigAttrib(display, configs[i], GLX_VISUAL_ID, &id);
      if ((VisualID)id == visual) frameConfig = configs[i];
    }
    if (configs) XFree(configs);
    if (!frameConfig)
      return SetError(error, kErrorPixelFormat, "none fits the window's visual"), false;

    if (epoxy_has_glx_extension(display, screen, "GLX_ARB_create_context_profile")) {
      const int profile[] = {GLX_CONTEXT_PROFILE_MASK_ARB,
                             GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB, None};
      context = glXCreateContextAttribsARB(display, frameConfig, nullptr, True, profile);
    }
    if (!context) context = glXCreateNewContext(display, frameConfig, GLX_RGBA_TYPE, nullptr, True);
    if (!context) return SetError(error, kErrorCreateContext, ""), false;
    if (!MakeCurrent()) return SetError(error, kErrorActivateContext, ""), false;
    return true;
  }

  ContextKind Kind() const override { return ContextKind::Window; }
  bool MakeCurrent() override {
    return window && glXMakeContextCurrent(display, window, window, context) == True;
  }
  void ReleaseCurrent() override {
    if (IsCurrent()) glXMakeContextCurrent(display, None, None, nullptr);
  }
  bool IsCurrent() const override { return context && glXGetCurrentContext() == context; }
  bool SwapBuffers() override {
    glXSwapBuffers(display, window);
    return true;
  }
  bool SetSwapInterval(int32_t interval) override {
    return GlxSwapInterval(display, window, interval);
  }
  bool GetDrawableSize(int32_t* width, int32_t* height) override {
    XWindowAttributes attributes;
    // Asks the server each time, so the answer follows the window's real size; that is why
    // ResizeDrawable has nothing to do here.
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    if (width) *width = attributes.width;
    if (height) *height = attributes.height;
    return true;
  }
  bool ResizeDrawable(int32_t, int32_t) override { return true; }

  bool SetWindow(uint64_t xid) override {
    // Zero detaches from the caller's window. The parking window is made on the first such call,
    // reused later and freed in the destructor.
    if (!xid) {
      // Current on the parked window, so that whatever the device still does stays valid.
      if (!parking && !MakeParking()) return false;
      window = parking;
      return MakeCurrent();
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, (Window)xid, &attributes)) return false;
    // The context was made for one visual, and GLX refuses a window of an incompatible one. On
    // this return the old window stays in use.
    if (XVisualIDFromVisual(attributes.visual) != XVisualIDFromVisual(windowVisual)) return false;
    window = (Window)xid;
    return MakeCurrent();
  }

private:
  // A 1 x 1 window that is never shown, of the context's visual.
  bool MakeParking() {
    // The root may have another visual or depth, and X then rejects a window that takes its
    // colormap and border from the parent. Both are therefore set explicitly.
    parkingColormap = XCreateColormap(display, root, windowVisual, AllocNone);
    XSetWindowAttributes attributes = {};
    attributes.colormap = parkingColormap;
    attributes.border_pixel = 0;
    parking = XCreateWindow(display, root, 0, 0, 1, 1, 0, windowDepth, InputOutput, windowVisual,
                            CWColormap | CWBorderPixel, &attributes);
    // Waits until the server has handled the request, so the window exists before MakeCurrent uses
    // it.
    XSync(display, False);
    return parking != 0;
  }

  Display* display = nullptr;
  Window window = 0;
  GLXFBConfig frameConfig = nullptr;
  GLXContext context = nullptr;
  Window root = 0;
  Visual* windowVisual = nullptr;
  int windowDepth = 0;
  Window parking = 0;
  Colormap parkingColormap = 0;
};

// ---- Borrowed: whatever is current on this thread ----

class BorrowedEglContext final : public Context {
public:
  // Captures what is current on the constructing thread, so it must be built there while the
  // context is bound. There is no destructor work: the context stays with its owner.
  BorrowedEglContext()
      : display(eglGetCurrentDisplay()), context(eglGetCurrentContext()),
        surface(eglGetCurrentSurface(EGL_DRAW)) {}
  ContextKind Kind() const override { return ContextKind::Borrowed; }
  bool MakeCurrent() override {
    return eglMakeCurrent(display, surface, surface, context) == EGL_TRUE;
  }
  void ReleaseCurrent() override {}
  bool IsCurrent() const override { return eglGetCurrentContext() == context; }
  bool SwapBuffers() override {
    // A pbuffer or no surface at all has nothing to show.
    if (surface == EGL_NO_SURFACE) return true;
    return eglSwapBuffers(display, surface) == EGL_TRUE;
  }
  bool SetSwapInterval(int32_t interval) override {
    return eglSwapInterval(display, interval) == EGL_TRUE;
  }
  bool GetDrawableSize(int32_t* width, int32_t* height) override {
    // A context bound without a surface has no size to give; width and height are left unwritten.
    if (surface == EGL_NO_SURFACE) return false;
    EGLint w = 0, h = 0;
    if (!eglQuerySurface(display, surface, EGL_WIDTH, &w) ||
        !eglQuerySurface(display, surface, EGL_HEIGHT, &h))
      return false;
    if (width) *width = w;
    if (height) *height = h;
    return true;
  }
  bool ResizeDrawable(int32_t, int32_t) override { return true; }

private:
  EGLDisplay display;
  EGLContext context;
  EGLSurface surface;
};

// Same rules as BorrowedEglContext, but GLX's separate draw and read drawables are both kept, so
// MakeCurrent restores the exact binding.
class BorrowedGlxContext final : public Context {
public:
  BorrowedGlxContext()
      : display(glXGetCurrentDisplay()), context(glXGetCurrentContext()),
        drawable(glXGetCurrentDrawable()), readable(glXGetCurrentReadDrawable()) {}
  ContextKind Kind() const override { return ContextKind::Borrowed; }
  bool MakeCurrent() override {
    return glXMakeContextCurrent(display, drawable, readable, context) == True;
  }
  void ReleaseCurrent() override {}
  bool IsCurrent() const override { return glXGetCurrentContext() == context; }
  bool SwapBuffers() override {
    if (drawable) glXSwapBuffers(display, drawable);
    return true;
  }
  bool SetSwapInterval(int32_t interval) override {
    return drawable && GlxSwapInterval(display, drawable, interval);
  }
  bool GetDrawableSize(int32_t* width, int32_t* height) override {
    if (!drawable) return false;
    unsigned w = 0, h = 0;
    glXQueryDrawable(display, drawable, GLX_WIDTH, &w);
    glXQueryDrawable(display, drawable, GLX_HEIGHT, &h);
    if (width) *width = (int32_t)w;
    if (height) *height = (int32_t)h;
    return true;
  }
  bool ResizeDrawable(int32_t, int32_t) override { return true; }

private:
  Display* display;
  GLXContext context;
  GLXDrawable drawable, readable;
};

bool HasCurrentGlx() {
  // GLX lives in libGL, which epoxy opens on first use (and aborts when it is missing). A process
  // that has not loaded it cannot have a current GLX context, so it is not loaded just to ask.
  void* library = dlopen("libGL.so.1", RTLD_LAZY | RTLD_NOLOAD);
  if (!library) return false;
  // RTLD_NOLOAD still adds a reference when it finds the library, and dlclose gives it back; the
  // library stays loaded through its other users.
  dlclose(library);
  return glXGetCurrentContext() != nullptr;
}

} // namespace

std::unique_ptr<Context> CreateHeadlessContext(int32_t width, int32_t height,
                                               const ContextConfig& config, std::string* error) {
  auto context = std::make_unique<HeadlessContext>();
  if (!context->Create(width, height, config, error)) return nullptr;
  return context;
}

std::unique_ptr<Context> CreateWindowContext(uint64_t window, const ContextConfig& config,
                                             const char* display, std::string* error) {
  auto context = std::make_unique<WindowContext>();
  if (!context->Create(window, config, display, error)) return nullptr;
  return context;
}

std::unique_ptr<Context> BorrowCurrentContext() {
  // EGL is asked first; GLX only when no EGL context is current. Null means the thread has
  // neither.
  if (eglGetCurrentContext() != EGL_NO_CONTEXT) return std::make_unique<BorrowedEglContext>();
  if (HasCurrentGlx()) return std::make_unique<BorrowedGlxContext>();
  return nullptr;
}

bool HasCurrentContext() {
  return eglGetCurrentContext() != EGL_NO_CONTEXT || HasCurrentGlx();
}

} // namespace gl
