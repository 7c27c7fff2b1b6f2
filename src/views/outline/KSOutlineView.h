// The outline view of the program: a plain widget holding one outline table (an LNTableView,
// which is its own scroll area) whose rows are item IDs. Every question of the table goes to the
// data source by item ID, row or count; selection and the end of title editing go to the
// delegate. The editor's outline and the folder tree derive from it and change it through the
// hooks below.
//
// The table's model (KSOutlineItemModel) mirrors the data source's visible rows as one flat list;
// a reload brings it in step (only the rows that differ come and go), bracketed by
// prepareForReloadData and the restoration of selection and the title being edited, all by item
// ID. Tree events of one row update the table in place. Rows are painted through one cell of
// defaultCellClass, and only the rows in view are measured; only the row whose title is edited
// has a live cell, pinned to that row until its editing ends.
//
// Rows are the data source's visible row numbers; KSNotFound (or a negative number) means none.
// Main thread only. Deferred calls hold item IDs and end with the view.
#pragma once

#include "platform/KSScheduler.h"
#include "views/outline/KSOutlineDrop.h"
#include "views/outline/KSOutlineItemModel.h"
#include "views/outline/KSOutlineViewProtocol.h"
#include "views/table/KSCellViewDataSource.h"
#include "views/table/KSCellViewDelegate.h"
#include "views/table/KSTableViewHitTestDataSource.h"
#include "views/table/KSTableViewHitTestDelegate.h"

#include <QColor>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class KSOutlineViewItemSource;
class KSCellView;
class KSTableView;
class KSOutlineTableView;
class KSOutlineViewDelegate;
class KSRowViewDesignSupported;
class QAbstractScrollArea;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QScrollBar;

class KSOutlineView : public QWidget,
                        public KSOutlineViewProtocol,
                        public KSTableViewHitTestDataSource,
                        public KSTableViewHitTestDelegate,
                        public KSCellViewDelegate,
                        public KSCellViewDataSource,
                        private KSOutlineItemModel::Source
{
    Q_OBJECT
public:
    explicit KSOutlineView(QWidget *parent = nullptr);
    ~KSOutlineView() override;

    // Both built on first use, owned; the container is the table itself.
    KSTableView *tableView();
    QAbstractScrollArea *tableContainer();

    // Not owned; whoever sets them clears them before going away.
    KSOutlineViewItemSource *dataSource() const { return m_dataSource; }
    void setDataSource(KSOutlineViewItemSource *dataSource) { m_dataSource = dataSource; }
    KSOutlineViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(KSOutlineViewDelegate *delegate) { m_delegate = delegate; }

    // The outline belongs to the window's active pane; handed to every cell and row it shows.
    bool isActive() const { return m_isActive; }
    void setIsActive(bool active);
    // The cell whose title is being edited; none when none.
    KSCellView *editingCell() const;
    // The text that splitRow cut off, until the controller's add uses it or gives it back.
    QString splitRowString() const { return m_splitRowString; }
    void setSplitRowString(const QString &text) { m_splitRowString = text; }
    QString filteredString() const { return m_filteredString; }
    void setFilteredString(const QString &text) { m_filteredString = text; }
    bool isSearching() const { return m_isSearching; }
    void setIsSearching(bool searching) { m_isSearching = searching; }
    QColor backColor() const { return m_backColor; }
    virtual void setBackColor(const QColor &color) { m_backColor = color; }
    // The reload bracket's state (see prepareForReloadData and reloadData).
    bool alreadyPrepare() const { return m_alreadyPrepare; }
    bool reloadingTable() const { return m_reloadingTable; }
    QStringList saveSelectedArray() const { return m_saveSelectedArray; }

    // Stored for the view's owners; the view itself reads none of them.
    bool editing() const { return m_editing; }
    void setEditing(bool on) { m_editing = on; }
    bool willDelete() const { return m_willDelete; }
    void setWillDelete(bool on) { m_willDelete = on; }
    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool on) { m_isLoading = on; }
    bool isEditable() const { return m_editable; }
    void setEditable(bool on) { m_editable = on; }
    qint32 keyboardEvent() const { return m_keyboardEvent; }
    void setKeyboardEvent(qint32 value) { m_keyboardEvent = value; }
    bool shouldBreakEditing() const { return m_shouldBreakEditing; }
    void setShouldBreakEditing(bool on) { m_shouldBreakEditing = on; }
    bool shouldBreakEditingAfterPaste() const { return m_shouldBreakEditingAfterPaste; }
    void setShouldBreakEditingAfterPaste(bool on) { m_shouldBreakEditingAfterPaste = on; }
    bool willUpdateOutlineViewData() const { return m_willUpdateOutlineViewData; }
    void setWillUpdateOutlineViewData(bool on) { m_willUpdateOutlineViewData = on; }
    bool willRotate() const { return m_willRotate; }
    void setWillRotate(bool on) { m_willRotate = on; }
    bool searchResultWasChanged() const { return m_searchResultWasChanged; }
    void setSearchResultWasChanged(bool on) { m_searchResultWasChanged = on; }
    bool pastItems() const { return m_pastItems; }
    void setPastItems(bool on) { m_pastItems = on; }
    bool isReloadingTableView() const { return m_isReloadingTableView; }
    void setIsReloadingTableView(bool on) { m_isReloadingTableView = on; }
    QString selectedTaskId() const { return m_selectedTaskId; }
    void setSelectedTaskId(const QString &id) { m_selectedTaskId = id; }
    KSIndexPath editedIndex() const { return m_editedIndex; }
    void setEditedIndex(const KSIndexPath &path) { m_editedIndex = path; }
    bool isSearchFieldEditing() const { return false; }
    int mainSelectedItemIndex() const { return 0; }

    // ---- container and scrollers ----------------------------------------------------------------
    // The panes give LNScrollers; the table takes ownership.
    void setVerticalScroller(QScrollBar *scroller);
    void setHorizontalScroller(QScrollBar *scroller);
    // 0 (legacy scrollers) shows both scrollers when needed; any other style hides both.
    void scrollerStyleDidChange(int scrollerStyle);
    virtual void setTableViewBackgroundColor(const QColor &color);
    // Between the two, the corner between the scrollers takes backColor whenever the table's
    // frame changes.
    void scrollBug_addObserver();
    void scrollBug_removeObserver();
    void drawBlackRectangle();

    // ---- KSOutlineViewProtocol ------------------------------------------------------------------
    // Saves the selected items' IDs and the item whose title is edited, and ends editing; one
    // preparation serves until the next reload or the end of the next tree event.
    void prepareForReloadData() override;
    // Brings the table's rows in step with the data source (groups open as their items say),
    // measures and paints the rows in view again, keeps the focus, then restores the selection and
    // (0.6 s later) the edited title. A reload while one runs only ends the preparation.
    void reloadData() override;
    // The data source's rows grew at the end, nothing else changed: the table takes the new rows
    // in, and the rows in view are left as they are (a slice of rows taken in in steps).
    void appendRowsFromSource();
    void reloadRow(qsizetype row) override;
    void reloadRowByItemID(const QString &id) override;
    // Paints the rows in view again, as they are, for a change of how every row looks that
    // leaves the rows themselves alone (a new search text).
    void repaintRows();
    // Refreshes the row in place (its height is asked again); a row out of view is only marked.
    void reloadRowWithItem(qsizetype row, const KSTreeItemPtr &item) override;

    void selectRowAtIndexPath(const KSIndexPath &indexPath) override;
    void selectRowWithItemID(const QString &id) override;
    void selectRowWithIndexes(const QList<qsizetype> &rows) override;
    // The keys move from the table's current row: after the program selected rows, one outside
    // the selection (none yet, or a row selected before) becomes the selection's last row, so
    // that Down selects the row after it. A cost of the selection's ranges.
    void moveCurrentRowIntoSelection();
    void clearSelection() override;
    // As the table's own Select All: the rows are selected where they are, without scrolling.
    void selectAllItems() override;
    qsizetype currentSelectedRowIndex() const override;
    QList<qsizetype> currentSelectedRowsArray() const override;
    qsizetype countOfSelectedRows() const override;
    // The row after (or before) the selected one, wrapping around; none with nothing selected.
    virtual KSIndexPath adjacentRowPath(bool forward);
    KSIndexPath indexPathForNextPotentialSelectionCell() override;
    KSIndexPath previousRowPath() override;
    void selectNextRow() override;
    void selectPreviousRow() override;

    // Selects the row; a new row's title is edited at once (scrolled into view), any other's
    // 0.2 s later.
    void startCellEditing(const KSIndexPath &indexPath, bool newItem) override;
    virtual void startEditingCell(KSCellView *cell);
    void breakEditingCell() override;
    bool isTitleEditing() const override;
    // Cuts the edited title at the caret into splitRowString.
    void splitRow() override;
    // Runs a change that moves rows (indent, outdent, up, down) without ending the typing of a
    // title: the title typed so far is kept, and its row is edited again at once, with the caret
    // and the selected text where they were.
    void keepTitleEditingThrough(const std::function<void()> &change);
    // The reloads of this turn of the event loop (their preparation may have run already) keep the
    // typing of a title in the same way: for changes the user did not make, such as another
    // computer's rows taken in.
    void keepTitleEditingThroughReloads();
    QString editingItemId() const override { return m_editingItemID; }

    void willExpandAllItems() override {}
    void willCollapseAllItems() override {}
    void scrollOutlineToFirstSelectedItem() override;
    void scrollOutlineToLastSelectedItem() override;
    void scrollSelectedRowToVisibleRect() override;
    qreal tableScrollOffset() const override;
    void setTableScrollOffset(qreal offset) override;

    void treeItemWillEvent(const KSTreeItemPtr &item, unsigned event) override;
    void treeItemDidEvent(const KSTreeItemPtr &item, unsigned event) override;
    void treeItemsWillEvent(const KSTreeItemPtr &parent, unsigned event,
                            const KSTreeItemList &items) override;
    void treeItemsDidEvent(const KSTreeItemPtr &parent, unsigned event,
                           const KSTreeItemList &items) override;
    void willUpdateSilently(const KSTreeItemPtr &item, unsigned event) override;
    // The table's rows are IDs: the row follows its item to the new ID.
    void treeItemIdDidUpdate(const KSTreeItemPtr &item, const QString &oldID, const QString &newID) override;

    // ---- expansion ------------------------------------------------------------------------------
    // What the table shows open is made to match the items' isExpanded (every group open while
    // shouldExpandAll), for all rows or for one item.
    void restoreExpandedState();
    void restoreExpandedState(const QString &id);
    // The table opens or closes a row, telling the will- and did-hooks below: the item's flag
    // changes, or, while every group shows open, the table alone closes the row.
    void expandItemWithID(const QString &id);
    void collapseItemWithID(const QString &id);
    bool isItemExpandedInTable(const QString &id) const;
    // A search shows every group open, and the items' flags stay untouched meanwhile.
    bool shouldExpandAll() const { return _expandAllInSearchMode() && m_isSearching; }
    void outlineViewItemWillExpand(const QString &id);
    void outlineViewItemWillCollapse(const QString &id);
    void outlineViewItemDidExpand(const QString &id);

    // ---- drags ----------------------------------------------------------------------------------
    // The drag's contents for rows of this outline: the IDs under the reorder type, in order,
    // marked as coming from this outline's table.
    QMimeData *mimeDataForDraggedItemIDs(const QStringList &ids) const;
    // Where a drop at the viewport point lands; nothing is asked of the data source but rows.
    KSOutlineDrop::Target dropTargetAtPoint(const QPoint &viewportPoint, QRect *indicator = nullptr);

    // ---- the table's questions (hit tests, cells) -----------------------------------------------
    bool needBreakSelectionByTapInEmptyArea() override { return false; }
    bool tableViewIsUnlocked(KSTableView *tableView) override;
    void showContextMenuForRow(KSTableView *tableView, int row,
                               const QMouseEvent *event) override;
    void tableViewShouldSelectAll(KSTableView *tableView) override;
    void tableCellViewDidStartEditing(KSCellView *cell) override;
    void cellViewDidEndEditing(KSCellView *cell, const QString &newTitle) override;
    bool tableViewCellShouldExpandAll(KSCellView *cell) override;

    // The table's double click on a row (-1 below the rows).
    void doubleAction(int clickedRow);

    // Row numbers and table indexes of each other, through the data source.
    qsizetype rowOfIndex(const QModelIndex &index) const;
    QModelIndex indexOfRow(qsizetype row) const;

protected:
    // ---- hooks of the subclasses ----------------------------------------------------------------
    // A new cell of the outline's cell class (KSCellView here).
    virtual KSCellView *defaultCellClass() const;
    // The row view that paints row backgrounds and the selection (the base's paints none of its
    // own, so the style's selection shows).
    virtual KSRowViewDesignSupported *defaultRowView() const;
    // Once per new cell, and per item shown in it; empty here.
    virtual void configureCellView(KSCellView *cell) { Q_UNUSED(cell) }
    virtual void configureCellForItem(KSCellView *cell, const KSTreeItemPtr &item)
    {
        Q_UNUSED(cell)
        Q_UNUSED(item)
    }
    // The height of a row: the cell's default height here. Asked for the rows in view at every
    // layout: a row that has not changed should be answered quickly.
    virtual int tableViewHeightOfRow(qsizetype row);
    // Whether a row may be opened: the item is a group here.
    virtual bool outlineViewIsItemExpandable(const QString &id);
    virtual bool outlineViewShouldExpandItem(const QString &id)
    {
        return shouldExpandAll() || outlineViewIsItemExpandable(id);
    }
    virtual void _showContextMenuForCellAtRowWithEvent(KSCellView *cell, qsizetype row,
                                                       const QMouseEvent *event)
    {
        Q_UNUSED(cell)
        Q_UNUSED(row)
        Q_UNUSED(event)
    }
    virtual void _addNewItemIfNeed() {}
    virtual bool _expandAllInSearchMode() const { return false; }
    // Whether a selection change scrolls to the selected row and is reported; every change here.
    virtual bool _shouldHandleSelectionChange() const { return true; }
    virtual bool _needReloadItemsAfterDeleting() const { return false; }
    // Drops: the answer for each movement (Qt::IgnoreAction for none; the drop reports the same
    // action) and the drop.
    virtual Qt::DropAction validateDrop(const QMimeData *data, bool fromOwnTable, const KSOutlineDrop::Target &target);
    virtual bool acceptDrop(const QMimeData *data, bool fromOwnTable, const KSOutlineDrop::Target &target);
    // The table starts a drag of its selected rows: their IDs under the reorder type here.
    virtual void startDragOfSelectedRows();

    // ---- for the subclasses: the live cell and row heights -------------------------------------
    // The live cell of a row, made and placed there; none for a row without a table entry.
    KSCellView *liveCellForRow(qsizetype row);
    void placeLiveCell();
    void hideLiveCell();
    // The cell that shows the row as it is drawn, laid out at the row's size: the live cell when
    // it shows the row, else the painting cell configured for it. None for a row not in the table.
    KSCellView *laidOutCellForRow(qsizetype row);
    // The cell that edits (a note, say, which the base does not know of); none ends it.
    void setEditingCell(KSCellView *cell);
    // The heights of these rows are asked again; the rows are not reconfigured.
    void noteRowHeightsChanged(const QList<qsizetype> &rows);
    // Every row's height is asked again (a new width, new fonts): those in view at once, the
    // others when they come into view.
    void noteHeightOfAllRowsChanged();

    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class KSOutlineTableView;
    friend class KSOutlineRowDelegate;

    KSOutlineTableView *table();
    KSOutlineItemModel *itemModel();
    KSCellView *paintCell();
    void configureCell(KSCellView *cell, const KSTreeItemPtr &item);
    void paintRow(QPainter *painter, const QRect &rect, const QModelIndex &index, bool selected);
    int heightOfIndex(const QModelIndex &index);
    // Selects the rows of the kept IDs and of the saved selection, as one selection change.
    void restoreSelection(const QStringList &keptIDs);
    void restoreEditing(const QString &id);
    // Edits the item's title again at once, with the caret and the selected text where they were.
    void resumeTitleEditing(const QString &id, int anchor, int position);
    void outlineViewSelectionDidChange();
    void scrollRowToVisible(qsizetype row);
    // Brings the table's rows in step with the data source.
    void syncTable();

    // Tree events.
    void willDeleteItems(const KSTreeItemList &items);
    void didEndTreeItemEvent();
    void insertItem(const KSTreeItemPtr &item);
    void expansionOfItemWithID(const QString &id);
    void collapseOfItem(const KSTreeItemPtr &item);
    // The data source's row of the last row in view; none without rows.
    qsizetype lastRowInView() const;
    // Queues the IDs of the rows shown below the item when it is open, in row order, up to the
    // last row in view; false once a row past it was met.
    bool findAllItemsForItem(const KSTreeItem &item, QStringList &ids, qsizetype lastRow);
    // Queues the parent's children from the position on, each with its open rows, up to the last
    // row in view.
    void queueRowsAfter(const KSTreeItemPtr &parent, qsizetype position);
    void queueAncestorsOf(const KSTreeItemPtr &parent);
    void refreshRowsByItemIDs(const QStringList &ids);
    // Reconfigures the live cell in place when it shows the item.
    void refreshLiveCell(const KSTreeItemPtr &item);

    // Drags.
    bool isFromOwnTable(const QMimeData *data) const;
    void dragMoved(QDragMoveEvent *event);
    void dropped(QDropEvent *event);

    // KSOutlineItemModel::Source
    KSTreeItemList outlineModelRows() override;
    const KSOutlineRows *outlineModelRowList() override;
    KSTreeItemPtr outlineModelItemWithID(const QString &id) override;

    KSOutlineViewItemSource *m_dataSource = nullptr;    // Not owned.
    KSOutlineViewDelegate *m_delegate = nullptr;        // Not owned.
    KSOutlineTableView *m_table = nullptr;              // Owned (a child); made on first use.
    KSOutlineItemModel *m_model = nullptr;              // Owned (a child); made with the table.
    KSCellView *m_paintCell = nullptr;                  // Owned (a hidden child); made on first use.
    KSRowViewDesignSupported *m_rowView = nullptr;       // Owned (a hidden child); made on first use.
    QPointer<KSCellView> m_liveCell;                    // Owned by the table's viewport.
    QPointer<KSCellView> m_editingCell;                 // The live cell while it edits.
    QString m_dragSourceToken;  // marks the drags of this outline's table

    bool m_isActive = false;
    QString m_splitRowString;
    QString m_filteredString;
    bool m_isSearching = false;
    QStringList m_saveSelectedArray;
    bool m_alreadyPrepare = false;
    bool m_reloadingTable = false;
    QString m_editingItemID;
    // Where the caret and the selected text of the title stood when the reload ended its editing.
    int m_editingAnchor = 0;
    int m_editingPosition = 0;
    bool m_keepTitleEditingThroughReloads = false;
    QStringList m_itemsToReload;
    // Groups that the table shows closed while every group shows open (their items stay open).
    QSet<QString> m_tableCollapsedIDs;
    bool m_notMoveToSelectedItem = false;
    QColor m_backColor;
    bool m_observesContainerFrame = false;

    bool m_editing = false;
    bool m_willDelete = false;
    bool m_isLoading = false;
    bool m_editable = false;
    qint32 m_keyboardEvent = 0;
    bool m_shouldBreakEditing = false;
    bool m_shouldBreakEditingAfterPaste = false;
    bool m_willUpdateOutlineViewData = false;
    bool m_willRotate = false;
    bool m_searchResultWasChanged = false;
    bool m_pastItems = false;
    bool m_isReloadingTableView = false;
    QString m_selectedTaskId;
    struct SelectedRows
    {
        quint64 tableSerial;   // of the table's rows
        quint64 sourceSerial;  // of the data source's
        QList<qsizetype> rows;
    };
    mutable std::optional<SelectedRows> m_selectedRowsCache;
    KSIndexPath m_editedIndex;

    KSScheduler m_scheduler{this};
};
