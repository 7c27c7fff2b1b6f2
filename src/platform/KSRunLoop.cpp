#include "KSRunLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QThread>
#include <QTimer>

#include <deque>
#include <future>
#include <memory>
#include <mutex>

namespace {

// The blocks sent to one thread; the lock is a standard one, so that the sanitizer sees it.
struct Queue
{
    std::mutex mutex;
    std::deque<std::function<void()>> blocks;
    std::deque<std::function<void()>> idleBlocks;

    // Takes the next block of either list; none when it is empty (its block ran already).
    std::function<void()> take(bool idle)
    {
        std::lock_guard locker(mutex);
        std::deque<std::function<void()>> &list = idle ? idleBlocks : blocks;
        if (list.empty())
            return {};
        std::function<void()> block = std::move(list.front());
        list.pop_front();
        return block;
    }
};

// Lives on its thread for the life of the process and runs one block per event: each block has a
// wake-up event of its own in Qt's queue, which orders the blocks among the thread's other events.
// The event itself is never looked at (it belongs to Qt, which made it and deletes it).
class Receiver : public QObject
{
public:
    Receiver(Queue &queue, bool idle) : m_queue(queue), m_idle(idle) {}

    static QEvent::Type wakeUp()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

protected:
    bool event(QEvent *) override
    {
        if (const std::function<void()> block = m_queue.take(m_idle))
            block();
        return true;
    }

private:
    Queue &m_queue;
    const bool m_idle;  // takes the blocks that run when the thread has nothing else to do
};

// A thread's queue with its two receivers. Never destroyed: threads send each other blocks
// while the process ends.
struct ThreadQueue
{
    Queue queue;
    Receiver normal{queue, false};
    Receiver idle{queue, true};
};

struct ThreadQueues
{
    std::mutex mutex;
    QHash<const QThread *, ThreadQueue *> byThread;

    static ThreadQueues &instance()
    {
        static auto *queues = new ThreadQueues;
        return *queues;
    }

    ThreadQueue *find(const QThread *thread)
    {
        std::lock_guard locker(mutex);
        return byThread.value(thread);
    }

    // Made on the current thread, or moved to the thread; once.
    ThreadQueue *forThread(QThread *thread)
    {
        std::lock_guard locker(mutex);
        ThreadQueue *&queue = byThread[thread];
        if (!queue) {
            queue = new ThreadQueue;
            queue->normal.moveToThread(thread);
            queue->idle.moveToThread(thread);
        }
        return queue;
    }
};

void post(ThreadQueue &thread, std::function<void()> block, bool idle)
{
    {
        std::lock_guard locker(thread.queue.mutex);
        (idle ? thread.queue.idleBlocks : thread.queue.blocks).push_back(std::move(block));
    }
    // A lower priority waits behind every event of a higher one, also those posted later.
    QCoreApplication::postEvent(idle ? &thread.idle : &thread.normal, new QEvent(Receiver::wakeUp()),
                                idle ? Qt::LowEventPriority : Qt::NormalEventPriority);
}

}  // namespace

QThread *KSRunLoop::mainThread()
{
    QCoreApplication *application = QCoreApplication::instance();
    return application ? application->thread() : nullptr;
}

bool KSRunLoop::isMainThread()
{
    return QThread::currentThread() == mainThread();
}

void KSRunLoop::perform(QThread *thread, std::function<void()> block, bool waitUntilDone)
{
    if (!thread || !block)
        return;
    if (waitUntilDone && thread == QThread::currentThread()) {
        block();
        return;
    }
    // A thread that has stopped runs nothing, and is not waited for.
    if (waitUntilDone && thread->isFinished())
        return;
    // A block dropped unrun breaks its promise, which ends the wait too.
    std::future<void> ran;
    if (waitUntilDone) {
        auto done = std::make_shared<std::promise<void>>();
        ran = done->get_future();
        block = [block = std::move(block), done] {
            block();
            done->set_value();
        };
    }
    ThreadQueue *queue = thread == mainThread() ? ThreadQueues::instance().forThread(thread)
                                                : ThreadQueues::instance().find(thread);
    if (queue) {
        post(*queue, std::move(block), false);
    } else {
        // Another thread's loop: a small carrier object is moved there and removed by that
        // thread's loop once the block has run.
        auto *carrier = new QObject;
        carrier->moveToThread(thread);
        QMetaObject::invokeMethod(
            carrier,
            [carrier, block = std::move(block)] {
                block();
                carrier->deleteLater();
            },
            Qt::QueuedConnection);
    }
    if (ran.valid())
        ran.wait();
}

void KSRunLoop::performWhenIdle(QThread *thread, std::function<void()> block)
{
    if (ThreadQueue *queue = block ? ThreadQueues::instance().find(thread) : nullptr)
        post(*queue, std::move(block), true);
}

void KSRunLoop::performAfterDelay(int delayMilliseconds, std::function<void()> block)
{
    if (!block)
        return;
    QTimer::singleShot(std::max(0, delayMilliseconds), std::move(block));
}

void KSRunLoop::adoptQueue()
{
    ThreadQueues::instance().forThread(QThread::currentThread());
}

int KSRunLoop::pendingBlocks(const QThread *thread)
{
    ThreadQueue *queue = ThreadQueues::instance().find(thread);
    if (!queue)
        return 0;
    std::lock_guard locker(queue->queue.mutex);
    return int(queue->queue.blocks.size());
}

void KSRunLoop::runPendingBlocks()
{
    QThread *thread = QThread::currentThread();
    ThreadQueue *queue =
        thread == mainThread() ? ThreadQueues::instance().forThread(thread) : ThreadQueues::instance().find(thread);
    if (!queue)
        return;
    // Their wake-ups come later and find nothing left.
    while (const std::function<void()> block = queue->queue.take(false))
        block();
}
