/*
 * Queues notifications in arrival order, each entry keeping its item alive through a shared
 * pointer, until a replay strips the wills, merges neighbours with equal IDs and passes on only
 * dids.
 */
#include "KSTreeItemWithTitle_EventsNotifierDelegate.h"

#include "KSTreeItem.h"

int KSTreeItemEvent::compare(const KSTreeItemEvent &other) const
{
    if (const int byID = QString::compare(item->ID(), other.item->ID()))
        return byID < 0 ? -1 : 1;
    return eventType == other.eventType ? 0 : (eventType > other.eventType ? -1 : 1);
}

void KSTreeItemWithTitle_EventsNotifierDelegate::notifierItemWillEvent(const std::shared_ptr<KSTreeItem> &item,
                                                                               int event)
{
    m_trackingItemsEvents.append({item, event, true});
}

void KSTreeItemWithTitle_EventsNotifierDelegate::notifierItemDidEvent(const std::shared_ptr<KSTreeItem> &item,
                                                                              int event)
{
    m_trackingItemsEvents.append({item, event, false});
}

void KSTreeItemWithTitle_EventsNotifierDelegate::sendEventsToRealDelegate(
    KSTreeItemWithTitle_EventsNotifierDelegateProtocol *delegate)
{
    if (m_trackingItemsEvents.isEmpty())
        return;
    // Wills go first: a will 5 and a did 5 about one item would otherwise merge into 7 instead of
    // staying 5.
    removeWillEvents();
    removeDuplicateItems();
    // Emptied before delivery, so notifications recorded during the calls wait for the next
    // replay; without a delegate the events are dropped.
    const QList<KSTreeItemEvent> events = std::exchange(m_trackingItemsEvents, {});
    if (!delegate)
        return;
    for (const KSTreeItemEvent &event : events)
        delegate->notifierItemDidEvent(event.item, event.eventType);
}

void KSTreeItemWithTitle_EventsNotifierDelegate::removeWillEvents()
{
    m_trackingItemsEvents.removeIf([](const KSTreeItemEvent &event) { return event.isWill; });
}

void KSTreeItemWithTitle_EventsNotifierDelegate::removeDuplicateItems()
{
    QList<KSTreeItemEvent> merged;
    QString previousID;
    for (const KSTreeItemEvent &event : std::as_const(m_trackingItemsEvents)) {
        const QString id = event.item ? event.item->ID() : QString();
        // Only neighbours merge: 3 and 5 on A, then 3 on B, become 7 on A and 3 on B, while A, B,
        // A stays three entries.
        if (!merged.isEmpty() && id == previousID)
            merged.last().eventType = KSTreeItemNotifierEventTypeMerged;
        else
            merged << event;
        previousID = id;
    }
    m_trackingItemsEvents = merged;
}
