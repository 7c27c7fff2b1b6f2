#include "KSRunLoop.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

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
    const Qt::ConnectionType type = waitUntilDone ? Qt::BlockingQueuedConnection : Qt::QueuedConnection;
    if (thread == mainThread()) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(block), type);
        return;
    }
    // Queued calls need a receiver living on the target thread; a small carrier object is moved
    // there and removed by that thread's loop once the block has run.
    auto *carrier = new QObject;
    carrier->moveToThread(thread);
    QMetaObject::invokeMethod(
        carrier,
        [carrier, block = std::move(block)] {
            block();
            carrier->deleteLater();
        },
        type);
}

void KSRunLoop::performAfterDelay(int delayMilliseconds, std::function<void()> block)
{
    if (!block)
        return;
    QTimer::singleShot(std::max(0, delayMilliseconds), std::move(block));
}
