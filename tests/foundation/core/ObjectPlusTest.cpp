/*
 * Checks on which thread and at which turn of the event loop blocks and their completions run, and
 * which state the run-once helpers leave behind. Blocks record the current thread or bump a
 * counter, and the tests turn the main event loop until the result shows. The stored state is read
 * back through a second defaults object opened on the same file. The tests share the standard
 * defaults, so their keys must stay distinct.
 */
#include "foundation/core/ObjectPlus.h"
#include "platform/KSUserDefaults.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// A thread running its own event loop, with an object living there to queue work on.
class LoopThread
{
public:
    // The object is moved from the thread that built it, as Qt lets an object be pushed to another
    // thread only from the one it lives in.
    LoopThread()
    {
        m_thread.start();
        m_home.moveToThread(&m_thread);
    }
    // A QThread must not be destroyed while it runs, so the loop is told to end and waited for
    // before the members go.
    ~LoopThread()
    {
        m_thread.quit();
        m_thread.wait();
    }
    QThread *thread() { return &m_thread; }
    // Returns before the work has run: the call is queued to the thread m_home lives in, so
    // anything the work captures by reference must outlive it.
    void run(std::function<void()> work) { QMetaObject::invokeMethod(&m_home, std::move(work), Qt::QueuedConnection); }

private:
    QThread m_thread;
    QObject m_home;
};

// Writes the shared defaults out first, so the new object reads what reached the file and not
// values held in memory.
KSUserDefaults reopenedDefaults()
{
    KSUserDefaults::standardUserDefaults().synchronize();
    return KSUserDefaults(KSUserDefaults::standardUserDefaults().filePath());
}

}  // namespace

TEST(ObjectPlusTest, OnTheMainThreadTheBlockRunsAtOnceAndTheCompletionOnALaterTurn)
{
    QStringList order;
    ObjectPlus::performOnMainThreadThen([&] { order << "block"; }, [&] { order << "completion"; });
    EXPECT_EQ(order, QStringList{"block"});
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (QStringList{"block", "completion"}));
}

TEST(ObjectPlusTest, ACompletionComesBackToTheThreadThatAsked)
{
    LoopThread worker;
    QThread *main = QThread::currentThread();
    // Written on one thread and polled on another, hence atomic; null means not run yet.
    std::atomic<QThread *> blockThread = nullptr, completionThread = nullptr;

    // From the worker: the block runs on the main thread, the completion back on the worker.
    worker.run([&] {
        ObjectPlus::performOnMainThreadThen(
            [&] { blockThread = QThread::currentThread(); }, [&] { completionThread = QThread::currentThread(); });
    });
    // qWaitFor keeps handling the main thread's events while it waits. A plain blocking wait would
    // hold up the very block that is queued for this thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return completionThread != nullptr; }, 5000));
    EXPECT_EQ(blockThread, main);
    EXPECT_EQ(completionThread, worker.thread());

    // From the main thread to the worker, and back.
    blockThread = completionThread = nullptr;
    ObjectPlus::performOnThreadThen([&] { blockThread = QThread::currentThread(); },
                                    worker.thread(),
                                    [&] { completionThread = QThread::currentThread(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return completionThread != nullptr; }, 5000));
    EXPECT_EQ(blockThread, worker.thread());
    EXPECT_EQ(completionThread, main);
}

TEST(ObjectPlusTest, ABlockForAnotherThreadWithoutCompletionSendsNothingBack)
{
    LoopThread worker;
    std::atomic_bool ran = false;
    ObjectPlus::performOnThreadThen([&] { ran = true; }, worker.thread(), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.load(); }, 5000));
    ObjectPlus::performOnThreadThen([&] { ran = false; }, nullptr, {});                      // no thread: nothing
    QCoreApplication::processEvents();
    // Still true from the first block; the one given no thread would have set it to false.
    EXPECT_TRUE(ran);
}

TEST(ObjectPlusTest, ADelayedBlockRunsOnTheCallingThreadAfterTheDelay)
{
    bool ran = false;
    ObjectPlus::performAfterDelay(0.01, [&] { ran = true; });
    // Even a short delay must not run the block inside the call itself.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 5000));
}

TEST(ObjectPlusTest, RunOnceHelpersKeepTheirStateInTheUserDefaults)
{
    int once = 0, third = 0;
    for (int call = 0; call < 5; ++call) {
        ObjectPlus::performOnce([&] { ++once; }, "onceKey");
        ObjectPlus::performAtThirdCall([&] { ++third; }, "thirdKey");
    }
    // With an empty key the block is not run, or once would reach 2, and nothing is stored under
    // that key.
    ObjectPlus::performOnce([&] { ++once; }, QString());
    EXPECT_EQ(once, 1);
    EXPECT_EQ(third, 1);

    const KSUserDefaults stored = reopenedDefaults();
    EXPECT_TRUE(stored.boolForKey("onceKey"));
    // The counter goes on after the block has run: five calls leave 5, though the block ran a
    // single time.
    EXPECT_EQ(stored.integerForKey("thirdKey"), 5);
    EXPECT_FALSE(stored.objectForKey("").isValid());
}

TEST(ObjectPlusTest, OncePerSessionRunsAgainOnlyInANewSession)
{
    // Holds only if nothing has started a session in these defaults before this test.
    EXPECT_EQ(ObjectPlus::currentSessionNumber(), 0);
    EXPECT_FALSE(ObjectPlus::currentSessionDuration());
    int runs = 0;
    ObjectPlus::performOncePerSession([&] { ++runs; }, "sessionKey");
    ObjectPlus::performOncePerSession([&] { ++runs; }, "sessionKey");
    EXPECT_EQ(runs, 1);

    ObjectPlus::incrementSessionNumber();
    EXPECT_EQ(ObjectPlus::currentSessionNumber(), 1);
    // The duration is optional, so it must be known to be there before the next line dereferences
    // it.
    ASSERT_TRUE(ObjectPlus::currentSessionDuration());
    EXPECT_GE(*ObjectPlus::currentSessionDuration(), 0.0);
    ObjectPlus::performOncePerSession([&] { ++runs; }, "sessionKey");
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(reopenedDefaults().dictionaryForKey("SessionInfo").value("Number").toInt(), 1);

    // A damaged entry counts as none.
    KSUserDefaults::standardUserDefaults().setObject(QVariantMap{{"Number", 7}}, "SessionInfo");
    // The entry holds a Number of 7 and nothing else, and is read as session 0, not 7.
    EXPECT_EQ(ObjectPlus::currentSessionNumber(), 0);
}
