#include "LNShortcutsManager.h"

#include "foundation/core/ObjectCompleteOnce.h"
#include "foundation/system/KSLangSource.h"
#include "platform/KSNotificationCenter.h"
#include "platform/KSUserDefaults.h"
#include "views/kit/KSCommandDispatcher.h"
#include "views/kit/ShortcutMenuItem.h"

#include <iterator>
#include <optional>

namespace {

constexpr quint64 Shift = KSKeyCombo::Shift;
constexpr quint64 Control = KSKeyCombo::Control;
constexpr quint64 Option = KSKeyCombo::Option;
constexpr quint64 Command = KSKeyCombo::Command;
constexpr qint64 NoKey = -1;

struct CommandEntry
{
    LNShortcutType type;
    const char *identifier;
    qint64 defaultCode;  // NoKey: no default shortcut
    quint64 defaultFlags;
    int order;  // position among the user-definable shortcuts, 0 when not one of them
};

// Key codes: 36 Return, 48 Tab, 49 Space, 53 Escape, 123 to 126 Left, Right, Down, Up, 69 the
// keypad's +; letters as the US keyboard places them (0 A, 1 S, 3 F, 4 H, 8 C, 11 B, 14 E, 27 -,
// 31 O, 32 U, 34 I, 40 K).
constexpr CommandEntry s_commands[] = {
    {LNShortcutTypeAddNewRow, "Add new row", 36, 0, 1},
    {LNShortcutTypeAddChildRow, "Add child row", 36, Shift, 2},
    {LNShortcutTypeAddAuntRow, "Add aunt row", 36, Command | Shift, 3},
    {LNShortcutTypeGoToNewLine, "Go to new line (while editing row)", 36, Option, 4},
    {LNShortcutTypeSplitRow, "Split row (while editing row)", 36, Control, 5},
    {LNShortcutTypeMoveUp, "Move up", 126, Command | Control, 6},
    {LNShortcutTypeMoveDown, "Move down", 125, Command | Control, 7},
    {LNShortcutTypeIncreaseIndent, "Increase indent", 124, Command | Control, 8},
    {LNShortcutTypeDecreaseIndent, "Decrease indent", 123, Command | Control, 9},
    {LNShortcutTypeBeginEndRowEditing, "Begin/End row editing", 53, 0, 10},
    {LNShortcutTypeCheckUncheckSelectedRows, "Check/Uncheck selected rows", 49, 0, 12},
    {LNShortcutTypeCheckUncheckAllRows, "Check/Uncheck all rows", 49, Shift, 13},
    {LNShortcutTypeExpandGroup, "Expand group", 124, 0, 0},
    {LNShortcutTypeCollapseGroup, "Collapse group", 123, 0, 0},
    {LNShortcutTypeExpandAll, "Expand all", 124, Shift, 14},
    {LNShortcutTypeCollapseAll, "Collapse all", 123, Shift, 15},
    {LNShortcutTypeSwitchFocus, "Switch focus between manager and editor", 48, 0, 16},
    {LNShortcutTypeShowHideOutlineManager, "Show/Hide outline manager", 31, Command | Shift, 17},
    {LNShortcutTypeShowHideCheckboxes, "Show/Hide checkboxes", 4, Control, 18},
    {LNShortcutTypeShowHideCheckedRows, "Show/Hide checked rows", 4, Command | Control, 0},
    {LNShortcutTypeShowHideUncheckedRows, "Show/Hide unchecked rows", 32, Control, 0},
    {LNShortcutTypeShowAllRows, "Show all rows", 0, Option | Shift, 19},
    {LNShortcutTypeShowOnlyCheckedRows, "Show only checked rows", 8, Option | Shift, 20},
    {LNShortcutTypeShowOnlyUncheckedRows, "Show only unchecked rows", 32, Option | Shift, 21},
    {LNShortcutTypeAdjustRowHeights, "Adjust row heights to fit text", 3, Control, 22},
    {LNShortcutTypeSyncWithEvernote, "Sync with Evernote / Remove from Evernote", 14, Command | Shift, 0},
    {LNShortcutTypeSync, "Sync", 1, Command, 23},
    {LNShortcutTypeDelete, "Delete", NoKey, 0, 0},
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
    {LNShortcutTypeStrikethrought, "Strikethrought", 40, Command | Control, 0},
    {LNShortcutTypeClearStyle, "Clear Style", NoKey, 0, 0},
    {LNShortcutTypeIncreaseFontSize, "Increase Font Size", 69, Command | Control, 0},
    {LNShortcutTypeDecreaseFontSize, "Decrease Font Size", 27, Command | Control, 0},
    {LNShortcutTypeBack, "Back", NoKey, 0, 0},
    {LNShortcutTypeForward, "Forward", NoKey, 0, 0},
    {LNShortcutTypeFullScreen, "Full Screen", NoKey, 0, 0},
    {LNShortcutTypeMultipleNumberingStyle, "Multiple Numbering Style", NoKey, 0, 0},
    {LNShortcutTypeNumberingStyle, "Numbering Style", NoKey, 0, 0},
    {LNShortcutTypeFontSize, "Font Size", NoKey, 0, 0},
    {LNShortcutTypeTextColor, "Text Color", NoKey, 0, 0},
};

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

// Process-wide flags: one shortcut being applied, and setupShortcuts under way.
bool s_applyingShortcut = false;
bool s_settingUp = false;

}  // namespace

QHash<QString, KSKeyCombo> LNShortcutsManager::defaultShortcutsDictionary()
{
    static const QHash<QString, KSKeyCombo> s_defaults = [] {
        QHash<QString, KSKeyCombo> defaults;
        for (const CommandEntry &command : s_commands) {
            if (command.defaultCode != NoKey)
                defaults.insert(QString::fromLatin1(command.identifier), {command.defaultFlags, command.defaultCode});
        }
        if (KSLangSource::containJapaneOrChineseInputSources())
            defaults[QString::fromLatin1(AddNewRow)].flags = Command;
        return defaults;
    }();
    return s_defaults;
}

QStringList LNShortcutsManager::defaultShortcutsIdentifiersArray()
{
    QStringList identifiers;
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
    s_settingUp = true;
    for (const QString &identifier : defaultShortcutsIdentifiersArray())
        setKeyComboForIdentifier(keyComboForIdentifier(identifier), identifier);
    s_settingUp = false;
    KSNotificationCenter::defaultCenter().postNotification(
        QString::fromLatin1(LNShortcutsManagerShortcutsDidLoadNotification));
}

void LNShortcutsManager::fixEnterShortcutForJapanese()
{
    const QString identifier = QString::fromLatin1(AddNewRow);
    const bool plainReturn = keyComboForIdentifier(identifier) == KSKeyCombo{0, ReturnKey};
    if (plainReturn && KSLangSource::containJapaneOrChineseInputSources())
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
    return storedKeyCombo(identifier).value_or(defaultKeyComboForIdentifier(identifier));
}

KSKeyCombo LNShortcutsManager::defaultKeyComboForIdentifier(const QString &identifier)
{
    return defaultShortcutsDictionary().value(identifier, KSKeyCombo::none());
}

void LNShortcutsManager::setKeyComboForIdentifier(KSKeyCombo combo, const QString &identifier)
{
    if (identifier.isEmpty() || s_applyingShortcut)
        return;
    s_applyingShortcut = true;
    // An unknown key code or flag gives an empty sequence: the item then has no shortcut.
    if (ShortcutMenuItem *item = menuItemForIdentifier(identifier))
        item->setShortcut(combo.keySequence());
    saveKeyComboForIdentifier(combo, identifier);
    s_applyingShortcut = false;
    if (!s_settingUp)
        KSNotificationCenter::defaultCenter().postNotification(
            QString::fromLatin1(LNShortcutsManagerShortcutsDidChangeNotification));
}

void LNShortcutsManager::saveKeyComboForIdentifier(KSKeyCombo combo, const QString &identifier)
{
    if (identifier.isEmpty() || storedKeyCombo(identifier) == combo)
        return;
    KSUserDefaults &defaults = KSUserDefaults::standardUserDefaults();
    defaults.setInteger(combo.code, codeKeyForIdentifier(identifier));
    defaults.setInteger(qint64(combo.flags), flagsKeyForIdentifier(identifier));
    defaults.synchronize();
}

void LNShortcutsManager::resetKeyComboForIdentifier(const QString &identifier)
{
    const KSKeyCombo combo = defaultKeyComboForIdentifier(identifier);
    if (combo.code != NoKey)
        setKeyComboForIdentifier(combo, identifier);
}

void LNShortcutsManager::restoreDefaultShortcuts()
{
    for (const QString &identifier : allIdentifiers())
        resetKeyComboForIdentifier(identifier);
}

ShortcutMenuItem *LNShortcutsManager::menuItemForIdentifier(const QString &identifier)
{
    return menuItemForIdentifierInMenu(identifier, KSCommandDispatcher::instance().mainMenu());
}

ShortcutMenuItem *LNShortcutsManager::menuItemForIdentifierInMenu(const QString &identifier, const QWidget *menu)
{
    if (identifier.isEmpty())
        return nullptr;
    return ShortcutMenuItem::firstInMenu(menu,
                                         [&](ShortcutMenuItem *item) { return item->itemIdentifier() == identifier; });
}

QString LNShortcutsManager::codeKeyForIdentifier(const QString &identifier)
{
    return identifier.isEmpty() ? QString() : QStringLiteral("%1 (code)").arg(identifier);
}

QString LNShortcutsManager::flagsKeyForIdentifier(const QString &identifier)
{
    return identifier.isEmpty() ? QString() : QStringLiteral("%1 (flags)").arg(identifier);
}
