// The row commands of KSOutlineViewModel that add and delete rows, expand and collapse them all,
// and search. They only change the tree: undo, the rows and the view follow from its reports.

#include "KSOutlineViewModel.h"

#include "KSOutlineViewModelDataSource.h"
#include "KSOutlineViewModelDelegate.h"

#include "foundation/system/KSLog.h"
#include "model/tree/ChildPosition.h"

#include <QScopedValueRollback>

using namespace Qt::StringLiterals;

namespace {

// Right after anchor in its parent: at its raw position plus one, so that hidden siblings (a
// search) never shift the new row away from the anchor.
bool insertAfter(const KSTreeItemPtr &item, const KSTreeItem &anchor)
{
    const KSTreeItemPtr parent = anchor.parent();
    return parent && parent->addChildAtIndex(item, ChildPosition::positionOf(*parent, anchor) + 1);
}

} // namespace

// ---- adding ------------------------------------------------------------------------------------
// The tree refuses some insertions (into an item that is not a group, of an item into its own
// subtree); those answer none, so that nobody goes on to edit a row that is not there.

KSTreeItemPtr KSOutlineViewModel::addItem()
{
    return addItemInsideSelected(_shouldAddItemIntoTheGroup());
}

KSTreeItemPtr KSOutlineViewModel::addGroup()
{
    return addGroupInsideSelected(_shouldAddItemIntoTheGroup());
}

KSTreeItemPtr KSOutlineViewModel::addItemInsideSelected(bool insideSelected)
{
    return taskTree() ? addItemNearSelection(defaultItem(), insideSelected) : nullptr;
}

KSTreeItemPtr KSOutlineViewModel::addGroupInsideSelected(bool insideSelected)
{
    return taskTree() ? addItemNearSelection(defaultFolder(), insideSelected) : nullptr;
}

KSTreeItemPtr KSOutlineViewModel::addTreeItem(const KSTreeItemPtr &item)
{
    return addItemNearSelection(item, _shouldAddItemIntoTheGroup());
}

KSTreeItemPtr KSOutlineViewModel::addItemNearSelection(const KSTreeItemPtr &item, bool insideSelected)
{
    const KSTreeItemPtr current = _currentSelectedItem();
    if (!item || !current)
        return nullptr;
    if (insideSelected && !current->isExpanded())
        current->setIsExpanded(true);
    bool added = false;
    if (insideSelected && current->isGroup())
        added = current->addChild(item);
    else if (current->parent())
        added = insertAfter(item, *current);
    else if (current->isGroup())
        added = current->addChild(item);
    return added ? item : nullptr;
}

KSTreeItemPtr KSOutlineViewModel::addItemWithOption(const KSTreeItemPtr &item, KSAddItemOption option)
{
    const KSTreeItemPtr current = _currentSelectedItem();
    if (!item || !current)
        return nullptr;
    const auto addSibling = [&] { return current->parent() ? insertAfter(item, *current) : current->addChild(item); };
    bool added = false;
    switch (option) {
    case KSAddItemOptionSibling:
        added = addSibling();
        break;
    case KSAddItemOptionChild:
        if (!current->isExpanded())
            current->setIsExpanded(true);
        added = current->isGroup() ? current->addChild(item) : insertAfter(item, *current);
        break;
    case KSAddItemOptionAunt: {
        const KSTreeItemPtr parent = current->parent();
        added = parent && parent != taskTree() && parent->parent() ? insertAfter(item, *parent) : addSibling();
        break;
    }
    }
    return added ? item : nullptr;
}

bool KSOutlineViewModel::canAddItemWithOption(KSAddItemOption option) const
{
    switch (option) {
    case KSAddItemOptionSibling:
        return true;
    case KSAddItemOptionChild:
        return m_dataSource && isRow(m_dataSource->outlineViewModelSelectedItemRowIndex(this));
    case KSAddItemOptionAunt: {
        const KSTreeItemPtr current = _currentSelectedItem();
        return current && current->level() > 1;
    }
    }
    return false;
}

// ---- deleting ----------------------------------------------------------------------------------

void KSOutlineViewModel::removeSelectedRows(bool deleteAllIfNothingSelected)
{
    const QList<qsizetype> rows = selectedIndexesArray();
    if (!rows.isEmpty()) {
        removeItemsByIndexes(rows);
        if (m_delegate)
            m_delegate->modelDidDeleteSelectedItems(this, rows.first());
        return;
    }
    const KSTreeItemPtr current = _currentSelectedItem();
    if (!current)
        return; // the focused row is past the end
    if (current != taskTree()) {
        removeItem(current);
    } else if (deleteAllIfNothingSelected) {
        // The rows the cut copied: the shown top-level rows. Rows that a search or a filter hides
        // are not part of it and stay.
        KSLog::log(u"KSTreeItem:: deleteAllChilds"_s);
        const KSTreeItemList shown = itemsToRemove(true);
        multipleUpdatesWithBlock([&] {
            for (const KSTreeItemPtr &row : shown)
                removeItem(row);
        });
    }
    if (m_delegate)
        m_delegate->modelDidDeleteSelectedItems(this, 0);
}

KSTreeItemList KSOutlineViewModel::itemsToRemove(bool deleteAllIfNothingSelected) const
{
    KSTreeItemList items = rootSelectedItems();
    if (!items.isEmpty())
        return items;
    const KSTreeItemPtr current = _currentSelectedItem();
    if (current && current != taskTree())
        return {current};
    if (current && deleteAllIfNothingSelected)
        return visibleChildren(QString());
    return {};
}

void KSOutlineViewModel::removeItemsByIndexes(const QList<qsizetype> &rows)
{
    if (rows.size() == 1) {
        removeItemAtIndex(rows.first());
        return;
    }
    QList<qsizetype> valid = rows;
    valid.removeIf([this](qsizetype row) { return !isRow(row); });
    std::sort(valid.begin(), valid.end());
    valid.erase(std::unique(valid.begin(), valid.end()), valid.end());
    // Deepest first, then only the top-most: a row inside another listed row goes with it.
    QList<std::pair<qsizetype, KSTreeItemPtr>> byDepth;
    for (const KSTreeItemPtr &item : itemsOfRows(valid))
        byDepth.append({item->level(), item});
    std::stable_sort(byDepth.begin(), byDepth.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    KSTreeItemList items;
    for (const auto &[level, item] : std::as_const(byDepth))
        items << item;
    const KSTreeItemList topMost = KSTreeItem::parentItemsFromItems(items);

    const auto removeAll = [&] {
        for (const KSTreeItemPtr &item : topMost)
            removeItem(item);
    };
    // Few rows go one by one, each shown animated; many, or every row, in one batch and one reload.
    if (valid.size() >= 10 || valid.size() == totalItemsCount())
        multipleUpdatesWithBlock(removeAll);
    else
        removeAll();
}

void KSOutlineViewModel::removeItemAtIndex(qsizetype row)
{
    if (isRow(row))
        removeItem(m_rows.item(row));
}

void KSOutlineViewModel::removeItem(const KSTreeItemPtr &item)
{
    if (item)
        item->deleteFromParent();
}

// ---- expanding and collapsing ------------------------------------------------------------------

void KSOutlineViewModel::expandAll()
{
    changeAllExpansion(true);
}

void KSOutlineViewModel::collapseAll()
{
    // Rows inside parents that are collapsed already are collapsed too; their changes count.
    changeAllExpansion(false);
}

void KSOutlineViewModel::changeAllExpansion(bool expanded)
{
    // The changed rows are gathered and undone as one step: an undo action and a selection per
    // row would cost more than the change itself in a large outline.
    if (canChangeExpansionInSteps()) {
        multipleUpdatesWithBlock([this, expanded] {
            registerUndoForSelection();
            // Filled as the steps change the items; an undo finishes them first.
            auto changed = std::make_shared<KSTreeItemList>();
            registerUndo([changed, expanded](KSOutlineViewModel &model) { model.setItemsExpanded(*changed, !expanded); });
            changeExpansionInSteps(expanded, nullptr, changed);
        });
        return;
    }
    const QScopedValueRollback changingAll(m_isChangingAllExpansion, true);
    m_rowsChangingExpansion.clear();
    multipleUpdatesWithBlock([this, expanded] {
        if (expanded)
            taskTree()->expandAll();
        else
            taskTree()->collapseAll();
        if (!m_rowsChangingExpansion.isEmpty())
            setItemsExpanded(std::exchange(m_rowsChangingExpansion, {}), expanded);
    });
}

// Menus and the toolbar ask after every change. Where the tree keeps the counts of items that
// could be opened or closed (the index of its IDs does), they answer. Elsewhere a closed item that
// holds rows shows as a row, or lies inside a closed row, which holds rows too: where every item
// the tree shows is a row, the rows answer, counting as they change those that could be opened.
// Where a search or a filter leaves items out, the tree does, its answer kept until the tree
// reports a change.
bool KSOutlineViewModel::canExpandAll() const
{
    if (totalItemsCount() == 0)
        return false;
    const KSTreeItemPtr root = taskTree();
    if (const auto counts = root ? root->expansionCountsBelow() : std::nullopt) {
        return root->canExpand() || counts->closedWithChildren > 0
               || (root->canExpandCollapseEmptyGroup() && counts->closedEmptyGroups > 0);
    }
    if (isSearch() || !_canUpdateRowsInPlace() || !rowsAreCurrent())
        return keptAnswer(m_canExpandAll, [this] { return taskTree()->canExpandAll(); });
    return taskTree()->canExpand() || m_rows.expandableRows() > 0;
}

// Any item but the root counts, inside closed rows too. Without the tree's counts, the answer is a
// look at the tree's items until one that could be closed turns up, kept with that item while the
// changes since leave it so (noteCollapsibleChange).
bool KSOutlineViewModel::canCollapseAll() const
{
    if (totalItemsCount() == 0)
        return false;
    // Groups without children count as the root's class says they open and close.
    const KSTreeItemPtr root = taskTree();
    if (const auto counts = root ? root->expansionCountsBelow() : std::nullopt)
        return counts->openWithChildren > 0 || (root->canExpandCollapseEmptyGroup() && counts->openEmptyGroups > 0);
    if (!m_canCollapseAll) {
        const KSTreeItemPtr found = root ? collapsibleItemBelow(*root) : nullptr;
        m_canCollapseAll = found != nullptr;
        m_collapsibleItem = found;
    }
    return *m_canCollapseAll;
}

KSTreeItemPtr KSOutlineViewModel::collapsibleItemBelow(const KSTreeItem &item) const
{
    return item.anyItemBelow([this](const KSTreeItem &below) { return canCollapseItem(below); });
}

bool KSOutlineViewModel::canCollapseItem(const KSTreeItem &item) const
{
    return item.isExpanded() && (item.totalChildCount() > 0 || (item.isGroup() && item.canExpandCollapseEmptyGroup()));
}

void KSOutlineViewModel::noteCollapsibleChange(const KSTreeItemPtr &item, const KSTreeItemPtr &parent, unsigned event)
{
    if (!m_canCollapseAll)
        return;
    const KSTreeItemPtr root = taskTree();
    const auto inTree = [&root](const KSTreeItemPtr &candidate) {
        for (KSTreeItemPtr above = candidate ? candidate->parent() : nullptr; above; above = above->parent()) {
            if (above == root)
                return true;
        }
        return false;
    };
    const auto qualifies = [&](const KSTreeItemPtr &candidate) {
        return candidate && candidate != root && canCollapseItem(*candidate) && inTree(candidate);
    };
    const auto found = [this](const KSTreeItemPtr &candidate) {
        m_canCollapseAll = true;
        m_collapsibleItem = candidate;
    };
    if (*m_canCollapseAll) {
        // True while the item found can still be closed; else looked for again when asked.
        if (!qualifies(m_collapsibleItem.lock()))
            m_canCollapseAll.reset();
        return;
    }
    // Nothing could be closed: only an opened item or added children can change that.
    switch (event) {
    case KSTreeItemEventTypeExpand:
        if (qualifies(item))
            found(item);
        break;
    case KSTreeItemEventTypeAdd:
        if (qualifies(parent)) {
            found(parent);
        } else if (const KSTreeItemPtr below = item && inTree(item) ? collapsibleItemBelow(*item) : nullptr) {
            found(below);
        } else if (qualifies(item)) {
            found(item);
        }
        break;
    case KSTreeItemEventTypeCollapse:
    case KSTreeItemEventTypeDelete:
        break;
    default:
        m_canCollapseAll.reset();
    }
}

bool KSOutlineViewModel::canExpandCollapseEmptyGroup() const
{
    return taskTree()->canExpandCollapseEmptyGroup();
}

// ---- search ------------------------------------------------------------------------------------

void KSOutlineViewModel::setFilteredString(const QString &text)
{
    const bool wasSearch = isSearch();
    m_filteredString = text;
    // Where a search hides nothing, every search shows the same rows (all of them, opened): a
    // newer text changes only the results, and the rows stay as they are.
    if (wasSearch && isSearch() && !_needHideItemsInSearch()) {
        updateSearchResultsArray();
        return;
    }
    if (m_delegate)
        m_delegate->outlineViewModelWillUpdate(this);
    // Re-filtering changes hidden flags only; the tree reports nothing meanwhile. A search that
    // hides nothing changes nothing in the tree, and the bracket (a walk of every item, twice) is
    // left out.
    const KSTreeItemPtr root = taskTree();
    const bool hides = _needHideItemsInSearch();
    if (hides)
        root->beginLoading();
    configureTreeWithFilteredString();
    {
        // Every row may come or go: the rows are taken in in steps where the model does so.
        const QScopedValueRollback changing(m_changingSearch, true);
        _calculateTasksArray();
    }
    if (hides)
        root->endLoading();
    updateSearchResultsArray();
    if (m_delegate)
        m_delegate->outlineViewModelDidUpdate(this);
}

void KSOutlineViewModel::clearSearch()
{
    if (isSearch())
        setFilteredString(QString());
}

KSTreeItemList KSOutlineViewModel::searchResultsArray() const
{
    KSTreeItemList items;
    items.reserve(m_searchResultRows.size());
    for (const qsizetype row : m_searchResultRows)
        items << m_rows.item(row);
    return items;
}

KSTreeItemPtr KSOutlineViewModel::searchResultItemAtIndex(qsizetype position) const
{
    const qsizetype row = searchResultRow(position);
    return isRow(row) ? m_rows.item(row) : nullptr;
}

qsizetype KSOutlineViewModel::searchResultRow(qsizetype position) const
{
    return position >= 0 && position < m_searchResultRows.size() ? m_searchResultRows.at(position) : KSNotFound;
}

qsizetype KSOutlineViewModel::searchResultIndexInGlobalListAtIndex(qsizetype row) const
{
    const auto found = std::lower_bound(m_searchResultRows.cbegin(), m_searchResultRows.cend(), row);
    if (!isRow(row) || found == m_searchResultRows.cend() || *found != row)
        return KSNotFound;
    return found - m_searchResultRows.cbegin();
}
