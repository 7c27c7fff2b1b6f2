// Frame arithmetic and view-tree searches over widgets.
//
// The frame operations work on the widget's geometry in its parent's coordinates and keep the
// arithmetic of the code that calls them: `bottom` is y and `top` is y + height. With Qt's y
// growing downwards, `top` is therefore the visually lower edge; setYFixBottom moves the edge
// at y and keeps the one at y + height (what QRect::setTop does).
#pragma once

#include <functional>

#include <QColor>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

class QAbstractButton;

namespace ViewPlus {

QSize size(const QWidget *view);
QPoint origin(const QWidget *view);
int x(const QWidget *view);
int y(const QWidget *view);
int width(const QWidget *view);
int height(const QWidget *view);
int bottom(const QWidget *view);
int top(const QWidget *view);
int right(const QWidget *view);
QPointF center(const QWidget *view);

void setX(QWidget *view, int x);
void setY(QWidget *view, int y);
void setWidth(QWidget *view, int width);
void setHeight(QWidget *view, int height);
void setSize(QWidget *view, QSize size);
void setYFixBottom(QWidget *view, int y);
void setXFixRight(QWidget *view, int x);

// The outermost enclosing widget; null for a widget without a parent.
QWidget *rootView(QWidget *view);

// The widget has its window's focus.
bool isFirstResponder(const QWidget *view);
// Also true when the focus sits in the widget's focus proxy (an editor that edits for it).
bool isFirstResponderNew(const QWidget *view);
// The widget itself or the first widget below it, depth first, that has its window's focus.
QWidget *findFirstResponder(QWidget *view);

// Nothing for an invalid colour; otherwise the widget fills its background with the colour.
void setBackgroundColor(QWidget *view, const QColor &color);
void setNeedsDisplayKS(QWidget *view);

// Searches in depth-first order, the widget itself first.
template<typename T>
T *subviewWithClass(QWidget *view);
QWidget *subviewWithClassName(QWidget *view, const QString &text);
template<typename T>
QList<T *> subviewsWithClass(QWidget *view);
bool isObjectClassContainString(const QObject *object, const QString &text);
// The nearest enclosing widget whose class name equals the text; null when none.
QWidget *superViewWithClassName(QWidget *view, const QString &text);

void removeAllSubViews(QWidget *view);
void logAllSubviews(const QWidget *view);

// The button's title in the colour (an extension of buttons rather than views).
void setTextColor(QAbstractButton *button, const QColor &color);

// Depth-first walk, the widget first; stops at the first visitor answering true.
QWidget *findInTree(QWidget *view, const std::function<bool(QWidget *)> &matches);

template<typename T>
T *subviewWithClass(QWidget *view)
{
    return qobject_cast<T *>(findInTree(view, [](QWidget *w) { return qobject_cast<T *>(w) != nullptr; }));
}

template<typename T>
QList<T *> subviewsWithClass(QWidget *view)
{
    QList<T *> found;
    findInTree(view, [&found](QWidget *w) {
        if (T *match = qobject_cast<T *>(w))
            found << match;
        return false;
    });
    return found;
}

}  // namespace ViewPlus
