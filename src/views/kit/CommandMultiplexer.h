// Connects menu items to whichever object is current, and connects them again when another one
// becomes current: the main menu's row commands go to the focused pane this way. Each item runs
// and validates through its handler on the current object; with none current, its items are
// disabled. Main thread only.
#pragma once

#include "views/kit/ShortcutMenuItem.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class CommandMultiplexer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(QObject *current, ShortcutMenuItem *item)>;
    using Validator = std::function<bool(QObject *current, ShortcutMenuItem *item)>;

    explicit CommandMultiplexer(QObject *parent = nullptr);

    // The item runs `handler` on the current object from now on, validated by `validator`.
    void addItem(ShortcutMenuItem *item, Handler handler, Validator validator);

    QObject *current() const { return m_current; }
    // Reconnects every item to `current` (none: they are disabled).
    void setCurrent(QObject *current);

signals:
    void currentChanged(QObject *current);

private:
    struct Entry
    {
        QPointer<ShortcutMenuItem> item;
        Handler handler;
        Validator validator;
    };
    void connectEntry(const Entry &entry);

    QPointer<QObject> m_current;
    QList<Entry> m_entries;
};
