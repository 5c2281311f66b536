// Moving a GTK widget to another container. GTK unrealizes a widget taken out of its parent (its
// X11 window is destroyed) and realizes it again in the new one. A widget whose state is bound
// to its X11 window (the 3D view's GL context) asks IsWidgetMoving in its unrealize handler to
// tell a move from its end. Platform layer only; user-interface thread only.
#pragma once

typedef struct _GtkWidget GtkWidget;

// Takes `widget` out of its parent (when it has one) and hands it to `put`, which adds it to
// `newParent`; it is realized there at once when the new parent is. The widget lives on through
// the move even when the old parent held its only reference.
void MoveWidget(GtkWidget* widget, GtkWidget* newParent,
                void (*put)(GtkWidget* newParent, GtkWidget* widget, void* data), void* data);

// True while `widget` or one of its ancestors is being moved by MoveWidget.
bool IsWidgetMoving(GtkWidget* widget);
