/*
 * Builds modal dialogs on GTK and runs them until the user answers. Dialog::Create measures the
 * font and makes a fixed layout; the Add methods turn dialog units into pixels with that measure
 * and put children on the layout, and RunModal shows the result and returns the answer. Answers
 * travel as GTK responses: buttons and EndDialog send an id, while closing the dialog gives a
 * negative code. The file chooser and the message boxes are built, run and destroyed within one
 * call and keep no state.
 */
#include "platform/gtk_dialogs.h"

#include <gtk/gtk.h>

namespace gtkui {

namespace {

GtkWindow* WindowOf(gtkapp::TopWindow* parent) {
  return parent && parent->Widget() ? GTK_WINDOW(parent->Widget()) : nullptr;
}

// Dialog units of the interface font: its average character width / 4, its height / 8.
DialogUnits MeasureUnits(GtkWidget* widget) {
  // The defaults of DialogUnits stay in force for a measure that is missing or not positive.
  DialogUnits units;
  PangoContext* context = gtk_widget_get_pango_context(widget);
  PangoFontMetrics* metrics =
      pango_context_get_metrics(context, pango_context_get_font_description(context), nullptr);
  if (!metrics) return units;
  // Pango measures in 1/PANGO_SCALE pixels, 1024 to the pixel. A character 7 pixels wide gives
  // 7168 / 1024 / 4 = 1.75 pixels per unit across; an ascent of 13 and a descent of 3 pixels give
  // 16 / 8 = 2 down.
  double width = pango_font_metrics_get_approximate_char_width(metrics) / (double)PANGO_SCALE;
  double height =
      (pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics)) /
      (double)PANGO_SCALE;
  pango_font_metrics_unref(metrics);
  if (width > 0) units.x = width / 4;
  if (height > 0) units.y = height / 8;
  return units;
}

} // namespace

Dialog::~Dialog() {
  Destroy();
}

bool Dialog::Create(gtkapp::TopWindow* parent, const std::string& title, int32_t width,
                    int32_t height) {
  if (!gtkapp::IsInitialised() || window) return false;
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  if (GtkWindow* owner = WindowOf(parent)) {
    gtk_window_set_transient_for(GTK_WINDOW(dialog), owner);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
  }
  // Measured before anything is sized and kept for the children added later. The casts to int drop
  // the fraction: 201 units at 1.75 are 351.75, so 351 pixels.
  units = MeasureUnits(dialog);
  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, (int)(width * units.x), (int)(height * units.y));
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), fixed);
  window = dialog;
  layout = fixed;
  return true;
}

// Destroying the window takes its children along, the layout included, so both pointers are
// cleared together. Create works again afterwards.
void Dialog::Destroy() {
  if (!window) return;
  gtk_widget_destroy(GTK_WIDGET(window));
  window = layout = nullptr;
}

bool Dialog::AddPicture(const uint8_t* bytes, size_t size, int32_t x, int32_t y,
                        int32_t sizePixels) {
  if (!layout || !bytes || !size) return false;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool ok = gdk_pixbuf_loader_write(loader, bytes, size, nullptr);
  // Close stands first in the condition because a loader has to be closed even after a failed
  // write. It also fails for data that ends too early.
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
  GdkPixbuf* picture = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (picture) {
    // Both sides become sizePixels, so a picture that is not square is stretched. This size is in
    // pixels already, unlike the position, which is scaled by the units.
    GdkPixbuf* scaled =
        gdk_pixbuf_scale_simple(picture, sizePixels, sizePixels, GDK_INTERP_BILINEAR);
    GtkWidget* image = gtk_image_new_from_pixbuf(scaled);
    // The image widget holds a reference of its own, so this one is given up.
    g_object_unref(scaled);
    gtk_fixed_put(GTK_FIXED(layout), image, (int)(x * units.x), (int)(y * units.y));
  }
  // The unscaled picture belongs to the loader and may go with it; the return below only compares
  // the pointer.
  g_object_unref(loader);
  return picture != nullptr;
}

void Dialog::AddText(const std::string& utf8, int32_t x, int32_t y) {
  if (!layout) return;
  gtk_fixed_put(GTK_FIXED(layout), gtk_label_new(utf8.c_str()), (int)(x * units.x),
                (int)(y * units.y));
}

void Dialog::AddButton(const std::string& text, int32_t id, bool isDefault, int32_t x, int32_t y,
                       int32_t width, int32_t height) {
  if (!layout) return;
  GtkWidget* button = gtk_button_new_with_label(text.c_str());
  gtk_widget_set_size_request(button, (int)(width * units.x), (int)(height * units.y));
  // The id is stored in the pointer value itself, so nothing has to be allocated or freed. The
  // click handler reads it back and sends it as the dialog's response, which ends gtk_dialog_run.
  g_object_set_data(G_OBJECT(button), "orbin-id", GINT_TO_POINTER(id));
  g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* b, gpointer dialog) {
                     gtk_dialog_response(GTK_DIALOG(dialog), GPOINTER_TO_INT(g_object_get_data(
                                                                 G_OBJECT(b), "orbin-id")));
                   }),
                   window);
  // The button must be inside the window before it can take the focus, and must be allowed to be a
  // default before the window is given it as one.
  gtk_fixed_put(GTK_FIXED(layout), button, (int)(x * units.x), (int)(y * units.y));
  if (isDefault) {
    gtk_widget_set_can_default(button, TRUE);
    gtk_window_set_default(GTK_WINDOW(window), button);
    gtk_widget_grab_focus(button);
  }
}

int32_t Dialog::RunModal() {
  if (!window) return kIdCancel;
  GtkWidget* dialog = GTK_WIDGET(window);
  gtk_widget_show_all(dialog);
  if (onShown) onShown();
  int response = gtk_dialog_run(GTK_DIALOG(dialog));
  // The window is only hidden, so it and its children last until Destroy.
  gtk_widget_hide(dialog);
  // GTK's own responses are negative, such as GTK_RESPONSE_DELETE_EVENT (-4) for a closed dialog;
  // these and 0 become kIdCancel. Button ids therefore have to be above 0 to come back unchanged.
  return response > 0 ? response : kIdCancel;
}

void Dialog::EndDialog(int32_t id) {
  if (window) gtk_dialog_response(GTK_DIALOG(window), id);
}

bool ChooseFile(gtkapp::TopWindow* parent, bool save, const std::string& title,
                const std::string& pattern, std::string* path) {
  return ChooseFile(parent, save, title, std::vector<std::string>{pattern}, path);
}

bool ChooseFile(gtkapp::TopWindow* parent, bool save, const std::string& title,
                const std::vector<std::string>& patterns, std::string* path) {
  if (!gtkapp::IsInitialised()) return false;
  GtkWidget* chooser = gtk_file_chooser_dialog_new(
      title.c_str(), WindowOf(parent),
      save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
      GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  // Local files only, so that a choice has a file name to return.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  // The current folder, not the recent files (which differ from one desktop to the next).
  if (char* here = g_get_current_dir()) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), here);
    g_free(here);
  }
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  for (const std::string& pattern : patterns) {
    GtkFileFilter* filter = gtk_file_filter_new();
    // The pattern doubles as the name the user sees in the filter list.
    gtk_file_filter_set_name(filter, pattern.c_str());
    gtk_file_filter_add_pattern(filter, pattern.c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  }
  bool chosen = false;
  // The caller's path is written only after an accepted choice that has a file name; on a cancel
  // it keeps its old value.
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
      *path = name;
      g_free(name);
      chosen = true;
    }
  }
  gtk_widget_destroy(chooser);
  return chosen;
}

void ShowMessage(gtkapp::TopWindow* parent, MessageKind kind, const std::string& primary,
                 const std::string& secondary) {
  if (!gtkapp::IsInitialised()) return;
  // The text goes through "%s" because GTK expects a printf format here: a percent sign in a
  // message such as "50% done" has to stay plain text.
  GtkWidget* box =
      gtk_message_dialog_new(WindowOf(parent), GTK_DIALOG_MODAL,
                             kind == MessageKind::Error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO,
                             GTK_BUTTONS_OK, "%s", primary.c_str());
  if (!secondary.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", secondary.c_str());
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

bool AskYesNo(gtkapp::TopWindow* parent, const std::string& question) {
  if (!gtkapp::IsInitialised()) return false;
  GtkWidget* box = gtk_message_dialog_new(WindowOf(parent), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                          GTK_BUTTONS_YES_NO, "%s", question.c_str());
  // Closing the box gives a response other than GTK_RESPONSE_YES, so it counts as No.
  bool yes = gtk_dialog_run(GTK_DIALOG(box)) == GTK_RESPONSE_YES;
  gtk_widget_destroy(box);
  return yes;
}

} // namespace gtkui
