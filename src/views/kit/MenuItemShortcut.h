// A menu item's shortcut as text, for tool tips ("Cmd+Shift+O"), and the searches of the main menu
// by responder method that complete them.
//
// A menu item here is a QAction: its key equivalent and modifier mask are those of its first key
// combination (see KSKeyCombo), with the stored shortcuts' names for modifiers: Cmd is Ctrl, Ctrl
// is Meta, Alt is Alt.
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

// "Cmd+", "Ctrl+", "Shift+" (also for an upper-case key equivalent), "Alt+", in that order, then
// the key: "Space", "Enter" for Return, "Delete" for Backspace, the name of a key without a
// character ("Up", "Tab", "Esc", "F5"), else the key equivalent capitalized. "" with neither key
// nor modifiers.
QString shortcutStringForKeyEquivalent(quint64 modifierMask, const QString &keyEquivalent);
QString shortcutString(const QAction *item);

// "title (shortcut)"; the title alone when the item has no shortcut.
QString toolTipText(const QAction *item);

// The first ShortcutMenuItem of the main menu (or of `menu`), depth first, that calls the
// responder method; nullptr when none does.
ShortcutMenuItem *menuItemForAction(const char *responderMethod);
ShortcutMenuItem *menuItemForActionStringInMenu(const QString &responderMethod, const QWidget *menu);
// The toolTipText of menuItemForAction, "" when there is none.
QString toolTipTextForAction(const char *responderMethod);

}  // namespace MenuItemShortcut
