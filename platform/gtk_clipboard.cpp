#include "platform/gtk_clipboard.h"

#include "platform/codepage.h"

#include <gtk/gtk.h>

#include <cstring>
#include <vector>

namespace gtkclip {

namespace {

GtkClipboard* Clipboard() {
  GdkDisplay* display = gdk_display_get_default();
  return display ? gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD) : nullptr;
}

} // namespace

bool SetText(const char* cp950, size_t n) {
  GtkClipboard* clipboard = Clipboard();
  if (!clipboard || (!cp950 && n > 0)) return false;
  // Two UTF-8 bytes per code-page byte are always enough (a double-byte character takes three).
  std::vector<char> utf8(2 * n + 1);
  const size_t written = Cp950ToUtf8(cp950, n, utf8.data(), utf8.size() - 1);
  gtk_clipboard_set_text(clipboard, utf8.data(), (gint)written);
  // The text stays available to other programs after this one exits.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return true;
}

bool GetText(std::string& cp950) {
  cp950.clear();
  GtkClipboard* clipboard = Clipboard();
  if (!clipboard) return false;
  gchar* utf8 = gtk_clipboard_wait_for_text(clipboard);
  if (!utf8) return false;
  const size_t n = strlen(utf8);
  // Never longer than the UTF-8 form.
  cp950.resize(n);
  cp950.resize(Utf8ToCp950(utf8, n, cp950.data(), n));
  g_free(utf8);
  return true;
}

} // namespace gtkclip
