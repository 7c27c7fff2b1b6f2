#include "KSOutlineViewModel.h"

#include "KSOutlineViewModelDataSource.h"
#include "KSOutlineViewModelDelegate.h"

#include "foundation/system/KSLog.h"
#include "model/tree/KSTreeItemWithTitle_EventsNotifier.h"
#include "platform/KSUndoManager.h"
#include "model/tree/ChildPosition.h"

#include <QPointer>
#include <QScopedValueRollback>
#include <QVarLengthArray>

using namespace Qt::StringLiterals;

namespace {

const QString kRootID = u"Root"_s;
const QString kTitleKey = u"title"_s;

bool isNoRow(qsizetype row)
{
    return row < 0 || row == KSNotFound;
}

// One batch level for as long as it lives; the counter returns to its old value however the
// block is left.
class BatchLevel
{
public:
    explicit BatchLevel(qsizetype &counter) : m_counter(counter), m_saved(counter) { ++m_counter; }
    ~BatchLevel() { m_counter = m_saved; }
    BatchLevel(const BatchLevel &) = delete;
    BatchLevel &operator=(const BatchLevel &) = delete;

private:
    qsizetype &m_counter;
    qsizetype m_saved;
};

void setTitleIfTitled(const KSTreeItemPtr &item, const QString &title)
{
    if (const auto titled = std::dynamic_pointer_cast<KSTreeItemWithTitle>(item))
        titled->setTitle(title);
}

// The lowest item that is, or is above, both a and b.
const KSTreeItem *lowestHolding(const KSTreeItem *a, const KSTreeItem *b, const KSTreeItem *root)
{
    QVarLengthArray<const KSTreeItem *, 16> aboveA;
    for (const KSTreeItem *item = a; item && item != root; item = item->parent().get())
        aboveA << item;
    for (const KSTreeItem *item = b; item && item != root; item = item->parent().get()) {
        if (aboveA.contains(item))
            return item;
    }
    return root;
}

// list[at, at + removed) becomes `with`, assigning what overlaps and moving the rest once.
template <typename T>
void replaceRange(QList<T> &list, qsizetype at, qsizetype removed, const QList<T> &with)
{
    const qsizetype common = qMin(removed, with.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (!(list.at(at + i) == with.at(i)))
            list[at + i] = with.at(i);
    }
    if (removed > common) {
        list.remove(at + common, removed - common);
    } else if (with.size() > common) {
        list.insert(at + common, with.size() - common, T());
        for (qsizetype i = common; i < with.size(); ++i)
            list[at + i] = with.at(i);
    }
}

} // namespace

KSOutlineViewModel::KSOutlineViewModel(QObject *parent)
    : QObject(parent)
    , m_undoManager(new KSUndoManager(this))
{
    noteRowsChanged();
}

KSOutlineViewModel::KSOutlineViewModel(KSOutlineViewModelDelegate *delegate, QObject *parent)
    : KSOutlineViewModel(parent)
{
    m_delegate = delegate;
}

KSOutlineViewModel::~KSOutlineViewModel() = default;

// ---- the tree ----------------------------------------------------------------------------------

KSTreeItemPtr KSOutlineViewModel::taskTree() const
{
    // Made here rather than in the constructor, where folderClass() would not reach a subclass.
    if (!m_taskTree) {
        KSTreeItemPtr root = folderClass().createObject();
        root->setID(kRootID);
        root->setIsExpanded(true);
        root->setIsGroup(true);
        root->setEventsNotifier(const_cast<KSOutlineViewModel *>(this));
        root->beginObservation();
        m_taskTree = root;
    }
    return m_taskTree;
}

void KSOutlineViewModel::setTreeItem(const KSTreeItemPtr &root)
{
    m_taskTree = root;
    dataUpdated();
}

KSUndoManager *KSOutlineViewModel::undoManager() const
{
    return m_undoManager;
}

const KSTreeItemClassInfo &KSOutlineViewModel::itemClass() const
{
    return KSTreeItemWithTitle_EventsNotifier::staticClassInfo();
}

const KSTreeItemClassInfo &KSOutlineViewModel::folderClass() const
{
    return KSTreeItemWithTitle_EventsNotifier::staticClassInfo();
}

KSTreeItemPtr KSOutlineViewModel::defaultItem() const
{
    KSTreeItemPtr item = itemClass().createObject();
    setTitleIfTitled(item, u"Default Item"_s);
    item->setIsGroup(false);
    return item;
}

KSTreeItemPtr KSOutlineViewModel::defaultFolder() const
{
    KSTreeItemPtr folder = folderClass().createObject();
    setTitleIfTitled(folder, u"Default Folder"_s);
    folder->setIsGroup(true);
    return folder;
}

// ---- rows and reloads --------------------------------------------------------------------------

void KSOutlineViewModel::dataUpdatedWithWillEvent(bool sendWillEvent)
{
    reportDataUpdated(sendWillEvent, RowsUpdate::Recompute);
}

void KSOutlineViewModel::rowValuesUpdated()
{
    reportDataUpdated(true, RowsUpdate::None);
}

void KSOutlineViewModel::reportDataUpdated(bool sendWillEvent, RowsUpdate update)
{
    if ((sendWillEvent || !_canModelSendWillUpdate()) && m_delegate)
        m_delegate->outlineViewModelWillUpdate(this);
    if (update == RowsUpdate::Recompute)
        _calculateTasksArray();
    else if (update == RowsUpdate::WhereChanged)
        updateRows();
    updateSearchResultsArray();
    if (m_delegate)
        m_delegate->outlineViewModelDidUpdate(this);
}

void KSOutlineViewModel::_calculateTasksArray()
{
    const KSTreeItemPtr root = taskTree();
    KSTreeItem::ShouldDisplay shouldDisplay;
    if (!_displaysEveryItem())
        shouldDisplay = [this](const KSTreeItem &item) { return _shoulDisplayItem(item); };
    m_tasksArrayFromTree = root ? root->toArrayWithSearch(isSearch(), shouldDisplay) : KSTreeItemList();
    m_rowLevels.clear();
    m_rowLevels.reserve(m_tasksArrayFromTree.size());
    for (const KSTreeItemPtr &row : std::as_const(m_tasksArrayFromTree))
        m_rowLevels << row->level();
    m_changedItems.clear();
    m_rowsNeedRecompute = false;
    rebuildCaches();
}

void KSOutlineViewModel::noteRowsChangedBelow(const KSTreeItemPtr &item)
{
    if (item)
        m_changedItems << item;
}

void KSOutlineViewModel::updateRows()
{
    if (!updateRowsInPlace())
        _calculateTasksArray();
}

bool KSOutlineViewModel::updateRowsInPlace()
{
    if (m_rowsNeedRecompute || !_canUpdateRowsInPlace())
        return false;
    const KSTreeItemPtr root = taskTree();
    // The changed items and everything above them: below any other item the rows are as they
    // were. The rows change only below the lowest item that holds every change.
    QSet<const KSTreeItem *> touched;
    const KSTreeItem *lowest = nullptr;
    for (const std::weak_ptr<KSTreeItem> &weak : std::as_const(m_changedItems)) {
        // An item taken out of the tree shows no rows; its old parent's change removes them. (The
        // outline's root may sit inside a larger tree: the walk ends at it.)
        QList<const KSTreeItem *> chain;
        KSTreeItemPtr item = weak.lock();
        while (item && item != root && !touched.contains(item.get())) {
            chain << item.get();
            item = item->parent();
        }
        if (!item)
            continue;
        // The chain joins the items seen so far at `item` (the changed item itself when it was
        // seen already).
        if (!lowest)
            lowest = chain.isEmpty() ? item.get() : chain.constFirst();
        else if (lowest != root.get())
            lowest = lowestHolding(lowest, item.get(), root.get());
        touched.insert(root.get());
        for (const KSTreeItem *above : std::as_const(chain))
            touched.insert(above);
    }
    m_changedItems.clear();
    if (!lowest)
        return true;
    // Below the nearest row at or above it (a change inside a closed row changes no row).
    const KSTreeItem *top = lowest;
    qsizetype topRow = KSNotFound;
    while (top != root.get() && !isFound(topRow = indexOfItem(top))) {
        top = top->parent().get();
        if (!top)
            return false;
    }
    qsizetype start = 0;
    qsizetype oldEnd = m_tasksArrayFromTree.size();
    qsizetype topLevel = 0;
    if (top != root.get()) {
        start = topRow + 1;
        topLevel = m_rowLevels.at(topRow);
        oldEnd = start;
        while (oldEnd < m_rowLevels.size() && m_rowLevels.at(oldEnd) > topLevel)
            ++oldEnd;
    }
    KSTreeItemList rows;
    QList<qsizetype> levels;
    if (top == root.get() || top->isExpanded())
        appendRowsBelow(*top, topLevel, touched, rows, levels);
    // Only the rows that differ are replaced; the rows after them just move.
    const qsizetype oldCount = oldEnd - start;
    const qsizetype common = qMin(oldCount, rows.size());
    qsizetype before = 0;
    while (before < common && rows.at(before) == m_tasksArrayFromTree.at(start + before))
        ++before;
    qsizetype after = 0;
    while (after < common - before && rows.at(rows.size() - 1 - after) == m_tasksArrayFromTree.at(oldEnd - 1 - after))
        ++after;
    replaceRange(m_tasksArrayFromTree, start, oldCount, rows);
    replaceRange(m_rowLevels, start, oldCount, levels);
    m_rowsByID.replaceRows(m_tasksArrayFromTree, start + before, oldCount - before - after,
                           rows.size() - before - after);
    m_cachedVisibleChildsArrayByParrentID.clear();
    noteRowsChanged();
    _rowsDidChangeInPlace();
    return true;
}

void KSOutlineViewModel::appendRowsBelow(const KSTreeItem &parent, qsizetype parentLevel,
                                         const QSet<const KSTreeItem *> &touched, KSTreeItemList &rows,
                                         QList<qsizetype> &levels) const
{
    for (const KSTreeItemPtr &child : parent.fastEnumerator()) {
        if (child->isHidden() || !_shoulDisplayItem(*child))
            continue;
        const qsizetype level = parentLevel + 1;
        rows << child;
        levels << level;
        if (!child->isExpanded())
            continue;
        const qsizetype oldRow = touched.contains(child.get()) ? KSNotFound : indexOfItem(child.get());
        if (oldRow == KSNotFound) {
            appendRowsBelow(*child, level, touched, rows, levels);
            continue;
        }
        // Unchanged below: the rows it had, at the levels it has now.
        const qsizetype oldLevel = m_rowLevels.at(oldRow);
        for (qsizetype row = oldRow + 1; row < m_tasksArrayFromTree.size() && m_rowLevels.at(row) > oldLevel; ++row) {
            rows << m_tasksArrayFromTree.at(row);
            levels << m_rowLevels.at(row) - oldLevel + level;
        }
    }
}

KSTreeItem::ShouldDisplay KSOutlineViewModel::displayTest() const
{
    return [this](const KSTreeItem &item) { return !item.isHidden() && _shoulDisplayItem(item); };
}

void KSOutlineViewModel::rebuildCaches()
{
    m_rowsByID.reset();
    m_cachedVisibleChildsArrayByParrentID.clear();
    noteRowsChanged();
}

void KSOutlineViewModel::noteRowsChanged()
{
    // Unique across models, so that a view switched to another model never takes its rows for
    // the old ones.
    static quint64 nextGeneration = 0;
    m_rowsGeneration = ++nextGeneration;
}

bool KSOutlineViewModel::keptAnswer(std::optional<KeptAnswer> &kept, const std::function<bool()> &answer) const
{
    if (!kept || kept->generation != m_rowsGeneration)
        kept = KeptAnswer{m_rowsGeneration, answer()};
    return kept->value;
}

// ---- addressing by row -------------------------------------------------------------------------

KSTreeItemPtr KSOutlineViewModel::itemAtIndex(qsizetype row) const
{
    if (isNoRow(row))
        return taskTree();
    if (isRow(row))
        return m_tasksArrayFromTree.at(row);
    KSLog::log(u"WARNING:Out of range"_s);
    return {};
}

qsizetype KSOutlineViewModel::rowOfID(const QString &id) const
{
    return m_rowsByID.rowOf(id, m_tasksArrayFromTree);
}

qsizetype KSOutlineViewModel::indexOfItem(const KSTreeItem *item) const
{
    if (!item)
        return KSNotFound;
    const qsizetype row = rowOfID(item->ID());
    // The very object: a copy carrying a row's ID, or an item of another tree, is no row.
    if (row == KSNotFound || m_tasksArrayFromTree.at(row).get() != item)
        return KSNotFound;
    return row;
}

KSTreeItemPtr KSOutlineViewModel::itemById(const QString &id) const
{
    const qsizetype row = rowOfID(id);
    return row == KSNotFound ? KSTreeItemPtr() : m_tasksArrayFromTree.at(row);
}

QList<qsizetype> KSOutlineViewModel::indexesArrayWithIDSArray(const QStringList &ids) const
{
    QList<qsizetype> rows;
    for (const QString &id : ids) {
        const qsizetype row = rowOfID(id);
        if (row != KSNotFound)
            rows << row;
    }
    return rows;
}

KSTreeItemList KSOutlineViewModel::rootItemsArrayForIDSArray(const QStringList &ids) const
{
    KSTreeItemList items;
    for (const QString &id : ids) {
        if (KSTreeItemPtr item = itemById(id))
            items << item;
    }
    return KSTreeItem::parentItemsFromItems(items);
}

// ---- addressing by parent ----------------------------------------------------------------------

KSTreeItemList KSOutlineViewModel::visibleChildItemsArrayForItemWithID(const QString &parentID) const
{
    const KSTreeItemPtr root = taskTree();
    const bool isRoot = parentID.isEmpty() || parentID == root->ID();
    const QString key = isRoot ? root->ID() : parentID;
    const auto cached = m_cachedVisibleChildsArrayByParrentID.constFind(key);
    if (cached != m_cachedVisibleChildsArrayByParrentID.constEnd())
        return *cached;

    // The parent is the root or a row; anything else (hidden, inside a collapsed parent, unknown)
    // shows no children, and is never looked for by scanning.
    KSTreeItemPtr parent = root;
    qsizetype first = 0;
    if (!isRoot) {
        const qsizetype row = rowOfID(parentID);
        if (row == KSNotFound)
            return {};
        parent = m_tasksArrayFromTree.at(row);
        first = row + 1;
    }
    if (parent->totalChildsCount() == 0 || (!parent->isExpanded() && !isSearch()))
        return {};

    const qsizetype parentLevel = isRoot ? 0 : m_rowLevels.at(first - 1);
    KSTreeItemList children;
    for (qsizetype row = first; row < m_tasksArrayFromTree.size(); ++row) {
        const qsizetype level = m_rowLevels.at(row);
        if (level <= parentLevel)
            break;
        if (level == parentLevel + 1)
            children << m_tasksArrayFromTree.at(row);
    }
    m_cachedVisibleChildsArrayByParrentID.insert(key, children);
    return children;
}

qsizetype KSOutlineViewModel::indexOfChildInParentItemByID(const QString &id) const
{
    const KSTreeItemPtr item = itemById(id);
    const KSTreeItemPtr parent = item ? item->parent() : nullptr;
    if (!parent)
        return KSNotFound;
    const qsizetype position = visibleChildItemsArrayForItemWithID(parent->ID()).indexOf(item);
    return position < 0 ? KSNotFound : position;
}

qsizetype KSOutlineViewModel::numberOfChildsForItemWithID(const QString &parentID) const
{
    return visibleChildItemsArrayForItemWithID(parentID).size();
}

KSTreeItemPtr KSOutlineViewModel::visibleChildIdAtIndexForParentElementByID(qsizetype position,
                                                                             const QString &parentID) const
{
    return visibleChildItemsArrayForItemWithID(parentID).value(position);
}

// ---- selection ---------------------------------------------------------------------------------

QList<qsizetype> KSOutlineViewModel::selectedIndexesArray() const
{
    if (!m_dataSource)
        return {};
    QList<qsizetype> rows = m_dataSource->outlineViewModelSelectedItemsIndexSet(this);
    rows.removeIf([this](qsizetype row) { return !isRow(row); });
    // Views mostly give them in order; sorting a selection of every row again costs as much as
    // the rest of a validation.
    if (!std::is_sorted(rows.begin(), rows.end()))
        std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

KSTreeItemList KSOutlineViewModel::itemsOfRows(const QList<qsizetype> &rows) const
{
    KSTreeItemList items;
    items.reserve(rows.size());
    for (qsizetype row : rows) {
        if (isRow(row))
            items << m_tasksArrayFromTree.at(row);
    }
    return items;
}

KSTreeItemList KSOutlineViewModel::selectedItemsArray() const
{
    return itemsOfRows(selectedIndexesArray());
}

KSTreeItemList KSOutlineViewModel::rootSelectedItems() const
{
    return itemsOfTopRows(selectedIndexesArray());
}

KSTreeItemList KSOutlineViewModel::itemsOfTopRows(const QList<qsizetype> &sortedRows) const
{
    // Rows not yet brought up to date may not lie below the rows they did.
    if (!rowsAreCurrent())
        return KSTreeItem::parentItemsFromItems(itemsOfRows(sortedRows));
    // The rows below a row follow it, deeper than it: a row lies below the last row taken while
    // every row from that one up to it is deeper. Each row is looked at once at most, and one
    // selected row costs nothing of the rows below it.
    KSTreeItemList items;
    qsizetype top = KSNotFound;  // the last row taken
    qsizetype below = 0;         // the rows after top and before this one lie below top
    for (const qsizetype row : sortedRows) {
        if (!isRow(row))
            continue;
        if (isFound(top)) {
            while (below <= row && m_rowLevels.at(below) > m_rowLevels.at(top))
                ++below;
            if (below > row)
                continue;
        }
        items << m_tasksArrayFromTree.at(row);
        top = row;
        below = row + 1;
    }
    return items;
}

KSTreeItemPtr KSOutlineViewModel::_currentSelectedItem() const
{
    const KSTreeItemList selected = rootSelectedItems();
    if (!selected.isEmpty())
        return selected.last();
    return itemAtIndex(m_dataSource ? m_dataSource->outlineViewModelSelectedItemRowIndex(this) : KSNotFound);
}

KSTreeItemPtr KSOutlineViewModel::_itemForPaste() const
{
    const KSTreeItemPtr current = _currentSelectedItem();
    const KSTreeItemPtr root = taskTree();
    if (current != root)
        return current;
    const KSTreeItemPtr last = root->lastItemForDisplay(displayTest());
    return last ? last : root;
}

KSTreeItemList KSOutlineViewModel::parentSelectedItemsArrayWithInvertSortWithItemsIndexesArray(
    bool invertSort, const QList<qsizetype> &rows) const
{
    QList<qsizetype> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    KSTreeItemList items = itemsOfTopRows(sorted);
    if (invertSort)
        std::reverse(items.begin(), items.end());
    return items;
}

qsizetype KSOutlineViewModel::minimumLevelOfSelectedItems() const
{
    qsizetype lowest = KSNotFound;
    for (const KSTreeItemPtr &item : selectedItemsArray())
        lowest = std::min(lowest, item->level());
    return lowest;
}

qsizetype KSOutlineViewModel::indexOfLastSelectedItemWithLowestLevel() const
{
    qsizetype lowest = KSNotFound;
    qsizetype found = KSNotFound;
    // The levels the rows were brought up to date with, while they are current.
    const bool levelsCurrent = rowsAreCurrent();
    for (qsizetype row : selectedIndexesArray()) {
        const qsizetype level = levelsCurrent ? m_rowLevels.at(row) : m_tasksArrayFromTree.at(row)->level();
        if (level <= lowest) {
            lowest = level;
            found = row;
        }
    }
    return found;
}

// ---- batches -----------------------------------------------------------------------------------

void KSOutlineViewModel::multipleUpdatesWithBlock(const std::function<void()> &block,
                                                  const std::function<void()> &willUpdate,
                                                  const std::function<void()> &didUpdate)
{
    if (willUpdate)
        willUpdate();
    {
        BatchLevel level(m_isMultipleUpdates);
        if (block)
            block();
    }
    if (didUpdate)
        didUpdate();
}

void KSOutlineViewModel::multipleUpdatesWithBlock(const std::function<void()> &block)
{
    multipleUpdatesWithBlock(
        block, [this] { standardWillUpdate(); }, [this] { standardDidUpdate(); });
}

void KSOutlineViewModel::standardWillUpdate()
{
    const KSTreeItemPtr root = taskTree();
    if (m_isMultipleUpdates == 0 && !root->isLoading() && m_delegate)
        m_delegate->outlineViewModelWillUpdate(this);
}

void KSOutlineViewModel::standardDidUpdate()
{
    const KSTreeItemPtr root = taskTree();
    if (m_isMultipleUpdates != 0 || root->isLoading())
        return;
    // The rows change where the batch changed the tree; the view hears of it as of a reload.
    reportDataUpdated(false, RowsUpdate::WhereChanged);
    if (isSearch())
        configureTreeWithFilteredString();
    if (m_itemsForSelectIds) {
        const QStringList ids = *std::exchange(m_itemsForSelectIds, std::nullopt);
        selectItemsWithIDsArray(ids);
    }
}

// ---- selection by ID ---------------------------------------------------------------------------

void KSOutlineViewModel::selectItemsWithIDsArray(const QStringList &ids)
{
    if (m_isMultipleUpdates != 0) {
        m_itemsForSelectIds = ids;
        return;
    }
    QList<qsizetype> rows;
    for (const QString &id : ids) {
        const qsizetype row = rowOfID(id);
        if (row == KSNotFound)
            KSLog::log(u"WARNING::Tring to select unknown item."_s);
        else
            rows << row;
    }
    if (m_delegate)
        m_delegate->outlineViewModelSouldSelectItemsWithIndexes(rows);
}

void KSOutlineViewModel::registerUndoForSelection()
{
    KSUndoManager *manager = undoManager();
    if (!manager)
        return;
    // Undoing or redoing a step records its inverse, which runs in reverse order and so ends on
    // the first selection recorded; any later one would be overwritten, and each costs the rows
    // selected (undoing a paste of N rows would record N selections of N rows).
    const quint64 group = manager->openGroupSerial();
    if (isUndoingOrRedoing() && group != 0 && group == m_selectionRecordedInGroup)
        return;
    const QStringList ids = idsOf(selectedItemsArray());
    registerUndo([ids](KSOutlineViewModel &model) { model.restoreSelectionForParentItemsWithIDs(ids); });
    m_selectionRecordedInGroup = manager->openGroupSerial();
}

void KSOutlineViewModel::registerUndo(std::function<void(KSOutlineViewModel &)> action)
{
    KSUndoManager *manager = undoManager();
    if (!manager)
        return;
    const QPointer<KSOutlineViewModel> model(this);
    manager->registerUndoWithTarget(this, [model, action = std::move(action)] {
        if (model)
            action(*model);
    });
}

bool KSOutlineViewModel::isUndoingOrRedoing() const
{
    const KSUndoManager *manager = undoManager();
    return manager && (manager->isUndoing() || manager->isRedoing());
}

// ---- undo and redo -----------------------------------------------------------------------------

void KSOutlineViewModel::undo()
{
    if (KSUndoManager *manager = undoManager())
        multipleUpdatesWithBlock([manager] { manager->undo(); });
}

void KSOutlineViewModel::redo()
{
    if (KSUndoManager *manager = undoManager())
        multipleUpdatesWithBlock([manager] { manager->redo(); });
}

bool KSOutlineViewModel::canUndo() const
{
    const KSUndoManager *manager = undoManager();
    return manager && manager->canUndo();
}

bool KSOutlineViewModel::canRedo() const
{
    const KSUndoManager *manager = undoManager();
    return manager && manager->canRedo();
}

QStringList KSOutlineViewModel::idsOf(const KSTreeItemList &items)
{
    QStringList ids;
    ids.reserve(items.size());
    for (const KSTreeItemPtr &item : items)
        ids << item->ID();
    return ids;
}

KSUndoReduHelperObject KSOutlineViewModel::recordForChild(const KSTreeItemPtr &child) const
{
    const KSTreeItemPtr parent = child ? child->parent() : nullptr;
    if (!parent)
        return {child, parent, 0};
    const qsizetype position = ChildPosition::positionOf(*parent, *child);
    return {child, parent, quint64(position < 0 ? KSNotFound : position)};
}

QList<KSUndoReduHelperObject> KSOutlineViewModel::recordsForChildren(const KSTreeItemList &children) const
{
    QList<KSUndoReduHelperObject> records;
    records.reserve(children.size());
    for (const KSTreeItemPtr &child : children)
        records << recordForChild(child);
    // From the highest position down: deleting in this order keeps every recorded position
    // valid for putting the children back in ascending order.
    std::stable_sort(records.begin(), records.end(),
                     [](const KSUndoReduHelperObject &a, const KSUndoReduHelperObject &b) { return a.index > b.index; });
    return records;
}

void KSOutlineViewModel::addItemWithHelperObject(KSUndoReduHelperObject record)
{
    if (!record.child || !record.parentObject)
        return;
    registerUndoForSelection();
    registerUndo([record](KSOutlineViewModel &model) { model.removeItemWithHelperObject(record); });
    // A child still held elsewhere is taken out first, so that it never has two parents.
    if (record.child->parent())
        record.child->deleteFromParent();
    record.parentObject->addChildAtIndex(record.child, qsizetype(record.index));
}

void KSOutlineViewModel::removeItemWithHelperObject(KSUndoReduHelperObject record)
{
    registerUndoForSelection();
    record = recordForChild(record.child);
    registerUndo([record](KSOutlineViewModel &model) { model.addItemWithHelperObject(record); });
    if (record.parentObject)
        record.child->deleteFromParent();
}

void KSOutlineViewModel::addItemsArrayWithHelperObjects(QList<KSUndoReduHelperObject> records)
{
    if (records.isEmpty() || !records.first().parentObject)
        return;
    registerUndoForSelection();
    registerUndo([records](KSOutlineViewModel &model) { model.removeItemsArrayWithHelperObjects(records); });
    std::stable_sort(records.begin(), records.end(),
                     [](const KSUndoReduHelperObject &a, const KSUndoReduHelperObject &b) { return a.index < b.index; });
    KSTreeItemList children;
    QList<qsizetype> indexes;
    for (const KSUndoReduHelperObject &record : std::as_const(records)) {
        if (record.child && !record.child->parent()) {
            children << record.child;
            indexes << qsizetype(record.index);
        }
    }
    records.first().parentObject->addChildsArrayAtIndexesArray(children, indexes);
}

void KSOutlineViewModel::removeItemsArrayWithHelperObjects(QList<KSUndoReduHelperObject> records)
{
    registerUndoForSelection();
    const KSTreeItemPtr root = taskTree();
    KSTreeItemList parents;
    // Loading, so that the deletions report nothing one by one.
    root->beginLoading();
    for (KSUndoReduHelperObject &record : records) {
        record = recordForChild(record.child);
        if (record.parentObject) {
            record.child->deleteFromParent();
            parents << record.parentObject;
        }
    }
    root->endLoading();
    // The deletions reported nothing: the rows are recomputed whole.
    m_rowsNeedRecompute = true;
    // Loading marks nothing modified; without this the next save would keep the deleted rows.
    for (const KSTreeItemPtr &parent : std::as_const(parents))
        parent->setModified(true);
    selectItemsWithIDsArray({});
    registerUndo([records](KSOutlineViewModel &model) { model.addItemsArrayWithHelperObjects(records); });
}

void KSOutlineViewModel::applyOldValueWithHelperObject(const KSUndoReduValueChangeHelperObject &record)
{
    if (record.object)
        record.object->setValueForKey(record.value, record.key);
}

void KSOutlineViewModel::expandItem(const KSTreeItemPtr &item)
{
    if (!item)
        return;
    registerUndoForSelection();
    registerUndo([item](KSOutlineViewModel &model) { model.collapseItem(item); });
    if (isUndoingOrRedoing())
        item->setIsExpanded(true);
}

void KSOutlineViewModel::collapseItem(const KSTreeItemPtr &item)
{
    if (!item)
        return;
    registerUndoForSelection();
    registerUndo([item](KSOutlineViewModel &model) { model.expandItem(item); });
    if (isUndoingOrRedoing())
        item->setIsExpanded(false);
}

void KSOutlineViewModel::setItemsExpanded(const KSTreeItemList &items, bool expanded)
{
    registerUndoForSelection();
    registerUndo([items, expanded](KSOutlineViewModel &model) { model.setItemsExpanded(items, !expanded); });
    if (!isUndoingOrRedoing())
        return;
    // Like expand-all itself, it changes rows inside collapsed parents too, and as one report.
    const QScopedValueRollback changingAll(m_isChangingAllExpansion, true);
    taskTree()->setIsExpandedOfItems(items, expanded);
}

// ---- search state ------------------------------------------------------------------------------

void KSOutlineViewModel::configureTreeWithFilteredString()
{
    if (_needHideItemsInSearch())
        taskTree()->setFilteredString(m_filteredString);
    updateSearchResultsArray();
}

void KSOutlineViewModel::updateSearchResultsArray()
{
    m_searchResultsArray.clear();
    if (!isSearch())
        return;
    for (const KSTreeItemPtr &row : std::as_const(m_tasksArrayFromTree)) {
        if (_isItemSearchResult(*row))
            m_searchResultsArray << row;
    }
}

bool KSOutlineViewModel::_isItemSearchResult(const KSTreeItem &item) const
{
    const auto *titled = dynamic_cast<const KSTreeItemWithTitle *>(&item);
    return titled && titled->title().contains(m_filteredString, Qt::CaseInsensitive);
}

bool KSOutlineViewModel::_shouldReorderIntoItem(const KSTreeItem &item) const
{
    return item.totalChildsCount() > 0 && item.isExpanded();
}

// ---- the tree's reports ------------------------------------------------------------------------

bool KSOutlineViewModel::shouldConsiderEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &reporter,
                                             unsigned event) const
{
    if (!item || item->isLoading())
        return false;
    if (isSearch())
        return true;
    if (m_isChangingAllExpansion && isExpansionEvent(event))
        return true;
    // A child being added has no parent yet, a deleted one none any more: its parent is the one
    // that reports it.
    if ((event == KSTreeItemEventTypeAdd || event == KSTreeItemEventTypeDelete) && reporter && reporter != item)
        return reporter->isExpanded() && reporter->allParentsExpanded();
    return item->allParentsExpanded();
}

void KSOutlineViewModel::treeItemWillEvent(const KSTreeItemPtr &item, unsigned event)
{
    treeItemWithParentWillEvent(item, item ? item->parent() : nullptr, event);
}

void KSOutlineViewModel::treeItemDidEvent(const KSTreeItemPtr &item, unsigned event)
{
    treeItemWithParentDidEvent(item, item ? item->parent() : nullptr, event);
}

void KSOutlineViewModel::treeItemWithParentWillEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent,
                                                     unsigned event)
{
    if (!shouldConsiderEvent(item, parent, event))
        return;
    // The did-event of a deletion may come without the parent (a notifier on the way forwards
    // only the item, which has none by then): the rows below it are noted now.
    if (event == KSTreeItemEventTypeDelete)
        noteRowsChangedBelow(parent);
    if (event == KSTreeItemEventTypeDelete && !isUndoingOrRedoing()) {
        const KSUndoReduHelperObject record = recordForChild(item);
        registerUndoForSelection();
        registerUndo([record](KSOutlineViewModel &model) { model.addItemWithHelperObject(record); });
    }
    if (m_delegate) {
        if (_shouldUpdateAnimated())
            m_delegate->treeItemWillEvent(item, event);
        else
            m_delegate->outlineViewModelWillUpdateWithoutNotificationsForItemEvent(this, item, event);
    }
    if (m_isMultipleUpdates == 0 && m_delegate)
        m_delegate->outlineViewModelWillUpdate(this);
}

void KSOutlineViewModel::treeItemWithParentDidEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent,
                                                    unsigned event)
{
    noteRowsChanged();
    if (!shouldConsiderEvent(item, parent, event))
        return;
    // While undoing or redoing, the inverse action that makes the change registers its own
    // inverse; registering again here would grow every step at each round trip.
    if (!isUndoingOrRedoing()) {
        if (event == KSTreeItemEventTypeAdd) {
            const KSUndoReduHelperObject record = recordForChild(item);
            registerUndoForSelection();
            registerUndo([record](KSOutlineViewModel &model) { model.removeItemWithHelperObject(record); });
        } else if (m_isChangingAllExpansion && isExpansionEvent(event)) {
            m_rowsChangingExpansion << item;
        } else if (event == KSTreeItemEventTypeExpand) {
            expandItem(item);
        } else if (event == KSTreeItemEventTypeCollapse) {
            collapseItem(item);
        }
    }
    const bool outsideBatch = m_isMultipleUpdates == 0;
    // Moves, sorts and replaced child lists change the rows too, and the view reloads them next.
    // Outside a search, the rows are then current for the reload below.
    const bool rowsCurrent = event <= KSTreeItemEventTypeReplace && outsideBatch && !isSearch();
    if (event <= KSTreeItemEventTypeReplace) {
        // The rows change below the parent of an added or deleted child, else below the item;
        // inside a batch, at its end.
        noteRowsChangedBelow(event <= KSTreeItemEventTypeDelete ? parent : item);
        if (outsideBatch) {
            updateRows();
            if (isSearch())
                configureTreeWithFilteredString();
        }
    }
    if (event == KSTreeItemEventTypeLevel && outsideBatch)
        dataUpdated();
    const bool animated = _shouldUpdateAnimated();
    if (!animated && m_delegate)
        m_delegate->outlineViewModelDidUpdateWithoutNotifications(this);
    if (animated) {
        if (m_delegate)
            m_delegate->treeItemDidEvent(item, event);
    } else if (outsideBatch) {
        reportDataUpdated(false, rowsCurrent ? RowsUpdate::None : RowsUpdate::Recompute);
    }
}

void KSOutlineViewModel::treeItemWillEventForItemsArray(const KSTreeItemPtr &item, unsigned event,
                                                        const KSTreeItemList &items)
{
    if (!shouldConsiderEvent(item, nullptr, event))
        return;
    if (event == KSTreeItemEventTypeDelete) {
        if (!isUndoingOrRedoing()) {
            const QList<KSUndoReduHelperObject> records = recordsForChildren(items);
            registerUndo([records](KSOutlineViewModel &model) { model.addItemsArrayWithHelperObjects(records); });
        }
        selectItemsWithIDsArray({});
    }
    if (!m_delegate)
        return;
    if (m_isMultipleUpdates == 0)
        m_delegate->treeItemWillEventForItemsArray(item, event, items);
    else if (isExpansionEvent(event))
        m_delegate->outlineViewModelWillUpdateWithoutNotificationsForItemEvent(this, item, event);
}

void KSOutlineViewModel::treeItemDidEventForItemsArray(const KSTreeItemPtr &item, unsigned event,
                                                       const KSTreeItemList &items)
{
    noteRowsChanged();
    if (!shouldConsiderEvent(item, nullptr, event))
        return;
    if (event == KSTreeItemEventTypeAdd && !isUndoingOrRedoing()) {
        const QList<KSUndoReduHelperObject> records = recordsForChildren(items);
        registerUndo([records](KSOutlineViewModel &model) { model.removeItemsArrayWithHelperObjects(records); });
    }
    if (event == KSTreeItemEventTypeAdd || event == KSTreeItemEventTypeDelete)
        _calculateTasksArray();
    if (isExpansionEvent(event)) {
        // Expand-all gathers the items to undo as one step; any other change of many items
        // registers its own.
        if (!isUndoingOrRedoing()) {
            if (m_isChangingAllExpansion)
                m_rowsChangingExpansion << items;
            else
                setItemsExpanded(items, event == KSTreeItemEventTypeExpand);
        }
        // Rows open or close all over the outline: one walk of the rows it shows then costs
        // less than finding each change's place.
        m_rowsNeedRecompute = true;
        if (m_isMultipleUpdates == 0)
            updateRows();
        else if (m_delegate)
            m_delegate->outlineViewModelDidUpdateWithoutNotifications(this);
    }
    if (m_isMultipleUpdates == 0 && m_delegate)
        m_delegate->treeItemDidEventForItemsArray(item, event, items);
    // After the rows are recomputed, so that outside a batch the new rows can be selected.
    if (event == KSTreeItemEventTypeAdd)
        selectItemsWithIDsArray(idsOf(items));
}

void KSOutlineViewModel::treeItemActionFailedWithError(const KSTreeItemPtr &item, const KSError &error)
{
    if (m_delegate)
        m_delegate->treeItemActionFailedWithError(item, error);
}

void KSOutlineViewModel::treeItemIdWillUpdateFromNewID(const KSTreeItemPtr &item, const QString &oldID,
                                                       const QString &newID)
{
    if (m_delegate)
        m_delegate->treeItemIdWillUpdateFromNewID(item, oldID, newID);
}

void KSOutlineViewModel::treeItemIdDidUpdateFromNewID(const KSTreeItemPtr &item, const QString &oldID,
                                                      const QString &newID)
{
    rebuildCaches();
    if (m_delegate)
        m_delegate->treeItemIdDidUpdateFromNewID(item, oldID, newID);
}

void KSOutlineViewModel::treeItemPropertyValueWillChangeForKeyOldValue(const KSTreeItemPtr &item, const QString &key,
                                                                       const QVariant &oldValue)
{
    if (m_isMultipleUpdates == 0 && m_delegate)
        m_delegate->treeItemPropertyValueWillChangeForKeyOldValue(item, key, oldValue);
}

void KSOutlineViewModel::treeItemPropertyValueDidChangeForKeyOldValueNewValue(const KSTreeItemPtr &item,
                                                                              const QString &key,
                                                                              const QVariant &oldValue,
                                                                              const QVariant &newValue)
{
    noteRowsChanged();
    // A report with no row (a command's single report for many rows) registers a step that writes
    // nothing back, and the delegate still hears it.
    // A renamed row is filtered and marked like the others at once; inside a batch the rows wait
    // for its end, which filters again.
    if (item && key == kTitleKey && isSearch() && m_isMultipleUpdates == 0) {
        configureTreeWithFilteredString();
        dataUpdated();
    }
    const KSUndoReduValueChangeHelperObject record{item, key, oldValue};
    if (_shouldRegisterSelectionUndoAfterUpdatePropertyForKey(key))
        registerUndoForSelection();
    // Also while undoing or redoing: undoing a change registers the redo that makes it again.
    registerUndo([record](KSOutlineViewModel &model) { model.applyOldValueWithHelperObject(record); });
    if (m_isMultipleUpdates == 0 && m_delegate)
        m_delegate->treeItemPropertyValueDidChangeForKeyOldValueNewValue(item, key, oldValue, newValue);
}

void KSOutlineViewModel::treeItemPropertyValueDidChangeWithArray(const KSTreeItemPtr &,
                                                                 const QList<KSTreeItemPropertyChangesObject> &changes)
{
    for (const KSTreeItemPropertyChangesObject &change : changes)
        treeItemPropertyValueDidChangeForKeyOldValueNewValue(change.item, change.key, change.propertyValueOld,
                                                             change.propertyValueNew);
}

void KSOutlineViewModel::treeItemTreeItemPropertyValueWillChangeForKeyOldValue(const KSTreeItemPtr &item,
                                                                               const QString &key,
                                                                               const QVariant &oldValue)
{
    if (m_delegate)
        m_delegate->treeItemTreeItemPropertyValueWillChangeForKeyOldValue(item, key, oldValue);
}

void KSOutlineViewModel::treeItemTreeItemPropertyValueDidChangeForKeyOldValueNewValue(const KSTreeItemPtr &item,
                                                                                      const QString &key,
                                                                                      const QVariant &oldValue,
                                                                                      const QVariant &newValue)
{
    noteRowsChanged();
    if (m_delegate)
        m_delegate->treeItemTreeItemPropertyValueDidChangeForKeyOldValueNewValue(item, key, oldValue, newValue);
}
