// Runs the continuations of object-store requests on one thread: at once when called there,
// otherwise queued on that thread's event loop without waiting. A request takes the executor of
// the callbacks thread when it starts, so a later change of that thread never redirects it.
#pragma once

#include <functional>

class QThread;

class KSThreadExecutor
{
public:
    // Bound to the thread (the main thread when null).
    static KSThreadExecutor threadExecutorWithThread(QThread *thread);

    QThread *thread() const { return m_thread; }
    void setThread(QThread *thread) { m_thread = thread; }

    void execute(std::function<void()> block) const;
    // Always queued, even on its own thread: the block runs after the caller has returned.
    void enqueue(std::function<void()> block) const;

private:
    explicit KSThreadExecutor(QThread *thread) : m_thread(thread) {}

    QThread *m_thread;  // Not owned.
};
