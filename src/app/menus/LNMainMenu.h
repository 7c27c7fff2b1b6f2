// The program's main menu, built in code: one ShortcutMenuItem per command of the command table,
// each connected to what carries it out, plus the program's own items (about, minimize, quit,
// help) that the application wires up.
//
// The main window's commands go to the main window controller's commands (LNMenuCommands::
// handleGlobalShortCut), copy, cut, paste, delete, select all, undo and redo to its edit actions
// (handleEditAction: a focused text input first, else the outline or, for delete, the focused
// pane), a pane's row commands, expand and
// collapse included, to the focused pane (LNBaseOutlineView::paneCommands), and Full Screen to
// the window.
//
// Building registers the menu bar as the dispatcher's main menu and has the main window
// controller's commands build the three value menus.
#pragma once

#include "views/kit/ShortcutMenuItem.h"

#include <QObject>
#include <QPointer>

class LNMenuCommands;
class QAction;
class QMenu;
class QMenuBar;

class LNMainMenu : public QObject
{
    Q_OBJECT
public:
    // Fills the empty menu bar; owned by it. The main window controller's `commands` take it as
    // their main menu and build its value menus.
    static LNMainMenu *build(QMenuBar *menuBar, LNMenuCommands *commands);

    QMenuBar *menuBar() const;

    // The View menu; the toolbar puts its two items at its top.
    QMenu *viewMenu() const { return m_viewMenu; }
    // The value submenus; their items are the commands' own.
    QMenu *numberingMenu() const { return m_numberingMenu; }
    QMenu *textSizeMenu() const { return m_textSizeMenu; }
    QMenu *textColorMenu() const { return m_textColorMenu; }

    // "Send By Email": the window gives it the submenu of sharing services.
    ShortcutMenuItem *sendByEmailMenuItem() const { return m_sendByEmailMenuItem; }
    // The program's items, without a command: the application connects them.
    QAction *aboutMenuItem() const { return m_aboutMenuItem; }
    QAction *minimizeMenuItem() const { return m_minimizeMenuItem; }
    QAction *quitMenuItem() const { return m_quitMenuItem; }
    QAction *helpMenuItem() const { return m_helpMenuItem; }

private:
    explicit LNMainMenu(QMenuBar *menuBar);

    QPointer<QMenu> m_viewMenu;
    QPointer<QMenu> m_numberingMenu;
    QPointer<QMenu> m_textSizeMenu;
    QPointer<QMenu> m_textColorMenu;
    QPointer<ShortcutMenuItem> m_sendByEmailMenuItem;
    QPointer<QAction> m_aboutMenuItem;
    QPointer<QAction> m_minimizeMenuItem;
    QPointer<QAction> m_quitMenuItem;
    QPointer<QAction> m_helpMenuItem;
};
