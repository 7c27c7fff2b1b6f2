#include "app/toolbar/LNToolBar.h"

#include "app/delegate/LNWindow.h"
#include "app/toolbar/LNToolBarButton.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "menus/CommandsWindow.h"
#include "model/document/DMDocumentInnerObject.h"
#include "shell/formatting/LNFiltersView.h"
#include "shell/formatting/LNFontStyleViewController.h"
#include "shell/formatting/LNFontView.h"
#include "shell/formatting/LNNumerationStyleView.h"
#include "shell/formatting/LNToolbarItemsManager.h"
#include "support/ReadableScreenshot.h"
#include "support/Screenshots.h"
#include "views/kit/MenuItemShortcut.h"

#include <QDialog>
#include <QMenu>
#include <QToolButton>
#include <QFrame>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Validates every item now, as the debounce would 0.1 s after the last request. The rows' deferred
// refresh within that time asks again, as any change of the rows does: the clock runs on for it.
void validateAll(CommandsWindow &w)
{
    w.toolBar->validateVisibleItems();
    w.clock.advance(100);
    w.clock.advance(100);
}

// The button types that are enabled, by number.
QString enabledTypes(CommandsWindow &w)
{
    validateAll(w);
    QStringList types;
    for (int type = LNToolBarItemTypeComment; type <= LNToolBarItemTypeFontStyle; ++type) {
        if (w.toolBar->buttonForType(LNToolBarItemType(type))->isEnabled())
            types << QString::number(type);
    }
    return types.join(u' ');
}

void click(CommandsWindow &w, LNToolBarItemType type)
{
    LNToolBarButton *button = w.toolBar->buttonForType(type);
    ASSERT_TRUE(button);
    button->setEnabled(true);
    button->click();
}

}  // namespace

TEST(LNToolBarTest, EachTypeHasItsButtonCommandAndImage)
{
    const int commands[] = {0, 30, 49, 42, 43, 44, 45, 35, 33, 34, 57, 58, 31, 6, 7, 9, 8, 1, 2, 3, 15, 12, 38, 39,
                            41, 40, 28, 0, 0};
    for (int type = 0; type < int(std::size(commands)); ++type)
        EXPECT_EQ(LNToolBar::toolBarItemShortcutType(type), commands[type]) << type;
    EXPECT_EQ(LNToolBar::toolBarItemShortcutType(-1), LNShortcutTypeNone);

    CommandsWindow w;
    const char *const images[] = {"comment", "print", "open", "export", "duplicate", "mail", "cut", "copy", "paste",
                                  "prev", "next", "search_tb", "move_up", "move_down", "increase_indent",
                                  "decrease_indent", "add_new_row", "add_child", "add_aunt", nullptr, nullptr,
                                  "undo", "redo", "add_folder", "add_file", "delete", "font"};
    for (const auto &[identifier, type] : LNToolbarItemsManager::toolBarItemsDictionary().asKeyValueRange()) {
        SCOPED_TRACE(identifier.toStdString());
        LNToolBarButton *button = w.toolBar->buttonForType(type);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->property("buttonIdentifier").toString(), identifier);
        EXPECT_FALSE(button->image().isNull());
        if (images[type - 1]) {
            EXPECT_EQ(button->imageName(), images[type - 1]);
        }
    }
    // Icons only, one size, nowhere to move.
    EXPECT_FALSE(w.toolBar->isMovable());
    EXPECT_FALSE(w.toolBar->isFloatable());
    EXPECT_EQ(w.toolBar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_FALSE(w.toolBar->willCustomize());
}

// At the main window's default width the default set kept the row filter and the font size in the
// overflow menu, behind buttons used less (or whose commands everyone has on keys).
TEST(LNToolBarTest, AtTheDefaultWidthTheBoxesAreInView)
{
    CommandsWindow w;
    w.resize(LNWindow::kDefaultSize);
    QApplication::processEvents();
    ASSERT_EQ(w.toolBar->width(), LNWindow::kDefaultSize.width());
    for (QWidget *box : std::initializer_list<QWidget *>{w.toolBar->numerationItem(), w.toolBar->fontSizeItem(),
                                                          w.toolBar->filterItem()}) {
        EXPECT_TRUE(box->isVisible()) << box->metaObject()->className();
        EXPECT_LE(box->mapTo(w.toolBar, QPoint(box->width(), 0)).x(), w.toolBar->width())
            << box->metaObject()->className();
    }
    // The buttons of the rows come first as well; the overflow holds the rest.
    for (const LNToolBarItemType type : {LNToolBarItemTypeAddRow, LNToolBarItemTypeRight, LNToolBarItemTypeFontStyle})
        EXPECT_TRUE(w.toolBar->buttonForType(type)->isVisible()) << type;
}

TEST(LNToolBarTest, ValidationRunsOnceATenthOfASecondAfterTheLastRequest)
{
    CommandsWindow w;
    QAction *duplicate = w.toolBar->itemForType(LNToolBarItemTypeDuplicate);
    w.clock.advance(1000);
    // One validation asks for the button and for its menu item's tool tip.
    w.canDuplicateQuestions = 0;
    w.toolBar->validateItem(duplicate);
    const int questionsPerValidation = w.canDuplicateQuestions;
    ASSERT_GT(questionsPerValidation, 0);
    w.canDuplicateQuestions = 0;
    w.canDuplicate = false;
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(w.toolBar->validateToolbarItem(duplicate));
        w.clock.advance(60);
    }
    EXPECT_EQ(w.canDuplicateQuestions, 0);
    EXPECT_TRUE(w.toolBar->buttonForType(LNToolBarItemTypeDuplicate)->isEnabled());
    w.clock.advance(40);
    EXPECT_EQ(w.canDuplicateQuestions, questionsPerValidation);
    EXPECT_FALSE(w.toolBar->buttonForType(LNToolBarItemTypeDuplicate)->isEnabled());

    // A key released in the window asks nothing by itself; a change of the selection asks again.
    w.canDuplicate = true;
    QTest::keyRelease(w.editor()->editorView()->tableView(), Qt::Key_Shift);
    w.clock.advance(100);
    EXPECT_FALSE(w.toolBar->buttonForType(LNToolBarItemTypeDuplicate)->isEnabled());
    w.select({"C"});
    EXPECT_TRUE(w.toolBar->buttonForType(LNToolBarItemTypeDuplicate)->isEnabled());
}

TEST(LNToolBarTest, EnablesButtonsAndControlsByDocumentLockAndFocus)
{
    struct Case
    {
        const char *state;
        std::function<void(CommandsWindow &)> setUp;
        const char *enabled;
        const char *controls;  // numbering, filter and size shown, and whether they are enabled
    };
    const Case cases[] = {
        {"a selected row, focus in the editor", [](CommandsWindow &w) { w.select({"B"}); },
         "1 2 3 4 5 6 7 8 9 12 13 14 15 17 18 19 20 21 22 24 25 26 27", "2 1 14 on"},
        // Undo is the manager's own there, with nothing to undo: the edit was the document's.
        {"focus in the manager", [](CommandsWindow &w) {
             w.select({"B"});
             w.focusManagerOutline();
         },
         "1 2 3 4 5 6 12 17 18 19 20 21 24 25 27", "2 1 14 on"},
        {"no document", [](CommandsWindow &w) { w.closeDocument(); }, "3 5 24 25", "0 0 20 off"},
        {"a locked document", [](CommandsWindow &w) {
             w.select({"B"});
             validateAll(w);
             w.setPin(false);
         },
         "3 5 24 25", "2 1 14 off"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        CommandsWindow w;
        w.editor()->copySelectedItems();
        w.document->setNumerationStyle(2);
        w.document->setHideUncheckedElements(true);
        w.document->setFontSize(14);
        w.row("A")->setTitle(QStringLiteral("A1"));  // something to undo
        c.setUp(w);
        EXPECT_EQ(enabledTypes(w), c.enabled);
        const LNToolBar &bar = *w.toolBar;
        EXPECT_EQ(QStringLiteral("%1 %2 %3 %4")
                      .arg(bar.numerationItem()->currentNumerationStyle())
                      .arg(bar.filterItem()->filterState())
                      .arg(bar.fontSizeItem()->fontSize())
                      .arg(bar.fontSizeItem()->isEnabled() ? "on" : "off"),
                  c.controls);
        EXPECT_EQ(bar.numerationItem()->isEnabled(), bar.fontSizeItem()->isEnabled());
        EXPECT_EQ(bar.filterItem()->isEnabled(), bar.fontSizeItem()->isEnabled());
    }
}

TEST(LNToolBarTest, ToolTipsShowTheCommandAndItsShortcut)
{
    CommandsWindow w;
    w.select({"A"});
    validateAll(w);
    const auto tip = [&](LNToolBarItemType type) { return w.toolBar->buttonForType(type)->toolTip(); };
    EXPECT_EQ(tip(LNToolBarItemTypeAddRow), "Add New Row (Return)");
    EXPECT_EQ(tip(LNToolBarItemTypeUndo), "Undo (Ctrl+Z)");
    EXPECT_EQ(tip(LNToolBarItemTypeFontStyle), "Font Style");
    EXPECT_EQ(tip(LNToolBarItemTypeExport), "Export...");
    // Every group is open: the expand/collapse button tells what it will do.
    EXPECT_EQ(tip(LNToolBarItemTypeExpandCollapseAll), "Collapse All (Shift+Left)");
    EXPECT_EQ(w.toolBar->buttonForType(LNToolBarItemTypeExpandCollapseAll)->imageName(), "collapse");
    w.editor()->collapseAll();
    validateAll(w);
    EXPECT_EQ(tip(LNToolBarItemTypeExpandCollapseAll), "Expand All (Shift+Right)");
    EXPECT_EQ(w.toolBar->buttonForType(LNToolBarItemTypeExpandCollapseAll)->imageName(), "expand");
    EXPECT_EQ(w.toolBar->numerationItem()->toolTip(), "Numbering style");
    EXPECT_EQ(w.toolBar->filterItem()->toolTip(), "Filter");
    EXPECT_EQ(w.toolBar->fontSizeItem()->toolTip(), "Font Size");
}

TEST(LNToolBarTest, TheCheckButtonShowsWhatItWillDo)
{
    CommandsWindow w;
    LNToolBarButton *check = w.toolBar->buttonForType(LNToolBarItemTypeCheckUncheckAll);
    validateAll(w);
    EXPECT_TRUE(check->isEnabled());
    EXPECT_EQ(check->imageName(), "check");

    click(w, LNToolBarItemTypeCheckUncheckAll);
    EXPECT_EQ(w.row("D")->completionState(), 3);
    validateAll(w);
    EXPECT_TRUE(check->isEnabled());
    EXPECT_EQ(check->imageName(), "uncheck");
    click(w, LNToolBarItemTypeCheckUncheckAll);
    EXPECT_EQ(w.row("D")->completionState(), 0);

    w.document->setShowCheckBox(false);
    validateAll(w);
    EXPECT_FALSE(check->isEnabled());
    EXPECT_EQ(check->imageName(), "check");
}

TEST(LNToolBarTest, ClicksCarryOutTheirCommands)
{
    CommandsWindow w;
    w.select({"B"});
    w.canBack = true;  // a history button runs only as its menu item would
    struct Case
    {
        LNToolBarItemType type;
        const char *log;
    };
    // Export saves what was edited first, so that the file written is current.
    const Case cases[] = {
        {LNToolBarItemTypeExport, "save modified|save 4"},
        {LNToolBarItemTypePrint, "print"},
        {LNToolBarItemTypeOpen, "open dialog"},
        {LNToolBarItemTypeDuplicate, "duplicate"},
        {LNToolBarItemTypeEmail, "mail DOC"},
        {LNToolBarItemTypeComment, "add note"},
        {LNToolBarItemTypeAddFolder, "new folder"},
        {LNToolBarItemTypeAddDocument, "new document"},
        {LNToolBarItemTypeAddRow, "check open|added new 0"},
        {LNToolBarItemTypeBack, "back"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        click(w, c.type);
        EXPECT_EQ(w.take().join(u'|'), c.log);
    }
    // After Back both history buttons follow the history at once.
    w.canBack = false;
    w.canForward = true;
    click(w, LNToolBarItemTypeBack);
    EXPECT_FALSE(w.toolBar->buttonForType(LNToolBarItemTypeBack)->isEnabled());
    EXPECT_TRUE(w.toolBar->buttonForType(LNToolBarItemTypeForward)->isEnabled());

    // A button of no known identifier is enabled and does nothing.
    LNToolBarButton unknown(QStringLiteral("bogus"));
    EXPECT_TRUE(w.toolBar->toolbarItemEnabledButton(nullptr, &unknown));
    w.take();
    const QString tree = OutlineFixture::treeText(w.editor()->editorModel()->taskTree());
    w.toolBar->handleToolBar(&unknown);
    EXPECT_TRUE(w.take().isEmpty());
    EXPECT_EQ(OutlineFixture::treeText(w.editor()->editorModel()->taskTree()), tree);
}

TEST(LNToolBarTest, AButtonAndItsMenuItemAreOneCommand)
{
    CommandsWindow w;
    w.select({"B"});
    validateAll(w);
    LNToolBarButton *duplicate = w.toolBar->buttonForType(LNToolBarItemTypeDuplicate);
    ASSERT_TRUE(duplicate->isEnabled());

    // The menu validating its item, as it does when it shows, sets the button at once.
    w.canDuplicate = false;
    EXPECT_FALSE(w.enabled(LNShortcutTypeDuplicate));
    EXPECT_FALSE(duplicate->isEnabled());
    // The toolbar's validation is the item's own.
    w.canDuplicate = true;
    validateAll(w);
    EXPECT_TRUE(w.item(LNShortcutTypeDuplicate)->isEnabled());
    EXPECT_TRUE(duplicate->isEnabled());
    // A click carries the item out, validated as its key would be.
    w.take();
    duplicate->click();
    EXPECT_EQ(w.take(), QStringList{"duplicate"});
    w.canDuplicate = false;
    duplicate->click();
    EXPECT_TRUE(w.take().isEmpty());
    EXPECT_FALSE(duplicate->isEnabled());

    // Checking all rows from the button is one step of the menu's Undo.
    w.toolBar->buttonForType(LNToolBarItemTypeCheckUncheckAll)->click();
    EXPECT_EQ(w.row("D")->completionState(), 3);
    EXPECT_EQ(w.row("B")->completionState(), 3);
    EXPECT_TRUE(w.run(LNShortcutTypeUndo));
    EXPECT_EQ(w.row("D")->completionState(), 0);
    EXPECT_EQ(w.row("B")->completionState(), 0);

    // While the toolbar is being customized its buttons stay enabled whatever the menu finds.
    w.toolBar->runCustomizationPalette();
    ASSERT_TRUE(w.toolBar->customizationPaletteIsRunning());
    EXPECT_FALSE(w.enabled(LNShortcutTypeDuplicate));
    EXPECT_TRUE(duplicate->isEnabled());
    w.toolBar->customizationSheet()->reject();
    validateAll(w);
    EXPECT_FALSE(duplicate->isEnabled());
}

// The row buttons are their menu items as well, on the focused pane; with the focus in neither pane
// (in a toolbar box), where the items find no pane, they act on the editor's rows.
TEST(LNToolBarTest, ARowButtonAndItsMenuItemAreOneCommand)
{
    struct Case
    {
        LNToolBarItemType type;
        LNShortcutType command;
        const char *row;  // the selected row, which the command can act on
    };
    const Case cases[] = {
        {LNToolBarItemTypeUp, LNShortcutTypeMoveUp, "C"},
        {LNToolBarItemTypeDown, LNShortcutTypeMoveDown, "B"},
        {LNToolBarItemTypeLeft, LNShortcutTypeDecreaseIndent, "C"},
        {LNToolBarItemTypeRight, LNShortcutTypeIncreaseIndent, "D"},
        {LNToolBarItemTypeDelete, LNShortcutTypeDelete, "C"},
    };
    const auto rows = [](CommandsWindow &w) { return OutlineFixture::treeText(w.editor()->editorModel()->taskTree()); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        QString before;
        QString after;
        {
            CommandsWindow byMenu;  // one window at a time: each installs the clock
            byMenu.select({QString::fromLatin1(c.row)});
            before = rows(byMenu);
            ASSERT_TRUE(byMenu.run(c.command));
            after = rows(byMenu);
            ASSERT_NE(after, before);
        }

        CommandsWindow w;
        w.select({QString::fromLatin1(c.row)});
        validateAll(w);
        LNToolBarButton *button = w.toolBar->buttonForType(c.type);
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(button->toolTip(), MenuItemShortcut::toolTipText(w.item(c.command)));
        button->click();
        EXPECT_EQ(rows(w), after);
        // One click, one step of the menu's Undo.
        EXPECT_TRUE(w.run(LNShortcutTypeUndo));
        EXPECT_EQ(rows(w), before);

        // The menu validating its item sets the button at once.
        w.editor()->clearSelection();
        EXPECT_FALSE(w.enabled(c.command));
        EXPECT_FALSE(button->isEnabled());

        w.select({QString::fromLatin1(c.row)});
        w.toolBar->fontSizeItem()->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(w.firstResponderView(), LNResponderStateNone);
        validateAll(w);
        EXPECT_TRUE(button->isEnabled());
        button->click();
        EXPECT_EQ(rows(w), after);
    }
}

TEST(LNToolBarTest, CutCopyAndPasteActOnTheEditorOnly)
{
    CommandsWindow w;
    w.select({"D"});
    click(w, LNToolBarItemTypeCopy);
    w.select({"B"});
    click(w, LNToolBarItemTypePaste);
    EXPECT_EQ(OutlineFixture::treeText(w.editor()->editorModel()->taskTree()).count(QLatin1Char('D')), 2);
    validateAll(w);
    for (const LNToolBarItemType type : {LNToolBarItemTypeCut, LNToolBarItemTypeCopy, LNToolBarItemTypePaste})
        EXPECT_TRUE(w.toolBar->buttonForType(type)->isEnabled()) << type;
    w.focusManagerOutline();
    validateAll(w);
    for (const LNToolBarItemType type : {LNToolBarItemTypeCut, LNToolBarItemTypeCopy, LNToolBarItemTypePaste})
        EXPECT_FALSE(w.toolBar->buttonForType(type)->isEnabled()) << type;
    // The moves follow the focused pane: the manager's rows are at the top level.
    EXPECT_FALSE(w.toolBar->buttonForType(LNToolBarItemTypeRight)->isEnabled());
}

TEST(LNToolBarTest, TheFontStylePopoverOpensFreshUnderItsButton)
{
    CommandsWindow w;
    w.select({"B"});
    w.row("B")->setFontStyle(LNFontStyleBold);
    w.row("B")->setColor(2);
    LNToolBarButton *font = w.toolBar->buttonForType(LNToolBarItemTypeFontStyle);
    click(w, LNToolBarItemTypeFontStyle);
    QPointer<QFrame> first = w.toolBar->popover();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::Popup));
    const QPoint below = font->mapToGlobal(QPoint(font->width() / 2, font->height()));
    EXPECT_NEAR(first->geometry().center().x(), below.x(), 2);
    EXPECT_GE(first->geometry().top(), below.y());
    EXPECT_LE(first->geometry().top(), below.y() + 4);
    EXPECT_EQ(w.toolBar->fontStyleController()->fontStyle(), LNFontStyleBold);
    EXPECT_EQ(w.toolBar->fontStyleController()->colorIndex(), 1);

    // Its choices reach the selected rows.
    w.toolBar->fontStyleController()->italicBtn()->click();
    EXPECT_EQ(w.row("B")->fontStyle(), LNFontStyleBold | LNFontStyleItalic);

    for (const KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        KSDesignStyleManager::instance().setDesignStyle(style);
        QApplication::processEvents();
        saveScreenshot(w.toolBar->popover(),
                       QStringLiteral("toolbar_font_popover") + (style == KSDesignStyleDark ? "_dark" : ""));
    }
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);

    // A second click drops the open popover and opens a fresh one; any command closes it.
    click(w, LNToolBarItemTypeFontStyle);
    QApplication::processEvents();
    EXPECT_FALSE(first);
    ASSERT_TRUE(w.toolBar->popover());
    EXPECT_TRUE(w.toolBar->popover()->isVisible());
    ASSERT_TRUE(w.run(LNShortcutTypePrint));
    EXPECT_FALSE(w.toolBar->popover());
}

TEST(LNToolBarTest, Screenshots)
{
    for (const KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        KSDesignStyleManager::instance().setDesignStyle(style);
        CommandsWindow w;
        w.resize(1400, 300);
        w.select({"B"});
        validateAll(w);
        QApplication::processEvents();
        const QString name = QStringLiteral("toolbar") + (style == KSDesignStyleDark ? "_dark" : "");
        saveScreenshot(w.toolBar, name);
        // Every button lies whole on the bar, and an enabled one's image stands out from the bar
        // as a control must (3:1).
        const QImage shot = w.toolBar->grab().toImage();
        int enabled = 0;
        for (const LNToolBarButton *button : w.toolBar->findChildren<const LNToolBarButton *>()) {
            if (!button->isVisibleTo(w.toolBar))
                continue;
            const QRect area(button->mapTo(w.toolBar, QPoint(0, 0)), button->size());
            EXPECT_TRUE(w.toolBar->rect().contains(area)) << name.toStdString() << ": "
                                                          << button->buttonIdentifier().toStdString();
            if (!button->isEnabled())
                continue;
            ++enabled;
            EXPECT_GE(ReadableScreenshot::textContrastIn(shot, area).ratio, 3.0)
                << name.toStdString() << ": " << button->buttonIdentifier().toStdString();
        }
        EXPECT_GT(enabled, 0) << name.toStdString();
    }
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
}

// A window too narrow for the bar puts the last items behind the », which stands out from the bar
// as a control must (3:1) in both styles: it once was dark on the dark bar, and the row filter
// seemed gone. It unfolds the bar, and the row filter works there as on the bar.
TEST(LNToolBarTest, ItemsThatDoNotFitWaitBehindAVisibleOverflowAndWorkThere)
{
    for (const KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        KSDesignStyleManager::instance().setDesignStyle(style);
        const QString name = QStringLiteral("toolbar_narrow") + (style == KSDesignStyleDark ? "_dark" : "");
        CommandsWindow w;
        w.resize(760, 300);
        w.select({"B"});
        validateAll(w);
        QApplication::processEvents();
        auto *overflow = w.toolBar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
        ASSERT_TRUE(overflow && overflow->isVisible()) << name.toStdString();
        LNFiltersView *filter = w.toolBar->filterItem();
        ASSERT_FALSE(filter->isVisible()) << name.toStdString() << ": the filter is behind the overflow";
        saveScreenshot(w.toolBar, name);
        const QRect arrows(overflow->mapTo(w.toolBar, QPoint(0, 0)), overflow->size());
        const ReadableScreenshot::TextContrast seen =
            ReadableScreenshot::textContrastIn(w.toolBar->grab().toImage(), arrows);
        EXPECT_GE(seen.ratio, 3.0) << name.toStdString() << ": " << seen.text.name().toStdString() << " on "
                                   << seen.ground.name().toStdString();

        QTest::mouseClick(overflow, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return filter->isVisible() && w.toolBar->rect().contains(
                                                     QRect(filter->mapTo(w.toolBar, QPoint(0, 0)), filter->size())); },
                                    3000))
            << name.toStdString();
        saveScreenshot(w.toolBar, name + QStringLiteral("_unfolded"));
        QTest::mouseClick(filter->combobox()->pullDownButton(), Qt::LeftButton);
        QMenu *menu = filter->combobox()->menu();
        ASSERT_TRUE(menu && QTest::qWaitForWindowExposed(menu)) << name.toStdString();
        QAction *onlyChecked = menu->actions().value(LNFilterStateChecked);
        ASSERT_TRUE(onlyChecked);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(onlyChecked).center());
        EXPECT_TRUE(w.document->hideUncheckedElements()) << name.toStdString();
        EXPECT_FALSE(w.document->hideCheckedElements()) << name.toStdString();
    }
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
}

TEST(LNToolBarTest, ButtonsFollowTheStateTheyDependOnWithoutAKeyOrAClick)
{
    CommandsWindow w;
    LNToolBarButton *remove = w.toolBar->buttonForType(LNToolBarItemTypeDelete);
    LNToolBarButton *undo = w.toolBar->buttonForType(LNToolBarItemTypeUndo);
    w.editor()->clearSelection();
    validateAll(w);
    ASSERT_FALSE(remove->isEnabled());
    ASSERT_FALSE(undo->isEnabled());

    // The selection changes with no key or click: the button follows once the debounce is over.
    w.select({"C"});
    EXPECT_TRUE(remove->isEnabled());
    w.editor()->clearSelection();
    w.clock.advance(100);
    EXPECT_FALSE(remove->isEnabled());

    // Triggering a command's action runs it once, as one undo step, and Undo follows.
    w.select({"C"});
    w.item(LNShortcutTypeBold)->trigger();
    EXPECT_EQ(w.row("C")->fontStyle(), LNFontStyleBold);
    w.clock.advance(100);
    EXPECT_TRUE(undo->isEnabled());
    w.document->undoManager()->undo();
    EXPECT_EQ(w.row("C")->fontStyle(), 0);
    EXPECT_FALSE(w.document->undoManager()->canUndo());
    w.clock.advance(100);
    EXPECT_FALSE(undo->isEnabled());
}

TEST(LNToolBarTest, ButtonsWithACommandOfTheirOwnShowTheirOwnActions)
{
    CommandsWindow w;
    w.select({"B"});
    validateAll(w);
    const LNToolBarItemType ownTypes[] = {
        LNToolBarItemTypeComment, LNToolBarItemTypeEmail,  LNToolBarItemTypeCut,    LNToolBarItemTypeCopy,
        LNToolBarItemTypePaste,   LNToolBarItemTypeSearch, LNToolBarItemTypeAddRow, LNToolBarItemTypeExpandCollapseAll,
    };
    for (LNToolBarItemType type : ownTypes) {
        SCOPED_TRACE(type);
        QAction *action = w.toolBar->actionForType(type);
        LNToolBarButton *button = w.toolBar->buttonForType(type);
        ASSERT_TRUE(action && button);
        EXPECT_EQ(action->objectName(), button->buttonIdentifier() + QStringLiteral("Action"));
        EXPECT_FALSE(action->toolTip().isEmpty());
        EXPECT_EQ(button->toolTip(), action->toolTip());
        EXPECT_EQ(button->isEnabled(), action->isEnabled());
    }
    EXPECT_EQ(w.toolBar->actionForType(LNToolBarItemTypeCut)->toolTip(),
              MenuItemShortcut::toolTipText(w.item(LNShortcutTypeCut)));
    EXPECT_EQ(w.toolBar->actionForType(LNToolBarItemTypeDuplicate), nullptr);  // its menu item's
    EXPECT_EQ(w.toolBar->actionForType(LNToolBarItemTypeFontStyle), nullptr);  // a popover

    // The button follows its action, which follows the state: with the focus out of the editor,
    // the editor's rows are not copied.
    QAction *copy = w.toolBar->actionForType(LNToolBarItemTypeCopy);
    ASSERT_TRUE(copy->isEnabled());
    w.toolBar->fontSizeItem()->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    w.clock.advance(200);
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_FALSE(w.toolBar->buttonForType(LNToolBarItemTypeCopy)->isEnabled());

    // Triggering the action runs the button's command.
    w.take();
    w.toolBar->actionForType(LNToolBarItemTypeAddRow)->trigger();
    EXPECT_EQ(w.take().join(u'|'), "check open|added new 0");
}
