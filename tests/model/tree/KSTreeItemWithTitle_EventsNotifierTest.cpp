#include "model/tree/KSTreeItemWithTitle_EventsNotifier.h"

#include "RecordingNotifier.h"
#include "TestTreeItems.h"

#include <gtest/gtest.h>

namespace {

using TitledNotifier = KSTreeItemWithTitle_EventsNotifier;

struct TitledFixture : ::testing::Test
{
    std::shared_ptr<TitledNotifier> root = makeTree<TitledNotifier>(u"R(A(B) C)"_s);
    RecordingNotifier owner;
    void SetUp() override
    {
        root->setEventsNotifier(&owner);
        root->beginObservation();  // as the rows of a document are
    }
    std::shared_ptr<TitledNotifier> item(const QString &id) const
    {
        return std::static_pointer_cast<TitledNotifier>(root->itemByID(id));
    }
};

} // namespace

// Adds, deletes, expansion, renames and indents climb to the root's owner as the tree's reports.
TEST_F(TitledFixture, ChangesClimbToTheRootsOwnerAsTreeReports)
{
    const struct {
        const char *name;
        std::function<void()> change;
        QStringList lines;
    } cases[] = {
        {"add", [&] { item(u"B"_s)->addChild(makeItem<TitledNotifier>(u"X"_s)); }, {u"will 0 X"_s, u"did 0 X"_s}},
        {"refused add", [&] { item(u"B"_s)->addChild(item(u"A"_s)); }, {}},
        {"no child",
         [&] {
             item(u"B"_s)->addChild(nullptr);
             item(u"B"_s)->deleteChild(nullptr);
         },
         {}},
        {"delete", [&] { item(u"A"_s)->deleteChild(item(u"B"_s)); }, {u"will 1 B"_s, u"did 1 B"_s}},
        {"collapse", [&] { item(u"A"_s)->setIsExpanded(false); }, {u"will 3 A"_s, u"did 3 A"_s}},
        {"rename", [&] { item(u"B"_s)->setTitle(u"new"_s); },
         {u"property will B.title Default"_s, u"property did B.title Default -> new"_s}},
        {"same title", [&] { item(u"B"_s)->setTitle(u"Default"_s); }, {}},
        // Out of its parent and into the row above it.
        {"indent", [&] { item(u"C"_s)->moveDown(); }, {u"will 1 C"_s, u"did 1 C"_s, u"will 0 C"_s, u"did 0 C"_s}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        root = makeTree<TitledNotifier>(u"R(A(B) C)"_s);
        SetUp();
        owner.take();
        testCase.change();
        EXPECT_EQ(owner.take(), testCase.lines);
    }
}

TEST_F(TitledFixture, TheNotifierFollowsTheParent)
{
    const auto b = item(u"B"_s);
    EXPECT_EQ(b->eventsNotifier().get(), static_cast<KSTreeItemEventsNotifier *>(item(u"A"_s).get()));
    item(u"A"_s)->deleteChild(b);
    EXPECT_EQ(b->eventsNotifier(), nullptr);

    // Nothing while loading.
    owner.take();
    root->beginLoading();
    item(u"A"_s)->addChild(makeItem<TitledNotifier>(u"X"_s));
    root->endLoading();
    EXPECT_TRUE(owner.take().isEmpty());
}
