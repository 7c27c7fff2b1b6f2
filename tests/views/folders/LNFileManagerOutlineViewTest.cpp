#include "views/folders/LNFileManagerOutlineView.h"

#include "FolderTreeFixtures.h"
#include "editing/pasteboard/KSPasteboardWriter.h"
#include "editing/pasteboard/LNFilesPasteboardStorage.h"
#include "editing/pasteboard/Pasteboard.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "support/ReadableScreenshot.h"
#include "shell/lock/LNPasswordController.h"
#include "views/text/LNTextView.h"

#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

const char *const FolderTree = R"(
    Work
      Plan .
      Notes .
    Home -
      Garden .
    Budget .
    Ideas .
)";

// A drag that entered the table; the answer of one movement at the point.
Qt::DropAction dragMove(FolderTreeWindow &w, const QMimeData *data, const QPoint &point)
{
    QDragEnterEvent enter(point, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(w.viewport(), &enter);
    QDragMoveEvent move(point, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(w.viewport(), &move);
    return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
}

bool drop(FolderTreeWindow &w, const QMimeData *data, const QPoint &point)
{
    QDragEnterEvent enter(point, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(w.viewport(), &enter);
    QDropEvent event(point, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(w.viewport(), &event);
    return event.isAccepted();
}

std::unique_ptr<QMimeData> filesData(const QStringList &names)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString &name : names)
        urls << QUrl::fromLocalFile(QStringLiteral("/drop/") + name);
    data->setUrls(urls);
    return data;
}

QPoint above(const QRect &row)
{
    return row.topLeft() + QPoint(40, 1);
}

QStringList storedNames()
{
    QStringList names;
    for (const QString &path : LNFilesPasteboardStorage().filePathsArray())
        names << QFileInfo(path).fileName();
    names.sort();
    return names;
}

// A cell standing for a row of the ID, as the tree's cells ask.
struct CellFor
{
    explicit CellFor(const QString &id) { cell.setID(id); }
    LNFileCell *operator->() { return &cell; }
    operator LNFileCell *() { return &cell; }
    LNFileCell cell;
};

}  // namespace

// Rows are 40 pixels high with a grid line below each; dates follow the delegate at each reload.
TEST(LNFileManagerOutlineViewTest, RowsAreFortyHighWithGridLinesAndDatesAsTheDelegateSays)
{
    FolderTreeWindow w(FolderTree);
    EXPECT_EQ(w.shownRows(), "Work\n  Plan\n  Notes\nHome\nBudget\nIdeas\n");
    EXPECT_EQ(w.rowRect("Plan").height(), 40);
    EXPECT_EQ(w.table()->gridStyleMask(), KSTableView::SolidHorizontalGridLineMask);
    EXPECT_TRUE(w.view->showModificationDate());
    w.bridge->showsDates = false;
    w.view->updateCellWithItem(w.item("Plan"));
    EXPECT_FALSE(w.view->fileCellShouldShowModificationDate());
}

// Every question of a row, for each kind of item and for an ID that names none.
TEST(LNFileManagerOutlineViewTest, RowQuestionsAnswerFromTheItem)
{
    FolderTreeWindow w(FolderTree);
    w.item("Plan")->setPassword(QStringLiteral("1234"));
    w.item("Plan")->setMarkColor(3);
    w.item("Notes")->setPassword(QStringLiteral("5678"));
    w.item("Notes")->setIsUnLocked(true);
    w.item("Budget")->setIsDownloading(true);
    struct Case
    {
        const char *id;
        bool password, unlocked, folder, canSetPassword, downloading;
        qint64 mark;
    } const cases[] = {
        {"Work", false, true, true, false, false, -1},
        {"Plan", true, false, false, true, false, 2},
        {"Notes", true, true, false, true, false, -1},
        {"Budget", false, true, false, true, true, -1},
        {"gone", false, false, false, true, false, -1},
    };
    for (const Case &c : cases) {
        CellFor cell(QString::fromLatin1(c.id));
        EXPECT_EQ(w.view->fileCellHavePassword(cell), c.password) << c.id;
        EXPECT_EQ(w.view->fileCellISUnlocked(cell), c.unlocked) << c.id;
        EXPECT_EQ(w.view->fileCellISFolder(cell), c.folder) << c.id;
        EXPECT_EQ(w.view->fileCellCanSetPassword(cell), c.canSetPassword) << c.id;
        EXPECT_EQ(w.view->fileCellISDownloading(cell), c.downloading) << c.id;
        EXPECT_EQ(w.view->markColorCell(cell), c.mark) << c.id;
    }
}

// The commands change the item or go to the delegate; unknown IDs and folders change nothing
// where only documents apply.
TEST(LNFileManagerOutlineViewTest, RowCommandsChangeTheItemOrReachTheDelegate)
{
    FolderTreeWindow w(FolderTree);
    w.view->fileCellMarkColorChanged(CellFor("Plan"), 3);
    EXPECT_EQ(w.item("Plan")->markColor(), 3);
    w.item("Notes")->setPassword(QStringLiteral("5678"));
    w.item("Notes")->setIsUnLocked(true);
    w.view->fileCellLock(CellFor("Notes"));
    EXPECT_FALSE(w.item("Notes")->isUnLocked());

    const auto services = KSSharingService::sharingServices();
    w.view->fileCellShare(CellFor("Work"), services.last().get());
    w.view->fileCellShare(CellFor("Plan"), services.last().get());
    w.view->fileCellDuplicate(CellFor("Plan"));
    w.view->fileCellAddNewItemGroup(CellFor("Plan"), true);
    w.view->fileCellAddNewItemGroup(CellFor("Plan"), false);
    w.view->fileCellMoveToTrash(CellFor("Plan"));
    w.view->deleteAction();
    // The commands that change an item do nothing for an ID that names none.
    w.view->fileCellMarkColorChanged(CellFor("gone"), 2);
    w.view->fileCellLock(CellFor("gone"));
    w.view->fileCellShare(CellFor("gone"), services.last().get());
    EXPECT_EQ(w.bridge->take(), QStringList({"share Plan by Copy", "duplicate Plan", "new folder", "new document",
                                             "delete selected", "delete selected"}));
}

// A folder's icon opens and closes it and answers the new state; while a search shows every
// folder open it changes nothing; documents and unknown IDs answer no.
TEST(LNFileManagerOutlineViewTest, FolderIconsExpandAndCollapseExceptDuringASearch)
{
    FolderTreeWindow w(FolderTree);
    EXPECT_FALSE(w.view->fileCellExpandCollapse(CellFor("Work")));
    EXPECT_FALSE(w.item("Work")->isExpanded());
    EXPECT_EQ(w.shownRows(), "Work\nHome\nBudget\nIdeas\n");
    EXPECT_TRUE(w.view->fileCellExpandCollapse(CellFor("Home")));
    EXPECT_EQ(w.shownRows(), "Work\nHome\n  Garden\nBudget\nIdeas\n");
    EXPECT_FALSE(w.view->fileCellExpandCollapse(CellFor("Budget")));
    EXPECT_FALSE(w.view->fileCellExpandCollapse(CellFor("gone")));

    // A click on a painted folder icon goes the same way.
    const QRect home = w.rowRect("Home");
    QTest::mouseClick(w.viewport(), Qt::LeftButton, {}, home.topLeft() + QPoint(14, home.height() / 2));
    EXPECT_FALSE(w.item("Home")->isExpanded());
    EXPECT_TRUE(w.selectedIDs().isEmpty());

    w.view->setIsSearching(true);
    EXPECT_TRUE(w.view->fileCellExpandCollapse(CellFor("Home")));
    EXPECT_FALSE(w.item("Home")->isExpanded());
}

// Ending a title edit with nothing (or spaces) left gives the row its default title.
TEST(LNFileManagerOutlineViewTest, AnEmptyTitleBecomesTheDefaultTitle)
{
    FolderTreeWindow w(FolderTree);
    const struct
    {
        const char *id;
        QString typed;
        QString title;
    } cases[] = {
        {"Plan", QStringLiteral("Plan B"), QStringLiteral("Plan B")},
        {"Notes", QString(), w.item("Notes")->defaultTitle()},
        {"Work", QStringLiteral("   "), w.item("Work")->defaultTitle()},
    };
    for (const auto &c : cases) {
        const QString id = QString::fromLatin1(c.id);
        w.view->startCellEditing(KSIndexPath{w.row(id)}, true);
        auto *cell = qobject_cast<LNFileCell *>(w.view->editingCell());
        ASSERT_NE(cell, nullptr) << c.id;
        EXPECT_EQ(w.view->documentIDForPasswordAction(), id);
        cell->titleView()->selectAll();
        if (c.typed.isEmpty())
            QTest::keyClick(cell->titleView(), Qt::Key_Backspace);
        else
            QTest::keyClicks(cell->titleView(), c.typed);
        QTest::keyClick(cell->titleView(), Qt::Key_Return);
        EXPECT_EQ(w.item(id)->title(), c.title) << c.id;
        EXPECT_EQ(w.view->editingCell(), nullptr);
        EXPECT_TRUE(w.view->documentIDForPasswordAction().isEmpty());
    }
}

// A press on a row that is not selected selects it on the release; a drag started from it takes
// that row alone and leaves the selection as it was. Extending the selection reports nothing.
TEST(LNFileManagerOutlineViewTest, APressSelectsOnReleaseAndADragOfAnUnselectedRowTakesItAlone)
{
    FolderTreeWindow w(FolderTree);
    const QPoint budget = w.rowRect("Budget").center();
    QTest::mousePress(w.viewport(), Qt::LeftButton, {}, budget);
    EXPECT_TRUE(w.selectedIDs().isEmpty());
    QTest::mouseRelease(w.viewport(), Qt::LeftButton, {}, budget);
    EXPECT_EQ(w.selectedIDs(), QStringList({"Budget"}));
    EXPECT_EQ(w.bridge->take(), QStringList({"select row 4"}));

    // Command-click (Ctrl) extends: no report, nothing opens.
    QTest::mouseClick(w.viewport(), Qt::LeftButton, Qt::ControlModifier, w.rowRect("Ideas").center());
    EXPECT_EQ(w.selectedIDs(), QStringList({"Budget", "Ideas"}));
    EXPECT_TRUE(w.bridge->take().isEmpty());

    // Dragging the unselected Work: only Work is written out, the selection stays.
    const QPoint work = w.rowRect("Work").center();
    QTest::mousePress(w.viewport(), Qt::LeftButton, {}, work);
    QTest::mouseMove(w.viewport(), work + QPoint(0, 3 * QApplication::startDragDistance()));
    QTest::mouseRelease(w.viewport(), Qt::LeftButton, {}, work + QPoint(0, 3 * QApplication::startDragDistance()));
    EXPECT_EQ(storedNames(), QStringList({"Work"}));
    EXPECT_EQ(w.selectedIDs(), QStringList({"Budget", "Ideas"}));
    EXPECT_FALSE(w.view->filesPasteBoard()->rootSelectedItems().has_value());
}

// A drag carries the IDs to move under the reorder type (the top-most selected rows, or the one
// unselected row dragged) and the dragged rows as local files, a folder as one entry.
TEST(LNFileManagerOutlineViewTest, TheDragCarriesTopMostRowsAndTheirFiles)
{
    FolderTreeWindow w(FolderTree);
    w.select({"Work", "Plan", "Budget"});
    const QStringList dragged = w.view->rootSelectedItemsIDS();
    EXPECT_EQ(dragged, QStringList({"Work", "Budget"}));
    std::unique_ptr<QMimeData> data(w.view->mimeDataForDragOfItemIDs(dragged));
    EXPECT_EQ(KSPasteboardWriter::propertyListFromMimeData(data.get()), QStringList({"Work", "Budget"}));
    ASSERT_EQ(data->urls().size(), 1);  // Budget has no file to copy outside a store
    EXPECT_TRUE(data->urls().first().isLocalFile());
    EXPECT_EQ(QFileInfo(data->urls().first().toLocalFile()).fileName(), QStringLiteral("Work"));
    EXPECT_TRUE(QFileInfo(data->urls().first().toLocalFile()).isDir());

    // One selected row dragged moves the whole selection; one unselected row moves alone.
    data.reset(w.view->mimeDataForDragOfItemIDs({"Budget"}));
    EXPECT_EQ(KSPasteboardWriter::propertyListFromMimeData(data.get()), QStringList({"Work", "Budget"}));
    data.reset(w.view->mimeDataForDragOfItemIDs({"Ideas"}));
    EXPECT_EQ(KSPasteboardWriter::propertyListFromMimeData(data.get()), QStringList({"Ideas"}));
}

// The tree's own rows reorder between rows as the data source allows; nothing is taken while a
// search filters the tree.
TEST(LNFileManagerOutlineViewTest, OwnReordersAskTheDataSourceAndNothingDropsWhileFiltered)
{
    FolderTreeWindow w(FolderTree);
    w.select({"Budget"});
    std::unique_ptr<QMimeData> own(w.view->mimeDataForDragOfItemIDs({"Budget"}));
    EXPECT_EQ(dragMove(w, own.get(), above(w.rowRect("Work"))), Qt::MoveAction);
    w.bridge->refusesReorder = true;
    EXPECT_EQ(dragMove(w, own.get(), above(w.rowRect("Work"))), Qt::IgnoreAction);
    // A refused reorder is never taken as a drop of the files the drag also carries.
    EXPECT_FALSE(drop(w, own.get(), above(w.rowRect("Work"))));
    w.bridge->refusesReorder = false;
    EXPECT_EQ(w.bridge->take(), QStringList({"can reorder [Budget] into root at 0", "can reorder [Budget] into root at 0",
                                             "can reorder [Budget] into root at 0"}));

    w.view->setFilteredString(QStringLiteral("a"));
    std::unique_ptr<QMimeData> files = filesData({"a.opml"});
    EXPECT_EQ(dragMove(w, own.get(), above(w.rowRect("Work"))), Qt::IgnoreAction);
    EXPECT_EQ(dragMove(w, files.get(), above(w.rowRect("Work"))), Qt::IgnoreAction);
    EXPECT_TRUE(w.bridge->take().isEmpty());
    w.view->setFilteredString(QString());

    EXPECT_TRUE(drop(w, own.get(), above(w.rowRect("Work"))));
    EXPECT_TRUE(w.bridge->take().contains(QStringLiteral("reorder [Budget] into root at 0")));
    EXPECT_EQ(w.shownRows(), "Budget\nWork\n  Plan\n  Notes\nHome\nIdeas\n");
}

// Files land between rows (the root or inside an open folder), in the order dragged; onto a row
// they are refused.
TEST(LNFileManagerOutlineViewTest, FilesDropBetweenRowsInTheirDraggedOrder)
{
    FolderTreeWindow w(FolderTree);
    w.select({"Ideas"});
    std::unique_ptr<QMimeData> files = filesData({"one.opml", "two.lnd", "three.opml"});
    struct Case
    {
        QPoint point;
        bool accepted;
        const char *target;
    } const cases[] = {
        {above(w.rowRect("Budget")), true, "2"},
        {above(w.rowRect("Notes")), true, "0.1"},
        {w.rowRect("Work").center(), false, nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(dragMove(w, files.get(), c.point), c.accepted ? Qt::CopyAction : Qt::IgnoreAction);
        EXPECT_EQ(drop(w, files.get(), c.point), c.accepted);
        if (!c.accepted) {
            EXPECT_TRUE(w.bridge->take().isEmpty());
            continue;
        }
        const QString to = QString::fromLatin1(c.target);
        // The last is imported first: each goes to the same place, pushing the others down.
        EXPECT_EQ(w.bridge->take(), QStringList({"import three.opml to " + to, "import two.lnd to " + to,
                                                 "import one.opml to " + to}));
        EXPECT_TRUE(w.selectedIDs().isEmpty());
    }
}

// Drags of another outline: row IDs alone are refused, their files take the file path (never the
// reorder), and anything carrying LintavoPboardType is refused.
TEST(LNFileManagerOutlineViewTest, ForeignDragsNeverReorderAndThePrivateTypeIsRefused)
{
    FolderTreeWindow w(FolderTree);
    LNFileManagerOutlineView other;
    const QPoint point = above(w.rowRect("Budget"));
    std::unique_ptr<QMimeData> ids(other.mimeDataForDraggedItemIDs({"Plan"}));
    EXPECT_EQ(dragMove(w, ids.get(), point), Qt::IgnoreAction);
    EXPECT_FALSE(drop(w, ids.get(), point));

    ids->setUrls({QUrl::fromLocalFile(QStringLiteral("/drop/a.lnd"))});
    EXPECT_EQ(dragMove(w, ids.get(), point), Qt::CopyAction);
    EXPECT_TRUE(drop(w, ids.get(), point));
    EXPECT_EQ(w.bridge->take(), QStringList({"import a.lnd to 2"}));
    EXPECT_EQ(w.shownRows(), "Work\n  Plan\n  Notes\nHome\nBudget\nIdeas\n");

    std::unique_ptr<QMimeData> files = filesData({"a.opml"});
    files->setData(Pasteboard::lintavoPboardType(), "x");
    EXPECT_EQ(dragMove(w, files.get(), point), Qt::IgnoreAction);
    EXPECT_FALSE(drop(w, files.get(), point));
    // Remote URLs are no files.
    std::unique_ptr<QMimeData> remote = std::make_unique<QMimeData>();
    remote->setUrls({QUrl(QStringLiteral("https://example.com/a.opml"))});
    EXPECT_EQ(dragMove(w, remote.get(), point), Qt::IgnoreAction);
    EXPECT_TRUE(w.bridge->take().isEmpty());
}

// A right click on an unselected row selects and reports it before the menu opens; the menu's
// commands act on that row even after other rows were painted.
TEST(LNFileManagerOutlineViewTest, ARightClickSelectsTheRowBeforeItsMenu)
{
    FolderTreeWindow w(FolderTree);
    w.select({"Ideas"});
    QTest::mouseClick(w.viewport(), Qt::RightButton, {}, w.rowRect("Budget").center());
    EXPECT_EQ(w.selectedIDs(), QStringList({"Budget"}));
    EXPECT_EQ(w.bridge->take(), QStringList({"select row 4"}));
    QMenu *menu = nullptr;
    for (QMenu *candidate : w.view->findChildren<QMenu *>()) {
        if (candidate->isVisible() && candidate->title() == QStringLiteral("Contextual Menu"))
            menu = candidate;
    }
    ASSERT_NE(menu, nullptr);
    w.window.repaint();
    menuAction(menu, QStringLiteral("Duplicate"))->trigger();
    menu->close();
    EXPECT_EQ(w.bridge->take(), QStringList({"duplicate Budget"}));

    // On the selected row the selection stays.
    w.select({"Budget", "Ideas"});
    QTest::mouseClick(w.viewport(), Qt::RightButton, {}, w.rowRect("Ideas").center());
    EXPECT_EQ(w.selectedIDs(), QStringList({"Budget", "Ideas"}));
}

// The PIN sheets open window-modal on the tree's window: a new PIN leaves the document unlocked,
// the reset stores an empty PIN; the sheet's end clears the document it was for.
TEST(LNFileManagerOutlineViewTest, PinSheetsSetAndResetThePin)
{
    FolderTreeWindow w(FolderTree);
    const auto run = [&](LNPasswordControlType type, const QString &id, const QStringList &typed) {
        w.view->showPasswordControl(type, CellFor(id));
        QPointer<LNPasswordController> sheet = w.view->passwordControl();
        EXPECT_TRUE(sheet);
        if (!sheet)
            return;
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet->parentWidget(), &w.window);
        EXPECT_EQ(w.view->documentIDForPasswordAction(), id);
        QList<QLineEdit *> fields;
        for (QLineEdit *field : {sheet->currentPassField(), sheet->passField(), sheet->checkPassField()}) {
            if (field)
                fields << field;
        }
        for (qsizetype i = 0; i < fields.size() && i < typed.size(); ++i) {
            fields[i]->setFocus();
            QTest::keyClicks(fields[i], typed[i]);
        }
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 2000));
        EXPECT_TRUE(w.view->documentIDForPasswordAction().isEmpty());
    };
    run(LNPasswordControlTypeSet, QStringLiteral("Plan"), {"1234", "1234"});
    EXPECT_EQ(w.item("Plan")->password(), QStringLiteral("1234"));
    EXPECT_TRUE(w.item("Plan")->isUnLocked());

    w.item("Plan")->setIsUnLocked(false);
    run(LNPasswordControlTypeReset, QStringLiteral("Plan"), {"1234"});
    EXPECT_TRUE(w.item("Plan")->password().isEmpty());
    EXPECT_TRUE(w.view->fileCellISUnlocked(CellFor("Plan")));

    // Folders and unknown IDs open no sheet.
    w.view->showPasswordControl(LNPasswordControlTypeSet, QStringLiteral("Work"));
    w.view->showPasswordControl(LNPasswordControlTypeSet, QStringLiteral("gone"));
    EXPECT_EQ(w.view->passwordControl(), nullptr);
}

TEST(LNFileManagerOutlineViewTest, TreeScreenshots)
{
    for (KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        KSDesignStyleManager::instance().setDesignStyle(style);
        FolderTreeWindow w(R"(
            Projects
              Quarterly plan for the garden and the house renovation .
              Reading list .
            Archive -
              Old notes .
            Shopping .
            Travel .
        )");
        w.item("Reading list")->setPassword(QStringLiteral("1234"));
        w.item("Travel")->setPassword(QStringLiteral("1234"));
        w.item("Travel")->setIsUnLocked(true);
        w.item("Shopping")->setMarkColor(2);
        w.item("Projects")->setMarkColor(5);
        w.view->setTableViewBackgroundColor(style == KSDesignStyleDark ? QColor(0x2B, 0x2D, 0x30) : Qt::white);
        w.model.dataUpdated();
        w.select({"Reading list"});
        w.window.repaint();
        const QString name = QStringLiteral("folder_tree_") + (style == KSDesignStyleDark ? "dark" : "light");
        ReadableScreenshot::expectReadableRows(ReadableScreenshot::expectReadableWindow(&w.window, name), &w.window, name);
    }
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
}
