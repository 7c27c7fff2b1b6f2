/*
 * Checks how a menu item's shortcut is turned into text for tool tips, how items are found by the
 * name of their action, and how Qt key events translate to stored key codes. Key combos are turned
 * into key sequences, set on actions and read back as the user would see them. The lookups search
 * a given menu or, when none is given, the one registered with KSCommandDispatcher. The last test
 * covers KSKeyCombo by itself, on which the other conversions rest.
 */
#include "views/kit/MenuItemShortcut.h"

#include "views/kit/KSCommandDispatcher.h"
#include "views/kit/KSKeyCombo.h"
#include "views/kit/ShortcutMenuItem.h"

#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

using enum KSKeyCombo::ModifierFlag;

// Tool tips once read "Cmd+Shift+O" on a desktop whose keyboards have no Cmd key.
TEST(MenuItemShortcutTest, ShortcutsReadAsTheMenusShowThem)
{
    const struct
    {
        KSKeyCombo combo;
        const char *text;
    } cases[] = {
        {{Command | Shift, 31}, "Ctrl+Shift+O"},
        {{Option | Shift, 126}, "Alt+Shift+Up"},
        {{Command | Option, 4}, "Ctrl+Alt+H"},
        {{0, 49}, "Space"},
        {{Shift, 48}, "Shift+Tab"},
        {{0, 97}, "F6"},
        {{0, 117}, "Del"},
        {{0, 53}, "Esc"},
    };
    for (const auto &c : cases) {
        QAction item("item");
        item.setShortcut(c.combo.keySequence());
        EXPECT_EQ(MenuItemShortcut::shortcutString(&item), c.text) << c.text;
        // The text must be what Qt writes for the same sequence, so a tool tip and the menu beside
        // it cannot disagree.
        EXPECT_EQ(MenuItemShortcut::shortcutString(&item), item.shortcut().toString(QKeySequence::NativeText));
    }
}

TEST(MenuItemShortcutTest, ItemsShowTheirShortcutInToolTips)
{
    ShortcutMenuItem manager("Show/Hide outline manager", "Show/Hide outline manager");
    manager.setShortcut(KSKeyCombo{Command | Shift, 31}.keySequence());
    // The key is given in lower case even with Shift held; Shift appears in the modifier mask
    // alone.
    EXPECT_EQ(MenuItemShortcut::keyEquivalent(&manager), "o");
    EXPECT_EQ(MenuItemShortcut::keyEquivalentModifierMask(&manager), Command | Shift);
    EXPECT_EQ(MenuItemShortcut::toolTipText(&manager), "Show/Hide outline manager (Ctrl+Shift+O)");

    QAction check("Check/Uncheck selected rows");
    check.setShortcut(KSKeyCombo{0, 49}.keySequence());
    EXPECT_EQ(MenuItemShortcut::shortcutString(&check), "Space");
    check.setShortcut(KSKeyCombo{Shift, 36}.keySequence());
    EXPECT_EQ(MenuItemShortcut::shortcutString(&check), "Shift+Return");

    // Without a shortcut the tool tip is the title alone, as the menu shows it.
    QAction plain("Save && &Quit");
    EXPECT_EQ(MenuItemShortcut::shortcutString(&plain), "");
    EXPECT_EQ(MenuItemShortcut::toolTipText(&plain), "Save & Quit");
}

TEST(MenuItemShortcutTest, ItemsAreFoundByActionDepthFirst)
{
    QMenuBar menuBar;
    QMenu *file = menuBar.addMenu("File");
    QMenu *recent = file->addMenu("Recent");
    // Gives each item its menu as parent, so the menus delete the items along with themselves. The
    // title doubles as the identifier, which these lookups do not use.
    auto addItem = [](QMenu *menu, const QString &title, const QString &action) {
        auto *item = new ShortcutMenuItem(title, title, menu);
        item->setActionName(action);
        menu->addAction(item);
        return item;
    };
    // Shares its action name with Save, which sits one level higher. Recent was added to File
    // first, so the search reaches this item before Save.
    ShortcutMenuItem *open = addItem(recent, "Open Recent", "handleGlobalShortCut");
    addItem(file, "Save", "handleGlobalShortCut");
    ShortcutMenuItem *copy = addItem(menuBar.addMenu("Edit"), "Copy", "copy");
    copy->setShortcut(KSKeyCombo{Command, 8}.keySequence());
    file->addAction("Quit"); // a plain action has no action name

    using MenuItemShortcut::menuItemForActionString;
    EXPECT_EQ(menuItemForActionString("handleGlobalShortCut", &menuBar), open) << "into a submenu first";
    EXPECT_EQ(menuItemForActionString("copy", &menuBar), copy);
    EXPECT_EQ(menuItemForActionString("copy", file), nullptr) << "only within the menu given";
    EXPECT_EQ(menuItemForActionString("noSuchAction", &menuBar), nullptr);
    // Quit has no action name, and an empty search string must not match it.
    EXPECT_EQ(menuItemForActionString("", &menuBar), nullptr);

    // The main menu's: the dispatcher's.
    KSCommandDispatcher::instance().setMainMenu(&menuBar);
    EXPECT_EQ(MenuItemShortcut::menuItemForAction("copy"), copy);
    EXPECT_EQ(MenuItemShortcut::toolTipTextForAction("copy"), "Copy (Ctrl+C)");
    // An action that is not found gives an empty text, so callers need no null check of their own.
    EXPECT_EQ(MenuItemShortcut::toolTipTextForAction("noSuchAction"), "");
    // The menu bar is local to the test and must not stay registered after it ends.
    KSCommandDispatcher::instance().setMainMenu(nullptr);
}

TEST(KSKeyComboTest, KeysReadAsTheStoredCodes)
{
    // Keys that share a Qt name are told apart by their modifiers: plus is code 69 on the keypad
    // and 24 with Shift on the main block. A shifted character goes back to its base key, so the
    // exclamation mark gives 18. A modifier pressed alone, or a letter outside the key table,
    // gives none.
    const struct
    {
        QKeyCombination key;
        KSKeyCombo combo;
    } cases[] = {
        {Qt::CTRL | Qt::Key_B, {Command, 11}},
        {Qt::META | Qt::ALT | Qt::Key_Return, {Control | Option, 36}},
        {Qt::SHIFT | Qt::Key_Backtab, {Shift, 48}},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Exclam, {Command | Shift, 18}},  // Shift+1 on a US keyboard
        {Qt::KeypadModifier | Qt::Key_Plus, {0, 69}},
        {Qt::SHIFT | Qt::Key_Plus, {Shift, 24}},
        {Qt::KeypadModifier | Qt::Key_Up, {0, 126}},  // keypad arrows are the arrows
        {Qt::KeypadModifier | Qt::Key_5, {0, 87}},
        {QKeyCombination(Qt::Key_Shift), KSKeyCombo::none()},
        {QKeyCombination(Qt::Key_Eacute), KSKeyCombo::none()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KSKeyCombo::fromKeyCombination(c.key), c.combo) << QKeySequence(c.key).toString().toStdString();
    }
    // The way back has to restore the keypad modifier, or code 69 would turn into the plus of the
    // main block.
    EXPECT_EQ(KSKeyCombo({Command | Control, 69}).keySequence(),
              QKeySequence(Qt::CTRL | Qt::META | Qt::KeypadModifier | Qt::Key_Plus));
    EXPECT_TRUE(KSKeyCombo::none().keySequence().isEmpty());
    EXPECT_EQ(KSKeyCombo::keyEquivalentForCode(49), " ");
    EXPECT_EQ(KSKeyCombo::keyEquivalentForCode(0), "a");
    // A code that stands for no key gives an empty text, while code 0 above is a real key.
    EXPECT_EQ(KSKeyCombo::keyEquivalentForCode(-1), "");
}
