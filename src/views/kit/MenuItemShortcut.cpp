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

QString MenuItemShortcut::shortcutStringForKeyEquivalent(quint64 modifierMask, const QString &keyEquivalent)
{
    QString text;
    if (modifierMask & KSKeyCombo::Command)
        text += QStringLiteral("Cmd+");
    if (modifierMask & KSKeyCombo::Control)
        text += QStringLiteral("Ctrl+");
    if ((modifierMask & KSKeyCombo::Shift) || keyEquivalent != keyEquivalent.toLower())
        text += QStringLiteral("Shift+");
    if (modifierMask & KSKeyCombo::Option)
        text += QStringLiteral("Alt+");
    if (keyEquivalent.isEmpty())
        return text;
    const QChar first = keyEquivalent.at(0);
    if (first == QLatin1Char(' '))
        return text + QStringLiteral("Space");
    if (first == QLatin1Char('\r'))
        return text + QStringLiteral("Enter");
    if (first == QLatin1Char('\b'))
        return text + QStringLiteral("Delete");
    // Arrows, Tab, Escape and function keys have no character worth showing; they go by name.
    const QString name = KSKeyCombo::keyNameForKeyEquivalent(QString(first));
    if (!name.isEmpty())
        return text + name;
    return text + keyEquivalent.at(0).toUpper() + keyEquivalent.mid(1).toLower();
}

QString MenuItemShortcut::shortcutString(const QAction *item)
{
    const KSKeyCombo combo = comboOf(item);
    return shortcutStringForKeyEquivalent(combo.flags, KSKeyCombo::keyEquivalentForCode(combo.code));
}

QString MenuItemShortcut::toolTipText(const QAction *item)
{
    const QString title = plainTitle(item->text());
    const QString shortcut = shortcutString(item);
    return shortcut.isEmpty() ? title : QStringLiteral("%1 (%2)").arg(title, shortcut);
}

ShortcutMenuItem *MenuItemShortcut::menuItemForAction(const char *responderMethod)
{
    return menuItemForActionStringInMenu(QString::fromLatin1(responderMethod),
                                         KSCommandDispatcher::instance().mainMenu());
}

ShortcutMenuItem *MenuItemShortcut::menuItemForActionStringInMenu(const QString &responderMethod, const QWidget *menu)
{
    if (responderMethod.isEmpty())
        return nullptr;
    const QByteArray method = responderMethod.toLatin1();
    return ShortcutMenuItem::firstInMenu(menu,
                                         [&](ShortcutMenuItem *item) { return item->responderMethod() == method; });
}

QString MenuItemShortcut::toolTipTextForAction(const char *responderMethod)
{
    const ShortcutMenuItem *item = menuItemForAction(responderMethod);
    return item ? toolTipText(item) : QString();
}
