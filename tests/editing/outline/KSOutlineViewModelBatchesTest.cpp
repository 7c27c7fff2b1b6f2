// Batches and the tree's reports: what the delegate hears, in which order, inside and outside a
// batch, and which reports the model ignores.

#include "OutlineFixture.h"

#include <gtest/gtest.h>

using namespace OutlineFixture;
using namespace Qt::StringLiterals;

namespace {

// Like the documents list's model, which sends its own will-update before a reload.
class SelfAnnouncingModel : public KSOutlineViewModel
{
protected:
    // Answering true drops the extra willUpdate that the base model sends for
    // dataUpdatedWithWillEvent(false) and at the end of a batch. The tests run the same calls on
    // both models to show that difference.
    bool _canModelSendWillUpdate() const override { return true; }
};

// Rows: A 0, B 1, C 2, D 3 (collapsed, E inside).
const QString kBatchesOutline = uR"(
    A
      B
      C
    D -
      E
)"_s;

} // namespace

TEST(KSOutlineViewModelBatchesTest, AReloadAnnouncesItselfUnlessTheModelDoesSoItself)
{
    TestOutline t(kBatchesOutline);
    t.model.dataUpdated();
    t.model.dataUpdatedWithWillEvent(false);
    // For the plain model the false argument changes nothing: two reloads give two full pairs.
    EXPECT_EQ(t.view.take(), (QStringList{"willUpdate", "didUpdate", "willUpdate", "didUpdate"}));

    TestOutline<SelfAnnouncingModel> list(kBatchesOutline);
    list.model.dataUpdated();
    list.model.dataUpdatedWithWillEvent(false);
    // The second reload has only its didUpdate. With false, this model is trusted to have sent the
    // will-update already, and the test sends none.
    EXPECT_EQ(list.view.take(), (QStringList{"willUpdate", "didUpdate", "didUpdate"}));
}

TEST(KSOutlineViewModelBatchesTest, NestedBatchesEndInOneReloadAndTheLastSelectionRequested)
{
    // Taking the base class by reference lets one nested batch run on both models, so the expected
    // lines differ only by what _canModelSendWillUpdate answers.
    const auto run = [](KSOutlineViewModel &model) {
        model.multipleUpdatesWithBlock([&] {
            model.selectItemsWithIDsArray({"A"});
            model.multipleUpdatesWithBlock([&] {
                // The value is a depth, not a flag: 2 inside the inner block and 0 once both have
                // ended. Only the return to 0 may reload, or the inner batch would show a
                // half-made state.
                EXPECT_EQ(model.isMultipleUpdates(), 2);
                model.selectItemsWithIDsArray({"B"});
            });
            // This third request replaces those for A and for B. It reaches the view after the
            // reload as rows 2 and 3, the places of C and D.
            model.selectItemsWithIDsArray({"C", "D"});
        });
        EXPECT_EQ(model.isMultipleUpdates(), 0);
    };
    TestOutline t(kBatchesOutline);
    run(t.model);
    // The base model announces the reload once more before it.
    EXPECT_EQ(t.view.take(), (QStringList{"willUpdate", "willUpdate", "didUpdate", "select [2,3]"}));

    TestOutline<SelfAnnouncingModel> list(kBatchesOutline);
    run(list.model);
    EXPECT_EQ(list.view.take(), (QStringList{"willUpdate", "didUpdate", "select [2,3]"}));
}

TEST(KSOutlineViewModelBatchesTest, TheOwnWillAndDidStepsOfABatchRunAroundIt)
{
    TestOutline t(kBatchesOutline);
    QStringList steps;
    // The arguments are the batch itself, the step before it and the step after it. Each one
    // records the depth it sees, which tells whether it runs inside or outside the batch.
    t.model.multipleUpdatesWithBlock([&] { steps << QStringLiteral("block %1").arg(t.model.isMultipleUpdates()); },
                                     [&] { steps << QStringLiteral("will %1").arg(t.model.isMultipleUpdates()); },
                                     [&] { steps << QStringLiteral("did %1").arg(t.model.isMultipleUpdates()); });
    // The will step runs before the depth is raised and the did step after it is back at 0, so a
    // change made in either is not part of the batch.
    EXPECT_EQ(steps, (QStringList{"will 0", "block 1", "did 0"}));
    // A batch that brings its own steps sends the delegate nothing, not even the usual willUpdate
    // and didUpdate.
    EXPECT_TRUE(t.view.lines.isEmpty());
}

TEST(KSOutlineViewModelBatchesTest, EachKindOfTreeChangeInsideAndOutsideABatch)
{
    struct Case
    {
        const char *name;
        std::function<void(TestOutline<> &)> change;
        // The number after "will" or "did" is the kind of change: 0 add, 1 delete, 2 expand, 3
        // collapse, 4 sort, 5 replace. A change of a single item has a willUpdate between the two,
        // while grouped changes and titles do not.
        QStringList outside; // what the delegate hears for the change alone
        // In a batch a single item's change becomes a silent pair with the item first and the kind
        // second. Grouped changes and titles leave no line of their own, and a grouped change's
        // selection waits for the reload, because row numbers count only from then on.
        QStringList inside;  // the same change in a batch, between its will-update and its reload,
                             // and then what the reload selects
        QString rows;        // after the change
    };
    const Case cases[] = {
        {"add", [](TestOutline<> &t) { t.item("A")->addChild(newRow("X")); },
         {"will 0 X", "willUpdate", "did 0 X"},
         {"willUpdateSilently X 0", "didUpdateSilently", "willUpdate", "didUpdate"},
         "A\n  B\n  C\n  X\nD\n"},
        {"delete", [](TestOutline<> &t) { t.item("B")->deleteFromParent(); },
         {"will 1 B", "willUpdate", "did 1 B"},
         {"willUpdateSilently B 1", "didUpdateSilently", "willUpdate", "didUpdate"},
         "A\n  C\nD\n"},
        {"expand", [](TestOutline<> &t) { t.item("D")->setIsExpanded(true); },
         {"will 2 D", "willUpdate", "did 2 D"},
         {"willUpdateSilently D 2", "didUpdateSilently", "willUpdate", "didUpdate"},
         "A\n  B\n  C\nD\n  E\n"},
        {"collapse", [](TestOutline<> &t) { t.item("A")->setIsExpanded(false); },
         {"will 3 A", "willUpdate", "did 3 A"},
         {"willUpdateSilently A 3", "didUpdateSilently", "willUpdate", "didUpdate"},
         "A\nD\n"},
        {"sort", [](TestOutline<> &t) {
             // Comparing with "greater" sorts by descending ID, so C ends up in front of B and the
             // case really changes the order.
             t.item("A")->sortChildren([](const KSTreeItemPtr &x, const KSTreeItemPtr &y) {
                 return x->ID() > y->ID();
             });
         },
         {"will 4 A", "willUpdate", "did 4 A"},
         {"willUpdateSilently A 4", "didUpdateSilently", "willUpdate", "didUpdate"},
         "A\n  C\n  B\nD\n"},
        {"replace", [](TestOutline<> &t) { t.item("A")->setChildItems({t.item("C")}); },
         {"will 5 A", "willUpdate", "did 5 A"},
         {"willUpdateSilently A 5", "didUpdateSilently", "willUpdate", "didUpdate"},
         "A\n  C\nD\n"},
        {"several added together", [](TestOutline<> &t) {
             // The indexes are places in the finished list: X 0, B 1, C 2, Y 3. A itself is row 0,
             // so the new rows are 1 and 4, as the expected selection says.
             t.item("A")->insertChildren({newRow("X"), newRow("Y")}, {0, 3});
         },
         {"will 0 A [X,Y]", "did 0 A [X,Y]", "select [1,4]"},
         {"willUpdate", "didUpdate", "select [1,4]"},
         "A\n  X\n  B\n  C\n  Y\nD\n"},
        {"several deleted together", [](TestOutline<> &t) { t.item("A")->deleteChildren({t.item("B"), t.item("C")}); },
         {"select []", "will 1 A [B,C]", "did 1 A [B,C]"},
         {"willUpdate", "didUpdate", "select []"},
         "A\nD\n"},
        {"a title", [](TestOutline<> &t) { std::static_pointer_cast<KSTreeItemWithTitle>(t.item("B"))->setTitle("Bee"); },
         {"property will B.title B", "property did B.title B -> Bee"},
         {"willUpdate", "didUpdate"},
         "A\n  Bee\n  C\nD\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestOutline outside(kBatchesOutline);
        c.change(outside);
        EXPECT_EQ(outside.view.take(), c.outside);
        EXPECT_EQ(outside.rows(), c.rows);

        // The first outline already holds the change, so the batch needs a fresh one to start from
        // the same rows.
        TestOutline inside(kBatchesOutline);
        inside.model.multipleUpdatesWithBlock([&] { c.change(inside); });
        // The willUpdate put in front is the one that opens the batch, which the table leaves out
        // of each case.
        EXPECT_EQ(inside.view.take(), QStringList{"willUpdate"} + c.inside);
        // A batch may change what the delegate hears but not the result, so both ways are held to
        // the same rows.
        EXPECT_EQ(inside.rows(), c.rows);
    }
}

TEST(KSOutlineViewModelBatchesTest, ALevelChangeReloadsOutsideABatch)
{
    TestOutline t(uR"(
        A
        B
    )"_s);
    // B is at the top level, and level 2 makes it a child of A, the row in front of it.
    t.item("B")->applyLevel(2);
    EXPECT_EQ(t.rows(), "A\n  B\n");
    // The level report, kind 6, encloses the whole move: B leaves the root (1), joins A (0), a
    // reload pair follows, and only then comes "did 6".
    EXPECT_EQ(t.view.take(), (QStringList{"will 6 B", "willUpdate", "will 1 B", "willUpdate", "did 1 B", "will 0 B",
                                          "willUpdate", "did 0 B", "willUpdate", "didUpdate", "did 6 B"}));
}

TEST(KSOutlineViewModelBatchesTest, ChangesOfLoadingItemsAndInsideCollapsedParentsAreIgnored)
{
    TestOutline t(kBatchesOutline);
    // D is collapsed, so neither X nor E has a row, and a change to them has nothing to show.
    t.item("D")->addChild(newRow("X"));
    t.item("E")->deleteFromParent();
    t.item("X")->setIsExpanded(false);
    // Loading begins on the root, but the change is made to A: the root's loading state must also
    // silence what happens deeper in the tree.
    t.root()->beginLoading();
    t.item("A")->addChild(newRow("Y"));
    t.root()->endLoading();
    EXPECT_TRUE(t.view.lines.isEmpty()) << t.view.lines.join(u'\n').toStdString();
    EXPECT_FALSE(t.model.canUndo());
    EXPECT_EQ(t.rows(), "A\n  B\n  C\nD\n"); // until the next reload
}

TEST(KSOutlineViewModelBatchesTest, ADelegateMayAskTheModelFromAWillEvent)
{
    // The controller reads rows while the tree is between a will- and a did-report.
    TestOutline t(kBatchesOutline);
    QList<qsizetype> seen;
    // The "1" keeps this to the deletion's two reports and leaves out the willUpdate between them.
    // The row lookup and the child count must agree at both moments, or a controller would read a
    // row that does not match the tree.
    t.view.onCall = [&](const QString &line) {
        if (line.startsWith(u"will 1") || line.startsWith(u"did 1"))
            seen << t.model.indexOfItem(t.item("A")->childAtIndex(0)) << t.model.childCountOfItem("A");
    };
    const KSTreeItemPtr b = t.item("B");
    b->deleteFromParent();
    // Before the deletion B is row 1 of two children; after it, C is row 1 of one.
    EXPECT_EQ(seen, (QList<qsizetype>{1, 2, 1, 1}));
}
