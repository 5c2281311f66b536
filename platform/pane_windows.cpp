// The pane windows on GTK 3.
//   - A host is an OrbinPaneBox: a container with a GdkWindow of its own that paints through the
//     pane tree's painter and places its children (hosted widgets, splitter bars) at the
//     rectangles it is given, whatever their own size requests. A floating host is an undecorated
//     top-level GtkWindow with a sizing border around its box.
//   - Bars are drawing areas in the box, painted with the button face, with a resize cursor.
//   - A drag grabs the pointer and keyboard (gdk_seat_grab) and runs a nested main loop in which
//     an event filter takes the input and lets everything else through. The drag frame is a few
//     small override-redirect popups painted with a half-tone pattern: visible on any screen
//     without a compositor or an XOR drawing mode.
//   - Painting is cairo and Pango; colours come from the theme's named colours.
//
// Sections, in file order:
//   (top)          the floating border's sizes, the code-page text helper
//   OrbinPaneBox   the box's instance and class records; the host and bar records
//   Theme          theme colours, cursors, the GUI font
//   The painter    CairoPainter and its Pango fonts; the drag frame's half-tone
//   The system     GtkPaneWindows: hosts, floating windows, bars, placed widgets, signal handlers
//   Drags          TrackDrag: the pointer grab, the nested main loop and its event filter
//   Box class      OrbinPaneBox's GTK class (allocation, drawing, input); DesktopPaneWindows
#include "platform/pane_windows.h"

#include "platform/codepage.h"
#include "platform/gtk_app.h"
#include "platform/widget_move.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Serves the pane tree with GTK windows: hosts and splitter bars are records looked up by numeric
// id, and GTK's size, draw, press, motion and close signals go back to the PaneEvents receiver
// given with the host. A receiver told of a new size may call MoveBar and PlaceWidget, which store
// rectangles in the box; the box's allocation then applies them. Signal handlers carry bare record
// pointers, so connections are cut before a record is freed. A reported press may run TrackDrag's
// nested loop and end with the host destroyed, so press handlers touch no record after the call.
constexpr int32_t kFloatingBorder = 4;
// Corners of the sizing border that size two edges at once.
constexpr int32_t kBorderCorner = 16;

struct HostRecord;

std::string Utf8(const char* cp950) {
  if (!cp950 || !*cp950) return std::string();
  const size_t n = std::strlen(cp950);
  // Twice the length is room enough: a two-byte character takes up to three bytes in UTF-8 and has
  // four here. Three such characters are 6 bytes in, 12 reserved and at most 9 kept by the resize.
  std::string out(2 * n, '\0');
  out.resize(Cp950ToUtf8(cp950, n, out.data(), out.size()));
  return out;
}

} // namespace

// ---- OrbinPaneBox ----

struct OrbinPaneBoxChild {
  GtkWidget* widget;
  // In the box's own coordinates; empty until PlaceChild fills it in.
  GdkRectangle rect;
};

// GObject allocates the instance zero-filled and runs no C++ constructor, so the list is a
// pointer, made in init and deleted in finalize. The parent instance has to stay the first member.
struct OrbinPaneBox {
  GtkContainer parent;
  HostRecord* record; // what it reports to; cleared before the record goes
  std::vector<OrbinPaneBoxChild>* children;
  int width, height; // the size last reported
  // Set while the receiver hears of a new size, so that PlaceChild does not queue another
  // allocation for rectangles about to be applied.
  gboolean allocating;
};

struct OrbinPaneBoxClass {
  GtkContainerClass parent_class;
};

// Generates orbin_pane_box_get_type and orbin_pane_box_parent_class, and expects the init and
// class_init functions defined at the end under exactly these names.
G_DEFINE_TYPE(OrbinPaneBox, orbin_pane_box, GTK_TYPE_CONTAINER)

#define ORBIN_PANE_BOX(object)                                                                     \
  (G_TYPE_CHECK_INSTANCE_CAST((object), orbin_pane_box_get_type(), OrbinPaneBox))

namespace {

// Owned by the hosts map through a unique_ptr, so its address holds while the map changes; the box
// and the signal handlers keep that address.
struct HostRecord {
  uint32_t id = 0;
  PaneEvents* events = nullptr;
  GtkWidget* box = nullptr;    // referenced
  GtkWidget* window = nullptr; // a floating host's top-level window, referenced
  bool destroyed = false;      // GTK took it down (the frame closed)
  PaneCursor cursor = PaneCursor::Arrow;
};

struct BarRecord {
  uint32_t id = 0;
  // An id and not a pointer: OnBarPress looks the host up and gives up when it is gone.
  uint32_t host = 0;
  GtkWidget* area = nullptr; // referenced
  PaneCursor cursor = PaneCursor::SizeWestEast;
};

// ---- Theme ----

struct Rgb {
  double r, g, b;
};

Rgb ThemeColour(GtkWidget* widget, PaneColour colour) {
  // The theme's name for each, and the classic desktop colour when the theme has none.
  struct Entry {
    const char* name;
    Rgb fallback;
  };
  // Indexed by the number of the PaneColour, so the rows must stay in the order of that
  // enumeration.
  static const Entry entries[] = {
      {"theme_base_color", {1, 1, 1}}, {"theme_bg_color", {0.94, 0.94, 0.94}},
      {"borders", {0.63, 0.63, 0.63}}, {"theme_base_color", {1, 1, 1}},
      {"theme_fg_color", {0, 0, 0}},   {"insensitive_fg_color", {0.43, 0.43, 0.43}},
  };
  const Entry& e = entries[(int)colour];
  GdkRGBA rgba;
  if (widget && gtk_style_context_lookup_color(gtk_widget_get_style_context(widget), e.name, &rgba))
    return {rgba.red, rgba.green, rgba.blue};
  return e.fallback;
}

// Cursors are made once for each display and shape and kept, so callers must not unref them. Null
// for the arrow lets the window inherit its parent's cursor.
GdkCursor* CursorFor(GdkDisplay* display, PaneCursor cursor) {
  static std::map<std::pair<GdkDisplay*, int>, GdkCursor*> made;
  if (cursor == PaneCursor::Arrow) return nullptr;
  // A reference into the map: a first request inserts a null entry here, and the assignments below
  // fill it.
  GdkCursor*& c = made[{display, (int)cursor}];
  if (c) return c;
  const char* name = cursor == PaneCursor::Move           ? "move"
                     : cursor == PaneCursor::SizeWestEast ? "ew-resize"
                                                          : "ns-resize";
  c = gdk_cursor_new_from_name(display, name);
  // A cursor theme may lack the name; the shapes of the standard cursor font stand in.
  if (!c) {
    c = gdk_cursor_new_for_display(display, cursor == PaneCursor::Move ? GDK_FLEUR
                                            : cursor == PaneCursor::SizeWestEast
                                                ? GDK_SB_H_DOUBLE_ARROW
                                                : GDK_SB_V_DOUBLE_ARROW);
  }
  return c;
}

// Built on first use from the desktop's setting and shared from then on: callers must neither free
// nor alter it, and CreateFont works on a copy.
PangoFontDescription* GuiFont() {
  static PangoFontDescription* font = nullptr;
  if (font) return font;
  gchar* name = nullptr;
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_get(settings, "gtk-font-name", &name, nullptr);
  font = pango_font_description_from_string(name ? name : "Sans 10");
  g_free(name);
  return font;
}

// ---- The painter ----

class PangoPaneFont final : public PaneFont {
public:
  explicit PangoPaneFont(PangoFontDescription* d) : description(d) {}
  ~PangoPaneFont() override { pango_font_description_free(description); }
  PangoFontDescription* description;
  // A Pango font description has no place for these two; DrawText turns them into layout
  // attributes.
  bool underline = false, strikeOut = false;
};

// Wraps the cairo context of one draw signal; the widget serves to look theme colours up.
class CairoPainter final : public PanePainter {
public:
  CairoPainter(GtkWidget* w, cairo_t* c) : widget(w), cr(c) {}

  void FillRect(const CRect& r, PaneColour colour) override {
    if (r.IsEmpty()) return;
    SetColour(colour);
    cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
    cairo_fill(cr);
  }
  void FrameRect(const CRect& r, PaneColour colour) override {
    if (r.IsEmpty()) return;
    // Four one-pixel fills that stay inside the rectangle: for (0, 0, 10, 6) they cover row 0, row
    // 5, column 0 and column 9.
    FillRect({r.left, r.top, r.right, r.top + 1}, colour);
    FillRect({r.left, r.bottom - 1, r.right, r.bottom}, colour);
    FillRect({r.left, r.top, r.left + 1, r.bottom}, colour);
    FillRect({r.right - 1, r.top, r.right, r.bottom}, colour);
  }
  void DrawText(const CRect& r, const char* text, PaneColour colour, bool centred) override {
    if (r.IsEmpty() || !text || !*text) return;
    const std::string utf8 = Utf8(text);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(layout, selected ? selected->description : GuiFont());
    if (selected && (selected->underline || selected->strikeOut)) {
      PangoAttrList* attributes = pango_attr_list_new();
      if (selected->underline)
        pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
      if (selected->strikeOut)
        pango_attr_list_insert(attributes, pango_attr_strikethrough_new(TRUE));
      pango_layout_set_attributes(layout, attributes);
      pango_attr_list_unref(attributes);
    }
    pango_layout_set_text(layout, utf8.data(), (int)utf8.size());
    // A line break in the text is shown as a mark instead of starting a second line.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    // Pango measures in units of 1/PANGO_SCALE pixel; without a width neither the ellipsis nor the
    // centring would take effect.
    pango_layout_set_width(layout, r.Width() * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_alignment(layout, centred ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    // Saved and restored around the clip, which would otherwise limit whatever is painted next.
    cairo_save(cr);
    cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
    cairo_clip(cr);
    SetColour(colour);
    // Centred vertically: a text 14 high in a rectangle 20 high starts 3 below its top. A taller
    // text starts above it and is clipped at both ends.
    cairo_move_to(cr, r.left, r.top + (r.Height() - height) / 2);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
  }
  std::unique_ptr<PaneFont> CreateFont(const PaneFontSpec& spec) override {
    // Starting from the GUI font, whatever the spec leaves unset keeps the desktop's look.
    PangoFontDescription* d = pango_font_description_copy(GuiFont());
    const std::string face = Utf8(spec.face);
    if (!face.empty())
      pango_font_description_set_family(d, face.c_str());
    else if (spec.fixedPitch)
      pango_font_description_set_family(d, "Monospace");
    // The sign is dropped, so -13 and 13 both ask for 13 pixels; an absolute size is in device
    // units and not in points. Zero keeps the GUI font's size.
    if (spec.height != 0)
      pango_font_description_set_absolute_size(d, std::abs(spec.height) * PANGO_SCALE);
    // Held to the range Pango's weights cover; zero or less keeps the GUI font's weight.
    if (spec.weight > 0)
      pango_font_description_set_weight(d, (PangoWeight)std::clamp(spec.weight, 100, 1000));
    if (spec.italic) pango_font_description_set_style(d, PANGO_STYLE_ITALIC);
    auto font = std::make_unique<PangoPaneFont>(d);
    font->underline = spec.underline;
    font->strikeOut = spec.strikeOut;
    return font;
  }
  // Returns the font selected before, so that a caller can put it back; null stands for the GUI
  // font. The painter does not own the font, which has to outlive its selection.
  PaneFont* SelectFont(PaneFont* font) override {
    PaneFont* before = selected;
    selected = static_cast<PangoPaneFont*>(font);
    return before;
  }

private:
  void SetColour(PaneColour colour) {
    const Rgb c = ThemeColour(widget, colour);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
  }
  GtkWidget* widget;
  cairo_t* cr;
  PangoPaneFont* selected = nullptr;
};

// The half-tone look of the drag frame: a checkerboard of dark and light pixels.
void PaintHalftone(cairo_t* cr) {
  static const unsigned char pixels[] = {0x20, 0x20, 0x20, 0xFF, 0xE0, 0xE0, 0xE0, 0xFF,
                                         0xE0, 0xE0, 0xE0, 0xFF, 0x20, 0x20, 0x20, 0xFF};
  // cairo reads the array in place instead of copying it, and two pixels of four bytes make the
  // stride of 8.
  cairo_surface_t* tile = cairo_image_surface_create_for_data(const_cast<unsigned char*>(pixels),
                                                              CAIRO_FORMAT_RGB24, 2, 2, 8);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  cairo_set_source(cr, pattern);
  cairo_paint(cr);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(tile);
}

// ---- The system ----

class GtkPaneWindows;
// Gives the static bar handler a way to the host records; DesktopPaneWindows sets it.
GtkPaneWindows* theSystem = nullptr;

// Owns the records of hosts and bars and holds a reference to each widget in them, so that the
// pointers stay valid even after GTK has destroyed the widgets.
class GtkPaneWindows final : public PaneWindowSystem {
public:
  CSize MeasureText(const char* text) override {
    if (!gtkapp::IsInitialised()) return {0, 0};
    const std::string utf8 = Utf8(text);
    PangoContext* context = gdk_pango_context_get();
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, GuiFont());
    pango_layout_set_text(layout, utf8.data(), (int)utf8.size());
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    g_object_unref(context);
    return {width, height};
  }

  uint32_t CreateChildHost(PaneEvents* events, void* parent) override {
    // Without a parent the box is made all the same and can be reached through HostWidget. 0 is
    // the failure answer.
    if (!gtkapp::IsInitialised() || (parent && !GTK_IS_CONTAINER(parent))) return 0;
    HostRecord* record = NewHost(events);
    // The box asks for a single pixel, so it has to expand to be given room.
    gtk_widget_set_hexpand(record->box, TRUE);
    gtk_widget_set_vexpand(record->box, TRUE);
    if (parent) gtk_container_add(GTK_CONTAINER(parent), record->box);
    gtk_widget_show(record->box);
    return record->id;
  }

  uint32_t CreateFloatingHost(PaneEvents* events, const CRect& frame, const char* title) override {
    if (!gtkapp::IsInitialised()) return 0;
    HostRecord* record = NewHost(events);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    record->window = GTK_WIDGET(g_object_ref(window));
    gtk_window_set_title(GTK_WINDOW(window), Utf8(title).c_str());
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_UTILITY);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
    if (GtkWindow* owner = OwnerWindow()) {
      gtk_window_set_transient_for(GTK_WINDOW(window), owner);
      // The main window's shortcuts (Ctrl+S, Ctrl+F) work in its floating panes too.
      for (GSList* group = gtk_accel_groups_from_object(G_OBJECT(owner)); group;
           group = group->next)
        gtk_window_add_accel_group(GTK_WINDOW(window), GTK_ACCEL_GROUP(group->data));
    }
    // Keeps a strip of the window free of the box, where the border handlers see the pointer: a
    // frame of 200 by 100 leaves the box 192 by 92.
    gtk_container_set_border_width(GTK_CONTAINER(window), kFloatingBorder);
    gtk_widget_set_app_paintable(window, TRUE);
    gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK | GDK_POINTER_MOTION_MASK);
    g_signal_connect(window, "delete-event", G_CALLBACK(OnFloatingDelete), record);
    g_signal_connect(window, "draw", G_CALLBACK(OnFloatingDraw), record);
    g_signal_connect(window, "button-press-event", G_CALLBACK(OnBorderPress), record);
    g_signal_connect(window, "motion-notify-event", G_CALLBACK(OnBorderMotion), record);
    gtk_container_add(GTK_CONTAINER(window), record->box);
    gtk_window_move(GTK_WINDOW(window), frame.left, frame.top);
    gtk_window_set_default_size(GTK_WINDOW(window), std::max(frame.Width(), 1),
                                std::max(frame.Height(), 1));
    // Showing the window allocates the box, so the receiver can hear OnHostSize with this id
    // before the method has returned it.
    gtk_widget_show_all(window);
    return record->id;
  }

  void MoveFloatingHost(uint32_t host, const CRect& frame) override {
    HostRecord* record = Host(host);
    if (!record || !record->window) return;
    gtk_window_move(GTK_WINDOW(record->window), frame.left, frame.top);
    // GTK refuses a size below 1, so an empty frame is raised to it.
    gtk_window_resize(GTK_WINDOW(record->window), std::max(frame.Width(), 1),
                      std::max(frame.Height(), 1));
  }

  int32_t FloatingBorder() override { return kFloatingBorder; }

  void DestroyHost(uint32_t host) override {
    auto found = hosts.find(host);
    if (found == hosts.end()) return;
    HostRecord* record = found->second.get();
    // Bars first: their areas are children of the box and would be destroyed with it while their
    // handlers were still connected.
    for (auto it = bars.begin(); it != bars.end();) {
      if (it->second->host == host) {
        DropBar(*it->second);
        it = bars.erase(it);
      } else {
        ++it;
      }
    }
    // From here the box reports nothing, even if it is drawn or allocated while going down.
    ORBIN_PANE_BOX(record->box)->record = nullptr;
    g_signal_handlers_disconnect_by_data(record->box, record);
    GtkWidget* outer = record->window ? record->window : record->box;
    if (record->window) g_signal_handlers_disconnect_by_data(record->window, record);
    // Skipped when GTK has done it already. Otherwise hosted widgets still in the box are
    // destroyed along with it and reported through OnWidgetGone, as they are still watched at this
    // point.
    if (!record->destroyed) gtk_widget_destroy(outer);
    if (record->window) g_object_unref(record->window);
    g_object_unref(record->box);
    // Copied out before the record goes; ForgetWidgetsOf has to run after the erase, or this host
    // would count as one still left.
    PaneEvents* events = record->events;
    hosts.erase(found);
    ForgetWidgetsOf(events);
  }

  void* HostWidget(uint32_t host) override {
    HostRecord* record = Host(host);
    if (!record) return nullptr;
    return record->window ? record->window : record->box;
  }

  // The corner of the box and not of the window: for a floating host it lies inside the sizing
  // border. (0, 0) answers an unknown or unrealized host.
  CPoint HostOrigin(uint32_t host) override {
    HostRecord* record = Host(host);
    GdkWindow* window = record ? gtk_widget_get_window(record->box) : nullptr;
    int x = 0, y = 0;
    if (window) gdk_window_get_origin(window, &x, &y);
    return {x, y};
  }

  void Repaint(uint32_t host) override {
    if (HostRecord* record = Host(host)) gtk_widget_queue_draw(record->box);
  }

  void SetCursor(uint32_t host, PaneCursor cursor) override {
    HostRecord* record = Host(host);
    if (!record || record->cursor == cursor) return;
    record->cursor = cursor;
    if (GdkWindow* window = gtk_widget_get_window(record->box))
      gdk_window_set_cursor(window, CursorFor(gdk_window_get_display(window), cursor));
  }

  uint32_t CreateBar(uint32_t host, PaneCursor cursor) override {
    HostRecord* record = Host(host);
    if (!record) return 0;
    auto bar = std::make_unique<BarRecord>();
    bar->id = nextId++;
    bar->host = host;
    bar->cursor = cursor;
    GtkWidget* area = gtk_drawing_area_new();
    // Takes over the floating reference, so that the area's memory outlasts its destruction by GTK
    // until DropBar lets go.
    bar->area = GTK_WIDGET(g_object_ref_sink(area));
    // Presses are enough: the motion of a drag comes through TrackDrag's grab.
    gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(area, "draw", G_CALLBACK(OnBarDraw), bar.get());
    // The cursor needs the area's GdkWindow, which realizing creates.
    g_signal_connect_after(area, "realize", G_CALLBACK(OnBarRealized), bar.get());
    g_signal_connect(area, "button-press-event", G_CALLBACK(OnBarPress), bar.get());
    gtk_container_add(GTK_CONTAINER(record->box), area);
    gtk_widget_show(area);
    const uint32_t id = bar->id;
    // Moving the unique_ptr leaves the record where it is, so the pointers given to the handlers
    // hold.
    bars[id] = std::move(bar);
    return id;
  }

  void MoveBar(uint32_t bar, const CRect& rect) override {
    BarRecord* record = Bar(bar);
    if (record) PlaceChild(record->area, rect);
  }

  void ShowBar(uint32_t bar, bool shown) override {
    if (BarRecord* record = Bar(bar)) gtk_widget_set_visible(record->area, shown);
  }

  void DestroyBar(uint32_t bar) override {
    auto found = bars.find(bar);
    if (found == bars.end()) return;
    DropBar(*found->second);
    bars.erase(found);
  }

  void PlaceWidget(void* widget, uint32_t host, const CRect& rect) override {
    HostRecord* record = Host(host);
    if (!record || record->destroyed || !GTK_IS_WIDGET(widget)) return;
    GtkWidget* w = GTK_WIDGET(widget);
    // Before the early return, so that a widget already in place still passes to this host's
    // receiver.
    Watch(w, record->events);
    if (gtk_widget_get_parent(w) == record->box) {
      PlaceChild(w, rect);
      return;
    }
    struct Put {
      static void Into(GtkWidget* box, GtkWidget* child, void* data) {
        // Added first: PlaceChild finds the rectangle's slot through the child's parent.
        gtk_container_add(GTK_CONTAINER(box), child);
        PlaceChild(child, *static_cast<const CRect*>(data));
      }
    };
    CRect where = rect;
    MoveWidget(w, record->box, Put::Into, &where);
  }

  void ShowWidget(void* widget, bool shown) override {
    if (GTK_IS_WIDGET(widget)) gtk_widget_set_visible(GTK_WIDGET(widget), shown);
  }

  CPoint CursorPos() override {
    double x = 0, y = 0;
    // The position of the event being handled comes first, since the pointer may have moved on
    // since; the device is asked when there is no event or it has no position.
    if (GdkEvent* event = gtk_get_current_event()) {
      const bool has = gdk_event_get_root_coords(event, &x, &y);
      gdk_event_free(event);
      if (has) return {(int32_t)std::lround(x), (int32_t)std::lround(y)};
    }
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    int ix = 0, iy = 0;
    if (pointer) gdk_device_get_position(pointer, nullptr, &ix, &iy);
    return {ix, iy};
  }

  int32_t DragThreshold() override {
    gint threshold = 8; // GTK's own default
    if (GtkSettings* settings = gtkapp::IsInitialised() ? gtk_settings_get_default() : nullptr)
      g_object_get(settings, "gtk-dnd-drag-threshold", &threshold, nullptr);
    return std::max(threshold, 0);
  }

  bool TrackDrag(uint32_t window, PaneCursor cursor, PaneDragTracker& tracker,
                 CPoint* end) override;

  void ShowDragFrame(const std::vector<CRect>& pieces) override {
    while (frame.size() < pieces.size()) frame.push_back(NewFramePiece());
    // Pieces are kept and hidden, not destroyed: with 4 in stock and 3 asked for, the fourth is
    // hidden.
    for (size_t i = 0; i < frame.size(); ++i) {
      GtkWidget* piece = frame[i];
      if (i >= pieces.size() || pieces[i].IsEmpty()) {
        gtk_widget_hide(piece);
        continue;
      }
      const CRect& r = pieces[i];
      gtk_window_move(GTK_WINDOW(piece), r.left, r.top);
      // Set before the resize, which cannot go below the size request; an earlier, larger one
      // would hold the piece open.
      gtk_widget_set_size_request(piece, r.Width(), r.Height());
      gtk_window_resize(GTK_WINDOW(piece), r.Width(), r.Height());
      gtk_widget_show(piece);
      if (GdkWindow* w = gtk_widget_get_window(piece)) gdk_window_raise(w);
    }
  }

  void HideDragFrame() override {
    for (GtkWidget* piece : frame) gtk_widget_hide(piece);
  }

  // ---- For the box ----

  static void PlaceChild(GtkWidget* child, const CRect& rect) {
    GtkWidget* parent = gtk_widget_get_parent(child);
    if (!parent || !G_TYPE_CHECK_INSTANCE_TYPE(parent, orbin_pane_box_get_type())) return;
    OrbinPaneBox* box = ORBIN_PANE_BOX(parent);
    for (OrbinPaneBoxChild& c : *box->children) {
      if (c.widget != child) continue;
      c.rect = {rect.left, rect.top, std::max(rect.Width(), 0), std::max(rect.Height(), 0)};
      // Inside the box's own allocation the children are allocated right after.
      if (!box->allocating) gtk_widget_queue_allocate(parent);
      return;
    }
  }

private:
  HostRecord* NewHost(PaneEvents* events) {
    auto record = std::make_unique<HostRecord>();
    record->id = nextId++;
    record->events = events;
    GtkWidget* box = GTK_WIDGET(g_object_new(orbin_pane_box_get_type(), nullptr));
    record->box = GTK_WIDGET(g_object_ref_sink(box));
    ORBIN_PANE_BOX(box)->record = record.get();
    g_signal_connect(box, "destroy", G_CALLBACK(OnHostDestroyed), record.get());
    HostRecord* made = record.get();
    hosts[made->id] = std::move(record);
    return made;
  }

  HostRecord* Host(uint32_t id) {
    auto found = hosts.find(id);
    return found == hosts.end() ? nullptr : found->second.get();
  }
  BarRecord* Bar(uint32_t id) {
    auto found = bars.find(id);
    return found == bars.end() || !found->second->area ? nullptr : found->second.get();
  }

  void DropBar(BarRecord& bar) {
    if (!bar.area) return;
    // The handlers hold the record's address, and the record is erased right after this by both
    // callers.
    g_signal_handlers_disconnect_by_data(bar.area, &bar);
    // Still in its box unless GTK took the box down with it.
    if (gtk_widget_get_parent(bar.area)) gtk_widget_destroy(bar.area);
    g_object_unref(bar.area);
    bar.area = nullptr;
  }

  // Floating windows stay above the window the manager's box is in.
  GtkWindow* OwnerWindow() {
    for (const auto& [id, record] : hosts) {
      if (record->window || record->destroyed) continue;
      // For a box not yet in a window this answers the topmost widget, which need not be a window;
      // hence the test.
      GtkWidget* top = gtk_widget_get_toplevel(record->box);
      if (gtk_widget_is_toplevel(top)) return GTK_WINDOW(top);
    }
    return nullptr;
  }

  // A hosted widget destroyed by its owner is reported, so that it is not placed again.
  void Watch(GtkWidget* widget, PaneEvents* events) {
    auto found = watched.find(widget);
    // One connection for a widget however often it is placed; only the receiver changes.
    if (found != watched.end()) {
      found->second = events;
      return;
    }
    watched[widget] = events;
    g_signal_connect(widget, "destroy", G_CALLBACK(OnWatchedDestroyed), this);
  }
  // When none of its hosts is left, a receiver hears of no more widgets.
  void ForgetWidgetsOf(PaneEvents* events) {
    // Any other host of the same receiver keeps its widgets watched.
    for (const auto& [id, record] : hosts)
      if (record->events == events) return;
    for (auto it = watched.begin(); it != watched.end();) {
      if (it->second == events) {
        g_signal_handlers_disconnect_by_data(it->first, this);
        it = watched.erase(it);
      } else {
        ++it;
      }
    }
  }

  GtkWidget* NewFramePiece() {
    GtkWidget* piece = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_widget_set_app_paintable(piece, TRUE);
    gtk_window_set_type_hint(GTK_WINDOW(piece), GDK_WINDOW_TYPE_HINT_DND);
    g_signal_connect(piece, "draw", G_CALLBACK(OnFrameDraw), nullptr);
    return piece;
  }

  // ---- Signal handlers ----

  static void OnHostDestroyed(GtkWidget*, gpointer data) {
    auto* record = static_cast<HostRecord*>(data);
    // Just noted: the record and its references stay until DestroyHost, which then skips the
    // destruction.
    record->destroyed = true;
  }
  static void OnWatchedDestroyed(GtkWidget* widget, gpointer data) {
    auto* self = static_cast<GtkPaneWindows*>(data);
    auto found = self->watched.find(widget);
    if (found == self->watched.end()) return;
    PaneEvents* events = found->second;
    // Erased before the report, so that the receiver can call back into the system without meeting
    // the dead widget.
    self->watched.erase(found);
    events->OnWidgetGone(widget);
  }
  static gboolean OnFloatingDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* record = static_cast<HostRecord*>(data);
    // The receiver decides; the window may be gone when it returns.
    record->events->OnHostClose(record->id);
    // Keeps GTK from destroying the window by itself.
    return TRUE;
  }
  static gboolean OnFloatingDraw(GtkWidget* window, cairo_t* cr, gpointer) {
    CairoPainter painter(window, cr);
    const CRect all = {0, 0, gtk_widget_get_allocated_width(window),
                       gtk_widget_get_allocated_height(window)};
    painter.FillRect(all, PaneColour::ButtonFace);
    painter.FrameRect(all, PaneColour::ButtonShadow);
    return FALSE; // the box paints itself
  }
  // Corners reach 16 pixels along each side while the border is 4 deep. In a window of 200 by 100,
  // (2, 10) is on the border and north-west, (2, 50) is west. For (50, 50) the answer is south
  // with onBorder false, so the edge counts only when onBorder is set.
  static GdkWindowEdge EdgeAt(GtkWidget* window, double x, double y, bool* onBorder) {
    const int w = gtk_widget_get_allocated_width(window),
              h = gtk_widget_get_allocated_height(window);
    const bool left = x < kBorderCorner, right = x >= w - kBorderCorner;
    const bool top = y < kBorderCorner, bottom = y >= h - kBorderCorner;
    *onBorder = x < kFloatingBorder || y < kFloatingBorder || x >= w - kFloatingBorder ||
                y >= h - kFloatingBorder;
    if (top && left) return GDK_WINDOW_EDGE_NORTH_WEST;
    if (top && right) return GDK_WINDOW_EDGE_NORTH_EAST;
    if (bottom && left) return GDK_WINDOW_EDGE_SOUTH_WEST;
    if (bottom && right) return GDK_WINDOW_EDGE_SOUTH_EAST;
    if (left) return GDK_WINDOW_EDGE_WEST;
    if (right) return GDK_WINDOW_EDGE_EAST;
    return top ? GDK_WINDOW_EDGE_NORTH : GDK_WINDOW_EDGE_SOUTH;
  }
  // The sizing border is the window manager's to drag.
  static gboolean OnBorderPress(GtkWidget* window, GdkEventButton* event, gpointer) {
    if (event->type != GDK_BUTTON_PRESS || event->button != 1) return FALSE;
    bool onBorder = false;
    const GdkWindowEdge edge = EdgeAt(window, event->x, event->y, &onBorder);
    if (!onBorder) return FALSE;
    gtk_window_begin_resize_drag(GTK_WINDOW(window), edge, (int)event->button, (int)event->x_root,
                                 (int)event->y_root, event->time);
    return TRUE;
  }
  static gboolean OnBorderMotion(GtkWidget* window, GdkEventMotion* event, gpointer) {
    bool onBorder = false;
    const GdkWindowEdge edge = EdgeAt(window, event->x, event->y, &onBorder);
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    if (!gdkWindow) return FALSE;
    GdkCursor* cursor = nullptr;
    if (onBorder) {
      // In the order of GdkWindowEdge, whose value is the index.
      static const GdkCursorType shapes[] = {GDK_TOP_LEFT_CORNER,  GDK_TOP_SIDE,
                                             GDK_TOP_RIGHT_CORNER, GDK_LEFT_SIDE,
                                             GDK_RIGHT_SIDE,       GDK_BOTTOM_LEFT_CORNER,
                                             GDK_BOTTOM_SIDE,      GDK_BOTTOM_RIGHT_CORNER};
      cursor = gdk_cursor_new_for_display(gdk_window_get_display(gdkWindow), shapes[(int)edge]);
    }
    // Null off the border, which takes an earlier resize shape away again. The window keeps its
    // own reference, hence the unref.
    gdk_window_set_cursor(gdkWindow, cursor);
    if (cursor) g_object_unref(cursor);
    return FALSE;
  }

  static gboolean OnBarDraw(GtkWidget* area, cairo_t* cr, gpointer) {
    const Rgb face = ThemeColour(area, PaneColour::ButtonFace);
    cairo_set_source_rgb(cr, face.r, face.g, face.b);
    cairo_paint(cr);
    return TRUE;
  }
  static void OnBarRealized(GtkWidget* area, gpointer data) {
    auto* bar = static_cast<BarRecord*>(data);
    GdkWindow* window = gtk_widget_get_window(area);
    if (window)
      gdk_window_set_cursor(window, CursorFor(gdk_window_get_display(window), bar->cursor));
  }
  static gboolean OnBarPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* bar = static_cast<BarRecord*>(data);
    if (event->type != GDK_BUTTON_PRESS || event->button != 1 || !theSystem) return FALSE;
    HostRecord* host = theSystem->Host(bar->host);
    if (!host) return FALSE;
    // The drag may take the bar away: nothing of it is touched afterwards.
    const uint32_t id = bar->id;
    host->events->OnBarButtonDown(id, {(int32_t)event->x, (int32_t)event->y});
    return TRUE;
  }
  static gboolean OnFrameDraw(GtkWidget*, cairo_t* cr, gpointer) {
    PaintHalftone(cr);
    return TRUE;
  }

  std::map<uint32_t, std::unique_ptr<HostRecord>> hosts;
  std::map<uint32_t, std::unique_ptr<BarRecord>> bars;
  // Holds no references; an entry goes when its widget is destroyed or its receiver has no hosts
  // left.
  std::map<GtkWidget*, PaneEvents*> watched;
  std::vector<GtkWidget*> frame; // the drag frame's pieces, kept for the next drag
  // Shared by hosts and bars, so an id names one or the other and TrackDrag can take either; it
  // starts at 1 because 0 means failure.
  uint32_t nextId = 1;
};

// ---- Drags ----

struct DragLoop {
  // The state lives on TrackDrag's stack, and DragEvents reaches it by address while the loop
  // runs.
  PaneDragTracker* tracker = nullptr;
  GMainLoop* loop = nullptr;
  GdkWindow* window = nullptr;
  // The point last reported, in screen coordinates; it becomes the drag's end.
  CPoint last;
  // Tells a drop from a cancelled drag.
  bool released = false;
};

void Report(DragLoop& drag, double x, double y) {
  const CPoint p = {(int32_t)std::lround(x), (int32_t)std::lround(y)};
  // Motion within one pixel is dropped: after 10.2, a move to 10.4 rounds to 10 again and is not
  // reported.
  if (p == drag.last) return;
  drag.last = p;
  drag.tracker->OnDragMove(p);
}

// Takes the input of the drag; the rest of the events (painting, sizes, timers' effects) go on
// as usual.
void DragEvents(GdkEvent* event, gpointer data) {
  auto& drag = *static_cast<DragLoop*>(data);
  switch (event->type) {
  case GDK_MOTION_NOTIFY:
    Report(drag, event->motion.x_root, event->motion.y_root);
    return;
  case GDK_BUTTON_RELEASE:
    if (event->button.button != 1) return;
    // Reported before the loop ends, so the tracker has seen the very point of the drop.
    Report(drag, event->button.x_root, event->button.y_root);
    drag.released = true;
    g_main_loop_quit(drag.loop);
    return;
  case GDK_BUTTON_PRESS:
    // The right button cancels, as Escape does: released stays false.
    if (event->button.button == 3) g_main_loop_quit(drag.loop);
    return;
  case GDK_KEY_PRESS:
    if (event->key.keyval == GDK_KEY_Escape) g_main_loop_quit(drag.loop);
    return;
  case GDK_GRAB_BROKEN:
    // Our own grab replacing the press's implicit one is no loss.
    if (!event->grab_broken.implicit) g_main_loop_quit(drag.loop);
    return;
  // Swallowed, so that widgets do not react to these during the drag.
  case GDK_2BUTTON_PRESS:
  case GDK_3BUTTON_PRESS:
  case GDK_KEY_RELEASE:
  case GDK_SCROLL:
  case GDK_ENTER_NOTIFY:
  case GDK_LEAVE_NOTIFY:
  case GDK_TOUCH_BEGIN:
  case GDK_TOUCH_UPDATE:
  case GDK_TOUCH_END:
  case GDK_TOUCH_CANCEL:
    return;
  default:
    gtk_main_do_event(event);
    return;
  }
}

// GTK's own handling of every event, as gtk_init set it up.
void GtkEvents(GdkEvent* event, gpointer) {
  gtk_main_do_event(event);
}

// Blocks until the drag is over. True means the left button was released; a cancelled drag and one
// that could not start both give false, and in the latter case end is not written.
bool GtkPaneWindows::TrackDrag(uint32_t window, PaneCursor cursor, PaneDragTracker& tracker,
                               CPoint* end) {
  GtkWidget* widget = nullptr;
  if (HostRecord* host = Host(window))
    widget = host->box;
  else if (BarRecord* bar = Bar(window))
    widget = bar->area;
  GdkWindow* gdkWindow = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!gdkWindow || !gdk_window_is_viewable(gdkWindow)) return false;
  GdkDisplay* display = gdk_window_get_display(gdkWindow);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkEvent* current = gtk_get_current_event();
  // The keyboard is grabbed too, which brings Escape here wherever the focus is. The current event
  // gives the grab its time stamp.
  const GdkGrabStatus status = gdk_seat_grab(seat, gdkWindow, GDK_SEAT_CAPABILITY_ALL, FALSE,
                                             CursorFor(display, cursor), current, nullptr, nullptr);
  if (current) gdk_event_free(current);
  if (status != GDK_GRAB_SUCCESS) return false;

  DragLoop drag;
  drag.tracker = &tracker;
  drag.loop = g_main_loop_new(nullptr, FALSE);
  drag.window = gdkWindow;
  // A drag cancelled before any motion thus ends where it began.
  drag.last = CursorPos();
  gdk_event_handler_set(DragEvents, &drag, nullptr);
  g_main_loop_run(drag.loop);
  // GDK has one event handler for the process, so GTK's has to be put back before drag goes out of
  // scope.
  gdk_event_handler_set(GtkEvents, nullptr, nullptr);
  // The widget and its window are not used from here on; the tracker may have had them destroyed
  // during the loop.
  gdk_seat_ungrab(seat);
  g_main_loop_unref(drag.loop);
  *end = drag.last;
  return drag.released;
}

} // namespace

// ---- Box class ----

static void orbin_pane_box_init(OrbinPaneBox* box) {
  // Tells GTK that the box makes its own GdkWindow, in its realize.
  gtk_widget_set_has_window(GTK_WIDGET(box), TRUE);
  box->children = new std::vector<OrbinPaneBoxChild>();
}

static void orbin_pane_box_finalize(GObject* object) {
  // Left until finalize because the destruction of the children still walks and edits the list.
  delete ORBIN_PANE_BOX(object)->children;
  G_OBJECT_CLASS(orbin_pane_box_parent_class)->finalize(object);
}

static void orbin_pane_box_realize(GtkWidget* widget) {
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  gtk_widget_set_realized(widget, TRUE);
  GdkWindowAttr attributes = {};
  attributes.window_type = GDK_WINDOW_CHILD;
  attributes.x = allocation.x;
  attributes.y = allocation.y;
  attributes.width = allocation.width;
  attributes.height = allocation.height;
  attributes.wclass = GDK_INPUT_OUTPUT;
  attributes.visual = gtk_widget_get_visual(widget);
  // Without the button and motion bits the box's handlers would not be called.
  attributes.event_mask = gtk_widget_get_events(widget) | GDK_EXPOSURE_MASK |
                          GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                          GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK;
  GdkWindow* window = gdk_window_new(gtk_widget_get_parent_window(widget), &attributes,
                                     GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL);
  gtk_widget_set_window(widget, window);
  gtk_widget_register_window(widget, window);
}

static void orbin_pane_box_size_allocate(GtkWidget* widget, GtkAllocation* allocation) {
  OrbinPaneBox* box = ORBIN_PANE_BOX(widget);
  gtk_widget_set_allocation(widget, allocation);
  if (gtk_widget_get_realized(widget))
    gdk_window_move_resize(gtk_widget_get_window(widget), allocation->x, allocation->y,
                           allocation->width, allocation->height);
  box->allocating = TRUE;
  // A mere move is not reported. The new size is stored before the call, so an allocation nested
  // in it does not report the same size twice.
  if (box->record && (allocation->width != box->width || allocation->height != box->height)) {
    box->width = allocation->width;
    box->height = allocation->height;
    box->record->events->OnHostSize(box->record->id, box->width, box->height);
  }
  box->allocating = FALSE;
  // A copy, because allocating a child may add or remove others and would upset a walk of the list
  // itself.
  for (const OrbinPaneBoxChild& c : std::vector<OrbinPaneBoxChild>(*box->children)) {
    if (!gtk_widget_get_visible(c.widget)) continue;
    GtkRequisition minimum;
    gtk_widget_get_preferred_size(c.widget, &minimum, nullptr); // GTK wants it asked first
    // At least one pixel each way: a stored 0 by 20 is allocated as 1 by 20.
    GtkAllocation place = {c.rect.x, c.rect.y, std::max(c.rect.width, 1),
                           std::max(c.rect.height, 1)};
    gtk_widget_size_allocate(c.widget, &place);
  }
}

static void orbin_pane_box_preferred(GtkWidget*, gint* minimum, gint* natural) {
  // The box takes whatever it is given and lays its children out in it.
  *minimum = 1;
  *natural = 1;
}

static gboolean orbin_pane_box_draw(GtkWidget* widget, cairo_t* cr) {
  OrbinPaneBox* box = ORBIN_PANE_BOX(widget);
  // The draw can run for a particular window; the host's painting belongs to the box's own.
  if (box->record && gtk_cairo_should_draw_window(cr, gtk_widget_get_window(widget))) {
    CairoPainter painter(widget, cr);
    box->record->events->OnHostPaint(box->record->id, painter);
  }
  // Chained after the host's painting, so that the children are drawn over it.
  return GTK_WIDGET_CLASS(orbin_pane_box_parent_class)->draw(widget, cr);
}

static gboolean orbin_pane_box_button_press(GtkWidget* widget, GdkEventButton* event) {
  HostRecord* record = ORBIN_PANE_BOX(widget)->record;
  // A double click sends its two plain presses as well, so dropping the double press loses none.
  if (!record || event->type != GDK_BUTTON_PRESS || event->button != 1) return FALSE;
  // The press may start a drag that ends with this window gone: nothing of it is touched after.
  record->events->OnHostButtonDown(record->id, {(int32_t)event->x, (int32_t)event->y});
  return TRUE;
}

static gboolean orbin_pane_box_motion(GtkWidget* widget, GdkEventMotion* event) {
  HostRecord* record = ORBIN_PANE_BOX(widget)->record;
  if (record) record->events->OnHostMouseMove(record->id, {(int32_t)event->x, (int32_t)event->y});
  return FALSE;
}

static void orbin_pane_box_add(GtkContainer* container, GtkWidget* child) {
  OrbinPaneBox* box = ORBIN_PANE_BOX(container);
  // Listed with an empty rectangle; PlaceChild gives it a real one.
  box->children->push_back({child, {0, 0, 0, 0}});
  gtk_widget_set_parent(child, GTK_WIDGET(container));
}

static void orbin_pane_box_remove(GtkContainer* container, GtkWidget* child) {
  OrbinPaneBox* box = ORBIN_PANE_BOX(container);
  auto& children = *box->children;
  for (auto it = children.begin(); it != children.end(); ++it) {
    if (it->widget != child) continue;
    // Out of the list before unparenting, which may free the child.
    children.erase(it);
    gtk_widget_unparent(child);
    return;
  }
}

static void orbin_pane_box_forall(GtkContainer* container, gboolean, GtkCallback callback,
                                  gpointer data) {
  // The callback may remove children (destroy): it walks a copy.
  std::vector<GtkWidget*> widgets;
  for (const OrbinPaneBoxChild& c : *ORBIN_PANE_BOX(container)->children)
    widgets.push_back(c.widget);
  for (GtkWidget* w : widgets) callback(w, data);
}

static void orbin_pane_box_class_init(OrbinPaneBoxClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = orbin_pane_box_finalize;
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  widget->realize = orbin_pane_box_realize;
  widget->size_allocate = orbin_pane_box_size_allocate;
  widget->get_preferred_width = orbin_pane_box_preferred;
  widget->get_preferred_height = orbin_pane_box_preferred;
  widget->draw = orbin_pane_box_draw;
  widget->button_press_event = orbin_pane_box_button_press;
  widget->motion_notify_event = orbin_pane_box_motion;
  GtkContainerClass* container = GTK_CONTAINER_CLASS(klass);
  container->add = orbin_pane_box_add;
  container->remove = orbin_pane_box_remove;
  container->forall = orbin_pane_box_forall;
}

// One system for the process, built on the first call and kept until exit.
PaneWindowSystem& DesktopPaneWindows() {
  static GtkPaneWindows system;
  theSystem = &system;
  return system;
}
