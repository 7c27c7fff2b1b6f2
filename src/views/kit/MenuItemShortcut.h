// A menu item's shortcut as text, for tool tips ("Ctrl+Shift+O", as the menus show it).
//
// A menu item here is a QAction: its key equivalent and modifier mask are those of its first key
// combination (see KSKeyCombo). Tool tips name the keys as the desktop does (Ctrl, Alt, Shift),
// not by the stored flags' names (Command, Option).
#pragma once

#include <QString>

class QAction;
class QWidget;
class ShortcutMenuItem;

namespace MenuItemShortcut {

// The item's key equivalent (KSKeyCombo::keyEquivalentForCode) and modifier flags; "" and 0 for
// an item without a shortcut.
QString keyEquivalent(const QAction *item);
quint64 keyEquivalentModifierMask(const QAction *item);

// The item's first shortcut as its menu shows it; "" without one.
QString shortcutString(const QAction *item);

// "title (shortcut)"; the title alone when the item has no shortcut.
QString toolTipText(const QAction *item);

// The searches by action, depth first (ShortcutMenuItem::firstInMenu): the first item whose
// action (ShortcutMenuItem::actionName) is `action`, in the main menu (KSCommandDispatcher::
// mainMenu) or in `menu`; nullptr for an empty action or when none has it.
ShortcutMenuItem *menuItemForAction(const QString &action);
ShortcutMenuItem *menuItemForActionString(const QString &action, const QWidget *menu);
// The tool tip text of the main menu's item with that action; "" when none has it.
QString toolTipTextForAction(const QString &action);

}  // namespace MenuItemShortcut
