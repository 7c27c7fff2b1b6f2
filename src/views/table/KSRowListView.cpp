/*
 * Shows a model's rows as a pixel-scrolled list, with KSRowHeights holding the heights and the
 * scroll bars holding the position. Model changes adjust the stored heights, and
 * updateGeometries() then derives the scroll ranges from their total. Painting and scrollTo() go
 * through layoutShownRows(), which measures the rows in view with rowHeight() and repeats while
 * the answers move rows. Row positions are 64-bit content coordinates; subtracting the scroll
 * offsets gives viewport coordinates.
 */
#include "KSRowListView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace {

// Rows that turn out taller or shorter than estimated move the others: the rows in view are
// measured again until they stay put, a few passes at most.
constexpr int MaximumLayoutPasses = 8;

}  // namespace

KSRowListView::KSRowListView(QWidget *parent)
    : QAbstractItemView(parent)
{
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
}

void KSRowListView::setEstimatedRowHeight(int height)
{
    height = qMax(1, height);
    if (std::exchange(m_estimatedRowHeight, height) == height)
        return;
    m_heights.setEstimate(height);
    updateGeometries();
    viewport()->update();
}

void KSRowListView::setMinimumRowWidth(int width)
{
    if (std::exchange(m_minimumRowWidth, width) == width)
        return;
    updateGeometries();
    viewport()->update();
}

// ---- heights -------------------------------------------------------------------------------------

int KSRowListView::rowCount() const
{
    return int(m_heights.count());
}

void KSRowListView::resetHeights()
{
    m_heights.setEstimate(m_estimatedRowHeight);
    m_heights.reset(model() ? model()->rowCount(rootIndex()) : 0);
}

qint64 KSRowListView::contentHeight() const
{
    return m_heights.total();
}

int KSRowListView::contentWidth() const
{
    return qMax(viewport()->width(), m_minimumRowWidth);
}

qint64 KSRowListView::rowTop(int row) const
{
    return m_heights.top(row);
}

int KSRowListView::shownHeight(int row) const
{
    return m_heights.shownHeight(row);
}

int KSRowListView::rowAtContentY(qint64 y) const
{
    return int(m_heights.rowAt(y));
}

QRect KSRowListView::rowRect(int row) const
{
    // The subtraction is done in 64 bits and cut to int afterwards, so a row far down a long list
    // still gets exact coordinates near the view: top 5000 at offset 4900 gives 100.
    return QRect(-horizontalOffset(), int(rowTop(row) - verticalOffset()), contentWidth(), shownHeight(row));
}

QModelIndex KSRowListView::rowIndex(int row) const
{
    return model() ? model()->index(row, 0, rootIndex()) : QModelIndex();
}

int KSRowListView::rowHeight(const QModelIndex &index) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // A delegate that wraps its text needs the width to work out the height.
    option.rect.setWidth(contentWidth());
    return itemDelegate() ? itemDelegate()->sizeHint(option, index).height() : m_estimatedRowHeight;
}

bool KSRowListView::measureRows(int first, int last)
{
    bool changed = false;
    last = qMin(last, rowCount() - 1);
    for (int row = qMax(first, 0); row <= last; ++row) {
        // A negative height is raised to 0, because -1 would be stored as Unknown and count for
        // the estimate.
        if (m_heights.setHeight(row, qMax(0, rowHeight(rowIndex(row)))))
            changed = true;
    }
    return changed;
}

// m_layingOut stops nested calls: updateGeometries() may move the scroll bar, and rowHeight() may
// run code that reports changed rows. With a view of 300 and an estimate of 30, the first pass
// measures rows 0 to 9; if rows turn out 20 tall, later passes reach row 14, and a pass without a
// change ends the loop.
bool KSRowListView::layoutShownRows()
{
    if (m_layingOut || rowCount() == 0)
        return false;
    m_layingOut = true;
    bool changed = false;
    for (int pass = 0; pass < MaximumLayoutPasses; ++pass) {
        const qint64 top = verticalOffset();
        const int first = rowAtContentY(top);
        const int last = rowAtContentY(top + qMax(0, viewport()->height() - 1));
        if (!measureRows(first, last))
            break;
        changed = true;
        updateGeometries();
    }
    m_layingOut = false;
    return changed;
}

void KSRowListView::layoutRowsInView()
{
    layoutShownRows();
    viewport()->update();
}

// ---- the model's changes -------------------------------------------------------------------------

void KSRowListView::setModel(QAbstractItemModel *model)
{
    // The base must hold the new model before the heights are counted, as resetHeights() asks
    // model() for its rows.
    QAbstractItemView::setModel(model);
    resetHeights();
    updateGeometries();
}

void KSRowListView::reset()
{
    resetHeights();
    QAbstractItemView::reset();
    updateGeometries();
    viewport()->update();
}

void KSRowListView::doItemsLayout()
{
    // With an equal count the measured heights are kept; a different count means they no longer
    // belong to these rows.
    if (model() && model()->rowCount(rootIndex()) != rowCount())
        resetHeights();
    QAbstractItemView::doItemsLayout();
    updateGeometries();
    viewport()->update();
}

void KSRowListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    if (parent == rootIndex() && start <= end) {
        // Done before the base is told, so that a place asked for meanwhile takes the new rows
        // into account. Both ends are inclusive: 3 to 5 is three rows.
        m_heights.insert(qBound(0, start, rowCount()), end - start + 1);
    }
    QAbstractItemView::rowsInserted(parent, start, end);
    updateGeometries();
    // Rows that come below the view change nothing in it (the scroll bar follows on its own).
    if (parent != rootIndex() || rowTop(qMax(start, 0)) < verticalOffset() + viewport()->height())
        viewport()->update();
}

void KSRowListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    // The base moves the current row away first, by the rows as they still are.
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    if (parent != rootIndex())
        return;
    start = qMax(start, 0);
    end = qMin(end, rowCount() - 1);
    if (start > end)
        return;
    // The model still holds these rows here, so rowCount() stays below the model's count until the
    // removal is finished. The checks against rowCount() in visualRect() and scrollTo() cover that
    // time.
    m_heights.remove(start, end - start + 1);
    updateGeometries();
    viewport()->update();
}

void KSRowListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    if (!topLeft.isValid() || topLeft.parent() != rootIndex() || rowCount() == 0) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // The base asks the place of every changed row: only those in view are passed on.
    const qint64 top = verticalOffset();
    // With rows 50 to 59 in view, a change of rows 0 to 99999 is passed on as 50 to 59.
    const int first = qMax(topLeft.row(), rowAtContentY(top));
    const int last = qMin(bottomRight.row(), rowAtContentY(top + qMax(0, viewport()->height() - 1)));
    if (first <= last)
        QAbstractItemView::dataChanged(rowIndex(first), rowIndex(last), roles);
    // A change reported while rows are being measured reaches the base but starts no further
    // measurement, which could recurse.
    if (m_layingOut)
        return;
    if (first <= last && measureRows(first, last)) {
        // Rows below a row that grew or shrank move: the rows in view are laid out again.
        layoutShownRows();
        updateGeometries();
        viewport()->update();
    }
}

// ---- geometry ------------------------------------------------------------------------------------

void KSRowListView::updateGeometries()
{
    const QSize size = viewport()->size();
    QScrollBar *vertical = verticalScrollBar();
    vertical->setSingleStep(qMax(1, m_estimatedRowHeight));
    vertical->setPageStep(qMax(1, size.height()));
    // Content of 1000 in a view of 300 scrolls from 0 to 700. A smaller range can pull the current
    // value down, which leads to scrollContentsBy().
    vertical->setRange(0, int(qMax<qint64>(0, contentHeight() - size.height())));
    QScrollBar *horizontal = horizontalScrollBar();
    horizontal->setSingleStep(qMax(1, m_estimatedRowHeight));
    horizontal->setPageStep(qMax(1, size.width()));
    horizontal->setRange(0, qMax(0, contentWidth() - size.width()));
    QAbstractItemView::updateGeometries();
}

int KSRowListView::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int KSRowListView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

void KSRowListView::scrollContentsBy(int dx, int dy)
{
    // While rows are laid out for painting, the paint that follows shows them where they are.
    if (m_layingOut) {
        viewport()->update();
        return;
    }
    QAbstractItemView::scrollContentsBy(dx, dy);
}

QRect KSRowListView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.parent() != rootIndex() || index.row() >= rowCount())
        return {};
    return rowRect(index.row());
}

QModelIndex KSRowListView::indexAt(const QPoint &point) const
{
    if (rowCount() == 0)
        return {};
    const qint64 y = qint64(point.y()) + verticalOffset();
    // rowAtContentY() clamps to the rows, so without this test a point below the last row would
    // hit it: three rows of 30 end at 90, and y 95 gives no index.
    if (y < 0 || y >= contentHeight())
        return {};
    return rowIndex(rowAtContentY(y));
}

QModelIndex KSRowListView::indexBelow(const QModelIndex &index) const
{
    return index.isValid() && index.parent() == rootIndex() ? rowIndex(index.row() + 1) : QModelIndex();
}

QModelIndex KSRowListView::indexAbove(const QModelIndex &index) const
{
    return index.isValid() && index.parent() == rootIndex() && index.row() > 0 ? rowIndex(index.row() - 1)
                                                                               : QModelIndex();
}

void KSRowListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.parent() != rootIndex() || index.row() >= rowCount())
        return;
    const int row = index.row();
    // Rows that come into view are measured, which can move the row again.
    for (int pass = 0; pass < MaximumLayoutPasses; ++pass) {
        measureRows(row, row);
        const qint64 top = rowTop(row);
        const qint64 height = shownHeight(row);
        const qint64 viewHeight = viewport()->height();
        qint64 offset = verticalOffset();
        switch (hint) {
        case EnsureVisible:
            // With top 1000, height 40, offset 500 and a view of 300, the row's bottom at 1040
            // lies past 800, so the offset becomes 740. For a row taller than the view, qMin picks
            // its top.
            if (top < offset)
                offset = top;
            else if (top + height > offset + viewHeight)
                offset = qMin(top, top + height - viewHeight);
            break;
        case PositionAtTop:
            offset = top;
            break;
        case PositionAtBottom:
            offset = top + height - viewHeight;
            break;
        case PositionAtCenter:
            offset = top - (viewHeight - height) / 2;
            break;
        }
        // The range has to be renewed before the value is set, or the scroll bar would cut the
        // value to the old maximum.
        updateGeometries();
        verticalScrollBar()->setValue(int(std::clamp<qint64>(offset, 0, verticalScrollBar()->maximum())));
        // If no row moved, the offset is final; otherwise it is worked out again from the new
        // heights.
        if (!layoutShownRows())
            break;
    }
}

// ---- selection and keys --------------------------------------------------------------------------

QModelIndex KSRowListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int count = rowCount();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    // -1 stands for no current row in this list; the up, down and page moves then go to the first
    // row.
    const int row = current.isValid() && current.parent() == rootIndex() ? current.row() : -1;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        return rowIndex(row <= 0 ? 0 : row - 1);
    case MoveDown:
    case MoveNext:
        return rowIndex(row < 0 ? 0 : qMin(count - 1, row + 1));
    case MoveHome:
        return rowIndex(0);
    case MoveEnd:
        return rowIndex(count - 1);
    case MovePageUp:
        return rowIndex(row < 0 ? 0 : rowAtContentY(qMax<qint64>(0, rowTop(row) - viewport()->height())));
    case MovePageDown:
        return rowIndex(row < 0 ? 0 : rowAtContentY(rowTop(row) + viewport()->height()));
    case MoveLeft:
    case MoveRight:
        break;  // rows go up and down only
    }
    return {};
}

bool KSRowListView::isIndexHidden(const QModelIndex &) const
{
    return false;
}

void KSRowListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel())
        return;
    const QRect area = rect.normalized();
    const qint64 top = qint64(area.top()) + verticalOffset();
    const qint64 bottom = qint64(area.bottom()) + verticalOffset();
    const qint64 height = contentHeight();
    // An area wholly above or below the rows selects nothing, but a command with the Clear flag
    // still empties the selection.
    if (rowCount() == 0 || bottom < 0 || top >= height) {
        if (command & QItemSelectionModel::Clear)
            selectionModel()->clearSelection();
        return;
    }
    // With rows of 30 and no scrolling, an area from -10 to 45 selects rows 0 and 1. Its
    // horizontal extent plays no part.
    const int first = rowAtContentY(qMax<qint64>(top, 0));
    const int last = rowAtContentY(qMin(bottom, height - 1));
    selectionModel()->select(QItemSelection(rowIndex(first), rowIndex(last)), command);
}

QRegion KSRowListView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    if (rowCount() == 0)
        return region;
    // Only what is in view: a selection of every row costs the rows shown.
    const qint64 top = verticalOffset();
    const int firstShown = rowAtContentY(top);
    const int lastShown = rowAtContentY(top + qMax(0, viewport()->height() - 1));
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != rootIndex())
            continue;
        const int first = qMax(range.top(), firstShown);
        const int last = qMin(range.bottom(), lastShown);
        if (first <= last)
            region += rowRect(first).united(rowRect(last));
    }
    return region;
}

// ---- painting ------------------------------------------------------------------------------------

void KSRowListView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (QAbstractItemDelegate *delegate = itemDelegate())
        delegate->paint(painter, option, index);
}

void KSRowListView::paintEvent(QPaintEvent *event)
{
    // Runs a layout the base has put off, so that the stored heights match the model's rows before
    // any are measured.
    executeDelayedItemsLayout();
    // Rows shown for the first time are measured before anything is painted.
    const QRect area = layoutShownRows() ? viewport()->rect() : event->rect();
    const int count = rowCount();
    if (count == 0)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus() || viewport()->hasFocus();
    const QItemSelectionModel *selection = selectionModel();
    // Starts at the row under the area's top edge and stops at the first one below it, so the cost
    // follows the rows shown. After a row has moved, the area is the whole viewport, as rows
    // outside the event's rectangle may have shifted too.
    for (int row = rowAtContentY(qint64(area.top()) + verticalOffset()); row < count; ++row) {
        const QRect rect = rowRect(row);
        if (rect.top() > area.bottom())
            break;
        const QModelIndex index = rowIndex(row);
        // Each row gets a fresh copy, so that the selected and focus states of one row don't carry
        // over to the next.
        QStyleOptionViewItem option = base;
        option.rect = rect;
        if (selection && selection->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (focused && index == current)
            option.state |= QStyle::State_HasFocus;
        drawRow(&painter, option, index);
    }
}
