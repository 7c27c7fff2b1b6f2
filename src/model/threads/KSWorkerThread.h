// A long-lived worker thread with its own event loop: work sent to it runs there one item at a
// time, in the order it was sent, together with the timers of objects that live there; while
// idle it sleeps. The base of the program's two workers, each made on first use.
#pragma once

#include <QString>

#include <atomic>
#include <functional>

class QObject;
class QThread;

class KSWorkerThread
{
public:
    // The worker thread: the target of perform requests and the home of timers.
    QThread *thread() const;
    // An object living on the worker thread, for queued calls and as a parent of its timers.
    QObject *context() const;
    bool threadIsRun() const;

    // Queues block on the worker (runs it at once when called there).
    void performBlock(std::function<void()> block);
    // Queues block on the worker behind the work sent so far, also when called there: work that
    // must not hold up what the worker is doing now.
    void queueBlock(std::function<void()> block);

protected:
    // Starts the thread and returns once its event loop runs.
    explicit KSWorkerThread(const QString &name);
    // Workers are never destroyed (their thread is stopped with the application object).
    ~KSWorkerThread() = default;

private:
    class Loop;

    Loop *m_thread;  // Owned, for the life of the process.
    std::atomic_bool m_threadIsRun = false;
};
