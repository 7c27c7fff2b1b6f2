// Running callbacks on the main thread, on another thread or after a delay, and callbacks that
// run once ever, once per session or on the third call, with their flags and counters in the
// standard user defaults under a key that the caller names.
//
// Work crosses threads only by being queued on the target thread's event loop, never by waiting;
// a completion comes back the same way, so it runs only while the calling thread runs its loop
// (the main thread and the worker threads do).
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QThread;

namespace ObjectPlus {

using Block = std::function<void()>;

// A block to run, the completion to run afterwards (may be empty) and the thread that gets it.
struct PerformRequest
{
    Block block;
    Block completion;
    QThread *thread = nullptr;
};

void performBlock(const Block &block);
// Runs request.block here, then queues request.completion on request.thread. Nothing without a
// block or a thread.
void performBlockWithCompletion(const PerformRequest &request);
void performAfterDelay(double seconds, Block block);
// On the main thread the block runs at once; elsewhere it is queued there.
void performBlockOnMainThread(Block block);
// The block runs on the main thread (at once when called there); the completion then comes back
// to the calling thread on a later turn of its loop, also when that is the main thread. Nothing
// happens unless both are given.
void performOnMainThreadThen(Block block, Block completion);
void performOnThreadThen(Block block, QThread *thread, Block completion);

// Run-once helpers. Empty keys and empty blocks do nothing.
void performOnce(const Block &block, const QString &key);
void performAtThirdCall(const Block &block, const QString &key);
void performOncePerSession(const Block &block, const QString &key);

// The session count in "SessionInfo" ("Number" and "StartDate").
qint64 currentSessionNumber();
void incrementSessionNumber();
// Seconds since the session began; nothing without a valid "SessionInfo".
std::optional<double> currentSessionDuration();

}  // namespace ObjectPlus
