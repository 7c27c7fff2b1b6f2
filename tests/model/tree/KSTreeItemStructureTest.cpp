// Changing the shape of a tree and the reports that go with it.
#include "model/tree/KSTreeItem.h"
#include "model/tree/KSTreeItemWithTitle.h"

#include "RecordingNotifier.h"
#include "TestTreeItems.h"

#include <gtest/gtest.h>

namespace {

struct StructureFixture : ::testing::Test
{
    // R(A B(C) D), everything a group, reporting to the recorder; building reports nothing.
    KSTreeItemPtr root = makeTree(u"R(A B(C) D)"_s);
    RecordingNotifier owner;
    void SetUp() override
    {
        root->setModifiedDeep(false, true);
        root->setEventsNotifier(&owner);
    }
    KSTreeItemPtr item(const QString &id) const { return root->itemByID(id); }
};

} // namespace

TEST_F(StructureFixture, EachOperationReportsWillAndDidInOrder)
{
    const struct {
        const char *name;
        std::function<void()> change;
        QString shape;
        QStringList lines;
    } cases[] = {
        {"add", [&] { item(u"B"_s)->addChild(makeItem(u"X"_s)); }, u"R(A B(C X) D)"_s, {u"will 0 X"_s, u"did 0 X"_s}},
        {"delete", [&] { item(u"B"_s)->deleteChild(item(u"C"_s)); }, u"R(A B D)"_s, {u"will 1 C"_s, u"did 1 C"_s}},
        {"move", [&] { root->moveChildToIndex(u"A"_s, 3); }, u"R(B(C) D A)"_s, {u"will 4 R"_s, u"did 4 R"_s}},
        {"sort", [&] { root->sortChildren([](auto &x, auto &y) { return x->ID() > y->ID(); }); },
         u"R(D B(C) A)"_s, {u"will 4 R"_s, u"did 4 R"_s}},
        {"indent", [&] { item(u"D"_s)->moveDown(); }, u"R(A B(C D))"_s,
         {u"will 1 D"_s, u"did 1 D"_s, u"will 0 D"_s, u"did 0 D"_s}},
        {"indent into a collapsed group",
         [&] {
             item(u"B"_s)->setIsExpanded(false);
             owner.lines.clear();
             item(u"D"_s)->moveDown();
         },
         u"R(A B(C D))"_s, {u"will 2 B"_s, u"did 2 B"_s, u"will 1 D"_s, u"did 1 D"_s, u"will 0 D"_s, u"did 0 D"_s}},
        {"outdent", [&] { item(u"C"_s)->moveUp(); }, u"R(A B C D)"_s,
         {u"will 1 C"_s, u"did 1 C"_s, u"will 0 C"_s, u"did 0 C"_s}},
        {"apply level", [&] { item(u"C"_s)->applyLevel(1); }, u"R(A B C D)"_s,
         {u"will 6 C"_s, u"will 1 C"_s, u"did 1 C"_s, u"will 0 C"_s, u"did 0 C"_s, u"did 6 C"_s}},
        {"replace children", [&] { root->setChildItems({item(u"D"_s), item(u"A"_s)}); }, u"R(D A)"_s,
         {u"will 5 R"_s, u"did 5 R"_s}},
        {"add several", [&] { root->insertChildren({makeItem(u"Y"_s), makeItem(u"X"_s)}, {4, 0}); },
         u"R(X A B(C) D Y)"_s, {u"will 0 R [Y,X]"_s, u"did 0 R [Y,X]"_s}},
        {"delete several", [&] { root->deleteChildren({item(u"A"_s), item(u"D"_s)}); }, u"R(B(C))"_s,
         {u"will 1 R [A,D]"_s, u"did 1 R [A,D]"_s}},
        {"delete all", [&] { root->deleteAllChildren(); }, u"R"_s,
         {u"will 1 A"_s, u"did 1 A"_s, u"will 1 B"_s, u"did 1 B"_s, u"will 1 D"_s, u"did 1 D"_s}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        root = makeTree(u"R(A B(C) D)"_s);
        SetUp();
        testCase.change();
        EXPECT_EQ(shapeOf(root), testCase.shape);
        EXPECT_EQ(owner.take(), testCase.lines);
        EXPECT_TRUE(root->hasModifiedItems());
    }
}

TEST_F(StructureFixture, ANotifierThatTakesTheParentHearsWhichParentReported)
{
    RecordingNotifier withParent(true);
    root->setEventsNotifier(&withParent);
    item(u"B"_s)->addChild(makeItem(u"X"_s));
    EXPECT_EQ(withParent.lines, (QStringList{u"will 0 X in B"_s, u"did 0 X in B"_s}));
}

// The cycle check follows the receiver's ancestors, so it costs the depth of the tree rather than
// a search of the whole subtree being added; a subtree that merely holds an item with the
// receiver's ID is no cycle: it is taken, and the later holder of the ID gets a fresh one.
TEST_F(StructureFixture, ASubtreeHoldingTheReceiversIDIsTakenAndRepairedNotRefused)
{
    const KSTreeItemPtr subtree = makeItem(u"X"_s);
    subtree->setIsGroup(true);
    const KSTreeItemPtr copyOfB = makeItem(u"B"_s);
    subtree->addChild(copyOfB);
    EXPECT_TRUE(item(u"B"_s)->canAddChild(subtree));
    EXPECT_TRUE(item(u"B"_s)->addChild(subtree));
    EXPECT_EQ(item(u"B"_s)->childWithId(u"X"_s), subtree);
    EXPECT_NE(copyOfB->ID(), u"B"_s);
    EXPECT_EQ(root->itemByID(u"B"_s)->childWithId(u"X"_s), subtree);
}

TEST_F(StructureFixture, RefusedAdditionsLogAndReportNothing)
{
    LogRecorder log;
    const KSTreeItemPtr leaf = KSTreeItem::create();
    EXPECT_FALSE(leaf->addChild(makeItem(u"X"_s)));
    EXPECT_FALSE(item(u"B"_s)->addChild(item(u"C"_s)));
    EXPECT_FALSE(item(u"B"_s)->addChild(root));
    EXPECT_FALSE(item(u"B"_s)->addChild(item(u"B"_s)));
    EXPECT_FALSE(root->addChild(nullptr));
    EXPECT_EQ(log.lines(), (QStringList{u"WARNING::Try to add child into item instead of group"_s,
                                      u"WARNING::NewChild is already child of this item"_s,
                                      u"WARNING::NewChild is parent of self"_s, u"WARNING::NewChild is parent of self"_s}));
    EXPECT_TRUE(owner.lines.isEmpty());
    EXPECT_FALSE(root->canAddChild(item(u"A"_s)));
    EXPECT_TRUE(item(u"A"_s)->canAddChild(makeItem(u"X"_s)));

    // An item that is not marked as a group but has children takes more.
    item(u"B"_s)->setIsGroup(false);
    EXPECT_TRUE(item(u"B"_s)->addChild(makeItem(u"X"_s)));
}

TEST_F(StructureFixture, InsertionsPastTheEndAppendAndSelectionsInsertNextToTheRow)
{
    EXPECT_TRUE(root->addChildAtIndex(makeItem(u"X"_s), 100));
    EXPECT_EQ(shapeOf(root), u"R(A B(C) D X)"_s);

    EXPECT_TRUE(item(u"B"_s)->addItemCanAddToCollapsed(makeItem(u"Y"_s), false));
    EXPECT_EQ(shapeOf(root), u"R(A B(Y C) D X)"_s);
    item(u"B"_s)->setIsExpanded(false);
    EXPECT_TRUE(item(u"B"_s)->addItemCanAddToCollapsed(makeItem(u"Z"_s), false));
    EXPECT_EQ(shapeOf(root), u"R(A B(Y C) Z D X)"_s);
    EXPECT_TRUE(root->addItemAtIndexPath(makeItem(u"W"_s), KSIndexPath{0, 0}));
    EXPECT_EQ(shapeOf(item(u"A"_s)), u"A(W)"_s);
}

TEST_F(StructureFixture, AbsentItemsAreNeverTouched)
{
    item(u"B"_s)->setIsExpanded(false);
    owner.lines.clear();
    EXPECT_TRUE(item(u"B"_s)->addItemCanAddToCollapsed(nullptr, false));
    EXPECT_TRUE(root->addItem(nullptr));

    // Moving to no target leaves the item detached, as a refusing target does.
    const KSTreeItemPtr d = item(u"D"_s);
    KSTreeItem::moveItemToItem(d, nullptr);
    KSTreeItem::moveItemToItem(nullptr, root);
    EXPECT_EQ(d->parent(), nullptr);
    EXPECT_EQ(shapeOf(root), u"R(A B(C))"_s);
    EXPECT_EQ(owner.take(), (QStringList{u"will 1 D"_s, u"did 1 D"_s}));
}

TEST_F(StructureFixture, DeletingABatchDetachesTheMembersFoundByID)
{
    LogRecorder log;
    const KSTreeItemPtr a = item(u"A"_s);
    // A copy of A and an ID that is not a child here.
    root->deleteChildren({a->copy(), item(u"C"_s), makeItem(u"Q"_s)});
    EXPECT_EQ(shapeOf(root), u"R(B(C) D)"_s);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(a->eventsNotifier(), nullptr);
    EXPECT_EQ(item(u"C"_s)->parent(), item(u"B"_s));
    EXPECT_EQ(owner.take(), (QStringList{u"will 1 R [A]"_s, u"did 1 R [A]"_s}));
    EXPECT_TRUE(log.lines().isEmpty()) << "no log line for a batch";

    root->deleteChildren({makeItem(u"Q"_s)});
    EXPECT_TRUE(owner.lines.isEmpty());

    root->deleteChildrenByIDs({u"D"_s, u"C"_s});
    EXPECT_EQ(shapeOf(root), u"R(B(C))"_s);
}

TEST_F(StructureFixture, DeletingRowsOfSeveralParentsDeletesOneBatchPerParent)
{
    root->deleteChildrenOfParents({item(u"C"_s), item(u"A"_s), makeItem(u"X"_s), item(u"D"_s)}, true);
    EXPECT_EQ(shapeOf(root), u"R(B)"_s);
    QStringList lines = owner.take();
    lines.sort(); // the parents' order is not fixed
    EXPECT_EQ(lines, (QStringList{u"did 1 B [C]"_s, u"did 1 R [A,D]"_s, u"will 1 B [C]"_s, u"will 1 R [A,D]"_s}));
}

TEST_F(StructureFixture, DeletingOneChildLogsItAndDetachesIt)
{
    LogRecorder log;
    // A stranger that only shares a child's ID deletes nothing; a copy deletes the member.
    const KSTreeItemPtr stranger = makeTree(u"D(X)"_s);
    EXPECT_FALSE(root->deleteChild(stranger));
    const KSTreeItemPtr d = item(u"D"_s);
    EXPECT_TRUE(root->deleteChild(d->copy()));
    EXPECT_EQ(d->parent(), nullptr);
    log.clear();

    EXPECT_FALSE(root->deleteChild(item(u"C"_s)));
    EXPECT_TRUE(root->deleteItemWithID(u"C"_s));
    EXPECT_FALSE(root->deleteItemWithID(u"R"_s));
    EXPECT_TRUE(root->deleteChildAtIndex(0));
    EXPECT_EQ(log.lines(), (QStringList{u"TREEITEM::Deleted from model Group \"C\""_s,
                                      u"TREEITEM::Deleted from model Group \"A\""_s}));
    EXPECT_EQ(shapeOf(root), u"R(B)"_s);
    EXPECT_FALSE(root->deleteChildAtIndex(5));

    // A row is named by its ID: what the user wrote stays out of the log.
    const auto row = KSTreeItemWithTitle::itemWithTitle(u"Call the bank about the loan"_s);
    root->addChild(row);
    log.clear();
    EXPECT_TRUE(root->deleteChild(row));
    EXPECT_EQ(log.lines(), QStringList{u"TREEITEM::Deleted from model Item \"%1\""_s.arg(row->ID())});
}

TEST_F(StructureFixture, DeletingUnwantedRowsExaminesTheRowAfterThem)
{
    const KSTreeItemPtr tree = makeTree(u"R(A B C D(E F))"_s);
    tree->deleteAllNotSatisfyingItems([](const KSTreeItemPtr &item) {
        return !QStringList{u"A"_s, u"B"_s, u"C"_s, u"F"_s}.contains(item->ID());
    });
    EXPECT_EQ(shapeOf(tree), u"R(D(E))"_s);
}

TEST_F(StructureFixture, IndentAndOutdentStopAtTheEdges)
{
    item(u"A"_s)->moveDown(); // a first child
    item(u"A"_s)->moveUp();   // a child of the root
    EXPECT_EQ(shapeOf(root), u"R(A B(C) D)"_s);
    EXPECT_TRUE(owner.lines.isEmpty());

    // Outdenting keeps the later siblings with the former parent.
    const KSTreeItemPtr tree = makeTree(u"R(P(X Y Z))"_s);
    tree->itemByID(u"Y"_s)->moveUp();
    EXPECT_EQ(shapeOf(tree), u"R(P(X Z) Y)"_s);

    EXPECT_EQ(item(u"D"_s)->maxLevel(), 3); // under B, then under C
    item(u"D"_s)->applyLevel(9);
    EXPECT_EQ(shapeOf(root), u"R(A B(C(D)))"_s);
    root->setModified(false);
    owner.lines.clear();
    item(u"D"_s)->applyLevel(3);
    EXPECT_EQ(owner.lines, (QStringList{u"will 6 D"_s, u"did 6 D"_s}));
    EXPECT_TRUE(root->modified());
}

// An outline model indents by its own display test, which may reject siblings the items show.
TEST_F(StructureFixture, IndentingByACallersDisplayTestPassesTheSiblingsItRejects)
{
    const KSTreeItemPtr tree = makeTree(u"R(P(X) Q(Z(W)) Y)"_s);
    const KSTreeItem::ShouldDisplay notQ = [](const KSTreeItem &item) { return item.ID() != u"Q"_s; };
    const KSTreeItemPtr y = tree->itemByID(u"Y"_s);
    EXPECT_EQ(y->previousItemForDisplay(notQ), tree->itemByID(u"P"_s));
    EXPECT_EQ(y->maxLevel(), 4);     // under Q, Z and W
    EXPECT_EQ(y->maxLevel(notQ), 3); // under P and X
    EXPECT_EQ(tree->lastItemForDisplay(notQ), y);
    y->moveDown(notQ);
    EXPECT_EQ(shapeOf(tree), u"R(P(X Y) Q(Z(W)))"_s);
}

// With a filter on, displayed and raw positions differ; moves land where the rows are shown.
TEST_F(StructureFixture, MovesLandByRawPositionWhileRowsAreHidden)
{
    const KSTreeItemPtr tree = makeTree(u"R(H1 A H2 B C)"_s);
    tree->itemByID(u"H1"_s)->setIsHidden(true);
    tree->itemByID(u"H2"_s)->setIsHidden(true);
    // Displayed: A B C. Move C in front of B.
    EXPECT_TRUE(tree->moveItemsAtPathsToPath({KSIndexPath{2}}, KSIndexPath{1}));
    EXPECT_EQ(shapeOf(tree), u"R(H1 A H2 C B)"_s);
    // Past the displayed end: appended at the raw end.
    EXPECT_TRUE(tree->moveItemsAtPathsToPath({KSIndexPath{0}}, KSIndexPath{3}));
    EXPECT_EQ(shapeOf(tree), u"R(H1 H2 C B A)"_s);

    // Indenting makes the row the last child of its new parent, after its hidden children.
    const KSTreeItemPtr nested = makeTree(u"R(P(X H) Y)"_s);
    nested->itemByID(u"H"_s)->setIsHidden(true);
    nested->itemByID(u"Y"_s)->moveDown();
    EXPECT_EQ(shapeOf(nested), u"R(P(X H Y))"_s);
}

TEST_F(StructureFixture, MovingPathsSkipsNestedPathsAndKeepsTheirOrder)
{
    EXPECT_EQ(KSTreeItem::filterAndSortPaths({KSIndexPath{1, 0}, KSIndexPath{2}, KSIndexPath{1}, KSIndexPath{2}}),
              (QList<KSIndexPath>{KSIndexPath{1}, KSIndexPath{2}}));
    // Paths under a path that is itself under another go too, whatever the given order.
    EXPECT_EQ(KSTreeItem::filterAndSortPaths({KSIndexPath{1, 0, 2}, KSIndexPath{0, 5}, KSIndexPath{10}, KSIndexPath{1},
                                              KSIndexPath{1, 0}, KSIndexPath{2, 3}, KSIndexPath{0}, KSIndexPath{1, 1}}),
              (QList<KSIndexPath>{KSIndexPath{0}, KSIndexPath{1}, KSIndexPath{2, 3}, KSIndexPath{10}}));
    EXPECT_TRUE(root->moveItemsAtPathsToPath({KSIndexPath{1}, KSIndexPath{1, 0}, KSIndexPath{2}}, KSIndexPath{0}));
    EXPECT_EQ(shapeOf(root), u"R(B(C) D A)"_s);
    EXPECT_EQ(owner.take(), (QStringList{u"will 1 B"_s, u"did 1 B"_s, u"will 0 B"_s, u"did 0 B"_s, u"will 1 D"_s,
                                         u"did 1 D"_s, u"will 0 D"_s, u"did 0 D"_s}));

    // A row cannot move under itself: it goes back and the move answers false.
    EXPECT_FALSE(root->moveItemsAtPathsToPath({KSIndexPath{0}}, KSIndexPath{0, 0}));
    EXPECT_EQ(shapeOf(root), u"R(B(C) D A)"_s);
    EXPECT_FALSE(root->moveItemsAtPathsToPath({}, KSIndexPath{0}));
    EXPECT_FALSE(root->moveItemsAtPathsToPath({KSIndexPath{7}}, KSIndexPath{0}));
}

TEST_F(StructureFixture, MovingRowsStillRepairsADuplicateIDTheTreeAlreadyHad)
{
    // D's child carries the ID of B's child C.
    const KSTreeItemPtr c = item(u"C"_s), x = makeItem(u"X"_s);
    item(u"D"_s)->addChild(x);
    x->setID(u"C"_s);
    EXPECT_TRUE(root->moveItemsAtPathsToPath({KSIndexPath{0}, KSIndexPath{2}}, KSIndexPath{1, 1}));
    EXPECT_EQ(c->ID(), u"C"_s);
    EXPECT_EQ(x->ID().size(), 36) << "the later holder in the destination gets a fresh ID";
    EXPECT_EQ(shapeOf(root), u"R(B(C A D(%1)))"_s.arg(x->ID()));
}

TEST_F(StructureFixture, ReplacingTheChildListDetachesOnlyTheChildrenNobodyTook)
{
    root->indexTreeIDs();  // as the editor's lookups by ID have it
    const KSTreeItemPtr a = item(u"A"_s), b = item(u"B"_s), c = item(u"C"_s), d = item(u"D"_s);
    // C moves from B to A first; then the root loses B while B still lists C (as a merge
    // rebuilds the lists, one at a time), and B its children last.
    a->setChildItems({c});
    root->setChildItems({a});
    b->setChildItems({});
    EXPECT_EQ(shapeOf(root), u"R(A(C))"_s);
    EXPECT_EQ(root->itemByID(u"C"_s), c) << "the tree's index keeps C, which B's leaving did not take along";
    EXPECT_EQ(root->itemByID(u"B"_s), nullptr);
    EXPECT_EQ(c->parent(), a);
    EXPECT_EQ(c->eventsNotifier().get(), a.get());
    EXPECT_EQ(d->parent(), nullptr);
    EXPECT_EQ(d->eventsNotifier(), nullptr);
}

TEST_F(StructureFixture, ReplacingTheChildListWithTheSameObjectsChangesNothing)
{
    root->setChildItems(root->childItems());
    EXPECT_TRUE(owner.lines.isEmpty());
    EXPECT_FALSE(root->moveChildToIndex(u"C"_s, 0)) << "not a direct child";
    EXPECT_TRUE(root->moveChildToIndex(u"B"_s, 1));
    EXPECT_TRUE(owner.lines.isEmpty());
}

TEST_F(StructureFixture, ReducesASelectionToItsTopmostRows)
{
    const KSTreeItemList selection{item(u"C"_s), item(u"B"_s), item(u"D"_s)};
    EXPECT_EQ(KSTreeItem::parentItemsFromItems(selection), (KSTreeItemList{item(u"B"_s), item(u"D"_s)}));
    EXPECT_EQ(KSTreeItem::parentItemsFromItems({item(u"C"_s), root}), KSTreeItemList{root});
    EXPECT_TRUE(root->isItemParentOfItem(item(u"C"_s).get()));
    EXPECT_FALSE(item(u"C"_s)->isItemParentOfItem(item(u"C"_s).get()));
}

// ---- reports travelling up ---------------------------------------------------------------------

TEST(KSTreeItemEvents, AChangeThreeLevelsDownReachesTheOwnerOnce)
{
    const auto root = makeTree<NoteItem>(u"R(A(B(C)))"_s);
    RecordingNotifier owner;
    root->setEventsNotifier(&owner);
    root->setModifiedDeep(false, true);
    root->beginObservation();
    const auto c = std::static_pointer_cast<NoteItem>(root->itemByID(u"C"_s));

    c->setNote(u"x"_s);
    c->addChild(makeItem(u"X"_s));
    c->setID(u"C2"_s);
    EXPECT_EQ(owner.lines, (QStringList{u"property will C.note nil"_s, u"property did C.note nil -> x"_s,
                                        u"will 0 X"_s, u"did 0 X"_s, u"id will C -> C2"_s, u"id did C -> C2"_s}));
    EXPECT_TRUE(c->modified());
    EXPECT_FALSE(root->modified()) << "only the reporting items are marked";

    // The same value again reports nothing and marks nothing.
    c->setModified(false);
    owner.lines.clear();
    c->setNote(u"x"_s);
    EXPECT_TRUE(owner.lines.isEmpty());
    EXPECT_FALSE(c->modified());
}

TEST(KSTreeItemEvents, NothingIsReportedWhileLoadingOrWithNotificationsOff)
{
    const auto root = makeTree<NoteItem>(u"R(A(B))"_s);
    RecordingNotifier owner;
    root->setEventsNotifier(&owner);
    root->setModifiedDeep(false, true);
    root->beginObservation();
    const auto b = std::static_pointer_cast<NoteItem>(root->itemByID(u"B"_s));

    root->beginLoading();
    b->setNote(u"x"_s);
    b->addChild(makeItem(u"X"_s));
    root->itemByID(u"A"_s)->setIsExpanded(false);
    root->endLoading();
    EXPECT_TRUE(owner.lines.isEmpty());
    EXPECT_FALSE(root->hasModifiedItems());

    root->setSendChangesNotifications(false);
    b->setNote(u"y"_s);
    b->addChild(makeItem(u"Y"_s));
    EXPECT_TRUE(owner.lines.isEmpty());
}

TEST(KSTreeItemEvents, ExpansionIsReportedAsEventsNotAsAProperty)
{
    const KSTreeItemPtr root = makeTree(u"R(A)"_s);
    RecordingNotifier owner;
    root->setEventsNotifier(&owner);
    root->beginObservation();
    const KSTreeItemPtr a = root->childWithId(u"A"_s);
    a->setIsExpanded(false);
    a->setIsExpanded(false);
    a->setIsExpanded(true);
    EXPECT_EQ(owner.lines, (QStringList{u"will 3 A"_s, u"did 3 A"_s, u"will 2 A"_s, u"did 2 A"_s}));
}

TEST(KSTreeItemEvents, ABatchDeliversQueuedChangesBottomUp)
{
    const auto root = makeTree<NoteItem>(u"R(A(B))"_s);
    RecordingNotifier owner;
    root->setEventsNotifier(&owner);
    root->beginObservation();
    const auto note = [&](const QString &id) { return std::static_pointer_cast<NoteItem>(root->itemByID(id)); };

    root->beginMultipleChanges();
    note(u"B"_s)->setNote(u"b"_s);
    note(u"A"_s)->setNote(u"a"_s);
    note(u"B"_s)->setNote(u"b2"_s);
    root->childWithId(u"A"_s)->addChild(makeItem(u"X"_s)); // structure is never held back
    EXPECT_EQ(owner.take(), (QStringList{u"property will B.note nil"_s, u"property will A.note nil"_s,
                                         u"property will B.note b"_s, u"will 0 X"_s, u"did 0 X"_s}));
    root->endMultipleChanges();
    EXPECT_EQ(owner.take(), (QStringList{u"properties A [B.note=b,B.note=b2]"_s, u"properties R [A.note=a]"_s}));
}

TEST(KSTreeItemEvents, AHeldTreeReportsToItsHolder)
{
    const auto holder = makeItem<NoteItem>(u"Doc"_s);
    RecordingNotifier owner;
    holder->setEventsNotifier(&owner);
    holder->beginObservation();
    holder->setHeld(makeTree(u"H(I)"_s));
    holder->setModified(false);
    EXPECT_EQ(owner.take(), (QStringList{u"tree property will Doc.held nil"_s, u"tree property did Doc.held nil -> H"_s}));

    holder->held()->itemByID(u"I"_s)->addChild(makeItem(u"X"_s));
    EXPECT_EQ(owner.take(), (QStringList{u"will 0 X"_s, u"did 0 X"_s}));
    EXPECT_TRUE(holder->modified()) << "the holder owns the held tree";
}
