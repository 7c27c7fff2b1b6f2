/*
 * Turns a menu action's shortcut into a key, modifier flags or tool tip text, and finds main-menu
 * items by their action name. The action's first sequence is the one read, so an alternate key
 * appears when the command has no shortcut of its own.
 */
#include "MenuItemShortcut.h"

#include "views/kit/KSCommandDispatcher.h"
#include "views/kit/KSKeyCombo.h"
#include "views/kit/ShortcutMenuItem.h"

#include <QAction>

namespace {

KSKeyCombo comboOf(const QAction *item)
{
    const QKeySequence shortcut = item->shortcut();
    return shortcut.isEmpty() ? KSKeyCombo::none() : KSKeyCombo::fromKeyCombination(shortcut[0]);
}

// The title as shown: "&&" is a literal "&", a single "&" marks the mnemonic.
QString plainTitle(const QString &text)
{
    QString title;
    title.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // In "Cut && Paste" the first & is skipped and the second copied, giving "Cut & Paste";
        // "&Open" gives "Open". An & at the very end has nothing after it and is copied.
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        title.append(text.at(i));
    }
    return title;
}

}  // namespace

QString MenuItemShortcut::keyEquivalent(const QAction *item)
{
    return KSKeyCombo::keyEquivalentForCode(comboOf(item).code);
}

quint64 MenuItemShortcut::keyEquivalentModifierMask(const QAction *item)
{
    return comboOf(item).flags;
}

QString MenuItemShortcut::shortcutString(const QAction *item)
{
    return item->shortcut().toString(QKeySequence::NativeText);
}

QString MenuItemShortcut::toolTipText(const QAction *item)
{
    const QString title = plainTitle(item->text());
    const QString shortcut = shortcutString(item);
    // Sync on Ctrl+S gives "Sync (Ctrl+S)". One arg call fills both places, so a "%2" inside the
    // title is not replaced.
    return shortcut.isEmpty() ? title : QStringLiteral("%1 (%2)").arg(title, shortcut);
}

ShortcutMenuItem *MenuItemShortcut::menuItemForAction(const QString &action)
{
    return menuItemForActionString(action, KSCommandDispatcher::instance().mainMenu());
}

ShortcutMenuItem *MenuItemShortcut::menuItemForActionString(const QString &action, const QWidget *menu)
{
    if (action.isEmpty())
        return nullptr;
    return ShortcutMenuItem::firstInMenu(menu, [&action](ShortcutMenuItem *item) { return item->actionName() == action; });
}

QString MenuItemShortcut::toolTipTextForAction(const QString &action)
{
    const ShortcutMenuItem *item = menuItemForAction(action);
    return item ? toolTipText(item) : QString();
}
