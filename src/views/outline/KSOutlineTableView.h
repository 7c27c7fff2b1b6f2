// The table that the outline view makes: an LNTableView whose rows, heights, drags and drops are
// the outline view's. It knows the row of an index through the outline.
#pragma once

#include "views/table/LNTableView.h"

#include <QRect>

class KSOutlineView;

class KSOutlineTableView : public LNTableView
{
    Q_OBJECT
public:
    // `outline` owns the table.
    explicit KSOutlineTableView(KSOutlineView *outline);

    int rowForIndex(const QModelIndex &index) const override;
    QModelIndex indexForRow(int row) const override;

    void setDropIndicator(const QRect &rect);
    // Moves the current row without the scroll that Qt makes to it: the outline decides itself
    // when a selected row comes into view.
    void setCurrentIndexWithoutScrolling(const QModelIndex &index, QItemSelectionModel::SelectionFlags command);

protected:
    int rowHeight(const QModelIndex &index) const override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent *event) override;

private:
    KSOutlineView *m_outline;    // Not owned: the owner.
    QRect m_dropIndicator;       // viewport coordinates; null when none
};
