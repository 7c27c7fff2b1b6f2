// The outline table of every outline on screen: a list of rows (the model's top-level rows, each
// as wide as the table; cells indent themselves), that never edits, selects many rows and scrolls
// by pixels, without type-select.
//
// Clicks:
// - In the empty area below the last row, the hit-test data source decides: a click there either
//   reaches the table as usual (it clears the selection) or is swallowed, optionally ending
//   editing first.
// - Control-click (Meta+click, as Qt names the Control key of a Mac keyboard) and a right click
//   ask the hit-test delegate for the row's context menu; nothing is asked below the last row.
// - A click on a selected row keeps it selected (Ctrl+click deselects it), as in every item view.
//
// Rows are visible row numbers, top to bottom, -1 for none. Main thread only.
#pragma once

#include "views/table/KSRowListView.h"

#include <QColor>

class KSTableViewHitTestDataSource;
class KSTableViewHitTestDelegate;

class KSTableView : public KSRowListView
{
    Q_OBJECT
public:
    // The grid lines a table draws between its rows.
    enum GridStyle {
        GridNone = 0,
        SolidVerticalGridLineMask = 1,
        SolidHorizontalGridLineMask = 2,
    };

    explicit KSTableView(QWidget *parent = nullptr);


    // Not owned; the owner outlives the table or clears them.
    KSTableViewHitTestDataSource *hitTestDataSource() const { return m_hitTestDataSource; }
    void setHitTestDataSource(KSTableViewHitTestDataSource *dataSource) { m_hitTestDataSource = dataSource; }
    KSTableViewHitTestDelegate *hitTestDelegate() const { return m_hitTestDelegate; }
    void setHitTestDelegate(KSTableViewHitTestDelegate *delegate) { m_hitTestDelegate = delegate; }

    // Grid lines are drawn with each row, so they never reach below the last row.
    int gridStyleMask() const { return m_gridStyleMask; }
    void setGridStyleMask(int mask);
    QColor gridColor() const { return m_gridColor; }
    void setGridColor(const QColor &color);

    // Visible row numbers: the model's top-level rows here; a table whose owner numbers its rows
    // otherwise overrides both.
    virtual int rowForIndex(const QModelIndex &index) const;
    virtual QModelIndex indexForRow(int row) const;
    int rowAtPoint(const QPoint &viewportPoint) const;
    // The row under a mouse event of the viewport.
    int clickedRowForEvent(const QMouseEvent *event) const;
    // The row of the current index when it is selected, else the last selected row; -1 for none.
    int selectedRow() const;
    // The number of top-level rows.
    int numberOfRootChildren() const;

    // Asks the hit-test delegate for the context menu of the row under the event, if any.
    void showContextMenuWithEvent(const QMouseEvent *event);

    // Tells the hit-test delegate first.
    void selectAll() override;

public slots:
    void deselectAll();

signals:
    // A double click that the table keeps (not swallowed below the rows): the clicked row, -1
    // below the last row.
    void rowDoubleClicked(int row);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyboardSearch(const QString &search) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    // Whether a click at the point is one the hit-test data source swallows (ending editing
    // first when it says so).
    bool swallowsClickAt(const QPoint &viewportPoint, bool endEditing);

    KSTableViewHitTestDataSource *m_hitTestDataSource = nullptr;
    KSTableViewHitTestDelegate *m_hitTestDelegate = nullptr;
    int m_gridStyleMask = GridNone;
    QColor m_gridColor;
    bool m_swallowingClick = false;  // the press was swallowed: so are its release and moves
};
