/*
 * Fills an empty menu bar from tables of entries that name a command type, a title and, where the
 * defaults don't do, a route, a check mark and a key. An entry becomes a separator or goes to
 * addCommand, which makes the item, has connectCommand tie it to its receiver by route, and sets
 * its shortcut. The receiver is fixed at that moment, with the window found through the chain of
 * menu parents, so the menu bar must already sit in its window. The commands are told of the menu
 * only once its menus exist.
 */
#include "app/menus/LNMainMenu.h"

#include "app/delegate/LNWindow.h"
#include "app/menus/LNMenuCommands.h"
#include "views/kit/KSCommandDispatcher.h"
#include "views/kit/LNShortcutsManager.h"
#include "views/kit/ShortcutMenuItem.h"
#include "views/panes/LNBaseOutlineView.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>

namespace {

// Who carries a command out (see the header).
enum class Route { Window, Edit, Pane, FullScreen };
constexpr Route global = Route::Window;
constexpr Route edit = Route::Edit;
constexpr Route pane = Route::Pane;

// The item's action, which the searches by action compare (MenuItemShortcut::menuItemForAction):
// the main window's commands are its handleGlobalShortCut, the pane's its handleShortCut, Full
// Screen the window's own, and each edit command the edit action of its own name. Delete is the
// pane's command, which the edit route lets a focused text input take first.
QString actionOf(Route route, LNShortcutType type)
{
    switch (route) {
    case Route::Window:
        return QStringLiteral("handleGlobalShortCut");
    case Route::Pane:
        return QStringLiteral("handleShortCut");
    case Route::FullScreen:
        return QStringLiteral("toggleFullScreen");
    case Route::Edit:
        break;
    }
    // Copy gives "copy", while Delete, which has no case, falls to the default and gives
    // "handleShortCut", the same as a pane command; connectCommand therefore tags Delete with its
    // type too.
    switch (type) {
    case LNShortcutTypeUndo:
        return QStringLiteral("undo");
    case LNShortcutTypeRedo:
        return QStringLiteral("redo");
    case LNShortcutTypeCut:
        return QStringLiteral("cut");
    case LNShortcutTypeCopy:
        return QStringLiteral("copy");
    case LNShortcutTypePaste:
        return QStringLiteral("paste");
    case LNShortcutTypeSelectAll:
        return QStringLiteral("selectAll");
    default:
        return QStringLiteral("handleShortCut");
    }
}

// Marks an entry that is a separator.
constexpr LNShortcutType separator = LNShortcutTypeNone;

// Filled by position: to set a later field, an entry must name the ones before it, so Bold writes
// "global, true" though global is the default. An empty {} keeps the separator type and becomes a
// separator line.
struct Entry
{
    LNShortcutType type = separator;
    const char *title = nullptr;
    Route route = global;
    bool checkable = false;
    QKeyCombination key = {};  // the menu's own key, for commands without a default shortcut
};

constexpr QKeyCombination command(Qt::Key key, Qt::KeyboardModifiers extra = {})
{
    return QKeyCombination(Qt::ControlModifier | extra, key);
}

// Whether the object is `ancestor` or lies within it.
bool isWithin(const QObject *object, const QObject *ancestor)
{
    // Parents are followed across window borders, so a dialog whose parent is the main window
    // counts as within it. A null object, as when nothing has the focus and no window is active,
    // gives false.
    for (; object; object = object->parent()) {
        if (object == ancestor)
            return true;
    }
    return false;
}

// Where a key goes: the focus widget, or the active window when nothing has the focus.
QObject *focusOrActiveWindow()
{
    if (QWidget *focus = QApplication::focusWidget())
        return focus;
    return QApplication::activeWindow();
}

// The window whose menu bar holds the menu.
QWidget *windowOfMenu(QWidget *menu)
{
    // A submenu is reached through its parent menus: the size steps go from the Text Size menu to
    // Format to the menu bar. A chain without a menu bar ends in null.
    while (menu && !qobject_cast<QMenuBar *>(menu))
        menu = menu->parentWidget();
    return menu ? menu->window() : nullptr;
}

// Connects the item's `triggered` to what carries its command out.
void connectCommand(ShortcutMenuItem *item, LNShortcutType type, Route route, LNMenuCommands *commands,
                    QWidget *window)
{
    const QString action = actionOf(route, type);
    item->setActionName(action);
    // A pane's command carries its number, by which the searches tell the pane's items apart.
    if (action == QLatin1String("handleShortCut"))
        item->setTag(type);
    // Null when the menu bar is not in an LNWindow at this moment. Window commands then run
    // without bringing anything forward, and Full Screen gets no handler.
    auto *mainWindow = qobject_cast<LNWindow *>(window);
    switch (route) {
    case Route::Window:
        // A command given while the focus is outside the main window (in another window, or
        // nowhere once a sheet has closed) brings the window forward first.
        if (commands)
            item->setHandler(
                commands,
                [commands, mainWindow = QPointer<LNWindow>(mainWindow)](ShortcutMenuItem *item) {
                    // Comes before the command, so that it runs with the window already raised and
                    // asked to activate. If the main window is gone, the QPointer is null and the
                    // command runs alone.
                    if (mainWindow && !isWithin(focusOrActiveWindow(), mainWindow))
                        mainWindow->bringForward();
                    commands->handleGlobalShortCut(item);
                },
                [commands](ShortcutMenuItem *item) { return commands->validateMenuItem(item); });
        return;
    // Without commands, which build() allows, window and edit items still appear in the menu but
    // get no handler here.
    case Route::Edit:
        if (commands)
            item->setHandler(
                commands, [commands](ShortcutMenuItem *item) { commands->handleEditAction(item); },
                [commands](ShortcutMenuItem *item) { return commands->validateMenuItem(item); });
        return;
    case Route::Pane:
        LNBaseOutlineView::addPaneCommand(item);
        return;
    case Route::FullScreen:
        // The window's own, while the focus (or, with none, the active window) is in it.
        if (mainWindow) {
            item->setHandler(
                mainWindow, [mainWindow](ShortcutMenuItem *) { mainWindow->toggleFullScreen(); },
                [mainWindow](ShortcutMenuItem *) { return isWithin(focusOrActiveWindow(), mainWindow); });
        }
        return;
    }
}

ShortcutMenuItem *addCommand(QMenu *menu, const Entry &entry, LNMenuCommands *commands)
{
    auto *item = new ShortcutMenuItem(QCoreApplication::translate("LNMainMenu", entry.title),
                                      LNShortcutsManager::identifierForType(entry.type), menu);
    connectCommand(item, entry.type, entry.route, commands, windowOfMenu(menu));
    item->setCheckable(entry.checkable);
    // Commands with a default shortcut show it from the start; the user's own replace those of
    // the preferences' list at launch.
    const QString identifier = item->itemIdentifier();
    const QList<QKeySequence> defaultKeys =
        LNShortcutsManager::keySequences(LNShortcutsManager::defaultKeyCombo(identifier),
                                         identifier);
    // The default keys win; the entry's own key is used only when there are none. An entry that
    // names no key equals a default QKeyCombination, and the item then gets no shortcut here.
    if (!defaultKeys.isEmpty())
        item->setShortcuts(defaultKeys);
    else if (entry.key != QKeyCombination())
        item->setShortcut(QKeySequence(entry.key));
    menu->addAction(item);
    return item;
}

void addCommands(QMenu *menu, std::initializer_list<Entry> entries, LNMenuCommands *commands)
{
    for (const Entry &entry : entries) {
        if (entry.type == separator)
            menu->addSeparator();
        else
            addCommand(menu, entry, commands);
    }
}

// The bar owns the menu. The title is also the key to its translation, so a changed text shows
// untranslated until the translations follow.
QMenu *addMenu(QMenuBar *menuBar, const char *title)
{
    return menuBar->addMenu(QCoreApplication::translate("LNMainMenu", title));
}

}  // namespace

LNMainMenu::LNMainMenu(QMenuBar *menuBar)
    : QObject(menuBar)
{
}

// The cast holds because build() alone calls the private constructor, with the menu bar as parent.
QMenuBar *LNMainMenu::menuBar() const
{
    return static_cast<QMenuBar *>(parent());
}

// Menus stand in the bar in the order they are added here. Null commands still give the whole
// menu, with window and edit items unconnected and the numbering and color menus left empty.
LNMainMenu *LNMainMenu::build(QMenuBar *menuBar, LNMenuCommands *commands)
{
    auto *mainMenu = new LNMainMenu(menuBar);

    QMenu *file = addMenu(menuBar, "&File");
    addCommands(file, {
        {LNShortcutTypeNewOutline, "New Outline", global, false, command(Qt::Key_N)},
        {LNShortcutTypeNewFolder, "New Folder"},
        {LNShortcutTypeOpen, "Open...", global, false, command(Qt::Key_O)},
        {},
        {LNShortcutTypeDuplicate, "Duplicate"},
        {LNShortcutTypeExtractToNewOutline, "Extract to New Outline"},
        {LNShortcutTypeExport, "Export..."},
    }, commands);
    // Added by itself because the item is kept for the submenu it gets later; the table is split
    // around it to keep the order.
    mainMenu->m_sendByEmailMenuItem = addCommand(file, {LNShortcutTypeSendByEmail, "Send By Email"}, commands);
    addCommands(file, {
        {},
        {LNShortcutTypeSetPassword, "Set Password"},
        {LNShortcutTypeChangePassword, "Change Password"},
        {LNShortcutTypeResetPassword, "Reset Password"},
        {},
        {LNShortcutTypeSync, "Sync"},
        {LNShortcutTypeSyncWithEvernote, "Sync with Evernote"},
        {},
        {LNShortcutTypePrint, "Print...", global, false, command(Qt::Key_P)},
    }, commands);
    file->addSeparator();
    // The role lets Qt move the item to the application menu on macOS, as with Quit and About
    // below.
    addCommand(file, {LNShortcutTypePreferences, "Preferences..."}, commands)->setMenuRole(QAction::PreferencesRole);
    // Minimize and Quit are plain actions without a command type or handler: choosing them does
    // nothing until the application connects them.
    mainMenu->m_minimizeMenuItem = file->addAction(QCoreApplication::translate("LNMainMenu", "Minimize"));
    mainMenu->m_quitMenuItem = file->addAction(QCoreApplication::translate("LNMainMenu", "Quit"));
    mainMenu->m_quitMenuItem->setShortcut(QKeySequence(command(Qt::Key_Q)));
    mainMenu->m_quitMenuItem->setMenuRole(QAction::QuitRole);

    QMenu *editMenu = addMenu(menuBar, "&Edit");
    addCommands(editMenu, {
        {LNShortcutTypeUndo, "Undo", edit, false, command(Qt::Key_Z)},
        {LNShortcutTypeRedo, "Redo", edit, false, command(Qt::Key_Z, Qt::ShiftModifier)},
        {},
        {LNShortcutTypeCut, "Cut", edit, false, command(Qt::Key_X)},
        {LNShortcutTypeCopy, "Copy", edit, false, command(Qt::Key_C)},
        {LNShortcutTypePaste, "Paste", edit, false, command(Qt::Key_V)},
        {LNShortcutTypeDelete, "Delete", edit},
        {LNShortcutTypeSelectAll, "Select All", edit, false, command(Qt::Key_A)},
        {LNShortcutTypeDeselectAll, "Deselect All", pane},
        {},
        {LNShortcutTypeSearch, "Search", pane},
    }, commands);

    QMenu *rows = addMenu(menuBar, "&Rows");
    // Entries without a route take the default and go to the main window's commands, those marked
    // pane to the focused pane. So Add New Row gets the action handleGlobalShortCut, while Move Up
    // gets handleShortCut and its type as tag.
    addCommands(rows, {
        {LNShortcutTypeAddNewRow, "Add New Row"},
        {LNShortcutTypeAddChildRow, "Add Child Row"},
        {LNShortcutTypeAddAuntRow, "Add Aunt Row"},
        {LNShortcutTypeGoToNewLine, "Go to New Line"},
        {LNShortcutTypeSplitRow, "Split Row"},
        {},
        {LNShortcutTypeBeginEndRowEditing, "Begin Row Editing", pane},
        {LNShortcutTypeEditNote, "Add Note"},
        {},
        {LNShortcutTypeMoveUp, "Move Up", pane},
        {LNShortcutTypeMoveDown, "Move Down", pane},
        {LNShortcutTypeIncreaseIndent, "Increase Indent", pane},
        {LNShortcutTypeDecreaseIndent, "Decrease Indent", pane},
        {},
        {LNShortcutTypeCheckUncheckSelectedRows, "Check Selected Rows"},
        {LNShortcutTypeCheckUncheckAllRows, "Check All Rows"},
        {},
        {LNShortcutTypeExpandGroup, "Expand Group", pane},
        {LNShortcutTypeCollapseGroup, "Collapse Group", pane},
        {LNShortcutTypeExpandAll, "Expand All", pane},
        {LNShortcutTypeCollapseAll, "Collapse All", pane},
    }, commands);

    // The mnemonic is O, since F already opens File.
    QMenu *format = addMenu(menuBar, "F&ormat");
    addCommands(format, {
        {LNShortcutTypeBold, "Bold", global, true},
        {LNShortcutTypeItalic, "Italic", global, true},
        {LNShortcutTypeUnderline, "Underline", global, true},
        {LNShortcutTypeStrikethrough, "Strikethrough", global, true},
        {LNShortcutTypeClearStyle, "Clear Style"},
        {},
    }, commands);
    // The value menus hang from items of their own commands; the sizes go above the size steps,
    // which are the menu's last three items.
    auto addValueMenu = [format, commands](LNShortcutType type, const char *title) {
        // Format must be the parent for two reasons: setMenu does not take ownership, and
        // windowOfMenu needs the chain to find the main window for the size steps.
        auto *menu = new QMenu(QCoreApplication::translate("LNMainMenu", title), format);
        ShortcutMenuItem *holder = addCommand(format, {type, title}, commands);
        holder->setMenu(menu);
        return menu;
    };
    mainMenu->m_numberingMenu = addValueMenu(LNShortcutTypeMultipleNumberingStyle, "Numbering Style");
    mainMenu->m_textSizeMenu = addValueMenu(LNShortcutTypeFontSize, "Text Size");
    mainMenu->m_textColorMenu = addValueMenu(LNShortcutTypeTextColor, "Text Color");
    // This separator and the two steps are the three items that the sizes go above, so adding an
    // item after them, or taking one out, upsets that count.
    mainMenu->m_textSizeMenu->addSeparator();
    addCommands(mainMenu->m_textSizeMenu, {
        {LNShortcutTypeIncreaseFontSize, "Increase Font Size"},
        {LNShortcutTypeDecreaseFontSize, "Decrease Font Size"},
    }, commands);

    QMenu *view = addMenu(menuBar, "&View");
    mainMenu->m_viewMenu = view;
    // Full Screen is the one entry with a route of its own, and its F11 is built directly because
    // command() would add Ctrl.
    addCommands(view, {
        {LNShortcutTypeShowHideOutlineManager, "Hide Outline Manager"},
        {LNShortcutTypeSwitchFocus, "Switch Focus between Manager and Editor", pane},
        {},
        {LNShortcutTypeShowHideCheckboxes, "Hide Checkboxes"},
        {LNShortcutTypeShowHideCheckedRows, "Hide Checked Rows"},
        {LNShortcutTypeShowHideUncheckedRows, "Hide Unchecked Rows"},
        {},
        {LNShortcutTypeShowAllRows, "Show All Rows", global, true},
        {LNShortcutTypeShowOnlyCheckedRows, "Show Only Checked Rows", global, true},
        {LNShortcutTypeShowOnlyUncheckedRows, "Show Only Unchecked Rows", global, true},
        {},
        {LNShortcutTypeAdjustRowHeights, "Adjust Row Heights to Fit Text", global, true},
        {LNShortcutTypeShowNotesOnlyForSelectedRow, "Show Notes Only for Selected Row", global, true},
        {},
        {LNShortcutTypeBack, "Back"},
        {LNShortcutTypeForward, "Forward"},
        {},
        {LNShortcutTypeFullScreen, "Full Screen", Route::FullScreen, false, QKeyCombination(Qt::Key_F11)},
    }, commands);

    QMenu *help = addMenu(menuBar, "&Help");
    mainMenu->m_helpMenuItem = help->addAction(QCoreApplication::translate("LNMainMenu", "Help"));
    mainMenu->m_aboutMenuItem = help->addAction(QCoreApplication::translate("LNMainMenu", "About"));
    mainMenu->m_aboutMenuItem->setMenuRole(QAction::AboutRole);

    if (commands) {
        // The commands get the menu before they are asked to fill its value menus, and both calls
        // come after the building above, because the pointers to those menus are null until then.
        commands->setMainMenu(mainMenu);
        commands->configureMultipleMenus();
    }
    KSCommandDispatcher::instance().setMainMenu(menuBar);
    return mainMenu;
}
