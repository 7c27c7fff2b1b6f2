/*
 * Hands blocks to KSRunLoop, or to Qt's global pool for background work; main-thread and delayed
 * ones go through performBlock.
 */
#include "ThreadPlus.h"

#include "platform/KSRunLoop.h"

#include <QThread>
#include <QThreadPool>

void ThreadPlus::performBlockOnMainThread(Block block)
{
    performBlock(KSRunLoop::mainThread(), std::move(block));
}

void ThreadPlus::performBlockInBackground(Block block)
{
    if (block)
        QThreadPool::globalInstance()->start(std::move(block));
}

void ThreadPlus::performBlock(QThread *thread, Block block)
{
    // On the target thread the block finishes before this returns, ahead of work still queued
    // there.
    if (thread && block && thread == QThread::currentThread()) {
        block();
        return;
    }
    performOnThread(thread, std::move(block), false);
}

void ThreadPlus::performOnThread(QThread *thread, Block block, bool waitUntilDone)
{
    KSRunLoop::perform(thread, std::move(block), waitUntilDone);
}

void ThreadPlus::performBlockAfterDelay(QThread *thread, Block block, double seconds)
{
    if (!thread || !block)
        return;
    // The delay is rounded to whole milliseconds: 1.5 s gives 1500, 0.0004 s gives 0.
    KSRunLoop::performAfterDelay(qRound(seconds * 1000.0),
                                 [thread, block = std::move(block)] { performBlock(thread, block); });
}
