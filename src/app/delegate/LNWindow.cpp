#include "LNWindow.h"

#include "app/toolbar/LNToolBar.h"

#include <QCloseEvent>
#include <QWindowStateChangeEvent>

LNWindow::LNWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("LNWindow"));
}

QMenu *LNWindow::createPopupMenu()
{
    if (auto *toolBar = findChild<LNToolBar *>())
        return toolBar->createPopupMenu(this);
    return nullptr;
}

void LNWindow::toggleFullScreen()
{
    setWindowState(windowState() ^ Qt::WindowFullScreen);
}

void LNWindow::closeEvent(QCloseEvent *event)
{
    if (m_delegate && !m_delegate->windowShouldClose(this))
        event->ignore();
    else
        QMainWindow::closeEvent(event);
}

void LNWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !m_delegate)
        return;
    const auto *change = static_cast<QWindowStateChangeEvent *>(event);
    if (change->oldState().testFlag(Qt::WindowFullScreen) && !isFullScreen())
        m_delegate->windowDidExitFullScreen(this);
}

void LNWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (m_delegate)
        m_delegate->windowDidResize(this);
}
