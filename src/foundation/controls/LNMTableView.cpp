/*
 * Follows the pointer from entry to exit: entering takes the focus and turns the tracking on,
 * moves select the row beneath when hover selection is enabled, and leaving forgets the remembered
 * rows so that the next entry starts afresh. The selection itself stays when the pointer leaves.
 */
#include "foundation/controls/LNMTableView.h"

#include <QMouseEvent>

LNMTableView::LNMTableView(QWidget *parent)
    : QTableWidget(parent)
{
    // Without tracking, Qt reports moves only while a button is held.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void LNMTableView::enterEvent(QEnterEvent *event)
{
    QTableWidget::enterEvent(event);
    setFocus(Qt::MouseFocusReason);
    m_mouseOverView = true;
}

void LNMTableView::leaveEvent(QEvent *event)
{
    QTableWidget::leaveEvent(event);
    m_mouseOverView = false;
    // Must come before the reset, which loses the row to repaint.
    updateRow(m_mouseOverRow);
    m_mouseOverRow = -1;
    m_lastOverRow = -1;
}

void LNMTableView::mouseMoveEvent(QMouseEvent *event)
{
    QTableWidget::mouseMoveEvent(event);
    if (!m_hoverSelectsRows || !m_mouseOverView)
        return;
    m_mouseOverRow = rowAt(event->position().toPoint().y());
    if (m_mouseOverRow == m_lastOverRow)
        return;
    updateRow(m_lastOverRow);
    m_lastOverRow = m_mouseOverRow;
    updateRow(m_mouseOverRow);
    if (m_mouseOverRow != -1)
        selectRow(m_mouseOverRow);
}

void LNMTableView::mousePressEvent(QMouseEvent *event)
{
    // The row is read before the base class handles the press, because that may scroll the table
    // or run slots that change it.
    const int row = rowAt(event->position().toPoint().y());
    QTableWidget::mousePressEvent(event);
    if (row != -1 && m_extendedDelegate)
        m_extendedDelegate->tableViewDidClickedRow(this, row);
}

void LNMTableView::updateRow(int row)
{
    // Column 0's rectangle is widened by the viewport's width to cover the whole row; -1 means no
    // row.
    if (row >= 0)
        viewport()->update(visualRect(model()->index(row, 0)).adjusted(0, 0, viewport()->width(), 0));
}
