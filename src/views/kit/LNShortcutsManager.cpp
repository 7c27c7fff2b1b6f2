/*
 * Keeps each command's keys in step between the user defaults and the items of the main menu. In a
 * lookup a stored pair of numbers wins over the default in the table s_commands, and without
 * either there is no shortcut. setKeyComboForIdentifier applies a change: it gives the menu item
 * its key sequences, stores the pair and posts a notification. At launch setupShortcuts sends the
 * user-definable commands down the same path, so the main menu has to exist by then for its items
 * to get their keys. Two process-wide flags stop re-entry and hold back the change notifications
 * during launch.
 */
#include "LNShortcutsManager.h"

#include "foundation/core/ObjectCompleteOnce.h"
#include "foundation/system/KSLangSource.h"
#include "platform/KSNotificationCenter.h"
#include "platform/KSUserDefaults.h"
#include "views/kit/KSCommandDispatcher.h"
#include "views/kit/ShortcutMenuItem.h"

#include <QMenu>

#include <algorithm>
#include <iterator>
#include <optional>

namespace {

constexpr quint64 Shift = KSKeyCombo::Shift;
constexpr quint64 Control = KSKeyCombo::Control;
constexpr quint64 Option = KSKeyCombo::Option;
constexpr quint64 Command = KSKeyCombo::Command;
// KSKeyCombo::none() carries this code too: resetKeyCombo compares the code of a missing default
// with it, so the two have to stay equal.
constexpr qint64 NoKey = -1;

// Searches by identifier or by type take the first match, so both have to be unique in the table.
struct CommandEntry
{
    LNShortcutType type;
    // Also part of the user-defaults keys, so changing the text leaves a shortcut stored under the
    // old one unread.
    const char *identifier;
    qint64 defaultCode;  // NoKey: no default shortcut
    quint64 defaultFlags;
    int order;  // position among the user-definable shortcuts, 0 when not one of them
};

// Key codes: 36 Return, 48 Tab, 49 Space, 53 Escape, 97 F6, 117 Delete, 123 to 126 Left, Right,
// Down, Up, 24 =, 27 -, 43 ","; letters as the US keyboard places them (0 A, 1 S, 3 F, 4 H, 7 X, 8 C,
// 11 B, 14 E, 31 O, 32 U, 34 I, 40 K).
//
// The defaults are a Linux desktop's: no chord uses Super (Control in the stored flags), which the
// desktops keep for themselves; Tab and Shift+Tab indent and outdent, as in every outliner; F6
// moves between the panes; Delete deletes rows. No two commands share a key, and while a row is
// edited no default takes a key that edits text (Left, Right and their Shift forms yield to the
// text there, see the panes' validation; Delete and Backspace stay with the text view).
constexpr CommandEntry s_commands[] = {
    {LNShortcutTypeAddNewRow, "Add new row", 36, 0, 1},
    {LNShortcutTypeAddChildRow, "Add child row", 36, Shift, 2},
    {LNShortcutTypeAddAuntRow, "Add aunt row", 36, Command | Shift, 3},
    {LNShortcutTypeGoToNewLine, "Go to new line (while editing row)", 36, Option, 4},
    {LNShortcutTypeSplitRow, "Split row (while editing row)", 36, Option | Shift, 5},
    {LNShortcutTypeMoveUp, "Move up", 126, Option | Shift, 6},
    {LNShortcutTypeMoveDown, "Move down", 125, Option | Shift, 7},
    {LNShortcutTypeIncreaseIndent, "Increase indent", 48, 0, 8},
    {LNShortcutTypeDecreaseIndent, "Decrease indent", 48, Shift, 9},
    {LNShortcutTypeBeginEndRowEditing, "Begin/End row editing", 53, 0, 10},
    {LNShortcutTypeCheckUncheckSelectedRows, "Check/Uncheck selected rows", 49, 0, 13},
    {LNShortcutTypeCheckUncheckAllRows, "Check/Uncheck all rows", 49, Shift, 14},
    {LNShortcutTypeExpandGroup, "Expand group", 124, 0, 0},
    {LNShortcutTypeCollapseGroup, "Collapse group", 123, 0, 0},
    {LNShortcutTypeExpandAll, "Expand all", 124, Shift, 15},
    {LNShortcutTypeCollapseAll, "Collapse all", 123, Shift, 16},
    {LNShortcutTypeSwitchFocus, "Switch focus between manager and editor", 97, 0, 17},
    {LNShortcutTypeShowHideOutlineManager, "Show/Hide outline manager", 31, Command | Shift, 18},
    {LNShortcutTypeShowHideCheckboxes, "Show/Hide checkboxes", 4, Command | Option, 19},
    {LNShortcutTypeShowHideCheckedRows, "Show/Hide checked rows", 8, Command | Option, 0},
    {LNShortcutTypeShowHideUncheckedRows, "Show/Hide unchecked rows", 32, Command | Option, 0},
    {LNShortcutTypeShowAllRows, "Show all rows", 0, Option | Shift, 20},
    {LNShortcutTypeShowOnlyCheckedRows, "Show only checked rows", 8, Option | Shift, 21},
    {LNShortcutTypeShowOnlyUncheckedRows, "Show only unchecked rows", 32, Option | Shift, 22},
    {LNShortcutTypeAdjustRowHeights, "Adjust row heights to fit text", 3, Command | Option, 23},
    {LNShortcutTypeSyncWithEvernote, "Sync with Evernote / Remove from Evernote", 14, Command | Shift, 0},
    {LNShortcutTypeSync, "Sync", 1, Command, 24},
    {LNShortcutTypeDelete, "Delete", 117, 0, 12},
    {LNShortcutTypeExtractToNewOutline, "Extract to new outline", NoKey, 0, 0},
    {LNShortcutTypeEditNote, "Edit note", 40, Command | Shift, 11},
    {LNShortcutTypeSearch, "Search", 3, Command | Shift, 0},
    {LNShortcutTypeShowNotesOnlyForSelectedRow, "Show Notes Only For Selected Row", NoKey, 0, 0},
    {LNShortcutTypeCopy, "Copy", NoKey, 0, 0},
    {LNShortcutTypePaste, "Paste", NoKey, 0, 0},
    {LNShortcutTypeCut, "Cut", NoKey, 0, 0},
    {LNShortcutTypeSelectAll, "Select all", NoKey, 0, 0},
    {LNShortcutTypeDeselectAll, "Deselect All", NoKey, 0, 0},
    {LNShortcutTypeUndo, "Undo", NoKey, 0, 0},
    {LNShortcutTypeRedo, "Redo", NoKey, 0, 0},
    {LNShortcutTypeNewOutline, "New Outline", NoKey, 0, 0},
    {LNShortcutTypeNewFolder, "New Folder", NoKey, 0, 0},
    {LNShortcutTypeOpen, "Open", NoKey, 0, 0},
    {LNShortcutTypeExport, "Export", NoKey, 0, 0},
    {LNShortcutTypeDuplicate, "Duplicate", NoKey, 0, 0},
    {LNShortcutTypeSendByEmail, "Send By Email", NoKey, 0, 0},
    {LNShortcutTypeSetPassword, "Set Password", NoKey, 0, 0},
    {LNShortcutTypeResetPassword, "Reset Password", NoKey, 0, 0},
    {LNShortcutTypeChangePassword, "Change Password", NoKey, 0, 0},
    {LNShortcutTypePrint, "Print", NoKey, 0, 0},
    {LNShortcutTypeBold, "Bold", 11, Command, 0},
    {LNShortcutTypeItalic, "Italic", 34, Command, 0},
    {LNShortcutTypeUnderline, "Underline", 32, Command, 0},
    {LNShortcutTypeStrikethrough, "Strikethrought", 7, Command | Shift, 0},
    {LNShortcutTypeClearStyle, "Clear Style", NoKey, 0, 0},
    {LNShortcutTypeIncreaseFontSize, "Increase Font Size", 24, Command, 0},
    {LNShortcutTypeDecreaseFontSize, "Decrease Font Size", 27, Command, 0},
    {LNShortcutTypeBack, "Back", NoKey, 0, 0},
    {LNShortcutTypeForward, "Forward", NoKey, 0, 0},
    {LNShortcutTypeFullScreen, "Full Screen", NoKey, 0, 0},
    {LNShortcutTypeMultipleNumberingStyle, "Multiple Numbering Style", NoKey, 0, 0},
    {LNShortcutTypeNumberingStyle, "Numbering Style", NoKey, 0, 0},
    {LNShortcutTypeFontSize, "Font Size", NoKey, 0, 0},
    {LNShortcutTypeTextColor, "Text Color", NoKey, 0, 0},
    // Ctrl+, as on the Linux desktops.
    {LNShortcutTypePreferences, "Preferences", 43, Command, 25},
};

// Keys that run a command besides its shortcut, the same on every installation: the user's own
// shortcut replaces only the first key. Ctrl+Tab switches panes as in tabbed programs, Alt+Shift
// with Left and Right indents as it moves with Up and Down, and the font size follows the zoom
// keys (Ctrl++ is Ctrl+Shift+= on a US keyboard; the keypad's + and -).
struct AlternateEntry
{
    LNShortcutType type;
    KSKeyCombo combo;
};
constexpr AlternateEntry s_alternates[] = {
    {LNShortcutTypeSwitchFocus, {Command, 48}},
    {LNShortcutTypeIncreaseIndent, {Option | Shift, 124}},
    {LNShortcutTypeDecreaseIndent, {Option | Shift, 123}},
    {LNShortcutTypeIncreaseFontSize, {Command | Shift, 24}},
    {LNShortcutTypeIncreaseFontSize, {Command, 69}},
    {LNShortcutTypeDecreaseFontSize, {Command, 78}},
};

// The defaults of the earlier version, where today's differ: launches stored every default of the
// preferences' list, so installations hold them as if the user had chosen them.
struct PreviousDefault
{
    LNShortcutType type;
    KSKeyCombo combo;
};
constexpr PreviousDefault s_previousDefaults[] = {
    {LNShortcutTypeSplitRow, {Control, 36}},
    {LNShortcutTypeMoveUp, {Command | Control, 126}},
    {LNShortcutTypeMoveDown, {Command | Control, 125}},
    {LNShortcutTypeIncreaseIndent, {Command | Control, 124}},
    {LNShortcutTypeDecreaseIndent, {Command | Control, 123}},
    {LNShortcutTypeSwitchFocus, {0, 48}},
    {LNShortcutTypeShowHideCheckboxes, {Control, 4}},
    {LNShortcutTypeShowHideCheckedRows, {Command | Control, 4}},
    {LNShortcutTypeShowHideUncheckedRows, {Control, 32}},
    {LNShortcutTypeAdjustRowHeights, {Control, 3}},
    {LNShortcutTypeStrikethrough, {Command | Control, 40}},
    {LNShortcutTypeIncreaseFontSize, {Command | Control, 69}},
    {LNShortcutTypeDecreaseFontSize, {Command | Control, 27}},
};
constexpr char PreviousDefaultsReplacedFlag[] = "earlierDefaultShortcutsReplaced";

// Has to match the identifier in s_commands: defaultShortcutsDictionary changes the entry through
// operator[], which would add a new one for a text it does not hold.
constexpr char AddNewRow[] = "Add new row";
constexpr qint64 ReturnKey = 36;

// The two stored values of a shortcut; nullopt when either is missing or no number (a hand-edited
// file), which counts as nothing stored. Negative flags keep bits that no modifier has, so they
// give no key sequence.
std::optional<KSKeyCombo> storedKeyCombo(const QString &identifier)
{
    const KSUserDefaults &defaults = KSUserDefaults::standardUserDefaults();
    const QVariant storedCode = defaults.objectForKey(LNShortcutsManager::codeKeyForIdentifier(identifier));
    const QVariant storedFlags = defaults.objectForKey(LNShortcutsManager::flagsKeyForIdentifier(identifier));
    bool codeIsNumber = false;
    bool flagsAreNumber = false;
    const qint64 code = storedCode.toLongLong(&codeIsNumber);
    const qint64 flags = storedFlags.toLongLong(&flagsAreNumber);
    if (!codeIsNumber || !flagsAreNumber)
        return std::nullopt;
    return KSKeyCombo{quint64(flags), code};
}

// Removes both halves, so that storedKeyCombo returns nullopt and the default applies.
// Synchronizing is left to the caller, which does it once after its loop.
void forgetStoredKeyCombo(const QString &identifier)
{
    KSUserDefaults &defaults = KSUserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(LNShortcutsManager::codeKeyForIdentifier(identifier));
    defaults.removeObjectForKey(LNShortcutsManager::flagsKeyForIdentifier(identifier));
}

// Forgets a stored shortcut only when its flags and code both equal the earlier default. Move up
// stored as {Command | Control, 126} is removed and then reads as {Option | Shift, 126}, while a
// stored {Command, 126} stays. Without this step a stored plain Tab for switching the focus would
// clash with Increase indent, whose default is Tab today.
void replacePreviousDefaults()
{
    for (const PreviousDefault &previous : s_previousDefaults) {
        const QString identifier = LNShortcutsManager::identifierForType(previous.type);
        if (storedKeyCombo(identifier) == previous.combo)
            forgetStoredKeyCombo(identifier);
    }
    KSUserDefaults::standardUserDefaults().synchronize();
}

// Compares only the first key of each sequence: Ctrl+K, Ctrl+C counts as Ctrl+K. Empty sequences
// have no key to compare and are passed over.
bool runsKey(const QList<QKeySequence> &sequences, KSKeyCombo combo)
{
    return std::any_of(sequences.cbegin(), sequences.cend(), [combo](const QKeySequence &sequence) {
        return !sequence.isEmpty() && KSKeyCombo::fromKeyCombination(sequence[0]) == combo;
    });
}

// The name of the first item of the menu, depth first, whose keys include the combination,
// leaving out the command `except`; the identifiers of the commands met go to `commands`.
QString menuItemRunningKey(const QWidget *menu, KSKeyCombo combo, const QString &except, QStringList &commands)
{
    if (!menu)
        return {};
    for (const QAction *action : menu->actions()) {
        if (const QMenu *submenu = action->menu()) {
            const QString found = menuItemRunningKey(submenu, combo, except, commands);
            if (!found.isEmpty())
                return found;
            // The action stands for its submenu, so its own keys are not compared.
            continue;
        }
        const auto *item = qobject_cast<const ShortcutMenuItem *>(action);
        const QString name = item ? item->itemIdentifier() : QString(action->text()).remove(u'&');
        // Noted before the keys are compared, so the caller learns which commands the menu has
        // already answered for, the excepted one included.
        if (item)
            commands << name;
        // The exception covers ShortcutMenuItems alone; another action with the same title still
        // counts as using the key.
        if (!(item && name == except) && runsKey(action->shortcuts(), combo))
            return name;
    }
    return {};
}

// Process-wide flags: one shortcut being applied, and setupShortcuts under way.
bool s_applyingShortcut = false;
bool s_settingUp = false;

}  // namespace

QHash<QString, KSKeyCombo> LNShortcutsManager::defaultShortcutsDictionary()
{
    static const QHash<QString, KSKeyCombo> s_defaults = [] {
        QHash<QString, KSKeyCombo> defaults;
        for (const CommandEntry &command : s_commands) {
            // Commands without a key are left out, so a missing identifier means no default, which
            // defaultKeyCombo turns into none().
            if (command.defaultCode != NoKey)
                defaults.insert(QString::fromLatin1(command.identifier), {command.defaultFlags, command.defaultCode});
        }
        // Only the flags change: the entry goes from {0, 36} to {Command, 36}.
        if (KSLangSource::mayTypeChineseOrJapanese())
            defaults[QString::fromLatin1(AddNewRow)].flags = Command;
        return defaults;
    }();
    return s_defaults;
}

QStringList LNShortcutsManager::defaultShortcutsIdentifiersArray()
{
    QStringList identifiers;
    // The list ends at the first number that no command has, so the order numbers must run from 1
    // without a gap: were 12 missing, the commands from 13 on would be left out at launch. Of two
    // commands with the same number only the first in the table is found.
    for (int order = 1;; ++order) {
        const auto found = std::find_if(std::begin(s_commands), std::end(s_commands),
                                        [order](const CommandEntry &command) { return command.order == order; });
        if (found == std::end(s_commands))
            return identifiers;
        identifiers << QString::fromLatin1(found->identifier);
    }
}

QHash<QString, LNShortcutType> LNShortcutsManager::shortcutsTypeDictionary()
{
    QHash<QString, LNShortcutType> types;
    for (const CommandEntry &command : s_commands)
        types.insert(QString::fromLatin1(command.identifier), command.type);
    return types;
}

// Matches the whole text, case included. An unknown identifier falls through to
// LNShortcutTypeNone, for which alternateKeyCombos returns an empty list.
LNShortcutType LNShortcutsManager::shortcutTypeByIdentifier(const QString &identifier)
{
    for (const CommandEntry &command : s_commands) {
        if (identifier == QLatin1String(command.identifier))
            return command.type;
    }
    return LNShortcutTypeNone;
}

QString LNShortcutsManager::identifierForType(int type)
{
    for (const CommandEntry &command : s_commands) {
        if (command.type == type)
            return QString::fromLatin1(command.identifier);
    }
    return QStringLiteral("Unknown shortcut type");
}

QStringList LNShortcutsManager::allIdentifiers()
{
    QStringList identifiers;
    const QHash<QString, KSKeyCombo> defaults = defaultShortcutsDictionary();
    for (const CommandEntry &command : s_commands) {
        const QString identifier = QString::fromLatin1(command.identifier);
        if (defaults.contains(identifier))
            identifiers << identifier;
    }
    return identifiers;
}

void LNShortcutsManager::setupShortcuts()
{
    // Has to come before the loop, which stores whatever it reads and would otherwise apply the
    // earlier defaults again.
    ObjectCompleteOnce::completeBlockOnce(&replacePreviousDefaults, QString::fromLatin1(PreviousDefaultsReplacedFlag));
    s_settingUp = true;
    // Setting what was just read does two things: the menu item gets its keys, and a default not
    // yet stored is written to the user defaults. Sync, with nothing stored, reads as {Command, 1}
    // and is then stored as code 1 with the flags of Command.
    for (const QString &identifier : defaultShortcutsIdentifiersArray())
        setKeyComboForIdentifier(keyComboForIdentifier(identifier), identifier);
    // Cleared before the post, so that a shortcut set by an observer is announced as a change.
    s_settingUp = false;
    KSNotificationCenter::defaultCenter().postNotification(
        QString::fromLatin1(LNShortcutsManagerShortcutsDidLoadNotification));
}

void LNShortcutsManager::fixEnterShortcutForJapanese()
{
    const QString identifier = QString::fromLatin1(AddNewRow);
    // Tests the shortcut in effect, so Return with a modifier, or another key, is left alone. A
    // typical case is a stored {0, 36} from a launch before the input source was enabled: the
    // stored value wins over the default, so it has to be replaced here.
    const bool plainReturn = keyComboForIdentifier(identifier) == KSKeyCombo{0, ReturnKey};
    if (plainReturn && KSLangSource::mayTypeChineseOrJapanese())
        setKeyComboForIdentifier(KSKeyCombo{Command, ReturnKey}, identifier);
}

void LNShortcutsManager::fixEnterShortcutForJapaneseOnce()
{
    ObjectCompleteOnce::completeBlockOnce(&LNShortcutsManager::fixEnterShortcutForJapanese,
                                          QStringLiteral("automaticUpdateEnterShortCutAtFirstStart"));
}

KSKeyCombo LNShortcutsManager::keyComboForIdentifier(const QString &identifier)
{
    if (identifier.isEmpty())
        return KSKeyCombo::none();
    // A cleared shortcut is stored as flags 0 and code -1, which counts as stored: it stays
    // cleared and the default does not come back.
    return storedKeyCombo(identifier).value_or(defaultKeyCombo(identifier));
}

KSKeyCombo LNShortcutsManager::defaultKeyCombo(const QString &identifier)
{
    return defaultShortcutsDictionary().value(identifier, KSKeyCombo::none());
}

QList<KSKeyCombo> LNShortcutsManager::alternateKeyCombos(const QString &identifier)
{
    const LNShortcutType type = shortcutTypeByIdentifier(identifier);
    QList<KSKeyCombo> combos;
    for (const AlternateEntry &alternate : s_alternates) {
        if (type != LNShortcutTypeNone && alternate.type == type)
            combos << alternate.combo;
    }
    return combos;
}

// The order matters: QAction::shortcut returns the first sequence of the list, and
// MenuItemShortcut shows that one. Increase Font Size with {Command, 24} gives Ctrl+=, then
// Ctrl+Shift+=, then Ctrl with the keypad's +. When the shortcut for switching the focus is
// cleared, the list holds Ctrl+Tab alone, which then comes first.
QList<QKeySequence> LNShortcutsManager::keySequences(KSKeyCombo combo, const QString &identifier)
{
    QList<QKeySequence> sequences;
    // An unknown key code or flag gives an empty sequence: the item then has no shortcut of its own.
    if (const QKeySequence shortcut = combo.keySequence(); !shortcut.isEmpty())
        sequences << shortcut;
    for (const KSKeyCombo &alternate : alternateKeyCombos(identifier))
        sequences << alternate.keySequence();
    return sequences;
}

// Works in two passes: first the keys the menu items really carry, then the stored, default and
// alternate keys of the commands that have no item there. For {Command, 48} with Sync excepted,
// and no other item on that key, it returns "Switch focus between manager and editor", although
// that command's default is F6, because alternates are compared as well.
QString LNShortcutsManager::commandUsingKeyCombo(KSKeyCombo combo, const QString &exceptIdentifier)
{
    // Having no shortcut is no conflict. Without this return a command that has no default, such
    // as Copy, could equal none() and be reported.
    if (combo == KSKeyCombo::none())
        return {};
    QStringList commandsInMenu;
    const QString inMenu =
        menuItemRunningKey(KSCommandDispatcher::instance().mainMenu(), combo, exceptIdentifier, commandsInMenu);
    if (!inMenu.isEmpty())
        return inMenu;
    for (const CommandEntry &command : s_commands) {
        const QString identifier = QString::fromLatin1(command.identifier);
        if (identifier == exceptIdentifier || commandsInMenu.contains(identifier))
            continue;
        if (keyComboForIdentifier(identifier) == combo || alternateKeyCombos(identifier).contains(combo))
            return identifier;
    }
    return {};
}

// Applies, stores, then announces. The combination is stored even when the menu has no item for
// the command. Conflicts are for the caller to check beforehand with commandUsingKeyCombo, which
// is not called here.
void LNShortcutsManager::setKeyComboForIdentifier(KSKeyCombo combo, const QString &identifier)
{
    if (identifier.isEmpty() || s_applyingShortcut)
        return;
    // Held only while the item and the user defaults are updated. It is cleared before the post,
    // so an observer of the notification can set another shortcut, which a slot of the item
    // cannot.
    s_applyingShortcut = true;
    if (ShortcutMenuItem *item = menuItemForIdentifier(identifier))
        item->setShortcuts(keySequences(combo, identifier));
    saveKeyCombo(combo, identifier);
    s_applyingShortcut = false;
    if (!s_settingUp)
        KSNotificationCenter::defaultCenter().postNotification(
            QString::fromLatin1(LNShortcutsManagerShortcutsDidChangeNotification));
}

void LNShortcutsManager::saveKeyCombo(KSKeyCombo combo, const QString &identifier)
{
    // Compares with what is stored, not with the default: when nothing is stored, nullopt differs
    // from every combination, so even the default gets written. Unchanged values are not rewritten
    // at each launch.
    if (identifier.isEmpty() || storedKeyCombo(identifier) == combo)
        return;
    KSUserDefaults &defaults = KSUserDefaults::standardUserDefaults();
    defaults.setInteger(combo.code, codeKeyForIdentifier(identifier));
    // storedKeyCombo reverses this cast, so the flags survive the trip through a signed integer.
    defaults.setInteger(qint64(combo.flags), flagsKeyForIdentifier(identifier));
    defaults.synchronize();
}

void LNShortcutsManager::resetKeyCombo(const QString &identifier)
{
    const KSKeyCombo combo = defaultKeyCombo(identifier);
    // A command without a default keeps the shortcut it has; passing none() on would clear it.
    if (combo.code != NoKey)
        setKeyComboForIdentifier(combo, identifier);
}

void LNShortcutsManager::restoreDefaultShortcuts()
{
    // Each command goes through setKeyComboForIdentifier, so observers get one change notification
    // per command rather than a single one at the end.
    for (const QString &identifier : allIdentifiers())
        resetKeyCombo(identifier);
}

ShortcutMenuItem *LNShortcutsManager::menuItemForIdentifier(const QString &identifier)
{
    return menuItemForIdentifier(identifier, KSCommandDispatcher::instance().mainMenu());
}

ShortcutMenuItem *LNShortcutsManager::menuItemForIdentifier(const QString &identifier, const QWidget *menu)
{
    // An empty identifier would otherwise match the first item whose own identifier is empty.
    if (identifier.isEmpty())
        return nullptr;
    return ShortcutMenuItem::firstInMenu(menu,
                                         [&](ShortcutMenuItem *item) { return item->itemIdentifier() == identifier; });
}

// Sync gives "Sync (code)". The suffix is part of the stored format and has to stay the same for
// existing shortcuts to be found.
QString LNShortcutsManager::codeKeyForIdentifier(const QString &identifier)
{
    return identifier.isEmpty() ? QString() : QStringLiteral("%1 (code)").arg(identifier);
}

QString LNShortcutsManager::flagsKeyForIdentifier(const QString &identifier)
{
    return identifier.isEmpty() ? QString() : QStringLiteral("%1 (flags)").arg(identifier);
}
