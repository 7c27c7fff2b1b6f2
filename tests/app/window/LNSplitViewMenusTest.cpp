// The menu commands and the toolbar on the real main window controller, with both real panes over
// a real store on a temporary folder: what the controller passes to its panes, the store and the
// sync manager reaches them.
#include "support/FileThreadMark.h"
#include "app/menus/LNMainMenu.h"
#include "app/menus/LNMenuCommands.h"
#include "app/toolbar/LNToolBar.h"
#include "app/toolbar/LNToolBarButton.h"
#include "app/window/LNSplitView.h"
#include "editing/folders/LNFileManagerViewModel.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/document/DMDocumentsFactory.h"
#include "store/KSDocumentManager.h"
#include "platform/KSScheduler.h"
#include "platform/KSUndoManager.h"
#include "model/document/KSNumeration.h"
#include "views/controllers/LNEditorOutlineViewController.h"
#include "views/editor/LNEditorCell.h"
#include "views/editor/LNEditorOutlineView.h"
#include "shell/formatting/LNFiltersView.h"
#include "shell/formatting/LNFontView.h"
#include "shell/formatting/LNNumerationStyleView.h"
#include "views/kit/KSCommandDispatcher.h"
#include "views/kit/LNShortcutsManager.h"
#include "views/kit/ShortcutMenuItem.h"
#include "views/panes/LNEditorViewController.h"
#include "views/panes/LNFileManagerViewController.h"
#include "views/panes/LNManagerViewController.h"
#include "views/search/LNManagerSearchViewDesignSupported.h"
#include "views/outline/KSOutlineItemModel.h"
#include "views/table/KSTableView.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QRegularExpression>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class SplitViewMenusTest : public ::testing::Test
{
protected:
    KSManualClock clock;
    std::unique_ptr<KSDocumentManager> store;
    std::unique_ptr<QMainWindow> window;
    LNSplitView *splitView = nullptr;
    LNToolBar *toolBar = nullptr;

    void SetUp() override
    {
        store = std::make_unique<KSDocumentManager>(KSDocumentManager::Timing{1h, 1h, 1h});
        store->setDocumentFactory(std::make_shared<DMDocumentsFactory>());
        window = std::make_unique<QMainWindow>();
        splitView = new LNSplitView(store.get());
        window->setCentralWidget(splitView);
        LNMainMenu::build(window->menuBar(), splitView->menuCommands());
        toolBar = new LNToolBar(splitView->menuCommands());
        window->addToolBar(toolBar);
        window->resize(1000, 500);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        store->scanDocumentsFolder();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !store->isLoading() && store->appSettings(); }, 5000));
        settle();
    }
    void TearDown() override
    {
        KSCommandDispatcher::instance().setMainMenu(nullptr);
        window.reset();
        ASSERT_TRUE(drainFileThread());
        store.reset();
    }
    void settle()
    {
        clock.advance(500);
        QApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor([this] { return splitView->dividerAnimationTarget() < 0; }, 3000));
        clock.advance(500);
    }

    ShortcutMenuItem *item(LNShortcutType type) const
    {
        return LNShortcutsManager::menuItemForIdentifier(LNShortcutsManager::identifierForType(type),
                                                         window->menuBar());
    }
    // Every command with an item, validated as the dispatcher does; the enabled ones by number.
    QString enabledCommands() const
    {
        QStringList numbers;
        for (int type = LNShortcutTypeAddNewRow; type <= LNShortcutTypeMultipleNumberingStyle; ++type) {
            if (ShortcutMenuItem *found = item(LNShortcutType(type))) {
                if (KSCommandDispatcher::instance().validateMenuItem(found))
                    numbers << QString::number(type);
            }
        }
        return numbers.join(u' ');
    }
    // Opens an outline of these rows (titles are IDs) with the focus on its rows and the first
    // selected.
    std::shared_ptr<DMDocument> openRows(const QStringList &titles)
    {
        const auto document = std::dynamic_pointer_cast<DMDocument>(
            store->createDocAtPath(false, QStringLiteral("Rows"), KSIndexPath{0}));
        EXPECT_TRUE(document && document->loadContent());
        for (const QString &title : titles) {
            auto row = KSTreeItem::create<DMDocumentInnerObject>();
            row->setID(title);
            row->setTitle(title);
            document->context()->addChild(row);
        }
        splitView->proposeToOpenDocument(splitView->managerViewController(), document);
        settle();
        editorOutline()->selectOutlinesWithIDS({titles.constFirst()});
        splitView->editorViewController()->makeFirstResponder();
        settle();
        return document;
    }
    LNEditorOutlineViewController *editorOutline() const
    {
        return splitView->editorViewController()->editorOutlineViewController();
    }
    // Escape on the selected row begins its editing: the title's text view, focused.
    QPlainTextEdit *beginEditing()
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        settle();
        auto *title = qobject_cast<QPlainTextEdit *>(QApplication::focusWidget());
        EXPECT_TRUE(title && splitView->editorViewController()->isOutlineItemTitleEditing());
        return title;
    }
    QMenu *editMenu() const { return window->menuBar()->actions().at(1)->menu(); }
    // Opens the Edit menu as a person does, with a click on the bar or with Alt+E.
    QMenu *openEditMenu(bool fromKeyboard)
    {
        QMenuBar *bar = window->menuBar();
        QMenu *menu = editMenu();
        if (fromKeyboard)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
        else
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        EXPECT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 3000));
        QApplication::processEvents();
        return menu;
    }
    // Closes the open menu with Escape, as a person does.
    void escapeMenu(QMenu *menu)
    {
        QTest::keyClick(menu, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }, 3000));
        QApplication::processEvents();
        settle();
    }
    // The menu's enabled items, by title.
    static QString enabledItems(const QMenu *menu)
    {
        QStringList titles;
        for (const QAction *action : menu->actions()) {
            if (!action->isSeparator() && action->isEnabled())
                titles << action->text();
        }
        return titles.join(u", ");
    }

    QString enabledButtons()
    {
        toolBar->validateVisibleItems();
        clock.advance(100);
        QStringList types;
        for (int type = LNToolBarItemTypeComment; type <= LNToolBarItemTypeFontStyle; ++type) {
            if (toolBar->buttonForType(LNToolBarItemType(type))->isEnabled())
                types << QString::number(type);
        }
        return types.join(u' ');
    }
};

}  // namespace

TEST_F(SplitViewMenusTest, CommandsAndButtonsFollowTheOpenDocument)
{
    // No document: only what needs none, and the manager pane's search.
    EXPECT_EQ(enabledCommands(), "18 31 40 41 42");
    EXPECT_EQ(enabledButtons(), "3 24 25");
    EXPECT_EQ(toolBar->fontSizeItem()->fontSize(), 18);

    const KSDocumentInfoPtr node = store->createDocAtPath(false, QStringLiteral("Plans"), KSIndexPath{0});
    const auto document = std::dynamic_pointer_cast<DMDocument>(node);
    ASSERT_TRUE(document);
    if (!document->isContentLoaded())
        document->loadContent();
    for (const char *title : {"A", "B"}) {
        auto row = KSTreeItem::create<DMDocumentInnerObject>();
        row->setID(QString::fromLatin1(title));
        row->setTitle(QString::fromLatin1(title));
        document->context()->addChild(row);
    }
    settle();
    splitView->proposeToOpenDocument(splitView->managerViewController(), document);
    settle();
    ASSERT_EQ(splitView->selectedDocument(), document);
    splitView->editorViewController()->makeFirstResponder();
    settle();

    EXPECT_TRUE(KSCommandDispatcher::instance().validateMenuItem(item(LNShortcutTypeAddNewRow)));
    EXPECT_TRUE(toolBar->buttonForType(LNToolBarItemTypeAddRow)->isEnabled());
    ASSERT_TRUE(KSCommandDispatcher::instance().performMenuItem(item(LNShortcutTypeIncreaseFontSize)));
    EXPECT_EQ(document->fontSize(), 19);
    enabledButtons();
    EXPECT_EQ(toolBar->fontSizeItem()->fontSize(), 19);
    ASSERT_TRUE(KSCommandDispatcher::instance().performMenuItem(item(LNShortcutTypeShowOnlyUncheckedRows)));
    EXPECT_TRUE(document->hideCheckedElements());
    // The toolbar's boxes set the document too.
    toolBar->fontViewDidChangeFontSize(14);
    EXPECT_EQ(document->fontSize(), 14);
    toolBar->filtersChanged(false, false);
    EXPECT_FALSE(document->hideCheckedElements());
}

// With the focus in the manager pane, the edit commands act on the list of documents: Cut and
// Paste move a document into a folder, Undo takes it back, Copy stays off.
TEST_F(SplitViewMenusTest, InTheManagerPaneCutPasteAndUndoActOnTheList)
{
    const KSDocumentInfoPtr folder = store->createDocAtPath(true, QStringLiteral("Work"), KSIndexPath{0});
    const KSDocumentInfoPtr plans = store->createDocAtPath(false, QStringLiteral("Plans"), KSIndexPath{1});
    settle();
    LNManagerViewController *manager = splitView->managerViewController();
    // The two additions are the set-up, not the user's: the only step to undo is the paste.
    manager->fileManagerController()->model()->undoManager()->removeAllActions();
    manager->makeFirstResponder();
    manager->selectRowWithItemID(plans->ID());
    settle();
    ASSERT_EQ(splitView->firstResponderView(), LNResponderStateManager);
    KSCommandDispatcher &dispatcher = KSCommandDispatcher::instance();
    EXPECT_FALSE(dispatcher.validateMenuItem(item(LNShortcutTypeCopy)));
    EXPECT_FALSE(dispatcher.validateMenuItem(item(LNShortcutTypePaste)));
    EXPECT_FALSE(dispatcher.validateMenuItem(item(LNShortcutTypeUndo)));
    ASSERT_TRUE(dispatcher.validateMenuItem(item(LNShortcutTypeCut)));
    ASSERT_TRUE(dispatcher.performMenuItem(item(LNShortcutTypeCut)));
    EXPECT_EQ(plans->parent(), store->rawData()) << "a cut row stays until it is pasted";

    manager->selectRowWithItemID(folder->ID());
    settle();
    ASSERT_TRUE(dispatcher.validateMenuItem(item(LNShortcutTypePaste)));
    ASSERT_TRUE(dispatcher.performMenuItem(item(LNShortcutTypePaste)));
    EXPECT_EQ(plans->parent(), folder);
    settle();

    ASSERT_TRUE(dispatcher.validateMenuItem(item(LNShortcutTypeUndo)));
    ASSERT_TRUE(dispatcher.performMenuItem(item(LNShortcutTypeUndo)));
    EXPECT_EQ(plans->parent(), store->rawData());
    EXPECT_TRUE(dispatcher.validateMenuItem(item(LNShortcutTypeRedo)));
}

// The rows copied as text once numbered one level off from the screen: the first copied row as a
// row without a parent ("Before leaving / 1 Documents / 1.1 Passport" beside "1 / 1.1 / 1.1.1").
// Each copied row's number is the one its row shows, in every style, for any selection, and while
// the filter hides rows.
TEST_F(SplitViewMenusTest, CopiedTextNumbersEachRowAsTheScreenDoes)
{
    const auto document = std::dynamic_pointer_cast<DMDocument>(
        store->createDocAtPath(false, QStringLiteral("Trip"), KSIndexPath{0}));
    ASSERT_TRUE(document && document->loadContent());
    const auto addRow = [](const KSTreeItemPtr &parent, const QString &title) {
        auto row = KSTreeItem::create<DMDocumentInnerObject>();
        row->setID(title);
        row->setTitle(title);
        row->setIsExpanded(true);
        parent->addChild(row);
        return row;
    };
    const auto before = addRow(document->context(), QStringLiteral("Before leaving"));
    const auto papers = addRow(before, QStringLiteral("Documents"));
    const auto passport = addRow(papers, QStringLiteral("Passport"));
    addRow(papers, QStringLiteral("Tickets"));
    addRow(before, QStringLiteral("Keys"));
    addRow(addRow(document->context(), QStringLiteral("On the way")), QStringLiteral("Fuel"));
    const QStringList titles{"Before leaving", "Documents", "Passport", "Tickets", "Keys", "On the way", "Fuel"};
    splitView->proposeToOpenDocument(splitView->managerViewController(), document);
    settle();
    LNEditorOutlineViewController *editor = splitView->editorViewController()->editorOutlineViewController();

    // What the screen shows beside each title: its row's numbering.
    const auto screen = [editor, &titles] {
        QHash<QString, QString> numbers;
        for (const QString &title : titles) {
            const qsizetype row = editor->outlineViewRowOfItem(title);
            if (row < 0)
                continue;
            auto *cell = qobject_cast<LNEditorCell *>(editor->editorView()->laidOutCellForRow(row));
            numbers.insert(title, cell && !cell->numerationField()->isHidden() ? cell->numerationField()->text()
                                                                                : QString());
        }
        return numbers;
    };
    // The copied text's number before each title, after the indentation, the marker and the check
    // mark when there is one ("▾ □ 1.1 Documents").
    const auto copied = [&titles] {
        static const QRegularExpression marks(QStringLiteral("^ *[▾-] ([□✓▣] )?"));
        QHash<QString, QString> numbers;
        for (const QString &line : QApplication::clipboard()->text().split(u'\n')) {
            const QString row = QString(line).remove(marks);
            for (const QString &title : titles) {
                if (row == title || row.endsWith(u' ' + title))
                    numbers.insert(title, row.chopped(title.size()).trimmed());
            }
        }
        return numbers;
    };

    const QList<QStringList> selections{{"Documents"}, {"Passport", "On the way"}, {"Keys"}, titles};
    for (int style = 1; style < KSNumeration::numberOfNumerationStyles(); ++style) {
        toolBar->numerationItem()->comboBoxSelected(nullptr, style);
        ASSERT_EQ(document->numerationStyle(), style);
        for (const bool filtered : {false, true}) {
            // Passport checked and hidden: Tickets takes its number on the screen.
            passport->setCompletionState(filtered ? DMCompletionStateChecked : DMCompletionStateUnchecked);
            toolBar->filterItem()->comboBoxSelected(nullptr, filtered ? 2 : 0);
            ASSERT_EQ(document->hideCheckedElements(), filtered);
            clock.advance(500);
            QApplication::processEvents();
            const QHash<QString, QString> shown = screen();
            ASSERT_EQ(shown.value(QStringLiteral("Tickets")),
                      KSNumeration::numberForPath(KSIndexPath{0, 0, filtered ? 0 : 1},
                                                                              style));
            for (const QStringList &selection : selections) {
                SCOPED_TRACE(QStringLiteral("style %1, %2, %3")
                                 .arg(style)
                                 .arg(filtered ? "filtered" : "all rows", selection.join(u", "))
                                 .toStdString());
                editor->selectOutlinesWithIDS(selection);
                editor->editorView()->tableView()->setFocus(Qt::OtherFocusReason);
                clock.advance(500);
                QApplication::processEvents();
                QApplication::clipboard()->clear();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
                const QHash<QString, QString> numbers = copied();
                ASSERT_FALSE(numbers.isEmpty()) << QApplication::clipboard()->text().toStdString();
                for (auto number = numbers.cbegin(); number != numbers.cend(); ++number)
                    EXPECT_EQ(number.value(), shown.value(number.key())) << number.key().toStdString();
            }
        }
    }
}

// With checked rows hidden, Space on a row once wrote the check but left the row on screen with an
// empty box, so that a second Space unchecked it unseen. Under either filter a row that Space
// checks or unchecks goes away or shows up at once, every row's box shows its state, the selection
// moves on to the next row, and one Undo brings the rows back as they were, selected.
TEST_F(SplitViewMenusTest, SpaceUnderARowFilterHidesOrShowsTheRowAtOnceAndUndoBringsItBack)
{
    struct Case
    {
        const char *name;
        LNShortcutType filter;
        // The rows, two spaces per level, " x" for checked.
        QStringList rows;
        QString pressed;
        // The rows in view with their boxes ("[ ]" unchecked, "[x]" checked, "[-]" some row below
        // checked), before and after Space, and the row then selected.
        QStringList before;
        QStringList after;
        QString selectedAfter;
        bool clicksTheBox = false;  // rather than Space
    };
    const QList<Case> cases{
        {"checked rows hidden: the checked row goes",
         LNShortcutTypeShowHideCheckedRows,
         {"A", "B", "C", "D x", "E"},
         "B",
         {"A [ ]", "B [ ]", "C [ ]", "E [ ]"},
         {"A [ ]", "C [ ]", "E [ ]"},
         "C"},
        {"checked rows hidden: the last row's selection goes to the row above",
         LNShortcutTypeShowHideCheckedRows,
         {"A", "B", "C x"},
         "B",
         {"A [ ]", "B [ ]"},
         {"A [ ]"},
         "A"},
        {"only checked rows: the unchecked row goes with its parent",
         LNShortcutTypeShowOnlyCheckedRows,
         {"A x", "P", "  P1 x", "  P2", "D", "E x"},
         "P1",
         {"A [x]", "P [-]", "P1 [x]", "E [x]"},
         {"A [x]", "E [x]"},
         "E"},
        {"only checked rows: a checked parent shows its rows",
         LNShortcutTypeShowOnlyCheckedRows,
         {"A x", "P", "  P1 x", "  P2", "E x"},
         "P",
         {"A [x]", "P [-]", "P1 [x]", "E [x]"},
         {"A [x]", "P [x]", "P1 [x]", "P2 [x]", "E [x]"},
         "P"},
        {"checked rows hidden: a click on the box",
         LNShortcutTypeShowHideCheckedRows,
         {"A", "B", "C"},
         "B",
         {"A [ ]", "B [ ]", "C [ ]"},
         {"A [ ]", "C [ ]"},
         "C",
         true},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = std::dynamic_pointer_cast<DMDocument>(store->createDocAtPath(
            false, QStringLiteral("List %1").arg(++number), KSIndexPath{0}));
        ASSERT_TRUE(document && document->loadContent());
        document->setShowCheckBox(true);
        QList<KSTreeItemPtr> parents{document->context()};
        for (const QString &line : c.rows) {
            const QString title = line.trimmed().section(u' ', 0, 0);
            auto row = KSTreeItem::create<DMDocumentInnerObject>();
            row->setID(title);
            row->setTitle(title);
            row->setIsExpanded(true);
            const qsizetype level = (line.size() - QStringView(line).trimmed().size()) / 2;
            parents.resize(level + 1);
            parents.constLast()->addChild(row);
            parents << row;
            if (line.endsWith(QLatin1String(" x")))
                row->setCompletionState(DMCompletionStateChecked);
        }
        splitView->proposeToOpenDocument(splitView->managerViewController(), document);
        settle();
        ASSERT_TRUE(KSCommandDispatcher::instance().performMenuItem(item(c.filter)));
        splitView->editorViewController()->makeFirstResponder();
        settle();
        LNEditorOutlineView *view = splitView->editorViewController()->editorOutlineViewController()->editorView();
        KSTableView *table = view->tableView();
        const auto *tableRows = static_cast<KSOutlineItemModel *>(table->model());
        // What the outline shows, as a person reads it.
        const auto shown = [view, table] {
            QStringList rows;
            for (int row = 0; row < table->model()->rowCount(); ++row) {
                auto *cell = qobject_cast<LNEditorCell *>(view->laidOutCellForRow(row));
                const QString box = cell->checkBoxButton()->imageName();
                const char *shownBox = box == QLatin1String("checkbox") ? " [x]" : box == QLatin1String("box2") ? " [-]" : " [ ]";
                rows << cell->titleOfItem() + QLatin1String(shownBox);
            }
            return rows;
        };
        const auto selected = [table, tableRows] {
            QStringList ids;
            for (const QModelIndex &index : table->selectionModel()->selectedRows())
                ids << KSOutlineItemModel::idForIndex(index);
            return ids.join(u',');
        };
        ASSERT_EQ(shown(), c.before);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(tableRows->indexForID(c.pressed)).topLeft() + QPoint(100, 6));
        settle();
        ASSERT_EQ(selected(), c.pressed);
        // Every row's own check state, shown or not.
        const auto states = [&document] {
            QStringList rows;
            for (const KSTreeItemPtr &item : document->context()->allElementsArrayWithRoot(false)) {
                const auto row = std::dynamic_pointer_cast<DMDocumentInnerObject>(item);
                rows << row->ID() + u'=' + QString::number(row->completionState());
            }
            return rows;
        };
        const QStringList statesBefore = states();
        if (c.clicksTheBox) {
            const QModelIndex index = tableRows->indexForID(c.pressed);
            auto *cell = qobject_cast<LNEditorCell *>(view->laidOutCellForRow(index.row()));
            const QPoint box = cell->checkBoxButton()->geometry().center() + cell->mainView()->pos();
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).topLeft() + box);
        } else {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        }
        EXPECT_EQ(shown(), c.after) << "at once";
        settle();
        EXPECT_EQ(shown(), c.after);
        EXPECT_EQ(selected(), c.selectedAfter);
        EXPECT_EQ(table->currentIndex(), tableRows->indexForID(c.selectedAfter));

        QTest::keySequence(QApplication::focusWidget(), item(LNShortcutTypeUndo)->shortcut());
        settle();
        EXPECT_EQ(shown(), c.before) << "one undo";
        EXPECT_EQ(states(), statesBefore);
        EXPECT_EQ(selected(), c.pressed);
    }
}

// Typing in a title changes what Undo and Redo can do; the toolbar's buttons follow it within their
// pause, as the Edit menu does (they once woke only on the end of the edit or a selection change).
TEST_F(SplitViewMenusTest, TheToolbarsUndoAndRedoFollowTypingInATitle)
{
    openRows({"A", "B"});
    QPlainTextEdit *title = beginEditing();
    ASSERT_TRUE(title);
    LNToolBarButton *undo = toolBar->buttonForType(LNToolBarItemTypeUndo);
    LNToolBarButton *redo = toolBar->buttonForType(LNToolBarItemTypeRedo);
    ASSERT_TRUE(undo && redo);
    // Undo until there is nothing left to undo: the menu command, which the buttons follow.
    while (KSCommandDispatcher::instance().performMenuItem(item(LNShortcutTypeUndo))) {
    }
    clock.advance(100);
    ASSERT_FALSE(undo->isEnabled());
    ASSERT_EQ(title->toPlainText(), "A");

    QTest::keyClicks(title, QStringLiteral("cd"));
    clock.advance(100);
    EXPECT_TRUE(undo->isEnabled()) << "typed";
    EXPECT_FALSE(redo->isEnabled());

    QTest::mouseClick(undo, Qt::LeftButton);
    clock.advance(100);
    EXPECT_NE(title->toPlainText(), "Acd");
    EXPECT_EQ(QApplication::focusWidget(), title) << "still editing";
    EXPECT_TRUE(redo->isEnabled());
    QTest::keyClick(title, Qt::Key_X);
    clock.advance(100);
    EXPECT_FALSE(redo->isEnabled()) << "a typed key empties the redo stack";
    EXPECT_TRUE(undo->isEnabled());
}

// Escape that closes a menu closes only the menu: the title being edited stays edited, and the keys
// that follow go into it (the edit had ended, and Space then checked the row); with a row
// selected, no edit begins.
TEST_F(SplitViewMenusTest, EscapeOutOfAMenuLeavesTheRowEditorAsItWas)
{
    const auto document = openRows({"A", "B"});
    const auto rowA = std::dynamic_pointer_cast<DMDocumentInnerObject>(document->context()->childAtIndex(0));
    ASSERT_TRUE(rowA);
    LNEditorViewController *editor = splitView->editorViewController();
    QWidget *rows = QApplication::focusWidget();
    for (const bool fromKeyboard : {false, true}) {
        SCOPED_TRACE(fromKeyboard ? "Alt+E" : "a click");
        escapeMenu(openEditMenu(fromKeyboard));
        EXPECT_FALSE(editor->isOutlineItemTitleEditing()) << "a selected row";
        EXPECT_EQ(QApplication::focusWidget(), rows);
    }

    QPlainTextEdit *title = beginEditing();
    ASSERT_TRUE(title);
    QTest::keyClicks(title, QStringLiteral("b"));
    for (const bool fromKeyboard : {false, true}) {
        SCOPED_TRACE(fromKeyboard ? "Alt+E" : "a click");
        escapeMenu(openEditMenu(fromKeyboard));
        ASSERT_TRUE(editor->isOutlineItemTitleEditing());
        EXPECT_EQ(QApplication::focusWidget(), title);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" c"));
        settle();
    }
    EXPECT_EQ(title->toPlainText(), "Ab c c");
    EXPECT_EQ(rowA->completionState(), DMCompletionStateUnchecked);
    QTest::keyClick(title, Qt::Key_Escape);  // ends the edit
    settle();
    EXPECT_EQ(rowA->title(), "Ab c c");
}

// The Edit menu shows the same enabled items whether a click or Alt+E opened it, and they stay so
// while it is open (the toolbar validating meanwhile, the keys moving through it); they follow the
// focus, and the text selected there stays selected, the focus coming back to it when the menu
// closes.
TEST_F(SplitViewMenusTest, TheEditMenuShowsTheSameItemsHoweverItOpens)
{
    openRows({"Alpha", "B"});
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    LNEditorViewController *editor = splitView->editorViewController();
    QLineEdit *managerSearch = splitView->managerViewController()->searchView()->textField();
    // The rows of the editor, focused, ending any edit.
    const auto rows = [this, editor] {
        editor->makeFirstResponder();
        settle();
        return QApplication::focusWidget();
    };
    const auto selectLastLetter = [](QWidget *field) {
        QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
        return field;
    };
    // From the rows, the command of Ctrl+Shift+key opens a text, which takes the typing.
    const auto typedInto = [&](Qt::Key key, const QString &text) {
        QTest::keyClick(rows(), key, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClicks(QApplication::focusWidget(), text);
        return selectLastLetter(QApplication::focusWidget());
    };
    struct Case
    {
        const char *focus;
        std::function<QWidget *()> setUp;
        QString enabled;
    };
    const Case cases[] = {
        {"the rows, a row selected", rows,
         QStringLiteral("Cut, Copy, Paste, Delete, Select All, Deselect All, Search")},
        {"a title being edited",
         [&] {
             rows();
             return selectLastLetter(beginEditing());
         },
         QStringLiteral("Cut, Copy, Paste, Delete, Select All, Deselect All, Search")},
        {"a note being edited", [&] { return typedInto(Qt::Key_K, QStringLiteral("note")); },
         QStringLiteral("Cut, Copy, Paste, Delete, Select All, Deselect All, Search")},
        {"the editor's search field", [&] { return typedInto(Qt::Key_F, QStringLiteral("al")); },
         QStringLiteral("Cut, Copy, Paste, Delete, Select All, Deselect All, Search")},
        {"the documents list's search field",
         [&] {
             rows();
             managerSearch->setFocus(Qt::MouseFocusReason);
             QTest::keyClicks(managerSearch, QStringLiteral("zz"));
             return selectLastLetter(managerSearch);
         },
         QStringLiteral("Cut, Copy, Paste, Delete, Select All, Search")},
    };
    const auto selectedText = [](QWidget *widget) {
        if (auto *field = qobject_cast<QLineEdit *>(widget))
            return field->selectedText();
        if (auto *view = qobject_cast<QPlainTextEdit *>(widget))
            return view->textCursor().selectedText();
        return QString();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.focus);
        QWidget *focus = c.setUp();
        settle();
        ASSERT_EQ(QApplication::focusWidget(), focus);
        const QString selected = selectedText(focus);
        EXPECT_EQ(selected.size(), qobject_cast<QAbstractItemView *>(focus) ? 0 : 1);
        QStringList shown;
        for (const bool fromKeyboard : {false, true}) {
            SCOPED_TRACE(fromKeyboard ? "Alt+E" : "a click");
            QMenu *menu = openEditMenu(fromKeyboard);
            const QString opened = enabledItems(menu);
            clock.advance(500);  // the toolbar validates meanwhile
            EXPECT_EQ(enabledItems(menu), opened);
            for (int down = 0; down < 4; ++down)
                QTest::keyClick(menu, Qt::Key_Down);
            clock.advance(500);
            EXPECT_EQ(enabledItems(menu), opened) << "the keys moved through the menu";
            EXPECT_EQ(selectedText(focus), selected) << "while the menu is open";
            shown << opened;
            escapeMenu(menu);
            EXPECT_EQ(QApplication::focusWidget(), focus);
            EXPECT_EQ(selectedText(focus), selected);
        }
        EXPECT_EQ(shown.at(1), shown.at(0)) << "Alt+E, then a click";
        // Undo and Redo follow the text input's own history, which the row editor keeps.
        EXPECT_EQ(QString(shown.at(0)).remove(QRegularExpression(QStringLiteral("(Undo|Redo), "))), c.enabled);
    }
}

// Add Note while a title is being typed, by its key, the Rows menu or the toolbar: the title keeps
// what was typed and the row's note (the one it has, when it has one) opens with the caret in it,
// so the keys that follow go into the note; once the note's edit ends, nothing is left edited.
TEST_F(SplitViewMenusTest, AddNoteWhileATitleIsTypedKeepsTheTitleAndOpensTheNote)
{
    enum class Way { Key, Menu, Toolbar };
    struct Case
    {
        const char *name;
        Way way;
        QString note;  // the row's note before
        QString after;
    };
    const Case cases[] = {
        {"its key", Way::Key, {}, QStringLiteral("my note")},
        {"the Rows menu", Way::Menu, {}, QStringLiteral("my note")},
        {"the toolbar", Way::Toolbar, {}, QStringLiteral("my note")},
        {"its key, a note there", Way::Key, QStringLiteral("Old"), QStringLiteral("Old my note")},
        {"the Rows menu, a note there", Way::Menu, QStringLiteral("Old"), QStringLiteral("Old my note")},
        {"the toolbar, a note there", Way::Toolbar, QStringLiteral("Old"), QStringLiteral("Old my note")},
    };
    LNEditorViewController *editor = splitView->editorViewController();
    QMenu *rowsMenu = window->menuBar()->actions().at(2)->menu();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = openRows({"A", "B"});
        const auto rowA = std::dynamic_pointer_cast<DMDocumentInnerObject>(document->context()->childAtIndex(0));
        ASSERT_TRUE(rowA);
        rowA->setNotes(c.note);
        QPlainTextEdit *title = beginEditing();
        ASSERT_TRUE(title);
        QTest::keyClicks(title, QStringLiteral("bc"));
        switch (c.way) {
        case Way::Key:
            QTest::keyClick(title, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
            break;
        case Way::Menu: {
            QMenuBar *bar = window->menuBar();
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(rowsMenu->menuAction()).center());
            ASSERT_TRUE(QTest::qWaitFor([rowsMenu] { return rowsMenu->isVisible(); }, 3000));
            QAction *addNote = item(LNShortcutTypeEditNote);
            EXPECT_EQ(addNote->text(), c.note.isEmpty() ? "Add Note" : "Edit Note");
            ASSERT_TRUE(addNote->isEnabled());
            QTest::mouseClick(rowsMenu, Qt::LeftButton, {}, rowsMenu->actionGeometry(addNote).center());
            // The offscreen platform leaves no window active once a click has closed a menu; a
            // desktop gives the activation back to the window.
            settle();
            QApplication::setActiveWindow(window.get());
            break;
        }
        case Way::Toolbar:
            QTest::mouseClick(toolBar->buttonForType(LNToolBarItemTypeComment), Qt::LeftButton);
            break;
        }
        settle();
        EXPECT_EQ(rowA->title(), "Abc");
        auto *note = qobject_cast<QPlainTextEdit *>(QApplication::focusWidget());
        ASSERT_TRUE(note && note != title && note->isVisible() && !note->isReadOnly()) << QApplication::focusWidget();
        EXPECT_TRUE(editor->isNoteEditing());
        QTest::keyClicks(note, QStringLiteral(" my note").mid(c.note.isEmpty() ? 1 : 0));
        settle();
        EXPECT_EQ(note->toPlainText(), c.after) << "the keys went into the note";
        EXPECT_EQ(rowA->completionState(), DMCompletionStateUnchecked) << "Space checked the row";
        QTest::keyClick(note, Qt::Key_Escape);
        settle();
        EXPECT_EQ(rowA->notes(), c.after);
        EXPECT_EQ(rowA->title(), "Abc");
        EXPECT_FALSE(editor->isSomeFieldEditing());
        EXPECT_TRUE(qobject_cast<QAbstractItemView *>(QApplication::focusWidget())
                    && editor->isAncestorOf(QApplication::focusWidget()))
            << "the rows have the focus";
        ShortcutMenuItem *beginEnd = item(LNShortcutTypeBeginEndRowEditing);
        KSCommandDispatcher::instance().validateMenuItem(beginEnd);
        EXPECT_EQ(beginEnd->text(), "Begin Row Editing");
    }
}

// Edit > Delete while the search box or a title has the focus deletes its text, as its Delete key
// does, never the selected outlines or rows.
TEST_F(SplitViewMenusTest, EditDeleteInTheSearchBoxOrATitleDeletesText)
{
    const KSDocumentInfoPtr plans = store->createDocAtPath(false, QStringLiteral("Plans"), KSIndexPath{0});
    settle();
    LNManagerViewController *manager = splitView->managerViewController();
    manager->makeFirstResponder();
    manager->selectRowWithItemID(plans->ID());
    settle();
    QLineEdit *search = manager->searchView()->textField();
    search->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(search, QStringLiteral("pla"));
    search->setSelection(0, 2);
    settle();

    QMenu *menu = openEditMenu(false);
    QAction *remove = item(LNShortcutTypeDelete);
    ASSERT_TRUE(remove->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(remove).center());
    settle();
    EXPECT_EQ(search->text(), "a");
    QTest::keyClick(search, Qt::Key_Home);
    ASSERT_TRUE(KSCommandDispatcher::instance().performMenuItem(item(LNShortcutTypeDelete)));
    EXPECT_EQ(search->text(), "");
    EXPECT_FALSE(KSCommandDispatcher::instance().validateMenuItem(item(LNShortcutTypeDelete))) << "nothing left";
    EXPECT_EQ(plans->parent(), store->rawData()) << "the outline stays";

    const auto document = openRows({"Alpha", "B"});
    QPlainTextEdit *title = beginEditing();
    ASSERT_TRUE(title);
    QTest::keyClick(title, Qt::Key_Home);
    ASSERT_TRUE(KSCommandDispatcher::instance().performMenuItem(item(LNShortcutTypeDelete)));
    EXPECT_EQ(title->toPlainText(), "lpha");
    EXPECT_TRUE(splitView->editorViewController()->isOutlineItemTitleEditing());
    EXPECT_EQ(document->context()->childCount(), 2);
}

// Undo of a deletion of outlines selects what it brought back, and nothing else: the next Delete
// asks about and deletes only that. The outline selected meanwhile (the one after the deleted one)
// does not stay selected beside it.
TEST_F(SplitViewMenusTest, UndoingADeletionOfOutlinesSelectsOnlyWhatCameBack)
{
    QList<KSDocumentInfoPtr> outlines;
    for (const QString &title : {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")})
        outlines << store->createDocAtPath(false, title, KSIndexPath{outlines.size()});
    settle();
    LNManagerViewController *manager = splitView->managerViewController();
    LNFileManagerViewController *list = manager->fileManagerController();
    list->model()->undoManager()->removeAllActions();
    manager->makeFirstResponder();
    manager->selectRowWithItemID(outlines.at(0)->ID());
    settle();
    const auto titles = [this] {
        QStringList shown;
        for (const KSTreeItemPtr &child : store->rawData()->childItems())
            shown << std::static_pointer_cast<KSTreeItemWithTitle>(child)->title();
        return shown;
    };
    const auto selected = [this, list] {
        QStringList shown;
        for (const QString &id : list->selectedOutlinesIDS().value_or(QStringList()))
            shown << std::static_pointer_cast<KSTreeItemWithTitle>(store->rawData()->itemByID(id))->title();
        return shown;
    };
    // Delete, and Yes to the question.
    const auto deleteSelected = [this, list] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QMessageBox *question = list->deleteConfirmation();
        EXPECT_TRUE(question);
        if (!question)
            return;
        EXPECT_EQ(question->text(), "Are you sure you want to delete the selected outlines?");
        QTest::keyClick(question, Qt::Key_Return);
        // The offscreen platform leaves no window active once the question has closed; a desktop
        // gives the activation back to the window.
        settle();
        QApplication::setActiveWindow(window.get());
        settle();
    };
    deleteSelected();
    EXPECT_EQ(titles(), QStringList({"Two", "Three"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(titles(), QStringList({"One", "Two", "Three"}));
    EXPECT_EQ(selected(), QStringList{"One"});
    deleteSelected();
    EXPECT_EQ(titles(), QStringList({"Two", "Three"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(selected(), QStringList{"One"}) << "the second undo";

    // Two outlines deleted at once come back as the selection.
    list->selectOutlinesWithIDS({outlines.at(0)->ID(), outlines.at(2)->ID()});
    settle();
    deleteSelected();
    EXPECT_EQ(titles(), QStringList{"Two"});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(titles(), QStringList({"One", "Two", "Three"}));
    EXPECT_EQ(selected(), QStringList({"One", "Three"}));
}
