/*
 * Checks how an outline controller passes changes between the tree, the model, the table view and
 * the pane. Changes reach it in three ways: edits made straight on tree items, edits inside
 * multipleUpdatesWithBlock, and direct calls of its own methods; what follows is read from the
 * model's rows, the selection, the table model's signals and the pane's log. ControllerWindow
 * empties the undo stack and the log once it is set up, so a test sees only what it caused.
 * Delayed work runs only when a test advances the manual clock.
 */
#include "views/controllers/KSOutlineViewController.h"

#include "ControllerFixture.h"
#include "editing/pasteboard/Pasteboard.h"

#include <QMimeData>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A dot marks a row that is no group, a dash a collapsed group, and a bare title an open group.
const char *const ThreeRows = "A .\nB .\nC .\n";

}  // namespace

// The selection stays at the deleted row's number, where the next row has moved up, and falls back
// to the row above when none is left there. Deleting B at row 1 selects C, now at row 1; deleting
// C at row 2 selects B.
TEST(KSOutlineViewControllerBridgeTest, TheRowTakingTheFirstDeletedRowsPlaceIsSelected)
{
    const struct
    {
        const char *text;
        const char *deleted;
        QStringList selected;
    } cases[] = {
        {ThreeRows, "A", {"B"}},
        {ThreeRows, "B", {"C"}},
        {ThreeRows, "C", {"B"}},  // the deleted row was the last
        {"A .\n", "A", {}},
    };
    for (const auto &c : cases) {
        ControllerWindow w(c.text);
        w.select({c.deleted});
        w.command([&] { w.controller.deleteSelected(); });
        EXPECT_EQ(w.selectedTitles(), c.selected) << c.deleted;
    }
}

TEST(KSOutlineViewControllerBridgeTest, EditingAvailabilityFollowsTheFirstAddedAndTheLastDeletedRow)
{
    ControllerWindow w("A .\n");
    w.controller.setEditing(true);
    w.select({"A"});
    // With no row left canDisplayEditing() turns false, so editing must end in both the controller
    // and the view.
    w.command([&] { w.controller.deleteSelected(); });
    EXPECT_FALSE(w.controller.isEditing());
    EXPECT_FALSE(w.view()->editing());
    EXPECT_FALSE(w.controller.canDisplayEditing());
    EXPECT_TRUE(w.pane.take().contains("can display editing"));

    // The add event that gives the first row tells the pane; later ones do not.
    const KSTreeItemPtr row = OutlineFixture::newRow(QStringLiteral("N"));
    w.model().taskTree()->addChild(row);
    EXPECT_TRUE(w.controller.canDisplayEditing());
    EXPECT_EQ(w.pane.take(), QStringList{"can display editing"});
    // The report depends on the number of rows, not on what was reported before: the same event
    // sent again with one row is reported again, while the second row, O, gives no report.
    w.controller.treeItemDidEvent(row, KSTreeItemEventTypeAdd);
    EXPECT_EQ(w.pane.take(), QStringList{"can display editing"});
    w.model().taskTree()->addChild(OutlineFixture::newRow(QStringLiteral("O")));
    EXPECT_EQ(w.pane.take(), QStringList{});
}

TEST(KSOutlineViewControllerBridgeTest, ABatchReloadsTheViewOnceAndKeepsTheSelection)
{
    QString text = "G\n";
    for (int i = 0; i < 10; ++i)
        text += QStringLiteral("  R%1 .\n").arg(i);
    // S is at row 11 and the new row comes in at the end of G, also row 11, so S shifts to 12. A
    // selection kept by row number would end on the new row.
    text += "S .\n";
    ControllerWindow w(text);
    w.select({"R3", "S"});
    QSignalSpy resets(w.view()->tableView()->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(w.view()->tableView()->model(), &QAbstractItemModel::rowsInserted);
    w.model().multipleUpdatesWithBlock([&] {
        // Only the titles change; the IDs stay R0 to R9, which is why the selected R3 reads R3x
        // afterwards.
        for (const KSTreeItemPtr &child : w.item("G")->childItems())
            std::static_pointer_cast<KSTreeItemWithTitle>(child)->setTitle(child->ID() + "x");
        w.item("G")->addChild(OutlineFixture::newRow("New"));
    });
    // The reload at the end of the batch brings in the one new row; the others stay.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(w.selectedTitles(), (QStringList{"R3x", "S"}));
    EXPECT_EQ(w.pane.take(), (QStringList{"can display editing", "loaded"}));
    EXPECT_EQ(w.controller.keyboardState(), 0);
}

TEST(KSOutlineViewControllerBridgeTest, ATitleChangeRefreshesItsRowInPlaceAndARowOutOfViewNotAtAll)
{
    ControllerWindow w("A\n  B .\nD -\n  E .\n");
    QSignalSpy resets(w.view()->tableView()->model(), &QAbstractItemModel::modelReset);
    RefreshSpy refreshed(w.view()->tableView()->model());
    std::static_pointer_cast<KSTreeItemWithTitle>(w.item("B"))->setTitle("Bee");
    EXPECT_EQ(refreshed.take(), QStringList{"B"});
    std::static_pointer_cast<KSTreeItemWithTitle>(w.item("E"))->setTitle("Eee");  // inside a collapsed group
    EXPECT_EQ(refreshed.take(), QStringList{});
    EXPECT_EQ(resets.count(), 0);
}

TEST(KSOutlineViewControllerBridgeTest, AddAndLevelEventsEndTheSearchSoTheChangeShowsAmongAllRows)
{
    for (const unsigned event : {unsigned(KSTreeItemEventTypeAdd), unsigned(KSTreeItemEventTypeLevel)}) {
        ControllerWindow w("A\n  B .\nD -\n  E .\n");
        w.controller.searchStringDidUpdate(QStringLiteral("E"));
        ASSERT_EQ(w.rows(), "D\n  E\n");
        // The tree is not touched: the pair of events alone must end the search. D is then
        // collapsed as before and E has no row, so the search opened D only for its own results.
        w.controller.treeItemWillEvent(w.item("E"), event);
        w.controller.treeItemDidEvent(w.item("E"), event);
        EXPECT_FALSE(w.model().isSearch()) << event;
        EXPECT_EQ(w.rows(), "A\n  B\nD\n");
    }
    // A row added to the tree outside a batch during a search.
    ControllerWindow w("A\n  B .\nC .\n");
    w.controller.searchStringDidUpdate(QStringLiteral("C"));
    ASSERT_EQ(w.rows(), "C\n");
    // Here a real change sends the events. N does not match the search for C, so it would stay
    // hidden if the search went on.
    w.item("A")->addChild(OutlineFixture::newRow(QStringLiteral("N")));
    EXPECT_FALSE(w.model().isSearch());
    EXPECT_EQ(w.rows(), "A\n  B\n  N\nC\n");
    EXPECT_EQ(w.shownRows(), "A\n  B\n  N\nC\n");
}

TEST(KSOutlineViewControllerBridgeTest, ViewQuestionsAreAnsweredByTheModelAndThePane)
{
    ControllerWindow w("A\n  B .\nD -\n  E .\n");
    // As a row, KSNotFound means the root. As an answer it means that the item has no row, because
    // its group is collapsed, as with E, or because the ID is unknown.
    EXPECT_EQ(w.controller.outlineViewItemAtIndex(KSNotFound), w.model().taskTree());
    EXPECT_EQ(w.controller.outlineViewRowOfItem("E"), KSNotFound);
    EXPECT_EQ(w.controller.outlineViewRowOfItem("nothing"), KSNotFound);
    // The answer keeps the order of the IDs and leaves out those without a row: D is at row 2, B
    // at row 1.
    EXPECT_EQ(w.controller.rowsOfItems({"D", "E", "B"}), (QList<qsizetype>{2, 1}));
    EXPECT_EQ(w.controller.outlineViewChildCount(w.view(), QString()), 2);
    EXPECT_EQ(w.controller.outlineViewNumbering(w.item("A")), QString());
    EXPECT_TRUE(w.controller.outlineViewIsUnlocked(w.view()));
    EXPECT_EQ(w.controller.outlineViewDefaultBottomOffset(w.view()), 0);

    w.select({"B"});
    EXPECT_EQ(w.controller.outlineViewModelSelectedItemRowIndex(&w.model()), 1);
    EXPECT_EQ(w.controller.selectedOutlinesIDS(), QStringList{"B"});
    w.controller.selectOutlinesWithIDS({"A", "nothing"});
    EXPECT_EQ(w.selectedTitles(), QStringList{"A"});  // replaced
    // IDs that match nothing leave the selection alone, so emptying it takes clearSelection().
    w.controller.selectOutlinesWithIDS({"nothing"});
    EXPECT_EQ(w.selectedTitles(), QStringList{"A"});  // kept
    w.controller.clearSelection();
    EXPECT_EQ(w.controller.selectedOutlinesIDS(), std::nullopt);

    // The model's rows become the selection, as in the editor's controller: added to it, the
    // rows an undo brings back would join whatever was selected meanwhile.
    w.select({"A"});
    w.controller.modelShouldSelectRows({2});
    EXPECT_EQ(w.selectedTitles(), QStringList{"D"});

    w.select({"B"});
    EXPECT_TRUE(w.controller.canMoveSelectionUp());
    w.controller.moveSelectionUp();
    EXPECT_EQ(w.selectedTitles(), QStringList{"A"});
    EXPECT_FALSE(w.controller.canMoveSelectionUp());
}

TEST(KSOutlineViewControllerBridgeTest, UndoAndRedoRestoreTheExactTreeAndTheSelection)
{
    const char *const text = "A\n  Bee .\n  C .\nD .\n";
    const struct
    {
        const char *name;
        std::function<void(ControllerWindow &)> command;
    } cases[] = {
        {"add", [](ControllerWindow &w) { w.controller.addItem(); }},
        {"split",
         [](ControllerWindow &w) {
             // With the caret after one character, Bee is cut into B and ee. Editing ends inside
             // the command, so that it falls within the same undo step.
             w.view()->startCellEditing(KSIndexPath{w.row("Bee")}, true);
             LNTextView *title = w.view()->editingCell()->titleView();
             QTextCursor cursor = title->textCursor();
             cursor.setPosition(1);
             title->setTextCursor(cursor);
             w.controller.splitRow();
             w.controller.breakEditingCell();
         }},
        {"delete", [](ControllerWindow &w) { w.controller.deleteSelected(); }},
        {"move", [](ControllerWindow &w) { w.controller.moveSelection(KSOutlineMoveDirectionUp); }},
        {"paste",
         [](ControllerWindow &w) {
             w.controller.copySelectedItems();
             w.controller.paste();
         }},
    };
    for (const auto &c : cases) {
        ControllerWindow w(text);
        w.select({"Bee"});
        const QVariantMap before = OutlineFixture::dictionaryOf(w.model().taskTree());
        w.command([&] { c.command(w); });
        // The command's delayed steps must have run before the tree is recorded, or the redo would
        // be compared with an unfinished state.
        w.clock.advance(1000);
        const QVariantMap after = OutlineFixture::dictionaryOf(w.model().taskTree());
        ASSERT_NE(before, after) << c.name;

        // With the selection emptied first, only the undo itself can select Bee again.
        w.controller.clearSelection();
        ASSERT_TRUE(w.controller.canUndo()) << c.name;
        w.controller.undo();
        EXPECT_EQ(OutlineFixture::dictionaryOf(w.model().taskTree()), before) << c.name;
        EXPECT_EQ(w.selectedTitles(), QStringList{"Bee"}) << c.name;
        EXPECT_FALSE(w.controller.canUndo()) << c.name;

        w.controller.redo();
        EXPECT_EQ(OutlineFixture::dictionaryOf(w.model().taskTree()), after) << c.name;
        w.clock.advance(1000);
    }
}

TEST(KSOutlineViewControllerBridgeTest, ARowMovedIntoAnotherGroupIsInTheTableExactlyWhereTheModelHasIt)
{
    // The table follows the model's rows range by range. In a batch (a command's, a sync's) a row
    // that moves up comes into a range before the one it leaves: the table once put it in before
    // taking the old row out, and its index of rows by item then lost the row, which could no
    // longer be found or selected.
    const char *const text = "A\n  a1 .\nB\n  b1 .\n  b2 .\nC\n  c1 .\n";
    // b2 and c1 move up, a1 and b1 move down, so both orders of insert and removal are covered.
    // b2, for instance, leaves row 4 for a place under A, above the rows of B.
    const struct
    {
        const char *row;
        const char *group;
    } cases[] = {{"b2", "A"}, {"c1", "A"}, {"c1", "B"}, {"a1", "C"}, {"b1", "C"}};
    for (const auto &c : cases) {
        ControllerWindow w(text);
        w.command([&] {
            w.model().multipleUpdatesWithBlock([&] { KSTreeItem::moveItemToItem(w.item(c.row), w.item(c.group)); });
        });
        ASSERT_EQ(w.item(c.row)->parent(), w.item(c.group));
        // Each row as the model has it, and as the table shows it and finds it by ID.
        QStringList modelRows;
        for (qsizetype row = 0; row < w.model().totalItemsCount(); ++row)
            modelRows << w.model().itemAtIndex(row)->ID() + u'@' + QString::number(row);
        const auto &table = *qobject_cast<KSOutlineItemModel *>(w.view()->tableView()->model());
        QStringList tableRows;
        for (int row = 0; row < table.rowCount(); ++row) {
            // Takes the ID found at this position and looks its row up again by that ID. An ID
            // lost from the index would give an invalid index, whose row is -1, and an entry such
            // as b2@-1.
            const QString id = KSOutlineItemModel::idForIndex(table.index(row));
            tableRows << id + u'@' + QString::number(table.indexForID(id).row());
        }
        EXPECT_EQ(tableRows, modelRows) << c.row << " into " << c.group;
    }
}
