// The event loop of a benchmark that runs inside the program: the benchmark's own timers (whose
// events are no work of the program), running the loop until a condition holds or for a while,
// and the median of figures.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace BenchLoop {

// The benchmark's own timers: what they are sent is no work of the program.
inline QSet<const QObject *> &benchObjects()
{
    static QSet<const QObject *> objects;
    return objects;
}

// Runs the event loop, blocking between events, until the condition holds, checking it every
// `pollMs`; false after the timeout.
inline bool runUntil(const std::function<bool()> &condition, int timeoutMs = 600000, int pollMs = 20)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    benchObjects().insert(&poll);
    QElapsedTimer elapsed;
    elapsed.start();
    bool met = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition()) {
            met = true;
            loop.quit();
        } else if (elapsed.elapsed() > timeoutMs) {
            loop.quit();
        }
    });
    poll.start(pollMs);
    loop.exec();
    benchObjects().remove(&poll);
    return met;
}

inline void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Of the figures that are numbers.
inline double median(QList<double> values)
{
    values.removeIf([](double value) { return qIsNaN(value); });
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? qQNaN() : values.at(values.size() / 2);
}

}  // namespace BenchLoop
