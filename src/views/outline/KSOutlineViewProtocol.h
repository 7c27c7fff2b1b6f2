// What an outline controller asks of its outline view. Rows are addressed by index paths whose
// row is the visible row number; an empty path (row KSNotFound) stands for no row.
//
// The operations with a body here do nothing, or give a fixed answer, in the outline views of
// this program; a view that needs one overrides it.
#pragma once

#include "foundation/collections/KSIndexPath.h"
#include "model/tree/KSTreeItemEventsNotifier.h"

#include <QList>
#include <QRectF>
#include <QString>

// Lets a controller drive its outline view without knowing the widget behind it. A change of the
// tree arrives as a will/did pair of events, and the rows shown are refreshed through the reload
// calls, with prepareForReloadData() ahead of reloadData(). Pure operations have to be supplied by
// the view; those with a body can be called on any view and may have no effect. Row numbers shift
// when rows come, go, open or close, so an ID is the steadier way to name a row across a reload.
class KSOutlineViewProtocol
{
public:
    virtual ~KSOutlineViewProtocol() = default;

    // ---- the reload bracket and refreshes of single rows ----------------------------------------
    virtual void prepareForReloadData() = 0;
    virtual void reloadData() = 0;
    virtual void reloadRow(qsizetype row) = 0;
    // For callers that hold an ID but no row number that still holds after the last change of the
    // rows.
    virtual void reloadRowByItemID(const QString &id) = 0;
    virtual void reloadRowWithItem(qsizetype row, const KSTreeItemPtr &item) = 0;

    // ---- selection ------------------------------------------------------------------------------
    virtual void selectRowAtIndexPath(const KSIndexPath &indexPath) = 0;
    virtual void selectRowWithItemID(const QString &id) = 0;
    // Takes plain visible row numbers, where the single-row call takes an index path.
    virtual void selectRowWithIndexes(const QList<qsizetype> &rows) = 0;
    virtual void clearSelection() = 0;
    // One number cannot describe a selection of several rows; currentSelectedRowsArray() and
    // countOfSelectedRows() are there for that.
    virtual qsizetype currentSelectedRowIndex() const = 0;
    virtual QList<qsizetype> currentSelectedRowsArray() const = 0;
    virtual qsizetype countOfSelectedRows() const = 0;
    virtual KSIndexPath indexPathForNextPotentialSelectionCell() = 0;
    virtual KSIndexPath previousRowPath() = 0;
    virtual void selectNextRow() = 0;
    virtual void selectPreviousRow() = 0;

    // ---- title editing --------------------------------------------------------------------------
    virtual void startCellEditing(const KSIndexPath &indexPath, bool newItem) = 0;
    virtual void breakEditingCell() = 0;
    virtual bool isTitleEditing() const = 0;
    virtual void splitRow() = 0;
    virtual QString editingItemId() const = 0;

    // ---- expansion and scrolling ----------------------------------------------------------------
    virtual void willExpandAllItems() = 0;
    virtual void willCollapseAllItems() = 0;
    virtual void scrollOutlineToFirstSelectedItem() = 0;
    virtual void scrollOutlineToLastSelectedItem() = 0;
    virtual void scrollSelectedRowToVisibleRect() = 0;
    virtual qreal tableScrollOffset() const = 0;
    // Takes a value in the same measure as tableScrollOffset() gives, so an offset read before a
    // change of the rows can be put back after it.
    virtual void setTableScrollOffset(qreal offset) = 0;

    // ---- the tree's events, relayed by the controller -------------------------------------------
    virtual void treeItemWillEvent(const KSTreeItemPtr &item, unsigned event) = 0;
    virtual void treeItemDidEvent(const KSTreeItemPtr &item, unsigned event) = 0;
    // The plural forms name the parent once and carry the items concerned as a list, so one event
    // can cover several rows.
    virtual void treeItemsWillEvent(const KSTreeItemPtr &parent, unsigned event,
                                    const KSTreeItemList &items) = 0;
    virtual void treeItemsDidEvent(const KSTreeItemPtr &parent, unsigned event,
                                   const KSTreeItemList &items) = 0;
    // A view that remembers rows by ID needs to override this and replace oldID with newID, since
    // a lookup by the old ID no longer finds the item.
    virtual void treeItemIdDidUpdate(const KSTreeItemPtr &item, const QString &oldID, const QString &newID)
    {
        Q_UNUSED(item)
        Q_UNUSED(oldID)
        Q_UNUSED(newID)
    }
    virtual void willUpdateSilently(const KSTreeItemPtr &item, unsigned event) = 0;

    // ---- operations that do nothing here --------------------------------------------------------
    virtual void scrollToTop() {}
    virtual void scrollToCenterRowAtIndexPath(const KSIndexPath &) {}
    virtual void viewWillAppear(bool) {}
    virtual void viewDidAppear(bool) {}
    virtual void updateWithKeyboardFrameOpeningClosing(const QRectF &, bool, bool) {}
    virtual void outlineViewDidRotate() {}
    virtual void outlineViewDidRotateS() {}
    virtual void breakSearching() {}
    virtual void resignSearchBarFocus() {}
    virtual void updateTableView() {}
    virtual void updateCurrentCell() {}
    virtual void updateVisibleCellById(const QString &) {}
    virtual void updateAfterViewDidAppear() {}
    virtual void updateCellWithItem(const KSTreeItemPtr &) {}
    virtual void selectAllItems() {}
    virtual void selectFirstItem() {}
    virtual void selectLastItem() {}
    virtual void clearSearch() {}
    virtual void reloadSelectedRows() {}
    virtual void setSelectedRowsArray(const QList<qsizetype> &) {}
    virtual void reloadVisibleCells() {}
    virtual void startSearch() {}
    virtual void stopSearch() {}
    virtual void setGestureEnabled(bool) {}
    virtual void deselectRowAtIndexPath(const KSIndexPath &) {}
    virtual void clearEditing() {}
    virtual void hideRefreshControl() {}

    // ---- fixed answers --------------------------------------------------------------------------
    virtual KSIndexPath indexPathForSelectedRow() const { return {}; }
    // False even with every row selected, unless a view overrides it.
    virtual bool isAllItemsSelected() const { return false; }
    // The default is a null rectangle, of width and height 0, so it cannot be used to place
    // anything over a row.
    virtual QRectF rectForRowAtIndexPath(const KSIndexPath &) const { return {}; }
    // Says nothing about whether a title is being edited; isTitleEditing() answers that.
    virtual bool editingCellisVisible() const { return false; }
    virtual bool editingCellExist() const { return false; }
};
