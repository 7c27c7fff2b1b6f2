/*
 * Checks how the table turns clicks, keys and menu commands into a selection, and what it asks of
 * its owner on the way. TableWindow supplies a table of three rows, a line edit that can hold the
 * focus, and an owner that answers the table's questions and logs what it is told. Where an answer
 * matters, a test sets it on the owner first, then sends input and reads the selection, the focus
 * or the log. The grid test reads pixels instead.
 */
#include "views/table/KSTableView.h"

#include "TableFixtures.h"
#include "platform/KSScheduler.h"
#include "support/Screenshots.h"
#include "views/kit/KSCommandDispatcher.h"
#include "views/kit/ShortcutMenuItem.h"
#include "foundation/design/KSDesignStyleManager.h"

#include <QMenu>

#include <gtest/gtest.h>

// A second click once deselected the row, leaving the next command nothing to act on.
TEST(KSTableViewTest, AClickOnASelectedRowKeepsItSelectedAndCtrlClickTogglesIt)
{
    // Moving this clock on by hand gives anything a click has put off the chance to happen before
    // the selection is read.
    KSManualClock clock;
    TableWindow window;

    window.click(window.rowCentre(1));
    window.click(window.rowCentre(1));
    clock.advance(500);
    EXPECT_EQ(window.selectedRows(), QList<int>({1}));

    // Shift extends the selection to rows 1 and 2. The plain click on row 2, already part of it,
    // must then narrow it to that row alone.
    window.click(window.rowCentre(2), Qt::LeftButton, Qt::ShiftModifier);
    window.click(window.rowCentre(2));
    clock.advance(500);
    EXPECT_EQ(window.selectedRows(), QList<int>({2}));

    window.click(window.rowCentre(2), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(window.selectedRows(), QList<int>());
    window.click(window.rowCentre(2), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(window.selectedRows(), QList<int>({2}));
}

TEST(KSTableViewTest, TheHitTestDataSourceDecidesWhatAClickBelowTheRowsDoes)
{
    // breaksSelection lets the click through, which clears the selection and moves the focus to
    // the table. breaksEditing alone moves the focus but keeps the selection. With neither, both
    // stay as they were.
    const struct
    {
        const char *name;
        bool breaksSelection;
        bool breaksEditing;
        QList<int> selectedAfter;
        bool tableHasFocusAfter;
    } cases[] = {
        {"the editor: the click reaches the table", true, false, {}, true},
        {"the folder tree: swallowed", false, false, {1}, false},
        {"swallowed, ending editing", false, true, {1}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TableWindow window;
        window.owner.breaksSelection = c.breaksSelection;
        window.owner.breaksEditing = c.breaksEditing;
        // Gives the click below the rows a selection to clear or to keep.
        window.click(window.rowCentre(1));
        window.lineEdit->setFocus();  // stands for a title being edited
        window.click(window.belowTheRows());
        EXPECT_EQ(window.selectedRows(), c.selectedAfter);
        EXPECT_EQ(window.table->hasFocus(), c.tableHasFocusAfter);
        EXPECT_EQ(window.lineEdit->hasFocus(), !c.tableHasFocusAfter);
    }
}

TEST(KSTableViewTest, RightClickAndControlClickAskForTheRowsContextMenu)
{
    TableWindow window;
    window.click(window.belowTheRows(), Qt::RightButton);  // no row: no menu
    window.click(window.rowCentre(2), Qt::RightButton);
    // On macOS Qt reports the Control key as MetaModifier and Command as ControlModifier, so this
    // is the Mac's Control+click. The log still names the left button.
    window.click(window.rowCentre(0), Qt::LeftButton, Qt::MetaModifier);
    window.click(window.rowCentre(1), Qt::LeftButton, Qt::ControlModifier);  // Ctrl+click adds to the selection
    EXPECT_EQ(window.owner.log, QStringList({"menu for row 2 (right)", "menu for row 0 (left)"}));
    // Row 0 was selected by its menu click and row 1 has joined it. Row 2, whose menu came
    // earlier, is not selected.
    EXPECT_EQ(window.selectedRows(), QList<int>({0, 1}));
}

TEST(KSTableViewTest, TypeSelectIsOffAndRowsNumberWhatIsShown)
{
    TableWindow window;
    window.table->setFocus();
    window.table->setCurrentIndex(window.table->indexForRow(0));
    QTest::keyClick(window.table, Qt::Key_Down);
    // Qt's item views normally search for typed text and move to a match. Here the current row
    // must stay at 1, where Down took it.
    QTest::keyClicks(window.table, QStringLiteral("Row 2"));
    EXPECT_EQ(window.table->rowForIndex(window.table->currentIndex()), 1);

    EXPECT_EQ(window.table->rowForIndex(window.model.item(2)->index()), 2);
    // The rows run from 0 to 2, so 3 is past the end and gives an invalid index.
    EXPECT_EQ(window.table->indexForRow(3), QModelIndex());
}

TEST(KSTableViewTest, SelectAllTellsTheDelegateFirst)
{
    TableWindow window;
    window.table->selectAll();
    // The count is the one at the moment the delegate is told, so 0 shows that no row was selected
    // yet.
    EXPECT_EQ(window.owner.log, QStringList({"select all, 0 selected"}));
    EXPECT_EQ(window.selectedRows(), QList<int>({0, 1, 2}));
    window.table->deselectAll();
    EXPECT_EQ(window.selectedRows(), QList<int>());
}

TEST(KSTableViewTest, SelectAllAndDeselectAllNeedRowsAnUnlockedOutlineAndForDeselectASelection)
{
    TableWindow window;
    ShortcutMenuItem selectAll(QStringLiteral("Select all"), QStringLiteral("Select all"));
    ShortcutMenuItem deselectAll(QStringLiteral("Deselect All"), QStringLiteral("Deselect All"));
    ShortcutMenuItem bold(QStringLiteral("Bold"), QStringLiteral("Bold"));
    QAction plain(QStringLiteral("Plain"));
    QStandardItemModel empty;

    // Both commands need rows and an unlocked owner, and deselecting also needs a selection. The
    // locked case has rows and a selection, so the lock alone turns both off.
    const struct
    {
        const char *name;
        bool unlocked;
        bool rows;
        bool selection;
        bool selectAllEnabled;
        bool deselectAllEnabled;
    } cases[] = {
        {"rows and a selection", true, true, true, true, true},
        {"nothing selected", true, true, false, true, false},
        {"locked", false, true, true, false, false},
        {"empty", true, false, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        window.owner.unlocked = c.unlocked;
        window.table->setModel(c.rows ? static_cast<QAbstractItemModel *>(&window.model) : &empty);
        // The first two cases use the same model, so the row selected in one is cleared by hand
        // before the next, which expects none.
        window.table->clearSelection();
        if (c.selection)
            window.table->selectionModel()->select(window.table->indexForRow(1),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
        EXPECT_EQ(window.table->validateMenuItem(&selectAll), c.selectAllEnabled);
        EXPECT_EQ(window.table->validateMenuItem(&deselectAll), c.deselectAllEnabled);
        // Other items stay valid even when the outline is locked or empty, and so does a plain
        // QAction.
        EXPECT_TRUE(window.table->validateMenuItem(&bold));
        EXPECT_TRUE(window.table->validateMenuItem(&plain));
    }

    // Items connected to the table run and validate through it.
    const auto validate = [&window](ShortcutMenuItem *item) { return window.table->validateMenuItem(item); };
    // The handlers refer to the window, which is declared before the items and so outlives them.
    selectAll.setHandler(window.table, [&window](ShortcutMenuItem *) { window.table->selectAll(); }, validate);
    deselectAll.setHandler(window.table, [&window](ShortcutMenuItem *) { window.table->deselectAll(); }, validate);
    // The last case left the empty model in place and the owner unlocked, so it is the lack of
    // rows that refuses the command.
    EXPECT_FALSE(KSCommandDispatcher::instance().validateMenuItem(&selectAll));  // the empty outline
    window.table->setModel(&window.model);
    EXPECT_TRUE(KSCommandDispatcher::instance().performMenuItem(&selectAll));
    EXPECT_EQ(window.selectedRows(), QList<int>({0, 1, 2}));
    // This depends on Select all having just run, since deselecting needs a selection.
    EXPECT_TRUE(KSCommandDispatcher::instance().performMenuItem(&deselectAll));
    EXPECT_EQ(window.selectedRows(), QList<int>());
}

// A row's line is drawn on the bottom pixels of its rectangle, so visualRect tells where to look
// for it.
TEST(KSTableViewTest, GridLinesStopAtTheLastRow)
{
    TableWindow window;
    window.table->setGridStyleMask(KSTableView::SolidHorizontalGridLineMask);
    window.table->setGridColor(Qt::red);
    const QImage image = window.table->viewport()->grab().toImage();
    const int lastBottom = window.table->visualRect(window.table->indexForRow(2)).bottom();
    EXPECT_EQ(image.pixelColor(100, lastBottom), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(100, window.table->visualRect(window.table->indexForRow(0)).bottom()), QColor(Qt::red));
    // The first point is below the rows, where no line may go on. The second is above the last
    // line, so the red there comes from a line and not from a fill.
    EXPECT_NE(image.pixelColor(100, lastBottom + 30), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(100, lastBottom - 15), QColor(Qt::red));
}
