#include "KSWorkerThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThread>

class KSWorkerThread::Loop : public QThread
{
public:
    explicit Loop(KSWorkerThread *owner)
        : m_owner(owner)
    {
    }

    QObject *context = nullptr;  // Owned; made and destroyed on the thread.
    QSemaphore started;

protected:
    void run() override
    {
        QObject home;
        context = &home;
        m_owner->m_threadIsRun = true;
        started.release();
        exec();
        context = nullptr;
    }

private:
    KSWorkerThread *m_owner;
};

namespace {

QMutex s_workersMutex;
QList<QThread *> s_workers;

// The workers never stop while the program runs; they are wound down with the application
// object so that no thread is left running when Qt goes away. The wait is bounded: a worker that
// is itself waiting for the main thread at this point would otherwise hang the exit.
void stopWorkers()
{
    QMutexLocker locker(&s_workersMutex);
    for (QThread *thread : std::as_const(s_workers))
        thread->quit();
    for (QThread *thread : std::as_const(s_workers)) {
        if (!thread->wait(QDeadlineTimer(5000)))
            qWarning("%s did not stop in time", qPrintable(thread->objectName()));
    }
    s_workers.clear();
}

}  // namespace

KSWorkerThread::KSWorkerThread(const QString &name)
    : m_thread(new Loop(this))
{
    m_thread->setObjectName(name);
    m_thread->start();
    m_thread->started.acquire();
    QMutexLocker locker(&s_workersMutex);
    if (s_workers.isEmpty())
        qAddPostRoutine(stopWorkers);
    s_workers << m_thread;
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
    if (block)
        QMetaObject::invokeMethod(m_thread->context, std::move(block), Qt::QueuedConnection);
}
