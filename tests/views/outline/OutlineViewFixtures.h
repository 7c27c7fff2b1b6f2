// An outline view over a real outline model in a shown window, with the bridge of
// OutlineBridge.h as its controller, for the outline view's tests.
#pragma once

#include "OutlineBridge.h"

#include "editing/OutlineFixture.h"
#include "platform/KSScheduler.h"
#include "table/TableFixtures.h"
#include "views/outline/KSOutlineItemModel.h"
#include "views/table/KSTableView.h"

#include <QAbstractItemModelTester>

#include <memory>

// Cells and rows coloured per design style; cells report their editing to the view, as the
// program's outlines connect them.
class TestOutlineView : public KSOutlineView
{
public:
    bool expandsAllInSearch = false;
    QStringList menus;

protected:
    KSCellView *defaultCellClass() const override { return new StyledCell; }
    KSRowViewDesignSupported *defaultRowView() const override { return new StyledRowView; }
    void configureCellView(KSCellView *cell) override
    {
        cell->setDelegate(this);
        cell->setDataSource(this);
    }
    bool _expandAllInSearchMode() const override { return expandsAllInSearch; }
    void _showContextMenuForCellAtRowWithEvent(KSCellView *cell, qsizetype row, const QMouseEvent *) override
    {
        menus << QStringLiteral("menu %1 row %2").arg(cell->ID()).arg(row);
    }
};

// The rows the table shows, each indented by two spaces per level of its item.
inline QString shownRowsOf(KSOutlineView *view)
{
    QString text;
    const QAbstractItemModel *rows = view->tableView()->model();
    for (int row = 0; row < rows->rowCount(); ++row) {
        const QString id = KSOutlineItemModel::idForIndex(rows->index(row, 0));
        const KSTreeItemPtr item = view->dataSource() ? view->dataSource()->outlineViewItemById(id) : nullptr;
        const qsizetype depth = item ? item->level() - 1 : 0;
        text += QString(2 * depth, u' ') + id + u'\n';
    }
    return text;
}

// The IDs of the view's selected rows, in row order.
inline QStringList selectedIDsOf(const KSOutlineView &view, const KSOutlineViewModel &model)
{
    QStringList ids;
    for (const qsizetype row : view.currentSelectedRowsArray())
        ids << model.itemAtIndex(row)->ID();
    return ids;
}

// The outline of the text (OutlineFixture's form: titles are IDs, "-" collapsed, "." no group),
// loaded and shown; the table's model runs under QAbstractItemModelTester.
struct OutlineWindow
{
    explicit OutlineWindow(const QString &text, QSize size = QSize(320, 400))
    {
        OutlineFixture::buildOutline(model.taskTree(), text, model.itemClass());
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(lineEdit);
        layout->addWidget(view);
        window.resize(size);
        bridge = std::make_unique<OutlineBridge>(model, *view);
        tester = std::make_unique<QAbstractItemModelTester>(
            itemModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.dataUpdated();
        model.undoManager()->removeAllActions();
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        bridge->take();
    }

    KSTableView *table() const { return view->tableView(); }
    QAbstractItemModel *itemModel() const { return view->tableView()->model(); }
    KSTreeItemPtr item(const QString &id) const { return model.taskTree()->itemByID(id); }
    qsizetype row(const QString &id) { return bridge->outlineViewRowOfItem(id); }
    QModelIndex index(const QString &id) const
    {
        return static_cast<KSOutlineItemModel *>(itemModel())->indexForID(id);
    }
    QRect rowRect(const QString &id) const { return table()->visualRect(index(id)); }

    QString shownRows() const { return shownRowsOf(view); }
    QStringList selectedIDs() const { return selectedIDsOf(*view, model); }

    KSManualClock clock;  // first: every deferred call of the view waits for it
    KSOutlineViewModel model;
    QWidget window;
    QLineEdit *lineEdit = new QLineEdit;
    TestOutlineView *view = new TestOutlineView;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<OutlineBridge> bridge;  // last: gone before the view and the model
};

// Collects the item IDs of the rows that each dataChanged names.
struct RefreshSpy
{
    explicit RefreshSpy(QAbstractItemModel *model)
    {
        QObject::connect(model, &QAbstractItemModel::dataChanged, &context,
                         [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                             for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                                 ids << KSOutlineItemModel::idForIndex(topLeft.siblingAtRow(row));
                         });
    }
    QStringList take()
    {
        QStringList sorted = std::exchange(ids, {});
        sorted.sort();
        sorted.removeDuplicates();
        return sorted;
    }

    QObject context;
    QStringList ids;
};
