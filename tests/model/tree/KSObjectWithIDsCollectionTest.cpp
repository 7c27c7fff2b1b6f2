/*
 * Pins down how a list of tree items that can also be looked up by ID behaves when it changes. Two
 * views of the members are checked: the order seen by iterating, and the member that objectByID
 * finds. Adding, removing and replacing reach the delegate as a will call and a did call with the
 * same type number, while sorting, moving and re-keying stay silent. The fixture attaches its
 * recorder only once the collection is filled, so calls start with the change under test; the
 * tests on moves and shared IDs build collections of their own.
 */
#include "model/tree/KSObjectWithIDsCollection.h"

#include "TestTreeItems.h"
#include "foundation/core/KSTypes.h"

#include <gtest/gtest.h>

namespace {

// Records each delegate call as "will N" / "did N".
class RecordingDelegate : public KSObjectWithIDsCollectionDelegate
{
public:
    QStringList calls;
    // When set, will calls leave no line, so the recorder stands in for a delegate that handles
    // only the did call.
    bool onlyDid = false;
    void collectionWillChange(KSObjectWithIDsCollection *, int type) override
    {
        if (!onlyDid)
            calls << u"will %1"_s.arg(type);
    }
    void collectionDidChange(KSObjectWithIDsCollection *, int type) override
    {
        calls << u"did %1"_s.arg(type);
    }
};

// Reads the members by iterating, not through the ID lookup, so order and repeated entries show up
// in the result.
QStringList collectionIDs(const KSObjectWithIDsCollection &collection)
{
    QStringList ids;
    for (const KSTreeItemPtr &item : collection)
        ids << item->ID();
    return ids;
}

struct CollectionFixture : ::testing::Test
{
    // Declared ahead of the collection because its initialiser uses them, and members are built in
    // declaration order.
    KSTreeItemPtr a = makeItem(u"A"_s), b = makeItem(u"B"_s), c = makeItem(u"C"_s);
    KSObjectWithIDsCollection collection{KSObjectWithIDsCollection::ItemList{a, b, c}};
    RecordingDelegate delegate;
    void SetUp() override { collection.setDelegate(&delegate); }
};

} // namespace

TEST_F(CollectionFixture, EachChangeIsBracketedByItsModificationType)
{
    const KSTreeItemPtr d = makeItem(u"D"_s), e = makeItem(u"E"_s);
    // The lambdas capture by reference and run only in the loop below, each on a collection
    // freshly reset to A, B, C. Adding a list sends one pair per item, whereas removing a list
    // sends a single pair.
    const struct {
        const char *name;
        std::function<void()> change;
        QStringList calls;
        QStringList ids;
    } cases[] = {
        {"add", [&] { collection.addObject(d); }, {u"will 1"_s, u"did 1"_s}, {u"A"_s, u"B"_s, u"C"_s, u"D"_s}},
        {"insert", [&] { collection.insertObjectAtIndex(d, 1); }, {u"will 1"_s, u"did 1"_s}, {u"A"_s, u"D"_s, u"B"_s, u"C"_s}},
        {"add list", [&] { collection.addObjectsFromArray({d, e}); },
         {u"will 1"_s, u"did 1"_s, u"will 1"_s, u"did 1"_s}, {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s}},
        {"remove", [&] { collection.removeObject(*b); }, {u"will 2"_s, u"did 2"_s}, {u"A"_s, u"C"_s}},
        {"remove at", [&] { collection.removeObjectAtIndex(0); }, {u"will 2"_s, u"did 2"_s}, {u"B"_s, u"C"_s}},
        {"remove by ID", [&] { collection.removeWithID(u"C"_s); }, {u"will 2"_s, u"did 2"_s}, {u"A"_s, u"B"_s}},
        {"remove unknown ID", [&] { collection.removeWithID(u"X"_s); }, {}, {u"A"_s, u"B"_s, u"C"_s}},
        // Copies remove the members that carry their IDs, inside one pair.
        {"remove list", [&] { collection.removeObjectsArray({a->copy(), c->copy()}); }, {u"will 4"_s, u"did 4"_s}, {u"B"_s}},
        {"remove all", [&] { collection.removeAllObjects(); }, {u"will 6"_s, u"did 6"_s}, {}},
        {"replace", [&] { collection.setItemsArrayStorage({e}); },
         {u"will 6"_s, u"did 6"_s, u"will 3"_s, u"did 3"_s}, {u"E"_s}},
        {"replace with nothing", [&] { collection.setItemsArrayStorage({}); },
         {u"will 6"_s, u"did 6"_s, u"will 3"_s, u"did 3"_s}, {}},
        {"sort", [&] { collection.sortUsingComparator([](auto &x, auto &y) { return x->ID() > y->ID(); }); },
         {}, {u"C"_s, u"B"_s, u"A"_s}},
        {"move", [&] { collection.moveObject(0, 3); }, {}, {u"B"_s, u"C"_s, u"A"_s}},
        {"re-key", [&] { collection.changeItemID(KSItemID(u"A"_s), KSItemID(u"Z"_s)); }, {}, {u"A"_s, u"B"_s, u"C"_s}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Detached during the reset, because replacing a filled list itself sends will 6, did 6,
        // will 3, did 3. Those four lines would otherwise stand in front of the calls expected
        // from the case.
        collection.setDelegate(nullptr);
        // Putting the same three objects back works after the re-key case too, since that changes
        // the lookup key and leaves the item's own ID at A.
        collection.setItemsArrayStorage({a, b, c});
        collection.setDelegate(&delegate);
        delegate.calls.clear();
        testCase.change();
        EXPECT_EQ(delegate.calls, testCase.calls);
        EXPECT_EQ(collectionIDs(collection), testCase.ids);
    }
}

TEST_F(CollectionFixture, ReplacingAnEmptyCollectionSendsOnlyTheReplacePair)
{
    KSObjectWithIDsCollection empty;
    empty.setDelegate(&delegate);
    // With no members to drop, the type 6 pair that replacing a filled list sends first is absent.
    // The fixture's own collection shares this delegate but is not changed here, so both recorded
    // lines come from this one.
    empty.setItemsArrayStorage({a});
    EXPECT_EQ(delegate.calls, (QStringList{u"will 3"_s, u"did 3"_s}));
}

TEST_F(CollectionFixture, ADelegateWithOnlyTheDidCallGetsOnlyThoseCalls)
{
    delegate.onlyDid = true;
    collection.addObject(makeItem(u"D"_s));
    collection.removeWithID(u"A"_s);
    EXPECT_EQ(delegate.calls, (QStringList{u"did 1"_s, u"did 2"_s}));
}

TEST_F(CollectionFixture, LooksUpByID)
{
    EXPECT_EQ(collection.objectByID(QString()), nullptr);
    EXPECT_EQ(collection.objectByID(u"B"_s), b);
    EXPECT_EQ(KSObjectWithIDsCollection().lastObject(), nullptr);
    EXPECT_EQ(collection.lastObject(), c);
    // Membership goes by ID: a copy of a member counts.
    EXPECT_TRUE(collection.containsObject(*b->copy()));
    EXPECT_FALSE(collection.containsObject(*makeItem(u"X"_s)));
    EXPECT_EQ(collection.indexOfObject(*c->copy()), 2);
    EXPECT_EQ(collection.indexOfObject(*makeItem(u"X"_s)), KSNotFound);

    // Only the key in the lookup moves from A to Z. The item keeps its place at index 0 and its
    // own ID, so the caller has to set the item's ID separately.
    collection.changeItemID(KSItemID(u"A"_s), KSItemID(u"Z"_s));
    EXPECT_EQ(collection.objectByID(u"Z"_s), a);
    EXPECT_EQ(collection.objectByID(u"A"_s), nullptr);
    EXPECT_EQ(collection.objectAtIndex(0), a);
}

TEST_F(CollectionFixture, SnapshotsDoNotFollowLaterChanges)
{
    // The result must not share later changes: it still holds three items after the collection has
    // dropped to none.
    const auto snapshot = collection.toArray();
    collection.removeAllObjects();
    EXPECT_EQ(snapshot.size(), 3);
    EXPECT_EQ(collection.count(), 0);
}

// An emptied collection gives its storage back; filled again past the size that indexes it, with
// an ID of a member it held before, it finds the new members and none of the old.
TEST_F(CollectionFixture, AnEmptiedCollectionStartsAfresh)
{
    KSObjectWithIDsCollection::ItemList many;
    for (int i = 0; i < 20; ++i)
        many << makeItem(u"M%1"_s.arg(i));
    collection.addObjectsFromArray(many);
    collection.removeAllObjects();
    EXPECT_TRUE(collection.isEmpty());
    EXPECT_EQ(collection.objectByID(u"M3"_s), nullptr);
    collection.removeObject(*a);  // still bracketed, though nothing is there to remove
    // Only the last two lines matter here. Before them stand 40 lines from the 20 single additions
    // and two from removing all, so of 44 lines mid(42) leaves the pair of this removal.
    EXPECT_EQ(delegate.calls.mid(delegate.calls.size() - 2), (QStringList{u"will 2"_s, u"did 2"_s}));

    const KSTreeItemPtr again = makeItem(u"M3"_s);
    collection.addObject(again);
    // Leaves out the old M3, whose ID the new item has taken: M0 to M2 and M4 to M19 make 19, and
    // 20 with the new one. The lookup of M3 below compares pointers, so a leftover entry for the
    // old object would fail it.
    collection.addObjectsFromArray(many.mid(0, 3) + many.mid(4));
    EXPECT_EQ(collection.count(), 20);
    EXPECT_EQ(collection.objectByID(u"M3"_s), again);
    EXPECT_EQ(collection.objectByID(u"M19"_s), many.last());
    EXPECT_EQ(collection.objectByID(u"A"_s), nullptr);
}

TEST(KSObjectWithIDsCollection, MovesLikeTheListExtension)
{
    // The target counts positions before the item is taken out. Moving 1 to 3 lifts B out of
    // ABCDE, leaving ACDE, and puts it in front of D, giving ACBDE. Targets past the end append. A
    // source equal to the count, 5, answers true and changes nothing, while 7 is refused.
    const struct {
        qsizetype from, to;
        bool result;
        const char *order;
    } cases[] = {
        {1, 3, true, "ACBDE"}, {3, 1, true, "ADBCE"}, {7, 1, false, "ABCDE"},
        {4, 9, true, "ABCDE"}, {5, 9, true, "ABCDE"}, {0, 99, true, "BCDEA"},
    };
    for (const auto &testCase : cases) {
        KSObjectWithIDsCollection collection;
        for (QChar name : u"ABCDE"_s)
            collection.addObject(makeItem(name));
        EXPECT_EQ(collection.moveObject(testCase.from, testCase.to), testCase.result);
        EXPECT_EQ(collectionIDs(collection).join(QString()), QString::fromLatin1(testCase.order))
            << testCase.from << " -> " << testCase.to;
    }
}

// Two members that share an ID: whatever leaves, the one that stays is still found by its ID.
TEST(KSObjectWithIDsCollection, AMemberSharingAnIDStaysReachableAfterARemoval)
{
    const KSTreeItemPtr first = makeItem(u"A"_s), second = makeItem(u"A"_s), other = makeItem(u"B"_s);
    other->setIsExpanded(false); // not equal to the two A items

    KSObjectWithIDsCollection collection(KSObjectWithIDsCollection::ItemList{first, other});
    collection.addObject(second); // the index now holds second under "A"
    second->setIsExpanded(false); // so that first and second are not deeply equal
    // Removal goes by deep equality, so only second leaves. The lookup pointed at second until now
    // and has to fall back to first, which is still in the list.
    collection.removeObject(*second);
    EXPECT_EQ(collection.objectByID(u"A"_s), first);

    collection.addObject(second);
    // The reverse case: the member that was there earlier leaves, and the one added later must be
    // found.
    collection.removeObject(*first);
    EXPECT_EQ(collection.objectByID(u"A"_s), second);

    // Removing a stranger that carries the ID leaves the member in place and reachable.
    const KSTreeItemPtr stranger = makeItem(u"A"_s);
    // The stranger is open and second is closed, so they share an ID without being equal and
    // nothing is removed. The two members counted next are other and second.
    collection.removeObject(*stranger);
    EXPECT_EQ(collection.count(), 2);
    EXPECT_EQ(collection.objectByID(u"A"_s), second);
}

TEST(KSObjectWithIDsCollection, RemovingAnUnequalObjectWithAMembersIDLeavesTheMemberReachable)
{
    const KSTreeItemPtr member = makeItem(u"A"_s), stranger = makeItem(u"A"_s);
    stranger->setIsExpanded(false);
    KSObjectWithIDsCollection collection(KSObjectWithIDsCollection::ItemList{member, makeItem(u"B"_s)});
    // The matching ID is not enough to remove the member, and the failed removal must not drop its
    // lookup entry either.
    collection.removeObject(*stranger);
    EXPECT_EQ(collectionIDs(collection), (QStringList{u"A"_s, u"B"_s}));
    EXPECT_EQ(collection.objectByID(u"A"_s), member);

    // An equal copy removes the member.
    collection.removeObject(*member->copy());
    EXPECT_EQ(collectionIDs(collection), QStringList{u"B"_s});
    EXPECT_EQ(collection.objectByID(u"A"_s), nullptr);

    // One object listed twice leaves with both places.
    collection.addObject(member);
    collection.addObject(member);
    // One call takes out every entry equal to the argument, so the list goes from B, A, A to B.
    collection.removeObject(*member);
    EXPECT_EQ(collectionIDs(collection), QStringList{u"B"_s});
}

TEST(KSObjectWithIDsCollection, ReKeyingMovesTheNamedMemberWhenTwoShareAnID)
{
    const KSTreeItemPtr first = makeItem(u"A"_s), second = makeItem(u"A"_s);
    KSObjectWithIDsCollection collection(KSObjectWithIDsCollection::ItemList{first, second});
    // Two members sit under A, so the third argument says which of them moves to N. The call comes
    // before setID, while the item still carries the old ID. Afterwards A must lead to second, not
    // to nothing.
    collection.changeItemID(KSItemID(u"A"_s), KSItemID(u"N"_s), first.get());
    first->setID(u"N"_s);
    EXPECT_EQ(collection.objectByID(u"N"_s), first);
    EXPECT_EQ(collection.objectByID(u"A"_s), second);
}
