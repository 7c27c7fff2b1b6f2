// The chunked list of an outline's rows: every change against a plain list, and the ranges it
// tells to the lists that follow it.

#include "editing/outline/KSOutlineRows.h"

#include "foundation/core/KSTypes.h"
#include "platform/KSReleaseQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

struct Pool
{
    // Items that are not rows yet; each change takes some and gives back those it removes.
    KSTreeItemList free;

    KSOutlineRows::RowList take(QRandomGenerator &random, qsizetype count)
    {
        KSOutlineRows::RowList rows;
        for (qsizetype i = 0; i < count; ++i) {
            const KSTreeItemPtr item = free.isEmpty() ? KSTreeItem::create<KSTreeItem>() : free.takeLast();
            rows << KSOutlineRows::Row{item, random.bounded(1, 8), random.bounded(3) == 0};
        }
        return rows;
    }
};

// An item that counts the items of its kind alive, and those destroyed off the main thread.
struct Probe : KSTreeItem
{
    static inline int alive = 0;
    static inline int destroyedOffMain = 0;
    explicit Probe(CreationKey key)
        : KSTreeItem(key)
    {
        ++alive;
    }
    ~Probe() override
    {
        --alive;
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            ++destroyedOffMain;
    }
};

// Every row, every index entry and the count of rows that could open, as the plain list has them.
void expectSame(const KSOutlineRows &rows, const KSOutlineRows::RowList &expected, const KSTreeItemList &gone)
{
    ASSERT_EQ(rows.size(), expected.size());
    qsizetype expandable = 0;
    for (qsizetype row = 0; row < expected.size(); ++row) {
        ASSERT_EQ(rows.item(row), expected.at(row).item) << "row " << row;
        ASSERT_EQ(rows.level(row), expected.at(row).level) << "row " << row;
        expandable += expected.at(row).expandable ? 1 : 0;
    }
    // Looked up out of order, as a view looks rows up.
    for (qsizetype row = expected.size() - 1; row >= 0; row -= 7)
        ASSERT_EQ(rows.rowOf(expected.at(row).item.get()), row);
    for (const KSTreeItemPtr &item : gone) {
        ASSERT_FALSE(rows.contains(item.get()));
        ASSERT_EQ(rows.rowOf(item.get()), KSNotFound);
    }
    EXPECT_EQ(rows.expandableRows(), expandable);
}

}  // namespace

TEST(KSOutlineRowsTest, ChangesOfEverySizeKeepRowsIndexAndCountsAsAPlainListHasThem)
{
    // An index made on demand is asked after every change here: made, kept, dropped by the
    // changes that take most rows away, and made again.
    for (const auto &[seed, index] : {std::pair{1u, KSOutlineRows::Index::Kept}, {2u, KSOutlineRows::Index::Kept},
                                     {3u, KSOutlineRows::Index::OnDemand}, {4u, KSOutlineRows::Index::OnDemand}}) {
        SCOPED_TRACE(seed);
        QRandomGenerator random(seed);
        Pool pool;
        KSOutlineRows rows(index);
        KSOutlineRows::RowList expected = pool.take(random, 2000);
        rows.assign(expected);
        for (int step = 0; step < 60; ++step) {
            // Mostly a few rows, now and then more than a chunk holds, at the ends too, and now and
            // then nearly all of them.
            const qsizetype most = random.bounded(4) == 0 ? 1500 : 12;
            qsizetype first = random.bounded(expected.size() + 1);
            qsizetype removed = random.bounded(qMin(most, expected.size() - first) + 1);
            if (expected.size() > 1200 && random.bounded(8) == 0) {
                first = random.bounded(50);
                removed = expected.size() - first - random.bounded(50);
            }
            const KSOutlineRows::RowList added = pool.take(random, random.bounded(most + 1));
            KSTreeItemList gone;
            for (qsizetype row = first; row < first + removed; ++row)
                gone << expected.at(row).item;
            rows.replace(first, removed, added);
            expected.remove(first, removed);
            for (qsizetype i = 0; i < added.size(); ++i)
                expected.insert(first + i, added.at(i));
            if (!expected.isEmpty() && random.bounded(2) == 0) {
                const qsizetype row = random.bounded(expected.size());
                expected[row].expandable = !expected[row].expandable;
                rows.setExpandable(row, expected[row].expandable);
            }
            expectSame(rows, expected, gone);
            pool.free << gone;
        }
    }
}

TEST(KSOutlineRowsTest, RowsTakenFromAnotherListAreSharedAndEachListChangesOnlyItsOwn)
{
    // A follower takes ranges of the source's rows, some of them whole chunks and some of them
    // few; then either changes, now and then in the rows they share.
    QRandomGenerator random(5);
    Pool pool;
    KSOutlineRows source;
    KSOutlineRows::RowList expectedSource = pool.take(random, 6000);
    source.assign(expectedSource);
    KSOutlineRows follower(KSOutlineRows::Index::OnDemand);
    // Shared, not copied: the rows hold their items no more often than before.
    const long uses = expectedSource.at(3000).item.use_count();
    follower.replace(0, 0, source, 0, source.size());
    EXPECT_EQ(expectedSource.at(3000).item.use_count(), uses);
    KSOutlineRows::RowList expectedFollower = expectedSource;
    expectSame(follower, expectedFollower, {});
    const auto change = [&](KSOutlineRows &rows, KSOutlineRows::RowList &expected) {
        const qsizetype first = random.bounded(expected.size() + 1);
        const qsizetype removed = random.bounded(qMin<qsizetype>(random.bounded(3) == 0 ? 1500 : 10, expected.size() - first) + 1);
        const KSOutlineRows::RowList added = pool.take(random, random.bounded(12));
        rows.replace(first, removed, added);
        expected.remove(first, removed);
        for (qsizetype i = 0; i < added.size(); ++i)
            expected.insert(first + i, added.at(i));
        if (!expected.isEmpty()) {
            const qsizetype row = random.bounded(expected.size());
            expected[row].expandable = !expected[row].expandable;
            rows.setExpandable(row, expected[row].expandable);
        }
    };
    for (int step = 0; step < 80; ++step) {
        SCOPED_TRACE(step);
        switch (random.bounded(3)) {
        case 0:
            change(source, expectedSource);
            break;
        case 1:
            change(follower, expectedFollower);
            break;
        default: {
            // Two neighbouring ranges of the source, the second taken into the middle of the first
            // (an item has one row at most).
            const qsizetype size = expectedSource.size();
            const qsizetype from = random.bounded(size + 1);
            const qsizetype middle = from + random.bounded(size - from + 1);
            const qsizetype to = middle + random.bounded(size - middle + 1);
            const qsizetype at = random.bounded(middle - from + 1);
            follower.replace(0, follower.size(), source, from, middle - from);
            follower.replace(at, 0, source, middle, to - middle);
            expectedFollower = expectedSource.mid(from, middle - from);
            for (qsizetype i = 0; i < to - middle; ++i)
                expectedFollower.insert(at + i, expectedSource.at(middle + i));
        }
        }
        expectSame(source, expectedSource, {});
        expectSame(follower, expectedFollower, {});
    }

    // A list taken over whole brings its rows and index and tells it as one change; the list it
    // came from is left empty, and each goes on by itself.
    const quint64 serial = follower.serial();
    const qsizetype before = follower.size();
    follower.assign(std::move(source));
    expectSame(follower, expectedSource, {});
    EXPECT_TRUE(source.isEmpty());
    KSTreeItemList gone;
    for (const KSOutlineRows::Row &row : expectedSource.first(10))
        gone << row.item;
    expectSame(source, {}, gone);
    const std::optional<QList<KSOutlineRows::Change>> changes = follower.changesSince(serial);
    ASSERT_TRUE(changes && changes->size() == 1);
    EXPECT_EQ(changes->first().removed, before);
    EXPECT_EQ(changes->first().added, expectedSource.size());
    change(follower, expectedSource);
    expectSame(follower, expectedSource, {});
    source.assign(pool.take(random, 700));
    EXPECT_EQ(source.size(), 700);
    EXPECT_EQ(source.rowOf(source.item(699).get()), 699);
}

TEST(KSOutlineRowsTest, AListFollowsAnotherByTheRangesItChangedIn)
{
    QRandomGenerator random(7);
    Pool pool;
    KSOutlineRows source;
    source.assign(pool.take(random, 2000));
    // The follower starts as a copy, at the source's serial.
    KSTreeItemList follower = source.items();
    quint64 serial = source.serial();

    const auto follow = [&] {
        const std::optional<QList<KSOutlineRows::Change>> changes = source.changesSince(serial);
        ASSERT_TRUE(changes);
        // Each change in the rows as they were when it was made: replaying them in order works
        // on a plain list whose rows between the changes are the source's.
        for (const KSOutlineRows::Change &change : *changes) {
            follower.remove(change.first, change.removed);
            follower.insert(change.first, change.added, KSTreeItemPtr());
        }
        for (qsizetype row = 0; row < follower.size(); ++row) {
            if (!follower.at(row))
                follower[row] = source.item(row);
        }
        serial = source.serial();
        EXPECT_EQ(follower, source.items());
    };
    for (int round = 0; round < 5; ++round) {
        for (int change = 0; change < 3; ++change) {
            const qsizetype first = random.bounded(source.size());
            source.replace(first, qMin<qsizetype>(5, source.size() - first), pool.take(random, 3));
        }
        follow();
    }
    // No change since: nothing to follow.
    EXPECT_EQ(source.changesSince(source.serial())->size(), 0);
    // A serial of another list, or one older than the changes kept, tells nothing.
    KSOutlineRows other;
    other.assign(pool.take(random, 3));
    EXPECT_FALSE(source.changesSince(other.serial()));
    const quint64 old = source.serial();
    for (int change = 0; change < 100; ++change)
        source.replace(0, 1, pool.take(random, 1));
    EXPECT_FALSE(source.changesSince(old));
    // Rows that stay at either end when the rows are given whole are no change.
    const quint64 before = source.serial();
    KSOutlineRows::RowList same;
    for (qsizetype row = 0; row < source.size(); ++row)
        same << KSOutlineRows::Row{source.item(row), source.level(row)};
    source.assign(same);
    EXPECT_EQ(source.serial(), before);
}

TEST(KSOutlineRowsTest, AnIndexOnDemandIsMadeWhenAskedKeptAndDroppedWhenMostRowsGo)
{
    QRandomGenerator random(11);
    Pool pool;
    KSOutlineRows rows(KSOutlineRows::Index::OnDemand);
    rows.assign(pool.take(random, 5000));
    rows.replace(100, 10, pool.take(random, 20));
    // Rows in order and their count need no index.
    EXPECT_EQ(rows.size(), 5010);
    EXPECT_TRUE(rows.item(4000));
    EXPECT_FALSE(rows.isIndexed());
    EXPECT_EQ(rows.visitedRows(), 0u);

    const KSTreeItemPtr item = rows.item(3000);
    EXPECT_EQ(rows.rowOf(item.get()), 3000);
    EXPECT_TRUE(rows.isIndexed());
    EXPECT_EQ(rows.visitedRows(), 5010u);
    // Kept up to date from then on, for the rows a change touches only.
    rows.replace(0, 5, pool.take(random, 1));
    EXPECT_TRUE(rows.isIndexed());
    EXPECT_LT(rows.visitedRows(), 5010u + 2000u);
    EXPECT_EQ(rows.rowOf(item.get()), 2996);

    // Most rows go: the index goes with them, and is made again when asked.
    rows.replace(0, 4000, pool.take(random, 3));
    EXPECT_FALSE(rows.isIndexed());
    EXPECT_EQ(rows.rowOf(item.get()), KSNotFound);
    EXPECT_TRUE(rows.isIndexed());
    EXPECT_EQ(rows.rowOf(rows.item(1000).get()), 1000);
    // Most rows come: they are not entered.
    const quint64 visited = rows.visitedRows();
    rows.replace(500, 0, pool.take(random, 3000));
    EXPECT_FALSE(rows.isIndexed());
    EXPECT_EQ(rows.visitedRows(), visited);
    EXPECT_EQ(rows.rowOf(rows.item(3600).get()), 3600);
}

TEST(KSOutlineRowsTest, ALargeRemovalLetsGoOfItsRowsOverTurnsOnTheMainThread)
{
    // Items whose last holder is their row.
    KSReleaseQueue::flush();
    KSReleaseQueue::setTurnBudget(std::chrono::microseconds(0));
    const auto restoreBudget = qScopeGuard([] { KSReleaseQueue::setTurnBudget(std::chrono::milliseconds(3)); });

    for (const KSOutlineRows::Index index : {KSOutlineRows::Index::Kept, KSOutlineRows::Index::OnDemand}) {
        {
            KSOutlineRows rows(index);
            KSOutlineRows::RowList made;
            for (int row = 0; row < 20000; ++row)
                made << KSOutlineRows::Row{KSTreeItem::create<Probe>()};
            rows.assign(std::move(made));
            EXPECT_EQ(rows.rowOf(rows.item(19999).get()), 19999);
            ASSERT_EQ(Probe::alive, 20000);

            // The chunks wholly taken away wait; the rows of those partly taken go at once.
            rows.replace(500, 19000, {});
            EXPECT_EQ(rows.size(), 1000);
            EXPECT_GE(Probe::alive, 20000 - 2 * 512);
            QCoreApplication::processEvents();
            EXPECT_GT(Probe::alive, 1000);
            int turns = 0;
            while (!KSReleaseQueue::isEmpty() && turns < 1000) {
                QCoreApplication::processEvents();
                ++turns;
            }
            EXPECT_GT(turns, 10);
            EXPECT_EQ(Probe::alive, 1000);
            // What stays is still found.
            EXPECT_EQ(rows.rowOf(rows.item(999).get()), 999);
            EXPECT_EQ(rows.rowOf(rows.item(0).get()), 0);
        }
        EXPECT_EQ(Probe::alive, 0);
    }
    EXPECT_EQ(Probe::destroyedOffMain, 0);
}

// Rows that come in slices grow the index toward the larger array it makes ahead; once they stop
// coming, the list gives that array back and holds what a list given the same rows at once does.
TEST(KSOutlineRowsTest, AnIndexGrownInSlicesGivesBackItsArrayMadeAheadOnceTheRowsStop)
{
    KSOutlineRows::RowList all;
    for (int row = 0; row < 15000; ++row)
        all << KSOutlineRows::Row{KSTreeItem::create<KSTreeItem>()};
    // Room reserved for its rows: it makes no array ahead.
    KSOutlineRows whole;
    whole.reserve(all.size());
    whole.assign(KSOutlineRows::RowList(all));

    KSOutlineRows rows;
    for (qsizetype first = 0; first < all.size(); first += 500)
        rows.replace(first, 0, all.mid(first, 500));
    EXPECT_GT(rows.indexBytes(), whole.indexBytes());

    QElapsedTimer waited;
    waited.start();
    while (rows.indexBytes() != whole.indexBytes() && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    EXPECT_EQ(rows.indexBytes(), whole.indexBytes());
    for (qsizetype row = 0; row < all.size(); row += 97)
        ASSERT_EQ(rows.rowOf(all.at(row).item.get()), row);
}
