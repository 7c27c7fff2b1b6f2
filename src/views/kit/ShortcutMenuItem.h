// A menu item that runs a command of the command table. It carries the command's identifier
// (`itemIdentifier`, which names the command in the user defaults and the preferences) and the
// name of the responder method that carries the command out ("handleGlobalShortCut" for the main
// window's commands, "handleShortCut" for a pane's row commands, "copy" for the edit actions).
//
// Its key sequence is shown in the menu but never fired by Qt (widget shortcut context): keys
// reach commands through KSCommandDispatcher, which validates the item first, and a click on the
// item takes the same path.
#pragma once

#include <QAction>
#include <QByteArray>
#include <QString>

#include <functional>

class ShortcutMenuItem : public QAction
{
    Q_OBJECT
public:
    explicit ShortcutMenuItem(QObject *parent = nullptr);
    ShortcutMenuItem(const QString &title, const QString &itemIdentifier, const QByteArray &responderMethod,
                     QObject *parent = nullptr);

    QString itemIdentifier() const { return m_itemIdentifier; }
    void setItemIdentifier(const QString &identifier) { m_itemIdentifier = identifier; }

    QByteArray responderMethod() const { return m_responderMethod; }
    void setResponderMethod(const QByteArray &method) { m_responderMethod = method; }

    // Items that pick a value (numbering style, font size, text colour) carry the value plus 100.
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // The first item of `menu` (a QMenuBar or QMenu) that `matches`, depth first: an item with a
    // submenu is searched into and not compared itself. With shownOnly, hidden items and hidden
    // submenus are passed over. nullptr when none matches.
    static ShortcutMenuItem *firstInMenu(const QWidget *menu, const std::function<bool(ShortcutMenuItem *)> &matches,
                                         bool shownOnly = false);

private:
    QString m_itemIdentifier;
    QByteArray m_responderMethod;
    int m_tag = 0;
};
