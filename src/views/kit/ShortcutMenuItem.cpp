#include "ShortcutMenuItem.h"

#include "views/kit/KSCommandDispatcher.h"

#include <QMenu>

ShortcutMenuItem::ShortcutMenuItem(QObject *parent)
    : QAction(parent)
{
    setShortcutContext(Qt::WidgetShortcut);
    connect(this, &QAction::triggered, this, [this] { KSCommandDispatcher::instance().performMenuItem(this); });
}

ShortcutMenuItem::ShortcutMenuItem(const QString &title, const QString &itemIdentifier,
                                   const QByteArray &responderMethod, QObject *parent)
    : ShortcutMenuItem(parent)
{
    setText(title);
    m_itemIdentifier = itemIdentifier;
    m_responderMethod = responderMethod;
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
