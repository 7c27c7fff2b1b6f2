/*
 * Hosts one view in a frameless, translucent window and masks it to a rounded shape. A resize of
 * the window is passed on to the view. The view's own resize event, seen through the event filter,
 * then renews the mask, which would otherwise keep the old size.
 */
#include "shell/formatting/LNFontWindow.h"

#include <QEvent>
#include <QPainterPath>

namespace {

QRegion roundedRegion(QSize size, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

}  // namespace

// The window type bits are cleared from the caller's flags before the type is set; other hints
// stay.
LNFontWindow::LNFontWindow(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, (flags & ~Qt::WindowType_Mask) | Qt::Window | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void LNFontWindow::setContentView(QWidget *view)
{
    // Without this return, setting the same view again would delete it and then use it.
    if (view == m_contentView)
        return;
    delete m_contentView;
    m_contentView = view;
    if (!view)
        return;
    view->setParent(this);
    resize(view->size());
    view->move(0, 0);
    view->installEventFilter(this);
    view->show();
    clipContentView();
}

bool LNFontWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_contentView && event->type() == QEvent::Resize)
        clipContentView();
    return QWidget::eventFilter(watched, event);
}

void LNFontWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_contentView)
        m_contentView->setGeometry(rect());
}

void LNFontWindow::clipContentView()
{
    m_contentView->setMask(roundedRegion(m_contentView->size(), cornerRadius));
}
