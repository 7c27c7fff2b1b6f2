/*
 * Finds items by ID, position, path or predicate, and answers questions that need a walk up the
 * parents or down the children. The lookup by ID asks the tree's index when there is one and
 * otherwise walks the subtree, parents before children. Positions and index paths count only
 * children that are not hidden, so they hold only until a hidden flag or a child list changes.
 * Several list methods share one pre-order collector and differ just in the condition they give
 * it.
 */
#include "KSTreeItem.h"
#include "KSTreeItemIDIndex.h"

#include "foundation/core/KSFunctions.h"

#include <algorithm>

using namespace Qt::StringLiterals;

// ---- finding -----------------------------------------------------------------------------------

KSTreeItemPtr KSTreeItem::itemByID(const QString &id) const
{
    return id.isEmpty() ? KSTreeItemPtr() : itemByID(KSItemID(id));
}

KSTreeItemPtr KSTreeItem::itemByID(const KSItemID &id) const
{
    if (id.isEmpty())
        return {};
    if (m_treeIndex) {
        // The one holder of the ID in the tree, when it lies in this subtree; with several
        // holders the walk below finds the first.
        bool several = false;
        KSTreeItem *holder = m_treeIndex->holder(id, &several);
        // The index covers the whole tree, so an ID it lacks needs no walk.
        if (!holder)
            return {};
        if (!several) {
            // Climbing from the holder costs its depth rather than the size of this subtree. A
            // holder in another branch reaches the root without meeting this item, and the answer
            // is null.
            for (KSTreeItemPtr item = holder->shared_from_this(); item; item = item->parent()) {
                if (item.get() == this)
                    return holder->shared_from_this();
            }
            return {};
        }
    }
    // The item itself is a candidate, ahead of its descendants.
    if (m_ID == id)
        return std::const_pointer_cast<KSTreeItem>(shared_from_this());
    for (const KSTreeItemPtr &child : m_childCollection) {
        if (KSTreeItemPtr found = child->itemByID(id))
            return found;
    }
    return {};
}

bool KSTreeItem::isParentForItem(const KSTreeItem *item) const
{
    if (!item || item == this)
        return false;
    // Answers for a descendant at any depth, not just a direct child. The comparison is by ID and
    // not by address, so an item without an ID gets false.
    return itemByID(item->ID()) != nullptr;
}

KSTreeItemPtr KSTreeItem::childWithId(const QString &id, bool deep) const
{
    // Unlike itemByID, neither search considers this item itself, and the deep one walks the
    // children without using the index.
    return deep ? descendantWithID(KSItemID(id)) : m_childCollection.objectByID(id);
}

KSTreeItemPtr KSTreeItem::descendantWithID(const KSItemID &id) const
{
    for (const KSTreeItemPtr &child : m_childCollection) {
        if (child->m_ID == id)
            return child;
        if (KSTreeItemPtr found = child->descendantWithID(id))
            return found;
    }
    return {};
}

KSTreeItemPtr KSTreeItem::itemFromArrayWithId(const KSTreeItemList &items, const QString &id)
{
    // The ID is converted once for the whole list, whose entries must not be null.
    const KSItemID key(id);
    const auto it = std::find_if(items.cbegin(), items.cend(),
                                 [&key](const KSTreeItemPtr &item) { return item->m_ID == key; });
    return it == items.cend() ? KSTreeItemPtr() : *it;
}

qsizetype KSTreeItem::indexOfChildWithID(const QString &id) const
{
    if (id.isEmpty())
        return KSNotFound;
    // Texts that are no UUID may differ in form only (composed or decomposed characters).
    const KSItemID key(id);
    for (const KSTreeItemPtr &child : m_childCollection) {
        // The position comes from indexOfChild, so a match that is hidden still gives KSNotFound.
        if (key.isUuid() ? child->m_ID == key : stringsAreEqual(child->ID(), id, true))
            return indexOfChild(child.get());
    }
    return KSNotFound;
}

qsizetype KSTreeItem::childCount() const
{
    return std::count_if(m_childCollection.begin(), m_childCollection.end(),
                         [](const KSTreeItemPtr &child) { return !child->isHidden(); });
}

KSTreeItemPtr KSTreeItem::childAtIndex(qsizetype index) const
{
    // The index passes over hidden children: with A, a hidden B and C, index 1 drops to 0 at A,
    // stays there at B and gives C.
    if (index < 0)
        return {};
    for (const KSTreeItemPtr &child : m_childCollection) {
        if (child->isHidden())
            continue;
        if (index-- == 0)
            return child;
    }
    return {};
}

qsizetype KSTreeItem::indexOfChild(const KSTreeItem *child) const
{
    // The reverse of childAtIndex: in that example C has position 1 and the hidden B has none.
    if (!child || child->isHidden())
        return KSNotFound;
    qsizetype position = 0;
    for (const KSTreeItemPtr &candidate : m_childCollection) {
        if (candidate.get() == child)
            return position;
        if (!candidate->isHidden())
            ++position;
    }
    return KSNotFound;
}

KSIndexPath KSTreeItem::indexPath() const
{
    // Built from the item upwards, hence the prepending. The root has an empty path; the second
    // shown child of the root's first shown child has 0, 1. A hidden item on the way puts
    // KSNotFound into the path.
    QList<qsizetype> indexes;
    const KSTreeItem *item = this;
    for (KSTreeItemPtr parentItem = parent(); parentItem; parentItem = parentItem->parent()) {
        indexes.prepend(parentItem->indexOfChild(item));
        item = parentItem.get();
    }
    return KSIndexPath(indexes);
}

KSTreeItemPtr KSTreeItem::itemByIndexPath(const KSIndexPath &path) const
{
    // An empty path gives this item itself, and a step with no such child ends the search with
    // null.
    KSTreeItemPtr item = std::const_pointer_cast<KSTreeItem>(shared_from_this());
    for (qsizetype index : path.indexes()) {
        item = item->childAtIndex(index);
        if (!item)
            return {};
    }
    return item;
}

int KSTreeItem::visibleChildCount(bool deep) const
{
    int count = 0;
    for (const KSTreeItemPtr &child : m_childCollection) {
        if (child->isHidden())
            continue;
        ++count;
        // Only open groups are entered; an item that is not a group counts as one, whatever it
        // holds. totalSubElementsCount, in contrast, also counts inside closed items.
        if (deep && child->isGroup() && child->isExpanded())
            count += child->visibleChildCount(true);
    }
    return count;
}

KSTreeItemList KSTreeItem::visibleChildItems() const
{
    KSTreeItemList items;
    for (const KSTreeItemPtr &child : m_childCollection) {
        if (!child->isHidden())
            items << child;
    }
    return items;
}

qsizetype KSTreeItem::maxChildLevel() const
{
    qsizetype deepest = 0;
    // No children give 0, a leaf or an empty group gives 1, and a group holding a leaf gives 2.
    // Hidden children count too.
    for (const KSTreeItemPtr &child : m_childCollection)
        deepest = std::max(deepest, child->isGroup() ? 1 + child->maxChildLevel() : 1);
    return deepest;
}

void KSTreeItem::calculateChildIdsArray()
{
    QStringList &ids = extras().childIdsArray;
    // The list is rebuilt in child order, hidden children included, so IDs put in by addChildID
    // are lost unless a child has them.
    ids.clear();
    ids.reserve(totalChildCount());
    for (const KSTreeItemPtr &child : m_childCollection)
        ids << child->ID();
}

void KSTreeItem::addChildID(const QString &id)
{
    QStringList &ids = extras().childIdsArray;
    if (!ids.contains(id))
        ids << id;
}

qsizetype KSTreeItem::level() const
{
    // The root is at level 0.
    qsizetype level = 0;
    for (KSTreeItemPtr parentItem = parent(); parentItem; parentItem = parentItem->parent())
        ++level;
    return level;
}

KSTreeItemPtr KSTreeItem::rootItem() const
{
    KSTreeItemPtr item = std::const_pointer_cast<KSTreeItem>(shared_from_this());
    while (KSTreeItemPtr parentItem = item->parent())
        item = parentItem;
    return item;
}

KSTreeItemPtr KSTreeItem::topItem() const
{
    // Goes further than rootItem: at an item without a parent the climb continues through its
    // owner object, so the answer may lie in another tree.
    if (const KSTreeItemPtr parentItem = parent())
        return parentItem->topItem();
    if (const KSTreeItemPtr owner = lockedOwnerObject())
        return owner->topItem();
    return std::const_pointer_cast<KSTreeItem>(shared_from_this());
}

KSTreeItemPtr KSTreeItem::someOfTopItems(bool (*conforms)(const KSTreeItem &), bool exceptCurrent) const
{
    // The nearest match wins. The exception covers only the starting item, as each step up passes
    // false.
    if (!exceptCurrent && conforms(*this))
        return std::const_pointer_cast<KSTreeItem>(shared_from_this());
    if (const KSTreeItemPtr parentItem = parent())
        return parentItem->someOfTopItems(conforms, false);
    if (const KSTreeItemPtr owner = lockedOwnerObject())
        return owner->someOfTopItems(conforms, false);
    return {};
}

bool KSTreeItem::allParentsExpanded() const
{
    // The item's own state plays no part, and a root gets true.
    for (KSTreeItemPtr parentItem = parent(); parentItem; parentItem = parentItem->parent()) {
        if (!parentItem->isExpanded())
            return false;
    }
    return true;
}

bool KSTreeItem::isAllItemsLoaded() const
{
    if (m_needsReloading)
        return false;
    return std::all_of(m_childCollection.begin(), m_childCollection.end(),
                       [](const KSTreeItemPtr &child) { return child->isAllItemsLoaded(); });
}

void KSTreeItem::collectPreOrder(KSTreeItemList &into, bool (*matches)(const KSTreeItem &)) const
{
    // An item that does not match is still descended into. The condition is a plain function
    // pointer, so a lambda passed here cannot capture anything.
    if (matches(*this))
        into << std::const_pointer_cast<KSTreeItem>(shared_from_this());
    for (const KSTreeItemPtr &child : m_childCollection)
        child->collectPreOrder(into, matches);
}

KSTreeItemList KSTreeItem::itemsToLoad() const
{
    KSTreeItemList items;
    collectPreOrder(items, [](const KSTreeItem &item) { return item.needsReloading(); });
    return items;
}

KSTreeItemList KSTreeItem::modifiedItems() const
{
    KSTreeItemList items;
    collectPreOrder(items, [](const KSTreeItem &item) { return item.modified(); });
    return items;
}

bool KSTreeItem::hasModifiedItems() const
{
    return m_modified
        || std::any_of(m_childCollection.begin(), m_childCollection.end(),
                       [](const KSTreeItemPtr &child) { return child->hasModifiedItems(); });
}

QStringList KSTreeItem::modifiedItemsIDs() const
{
    QStringList ids;
    for (const KSTreeItemPtr &item : modifiedItems()) {
        // Modified items with a null ID are left out, so this list can be shorter than
        // modifiedItems.
        if (!item->ID().isNull())
            ids << item->ID();
    }
    return ids;
}

namespace {

bool displays(const KSTreeItem &item, const KSTreeItem::ShouldDisplay &shouldDisplay)
{
    // Without a predicate the item's own answer decides, whereas appendRows then lets the item
    // through.
    return shouldDisplay ? shouldDisplay(item) : item.shouldDisplayItem();
}

} // namespace

KSTreeItemPtr KSTreeItem::previousItemForDisplay(const ShouldDisplay &shouldDisplay) const
{
    const KSTreeItemPtr parentItem = parent();
    if (!parentItem)
        return {};
    const KSTreeItemList &siblings = parentItem->m_childCollection.toArrayUnsafe();
    const auto self = std::find_if(siblings.cbegin(), siblings.cend(),
                                   [this](const KSTreeItemPtr &sibling) { return sibling.get() == this; });
    // A reverse iterator made from a position refers to the element before it, so the search
    // begins with the sibling just ahead of this item: from C in A, B, C it tries B, then A. For a
    // first child it ends at once with null.
    for (auto it = std::make_reverse_iterator(self); it != siblings.crend(); ++it) {
        if (displays(**it, shouldDisplay))
            return *it;
    }
    return {};
}

KSTreeItemPtr KSTreeItem::lastItemForDisplay(const ShouldDisplay &shouldDisplay) const
{
    const KSTreeItemList &children = m_childCollection.toArrayUnsafe();
    // Only direct children are tried, the last one first.
    const auto it = std::find_if(children.crbegin(), children.crend(),
                                 [&](const KSTreeItemPtr &child) { return displays(*child, shouldDisplay); });
    return it == children.crend() ? KSTreeItemPtr() : *it;
}

QString KSTreeItem::shortDescription() const
{
    // The level is padded to three characters with spaces on the left.
    return u"ID = %1, level = %2"_s.arg(ID()).arg(level(), 3);
}
