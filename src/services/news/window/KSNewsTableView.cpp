/*
 * Configures a table view that shows one widget per row and selects whole rows one at a time, and
 * supplies the delegate that paints behind those widgets. Row heights are fixed by whoever resizes
 * the vertical header's sections; layOutCells then applies them.
 */
#include "services/news/window/KSNewsTableView.h"

#include "foundation/design/ColorPlus.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

KSNewsTableView::KSNewsTableView(QWidget *parent)
    : QTableView(parent)
{
    setShowGrid(false);
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setItemDelegate(new KSNewsRowView(this));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::white);
    setPalette(palette);
}

void KSNewsTableView::layOutCells()
{
    // The scroll bars and viewport come first, since they decide the space the cells are then
    // fitted to.
    updateGeometries();
    updateEditorGeometries();
}

void KSNewsTableView::mousePressEvent(QMouseEvent *event)
{
    if (!indexAt(event->position().toPoint()).isValid()) {
        clearSelection();
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void KSNewsRowView::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The base paint is not called, so no item text or focus frame appears behind the cell.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, ColorPlus::colorWithHEX(0xEEF5FA));
}
