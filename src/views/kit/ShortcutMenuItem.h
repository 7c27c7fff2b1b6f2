// A menu item that runs a command of the command table. It carries the command's identifier
// (`itemIdentifier`, which names the command in the user defaults and the preferences) and one
// handler: `triggered` is connected to it by whoever carries the command out (the main window's
// commands, the focused pane through LNBaseOutlineView::paneCommands, the window for Full Screen),
// and its validator says whether the item is enabled now. An item without a handler is disabled.
//
// Its key sequence is shown in the menu but never fired by Qt (widget shortcut context): keys
// reach commands through KSCommandDispatcher, which validates the item first; a click on the item
// runs its handler directly. Either way the command runs as one user command (one undo group).
#pragma once

#include <QAction>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>

class ShortcutMenuItem : public QAction
{
    Q_OBJECT
public:
    using Handler = std::function<void(ShortcutMenuItem *item)>;
    using Validator = std::function<bool(ShortcutMenuItem *item)>;

    explicit ShortcutMenuItem(QObject *parent = nullptr);
    ShortcutMenuItem(const QString &title, const QString &itemIdentifier, QObject *parent = nullptr);

    QString itemIdentifier() const { return m_itemIdentifier; }
    void setItemIdentifier(const QString &identifier) { m_itemIdentifier = identifier; }

    // The name of the handler that carries the item's command out ("handleGlobalShortCut",
    // "runCommand", ...), as the menu that connects it says; what the searches by action compare
    // (MenuItemShortcut::menuItemForAction). Empty for an item connected by no menu.
    QString actionName() const { return m_actionName; }
    void setActionName(const QString &name) { m_actionName = name; }

    // Items that pick a value (numbering style, font size, text colour) carry the value plus 100.
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // From now on `triggered` runs `handler` (as one user command) in place of the handler
    // before, and `validator` decides the enabled state (an item without one is enabled). Both
    // go with `receiver`; the item is then disabled.
    void setHandler(QObject *receiver, Handler handler, Validator validator = {});
    void clearHandler();
    bool hasHandler() const { return m_receiver != nullptr; }
    // Sets the enabled state to the validator's answer (false without a handler), and answers it.
    bool validate();

    // The first item of `menu` (a QMenuBar or QMenu) that `matches`, depth first: an item with a
    // submenu is searched into and not compared itself. With shownOnly, hidden items and hidden
    // submenus are passed over. nullptr when none matches.
    static ShortcutMenuItem *firstInMenu(const QWidget *menu, const std::function<bool(ShortcutMenuItem *)> &matches,
                                         bool shownOnly = false);

private:
    QString m_itemIdentifier;
    QString m_actionName;
    int m_tag = 0;
    QPointer<QObject> m_receiver;
    Validator m_validator;
    QMetaObject::Connection m_connection;
};
