/*
 * Passes row lookup, heights, drags and drops to the outline, and itself keeps the drop indicator,
 * which it paints over the rows. Drag moves go to the outline, while leaving or dropping clears
 * the indicator.
 */
#include "KSOutlineTableView.h"

#include "views/outline/KSOutlineView.h"

#include <QDragMoveEvent>
#include <QPainter>

KSOutlineTableView::KSOutlineTableView(KSOutlineView *outline)
    : LNTableView(outline)
    , m_outline(outline)
{
}

int KSOutlineTableView::rowForIndex(const QModelIndex &index) const
{
    const qsizetype row = m_outline->rowOfIndex(index);
    // The outline's KSNotFound becomes -1, the table's row for an unknown index.
    return row == KSNotFound ? -1 : int(row);
}

QModelIndex KSOutlineTableView::indexForRow(int row) const
{
    return m_outline->indexOfRow(row);
}

int KSOutlineTableView::rowHeight(const QModelIndex &index) const
{
    return m_outline->heightOfIndex(index);
}

void KSOutlineTableView::setDropIndicator(const QRect &rect)
{
    // Drag moves that leave the indicator in place cost no repaint.
    if (rect == m_dropIndicator)
        return;
    m_dropIndicator = rect;
    viewport()->update();
}

void KSOutlineTableView::setCurrentIndexWithoutScrolling(const QModelIndex &index,
                                                         QItemSelectionModel::SelectionFlags command)
{
    // Qt scrolls to a new current index while auto scroll is on; the earlier setting is put back,
    // since it may have been off already.
    const bool autoScrolls = hasAutoScroll();
    setAutoScroll(false);
    selectionModel()->setCurrentIndex(index, command);
    setAutoScroll(autoScrolls);
}

void KSOutlineTableView::startDrag(Qt::DropActions)
{
    m_outline->startDragOfSelectedRows();
}

void KSOutlineTableView::dragEnterEvent(QDragEnterEvent *event)
{
    // Every drag is looked at; dragMoveEvent decides on each movement.
    event->accept();
}

void KSOutlineTableView::dragMoveEvent(QDragMoveEvent *event)
{
    m_outline->dragMoved(event);
}

void KSOutlineTableView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropIndicator(QRect());
    event->accept();
}

void KSOutlineTableView::dropEvent(QDropEvent *event)
{
    setDropIndicator(QRect());
    m_outline->dropped(event);
}

void KSOutlineTableView::updateGeometries()
{
    // The base class lays out the viewport and scroll bars first, so the live cell is placed by
    // the new geometry.
    LNTableView::updateGeometries();
    m_outline->placeLiveCell();
}

void KSOutlineTableView::paintEvent(QPaintEvent *event)
{
    LNTableView::paintEvent(event);
    if (m_dropIndicator.isNull())
        return;
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    // A rectangle at most 1 pixel high is drawn as a line along its top; a taller one as a frame,
    // pulled in by 1 so the 2 pixel pen stays inside it.
    if (m_dropIndicator.height() <= 1)
        painter.drawLine(m_dropIndicator.topLeft(), m_dropIndicator.topRight());
    else
        painter.drawRect(m_dropIndicator.adjusted(1, 1, -1, -1));
}
