/*
 * Builds and runs the program's main window on GTK 3: one vertical box holding the menu bar, the
 * top band, the client area and the status bar. CreateFrame must succeed before the other setters
 * have widgets to work on; until then they return without effect. Menu items and accelerators each
 * carry a heap-allocated Command with an id, and their handlers pass that id to onCommand through
 * Send. Handlers hold plain pointers into Impl, so DestroyFrame takes the widgets down before it
 * frees the commands. Lock-key indicators follow the display's keymap, which outlives the window
 * and needs its handler disconnected by hand.
 */
#include "platform/gtk_frame.h"

#include "platform/gtk_find_bar.h"
#include "platform/gtk_toolbar.h"

#include <gtk/gtk.h>

#include <map>

namespace gtkui {

// Walks the text once, doubling each '_' so that GTK shows it literally and turning a single '&'
// into GTK's mnemonic mark. "Cut && &Paste_2" becomes "Cut & _Paste__2".
std::string MnemonicText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') {
      out += "__";
    } else if (c == '&' && i + 1 < text.size() && text[i + 1] == '&') {
      // The pair is tested before the single '&' and its second half is skipped; otherwise "&&"
      // would come out as two mnemonic marks.
      out += '&';
      ++i;
    } else if (c == '&') {
      out += '_';
    } else {
      out += c;
    }
  }
  return out;
}

struct FrameWindow::Impl {
  // What a menu or accelerator handler gets as its user data: the id to send and the way back to
  // the frame.
  struct Command {
    Impl* impl;
    uint32_t id;
  };

  FrameWindow* owner;
  gtkapp::TopWindow top;
  // Non-null exactly from the end of a successful CreateFrame until DestroyFrame, so it doubles as
  // the "created" flag.
  GtkWidget* box = nullptr;
  GtkWidget* menuBar = nullptr;
  GtkWidget* band = nullptr;
  GtkWidget* client = nullptr;
  GtkWidget* statusBar = nullptr;
  GtkWidget* statusText = nullptr;
  GtkWidget* address = nullptr; // GtkComboBoxText with an entry
  GtkAccelGroup* accelerators = nullptr;
  // Each Command has its own allocation, so the pointers given to GTK stay valid when the vector
  // grows.
  std::vector<std::unique_ptr<Command>> commands; // owned by the signal connections' data
  // A multimap, because several items may send the same command; checking or hiding a command
  // reaches all of them.
  std::multimap<uint32_t, GtkWidget*> menuItems;
  std::vector<IndicatorDesc> indicators;
  // Label i shows indicators[i]; SetIndicators fills both in the same order.
  std::vector<GtkWidget*> indicatorLabels;
  gulong keymapHandler = 0;
  // True while SetMenuChecked changes items, so that OnMenuActivate can tell the program's change
  // from the user's.
  bool settingCheck = false;

  explicit Impl(FrameWindow* frame) : owner(frame) {}

  Command* NewCommand(uint32_t id) {
    commands.push_back(std::make_unique<Command>(Command{this, id}));
    return commands.back().get();
  }

  void Send(uint32_t id) {
    if (owner->onCommand) owner->onCommand(id);
  }

  // Goes through the box to find its display, so it may be called only while the box exists.
  GdkKeymap* Keymap() const { return gdk_keymap_get_for_display(gtk_widget_get_display(box)); }

  // Reads the lock state afresh from the keymap rather than tracking key presses, so a lock
  // switched while another program had the keyboard is still shown correctly. A lock that is off
  // leaves its label empty but in place.
  void RefreshIndicators() {
    GdkKeymap* keymap = Keymap();
    for (size_t i = 0; i < indicators.size(); ++i) {
      bool on = false;
      switch (indicators[i].key) {
      case LockKey::Caps:
        on = gdk_keymap_get_caps_lock_state(keymap);
        break;
      case LockKey::Num:
        on = gdk_keymap_get_num_lock_state(keymap);
        break;
      case LockKey::Scroll:
        on = gdk_keymap_get_scroll_lock_state(keymap);
        break;
      }
      gtk_label_set_text(GTK_LABEL(indicatorLabels[i]), on ? indicators[i].text.c_str() : "");
    }
  }

  static void OnMenuActivate(GtkMenuItem* item, gpointer data) {
    auto* command = static_cast<Command*>(data);
    // GTK emits "activate" for a check item whenever its state changes, also from code. Without
    // this test SetMenuChecked would send the command as if the user had chosen it.
    if (GTK_IS_CHECK_MENU_ITEM(item) && command->impl->settingCheck) return;
    command->impl->Send(command->id);
  }
  static void OnMenuSelect(GtkMenuItem*, gpointer data) {
    auto* command = static_cast<Command*>(data);
    if (command->impl->owner->onMenuSelect) command->impl->owner->onMenuSelect(command->id);
  }
  // Leaving an item reports 0, which tells the listener to drop whatever it showed for the item.
  // Popup titles and separators have no handlers here and report nothing.
  static void OnMenuDeselect(GtkMenuItem*, gpointer data) {
    auto* command = static_cast<Command*>(data);
    if (command->impl->owner->onMenuSelect) command->impl->owner->onMenuSelect(0);
  }
  static gboolean OnAccelerator(GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
    auto* command = static_cast<Command*>(data);
    command->impl->Send(command->id);
    // TRUE marks the key as handled, so it does not go on to the focused widget as well.
    return TRUE;
  }
  static void OnAddressActivate(GtkEntry* entry, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->owner->onAddressEnter) self->owner->onAddressEnter(gtk_entry_get_text(entry));
  }
  static void OnKeymapState(GdkKeymap*, gpointer data) {
    static_cast<Impl*>(data)->RefreshIndicators();
  }
};

FrameWindow::FrameWindow() : impl(std::make_unique<Impl>(this)) {}

FrameWindow::~FrameWindow() {
  DestroyFrame();
}

// Fails when a frame exists already or the top-level window cannot be made. After DestroyFrame it
// may be called again.
bool FrameWindow::CreateFrame(const std::string& title, int32_t width, int32_t height) {
  if (impl->box) return false;
  if (!impl->top.Create(title.c_str(), width, height)) return false;
  // Looks at the frame's onClose when the user closes the window, not now, so the handler may be
  // set or replaced after CreateFrame.
  impl->top.onClose = [this] {
    if (onClose)
      onClose();
    else
      gtkapp::Quit();
  };
  GtkWidget* window = GTK_WIDGET(impl->top.Widget());
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  impl->menuBar = gtk_menu_bar_new();
  impl->band = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  impl->client = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_vexpand(impl->client, TRUE);
  impl->statusBar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
  impl->statusText = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(impl->statusText), 0);
  // An ellipsized label can shrink below its text, so a long message is cut at its end instead of
  // forcing the window wider.
  gtk_label_set_ellipsize(GTK_LABEL(impl->statusText), PANGO_ELLIPSIZE_END);
  gtk_widget_set_hexpand(impl->statusText, TRUE);
  gtk_widget_set_margin_start(impl->statusText, 4);
  gtk_box_pack_start(GTK_BOX(impl->statusBar), impl->statusText, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(box), impl->menuBar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), impl->band, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), impl->client, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(box), impl->statusBar, FALSE, FALSE, 1);
  gtk_container_add(GTK_CONTAINER(window), box);
  // This reference belongs to Impl, beside the one the window takes; DestroyFrame gives it back.
  impl->accelerators = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window), impl->accelerators);
  // Set before the next statement, because Keymap needs the box to find the display.
  impl->box = box;
  impl->keymapHandler = g_signal_connect(impl->Keymap(), "state-changed",
                                         G_CALLBACK(Impl::OnKeymapState), impl.get());
  return true;
}

// Does nothing without a frame, so the destructor may call it after an explicit call.
void FrameWindow::DestroyFrame() {
  if (!impl->box) return;
  // The keymap belongs to the display and survives the window; a handler left on it would call
  // into a freed Impl. It has to go while the box still exists, as Keymap looks the display up
  // through it.
  if (impl->keymapHandler) g_signal_handler_disconnect(impl->Keymap(), impl->keymapHandler);
  impl->keymapHandler = 0;
  if (GtkWidget* window = GTK_WIDGET(impl->top.Widget()))
    gtk_window_remove_accel_group(GTK_WINDOW(window), impl->accelerators);
  g_object_unref(impl->accelerators);
  impl->accelerators = nullptr;
  impl->top.Destroy();
  impl->box = impl->menuBar = impl->band = impl->client = nullptr;
  impl->statusBar = impl->statusText = impl->address = nullptr;
  impl->menuItems.clear();
  impl->indicatorLabels.clear();
  // Last, since the menu items' handlers and the accelerator closures point at these until the
  // widgets and the group are gone.
  impl->commands.clear();
}

bool FrameWindow::IsFrameCreated() const {
  return impl->box != nullptr;
}

void FrameWindow::ShowFrame() {
  impl->top.Show();
  // The locks may have changed since the indicators were made.
  if (impl->box) impl->RefreshIndicators();
}

bool FrameWindow::SetIcon(const uint8_t* bytes, size_t size) {
  if (!impl->box || !bytes || !size) return false;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool ok = gdk_pixbuf_loader_write(loader, bytes, size, nullptr);
  // The close comes first in the expression so that it runs even after a failed write: a loader
  // has to be closed before its last reference goes. The picture is complete only after the close.
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
  GdkPixbuf* icon = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // The pixbuf is the loader's own, so the window must take its reference before the loader is
  // released. Afterwards the pointer is only compared with null.
  if (icon) gtk_window_set_icon(GTK_WINDOW(impl->top.Widget()), icon);
  g_object_unref(loader);
  return icon != nullptr;
}

// Makes a new title and popup each time the popup name changes from one item to the next: File,
// File, Edit gives two popups, but File, Edit, File gives three, two of them titled File. Items
// must therefore come grouped.
void FrameWindow::SetMenu(const std::vector<MenuItemDesc>& items) {
  if (!impl->box) return;
  GtkWidget* popup = nullptr;
  std::string popupName;
  for (const MenuItemDesc& item : items) {
    // The test for no popup covers the first item, whose popup name could be empty and so equal to
    // the initial popupName.
    if (!popup || item.popup != popupName) {
      GtkWidget* title = gtk_menu_item_new_with_mnemonic(MnemonicText(item.popup).c_str());
      popup = gtk_menu_new();
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), popup);
      gtk_menu_shell_append(GTK_MENU_SHELL(impl->menuBar), title);
      popupName = item.popup;
    }
    // A separator gets no Command and no entry in menuItems, so its command id is ignored.
    if (item.text.empty()) {
      gtk_menu_shell_append(GTK_MENU_SHELL(popup), gtk_separator_menu_item_new());
      continue;
    }
    const std::string text = MnemonicText(item.text);
    GtkWidget* widget = item.check ? gtk_check_menu_item_new_with_mnemonic(text.c_str())
                                   : gtk_menu_item_new_with_mnemonic(text.c_str());
    Impl::Command* command = impl->NewCommand(item.command);
    g_signal_connect(widget, "activate", G_CALLBACK(Impl::OnMenuActivate), command);
    g_signal_connect(widget, "select", G_CALLBACK(Impl::OnMenuSelect), command);
    g_signal_connect(widget, "deselect", G_CALLBACK(Impl::OnMenuDeselect), command);
    gtk_menu_shell_append(GTK_MENU_SHELL(popup), widget);
    impl->menuItems.emplace(item.command, widget);
  }
  gtk_widget_show_all(impl->menuBar);
}

void FrameWindow::SetMenuChecked(uint32_t command, bool checked) {
  auto range = impl->menuItems.equal_range(command);
  // Raised around the whole loop, since each item whose state changes emits "activate" before the
  // setter returns.
  impl->settingCheck = true;
  for (auto it = range.first; it != range.second; ++it)
    if (GTK_IS_CHECK_MENU_ITEM(it->second))
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(it->second), checked);
  impl->settingCheck = false;
}

void FrameWindow::SetMenuVisible(uint32_t command, bool visible) {
  auto range = impl->menuItems.equal_range(command);
  for (auto it = range.first; it != range.second; ++it) {
    gtk_widget_set_no_show_all(it->second, !visible); // the window's first show keeps it hidden
    gtk_widget_set_visible(it->second, visible);
  }
}

void FrameWindow::AddAccelerator(uint32_t key, uint32_t modifiers, uint32_t command) {
  if (!impl->accelerators) return;
  // Capital letters become the lower-case key, with Shift given by the modifier alone: 'F' is 70,
  // and 70 - 65 + 97 = 102, which is 'f'. Digits and other codes pass unchanged.
  const guint keyval = gdk_unicode_to_keyval(key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key);
  int mods = 0;
  if (modifiers & kModControl) mods |= GDK_CONTROL_MASK;
  if (modifiers & kModShift) mods |= GDK_SHIFT_MASK;
  if (modifiers & kModAlt) mods |= GDK_MOD1_MASK;
  // No destroy notifier is given, because the commands vector owns the Command and the closure
  // must not free it.
  GClosure* closure =
      g_cclosure_new(G_CALLBACK(Impl::OnAccelerator), impl->NewCommand(command), nullptr);
  gtk_accel_group_connect(impl->accelerators, keyval, (GdkModifierType)mods, GTK_ACCEL_VISIBLE,
                          closure);
}

void FrameWindow::AddToolBar(ToolBar& toolBar) {
  if (!impl->band || !toolBar.Widget()) return;
  gtk_box_pack_start(GTK_BOX(impl->band), GTK_WIDGET(toolBar.Widget()), FALSE, FALSE, 0);
}

void FrameWindow::AddFindBar(FindBar& findBar) {
  if (!impl->box || !findBar.Widget()) return;
  GtkWidget* bar = GTK_WIDGET(findBar.Widget());
  // Packing puts the bar last, below the status bar; moving it to index 2 pushes the client area
  // and status bar down by one.
  gtk_box_pack_start(GTK_BOX(impl->box), bar, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(impl->box), bar, 2); // after the menu bar and the band
}

// Children of the band stand in the order they are packed, so the toolbar must be added before
// this call to come first. A second call has no effect.
void FrameWindow::CreateAddressBox(const std::string& title, int32_t width) {
  if (!impl->band || impl->address) return;
  GtkWidget* label = gtk_label_new(title.c_str());
  gtk_widget_set_margin_start(label, 6);
  GtkWidget* combo = gtk_combo_box_text_new_with_entry();
  // The width is a minimum, as the box also expands to fill the band; -1 leaves the height to the
  // widget.
  gtk_widget_set_size_request(combo, width, -1);
  gtk_widget_set_hexpand(combo, TRUE);
  gtk_widget_set_valign(combo, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_end(combo, 4);
  GtkWidget* entry = gtk_bin_get_child(GTK_BIN(combo));
  g_signal_connect(entry, "activate", G_CALLBACK(Impl::OnAddressActivate), impl.get());
  gtk_box_pack_start(GTK_BOX(impl->band), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(impl->band), combo, TRUE, TRUE, 0);
  impl->address = combo;
}

void FrameWindow::SetAddressText(const std::string& utf8) {
  if (!impl->address) return;
  // Setting the text does not emit "activate", so onAddressEnter is not called for it.
  gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(impl->address))), utf8.c_str());
}

std::string FrameWindow::AddressText() const {
  if (!impl->address) return {};
  return gtk_entry_get_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(impl->address))));
}

bool FrameWindow::AddressHasFocus() const {
  return impl->address && gtk_widget_has_focus(gtk_bin_get_child(GTK_BIN(impl->address)));
}

void FrameWindow::SetIndicators(const std::vector<IndicatorDesc>& indicators) {
  if (!impl->statusBar) return;
  // Destroys the frame around each label, and the label with it; destroying the label alone would
  // leave an empty border in the status bar.
  for (GtkWidget* label : impl->indicatorLabels) gtk_widget_destroy(gtk_widget_get_parent(label));
  impl->indicatorLabels.clear();
  impl->indicators = indicators;
  for (const IndicatorDesc& indicator : indicators) {
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
    GtkWidget* label = gtk_label_new("");
    // As wide as its text, shown or not, so that the bar does not move when a lock changes.
    gtk_label_set_width_chars(GTK_LABEL(label), (gint)indicator.text.size() + 1);
    gtk_container_add(GTK_CONTAINER(frame), label);
    gtk_box_pack_start(GTK_BOX(impl->statusBar), frame, FALSE, FALSE, 0);
    gtk_widget_show_all(frame);
    impl->indicatorLabels.push_back(label);
  }
  // The new labels start empty; this shows the locks that are already on.
  impl->RefreshIndicators();
}

std::vector<std::string> FrameWindow::IndicatorTexts() const {
  std::vector<std::string> texts;
  for (GtkWidget* label : impl->indicatorLabels)
    texts.push_back(gtk_label_get_text(GTK_LABEL(label)));
  return texts;
}

void FrameWindow::SetStatusText(const std::string& utf8) {
  if (impl->statusText) gtk_label_set_text(GTK_LABEL(impl->statusText), utf8.c_str());
}

std::string FrameWindow::StatusText() const {
  return impl->statusText ? gtk_label_get_text(GTK_LABEL(impl->statusText)) : "";
}

void FrameWindow::ShowStatusBar(bool shown) {
  if (impl->statusBar) gtk_widget_set_visible(impl->statusBar, shown);
}

bool FrameWindow::IsStatusBarShown() const {
  // Reads the bar's own visible flag, which says nothing about whether the window itself is on the
  // screen.
  return impl->statusBar && gtk_widget_get_visible(impl->statusBar);
}

gtkapp::TopWindow& FrameWindow::Top() {
  return impl->top;
}

// Null before CreateFrame and after DestroyFrame.
void* FrameWindow::ClientWidget() const {
  return impl->client;
}

} // namespace gtkui
