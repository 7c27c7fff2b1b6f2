#include "KSTreeItem.h"

#include "foundation/system/KSLog.h"

using namespace Qt::StringLiterals;

// ---- flags and counters ------------------------------------------------------------------------

void KSTreeItem::setModifiedDeep(bool modified, bool deep)
{
    setModified(modified);
    if (deep) {
        for (const KSTreeItemPtr &child : m_childsCollection)
            child->setModifiedDeep(modified, true);
    }
}

void KSTreeItem::setNeedsReloadingDeep(bool needsReloading, bool deep)
{
    setNeedsReloading(needsReloading);
    if (deep) {
        for (const KSTreeItemPtr &child : m_childsCollection)
            child->setNeedsReloadingDeep(needsReloading, true);
    }
}

void KSTreeItem::setIsHiddenDeep(bool hidden, bool deep)
{
    if (!deep && hidden == m_isHidden)
        return;
    if (hidden != m_isHidden)
        noteChangeForSnapshot();
    m_isHidden = hidden;
    for (const KSTreeItemPtr &child : m_childsCollection)
        child->setIsHidden(hidden);
}

bool KSTreeItem::hasHiddenItems() const
{
    return m_isHidden
        || std::any_of(m_childsCollection.begin(), m_childsCollection.end(),
                       [](const KSTreeItemPtr &child) { return child->hasHiddenItems(); });
}

void KSTreeItem::setSendChangesNotifications(bool send)
{
    m_sendChangesNotifications = send;
    for (const KSTreeItemPtr &child : m_childsCollection)
        child->setSendChangesNotifications(send);
}

void KSTreeItem::beginLoading()
{
    ++m_loading;
    forInAllChildsListWithProperties([](const KSTreeItemPtr &item) { item->beginLoading(); });
}

void KSTreeItem::endLoading()
{
    if (m_loading > 0)
        --m_loading;
    forInAllChildsListWithProperties([](const KSTreeItemPtr &item) { item->endLoading(); });
}

void KSTreeItem::setIsLoading(int loading)
{
    m_loading = loading;
    forInAllChildsListWithProperties([loading](const KSTreeItemPtr &item) { item->setIsLoading(loading); });
}

void KSTreeItem::beginObservation()
{
    if (m_isObservable == 0)
        addKVOObservers();
    ++m_isObservable;
    forInAllChildsListWithProperties([](const KSTreeItemPtr &item) { item->beginObservation(); });
}

void KSTreeItem::endObservation()
{
    const int before = m_isObservable;
    if (m_isObservable > 0)
        --m_isObservable;
    if (before <= 1)
        removeKVOObservers();
    forInAllChildsListWithProperties([](const KSTreeItemPtr &item) { item->endObservation(); });
}

void KSTreeItem::setIsObservable(int observable)
{
    if (observable != 0 && m_isObservable == 0)
        addKVOObservers();
    else if (observable == 0 && m_isObservable != 0)
        removeKVOObservers();
    m_isObservable = observable;
    forInAllChildsListWithProperties([observable](const KSTreeItemPtr &item) { item->setIsObservable(observable); });
}

void KSTreeItem::beginMultipleChanges()
{
    ++m_multipleChanges;
    forInAllChildsListWithProperties([](const KSTreeItemPtr &item) { item->beginMultipleChanges(); });
}

void KSTreeItem::endMultipleChanges()
{
    // An unmatched end would leave a negative counter, which holds every later report back.
    if (m_multipleChanges <= 0)
        KSLog::log(u"WARNING::endMultipleChanges without a matching beginMultipleChanges on %1"_s.arg(m_ID));
    leaveBatchLevel();
}

void KSTreeItem::leaveBatchLevel()
{
    forInAllChildsListWithProperties([](const KSTreeItemPtr &item) { item->leaveBatchLevel(); });
    if (m_multipleChanges > 0)
        --m_multipleChanges;
    if (m_multipleChanges != 0 || m_itemsPropertyChanges.isEmpty())
        return;
    const QList<KSTreeItemPropertyChangesObject> changes = std::exchange(m_itemsPropertyChanges, {});
    const KSTreeItemPtr self = shared_from_this();
    const KSTreeEvent event = KSTreeEvent::propertyValuesDidChange(self, changes);
    if (const auto notifier = eventsNotifier())
        notifier->treeEvent(event);
    reported(event);
}

void KSTreeItem::setIsMultipleChangesEnabled(qint64 multipleChanges)
{
    m_multipleChanges = multipleChanges;
    forInAllChildsListWithProperties(
        [multipleChanges](const KSTreeItemPtr &item) { item->setIsMultipleChangesEnabled(multipleChanges); });
}
