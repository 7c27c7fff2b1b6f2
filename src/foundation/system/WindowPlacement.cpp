#include "WindowPlacement.h"

#include "foundation/core/KSFunctions.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// The window manager's frame around the window; none before the window is first shown.
QMargins frameMargins(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

const QScreen *screenOf(const QWidget *window)
{
    if (window && window->screen())
        return window->screen();
    return QGuiApplication::primaryScreen();
}

// Gives the window at most the free area's size, and moves its frame's centre to `centre`; then
// moves it inside the free area.
void place(QWidget *window, const QRect &free, const QPoint &centre)
{
    const QMargins frame = frameMargins(window);
    const QSize room(free.width() - frame.left() - frame.right(), free.height() - frame.top() - frame.bottom());
    const QSize size = window->size().boundedTo(room);
    if (size != window->size()) {
        window->setMinimumSize(window->minimumSize().boundedTo(size));
        window->resize(size);
    }
    QRect target(window->frameGeometry().topLeft(),
                 QSize(size.width() + frame.left() + frame.right(), size.height() + frame.top() + frame.bottom()));
    target.moveCenter(centre);
    target.moveLeft(std::clamp(target.left(), free.left(), std::max(free.left(), free.right() + 1 - target.width())));
    target.moveTop(std::clamp(target.top(), free.top(), std::max(free.top(), free.bottom() + 1 - target.height())));
    window->move(target.topLeft());  // a window's position is its frame's
}

}  // namespace

void WindowPlacement::placeCentred(QWidget *window, const QWidget *over)
{
    if (!window)
        return;
    if (!over)
        over = applicationDelegateWindow();
    const bool overShown = over && over != window && over->isVisible();
    const QScreen *screen = screenOf(overShown ? over : window);
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    const QPoint centre = overShown ? over->frameGeometry().center() : free.center();
    if (overShown && over->windowHandle()) {
        window->winId();  // the native window, to tell the window manager whose it is
        window->windowHandle()->setTransientParent(over->windowHandle());
    }
    place(window, free, centre);
}
