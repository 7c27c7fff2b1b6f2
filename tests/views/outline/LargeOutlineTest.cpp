// An outline of a million rows in its view: a change of one row costs what it costs in a small
// outline. The work is counted, not timed: the rows that the model makes from the tree, compares
// or enters in its index, and that the table compares or enters, which a change that walked,
// compared or copied every row would show at once.

#include "controllers/ControllerFixture.h"

#include "views/outline/KSOutlineItemModel.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kGroups = 1000;
constexpr int kRowsPerGroup = 999;  // a million rows with the groups
// A change of a few rows makes them and re-enters the rows of the chunks it touches (a thousand
// at most each), in the model's list and the table's.
constexpr quint64 kMostVisitedByOneRow = 4000;

KSTreeItemPtr newItem(bool expanded)
{
    static int made = 0;
    const KSTreeItemPtr item = KSTreeItem::create<KSTreeItem>();
    item->setID(QString::number(++made));
    item->setIsGroup(true);
    item->setIsExpanded(expanded);
    return item;
}

struct MillionRows
{
    MillionRows()
    {
        const KSTreeItemPtr root = w.model().taskTree();
        root->beginLoading();
        for (int group = 0; group < kGroups; ++group) {
            const KSTreeItemPtr parent = newItem(true);
            root->addChild(parent);
            for (int row = 0; row < kRowsPerGroup; ++row)
                parent->addChild(newItem(false));
        }
        root->endLoading();
        w.model().dataUpdated();
        w.model().undoManager()->removeAllActions();
    }

    KSOutlineItemModel &table() const { return *qobject_cast<KSOutlineItemModel *>(w.view()->tableView()->model()); }
    // Rows the model and the table visited while the change ran.
    quint64 visitedBy(const std::function<void()> &change)
    {
        const quint64 before = w.model().visitedRows() + table().visitedRows();
        change();
        return w.model().visitedRows() + table().visitedRows() - before;
    }
    // The table shows the model's rows: as many, and the same around the row.
    void expectTableInStepAround(qsizetype row) const
    {
        ASSERT_EQ(table().rowCount(), w.model().totalItemsCount());
        for (qsizetype around = qMax<qsizetype>(0, row - 2); around < qMin(row + 3, w.model().totalItemsCount()); ++around)
            EXPECT_EQ(KSOutlineItemModel::idForIndex(table().index(int(around))), w.model().itemAtIndex(around)->ID());
    }

    ControllerWindow w{QString()};
};

}  // namespace

TEST(LargeOutlineTest, OneRowChangesInAMillionRowsVisitOnlyTheRowsTheyChange)
{
    MillionRows outline;
    KSOutlineViewModel &model = outline.w.model();
    ASSERT_EQ(model.totalItemsCount(), kGroups * (kRowsPerGroup + 1));
    const KSTreeItemPtr parent = model.taskTree()->totalChildAtIndex(kGroups / 2);
    const KSTreeItemPtr added = newItem(false);
    const qsizetype parentRow = model.indexOfItem(parent);

    EXPECT_LE(outline.visitedBy([&] { outline.w.command([&] { parent->addChildAtIndex(added, 10); }); }),
              kMostVisitedByOneRow);
    EXPECT_EQ(model.indexOfItem(added), parentRow + 11);
    outline.expectTableInStepAround(parentRow + 11);

    // Into the row above as its last child, and out again.
    outline.w.select({added->ID()});
    EXPECT_LE(outline.visitedBy([&] {
                  outline.w.command([&] { model.moveSelectedItems(KSOutlineMoveDirectionIncreaseIndent); });
              }),
              kMostVisitedByOneRow);
    EXPECT_EQ(added->level(), 3);
    EXPECT_LE(outline.visitedBy([&] { model.undo(); }), kMostVisitedByOneRow);
    EXPECT_EQ(added->level(), 2);
    outline.expectTableInStepAround(parentRow + 11);

    EXPECT_LE(outline.visitedBy([&] { outline.w.command([&] { added->deleteFromParent(); }); }),
              kMostVisitedByOneRow);
    EXPECT_EQ(model.indexOfItem(added), KSNotFound);
    EXPECT_LE(outline.visitedBy([&] { model.undo(); }), kMostVisitedByOneRow);
    EXPECT_EQ(model.indexOfItem(added), parentRow + 11);
    outline.expectTableInStepAround(parentRow + 11);

    // Closing a group takes out its rows; opening it again makes them anew, and nothing else.
    EXPECT_LE(outline.visitedBy([&] { outline.w.command([&] { parent->setIsExpanded(false); }); }),
              kMostVisitedByOneRow);
    EXPECT_EQ(model.totalItemsCount(), kGroups * (kRowsPerGroup + 1) - kRowsPerGroup);
    EXPECT_LE(outline.visitedBy([&] { model.undo(); }), kMostVisitedByOneRow + 2 * (kRowsPerGroup + 1));
    outline.expectTableInStepAround(parentRow + 11);
}
