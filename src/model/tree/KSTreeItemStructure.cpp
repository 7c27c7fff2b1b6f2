/*
 * Adds, removes, replaces, reorders and moves the children of a tree item while keeping parent
 * links, notifiers and the tree index in step with the child list. Additions and removals change
 * m_childCollection inside changeChildren and pair it with configureItemBeforeAdding or
 * configureItemBeforeRemoving, between a will event and a did event. Bulk methods put the item in
 * its loading state so that one event pair covers the whole list. Moves are built from a deletion
 * at the old parent followed by addChildAtIndex at the new one, mostly with raw positions, which
 * count hidden children too.
 */
#include "KSTreeItem.h"
#include "KSTreeItemIDIndex.h"

#include "foundation/system/KSLog.h"

#include <QScopeGuard>

#include <algorithm>

using namespace Qt::StringLiterals;

// ---- structure ---------------------------------------------------------------------------------

void KSTreeItem::configureItemBeforeAdding(const KSTreeItemPtr &child)
{
    // Callers run this once the child is already in m_childCollection. The child takes over this
    // item's loading, observable and batch state, reports to this item from now on, and its whole
    // subtree joins this tree's index.
    child->noteAttachedForSnapshot();
    child->setParent(nullptr);
    child->setParent(shared_from_this());
    child->setIsLoading(m_loading);
    child->setIsObservable(m_isObservable);
    child->setIsMultipleChangesEnabled(m_multipleChanges);
    child->setEventsNotifier(this);
    child->moveSubtreeToIndex(m_treeIndex);
}

void KSTreeItem::configureItemBeforeRemoving(const KSTreeItemPtr &child)
{
    // Undoes the links made on adding: without a notifier the child's later changes no longer
    // reach this item, and a null index takes its subtree out of this tree's lookup by ID.
    child->noteDetachedForSnapshot();
    child->setEventsNotifier(nullptr);
    child->setParent(nullptr);
    child->setIsLoading(0);
    child->moveSubtreeToIndex(nullptr);
}

// Refuses a null child, a child already present, and the item itself or one of its ancestors,
// which would close a loop in the tree. A child that lives elsewhere has to leave its old parent
// first, as the move methods below arrange.
bool KSTreeItem::addChildAtIndex(const KSTreeItemPtr &child, qsizetype index)
{
    if (!isGroup()) {
        KSLog::log(u"WARNING::Try to add child into item instead of group"_s);
        return false;
    }
    if (!child)
        return false;
    if (m_childCollection.containsObject(*child)) {
        KSLog::log(u"WARNING::NewChild is already child of this item"_s);
        return false;
    }
    if (child.get() == this || child->isItemParentOfItem(this)) {
        KSLog::log(u"WARNING::NewChild is parent of self"_s);
        return false;
    }
    childWillEvent(child, KSTreeItemEventTypeAdd);
    changeChildren(KSObjectWithIDsCollection::ObjectsAdded, [&] {
        // Out-of-range positions are pulled to the nearest end: with 3 children, index 10 inserts
        // at 3 and index -1 at 0.
        m_childCollection.insertObjectAtIndex(child, std::clamp<qsizetype>(index, 0, totalChildCount()));
    });
    configureItemBeforeAdding(child);
    validate(true);
    childDidEvent(child, KSTreeItemEventTypeAdd);
    return true;
}

bool KSTreeItem::deleteChild(const KSTreeItemPtr &child)
{
    // Act on the member itself: a copy that carries its ID must not be detached in its place, and
    // another item that merely shares the ID deletes nothing.
    const KSTreeItemPtr member = child ? m_childCollection.objectByID(child->ID()) : nullptr;
    if (!member || (member != child && !member->isEqual(*child)))
        return false;
    childWillEvent(member, KSTreeItemEventTypeDelete);
    KSLog::log(u"TREEITEM::Deleted from model %1 \"%2\""_s.arg(member->isGroup() ? u"Group"_s : u"Item"_s,
                                                                member->ID()));
    // The local member pointer keeps the child alive after the collection lets go of it, so the
    // did event can still carry it.
    configureItemBeforeRemoving(member);
    changeChildren(KSObjectWithIDsCollection::ObjectRemoved, [&] { m_childCollection.removeObject(*member); });
    childDidEvent(member, KSTreeItemEventTypeDelete);
    return true;
}

void KSTreeItem::setChildItems(const KSTreeItemList &items)
{
    // The lists hold pointers, so this is equal only for the same objects in the same order; a
    // copy with equal content still counts as a replacement.
    if (items == m_childCollection.toArrayUnsafe())
        return;
    willEvent(KSTreeItemEventTypeReplace);
    // The old children must be saved before the collection is emptied, since the detaching loop
    // below needs them. Replacing A, B, C by B, C, D configures B, C and D and detaches A.
    const KSTreeItemList previous = m_childCollection.toArray();
    changeChildren(KSObjectWithIDsCollection::AllObjectsRemoved, [this] { m_childCollection.removeAllObjects(); });
    for (const KSTreeItemPtr &item : items)
        changeChildren(KSObjectWithIDsCollection::ObjectsAdded, [&] { m_childCollection.addObject(item); });
    std::unordered_set<const KSTreeItem *> kept;
    // Reads the children back from the collection instead of using the argument, so that exactly
    // the items it holds are configured and counted as kept.
    for (const KSTreeItemPtr &child : m_childCollection.toArray()) {
        configureItemBeforeAdding(child);
        kept.insert(child.get());
    }
    // A child that left the list is detached unless another parent has taken it already (the
    // merge rebuilds several lists from the same items), so none claims a parent that lost it.
    for (const KSTreeItemPtr &child : previous) {
        if (!kept.count(child.get()) && child->m_parent.lock().get() == this)
            configureItemBeforeRemoving(child);
    }
    validate(true);
    didEvent(KSTreeItemEventTypeReplace);
}

void KSTreeItem::insertChildren(const KSTreeItemList &items, const QList<qsizetype> &indexes)
{
    const KSTreeItemPtr self = shared_from_this();
    if (const auto notifier = eventsNotifier())
        notifier->treeEvent(KSTreeEvent::willEventForItems(self, KSTreeItemEventTypeAdd, items));
    // While loading, shouldReport() is false and addChildAtIndex sends no event for each child.
    // The will and did events around the loop speak for all of them, and setModified is called by
    // hand because childDidEvent is silent too.
    beginLoading();
    // In ascending order every item lands at its given position of the resulting list.
    QList<std::pair<qsizetype, KSTreeItemPtr>> pairs;
    // Entries without a partner in the other list are ignored.
    for (qsizetype i = 0; i < std::min(items.size(), indexes.size()); ++i)
        pairs.append({indexes.at(i), items.at(i)});
    // For children A, B, with X wanted at 2 and Y at 0, sorting puts Y in first and gives Y, A, X,
    // B. In the given order X would end up at 3.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    for (const auto &[index, item] : pairs)
        addChildAtIndex(item, index);
    endLoading();
    validate(true);
    setModified(true);
    if (const auto notifier = eventsNotifier())
        notifier->treeEvent(KSTreeEvent::didEventForItems(self, KSTreeItemEventTypeAdd, items));
}

bool KSTreeItem::addItemAtIndexPath(const KSTreeItemPtr &item, const KSIndexPath &path)
{
    if (!item || path.isEmpty())
        return false;
    // The last index is the position within the parent and the rest is the path to the parent: 2,
    // 0, 3 means position 3 in the item at 2, 0.
    const KSTreeItemPtr target = itemByIndexPath(path.indexPathByRemovingLastIndex());
    if (!target || !target->isGroup())
        return false;
    target->addChildAtIndex(item, path.lastIndex());
    return true;
}

// Puts the item first among this item's children if it may take children and is expanded, or if
// collapsed groups are allowed. Otherwise the item goes right behind this one in the parent, so
// with this item at raw position 2 it lands at 3. An item that already belongs to that parent
// stays where it is.
bool KSTreeItem::addItemCanAddToCollapsed(const KSTreeItemPtr &item, bool canAddToCollapsed)
{
    if (canAddItem() && (canAddToCollapsed || isExpanded())) {
        addChildAtIndex(item, 0);
        return true;
    }
    const KSTreeItemPtr parentItem = parent();
    if (!parentItem || !parentItem->canAddItem())
        return false;
    if (item && item->parent() != parentItem)
        parentItem->addChildAtIndex(item, parentItem->rawIndexOfChild(this) + 1);
    return true;
}

// Mirrors the refusals of addChildAtIndex without logging or changing anything, so the two sets of
// conditions have to stay in agreement.
bool KSTreeItem::canAddChild(const KSTreeItemPtr &child) const
{
    return child && isGroup() && !m_childCollection.containsObject(*child) && child.get() != this
        && !child->isItemParentOfItem(this);
}

bool KSTreeItem::deleteChildAtIndex(qsizetype index)
{
    const KSTreeItemPtr child = childAtIndex(index);
    return child && deleteChild(child);
}

bool KSTreeItem::deleteFromParent()
{
    const KSTreeItemPtr parentItem = parent();
    return parentItem && parentItem->deleteChild(shared_from_this());
}

bool KSTreeItem::deleteItem(const KSTreeItemPtr &item)
{
    // An item without a parent, such as the root of a tree, is not deleted.
    return item && item->parent() && item->deleteFromParent();
}

bool KSTreeItem::deleteItemWithID(const QString &id)
{
    const KSTreeItemPtr item = itemByID(id);
    return item && item->parent() && item->deleteFromParent();
}

void KSTreeItem::deleteAllChildren()
{
    // Takes toArray() and not toArrayUnsafe(), since deleteChild changes the collection during the
    // loop. Each child reports its own deletion here, unlike in deleteChildren.
    for (const KSTreeItemPtr &child : m_childCollection.toArray())
        deleteChild(child);
}

void KSTreeItem::deleteChildren(const KSTreeItemList &items)
{
    // Detach the members themselves: an item passed in may be a copy carrying a child's ID, and
    // IDs that are not children here are none of this item's business.
    KSTreeItemList members;
    std::unordered_set<const KSTreeItem *> found;
    for (const KSTreeItemPtr &item : items) {
        const KSTreeItemPtr member = item ? m_childCollection.objectByID(item->ID()) : nullptr;
        // The set lets each member through once, so an item listed twice, or listed along with a
        // copy that has its ID, is detached and reported a single time.
        if (member && found.insert(member.get()).second)
            members << member;
    }
    if (members.isEmpty())
        return;
    const KSTreeItemPtr self = shared_from_this();
    if (const auto notifier = eventsNotifier())
        notifier->treeEvent(KSTreeEvent::willEventForItems(self, KSTreeItemEventTypeDelete, members));
    // Loading mutes the children's single reports, as in insertChildren; the events sent to the
    // notifier carry the members really found and not the list passed in.
    beginLoading();
    for (const KSTreeItemPtr &member : std::as_const(members))
        configureItemBeforeRemoving(member);
    changeChildren(KSObjectWithIDsCollection::ObjectsArrayRemoved,
                   [&] { m_childCollection.removeObjectsArray(members); });
    endLoading();
    validate(true);
    setModified(true);
    if (const auto notifier = eventsNotifier())
        notifier->treeEvent(KSTreeEvent::didEventForItems(self, KSTreeItemEventTypeDelete, members));
}

void KSTreeItem::deleteChildrenByIDs(const QStringList &ids)
{
    KSTreeItemList children;
    for (const QString &id : ids) {
        // IDs that match no direct child are skipped.
        if (const KSTreeItemPtr child = m_childCollection.objectByID(id))
            children << child;
    }
    deleteChildren(children);
}

void KSTreeItem::deleteChildrenOfParents(const KSTreeItemList &items, bool withDifferentParents)
{
    // Without the flag all items are taken to be children of this item, and those that are not are
    // ignored by deleteChildren.
    if (!withDifferentParents) {
        deleteChildren(items);
        return;
    }
    // Groups keep the order in which their parents first appear, and the hash holds each group's
    // position in the list. Items a1, b1, a2 under parents A and B become A with a1, a2 and B with
    // b1, so each parent deletes its children in one call with one pair of events.
    QList<std::pair<KSTreeItemPtr, KSTreeItemList>> groups;
    QHash<QString, qsizetype> groupByParentID;
    for (const KSTreeItemPtr &item : items) {
        const KSTreeItemPtr parentItem = item ? item->parent() : nullptr;
        if (!parentItem)
            continue;
        const auto group = groupByParentID.constFind(parentItem->ID());
        if (group == groupByParentID.constEnd()) {
            groupByParentID.insert(parentItem->ID(), groups.size());
            groups.append({parentItem, {item}});
        } else {
            groups[*group].second << item;
        }
    }
    for (const auto &[parentItem, children] : std::as_const(groups))
        parentItem->deleteChildren(children);
}

// Works from the top down: a child that fails the predicate goes with its whole subtree, even if
// something below it would pass. Hidden children are kept and not searched.
void KSTreeItem::deleteAllNotSatisfyingItems(const std::function<bool(const KSTreeItemPtr &)> &predicate)
{
    for (const KSTreeItemPtr &child : m_childCollection.toArray()) {
        if (child->isHidden())
            continue;
        if (predicate(child))
            child->deleteAllNotSatisfyingItems(predicate);
        else
            deleteChild(child);
    }
}

bool KSTreeItem::moveChildToIndex(const QString &childID, qsizetype index)
{
    const KSTreeItemPtr item = itemByID(childID);
    // The lookup by ID is not limited to direct children, so the parent is compared before the
    // position is used.
    if (!item || item->parent().get() != this || !m_childCollection.containsObject(*item))
        return false;
    const qsizetype position = rawIndexOfChild(item.get());
    // Already in place counts as success, but sends no events and leaves the snapshot alone.
    if (position == index)
        return true;
    willEvent(KSTreeItemEventTypeReorder);
    noteChangeForSnapshot();
    const bool moved = m_childCollection.moveObject(position, index);
    didEvent(KSTreeItemEventTypeReorder);
    return moved;
}

void KSTreeItem::sortChildren(const std::function<bool(const KSTreeItemPtr &, const KSTreeItemPtr &)> &lessThan)
{
    if (!lessThan)
        return;
    willEvent(KSTreeItemEventTypeReorder);
    // Reordering does not go through changeChildren, so the snapshot is told here, before the
    // order changes.
    noteChangeForSnapshot();
    m_childCollection.sortUsingComparator(lessThan);
    didEvent(KSTreeItemEventTypeReorder);
}

QList<KSIndexPath> KSTreeItem::filterAndSortPaths(const QList<KSIndexPath> &paths)
{
    QList<KSIndexPath> sorted = paths;
    std::sort(sorted.begin(), sorted.end());
    // In this order the paths under a path follow it directly, so a path lies under another
    // path of the list exactly when it lies under the last one kept.
    QList<KSIndexPath> kept;
    for (const KSIndexPath &path : std::as_const(sorted)) {
        // Duplicates and paths below a kept path are dropped, because a moved item takes its
        // subtree along. From 1; 0,2; 1,3; 1 the result is 0,2 and 1.
        if (kept.isEmpty() || (path != kept.last() && !path.isChildOfPath(kept.last())))
            kept << path;
    }
    return kept;
}

bool KSTreeItem::moveItemsAtPathsToPath(const QList<KSIndexPath> &paths, const KSIndexPath &destination)
{
    if (paths.isEmpty() || destination.isEmpty() || !isGroup())
        return false;
    const QList<KSIndexPath> sorted = filterAndSortPaths(paths);
    // All paths are turned into items before the first move, since each deletion can shift the
    // paths of the rows that remain. An item without a parent cannot be moved and is left out.
    KSTreeItemList items;
    for (const KSIndexPath &path : sorted) {
        const KSTreeItemPtr item = itemByIndexPath(path);
        if (item && item->parent())
            items << item;
    }
    if (items.isEmpty())
        return false;
    // A path of one index names a row directly under this item.
    const KSTreeItemPtr target = destination.length() == 1
        ? shared_from_this()
        : itemByIndexPath(destination.indexPathByRemovingLastIndex());
    if (!target)
        return false;
    // The row now shown at the destination serves as a landmark, and moved items go in front of
    // it. With rows A, B, C, D and destination 2, moving A and D gives B, A, D, C. Without such a
    // row the items go to the end.
    const KSTreeItemPtr anchor = target->childAtIndex(destination.lastIndex());
    // Rows moved within one tree keep its IDs. When they are valid now, validating the
    // destination after every insertion (a walk of its whole subtree) would find nothing, so for
    // several rows the tree is checked once before the moves and validated once after them.
    const KSTreeItemPtr root = rootItem();
    const bool holdValidation = items.size() > 1 && root->hasValidIDs();
    if (holdValidation)
        ++root->extras().validationHeld;
    // The guard also runs on the early return in the loop, so the hold count is given back on
    // every way out, and it is lowered before the final validation.
    const auto releaseValidation = qScopeGuard([&] {
        if (holdValidation) {
            --root->extras().validationHeld;
            root->validate(true);
        }
    });
    for (const KSTreeItemPtr &item : std::as_const(items)) {
        // The landmark itself must stay, as its position could not be found after its deletion.
        if (item == anchor)
            continue;
        // The path has to be read while the item is still attached. It serves to put the item back
        // when the target refuses it, for instance because the target is the item itself or lies
        // inside it. Rows moved earlier keep their new places.
        const KSIndexPath formerPath = item->indexPath();
        if (!deleteItem(item))
            continue;
        // The destination counts displayed rows; insert by raw position so hidden rows do not
        // shift the landing place.
        const qsizetype position = anchor ? target->rawIndexOfChild(anchor.get()) : target->totalChildCount();
        if (!target->addChildAtIndex(item, position)) {
            addItemAtIndexPath(item, formerPath);
            return false;
        }
    }
    return true;
}

// With a null target the item is only taken out of its parent.
void KSTreeItem::moveItemToItem(const KSTreeItemPtr &item, const KSTreeItemPtr &target)
{
    if (!item)
        return;
    item->deleteFromParent();
    if (target)
        target->addItemCanAddToCollapsed(item, false);
}

void KSTreeItem::moveUp()
{
    // The grandparent is used below without a null check, so this level test has to ensure that
    // there is one.
    if (level() <= 1)
        return;
    const KSTreeItemPtr self = shared_from_this();
    const KSTreeItemPtr parentItem = parent();
    const KSTreeItemPtr grandparent = parentItem->parent();
    const qsizetype parentPosition = grandparent->rawIndexOfChild(parentItem.get());
    parentItem->deleteChild(self);
    // The item becomes the next sibling of its former parent: if that parent is at raw position 2,
    // the item goes to 3.
    grandparent->addChildAtIndex(self, parentPosition + 1);
}

void KSTreeItem::moveDownUseShouldDisplayItemMethod(bool useShouldDisplayItem)
{
    const KSTreeItemPtr parentItem = parent();
    if (!parentItem)
        return;
    const qsizetype position = parentItem->rawIndexOfChild(this);
    // A first child has no sibling before it that could take it in.
    if (position == 0 || position == KSNotFound)
        return;
    moveDownInto(useShouldDisplayItem ? previousItemForDisplay() : parentItem->totalChildAtIndex(position - 1));
}

void KSTreeItem::moveDown(const ShouldDisplay &shouldDisplay)
{
    const KSTreeItemPtr parentItem = parent();
    const qsizetype position = parentItem ? parentItem->rawIndexOfChild(this) : 0;
    if (position != 0 && position != KSNotFound)
        moveDownInto(previousItemForDisplay(shouldDisplay));
}

// Makes this item the last child of a group one step away. A collapsed group is expanded first so
// that the moved item does not vanish into it.
void KSTreeItem::moveDownInto(const KSTreeItemPtr &newParent)
{
    const KSTreeItemPtr parentItem = parent();
    if (!parentItem || !newParent || !newParent->isGroup())
        return;
    const KSTreeItemPtr self = shared_from_this();
    if (!newParent->isExpanded())
        newParent->setIsExpanded(true);
    parentItem->deleteChild(self);
    // The raw end: with hidden children the displayed count would land in front of them.
    newParent->addChildAtIndex(self, newParent->totalChildCount());
}

// Finds how deep this item could go by repeated moves down. Every group met on the way from the
// previous sibling through successive last children allows one level more: at level 2, behind a
// group whose last child is a group ending in a plain item, the result is 4.
qsizetype KSTreeItem::maxLevelUseShouldDisplayItemMethod(bool useShouldDisplayItem) const
{
    if (useShouldDisplayItem)
        return maxLevel(ShouldDisplay());
    qsizetype deepest = level();
    const KSTreeItemPtr parentItem = parent();
    const qsizetype position = parentItem ? parentItem->rawIndexOfChild(this) : 0;
    if (position == 0 || position == KSNotFound)
        return deepest;
    for (KSTreeItemPtr candidate = parentItem->totalChildAtIndex(position - 1); candidate && candidate->isGroup();
         candidate = candidate->totalLastObject())
        ++deepest;
    return deepest;
}

// The same descent as above, but through displayed items only, matching the choice that moveDown
// makes with the same filter.
qsizetype KSTreeItem::maxLevel(const ShouldDisplay &shouldDisplay) const
{
    qsizetype deepest = level();
    const KSTreeItemPtr parentItem = parent();
    const qsizetype position = parentItem ? parentItem->rawIndexOfChild(this) : 0;
    if (position == 0 || position == KSNotFound)
        return deepest;
    for (KSTreeItemPtr candidate = previousItemForDisplay(shouldDisplay); candidate && candidate->isGroup();
         candidate = candidate->lastItemForDisplay(shouldDisplay))
        ++deepest;
    return deepest;
}

void KSTreeItem::applyLevel(qsizetype target)
{
    const KSTreeItemPtr self = shared_from_this();
    qsizetype current = level();
    if (const auto notifier = eventsNotifier())
        notifier->treeEvent(KSTreeEvent::willEvent(self, KSTreeItemEventTypeLevel));
    if (target > current) {
        // The limit is worked out again after every step, because each move gives the item a new
        // parent and new siblings. From level 2 with a limit of 4, a target of 6 stops after two
        // moves. A target equal to the present level moves nothing, yet the events are still sent.
        while (current < maxLevel() && current < target) {
            moveDown();
            ++current;
        }
    } else {
        while (minLevel() < current && current > target) {
            moveUp();
            --current;
        }
    }
    mainItem()->setModified(true);
    if (const auto notifier = eventsNotifier())
        notifier->treeEvent(KSTreeEvent::didEvent(self, KSTreeItemEventTypeLevel));
}

KSTreeItemList KSTreeItem::parentItemsFromItems(const KSTreeItemList &items)
{
    // Up from each item through a set of the selection: linear in the selection, which may hold
    // every row of a large outline.
    std::unordered_set<const KSTreeItem *> selected;
    for (const KSTreeItemPtr &item : items)
        selected.insert(item.get());
    KSTreeItemList topmost;
    for (const KSTreeItemPtr &item : items) {
        if (!item)
            continue;
        // Only proper ancestors are checked, so an item is not excluded by its own entry.
        // Selecting A, its descendant B and an unrelated C returns A and C in their given order.
        bool underAnother = false;
        for (KSTreeItemPtr ancestor = item->parent(); ancestor && !underAnother; ancestor = ancestor->parent())
            underAnother = selected.count(ancestor.get()) != 0;
        if (!underAnother)
            topmost << item;
    }
    return topmost;
}

// True if an ancestor at any height is in the list; the list must not contain null entries.
bool KSTreeItem::hasParentInArray(const KSTreeItemList &items) const
{
    return std::any_of(items.cbegin(), items.cend(),
                       [this](const KSTreeItemPtr &item) { return item->isItemParentOfItem(this); });
}

// Means ancestor at any height, not just direct parent, and an item is not its own ancestor. The
// checks against loops in the tree rest on this.
bool KSTreeItem::isItemParentOfItem(const KSTreeItem *item) const
{
    if (!item)
        return false;
    for (KSTreeItemPtr ancestor = item->parent(); ancestor; ancestor = ancestor->parent()) {
        if (ancestor.get() == this)
            return true;
    }
    return false;
}

// Compares addresses, so a copy with the same ID is not found. Hidden children count, and callers
// must test for KSNotFound before calculating with the result.
qsizetype KSTreeItem::rawIndexOfChild(const KSTreeItem *child) const
{
    const KSTreeItemList &children = m_childCollection.toArrayUnsafe();
    const auto it = std::find_if(children.cbegin(), children.cend(),
                                 [child](const KSTreeItemPtr &candidate) { return candidate.get() == child; });
    return it == children.cend() ? KSNotFound : it - children.cbegin();
}
