// Fixtures of the table and cell tests: an owner that answers the table's and the cells'
// questions and logs every report as one line, a cell and a row view coloured per design style
// as the program's own rows are, and a shown window with an outline table over a small model.
#pragma once

#include "foundation/design/ColorPlus.h"
#include "views/table/KSCellViewDelegate.h"
#include "views/table/KSTableViewHitTestDataSource.h"
#include "views/table/KSTableViewHitTestDelegate.h"
#include "views/table/KSRowViewDesignSupported.h"
#include "views/table/KSTableCellViewDesignSupported.h"
#include "views/table/LNTableView.h"
#include "views/text/LNTextView.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

class RecordingTableOwner : public KSTableViewHitTestDataSource,
                            public KSTableViewHitTestDelegate,
                            public KSCellViewDelegate
{
public:
    bool breaksSelection = true;
    bool breaksEditing = false;
    bool unlocked = true;
    QStringList log;

    bool needBreakSelectionByTapInEmptyArea() override { return breaksSelection; }
    bool tableViewIsUnlocked(KSTableView *) override { return unlocked; }
    bool shouldBreakEditingByTapInEmptyArea() override { return breaksEditing; }

    void showContextMenuForRow(KSTableView *, int row, const QMouseEvent *event) override
    {
        log << QStringLiteral("menu for row %1 (%2)").arg(row).arg(event->button() == Qt::RightButton ? "right" : "left");
    }
    void tableViewShouldSelectAll(KSTableView *table) override
    {
        log << QStringLiteral("select all, %1 selected").arg(table->selectionModel()->selectedRows().size());
    }

    void tableCellViewDidStartEditing(KSCellView *cell) override
    {
        log << QStringLiteral("start editing ") + cell->ID();
    }
    void cellViewDidEndEditing(KSCellView *cell, const QString &newTitle) override
    {
        log << QStringLiteral("end editing %1: %2").arg(cell->ID(), newTitle);
    }
};

// Title and link colours per style, as the program's rows set theirs.
class StyledCell : public KSTableCellViewDesignSupported
{
public:
    explicit StyledCell(QWidget *parent = nullptr)
        : KSTableCellViewDesignSupported(parent)
    {
        registerDesignItem();
    }
    void applyDesignStyle(KSDesignStyle style) override
    {
        const bool dark = style == KSDesignStyleDark;
        QPalette palette = titleView()->palette();
        palette.setColor(QPalette::Text, ColorPlus::colorWithHEX(dark ? 0xE6E6E6 : 0x5D5D5D));
        palette.setColor(QPalette::Link, ColorPlus::colorWithHEX(dark ? 0x8AABFF : 0x002EFF));
        titleView()->setPalette(palette);
    }
};

class StyledRowView : public KSRowViewDesignSupported
{
public:
    explicit StyledRowView(QWidget *parent = nullptr)
        : KSRowViewDesignSupported(parent)
    {
        registerDesignItem();
    }
    void applyDesignStyle(KSDesignStyle style) override
    {
        const bool dark = style == KSDesignStyleDark;
        setBackgroundColor(ColorPlus::colorWithHEX(dark ? 0x3B4750 : 0xF9F9F9));
        setSelectColor(ColorPlus::colorWithHEX(dark ? 0x4A6A8A : 0xCFE3F8));
        setNonActiveColor(ColorPlus::colorWithHEX(dark ? 0x4B5660 : 0xE4E4E4));
    }
};

// A window with a line edit and an outline table over the rows "Row 0", "Row 1" and "Row 2", each
// 30 high. The owner is the table's hit-test data source and delegate.
struct TableWindow
{
    TableWindow()
    {
        for (const char *title : {"Row 0", "Row 1", "Row 2"}) {
            auto *row = new QStandardItem(QString::fromUtf8(title));
            row->setSizeHint(QSize(200, 30));
            model.appendRow(row);
        }
        table->setModel(&model);
        table->setHitTestDataSource(&owner);
        table->setHitTestDelegate(&owner);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(lineEdit);
        layout->addWidget(table);
        window.resize(300, 260);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QPoint rowCentre(int row) const { return table->visualRect(table->indexForRow(row)).center(); }
    QPoint belowTheRows() const { return QPoint(100, table->viewport()->height() - 10); }
    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex &index : table->selectionModel()->selectedRows())
            rows << table->rowForIndex(index);
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    void click(const QPoint &point, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(table->viewport(), button, modifiers, point);
    }

    RecordingTableOwner owner;
    QStandardItemModel model;
    QWidget window;
    QLineEdit *lineEdit = new QLineEdit;
    LNTableView *table = new LNTableView;
};
