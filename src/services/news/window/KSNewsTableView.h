// The list of the news window: one column of rows, no grid lines, no headers. A click on the empty
// space below the rows clears the selection.
#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

class KSNewsTableView : public QTableView
{
    Q_OBJECT
public:
    explicit KSNewsTableView(QWidget *parent = nullptr);

    // Places the rows' cells for the present row heights now; the view would otherwise move them
    // on a later turn of the event loop, showing an expanded row cut short meanwhile.
    void layOutCells();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

// The look of a row behind its cell: a selected row is filled with #EEF5FA.
class KSNewsRowView : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
