/*
 * Checks the two shared worker threads and the ThreadPlus helpers that send blocks to a thread. A
 * worker is reached through instance(), and blocks sent through it or through ThreadPlus join one
 * queue that its thread runs in order, with idle work behind them. The tests use semaphores, or a
 * wait that keeps the main event loop turning, to make the order between threads certain.
 */
#include "model/threads/KSFileProcessingThread.h"
#include "model/threads/KSSyncThread.h"
#include "model/threads/ThreadPlus.h"

#include "foundation/core/ObjectPlus.h"

#include <QMutex>
#include <QSemaphore>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>

namespace {

struct Worker
{
    const char *name;
    KSWorkerThread &(*instance)();
};

// The table holds functions, not workers, so that no worker is asked for before a test runs.
const Worker kWorkers[] = {
    {"KSFileProcessingThread", [] () -> KSWorkerThread & { return KSFileProcessingThread::instance(); }},
    {"KSSyncThread", [] () -> KSWorkerThread & { return KSSyncThread::instance(); }},
};

}  // namespace

TEST(KSWorkerThreadTest, AWorkerRunsOnFirstUseAndHandlesItsWorkInOrderOnItsThread)
{
    for (const Worker &w : kWorkers) {
        KSWorkerThread &worker = w.instance();
        EXPECT_TRUE(worker.threadIsRun()) << w.name;
        EXPECT_NE(worker.thread(), QThread::currentThread());
        EXPECT_EQ(worker.thread()->objectName(), w.name);
        EXPECT_EQ(&w.instance(), &worker) << "one worker of each kind";
        EXPECT_EQ(worker.context()->thread(), worker.thread());

        QMutex mutex;
        QList<int> order;
        std::atomic_bool elsewhere = false;
        // Each block takes a copy of i, as the loop may have moved on by the time the block runs.
        for (int i = 0; i < 50; ++i) {
            // Half through the worker, half through the thread helpers: one queue either way.
            auto block = [&, i] {
                if (QThread::currentThread() != worker.thread())
                    elsewhere = true;
                QMutexLocker locker(&mutex);
                order << i;
            };
            if (i % 2)
                worker.performBlock(block);
            else
                ThreadPlus::performBlock(worker.thread(), block);
        }
        // Waits for an empty block queued last; once it has run, the 50 before it have too, and
        // order can be read without the mutex.
        ThreadPlus::performOnThread(worker.thread(), [] {}, true);
        QList<int> expected(50);
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(order, expected) << w.name;
        EXPECT_FALSE(elsewhere);
    }
}

TEST(KSWorkerThreadTest, ACompletionAddressedToAWorkerRunsOnThatWorker)
{
    KSWorkerThread &worker = KSSyncThread::instance();
    std::atomic<QThread *> blockThread = nullptr, completionThread = nullptr;
    worker.performBlock([&] {
        ObjectPlus::performOnMainThreadThen([&] { blockThread = QThread::currentThread(); },
                                            [&] { completionThread = QThread::currentThread(); });
    });
    // qWaitFor keeps processing events, which lets the block sent to the main thread run; a plain
    // blocking wait here would hold it up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return completionThread != nullptr; }, 5000));
    EXPECT_EQ(blockThread, QThread::currentThread());
    EXPECT_EQ(completionThread, worker.thread());
}

TEST(KSWorkerThreadTest, PerformingOnTheCurrentThreadRunsAtOnceAndOnAnotherReturnsAtOnce)
{
    bool here = false;
    ThreadPlus::performBlock(QThread::currentThread(), [&] { here = true; });
    EXPECT_TRUE(here);

    KSWorkerThread &worker = KSFileProcessingThread::instance();
    QSemaphore release, done;
    ThreadPlus::performBlock(worker.thread(), [&] {
        release.acquire();  // the caller got control back before this ran
        done.release();
    });
    // Reached only because performBlock returned while its block still waited; had the call waited
    // for the block, both would stand still.
    release.release();
    EXPECT_TRUE(done.tryAcquire(1, 5000));

    std::atomic<QThread *> delayedOn = nullptr;
    ThreadPlus::performBlockAfterDelay(worker.thread(), [&] { delayedOn = QThread::currentThread(); }, 0.01);
    ASSERT_TRUE(QTest::qWaitFor([&] { return delayedOn != nullptr; }, 5000));
    EXPECT_EQ(delayedOn, worker.thread());
}

// Work that gives way runs once the worker has nothing else to do, behind work sent after it;
// what is waiting to run can be seen meanwhile.
TEST(KSWorkerThreadTest, WorkThatGivesWayRunsBehindAllOtherWork)
{
    KSWorkerThread &worker = KSFileProcessingThread::instance();
    QMutex mutex;
    QStringList order;
    QSemaphore busy, release;
    const auto note = [&](const char *what) {
        QMutexLocker locker(&mutex);
        order << QString::fromLatin1(what);
    };
    // Holds the worker in one block until release, so that everything sent meanwhile stays queued.
    worker.performBlock([&] {
        busy.release();
        release.acquire();
        note("first");
    });
    ASSERT_TRUE(busy.tryAcquire(1, 5000));
    // Neither the block that is running nor, below, the one queued for idle time counts as
    // waiting; the answer turns true only after ordinary blocks are sent.
    EXPECT_FALSE(worker.hasWaitingWork());
    worker.queueBlockWhenIdle([&] { note("when idle"); });
    EXPECT_FALSE(worker.hasWaitingWork());
    worker.performBlock([&] { note("second"); });
    ThreadPlus::performBlock(worker.thread(), [&] { note("third"); });
    EXPECT_TRUE(worker.hasWaitingWork());
    release.release();
    // The lock lasts for one poll only, so the worker can add its entries in between.
    ASSERT_TRUE(QTest::qWaitFor([&] { QMutexLocker locker(&mutex); return order.size() == 4; }, 5000));
    EXPECT_EQ(order, (QStringList{"first", "second", "third", "when idle"}));
    EXPECT_FALSE(worker.hasWaitingWork());
}
