#include "model/tree/KSTreeItemWithTitle_EventsNotifier.h"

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
    void treeItemNotifierItemWillEvent(const KSTreeItemPtr &item, int event) override
    {
        lines << u"will %1 %2"_s.arg(event).arg(item->ID());
    }
    void treeItemNotifierItemDidEvent(const KSTreeItemPtr &item, int event) override
    {
        lines << u"did %1 %2"_s.arg(event).arg(item->ID());
    }
};

struct TitledFixture : ::testing::Test
{
    std::shared_ptr<TitledNotifier> root = makeTree<TitledNotifier>(u"R(A(B) C)"_s);
    RecordingNotifierDelegate delegate;
    RecordingNotifier owner;
    void SetUp() override
    {
        root->setDelegate(&delegate);
        root->setEventsNotifier(&owner); // setDelegate made the recorder lose its place
    }
    std::shared_ptr<TitledNotifier> item(const QString &id) const
    {
        return std::static_pointer_cast<TitledNotifier>(root->itemByID(id));
    }
};

} // namespace

TEST_F(TitledFixture, NotificationsClimbToTheRootsDelegate)
{
    const struct {
        const char *name;
        std::function<void()> change;
        QStringList lines;
    } cases[] = {
        {"add", [&] { item(u"B"_s)->addChild(makeItem<TitledNotifier>(u"X"_s)); }, {u"will 1 X"_s, u"did 1 X"_s}},
        // Sent even when the child is refused.
        {"refused add", [&] { item(u"B"_s)->addChild(item(u"A"_s)); }, {u"will 1 A"_s, u"did 1 A"_s}},
        {"no child",
         [&] {
             item(u"B"_s)->addChild(nullptr);
             item(u"B"_s)->deleteChild(nullptr);
         },
         {}},
        {"delete", [&] { item(u"A"_s)->deleteChild(item(u"B"_s)); }, {u"will 0 B"_s, u"did 0 B"_s}},
        {"collapse", [&] { item(u"A"_s)->setIsExpanded(false); }, {u"will 4 A"_s, u"did 4 A"_s}},
        {"rename", [&] { item(u"B"_s)->setTitle(u"new"_s); }, {u"will 5 B"_s, u"did 5 B"_s}},
        {"same title", [&] { item(u"B"_s)->setTitle(u"Default"_s); }, {}},
        {"indent", [&] { item(u"C"_s)->moveDown(); },
         {u"will 6 C"_s, u"will 0 C"_s, u"did 0 C"_s, u"will 1 C"_s, u"did 1 C"_s, u"did 6 C"_s}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        root = makeTree<TitledNotifier>(u"R(A(B) C)"_s);
        delegate.lines.clear();
        SetUp();
        testCase.change();
        EXPECT_EQ(delegate.lines, testCase.lines);
    }
}

TEST_F(TitledFixture, ExpandingReportsTheEventAndTheNotification)
{
    item(u"A"_s)->setIsExpanded(false);
    EXPECT_EQ(owner.take(), (QStringList{u"will 3 A"_s, u"did 3 A"_s}));
    EXPECT_EQ(delegate.lines, (QStringList{u"will 4 A"_s, u"did 4 A"_s}));
}

TEST_F(TitledFixture, TheDelegateFollowsTheParent)
{
    const auto b = item(u"B"_s);
    EXPECT_EQ(b->delegate().get(), static_cast<KSTreeItemWithTitle_EventsNotifierDelegateProtocol *>(item(u"A"_s).get()));
    item(u"A"_s)->deleteChild(b);
    EXPECT_EQ(b->delegate(), nullptr);
    EXPECT_EQ(b->eventsNotifier(), nullptr);
    EXPECT_TRUE(b->outlineViewItemFakeDelegate().trackingItemsEventsArray().isEmpty());

    // Nothing while loading.
    delegate.lines.clear();
    root->beginLoading();
    item(u"A"_s)->addChild(makeItem<TitledNotifier>(u"X"_s));
    root->endLoading();
    EXPECT_TRUE(delegate.lines.isEmpty());
}

TEST(KSTreeItemWithTitle_EventsNotifierDelegate, MergesRunsOfOneItem)
{
    const KSTreeItemPtr a = makeItem(u"A"_s), b = makeItem(u"B"_s);
    KSTreeItemWithTitle_EventsNotifierDelegate recorder;
    recorder.treeItemNotifierItemWillEvent(a, 5);
    recorder.treeItemNotifierItemDidEvent(a, 5);
    recorder.treeItemNotifierItemDidEvent(a, 3);
    recorder.treeItemNotifierItemDidEvent(b, 1);
    recorder.treeItemNotifierItemDidEvent(a, 4);
    RecordingNotifierDelegate delegate;
    recorder.sendEventsToRealDelegate(&delegate);
    EXPECT_EQ(delegate.lines, (QStringList{u"did 7 A"_s, u"did 1 B"_s, u"did 4 A"_s}));
    EXPECT_TRUE(recorder.trackingItemsEventsArray().isEmpty());

    const KSTreeItemEvent first{a, 3, false}, second{a, 5, false}, third{b, 0, false};
    EXPECT_GT(first.compare(second), 0) << "for one item the higher code comes first";
    EXPECT_LT(second.compare(third), 0);
    EXPECT_EQ(first.compare(first), 0);
}
