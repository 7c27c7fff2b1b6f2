// Handing work to another thread's event loop: the stand-in for performing a selector on a thread.
//
// A block sent to a thread runs there when that thread's event loop next turns: the main thread
// and the worker threads run one for the life of the process; a thread without one never runs it.
#pragma once

#include <functional>

class QObject;
class QThread;

namespace KSRunLoop {

// The thread of the application object; nullptr before there is one.
QThread *mainThread();
bool isMainThread();

// Queues block on thread's event loop. With waitUntilDone the caller blocks until it has run
// (at once when the caller is that thread). Nothing happens without a thread or a block.
void perform(QThread *thread, std::function<void()> block, bool waitUntilDone = false);

// Runs block on the calling thread's event loop after delayMilliseconds.
void performAfterDelay(int delayMilliseconds, std::function<void()> block);

// A thread that keeps one object living on it for the life of the process (a worker thread)
// names it here, once: blocks sent to the thread are queued on that object, and are counted from
// the moment they are sent until they start to run.
void setContextOfThread(QThread *thread, QObject *context);
// Blocks sent to a thread with a context that have not started to run yet.
int pendingBlocks(const QThread *thread);

}  // namespace KSRunLoop
