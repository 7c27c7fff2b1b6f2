#include "LNFirstExposeReporter.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <cstdio>

LNFirstExposeReporter::LNFirstExposeReporter(QWidget *window, const QElapsedTimer &clock)
    : QObject(window)
    , m_clock(clock)
{
    window->winId();
    window->windowHandle()->installEventFilter(this);
}

bool LNFirstExposeReporter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && !m_reported) {
        m_reported = true;
        std::printf("first-expose %lld\n", static_cast<long long>(m_clock.elapsed()));
        std::fflush(stdout);
    }
    return QObject::eventFilter(watched, event);
}
