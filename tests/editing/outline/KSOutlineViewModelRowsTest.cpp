// Visible rows, their caches and every addressing and selection query of the outline model.

#include "OutlineFixture.h"

#include "model/TestTreeItems.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace OutlineFixture;
using namespace Qt::StringLiterals;

namespace {

// Rows: A 0, B 1, C 2, D 3 (collapsed, E inside), F 4, G 5, H 6.
const QString kRowsOutline = uR"(
    A
      B
        C
      D -
        E
    F
      G
    H .
)"_s;

} // namespace

// Outlines written as indented text become models, and what a model says about its rows is checked
// against literal tables or against rows derived from the tree itself. Rows are addressed by
// index, by item and by ID, and the tests hold these together, so that a lookup one way leads back
// the other way. Selection answers start from the fixture's view, whose selectedRows and
// currentRow a test sets before it asks the model. The last test replaces the tables with random
// changes from fixed seeds and repeats its checks after every step.
TEST(KSOutlineViewModelRowsTest, ANewModelHasNoRowsAndItsRootStandsForNoRow)
{
    KSOutlineViewModel model;
    LogRecorder log;
    EXPECT_EQ(model.totalItemsCount(), 0);
    ASSERT_TRUE(model.itemAtIndex(KSNotFound));
    EXPECT_EQ(model.itemAtIndex(KSNotFound)->ID(), "Root");
    EXPECT_TRUE(model.taskTree()->isGroup());
    EXPECT_TRUE(model.taskTree()->isExpanded());
    EXPECT_EQ(model.itemAtIndex(-1), model.taskTree()); // Qt's "no row" is no row here too
    EXPECT_EQ(model.itemAtIndex(0), nullptr);
    // The whole log is compared, so the lookups with KSNotFound and -1 must stay silent; only row
    // 0 of the empty model warns.
    EXPECT_EQ(log.lines(), QStringList{"WARNING:Out of range"});
    EXPECT_EQ(model._itemForPaste(), model.taskTree());
}

TEST(KSOutlineViewModelRowsTest, RowsAreTheDisplayedItemsInsideExpandedParents)
{
    struct Case
    {
        const char *name;
        QStringList rejected;
        QString rows;
    };
    // Hiding works on subtrees: with B rejected, C goes too although it passes the test itself,
    // and D moves up from row 3 to row 1.
    const Case cases[] = {
        {"a collapsed parent shows no children", {}, u"A\n  B\n    C\n  D\nF\n  G\nH\n"_s},
        {"a parent failing the display test hides its whole subtree", {"B"}, u"A\n  D\nF\n  G\nH\n"_s},
        {"a row failing it alone", {"G", "H"}, u"A\n  B\n    C\n  D\nF\n"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestOutline<FilteredOutlineModel> t(kRowsOutline);
        t.model.rejected = QSet<QString>(c.rejected.begin(), c.rejected.end());
        // Assigning the set changes no tree item, so the model has to be told before its rows
        // follow the new filter.
        t.model.dataUpdated();
        EXPECT_EQ(t.rows(), c.rows);
        for (qsizetype row = 0; row < t.model.totalItemsCount(); ++row) {
            const KSTreeItemPtr item = t.model.itemAtIndex(row);
            EXPECT_EQ(t.model.indexOfItem(item), row);
            EXPECT_EQ(t.model.itemById(item->ID()), item);
        }
    }
}

TEST(KSOutlineViewModelRowsTest, OnlyRowsHaveARowAndUnknownIDsAreSkipped)
{
    TestOutline t(kRowsOutline);
    LogRecorder log;
    EXPECT_EQ(t.model.indexOfItem(t.root()), KSNotFound);
    EXPECT_EQ(t.model.indexOfItem(t.item("E")), KSNotFound); // inside a collapsed parent
    EXPECT_EQ(t.model.indexOfItem(KSTreeItemPtr()), KSNotFound);
    EXPECT_EQ(t.model.indexOfItem(t.item("B")->copy()), KSNotFound); // same ID, another object
    EXPECT_EQ(t.model.itemById("E"), nullptr);
    EXPECT_EQ(t.model.itemById("Root"), nullptr);

    // The answer keeps the order of the IDs asked for, not row order: G at 5 comes before A at 0,
    // while the unknown X and the hidden E drop out.
    EXPECT_EQ(t.model.indexesArrayWithIDSArray({"G", "X", "A", "E"}), (QList<qsizetype>{5, 0}));
    // B and C fall away because A, which holds them, is in the list too; G stays because its
    // parent F is not.
    EXPECT_EQ(titles(t.model.rootItemsOf({"C", "A", "X", "G", "B"})), "A G");

    EXPECT_EQ(t.model.itemAtIndex(7), nullptr);
    EXPECT_EQ(t.model.itemAtIndex(6), t.item("H"));
    // Of all the lookups above only row 7, one past the last row, may warn; a missing item or ID
    // is an ordinary answer and stays silent.
    EXPECT_EQ(log.lines(), QStringList{"WARNING:Out of range"});
}

TEST(KSOutlineViewModelRowsTest, VisibleChildrenOfAParentByID)
{
    TestOutline t(kRowsOutline);
    struct Case
    {
        QString parentID;
        QString children;
    };
    // An empty ID and the root's own ID both ask for the top-level rows.
    const Case cases[] = {
        {QString(), u"A F H"_s},
        {u"Root"_s, u"A F H"_s},
        {u"A"_s, u"B D"_s},
        {u"B"_s, u"C"_s},
        {u"C"_s, u""_s}, // a row without children
        {u"D"_s, u""_s}, // collapsed, outside a search
        {u"E"_s, u""_s}, // no row: never looked for in the tree
        {u"X"_s, u""_s},
    };
    for (int round = 0; round < 2; ++round) { // the second round answers from the cache
        for (const Case &c : cases) {
            SCOPED_TRACE(c.parentID.toStdString());
            EXPECT_EQ(titles(t.model.visibleChildren(c.parentID)), c.children);
            // The expected count comes from the title string: "A F H" has two spaces, hence 3
            // children. The empty string needs its own branch, since no spaces would give 1.
            EXPECT_EQ(t.model.childCountOfItem(c.parentID),
                      c.children.isEmpty() ? 0 : c.children.count(u' ') + 1);
        }
    }
    // The position counts visible siblings, not rows: D is row 3 but second under A, and F is row
    // 4 but second at the top level.
    EXPECT_EQ(t.model.indexInParent("D"), 1);
    EXPECT_EQ(t.model.indexInParent("F"), 1);
    EXPECT_EQ(t.model.indexInParent("E"), KSNotFound);
    EXPECT_EQ(t.model.visibleChildAt(1, "A"), t.item("D"));
    EXPECT_EQ(t.model.visibleChildAt(2, "A"), nullptr);
}

TEST(KSOutlineViewModelRowsTest, SelectionQueries)
{
    // Rows: A 0, B 1, C 2, D 3, E 4.
    const QString outline = uR"(
        A
          B
            C
          D
        E
    )"_s;
    struct Case
    {
        const char *name;
        QList<qsizetype> selected;
        qsizetype current;
        QList<qsizetype> indexes;
        QString items, topMost, currentItem, itemForPaste;
        // Levels start at 1 for top-level rows. With B and C selected the minimum is 2, B's level,
        // and the last selected row on that level is 1, not C's row 2.
        qsizetype minimumLevel, lastWithLowestLevel;
        QString topMostDescending;
    };
    // With a selection, the current item is the one at the last row of the lowest level, whatever
    // row has the focus: rows 1 and 3 selected with the focus on 1 give D. Without a selection the
    // focused row counts, and without a focus the current item is the root while the item for
    // pasting is E, the last row.
    const Case cases[] = {
        {"nothing selected, nothing focused", {}, KSNotFound, {}, "", "", "Root", "E", KSNotFound, KSNotFound, ""},
        {"nothing selected, a row focused", {}, 3, {}, "", "", "D", "D", KSNotFound, KSNotFound, ""},
        {"a parent with its child", {2, 1}, 2, {1, 2}, "B C", "B", "B", "B", 2, 1, "B"},
        {"a parent with its grandchild", {0, 2}, 0, {0, 2}, "A C", "A", "A", "A", 1, 0, "A"},
        {"a row past the rows of its sibling", {1, 3}, 1, {1, 3}, "B D", "B D", "D", "D", 2, 3, "D B"},
        {"several top-most rows, repeated", {4, 3, 0, 4}, 0, {0, 3, 4}, "A D E", "A E", "E", "E", 1, 4, "E A"},
        {"rows past the end skipped", {1, 9, -1}, 1, {1}, "B", "B", "B", "B", 2, 1, "B"},
        {"the focused row past the end", {}, 9, {}, "", "", "-", "-", KSNotFound, KSNotFound, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestOutline t(outline);
        t.view.selectedRows = c.selected;
        t.view.currentRow = c.current;
        LogRecorder log;
        EXPECT_EQ(t.model.selectedIndexesArray(), c.indexes);
        EXPECT_EQ(titles(t.model.selectedItemsArray()), c.items);
        EXPECT_EQ(titles(t.model.rootSelectedItems()), c.topMost);
        EXPECT_EQ(titles(t.model.parentSelectedItemsArray()), c.topMost);
        EXPECT_EQ(titles(t.model.selectedParentItems(true)), c.topMostDescending);
        // A null item becomes "-", so a focused row past the end can't pass for the root, whose ID
        // is "Root".
        const auto id = [](const KSTreeItemPtr &item) { return item ? item->ID() : u"-"_s; };
        EXPECT_EQ(id(t.model._currentSelectedItem()), c.currentItem);
        EXPECT_EQ(id(t.model._itemForPaste()), c.itemForPaste);
        EXPECT_EQ(t.model.minimumLevelOfSelectedItems(), c.minimumLevel);
        EXPECT_EQ(t.model.indexOfLastSelectedItemWithLowestLevel(), c.lastWithLowestLevel);
        // Selected rows past the end, 9 and -1, are skipped silently; only a focused row 9 must
        // leave something in the log.
        EXPECT_EQ(log.lines().isEmpty(), c.current != 9) << log.lines().join(u'\n').toStdString();
    }
}

TEST(KSOutlineViewModelRowsTest, SelectionQueriesAskTheViewEveryTime)
{
    TestOutline t(u"A\nB\nC"_s);
    t.view.logDataSource = true;
    t.view.selectedRows = {0};
    EXPECT_EQ(titles(t.model.selectedItemsArray()), "A");
    // Nothing notifies the model of this change. The second answer is right only because the model
    // asks the view again, which the two recorded questions confirm.
    t.view.selectedRows = {1, 2};
    EXPECT_EQ(titles(t.model.selectedItemsArray()), "B C");
    EXPECT_EQ(t.view.take(), (QStringList{"ask selection", "ask selection"}));
    // Rows passed in directly follow the same rules as a selection: they are put in row order, and
    // 7, past the end, is skipped.
    EXPECT_EQ(titles(t.model.topMostItemsOfRows({2, 0, 7})), "A C");
}

TEST(KSOutlineViewModelRowsTest, AnIDChangeRekeysTheCaches)
{
    TestOutline t(kRowsOutline);
    // Fills the children cache under the old ID, so that the change below has an entry to carry
    // over.
    t.model.visibleChildren("A");
    t.item("A")->setID("A2");
    EXPECT_EQ(t.model.itemById("A"), nullptr);
    EXPECT_EQ(t.model.itemById("A2"), t.item("A2"));
    EXPECT_EQ(t.model.indexOfItem(t.item("A2")), 0);
    EXPECT_EQ(titles(t.model.visibleChildren("A2")), "B D");
    EXPECT_EQ(t.view.take(), (QStringList{"id will A -> A2", "id did A -> A2"}));
}

namespace {

// The rows made for the tree from scratch: the items shown below the root, with their levels.
QList<std::pair<KSTreeItemPtr, qsizetype>> rowsMadeAnew(const KSTreeItemPtr &root)
{
    QList<std::pair<KSTreeItemPtr, qsizetype>> rows;
    // Pairing each item with its level also catches a row that kept its place but has an outdated
    // level after a move. The items are compared as pointers, so an equal title on another object
    // doesn't pass.
    for (const KSTreeItemPtr &item : root->toArrayWithSearch())
        rows.append({item, item->level()});
    return rows;
}

QList<std::pair<KSTreeItemPtr, qsizetype>> rowsOf(const KSOutlineViewModel &model)
{
    QList<std::pair<KSTreeItemPtr, qsizetype>> rows;
    for (qsizetype row = 0; row < model.totalItemsCount(); ++row)
        rows.append({model.rows().item(row), model.rows().level(row)});
    return rows;
}

// Four levels of rows, every third one closed, every fifth no group.
QString generatedOutline()
{
    QString text;
    int made = 0;
    // The lambda calls itself through the captured reference, which needs a named std::function
    // type; auto could not be used inside its own initializer.
    const std::function<void(int)> add = [&](int depth) {
        for (int i = 0; i < 4; ++i, ++made) {
            // The two marks are independent: 3 is only closed, 5 is only no group, and 0 gets
            // both, so the first line reads "0 - .".
            text += QString(2 * depth, u' ') + QString::number(made) + (made % 3 == 0 ? u" -"_s : u""_s)
                    + (made % 5 == 0 ? u" ."_s : u""_s) + u'\n';
            // Depths 0 to 3 make the four levels, and a line marked as no group gets no children.
            if (depth < 3 && made % 5 != 0)
                add(depth + 1);
        }
    };
    add(0);
    return text;
}

} // namespace

// One-row changes bring the rows up to date where the tree changed; whatever the changes, in and
// out of batches, undone and redone, the rows are those made for the tree anew, every row is found
// from its item, and the answers for expanding and collapsing all are the tree's.
TEST(KSOutlineViewModelRowsTest, RowsBroughtUpToDateWhereTheTreeChangedAreTheRowsMadeAnew)
{
    for (const quint32 seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        QRandomGenerator random(seed);
        TestOutline t(generatedOutline());
        int made = 0;
        const auto anyItem = [&] {
            // The root is left out, so no change can delete or move it. Deletions may empty the
            // tree; the null item then makes the change do nothing.
            const KSTreeItemList items = t.root()->allElementsArrayWithRoot(false);
            return items.isEmpty() ? KSTreeItemPtr() : items.at(random.bounded(items.size()));
        };
        const auto change = [&](int kind) {
            const KSTreeItemPtr item = anyItem();
            if (!item)
                return;
            switch (kind) {
            case 0: {  // a new row, into a group
                const KSTreeItemPtr parent = item->isGroup() ? item : t.root();
                // The bound is one above the child count, so the new row may also land after the
                // last child.
                parent->addChildAtIndex(newRow(u"new "_s + QString::number(made++)),
                                        random.bounded(parent->totalChildCount() + 1));
                break;
            }
            case 1:
                item->deleteFromParent();
                break;
            case 2:
                item->setIsExpanded(!item->isExpanded());
                break;
            default: {  // a move, out of its parent into another place
                const KSTreeItemPtr target = anyItem();
                // Refusals come before the item is taken out, so a refused move leaves the tree
                // whole. A target inside the moved item would make the item its own ancestor.
                if (!target || target == item || item->isItemParentOfItem(target.get()) || !target->isGroup())
                    return;
                // Taking the item out first keeps the position valid when both parents are the
                // same, because the child count below no longer includes it.
                item->deleteFromParent();
                target->addChildAtIndex(item, random.bounded(target->totalChildCount() + 1));
            }
            }
        };
        for (int step = 0; step < 150; ++step) {
            // 0 to 3 make one change, 4 a batch of one to five changes, 5 undoes and 6 redoes.
            const int kind = random.bounded(7);
            {
                // The scope closes before the undo and redo below, so they act on finished
                // commands, and a batch is a single step for them.
                KSUndoManager::UserCommandScope command;
                if (kind < 4)
                    change(kind);
                else if (kind == 4)
                    t.model.multipleUpdatesWithBlock([&] {
                        for (int i = random.bounded(1, 6); i > 0; --i)
                            change(random.bounded(4));
                    });
            }
            if (kind == 5 && t.model.canUndo())
                t.model.undo();
            if (kind == 6 && t.model.canRedo())
                t.model.redo();
            const auto rows = rowsOf(t.model);
            ASSERT_EQ(rows, rowsMadeAnew(t.root())) << "step " << step << ", change " << kind;
            for (qsizetype row = 0; row < rows.size(); ++row)
                ASSERT_EQ(t.model.indexOfItem(rows.at(row).first), row);
            // A model without rows must answer no, whatever the tree says about its root.
            ASSERT_EQ(t.model.canExpandAll(), !rows.isEmpty() && t.root()->canExpandAll());
            ASSERT_EQ(t.model.canCollapseAll(), !rows.isEmpty() && t.root()->canCollapseAll());
        }
    }
}
