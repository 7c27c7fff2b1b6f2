/*
 * Adds click routing, row numbering and grid lines to KSRowListView. A press or double click is
 * first judged by swallowsClickAt, and the answer stays in m_swallowingClick so that the moves and
 * the release after it are treated alike. Clicks that are kept take the focus and go on to the
 * base class. Click, menu and selection code gets its row numbers from the virtual rowForIndex, so
 * an override renumbers them together.
 */
#include "KSTableView.h"

#include "views/table/KSTableViewHitTestDataSource.h"
#include "views/table/KSTableViewHitTestDelegate.h"

#include <QMouseEvent>
#include <QPainter>

KSTableView::KSTableView(QWidget *parent)
    : KSRowListView(parent)
{
    setEditTriggers(NoEditTriggers);
    setSelectionMode(ExtendedSelection);
    setSelectionBehavior(SelectRows);
    setFrameShape(QFrame::NoFrame);
    // Qt would give a clicked table the focus before it sees the click, ending a title's editing
    // even for a click that the table swallows; it takes the focus itself for the clicks it keeps.
    setFocusPolicy(Qt::TabFocus);
    // The context menu comes with the right press (see mousePressEvent); Qt's own context menu
    // event would show a second one.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // The viewport is a widget with a policy of its own, so setting the table's alone would not
    // cover it.
    viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    m_gridColor = palette().color(QPalette::Midlight);
}

void KSTableView::setGridStyleMask(int mask)
{
    m_gridStyleMask = mask;
    viewport()->update();
}

void KSTableView::setGridColor(const QColor &color)
{
    m_gridColor = color;
    viewport()->update();
}

int KSTableView::rowForIndex(const QModelIndex &index) const
{
    // An index below another row gives -1, as its row number counts within its parent and could be
    // mistaken for a top-level row.
    if (!index.isValid() || !model() || index.parent() != rootIndex())
        return -1;
    return index.row();
}

QModelIndex KSTableView::indexForRow(int row) const
{
    if (row < 0 || !model())
        return {};
    return model()->index(row, 0, rootIndex());
}

int KSTableView::rowAtPoint(const QPoint &viewportPoint) const
{
    return rowForIndex(indexAt(viewportPoint));
}

int KSTableView::clickedRowForEvent(const QMouseEvent *event) const
{
    return event ? rowAtPoint(event->position().toPoint()) : -1;
}

int KSTableView::selectedRow() const
{
    const QItemSelectionModel *selection = selectionModel();
    if (!selection || !selection->hasSelection())
        return -1;
    if (selection->isSelected(selection->currentIndex()))
        return rowForIndex(selection->currentIndex());
    // Reached when the current index is not itself selected, for instance after Ctrl+click has
    // deselected it. The list has no promised order, hence the maximum: rows 2, 5 and 3 give 5.
    const QModelIndexList rows = selection->selectedRows();
    int last = -1;
    for (const QModelIndex &index : rows)
        last = qMax(last, rowForIndex(index));
    return last;
}

int KSTableView::numberOfRootChildren() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

void KSTableView::showContextMenuWithEvent(const QMouseEvent *event)
{
    if (!m_hitTestDelegate)
        return;
    const int row = clickedRowForEvent(event);
    if (row != -1)
        m_hitTestDelegate->showContextMenuForRow(this, row, event);
}

void KSTableView::selectAll()
{
    // The delegate's call returns nothing, so it can prepare for the selection but not prevent it.
    if (m_hitTestDelegate)
        m_hitTestDelegate->tableViewShouldSelectAll(this);
    KSRowListView::selectAll();
}

void KSTableView::deselectAll()
{
    clearSelection();
}

bool KSTableView::swallowsClickAt(const QPoint &viewportPoint, bool endEditing)
{
    // Qt leaves no gaps between rows: the empty area is what lies below the last row.
    if (!m_hitTestDataSource || m_hitTestDataSource->needBreakSelectionByTapInEmptyArea())
        return false;
    if (indexAt(viewportPoint).isValid())
        return false;
    if (endEditing && m_hitTestDataSource->shouldBreakEditingByTapInEmptyArea())
        setFocus(Qt::MouseFocusReason);
    return true;
}

void KSTableView::mousePressEvent(QMouseEvent *event)
{
    m_swallowingClick = swallowsClickAt(event->position().toPoint(), true);
    if (m_swallowingClick) {
        event->accept();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::RightButton) {
        // The base class handles the press before the menu is requested, so the delegate sees any
        // selection change the press made.
        KSRowListView::mousePressEvent(event);
        showContextMenuWithEvent(event);
        return;
    }
    // The modifiers must be exactly Meta: with Shift held as well, this is an ordinary click. Here
    // the delegate is asked before the base class handles the press, the reverse of the right
    // button.
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::MetaModifier) {
        showContextMenuWithEvent(event);
        KSRowListView::mousePressEvent(event);
        return;
    }
    KSRowListView::mousePressEvent(event);
}

void KSTableView::mouseMoveEvent(QMouseEvent *event)
{
    // Moves with no button held still reach the base class, even if the flag is set.
    if (m_swallowingClick && event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    KSRowListView::mouseMoveEvent(event);
}

void KSTableView::mouseReleaseEvent(QMouseEvent *event)
{
    // Reads and clears the flag in one step, so it does not outlast the click.
    if (std::exchange(m_swallowingClick, false)) {
        event->accept();
        return;
    }
    KSRowListView::mouseReleaseEvent(event);
}

void KSTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends a double click in place of the second press, so the flag is set again here for the
    // release that follows. The first press could already end editing, hence false.
    m_swallowingClick = swallowsClickAt(event->position().toPoint(), false);
    if (m_swallowingClick) {
        event->accept();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Read before the base class runs, so the signal names the row that was hit even if the
    // handling changes the rows.
    const int row = clickedRowForEvent(event);
    KSRowListView::mouseDoubleClickEvent(event);
    emit rowDoubleClicked(row);
}

void KSTableView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();  // shown on the right press already
}

void KSTableView::keyboardSearch(const QString &)
{
}

void KSTableView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    KSRowListView::drawRow(painter, option, index);
    if (m_gridStyleMask == GridNone)
        return;
    // Lines span the viewport, whatever the width of the item's own rectangle. They lie on the
    // row's last pixels: a row at y 30 with height 15 gets its horizontal line at y 44.
    const QRect row(0, option.rect.y(), viewport()->width(), option.rect.height());
    painter->save();
    painter->setPen(QPen(m_gridColor, 1));
    if (m_gridStyleMask & SolidHorizontalGridLineMask)
        painter->drawLine(row.bottomLeft(), row.bottomRight());
    if (m_gridStyleMask & SolidVerticalGridLineMask)
        painter->drawLine(row.topRight(), row.bottomRight());
    painter->restore();
}
