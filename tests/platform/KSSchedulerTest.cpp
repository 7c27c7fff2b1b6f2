/*
 * Drives delayed calls, each filed under a key, on a manual clock and then on the real one. With a
 * KSManualClock in place, KSScheduler::now() follows it and due calls run inside advance(), so
 * those tests need no waiting; the last test has to turn the event loop itself. Pending calls must
 * vanish when they are replaced, cancelled, or lose their scheduler or context.
 */
#include "platform/KSScheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

TEST(KSSchedulerTest, ManualClockRunsDueCallsInOrderOfDueTimeThenOfRequest)
{
    KSManualClock clock;
    QObject context;
    KSScheduler scheduler(&context);
    QStringList log;
    const qint64 start = KSScheduler::now();
    // Stamps the time at which the call really runs, so the log tells whether the clock stands at
    // each call's due time or already at the end of the advance.
    auto note = [&](const char *name) {
        return [&, name] { log << QStringLiteral("%1@%2").arg(name).arg(KSScheduler::now() - start); };
    };
    scheduler.after("late", 300, note("late"));
    scheduler.after("early", 100, note("early"));
    scheduler.after("tie", 100, note("tie"));
    scheduler.after("chain", 50, [&] {
        log << "chain@50";
        scheduler.after("chained", 30, note("chained"));  // falls due within the same advance
    });

    clock.advance(99);
    // The chain runs at 50 and asks for 30 more, counted from 50 and not from 99, which gives 80.
    EXPECT_EQ(log, QStringList({"chain@50", "chained@80"}));
    clock.advance(250);
    // The clock goes to 99 + 250 = 349. Although late was requested first, it comes after the two
    // calls due at 100, and those keep their order of request.
    EXPECT_EQ(log, QStringList({"chain@50", "chained@80", "early@100", "tie@100", "late@300"}));
    EXPECT_EQ(KSScheduler::now() - start, 349);
    EXPECT_FALSE(scheduler.isPending("late"));
}

TEST(KSSchedulerTest, ARequestUnderAPendingKeyReplacesItAndCountsFromNow)
{
    KSManualClock clock;
    QObject context;
    KSScheduler scheduler(&context);
    QStringList log;
    scheduler.after("validate", 100, [&] { log << "first"; });
    clock.advance(80);
    // Requested at 80, so due at 180: the advance to 160 passes the first call's due time of 100
    // in silence, and the next 20 reach the second.
    scheduler.after("validate", 100, [&] { log << "second"; });
    clock.advance(80);  // the first would have run by now
    EXPECT_TRUE(log.isEmpty());
    clock.advance(20);
    EXPECT_EQ(log, QStringList({"second"}));

    scheduler.after("validate", 10, [&] { log << "cancelled"; });
    scheduler.after("other", 10, [&] { log << "other"; });
    scheduler.cancel("validate");
    EXPECT_FALSE(scheduler.isPending("validate"));
    clock.advance(10);
    EXPECT_EQ(log, QStringList({"second", "other"}));
}

TEST(KSSchedulerTest, CallsAreDroppedWithTheirContextOrScheduler)
{
    KSManualClock clock;
    int runs = 0;
    auto context = std::make_unique<QObject>();
    KSScheduler outlived(context.get());
    outlived.after("a", 10, [&] { ++runs; });
    // The opposite case to outlived: this scheduler goes while its context still lives.
    auto gone = std::make_unique<KSScheduler>(context.get());
    gone->after("a", 10, [&] { ++runs; });
    gone.reset();
    context.reset();
    clock.advance(20);
    EXPECT_EQ(runs, 0);
    outlived.after("a", 0, [&] { ++runs; });  // a scheduler without its context takes nothing
    clock.advance(1);
    EXPECT_EQ(runs, 0);
}

TEST(KSSchedulerTest, RealClockRunsOnTheEventLoopAndDropsCallsOfADestroyedContext)
{
    QStringList log;
    QObject context;
    KSScheduler scheduler(&context);
    auto doomed = std::make_unique<QObject>();
    KSScheduler doomedScheduler(doomed.get());
    scheduler.after("debounced", 30, [&] { log << "replaced"; });
    scheduler.after("debounced", 20, [&] { log << "debounced"; });
    doomedScheduler.after("x", 0, [&] { log << "doomed"; });
    // The loop has not turned since the request, so even a call with no delay is still pending
    // here.
    doomed.reset();
    const qint64 start = KSScheduler::now();
    // A call that never comes ends the loop after about five seconds and fails the test instead of
    // hanging it.
    QElapsedTimer timeout;
    timeout.start();
    while (scheduler.isPending("debounced") && timeout.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(log, QStringList({"debounced"}));
    EXPECT_GE(KSScheduler::now() - start, 15);  // coarse timers may fire a little early
}
