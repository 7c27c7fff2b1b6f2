/*
 * Climbs from a window's focus widget to just below the window, and answers membership from that
 * list.
 */
#include "WindowFirstResponder.h"

#include <QWidget>

QList<QWidget *> WindowFirstResponder::firstResponderViewsArray(const QWidget *window)
{
    QList<QWidget *> views;
    if (!window)
        return views;
    for (QWidget *view = window->focusWidget(); view && view != window; view = view->parentWidget())
        views.prepend(view);
    return views;
}

bool WindowFirstResponder::isFirstResponderView(const QWidget *window, const QWidget *view)
{
    // The window itself is not in the list, so asking about it gives false.
    return view && firstResponderViewsArray(window).contains(view);
}
