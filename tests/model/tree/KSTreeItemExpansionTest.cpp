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

// The root of a tree looks through the index of its IDs, any other item through its subtree; the
// item asked is never among those found, and an item without an ID, which the index does not
// hold, is found all the same.
TEST(KSTreeItemExpansion, AnItemBelowIsFoundThroughTheIndexOfIDsOrTheSubtree)
{
    const auto openWithChildren = [](const KSTreeItem &item) { return item.isExpanded() && item.totalChildCount() > 0; };
    struct Case
    {
        const char *name;
        QStringList open;  // the items left open; every other item is closed
        bool withoutID;    // E, open with a child, loses its ID
        QString found;     // the ID of the item found below the root, "-" for the item without one
        QString foundBelowA;
    };
    const Case cases[] = {
        {"everything closed", {}, false, {}, {}},
        {"the root and A open", {u"R"_s, u"A"_s}, false, u"A"_s, {}},
        {"a leaf open", {u"C"_s}, false, {}, {}},
        {"one open item deep down", {u"B"_s}, false, u"B"_s, u"B"_s},
        {"an open item without an ID", {}, true, u"-"_s, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const KSTreeItemPtr root = makeTree(u"R(A(B(C)) D(E(F)))"_s);
        for (const KSTreeItemPtr &item : root->allElementsArray())
            item->setIsExpanded(c.open.contains(item->ID()));
        const KSTreeItemPtr withoutID = root->itemByID(u"E"_s);
        const KSTreeItemPtr a = root->itemByID(u"A"_s);
        ASSERT_GT(root->treeSizeHint(), 0) << "the tree keeps an index of its IDs";
        if (c.withoutID) {
            withoutID->setID(QString());
            withoutID->setIsExpanded(true);
        }
        const KSTreeItemPtr found = root->anyItemBelow(openWithChildren);
        if (c.found.isEmpty())
            EXPECT_EQ(found, nullptr);
        else
            EXPECT_EQ(found, c.found == u"-"_s ? withoutID : root->itemByID(c.found));
        const KSTreeItemPtr belowA = a->anyItemBelow(openWithChildren);
        EXPECT_EQ(belowA, c.foundBelowA.isEmpty() ? nullptr : root->itemByID(c.foundBelowA));
    }
}
