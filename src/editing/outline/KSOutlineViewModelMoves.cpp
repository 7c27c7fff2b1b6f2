// The row commands of KSOutlineViewModel that move rows: up and down, indent and outdent, drops
// of dragged rows, and the moves by row number and by index path. Each runs as one batch, so that
// the view reloads once and the move undoes as one step. Positions in a parent are raw ones (the
// full child list, hidden children counted); "displayed" means shown by this model.

#include "KSOutlineViewModel.h"

#include "KSOutlineViewReorderHelperObject.h"

#include "model/tree/KSTreeItemWithTitle_EventsNotifier.h"
#include "model/tree/ChildPosition.h"

#include <QSet>

namespace {

qsizetype rawIndex(const KSTreeItemPtr &item)
{
    const KSTreeItemPtr parent = item->parent();
    return parent ? ChildPosition::positionOf(*parent, *item) : KSNotFound;
}

// Takes the item out of its parent and inserts it into target at a raw position. Refuses, and
// changes nothing, when target cannot take it; puts it back where it was should the insertion fail
// anyway, so that no row is ever lost.
bool moveItem(const KSTreeItemPtr &item, const KSTreeItemPtr &target, qsizetype index)
{
    if (!item || !target || !target->isGroup() || target == item || item->isItemParentOfItem(target.get()))
        return false;
    const KSTreeItemPtr formerParent = item->parent();
    const qsizetype formerIndex = formerParent ? ChildPosition::positionOf(*formerParent, *item) : 0;
    item->deleteFromParent();
    if (target->addChildAtIndex(item, index))
        return true;
    if (formerParent)
        formerParent->addChildAtIndex(item, formerIndex);
    return false;
}

} // namespace

// ---- moving the selection ----------------------------------------------------------------------

bool KSOutlineViewModel::canMoveSelected(KSOutlineMoveDirection direction) const
{
    const KSTreeItemList moved = parentSelectedItemsArray();
    if (moved.isEmpty())
        return false;
    switch (direction) {
    case KSOutlineMoveDirectionUp:
        return indexOfItem(moved.first()) > 0;
    case KSOutlineMoveDirectionDown: {
        const qsizetype last = indexOfLastSelectedItemWithLowestLevel();
        if (!isRow(last))
            return false;
        // Some later row at the same depth or shallower to go past.
        const qsizetype level = m_rows.item(last)->level();
        for (qsizetype row = last + 1; row < m_rows.size(); ++row) {
            if (m_rows.item(row)->level() <= level)
                return true;
        }
        return false;
    }
    case KSOutlineMoveDirectionDecreaseIndent:
    case KSOutlineMoveDirectionIncreaseIndent: {
        const QList<qsizetype> rows = selectedIndexesArray();
        if (rows.last() - rows.first() + 1 != rows.size())
            return false; // a gap
        const qsizetype level = moved.first()->level();
        if (std::any_of(moved.cbegin(), moved.cend(), [level](const KSTreeItemPtr &item) { return item->level() != level; }))
            return false;
        const KSTreeItemPtr &first = moved.first();
        return direction == KSOutlineMoveDirectionDecreaseIndent ? level > first->minLevel()
                                                                 : level < first->maxLevel(displayTest());
    }
    }
    return false;
}

void KSOutlineViewModel::moveSelectedItems(KSOutlineMoveDirection direction)
{
    if (!canMoveSelected(direction))
        return;
    const KSTreeItemList moved = parentSelectedItemsArray();
    multipleUpdatesWithBlock([&] {
        switch (direction) {
        case KSOutlineMoveDirectionUp:
            moveUpBeforeRowAbove(moved);
            break;
        case KSOutlineMoveDirectionDown:
            moveDownPastNextRow(moved);
            break;
        case KSOutlineMoveDirectionDecreaseIndent:
            // From the bottom, so that they keep their order after their parent.
            for (const KSTreeItemPtr &item : selectedParentItems(true))
                item->moveUp();
            break;
        case KSOutlineMoveDirectionIncreaseIndent:
            // From the top, so that siblings land in order under the same new parent.
            for (const KSTreeItemPtr &item : moved)
                item->moveDown(displayTest());
            break;
        }
        selectItemsWithIDsArray(idsOf(moved));
    });
}

void KSOutlineViewModel::moveUpBeforeRowAbove(const KSTreeItemList &moved)
{
    // Before the row above, at its depth: a first child moves out before its parent, a row below
    // a deep subtree into the deepest open level of it.
    const KSTreeItemPtr above = m_rows.item(indexOfItem(moved.first()) - 1);
    const KSTreeItemPtr target = above->parent();
    const qsizetype position = rawIndex(above);
    for (qsizetype i = 0; i < moved.size(); ++i)
        moveItem(moved.at(i), target, position + i);
}

void KSOutlineViewModel::moveDownPastNextRow(const KSTreeItemList &moved)
{
    const qsizetype last = indexOfLastSelectedItemWithLowestLevel();
    const qsizetype level = minimumLevelOfSelectedItems();
    KSTreeItemPtr next;
    for (qsizetype row = last + 1; row < m_rows.size() && !next; ++row) {
        if (m_rows.item(row)->level() <= level)
            next = m_rows.item(row);
    }
    if (!next)
        return;
    KSTreeItemPtr target;
    qsizetype position = 0;
    if (_shouldReorderIntoItem(*next)) {
        target = next;
    } else {
        target = next->parent();
        // Selected siblings of the next row come out before it and shift it up by as many.
        const KSTreeItemList selected = selectedItemsArray();
        const bool siblingsMove = std::any_of(selected.cbegin(), selected.cend(),
                                              [&](const KSTreeItemPtr &item) { return item->parent() == target; });
        position = rawIndex(next) + (siblingsMove ? 0 : 1);
    }
    // At one fixed position the rows keep their order: within the target each removal shifts the
    // position, and rows from elsewhere go in reversed.
    const bool fromTarget = moved.first()->parent() && target && moved.first()->parent()->ID() == target->ID();
    for (const KSTreeItemPtr &item : fromTarget ? moved : selectedParentItems(true))
        moveItem(item, target, position);
}

// ---- drops -------------------------------------------------------------------------------------

bool KSOutlineViewModel::canReorder(const KSOutlineViewReorderHelperObject &reorder) const
{
    if (reorder.targetItemID.isEmpty())
        return true;
    const KSTreeItemPtr target = itemById(reorder.targetItemID);
    // A target that takes no children (a document in the folder tree) would leave the rows nowhere.
    if (!target || !target->isGroup())
        return false;
    const KSTreeItemList dragged = rootItemsOf(reorder.reorderingItemsIDSArray);
    return std::none_of(dragged.cbegin(), dragged.cend(), [&](const KSTreeItemPtr &item) {
        return item == target || item->isItemParentOfItem(target.get());
    });
}

void KSOutlineViewModel::reorderUsingHelperObject(KSOutlineViewReorderHelperObject &reorder)
{
    if (!canReorder(reorder))
        return;
    const KSTreeItemPtr target = reorder.targetItemID.isEmpty() ? taskTree() : itemById(reorder.targetItemID);
    multipleUpdatesWithBlock([&] {
        target->setIsExpanded(true);
        KSTreeItemList dragged = rootItemsOf(reorder.reorderingItemsIDSArray);
        std::sort(dragged.begin(), dragged.end(),
                  [this](const KSTreeItemPtr &a, const KSTreeItemPtr &b) { return indexOfItem(a) < indexOfItem(b); });
        struct Former
        {
            KSTreeItemPtr parent;
            qsizetype index;
        };
        QList<Former> formers;
        for (const KSTreeItemPtr &item : std::as_const(dragged)) {
            // The position was counted with the dragged rows in place.
            if (item->parent() == target && rawIndex(item) < reorder.targetIndex)
                --reorder.targetIndex;
            formers.append({item->parent(), rawIndex(item)});
            item->deleteFromParent();
        }
        for (qsizetype i = 0; i < dragged.size(); ++i) {
            if (!target->addChildAtIndex(dragged.at(i), reorder.targetIndex + i) && formers.at(i).parent)
                formers.at(i).parent->addChildAtIndex(dragged.at(i), formers.at(i).index);
        }
        selectItemsWithIDsArray(idsOf(dragged));
    });
}

// ---- moves by row number -----------------------------------------------------------------------

KSTreeItemPtr KSOutlineViewModel::moveTargetForRows(qsizetype from, qsizetype to) const
{
    if (!isRow(from) || from == to)
        return nullptr;
    if (to > from)
        return isRow(to) ? m_rows.item(to) : nullptr;
    if (to == 0)
        return taskTree();
    return isRow(to - 1) ? m_rows.item(to - 1) : nullptr;
}

void KSOutlineViewModel::moveElement(qsizetype from, qsizetype to)
{
    const KSTreeItemPtr target = moveTargetForRows(from, to);
    if (!target)
        return;
    const KSTreeItemPtr item = m_rows.item(from);
    if (target == item || item->isItemParentOfItem(target.get()))
        return; // into its own subtree
    KSTreeItemPtr parent = target;
    qsizetype position = 0;
    if (!target->isGroup() || !target->isExpanded()) {
        // Right after the target, counted once the item is out.
        parent = target->parent();
        if (!parent)
            return;
        position = rawIndex(target) + 1;
        if (item->parent() == parent && rawIndex(item) < position)
            --position;
    }
    moveItem(item, parent, position);
    dataUpdated();
}

qsizetype KSOutlineViewModel::levelAfterMove(qsizetype from, qsizetype to) const
{
    if (from == to)
        return isRow(from) ? m_rows.item(from)->level() : KSNotFound;
    const KSTreeItemPtr target = moveTargetForRows(from, to);
    return target ? target->level() + 1 : KSNotFound;
}

void KSOutlineViewModel::moveElements(const QStringList &ids, qsizetype destination)
{
    const QList<qsizetype> rows = filterTopVisibleIndexes(indexesForItemsID(ids));
    if (rows.isEmpty())
        return;
    QList<KSIndexPath> sources;
    for (qsizetype row : rows) {
        const KSIndexPath path = visibleIndexToPath(row);
        if (!path.isEmpty())
            sources << path;
    }
    if (sources.isEmpty())
        return;
    // The moved rows keep the depth of the first of them.
    const KSIndexPath target =
        pathForRowsMovedBy(rows, destination - rows.first(), sources.first().length() - 1);
    if (target.isEmpty())
        return;
    if (destination >= rows.first() && destination <= rows.last())
        return;
    const KSTreeItemPtr lastMoved = m_rows.item(rows.last());
    if (destination > rows.last() && isRow(destination)
        && lastMoved->isItemParentOfItem(m_rows.item(destination).get()))
        return;
    moveItemsAtPathsToPath(sources, target);
}

// ---- index paths -------------------------------------------------------------------------------

bool KSOutlineViewModel::moveItemsAtPathsToPath(const QList<KSIndexPath> &paths, const KSIndexPath &destination)
{
    if (paths.isEmpty() || destination.isEmpty())
        return false;
    KSTreeItemList items;
    QSet<const KSTreeItem *> taken;
    for (const KSIndexPath &path : paths) {
        const KSTreeItemPtr item = itemAtPath(path);
        if (item && item->parent() && !taken.contains(item.get())) {
            taken.insert(item.get());
            items << item;
        }
    }
    if (items.isEmpty())
        return false;
    // The place must take the rows before any is taken out: a group, and none of the moved rows.
    const KSIndexPath parentPath = destination.indexPathByRemovingLastIndex();
    const KSTreeItemPtr destinationParent = parentPath.isEmpty() ? taskTree() : itemAtPath(parentPath);
    if (!destinationParent || !destinationParent->isGroup())
        return false;
    for (const KSTreeItemPtr &item : std::as_const(items)) {
        if (item == destinationParent || item->isItemParentOfItem(destinationParent.get()))
            return false;
    }
    multipleUpdatesWithBlock([&] {
        // Opened, as a drop opens its target: the moved rows are shown, and their arrival, which
        // a collapsed parent would not report, is undone with the rest.
        destinationParent->setIsExpanded(true);
        // Each item leaves a placeholder at its place, so that the other paths stay valid.
        KSTreeItemList placeholders;
        for (const KSTreeItemPtr &item : std::as_const(items)) {
            const KSTreeItemPtr parent = item->parent();
            const qsizetype position = rawIndex(item);
            const KSTreeItemPtr placeholder = _placeholderClass().createObject();
            item->deleteFromParent();
            parent->addChildAtIndex(placeholder, position);
            placeholders << placeholder;
        }
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (insertItemAtPath(items.at(i), increaseLastIndex(i, destination)))
                continue;
            // Back in the place it held.
            const KSTreeItemPtr placeholder = placeholders.at(i);
            placeholder->parent()->addChildAtIndex(items.at(i), rawIndex(placeholder));
        }
        for (const KSTreeItemPtr &placeholder : std::as_const(placeholders))
            placeholder->deleteFromParent();
    });
    return true;
}

KSTreeItemPtr KSOutlineViewModel::itemAtPath(const KSIndexPath &path) const
{
    return itemAtPathInItem(path, taskTree());
}

KSTreeItemPtr KSOutlineViewModel::itemAtPathInItem(const KSIndexPath &path, const KSTreeItemPtr &item) const
{
    if (!item || path.isEmpty())
        return nullptr;
    const qsizetype position = path.firstIndex();
    if (position < 0 || position >= item->totalChildCount())
        return nullptr;
    const KSTreeItemPtr child = item->totalChildAtIndex(position);
    if (path.length() == 1)
        return child;
    if (!_canDescendIntoItemAtPath(*child))
        return nullptr;
    return itemAtPathInItem(path.indexPathByRemovingFirstIndex(), child);
}

bool KSOutlineViewModel::_canDescendIntoItemAtPath(const KSTreeItem &item) const
{
    return dynamic_cast<const KSTreeItemWithTitle_EventsNotifier *>(&item) != nullptr;
}

bool KSOutlineViewModel::insertItemAtPath(const KSTreeItemPtr &item, const KSIndexPath &path)
{
    return insertItemAtPathInItem(item, path, taskTree());
}

bool KSOutlineViewModel::insertItemAtPathInItem(const KSTreeItemPtr &item, const KSIndexPath &path,
                                                const KSTreeItemPtr &container)
{
    if (!item || !container || path.isEmpty())
        return false;
    const qsizetype position = path.firstIndex();
    if (path.length() == 1)
        return container->addChildAtIndex(item, position);
    if (position < 0 || position >= container->totalChildCount())
        return false;
    return insertItemAtPathInItem(item, path.indexPathByRemovingFirstIndex(), container->totalChildAtIndex(position));
}

KSIndexPath KSOutlineViewModel::pathForItem(const KSTreeItemPtr &item) const
{
    return pathForItemInItem(item, taskTree());
}

KSIndexPath KSOutlineViewModel::pathForItemInItem(const KSTreeItemPtr &item, const KSTreeItemPtr &container) const
{
    if (!item || !container)
        return {};
    // Up from the item: a path's length of steps, not a search of the container's subtree.
    QList<qsizetype> indexes;
    KSTreeItemPtr current = item;
    for (KSTreeItemPtr parent = current->parent(); parent; current = parent, parent = parent->parent()) {
        indexes.prepend(ChildPosition::positionOf(*parent, *current));
        if (parent == container)
            return KSIndexPath(indexes);
    }
    return {};
}

KSIndexPath KSOutlineViewModel::increaseLastIndex(qsizetype increment, const KSIndexPath &path) const
{
    if (path.isEmpty())
        return {};
    QList<qsizetype> indexes = path.indexes();
    indexes.last() += increment;
    return KSIndexPath(indexes);
}

KSIndexPath KSOutlineViewModel::visibleIndexToPath(qsizetype row) const
{
    if (row < 0 || row > totalItemsCount())
        return {};
    if (row < totalItemsCount())
        return pathForItem(m_rows.item(row));
    if (m_rows.isEmpty())
        return KSIndexPath{0};
    return increaseLastIndex(1, pathForItem(m_rows.item(m_rows.size() - 1)));
}

QList<qsizetype> KSOutlineViewModel::filterTopVisibleIndexes(const QList<qsizetype> &rows) const
{
    QList<qsizetype> found;
    for (qsizetype row : rows) {
        if (isRow(row))
            found << row;
    }
    return found;
}

QList<qsizetype> KSOutlineViewModel::indexesForItemsID(const QStringList &ids) const
{
    QList<qsizetype> rows;
    for (const QString &id : ids)
        rows << rowOfID(id);
    return rows;
}

KSIndexPath KSOutlineViewModel::pathForRowsMovedBy(const QList<qsizetype> &rows,
                                                                               qsizetype offset,
                                                                               qsizetype depth) const
{
    if (depth < 0 || offset == 0 || rows.isEmpty())
        return {};
    const QList<qsizetype> shown = filterTopVisibleIndexes(rows);
    if (shown.isEmpty())
        return {};
    const qsizetype targetRow = shown.first() + offset + (offset > 0 ? rows.size() : 0);
    if (targetRow < 0 || targetRow > totalItemsCount())
        return {};
    KSIndexPath path = visibleIndexToPath(targetRow);
    if (path.isEmpty() || targetRow == 0 || path.length() - 1 == depth)
        return path;
    if (path.length() - 1 < depth) {
        // Deeper than the target row: after the last child of the row above, up to the depth.
        KSIndexPath above = visibleIndexToPath(targetRow - 1);
        if (above.length() > path.length()) {
            above = increaseLastIndex(1, above);
            while (above.length() > 1 && above.length() - 1 > depth)
                above = increaseLastIndex(1, above.indexPathByRemovingLastIndex());
            path = above;
        }
        return path;
    }
    // Shallower: from the place after a parent's last child up to the place after that parent.
    while (path.length() - 1 != depth) {
        const KSIndexPath parentPath = path.indexPathByRemovingLastIndex();
        const KSTreeItemPtr parent = itemAtPath(parentPath);
        if (!parent || path.lastIndex() != parent->totalChildCount())
            break;
        path = increaseLastIndex(1, parentPath);
    }
    return path;
}
