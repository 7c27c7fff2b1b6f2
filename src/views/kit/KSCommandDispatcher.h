// The one way from a key or a menu click to a command.
//
// An application event filter sees each key as QEvent::ShortcutOverride before any widget does:
//   1. Keys of a shortcut recorder, of an open menu or of a modal dialog stay there. A focused
//      KSMenuFirstWidget keeps the keys of its enableKeyCode; any other focus widget offers only
//      combinations with Command (Ctrl) and function keys, so typing in a field or dialog is
//      never taken.
//   2. Otherwise the first shown ShortcutMenuItem of the main menu, depth first, one of whose
//      shortcuts is the key is validated on the spot (ShortcutMenuItem::validate).
//   3. Enabled, the item is triggered: its handler runs as one user command (one undo step on
//      every undo manager it touches, across any modal dialog it opens) and the key is consumed.
//      Disabled, or no item: the widget gets the key, so Right still moves the caret while a
//      title is edited.
// A click on an item runs its handler directly; menus of the main menu validate their items when
// they are about to show.
//
// Qt's menu bar takes the focus for its keyboard navigation: on Alt, when a menu is opened from the
// keyboard (Alt+E) and when a menu is closed with Esc; an open menu takes it once the keys move
// through it. Commands look past both (focusForCommands): they act on, and validate for, the
// widget that had the focus before, so that a menu shows the same items however it was opened,
// and keeps them while it is open. A menu closed with Esc gives the focus back to that widget, as
// on the rest of the desktop.
//
// Main thread only.
#pragma once

#include "views/kit/KSKeyCombo.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class QKeyEvent;
class QMenu;
class ShortcutMenuItem;

class KSCommandDispatcher : public QObject
{
    Q_OBJECT
public:
    // Made on first use, with its filter on the application; goes with the application object.
    static KSCommandDispatcher &instance();

    // The application's main menu (a QMenuBar, or a QMenu); not owned.
    void setMainMenu(QWidget *menu);
    QWidget *mainMenu() const { return m_mainMenu; }

    // Sets the item's enabled state to its handler's answer, and answers it.
    bool validateMenuItem(ShortcutMenuItem *item);
    // Validates the item and, when enabled, triggers it (its handler runs as one user command);
    // true when it ran.
    bool performMenuItem(ShortcutMenuItem *item);

    // The first shown ShortcutMenuItem of the main menu, depth first, one of whose shortcuts is
    // `combo`.
    ShortcutMenuItem *menuItemForKeyCombo(KSKeyCombo combo) const;

    // Has the menu, and the menus within it, validate their items whenever they are about to show
    // (the main menu's own are watched from setMainMenu on).
    void validateItemsWhenShown(QMenu *menu);

    // The widget commands act on for `focus`: `focus` itself, or, while the main menu's bar or an
    // open menu holds the focus for its keyboard navigation, the widget of the main window that
    // had it before (null when none had).
    static QWidget *focusForCommands(QWidget *focus);
    // The same for the application's focus widget.
    static QWidget *focusForCommands();

signals:
    // A ShortcutMenuItem's command has run (from a key, a click or trigger()); what shows the
    // state of commands follows it. The item may be gone by the time the signal is handled.
    void commandPerformed();
    // A menu of the main menu is about to show its items, or an item is about to run: what the
    // commands act on must be whole by then (rows still being taken in come in at once).
    void commandsAboutToAct();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit KSCommandDispatcher(QObject *parent);
    void validateShownMenu();
    bool runKeyCommand(QKeyEvent *event);
    void focusChanged(QWidget *old, QWidget *now);
    void menuWillHide();
    void returnFocusFromMenuBar();

    QPointer<QWidget> m_mainMenu;
    // The last focus widget of the main menu's window that was neither the menu bar nor a popup.
    QPointer<QWidget> m_focusBeforeMenu;
    // The key whose command has run: its key press, which follows at once, is consumed.
    std::optional<QKeyCombination> m_consumedKey;
};
