// The outline table's rows: found from their items the same way whether the table is in step with
// its source's list (answered through that list's index) or not (through its own, made on demand),
// also while a change's signals run.

#include "views/outline/KSOutlineItemModel.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>

#include <gtest/gtest.h>

namespace {

// A source that keeps its rows as a list telling its changes, or, when it does not offer the
// list, gives them whole.
struct Source : KSOutlineItemModel::Source
{
    KSOutlineRows rows;
    QHash<QString, KSTreeItemPtr> byID;
    bool offersList = true;

    KSOutlineRows::RowList make(int count)
    {
        KSOutlineRows::RowList made;
        for (int i = 0; i < count; ++i) {
            const KSTreeItemPtr item = KSTreeItem::create<KSTreeItem>();
            byID.insert(item->ID(), item);
            made << KSOutlineRows::Row{item};
        }
        return made;
    }
    KSTreeItemList outlineModelRows() override { return rows.items(); }
    const KSOutlineRows *outlineModelRowList() override { return offersList ? &rows : nullptr; }
    KSTreeItemPtr outlineModelItemWithID(const QString &id) override { return byID.value(id); }
};

// Every item the source knows is found at the table's row that shows it, by item and by ID, and
// items the table does not show are found nowhere.
void expectAnswersFollowTheTable(const KSOutlineItemModel &table, const Source &source)
{
    QHash<QString, int> shown;
    for (int row = 0; row < table.rowCount(); ++row)
        shown.insert(KSOutlineItemModel::idForIndex(table.index(row)), row);
    for (auto item = source.byID.cbegin(); item != source.byID.cend(); ++item) {
        const int row = shown.value(item.key(), -1);
        ASSERT_EQ(table.indexForItem(item->get()).row(), row) << item.key().toStdString();
        ASSERT_EQ(table.indexForID(item.key()).row(), row);
        ASSERT_EQ(table.containsID(item.key()), row >= 0);
    }
}

}  // namespace

TEST(KSOutlineItemModelTest, RowsAreFoundTheSameInAndOutOfStepAndDuringAChangesSignals)
{
    Source source;
    source.rows.assign(source.make(3000));
    KSOutlineItemModel table(&source);
    QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::Fatal);
    table.reload();
    ASSERT_TRUE(table.isInStepWithSource());

    // In step, followed change by change: the table enters no row in an index of its own.
    const quint64 before = table.visitedRows();
    source.rows.replace(10, 5, source.make(2000));
    source.rows.replace(4000, 20, {});
    ASSERT_TRUE(table.sync());
    expectAnswersFollowTheTable(table, source);
    EXPECT_TRUE(table.isInStepWithSource());
    EXPECT_LT(table.visitedRows() - before, 100u);

    // Out of step, before a sync: the table's own rows, not the source's.
    source.rows.replace(0, 100, source.make(7));
    EXPECT_FALSE(table.isInStepWithSource());
    expectAnswersFollowTheTable(table, source);

    // During the signals of a sync, each answer is the table's rows of that moment; a selection
    // over rows that go keeps the rows that stay.
    QItemSelectionModel selection(&table);
    const QString kept = KSOutlineItemModel::idForIndex(table.index(150));
    selection.select(QItemSelection(table.index(50), table.index(150)), QItemSelectionModel::Select);
    int checks = 0;
    const auto check = [&] {
        expectAnswersFollowTheTable(table, source);
        ++checks;
    };
    for (const auto signal : {&QAbstractItemModel::rowsAboutToBeRemoved, &QAbstractItemModel::rowsRemoved,
                              &QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsInserted})
        QObject::connect(&table, signal, &table, check);
    source.rows.replace(2000, 30, source.make(3));
    ASSERT_TRUE(table.sync());
    EXPECT_EQ(checks, 8);
    EXPECT_TRUE(table.isInStepWithSource());
    ASSERT_EQ(selection.selectedRows().size(), 51);
    EXPECT_EQ(KSOutlineItemModel::idForIndex(selection.selectedRows().last()), kept);

    // Nearly every row goes, and comes back: the answers stay right in and out of step.
    source.rows.replace(5, source.rows.size() - 10, {});
    ASSERT_TRUE(table.sync());
    EXPECT_EQ(checks, 10);
    source.rows.replace(3, 0, source.make(2500));
    ASSERT_TRUE(table.sync());
    QObject::disconnect(&table, nullptr, &table, nullptr);
    expectAnswersFollowTheTable(table, source);

    // A source that gives its rows whole is never in step.
    source.offersList = false;
    source.rows.replace(0, 1, {});
    ASSERT_TRUE(table.sync());
    EXPECT_FALSE(table.isInStepWithSource());
    expectAnswersFollowTheTable(table, source);
    source.offersList = true;
    EXPECT_FALSE(table.sync());  // the same rows
    EXPECT_TRUE(table.isInStepWithSource());
    expectAnswersFollowTheTable(table, source);
    table.reload();
    EXPECT_TRUE(table.isInStepWithSource());
    expectAnswersFollowTheTable(table, source);
}
