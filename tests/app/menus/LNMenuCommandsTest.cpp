#include "app/menus/LNMenuCommands.h"

#include "CommandsWindow.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/document/KSNumeration.h"
#include "support/ReadableScreenshot.h"
#include "views/kit/KSCommandDispatcher.h"
#include "views/kit/LNShortcutsManager.h"
#include "views/kit/MenuItemShortcut.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QMultiHash>
#include <QTest>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

QStringList titles(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *item : menu->actions())
        texts << (item->isSeparator() ? QStringLiteral("-") : item->text());
    return texts;
}

// The commands among `types` that validate as enabled, by number.
QString enabledCommands(CommandsWindow &w, std::initializer_list<LNShortcutType> types)
{
    QStringList numbers;
    for (const LNShortcutType type : types) {
        if (w.enabled(type))
            numbers << QString::number(type);
    }
    return numbers.join(u' ');
}

}  // namespace

// The keys were the other platform's, translated: chords with Super, which desktops keep for
// themselves, and keys that two items shared.
TEST(LNMenuCommandsTest, EveryKeyOfTheMainMenuRunsOneItemAndNoneUsesSuper)
{
    CommandsWindow w;
    QMultiHash<QString, QString> items;
    const auto collect = [&](const auto &self, const QList<QAction *> &actions) -> void {
        for (const QAction *action : actions) {
            if (action->menu()) {
                self(self, action->menu()->actions());
                continue;
            }
            for (const QKeySequence &key : action->shortcuts())
                items.insert(key.toString(QKeySequence::PortableText), action->text());
        }
    };
    collect(collect, w.mainMenu->menuBar()->actions());
    ASSERT_FALSE(items.isEmpty());
    for (const QString &key : items.uniqueKeys()) {
        EXPECT_FALSE(key.contains(u"Meta")) << key.toStdString();
        EXPECT_EQ(items.count(key), 1) << key.toStdString() << ": " << items.values(key).join(u", ").toStdString();
    }
    for (const char *key : {"Tab", "Shift+Tab", "F6", "Ctrl+Tab", "Del", "Alt+Shift+Up", "F11"})
        EXPECT_TRUE(items.contains(QString::fromLatin1(key))) << key;
}

TEST(LNMenuCommandsTest, TheMenuHasOneItemPerCommandRoutedToItsResponder)
{
    CommandsWindow w;
    QMenuBar *bar = w.mainMenu->menuBar();
    for (int type = LNShortcutTypeAddNewRow; type <= LNShortcutTypeMultipleNumberingStyle; ++type) {
        const QString identifier = LNShortcutsManager::identifierForType(type);
        int count = 0;
        ShortcutMenuItem::firstInMenu(bar, [&](ShortcutMenuItem *item) {
            count += item->itemIdentifier() == identifier;
            return false;
        });
        // The numbering styles' item holds its submenu, which the search passes into.
        EXPECT_EQ(count, type == LNShortcutTypeMultipleNumberingStyle ? 0 : 1) << identifier.toStdString();
    }
    // Each item goes to its route's handler (see LNMainMenu), and shows its key.
    struct Route
    {
        LNShortcutType type;
        const char *action;
        const char *shortcut;
    };
    const Route routes[] = {
        {LNShortcutTypeAddNewRow, "handleGlobalShortCut", "Return"},
        {LNShortcutTypeMoveUp, "handleShortCut", "Alt+Shift+Up"},
        {LNShortcutTypeIncreaseIndent, "handleShortCut", "Tab"},
        {LNShortcutTypeSwitchFocus, "handleShortCut", "F6"},
        {LNShortcutTypeDelete, "handleShortCut", "Del"},
        {LNShortcutTypeExpandGroup, "handleShortCut", "Right"},
        {LNShortcutTypeCollapseAll, "handleShortCut", "Shift+Left"},
        {LNShortcutTypeUndo, "undo", "Ctrl+Z"},
        {LNShortcutTypeRedo, "redo", "Ctrl+Shift+Z"},
        {LNShortcutTypeCut, "cut", "Ctrl+X"},
        {LNShortcutTypeCopy, "copy", "Ctrl+C"},
        {LNShortcutTypePaste, "paste", "Ctrl+V"},
        {LNShortcutTypeSelectAll, "selectAll", "Ctrl+A"},
        {LNShortcutTypeBold, "handleGlobalShortCut", "Ctrl+B"},
        {LNShortcutTypeDecreaseFontSize, "handleGlobalShortCut", "Ctrl+-"},
        {LNShortcutTypeFullScreen, "toggleFullScreen", "F11"},
    };
    for (const Route &route : routes) {
        SCOPED_TRACE(route.type);
        ShortcutMenuItem *item = w.item(route.type);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->actionName(), route.action);
        EXPECT_EQ(MenuItemShortcut::shortcutString(item), route.shortcut);
    }
    // The searches by action find each edit item by its own action, and the first item of a
    // handler, depth first: a pane's carries its command's number.
    const struct
    {
        const char *action;
        LNShortcutType found;
    } searches[] = {
        {"copy", LNShortcutTypeCopy},
        {"cut", LNShortcutTypeCut},
        {"paste", LNShortcutTypePaste},
        {"selectAll", LNShortcutTypeSelectAll},
        {"undo", LNShortcutTypeUndo},
        {"redo", LNShortcutTypeRedo},
        {"handleGlobalShortCut", LNShortcutTypeNewOutline},
        {"handleShortCut", LNShortcutTypeDelete},
        {"toggleFullScreen", LNShortcutTypeFullScreen},
    };
    for (const auto &search : searches) {
        SCOPED_TRACE(search.action);
        EXPECT_EQ(MenuItemShortcut::menuItemForAction(QString::fromLatin1(search.action)), w.item(search.found));
    }
    EXPECT_EQ(MenuItemShortcut::menuItemForAction(u"handleShortCut"_s)->tag(), LNShortcutTypeDelete);
    EXPECT_EQ(MenuItemShortcut::menuItemForAction(u"handleEditAction"_s), nullptr);
    EXPECT_EQ(MenuItemShortcut::toolTipTextForAction(u"copy"_s), u"Copy (Ctrl+C)"_s);
    EXPECT_EQ(MenuItemShortcut::toolTipTextForAction(u"toggleFullScreen"_s), u"Full Screen (F11)"_s);

    // With the focus in a pane every item has a handler: each command item that of its route,
    // each value item its command's.
    int items = 0;
    ShortcutMenuItem::firstInMenu(bar, [&](ShortcutMenuItem *item) {
        ++items;
        EXPECT_TRUE(item->hasHandler()) << item->text().toStdString();
        EXPECT_FALSE(item->actionName().isEmpty()) << item->text().toStdString();
        return false;
    });
    EXPECT_GT(items, LNShortcutTypeMultipleNumberingStyle);

    // The value menus: the styles, the colours, and the sizes above the size steps.
    EXPECT_EQ(titles(w.mainMenu->numberingMenu()).join(u'|'),
              QStringList({KSNumeration::numerationDescription(KSNumerationStyle(0)),
                           KSNumeration::numerationDescription(KSNumerationStyle(1)),
                           KSNumeration::numerationDescription(KSNumerationStyle(2)),
                           KSNumeration::numerationDescription(KSNumerationStyle(3))})
                  .join(u'|'));
    EXPECT_EQ(titles(w.mainMenu->textColorMenu()).join(u'|'), "Grey|Red|Orange|Green|Blue|Purple");
    EXPECT_EQ(titles(w.mainMenu->textSizeMenu()).join(u'|'),
              "12|13|14|15|16|17|18|19|20|21|22|23|24|25|26|-|Increase Font Size|Decrease Font Size");
    const auto *red = qobject_cast<ShortcutMenuItem *>(w.mainMenu->textColorMenu()->actions().at(1));
    EXPECT_EQ(red->tag(), 102);
    EXPECT_EQ(red->itemIdentifier(), "Text Color");
    const auto *size14 = qobject_cast<ShortcutMenuItem *>(w.mainMenu->textSizeMenu()->actions().at(2));
    EXPECT_EQ(size14->tag(), 114);
    EXPECT_EQ(size14->itemIdentifier(), "Font Size");

    // Building again keeps one set of values.
    w.commands.configureMultipleMenus();
    EXPECT_EQ(w.mainMenu->textSizeMenu()->actions().size(), 18);
    EXPECT_EQ(w.mainMenu->textColorMenu()->actions().size(), 6);
}

TEST(LNMenuCommandsTest, ValidatesByDocumentLockEditingAndFocus)
{
    struct Case
    {
        const char *state;
        std::function<void(CommandsWindow &)> setUp;
        const char *enabled;
        const char *passwordItems;  // shown items among Set, Reset and Change Password
    };
    const Case cases[] = {
        {"a selected row, focus in the editor", [](CommandsWindow &w) { w.select({"B"}); },
         "1 2 3 11 12 18 19 29 30 33 34 35 36 37 38 43 45 46 49 50 55 56 | shown 46", "46"},
        {"no document", [](CommandsWindow &w) { w.closeDocument(); }, "18 | shown 46", "46"},
        {"a locked document with a PIN",
         [](CommandsWindow &w) {
             w.select({"B"});
             w.setPin(false);
         },
         "18 47 48 | shown 47 48", "47 48"},
        {"an unlocked document with a PIN",
         [](CommandsWindow &w) {
             w.select({"B"});
             w.setPin(true);
         },
         "1 2 3 11 12 18 19 29 30 33 34 35 36 37 38 43 45 47 48 49 50 55 56 | shown 47 48", "47 48"},
        // Cut, Paste and Undo ask the manager's own outline: it has a row selected, takes the rows
        // copied, and has nothing to undo (the edit was the document's).
        {"the focus in the manager",
         [](CommandsWindow &w) {
             w.select({"B"});
             w.focusManagerOutline();
         },
         "1 2 3 11 12 18 19 29 30 34 35 36 43 45 46 49 50 55 56 | shown 46", "46"},
        {"check boxes hidden",
         [](CommandsWindow &w) {
             w.select({"B"});
             w.document->setShowCheckBox(false);
         },
         "1 2 3 18 19 29 30 33 34 35 36 37 38 43 45 46 49 50 55 56 | shown 46", "46"},
        // The edit commands follow the title's own text view: nothing selected, nothing typed.
        {"a title being edited",
         [](CommandsWindow &w) {
             w.select({"B"});
             w.editor()->beginEndEditing();
             w.clock.advance(200);
         },
         "1 2 3 4 5 11 12 18 19 29 30 34 36 37 43 45 46 49 50 55 56 | shown 46", "46"},
        {"at the largest size, history both ways",
         [](CommandsWindow &w) {
             w.select({"B"});
             w.document->setFontSize(26);
             w.canBack = w.canForward = true;
         },
         "1 2 3 11 12 18 19 29 30 33 34 35 36 37 38 43 45 46 49 50 56 57 58 | shown 46", "46"},
        {"history both ways with text in the manager's search",
         [](CommandsWindow &w) {
             w.select({"B"});
             w.document->setFontSize(12);
             w.canBack = w.canForward = true;
             w.m_managerPane->searchField->setText(QStringLiteral("pl"));
         },
         "1 2 3 11 12 18 19 29 30 33 34 35 36 37 38 43 45 46 49 50 55 | shown 46", "46"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        CommandsWindow w;
        w.editor()->copySelectedItems();  // something to paste
        w.row("C")->setFontStyle(LNFontStyleBold);
        c.setUp(w);
        const QString enabled = enabledCommands(
            w, {LNShortcutTypeAddNewRow, LNShortcutTypeAddChildRow, LNShortcutTypeAddAuntRow, LNShortcutTypeGoToNewLine,
                LNShortcutTypeSplitRow, LNShortcutTypeCheckUncheckSelectedRows, LNShortcutTypeCheckUncheckAllRows,
                LNShortcutTypeShowHideOutlineManager, LNShortcutTypeShowHideCheckboxes, LNShortcutTypeSync,
                LNShortcutTypeExtractToNewOutline, LNShortcutTypeEditNote, LNShortcutTypeCopy, LNShortcutTypePaste,
                LNShortcutTypeCut, LNShortcutTypeSelectAll, LNShortcutTypeDeselectAll, LNShortcutTypeUndo,
                LNShortcutTypeRedo, LNShortcutTypeExport, LNShortcutTypeSendByEmail, LNShortcutTypeSetPassword,
                LNShortcutTypeResetPassword, LNShortcutTypeChangePassword, LNShortcutTypePrint, LNShortcutTypeBold,
                LNShortcutTypeClearStyle, LNShortcutTypeIncreaseFontSize, LNShortcutTypeDecreaseFontSize,
                LNShortcutTypeBack, LNShortcutTypeForward});
        QStringList shown;
        for (const LNShortcutType type :
             {LNShortcutTypeSetPassword, LNShortcutTypeResetPassword, LNShortcutTypeChangePassword}) {
            if (w.item(type)->isVisible())
                shown << QString::number(type);
        }
        EXPECT_EQ(enabled + QStringLiteral(" | shown ") + shown.join(u' '), c.enabled);
        EXPECT_EQ(shown.join(u' '), c.passwordItems);
    }
}

TEST(LNMenuCommandsTest, RetitlesAndChecksItemsByWhatTheyWillDo)
{
    CommandsWindow w;
    w.select({"B"});
    EXPECT_TRUE(w.enabled(LNShortcutTypeShowHideCheckboxes));
    EXPECT_EQ(w.item(LNShortcutTypeShowHideCheckboxes)->text(), "Hide Checkboxes");
    EXPECT_EQ(w.item(LNShortcutTypeCheckUncheckSelectedRows)->text(), "Check Selected Rows");
    w.enabled(LNShortcutTypeEditNote);
    EXPECT_EQ(w.item(LNShortcutTypeEditNote)->text(), "Add Note");
    w.selectedRowHasNote = true;
    w.enabled(LNShortcutTypeEditNote);
    EXPECT_EQ(w.item(LNShortcutTypeEditNote)->text(), "Edit Note");
    w.managerOpen = false;
    w.enabled(LNShortcutTypeShowHideOutlineManager);
    EXPECT_EQ(w.item(LNShortcutTypeShowHideOutlineManager)->text(), "Show Outline Manager");

    // Every row checked: only unchecking is left.
    for (const char *id : {"A", "B", "C", "D"})
        w.row(QString::fromLatin1(id))->setCompletionState(DMCompletionState(3));
    w.enabled(LNShortcutTypeCheckUncheckSelectedRows);
    w.enabled(LNShortcutTypeCheckUncheckAllRows);
    EXPECT_EQ(w.item(LNShortcutTypeCheckUncheckSelectedRows)->text(), "Uncheck Selected Rows");
    EXPECT_EQ(w.item(LNShortcutTypeCheckUncheckAllRows)->text(), "Uncheck All Rows");

    // "Show only checked rows" and the row filter agree on the flags: checked shown, unchecked
    // hidden; the filter items carry the check of the current pair.
    ASSERT_TRUE(w.run(LNShortcutTypeShowOnlyCheckedRows));
    EXPECT_FALSE(w.document->hideCheckedElements());
    EXPECT_TRUE(w.document->hideUncheckedElements());
    QStringList checked;
    for (const LNShortcutType type :
         {LNShortcutTypeShowAllRows, LNShortcutTypeShowOnlyCheckedRows, LNShortcutTypeShowOnlyUncheckedRows}) {
        w.enabled(type);
        if (w.item(type)->isChecked())
            checked << QString::number(type);
    }
    EXPECT_EQ(checked.join(u' '), "23");
    w.enabled(LNShortcutTypeShowHideUncheckedRows);
    EXPECT_EQ(w.item(LNShortcutTypeShowHideUncheckedRows)->text(), "Show Unchecked Rows");
    ASSERT_TRUE(w.run(LNShortcutTypeShowAllRows));
    EXPECT_FALSE(w.document->hideUncheckedElements());
}

TEST(LNMenuCommandsTest, ChoosingTheRowsColourAgainRemovesIt)
{
    CommandsWindow w;
    w.select({"B", "C"});
    QMenu *colours = w.mainMenu->textColorMenu();
    const auto choose = [&](int index) {
        return KSCommandDispatcher::instance().performMenuItem(
            qobject_cast<ShortcutMenuItem *>(colours->actions().at(index)));
    };
    const auto checkedColours = [&] {
        QStringList names;
        for (QAction *item : colours->actions()) {
            w.validateMenuItem(item);
            if (item->isChecked())
                names << item->text();
        }
        return names.join(u' ');
    };

    ASSERT_TRUE(choose(1));  // Red
    EXPECT_EQ(w.row("B")->color(), 2);
    EXPECT_EQ(w.row("C")->color(), 2);
    EXPECT_EQ(checkedColours(), "Red");
    ASSERT_TRUE(choose(4));  // Blue replaces it
    EXPECT_EQ(w.row("C")->color(), 5);
    EXPECT_EQ(checkedColours(), "Blue");
    ASSERT_TRUE(choose(4));  // Blue again takes it away
    EXPECT_EQ(w.row("B")->color(), 0);
    EXPECT_EQ(w.row("C")->color(), 0);
    EXPECT_EQ(checkedColours(), "");

    // The numbering and size menus check the document's own value and set it.
    QMenu *numbering = w.mainMenu->numberingMenu();
    ASSERT_TRUE(KSCommandDispatcher::instance().performMenuItem(
        qobject_cast<ShortcutMenuItem *>(numbering->actions().at(2))));
    EXPECT_EQ(w.document->numerationStyle(), 2);
    EXPECT_EQ(w.take(), QStringList{"numbering 2"});
    QMenu *sizes = w.mainMenu->textSizeMenu();
    ASSERT_TRUE(KSCommandDispatcher::instance().performMenuItem(qobject_cast<ShortcutMenuItem *>(sizes->actions().at(8))));
    EXPECT_EQ(w.document->fontSize(), 20);
    QStringList checkedSizes;
    for (QAction *item : sizes->actions()) {
        w.validateMenuItem(item);
        if (item->isChecked())
            checkedSizes << item->text();
    }
    EXPECT_EQ(checkedSizes, QStringList{"20"});
}

TEST(LNMenuCommandsTest, FontSizeStaysWithinItsBoundsUnderRepeatedShortcuts)
{
    CommandsWindow w;
    w.select({"B"});
    w.document->setFontSize(24);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(w.editor()->editorView()->tableView(), Qt::Key_Plus,
                        Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(w.document->fontSize(), 26);
    EXPECT_FALSE(w.enabled(LNShortcutTypeIncreaseFontSize));

    // The action holds the bound too, whoever runs it without asking the menu first.
    w.commands.handleGlobalShortCut(w.item(LNShortcutTypeIncreaseFontSize));
    EXPECT_EQ(w.document->fontSize(), 26);
    w.document->setFontSize(13);
    for (int i = 0; i < 4; ++i)
        w.commands.handleGlobalShortCut(w.item(LNShortcutTypeDecreaseFontSize));
    EXPECT_EQ(w.document->fontSize(), 12);
    EXPECT_FALSE(w.enabled(LNShortcutTypeDecreaseFontSize));
}

TEST(LNMenuCommandsTest, EditActionsGoToTheFocusedTextFieldWithItsOwnUndo)
{
    CommandsWindow w;
    w.select({"B"});
    QLineEdit *field = w.m_managerPane->searchField;
    field->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();

    // Nothing typed: the field's undo has nothing, whatever the outline's undo holds.
    w.row("B")->setTitle(QStringLiteral("renamed"));
    ASSERT_TRUE(w.editor()->canUndo());
    EXPECT_FALSE(w.enabled(LNShortcutTypeUndo));
    EXPECT_FALSE(w.enabled(LNShortcutTypeCopy));

    QTest::keyClicks(field, QStringLiteral("plans"));
    EXPECT_TRUE(w.enabled(LNShortcutTypeUndo));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);  // Select All, through the menu
    EXPECT_EQ(field->selectedText(), "plans");
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "plans");
    QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "");
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "plansplans");
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "plans");
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(field->text(), "plansplans");
    EXPECT_EQ(w.row("B")->title(), "renamed");  // the outline's undo was not touched

    // Back on the outline, the same commands act on the rows.
    w.focusEditor();
    EXPECT_TRUE(w.enabled(LNShortcutTypeUndo));
    ASSERT_TRUE(w.run(LNShortcutTypeUndo));
    EXPECT_EQ(w.row("B")->title(), "B");
    ASSERT_TRUE(w.run(LNShortcutTypeCopy));
    EXPECT_TRUE(QApplication::clipboard()->text().trimmed().endsWith(u" B")) << QApplication::clipboard()->text().toStdString();
}

// While a row's title is edited the keys that edit text reach it: Shift+Right once expanded every
// group, and Delete would have deleted rows.
TEST(LNMenuCommandsTest, WhileATitleIsEditedTextKeysEditIt)
{
    CommandsWindow w;
    w.show();
    QApplication::setActiveWindow(&w);
    w.focusEditor();
    w.select({"C"});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);  // begins the editing
    w.clock.advance(300);
    auto *title = qobject_cast<QPlainTextEdit *>(QApplication::focusWidget());
    ASSERT_TRUE(title);
    ASSERT_EQ(title->toPlainText(), "C");

    const auto press = [&](int key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
        w.clock.advance(300);
    };
    press(Qt::Key_End);
    press(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(title->textCursor().selectedText(), "C");
    press(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_FALSE(title->textCursor().hasSelection());
    press(Qt::Key_Home);
    press(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(title->textCursor().selectedText(), "C");
    press(Qt::Key_Home);
    press(Qt::Key_Delete);
    EXPECT_EQ(title->toPlainText(), "");
    QTest::keyClicks(title, "Cat");
    press(Qt::Key_Backspace);
    EXPECT_EQ(title->toPlainText(), "Ca");
    // Undo takes back a run of typing at a time (the keys typed, the Backspaces, the Delete), as
    // Qt's text edits do, to the title as it was, and redo brings the runs again: the links
    // restyled after each key are steps between the keys, which took back one character a time.
    QStringList steps;
    for (int i = 0; i < 4; ++i) {
        press(Qt::Key_Z, Qt::ControlModifier);
        steps << title->toPlainText();
    }
    EXPECT_EQ(steps, (QStringList{u"Cat"_s, u""_s, u"C"_s, u"C"_s}));
    steps.clear();
    for (int i = 0; i < 4; ++i) {
        press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        steps << title->toPlainText();
    }
    EXPECT_EQ(steps, (QStringList{u""_s, u"Cat"_s, u"Ca"_s, u"Ca"_s}));
    // A word typed after the caret moved is a run of its own.
    press(Qt::Key_Home);
    QTest::keyClicks(title, "a ");
    press(Qt::Key_End);
    QTest::keyClicks(title, "b");
    EXPECT_EQ(title->toPlainText(), "a Cab");
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(title->toPlainText(), "a Ca");
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(title->toPlainText(), "Ca");
    EXPECT_TRUE(w.row("C"));
    EXPECT_EQ(w.row("C")->level(), 2);
    EXPECT_TRUE(w.row("A")->isExpanded());
}

TEST(LNMenuCommandsTest, CarriesOutTheWindowsCommands)
{
    struct Case
    {
        LNShortcutType type;
        const char *log;
    };
    const Case cases[] = {
        {LNShortcutTypeAddNewRow, "check open|added new 0"},
        {LNShortcutTypeSync, "sync"},
        {LNShortcutTypeExtractToNewOutline, "extract"},
        {LNShortcutTypeNewOutline, "new document"},
        {LNShortcutTypeNewFolder, "new folder"},
        {LNShortcutTypeOpen, "open dialog"},
        {LNShortcutTypeExport, "save modified|save 4"},
        {LNShortcutTypeDuplicate, "duplicate"},
        {LNShortcutTypeSetPassword, "password 0 DOC"},
        {LNShortcutTypePrint, "print"},
        {LNShortcutTypeShowHideOutlineManager, "show/hide manager"},
    };
    CommandsWindow w;
    w.syncAvailable = true;
    w.select({"B"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_TRUE(w.run(c.type));
        EXPECT_EQ(w.take().join(u'|'), c.log);
    }
    w.setPin(true);
    ASSERT_TRUE(w.run(LNShortcutTypeResetPassword));
    ASSERT_TRUE(w.run(LNShortcutTypeChangePassword));
    EXPECT_EQ(w.take().join(u'|'), "password 2 DOC|password 1 DOC");

    // While the editor ignores events, a new row waits.
    w.ignoreEvents = true;
    w.run(LNShortcutTypeAddNewRow);
    EXPECT_TRUE(w.take().isEmpty());

    // The editor takes the focus and the note opens at once, so the keys that follow go into it.
    w.focusManagerOutline();
    ASSERT_TRUE(w.run(LNShortcutTypeEditNote));
    EXPECT_EQ(w.firstResponderView(), 2);
    EXPECT_EQ(w.take(), QStringList{"edit note"});

    // Bold switches on, then off, keeping the other bits.
    w.select({"B"});
    w.row("B")->setFontStyle(LNFontStyleItalic);
    ASSERT_TRUE(w.run(LNShortcutTypeBold));
    EXPECT_EQ(w.row("B")->fontStyle(), LNFontStyleItalic | LNFontStyleBold);
    w.validateMenuItem(w.item(LNShortcutTypeBold));
    EXPECT_TRUE(w.item(LNShortcutTypeBold)->isChecked());
    ASSERT_TRUE(w.run(LNShortcutTypeBold));
    EXPECT_EQ(w.row("B")->fontStyle(), LNFontStyleItalic);

    // Show/hide check boxes flips the document's flag.
    ASSERT_TRUE(w.run(LNShortcutTypeShowHideCheckboxes));
    EXPECT_FALSE(w.document->showCheckBox());

    // Select All takes every row of the outline.
    w.select({"B"});
    ASSERT_TRUE(w.run(LNShortcutTypeSelectAll));
    const qsizetype rows = w.editor()->model()->totalItemsCount();
    EXPECT_GT(rows, 1);
    EXPECT_EQ(w.editor()->selectedOutlinesIDS().value_or(QStringList()).size(), rows);
}

TEST(LNMenuCommandsTest, Screenshots)
{
    for (const KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        KSDesignStyleManager::instance().setDesignStyle(style);
        CommandsWindow w;
        w.select({"B"});
        QMenu *rows = w.mainMenu->menuBar()->actions().at(2)->menu();
        rows->popup(w.mapToGlobal(QPoint(80, 30)));
        QApplication::processEvents();
        ASSERT_TRUE(rows->isVisible());
        const QString suffix = style == KSDesignStyleDark ? QStringLiteral("_dark") : QString();
        ReadableScreenshot::expectReadableMenu(rows, QStringLiteral("main_menu_rows") + suffix);
        rows->hide();
        QMenu *format = w.mainMenu->menuBar()->actions().at(3)->menu();
        format->popup(w.mapToGlobal(QPoint(140, 30)));
        QApplication::processEvents();
        ASSERT_TRUE(format->isVisible());
        ReadableScreenshot::expectReadableMenu(format, QStringLiteral("main_menu_format") + suffix);
        format->hide();
    }
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
}

// A command of the main window given while the window is hidden or minimized (from the desktop's
// menu of the program, or a key in another of its windows) shows the window first.
TEST(LNMenuCommandsTest, ACommandShowsTheHiddenWindowFirst)
{
    const struct {
        const char *name;
        std::function<void(CommandsWindow &)> putAway;
    } cases[] = {
        {"hidden", [](CommandsWindow &w) { w.hide(); }},
        {"minimized", [](CommandsWindow &w) { w.showMinimized(); }},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        CommandsWindow w;
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        testCase.putAway(w);
        ASSERT_TRUE(!w.isVisible() || w.isMinimized());
        w.item(LNShortcutTypePreferences)->trigger();
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.isMinimized());
        EXPECT_EQ(w.take(), QStringList{u"preferences"_s});
    }
}

// Full Screen is the main window's own: it can be chosen while the focus is in that window, and
// not from another window of the program, whose full screen it is not.
TEST(LNMenuCommandsTest, FullScreenIsEnabledInTheMainWindowOnly)
{
    CommandsWindow w;
    EXPECT_TRUE(w.enabled(LNShortcutTypeFullScreen));
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    EXPECT_FALSE(w.enabled(LNShortcutTypeFullScreen));
    QApplication::setActiveWindow(&w);
    EXPECT_TRUE(w.enabled(LNShortcutTypeFullScreen));
}
