/*
 * Passes change events from a tree item up a chain of notifiers, one hop at a time. The
 * childWillEvent and childDidEvent pair starts a report about a child, and forwardEvent hands it
 * to the next notifier in the form that notifier accepts. On the receiving side, treeEvent and the
 * childItem methods filter the event, mark this item modified where it owns the reporting item,
 * send the event on and then call reported(). Nothing is passed on while this item is loading, and
 * property changes made inside a batch are queued.
 */
#include "KSTreeItem.h"

// ---- reporting ---------------------------------------------------------------------------------

bool KSTreeItem::shouldReport(const KSTreeItemPtr &item) const
{
    return item && !isLoading() && m_sendChangesNotifications;
}

void KSTreeItem::childWillEvent(const KSTreeItemPtr &item, unsigned event)
{
    if (shouldReport(item))
        forwardEvent(item, shared_from_this(), event, false);
}

void KSTreeItem::childDidEvent(const KSTreeItemPtr &item, unsigned event)
{
    if (!shouldReport(item))
        return;
    // Only the did half marks this item modified, because at the will half nothing has changed
    // yet.
    setModified(true);
    forwardEvent(item, shared_from_this(), event, true);
}

std::shared_ptr<KSTreeItemEventsNotifier> KSTreeItem::nextNotifier() const
{
    // Never back to the item itself, which would loop.
    auto notifier = eventsNotifier();
    return notifier.get() == this ? nullptr : notifier;
}

// A notifier that implements events with a parent gets item, parent and event as separate
// arguments; the others get a KSTreeEvent built from the item and event alone.
void KSTreeItem::forwardEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent, unsigned event, bool did) const
{
    const auto notifier = nextNotifier();
    if (!notifier)
        return;
    if (notifier->implementsEventsWithParent()) {
        if (did)
            notifier->childItemDidEvent(item, parent, event);
        else
            notifier->childItemWillEvent(item, parent, event);
    } else {
        if (did)
            notifier->treeEvent(KSTreeEvent::didEvent(item, event));
        else
            notifier->treeEvent(KSTreeEvent::willEvent(item, event));
    }
}

bool KSTreeItem::admitEvent(const KSTreeItemPtr &item)
{
    if (!shouldReport(item))
        return false;
    // The owner of the reporting item's tree (the holder of a held tree) marks itself.
    if (m_holdsTree && item->rootItem()->lockedOwnerObject().get() == this)
        setModified(true);
    return true;
}

void KSTreeItem::treeEvent(const KSTreeEvent &event)
{
    const KSTreeItemPtr &item = event.item();
    switch (event.kind()) {
    case KSTreeEvent::WillEventForItems:
    case KSTreeEvent::DidEventForItems:
    case KSTreeEvent::WillEvent:
    case KSTreeEvent::DidEvent:
        if (!admitEvent(item))
            return;
        break;
    case KSTreeEvent::PropertyDidChange:
        if (isLoading())
            return;
        // Inside a batch plain changes wait for its end (tree values are never held back).
        if (m_multipleChanges != 0 && event.newValue().metaType() != QMetaType::fromType<KSTreeItemPtr>()) {
            extras().itemsPropertyChanges.append({item, event.oldValue(), event.newValue(), event.key()});
            return;
        }
        if (!item || !m_sendChangesNotifications)
            return;
        // A property change marks only the item's owner as modified; other receivers just pass the
        // event on.
        if (item->ownerObject().get() == this)
            setModified(true);
        break;
    default:
        // The holder has already linked a new held tree to itself (see linkHeldValue).
        if (!shouldReport(item))
            return;
        break;
    }
    if (const auto next = nextNotifier())
        next->treeEvent(event);
    reported(event);
}

// The parent named by the sender is forwarded unchanged, so a notifier further up still learns
// where the event began.
void KSTreeItem::childItemWillEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent, unsigned event)
{
    if (!admitEvent(item))
        return;
    forwardEvent(item, parent, event, false);
    reported(KSTreeEvent::willEvent(item, event));
}

void KSTreeItem::childItemDidEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent, unsigned event)
{
    if (!admitEvent(item))
        return;
    forwardEvent(item, parent, event, true);
    reported(KSTreeEvent::didEvent(item, event));
}

