#include "KSTreeItemEventsProxy.h"

KSTreeItemEventsProxy &KSTreeItemEventsProxy::instance()
{
    static KSTreeItemEventsProxy proxy;
    return proxy;
}

void KSTreeItemEventsProxy::setDelegate(KSTreeItemEventsNotifier *delegate)
{
    m_delegate = delegate ? delegate->notifierLink() : std::weak_ptr<KSTreeItemEventsNotifier>();
}

void KSTreeItemEventsProxy::treeItemWillEventForItemsArray(const KSTreeItemPtr &item, unsigned event,
                                                           const KSTreeItemList &items)
{
    if (const auto target = delegate())
        target->treeItemWillEventForItemsArray(item, event, items);
}

void KSTreeItemEventsProxy::treeItemDidEventForItemsArray(const KSTreeItemPtr &item, unsigned event,
                                                          const KSTreeItemList &items)
{
    if (const auto target = delegate())
        target->treeItemDidEventForItemsArray(item, event, items);
}

void KSTreeItemEventsProxy::treeItemWillEvent(const KSTreeItemPtr &item, unsigned event)
{
    if (const auto target = delegate())
        target->treeItemWillEvent(item, event);
}

void KSTreeItemEventsProxy::treeItemDidEvent(const KSTreeItemPtr &item, unsigned event)
{
    if (const auto target = delegate())
        target->treeItemDidEvent(item, event);
}

void KSTreeItemEventsProxy::treeItemActionFailedWithError(const KSTreeItemPtr &item, const KSError &error)
{
    if (const auto target = delegate())
        target->treeItemActionFailedWithError(item, error);
}

void KSTreeItemEventsProxy::treeItemIdWillUpdateFromNewID(const KSTreeItemPtr &item, const QString &oldID,
                                                          const QString &newID)
{
    if (const auto target = delegate())
        target->treeItemIdWillUpdateFromNewID(item, oldID, newID);
}

void KSTreeItemEventsProxy::treeItemIdDidUpdateFromNewID(const KSTreeItemPtr &item, const QString &oldID,
                                                         const QString &newID)
{
    if (const auto target = delegate())
        target->treeItemIdDidUpdateFromNewID(item, oldID, newID);
}

void KSTreeItemEventsProxy::treeItemPropertyWillChange(const KSTreeItemPtr &item,
                                                       const QString &key, const QVariant &oldValue)
{
    if (const auto target = delegate())
        target->treeItemPropertyWillChange(item, key, oldValue);
}

void KSTreeItemEventsProxy::treeItemPropertyDidChange(const KSTreeItemPtr &item,
                                                      const QString &key,
                                                      const QVariant &oldValue,
                                                      const QVariant &newValue)
{
    if (const auto target = delegate())
        target->treeItemPropertyDidChange(item, key, oldValue, newValue);
}

void KSTreeItemEventsProxy::treeItemPropertyValueDidChangeWithArray(const KSTreeItemPtr &item,
                                                                    const QList<KSTreeItemPropertyChangesObject> &changes)
{
    if (const auto target = delegate())
        target->treeItemPropertyValueDidChangeWithArray(item, changes);
}

void KSTreeItemEventsProxy::treeItemHeldTreeWillChange(const KSTreeItemPtr &item,
                                                       const QString &key,
                                                       const QVariant &oldValue)
{
    if (const auto target = delegate())
        target->treeItemHeldTreeWillChange(item, key, oldValue);
}

void KSTreeItemEventsProxy::treeItemHeldTreeDidChange(const KSTreeItemPtr &item,
                                                      const QString &key,
                                                      const QVariant &oldValue,
                                                      const QVariant &newValue)
{
    if (const auto target = delegate())
        target->treeItemHeldTreeDidChange(item, key, oldValue, newValue);
}
