#include "LNWindow.h"

#include "app/toolbar/LNToolBar.h"

#include <QCloseEvent>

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

void LNWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (m_delegate)
        m_delegate->windowDidResize(this);
}
