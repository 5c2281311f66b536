#include "platform/gtk_find_bar.h"

#include "platform/gtk_app.h"

#include <gtk/gtk.h>

namespace gtkui {

namespace {

// The widget with the keyboard: the focus of the window the desktop has made active (a floating
// pane's, when the shortcut came from there), else that of `top`.
GtkWidget* KeyboardFocus(GtkWidget* top) {
  GtkWidget* focus = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w && !focus; w = w->next)
    if (gtk_window_is_active(GTK_WINDOW(w->data)))
      focus = gtk_window_get_focus(GTK_WINDOW(w->data));
  g_list_free(windows);
  if (!focus && GTK_IS_WINDOW(top)) focus = gtk_window_get_focus(GTK_WINDOW(top));
  return focus;
}

// Makes the window that holds `widget` the active one, unless it is already.
void Activate(GtkWidget* widget) {
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  if (GTK_IS_WINDOW(top) && !gtk_window_is_active(GTK_WINDOW(top)))
    gtk_window_present(GTK_WINDOW(top));
}

} // namespace

struct FindBar::Impl {
  FindBar* owner;
  GtkWidget* bar = nullptr; // referenced until the FindBar goes, wherever it is packed
  GtkWidget* entry = nullptr;
  GtkWidget* status = nullptr;
  GtkWidget* restoreFocus = nullptr; // weak: cleared when that widget goes
  bool composing = false;            // an input method has text in the making

  explicit Impl(FindBar* findBar) : owner(findBar) {}

  void SetRestoreFocus(GtkWidget* widget) {
    if (restoreFocus)
      g_object_remove_weak_pointer(G_OBJECT(restoreFocus),
                                   reinterpret_cast<gpointer*>(&restoreFocus));
    restoreFocus = widget;
    if (restoreFocus)
      g_object_add_weak_pointer(G_OBJECT(restoreFocus), reinterpret_cast<gpointer*>(&restoreFocus));
  }

  void Go(bool forward) {
    if (owner->onGo) owner->onGo(forward);
  }

  // The window went and took the parts with it; the bar itself is still referenced.
  static void OnDestroyed(GtkWidget*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->entry = self->status = nullptr;
    self->SetRestoreFocus(nullptr);
  }

  static void OnChanged(GtkEditable* editable, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->owner->onChanged) self->owner->onChanged(gtk_entry_get_text(GTK_ENTRY(editable)));
  }

  static void OnPreedit(GtkEntry*, gchar* preedit, gpointer data) {
    static_cast<Impl*>(data)->composing = preedit && *preedit;
  }

  // Runs before the entry's own handling (key-press-event runs its class handler last).
  static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->composing) return FALSE;
    const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
    const bool shift = (mods & GDK_SHIFT_MASK) != 0;
    if (mods & ~GDK_SHIFT_MASK) return FALSE; // Ctrl+Enter and the like stay the entry's
    switch (event->keyval) {
    case GDK_KEY_Escape:
      if (shift) return FALSE;
      self->owner->Close();
      return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      self->Go(!shift);
      return TRUE;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      if (shift) return FALSE; // Shift+arrows select in the entry
      self->Go(event->keyval == GDK_KEY_Down || event->keyval == GDK_KEY_KP_Down);
      return TRUE;
    default:
      return FALSE;
    }
  }

  static void OnNextMatch(GtkSearchEntry*, gpointer data) { static_cast<Impl*>(data)->Go(true); }
  static void OnPreviousMatch(GtkSearchEntry*, gpointer data) {
    static_cast<Impl*>(data)->Go(false);
  }
  static void OnNextClicked(GtkButton*, gpointer data) { static_cast<Impl*>(data)->Go(true); }
  static void OnPreviousClicked(GtkButton*, gpointer data) { static_cast<Impl*>(data)->Go(false); }
  static void OnCloseClicked(GtkButton*, gpointer data) {
    static_cast<Impl*>(data)->owner->Close();
  }

  GtkWidget* IconButton(const char* icon, const char* tip, GCallback handler) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_MENU);
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    gtk_widget_set_tooltip_text(button, tip);
    gtk_widget_set_focus_on_click(button, FALSE); // the entry keeps the keyboard
    g_signal_connect(button, "clicked", handler, this);
    return button;
  }
};

FindBar::FindBar() : impl(std::make_unique<Impl>(this)) {}

FindBar::~FindBar() {
  impl->SetRestoreFocus(nullptr);
  if (!impl->bar) return;
  // Destroying the bar (again, when its window went first) takes its parts and their handlers
  // with it.
  g_signal_handlers_disconnect_by_data(impl->bar, impl.get());
  gtk_widget_destroy(impl->bar);
  g_object_unref(impl->bar);
}

bool FindBar::CreateBar() {
  if (impl->bar || !gtkapp::IsInitialised()) return false;
  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  impl->bar = GTK_WIDGET(g_object_ref_sink(bar));
  gtk_widget_set_margin_start(bar, 6);
  gtk_widget_set_margin_end(bar, 4);
  gtk_widget_set_margin_top(bar, 2);
  gtk_widget_set_margin_bottom(bar, 2);
  g_signal_connect(bar, "destroy", G_CALLBACK(Impl::OnDestroyed), impl.get());

  GtkWidget* label = gtk_label_new("Find:");
  impl->entry = gtk_search_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(impl->entry), 28);
  g_signal_connect(impl->entry, "changed", G_CALLBACK(Impl::OnChanged), impl.get());
  g_signal_connect(impl->entry, "preedit-changed", G_CALLBACK(Impl::OnPreedit), impl.get());
  g_signal_connect(impl->entry, "key-press-event", G_CALLBACK(Impl::OnKey), impl.get());
  g_signal_connect(impl->entry, "next-match", G_CALLBACK(Impl::OnNextMatch), impl.get());
  g_signal_connect(impl->entry, "previous-match", G_CALLBACK(Impl::OnPreviousMatch), impl.get());
  GtkWidget* previous = impl->IconButton("go-up-symbolic", "Previous match (Shift+Enter)",
                                         G_CALLBACK(Impl::OnPreviousClicked));
  GtkWidget* next =
      impl->IconButton("go-down-symbolic", "Next match (Enter)", G_CALLBACK(Impl::OnNextClicked));
  impl->status = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(impl->status), 0);
  gtk_widget_set_margin_start(impl->status, 6);
  GtkWidget* close =
      impl->IconButton("window-close-symbolic", "Close (Escape)", G_CALLBACK(Impl::OnCloseClicked));

  gtk_box_pack_start(GTK_BOX(bar), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar), impl->entry, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar), previous, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar), next, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar), impl->status, TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(bar), close, FALSE, FALSE, 0);
  // Its parts are shown; the bar itself only by Open, not by its window's first show.
  gtk_widget_show_all(bar);
  gtk_widget_hide(bar);
  gtk_widget_set_no_show_all(bar, TRUE);
  return true;
}

bool FindBar::IsCreated() const {
  return impl->bar != nullptr;
}

void FindBar::Open() {
  if (!impl->entry) return;
  GtkWidget* focus = KeyboardFocus(gtk_widget_get_toplevel(impl->bar));
  if (focus != impl->entry) impl->SetRestoreFocus(focus);
  gtk_widget_show(impl->bar);
  gtk_widget_grab_focus(impl->entry); // selects the whole text
  Activate(impl->entry);
}

void FindBar::Close() {
  if (!impl->entry || !gtk_widget_get_visible(impl->bar)) return;
  const bool hadFocus = gtk_widget_has_focus(impl->entry);
  gtk_widget_hide(impl->bar);
  GtkWidget* back = impl->restoreFocus;
  impl->SetRestoreFocus(nullptr);
  if (!hadFocus || !back || !gtk_widget_is_visible(back)) return;
  // An entry (the address box) gets its caret back where it was, its text not selected.
  if (GTK_IS_ENTRY(back))
    gtk_entry_grab_focus_without_selecting(GTK_ENTRY(back));
  else
    gtk_widget_grab_focus(back);
  Activate(back); // a floating pane's window
}

bool FindBar::IsOpen() const {
  return impl->entry && gtk_widget_get_visible(impl->bar);
}

bool FindBar::HasFocus() const {
  return impl->entry && gtk_widget_has_focus(impl->entry);
}

std::string FindBar::Text() const {
  return impl->entry ? gtk_entry_get_text(GTK_ENTRY(impl->entry)) : "";
}

void FindBar::SetStatus(const std::string& utf8, bool failed) {
  if (!impl->entry) return;
  gtk_label_set_text(GTK_LABEL(impl->status), utf8.c_str());
  GtkStyleContext* style = gtk_widget_get_style_context(impl->entry);
  if (failed)
    gtk_style_context_add_class(style, GTK_STYLE_CLASS_ERROR);
  else
    gtk_style_context_remove_class(style, GTK_STYLE_CLASS_ERROR);
}

std::string FindBar::StatusText() const {
  return impl->status ? gtk_label_get_text(GTK_LABEL(impl->status)) : "";
}

void* FindBar::Widget() const {
  return impl->bar;
}

} // namespace gtkui
