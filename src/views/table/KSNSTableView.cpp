/*
 * Presents a tree's items as a flat run of numbered rows and decides which clicks Qt's tree
 * handling gets to see. A press or double click first asks the hit-test data source whether it is
 * swallowed, and the answer stays in a flag that the following drag and release consult, so a
 * gesture is withheld from Qt as a whole. Clicks that are kept take the focus, go to Qt and may
 * ask the hit-test delegate for a context menu. Row numbers are counted afresh on each call, so
 * they go stale when rows open, close or move.
 */
#include "KSNSTableView.h"

#include "views/table/KSNSTableViewHitTestDataSource.h"
#include "views/table/KSNSTableViewHitTestDelegate.h"

#include <QMouseEvent>
#include <QPainter>

KSNSTableView::KSNSTableView(QWidget *parent)
    : QTreeView(parent)
{
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(0);
    // This stops only the user from expanding and collapsing; calls to expand() and collapse()
    // still work.
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(ExtendedSelection);
    setSelectionBehavior(SelectRows);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    // Qt would give a clicked table the focus before it sees the click, ending a title's editing
    // even for a click that the table swallows; it takes the focus itself for the clicks it keeps.
    setFocusPolicy(Qt::TabFocus);
    // The context menu comes with the right press (see mousePressEvent); Qt's own context menu
    // event would show a second one.
    setContextMenuPolicy(Qt::PreventContextMenu);
    viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    m_gridColor = palette().color(QPalette::Midlight);
}

void KSNSTableView::setGridStyleMask(int mask)
{
    m_gridStyleMask = mask;
    viewport()->update();
}

void KSNSTableView::setGridColor(const QColor &color)
{
    m_gridColor = color;
    viewport()->update();
}

// Walks down from the top with indexBelow, so the cost grows with the row number. If A is open and
// holds B, and C follows, they are rows 0, 1 and 2; with A closed, C is row 1 and B gives -1.
int KSNSTableView::rowForIndex(const QModelIndex &index) const
{
    if (!index.isValid() || !model())
        return -1;
    const QModelIndex target = index.siblingAtColumn(0);
    int row = 0;
    for (QModelIndex current = model()->index(0, 0, rootIndex()); current.isValid(); current = indexBelow(current)) {
        if (current == target)
            return row;
        ++row;
    }
    return -1;
}

QModelIndex KSNSTableView::indexForRow(int row) const
{
    if (row < 0 || !model())
        return {};
    QModelIndex current = model()->index(0, 0, rootIndex());
    // A row past the end stops the walk early and gives an invalid index.
    for (int i = 0; i < row && current.isValid(); ++i)
        current = indexBelow(current);
    return current;
}

int KSNSTableView::rowAtPoint(const QPoint &viewportPoint) const
{
    return rowForIndex(indexAt(viewportPoint));
}

int KSNSTableView::clickedRowForEvent(const QMouseEvent *event) const
{
    return event ? rowAtPoint(event->position().toPoint()) : -1;
}

int KSNSTableView::selectedRow() const
{
    const QItemSelectionModel *selection = selectionModel();
    if (!selection || !selection->hasSelection())
        return -1;
    // The current row wins if it is selected; otherwise the lowest selected row on screen does.
    // With rows 2 and 5 selected and the current index on row 7, the answer is 5.
    if (selection->isSelected(selection->currentIndex()))
        return rowForIndex(selection->currentIndex());
    const QModelIndexList rows = selection->selectedRows();
    int last = -1;
    for (const QModelIndex &index : rows)
        last = qMax(last, rowForIndex(index));
    return last;
}

int KSNSTableView::numberOfRootChildren() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

void KSNSTableView::showContextMenuWithEvent(const QMouseEvent *event)
{
    if (!m_hitTestDelegate)
        return;
    const int row = clickedRowForEvent(event);
    if (row != -1)
        m_hitTestDelegate->tableViewNeedShowContextMenuForRowWithEvent(this, row, event);
}

void KSNSTableView::selectAll()
{
    if (m_hitTestDelegate)
        m_hitTestDelegate->tableViewShouldSelectAll(this);
    QTreeView::selectAll();
}

void KSNSTableView::deselectAll()
{
    // The current index stays where it was; selectedRow still answers -1, as it checks for a
    // selection first.
    clearSelection();
}

// True only for a click on no row while the data source wants the selection kept; without a data
// source nothing is swallowed. With endEditing it may also take the focus, even though the click
// itself goes no further.
bool KSNSTableView::swallowsClickAt(const QPoint &viewportPoint, bool endEditing)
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

void KSNSTableView::mousePressEvent(QMouseEvent *event)
{
    m_swallowingClick = swallowsClickAt(event->position().toPoint(), true);
    if (m_swallowingClick) {
        event->accept();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::RightButton) {
        // Qt handles the press first, so the selection is already updated when the delegate is
        // asked for the menu.
        QTreeView::mousePressEvent(event);
        showContextMenuWithEvent(event);
        return;
    }
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::MetaModifier) {
        // Here the delegate is called before Qt handles the press, so it still finds the selection
        // from before the click.
        showContextMenuWithEvent(event);
        QTreeView::mousePressEvent(event);
        return;
    }
    QTreeView::mousePressEvent(event);
}

void KSNSTableView::mouseMoveEvent(QMouseEvent *event)
{
    // Moves with no button held are hovering, not part of the swallowed gesture, and still go to
    // Qt.
    if (m_swallowingClick && event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    QTreeView::mouseMoveEvent(event);
}

void KSNSTableView::mouseReleaseEvent(QMouseEvent *event)
{
    // Clears the flag as it reads it, so the next gesture starts fresh.
    if (std::exchange(m_swallowingClick, false)) {
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void KSNSTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first press of the pair has already ended any editing that had to end, hence false.
    m_swallowingClick = swallowsClickAt(event->position().toPoint(), false);
    if (m_swallowingClick) {
        event->accept();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Read before Qt handles the event, since slots run from there could change the rows. It is -1
    // for a kept click on empty space.
    const int row = clickedRowForEvent(event);
    QTreeView::mouseDoubleClickEvent(event);
    emit rowDoubleClicked(row);
}

void KSNSTableView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();  // shown on the right press already
}

void KSNSTableView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Minus:
    case Qt::Key_Asterisk:
        event->ignore();  // Qt's tree would expand or collapse on them
        return;
    default:
        QTreeView::keyPressEvent(event);
    }
}

QModelIndex KSNSTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // Left and Right expand and collapse in Qt's tree; here they are left to the pane's commands.
    if (cursorAction == MoveLeft || cursorAction == MoveRight)
        return QModelIndex();
    return QTreeView::moveCursor(cursorAction, modifiers);
}

// Left empty to turn off Qt's jump to the row that matches typed letters.
void KSNSTableView::keyboardSearch(const QString &)
{
}

void KSNSTableView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QTreeView::drawRow(painter, option, index);
    if (m_gridStyleMask == GridNone)
        return;
    // Spans the viewport's width, however far the columns reach or are scrolled. QRect's bottom is
    // y + height - 1, so a row at y 60 with height 30 gets its line at 89, inside the row.
    const QRect row(0, option.rect.y(), viewport()->width(), option.rect.height());
    painter->save();
    painter->setPen(QPen(m_gridColor, 1));
    if (m_gridStyleMask & SolidHorizontalGridLineMask)
        painter->drawLine(row.bottomLeft(), row.bottomRight());
    if (m_gridStyleMask & SolidVerticalGridLineMask)
        painter->drawLine(row.topRight(), row.bottomRight());
    painter->restore();
}
