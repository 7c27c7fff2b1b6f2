/*
 * Reads and changes widget frames, and searches, empties or logs widget trees. The searches
 * downwards share findInTree, which takes a test as a function and walks recursively; the searches
 * upwards follow parentWidget instead. Nothing is stored between calls, and the widget passed in
 * must not be null, since it is used unchecked.
 */
#include "foundation/design/ViewPlus.h"

#include "foundation/system/KSLog.h"

#include <QAbstractButton>

namespace ViewPlus {

QSize size(const QWidget *view) { return view->geometry().size(); }
QPoint origin(const QWidget *view) { return view->geometry().topLeft(); }
int x(const QWidget *view) { return view->geometry().x(); }
int y(const QWidget *view) { return view->geometry().y(); }
int width(const QWidget *view) { return view->geometry().width(); }
int height(const QWidget *view) { return view->geometry().height(); }
int bottom(const QWidget *view) { return y(view); }
int top(const QWidget *view) { return y(view) + height(view); }
int right(const QWidget *view) { return x(view) + width(view); }

QPointF center(const QWidget *view)
{
    // Dividing by 2.0 keeps the half pixel: x 10 and width 5 give 12.5.
    return {x(view) + width(view) / 2.0, y(view) + height(view) / 2.0};
}

void setX(QWidget *view, int x)
{
    view->move(x, y(view));
}

void setY(QWidget *view, int y)
{
    view->move(x(view), y);
}

void setWidth(QWidget *view, int width)
{
    view->resize(width, height(view));
}

void setHeight(QWidget *view, int height)
{
    view->resize(width(view), height);
}

void setSize(QWidget *view, QSize size)
{
    view->resize(size);
}

void setYFixBottom(QWidget *view, int newY)
{
    const QRect frame = view->geometry();
    // The height gives up what y gains: y 10 and height 50 moved to 20 leave height 40, so the
    // edge at 60 stays. The widget's minimum and maximum sizes still apply, and beyond them that
    // edge moves.
    view->setGeometry(frame.x(), newY, frame.width(), frame.height() - (newY - frame.y()));
}

void setXFixRight(QWidget *view, int newX)
{
    const QRect frame = view->geometry();
    view->setGeometry(newX, frame.y(), frame.width() - (newX - frame.x()), frame.height());
}

QWidget *rootView(QWidget *view)
{
    // Starting at the parent is what makes a parentless widget give null. The climb also passes
    // through windows that have a parent, where QWidget::window() would stop.
    QWidget *root = view->parentWidget();
    while (root && root->parentWidget())
        root = root->parentWidget();
    return root;
}

bool isFirstResponder(const QWidget *view)
{
    // A window remembers its focus widget while inactive, so this can be true when the widget has
    // no keyboard focus.
    return view->window()->focusWidget() == view;
}

bool isFirstResponderNew(const QWidget *view)
{
    const QWidget *focus = view->window()->focusWidget();
    if (!focus)
        return false;
    for (const QWidget *candidate = view; candidate; candidate = candidate->focusProxy()) {
        if (candidate == focus)
            return true;
    }
    return false;
}

QWidget *findFirstResponder(QWidget *view)
{
    return findInTree(view, [](QWidget *w) { return isFirstResponder(w); });
}

void setBackgroundColor(QWidget *view, const QColor &color)
{
    if (!color.isValid())
        return;
    // The role is set too: a widget inside an item view inherits the view's Base role.
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, color);
    view->setPalette(palette);
    view->setBackgroundRole(QPalette::Window);
    // Without this a child widget does not paint its background, and the colour would not show.
    view->setAutoFillBackground(true);
}

void setNeedsDisplayKS(QWidget *view)
{
    view->update();
}

QWidget *findInTree(QWidget *view, const std::function<bool(QWidget *)> &matches)
{
    if (matches(view))
        return view;
    // The test must not add or delete children of the widgets being walked, since this loop runs
    // over the live child list. Children that are not widgets, such as layouts, are skipped.
    for (QObject *child : view->children()) {
        if (auto *widget = qobject_cast<QWidget *>(child)) {
            if (QWidget *found = findInTree(widget, matches))
                return found;
        }
    }
    return nullptr;
}

QWidget *subviewWithClassName(QWidget *view, const QString &text)
{
    return findInTree(view, [&text](QWidget *w) { return isObjectClassContainString(w, text); });
}

bool isObjectClassContainString(const QObject *object, const QString &text)
{
    // A class without Q_OBJECT reports the name of its nearest base that has it. This is a
    // substring match, while superViewWithClassName wants the whole name.
    return QString::fromLatin1(object->metaObject()->className()).contains(text);
}

QWidget *superViewWithClassName(QWidget *view, const QString &text)
{
    for (QWidget *parent = view->parentWidget(); parent; parent = parent->parentWidget()) {
        if (QString::fromLatin1(parent->metaObject()->className()) == text)
            return parent;
    }
    return nullptr;
}

void removeAllSubViews(QWidget *view)
{
    // The list is collected first because each deletion changes the widget's own child list.
    // Deeper descendants go with their parents, and pointers to any of them are invalid
    // afterwards.
    const QList<QWidget *> children = view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        delete child;
}

void logAllSubviews(const QWidget *view)
{
    QStringList names;
    findInTree(const_cast<QWidget *>(view), [&names](QWidget *w) {
        names << QString::fromLatin1(w->metaObject()->className());
        // Answering false keeps the walk going through the whole tree.
        return false;
    });
    KSLog::log(QStringLiteral("VIEWS::") + names.join(QLatin1Char('\n')));
}

void setTextColor(QAbstractButton *button, const QColor &color)
{
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, color);
    // Qt styles draw some button titles, such as those of check boxes, with WindowText, so both
    // roles are set.
    palette.setColor(QPalette::WindowText, color);
    button->setPalette(palette);
}

}  // namespace ViewPlus
