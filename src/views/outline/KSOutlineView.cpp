/*
 * Shows a tree from a data source as table rows and lets the user select, rename, open, close and
 * drag them. Hidden cells paint the rows, and one live widget is laid over the row being edited.
 * Tree changes arrive in pairs: the will-call records selection, edit and rows to refresh, and the
 * did-call syncs the item model with the source and puts them back. Rows are named by position for
 * callers but carried by item ID across any change, because positions shift. Two flags,
 * m_alreadyPrepare and m_reloadingTable, keep the steps from nesting.
 */
#include "KSOutlineView.h"

#include "editing/outline/KSOutlineViewReorderHelperObject.h"
#include "editing/pasteboard/KSPasteboardWriter.h"
#include "foundation/system/WindowFirstResponder.h"
#include "model/tree/ChildPosition.h"
#include "model/tree/KSTreeItemWithTitle.h"
#include "views/outline/KSOutlineViewItemSource.h"
#include "views/outline/KSOutlineRowDelegate.h"
#include "views/outline/KSOutlineTableView.h"
#include "views/outline/KSOutlineViewDelegate.h"
#include "views/table/KSCellView.h"
#include "views/table/KSRowViewDesignSupported.h"
#include "views/text/LNTextView.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace {

// Floor for the table's width at creation and at each resize: a view 30 wide still gives its table
// 50, while one 300 wide gives it 300.
constexpr int MinimumContainerWidth = 50;
constexpr int ColumnMinimumWidth = 180;
constexpr int EditStartDelay = 200;      // a row's title is edited this long after it is chosen
constexpr int EditResumeDelay = 600;     // and resumed this long after a reload
constexpr int ExpansionDelay = 100;      // an expanded item opens in the table this long after
// Marks the drags that an outline's own table starts, so that a drop knows them from a drag of
// another outline carrying the same type.
const char DragSourceType[] = "application/x-lintavo-outline-drag-source";

// Keys under which delayed edits are handed to the scheduler. Delayed expansions use a key built
// from the item's ID instead, so that each item has its own.
const QString EditKey = QStringLiteral("start editing");
const QString ResumeKey = QStringLiteral("resume editing");

}  // namespace

KSOutlineView::KSOutlineView(QWidget *parent)
    : QWidget(parent)
    , m_dragSourceToken(QUuid::createUuid().toString())
{
    // Called for its side effect: it builds the table, its model and their connections, so the
    // double-click signal connected next has a sender.
    tableContainer();
    connect(table(), &KSTableView::rowDoubleClicked, this, &KSOutlineView::doubleAction);
}

KSOutlineView::~KSOutlineView()
{
    // Goes first, while m_table can still be asked to drop its event filter. The pointers the cell
    // and the table hold back to this view are cleared after it, since child widgets are destroyed
    // only after this body has run.
    scrollBug_removeObserver();
    // The cells and the table go with the widget tree; nothing of theirs may call back now.
    if (m_liveCell)
        m_liveCell->setDelegate(nullptr);
    if (m_table) {
        m_table->setHitTestDataSource(nullptr);
        m_table->setHitTestDelegate(nullptr);
    }
}

// Builds the table on first use and returns the same one afterwards. Methods that must not create
// it, such as the const ones, test m_table directly. The model is made here too, so m_model is set
// once this has returned.
KSOutlineTableView *KSOutlineView::table()
{
    if (m_table)
        return m_table;
    m_table = new KSOutlineTableView(this);
    m_table->setGeometry(0, 0, qMax(width(), MinimumContainerWidth), height());
    m_table->setMinimumRowWidth(ColumnMinimumWidth);
    m_table->setHitTestDataSource(this);
    m_table->setHitTestDelegate(this);
    m_table->setItemDelegate(new KSOutlineRowDelegate(this));
    m_table->setDragEnabled(true);
    m_table->setAcceptDrops(true);
    m_table->viewport()->setAcceptDrops(true);
    m_table->setDragDropMode(QAbstractItemView::DragDrop);
    m_table->setDefaultDropAction(Qt::MoveAction);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_model = new KSOutlineItemModel(this, this);
    // Must come before the selection connections below: setting a model gives a Qt view a new
    // selection model, and connections made to an earlier one would hear nothing.
    m_table->setModel(m_model);
    // The selected rows kept are those of the table's rows and selection as they were; forgotten
    // before anything that hears of the change asks for them.
    const auto forgetSelectedRows = [this] { m_selectedRowsCache.reset(); };
    // Connected ahead of outlineViewSelectionDidChange because Qt calls slots in the order they
    // were connected. The other way round, a delegate told of the new selection could still be
    // given the old rows.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, forgetSelectedRows);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &KSOutlineView::outlineViewSelectionDidChange);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, forgetSelectedRows);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, forgetSelectedRows);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, forgetSelectedRows);
    connect(m_model, &QAbstractItemModel::modelReset, this, forgetSelectedRows);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, forgetSelectedRows);
    m_table->show();
    return m_table;
}

KSOutlineItemModel *KSOutlineView::itemModel()
{
    // Called only so that m_model exists; the returned table is not needed.
    table();
    return m_model;
}

KSTableView *KSOutlineView::tableView()
{
    return table();
}

QAbstractScrollArea *KSOutlineView::tableContainer()
{
    return table();
}

KSCellView *KSOutlineView::editingCell() const
{
    return m_editingCell;
}

bool KSOutlineView::isTitleEditing() const
{
    return m_editingCell != nullptr;
}

// The visible cell is told directly. Rows that are only painted take the state from m_isActive on
// their next paint, which the viewport update asks for.
void KSOutlineView::setIsActive(bool active)
{
    m_isActive = active;
    if (m_liveCell)
        m_liveCell->setIsActive(active);
    table()->viewport()->update();
}

// ---- container and scrollers ---------------------------------------------------------------------

void KSOutlineView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    table()->setGeometry(0, 0, qMax(width(), MinimumContainerWidth), height());
}

void KSOutlineView::setVerticalScroller(QScrollBar *scroller)
{
    table()->setVerticalScrollBar(scroller);
}

void KSOutlineView::setHorizontalScroller(QScrollBar *scroller)
{
    table()->setHorizontalScrollBar(scroller);
}

void KSOutlineView::scrollerStyleDidChange(int scrollerStyle)
{
    // Style 0 shows scroll bars when they are needed; any other value hides both, and scrolling
    // then has to come from elsewhere, such as the wheel or the keys.
    const Qt::ScrollBarPolicy policy = scrollerStyle == 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    table()->setVerticalScrollBarPolicy(policy);
    table()->setHorizontalScrollBarPolicy(policy);
}

void KSOutlineView::setTableViewBackgroundColor(const QColor &color)
{
    // Changes a copy of the viewport's own palette, so its other colours stay as they were.
    QPalette palette = table()->viewport()->palette();
    palette.setColor(QPalette::Base, color);
    table()->viewport()->setPalette(palette);
}

void KSOutlineView::scrollBug_addObserver()
{
    // The exchange makes repeated calls harmless: only the first one installs the filter, and one
    // removal undoes it however often this was called.
    if (std::exchange(m_observesContainerFrame, true))
        return;
    table()->installEventFilter(this);
}

void KSOutlineView::scrollBug_removeObserver()
{
    if (!std::exchange(m_observesContainerFrame, false) || !m_table)
        return;
    m_table->removeEventFilter(this);
}

bool KSOutlineView::eventFilter(QObject *watched, QEvent *event)
{
    // Only watches: the event still goes on to the base class, so the table handles its resize or
    // move as usual.
    if (watched == m_table && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        drawBlackRectangle();
    return QWidget::eventFilter(watched, event);
}

void KSOutlineView::drawBlackRectangle()
{
    // The corner between the two scrollers is the only part of the container that neither the
    // rows nor a scroller paint.
    QWidget *corner = table()->cornerWidget();
    // The corner widget is made once and belongs to the table from then on; later calls only set
    // its colour. Without auto-fill a plain QWidget would not paint its palette's Window colour.
    if (!corner) {
        corner = new QWidget;
        corner->setAutoFillBackground(true);
        table()->setCornerWidget(corner);
    }
    QPalette palette = corner->palette();
    palette.setColor(QPalette::Window, m_backColor);
    corner->setPalette(palette);
}

// ---- rows by item ID -----------------------------------------------------------------------------

qsizetype KSOutlineView::rowOfIndex(const QModelIndex &index) const
{
    // In step, the table's rows are the source's: laying out every row of a large outline then
    // needs no lookup by ID.
    if (m_model && index.model() == m_model && m_model->isInStepWithSource())
        return index.isValid() ? qsizetype(index.row()) : KSNotFound;
    const QString id = KSOutlineItemModel::idForIndex(index);
    if (id.isEmpty() || !m_dataSource)
        return KSNotFound;
    const qsizetype row = m_dataSource->outlineViewRowOfItem(id);
    return isFound(row) ? row : KSNotFound;
}

// A valid result proves that both m_dataSource and m_model are set. liveCellForRow and
// laidOutCellForRow rely on this and use the data source afterwards without testing it.
QModelIndex KSOutlineView::indexOfRow(qsizetype row) const
{
    if (!isFound(row) || !m_dataSource || !m_model)
        return {};
    // The upper bound is tested against the table's own count, so a row past the end gives an
    // invalid index.
    if (m_model->isInStepWithSource())
        return row < m_model->rowCount() ? m_model->index(int(row)) : QModelIndex();
    const KSTreeItemPtr item = m_dataSource->outlineViewItemAtIndex(row);
    return item ? m_model->indexForItem(item.get()) : QModelIndex();
}

// The rows the item model should show. Usually this is the source's list unchanged; it is thinned
// only while some group is closed in the table alone.
KSTreeItemList KSOutlineView::outlineModelRows()
{
    if (!m_dataSource)
        return {};
    const KSTreeItemList rows = m_dataSource->outlineView_allVisibleItemsArray(this);
    if (m_tableCollapsedIDs.isEmpty())
        return rows;
    // Without the rows below a group that the table shows closed while every group shows open.
    KSTreeItemList shown;
    // Level of the closed group whose descendants are being skipped, or -1 when none is. With
    // levels 0, 1, 2, 1, 0 and the first level-1 item closed, the level-2 row is deeper than 1 and
    // is dropped; the next level-1 row is not deeper, so it is shown and the skipping ends. This
    // needs the rows in display order, parents before children.
    qsizetype closedLevel = -1;
    for (const KSTreeItemPtr &item : rows) {
        const qsizetype level = item->level();
        if (closedLevel >= 0 && level > closedLevel)
            continue;
        closedLevel = m_tableCollapsedIDs.contains(item->ID()) ? level : -1;
        shown << item;
    }
    return shown;
}

// A null result means that the source's row list can't stand for the table's rows, either because
// there is no source or because the table hides some of them.
const KSOutlineRows *KSOutlineView::outlineModelRowList()
{
    // Rows closed in the table only make the table's rows differ from the data source's.
    if (!m_dataSource || !m_tableCollapsedIDs.isEmpty())
        return nullptr;
    return m_dataSource->outlineViewRows();
}

KSTreeItemPtr KSOutlineView::outlineModelItemWithID(const QString &id)
{
    return m_dataSource ? m_dataSource->outlineViewItemById(id) : nullptr;
}

void KSOutlineView::syncTable()
{
    itemModel()->sync();
}

bool KSOutlineView::outlineViewIsItemExpandable(const QString &id)
{
    const KSTreeItemPtr item = m_dataSource && !id.isEmpty() ? m_dataSource->outlineViewItemById(id) : nullptr;
    return item && item->isGroup();
}

// Every row has the same height, the default of the paint cell, so the row number plays no part
// and a row that was not found still gets a height.
int KSOutlineView::tableViewHeightOfRow(qsizetype row)
{
    Q_UNUSED(row)
    return paintCell()->defaultHeight();
}

int KSOutlineView::heightOfIndex(const QModelIndex &index)
{
    return tableViewHeightOfRow(rowOfIndex(index));
}

// ---- cells and painting --------------------------------------------------------------------------

KSCellView *KSOutlineView::defaultCellClass() const
{
    return new KSCellView;
}

KSRowViewDesignSupported *KSOutlineView::defaultRowView() const
{
    return new KSRowViewDesignSupported;
}

// One hidden cell serves all rows that are painted or measured. It keeps the content of the last
// row it was used for, so it has to be configured again before each use, and a pointer to it must
// not be taken as standing for a particular row.
KSCellView *KSOutlineView::paintCell()
{
    if (!m_paintCell) {
        m_paintCell = defaultCellClass();
        m_paintCell->setParent(this);
        m_paintCell->hide();
        configureCellView(m_paintCell);
    }
    return m_paintCell;
}

// Shared by the painted and the live cell, so that a row looks the same when the live cell takes
// its place. The cast gives null for a missing item and for one without a title type, and the cell
// is then configured with null.
void KSOutlineView::configureCell(KSCellView *cell, const KSTreeItemPtr &item)
{
    configureCellForItem(cell, item);
    cell->setIsActive(m_isActive);
    cell->configureViewWithItem(dynamic_cast<const KSTreeItemWithTitle *>(item.get()));
}

void KSOutlineView::paintRow(QPainter *painter, const QRect &rect, const QModelIndex &index, bool selected)
{
    // The row is painted over the full width of the viewport from its left edge, whatever the
    // width of the cell rectangle passed in.
    const QRect row(0, rect.y(), table()->viewport()->width(), rect.height());
    if (!m_rowView) {
        m_rowView = defaultRowView();
        m_rowView->setParent(this);
        m_rowView->hide();
    }
    // The background is drawn before the test for the live cell, so that it is also there beneath
    // that cell. The row view is shared by all rows too, hence its state is set afresh for each.
    m_rowView->setIsActive(m_isActive);
    m_rowView->setSelected(selected);
    m_rowView->drawRowInRect(painter, row);
    const QString id = KSOutlineItemModel::idForIndex(index);
    if (m_liveCell && m_liveCell->isVisible() && m_liveCell->ID() == id)
        return;  // the live cell shows this row
    KSCellView *cell = paintCell();
    configureCell(cell, m_dataSource ? m_dataSource->outlineViewItemById(id) : nullptr);
    cell->paintInRect(painter, row);
}

// Lays the one interactive cell over a row and returns it, or null if the table has no such row.
// Since the cell is reused, the result is valid for this row only until the next call or until the
// cell is hidden; later users compare its ID first.
KSCellView *KSOutlineView::liveCellForRow(qsizetype row)
{
    const QModelIndex index = indexOfRow(row);
    if (!index.isValid())
        return nullptr;
    const QString id = KSOutlineItemModel::idForIndex(index);
    if (m_liveCell && m_editingCell && m_liveCell->ID() != id)
        m_liveCell->breakEditing();  // one live cell: the row it edits lets go first
    if (!m_liveCell) {
        m_liveCell = defaultCellClass();
        m_liveCell->setParent(table()->viewport());
        configureCellView(m_liveCell);
    }
    configureCell(m_liveCell, m_dataSource->outlineViewItemById(id));
    // Shown before it is placed, because placeLiveCell does nothing for a hidden cell. If the row
    // turns out to have no rectangle, placing hides it again.
    m_liveCell->show();
    placeLiveCell();
    return m_liveCell;
}

// Finds the row by the cell's ID, not by a remembered position, so the cell follows its item when
// rows above it come or go. When the item has no row any more, or the row has no valid rectangle,
// the cell is hidden.
void KSOutlineView::placeLiveCell()
{
    if (!m_liveCell || m_liveCell->isHidden() || !m_table)
        return;
    const QModelIndex index = m_model->indexForID(m_liveCell->ID());
    const QRect rect = index.isValid() ? m_table->visualRect(index) : QRect();
    if (!rect.isValid()) {
        hideLiveCell();
        return;
    }
    m_liveCell->setGeometry(0, rect.y(), m_table->viewport()->width(), rect.height());
}

void KSOutlineView::hideLiveCell()
{
    if (!m_liveCell || m_liveCell->isHidden())
        return;
    // Checked before hiding: Qt moves the focus on by itself when a focused widget is hidden, and
    // the keyboard could then end up outside the outline.
    if (m_liveCell->isAncestorOf(QApplication::focusWidget()) || m_liveCell->hasFocus())
        table()->setFocus(Qt::OtherFocusReason);
    // The repaint is needed because paintRow left out the content of this row while the live cell
    // covered it.
    m_liveCell->hide();
    table()->viewport()->update();
}

void KSOutlineView::setEditingCell(KSCellView *cell)
{
    m_editingCell = cell;
}

void KSOutlineView::noteRowHeightsChanged(const QList<qsizetype> &rows)
{
    if (!m_dataSource)
        return;
    // In step, row numbers mean the same to the source and the table and can be passed on.
    // Otherwise they are turned into IDs first, and rows that the source doesn't have are left
    // out.
    if (itemModel()->isInStepWithSource()) {
        itemModel()->refreshRows(rows);
    } else {
        QStringList ids;
        for (const qsizetype row : rows) {
            if (!isFound(row))
                continue;
            if (const KSTreeItemPtr item = m_dataSource->outlineViewItemAtIndex(row))
                ids << item->ID();
        }
        itemModel()->refreshIDs(ids);
    }
    // A row whose height changed may have moved those below it, so the live cell is put back over
    // its row.
    placeLiveCell();
}

void KSOutlineView::noteHeightOfAllRowsChanged()
{
    // The rows in view are measured again at once; the others when they come into view.
    table()->layoutRowsInView();
}

// ---- reloads -------------------------------------------------------------------------------------

void KSOutlineView::prepareForReloadData()
{
    if (m_alreadyPrepare)
        return;
    m_alreadyPrepare = true;
    m_saveSelectedArray.clear();
    if (m_dataSource) {
        for (const qsizetype row : currentSelectedRowsArray()) {
            if (const KSTreeItemPtr item = m_dataSource->outlineViewItemAtIndex(row))
                m_saveSelectedArray << item->ID();
        }
    }
    if (m_editingCell && m_editingCell->isEditingTitle()) {
        // The ID and both ends of the text selection are read before the edit is broken;
        // afterwards m_editingCell no longer points to the cell.
        m_editingItemID = m_editingCell->ID();
        const QTextCursor caret = m_editingCell->titleView()->textCursor();
        m_editingAnchor = caret.anchor();
        m_editingPosition = caret.position();
        breakEditingCell();
    } else if (m_editingCell) {
        breakEditingCell();
    }
}

void KSOutlineView::reloadData()
{
    // Set while this method runs and while an expansion flag is being changed by the view itself.
    // A reload asked for then is dropped, and only the latch is released, because the running
    // operation syncs the table anyway.
    if (m_reloadingTable) {
        m_alreadyPrepare = false;
        return;
    }
    m_reloadingTable = true;
    KSOutlineTableView *table = this->table();
    const bool tableHadFocus = WindowFirstResponder::isFirstResponderView(window(), table);
    // Rows may go: an edit still open would end on a row that is gone.
    if (m_editingCell)
        m_editingCell->breakEditing();
    hideLiveCell();
    // The table keeps the selection of the rows that stay; rows that go and come back are
    // selected again by item below.
    QStringList keptIDs;
    // Taken again here, although prepareForReloadData may have saved a selection: this method is
    // also reached without it, and the selection may have changed since.
    for (const QModelIndex &index : table->selectionModel()->selectedRows())
        keptIDs << KSOutlineItemModel::idForIndex(index);
    const QString currentID = KSOutlineItemModel::idForIndex(table->currentIndex());
    // The groups show open or closed as their items say again.
    m_tableCollapsedIDs.clear();
    // The table follows the rows that changed since it last did, not every row.
    itemModel()->sync();
    // Rows that stay may have changed too: those in view are measured and painted again.
    table->layoutRowsInView();
    if (tableHadFocus)
        table->setFocus(Qt::OtherFocusReason);
    // Cleared before the current row, the selection and the edit are put back, so a reload that
    // these set off is no longer dropped.
    m_reloadingTable = false;
    const QModelIndex current = m_model->indexForID(currentID);
    // Moves only the current row. NoUpdate leaves the selection alone, and the scroll position
    // stays where the user had it.
    if (current.isValid() && current != table->currentIndex())
        table->setCurrentIndexWithoutScrolling(current, QItemSelectionModel::NoUpdate);
    restoreSelection(keptIDs);
    if (!m_editingItemID.isEmpty() && m_keepTitleEditingThroughReloads) {
        // The ID is emptied as it is handed over, so that the next reload does not resume the same
        // edit again.
        resumeTitleEditing(std::exchange(m_editingItemID, QString()), m_editingAnchor, m_editingPosition);
    } else if (!m_editingItemID.isEmpty()) {
        const QString id = m_editingItemID;
        // The slower way back: after 600 ms restoreEditing calls startCellEditing, which waits
        // another 200 ms, so the title opens about 800 ms after the reload. The recorded caret is
        // not used here. The ID stays set until then, so a further reload in between still knows
        // which title was being edited.
        m_scheduler.after(ResumeKey, EditResumeDelay, [this, id] { restoreEditing(id); });
    }
}

// A light path that leaves the selection, the edit and the live cell alone and only lets the model
// follow the source. During a reload it is skipped, since reloadData syncs by itself.
void KSOutlineView::appendRowsFromSource()
{
    if (!m_reloadingTable)
        itemModel()->sync();
}

void KSOutlineView::restoreSelection(const QStringList &keptIDs)
{
    // By item, through the table's own index of its rows: a cost of the selected rows only.
    QItemSelection selection;
    const QItemSelectionModel *selected = table()->selectionModel();
    // Two lists are merged: the rows selected when the reload began and those saved by
    // prepareForReloadData. Items without a row and rows still selected are passed over, so a
    // reload that changed nothing causes no selection change.
    for (const QStringList &ids : {keptIDs, m_saveSelectedArray}) {
        for (const QString &id : ids) {
            const QModelIndex index = m_model->indexForID(id);
            if (index.isValid() && !selected->isSelected(index))
                selection.select(index, index);
        }
    }
    // Select adds to what is selected; the rows that stayed selected through the reload are not
    // cleared.
    if (!selection.isEmpty())
        table()->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_saveSelectedArray.clear();
    m_alreadyPrepare = false;
}

// Looks the row up again when the delay is over, as the item may have moved or gone. The ID is
// emptied either way, which ends the attempt.
void KSOutlineView::restoreEditing(const QString &id)
{
    const qsizetype row = m_dataSource ? m_dataSource->outlineViewRowOfItem(id) : KSNotFound;
    if (isFound(row))
        startCellEditing(KSIndexPath{row}, false);
    m_editingItemID.clear();
}

// Makes reloadData resume an open edit at once, caret included, for the rest of the current turn
// of the event loop. The queued call drops the flag when control is back in the loop, and the
// exchange queues only one such call however often this runs.
void KSOutlineView::keepTitleEditingThroughReloads()
{
    // One change from disk reloads the rows more than once (its rows, then its tree and dates).
    if (!std::exchange(m_keepTitleEditingThroughReloads, true))
        QMetaObject::invokeMethod(this, [this] { m_keepTitleEditingThroughReloads = false; }, Qt::QueuedConnection);
}

void KSOutlineView::reloadRow(qsizetype row)
{
    reloadRowWithItem(row, m_dataSource ? m_dataSource->outlineViewItemAtIndex(row) : nullptr);
}

void KSOutlineView::reloadRowByItemID(const QString &id)
{
    refreshRowsByItemIDs({id});
}

// Refreshes one row in both forms it can take, the live cell and the painted one. The row number
// serves only as proof that the item is shown; the refresh itself goes by ID.
void KSOutlineView::reloadRowWithItem(qsizetype row, const KSTreeItemPtr &item)
{
    if (!isFound(row) || !item)
        return;
    refreshLiveCell(item);
    itemModel()->refreshIDs({item->ID()});
}

void KSOutlineView::repaintRows()
{
    if (m_liveCell && m_liveCell->isVisible() && m_dataSource)
        refreshLiveCell(m_dataSource->outlineViewItemById(m_liveCell->ID()));
    if (m_table)
        m_table->viewport()->update();
}

void KSOutlineView::refreshLiveCell(const KSTreeItemPtr &item)
{
    if (!item || !m_liveCell || !m_liveCell->isVisible() || m_liveCell->ID() != item->ID())
        return;
    // The reloading mark encloses both the new content and the layout, so the cell can tell this
    // update from one made by the user. The cell keeps its size and is laid out within it.
    m_liveCell->setIsReloading(true);
    configureCell(m_liveCell, item);
    m_liveCell->layoutForSize(m_liveCell->size());
    m_liveCell->setIsReloading(false);
}

// Takes IDs freely: those without a row in the source are dropped here, so the queues filled by
// the tree events may hold hidden items or the root.
void KSOutlineView::refreshRowsByItemIDs(const QStringList &ids)
{
    if (!m_dataSource)
        return;
    QStringList shown;
    for (const QString &id : ids) {
        if (!isFound(m_dataSource->outlineViewRowOfItem(id)))
            continue;
        if (m_liveCell && m_liveCell->ID() == id)
            refreshLiveCell(m_dataSource->outlineViewItemById(id));
        shown << id;
    }
    itemModel()->refreshIDs(shown);
}

// ---- selection -----------------------------------------------------------------------------------

void KSOutlineView::selectRowAtIndexPath(const KSIndexPath &indexPath)
{
    const qsizetype row = indexPath.row();
    if (!isFound(row)) {
        clearSelection();
        return;
    }
    // Selecting the row already selected changes nothing, which spares the delegate another
    // notice. A row that can't be found empties the selection instead of leaving the old one.
    if (row == table()->selectedRow())
        return;
    const QModelIndex index = indexOfRow(row);
    if (!index.isValid()) {
        clearSelection();
        return;
    }
    table()->setCurrentIndexWithoutScrolling(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void KSOutlineView::selectRowWithItemID(const QString &id)
{
    const qsizetype row = m_dataSource ? m_dataSource->outlineViewRowOfItem(id) : KSNotFound;
    if (isFound(row))
        selectRowAtIndexPath(KSIndexPath{row});
}

// Adds the rows to the selection rather than replacing it. Rows without an index are skipped, and
// if none is left the selection and the current row stay as they are.
void KSOutlineView::selectRowWithIndexes(const QList<qsizetype> &rows)
{
    QItemSelection selection;
    for (const qsizetype row : rows) {
        const QModelIndex index = indexOfRow(row);
        if (index.isValid())
            selection.select(index, index);
    }
    if (selection.isEmpty())
        return;
    table()->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    moveCurrentRowIntoSelection();
}

// Keeps the current row, from which Qt's keyboard moves start, inside the selection. If it is
// outside, the lowest selected row becomes current: with rows 2 to 4 and 7 to 9 selected and row 0
// current, that is row 9. The selection itself and the scroll position don't change.
void KSOutlineView::moveCurrentRowIntoSelection()
{
    const QItemSelectionModel *selectionModel = table()->selectionModel();
    if (!selectionModel->hasSelection() || selectionModel->isSelected(selectionModel->currentIndex()))
        return;
    QModelIndex last;
    for (const QItemSelectionRange &range : selectionModel->selection()) {
        if (!last.isValid() || range.bottom() > last.row())
            last = range.model()->index(range.bottom(), 0, range.parent());
    }
    table()->setCurrentIndexWithoutScrolling(last, QItemSelectionModel::NoUpdate);
}

void KSOutlineView::clearSelection()
{
    table()->selectionModel()->clearSelection();
}

void KSOutlineView::selectAllItems()
{
    table()->selectAll();
}

qsizetype KSOutlineView::currentSelectedRowIndex() const
{
    const int row = m_table ? m_table->selectedRow() : -1;
    return row < 0 ? KSNotFound : row;
}

// The selected rows as the data source numbers them, in ascending order. The scroll methods take
// the first and last from this order, and a drag takes its item order from it.
QList<qsizetype> KSOutlineView::currentSelectedRowsArray() const
{
    QList<qsizetype> rows;
    if (!m_table)
        return rows;
    // Menu and toolbar validation asks for the selection many times after each change: with
    // every row selected in a large outline, mapping the rows each time took seconds. Kept while
    // neither the table's rows nor the data source's change (and the selection, which forgets it).
    const KSOutlineRows *sourceRows = m_dataSource ? m_dataSource->outlineViewRows() : nullptr;
    const quint64 tableSerial = m_model->rowsSerial();
    // The copy is valid only if both serials match: the table's rows may lag behind the source's,
    // so either may change alone. A source that offers no row list is never cached, as there is no
    // serial to compare.
    if (sourceRows && m_selectedRowsCache && m_selectedRowsCache->tableSerial == tableSerial
        && m_selectedRowsCache->sourceSerial == sourceRows->serial())
        return m_selectedRowsCache->rows;
    // In step with the data source, the table's rows are its rows.
    const bool inStep = m_model->isInStepWithSource();
    for (const QItemSelectionRange &range : m_table->selectionModel()->selection()) {
        for (int tableRow = range.top(); tableRow <= range.bottom(); ++tableRow) {
            const qsizetype row = inStep ? tableRow : rowOfIndex(m_model->index(tableRow, 0));
            if (row != KSNotFound)
                rows << row;
        }
    }
    // Selection ranges come in the order they were made: rows 5 to 6 chosen before 1 to 2 would
    // otherwise give 5, 6, 1, 2.
    std::sort(rows.begin(), rows.end());
    if (sourceRows)
        m_selectedRowsCache = SelectedRows{tableSerial, sourceRows->serial(), rows};
    return rows;
}

// Adds up the heights of the ranges without mapping any row, so it is cheap with everything
// selected: rows 3 to 7 count as 5. It counts the table's rows, including one that the source has
// already lost.
qsizetype KSOutlineView::countOfSelectedRows() const
{
    qsizetype count = 0;
    if (m_table) {
        for (const QItemSelectionRange &range : m_table->selectionModel()->selection())
            count += range.height();
    }
    return count;
}

// Wraps at both ends: with 5 rows, forward from row 4 gives 5, which becomes 0, and backward from
// row 0 gives -1, which becomes 4. The path is empty when there are no rows or none is selected,
// and the callers then do nothing.
KSIndexPath KSOutlineView::adjacentRowPath(bool forward)
{
    const qsizetype count = m_dataSource ? m_dataSource->outlineViewTotalItemsCount(this) : 0;
    if (count <= 0)
        return {};
    const int row = table()->selectedRow();
    if (row < 0)
        return {};
    qsizetype next = forward ? row + 1 : row - 1;
    if (next < 0)
        next = count - 1;
    else if (next >= count)
        next = 0;
    return KSIndexPath{next};
}

KSIndexPath KSOutlineView::indexPathForNextPotentialSelectionCell()
{
    return adjacentRowPath(true);
}

KSIndexPath KSOutlineView::previousRowPath()
{
    return adjacentRowPath(false);
}

void KSOutlineView::selectNextRow()
{
    const KSIndexPath path = indexPathForNextPotentialSelectionCell();
    if (path.isEmpty())
        return;
    selectRowAtIndexPath(path);
    scrollRowToVisible(path.row());
}

void KSOutlineView::selectPreviousRow()
{
    const KSIndexPath path = previousRowPath();
    if (path.isEmpty())
        return;
    selectRowAtIndexPath(path);
    scrollRowToVisible(path.row());
}

// Brings a newly selected row into view and tells the delegate. An emptied selection ends at the
// row test, so the delegate is not told of it here.
void KSOutlineView::outlineViewSelectionDidChange()
{
    if (!_shouldHandleSelectionChange())
        return;
    const int row = table()->selectedRow();
    if (row < 0)
        return;
    const QModelIndex index = indexOfRow(row);
    const QRect rect = m_table->visualRect(index);
    const QRect visible = m_table->viewport()->rect();
    const bool whollyOutOfView = rect.bottom() < visible.top() || rect.top() > visible.bottom();
    // A row that shows even in part is left where it is, so that a click on a half-visible row
    // doesn't shift the list. The flag set for select-all is spent the first time it holds back a
    // scroll.
    if (whollyOutOfView) {
        if (std::exchange(m_notMoveToSelectedItem, false) == false)
            m_table->scrollTo(index);
    }
    if (m_delegate)
        m_delegate->didSelectRowAtIndexPath(KSIndexPath::indexPathForRowInSection(row, 0));
}

void KSOutlineView::tableViewShouldSelectAll(KSTableView *)
{
    m_notMoveToSelectedItem = true;
}

// ---- scrolling -----------------------------------------------------------------------------------

void KSOutlineView::scrollRowToVisible(qsizetype row)
{
    const QModelIndex index = indexOfRow(row);
    if (index.isValid())
        table()->scrollTo(index);
}

void KSOutlineView::scrollOutlineToFirstSelectedItem()
{
    const QList<qsizetype> rows = currentSelectedRowsArray();
    if (!rows.isEmpty())
        scrollRowToVisible(rows.first());
}

void KSOutlineView::scrollOutlineToLastSelectedItem()
{
    const QList<qsizetype> rows = currentSelectedRowsArray();
    if (!rows.isEmpty())
        scrollRowToVisible(rows.last());
}

void KSOutlineView::scrollSelectedRowToVisibleRect()
{
    scrollOutlineToLastSelectedItem();
}

qreal KSOutlineView::tableScrollOffset() const
{
    return m_table ? m_table->verticalScrollBar()->value() : 0;
}

void KSOutlineView::setTableScrollOffset(qreal offset)
{
    // The scroll range is known only once the rows are laid out.
    table()->doItemsLayout();
    m_table->verticalScrollBar()->setValue(qRound(offset));
}

// ---- title editing -------------------------------------------------------------------------------

void KSOutlineView::startCellEditing(const KSIndexPath &indexPath, bool newItem)
{
    KSCellView *cell = liveCellForRow(indexPath.row());
    if (!cell)
        return;
    selectRowAtIndexPath(indexPath);
    if (newItem) {
        startEditingCell(cell);
        scrollRowToVisible(indexPath.row());
        return;
    }
    const QString id = cell->ID();
    m_scheduler.after(EditKey, EditStartDelay, [this, id] {
        // The live cell may have moved on to another row meanwhile.
        if (m_liveCell && m_liveCell->isVisible() && m_liveCell->ID() == id)
            startEditingCell(m_liveCell);
    });
}

void KSOutlineView::startEditingCell(KSCellView *cell)
{
    cell->startEditingTitle();
}

// Ends the edit and gives the keyboard to the table. The focus moves even when no title was being
// edited.
void KSOutlineView::breakEditingCell()
{
    if (m_editingCell)
        m_editingCell->breakEditing();
    table()->setFocus(Qt::OtherFocusReason);
}

// Runs a change that moves or renews rows while a title is being typed. ID and caret are taken
// first, the edit is closed so that the change meets no open editor, and it is reopened on the
// same item wherever its row now is. Without an open edit the change simply runs.
void KSOutlineView::keepTitleEditingThrough(const std::function<void()> &change)
{
    // Left to the reload, the edit would come back only after a pause, the caret at the end, and
    // the keys typed meanwhile would go to the outline.
    if (!m_editingCell || !m_editingCell->isEditingTitle()) {
        change();
        return;
    }
    const QString id = m_editingCell->ID();
    const QTextCursor caret = m_editingCell->titleView()->textCursor();
    const int anchor = caret.anchor();
    const int position = caret.position();
    breakEditingCell();
    change();
    resumeTitleEditing(id, anchor, position);
}

void KSOutlineView::resumeTitleEditing(const QString &id, int anchor, int position)
{
    const qsizetype row = m_dataSource ? m_dataSource->outlineViewRowOfItem(id) : KSNotFound;
    if (!isFound(row))
        return;
    // Passing true starts the edit at once, so the title view exists with its text when the caret
    // is set below. The ID is then tested because no live cell may have been obtained for the row.
    startCellEditing(KSIndexPath{row}, true);
    if (!m_liveCell || m_liveCell->ID() != id)
        return;
    LNTextView *title = m_liveCell->titleView();
    // Qt counts the closing paragraph mark as a character: "abc" has 4, so the last caret position
    // is 3. If the title became shorter meanwhile, a saved position of 5 is cut to 3, as a
    // position past the end would be refused.
    const int end = title->document()->characterCount() - 1;
    QTextCursor restored(title->document());
    // The first call moves both ends of the cursor, the second only the caret, which rebuilds a
    // selection in its old direction. Swapped, the caret and the anchor would change places.
    restored.setPosition(std::min(anchor, end));
    restored.setPosition(std::min(position, end), QTextCursor::KeepAnchor);
    title->setTextCursor(restored);
}

void KSOutlineView::splitRow()
{
    if (m_editingCell)
        m_splitRowString = m_editingCell->stringToSplitRow();
}

void KSOutlineView::tableCellViewDidStartEditing(KSCellView *cell)
{
    m_editingCell = cell;
}

// The pointer is cleared before the delegate is told, so that the view already counts as not
// editing when the delegate asks. The cell is hidden last, since its ID is still needed for that
// call.
void KSOutlineView::cellViewDidEndEditing(KSCellView *cell, const QString &)
{
    m_editingCell = nullptr;
    if (m_delegate)
        m_delegate->outlineViewDidEndEditing(this, cell->ID());
    if (cell == m_liveCell)
        hideLiveCell();
}

bool KSOutlineView::tableViewCellShouldExpandAll(KSCellView *)
{
    return shouldExpandAll();
}

// The source may refuse the edit, and is asked even when the click hit no row. A negative row is a
// click on the empty area, which leads to a new item instead of an edit.
void KSOutlineView::doubleAction(int clickedRow)
{
    if (m_dataSource && m_dataSource->outlineViewCanEditingRow(this, clickedRow) == false)
        return;
    if (clickedRow < 0) {
        _addNewItemIfNeed();
        return;
    }
    startCellEditing(KSIndexPath{clickedRow}, false);
}

// ---- hit tests -----------------------------------------------------------------------------------

bool KSOutlineView::tableViewIsUnlocked(KSTableView *)
{
    return !m_dataSource || m_dataSource->outlineViewIsUnlocked(this);
}

void KSOutlineView::showContextMenuForRow(KSTableView *, int row, const QMouseEvent *event)
{
    if (KSCellView *cell = laidOutCellForRow(row))
        _showContextMenuForCellAtRowWithEvent(cell, row, event);
}

// A cell laid out for the row, for working out what lies under a click. The live cell is returned
// if it covers the row; otherwise the shared paint cell is filled and sized to the row. The latter
// is good only until the next row is painted or measured.
KSCellView *KSOutlineView::laidOutCellForRow(qsizetype row)
{
    const QModelIndex index = indexOfRow(row);
    if (!index.isValid())
        return nullptr;
    const QString id = KSOutlineItemModel::idForIndex(index);
    if (m_liveCell && m_liveCell->isVisible() && m_liveCell->ID() == id)
        return m_liveCell;
    KSCellView *cell = paintCell();
    configureCell(cell, m_dataSource->outlineViewItemById(id));
    cell->layoutForSize(m_table->visualRect(index).size());
    return cell;
}

// ---- expansion -----------------------------------------------------------------------------------

void KSOutlineView::restoreExpandedState()
{
    m_tableCollapsedIDs.clear();
    syncTable();
}

void KSOutlineView::restoreExpandedState(const QString &id)
{
    // The rows below the item follow their items' flags; only the table's own closing of the item
    // itself (while every group shows open) is undone.
    if (m_tableCollapsedIDs.remove(id))
        syncTable();
}

// Whether the rows below an item are open in this table, which is not just the item's flag. The
// item needs a row, and must not be closed in the table alone. While every group shows open, an
// item whose flag is off counts as open, until collapseItemWithID puts its ID in
// m_tableCollapsedIDs.
bool KSOutlineView::isItemExpandedInTable(const QString &id) const
{
    if (!m_model || !m_dataSource || !m_model->indexForID(id).isValid() || m_tableCollapsedIDs.contains(id))
        return false;
    const KSTreeItemPtr item = m_dataSource->outlineViewItemById(id);
    return item && (item->isExpanded() || shouldExpandAll());
}

// Opens an item in a fixed order: permission, the item's flag, the table's own closing, the sync,
// then the did-hook. The sync has to come after both states are set, as the rows are computed from
// them.
void KSOutlineView::expandItemWithID(const QString &id)
{
    if (!itemModel()->indexForID(id).isValid() || isItemExpandedInTable(id) || !outlineViewShouldExpandItem(id))
        return;
    outlineViewItemWillExpand(id);
    // The hook may have changed the rows (the item's flag reaches the model at once).
    if (!m_model->indexForID(id).isValid())
        return;
    m_tableCollapsedIDs.remove(id);
    syncTable();
    outlineViewItemDidExpand(id);
}

// In the usual case the hook clears the item's flag and the source then leaves out the rows below
// it. While every group shows open the hook does nothing, and the inserted ID makes
// outlineModelRows leave them out.
void KSOutlineView::collapseItemWithID(const QString &id)
{
    if (!isItemExpandedInTable(id))
        return;
    outlineViewItemWillCollapse(id);
    // While every group shows open the item keeps its flag: only the table closes it.
    if (shouldExpandAll())
        m_tableCollapsedIDs.insert(id);
    syncTable();
}

void KSOutlineView::outlineViewItemWillExpand(const QString &id)
{
    const KSTreeItemPtr item = m_dataSource && !id.isEmpty() ? m_dataSource->outlineViewItemById(id) : nullptr;
    if (!item || item->isExpanded() || shouldExpandAll())
        return;
    // Setting the flag can send tree events back to this view. With the mark set, a full reload
    // from them is dropped, since the caller syncs the table right after. While every group shows
    // open, the flag is left as the user had it.
    m_reloadingTable = true;
    item->setIsExpanded(true);
    m_reloadingTable = false;
}

void KSOutlineView::outlineViewItemWillCollapse(const QString &id)
{
    const KSTreeItemPtr item = m_dataSource && !id.isEmpty() ? m_dataSource->outlineViewItemById(id) : nullptr;
    if (!item || !item->isExpanded() || shouldExpandAll())
        return;
    m_reloadingTable = true;
    item->setIsExpanded(false);
    m_reloadingTable = false;
}

void KSOutlineView::outlineViewItemDidExpand(const QString &id)
{
    if (!id.isEmpty())
        restoreExpandedState(id);
}

// ---- tree events ---------------------------------------------------------------------------------

void KSOutlineView::treeItemWillEvent(const KSTreeItemPtr &item, unsigned event)
{
    // Deletion has its own preparation, which notes the rows to refresh. The other test relies on
    // the numeric order of the event types: reorder and all higher values are followed by a reload
    // and save the selection first, lower ones are not.
    if (event == KSTreeItemEventTypeDelete)
        willDeleteItems({item});
    else if (event >= KSTreeItemEventTypeReorder)
        prepareForReloadData();
}

// Adding and deleting touch only the rows concerned. Types not listed go through reloadData, which
// uses what the will-call saved.
void KSOutlineView::treeItemDidEvent(const KSTreeItemPtr &item, unsigned event)
{
    switch (event) {
    case KSTreeItemEventTypeAdd:
        insertItem(item);
        break;
    case KSTreeItemEventTypeDelete:
        syncTable();
        didEndTreeItemEvent();
        break;
    case KSTreeItemEventTypeExpand:
        if (item) {
            const QString id = item->ID();
            // Only the ID is kept during the delay, and expansionOfItemWithID looks the item up
            // again, because it may be gone by then.
            m_scheduler.after(QStringLiteral("expand ") + id, ExpansionDelay,
                              [this, id] { expansionOfItemWithID(id); });
        }
        break;
    case KSTreeItemEventTypeCollapse:
        collapseOfItem(item);
        break;
    default:
        reloadData();
    }
}

void KSOutlineView::treeItemsWillEvent(const KSTreeItemPtr &, unsigned event, const KSTreeItemList &items)
{
    if (event == KSTreeItemEventTypeDelete)
        willDeleteItems(items);
    else
        prepareForReloadData();
}

void KSOutlineView::treeItemsDidEvent(const KSTreeItemPtr &, unsigned event, const KSTreeItemList &)
{
    if (event == KSTreeItemEventTypeDelete) {
        syncTable();
        didEndTreeItemEvent();
    } else {
        reloadData();
    }
}

void KSOutlineView::willUpdateSilently(const KSTreeItemPtr &, unsigned)
{
    prepareForReloadData();
}

void KSOutlineView::treeItemIdDidUpdate(const KSTreeItemPtr &, const QString &oldID, const QString &newID)
{
    itemModel()->renameID(oldID, newID);
}

// The source row at the bottom edge of the viewport, used as a limit for refreshing. With a
// viewport 400 high the point tested is y = 399. If the rows end above it, no row is hit there and
// the table's last row is taken.
qsizetype KSOutlineView::lastRowInView() const
{
    if (!m_table || !m_model || m_model->rowCount() == 0)
        return KSNotFound;
    QModelIndex index = m_table->indexAt(QPoint(0, m_table->viewport()->height() - 1));
    if (!index.isValid())
        index = m_model->index(m_model->rowCount() - 1);
    return rowOfIndex(index);
}

// Collects the open rows below an item, parents before children. False means that the bottom of
// the view has been passed and the whole walk should stop, not just this level: with lastRow 10
// and children on rows 9, 10 and 11, the first two are queued and the third returns false through
// all callers.
bool KSOutlineView::findAllItemsForItem(const KSTreeItem &item, QStringList &ids, qsizetype lastRow)
{
    for (const KSTreeItemPtr &child : item.fastEnumerator()) {
        const qsizetype row = m_dataSource->outlineViewRowOfItem(child->ID());
        if (isFound(row) && row > lastRow)
            return false;
        ids << child->ID();
        if (child->isExpanded() && !findAllItemsForItem(*child, ids, lastRow))
            return false;
    }
    return true;
}

// Queues the siblings from the given child position on, each with the open rows below it.
// Positions count all children of the parent, shown or not, so one without a row is skipped and
// the walk goes on; only a row beyond the view ends it.
void KSOutlineView::queueRowsAfter(const KSTreeItemPtr &parent, qsizetype position)
{
    // Rows out of view are painted afresh when they come into view: the queue ends with the view.
    const qsizetype lastRow = lastRowInView();
    for (qsizetype next = position; next < parent->totalChildCount(); ++next) {
        const KSTreeItemPtr sibling = parent->totalChildAtIndex(next);
        const qsizetype row = m_dataSource->outlineViewRowOfItem(sibling->ID());
        if (!isFound(row))
            continue;  // not shown
        if (row > lastRow)
            return;
        m_itemsToReload << sibling->ID();
        if (sibling->isExpanded() && !findAllItemsForItem(*sibling, m_itemsToReload, lastRow))
            return;
    }
}

void KSOutlineView::queueAncestorsOf(const KSTreeItemPtr &parent)
{
    // Starts at the grandparent, because the callers queue the parent themselves. Ancestors
    // without a row are dropped later by refreshRowsByItemIDs.
    for (KSTreeItemPtr ancestor = parent ? parent->parent() : nullptr; ancestor; ancestor = ancestor->parent())
        m_itemsToReload << ancestor->ID();
}

// Runs while the items are still in the tree, since their parent and positions can't be read
// afterwards. The parent is taken from the first item and used for all, so the items have to be
// siblings.
void KSOutlineView::willDeleteItems(const KSTreeItemList &items)
{
    if (items.isEmpty() || !items.first() || !m_dataSource)
        return;
    const KSTreeItemPtr parent = items.first()->parent();
    bool endEditing = false;
    bool shown = false;
    qsizetype lastPosition = -1;
    for (const KSTreeItemPtr &item : items) {
        if (!item)
            continue;
        if (m_editingCell && m_editingCell->ID() == item->ID())
            endEditing = true;
        if (isFound(m_dataSource->outlineViewRowOfItem(item->ID()))) {
            shown = true;
            if (parent)
                lastPosition = qMax(lastPosition, ChildPosition::positionOf(*parent, *item));
        }
    }
    // Broken after the loop, so that ending the edit can't disturb the list while it is being
    // walked. The cell is set here, as endEditing becomes true only when it is.
    if (endEditing)
        m_editingCell->breakEditing();
    // The table loses the rows once the model has (the did-event syncs it); the rows to refresh
    // then are known now.
    const QString parentID = parent ? parent->ID() : QString();
    if (parent && isFound(m_dataSource->outlineViewRowOfItem(parentID)))
        m_itemsToReload << parentID;
    // The rows that move up into the gap.
    if (_needReloadItemsAfterDeleting() && shown && parent && lastPosition >= 0)
        queueRowsAfter(parent, lastPosition + 1);
    queueAncestorsOf(parent);
}

// Common end of adding and deleting; the table must have been synced before. The queue is emptied
// before the refresh, so IDs queued while it runs are kept for the next event. The saved selection
// is dropped, since no reload follows that would use it.
void KSOutlineView::didEndTreeItemEvent()
{
    const QStringList queued = std::exchange(m_itemsToReload, {});
    refreshRowsByItemIDs(queued);
    m_saveSelectedArray.clear();
    m_alreadyPrepare = false;
}

void KSOutlineView::insertItem(const KSTreeItemPtr &item)
{
    if (!item || !m_dataSource)
        return;
    if (!isFound(m_dataSource->outlineViewRowOfItem(item->ID())))
        return;  // not shown, for example hidden by a filter
    const KSTreeItemPtr parent = item->parent();
    const QString parentID = parent ? parent->ID() : QString();
    // The model opened the parent to show the row: so does the table.
    m_tableCollapsedIDs.remove(parentID);
    // The table has to have the new row before the queue is built: queueRowsAfter asks the table
    // which row is last in view and compares it with the source's rows.
    syncTable();
    if (parent && isFound(m_dataSource->outlineViewRowOfItem(parentID)))
        m_itemsToReload << parentID;
    // The later siblings as shown, each with the rows open below it.
    if (parent)
        queueRowsAfter(parent, ChildPosition::positionOf(*parent, *item) + 1);
    queueAncestorsOf(parent);
    didEndTreeItemEvent();
}

void KSOutlineView::expansionOfItemWithID(const QString &id)
{
    // The row may have gone since the event: then there is nothing to open.
    const qsizetype row = m_dataSource ? m_dataSource->outlineViewRowOfItem(id) : KSNotFound;
    const KSTreeItemPtr item = isFound(row) ? m_dataSource->outlineViewItemById(id) : nullptr;
    if (!item)
        return;
    m_tableCollapsedIDs.remove(id);
    syncTable();
    reloadRowWithItem(row, item);
    m_alreadyPrepare = false;
}

// The counterpart of expansionOfItemWithID, but run at once, so the item itself can be passed
// along. Its own row is refreshed too, as it stays while the rows below it go.
void KSOutlineView::collapseOfItem(const KSTreeItemPtr &item)
{
    if (!item || !m_dataSource)
        return;
    syncTable();
    reloadRowWithItem(m_dataSource->outlineViewRowOfItem(item->ID()), item);
    m_alreadyPrepare = false;
}

// ---- drags ---------------------------------------------------------------------------------------

QMimeData *KSOutlineView::mimeDataForDraggedItemIDs(const QStringList &ids) const
{
    QList<KSPasteboardWriter> writers;
    // Each item gets a writer of its own, holding a list with its one ID. The token added
    // afterwards is what isFromOwnTable looks for.
    for (const QString &id : ids)
        writers << KSPasteboardWriter::pasteboardWriter({id});
    QMimeData *data = KSPasteboardWriter::mimeDataWithWriters(writers);
    data->setData(QString::fromLatin1(DragSourceType), m_dragSourceToken.toUtf8());
    return data;
}

// Data without the token's type gives an empty byte array, which can't equal a UUID text, so drags
// from elsewhere don't match. Another outline has its own token and doesn't match either.
bool KSOutlineView::isFromOwnTable(const QMimeData *data) const
{
    return data && data->data(QString::fromLatin1(DragSourceType)) == m_dragSourceToken.toUtf8();
}

// The IDs follow the order of the rows on screen, whatever order they were selected in. With no
// item to drag, no drag is begun.
void KSOutlineView::startDragOfSelectedRows()
{
    const QList<qsizetype> rows = currentSelectedRowsArray();
    QStringList ids;
    for (const qsizetype row : rows) {
        if (const KSTreeItemPtr item = m_dataSource ? m_dataSource->outlineViewItemAtIndex(row) : nullptr)
            ids << item->ID();
    }
    if (ids.isEmpty())
        return;
    auto *drag = new QDrag(table());
    drag->setMimeData(mimeDataForDraggedItemIDs(ids));
    // Inside the program the rows move; another program may only copy them.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

// Turns a point into the place where dropped items would go. The row under it is described by its
// item, its parent and its index among its siblings; over empty space that description stays
// blank. The caller may also ask for the rectangle to highlight.
KSOutlineDrop::Target KSOutlineView::dropTargetAtPoint(const QPoint &viewportPoint, QRect *indicator)
{
    const QModelIndex index = table()->indexAt(viewportPoint);
    const QRect rect = index.isValid() ? m_table->visualRect(index) : QRect();
    const KSOutlineDrop::Position position = KSOutlineDrop::positionInRow(viewportPoint, rect);
    KSOutlineDrop::Row row;
    const KSTreeItemPtr item = index.isValid() && m_dataSource
                                   ? m_dataSource->outlineViewItemById(KSOutlineItemModel::idForIndex(index))
                                   : nullptr;
    if (item) {
        row.id = item->ID();
        const KSTreeItemPtr parent = item->parent();
        // The root has no row: its children are the table's top level.
        if (parent && isFound(m_dataSource->outlineViewRowOfItem(parent->ID())))
            row.parentID = parent->ID();
        // An item that the source can't place among its siblings counts as the first, so no
        // negative index is passed on from here.
        row.indexInParent = qMax<qsizetype>(0, m_dataSource->indexAmongSiblings(this, row.id));
        row.isExpandedGroupWithChildren =
            isItemExpandedInTable(row.id) && m_dataSource->outlineViewChildCount(this, row.id) > 0;
    }
    if (indicator) {
        const int width = m_table->viewport()->width();
        switch (position) {
        case KSOutlineDrop::Position::OnItem:
            *indicator = QRect(0, rect.top(), width, rect.height());
            break;
        case KSOutlineDrop::Position::AboveItem:
            *indicator = QRect(0, rect.top(), width, 1);
            break;
        case KSOutlineDrop::Position::BelowItem:
            *indicator = QRect(0, rect.bottom() + 1, width, 1);
            break;
        case KSOutlineDrop::Position::OnViewport:
            *indicator = QRect();
        }
    }
    const qsizetype topLevelRows = m_dataSource ? m_dataSource->outlineViewChildCount(this, QString()) : 0;
    return KSOutlineDrop::target(position, row, topLevelRows);
}

// Decides whether a drop is allowed; both the moving drag and the final drop pass through here. An
// open edit is ended first and the selection cleared. A drag from another table, a target without
// a child index or unreadable data is refused before the source has its say.
Qt::DropAction KSOutlineView::validateDrop(const QMimeData *data, bool fromOwnTable,
                                           const KSOutlineDrop::Target &target)
{
    if (m_editingCell) {
        breakEditingCell();
        clearSelection();
    }
    if (!fromOwnTable || target.childIndex < 0 || !m_dataSource)
        return Qt::IgnoreAction;
    const std::optional<QStringList> ids = KSPasteboardWriter::propertyListFromMimeData(data);
    if (!ids)
        return Qt::IgnoreAction;  // anything but an array of strings
    const KSOutlineViewReorderHelperObject reorder{*ids, target.parentID, target.childIndex};
    return m_dataSource->outlineViewCanReorder(this, reorder) ? Qt::MoveAction : Qt::IgnoreAction;
}

// Carries out a drop that validateDrop has allowed. The IDs are read again because validateDrop
// returns only an action. True means that the source was asked to reorder.
bool KSOutlineView::acceptDrop(const QMimeData *data, bool fromOwnTable, const KSOutlineDrop::Target &target)
{
    const std::optional<QStringList> ids = KSPasteboardWriter::propertyListFromMimeData(data);
    if (!fromOwnTable || !ids || !m_dataSource)
        return false;
    KSOutlineViewReorderHelperObject reorder{*ids, target.parentID, target.childIndex};
    m_dataSource->outlineViewReorder(this, reorder);
    return true;
}

void KSOutlineView::dragMoved(QDragMoveEvent *event)
{
    QRect indicator;
    const KSOutlineDrop::Target target = dropTargetAtPoint(event->position().toPoint(), &indicator);
    const Qt::DropAction action = validateDrop(event->mimeData(), isFromOwnTable(event->mimeData()), target);
    if (action == Qt::IgnoreAction) {
        // An empty rectangle takes away the line left from the last allowed position, so that no
        // place is marked where a drop would be refused.
        table()->setDropIndicator(QRect());
        event->ignore();
        return;
    }
    table()->setDropIndicator(indicator);
    event->setDropAction(action);
    event->accept();
}

void KSOutlineView::dropped(QDropEvent *event)
{
    // The target is worked out and validated again at the point of release, without relying on the
    // last move, because the rows or the pointer may have moved since.
    const KSOutlineDrop::Target target = dropTargetAtPoint(event->position().toPoint());
    const bool ownTable = isFromOwnTable(event->mimeData());
    const Qt::DropAction action = validateDrop(event->mimeData(), ownTable, target);
    if (action == Qt::IgnoreAction || !acceptDrop(event->mimeData(), ownTable, target)) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}
