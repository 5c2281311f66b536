// The window is a GtkEventBox (input and cursor) around a GtkDrawingArea (painting with cairo and
// Pango). Hover is a GLib timeout started on request while the pointer is inside.
#include "platform/owner_drawn.h"

#include "platform/gtk_dialogs.h"

#include <gtk/gtk.h>

namespace gtkui {

namespace {

// Carries GTK signals to an owner's WindowProc and Paint: crossing, motion and button events
// become window messages, and a draw signal becomes one Paint call with a painter that lives for
// that call. Create builds the widgets and connects the handlers with the Impl as their data;
// Destroy cuts those connections before it takes the widgets down. The hover timeout, the pointer
// flag and the tracking request work together: TrackMouseEvent records the request, entering or
// already being inside starts the clock, and leaving stops it and ends the request.
void SetSourceColour(cairo_t* cr, uint32_t colour) {
  // Red sits in the low byte: 0x00FF8000 gives red 0, green 0x80 / 255, about 0.5, and blue 1.
  cairo_set_source_rgb(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                       ((colour >> 16) & 0xFF) / 255.0);
}

class CairoPainter : public Painter {
public:
  CairoPainter(cairo_t* cr, GtkWidget* widget) : cr(cr), widget(widget) {}
  void Text(int32_t x, int32_t y, const std::string& utf8, uint32_t colour) override {
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, utf8.c_str());
    SetSourceColour(cr, colour);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
  }
  void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) override {
    SetSourceColour(cr, colour);
    cairo_set_line_width(cr, 1);
    // Through the pixel centres, so that the line covers whole pixels.
    cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
    cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
    cairo_stroke(cr);
  }

private:
  cairo_t* cr;
  GtkWidget* widget;
};

} // namespace

// Signal handlers and the hover timeout hold this object's bare address, so it sits on the heap
// behind the owner's unique_ptr and must not go before they are disconnected.
struct OwnerDrawnWindow::Impl {
  OwnerDrawnWindow* owner;
  GtkWidget* box = nullptr;  // GtkEventBox: input, cursor, tooltip
  GtkWidget* area = nullptr; // GtkDrawingArea: painting
  bool pointerInside = false;
  // Stays set after the hover message, so that the leave is still reported; the leave clears it.
  bool trackRequested = false;
  bool pressedInside = false;
  guint hoverSource = 0;
  uint32_t hoverMs = 1;
  GdkCursor* cursor = nullptr;

  explicit Impl(OwnerDrawnWindow* window) : owner(window) {}

  void StopHover() {
    if (hoverSource) g_source_remove(hoverSource);
    hoverSource = 0;
  }

  void StartHover() {
    StopHover();
    hoverSource = g_timeout_add(hoverMs, OnHoverTime, this);
  }

  static gboolean OnHoverTime(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Cleared before the message goes out: the handler may call TrackMouseEvent, and StopHover
    // would then remove a source that is already ending, or the new source's id would be
    // overwritten here afterwards.
    self->hoverSource = 0;
    if (self->pointerInside && self->trackRequested) self->owner->SendMessage(kMouseHover, 0, 0);
    return G_SOURCE_REMOVE;
  }

  static win::LParam Point(double x, double y) { return win::MakeLParam((int32_t)x, (int32_t)y); }

  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    CairoPainter painter(cr, widget);
    static_cast<Impl*>(data)->owner->Paint(painter, gtk_widget_get_allocated_width(widget),
                                           gtk_widget_get_allocated_height(widget));
    return TRUE;
  }

  static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    static_cast<Impl*>(data)->owner->SendMessage(win::kMouseMove, 0, Point(event->x, event->y));
    return TRUE;
  }

  static gboolean OnCrossing(GtkWidget*, GdkEventCrossing* event, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Moving between the box's window and a child window of it is no real crossing; the pointer is
    // still inside.
    if (event->detail == GDK_NOTIFY_INFERIOR) return FALSE;
    self->pointerInside = event->type == GDK_ENTER_NOTIFY;
    if (self->pointerInside) {
      if (self->trackRequested) self->StartHover();
      return FALSE;
    }
    self->StopHover();
    if (self->trackRequested) {
      // The request ends before the message, so that a handler calling TrackMouseEvent again makes
      // a new request that survives.
      self->trackRequested = false;
      self->owner->SendMessage(kMouseLeave, 0, 0);
    }
    return FALSE;
  }

  // GDK sends a double click as press, release, press, double press, release, so inside the window
  // the owner receives down, up, clicked, down, double-click, up, clicked.
  static gboolean OnButton(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (event->button != 1) return FALSE;
    const win::LParam at = Point(event->x, event->y);
    if (event->type == GDK_BUTTON_PRESS) {
      self->pressedInside = true;
      self->owner->SendMessage(win::kLButtonDown, win::kMkLButton, at);
    } else if (event->type == GDK_2BUTTON_PRESS) {
      self->owner->SendMessage(win::kLButtonDblClk, win::kMkLButton, at);
    } else if (event->type == GDK_BUTTON_RELEASE) {
      // After a press the pointer is grabbed implicitly and the release arrives here even from
      // outside, hence the test. The far edges are excluded: in a width of 80, x = 79.5 is inside
      // and 80 is not.
      const bool inside = event->x >= 0 && event->y >= 0 &&
                          event->x < gtk_widget_get_allocated_width(widget) &&
                          event->y < gtk_widget_get_allocated_height(widget);
      const bool click = self->pressedInside && inside;
      self->pressedInside = false;
      self->owner->SendMessage(win::kLButtonUp, 0, at);
      if (click) self->owner->SendMessage(kClicked, 0, 0);
    }
    return TRUE;
  }

  // Runs when GTK destroys the box with its parent; with the pointers forgotten, later calls act
  // as they do without a window and Destroy has nothing left to destroy.
  static void OnDestroyed(GtkWidget*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->StopHover();
    self->box = self->area = nullptr;
  }
};

OwnerDrawnWindow::OwnerDrawnWindow() : impl(std::make_unique<Impl>(this)) {}

OwnerDrawnWindow::~OwnerDrawnWindow() {
  Destroy();
  if (impl->cursor) g_object_unref(impl->cursor);
}

bool OwnerDrawnWindow::Create(Dialog& parent, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (impl->box || !parent.Layout()) return false;
  GtkWidget* box = gtk_event_box_new();
  // A visible window gives the box a GdkWindow of its own, which SetCursor and ScreenRect use and
  // to which event coordinates are relative.
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), TRUE);
  gtk_widget_add_events(box, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                 GDK_BUTTON_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK |
                                 GDK_LEAVE_NOTIFY_MASK);
  GtkWidget* area = gtk_drawing_area_new();
  gtk_container_add(GTK_CONTAINER(box), area);
  gtk_widget_set_size_request(box, width, height);
  Impl* self = impl.get();
  g_signal_connect(area, "draw", G_CALLBACK(Impl::OnDraw), self);
  g_signal_connect(box, "motion-notify-event", G_CALLBACK(Impl::OnMotion), self);
  g_signal_connect(box, "enter-notify-event", G_CALLBACK(Impl::OnCrossing), self);
  g_signal_connect(box, "leave-notify-event", G_CALLBACK(Impl::OnCrossing), self);
  g_signal_connect(box, "button-press-event", G_CALLBACK(Impl::OnButton), self);
  g_signal_connect(box, "button-release-event", G_CALLBACK(Impl::OnButton), self);
  g_signal_connect(box, "destroy", G_CALLBACK(Impl::OnDestroyed), self);
  gtk_fixed_put(GTK_FIXED(parent.Layout()), box, x, y);
  impl->box = box;
  impl->area = area;
  if (impl->cursor) SetCursor(Cursor::Hand);
  return true;
}

void OwnerDrawnWindow::Destroy() {
  impl->StopHover();
  if (!impl->box) return;
  GtkWidget* box = impl->box;
  // Disconnected first, so that destroying the box does not come back through OnDestroyed.
  g_signal_handlers_disconnect_by_data(box, impl.get());
  g_signal_handlers_disconnect_by_data(impl->area, impl.get());
  impl->box = impl->area = nullptr;
  gtk_widget_destroy(box);
}

bool OwnerDrawnWindow::IsCreated() const {
  return impl->box != nullptr;
}

void OwnerDrawnWindow::Resize(int32_t width, int32_t height) {
  if (impl->box) gtk_widget_set_size_request(impl->box, width, height);
}

void OwnerDrawnWindow::Show() {
  if (impl->box) gtk_widget_show_all(impl->box);
}

TextExtent OwnerDrawnWindow::MeasureText(const std::string& utf8) const {
  TextExtent extent;
  if (!impl->area) {
    // Seven pixels a byte, not a character: "Help" measures 28 by 16, and a three-byte UTF-8
    // character counts 21.
    extent.width = (int32_t)utf8.size() * 7;
    extent.height = 16;
    return extent;
  }
  PangoLayout* layout = gtk_widget_create_pango_layout(impl->area, utf8.c_str());
  pango_layout_get_pixel_size(layout, &extent.width, &extent.height);
  g_object_unref(layout);
  return extent;
}

void OwnerDrawnWindow::Invalidate() {
  if (impl->area) gtk_widget_queue_draw(impl->area);
}

void OwnerDrawnWindow::TrackMouseEvent(uint32_t hoverMs) {
  impl->trackRequested = true;
  // Zero is raised to 1 ms. When the pointer is outside, OnCrossing starts the timeout on entry
  // with this stored time.
  impl->hoverMs = hoverMs ? hoverMs : 1;
  if (impl->pointerInside) impl->StartHover();
}

void OwnerDrawnWindow::SetCursor(Cursor shape) {
  if (!impl->box) return;
  GdkWindow* window = gtk_widget_get_window(impl->box);
  // A widget has no GdkWindow until it is realized, so a cursor set before the first show forces
  // that here.
  if (!window) {
    gtk_widget_realize(impl->box);
    window = gtk_widget_get_window(impl->box);
  }
  if (!window) return;
  if (shape == Cursor::Hand && !impl->cursor)
    impl->cursor = gdk_cursor_new_from_name(gtk_widget_get_display(impl->box), "pointer");
  gdk_window_set_cursor(window, shape == Cursor::Hand ? impl->cursor : nullptr);
}

void OwnerDrawnWindow::SetTooltip(const std::string& utf8) {
  if (!impl->box) return;
  gtk_widget_set_tooltip_text(impl->box, utf8.empty() ? nullptr : utf8.c_str());
  gtk_widget_set_has_tooltip(impl->box, !utf8.empty());
}

bool OwnerDrawnWindow::ScreenRect(int32_t* x, int32_t* y, int32_t* width, int32_t* height) const {
  GdkWindow* window = impl->box ? gtk_widget_get_window(impl->box) : nullptr;
  if (!window || !gtk_widget_get_mapped(impl->box)) return false;
  int left = 0, top = 0;
  gdk_window_get_origin(window, &left, &top);
  *x = left, *y = top;
  *width = gtk_widget_get_allocated_width(impl->box);
  *height = gtk_widget_get_allocated_height(impl->box);
  return true;
}

win::LParam OwnerDrawnWindow::SendMessage(uint32_t message, win::WParam wParam,
                                          win::LParam lParam) {
  // Called directly, with no queue: the message has been handled when SendMessage returns.
  return WindowProc(message, wParam, lParam);
}

} // namespace gtkui
