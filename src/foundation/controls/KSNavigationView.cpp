/*
 * Lets the base class handle a resize first, then passes it to the delegate.
 */
#include "foundation/controls/KSNavigationView.h"

KSNavigationView::KSNavigationView(QWidget *parent)
    : QWidget(parent)
{
}

void KSNavigationView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_delegate)
        m_delegate->navigationViewDIdResize(this);
}
