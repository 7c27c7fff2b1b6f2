#include "KSWorkerThread.h"

#include "platform/KSRunLoop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <ctime>

namespace {

// Every worker made, for stopAll. Never destroyed: the workers outlive main's locals.
struct Workers
{
    QMutex mutex;
    QList<KSWorkerThread *> list;
    QMap<int, std::function<void()>> stopRoutines;
    int nextRoutineID = 1;
    std::atomic_bool stopping = false;

    static Workers &instance()
    {
        static auto *workers = new Workers;
        return *workers;
    }
};

}  // namespace

class KSWorkerThread::Loop : public QThread
{
public:
    std::atomic<QObject *> context = nullptr;  // Owned, for the life of the process.
    QSemaphore started;

    explicit Loop(KSWorkerThread *owner)
        : m_owner(owner)
    {
    }

protected:
    void run() override
    {
        // Made here, so that they live on this thread. Never destroyed: blocks may still be sent
        // here while the process ends, and simply never run.
        KSRunLoop::adoptQueue();
        auto *home = new QObject;
        context = home;
        m_owner->m_threadIsRun = true;
        started.release();
        exec();
        // What lives here (timers, network managers) goes on its own thread, with the loop.
        const QObjectList children = home->children();
        qDeleteAll(children);
    }

private:
    KSWorkerThread *m_owner;
};

KSWorkerThread::KSWorkerThread(const QString &name, StopOrder order)
    : m_thread(new Loop(this))
    , m_stopOrder(order)
{
    // The C library sets up its time zone at its first reading of a local time, under a lock of its
    // own; done here, before any worker exists, the workers' local times only read it.
    tzset();
    m_thread->setObjectName(name);
    m_thread->start();
    m_thread->started.acquire();
    Workers &workers = Workers::instance();
    QMutexLocker locker(&workers.mutex);
    if (workers.list.isEmpty())
        qAddPostRoutine(stopAll);
    workers.list << this;
}

QThread *KSWorkerThread::thread() const
{
    return m_thread;
}

QObject *KSWorkerThread::context() const
{
    return m_thread->context;
}

bool KSWorkerThread::threadIsRun() const
{
    return m_threadIsRun;
}

void KSWorkerThread::performBlock(std::function<void()> block)
{
    if (QThread::currentThread() == m_thread) {
        if (block)
            block();
        return;
    }
    queueBlock(std::move(block));
}

void KSWorkerThread::queueBlock(std::function<void()> block)
{
    KSRunLoop::perform(m_thread, std::move(block));
}

void KSWorkerThread::queueBlockWhenIdle(std::function<void()> block)
{
    KSRunLoop::performWhenIdle(m_thread, std::move(block));
}

bool KSWorkerThread::hasWaitingWork() const
{
    return KSRunLoop::pendingBlocks(m_thread) > 0;
}

bool KSWorkerThread::isStopping()
{
    return Workers::instance().stopping;
}

int KSWorkerThread::addStopRoutine(std::function<void()> routine)
{
    Workers &workers = Workers::instance();
    QMutexLocker locker(&workers.mutex);
    const int id = workers.nextRoutineID++;
    workers.stopRoutines.insert(id, std::move(routine));
    return id;
}

void KSWorkerThread::removeStopRoutine(int id)
{
    Workers &workers = Workers::instance();
    QMutexLocker locker(&workers.mutex);
    workers.stopRoutines.remove(id);
}

void KSWorkerThread::stopAll()
{
    Workers &all = Workers::instance();
    if (all.stopping.exchange(true))
        return;
    QList<KSWorkerThread *> workers;
    QList<std::function<void()>> routines;
    {
        QMutexLocker locker(&all.mutex);
        workers = all.list;
        routines = all.stopRoutines.values();
        all.stopRoutines.clear();
    }
    std::stable_sort(workers.begin(), workers.end(),
                     [](const KSWorkerThread *a, const KSWorkerThread *b) { return a->m_stopOrder < b->m_stopOrder; });
    const bool serveMainThread = KSRunLoop::isMainThread();
    for (KSWorkerThread *worker : std::as_const(workers)) {
        Loop *thread = worker->m_thread;
        // Behind the work sent so far, which is done first.
        worker->queueBlock([thread] { thread->quit(); });
        QElapsedTimer waited;
        waited.start();
        bool warned = false;
        while (!thread->wait(QDeadlineTimer(20))) {
            // A worker may be waiting for a call to this thread to be answered.
            if (serveMainThread) {
                KSRunLoop::runPendingBlocks();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            }
            if (!warned && waited.hasExpired(5000)) {
                warned = true;
                qWarning("%s is still at work; waiting for it to finish", qPrintable(thread->objectName()));
            }
        }
    }
    for (const std::function<void()> &routine : std::as_const(routines))
        routine();
}
