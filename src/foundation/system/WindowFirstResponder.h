// Which views hold the keyboard focus in a window: the focused widget and its enclosing widgets.
#pragma once

#include <QList>

class QWidget;

namespace WindowFirstResponder {

// The window's focus widget and every widget that encloses it below the window, outermost
// first; empty when no widget of the window has the focus.
QList<QWidget *> firstResponderViewsArray(const QWidget *window);
bool isFirstResponderView(const QWidget *window, const QWidget *view);

}  // namespace WindowFirstResponder
