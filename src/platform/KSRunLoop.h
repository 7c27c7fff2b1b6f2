// Handing work to another thread's event loop: the stand-in for performing a selector on a thread.
//
// A block sent to a thread runs there when that thread's event loop next turns: the main thread
// and the worker threads run one for the life of the process; a thread without one never runs it.
//
// The main thread and the threads that adopt a queue (the workers) keep the blocks sent to them
// in a queue of their own, under a lock that ThreadSanitizer sees; Qt's event queue carries only
// a wake-up per block, so each block still runs as an event of its own, in order. (The Qt of the
// distribution is not built for the sanitizer, which cannot see the order its queue gives.)
#pragma once

#include <functional>

class QObject;
class QThread;

namespace KSRunLoop {

// The thread of the application object; nullptr before there is one.
QThread *mainThread();
bool isMainThread();

// Queues block on thread's event loop. With waitUntilDone the caller blocks until it has run
// (at once when the caller is that thread), or until it is dropped unrun because the thread has
// stopped. Nothing happens without a thread or a block.
void perform(QThread *thread, std::function<void()> block, bool waitUntilDone = false);
// Queues block behind every block the thread is sent, also later ones: it runs when the thread
// has nothing else to do. For a thread that adopted a queue.
void performWhenIdle(QThread *thread, std::function<void()> block);

// Runs block on the calling thread's event loop after delayMilliseconds.
void performAfterDelay(int delayMilliseconds, std::function<void()> block);

// Called on a thread that runs its event loop for the life of the process (a worker), once: blocks
// sent to it go to a queue of its own, counted from the moment they are sent until they start.
void adoptQueue();
// Blocks sent to the thread that have not started to run yet (for a thread with a queue).
int pendingBlocks(const QThread *thread);
// Runs the blocks sent to the calling thread so far (for one with a queue), in order: for a thread
// that waits for another which may be waiting for it.
void runPendingBlocks();

}  // namespace KSRunLoop
