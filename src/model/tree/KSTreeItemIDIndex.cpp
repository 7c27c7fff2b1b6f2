#include "KSTreeItemIDIndex.h"

#include "KSTreeSnapshot.h"

#include <functional>

// ---- the tree's ID index -----------------------------------------------------------------------

void KSTreeItem::noteReloadingChange(bool needsReloading)
{
    m_treeIndex->reloadingChanged(needsReloading);
}

KSTreeItem::IDIndex &KSTreeItem::rootIndex(qsizetype expectedItems)
{
    if (!m_treeIndex) {
        auto *index = new IDIndex(*this, size_t(std::max<qsizetype>(expectedItems, 0)));
        moveSubtreeToIndex(index);
    }
    return *m_treeIndex;
}

int KSTreeItem::expansionState() const
{
    const bool open = m_isExpanded;
    if (!m_childCollection.isEmpty())
        return open ? IDIndex::OpenWithChildren : IDIndex::ClosedWithChildren;
    if (m_isGroup)
        return open ? IDIndex::OpenEmptyGroup : IDIndex::ClosedEmptyGroup;
    return IDIndex::Neither;
}

void KSTreeItem::noteExpansionStateChange(int before)
{
    const int after = expansionState();
    if (after != before)
        m_treeIndex->expansionStateChanged(before, after);
}

std::optional<KSTreeItem::ExpansionCounts> KSTreeItem::expansionCountsBelow() const
{
    if (!m_treeIndex || m_treeIndex->root() != this)
        return std::nullopt;
    qsizetype states[IDIndex::StateCount];
    for (int state = 0; state < IDIndex::StateCount; ++state)
        states[state] = m_treeIndex->itemsInState(state);
    --states[expansionState()];  // this item is not below itself
    return ExpansionCounts{states[IDIndex::OpenWithChildren], states[IDIndex::ClosedWithChildren],
                           states[IDIndex::OpenEmptyGroup], states[IDIndex::ClosedEmptyGroup]};
}

qsizetype KSTreeItem::treeSizeHint() const
{
    return m_treeIndex ? qsizetype(m_treeIndex->itemCount()) : 0;
}

KSTreeItemPtr KSTreeItem::anyItemBelow(const std::function<bool(const KSTreeItem &)> &wanted) const
{
    if (m_treeIndex && m_treeIndex->root() == this && m_treeIndex->holdsEveryItem()) {
        KSTreeItem *found = m_treeIndex->findItem([&](const KSTreeItem &item) { return &item != this && wanted(item); });
        return found ? found->shared_from_this() : nullptr;
    }
    const std::function<KSTreeItemPtr(const KSTreeItem &)> below = [&](const KSTreeItem &item) -> KSTreeItemPtr {
        for (const KSTreeItemPtr &child : item.m_childCollection) {
            if (wanted(*child))
                return child;
            if (KSTreeItemPtr found = below(*child))
                return found;
        }
        return nullptr;
    };
    return below(*this);
}

void KSTreeItem::indexTreeIDs(qsizetype expectedItems)
{
    rootItem()->rootIndex(expectedItems);
}

std::shared_ptr<const KSTreeSnapshot> KSTreeItem::readyTreeRead(int observation, qsizetype expectedItems)
{
    if (m_treeIndex || parent()) {
        setIsObservable(observation);
        indexTreeIDs(expectedItems);
        return KSTreeSnapshot::make(*this, expectedItems);
    }
    auto *index = new IDIndex(*this, size_t(std::max<qsizetype>(expectedItems, 0)));
    // The snapshot reads every item of the tree (its held trees aside) once, in the same order as
    // the other two walks would.
    return KSTreeSnapshot::make(*this, expectedItems, [index, observation](const KSTreeItem &read) {
        auto &item = const_cast<KSTreeItem &>(read);  // an item of this tree, which is not const
        item.setOwnObservation(observation);
        for (const KSTreeItemPropertyKey *key : item.classInfo().treeItemKeys()) {
            if (const KSTreeItemPtr held = item.builtHeldTree(*key))
                held->setIsObservable(observation);
        }
        item.m_treeIndex = index;
        index->add(item);
    });
}

void KSTreeItem::moveSubtreeToIndex(IDIndex *index)
{
    // A subtree is in one index or in none, so one look at its root tells.
    if (m_treeIndex == index)
        return;
    if (m_treeIndex && m_treeIndex->root() == this) {
        dropOwnIndex();  // a root that joins another tree
        if (!index)
            return;
    }
    if (m_treeIndex)
        m_treeIndex->remove(*this);
    m_treeIndex = index;
    if (index)
        index->add(*this);
    // A merge rebuilds several child lists from the same items, one list at a time: a child still
    // listed here may already belong to another parent, whose index it keeps.
    for (const KSTreeItemPtr &child : m_childCollection) {
        const KSTreeItemPtr childParent = child->m_parent.lock();
        if (!childParent || childParent.get() == this)
            child->moveSubtreeToIndex(index);
    }
}

void KSTreeItem::dropOwnIndex()
{
    IDIndex *index = m_treeIndex;
    const std::function<void(KSTreeItem &)> leave = [&](KSTreeItem &item) {
        item.m_treeIndex = nullptr;
        for (const KSTreeItemPtr &child : item.m_childCollection) {
            if (child->m_treeIndex == index)
                leave(*child);
        }
    };
    leave(*this);
    delete index;
}
