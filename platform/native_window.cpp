// The child is a GtkDrawingArea whose GdkWindow is made a native X11 window with a GLX-capable
// visual. GTK's own painting of it is switched off (no double buffering, a draw handler that
// draws nothing): the GL context owns its pixels. GDK events are described to GdkTranslator,
// whose messages go to WindowProc in order.
#include "platform/native_window.h"

#include "platform/codepage.h"
#include "platform/gdk_translate.h"
#include "platform/uri_list.h"
#include "platform/widget_move.h"

#include <epoxy/glx.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstring>
#include <map>
#include <string>

// X11's event-type macros would rewrite the translator's event names below.
#undef ButtonPress
#undef ButtonRelease
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut

namespace {

// The character encoder of the key translation: the program's code page.
int EncodeCp950(uint32_t codePoint, uint8_t out[4], void*) {
  if (codePoint == 0 || codePoint > 0xFFFF) return 0;
  char bytes[2];
  int32_t n = CodeUnitToCp950((uint16_t)codePoint, bytes);
  if (n == 1 && bytes[0] == kCp950DefaultChar && codePoint != (uint32_t)kCp950DefaultChar) return 0;
  for (int32_t i = 0; i < n; ++i) out[i] = (uint8_t)bytes[i];
  return n;
}

// A visual of the screen that GLX can draw on double-buffered with 8-bit colour channels and
// the depth and stencil bits asked for; the screen's own visual when it is one of them. None when
// the server has no such configuration (the GL context then reports why it cannot start).
GdkVisual* ChooseGlVisual(GdkScreen* screen, int32_t depthBits, int32_t stencilBits) {
  if (!GDK_IS_X11_SCREEN(screen)) return nullptr;
  Display* display = GDK_SCREEN_XDISPLAY(screen);
  const int number = gdk_x11_screen_get_screen_number(screen);
  const int wanted[] = {GLX_DRAWABLE_TYPE,
                        GLX_WINDOW_BIT,
                        GLX_RENDER_TYPE,
                        GLX_RGBA_BIT,
                        GLX_DOUBLEBUFFER,
                        True,
                        GLX_RED_SIZE,
                        8,
                        GLX_GREEN_SIZE,
                        8,
                        GLX_BLUE_SIZE,
                        8,
                        GLX_DEPTH_SIZE,
                        depthBits,
                        GLX_STENCIL_SIZE,
                        stencilBits,
                        None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, number, wanted, &count);
  GdkVisual* system = gdk_screen_get_system_visual(screen);
  GdkVisual* chosen = nullptr;
  for (int i = 0; configs && i < count; ++i) {
    int id = 0;
    if (glXGetFBConfigAttrib(display, configs[i], GLX_VISUAL_ID, &id) != Success || !id) continue;
    GdkVisual* visual = gdk_x11_screen_lookup_visual(screen, (VisualID)id);
    if (!visual) continue;
    if (visual == system) {
      chosen = visual;
      break;
    }
    // Otherwise the first one of the screen's depth (not a 32-bit visual with alpha, which a
    // compositor would blend with what lies behind the window).
    if (!chosen && gdk_visual_get_depth(visual) == gdk_visual_get_depth(system)) chosen = visual;
  }
  if (configs) XFree(configs);
  return chosen;
}

constexpr GdkEventMask kEvents = GdkEventMask(
    GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK |
    GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK |
    GDK_LEAVE_NOTIFY_MASK | GDK_FOCUS_CHANGE_MASK | GDK_STRUCTURE_MASK);

} // namespace

struct NativeChildWindow::Impl {
  struct Timer {
    Impl* impl;
    uint32_t id;
    guint source;
  };

  NativeChildWindow* owner;
  GtkWidget* area = nullptr;
  GtkWidget* top = nullptr;
  gulong topStateHandler = 0;
  gdkx::GdkTranslator translator;
  std::vector<gdkx::WinMessage> messages;
  std::map<uint32_t, Timer*> timers;
  bool acceptFiles = false;
  bool destroyDelivered = false;
  bool windowLost = false; // a move took the X11 window; a new one comes when it is realized
  bool mapped = false;
  bool minimised = false;
  int32_t shownSent = -1;
  // The input method: text it commits while it looks at a key is held back until the key's own
  // message has gone.
  GtkIMContext* im = nullptr;
  bool imFiltering = false;
  std::string imTyped;

  explicit Impl(NativeChildWindow* window) : owner(window) {
    translator.SetEncoder(EncodeCp950, nullptr);
  }

  int Scale() const { return area ? gtk_widget_get_scale_factor(area) : 1; }

  void Deliver(const gdkx::GdkInputEvent& event) {
    messages.clear();
    translator.Translate(event, messages);
    // Copied: a handler may deliver further events while these are sent.
    std::vector<gdkx::WinMessage> batch = messages;
    for (const gdkx::WinMessage& m : batch) owner->SendMessage(m.message, m.wParam, m.lParam);
  }

  // Every key message of the event, without its character messages (the input method types them).
  void DeliverKeyOnly(const gdkx::GdkInputEvent& event) {
    messages.clear();
    translator.Translate(event, messages);
    std::vector<gdkx::WinMessage> batch;
    for (const gdkx::WinMessage& m : messages)
      if (m.message != win::kChar && m.message != win::kSysChar) batch.push_back(m);
    for (const gdkx::WinMessage& m : batch) owner->SendMessage(m.message, m.wParam, m.lParam);
  }

  // UTF-8 text as one character message per code-page byte.
  void DeliverText(const char* utf8, size_t n) {
    std::vector<char> bytes(n);
    bytes.resize(Utf8ToCp950(utf8, n, bytes.data(), n));
    for (char b : bytes) owner->SendMessage(win::kChar, (win::WParam)(uint8_t)b, 1);
  }

  static void OnImCommit(GtkIMContext*, const gchar* text, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (!text) return;
    if (self->imFiltering) {
      self->imTyped += text;
      return;
    }
    self->DeliverText(text, strlen(text));
  }

  // The key goes to the input method first. True when it took the key (its messages are sent).
  bool FilterKey(GdkEventKey* key, const gdkx::GdkInputEvent& in) {
    if (!im) return false;
    imTyped.clear();
    imFiltering = true;
    const bool taken = gtk_im_context_filter_keypress(im, key);
    imFiltering = false;
    if (!taken) return false;
    // A release always goes on, so that no key stays down in the engine's key table.
    if (in.type == gdkx::EventType::KeyRelease)
      Deliver(in);
    else if (!imTyped.empty())
      DeliverKeyOnly(in);
    std::string typed;
    typed.swap(imTyped);
    DeliverText(typed.data(), typed.size());
    return true;
  }

  void CreateInputMethod() {
    im = gtk_im_multicontext_new();
    // The input method shows its composition in a window of its own, placed at the point given.
    gtk_im_context_set_use_preedit(im, FALSE);
    g_signal_connect(im, "commit", G_CALLBACK(OnImCommit), this);
    if (area) gtk_im_context_set_client_window(im, gtk_widget_get_window(area));
  }

  void ReleaseInputMethod() {
    if (!im) return;
    g_signal_handlers_disconnect_by_data(im, this);
    gtk_im_context_set_client_window(im, nullptr);
    g_object_unref(im);
    im = nullptr;
  }

  void UpdateShown() {
    int32_t shown = mapped && !minimised ? 1 : 0;
    if (shown == shownSent) return;
    shownSent = shown;
    owner->SendMessage(win::kShowWindow, (win::WParam)shown, 0);
  }

  void DeliverDestroy() {
    if (destroyDelivered) return;
    destroyDelivered = true;
    KillAllTimers();
    owner->SendMessage(win::kDestroy, 0, 0);
  }

  void KillAllTimers() {
    for (auto& entry : timers) {
      g_source_remove(entry.second->source);
      delete entry.second;
    }
    timers.clear();
  }

  static gboolean OnTimer(gpointer data) {
    auto* timer = static_cast<Timer*>(data);
    // Nothing of the timer is touched after the message: its handler may stop it.
    timer->impl->owner->SendMessage(win::kTimer, timer->id, 0);
    return G_SOURCE_CONTINUE;
  }

  // ---- GTK signal handlers ----

  static gboolean OnDraw(GtkWidget*, cairo_t*, gpointer) {
    return TRUE; // the GL context draws every frame
  }

  static void OnSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    gdkx::GdkInputEvent event;
    event.type = gdkx::EventType::Configure;
    event.width = allocation->width * self->Scale();
    event.height = allocation->height * self->Scale();
    self->Deliver(event);
  }

  static gboolean OnInput(GtkWidget*, GdkEvent* event, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const double scale = self->Scale();
    gdkx::GdkInputEvent in;
    switch (event->type) {
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE: {
      const GdkEventButton& b = event->button;
      in.type = event->type == GDK_BUTTON_RELEASE ? gdkx::EventType::ButtonRelease
                                                  : gdkx::EventType::ButtonPress;
      in.clickCount = event->type == GDK_2BUTTON_PRESS   ? 2
                      : event->type == GDK_3BUTTON_PRESS ? 3
                                                         : 1;
      in.time = b.time;
      in.x = b.x * scale;
      in.y = b.y * scale;
      in.rootX = b.x_root * scale;
      in.rootY = b.y_root * scale;
      in.state = b.state;
      in.button = b.button;
      break;
    }
    case GDK_MOTION_NOTIFY: {
      const GdkEventMotion& m = event->motion;
      in.type = gdkx::EventType::Motion;
      in.time = m.time;
      in.x = m.x * scale;
      in.y = m.y * scale;
      in.rootX = m.x_root * scale;
      in.rootY = m.y_root * scale;
      in.state = m.state;
      break;
    }
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY: {
      const GdkEventCrossing& c = event->crossing;
      in.type = event->type == GDK_ENTER_NOTIFY ? gdkx::EventType::Enter : gdkx::EventType::Leave;
      in.time = c.time;
      in.x = c.x * scale;
      in.y = c.y * scale;
      in.rootX = c.x_root * scale;
      in.rootY = c.y_root * scale;
      in.state = c.state;
      break;
    }
    case GDK_SCROLL: {
      const GdkEventScroll& s = event->scroll;
      in.type = gdkx::EventType::Scroll;
      in.time = s.time;
      in.x = s.x * scale;
      in.y = s.y * scale;
      in.rootX = s.x_root * scale;
      in.rootY = s.y_root * scale;
      in.state = s.state;
      switch (s.direction) {
      case GDK_SCROLL_UP:
        in.direction = gdkx::ScrollDirection::Up;
        break;
      case GDK_SCROLL_DOWN:
        in.direction = gdkx::ScrollDirection::Down;
        break;
      case GDK_SCROLL_LEFT:
        in.direction = gdkx::ScrollDirection::Left;
        break;
      case GDK_SCROLL_RIGHT:
        in.direction = gdkx::ScrollDirection::Right;
        break;
      default:
        in.direction = gdkx::ScrollDirection::Smooth;
        break;
      }
      in.deltaX = s.delta_x;
      in.deltaY = s.delta_y;
      break;
    }
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE: {
      const GdkEventKey& k = event->key;
      in.type =
          event->type == GDK_KEY_PRESS ? gdkx::EventType::KeyPress : gdkx::EventType::KeyRelease;
      in.time = k.time;
      in.state = k.state;
      in.keyval = k.keyval;
      in.hardwareKeycode = k.hardware_keycode;
      in.unicode = gdk_keyval_to_unicode(k.keyval);
      if (self->FilterKey(&event->key, in)) return TRUE;
      break;
    }
    case GDK_FOCUS_CHANGE:
      in.type = event->focus_change.in ? gdkx::EventType::FocusIn : gdkx::EventType::FocusOut;
      if (self->im) {
        if (event->focus_change.in)
          gtk_im_context_focus_in(self->im);
        else
          gtk_im_context_focus_out(self->im);
      }
      break;
    case GDK_GRAB_BROKEN:
      in.type = gdkx::EventType::GrabBroken;
      break;
    default:
      return FALSE;
    }
    self->Deliver(in);
    // Focus changes must also reach GTK, which keeps the widget's focus state.
    return event->type == GDK_FOCUS_CHANGE ? FALSE : TRUE;
  }

  static void OnMap(GtkWidget*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->mapped = true;
    self->UpdateShown();
  }

  static void OnUnmap(GtkWidget*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->mapped = false;
    self->UpdateShown();
  }

  static gboolean OnTopState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Minimised, or taken off the screen altogether (unmapped from outside).
    self->minimised =
        (event->new_window_state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) != 0;
    self->UpdateShown();
    return FALSE;
  }

  static void OnDragData(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint,
                         guint, gpointer user) {
    auto* self = static_cast<Impl*>(user);
    const guchar* bytes = gtk_selection_data_get_data(data);
    const gint length = gtk_selection_data_get_length(data);
    if (!bytes || length <= 0) return;
    self->owner->DeliverUriList(reinterpret_cast<const char*>(bytes), (size_t)length);
  }

  // GTK is taking the X11 window down: for a move, the owner lets go of it; otherwise the
  // widget's top-level window is being destroyed. Either way the owner hears of it while the X11
  // window is still there.
  static void OnUnrealize(GtkWidget* widget, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (!IsWidgetMoving(widget)) {
      self->DeliverDestroy();
      return;
    }
    GdkWindow* window = gtk_widget_get_window(widget);
    const uint64_t xid = window ? (uint64_t)gdk_x11_window_get_xid(window) : 0;
    if (self->im) gtk_im_context_set_client_window(self->im, nullptr);
    self->windowLost = true;
    self->owner->SendMessage(win::kNativeWindowLost, (win::WParam)xid, 0);
  }

  // Realized again after a move: the new window is made native and the owner takes it on.
  static void OnRealized(GtkWidget* widget, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (!self->windowLost) return;
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window || !GDK_IS_X11_WINDOW(window) || !gdk_window_ensure_native(window)) return;
    gdk_display_sync(gtk_widget_get_display(widget));
    self->windowLost = false;
    if (self->im) gtk_im_context_set_client_window(self->im, window);
    // GTK forgot the allocation when the widget left its old parent: the new one is news.
    self->translator.ForgetSize();
    self->owner->SendMessage(win::kNativeWindowChanged, (win::WParam)gdk_x11_window_get_xid(window),
                             0);
  }

  // A move into another top-level window: its minimised state is the one to follow.
  static void OnHierarchyChanged(GtkWidget* widget, GtkWidget*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    if (!gtk_widget_is_toplevel(top)) top = nullptr;
    if (top == self->top) return;
    self->DisconnectTop();
    self->minimised = false;
    self->ConnectTop(top);
    self->UpdateShown();
  }

  static void OnDestroyed(GtkWidget*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->DeliverDestroy();
    self->DisconnectTop();
    self->ReleaseInputMethod();
    self->area = nullptr;
  }

  void ConnectTop(GtkWidget* window) {
    top = window;
    if (!top) return;
    g_object_add_weak_pointer(G_OBJECT(top), reinterpret_cast<gpointer*>(&top));
    topStateHandler = g_signal_connect(top, "window-state-event", G_CALLBACK(OnTopState), this);
  }

  void DisconnectTop() {
    if (top && topStateHandler) g_signal_handler_disconnect(top, topStateHandler);
    topStateHandler = 0;
    if (top) g_object_remove_weak_pointer(G_OBJECT(top), reinterpret_cast<gpointer*>(&top));
    top = nullptr;
  }
};

NativeChildWindow::NativeChildWindow() : impl(std::make_unique<Impl>(this)) {}

NativeChildWindow::~NativeChildWindow() {
  // A derived window has gone already: WindowProc cannot be called any more.
  impl->destroyDelivered = true;
  DestroyWindow();
}

bool NativeChildWindow::CreateChild(gtkapp::TopWindow& parent, int32_t depthBits,
                                    int32_t stencilBits) {
  return CreateChildIn(parent.Widget(), depthBits, stencilBits);
}

bool NativeChildWindow::CreateChildIn(void* parentWidget, int32_t depthBits, int32_t stencilBits) {
  if (impl->area || !parentWidget || !gtkapp::IsInitialised()) return false;
  if (!GTK_IS_CONTAINER(parentWidget)) return false;
  GtkWidget* parent = GTK_WIDGET(parentWidget);
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_can_focus(area, TRUE);
  gtk_widget_set_app_paintable(area, TRUE);
  gtk_widget_add_events(area, kEvents);
  if (GdkVisual* visual = ChooseGlVisual(gtk_widget_get_screen(area), depthBits, stencilBits))
    gtk_widget_set_visual(area, visual);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  // The only way to keep GTK from painting over a native window that GL draws on.
  gtk_widget_set_double_buffered(area, FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS

  Impl* self = impl.get();
  g_signal_connect(area, "draw", G_CALLBACK(Impl::OnDraw), self);
  g_signal_connect(area, "size-allocate", G_CALLBACK(Impl::OnSizeAllocate), self);
  for (const char* signal :
       {"button-press-event", "button-release-event", "motion-notify-event", "scroll-event",
        "key-press-event", "key-release-event", "enter-notify-event", "leave-notify-event",
        "focus-in-event", "focus-out-event", "grab-broken-event"})
    g_signal_connect(area, signal, G_CALLBACK(Impl::OnInput), self);
  g_signal_connect(area, "map", G_CALLBACK(Impl::OnMap), self);
  g_signal_connect(area, "unmap", G_CALLBACK(Impl::OnUnmap), self);
  g_signal_connect(area, "unrealize", G_CALLBACK(Impl::OnUnrealize), self);
  g_signal_connect_after(area, "realize", G_CALLBACK(Impl::OnRealized), self);
  g_signal_connect(area, "destroy", G_CALLBACK(Impl::OnDestroyed), self);
  g_signal_connect(area, "drag-data-received", G_CALLBACK(Impl::OnDragData), self);

  gtk_container_add(GTK_CONTAINER(parent), area);
  // A window that never was is taken down without a word to its owner.
  auto fail = [area, self] {
    g_signal_handlers_disconnect_by_data(area, self);
    gtk_widget_destroy(area);
    return false;
  };
  GtkWidget* top = gtk_widget_get_toplevel(area);
  if (!gtk_widget_is_toplevel(top)) return fail();
  gtk_widget_realize(area);
  GdkWindow* window = gtk_widget_get_window(area);
  if (!window || !GDK_IS_X11_WINDOW(window) || !gdk_window_ensure_native(window)) return fail();
  // Other connections to the server (the GL context's) must see the window at once.
  gdk_display_sync(gtk_widget_get_display(area));
  impl->area = area;
  impl->destroyDelivered = false;
  impl->windowLost = false;
  impl->ConnectTop(top);
  impl->CreateInputMethod();
  g_signal_connect(area, "hierarchy-changed", G_CALLBACK(Impl::OnHierarchyChanged), self);
  gtk_widget_show(area);
  return true;
}

void NativeChildWindow::DestroyWindow() {
  if (!impl->area) return;
  impl->DeliverDestroy();
  impl->KillAllTimers();
  GtkWidget* area = impl->area;
  g_signal_handlers_disconnect_by_data(area, impl.get());
  impl->DisconnectTop();
  impl->ReleaseInputMethod();
  impl->area = nullptr;
  gtk_widget_destroy(area);
}

bool NativeChildWindow::IsCreated() const {
  return impl->area != nullptr;
}

uint64_t NativeChildWindow::XWindowId() const {
  GdkWindow* window = impl->area && !impl->windowLost ? gtk_widget_get_window(impl->area) : nullptr;
  return window ? (uint64_t)gdk_x11_window_get_xid(window) : 0;
}

void* NativeChildWindow::Widget() const {
  return impl->area;
}

void NativeChildWindow::GetClientSize(int32_t* width, int32_t* height) const {
  int32_t w = 0, h = 0;
  if (impl->area) {
    w = gtk_widget_get_allocated_width(impl->area) * impl->Scale();
    h = gtk_widget_get_allocated_height(impl->area) * impl->Scale();
  }
  if (width) *width = w;
  if (height) *height = h;
}

bool NativeChildWindow::GetPositionInTop(int32_t* x, int32_t* y) const {
  if (!impl->area) return false;
  int left = 0, top = 0;
  if (!gtk_widget_translate_coordinates(impl->area, gtk_widget_get_toplevel(impl->area), 0, 0,
                                        &left, &top))
    return false;
  *x = left * impl->Scale();
  *y = top * impl->Scale();
  return true;
}

bool NativeChildWindow::SetTimer(uint32_t id, uint32_t periodMs) {
  if (!impl->area) return false;
  KillTimer(id);
  auto* timer = new Impl::Timer{impl.get(), id, 0};
  timer->source =
      g_timeout_add_full(G_PRIORITY_LOW, periodMs ? periodMs : 1, Impl::OnTimer, timer, nullptr);
  impl->timers[id] = timer;
  return true;
}

void NativeChildWindow::KillTimer(uint32_t id) {
  auto found = impl->timers.find(id);
  if (found == impl->timers.end()) return;
  g_source_remove(found->second->source);
  delete found->second;
  impl->timers.erase(found);
}

bool NativeChildWindow::HasTimer(uint32_t id) const {
  return impl->timers.count(id) != 0;
}

void NativeChildWindow::AcceptFiles(bool accept) {
  impl->acceptFiles = accept;
  if (!impl->area) return;
  if (accept) {
    static const GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
    gtk_drag_dest_set(impl->area, GTK_DEST_DEFAULT_ALL, targets, 1, GDK_ACTION_COPY);
  } else {
    gtk_drag_dest_unset(impl->area);
  }
}

void NativeChildWindow::SetFocus() {
  if (impl->area && !gtk_widget_has_focus(impl->area)) gtk_widget_grab_focus(impl->area);
}

bool NativeChildWindow::HasFocus() const {
  return impl->area && gtk_widget_has_focus(impl->area);
}

bool NativeChildWindow::IsInputMethodOpen() const {
  return impl->im != nullptr;
}

void NativeChildWindow::SetCompositionPoint(int32_t x, int32_t y) {
  if (!impl->im) return;
  const int scale = impl->Scale();
  GdkRectangle spot{x / scale, y / scale, 0, 0};
  gtk_im_context_set_cursor_location(impl->im, &spot);
}

void* NativeChildWindow::InputMethodContext() const {
  return impl->im;
}

void NativeChildWindow::DeliverUriList(const char* text, size_t length) {
  if (!impl->acceptFiles || !text) return;
  DroppedFiles files;
  files.paths = LocalPathsFromUriList(text, length);
  if (files.paths.empty()) return;
  SendMessage(win::kDropFiles, reinterpret_cast<win::WParam>(&files), 0);
}

win::LParam NativeChildWindow::SendMessage(uint32_t message, win::WParam wParam,
                                           win::LParam lParam) {
  return WindowProc(message, wParam, lParam);
}
