/*
 * Hands each report to the typed method for its kind, and gives receivers that are not tree items
 * a link that expires with them. A relay that overrides treeEvent() bypasses the switch, so its
 * typed methods are not called from here.
 */
#include "KSTreeItemEventsNotifier.h"

KSTreeItemEventsNotifier::~KSTreeItemEventsNotifier() = default;

void KSTreeItemEventsNotifier::treeEvent(const KSTreeEvent &event)
{
    const KSTreeItemPtr &item = event.item();
    // Each case may read only what the factory of its kind filled in: PropertyWillChange has no
    // new value, and newValue() would dereference null there. A new kind needs its own case, or it
    // reaches no typed method.
    switch (event.kind()) {
    case KSTreeEvent::WillEventForItems:
        treeItemsWillEvent(item, event.type(), event.items());
        break;
    case KSTreeEvent::DidEventForItems:
        treeItemsDidEvent(item, event.type(), event.items());
        break;
    case KSTreeEvent::WillEvent:
        treeItemWillEvent(item, event.type());
        break;
    case KSTreeEvent::DidEvent:
        treeItemDidEvent(item, event.type());
        break;
    case KSTreeEvent::ActionFailed:
        treeItemActionFailed(item, event.error());
        break;
    case KSTreeEvent::IdWillUpdate:
        treeItemIdWillUpdate(item, event.oldID(), event.newID());
        break;
    case KSTreeEvent::IdDidUpdate:
        treeItemIdDidUpdate(item, event.oldID(), event.newID());
        break;
    case KSTreeEvent::PropertyWillChange:
        treeItemPropertyWillChange(item, event.key(), event.oldValue());
        break;
    case KSTreeEvent::PropertyDidChange:
        treeItemPropertyDidChange(item, event.key(), event.oldValue(), event.newValue());
        break;
    case KSTreeEvent::PropertyValuesDidChange:
        treeItemPropertiesDidChange(item, event.changes());
        break;
    case KSTreeEvent::HeldTreeWillChange:
        treeItemHeldTreeWillChange(item, event.key(), event.oldValue());
        break;
    case KSTreeEvent::HeldTreeDidChange:
        treeItemHeldTreeDidChange(item, event.key(), event.oldValue(), event.newValue());
        break;
    }
}

// Does nothing, so a receiver that answers true from implementsEventsWithParent() has to override
// this to see the event.
void KSTreeItemEventsNotifier::childItemWillEvent(const KSTreeItemPtr &, const KSTreeItemPtr &, unsigned)
{
}

void KSTreeItemEventsNotifier::childItemDidEvent(const KSTreeItemPtr &, const KSTreeItemPtr &, unsigned)
{
}

std::weak_ptr<KSTreeItemEventsNotifier> KSTreeItemEventsListener::notifierLink()
{
    // The member is the only lasting owner of the link, so destroying the listener expires the
    // weak pointers. Locking one does not prolong the listener's life, as the deleter is empty.
    if (!m_selfLink)
        m_selfLink = std::shared_ptr<KSTreeItemEventsNotifier>(this, [](KSTreeItemEventsNotifier *) {});
    return m_selfLink;
}
