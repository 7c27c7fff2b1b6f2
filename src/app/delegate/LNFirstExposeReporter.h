// For the start-up benchmark: prints "<label> <ms>" on standard output the first time a widget is
// exposed or painted (once a condition holds), counted on the clock given (started when the
// program started).
#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

class QElapsedTimer;
class QWidget;

class LNFirstExposeReporter : public QObject
{
public:
    // "first-expose": the window's first expose (the window is made native for it). The clock
    // must outlive the reporter.
    LNFirstExposeReporter(QWidget *window, const QElapsedTimer &clock);
    // The first paint of the widget once ready() answers true.
    LNFirstExposeReporter(QWidget *widget, const QElapsedTimer &clock, const char *label, std::function<bool()> ready);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const QElapsedTimer &m_clock;
    const char *m_label;
    QEvent::Type m_type;
    std::function<bool()> m_ready;
    bool m_reported = false;
};
