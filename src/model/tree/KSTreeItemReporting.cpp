#include "KSTreeItem.h"

// ---- reporting ---------------------------------------------------------------------------------

bool KSTreeItem::shouldSendCallBackForItem(const KSTreeItemPtr &item) const
{
    return item && !isLoading() && m_sendChangesNotifications;
}

void KSTreeItem::childWillEvent(const KSTreeItemPtr &item, unsigned event)
{
    if (shouldSendCallBackForItem(item))
        forwardEvent(item, shared_from_this(), event, false);
}

void KSTreeItem::childDidEvent(const KSTreeItemPtr &item, unsigned event)
{
    if (!shouldSendCallBackForItem(item))
        return;
    setModified(true);
    forwardEvent(item, shared_from_this(), event, true);
}

std::shared_ptr<KSTreeItemEventsNotifier> KSTreeItem::nextNotifier() const
{
    // Never back to the item itself, which would loop.
    auto notifier = eventsNotifier();
    return notifier.get() == this ? nullptr : notifier;
}

void KSTreeItem::forwardEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent, unsigned event, bool did) const
{
    const auto notifier = nextNotifier();
    if (!notifier)
        return;
    if (notifier->implementsEventsWithParent()) {
        if (did)
            notifier->treeItemWithParentDidEvent(item, parent, event);
        else
            notifier->treeItemWithParentWillEvent(item, parent, event);
    } else {
        if (did)
            notifier->treeItemDidEvent(item, event);
        else
            notifier->treeItemWillEvent(item, event);
    }
}

bool KSTreeItem::admitEvent(const KSTreeItemPtr &item)
{
    if (!shouldSendCallBackForItem(item))
        return false;
    // The owner of the reporting item's tree (the holder of a held tree) marks itself.
    if (m_holdsTree && item->rootItem()->m_ownerObject.lock().get() == this)
        setModified(true);
    return true;
}

void KSTreeItem::treeItemWillEventForItemsArray(const KSTreeItemPtr &item, unsigned event, const KSTreeItemList &items)
{
    if (!admitEvent(item))
        return;
    if (const auto next = nextNotifier())
        next->treeItemWillEventForItemsArray(item, event, items);
}

void KSTreeItem::treeItemDidEventForItemsArray(const KSTreeItemPtr &item, unsigned event, const KSTreeItemList &items)
{
    if (!admitEvent(item))
        return;
    if (const auto next = nextNotifier())
        next->treeItemDidEventForItemsArray(item, event, items);
}

void KSTreeItem::treeItemWillEvent(const KSTreeItemPtr &item, unsigned event)
{
    if (!admitEvent(item))
        return;
    if (const auto next = nextNotifier())
        next->treeItemWillEvent(item, event);
}

void KSTreeItem::treeItemDidEvent(const KSTreeItemPtr &item, unsigned event)
{
    if (!admitEvent(item))
        return;
    if (const auto next = nextNotifier())
        next->treeItemDidEvent(item, event);
}

void KSTreeItem::treeItemWithParentWillEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent, unsigned event)
{
    if (admitEvent(item))
        forwardEvent(item, parent, event, false);
}

void KSTreeItem::treeItemWithParentDidEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent, unsigned event)
{
    if (admitEvent(item))
        forwardEvent(item, parent, event, true);
}

void KSTreeItem::treeItemActionFailedWithError(const KSTreeItemPtr &item, const KSError &error)
{
    if (!shouldSendCallBackForItem(item))
        return;
    if (const auto next = nextNotifier())
        next->treeItemActionFailedWithError(item, error);
}

void KSTreeItem::treeItemIdWillUpdateFromNewID(const KSTreeItemPtr &item, const QString &oldID, const QString &newID)
{
    if (!shouldSendCallBackForItem(item))
        return;
    if (const auto next = nextNotifier())
        next->treeItemIdWillUpdateFromNewID(item, oldID, newID);
}

void KSTreeItem::treeItemIdDidUpdateFromNewID(const KSTreeItemPtr &item, const QString &oldID, const QString &newID)
{
    if (!shouldSendCallBackForItem(item))
        return;
    if (const auto next = nextNotifier())
        next->treeItemIdDidUpdateFromNewID(item, oldID, newID);
}

void KSTreeItem::treeItemPropertyWillChange(const KSTreeItemPtr &item, const QString &key,
                                            const QVariant &oldValue)
{
    if (!shouldSendCallBackForItem(item))
        return;
    if (const auto next = nextNotifier())
        next->treeItemPropertyWillChange(item, key, oldValue);
}

void KSTreeItem::treeItemPropertyDidChange(const KSTreeItemPtr &item, const QString &key,
                                           const QVariant &oldValue,
                                           const QVariant &newValue)
{
    if (isLoading())
        return;
    // Inside a batch plain changes wait for its end (tree values are never held back).
    if (m_multipleChanges != 0 && newValue.metaType() != QMetaType::fromType<KSTreeItemPtr>()) {
        m_itemsPropertyChanges.append({item, oldValue, newValue, key});
        return;
    }
    if (!item || !m_sendChangesNotifications)
        return;
    if (item->ownerObject().get() == this)
        setModified(true);
    if (const auto next = nextNotifier())
        next->treeItemPropertyDidChange(item, key, oldValue, newValue);
}

void KSTreeItem::treeItemPropertyValueDidChangeWithArray(const KSTreeItemPtr &item,
                                                         const QList<KSTreeItemPropertyChangesObject> &changes)
{
    if (!shouldSendCallBackForItem(item))
        return;
    if (const auto next = nextNotifier())
        next->treeItemPropertyValueDidChangeWithArray(item, changes);
}

void KSTreeItem::treeItemHeldTreeWillChange(const KSTreeItemPtr &item, const QString &key,
                                            const QVariant &oldValue)
{
    if (!shouldSendCallBackForItem(item))
        return;
    if (const auto next = nextNotifier())
        next->treeItemHeldTreeWillChange(item, key, oldValue);
}

void KSTreeItem::treeItemHeldTreeDidChange(const KSTreeItemPtr &item,
                                           const QString &key,
                                           const QVariant &oldValue,
                                           const QVariant &newValue)
{
    // The holder has already linked the new value to itself (see linkHeldValue).
    if (!shouldSendCallBackForItem(item))
        return;
    if (const auto next = nextNotifier())
        next->treeItemHeldTreeDidChange(item, key, oldValue, newValue);
}
