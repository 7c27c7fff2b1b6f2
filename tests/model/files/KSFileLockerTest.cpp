/*
 * Lets three threads compete for paths in the one KSFileLocker: the main thread running the tests,
 * the file thread and the sync thread. Holds belong to the thread that takes them, so the helpers
 * run each lock or unlock on a chosen thread and wait for it, which fixes the order of events. The
 * locker is shared by all the tests and several use the path /P, so each test has to give back
 * what it took, on the thread that took it.
 */
#include "model/files/KSFileLocker.h"
#include "model/threads/KSFileProcessingThread.h"
#include "model/threads/KSSyncThread.h"
#include "model/threads/ThreadPlus.h"

#include "foundation/system/KSLog.h"
#include "support/Journal.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The main thread and the two workers are the locker's three threads, as in the program.
QThread *fileThread()
{
    return KSFileProcessingThread::instance().thread();
}

QThread *syncThread()
{
    return KSSyncThread::instance().thread();
}

// The caller has to name Result, as in on<bool>, because a lambda gives the compiler nothing to
// deduce it from. Calls without it therefore pick the void overload below.
template<typename Result>
Result on(QThread *thread, const std::function<Result()> &work)
{
    Result result{};
    // The final true makes the call wait until the work has run. It is needed because result lives
    // on this stack frame and is read right after.
    ThreadPlus::performOnThread(thread, [&] { result = work(); }, true);
    return result;
}

void on(QThread *thread, const std::function<void()> &work)
{
    ThreadPlus::performOnThread(thread, work, true);
}

// A successful try leaves the path locked by that thread, so the caller must follow it with an
// unlock on the same thread.
bool tryLockOn(QThread *thread, const QString &path)
{
    return on<bool>(thread, [&] { return KSFileLocker::instance().tryLockFile(path); });
}

QString threadName(QThread *thread)
{
    return thread == fileThread() ? "file" : thread == syncThread() ? "sync" : "main";
}

}  // namespace

TEST(KSFileLockerTest, TheHoldingThreadTakesThePathAgainUntilItsLastUnlock)
{
    KSFileLocker &locker = KSFileLocker::instance();
    // This is the first of three holds by the main thread; lockFile and lockFileCompletion below
    // add one each, and the loop gives back exactly three.
    ASSERT_TRUE(locker.tryLockFile("/docs/A"));
    locker.lockFile("docs/A");  // the same path without its leading slash
    bool ranAtOnce = false;
    locker.lockFileCompletion("/docs/A", [&](const QString &path) {
        ranAtOnce = true;
        EXPECT_EQ(path, "/docs/A");
    });
    EXPECT_TRUE(ranAtOnce);
    EXPECT_FALSE(locker.isFileLocked("/docs/A")) << "not locked for its own holder";

    // Holds left at the start of each pass are 3, 2 and 1. The sync thread is refused in each of
    // them, and only the third unlock frees the path.
    for (int unlock = 0; unlock < 3; ++unlock) {
        EXPECT_FALSE(tryLockOn(syncThread(), "/docs/A")) << "after " << unlock << " unlocks";
        EXPECT_TRUE(on<bool>(syncThread(), [&] { return locker.isFileLocked("docs/A"); }));
        locker.unlockFile("/docs/A");
    }
    EXPECT_TRUE(tryLockOn(syncThread(), "/docs/A"));
    // The same question now gives true on the main thread, since the holder is another thread.
    EXPECT_TRUE(locker.isFileLocked("/docs/A"));
    on(syncThread(), [&] { locker.unlockFile("/docs/A"); });
}

TEST(KSFileLockerTest, QueuedRequestsGetThePathInTurnOnTheirOwnThreads)
{
    KSFileLocker &locker = KSFileLocker::instance();
    Journal journal;
    ASSERT_TRUE(locker.tryLockFile("/P"));
    // Each call waits until its request is queued, so the file thread is ahead of the sync thread
    // in the queue.
    for (QThread *thread : {fileThread(), syncThread()}) {
        on(thread, [&] {
            locker.lockFileCompletion("/P", [&](const QString &) {
                journal.add(threadName(QThread::currentThread()) + " got /P");
            });
        });
    }
    EXPECT_TRUE(journal.lines().isEmpty());

    locker.unlockFile("/P");
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal.lines().size() == 1; }, 5000));
    // The sync thread's turn comes only when the file thread gives the path back.
    on(syncThread(), [] {});
    // The empty blocking call on the sync thread lets work already queued there run first, so a
    // completion started too early would show up in the journal here.
    EXPECT_EQ(journal.lines(), QStringList{"file got /P"});
    EXPECT_FALSE(locker.tryLockFile("/P"));

    // The unlock has to come from the file thread, which became the holder when its completion
    // ran.
    on(fileThread(), [&] { locker.unlockFile("/P"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal.lines().size() == 2; }, 5000));
    EXPECT_EQ(journal.lines(), (QStringList{"file got /P", "sync got /P"}));
    on(syncThread(), [&] { locker.unlockFile("/P"); });
    EXPECT_TRUE(locker.tryLockFile("/P"));
    locker.unlockFile("/P");
}

TEST(KSFileLockerTest, ARequestWhoseThreadUnlockedFirstIsDropped)
{
    KSFileLocker &locker = KSFileLocker::instance();
    // Atomic because the file thread would write it while the main thread reads it.
    std::atomic_bool completionRan = false;
    ASSERT_TRUE(locker.tryLockFile("/P"));
    on(fileThread(), [&] {
        locker.lockFileCompletion("/P", [&](const QString &) { completionRan = true; });
        locker.unlockFile("/P");  // gives up its wait; the main thread keeps the path
    });
    // Withdrawing the waiting request must not release the main thread's hold.
    EXPECT_FALSE(tryLockOn(syncThread(), "/P"));

    locker.unlockFile("/P");
    on(fileThread(), [] {});  // anything queued for the file thread has run by now
    EXPECT_FALSE(completionRan);
    EXPECT_TRUE(tryLockOn(syncThread(), "/P"));
    on(syncThread(), [&] { locker.unlockFile("/P"); });
}

TEST(KSFileLockerTest, UnlocksByAThreadWithoutAStakeChangeNothing)
{
    KSFileLocker &locker = KSFileLocker::instance();
    // Lines can arrive from the sync thread as well as from the main one, so they go into a
    // Journal and not a plain list.
    Journal log;
    KSLog::setSink([&](const QString &line) { log.add(line); });

    locker.unlockFile("/never-locked");
    ASSERT_TRUE(locker.tryLockFile("/P"));
    on(syncThread(), [&] { locker.unlockFile("/P"); });
    EXPECT_FALSE(tryLockOn(fileThread(), "/P")) << "the owner still holds the path";
    locker.unlockFile("/P");
    // The sink refers to the local log, so it has to be removed before the test returns.
    KSLog::setSink(nullptr);

    const QStringList lines = log.lines();
    EXPECT_TRUE(lines.contains("FILES_EXT::!!!Try to unlock not locked file"));
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [](const QString &line) {
        return line.startsWith("WARNING::Ignored unlock of file \"P\"");
    }));
}

TEST(KSFileLockerTest, APollingLockGetsThePathSoonAfterItIsFreed)
{
    KSFileLocker &locker = KSFileLocker::instance();
    ASSERT_TRUE(locker.tryLockFile("/P"));
    std::atomic_bool locked = false;
    // Unlike the on helper, this does not wait: lockFile blocks the sync thread until the main
    // thread unlocks, and waiting here would stop both for good.
    ThreadPlus::performBlock(syncThread(), [&] {
        locker.lockFile("/P");
        locked = true;
    });
    // Gives the sync thread time to start and meet the held path before the flag is checked.
    QTest::qWait(20);
    EXPECT_FALSE(locked);
    locker.unlockFile("/P");
    ASSERT_TRUE(QTest::qWaitFor([&] { return locked.load(); }, 2000));
    EXPECT_TRUE(locker.isFileLocked("/P"));
    on(syncThread(), [&] { locker.unlockFile("/P"); });
}
