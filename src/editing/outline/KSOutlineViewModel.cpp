#include "KSOutlineViewModel.h"

#include "KSOutlineViewModelDataSource.h"
#include "KSOutlineViewModelDelegate.h"

#include "foundation/system/KSLog.h"
#include "model/tree/KSTreeItemWithTitle_EventsNotifier.h"
#include "platform/KSUndoManager.h"

#include <QPointer>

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

} // namespace

KSOutlineViewModel::KSOutlineViewModel(QObject *parent)
    : QObject(parent)
    , m_undoManager(new KSUndoManager(this))
{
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
    reportDataUpdated(sendWillEvent, true);
}

void KSOutlineViewModel::reportDataUpdated(bool sendWillEvent, bool recompute)
{
    if ((sendWillEvent || !_canModelSendWillUpdate()) && m_delegate)
        m_delegate->outlineViewModelWillUpdate(this);
    if (recompute)
        _calculateTasksArray();
    updateSearchResultsArray();
    if (m_delegate)
        m_delegate->outlineViewModelDidUpdate(this);
}

void KSOutlineViewModel::_calculateTasksArray()
{
    const KSTreeItemPtr root = taskTree();
    m_tasksArrayFromTree = root ? root->toArrayWithSearch(isSearch(),
                                                          [this](const KSTreeItem &item) {
                                                              return _shoulDisplayItem(item);
                                                          })
                                : KSTreeItemList();
    rebuildCaches();
}

bool KSOutlineViewModel::_spliceRowsOfAddedItem(const KSTreeItemPtr &item)
{
    const KSTreeItemPtr root = taskTree();
    const KSTreeItemPtr parent = item ? item->parent() : nullptr;
    if (!parent || !parent->isExpanded() || parent->isHidden()
        || (parent == root ? root->parent() != nullptr : indexOfItem(parent.get()) == KSNotFound))
        return false;
    // As a full recompute lists them, the parent being shown and expanded.
    const KSTreeItemList rows =
        item->toArrayWithMainObject(true, false, [this](const KSTreeItem &row) { return _shoulDisplayItem(row); });
    if (rows.isEmpty())
        return true;
    for (const KSTreeItemPtr &row : rows) {
        if (m_cachedIndexesByIDDictionary.contains(row->ID()))
            return false;
    }
    // Before the first shown row that follows the item in the tree: the next shown sibling of the
    // item or of one of its parents. Siblings are searched from the end, so that a row added at
    // the end finds its place at once.
    qsizetype position = m_tasksArrayFromTree.size();
    for (KSTreeItemPtr below = item, above = parent; above; below = above, above = above->parent()) {
        qsizetype nearest = KSNotFound;
        for (qsizetype i = above->totalChildsCount() - 1; i >= 0; --i) {
            const KSTreeItemPtr &sibling = above->totalChildAtIndex(i);
            if (sibling == below)
                break;
            if (const qsizetype row = indexOfItem(sibling.get()); row != KSNotFound)
                nearest = row;
        }
        if (nearest != KSNotFound) {
            position = nearest;
            break;
        }
        if (above == root)
            break;
    }
    m_tasksArrayFromTree.insert(position, rows.size(), nullptr);
    for (qsizetype i = 0; i < rows.size(); ++i)
        m_tasksArrayFromTree[position + i] = rows.at(i);
    for (qsizetype row = position; row < m_tasksArrayFromTree.size(); ++row)
        m_cachedIndexesByIDDictionary.insert(m_tasksArrayFromTree.at(row)->ID(), row);
    m_cachedVisibleChildsArrayByParrentID.clear();
    return true;
}

KSTreeItem::ShouldDisplay KSOutlineViewModel::displayTest() const
{
    return [this](const KSTreeItem &item) { return !item.isHidden() && _shoulDisplayItem(item); };
}

void KSOutlineViewModel::rebuildCaches()
{
    m_cachedIndexesByIDDictionary.clear();
    m_cachedIndexesByIDDictionary.reserve(m_tasksArrayFromTree.size());
    for (qsizetype row = 0; row < m_tasksArrayFromTree.size(); ++row)
        m_cachedIndexesByIDDictionary.insert(m_tasksArrayFromTree.at(row)->ID(), row);
    m_cachedVisibleChildsArrayByParrentID.clear();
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

qsizetype KSOutlineViewModel::indexOfItem(const KSTreeItem *item) const
{
    if (!item)
        return KSNotFound;
    const auto found = m_cachedIndexesByIDDictionary.constFind(item->ID());
    // The very object: a copy carrying a row's ID, or an item of another tree, is no row.
    if (found == m_cachedIndexesByIDDictionary.constEnd() || m_tasksArrayFromTree.at(*found).get() != item)
        return KSNotFound;
    return *found;
}

KSTreeItemPtr KSOutlineViewModel::itemById(const QString &id) const
{
    const auto found = m_cachedIndexesByIDDictionary.constFind(id);
    return found == m_cachedIndexesByIDDictionary.constEnd() ? KSTreeItemPtr() : m_tasksArrayFromTree.at(*found);
}

QList<qsizetype> KSOutlineViewModel::indexesArrayWithIDSArray(const QStringList &ids) const
{
    QList<qsizetype> rows;
    for (const QString &id : ids) {
        const auto found = m_cachedIndexesByIDDictionary.constFind(id);
        if (found != m_cachedIndexesByIDDictionary.constEnd())
            rows << *found;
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
        const auto row = m_cachedIndexesByIDDictionary.constFind(parentID);
        if (row == m_cachedIndexesByIDDictionary.constEnd())
            return {};
        parent = m_tasksArrayFromTree.at(*row);
        first = *row + 1;
    }
    if (parent->totalChildsCount() == 0 || (!parent->isExpanded() && !isSearch()))
        return {};

    const qsizetype parentLevel = parent->level();
    KSTreeItemList children;
    for (qsizetype row = first; row < m_tasksArrayFromTree.size(); ++row) {
        const qsizetype level = m_tasksArrayFromTree.at(row)->level();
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
    return KSTreeItem::parentItemsFromItems(selectedItemsArray());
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
    KSTreeItemList items = KSTreeItem::parentItemsFromItems(itemsOfRows(sorted));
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
    for (qsizetype row : selectedIndexesArray()) {
        const qsizetype level = m_tasksArrayFromTree.at(row)->level();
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
    dataUpdatedWithWillEvent(false);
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
        const auto found = m_cachedIndexesByIDDictionary.constFind(id);
        if (found == m_cachedIndexesByIDDictionary.constEnd())
            KSLog::log(u"WARNING::Tring to select unknown item."_s);
        else
            rows << *found;
    }
    if (m_delegate)
        m_delegate->outlineViewModelSouldSelectItemsWithIndexes(rows);
}

void KSOutlineViewModel::registerUndoForSelection()
{
    if (!undoManager())
        return;
    const QStringList ids = idsOf(selectedItemsArray());
    registerUndo([ids](KSOutlineViewModel &model) { model.restoreSelectionForParentItemsWithIDs(ids); });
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
    // The child itself, looked for from the end: rows are mostly added at or near the end, and
    // the collection's own search compares every sibling before it.
    qsizetype position = parent->totalChildsCount() - 1;
    while (position >= 0 && parent->totalChildAtIndex(position) != child)
        --position;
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
    if (m_isChangingAllExpansion && (event == KSTreeItemEventTypeExpand || event == KSTreeItemEventTypeCollapse))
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
    if (!shouldConsiderEvent(item, parent, event))
        return;
    // While undoing or redoing, the inverse action that makes the change registers its own
    // inverse; registering again here would grow every step at each round trip.
    if (!isUndoingOrRedoing()) {
        if (event == KSTreeItemEventTypeAdd) {
            const KSUndoReduHelperObject record = recordForChild(item);
            registerUndoForSelection();
            registerUndo([record](KSOutlineViewModel &model) { model.removeItemWithHelperObject(record); });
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
    if (event <= KSTreeItemEventTypeReplace && outsideBatch) {
        if (!rowsCurrent || event != KSTreeItemEventTypeAdd || !_spliceRowsOfAddedItem(item))
            _calculateTasksArray();
        if (isSearch())
            configureTreeWithFilteredString();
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
        reportDataUpdated(false, !rowsCurrent);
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
    if (m_isMultipleUpdates == 0 && m_delegate)
        m_delegate->treeItemWillEventForItemsArray(item, event, items);
}

void KSOutlineViewModel::treeItemDidEventForItemsArray(const KSTreeItemPtr &item, unsigned event,
                                                       const KSTreeItemList &items)
{
    if (!shouldConsiderEvent(item, nullptr, event))
        return;
    if (event == KSTreeItemEventTypeAdd && !isUndoingOrRedoing()) {
        const QList<KSUndoReduHelperObject> records = recordsForChildren(items);
        registerUndo([records](KSOutlineViewModel &model) { model.removeItemsArrayWithHelperObjects(records); });
    }
    if (event == KSTreeItemEventTypeAdd || event == KSTreeItemEventTypeDelete)
        _calculateTasksArray();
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
    if (m_delegate)
        m_delegate->treeItemTreeItemPropertyValueDidChangeForKeyOldValueNewValue(item, key, oldValue, newValue);
}
