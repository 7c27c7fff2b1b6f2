/*
 * Points a set of shared menu items at whichever object is current. Each entry keeps its handler
 * and validator, and setCurrent binds them all to the new object before it emits currentChanged,
 * so listeners find the items already switched.
 */
#include "CommandMultiplexer.h"

#include <algorithm>

CommandMultiplexer::CommandMultiplexer(QObject *parent)
    : QObject(parent)
{
}

void CommandMultiplexer::addItem(ShortcutMenuItem *item, Handler handler, Validator validator)
{
    if (!item)
        return;
    // Adding an item again replaces its entry, so it never has two handlers; entries whose item
    // has become null are dropped in the same pass.
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [item](const Entry &entry) { return !entry.item || entry.item == item; }),
                    m_entries.end());
    m_entries.append({item, std::move(handler), std::move(validator)});
    connectEntry(m_entries.constLast());
}

void CommandMultiplexer::setCurrent(QObject *current)
{
    if (m_current == current)
        return;
    m_current = current;
    for (const Entry &entry : std::as_const(m_entries))
        connectEntry(entry);
    emit currentChanged(current);
}

void CommandMultiplexer::connectEntry(const Entry &entry)
{
    if (!entry.item)
        return;
    QObject *current = m_current;
    if (!current) {
        // With no current object the item loses its handler, but its entry stays for the next
        // setCurrent.
        entry.item->clearHandler();
        return;
    }
    entry.item->setHandler(
        current, [current, handler = entry.handler](ShortcutMenuItem *item) { handler(current, item); },
        [current, validator = entry.validator](ShortcutMenuItem *item) {
            // An entry without a validator counts as valid whenever there is a current object.
            return !validator || validator(current, item);
        });
}
