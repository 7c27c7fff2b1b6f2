#include "platform/KSReleaseQueue.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// Counts the probes alive and those destroyed on another thread than the application's.
struct Probe
{
    static inline std::atomic<int> alive = 0;
    static inline std::atomic<int> destroyedOffMain = 0;
    Probe() { ++alive; }
    ~Probe()
    {
        --alive;
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            ++destroyedOffMain;
    }
};
using ProbePtr = std::shared_ptr<Probe>;

QList<ProbePtr> probes(int count)
{
    QList<ProbePtr> list;
    for (int i = 0; i < count; ++i)
        list << std::make_shared<Probe>();
    return list;
}

// The turns of the event loop it takes until nothing waits.
int turnsUntilEmpty()
{
    int turns = 0;
    while (!KSReleaseQueue::isEmpty() && turns < 100000) {
        QCoreApplication::processEvents();
        ++turns;
    }
    return turns;
}

struct OnePartATurn
{
    OnePartATurn()
    {
        KSReleaseQueue::flush();
        Probe::destroyedOffMain = 0;
        KSReleaseQueue::setTurnBudget(std::chrono::microseconds(0));
    }
    ~OnePartATurn() { KSReleaseQueue::setTurnBudget(std::chrono::milliseconds(3)); }
};

}  // namespace

TEST(KSReleaseQueueTest, ListsGoFromTheBackOverTurnsAndOtherObjectsWhole)
{
    const OnePartATurn budget;
    QList<ProbePtr> list = probes(10);
    std::weak_ptr<Probe> first = list.first();
    std::weak_ptr<Probe> last = list.last();
    // Vectors of vectors, as an outline's rows are held: one inner vector a part.
    std::vector<std::vector<ProbePtr>> chunks(3);
    for (std::vector<ProbePtr> &chunk : chunks) {
        for (const ProbePtr &probe : probes(4))
            chunk.push_back(probe);
    }
    QHash<int, ProbePtr> whole;
    for (int key = 0; key < 5; ++key)
        whole.insert(key, std::make_shared<Probe>());

    KSReleaseQueue::release(std::move(list));
    KSReleaseQueue::release(std::move(chunks));
    KSReleaseQueue::release(std::move(whole));
    EXPECT_EQ(Probe::alive, 10 + 12 + 5);  // nothing before the loop turns
    EXPECT_FALSE(KSReleaseQueue::isEmpty());

    // A turn without time to spare lets go of one part: the list's last probe.
    QCoreApplication::processEvents();
    EXPECT_EQ(Probe::alive, 10 + 12 + 5 - 1);
    EXPECT_TRUE(last.expired());
    EXPECT_FALSE(first.expired());

    // The rest of the list, the three chunks, the table.
    EXPECT_GE(turnsUntilEmpty(), 9 + 3 + 1);
    EXPECT_EQ(Probe::alive, 0);
    EXPECT_EQ(Probe::destroyedOffMain, 0);
}

TEST(KSReleaseQueueTest, FlushDestroysEverythingAtOnce)
{
    const OnePartATurn budget;
    KSReleaseQueue::release(probes(100));
    KSReleaseQueue::release(std::make_unique<Probe>());
    // A part whose destruction gives more: that goes too.
    struct GivesMore
    {
        std::unique_ptr<Probe> probe = std::make_unique<Probe>();
        ~GivesMore()
        {
            if (probe)
                KSReleaseQueue::release(probes(3));
        }
        GivesMore() = default;
        GivesMore(GivesMore &&) = default;
    };
    KSReleaseQueue::release(GivesMore());
    KSReleaseQueue::flush();
    EXPECT_TRUE(KSReleaseQueue::isEmpty());
    EXPECT_EQ(Probe::alive, 0);
}

TEST(KSReleaseQueueTest, WhatCannotWaitGoesAtOnce)
{
    const OnePartATurn budget;
    // Shared with another holder, a list only drops a reference: nothing is copied to be freed.
    const QList<ProbePtr> kept = probes(5);
    QList<ProbePtr> shared = kept;
    KSReleaseQueue::release(std::move(shared));
    EXPECT_TRUE(shared.isEmpty());
    EXPECT_TRUE(KSReleaseQueue::isEmpty());
    EXPECT_EQ(Probe::alive, 5);

    // Off the main thread the queue is not reachable: the object goes where it was given.
    std::unique_ptr<QThread> thread(QThread::create([] { KSReleaseQueue::release(probes(4)); }));
    thread->start();
    ASSERT_TRUE(thread->wait(10000));
    EXPECT_TRUE(KSReleaseQueue::isEmpty());
    EXPECT_EQ(Probe::alive, 5);
    EXPECT_EQ(Probe::destroyedOffMain, 4);
}
