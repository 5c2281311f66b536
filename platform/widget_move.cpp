/*
 * Reparents a widget while a mark kept on the widget itself lets handlers that run during the
 * removal and the insertion recognise the move, by looking for that mark on their widget and its
 * ancestors.
 */
#include "platform/widget_move.h"

#include <gtk/gtk.h>

namespace {
constexpr const char* kMovingKey = "orbin-widget-moving";
} // namespace

void MoveWidget(GtkWidget* widget, GtkWidget* newParent,
                void (*put)(GtkWidget* newParent, GtkWidget* widget, void* data), void* data) {
  g_object_ref(widget);
  g_object_set_data(G_OBJECT(widget), kMovingKey, GINT_TO_POINTER(1));
  if (GtkWidget* old = gtk_widget_get_parent(widget))
    gtk_container_remove(GTK_CONTAINER(old), widget);
  put(newParent, widget, data);
  if (gtk_widget_get_realized(newParent) && !gtk_widget_get_realized(widget))
    gtk_widget_realize(widget);
  // Cleared after the realize above, so that handlers it triggers still see a move.
  g_object_set_data(G_OBJECT(widget), kMovingKey, nullptr);
  g_object_unref(widget);
}

bool IsWidgetMoving(GtkWidget* widget) {
  for (GtkWidget* w = widget; w; w = gtk_widget_get_parent(w))
    if (g_object_get_data(G_OBJECT(w), kMovingKey)) return true;
  return false;
}
