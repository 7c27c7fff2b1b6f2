/*
 * Each constructor picks an event type and installs this object as an event filter, which prints
 * the elapsed time once and lets the events through.
 */
#include "LNFirstExposeReporter.h"

#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

LNFirstExposeReporter::LNFirstExposeReporter(QWidget *window, const QElapsedTimer &clock)
    : QObject(window)
    , m_clock(clock)
    , m_label("first-expose")
    , m_type(QEvent::Expose)
{
    // winId() creates the native window; before that windowHandle() may be null.
    window->winId();
    window->windowHandle()->installEventFilter(this);
}

LNFirstExposeReporter::LNFirstExposeReporter(QWidget *widget, const QElapsedTimer &clock, const char *label,
                                             std::function<bool()> ready)
    : QObject(widget)
    , m_clock(clock)
    , m_label(label)
    , m_type(QEvent::Paint)
    , m_ready(std::move(ready))
{
    widget->installEventFilter(this);
}

bool LNFirstExposeReporter::eventFilter(QObject *watched, QEvent *event)
{
    // Without a ready function, the first event of the type counts.
    if (event->type() == m_type && !m_reported && (!m_ready || m_ready())) {
        m_reported = true;
        std::printf("%s %lld\n", m_label, static_cast<long long>(m_clock.elapsed()));
        // Piped output is buffered, so a reader would otherwise wait for the line.
        std::fflush(stdout);
    }
    return QObject::eventFilter(watched, event);
}
