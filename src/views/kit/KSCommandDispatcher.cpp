#include "KSCommandDispatcher.h"

#include "views/kit/KSMenuFirstWidget.h"
#include "views/kit/ShortcutMenuItem.h"

#include <QActionEvent>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QMenu>
#include <QTimer>
#include <QtDebug>

#include <algorithm>

namespace {

bool isRecordingShortcut(const QWidget *focus)
{
    for (const QWidget *widget = focus; widget; widget = widget->parentWidget()) {
        if (qobject_cast<const QKeySequenceEdit *>(widget))
            return true;
    }
    return false;
}

// Function keys type nothing, so a command on one (F6 switches panes) works from a field too.
bool isFunctionKey(int key)
{
    return key >= Qt::Key_F1 && key <= Qt::Key_F35;
}

// The object a key goes to first: the focus widget, or the active window when nothing has the
// focus. Qt hands the same override on to the parents while nobody accepts it; only this first
// delivery counts.
bool isKeyTarget(const QObject *watched)
{
    if (const QWidget *focus = QApplication::focusWidget())
        return watched == focus;
    return watched->isWidgetType() && static_cast<const QWidget *>(watched)->isWindow();
}

}  // namespace

KSCommandDispatcher &KSCommandDispatcher::instance()
{
    static QPointer<KSCommandDispatcher> s_instance;
    if (!s_instance)
        s_instance = new KSCommandDispatcher(QCoreApplication::instance());
    return *s_instance;
}

KSCommandDispatcher::KSCommandDispatcher(QObject *parent)
    : QObject(parent)
{
    if (parent)
        parent->installEventFilter(this);
    else
        qWarning("KSCommandDispatcher: no application object; keys will not reach commands");
    if (qobject_cast<QApplication *>(parent))
        connect(qApp, &QApplication::focusChanged, this, &KSCommandDispatcher::focusChanged);
}

void KSCommandDispatcher::focusChanged(QWidget *, QWidget *now)
{
    if (!now || !m_mainMenu || now == m_mainMenu || now->window() != m_mainMenu->window())
        return;
    m_focusBeforeMenu = now;
}

QWidget *KSCommandDispatcher::focusForCommands(QWidget *focus)
{
    const KSCommandDispatcher &dispatcher = instance();
    // A menu that is open holds the focus while the user moves through it with the keys.
    if (focus && (focus == dispatcher.m_mainMenu || qobject_cast<QMenu *>(focus)))
        return dispatcher.m_focusBeforeMenu;
    return focus;
}

QWidget *KSCommandDispatcher::focusForCommands()
{
    return focusForCommands(QApplication::focusWidget());
}

void KSCommandDispatcher::menuWillHide()
{
    // A menu closed with Esc hands the focus to the bar (its keyboard navigation) once it has gone.
    QTimer::singleShot(0, this, &KSCommandDispatcher::returnFocusFromMenuBar);
}

void KSCommandDispatcher::returnFocusFromMenuBar()
{
    if (!m_mainMenu || !m_mainMenu->hasFocus() || QApplication::activePopupWidget())
        return;
    // A title whose editing ended meanwhile takes no focus: its outline does.
    QWidget *target = m_focusBeforeMenu;
    while (target && (target->focusPolicy() == Qt::NoFocus || !target->isVisible() || !target->isEnabled()))
        target = target->parentWidget();
    if (target && !target->isWindow())
        target->setFocus(Qt::PopupFocusReason);
    else
        m_mainMenu->clearFocus();
}

void KSCommandDispatcher::setMainMenu(QWidget *menu)
{
    if (m_mainMenu)
        m_mainMenu->removeEventFilter(this);
    m_mainMenu = menu;
    if (!menu)
        return;
    menu->installEventFilter(this);  // to watch menus added later
    if (auto *asMenu = qobject_cast<QMenu *>(menu)) {
        validateItemsWhenShown(asMenu);
        return;
    }
    for (QAction *action : menu->actions()) {
        if (QMenu *submenu = action->menu())
            validateItemsWhenShown(submenu);
    }
}

bool KSCommandDispatcher::validateMenuItem(ShortcutMenuItem *item)
{
    return item && item->validate();
}

bool KSCommandDispatcher::performMenuItem(ShortcutMenuItem *item)
{
    emit commandsAboutToAct();
    if (!validateMenuItem(item))
        return false;
    item->trigger();  // its handler runs as one user command
    return true;
}

ShortcutMenuItem *KSCommandDispatcher::menuItemForKeyCombo(KSKeyCombo combo) const
{
    return ShortcutMenuItem::firstInMenu(
        m_mainMenu,
        [combo](ShortcutMenuItem *item) {
            const QList<QKeySequence> shortcuts = item->shortcuts();
            return std::any_of(shortcuts.cbegin(), shortcuts.cend(), [combo](const QKeySequence &shortcut) {
                return !shortcut.isEmpty() && KSKeyCombo::fromKeyCombination(shortcut[0]) == combo;
            });
        },
        true);
}

void KSCommandDispatcher::validateItemsWhenShown(QMenu *menu)
{
    if (!menu)
        return;
    connect(menu, &QMenu::aboutToShow, this, &KSCommandDispatcher::validateShownMenu, Qt::UniqueConnection);
    connect(menu, &QMenu::aboutToHide, this, &KSCommandDispatcher::menuWillHide, Qt::UniqueConnection);
    for (QAction *action : menu->actions()) {
        if (QMenu *submenu = action->menu())
            validateItemsWhenShown(submenu);
    }
}

void KSCommandDispatcher::validateShownMenu()
{
    auto *menu = qobject_cast<QMenu *>(sender());
    if (!menu)
        return;
    emit commandsAboutToAct();
    for (QAction *action : menu->actions()) {
        if (QMenu *submenu = action->menu())
            validateItemsWhenShown(submenu);  // built since the menu was first watched
        else if (auto *item = qobject_cast<ShortcutMenuItem *>(action))
            validateMenuItem(item);
    }
}

bool KSCommandDispatcher::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        return isKeyTarget(watched) && runKeyCommand(static_cast<QKeyEvent *>(event));
    case QEvent::KeyPress:
        if (m_consumedKey) {
            const QKeyCombination consumed = *std::exchange(m_consumedKey, std::nullopt);
            return static_cast<QKeyEvent *>(event)->keyCombination() == consumed;
        }
        return false;
    case QEvent::ActionAdded:
        if (watched == m_mainMenu) {
            if (QMenu *submenu = static_cast<QActionEvent *>(event)->action()->menu())
                validateItemsWhenShown(submenu);
        }
        return false;
    default:
        return false;
    }
}

bool KSCommandDispatcher::runKeyCommand(QKeyEvent *event)
{
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return false;
    QWidget *focus = QApplication::focusWidget();
    if (isRecordingShortcut(focus))
        return false;
    const KSKeyCombo combo = KSKeyCombo::fromKeyCombination(event->keyCombination());
    if (combo == KSKeyCombo::none())
        return false;
    if (const auto *menuFirst = dynamic_cast<const KSMenuFirstWidget *>(focus)) {
        if (menuFirst->enableKeyCode().contains(combo.code))
            return false;
    } else if (!(combo.flags & KSKeyCombo::Command) && !isFunctionKey(event->key())) {
        return false;
    }
    ShortcutMenuItem *item = menuItemForKeyCombo(combo);
    if (!item || !performMenuItem(item))
        return false;
    // Accepting the override keeps Qt's own shortcuts out; the key press that follows at once is
    // consumed here, so the widget never sees the key.
    event->accept();
    m_consumedKey = event->keyCombination();
    QTimer::singleShot(0, this, [this] { m_consumedKey.reset(); });
    return true;
}
