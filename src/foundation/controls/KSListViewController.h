// The font-size list picker: the sizes 12 to 26 in a table whose rows follow the pointer; a
// click on a row reports its size. Its cells come from the installed KSFontSizeCellProvider.
#pragma once

#include "foundation/design/KSDesignStyleSupportedProtocol.h"
#include "foundation/controls/LNMTableView.h"

#include <QList>
#include <QWidget>

class KSFontSizeCellProvider;
class KSFontSizeCellView;
class KSFontSizeRowView;

class KSListViewControllerDataSource
{
public:
    virtual ~KSListViewControllerDataSource() = default;
    virtual int fontSizeForSelectedDocument() = 0;
};

class KSListViewControllerDelegate
{
public:
    virtual ~KSListViewControllerDelegate() = default;
    virtual void fontSizeDidChanged(int size) = 0;
};

class KSListViewController : public QWidget, public KSDesignStyleSupportedProtocol, public ExtendedTableViewDelegate
{
    Q_OBJECT
public:
    static constexpr int smallestFontSize = 12;
    static constexpr int rowCount = 15;
    static constexpr int rowHeight = 15;
    static constexpr int cornerRadius = 5;

    // Set once at start-up by the application shell; not owned. Without one the list is empty.
    static void setFontSizeCellProvider(KSFontSizeCellProvider *provider);

    explicit KSListViewController(QWidget *parent = nullptr);

    KSListViewControllerDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(KSListViewControllerDataSource *dataSource) { m_dataSource = dataSource; }
    KSListViewControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(KSListViewControllerDelegate *delegate) { m_delegate = delegate; }
    int selectedFontSize() const { return m_selectedFontSize; }
    void setSelectedFontSize(int size) { m_selectedFontSize = size; }
    LNMTableView *tableView() const { return m_tableView; }

    // Asks the data source for the size in use and shows the sizes again.
    void viewWillAppear();
    void reloadData();

    void tableViewDidClickedRow(LNMTableView *table, qint64 row) override;
    void applyDesignStyle(KSDesignStyle style) override;

protected:
    void showEvent(QShowEvent *event) override;
    // Rounds the corners of the picker and of its table (radius 5).
    void resizeEvent(QResizeEvent *event) override;

private:
    void makeRows();
    void updateRowSelection();

    struct Row
    {
        KSFontSizeRowView *row;    // Owned by the table (index widget).
        KSFontSizeCellView *cell;  // Owned by its row view.
    };

    LNMTableView *m_tableView = nullptr;  // Owned (child).
    QList<Row> m_rows;
    int m_selectedFontSize = 0;
    KSListViewControllerDataSource *m_dataSource = nullptr;  // Not owned.
    KSListViewControllerDelegate *m_delegate = nullptr;      // Not owned.
};
