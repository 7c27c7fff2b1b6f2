/*
 * Hands wheel events from an inner scroll area to the one around it. The first event looks up the
 * target through the parent chain, and later events reuse it.
 */
#include "LNScrollView.h"

#include <QCoreApplication>
#include <QWheelEvent>

LNScrollView::LNScrollView(QWidget *parent)
    : QScrollArea(parent)
{
    hideScrollers();
    setFrameShape(QFrame::NoFrame);
}

void LNScrollView::hideScrollers()
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QAbstractScrollArea *LNScrollView::enclosingScrollView(const QWidget *widget)
{
    for (QWidget *ancestor = widget ? widget->parentWidget() : nullptr; ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *scrollView = qobject_cast<QAbstractScrollArea *>(ancestor))
            return scrollView;
    }
    return nullptr;
}

void LNScrollView::passWheelEvent(const QWheelEvent *event, QAbstractScrollArea *scrollView)
{
    if (!scrollView)
        return;
    QWidget *target = scrollView->viewport();
    // Local coordinates differ between the two widgets, so the position is worked out afresh from
    // the global one.
    const QPointF position = target->mapFromGlobal(event->globalPosition());
    QWheelEvent copy(position, event->globalPosition(), event->pixelDelta(), event->angleDelta(), event->buttons(),
                     event->modifiers(), event->phase(), event->inverted(), event->source());
    QCoreApplication::sendEvent(target, &copy);
}

void LNScrollView::wheelEvent(QWheelEvent *event)
{
    event->accept();  // never this view's, whether or not anyone takes it
    // The flag, not a null pointer, marks the lookup as done, so finding none is remembered too.
    // The view must therefore have its final parents before the first wheel event.
    if (!m_scrollViewIsInitialized) {
        m_scrollViewIsInitialized = true;
        m_superScrollView = enclosingScrollView(this);
    }
    passWheelEvent(event, m_superScrollView);
}
