#include "KSTreeItemEventsNotifier.h"

KSTreeItemEventsNotifier::~KSTreeItemEventsNotifier() = default;

void KSTreeItemEventsNotifier::treeEvent(const KSTreeEvent &event)
{
    const KSTreeItemPtr &item = event.item();
    switch (event.kind()) {
    case KSTreeEvent::WillEventForItems:
        treeItemWillEventForItemsArray(item, event.type(), event.items());
        break;
    case KSTreeEvent::DidEventForItems:
        treeItemDidEventForItemsArray(item, event.type(), event.items());
        break;
    case KSTreeEvent::WillEvent:
        treeItemWillEvent(item, event.type());
        break;
    case KSTreeEvent::DidEvent:
        treeItemDidEvent(item, event.type());
        break;
    case KSTreeEvent::ActionFailed:
        treeItemActionFailedWithError(item, event.error());
        break;
    case KSTreeEvent::IdWillUpdate:
        treeItemIdWillUpdateFromNewID(item, event.oldID(), event.newID());
        break;
    case KSTreeEvent::IdDidUpdate:
        treeItemIdDidUpdateFromNewID(item, event.oldID(), event.newID());
        break;
    case KSTreeEvent::PropertyWillChange:
        treeItemPropertyWillChange(item, event.key(), event.oldValue());
        break;
    case KSTreeEvent::PropertyDidChange:
        treeItemPropertyDidChange(item, event.key(), event.oldValue(), event.newValue());
        break;
    case KSTreeEvent::PropertyValuesDidChange:
        treeItemPropertyValueDidChangeWithArray(item, event.changes());
        break;
    case KSTreeEvent::HeldTreeWillChange:
        treeItemHeldTreeWillChange(item, event.key(), event.oldValue());
        break;
    case KSTreeEvent::HeldTreeDidChange:
        treeItemHeldTreeDidChange(item, event.key(), event.oldValue(), event.newValue());
        break;
    }
}

void KSTreeItemEventsNotifier::treeItemWithParentWillEvent(const KSTreeItemPtr &, const KSTreeItemPtr &, unsigned)
{
}

void KSTreeItemEventsNotifier::treeItemWithParentDidEvent(const KSTreeItemPtr &, const KSTreeItemPtr &, unsigned)
{
}

std::weak_ptr<KSTreeItemEventsNotifier> KSTreeItemEventsNotifier::notifierLink()
{
    if (!m_selfLink)
        m_selfLink = std::shared_ptr<KSTreeItemEventsNotifier>(this, [](KSTreeItemEventsNotifier *) {});
    return m_selfLink;
}
