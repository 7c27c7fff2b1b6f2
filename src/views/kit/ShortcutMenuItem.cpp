/*
 * Runs a menu item's handler as one user command and works out whether the item is enabled.
 * setHandler ties handler and validator to a receiver, and validate turns their presence and
 * answer into the enabled state. Neither setHandler nor clearHandler updates that state, so
 * validate has to run after them.
 */
#include "ShortcutMenuItem.h"

#include "platform/KSUndoManager.h"
#include "views/kit/KSCommandDispatcher.h"

#include <QMenu>

ShortcutMenuItem::ShortcutMenuItem(QObject *parent)
    : QAction(parent)
{
    setShortcutContext(Qt::WidgetShortcut);
}

ShortcutMenuItem::ShortcutMenuItem(const QString &title, const QString &itemIdentifier, QObject *parent)
    : ShortcutMenuItem(parent)
{
    setText(title);
    m_itemIdentifier = itemIdentifier;
}

void ShortcutMenuItem::setHandler(QObject *receiver, Handler handler, Validator validator)
{
    clearHandler();
    if (!receiver || !handler)
        return;
    m_receiver = receiver;
    m_validator = std::move(validator);
    // With the receiver as context, Qt drops the connection when the receiver is destroyed, so the
    // handler never runs for a dead one.
    m_connection = connect(this, &QAction::triggered, receiver, [this, handler = std::move(handler)] {
        {
            // The inner block closes the command's scope before commandPerformed goes out, so its
            // listeners run outside the command.
            KSUndoManager::UserCommandScope command;
            handler(this);
        }
        emit KSCommandDispatcher::instance().commandPerformed();
    });
}

void ShortcutMenuItem::clearHandler()
{
    disconnect(m_connection);
    m_receiver = nullptr;
    m_validator = {};
}

bool ShortcutMenuItem::validate()
{
    // The QPointer is null once the receiver is destroyed, and the validator is then not called.
    const bool enabled = m_receiver && (!m_validator || m_validator(this));
    setEnabled(enabled);
    return enabled;
}

ShortcutMenuItem *ShortcutMenuItem::firstInMenu(const QWidget *menu,
                                                const std::function<bool(ShortcutMenuItem *)> &matches, bool shownOnly)
{
    if (!menu)
        return nullptr;
    for (QAction *action : menu->actions()) {
        if (shownOnly && !action->isVisible())
            continue;
        if (const QMenu *submenu = action->menu()) {
            if (ShortcutMenuItem *found = firstInMenu(submenu, matches, shownOnly))
                return found;
            continue;
        }
        auto *item = qobject_cast<ShortcutMenuItem *>(action);
        if (item && matches(item))
            return item;
    }
    return nullptr;
}
