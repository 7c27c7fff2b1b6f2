#include "model/tree/KSTreeItemWithTitle_EventsNotifier.h"
#include "model/tree/KSTreeItemWithTitle_EventsNotifierDelegate.h"

#include "RecordingNotifier.h"
#include "TestTreeItems.h"

#include <gtest/gtest.h>

namespace {

using TitledNotifier = KSTreeItemWithTitle_EventsNotifier;

// Writes each titled notification as "will 5 A" / "did 5 A".
class RecordingNotifierDelegate : public KSTreeItemWithTitle_EventsNotifierDelegateProtocol
{
public:
    QStringList lines;
    void notifierItemWillEvent(const KSTreeItemPtr &item, int event) override
    {
        lines << u"will %1 %2"_s.arg(event).arg(item->ID());
    }
    void notifierItemDidEvent(const KSTreeItemPtr &item, int event) override
    {
        lines << u"did %1 %2"_s.arg(event).arg(item->ID());
    }
    QStringList take() { return std::exchange(lines, {}); }
};

// An item that holds the notifications its children tell.
class BatchedItem : public TitledNotifier
{
public:
    using TitledNotifier::TitledNotifier;
    bool isMultipleChanges() const override { return true; }
};

struct TitledFixture : ::testing::Test
{
    std::shared_ptr<TitledNotifier> root = makeTree<TitledNotifier>(u"R(A(B) C)"_s);
    RecordingNotifier owner;
    RecordingNotifierDelegate delegate;
    void SetUp() override
    {
        root->setEventsNotifier(&owner);
        root->setDelegate(&delegate); // not a receiver of tree reports: the owner keeps its place
        root->beginObservation();     // as the rows of a document are
    }
    std::shared_ptr<TitledNotifier> item(const QString &id) const
    {
        return std::static_pointer_cast<TitledNotifier>(root->itemByID(id));
    }
};

} // namespace

// Adds, deletes, expansion, renames and indents climb to the root's owner as the tree's reports,
// and to the root's delegate as titled notifications.
TEST_F(TitledFixture, ChangesClimbAsTreeReportsAndAsNotificationsToTheRootsDelegate)
{
    const struct {
        const char *name;
        std::function<void()> change;
        QStringList reports;
        QStringList notifications;
    } cases[] = {
        {"add", [&] { item(u"B"_s)->addChild(makeItem<TitledNotifier>(u"X"_s)); }, {u"will 0 X"_s, u"did 0 X"_s},
         {u"will 1 X"_s, u"did 1 X"_s}},
        // The tree refuses a row into its own descendant; the notifications are told all the same.
        {"refused add", [&] { item(u"B"_s)->addChild(item(u"A"_s)); }, {}, {u"will 1 A"_s, u"did 1 A"_s}},
        {"no child",
         [&] {
             item(u"B"_s)->addChild(nullptr);
             item(u"B"_s)->deleteChild(nullptr);
         },
         {}, {}},
        {"delete", [&] { item(u"A"_s)->deleteChild(item(u"B"_s)); }, {u"will 1 B"_s, u"did 1 B"_s},
         {u"will 0 B"_s, u"did 0 B"_s}},
        // Told whether anything was deleted or not.
        {"delete of a row that is not a child", [&] { item(u"C"_s)->deleteChild(item(u"B"_s)); }, {},
         {u"will 0 B"_s, u"did 0 B"_s}},
        {"collapse", [&] { item(u"A"_s)->setIsExpanded(false); }, {u"will 3 A"_s, u"did 3 A"_s},
         {u"will 4 A"_s, u"did 4 A"_s}},
        {"expand the root itself", [&] {
             root->setIsExpanded(false);
             root->setIsExpanded(true);
         },
         {u"will 3 R"_s, u"did 3 R"_s, u"will 2 R"_s, u"did 2 R"_s},
         {u"will 4 R"_s, u"did 4 R"_s, u"will 3 R"_s, u"did 3 R"_s}},
        // One report of the tree's, and a notification about each item that changes.
        {"expand all over four items",
         [&] {
             root->collapseAll();
             root->setIsExpanded(false);
             owner.take();
             delegate.take();
             root->expandAll();
         },
         {u"will 2 R [R,A,B,C]"_s, u"did 2 R [R,A,B,C]"_s},
         {u"will 3 R"_s, u"will 3 A"_s, u"will 3 B"_s, u"will 3 C"_s, u"did 3 R"_s, u"did 3 A"_s, u"did 3 B"_s,
          u"did 3 C"_s}},
        {"collapse all, the root staying open", [&] { root->collapseAll(); },
         {u"will 3 R [A,B,C]"_s, u"did 3 R [A,B,C]"_s},
         {u"will 4 A"_s, u"will 4 B"_s, u"will 4 C"_s, u"did 4 A"_s, u"did 4 B"_s, u"did 4 C"_s}},
        {"rename", [&] { item(u"B"_s)->setTitle(u"new"_s); },
         {u"property will B.title Default"_s, u"property did B.title Default -> new"_s},
         {u"will 5 B"_s, u"did 5 B"_s}},
        {"same title", [&] { item(u"B"_s)->setTitle(u"Default"_s); }, {}, {}},
        {"rename of a titled row",
         [&] {
             item(u"B"_s)->setTitle(u"new"_s);
             owner.take();
             delegate.take();
             item(u"B"_s)->setTitle(u"newer"_s);
         },
         {u"property will B.title new"_s, u"property did B.title new -> newer"_s}, {u"will 5 B"_s, u"did 5 B"_s}},
        {"the same title composed otherwise",
         [&] {
             item(u"B"_s)->setTitle(u"caf\u00E9"_s);
             owner.take();
             delegate.take();
             item(u"B"_s)->setTitle(u"cafe\u0301"_s);
         },
         {}, {}},
        // Out of its parent and into the row above it.
        {"indent", [&] { item(u"C"_s)->moveDown(); }, {u"will 1 C"_s, u"did 1 C"_s, u"will 0 C"_s, u"did 0 C"_s},
         {u"will 6 C"_s, u"will 0 C"_s, u"did 0 C"_s, u"will 1 C"_s, u"did 1 C"_s, u"did 6 C"_s}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        root = makeTree<TitledNotifier>(u"R(A(B) C)"_s);
        SetUp();
        owner.take();
        testCase.change();
        EXPECT_EQ(owner.take(), testCase.reports);
        EXPECT_EQ(delegate.take(), testCase.notifications);
    }
}

TEST_F(TitledFixture, TheNotificationsFollowTheParentAndStopAtTheFirstDelegate)
{
    const auto b = item(u"B"_s);
    EXPECT_EQ(b->eventsNotifier().get(), static_cast<KSTreeItemEventsNotifier *>(item(u"A"_s).get()));

    // A delegate nearer the change takes it; attaching the row again gives it back to the parent.
    RecordingNotifierDelegate nearer;
    item(u"A"_s)->setDelegate(&nearer);
    b->setTitle(u"near"_s);
    EXPECT_EQ(nearer.take(), (QStringList{u"will 5 B"_s, u"did 5 B"_s}));
    EXPECT_TRUE(delegate.take().isEmpty());
    const auto a = item(u"A"_s);
    root->deleteChild(a);
    root->addChild(a);
    delegate.take();
    b->setTitle(u"far"_s);
    EXPECT_EQ(delegate.take(), (QStringList{u"will 5 B"_s, u"did 5 B"_s}));
    // Its delegate is its parent again: what it is told goes on up as the parent relays it.
    const auto parent = a->delegate();
    ASSERT_NE(parent, nullptr);
    parent->notifierItemDidEvent(b, KSTreeItemNotifierEventTypeRenamed);
    EXPECT_EQ(delegate.take(), QStringList{u"did 5 B"_s});
    EXPECT_TRUE(nearer.take().isEmpty());

    // Detached, a row tells no one.
    a->deleteChild(b);
    EXPECT_EQ(b->eventsNotifier(), nullptr);
    EXPECT_EQ(b->delegate(), nullptr);
    delegate.take();
    b->setTitle(u"alone"_s);
    EXPECT_TRUE(delegate.take().isEmpty());

    // Nothing while loading.
    owner.take();
    root->beginLoading();
    a->addChild(makeItem<TitledNotifier>(u"X"_s));
    root->endLoading();
    EXPECT_TRUE(owner.take().isEmpty());
    EXPECT_TRUE(delegate.take().isEmpty());

    // A delegate that is gone is not called: the notifications go on to the parent.
    {
        RecordingNotifierDelegate shortLived;
        a->setDelegate(&shortLived);
    }
    a->setTitle(u"after"_s);
    EXPECT_EQ(delegate.take(), (QStringList{u"will 5 A"_s, u"did 5 A"_s}));
    a->delegate()->notifierItemDidEvent(a, KSTreeItemNotifierEventTypeRenamed);
    EXPECT_EQ(delegate.take(), QStringList{u"did 5 A"_s}) << "the parent is the delegate again";
    // An item that records nothing has no recorder, and asking for it makes none.
    EXPECT_EQ(a->outlineViewItemFakeDelegate(), nullptr);
    EXPECT_EQ(a->outlineViewItemFakeDelegate(), nullptr);
}

// A delegate that also receives tree reports takes the events notifier's place; one of the
// titled notifications alone leaves the tree's owner where it is (the fixture's).
TEST_F(TitledFixture, ADelegateThatHearsTreeReportsBecomesTheEventsNotifier)
{
    EXPECT_EQ(root->eventsNotifier().get(), static_cast<KSTreeItemEventsNotifier *>(&owner));
    struct Both : RecordingNotifier, RecordingNotifierDelegate
    {
    } both;
    root->setDelegate(&both);
    EXPECT_EQ(root->eventsNotifier().get(), static_cast<KSTreeItemEventsNotifier *>(&both));
    owner.take();
    item(u"A"_s)->setIsExpanded(false);
    EXPECT_TRUE(owner.take().isEmpty());
    EXPECT_EQ(both.RecordingNotifier::take(), (QStringList{u"will 3 A"_s, u"did 3 A"_s}));
    EXPECT_EQ(both.RecordingNotifierDelegate::take(), (QStringList{u"will 4 A"_s, u"did 4 A"_s}));
}

// An item that holds the notifications it relays hands them to its recorder, which replays them
// merged.
TEST(KSTreeItemWithTitle_EventsNotifierDelegate, AnItemInABatchRecordsWhatItsChildrenTell)
{
    const auto root = makeItem<BatchedItem>(u"R"_s);
    const auto a = makeItem<TitledNotifier>(u"A"_s);
    root->addChild(a);
    RecordingNotifierDelegate delegate;
    root->setDelegate(&delegate);
    a->setTitle(u"one"_s);
    a->setIsExpanded(false);
    root->setTitle(u"root"_s); // the root's own change is not relayed: it goes to the delegate
    EXPECT_EQ(delegate.take(), (QStringList{u"will 5 R"_s, u"did 5 R"_s}));
    ASSERT_NE(root->outlineViewItemFakeDelegate(), nullptr);
    root->outlineViewItemFakeDelegate()->sendEventsToRealDelegate(&delegate);
    EXPECT_EQ(delegate.take(), QStringList{u"did 7 A"_s});
}

TEST(KSTreeItemWithTitle_EventsNotifierDelegate, TheReplayMergesRunsOfOneItemInOrder)
{
    const KSTreeItemPtr a = makeItem(u"A"_s), b = makeItem(u"B"_s);
    struct Recorded
    {
        const KSTreeItemPtr &item;
        int event;
        bool will;
    };
    const struct {
        const char *name;
        QList<Recorded> recorded;
        QStringList delivered;
    } cases[] = {
        {"nothing", {}, {}},
        {"wills only", {{a, 5, true}, {b, 1, true}}, {}},
        {"one", {{a, 3, false}}, {u"did 3 A"_s}},
        {"runs of one item, a will dropped first",
         {{a, 5, true}, {a, 5, false}, {a, 3, false}, {b, 1, false}, {a, 4, false}},
         {u"did 7 A"_s, u"did 1 B"_s, u"did 4 A"_s}},
        // A will between two of one item's events is dropped before the runs are merged.
        {"a will of another item inside a run", {{a, 1, false}, {b, 5, true}, {a, 5, false}}, {u"did 7 A"_s}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        KSTreeItemWithTitle_EventsNotifierDelegate recorder;
        for (const Recorded &event : testCase.recorded) {
            if (event.will)
                recorder.notifierItemWillEvent(event.item, event.event);
            else
                recorder.notifierItemDidEvent(event.item, event.event);
        }
        RecordingNotifierDelegate delegate;
        recorder.sendEventsToRealDelegate(&delegate);
        EXPECT_EQ(delegate.lines, testCase.delivered);
        EXPECT_TRUE(recorder.trackingItemsEventsArray().isEmpty());
    }

    // Ordered by the items' IDs, and for one item from the higher code to the lower.
    const KSTreeItemEvent first{a, 3, false}, second{a, 5, false}, third{b, 0, false};
    EXPECT_GT(first.compare(second), 0);
    EXPECT_LT(second.compare(third), 0);
    EXPECT_EQ(first.compare(first), 0);
}
