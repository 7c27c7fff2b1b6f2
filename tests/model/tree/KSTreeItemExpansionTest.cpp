// Expanding and collapsing, the search filter and the rows a tree shows.
#include "model/tree/KSTreeItemWithTitle.h"

#include "RecordingNotifier.h"
#include "TestTreeItems.h"

#include <gtest/gtest.h>

namespace {

// A titled tree whose titles are the IDs in lower case.
std::shared_ptr<KSTreeItemWithTitle> titledTree(const QString &shape)
{
    auto root = makeTree<KSTreeItemWithTitle>(shape);
    for (const KSTreeItemPtr &item : root->allElementsArray())
        std::static_pointer_cast<KSTreeItemWithTitle>(item)->setTitle(item->ID().toLower());
    return root;
}

QStringList ids(const KSTreeItemList &items)
{
    QStringList names;
    for (const KSTreeItemPtr &item : items)
        names << item->ID();
    return names;
}

} // namespace

TEST(KSTreeItemExpansion, CollapsingAllLeavesTheRootOpenAndReportsTheChangedItemsOnce)
{
    const KSTreeItemPtr root = makeTree(u"R(A(B(C)) D)"_s);
    RecordingNotifier owner;
    root->setEventsNotifier(&owner);
    root->itemByID(u"C"_s)->setIsExpanded(false);
    owner.lines.clear();
    root->setModifiedDeep(false, true);

    EXPECT_TRUE(root->canCollapseAll());
    root->collapseAll();
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(owner.take(), (QStringList{u"will 3 R [A,B,D]"_s, u"did 3 R [A,B,D]"_s}))
        << "one report, from the item, about the items that changed";
    for (const QString &id : {u"A"_s, u"B"_s, u"D"_s})
        EXPECT_TRUE(root->itemByID(id)->modified()) << id.toStdString() << " is saved with its new state";
    EXPECT_FALSE(root->itemByID(u"C"_s)->modified());
    EXPECT_FALSE(root->canCollapseAll());

    EXPECT_TRUE(root->canExpandAll());
    root->expandAll();
    EXPECT_EQ(owner.take(), (QStringList{u"will 2 R [A,B,C,D]"_s, u"did 2 R [A,B,C,D]"_s}));
    root->expandAll();
    EXPECT_TRUE(owner.lines.isEmpty());
    EXPECT_FALSE(root->canExpandAll());
}

TEST(KSTreeItemExpansion, HidingGoesThroughTheSubtree)
{
    const KSTreeItemPtr root = makeTree(u"R(A(B C))"_s);
    const KSTreeItemPtr a = root->childWithId(u"A"_s), b = root->itemByID(u"B"_s);
    b->setIsHidden(true);
    // Unchanged value and deep false: the subtree keeps its own values.
    a->setIsHiddenDeep(false, false);
    EXPECT_TRUE(b->isHidden());
    a->setIsHidden(true);
    EXPECT_TRUE(root->itemByID(u"C"_s)->isHidden());
    a->setIsHidden(false);
    EXPECT_FALSE(b->isHidden());
    EXPECT_FALSE(root->hasHiddenItems());
}

TEST(KSTreeItemExpansion, TheSearchFilterShowsMatchesWithTheirAncestors)
{
    const auto root = titledTree(u"R(A(B(Needle) C) D)"_s);
    root->setFilteredString(u"NEEDLE"_s);
    EXPECT_EQ(ids(root->toArrayWithSearch(true)), (QStringList{u"A"_s, u"B"_s, u"Needle"_s}));
    EXPECT_TRUE(root->itemByID(u"C"_s)->isHidden());
    EXPECT_TRUE(root->itemByID(u"D"_s)->isHidden());

    root->setFilteredString(QString());
    EXPECT_FALSE(root->hasHiddenItems());
}

TEST(KSTreeItemExpansion, FlatteningListsTheShownRowsInOrder)
{
    const KSTreeItemPtr root = makeTree(u"R(A(B) C(D) E)"_s);
    root->itemByID(u"C"_s)->setIsExpanded(false);
    root->itemByID(u"E"_s)->setIsHidden(true);

    EXPECT_EQ(ids(root->toArray()), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    EXPECT_EQ(ids(root->toArrayWithMainObject(true)), (QStringList{u"R"_s, u"A"_s, u"B"_s, u"C"_s}));
    EXPECT_EQ(ids(root->toArrayWithSearch(true)), (QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s}))
        << "searching ignores collapsed parents";
    const auto notA = [](const KSTreeItem &item) { return item.ID() != u"A"_s && item.ID() != u"R"_s; };
    EXPECT_EQ(ids(root->toArrayWithMainObject(true, false, notA)), (QStringList{u"R"_s, u"C"_s}))
        << "a rejected row goes with its subtree, a root always passes";
    EXPECT_EQ(ids(root->toArrayWithSearch(false, {}, false)), (QStringList{u"A"_s, u"C"_s}));

    EXPECT_EQ(ids(root->allElementsArray()), (QStringList{u"R"_s, u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s}));
    EXPECT_EQ(ids(root->allElementsArrayWithRoot(false)).size(), 5);
    EXPECT_EQ(root->totalSubElementsCount(), 4); // A, B, C, D

    const KSTreeItemPtr small = makeTree(u"R(A(H) B)"_s);
    small->itemByID(u"H"_s)->setIsHidden(true);
    EXPECT_EQ(small->totalSubElementsCount(), 2);
}
