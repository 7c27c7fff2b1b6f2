#include "LNWindow.h"

#include "app/toolbar/LNToolBar.h"

#include <QApplication>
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

void LNWindow::bringForward()
{
    if (!isVisible())
        show();
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    // A sheet that is open on the window (the newsletter offer at the first start, a PIN) takes
    // every key: raising the window alone would bury it where no window manager keeps it on top.
    if (QWidget *sheet = QApplication::activeModalWidget(); sheet && sheet->isVisible()) {
        sheet->raise();
        sheet->activateWindow();
    }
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
