// The command table and the user's keyboard shortcuts.
//
// Every menu command has a number (LNShortcutType, 1 to 64) and an identifier, an English text
// that is at once its key in the user defaults, its title in the preferences' shortcut list and
// the identifier of its ShortcutMenuItem. 37 commands have a default shortcut, a Linux desktop's
// (see the table); 25 of them can be given one of the user's own in the preferences, and those
// are applied at launch. A few commands also answer fixed alternate keys (Ctrl+Tab switches the
// panes as F6 does), which the user's shortcut leaves in place.
//
// A shortcut is stored as two integers in the standard user defaults, under "<identifier> (code)"
// and "<identifier> (flags)" (see KSKeyCombo), and applied as the key sequence of the command's
// item in the main menu. Applying a shortcut posts LNShortcutsManagerShortcutsDidChangeNotification;
// setupShortcuts posts LNShortcutsManagerShortcutsDidLoadNotification instead, once at its end.
// Main thread only.
#pragma once

#include "views/kit/KSKeyCombo.h"
#include "views/kit/LNShortcutType.h"

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;
class ShortcutMenuItem;

inline constexpr char LNShortcutsManagerShortcutsDidLoadNotification[] =
    "LNShortcutsManagerShortcutsDidLoadNotification";
inline constexpr char LNShortcutsManagerShortcutsDidChangeNotification[] =
    "LNShortcutsManagerShortcutsDidChangeNotification";

class LNShortcutsManager
{
public:
    // Identifier to default shortcut, for the 37 commands that have one. Built once per process,
    // on first use: "Add new row" is Command+Return when a Japanese or Chinese input source is
    // enabled at that moment, else Return.
    static QHash<QString, KSKeyCombo> defaultShortcutsDictionary();
    // The 25 user-definable identifiers, in launch and preferences order.
    static QStringList defaultShortcutsIdentifiersArray();
    // Identifier to command number, 64 entries.
    static QHash<QString, LNShortcutType> shortcutsTypeDictionary();
    // LNShortcutTypeNone for an identifier of no command.
    static LNShortcutType shortcutTypeByIdentifier(const QString &identifier);
    // "Unknown shortcut type" for a number of no command.
    static QString identifierForType(int type);
    // The identifiers of the default table (37), in command order.
    static QStringList allIdentifiers();

    // Launch: applies the stored (or default) shortcut of each user-definable command; the other
    // commands keep the key sequences the main menu was built with. Once per installation, a
    // shortcut stored by an earlier version with that version's default (a chord with Super,
    // Tab for switching panes) first goes back to the default of today's table: launches stored
    // every default, so such a value was no choice of the user's.
    static void setupShortcuts();
    // With a Japanese or Chinese input source enabled, "Add new row" on plain Return becomes
    // Command+Return, so that Return can confirm text composition.
    static void fixEnterShortcutForJapanese();
    // fixEnterShortcutForJapanese once per installation (the flag
    // "automaticUpdateEnterShortCutAtFirstStart"), right after setupShortcuts at launch; a
    // shortcut the user sets later is left alone.
    static void fixEnterShortcutForJapaneseOnce();

    // The stored shortcut when both of its values are stored (as numbers), else the default, else
    // none.
    static KSKeyCombo keyComboForIdentifier(const QString &identifier);
    static KSKeyCombo defaultKeyCombo(const QString &identifier);
    // The fixed keys that also run the command; none for most.
    static QList<KSKeyCombo> alternateKeyCombos(const QString &identifier);
    // What the command's menu item is given for a shortcut: the shortcut (when it has a key
    // sequence), then the alternates.
    static QList<QKeySequence> keySequences(KSKeyCombo combo, const QString &identifier);
    // The name of the command that the key runs besides the command `exceptIdentifier`: a command
    // identifier, or the title of a main-menu item of the program's own (Quit); empty when none.
    // Asks the main menu's items, and the stored or default shortcuts of commands it lacks.
    static QString commandUsingKeyCombo(KSKeyCombo combo, const QString &exceptIdentifier);
    // Applies the shortcut to the command's menu item, stores it when it differs from what is
    // stored, and posts the change notification (not while setupShortcuts runs). A call made
    // while another is applying its shortcut (from a slot of the menu item) is ignored.
    static void setKeyComboForIdentifier(KSKeyCombo combo, const QString &identifier);
    static void saveKeyCombo(KSKeyCombo combo, const QString &identifier);
    // Back to the default, for a command that has one.
    static void resetKeyCombo(const QString &identifier);
    // Every default applied, stored and announced, the 12 outside the preferences' list too.
    static void restoreDefaultShortcuts();

    // The command's item in the main menu, or in `menu`, depth first; nullptr for an empty
    // identifier or when there is none.
    static ShortcutMenuItem *menuItemForIdentifier(const QString &identifier);
    static ShortcutMenuItem *menuItemForIdentifier(const QString &identifier, const QWidget *menu);

    // The user-defaults keys of a shortcut's two values; "" for an empty identifier.
    static QString codeKeyForIdentifier(const QString &identifier);
    static QString flagsKeyForIdentifier(const QString &identifier);
};
