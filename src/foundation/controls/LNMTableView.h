// A table that reports clicks on rows and, when hover selection is on, selects the row under
// the pointer while the pointer is over it.
#pragma once

#include <QTableWidget>

class LNMTableView;

class ExtendedTableViewDelegate
{
public:
    virtual ~ExtendedTableViewDelegate() = default;
    virtual void tableViewDidClickedRow(LNMTableView *table, qint64 row) = 0;
};

class LNMTableView : public QTableWidget
{
    Q_OBJECT
public:
    explicit LNMTableView(QWidget *parent = nullptr);

    ExtendedTableViewDelegate *extendedDelegate() const { return m_extendedDelegate; }
    void setExtendedDelegate(ExtendedTableViewDelegate *delegate) { m_extendedDelegate = delegate; }
    bool hoverSelectsRows() const { return m_hoverSelectsRows; }
    void setHoverSelectsRows(bool on) { m_hoverSelectsRows = on; }

    bool mouseOverView() const { return m_mouseOverView; }
    int mouseOverRow() const { return m_mouseOverRow; }
    int lastOverRow() const { return m_lastOverRow; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void updateRow(int row);

    ExtendedTableViewDelegate *m_extendedDelegate = nullptr;  // Not owned.
    bool m_hoverSelectsRows = false;
    bool m_mouseOverView = false;
    int m_mouseOverRow = -1;
    int m_lastOverRow = -1;
};
