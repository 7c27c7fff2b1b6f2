/*
 * Swallows passing focus events before the text view sees them. After a focus-out to a menu bar it
 * also follows the application's focus until that settles, then either drops the matter or sends
 * the view a focus-out.
 */
#include "KSEditingFocusFilter.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMenuBar>
#include <QWidget>

void KSEditingFocusFilter::install(QWidget *textView)
{
    // The child search makes a second install on the same widget do nothing; null is ignored.
    if (textView && !textView->findChild<KSEditingFocusFilter *>(QString(), Qt::FindDirectChildrenOnly))
        textView->installEventFilter(new KSEditingFocusFilter(textView));
}

KSEditingFocusFilter::KSEditingFocusFilter(QWidget *textView)
    : QObject(textView)
    , m_textView(textView)
{
}

bool KSEditingFocusFilter::isTransient(const QFocusEvent *event)
{
    switch (event->reason()) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        return true;
    default:
        return false;
    }
}

bool KSEditingFocusFilter::eventFilter(QObject *, QEvent *event)
{
    if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut)
        return false;
    const auto *focusEvent = static_cast<QFocusEvent *>(event);
    if (!isTransient(focusEvent))
        return false;
    // The flag keeps the connection single however often the bar takes the focus before it
    // settles.
    if (event->type() == QEvent::FocusOut && focusEvent->reason() == Qt::MenuBarFocusReason
        && qobject_cast<QMenuBar *>(QApplication::focusWidget()) && !m_awayInMenuBar) {
        m_awayInMenuBar = true;
        connect(qApp, &QApplication::focusChanged, this, &KSEditingFocusFilter::focusChanged);
    }
    return true;
}

void KSEditingFocusFilter::focusChanged(QWidget *, QWidget *now)
{
    // Another window, a popup, or the bar still navigating: not yet away from the text view.
    if (!now || qobject_cast<QMenuBar *>(now) || QApplication::activePopupWidget())
        return;
    m_awayInMenuBar = false;
    disconnect(qApp, &QApplication::focusChanged, this, &KSEditingFocusFilter::focusChanged);
    // Back in the text view nothing was lost. Otherwise OtherFocusReason is not transient, so this
    // event passes the filter above.
    if (now != m_textView) {
        QFocusEvent lost(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(m_textView, &lost);
    }
}
