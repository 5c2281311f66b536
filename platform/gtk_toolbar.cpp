/*
 * Shows a row of icon buttons and separators in a GtkToolbar and reports clicks and hovering by
 * command id. Each button keeps its description and hover state, and Refresh picks its picture
 * from up to three image lists (normal, hot, disabled) whenever the buttons, the lists, the
 * enabled state or the pointer change. Lists and buttons may therefore be set in either order,
 * once CreateBar has made the widget. GTK's handlers hold plain pointers to the Button records, so
 * widgets are destroyed before their records are freed.
 */
#include "platform/gtk_toolbar.h"

#include "platform/gtk_app.h"

#include <gtk/gtk.h>

#include <cstring>

namespace gtkui {

namespace {

// One cell of a list as a pixbuf; none when the list has no such cell.
GdkPixbuf* CellPixbuf(const ToolImageList& list, int32_t cell) {
  // An index outside the list is no error: the button simply shows no picture.
  if (cell < 0 || cell >= list.count) return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, list.cellWidth, list.cellHeight);
  if (!pixbuf) return nullptr;
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* out = gdk_pixbuf_get_pixels(pixbuf);
  // The cells lie side by side in one wide picture, so a row spans all of them. With 10 cells 16
  // wide a row is 640 bytes, and cell 3 starts 3 * 16 * 4 = 192 bytes into it.
  const size_t rowBytes = (size_t)list.cellWidth * list.count * 4;
  // Copied row by row because the pixbuf may pad its rows, making its stride larger than the
  // cell's width * 4.
  for (int32_t y = 0; y < list.cellHeight; ++y)
    std::memcpy(out + (size_t)y * stride,
                &list.rgba[y * rowBytes + (size_t)cell * list.cellWidth * 4],
                (size_t)list.cellWidth * 4);
  return pixbuf;
}

} // namespace

struct ToolBar::Impl {
  // One entry of the bar and the user data of its handlers; it is heap-allocated so that its
  // address holds while the vector grows.
  struct Button {
    Impl* impl;
    ToolButtonDesc desc;
    GtkToolItem* item = nullptr;
    // Null for a separator, which Refresh then leaves alone.
    GtkWidget* image = nullptr;
    bool hovered = false;
  };

  ToolBar* owner;
  GtkWidget* bar = nullptr;
  std::vector<std::unique_ptr<Button>> buttons;
  // Both arrays are indexed by ToolImageKind; an entry in lists counts only when its hasList flag
  // is set.
  ToolImageList lists[3];
  bool hasList[3] = {false, false, false};

  explicit Impl(ToolBar* toolBar) : owner(toolBar) {}

  // The picture a button shows in its present state.
  void Refresh(Button& button) {
    if (!button.image) return;
    // The item's own flag, as EnableButton sets it, so Refresh must run after that change and not
    // before.
    const bool enabled = gtk_widget_get_sensitive(GTK_WIDGET(button.item));
    // Normal is the fallback: a disabled button without a Disabled list, or a hovered one without
    // a Hot list, keeps its normal picture. The Hot picture is never used for a disabled button.
    int kind = (int)ToolImageKind::Normal;
    if (!enabled && hasList[(int)ToolImageKind::Disabled])
      kind = (int)ToolImageKind::Disabled;
    else if (enabled && button.hovered && hasList[(int)ToolImageKind::Hot])
      kind = (int)ToolImageKind::Hot;
    GdkPixbuf* pixbuf = hasList[kind] ? CellPixbuf(lists[kind], button.desc.image) : nullptr;
    if (pixbuf) {
      gtk_image_set_from_pixbuf(GTK_IMAGE(button.image), pixbuf);
      // The image holds its own reference, so the one from CellPixbuf is dropped here; keeping it
      // would leak a pixbuf at every crossing.
      g_object_unref(pixbuf);
    } else {
      // Without this a button whose new list lacks its cell would go on showing the old picture.
      gtk_image_clear(GTK_IMAGE(button.image));
    }
  }

  static void OnClicked(GtkToolButton*, gpointer data) {
    auto* button = static_cast<Button*>(data);
    if (button->impl->owner->onCommand) button->impl->owner->onCommand(button->desc.command);
  }

  static gboolean OnCrossing(GtkWidget*, GdkEventCrossing* event, gpointer data) {
    auto* button = static_cast<Button*>(data);
    // One handler serves both enter and leave; the event type tells them apart. Leaving reports
    // command 0.
    button->hovered = event->type == GDK_ENTER_NOTIFY;
    button->impl->Refresh(*button);
    if (button->impl->owner->onHover)
      button->impl->owner->onHover(button->hovered ? button->desc.command : 0);
    // FALSE lets the button's own crossing handling run too, which draws its highlight.
    return FALSE;
  }
};

ToolBar::ToolBar() : impl(std::make_unique<Impl>(this)) {}

ToolBar::~ToolBar() {
  if (!impl->bar) return;
  // Destroying the bar (again, when its window went first) destroys the items and with them
  // their handlers, which point into this toolbar.
  gtk_widget_destroy(impl->bar);
  g_object_unref(impl->bar);
}

// Fails when the bar exists already or GTK is not initialised yet.
bool ToolBar::CreateBar() {
  if (impl->bar || !gtkapp::IsInitialised()) return false;
  impl->bar = gtk_toolbar_new();
  g_object_ref_sink(impl->bar); // kept until the toolbar goes, wherever it is packed
  gtk_toolbar_set_style(GTK_TOOLBAR(impl->bar), GTK_TOOLBAR_ICONS);
  gtk_toolbar_set_icon_size(GTK_TOOLBAR(impl->bar), GTK_ICON_SIZE_SMALL_TOOLBAR);
  return true;
}

bool ToolBar::IsCreated() const {
  return impl->bar != nullptr;
}

// Replaces the whole row; enabled and hover states of the former buttons are not carried over.
void ToolBar::SetButtons(const std::vector<ToolButtonDesc>& buttons) {
  if (!impl->bar) return;
  for (auto& button : impl->buttons) {
    // The handlers go first, so that nothing emitted during the destruction reaches a Button about
    // to be freed.
    g_signal_handlers_disconnect_by_data(button->item, button.get());
    gtk_widget_destroy(GTK_WIDGET(button->item));
  }
  impl->buttons.clear();
  for (const ToolButtonDesc& desc : buttons) {
    auto button = std::make_unique<Impl::Button>();
    button->impl = impl.get();
    button->desc = desc;
    // Command 0 stands for a separator, which has no image and no handlers.
    if (desc.command == 0) {
      button->item = gtk_separator_tool_item_new();
    } else {
      button->image = gtk_image_new();
      button->item = gtk_tool_button_new(button->image, nullptr);
      gtk_tool_item_set_tooltip_text(button->item, desc.tip.c_str());
      g_signal_connect(button->item, "clicked", G_CALLBACK(Impl::OnClicked), button.get());
      // The tool item is only a container; the pointer enters and leaves the button inside it, so
      // the crossing handlers go there.
      GtkWidget* inner = gtk_bin_get_child(GTK_BIN(button->item));
      if (inner) {
        g_signal_connect(inner, "enter-notify-event", G_CALLBACK(Impl::OnCrossing), button.get());
        g_signal_connect(inner, "leave-notify-event", G_CALLBACK(Impl::OnCrossing), button.get());
      }
      impl->Refresh(*button);
    }
    gtk_toolbar_insert(GTK_TOOLBAR(impl->bar), button->item, -1);
    gtk_widget_show_all(GTK_WIDGET(button->item));
    impl->buttons.push_back(std::move(button));
  }
}

bool ToolBar::SetImageList(ToolImageKind kind, const ToolImageList& list) {
  // The byte count must match exactly, as CellPixbuf copies without further checks: 10 cells of 16
  // by 16 need 16 * 16 * 10 * 4 = 10240 bytes. A rejected list leaves the former one in use.
  if (list.cellWidth <= 0 || list.cellHeight <= 0 || list.count <= 0 ||
      list.rgba.size() != (size_t)list.cellWidth * list.cellHeight * list.count * 4)
    return false;
  impl->lists[(int)kind] = list;
  impl->hasList[(int)kind] = true;
  for (auto& button : impl->buttons) impl->Refresh(*button);
  return true;
}

// The pointer leads into the toolbar's own copy: a later SetImageList of that kind changes what it
// shows, and it ends with the toolbar.
const ToolImageList* ToolBar::ImageList(ToolImageKind kind) const {
  return impl->hasList[(int)kind] ? &impl->lists[(int)kind] : nullptr;
}

// Applies to every button with this command, not just the first.
void ToolBar::EnableButton(uint32_t command, bool enabled) {
  for (auto& button : impl->buttons) {
    if (button->desc.command != command || !button->item) continue;
    gtk_widget_set_sensitive(GTK_WIDGET(button->item), enabled);
    impl->Refresh(*button);
  }
}

// The rectangle of the first button with this command, measured from the top-level widget's
// origin. The outputs are written only when it returns true; a button not on display, say in a
// hidden toolbar, gives false.
bool ToolBar::ButtonRect(uint32_t command, int32_t* x, int32_t* y, int32_t* width,
                         int32_t* height) const {
  for (const auto& button : impl->buttons) {
    if (button->desc.command != command || !button->item) continue;
    GtkWidget* widget = GTK_WIDGET(button->item);
    if (!gtk_widget_get_mapped(widget)) return false;
    int left = 0, top = 0;
    if (!gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget), 0, 0, &left,
                                          &top))
      return false;
    *x = left, *y = top;
    *width = gtk_widget_get_allocated_width(widget);
    *height = gtk_widget_get_allocated_height(widget);
    return true;
  }
  return false;
}

void ToolBar::Show(bool shown) {
  if (impl->bar) gtk_widget_set_visible(impl->bar, shown);
}

bool ToolBar::IsShown() const {
  return impl->bar && gtk_widget_get_visible(impl->bar);
}

// Null until CreateBar, which is why the frame's AddToolBar ignores a toolbar not yet created.
void* ToolBar::Widget() const {
  return impl->bar;
}

} // namespace gtkui
