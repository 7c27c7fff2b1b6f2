// Running a callback on a given thread, on the main thread, in the background or after a delay.
// A thread runs what it is sent only while its event loop runs.
#pragma once

#include <functional>

class QThread;

namespace ThreadPlus {

using Block = std::function<void()>;

void performBlockOnMainThread(Block block);
// On a pool thread of its own, not waited for.
void performBlockInBackground(Block block);
// At once when called on thread; otherwise queued there without waiting.
void performBlock(QThread *thread, Block block);
void performOnThread(QThread *thread, Block block, bool waitUntilDone);
// After the delay, measured by the calling thread's event loop, performBlock on thread.
void performBlockAfterDelay(QThread *thread, Block block, double seconds);

}  // namespace ThreadPlus
