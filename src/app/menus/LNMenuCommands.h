// The main menu's commands: what each command does and when its item is enabled, titled,
// checked or shown, the platform's edit actions, and the three value menus (numbering style,
// text size, text colour).
//
// The main window controller owns it and is its host (LNCommandsHost); the main menu connects the
// window's command items to handleGlobalShortCut and the edit items to handleEditAction, each
// validated by validateMenuItem. The edit actions (copy, cut, paste, delete, select all, undo,
// redo) go to the focused text field or text view when there is one, with that widget's own undo
// stack, else to the focused pane's outline controller (the editor's unless the manager pane has
// the focus); delete deletes rows only in a pane that holds the focus.
//
// Main thread only.
#pragma once

#include "views/kit/LNShortcutType.h"

#include <QObject>
#include <QPointer>

class KSOutlineViewController;
class LNBaseOutlineView;
class LNCommandsHost;
class LNMainMenu;
class LNToolBar;
class QAction;
class QMenu;
class ShortcutMenuItem;

class LNMenuCommands : public QObject
{
    Q_OBJECT
public:
    // The host is not owned and outlives this object.
    explicit LNMenuCommands(LNCommandsHost *host, QObject *parent = nullptr);
    ~LNMenuCommands() override;

    LNCommandsHost *host() const { return m_host; }

    // The toolbar whose font-style popover each command closes first; set by the toolbar.
    LNToolBar *toolBar() const;
    void setToolBar(LNToolBar *toolBar);
    // The main menu whose value menus configureMultipleMenus builds; set by the menu.
    LNMainMenu *mainMenu() const;
    void setMainMenu(LNMainMenu *menu);

    // Carries out the command of the item's identifier; the font-style popover closes first.
    void handleGlobalShortCut(ShortcutMenuItem *item);
    // The edit actions by the item's command (copy, paste, cut, delete, select all, undo, redo).
    void handleEditAction(ShortcutMenuItem *item);
    // Enabled state of a ShortcutMenuItem (any other item is enabled); may also retitle, check,
    // hide or show it.
    bool validateMenuItem(QAction *item);
    // The main menu's item of the command, validated by what would carry it out now; disabled
    // when nothing does, null when the menu has no such item.
    ShortcutMenuItem *menuItemForShortcutType(LNShortcutType type);

    // Removes the style bits from the selected rows when they already share any of them, else
    // sets them.
    void switchFontStyle(quint64 bits);
    bool isFontStyleWithTypeEnabled(quint64 bits) const;

    // Builds the items of the main menu's value menus: the numbering styles, the text colours,
    // and the sizes above the last three items of the text-size menu. Nothing before there is a
    // main menu.
    void configureMultipleMenus();

    // The platform's edit actions.
    void copy();
    void cut();
    void paste();
    // The selected text, or the character after the caret, in a focused text input; else the
    // selected rows of the focused pane, as the pane's own Delete does.
    void deleteSelection(ShortcutMenuItem *item);
    void selectAll();
    void undo();
    void redo();

private:
    // Where the edit actions go without a focused text input: the list of documents while the
    // manager pane has the focus (its own undo history; cut and paste move documents and
    // folders), the editor's outline otherwise.
    KSOutlineViewController *editTarget() const;
    // The pane that holds the focus; none while neither does.
    LNBaseOutlineView *focusedPane() const;
    // An item of a value menu, run by handleGlobalShortCut.
    ShortcutMenuItem *makeValueItem(LNShortcutType command, const QString &title, int value, QObject *parent);
    bool validateCommand(ShortcutMenuItem *item, LNShortcutType type);
    void changeFontSizeBy(qint64 step);

    LNCommandsHost *m_host;  // Not owned.
    QPointer<LNToolBar> m_toolBar;
    QPointer<LNMainMenu> m_mainMenu;
};
