/*
 * Compares the current thread with the bound one to choose between a direct call and
 * KSRunLoop::perform().
 */
#include "KSThreadExecutor.h"

#include "platform/KSRunLoop.h"

#include <QThread>

KSThreadExecutor KSThreadExecutor::threadExecutorWithThread(QThread *thread)
{
    return KSThreadExecutor(thread ? thread : KSRunLoop::mainThread());
}

void KSThreadExecutor::execute(std::function<void()> block) const
{
    // Calling an empty std::function would throw.
    if (!block)
        return;
    if (QThread::currentThread() == m_thread)
        block();
    else
        enqueue(std::move(block));
}

void KSThreadExecutor::enqueue(std::function<void()> block) const
{
    KSRunLoop::perform(m_thread, std::move(block));
}
