// A long-lived worker thread with its own event loop: work sent to it runs there one item at a
// time, in the order it was sent, together with the timers of objects that live there; while
// idle it sleeps. The base of the program's workers, each made on first use.
//
// The workers run until the program stops them all (stopAll), once, before anything they use goes
// away: each finishes the work it was sent until then, and its thread is joined.
#pragma once

#include <QString>

#include <atomic>
#include <functional>

class QObject;
class QThread;

class KSWorkerThread
{
public:
    // The order in which stopAll stops the workers: a worker may still hand work to those stopped
    // after it, and wait for it (the file thread waits for the sync thread, the sync thread for
    // the network thread's answers). The journal thread goes last: a save report that the main
    // thread serves while the others stop still drops the journal it made redundant.
    enum class StopOrder { Files, Sync, Network, Journal };

    // The worker thread: the target of perform requests and the home of timers.
    QThread *thread() const;
    // An object living on the worker thread for the life of the process, for queued calls and as
    // a parent of its timers (which go when the thread stops).
    QObject *context() const;
    bool threadIsRun() const;

    // Queues block on the worker (runs it at once when called there).
    void performBlock(std::function<void()> block);
    // Queues block on the worker behind the work sent so far, also when called there: work that
    // must not hold up what the worker is doing now.
    void queueBlock(std::function<void()> block);
    // Queues block behind all other work, also work sent after it: it runs when the worker has
    // nothing else to do. Work that gives way to everything else, as long as it takes.
    void queueBlockWhenIdle(std::function<void()> block);
    // Whether work sent to the worker (any way but queueBlockWhenIdle) waits to start: what work
    // that gives way checks for, while it runs, to stop and let it go first.
    bool hasWaitingWork() const;

    // Stops every worker, in StopOrder: each runs the work it was sent before, then its thread
    // ends and is joined. Work sent afterwards never runs. Queued calls to the calling thread
    // (the main thread) are served while it waits, for workers that wait for it. The program
    // calls it once its event loop has ended; otherwise it runs when the application object goes.
    static void stopAll();
    // From the start of stopAll on: long work checks it to end early.
    static bool isStopping();
    // Other threads of the program (a pool, a watcher's thread) are stopped and joined by a
    // routine that stopAll runs after the workers; its owner removes it when it joins its thread
    // itself. Main thread only. The ID is for the removal.
    static int addStopRoutine(std::function<void()> routine);
    static void removeStopRoutine(int id);

protected:
    // Starts the thread and returns once its event loop runs.
    KSWorkerThread(const QString &name, StopOrder order);
    // Workers are never destroyed.
    ~KSWorkerThread() = default;

private:
    class Loop;

    Loop *m_thread;  // Owned, for the life of the process.
    StopOrder m_stopOrder;
    std::atomic_bool m_threadIsRun = false;
};
