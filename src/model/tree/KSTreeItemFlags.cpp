/*
 * Sets flags and nesting counters on an item and passes them down. Plain flags travel along the
 * child lists, while the loading, observation and batch counters travel through
 * forEachChildWithProperties. Each begin adds a level that needs its own end, and the set methods
 * overwrite the counter whatever its depth. Property changes stored in the extras go out as one
 * event when the batch counter is back at zero.
 */
#include "KSTreeItem.h"

#include "foundation/system/KSLog.h"

#include <algorithm>
#include <climits>

using namespace Qt::StringLiterals;

// ---- flags and counters ------------------------------------------------------------------------

void KSTreeItem::setModifiedDeep(bool modified, bool deep)
{
    setModified(modified);
    if (deep) {
        for (const KSTreeItemPtr &child : m_childCollection)
            child->setModifiedDeep(modified, true);
    }
}

void KSTreeItem::setNeedsReloadingDeep(bool needsReloading, bool deep)
{
    setNeedsReloading(needsReloading);
    if (deep) {
        for (const KSTreeItemPtr &child : m_childCollection)
            child->setNeedsReloadingDeep(needsReloading, true);
    }
}

void KSTreeItem::setIsHiddenDeep(bool hidden, bool deep)
{
    // Without deep, an unchanged flag stops here and children that differ stay as they are; with
    // deep they are set even then.
    if (!deep && hidden == m_isHidden)
        return;
    if (hidden != m_isHidden)
        noteChangeForSnapshot();
    m_isHidden = hidden;
    for (const KSTreeItemPtr &child : m_childCollection)
        child->setIsHidden(hidden);
}

bool KSTreeItem::hasHiddenItems() const
{
    return m_isHidden
        || std::any_of(m_childCollection.begin(), m_childCollection.end(),
                       [](const KSTreeItemPtr &child) { return child->hasHiddenItems(); });
}

void KSTreeItem::setSendChangesNotifications(bool send)
{
    m_sendChangesNotifications = send;
    for (const KSTreeItemPtr &child : m_childCollection)
        child->setSendChangesNotifications(send);
}

void KSTreeItem::beginLoading()
{
    ++m_loading;
    forEachChildWithProperties([](const KSTreeItemPtr &item) { item->beginLoading(); });
}

void KSTreeItem::endLoading()
{
    // A surplus end leaves the counter at zero, so the next begin still counts.
    if (m_loading > 0)
        --m_loading;
    forEachChildWithProperties([](const KSTreeItemPtr &item) { item->endLoading(); });
}

void KSTreeItem::setIsLoading(int loading)
{
    m_loading = loading;
    forEachChildWithProperties([loading](const KSTreeItemPtr &item) { item->setIsLoading(loading); });
}

void KSTreeItem::beginObservation()
{
    // Observers are added only on the step from 0 to 1; deeper levels just count.
    if (m_isObservable == 0)
        addKVOObservers();
    ++m_isObservable;
    forEachChildWithProperties([](const KSTreeItemPtr &item) { item->beginObservation(); });
}

void KSTreeItem::endObservation()
{
    const int before = m_isObservable;
    if (m_isObservable > 0)
        --m_isObservable;
    // Tested on the value before the decrement: from 2 the observers stay, from 1 they go. At 0
    // the removal is called again, though the counter does not move.
    if (before <= 1)
        removeKVOObservers();
    forEachChildWithProperties([](const KSTreeItemPtr &item) { item->endObservation(); });
}

void KSTreeItem::setIsObservable(int observable)
{
    setOwnObservation(observable);
    forEachChildWithProperties([observable](const KSTreeItemPtr &item) { item->setIsObservable(observable); });
}

void KSTreeItem::setOwnObservation(int observable)
{
    // Touches this item alone, so a caller that walks the tree itself can use it for each item.
    // Observers change only when the value crosses zero: going from 2 to 5 adds none.
    if (observable != 0 && m_isObservable == 0)
        addKVOObservers();
    else if (observable == 0 && m_isObservable != 0)
        removeKVOObservers();
    m_isObservable = observable;
}

void KSTreeItem::beginMultipleChanges()
{
    ++m_multipleChanges;
    forEachChildWithProperties([](const KSTreeItemPtr &item) { item->beginMultipleChanges(); });
}

void KSTreeItem::endMultipleChanges()
{
    // An unmatched end would leave a negative counter, which holds every later report back.
    if (m_multipleChanges <= 0)
        KSLog::log(u"WARNING::endMultipleChanges without a matching beginMultipleChanges on %1"_s.arg(ID()));
    // The check above concerns the item asked; descendants leave their level without a warning.
    leaveBatchLevel();
}

void KSTreeItem::leaveBatchLevel()
{
    // Descendants leave first, so their stored changes are reported before this item's own.
    forEachChildWithProperties([](const KSTreeItemPtr &item) { item->leaveBatchLevel(); });
    if (m_multipleChanges > 0)
        --m_multipleChanges;
    // An inner end, say from 2 to 1, sends nothing and leaves the changes stored for the outer
    // one.
    if (m_multipleChanges != 0 || !m_extras || m_extras->itemsPropertyChanges.isEmpty())
        return;
    // The stored list is emptied before anyone hears of it, so a change stored by a receiver
    // during the event starts a new list and does not alter the one being sent.
    const QList<KSTreeItemPropertyChangesObject> changes = std::exchange(m_extras->itemsPropertyChanges, {});
    const KSTreeItemPtr self = shared_from_this();
    const KSTreeEvent event = KSTreeEvent::propertyValuesDidChange(self, changes);
    if (const auto notifier = eventsNotifier())
        notifier->treeEvent(event);
    reported(event);
}

void KSTreeItem::setIsMultipleChangesEnabled(qint64 multipleChanges)
{
    // A nesting depth: far inside an int.
    m_multipleChanges = int(std::clamp<qint64>(multipleChanges, INT_MIN, INT_MAX));
    // Children get the value as it was passed and limit it themselves. Setting the depth to zero
    // sends no stored changes; that happens in leaveBatchLevel.
    forEachChildWithProperties(
        [multipleChanges](const KSTreeItemPtr &item) { item->setIsMultipleChangesEnabled(multipleChanges); });
}
