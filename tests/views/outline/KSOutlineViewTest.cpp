#include "views/outline/KSOutlineView.h"

#include "OutlineViewFixtures.h"
#include "editing/pasteboard/Pasteboard.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "support/ReadableScreenshot.h"
#include "views/table/KSCellView.h"
#include "views/text/LNTextView.h"

#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

using OutlineFixture::newRow;

namespace {

// Three levels, a collapsed group and a row after it.
const char *const Tree = R"(
    A
      B
        C .
      D -
        E .
      H .
    F .
)";

const char *const TreeRows = "A\n  B\n    C\n  D\n  H\nF\n";

// A drag entering the table: Qt sends the moves and the drop to the widget that took it.
void enterDrag(OutlineWindow &w, QMimeData *data, const QPoint &point)
{
    QDragEnterEvent enter(point, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(w.table()->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
}

}  // namespace

TEST(KSOutlineViewTest, RowsAreItemIDsAskedOfTheDataSource)
{
    OutlineWindow w(Tree);
    EXPECT_EQ(w.shownRows(), TreeRows);
    EXPECT_EQ(w.view->tableView(), w.view->tableView());
    EXPECT_EQ(w.view->tableContainer(), w.view->tableView());

    // Rows and table entries map onto each other through the data source.
    for (qsizetype row = 0; row < w.model.totalItemsCount(); ++row) {
        const QModelIndex index = w.view->indexOfRow(row);
        EXPECT_EQ(KSOutlineItemModel::idForIndex(index), w.model.itemAtIndex(row)->ID());
        EXPECT_EQ(w.view->rowOfIndex(index), row);
        EXPECT_EQ(w.table()->rowForIndex(index), int(row));
    }

    // An ID that the data source does not know has no row and changes nothing.
    RefreshSpy refreshed(w.itemModel());
    w.view->reloadRowByItemID(QStringLiteral("unknown"));
    w.view->selectRowWithItemID(QStringLiteral("unknown"));
    w.view->expandItemWithID(QStringLiteral("unknown"));
    EXPECT_FALSE(w.view->isItemExpandedInTable(QStringLiteral("unknown")));
    EXPECT_TRUE(refreshed.take().isEmpty());
    EXPECT_TRUE(w.selectedIDs().isEmpty());
    EXPECT_FALSE(w.view->indexOfRow(KSNotFound).isValid());
    EXPECT_FALSE(w.view->indexOfRow(99).isValid());
}

TEST(KSOutlineViewTest, TheContainerIsAtLeastFiftyWideAndFollowsTheScrollerStyle)
{
    OutlineWindow w(Tree);
    const std::pair<int, int> widths[] = {{300, 300}, {30, 50}, {50, 50}};
    for (const auto &[width, expected] : widths) {
        w.view->resize(width, 200);
        EXPECT_EQ(w.table()->geometry(), QRect(0, 0, expected, 200)) << width;
    }
    w.view->scrollerStyleDidChange(1);  // overlay scrollers
    EXPECT_EQ(w.table()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(w.table()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    w.view->scrollerStyleDidChange(0);
    EXPECT_EQ(w.table()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(w.table()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST(KSOutlineViewTest, TheFirstPreparationsSelectionIsRestoredByIDAfterTheReload)
{
    OutlineWindow w(Tree);
    w.view->selectRowWithIndexes({w.row("B"), w.row("F"), w.row("H")});
    w.view->prepareForReloadData();
    w.view->clearSelection();
    w.view->selectRowWithItemID(QStringLiteral("A"));
    w.view->prepareForReloadData();  // the first preparation holds
    EXPECT_EQ(w.view->saveSelectedArray(), QStringList({"B", "H", "F"}));

    // The model drops F and reloads: A stays selected, B and H are found on their rows again.
    QSignalSpy resets(w.itemModel(), &QAbstractItemModel::modelReset);
    QSignalSpy removals(w.itemModel(), &QAbstractItemModel::rowsRemoved);
    w.model.multipleUpdatesWithBlock([&] { w.model.taskTree()->deleteChild(w.item("F")); });
    // Only F's row goes; the table is not reset.
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(removals.size(), 1);
    EXPECT_EQ(w.selectedIDs(), QStringList({"A", "B", "H"}));
    EXPECT_FALSE(w.view->alreadyPrepare());
    EXPECT_TRUE(w.view->saveSelectedArray().isEmpty());
}

TEST(KSOutlineViewTest, AReloadDuringAReloadOnlyEndsThePreparation)
{
    OutlineWindow w(Tree);
    QSignalSpy removals(w.itemModel(), &QAbstractItemModel::rowsRemoved);
    bool nested = false;
    w.bridge->logsQuestions = true;
    // F goes without a report: the reload below removes its row.
    w.model.taskTree()->beginLoading();
    w.model.taskTree()->deleteChild(w.item("F"));
    w.model.taskTree()->endLoading();
    // The data source reloads again while the table changes its rows.
    QObject::connect(w.itemModel(), &QAbstractItemModel::rowsAboutToBeRemoved, [&] {
        if (std::exchange(nested, true))
            return;
        w.view->prepareForReloadData();
        w.view->reloadData();
        EXPECT_FALSE(w.view->alreadyPrepare());
        EXPECT_TRUE(w.view->reloadingTable());
    });
    w.model.dataUpdated();
    EXPECT_TRUE(nested);
    EXPECT_EQ(removals.size(), 1);
    EXPECT_FALSE(w.view->reloadingTable());
    EXPECT_EQ(w.shownRows(), "A\n  B\n    C\n  D\n  H\n");
}

TEST(KSOutlineViewTest, AReloadEndsTitleEditingAndResumesItOnTheItemsNewRow)
{
    OutlineWindow w(Tree);
    w.view->startCellEditing(KSIndexPath{w.row("C")}, false);
    EXPECT_EQ(w.view->editingCell(), nullptr);
    w.clock.advance(200);
    ASSERT_NE(w.view->editingCell(), nullptr);
    EXPECT_EQ(w.view->editingCell()->ID(), QStringLiteral("C"));
    EXPECT_EQ(w.selectedIDs(), QStringList({"C"}));
    EXPECT_EQ(w.view->editingCell()->geometry().y(), w.rowRect("C").y());
    w.bridge->take();

    // A batch adds a row above C: the edit ends before the reload, and the table keeps the focus.
    w.model.multipleUpdatesWithBlock([&] { w.item("B")->addChildAtIndex(newRow("N"), 0); });
    EXPECT_EQ(w.view->editingCell(), nullptr);
    EXPECT_EQ(w.view->editingItemId(), QStringLiteral("C"));
    EXPECT_TRUE(w.table()->hasFocus());
    EXPECT_EQ(w.bridge->take().filter(QStringLiteral("end editing")), QStringList({"end editing C"}));

    w.clock.advance(799);
    EXPECT_EQ(w.view->editingCell(), nullptr);
    w.clock.advance(1);
    ASSERT_NE(w.view->editingCell(), nullptr);
    EXPECT_EQ(w.view->editingCell()->ID(), QStringLiteral("C"));
    EXPECT_EQ(w.view->editingCell()->geometry().y(), w.rowRect("C").y());
    EXPECT_TRUE(w.view->editingItemId().isEmpty());

    // Typing lands on C; a reload after C is gone starts no editing.
    QTest::keyClicks(w.view->editingCell()->titleView(), QStringLiteral("x"));
    EXPECT_EQ(w.view->editingCell()->titleView()->toPlainText(), QStringLiteral("Cx"));
    w.model.multipleUpdatesWithBlock([&] { w.item("B")->deleteChild(w.item("C")); });
    w.clock.advance(2000);
    EXPECT_EQ(w.view->editingCell(), nullptr);
    EXPECT_TRUE(w.table()->hasFocus());
}

TEST(KSOutlineViewTest, SelectionByRowIDAndNeighbour)
{
    OutlineWindow w(Tree);
    // Rows: A 0, B 1, C 2, D 3, H 4, F 5.
    w.view->selectRowWithIndexes({3, KSNotFound, -1});
    EXPECT_EQ(w.selectedIDs(), QStringList({"D"}));
    w.view->selectRowWithIndexes({1});
    EXPECT_EQ(w.selectedIDs(), QStringList({"B", "D"}));
    EXPECT_EQ(w.view->countOfSelectedRows(), 2);
    EXPECT_EQ(w.view->currentSelectedRowsArray(), QList<qsizetype>({1, 3}));
    EXPECT_EQ(w.view->currentSelectedRowIndex(), 3);

    // The last selected row again leaves the selection alone; another row is selected alone.
    w.view->selectRowAtIndexPath(KSIndexPath{3});
    EXPECT_EQ(w.selectedIDs(), QStringList({"B", "D"}));
    w.view->selectRowWithItemID(QStringLiteral("H"));
    EXPECT_EQ(w.selectedIDs(), QStringList({"H"}));
    EXPECT_EQ(w.view->currentSelectedRowIndex(), 4);

    const struct
    {
        qsizetype from;
        bool forward;
        qsizetype to;
    } steps[] = {{5, true, 0}, {0, false, 5}, {2, true, 3}, {2, false, 1}};
    for (const auto &step : steps) {
        w.view->selectRowAtIndexPath(KSIndexPath{step.from});
        if (step.forward)
            w.view->selectNextRow();
        else
            w.view->selectPreviousRow();
        EXPECT_EQ(w.view->currentSelectedRowIndex(), step.to) << step.from << step.forward;
    }
    w.view->selectRowAtIndexPath(KSIndexPath{});
    EXPECT_EQ(w.view->currentSelectedRowIndex(), KSNotFound);
    EXPECT_TRUE(w.view->indexPathForNextPotentialSelectionCell().isEmpty());
    w.view->selectNextRow();
    EXPECT_TRUE(w.selectedIDs().isEmpty());
    // Each change of the selected row went to the delegate.
    EXPECT_TRUE(w.bridge->take().contains(QStringLiteral("select row 0")));
}

TEST(KSOutlineViewTest, SelectingScrollsOnlyARowWhollyOutOfViewAndNotAfterSelectAll)
{
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("R%1 .\n").arg(i, 2, 10, QLatin1Char('0'));
    OutlineWindow w(text, QSize(300, 200));
    QScrollBar *bar = w.table()->verticalScrollBar();
    const int cutRow = (w.table()->viewport()->height() - 1) / 30;
    ASSERT_GT(cutRow, 2);
    // The row cut by the bottom edge stays where it is.
    w.view->selectRowAtIndexPath(KSIndexPath{cutRow});
    EXPECT_EQ(bar->value(), 0);
    w.view->selectRowAtIndexPath(KSIndexPath{30});
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(w.table()->viewport()->rect().intersects(w.rowRect(QStringLiteral("R30"))));

    w.view->setTableScrollOffset(0);
    EXPECT_EQ(w.view->tableScrollOffset(), 0);
    w.table()->selectAll();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(w.view->countOfSelectedRows(), 40);

    w.view->setTableScrollOffset(90);
    EXPECT_EQ(w.view->tableScrollOffset(), 90);
    w.view->clearSelection();
    w.view->selectRowWithIndexes({0});
    w.view->scrollOutlineToLastSelectedItem();
    EXPECT_EQ(w.view->tableScrollOffset(), 0);
}

TEST(KSOutlineViewTest, ADoubleClickEditsTheRowWhenTheDataSourceAllows)
{
    OutlineWindow w(Tree);
    QTest::mouseDClick(w.table()->viewport(), Qt::LeftButton, {}, w.rowRect("H").center());
    w.clock.advance(200);
    ASSERT_NE(w.view->editingCell(), nullptr);
    EXPECT_EQ(w.view->editingCell()->ID(), QStringLiteral("H"));
    QTest::keyClick(w.view->editingCell()->titleView(), Qt::Key_Escape);
    EXPECT_EQ(w.view->editingCell(), nullptr);
    EXPECT_TRUE(w.bridge->take().contains(QStringLiteral("end editing H")));

    // A locked row, and the empty area below the rows (the generic view adds no row there).
    w.bridge->canEditRows = false;
    QTest::mouseDClick(w.table()->viewport(), Qt::LeftButton, {}, w.rowRect("F").center());
    w.clock.advance(500);
    EXPECT_EQ(w.view->editingCell(), nullptr);
    EXPECT_EQ(w.bridge->take().filter(QStringLiteral("edit")), QStringList({"double-click edit? 5"}));
    QTest::mouseDClick(w.table()->viewport(), Qt::LeftButton, {}, QPoint(50, w.table()->viewport()->height() - 5));
    w.clock.advance(500);
    EXPECT_EQ(w.view->editingCell(), nullptr);
}

TEST(KSOutlineViewTest, ExpansionLivesOnTheItemsAndASearchShowsEveryGroupOpen)
{
    OutlineWindow w(Tree);
    w.view->expandItemWithID(QStringLiteral("D"));
    EXPECT_TRUE(w.item("D")->isExpanded());
    EXPECT_EQ(w.shownRows(), "A\n  B\n    C\n  D\n    E\n  H\nF\n");
    w.view->collapseItemWithID(QStringLiteral("B"));
    EXPECT_FALSE(w.item("B")->isExpanded());
    EXPECT_EQ(w.shownRows(), "A\n  B\n  D\n    E\n  H\nF\n");

    // Closing and opening A brings its groups back as their flags say.
    w.view->collapseItemWithID(QStringLiteral("A"));
    EXPECT_EQ(w.shownRows(), "A\nF\n");
    w.view->expandItemWithID(QStringLiteral("A"));
    EXPECT_EQ(w.shownRows(), "A\n  B\n  D\n    E\n  H\nF\n");
    w.model.dataUpdated();
    EXPECT_EQ(w.shownRows(), "A\n  B\n  D\n    E\n  H\nF\n");

    // In a search every group shows open and no flag changes, whatever the table does.
    w.view->expandsAllInSearch = true;
    w.view->setIsSearching(true);
    w.model.setFilteredString(QStringLiteral("C"));
    EXPECT_TRUE(w.view->shouldExpandAll());
    EXPECT_EQ(w.shownRows(), "A\n  B\n    C\n");
    w.view->collapseItemWithID(QStringLiteral("B"));
    EXPECT_EQ(w.shownRows(), "A\n  B\n");
    w.view->expandItemWithID(QStringLiteral("B"));
    EXPECT_EQ(w.shownRows(), "A\n  B\n    C\n");
    EXPECT_FALSE(w.item("B")->isExpanded());
}

TEST(KSOutlineViewTest, AnAddedRowIsInsertedInPlaceAndRefreshesItsParentAndTheRowsAfterIt)
{
    OutlineWindow w(Tree);
    QSignalSpy resets(w.itemModel(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(w.itemModel(), &QAbstractItemModel::rowsInserted);
    RefreshSpy refreshed(w.itemModel());
    w.view->selectRowWithItemID(QStringLiteral("F"));

    // Before D: D and H move down (E is below the closed D and has no row), A is the parent.
    w.item("A")->addChildAtIndex(newRow("X"), 1);
    EXPECT_EQ(w.shownRows(), "A\n  B\n    C\n  X\n  D\n  H\nF\n");
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(inserts.size(), 1);
    EXPECT_EQ(refreshed.take(), QStringList({"A", "D", "H"}));
    EXPECT_FALSE(w.view->alreadyPrepare());

    // A new last child of the closed D: the model opens D, and the table loads both children
    // when it opens D in its turn.
    w.view->selectRowWithItemID(QStringLiteral("D"));
    w.model.addChildItem();
    EXPECT_TRUE(w.item("D")->isExpanded());
    EXPECT_TRUE(w.view->isItemExpandedInTable(QStringLiteral("D")));
    // A, B, C, X, D, E, the new row, H, F.
    const auto belowD = [&w] { return w.shownRows().split(QLatin1Char('\n')).mid(4, 4); };
    EXPECT_EQ(belowD().mid(0, 2), QStringList({"  D", "    E"}));
    EXPECT_TRUE(belowD().at(2).startsWith(QLatin1String("    ")));
    EXPECT_EQ(belowD().at(3), QStringLiteral("  H"));
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(refreshed.take(), QStringList({"A", "D"}));
    w.clock.advance(100);
    EXPECT_EQ(belowD().at(3), QStringLiteral("  H"));

    // A row that the model does not show changes nothing on screen.
    inserts.clear();
    w.item("B")->setIsExpanded(false);
    w.clock.advance(100);
    refreshed.take();
    w.item("B")->addChild(newRow("Z"));
    EXPECT_EQ(inserts.size(), 0);
    EXPECT_EQ(resets.size(), 0);
}

TEST(KSOutlineViewTest, DeletedRowsAreRemovedInPlaceAndTheParentAndAncestorsRefreshed)
{
    OutlineWindow w(Tree);
    w.view->expandItemWithID(QStringLiteral("D"));
    QSignalSpy resets(w.itemModel(), &QAbstractItemModel::modelReset);
    QSignalSpy removals(w.itemModel(), &QAbstractItemModel::rowsRemoved);
    RefreshSpy refreshed(w.itemModel());

    // The row whose title is edited: the edit ends before the row goes.
    w.view->startCellEditing(KSIndexPath{w.row("E")}, true);
    ASSERT_NE(w.view->editingCell(), nullptr);
    w.bridge->take();
    w.item("D")->deleteChild(w.item("E"));
    EXPECT_EQ(w.bridge->take().filter(QStringLiteral("end editing")), QStringList({"end editing E"}));
    EXPECT_EQ(w.view->editingCell(), nullptr);
    EXPECT_EQ(w.shownRows(), "A\n  B\n    C\n  D\n  H\nF\n");
    EXPECT_EQ(removals.size(), 1);
    EXPECT_EQ(refreshed.take(), QStringList({"A", "D"}));
    EXPECT_TRUE(w.table()->hasFocus());

    // Two siblings in one report: one removal of both; the rows after them are not touched.
    removals.clear();
    w.item("A")->deleteChildren({w.item("B"), w.item("D")});
    EXPECT_EQ(w.shownRows(), "A\n  H\nF\n");
    EXPECT_EQ(removals.size(), 1);
    EXPECT_EQ(refreshed.take(), QStringList({"A"}));
    EXPECT_EQ(resets.size(), 0);
    EXPECT_FALSE(w.view->alreadyPrepare());
}

TEST(KSOutlineViewTest, MovesReplacementsAndLevelChangesReloadWithTheSelectionKept)
{
    OutlineWindow w(Tree);
    QSignalSpy resets(w.itemModel(), &QAbstractItemModel::modelReset);
    w.view->selectRowWithItemID(QStringLiteral("H"));
    w.item("A")->moveChildToIndex(QStringLiteral("H"), 0);
    EXPECT_EQ(w.shownRows(), "A\n  H\n  B\n    C\n  D\nF\n");
    EXPECT_EQ(w.selectedIDs(), QStringList({"H"}));

    // A replaced child list, then an indent (the model's command, one batch).
    resets.clear();
    w.item("A")->setChildItems({w.item("D"), w.item("B"), w.item("H")});
    EXPECT_EQ(w.selectedIDs(), QStringList({"H"}));
    EXPECT_EQ(w.shownRows(), "A\n  D\n  B\n    C\n  H\nF\n");
    w.view->selectRowWithItemID(QStringLiteral("F"));
    w.model.moveSelectedItems(KSOutlineMoveDirectionIncreaseIndent);
    // Each reload moves the rows that changed; the table is never reset.
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(w.selectedIDs(), QStringList({"F"}));
    EXPECT_EQ(w.shownRows(), "A\n  D\n  B\n    C\n  H\n  F\n");
}

TEST(KSOutlineViewTest, ExpandAndCollapseEventsOpenAndCloseTheTableByID)
{
    OutlineWindow w(Tree);
    QSignalSpy resets(w.itemModel(), &QAbstractItemModel::modelReset);
    w.item("D")->setIsExpanded(true);
    EXPECT_EQ(w.shownRows(), TreeRows);  // 0.1 s later
    w.clock.advance(100);
    EXPECT_EQ(w.shownRows(), "A\n  B\n    C\n  D\n    E\n  H\nF\n");
    EXPECT_FALSE(w.view->alreadyPrepare());

    w.item("A")->setIsExpanded(false);
    EXPECT_EQ(w.shownRows(), "A\nF\n");
    EXPECT_FALSE(w.view->alreadyPrepare());
    EXPECT_EQ(resets.size(), 0);

    // The deferred expansion of a row that is gone by then does nothing.
    w.item("A")->setIsExpanded(true);
    w.model.multipleUpdatesWithBlock([&] { w.model.taskTree()->deleteChild(w.item("A")); });
    w.clock.advance(100);
    EXPECT_EQ(w.shownRows(), "F\n");
}

TEST(KSOutlineViewTest, DropsBetweenRowsOfTheOwnTableMoveTheDraggedRows)
{
    OutlineWindow w(Tree);
    const auto dragMove = [&](QMimeData *data, const QPoint &point) {
        enterDrag(w, data, point);
        QDragMoveEvent event(point, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(w.table()->viewport(), &event);
        return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
    };
    std::unique_ptr<QMimeData> own(w.view->mimeDataForDraggedItemIDs({"C", "H"}));
    const QRect f = w.rowRect("F");

    // Above F: the root at 1; onto F's middle: refused without asking.
    EXPECT_EQ(dragMove(own.get(), f.topLeft() + QPoint(10, 1)), Qt::MoveAction);
    EXPECT_EQ(dragMove(own.get(), f.center()), Qt::IgnoreAction);
    EXPECT_EQ(w.bridge->take(), QStringList({"can reorder [C,H] into root at 1"}));

    // Below the open B: its first child; below C: after it in B.
    dragMove(own.get(), w.rowRect("B").bottomLeft() + QPoint(10, -1));
    dragMove(own.get(), w.rowRect("C").bottomLeft() + QPoint(10, -1));
    EXPECT_EQ(w.bridge->take(), QStringList({"can reorder [C,H] into B at 0", "can reorder [C,H] into B at 1"}));

    // A refusal of the data source, a drag of another outline, and a payload that is not an array
    // of strings are all refused.
    w.bridge->refusesReorder = true;
    EXPECT_EQ(dragMove(own.get(), f.topLeft() + QPoint(10, 1)), Qt::IgnoreAction);
    w.bridge->refusesReorder = false;
    KSOutlineView other;
    std::unique_ptr<QMimeData> foreign(other.mimeDataForDraggedItemIDs({"C"}));
    EXPECT_EQ(dragMove(foreign.get(), f.topLeft() + QPoint(10, 1)), Qt::IgnoreAction);
    std::unique_ptr<QMimeData> bad(w.view->mimeDataForDraggedItemIDs({"C"}));
    bad->setData(Pasteboard::localReorderPboardType(), R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>a</key><string>C</string></dict></plist>)");
    EXPECT_EQ(dragMove(bad.get(), f.topLeft() + QPoint(10, 1)), Qt::IgnoreAction);
    EXPECT_EQ(w.bridge->take(), QStringList({"can reorder [C,H] into root at 1"}));

    // The drop moves the rows through the data source, which reloads with them selected.
    enterDrag(w, own.get(), f.topLeft() + QPoint(10, 1));
    QDropEvent drop(f.topLeft() + QPoint(10, 1), Qt::MoveAction, own.get(), Qt::LeftButton, {});
    QApplication::sendEvent(w.table()->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_TRUE(w.bridge->take().contains(QStringLiteral("reorder [C,H] into root at 1")));
    EXPECT_EQ(w.shownRows(), "A\n  B\n  D\nC\nH\nF\n");
}

TEST(KSOutlineViewTest, ADragOverTheOutlineEndsTitleEditingAndClearsTheSelection)
{
    OutlineWindow w(Tree);
    w.view->startCellEditing(KSIndexPath{w.row("C")}, true);
    ASSERT_NE(w.view->editingCell(), nullptr);
    std::unique_ptr<QMimeData> own(w.view->mimeDataForDraggedItemIDs({"F"}));
    enterDrag(w, own.get(), w.rowRect("H").topLeft() + QPoint(10, 1));
    QDragMoveEvent event(w.rowRect("H").topLeft() + QPoint(10, 1), Qt::MoveAction, own.get(), Qt::LeftButton, {});
    QApplication::sendEvent(w.table()->viewport(), &event);
    EXPECT_EQ(w.view->editingCell(), nullptr);
    EXPECT_TRUE(w.selectedIDs().isEmpty());
    EXPECT_TRUE(event.isAccepted());
}

TEST(KSOutlineViewTest, Screenshots)
{
    for (KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        KSDesignStyleManager::instance().setDesignStyle(style);
        const QString suffix = style == KSDesignStyleDark ? QStringLiteral("_dark") : QStringLiteral("_light");
        OutlineWindow w(R"(
            Groceries for the week
              Fruit
                Apples from the market .
                Pears .
              Bread .
            Call the plumber about the kitchen sink .
            Holiday -
              Tickets .
        )",
                        QSize(360, 260));
        const bool dark = style == KSDesignStyleDark;
        w.view->setTableViewBackgroundColor(ColorPlus::colorWithHEX(dark ? 0x3B4750 : 0xF9F9F9));
        w.view->setIsActive(true);
        w.view->selectRowWithItemID(QStringLiteral("Pears"));
        const QString levels = QStringLiteral("KSOutlineView_three_levels") + suffix;
        ReadableScreenshot::expectReadableRows(ReadableScreenshot::expectReadableWindow(&w.window, levels), &w.window,
                                               levels);

        w.view->startCellEditing(KSIndexPath{w.row("Bread")}, true);
        QTest::keyClicks(w.view->editingCell()->titleView(), QStringLiteral(" and milk"));
        const QString editing = QStringLiteral("KSOutlineView_editing") + suffix;
        ReadableScreenshot::expectReadableRows(ReadableScreenshot::expectReadableWindow(&w.window, editing), &w.window,
                                               editing);
    }
}
