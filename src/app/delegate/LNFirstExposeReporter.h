// For the start-up benchmark: prints "first-expose <ms>" on standard output when a window is
// first exposed, counted on the clock given (started when the program started).
#pragma once

#include <QObject>

class QElapsedTimer;
class QWidget;

class LNFirstExposeReporter : public QObject
{
public:
    // Watches the window (made native for it); the clock must outlive the reporter.
    LNFirstExposeReporter(QWidget *window, const QElapsedTimer &clock);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const QElapsedTimer &m_clock;
    bool m_reported = false;
};
