// Records the titled notifications it receives and replays them later, merged: every run of
// consecutive notifications about one item becomes one (code 7 when the run held several).
#pragma once

#include "KSTreeItemWithTitle_EventsNotifierDelegateProtocol.h"

#include <QList>

// One recorded notification.
struct KSTreeItemEvent
{
    std::shared_ptr<KSTreeItem> item;
    int eventType = 0;
    bool isWill = false;

    // By the items' IDs as text, then by code from the higher to the lower: negative, 0 or positive.
    int compare(const KSTreeItemEvent &other) const;
};

class KSTreeItemWithTitle_EventsNotifierDelegate : public KSTreeItemWithTitle_EventsNotifierDelegateProtocol
{
public:
    void notifierItemWillEvent(const std::shared_ptr<KSTreeItem> &item, int event) override;
    void notifierItemDidEvent(const std::shared_ptr<KSTreeItem> &item, int event) override;

    // Delivers the merged did-notifications to delegate and empties the list.
    void sendEventsToRealDelegate(KSTreeItemWithTitle_EventsNotifierDelegateProtocol *delegate);
    void removeWillEvents();
    void removeDuplicateItems();

    const QList<KSTreeItemEvent> &trackingItemsEventsArray() const { return m_trackingItemsEvents; }
    void setTrackingItemsEventsArray(const QList<KSTreeItemEvent> &events) { m_trackingItemsEvents = events; }

private:
    QList<KSTreeItemEvent> m_trackingItemsEvents;
};
