// A list of rows of different heights that stays quick at any number of rows: the base of the
// outline tables. It shows the top-level rows of its model in one column, as wide as the viewport
// (and at least minimumRowWidth), scrolls by pixels, and lays out only the rows it shows.
//
// The rows in view are asked their height (rowHeight) whenever they are laid out, before each
// paint; a row never shown counts for an estimate, and a row out of view for the height it had
// when it was last shown. Inserting, removing or changing rows thus costs the rows in view and a
// chunk of the heights (KSRowHeights), never a layout or a pass over every row: rowHeight is to be
// quick for a row whose height has not changed.
//
// Main thread only.
#pragma once

#include "views/table/KSRowHeights.h"

#include <QAbstractItemView>

class KSRowListView : public QAbstractItemView
{
    Q_OBJECT
public:
    explicit KSRowListView(QWidget *parent = nullptr);

    // What a row counts for until it is measured.
    int estimatedRowHeight() const { return m_estimatedRowHeight; }
    void setEstimatedRowHeight(int height);
    // Rows are as wide as the viewport, never narrower than this.
    int minimumRowWidth() const { return m_minimumRowWidth; }
    void setMinimumRowWidth(int width);

    // Asks the rows in view their heights again now (else before the next paint).
    void layoutRowsInView();

    // The rows next to the index's row; invalid at either end.
    QModelIndex indexBelow(const QModelIndex &index) const;
    QModelIndex indexAbove(const QModelIndex &index) const;
    // The number of rows.
    int rowCount() const;

    void setModel(QAbstractItemModel *model) override;
    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    void reset() override;
    void doItemsLayout() override;

protected:
    // The row's height; the item delegate's size hint here.
    virtual int rowHeight(const QModelIndex &index) const;
    // Paints one row in option.rect (viewport coordinates); the item delegate paints it here.
    virtual void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    // Changed rows in view are measured again at once; those out of view when they come into view.
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void resetHeights();
    qint64 contentHeight() const;
    int contentWidth() const;
    qint64 rowTop(int row) const;
    int shownHeight(int row) const;
    // The row at a content position (clamped to the rows); -1 without rows.
    int rowAtContentY(qint64 y) const;
    // Asks these rows their height; true when a row's height differs from what it counted for.
    bool measureRows(int first, int last);
    // Measures the rows in view until they fill it as measured; true when a row moved.
    bool layoutShownRows();
    QRect rowRect(int row) const;
    QModelIndex rowIndex(int row) const;

    int m_estimatedRowHeight = 30;
    int m_minimumRowWidth = 0;
    KSRowHeights m_heights;  // per row: its height when last laid out, or not yet known
    bool m_layingOut = false;
};
