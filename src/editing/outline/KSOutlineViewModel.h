// The base outline view model: shows a tree of items (the invisible root, `taskTree`) as a flat
// list of visible rows and carries the editing commands with undo and batched view updates.
// A row is addressed by its row number, by its item's ID, or by its parent's ID and its position
// among the parent's visible children; KSNotFound (and any negative number) means no row.
//
// The model is the events notifier of its root: every change in the tree reaches it, registers
// its inverse with the undo manager, recomputes the rows and goes on to the delegate (the outline
// controller), animated or as one reload. A batch (multipleUpdatesWithBlock) holds the rows as
// they were until its outermost level ends in a single reload and at most one selection.
//
// Subclasses (the editor's model, the documents list's) change the model only through the
// protected hooks, whose names start with an underscore, and through the public virtuals
// (itemClass, folderClass, defaultItem, defaultFolder, taskTree, undoManager, setTreeItem).
// Main thread only. Tree reports re-enter the model from inside delegate calls, so no iterator
// into the rows or the caches is kept across a delegate call.
#pragma once

#include "KSOutlineViewCopyPasteProtocol.h"
#include "KSOutlineRows.h"
#include "KSUndoRedoProtocol.h"

#include "model/tree/KSExpandCollapseProtocol.h"
#include "model/tree/KSTreeItem.h"
#include "model/tree/KSUndoRedoHelperObject.h"
#include "model/tree/KSUndoRedoValueChangeHelperObject.h"
#include "platform/KSScheduler.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class KSOutlineViewModelDataSource;
class KSOutlineViewModelDelegate;
class KSUndoManager;
class QMimeData;
namespace OutlineItemsPasteboardForm {
struct PastedItems;
}
struct KSOutlineViewReorderHelperObject;

// Where a new row goes relative to the current item (stored and compared as numbers).
enum KSAddItemOption : int {
    KSAddItemOptionSibling = 0, // right after it; appended to the top level when it is the root
    KSAddItemOptionChild = 1,   // as its last child, expanding it (right after it when no group)
    KSAddItemOptionAunt = 2,    // right after its parent; as a sibling when the parent is the root
};

// Where the top-most selected rows move (stored and compared as numbers).
enum KSOutlineMoveDirection : int {
    KSOutlineMoveDirectionUp = 0,             // before the row above, in that row's parent
    KSOutlineMoveDirectionDown = 1,           // after the next row not deeper than them, or into it
    KSOutlineMoveDirectionDecreaseIndent = 2, // each becomes the next sibling of its parent
    KSOutlineMoveDirectionIncreaseIndent = 3, // each becomes the last child of the displayed sibling above
};

class KSOutlineViewModel : public QObject,
                           public virtual KSTreeItemEventsListener,
                           public KSUndoRedoProtocol,
                           public KSOutlineViewCopyPasteProtocol,
                           public KSExpandCollapseProtocol
{
    Q_OBJECT
public:
    explicit KSOutlineViewModel(QObject *parent = nullptr);
    explicit KSOutlineViewModel(KSOutlineViewModelDelegate *delegate, QObject *parent = nullptr);
    ~KSOutlineViewModel() override;

    // Not owned; whoever sets them clears them before going away.
    KSOutlineViewModelDelegate *delegate() const { return m_delegate; }
    void setDelegate(KSOutlineViewModelDelegate *delegate) { m_delegate = delegate; }
    KSOutlineViewModelDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(KSOutlineViewModelDataSource *dataSource) { m_dataSource = dataSource; }

    // ---- the tree -------------------------------------------------------------------------------
    // The invisible root; its children are the top-level rows. The model's own root (ID "Root",
    // an expanded group of folderClass, observed, reporting to the model) is made on first use.
    virtual KSTreeItemPtr taskTree() const;
    // Shows another tree and reloads. The tree's events notifier is left as it is: whoever passes
    // a tree arranges that its changes reach the model.
    virtual void setTreeItem(const KSTreeItemPtr &root);
    // Where inverse actions go; none drops them. The model's own manager by default.
    virtual KSUndoManager *undoManager() const;

    virtual const KSTreeItemClassInfo &itemClass() const;
    virtual const KSTreeItemClassInfo &folderClass() const;
    // A new itemClass row titled "Default Item", not a group.
    virtual KSTreeItemPtr defaultItem() const;
    // A new folderClass row titled "Default Folder", a group.
    virtual KSTreeItemPtr defaultFolder() const;

    // ---- rows and reloads -----------------------------------------------------------------------
    void dataUpdated() { dataUpdatedWithWillEvent(true); }
    // A full reload: will-update (when sendWillEvent, or when the model may not send one of its
    // own), the rows, the search results, did-update.
    void dataUpdatedWithWillEvent(bool sendWillEvent);
    // The rows' values changed, not which rows show: the will/did reports around a reload, with
    // the rows as they are.
    void rowValuesUpdated();
    qsizetype totalItemsCount() const { return m_rows.size(); }
    // Every row's item, in order: a copy of them all.
    KSTreeItemList allVisibleElementsArray() const { return m_rows.items(); }
    // The rows themselves, with their levels and the ranges they changed in; a view keeps its own
    // list in step with them.
    const KSOutlineRows &rows() const { return m_rows; }
    // How many rows the model has made from the tree, compared or entered in its index since it
    // was made: a measure of the work its changes took.
    quint64 visitedRows() const { return m_rowsWalked + m_rows.visitedRows(); }

    // ---- addressing by row ----------------------------------------------------------------------
    // No row answers the root; a row past the end logs "WARNING:Out of range" and answers none.
    KSTreeItemPtr itemAtIndex(qsizetype row) const;
    // KSNotFound for none and for an item that is not a row (the root, an item inside a collapsed
    // parent, an item of another tree).
    qsizetype indexOfItem(const KSTreeItem *item) const;
    qsizetype indexOfItem(const KSTreeItemPtr &item) const { return indexOfItem(item.get()); }
    // The row's item with that ID; none when no row has it (the root is never found).
    KSTreeItemPtr itemById(const QString &id) const;
    // The rows of the IDs that are rows, in the order of the IDs.
    QList<qsizetype> indexesArrayWithIDSArray(const QStringList &ids) const;
    // The row items of the IDs, reduced to the top-most ones, in the order of the IDs.
    KSTreeItemList rootItemsOf(const QStringList &ids) const;

    // ---- addressing by parent (a null ID stands for the root) -----------------------------------
    // The visible children of a parent that is the root or a row; cached until the rows change.
    // A parent that is no row, has no children, or is collapsed outside a search has none.
    KSTreeItemList visibleChildren(const QString &parentID) const;
    // The row's position among its parent's visible children; KSNotFound for no row.
    qsizetype indexInParent(const QString &id) const;
    qsizetype childCountOfItem(const QString &parentID) const;
    // None for a position that is not below the count.
    KSTreeItemPtr visibleChildAt(qsizetype position, const QString &parentID) const;

    // ---- selection (read from the data source on every call; rows past the end skipped) ---------
    QList<qsizetype> selectedIndexesArray() const; // ascending, without repeats
    KSTreeItemList selectedItemsArray() const;     // in row order
    KSTreeItemList rootSelectedItems() const;      // the top-most of them, in row order
    // The item that commands act on: the last top-most selected row, else the focused row, else
    // the root (no focused row); none when the focused row is past the end.
    KSTreeItemPtr _currentSelectedItem() const;
    // The item after which pasted rows go: the current item when it is a row, else the root's
    // last displayed child, else the root.
    KSTreeItemPtr _itemForPaste() const;
    // The items of the rows (by default the selected ones), reduced to the top-most ones and
    // sorted by row, descending with invertSort.
    KSTreeItemList parentSelectedItemsArray() const { return selectedParentItems(false); }
    KSTreeItemList topMostItemsOfRows(const QList<qsizetype> &rows) const
    {
        return sortedTopMostItemsOfRows(false, rows);
    }
    KSTreeItemList selectedParentItems(bool invertSort) const
    {
        return sortedTopMostItemsOfRows(invertSort, selectedIndexesArray());
    }
    KSTreeItemList sortedTopMostItemsOfRows(bool invertSort,
                                            const QList<qsizetype> &rows) const;
    // The smallest level among the selected rows' items; KSNotFound when nothing is selected.
    qsizetype minimumLevelOfSelectedItems() const;
    // The greatest selected row whose item has that level; KSNotFound when nothing is selected.
    qsizetype indexOfLastSelectedItemWithLowestLevel() const;

    // ---- batches --------------------------------------------------------------------------------
    // Runs willUpdate, then block one batch level deeper, then didUpdate. Either may be empty.
    void multipleUpdatesWithBlock(const std::function<void()> &block, const std::function<void()> &willUpdate,
                                  const std::function<void()> &didUpdate);
    // With the model's standard will and did steps: the outermost batch sends one will-update at
    // its start and ends in one reload and at most one selection, the last one requested.
    void multipleUpdatesWithBlock(const std::function<void()> &block);
    qsizetype isMultipleUpdates() const { return m_isMultipleUpdates; }

    // ---- selection by ID ------------------------------------------------------------------------
    // Inside a batch only remembered (for its end); outside one the rows of the IDs are selected,
    // IDs that are no row skipped with "WARNING::Tring to select unknown item.".
    void selectItemsWithIDsArray(const QStringList &ids);
    // Registers the restore of the current selection (by item IDs).
    void registerUndoForSelection();
    void restoreSelectionForParentItemsWithIDs(const QStringList &ids) { selectItemsWithIDsArray(ids); }

    // ---- undo and redo --------------------------------------------------------------------------
    // Each runs in one batch, so that every change it makes ends in one reload and one selection.
    void undo() override;
    void redo() override;
    bool canUndo() const override;
    bool canRedo() const override;

    // The inverse actions; each registers its own inverse when it runs.
    void addItemWithHelperObject(KSUndoRedoHelperObject record);
    void removeItemWithHelperObject(KSUndoRedoHelperObject record);
    void addItemsArrayWithHelperObjects(QList<KSUndoRedoHelperObject> records);
    void removeItemsArrayWithHelperObjects(QList<KSUndoRedoHelperObject> records);
    void applyOldValueWithHelperObject(const KSUndoRedoValueChangeHelperObject &record);
    // Registers the opposite; changes the item only while undoing or redoing (otherwise the item
    // has changed already and only its inverse is recorded).
    void expandItem(const KSTreeItemPtr &item);
    void collapseItem(const KSTreeItemPtr &item);
    // The same for the rows expand-all or collapse-all changed, as one step.
    void setItemsExpanded(const KSTreeItemList &items, bool expanded);

    // ---- adding rows (each answers the new row, or none when nothing was inserted) --------------
    // A new row placed relative to the current item (_currentSelectedItem): inside it when it is a
    // group and insideSelected (expanding it), else right after it; appended to the top level when
    // nothing is current. addItem and addGroup ask _shouldAddItemIntoTheGroup for the flag.
    // Virtual: the editor and the documents list make their rows their own way (the list through
    // the document store).
    virtual KSTreeItemPtr addItem();
    virtual KSTreeItemPtr addGroup();
    KSTreeItemPtr addItemInsideSelected(bool insideSelected);
    KSTreeItemPtr addGroupInsideSelected(bool insideSelected);
    KSTreeItemPtr addTreeItem(const KSTreeItemPtr &item);
    KSTreeItemPtr addItemNearSelection(const KSTreeItemPtr &item, bool insideSelected);
    KSTreeItemPtr addChildItem() { return addItemWithOption(KSAddItemOptionChild); }
    KSTreeItemPtr addAuntItem() { return addItemWithOption(KSAddItemOptionAunt); }
    virtual KSTreeItemPtr addItemWithOption(KSAddItemOption option) { return addItemWithOption(defaultItem(), option); }
    KSTreeItemPtr addItemWithOption(const KSTreeItemPtr &item, KSAddItemOption option);
    bool canAddItemWithOption(KSAddItemOption option) const;
    // Whether addItem and addGroup put the new row into the current row when it is a group (the
    // controller opens that group first).
    bool shouldAddItemIntoTheGroup() const { return _shouldAddItemIntoTheGroup(); }

    // ---- deleting rows --------------------------------------------------------------------------
    virtual void removeSelected() { removeSelectedRows(false); }
    // The top-most selected rows, and the delegate told the first selected row; with nothing
    // selected the focused row, or with deleteAllIfNothingSelected (the cut) every shown top-level
    // row. Rows that a search or a filter hides go only inside a deleted row.
    void removeSelectedRows(bool deleteAllIfNothingSelected);
    // The top-most items of the rows: one by one, animated, or for ten rows and more, or for every
    // row, in one batch.
    void removeItemsByIndexes(const QList<qsizetype> &rows);
    void removeItemAtIndex(qsizetype row);
    // Every deletion of a row goes through here (the documents list also deletes its files).
    virtual void removeItem(const KSTreeItemPtr &item);

    // The rows that removeSelectedRows deletes: the top-most selected
    // rows; else the focused row; else, with deleteAllIfNothingSelected, every shown top-level row.
    KSTreeItemList itemsToRemove(bool deleteAllIfNothingSelected) const;

    // ---- copy, cut and paste (the general pasteboard) -------------------------------------------
    // Copies with fresh IDs of the rows chosen for copying: the top-most selected rows in row
    // order; else the focused row; else (and with all) the root's children. Only rows that the
    // display test accepts, and inside them only the descendants it accepts.
    KSTreeItemList itemsArrayForCopy() const { return itemsArrayForCopy(false); }
    KSTreeItemList allItemsArrayForCopy() const { return itemsArrayForCopy(true); }
    KSTreeItemList itemsArrayForCopy(bool all) const;
    // The same copies, each beside the row it was copied from.
    struct CopiedItem
    {
        KSTreeItemPtr original;
        KSTreeItemPtr copy;
    };
    QList<CopiedItem> copiedItems(bool all) const;
    // Copies with fresh IDs of exactly the rows a cut deletes, each with its whole subtree, rows
    // that a filter or a search hides included: what is cut comes back whole on paste.
    KSTreeItemList itemsArrayForCut() const;
    // The plain text of the copied rows; the base model has none.
    virtual QString selectedElementsDescription() const { return QString(); }
    virtual QString allElementsDescription() const { return QString(); }

    // Writes the copied rows under _pasteboardType and their text as plain and rich text.
    void copySelectedItems() override;
    // Copies the rows it deletes, then deletes them (removeSelectedRows
    // with true): one undo step.
    void cutSelectedItems() override;
    bool canCopy() const override { return totalItemsCount() > 0; }
    bool canCut() const override { return totalItemsCount() > 0; }

    // Pastes after _itemForPaste: the pasteboard's rows, or else its text as rows.
    void paste() override;
    // A paste while a title is edited: nothing when the title takes the text itself
    // (shouldPasteLikeString); otherwise as paste, and an empty target row is replaced.
    void pasteIntoTitle() override;
    bool canPaste() const override;
    // No usable rows on the pasteboard and no text of several lines.
    bool shouldPasteLikeString() const;
    bool shouldBreakEditingAfterPaste() const { return !shouldPasteLikeString(); }
    bool bufferContainTreeItem() const;

    virtual void pasteToItem(const KSTreeItemPtr &target, bool needDeleteCurrentIfItIsEmpty);
    // The items (new trees, which get fresh IDs) go right after target in its parent, in their
    // order, as one insertion and one undo step, and are selected; into an empty outline (target
    // the root) as its first rows. With needDeleteCurrentIfItIsEmpty, a target row without title
    // and children is replaced by them. Nothing changes when _tryToPasteItemsArray refuses.
    void pasteItemsAfter(const KSTreeItemList &items, const KSTreeItemPtr &target,
                                                          bool needDeleteCurrentIfItIsEmpty);
    void pasteItems(const KSTreeItemList &items, bool needDeleteCurrentIfItIsEmpty);
    // Each non-empty line of the text becomes a row after the current item, in order; with
    // needDeleteCurrentIfItIsEmpty an empty current row takes the first line. The pasted rows are
    // selected. An empty text logs "WARNING::Nothing to paste".
    virtual void pasteStringNeedDeleteCurrentIfItIsEmpty(const QString &text, bool needDeleteCurrentIfItIsEmpty);

    // The text's lines: split at "\n", at U+2029 when that gives more parts, at "\r" when that gives
    // at least as many; "\r\n" is one break. Empty lines stay. No lines for an empty text.
    static QStringList stringsArrayFromString(const QString &text);
    static QStringList stringsArrayFromPasteBoard(const QMimeData *pasteboard);
    QStringList stringsArrayFromBuffer() const;
    static bool hasPasteBoardMultilineText(const QMimeData *pasteboard);

    // ---- moving rows ----------------------------------------------------------------------------
    // A move that is not possible changes nothing; a done one selects the moved rows. Each is one
    // batch and one undo step.
    bool canMoveSelected(KSOutlineMoveDirection direction) const;
    void moveSelectedItems(KSOutlineMoveDirection direction);
    // A drop of dragged rows: refused into a row that is no group, onto a dragged row or into one.
    bool canReorder(const KSOutlineViewReorderHelperObject &reorder) const;
    // Moves reorder.targetIndex while it takes the dragged rows out.
    void reorderUsingHelperObject(KSOutlineViewReorderHelperObject &reorder);

    // Moves by row number and by index path (a drop of a flat list by row position). Paths count
    // raw positions from the root; an empty path stands for none.
    void moveElements(const QStringList &ids, qsizetype row);
    // Refused (false) for empty arguments, nothing to move, or a destination inside a moved row.
    bool moveItemsAtPathsToPath(const QList<KSIndexPath> &paths, const KSIndexPath &destination);
    KSTreeItemPtr itemAtPath(const KSIndexPath &path) const;
    KSTreeItemPtr itemAtPathInItem(const KSIndexPath &path, const KSTreeItemPtr &item) const;
    bool insertItemAtPath(const KSTreeItemPtr &item, const KSIndexPath &path);
    bool insertItemAtPathInItem(const KSTreeItemPtr &item, const KSIndexPath &path, const KSTreeItemPtr &container);
    KSIndexPath pathForItem(const KSTreeItemPtr &item) const;
    KSIndexPath pathForItemInItem(const KSTreeItemPtr &item, const KSTreeItemPtr &container) const;
    KSIndexPath increaseLastIndex(qsizetype increment, const KSIndexPath &path) const;
    // The row's path; for the row after the last, the place after the last row.
    KSIndexPath visibleIndexToPath(qsizetype row) const;
    QList<qsizetype> filterTopVisibleIndexes(const QList<qsizetype> &rows) const;
    QList<qsizetype> indexesForItemsID(const QStringList &ids) const; // KSNotFound for IDs of no row
    // Where rows moved by offset rows land, at the given depth (path length - 1).
    KSIndexPath pathForRowsMovedBy(const QList<qsizetype> &rows, qsizetype offset,
                                   qsizetype depth) const;
    // Next to the row at to (the row above it when moving up): into it when it is an expanded
    // group, else after it; then a full reload. Nothing into the row's own subtree.
    void moveElement(qsizetype from, qsizetype to);
    qsizetype levelAfterMove(qsizetype from, qsizetype to) const;

    // ---- expanding and collapsing all (as one batch and one undo step each) ---------------------
    // Where the model takes rows in steps (and no search or filter is on), these and their undo
    // and redo change the items a slice per turn of the event loop, each slice reported as one
    // change of its items, by one walk through the tree that also makes the rows: an outline that
    // opens shows a growing first part of its rows, one that closes loses the rows of each item as
    // it closes, so that the rows shown are always those of the tree as it stands. Any command,
    // any change of the tree and any other reload first finish the change at once.
    void expandAll() override;
    void collapseAll() override;
    bool isChangingExpansion() const { return m_expansionWalk != nullptr; }
    // The most items a step of such a change gives their expansion (a step also ends after a few
    // milliseconds).
    void setItemsPerExpansionStep(qsizetype items) { m_itemsPerExpansionStep = qMax<qsizetype>(1, items); }
    bool canExpandAll() const override;
    bool canCollapseAll() const override;
    bool canExpandCollapseEmptyGroup() const override;

    // ---- search ---------------------------------------------------------------------------------
    // Filters the tree by the text (an empty one ends the search) and reloads. Expansion is left
    // as it is: rows inside collapsed parents show during a search, and are hidden again after it.
    void setFilteredString(const QString &text);
    void clearSearch();
    qsizetype searchResultsCount() const { return m_searchResultRows.size(); }
    KSTreeItemPtr searchResultItemAtIndex(qsizetype position) const;
    // The row of a result; KSNotFound for no such result.
    qsizetype searchResultRow(qsizetype position) const;
    // The place of a row among the results; KSNotFound when it is none.
    qsizetype searchResultIndexInGlobalListAtIndex(qsizetype row) const;

    // ---- search state ---------------------------------------------------------------------------
    const QString &filteredString() const { return m_filteredString; }
    bool isSearch() const { return !m_filteredString.isEmpty(); }
    // The items of the rows that match the search text, in row order; empty outside a search.
    KSTreeItemList searchResultsArray() const;
    // Hides the items without a match (when the model hides them in a search), then rebuilds the
    // result list.
    void configureTreeWithFilteredString();
    void updateSearchResultsArray();
    // Whether the result list is found in steps and off the main thread, so that a search of a
    // large outline leaves the window answering while it runs (off: the list is complete when
    // updateSearchResultsArray returns). The rows' texts (_searchTexts) are copied a slice of rows
    // in each turn of the event loop (while rows are taken in steps, by the same walk that makes
    // the rows), and kept while the tree stays as it is; worker threads compare each slice with
    // the text as soon as it is copied, and the list is complete, all at once, when the last
    // slice has been compared. Every rebuild of the list, a newer search's too, replaces the one
    // under way.
    void setFindsResultsInSteps(bool inSteps);
    bool isFindingResults() const { return m_resultsRun != nullptr; }
    // The most rows a step copies (a step also ends after a few milliseconds).
    void setResultRowsPerStep(qsizetype rows) { m_resultRowsPerStep = qMax<qsizetype>(1, rows); }
    // The steps taken since the model was made.
    quint64 resultStepsTaken() const { return m_resultStepsTaken; }
    // The rows whose texts workers compared with a text, since the model was made.
    quint64 comparedRows() const { return m_comparedRows; }

    // Whether showing a tree (setTreeItem), and a search that begins or ends (setFilteredString),
    // take the rows in a slice per turn of the event loop, so that a large outline saved expanded
    // opens, and its search shows every row or the emptied field the outline again, without
    // stopping the window (off: the rows are all in when those return). The first slice is a
    // reload and reaches the rows selected before it, so that they stay selected; each later one
    // is appended to the rows and reported as such (outlineViewModelDidAppendRows). Results found in steps wait for the last slice. Any change of the tree,
    // any other reload, and finishTakingRowsIn take the rest in at once first, so that nothing
    // acts on rows that are not all there.
    void setTakesRowsInSteps(bool inSteps) { m_takesRowsInSteps = inSteps; }
    bool isTakingRowsIn() const { return m_rowsWalk != nullptr; }
    void finishTakingRowsIn();
    // The most rows a slice takes in: the first, taken in at once, has that many; the others also
    // end after a few milliseconds.
    void setRowsPerStep(qsizetype rows) { m_rowsPerStep = qMax<qsizetype>(1, rows); }
    // The slices taken in after the first, since the model was made.
    quint64 rowStepsTaken() const { return m_rowStepsTaken; }

    // While no search is on, walks the rows a search shows (every row, opened) and copies their
    // texts, a slice per turn of the event loop, so that a search begun later takes them over
    // whole, and its first text costs no walk of the tree; with a text (typed, not yet searched
    // for), also compares it with them on worker threads, so that its search starts from what was
    // found. During a search, whose rows stay whatever its text, a text typed is compared with the
    // search's copy of the texts the same way. Only where a search hides nothing and both rows and
    // results are taken in steps; the rows walked go at any change of the tree, at any other
    // search, and with cancelPreparedSearch.
    void prepareSearch(const QString &text = QString());
    bool isSearchPrepared() const;
    // Whether rows are still to be walked for it.
    bool isPreparingSearch() const;
    void cancelPreparedSearch();

signals:
    // Found in steps: the result list is complete.
    void searchResultsUpdated();

public:
    // ---- the tree's reports ---------------------------------------------------------------------
    void treeItemsWillEvent(const KSTreeItemPtr &item, unsigned event, const KSTreeItemList &items) override;
    void treeItemsDidEvent(const KSTreeItemPtr &item, unsigned event, const KSTreeItemList &items) override;
    void treeItemWillEvent(const KSTreeItemPtr &item, unsigned event) override;
    void treeItemDidEvent(const KSTreeItemPtr &item, unsigned event) override;
    // The forms that name the reporting parent, which a deleted child no longer knows.
    bool implementsEventsWithParent() const override { return true; }
    void childItemWillEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent, unsigned event) override;
    void childItemDidEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &parent, unsigned event) override;
    // The reports the model only notes before its delegate hears them pass here; the others reach
    // the typed reports below, which subclasses extend.
    void treeEvent(const KSTreeEvent &event) override;
    void treeItemPropertyWillChange(const KSTreeItemPtr &item, const QString &key,
                                    const QVariant &oldValue) override;
    void treeItemPropertyDidChange(const KSTreeItemPtr &item, const QString &key,
                                   const QVariant &oldValue, const QVariant &newValue) override;
    void treeItemPropertiesDidChange(const KSTreeItemPtr &item,
                                     const QList<KSTreeItemPropertyChangesObject> &changes) override;

protected:
    // ---- hooks ----------------------------------------------------------------------------------
    virtual bool _shouldAddItemIntoTheGroup() const { return true; }
    virtual bool _needHideItemsInSearch() const { return true; }
    // Whether a reload may leave out its own will-update (the documents list sends its own).
    virtual bool _canModelSendWillUpdate() const { return false; }
    virtual bool _shouldUpdateAnimated() const { return m_isMultipleUpdates == 0; }
    virtual bool _registersSelectionUndoForKey(const QString &key) const
    {
        Q_UNUSED(key)
        return true;
    }
    // The display test of the rows: an item that fails it is no row, nor is anything below it.
    virtual bool _shouldDisplayItem(const KSTreeItem &item) const
    {
        Q_UNUSED(item)
        return true;
    }
    // Whether _shouldDisplayItem passes every item as things stand, so that making the rows need
    // not ask it of each one.
    virtual bool _displaysEveryItem() const { return false; }
    // Whether a row is a result of the search: its title contains the text, whatever the case.
    virtual bool _isItemSearchResult(const KSTreeItem &item) const;
    // The texts of a row that a search in steps compares, appended: a row is a result when one of
    // them contains the text, whatever the case. The same as _isItemSearchResult's: the title.
    virtual void _searchTexts(const KSTreeItem &item, QStringList &texts) const;
    // Whether moved rows go into the item as its first children: it has children and is expanded.
    virtual bool _shouldReorderIntoItem(const KSTreeItem &item) const;
    // Recomputes the rows and rebuilds the caches.
    virtual void _calculateTasksArray();
    // Whether the rows may be brought up to date only below the items the tree changed (the rows
    // elsewhere are taken as they were): not during a search, which filters every row. Subclasses
    // whose rows depend on more refuse in their override, and every change recomputes all rows.
    virtual bool _canUpdateRowsInPlace() const { return !isSearch(); }
    // The rows were brought up to date in place (subclasses renew what they keep per row).
    virtual void _rowsDidChangeInPlace() {}
    // Whether rows may be pasted: base calls block with true at once. The editor asks the user
    // first when the display filter would hide them; block may run later, or with false.
    virtual void _tryToPasteItemsArray(const KSTreeItemList &items, const std::function<void(bool)> &block);
    // A row made by pasting text, and the row it was pasted after; base does nothing.
    virtual void _configurePastedLineItem(const KSTreeItemPtr &newItem, const KSTreeItemPtr &parent)
    {
        Q_UNUSED(newItem)
        Q_UNUSED(parent)
    }
    // The type of copied rows on the pasteboard.
    virtual QString _pasteboardType() const;
    // What a move by index paths leaves in the place of each moved row while it moves.
    virtual const KSTreeItemClassInfo &_placeholderClass() const { return KSTreeItem::staticClassInfo(); }
    // Whether itemAtPath goes on below the item: base only below titled rows that report changes.
    virtual bool _canDescendIntoItemAtPath(const KSTreeItem &item) const;

    // The standard steps of multipleUpdatesWithBlock, for subclasses that add to them.
    void standardWillUpdate();
    void standardDidUpdate();

    // Whether a structural report concerns what the model shows: the item is not loading and lies
    // inside expanded parents (for an added or deleted child, the parent that reports it), or a
    // search is on, which shows rows inside collapsed parents too.
    bool shouldConsiderEvent(const KSTreeItemPtr &item, const KSTreeItemPtr &reporter, unsigned event) const;
    bool isUndoingOrRedoing() const;
    // What this model displays: an item that is not hidden and passes _shouldDisplayItem. The
    // tree's walks of indenting take it, so that they pick the sibling the user sees.
    KSTreeItem::ShouldDisplay displayTest() const;
    // Registers action with the undo manager. The step keeps a guarded pointer to the model and
    // does nothing once the model is gone.
    void registerUndo(std::function<void(KSOutlineViewModel &)> action);
    // Where the item's rows go: the row of the first item after it, in the order rows show, that
    // is a row already; the end when none is.
    qsizetype rowToInsertBefore(const KSTreeItem &item) const;

private:
    // The pasteboard's rows of the classes this model shows (itemClass, folderClass); none when
    // there are none or all are refused.
    std::optional<OutlineItemsPasteboardForm::PastedItems> pasteboardRows(const QMimeData *pasteboard) const;
    void insertPastedItems(const KSTreeItemList &items, KSTreeItemPtr target, bool replaceEmptyTarget);
    void pasteLines(const QStringList &lines, bool needDeleteCurrentIfItIsEmpty);
    void changeAllExpansion(bool expanded);
    // Whether expand-all, collapse-all and their undo go in steps now.
    bool canChangeExpansionInSteps() const;
    struct ExpansionWalk;
    // A change of expansion in steps, made in a batch: it starts where the batch brings the rows up
    // to date. The items it changes go into `changed` as it changes them.
    void changeExpansionInSteps(bool expanded, const KSTreeItemList *items,
                                const std::shared_ptr<KSTreeItemList> &changed);
    void startChangingExpansion();
    // Walks on and changes the items met (those of the rest of the walk when not timed); true
    // when the walk is over.
    bool changeExpansionSlice(ExpansionWalk &walk, bool timed);
    void expansionStep();
    void finishChangingExpansion();
    void rebuildCaches();
    void noteTreeChanged();
    struct KeptAnswer
    {
        quint64 generation;  // of the tree it was given for
        bool value;
    };
    bool keptAnswer(std::optional<KeptAnswer> &kept, const std::function<bool()> &answer) const;
    // The will/did reports around a reload, with the rows recomputed, brought up to date where
    // the tree changed, or left as they are (current already).
    enum class RowsUpdate { None, WhereChanged, Recompute };
    void reportDataUpdated(bool sendWillEvent, RowsUpdate update);
    // The row of the ID, found through the tree's index of its IDs.
    qsizetype rowOfID(const QString &id) const;
    // Notes an item whose rows changed: one added or deleted (structural) with the rows below
    // it, or one opened, closed or reordered, whose own row stays; the next update brings them
    // up to date.
    void noteRowsChangedAt(const KSTreeItemPtr &item, bool structural);
    // Brings the rows up to date, in place where it can, else by a full recompute.
    void updateRows();
    // Takes out the rows the noted items showed and puts in those they show now, leaving every
    // other row as it was; false, changing nothing, where only a full recompute will do.
    bool updateRowsInPlace();
    // The rows shown below the item (hidden and undisplayed items left out with what is below
    // them), at the level given for its children.
    void appendRowsBelow(const KSTreeItem &item, qsizetype level, KSOutlineRows::RowList &rows) const;
    KSOutlineRows::Row rowFor(const KSTreeItemPtr &item, qsizetype level) const;
    // Whether the item shows as a row as the tree is now: outside a search and a filter, or, with
    // `opened`, as a search shows it (inside collapsed parents too).
    bool isShownInTree(const KSTreeItem &item, bool opened = false) const;
    // The item's row learns again whether it could be opened.
    void refreshExpandable(const KSTreeItem *item);
    bool canExpandItem(const KSTreeItem &item) const;
    // Keeps canCollapseAll's answer through a change where it can tell the answer stays.
    void noteCollapsibleChange(const KSTreeItemPtr &item, const KSTreeItemPtr &parent, unsigned event);
    bool canCollapseItem(const KSTreeItem &item) const;
    // The first item below the item, in the order rows show, that could be closed.
    KSTreeItemPtr collapsibleItemBelow(const KSTreeItem &item) const;
    bool isRow(qsizetype row) const { return row >= 0 && row < m_rows.size(); }
    // No change waits to be brought into the rows (and their levels).
    bool rowsAreCurrent() const { return m_changedItems.isEmpty() && !m_rowsNeedRecompute; }
    KSTreeItemList itemsOfRows(const QList<qsizetype> &rows) const;
    // The items of the rows (sorted, each once) that lie below none of the others.
    KSTreeItemList itemsOfTopRows(const QList<qsizetype> &sortedRows) const;
    static QStringList idsOf(const KSTreeItemList &items);
    KSUndoRedoHelperObject recordForChild(const KSTreeItemPtr &child) const;
    QList<KSUndoRedoHelperObject> recordsForChildren(const KSTreeItemList &children) const;
    void moveUpBeforeRowAbove(const KSTreeItemList &moved);
    void moveDownPastNextRow(const KSTreeItemList &moved);
    KSTreeItemPtr moveTargetForRows(qsizetype from, qsizetype to) const;

    KSOutlineViewModelDelegate *m_delegate = nullptr;     // Not owned.
    KSOutlineViewModelDataSource *m_dataSource = nullptr; // Not owned.
    KSUndoManager *m_undoManager = nullptr;               // Owned (a child object).
    quint64 m_selectionRecordedInGroup = 0;  // the undo group that holds a selection to restore
    mutable KSTreeItemPtr m_taskTree;                     // Owned; made on first use.

    KSOutlineRows m_rows;
    mutable quint64 m_rowsWalked = 0;  // rows made from the tree
    quint64 m_treeGeneration = 0;  // changes with anything the tree reports
    mutable std::optional<KeptAnswer> m_canExpandAll;  // during a search or a filter
    // Whether some item but the root could be closed, while no change since may have made it
    // otherwise; the item found open last.
    mutable std::optional<bool> m_canCollapseAll;
    mutable std::weak_ptr<KSTreeItem> m_collapsibleItem;
    struct ChangedItem
    {
        KSTreeItemPtr item;
        bool structural;
    };
    // The items whose rows changed since the rows were last brought up to date, in order.
    QList<ChangedItem> m_changedItems;
    // A change the tree did not report (its items were loading) makes the next update a full one.
    bool m_rowsNeedRecompute = false;
    mutable QHash<QString, KSTreeItemList> m_cachedVisibleChildrenByParentID;

    QString m_filteredString;
    // The rows that match, ascending: kept as rows, not items, so that a result list of a large
    // outline costs no visit of its items. Any change of the rows but rows appended makes it anew.
    QList<qsizetype> m_searchResultRows;
    struct TextSlice;
    struct SearchTexts;
    struct ResultsRun;
    void copySearchTexts();
    // A new, empty copy of the texts, for the tree as it is; the one before is let go.
    void startSearchTexts();
    void dropSearchTexts();
    // The texts of the row's item, appended to the slice as the row after its last.
    void appendSearchTexts(const KSTreeItem &item, TextSlice &slice) const;
    // Where the walk that takes rows in copies their texts (a search in steps is on and the copy
    // has every row so far), an empty slice for the next rows, with room for that many; else none.
    std::optional<TextSlice> textsForNextRows(qsizetype expectedRows) const;
    // Adds the slice to the copy, and gives it to a worker when a search is under way.
    void addTextSlice(TextSlice slice);
    static void appendTextSlice(SearchTexts &copy, TextSlice slice);
    // Appends the results among the rows from that one on (found at once).
    void appendSearchResults(qsizetype firstRow);
    // Gives the run's slices copied since the last call to workers, a slice each.
    void compareNewSlices(const std::shared_ptr<ResultsRun> &run);
    std::shared_ptr<ResultsRun> newResultsRun(const QString &text, std::shared_ptr<SearchTexts> texts);
    static void cancelRun(std::shared_ptr<ResultsRun> &run);
    void sliceCompared(const std::shared_ptr<ResultsRun> &run, qsizetype slice, const QList<qsizetype> &rows);
    // Takes the results once every row's texts are copied and compared.
    void finishResultsRunIfComplete();
    void cancelResultsRun();
    bool m_findsResultsInSteps = false;
    KSScheduler m_resultsSteps{this};  // the next step, after the events waiting
    std::shared_ptr<SearchTexts> m_searchTexts;  // the rows' texts, kept while the tree stays
    std::shared_ptr<ResultsRun> m_resultsRun;    // the search under way
    std::shared_ptr<ResultsRun> m_resultsAhead;  // prepareSearch's, for the text typed
    qsizetype m_resultRowsPerStep = 50000;
    quint64 m_resultStepsTaken = 0;
    quint64 m_comparedRows = 0;

    // The walk of a tree being taken in, where the next slice begins.
    struct RowsWalk;
    // Walks on until the walk ends (true), or `most` rows are in `rows` or, when timed, a slice's
    // few milliseconds have passed.
    // With `texts`, the texts of each row made are appended to it.
    bool walkRows(RowsWalk &walk, qsizetype most, bool timed, KSOutlineRows::RowList &rows,
                  TextSlice *texts = nullptr) const;
    // The item whose children are the first rows; none when there are no rows.
    KSTreeItemPtr rowsRoot(bool search) const;
    void takeInRowsStep();
    // With `texts`, the copy of the new rows' texts, which the walk made with them.
    void appendTakenRows(KSOutlineRows::RowList rows, TextSlice *texts);
    void walkSearchRowsStep();
    bool m_takesRowsInSteps = false;
    bool m_showingTree = false;  // setTreeItem's reload runs
    bool m_changingSearch = false;  // setFilteredString recomputes the rows
    KSScheduler m_rowSteps{this};
    std::unique_ptr<RowsWalk> m_rowsWalk;
    std::unique_ptr<RowsWalk> m_searchRowsAhead;  // prepareSearch's
    qsizetype m_rowsPerStep = 5000;
    quint64 m_rowStepsTaken = 0;

    qsizetype m_isMultipleUpdates = 0;
    // While expand-all or collapse-all runs: it also changes rows inside collapsed parents, whose
    // changes must be undone with the rest.
    bool m_isChangingAllExpansion = false;
    KSTreeItemList m_rowsChangingExpansion;  // the rows it has changed so far
    std::unique_ptr<ExpansionWalk> m_expansionAhead;  // made in a batch, started at its end
    std::unique_ptr<ExpansionWalk> m_expansionWalk;   // under way
    bool m_applyingExpansion = false;  // a step reports the change of its items
    qsizetype m_itemsPerExpansionStep = 200000;
    std::optional<QStringList> m_itemsForSelectIds;
};
