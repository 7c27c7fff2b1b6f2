// Snapshots of an outline taken again and again, as every save takes one: each reads only the rows
// that changed since the last, and is nonetheless the whole outline, whatever the changes were.
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/document/DMDocumentsFactory.h"
#include "model/merge/KSTreeItemMerge.h"
#include "model/tree/KSTreeSnapshot.h"

#include <QRandomGenerator>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Row = std::shared_ptr<DMDocumentInnerObject>;

// Rows below the root, `perLevel` to a group, `levels` deep.
void addRows(const Row &parent, int perLevel, int levels, const QString &prefix)
{
    for (int i = 0; i < perLevel; ++i) {
        auto row = KSTreeItem::create<DMDocumentInnerObject>();
        row->setTitle(prefix + QString::number(i));
        parent->addChild(row);
        if (levels > 1)
            addRows(row, perLevel, levels - 1, prefix + QString::number(i) + u'.');
    }
}

// What a copy made from the snapshot holds and what the tree holds: IDs, values, children, and
// the flags a copy takes.
void expectSameTree(const KSTreeItem &copy, const KSTreeItem &tree, const QString &path = u"root"_s)
{
    ASSERT_TRUE(copy.isEqual(tree)) << path.toStdString();
    EXPECT_EQ(copy.isHidden(), tree.isHidden()) << path.toStdString();
    EXPECT_EQ(copy.modified(), tree.modified()) << path.toStdString();
    EXPECT_EQ(copy.needsReloading(), tree.needsReloading()) << path.toStdString();
    ASSERT_EQ(copy.totalChildCount(), tree.totalChildCount()) << path.toStdString();
    for (qsizetype i = 0; i < tree.totalChildCount(); ++i)
        expectSameTree(*copy.totalChildAtIndex(i), *tree.totalChildAtIndex(i), path + u'/' + QString::number(i));
}

}  // namespace

// The save's copy of a document keeps its rows frozen: after the first, each copy reads the rows
// changed since the last one (and the rows above them), however large the outline.
TEST(KSTreeSnapshotTest, ASavesCopyReadsOnlyTheRowsChangedSinceTheLastCopy)
{
    DMDocumentsFactory factory;
    const auto document = std::dynamic_pointer_cast<DMDocument>(factory.createDocument());
    addRows(document->context(), 10, 4, u"r"_s);  // 11,110 rows and the root
    const auto frozenRowsOfACopy = [&document] {
        const auto copy = std::dynamic_pointer_cast<DMDocument>(document->copyDeepWithContentForModified());
        return copy->frozenHeldTree(DMDocument::contextKey());
    };
    document->setModified(true);
    const auto first = frozenRowsOfACopy();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->itemsRead(), 11111);

    // A row three levels down changes: it, its two groups and the root are read.
    const auto changed = std::dynamic_pointer_cast<DMDocumentInnerObject>(
        document->context()->childAtIndex(3)->childAtIndex(4)->childAtIndex(5));
    changed->setTitle(u"changed"_s);
    const auto second = frozenRowsOfACopy();
    EXPECT_EQ(second->itemsRead(), 4);
    expectSameTree(*second->thaw(), *document->context());

    // A row added at the top and one deleted below: the rows that hold them are read, and the new
    // row.
    auto added = KSTreeItem::create<DMDocumentInnerObject>();
    added->setTitle(u"added"_s);
    document->context()->addChildAtIndex(added, 0);
    document->context()->childAtIndex(9)->childAtIndex(9)->deleteFromParent();
    const auto third = frozenRowsOfACopy();
    EXPECT_EQ(third->itemsRead(), 3);
    expectSameTree(*third->thaw(), *document->context());

    // Nothing changed: the copy shares the last snapshot.
    EXPECT_EQ(frozenRowsOfACopy(), third);
}

// Whatever changes the rows (their values, flags, order, moves, deletions and their undoing, IDs,
// rows from elsewhere), the next snapshot holds the outline as it is, as a whole copy would.
TEST(KSTreeSnapshotTest, EveryKindOfChangeReachesTheNextSnapshot)
{
    QRandomGenerator random(7);
    const Row root = DMDocumentInnerObject::rootInnerObject();
    addRows(root, 6, 3, u"r"_s);
    auto snapshot = KSTreeSnapshot::make(*root);
    const auto anyRow = [&]() -> Row {
        const KSTreeItemList rows = root->allElementsArrayWithRoot(false);
        return std::static_pointer_cast<DMDocumentInnerObject>(rows.at(random.bounded(qsizetype(rows.size()))));
    };
    KSTreeItemList removed;  // kept, as undo keeps them, and put back later
    for (int step = 0; step < 600; ++step) {
        const Row row = anyRow();
        switch (random.bounded(17)) {
        case 0: row->setTitle(u"title %1"_s.arg(step)); break;
        case 1: row->setNotes(u"note %1"_s.arg(step)); break;
        case 2: row->setCompletionState(random.bounded(2) ? DMCompletionStateChecked : DMCompletionStateUnchecked); break;
        case 3: row->setColor(random.bounded(7)); break;
        case 4: row->setIsExpanded(!row->isExpanded()); break;
        case 5: root->setIsExpandedOfItems({row, anyRow()}, random.bounded(2)); break;
        case 6: row->setIsHiddenDeep(!row->isHidden(), false); break;
        case 7: row->setModified(!row->modified()); break;
        case 8: {
            auto added = KSTreeItem::create<DMDocumentInnerObject>();
            added->setTitle(u"added %1"_s.arg(step));
            row->addChildAtIndex(added, random.bounded(row->totalChildCount() + 1));
            break;
        }
        case 9:
            if (root->totalSubElementsCount() > 20 && row->deleteFromParent())
                removed << row;
            break;
        case 10:
            if (!removed.isEmpty()) {
                const KSTreeItemPtr back = removed.takeAt(random.bounded(removed.size()));
                if (!row->isItemParentOfItem(back.get()) && back.get() != row.get())
                    row->addChild(back);
            }
            break;
        case 11:
            if (const KSTreeItemPtr parent = row->parent(); parent && parent->totalChildCount() > 1)
                parent->moveChildToIndex(row->ID(), random.bounded(parent->totalChildCount()));
            break;
        case 12: random.bounded(2) ? row->moveUp() : row->moveDown(); break;
        case 13: row->setID(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()); break;
        case 14:
            row->sortChildren([](const KSTreeItemPtr &a, const KSTreeItemPtr &b) {
                return std::static_pointer_cast<KSTreeItemWithTitle>(a)->title()
                     > std::static_pointer_cast<KSTreeItemWithTitle>(b)->title();
            });
            break;
        case 16: {
            // Another writer's version merged in, as a load merges it: silently, while loading.
            const KSTreeItemPtr base = root->copyDeep(true);
            const KSTreeItemPtr version = root->copyDeep(true);
            const KSTreeItemList rows = version->allElementsArrayWithRoot(false);
            std::static_pointer_cast<DMDocumentInnerObject>(rows.at(random.bounded(rows.size())))
                ->setTitle(u"merged %1"_s.arg(step));
            auto added = KSTreeItem::create<DMDocumentInnerObject>();
            added->setTitle(u"merged row %1"_s.arg(step));
            rows.at(random.bounded(rows.size()))->addChild(added);
            root->beginLoading();
            KSTreeItemMerge::mergeItemVersion(*root, *version, base.get());
            root->endLoading();
            break;
        }
        case 15: {
            // Rows copied from another outline (as a paste brings them).
            const Row elsewhere = DMDocumentInnerObject::rootInnerObject();
            addRows(elsewhere, 2, 2, u"pasted %1 "_s.arg(step));
            KSTreeSnapshot::make(*elsewhere);
            const KSTreeItemPtr pasted = elsewhere->childAtIndex(0);
            elsewhere->deleteChild(pasted);
            row->addChild(pasted);
            break;
        }
        }
        if (step % 7 == 0) {
            SCOPED_TRACE(step);
            snapshot = KSTreeSnapshot::makeChanges(*root, snapshot);
            ASSERT_TRUE(snapshot->isWhole());
            expectSameTree(*snapshot->thaw(), *root);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

// An autosave's snapshot is made in steps, a few hundred rows each (here every step's deadline
// has passed when it starts): it reads what makeChanges() reads, all of the rows after a change of
// every row, the changed rows and those above them after a change of one. A change between two
// steps makes it read the outline again, whole, so that it holds the outline as it is; a copy of
// the document asked for before it is done (a quit's save) finishes it.
TEST(KSTreeSnapshotTest, ASnapshotMadeInStepsIsTheOutlineAsItIsWhenItEnds)
{
    DMDocumentsFactory factory;
    const auto document = std::dynamic_pointer_cast<DMDocument>(factory.createDocument());
    const Row root = document->context();
    addRows(root, 10, 4, u"r"_s);  // 11,110 rows and the root
    const qsizetype all = root->totalSubElementsCount() + 1;
    const auto changeEveryRow = [&root](const QString &suffix) {
        for (const KSTreeItemPtr &row : root->allElementsArrayWithRoot(false)) {
            const auto titled = std::static_pointer_cast<DMDocumentInnerObject>(row);
            titled->setTitle(titled->title() + suffix);
        }
    };
    auto last = KSTreeSnapshot::make(*root);
    // The steps taken, with what happens between them.
    const auto makeInSteps = [&](const std::function<void(int step)> &betweenSteps) {
        KSTreeSnapshot::Maker maker(root, last);
        int steps = 1;
        while (!maker.advance(QDeadlineTimer(0)))
            betweenSteps(steps++);
        last = maker.take();
        return steps;
    };
    const auto nothing = [](int) {};

    changeEveryRow(u" changed"_s);
    EXPECT_GT(makeInSteps(nothing), 10);
    EXPECT_EQ(last->itemsRead(), all);
    expectSameTree(*last->thaw(), *root);

    std::static_pointer_cast<DMDocumentInnerObject>(root->childAtIndex(3)->childAtIndex(4)->childAtIndex(5))
        ->setTitle(u"one"_s);
    EXPECT_EQ(makeInSteps(nothing), 1);
    EXPECT_EQ(last->itemsRead(), 4);
    expectSameTree(*last->thaw(), *root);

    changeEveryRow(u" again"_s);
    makeInSteps([&root](int step) {
        if (step == 3) {
            std::static_pointer_cast<DMDocumentInnerObject>(root->childAtIndex(0))->setTitle(u"between"_s);
            root->childAtIndex(9)->childAtIndex(9)->deleteFromParent();
        }
    });
    EXPECT_EQ(last->itemsRead(), root->totalSubElementsCount() + 1);
    expectSameTree(*last->thaw(), *root);

    // The document's own: a copy before the steps are done takes the outline as it is.
    document->setModified(true);
    changeEveryRow(u" once more"_s);
    EXPECT_FALSE(document->prepareContentCopy(QDeadlineTimer(0)));
    std::static_pointer_cast<DMDocumentInnerObject>(root->childAtIndex(1))->setTitle(u"before the copy"_s);
    const auto copy = std::dynamic_pointer_cast<DMDocument>(document->copyDeepWithContentForModified());
    const auto frozen = copy->frozenHeldTree(DMDocument::contextKey());
    ASSERT_TRUE(frozen && frozen->isWhole());
    expectSameTree(*frozen->thaw(), *root);
    // And the next copy reads only what changed since.
    std::static_pointer_cast<DMDocumentInnerObject>(root->childAtIndex(2))->setTitle(u"after the copy"_s);
    EXPECT_TRUE(document->prepareContentCopy(QDeadlineTimer(QDeadlineTimer::Forever)));
    const auto next = std::dynamic_pointer_cast<DMDocument>(document->copyDeepWithContentForModified())
                          ->frozenHeldTree(DMDocument::contextKey());
    EXPECT_EQ(next->itemsRead(), 2);
    expectSameTree(*next->thaw(), *root);
}

// A large snapshot made in steps takes its room at once, sized from the last one, rather than
// growing (a copy of all it read, in one step): it holds the outline whether the outline grew
// past that room or shrank well below it.
TEST(KSTreeSnapshotTest, ALargeSnapshotMadeInStepsIsWholeWhateverTheOutlineBecame)
{
    const Row root = DMDocumentInnerObject::rootInnerObject();
    addRows(root, 5, 6, u"r"_s);  // 19,530 rows: enough for the room to be made
    std::shared_ptr<const KSTreeSnapshot> last = KSTreeSnapshot::make(*root);
    const struct
    {
        const char *change;
        std::function<void()> make;
    } changes[] = {
        {"every row changed",
         [&root] {
             for (const KSTreeItemPtr &row : root->allElementsArrayWithRoot(false))
                 std::static_pointer_cast<DMDocumentInnerObject>(row)->setTitle(u"changed"_s);
         }},
        {"twice the rows", [&root] { addRows(root, 5, 6, u"n"_s); }},
        {"a fifth of the rows left",
         [&root] {
             while (root->totalChildCount() > 2)
                 root->childAtIndex(root->totalChildCount() - 1)->deleteFromParent();
         }},
    };
    for (const auto &change : changes) {
        SCOPED_TRACE(change.change);
        change.make();
        KSTreeSnapshot::Maker maker(root, last);
        while (!maker.advance(QDeadlineTimer(0))) {
        }
        last = maker.take();
        // Completed, as the save that writes it does: the next one takes its room from it.
        ASSERT_TRUE(last->isWhole());
        EXPECT_EQ(last->count(), root->totalSubElementsCount() + 1);
        expectSameTree(*last->thaw(), *root);
    }
}

// A snapshot made from one that is not the tree's last lacks what only the last one holds: it
// says so and holds nothing (a save of it writes nothing), and the next one reads the tree whole.
TEST(KSTreeSnapshotTest, ASnapshotThatCannotBeCompletedSaysSoAndTheNextReadsTheTreeWhole)
{
    const Row root = DMDocumentInnerObject::rootInnerObject();
    addRows(root, 5, 2, u"r"_s);
    const auto first = KSTreeSnapshot::make(*root);
    auto added = KSTreeItem::create<DMDocumentInnerObject>();
    root->addChild(added);
    const auto second = KSTreeSnapshot::makeChanges(*root, first);
    ASSERT_TRUE(second->isWhole());
    std::static_pointer_cast<DMDocumentInnerObject>(root->childAtIndex(0))->setTitle(u"changed"_s);
    const auto stale = KSTreeSnapshot::makeChanges(*root, first);  // not the last one
    EXPECT_FALSE(stale->isWhole());
    EXPECT_EQ(stale->count(), 0);
    EXPECT_FALSE(stale->thaw());

    const auto next = KSTreeSnapshot::makeChanges(*root, stale);
    EXPECT_EQ(next->itemsRead(), root->totalSubElementsCount() + 1);
    ASSERT_TRUE(next->isWhole());
    expectSameTree(*next->thaw(), *root);
}

// As the saves use them: the main thread makes each snapshot from the last one and hands it to
// the file-processing thread, which completes it, readies the spare storage and drops it, while
// the main thread goes on to make the next from it. The hand-off here is a standard lock, which
// the thread sanitizer sees, so that a report from this test is a race of the snapshots' own.
TEST(KSTreeSnapshotTest, SnapshotsCompletedAndDroppedOnAnotherThreadStayWhole)
{
    const Row root = DMDocumentInnerObject::rootInnerObject();
    addRows(root, 8, 4, u"r"_s);  // 4,680 rows: large enough to pass storage on

    struct Sent
    {
        std::shared_ptr<const KSTreeSnapshot> snapshot;
        qsizetype items;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Sent> queue;
    bool finished = false;
    int wrong = 0;
    std::thread fileThread([&] {
        for (;;) {
            Sent sent;
            {
                std::unique_lock locker(mutex);
                changed.wait(locker, [&] { return finished || !queue.empty(); });
                if (queue.empty())
                    return;
                sent = std::move(queue.front());
                queue.pop_front();
            }
            const bool whole = sent.snapshot->isWhole() && sent.snapshot->count() == sent.items;
            sent.snapshot->prepareSpareStorage();
            sent.snapshot.reset();
            if (!whole) {
                std::lock_guard locker(mutex);
                ++wrong;
            }
        }
    });

    QRandomGenerator random(11);
    std::shared_ptr<const KSTreeSnapshot> last = KSTreeSnapshot::make(*root);
    for (int round = 0; round < 60; ++round) {
        const KSTreeItemList rows = root->allElementsArrayWithRoot(false);
        for (int i = 0; i < 3; ++i) {
            std::static_pointer_cast<DMDocumentInnerObject>(rows.at(random.bounded(rows.size())))
                ->setTitle(u"round %1"_s.arg(round));
        }
        if (round % 3 == 0) {
            auto added = KSTreeItem::create<DMDocumentInnerObject>();
            rows.at(random.bounded(rows.size()))->addChild(added);
        }
        // Now and then a whole one, which takes the storage the other thread's drops left.
        last = round % 10 == 9 ? KSTreeSnapshot::make(*root) : KSTreeSnapshot::makeChanges(*root, last);
        {
            std::lock_guard locker(mutex);
            queue.push_back({last, root->totalSubElementsCount() + 1});
        }
        changed.notify_one();
    }
    {
        std::lock_guard locker(mutex);
        finished = true;
    }
    changed.notify_one();
    fileThread.join();
    EXPECT_EQ(wrong, 0);
    ASSERT_TRUE(last->isWhole());
    expectSameTree(*last->thaw(), *root);
    last.reset();
    KSTreeSnapshot::releaseSpareStorage();
}

// Rows just read are readied for the window in one walk that makes their snapshot: they end as the
// walks one by one leave them (observed, every row in the index of IDs, the snapshot the tree's
// last), also where a row repeats another's ID, and a tree that is not a fresh root is readied by
// those walks.
TEST(KSTreeSnapshotTest, RowsReadAreReadiedInOneWalkAsTheWalksOneByOneWould)
{
    enum class Root { Fresh, IndexedAlready, AChild };
    const struct
    {
        const char *name;
        Root root;
        int observation;
    } cases[] = {
        {"a fresh root, observed", Root::Fresh, 1},
        {"a fresh root, not observed", Root::Fresh, 0},
        {"a root indexed already", Root::IndexedAlready, 2},
        {"the root of a subtree", Root::AChild, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Row root = KSTreeItem::create<DMDocumentInnerObject>();
        root->setIsGroup(true);
        addRows(root, 4, 3, u"r"_s);
        const auto repeated = KSTreeItem::create<DMDocumentInnerObject>();
        repeated->setID(root->totalChildAtIndex(0)->ID());  // a damaged file's
        std::dynamic_pointer_cast<DMDocumentInnerObject>(root->totalChildAtIndex(1))->addChild(repeated);
        root->totalChildAtIndex(2)->setIsExpanded(false);
        const KSTreeItemPtr same = root->copy();
        const Row parent = KSTreeItem::create<DMDocumentInnerObject>();
        if (c.root == Root::IndexedAlready)
            root->indexTreeIDs();
        if (c.root == Root::AChild) {
            parent->setIsGroup(true);
            parent->addChild(root);
        }

        const std::shared_ptr<const KSTreeSnapshot> snapshot = root->readyTreeRead(c.observation, 0);
        same->setIsObservable(c.observation);
        same->indexTreeIDs();

        ASSERT_TRUE(snapshot);
        EXPECT_EQ(KSTreeSnapshot::makeChanges(*root, snapshot), snapshot);
        expectSameTree(*snapshot->thaw(), *root);
        const KSTreeItemList items = root->allElementsArray();
        EXPECT_EQ(root->rootItem()->treeSizeHint(), c.root == Root::AChild ? items.size() + 1 : items.size());
        if (c.root != Root::AChild) {
            EXPECT_EQ(root->itemByID(repeated->ID()), root->totalChildAtIndex(0));
            const auto counts = root->expansionCountsBelow();
            const auto walked = same->expansionCountsBelow();
            ASSERT_TRUE(counts && walked);
            EXPECT_EQ(counts->openWithChildren, walked->openWithChildren);
            EXPECT_EQ(counts->closedWithChildren, walked->closedWithChildren);
        }
        for (const KSTreeItemPtr &item : items) {
            SCOPED_TRACE(item->ID().toStdString());
            EXPECT_EQ(item->observationCounter(), c.observation);
            EXPECT_EQ(item->kvoObserversEnabler(), c.observation != 0);
            const KSTreeItemPtr found = root->itemByID(item->ID());
            ASSERT_TRUE(found);
            EXPECT_EQ(found->ID(), item->ID());
        }
    }
}
