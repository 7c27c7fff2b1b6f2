#include "KSRunLoop.h"

#include "KSThreadSanitizer.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <future>
#include <memory>

namespace {

// The contexts of the threads that named one, with the count of their blocks not started yet.
// Never destroyed, like the contexts: workers may send each other blocks while the process ends.
struct Contexts
{
    struct Entry
    {
        QObject *context = nullptr;
        std::shared_ptr<std::atomic<int>> pending;
    };

    QMutex mutex;
    QHash<const QThread *, Entry> entries;

    static Contexts &instance()
    {
        static auto *contexts = new Contexts;
        return *contexts;
    }

    Entry find(const QThread *thread)
    {
        QMutexLocker locker(&mutex);
        return entries.value(thread);
    }
};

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
    // A sender that waits does so on a future of its own rather than in Qt's blocking call: the
    // block's state is then never touched by both threads without an order ThreadSanitizer sees.
    // A block dropped unrun (its thread has stopped) breaks the promise, which ends the wait too.
    std::future<void> ran;
    if (waitUntilDone) {
        auto done = std::make_shared<std::promise<void>>();
        ran = done->get_future();
        block = [block = std::move(block), done] {
            block();
            done->set_value();
        };
    }
    // The block runs after it was sent.
    KSThreadSanitizer::release(thread);
    block = [thread, block = std::move(block)] {
        KSThreadSanitizer::acquire(thread);
        block();
    };
    if (thread == mainThread()) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(block), Qt::QueuedConnection);
    } else if (const Contexts::Entry entry = Contexts::instance().find(thread); entry.context) {
        ++*entry.pending;
        QMetaObject::invokeMethod(
            entry.context,
            [pending = entry.pending, block = std::move(block)] {
                --*pending;
                block();
            },
            Qt::QueuedConnection);
    } else {
        // Queued calls need a receiver living on the target thread; a small carrier object is
        // moved there and removed by that thread's loop once the block has run.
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

void KSRunLoop::performAfterDelay(int delayMilliseconds, std::function<void()> block)
{
    if (!block)
        return;
    QTimer::singleShot(std::max(0, delayMilliseconds), std::move(block));
}

void KSRunLoop::setContextOfThread(QThread *thread, QObject *context)
{
    Contexts &contexts = Contexts::instance();
    QMutexLocker locker(&contexts.mutex);
    if (thread && context)
        contexts.entries.insert(thread, {context, std::make_shared<std::atomic<int>>(0)});
}

int KSRunLoop::pendingBlocks(const QThread *thread)
{
    const Contexts::Entry entry = Contexts::instance().find(thread);
    return entry.pending ? entry.pending->load() : 0;
}
