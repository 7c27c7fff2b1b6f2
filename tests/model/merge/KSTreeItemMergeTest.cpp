/*
 * Checks a three-way merge of item trees: mergeItemVersion compares a base with two trees that
 * grew from it and writes the outcome into the local one. Trees are built from shape strings such
 * as R(A(X Y) B), changed on each side, merged, and compared again through shapeOf, the notes and
 * the parent links. Where both sides changed one value, an option picks the winner. After the
 * fixed cases, a seeded random test works out which rows must survive, and the last tests cover a
 * class with a merge step of its own and the separate functions that work on direct children.
 */
#include "model/merge/KSTreeItemMerge.h"

#include "RecordingNotifier.h"
#include "TestTreeItems.h"

#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

using namespace KSTreeItemMerge;

namespace {

// Null both when the ID is not in the tree and when the item is of another class. Callers that set
// a note use the result unchecked, so they must pass an ID that exists.
std::shared_ptr<NoteItem> noteItem(const KSTreeItemPtr &tree, const QString &id)
{
    return std::dynamic_pointer_cast<NoteItem>(tree->itemByID(id));
}

QString noteOf(const KSTreeItemPtr &tree, const QString &id)
{
    const auto item = noteItem(tree, id);
    return item ? item->note() : u"<missing>"_s;
}

std::shared_ptr<NoteItem> copyOf(const KSTreeItemPtr &tree)
{
    return std::static_pointer_cast<NoteItem>(tree->copy());
}

// Every item in pre-order, the root included.
KSTreeItemList allItems(const KSTreeItemPtr &root)
{
    KSTreeItemList items{root};
    // The list grows while it is walked, so the loop uses an index; the append could leave
    // iterators dangling. Children join at the end: R(A(X) B) is listed as R, A, B, X.
    for (qsizetype i = 0; i < items.size(); ++i)
        items += items.at(i)->childItems();
    return items;
}

QStringList idsOf(const KSTreeItemPtr &root)
{
    QStringList ids;
    for (const KSTreeItemPtr &item : allItems(root))
        ids << item->ID();
    return ids;
}

// Every child names its parent.
bool linksAreSound(const KSTreeItemPtr &root)
{
    for (const KSTreeItemPtr &item : allItems(root)) {
        for (const KSTreeItemPtr &child : item->fastEnumerator()) {
            if (child->parent() != item)
                return false;
        }
    }
    return true;
}

// Base: A "Milk", B "Eggs". Local: A "Milk 2", C "Tea" added after B. Other: A "Oat milk",
// B "Eggs 6", D "Jam" put first.
struct WorkedExample
{
    std::shared_ptr<NoteItem> base = makeTree<NoteItem>(u"R(A B)"_s);
    std::shared_ptr<NoteItem> local;
    std::shared_ptr<NoteItem> other;

    WorkedExample()
    {
        noteItem(base, u"A"_s)->setNote(u"Milk"_s);
        noteItem(base, u"B"_s)->setNote(u"Eggs"_s);
        // Copied only after the base has its notes, so that both sides start from Milk and Eggs
        // and each later difference counts as a change by one side.
        local = copyOf(base);
        other = copyOf(base);
        noteItem(local, u"A"_s)->setNote(u"Milk 2"_s);
        auto tea = makeItem<NoteItem>(u"C"_s);
        tea->setNote(u"Tea"_s);
        local->addChild(tea);
        noteItem(other, u"A"_s)->setNote(u"Oat milk"_s);
        noteItem(other, u"B"_s)->setNote(u"Eggs 6"_s);
        auto jam = makeItem<NoteItem>(u"D"_s);
        jam->setNote(u"Jam"_s);
        other->addChildAtIndex(jam, 0);
    }
};

}  // namespace

TEST(KSTreeItemMergeTest, WorkedExampleUnderEachOption)
{
    // Only A was changed on both sides, to Milk 2 and to Oat milk, so it alone depends on the
    // option. B was changed on one side, so Eggs 6 is expected in all three cases.
    const struct
    {
        int option;
        const char *a;
    } cases[] = {{KSMergeOptionKeepLocal, "Milk 2"}, {KSMergeOptionTakeVersion, "Oat milk"}, {KSMergeOptionRestoreBase, "Milk"}};
    for (const auto &c : cases) {
        WorkedExample example;
        EXPECT_TRUE(mergeItemVersion(*example.local, *example.other, example.base.get(), c.option));
        EXPECT_EQ(shapeOf(example.local), u"R(D A B C)"_s) << c.option;
        EXPECT_EQ(noteOf(example.local, u"A"_s), QLatin1String(c.a)) << c.option;
        EXPECT_EQ(noteOf(example.local, u"B"_s), u"Eggs 6"_s);
        EXPECT_EQ(noteOf(example.local, u"C"_s), u"Tea"_s);
        EXPECT_EQ(noteOf(example.local, u"D"_s), u"Jam"_s);
        EXPECT_NE(example.local->itemByID(u"D"_s), example.other->itemByID(u"D"_s));  // a copy
        EXPECT_TRUE(linksAreSound(example.local));
    }
}

TEST(KSTreeItemMergeTest, TheMergeIsSilentAndMarksNothingModified)
{
    WorkedExample example;
    RecordingNotifier notifier;
    example.local->setEventsNotifier(&notifier);
    example.local->beginObservation();
    // Clears the marks left from building the example, so that a mark found after the merge can
    // only come from the merge.
    example.local->setModifiedDeep(false, true);
    mergeItemVersion(*example.local, *example.other, example.base.get());
    EXPECT_EQ(notifier.take(), QStringList());
    EXPECT_FALSE(example.local->hasModifiedItems());
    EXPECT_EQ(example.local->loadingCounter(), 0);
    EXPECT_EQ(example.local->itemByID(u"D"_s)->loadingCounter(), 0);

    noteItem(example.local, u"D"_s)->setNote(u"after"_s);  // and reports flow again afterwards
    EXPECT_FALSE(notifier.take().isEmpty());
}

TEST(KSTreeItemMergeTest, OneSidedChangesAreTakenWhole)
{
    WorkedExample example;
    // Merged in a copy so that example.local stays untouched as the expected result.
    const auto local = copyOf(example.local);
    mergeItemVersion(*local, *copyOf(example.base), example.base.get());
    EXPECT_TRUE(local->isEqual(*example.local));

    const auto unchanged = copyOf(example.base);
    mergeItemVersion(*unchanged, *example.other, example.base.get());
    EXPECT_TRUE(unchanged->isEqual(*example.other));
}

TEST(KSTreeItemMergeTest, DeletionsWinAndMovesFollowTheirSide)
{
    const auto base = makeTree<NoteItem>(u"R(A(X Y) B)"_s);
    const auto local = copyOf(base);
    const auto other = copyOf(base);
    noteItem(local, u"X"_s)->setNote(u"edited"_s);          // edited locally, deleted there
    other->itemByID(u"A"_s)->deleteChild(other->itemByID(u"X"_s));
    // The pointer keeps Y alive between its removal from A and its insertion under B.
    const KSTreeItemPtr y = other->itemByID(u"Y"_s);        // moved there under B
    other->itemByID(u"A"_s)->deleteChild(y);
    other->itemByID(u"B"_s)->addChild(y);
    mergeItemVersion(*local, *other, base.get());
    EXPECT_EQ(shapeOf(local), u"R(A B(Y))"_s);
}

TEST(KSTreeItemMergeTest, FieldRules)
{
    const char *nil = nullptr;
    // The columns are base, other, local, option and result. If other equals base, local stays: s,
    // s, t gives t. Otherwise, if local equals base or other, the other value is taken: s, v, s
    // gives v. In the remaining rows the option decides: for s, v, t, 0 keeps t, 1 takes v and 2
    // goes back to s. An unknown option such as 9 acts like 2.
    const struct
    {
        const char *base, *other, *local;
        int option;
        const char *result;
    } cases[] = {
        {nil, nil, "t", 0, "t"},       {nil, "v", nil, 0, "v"},       {nil, "v", "v", 1, "v"},
        {nil, "v", "t", 0, "t"},       {nil, "v", "t", 1, "v"},       {nil, "v", "t", 2, nil},
        {"s", nil, nil, 0, nil},       {"s", nil, "s", 0, nil},       {"s", nil, "t", 0, "t"},
        {"s", nil, "t", 1, nil},       {"s", nil, "t", 2, "s"},       {"s", "s", nil, 1, nil},
        {"s", "v", nil, 0, nil},       {"s", "v", nil, 1, "v"},       {"s", "v", nil, 2, "s"},
        {"s", "v", "s", 0, "v"},       {"s", "s", "t", 1, "t"},       {"s", "v", "v", 2, "v"},
        {"s", "v", "t", 0, "t"},       {"s", "v", "t", 1, "v"},       {"s", "v", "t", 2, "s"},
        {"s", "v", "t", 9, "s"},
    };
    auto item = [](const char *note) {
        auto made = makeItem<NoteItem>(u"N"_s);
        made->setNote(note ? QString::fromLatin1(note) : QString());
        return made;
    };
    for (const auto &c : cases) {
        const auto local = item(c.local);
        // True is expected in every row, conflicts included, unlike mergeLongField, which answers
        // false when both sides changed the value differently.
        EXPECT_TRUE(mergeFieldWithKey(u"note"_s, *item(c.base), *item(c.other), *local, c.option));
        EXPECT_EQ(local->note(), c.result ? QString::fromLatin1(c.result) : QString())
            << (c.base ? c.base : "nil") << " " << (c.other ? c.other : "nil") << " " << (c.local ? c.local : "nil")
            << " option " << c.option;
    }
}

TEST(KSTreeItemMergeTest, ATreeValueChangedOnBothSidesIsMergedInPlace)
{
    const auto base = makeTree<NoteItem>(u"R"_s);
    base->setHeld(makeTree<NoteItem>(u"H(X Y)"_s));
    const auto local = copyOf(base);
    const auto other = copyOf(base);
    // Kept to show that the merge changes this very object, so a pointer taken earlier still leads
    // to the merged subtree.
    const KSTreeItemPtr held = local->held();
    held->addChild(makeItem<NoteItem>(u"L"_s));
    other->held()->deleteChild(other->held()->itemByID(u"X"_s));
    mergeItemVersion(*local, *other, base.get());
    EXPECT_EQ(local->held(), held);
    EXPECT_EQ(shapeOf(held), u"H(Y L)"_s);

    std::static_pointer_cast<NoteItem>(other->held())->setNote(u"taken"_s);  // only the other side
    mergeItemVersion(*local, *other, base.get());
    EXPECT_EQ(local->held(), held);
    EXPECT_EQ(std::static_pointer_cast<NoteItem>(held)->note(), u"taken"_s);
}

TEST(KSTreeItemMergeTest, RootsMatchWhateverTheirIDs)
{
    const auto base = makeTree<NoteItem>(u"RB(A)"_s);
    const auto other = makeTree<NoteItem>(u"RV(A B)"_s);
    const auto local = makeTree<NoteItem>(u"R(A)"_s);
    // RB, RV and R are matched because each is the root, so B is added beneath R and the local
    // root keeps its own ID.
    mergeItemVersion(*local, *other, base.get());
    EXPECT_EQ(shapeOf(local), u"R(A B)"_s);
    EXPECT_EQ(base->ID(), u"RB"_s);
    EXPECT_EQ(other->ID(), u"RV"_s);
}

TEST(KSTreeItemMergeTest, AnItemAddedOnBothSidesJoinsTheirChildren)
{
    // N is missing from the base but present in both trees, so it is treated as one item: P Q and
    // Q Z join to P Q Z, with Q once.
    for (int option : {0, 1, 2}) {
        const auto base = makeTree<NoteItem>(u"R"_s);
        const auto local = makeTree<NoteItem>(u"R(N(P Q))"_s);
        const auto other = makeTree<NoteItem>(u"R(N(Q Z))"_s);
        noteItem(local, u"N"_s)->setNote(u"local"_s);
        noteItem(other, u"N"_s)->setNote(u"other"_s);
        mergeItemVersion(*local, *other, base.get(), option);
        EXPECT_EQ(shapeOf(local), u"R(N(P Q Z))"_s) << option;
        // With no base item to go back to, option 2 gives the other side's note, as option 1 does.
        // In FieldRules, where a base item exists with a null note, option 2 gives null instead.
        EXPECT_EQ(noteOf(local, u"N"_s), option == 0 ? u"local"_s : u"other"_s) << option;
    }
}

TEST(KSTreeItemMergeTest, ConflictingMovesKeepEveryItemOnceAndReachable)
{
    {  // X moved under B here and to the root there: one parent keeps it.
        const auto base = makeTree<NoteItem>(u"R(A(X) B)"_s);
        const auto local = makeTree<NoteItem>(u"R(A B(X))"_s);
        const auto other = makeTree<NoteItem>(u"R(A B X)"_s);
        mergeItemVersion(*local, *other, base.get());
        EXPECT_EQ(idsOf(local).count(u"X"_s), 1);
        EXPECT_TRUE(linksAreSound(local));
    }
    {  // A moved under B here, B under A there: neither would be reachable.
        LogRecorder log;
        const auto base = makeTree<NoteItem>(u"R(A B)"_s);
        const auto local = makeTree<NoteItem>(u"R(B(A))"_s);
        const auto other = makeTree<NoteItem>(u"R(A(B))"_s);
        // Following both moves would put A under B and B under A, a ring cut off from R. The
        // expected outcome keeps the local layout and logs one warning that names B.
        mergeItemVersion(*local, *other, base.get());
        EXPECT_EQ(shapeOf(local), u"R(B(A))"_s);
        EXPECT_TRUE(linksAreSound(local));
        EXPECT_EQ(log.lines().filter(u"WARNING::Merge put the item B"_s).size(), 1);
    }
}

TEST(KSTreeItemMergeTest, ALocalItemThatRepeatsAnIDIsKept)
{
    // A damaged tree may hold one ID twice; the later holder takes a fresh ID rather than vanish.
    const auto base = makeTree<NoteItem>(u"R(A(X) B)"_s);
    const auto other = makeTree<NoteItem>(u"R(A(X) B C)"_s);
    const auto local = makeTree<NoteItem>(u"R(A(X) B)"_s);
    const auto repeated = makeTree<NoteItem>(u"X(Y)"_s);
    repeated->setNote(u"second"_s);
    local->beginLoading();  // as a file is read: nothing checks the IDs meanwhile
    local->itemByID(u"B"_s)->addChild(repeated);
    local->endLoading();
    // Makes sure the damage is really there; had the second X been renamed on insertion, the
    // checks below would prove nothing.
    ASSERT_EQ(idsOf(local).count(u"X"_s), 2);
    LogRecorder log;
    mergeItemVersion(*local, *other, base.get());
    EXPECT_TRUE(linksAreSound(local));
    const KSTreeItemPtr second = local->itemByID(u"B"_s)->totalChildAtIndex(0);
    ASSERT_TRUE(second);
    EXPECT_NE(second->ID(), u"X"_s);
    EXPECT_EQ(std::static_pointer_cast<NoteItem>(second)->note(), u"second"_s);
    // The fresh ID cannot be predicted, so the text up to the first bracket is cut off; the rest
    // shows that the child Y came along.
    EXPECT_EQ(shapeOf(second).section(u'(', 1), u"Y)"_s);
    EXPECT_EQ(idsOf(local).size(), 7);  // R A X B X' Y C
    EXPECT_EQ(log.lines().filter(u"WARNING::"_s).size(), 1);
}

TEST(KSTreeItemMergeTest, PlainFieldMerges)
{
    // The arguments are base, other and a pointer to local, which is changed in place. A local 5
    // equals the base and becomes 7; a local 6 is a conflict, so it stays 6 and the answer is
    // false. No option settles it here, and a null pointer is answered with false too.
    qint64 local = 5;
    EXPECT_TRUE(mergeLongField(5, 7, &local));
    EXPECT_EQ(local, 7);
    local = 6;
    EXPECT_FALSE(mergeLongField(5, 7, &local));
    EXPECT_EQ(local, 6);
    EXPECT_FALSE(mergeLongField(5, 7, nullptr));

    // NaN equals no value, itself included, so it counts as a local change and the step from 1 to
    // 2 is refused.
    float value = NAN;
    EXPECT_FALSE(mergeFloatField(1.0f, 2.0f, &value));
    QDateTime date;
    EXPECT_TRUE(mergeDateField(QDateTime(), QDateTime::fromSecsSinceEpoch(1), &date));
    EXPECT_EQ(date, QDateTime::fromSecsSinceEpoch(1));
    char c = 'a';
    mergeCharField('a', 'b', &c);
    EXPECT_EQ(c, 'b');
}

// Random trees changed on both sides (add, delete, move, edit): after every merge no row that
// neither side deleted is lost, no row is there twice, every link is sound, and a merge with
// one side unchanged gives the other side.
TEST(KSTreeItemMergeTest, RandomChangesOnBothSides)
{
    // A fixed seed gives the same trees on each run, so a failing round can be reproduced.
    QRandomGenerator random(6);
    // Counts on through all rounds and both sides, so an ID outside the base belongs to one side
    // only.
    int nextID = 0;
    auto newItem = [&nextID]() { return makeItem<NoteItem>(u"n"_s + QString::number(nextID++)); };
    auto pick = [&random](const KSTreeItemList &items) { return items.at(random.bounded(int(items.size()))); };
    auto change = [&](const std::shared_ptr<NoteItem> &root) {
        for (int step = 0; step < 6; ++step) {
            // Listed again in each step, since the previous one may have added, removed or moved
            // items. The pick may be the root, whose parent is null; deleting and moving then do
            // nothing.
            const KSTreeItemList items = allItems(root);
            const KSTreeItemPtr item = pick(items);
            const KSTreeItemPtr parent = item->parent();
            switch (random.bounded(4)) {
            case 0:
                // bounded() excludes its limit, so adding 1 allows the place behind the last
                // child: with 3 children the index runs from 0 to 3.
                item->addChildAtIndex(newItem(), random.bounded(int(item->totalChildCount()) + 1));
                break;
            case 1:
                if (parent)
                    parent->deleteChild(item);
                break;
            case 2: {
                const KSTreeItemPtr target = pick(items);
                // The target may be neither the item nor something beneath it, or the subtree
                // would end up inside itself.
                if (parent && target != item && !item->isParentForItem(target.get())) {
                    parent->deleteChild(item);
                    // The range is taken after the removal: a move within a parent of 3 children
                    // leaves 2, so the index runs from 0 to 2.
                    target->addChildAtIndex(item, random.bounded(int(target->totalChildCount()) + 1));
                }
                break;
            }
            default:
                std::static_pointer_cast<NoteItem>(item)->setNote(QString::number(random.generate()));
            }
        }
    };

    for (int round = 0; round < 300; ++round) {
        const auto base = newItem();
        for (int i = 0; i < 25; ++i)
            pick(allItems(base))->addChild(newItem());
        const auto a = copyOf(base);
        const auto b = copyOf(base);
        change(a);
        change(b);
        const QStringList baseIDs = idsOf(base), aIDs = idsOf(a), bIDs = idsOf(b);
        const QSet<QString> inBase(baseIDs.cbegin(), baseIDs.cend());
        // A base row survives only if both sides still have it; a row added by either side
        // survives even if its parent was deleted on the other. With base 1 2 3, a holding 1 3 4
        // and b holding 1 2 5, the loops keep 1 and 4 from a and add 5 from b.
        QSet<QString> expected;
        for (const QString &id : aIDs) {
            if (!inBase.contains(id) || bIDs.contains(id))
                expected.insert(id);
        }
        for (const QString &id : bIDs) {
            if (!inBase.contains(id))
                expected.insert(id);
        }

        const int option = random.bounded(3);
        const auto merged = copyOf(a);
        mergeItemVersion(*merged, *b, base.get(), option);
        const QStringList mergedIDs = idsOf(merged);
        ASSERT_EQ(QSet<QString>(mergedIDs.cbegin(), mergedIDs.cend()).size(), mergedIDs.size()) << round;
        ASSERT_EQ(QSet<QString>(mergedIDs.cbegin(), mergedIDs.cend()), expected) << round;
        ASSERT_TRUE(linksAreSound(merged)) << round;

        // Both sides made the same changes, so there is no conflict and the option must not
        // matter.
        const auto same = copyOf(a);
        mergeItemVersion(*same, *copyOf(a), base.get(), option);
        ASSERT_TRUE(same->isEqual(*a)) << round;
        const auto fromBase = copyOf(base);
        mergeItemVersion(*fromBase, *b, base.get(), option);
        ASSERT_TRUE(fromBase->isEqual(*b)) << round << " " << shapeOf(fromBase).toStdString() << " "
                                           << shapeOf(b).toStdString();
    }
}

namespace {

// Merges a value of its own before the item merge, as a document node merges its file facts.
class FactsItem : public KSTreeItem, public KSTreeItemMergeHooks
{
    KS_TREE_ITEM_CLASS
public:
    using KSTreeItem::KSTreeItem;

    qint64 size = 0;

    // Called on the base item, so size here is the base value. If either item is of another class,
    // or both sides changed the size differently, it returns false before the general step runs,
    // and the local size stays as it was.
    bool mergeWithTo(const KSTreeItem *version, KSTreeItem *local, int option) const override
    {
        auto *target = dynamic_cast<FactsItem *>(local);
        const auto *other = dynamic_cast<const FactsItem *>(version);
        if (!target || !other || !mergeLongField(size, other->size, &target->size))
            return false;
        // Qualified to reach the free function and not this method; this object goes in as the
        // base.
        return KSTreeItemMerge::mergeWithTo(*this, version, local, option);
    }
};

const KSTreeItemClassInfo &FactsItem::staticClassInfo()
{
    static const auto info = KSTreeItemClassInfo::forClass<FactsItem, KSTreeItem>(u"FactsItem"_s);
    return info;
}

std::shared_ptr<FactsItem> factsTree(qint64 size, const QStringList &children)
{
    auto root = makeItem<FactsItem>(u"R"_s);
    root->size = size;
    for (const QString &id : children)
        root->addChild(makeItem(id));
    return root;
}

}  // namespace

TEST(KSTreeItemMergeTest, ClassesCanMergeMoreThanTheirValues)
{
    const auto base = factsTree(5, {u"A"_s});
    const auto local = factsTree(5, {u"A"_s, u"L"_s});
    mergeItemVersion(*local, *factsTree(7, {u"A"_s, u"V"_s}), base.get());
    EXPECT_EQ(local->size, 7);
    EXPECT_EQ(shapeOf(local), u"R(A L V)"_s);

    // A conflict stops that item's own merge; its children are merged all the same.
    LogRecorder log;
    const auto conflicting = factsTree(6, {u"A"_s, u"L"_s});
    mergeItemVersion(*conflicting, *factsTree(7, {u"A"_s, u"V"_s}), base.get());
    EXPECT_EQ(conflicting->size, 6);
    EXPECT_EQ(shapeOf(conflicting), u"R(A L V)"_s);
    EXPECT_EQ(log.lines().filter(u"WARNING::"_s), QStringList());
}

TEST(KSTreeItemMergeTest, OlderTwoWayOperationsOnDirectChildren)
{
    // Base R(A B C). The version deleted B, put C first, changed A's note and added D(E); the
    // target changed C's note and added X.
    const auto base = makeTree<NoteItem>(u"R(A B C)"_s);
    noteItem(base, u"A"_s)->setNote(u"a"_s);
    noteItem(base, u"C"_s)->setNote(u"c"_s);
    const auto version = copyOf(base);
    version->deleteItemWithID(u"B"_s);
    version->moveChildToIndex(u"C"_s, 0);
    noteItem(version, u"A"_s)->setNote(u"a2"_s);
    version->addChild(makeTree<NoteItem>(u"D(E)"_s));
    version->childWithId(u"D"_s)->setModified(true);
    const auto target = copyOf(base);
    noteItem(target, u"C"_s)->setNote(u"c local"_s);
    target->addChild(makeItem<NoteItem>(u"X"_s));

    // B goes because the base has it and the version does not; X is not in the base, so it is
    // spared. The calls that follow work on the same target, each starting from the shape the last
    // one left.
    EXPECT_TRUE(removeItemsRemovedInFrom(*base, version.get(), target.get()));
    EXPECT_EQ(shapeOf(target), u"R(A C X)"_s);
    // Only values are merged here: A follows the version, while C, unchanged there, keeps its
    // local note. D is not added yet.
    EXPECT_TRUE(mergeChildren(*base, version.get(), target.get()));
    EXPECT_EQ(noteOf(target, u"A"_s), u"a2"_s);
    EXPECT_EQ(noteOf(target, u"C"_s), u"c local"_s);
    EXPECT_TRUE(mergeChildrenOrder(*base, version.get(), target.get()));
    EXPECT_EQ(shapeOf(target), u"R(C A X)"_s);
    // Starts here so that only copyNewChildren is recorded. E comes along inside D without a line
    // of its own.
    LogRecorder log;
    EXPECT_TRUE(copyNewChildren(*base, version.get(), target.get()));
    EXPECT_EQ(shapeOf(target), u"R(C A X D(E))"_s);
    EXPECT_NE(target->childWithId(u"D"_s), version->childWithId(u"D"_s));  // a copy
    EXPECT_TRUE(target->childWithId(u"D"_s)->modified());
    EXPECT_EQ(log.lines(), QStringList{u"MERGING::New item \"D\" added"_s});
    // Nothing is copied twice.
    EXPECT_TRUE(copyNewChildren(*base, version.get(), target.get()));
    EXPECT_EQ(shapeOf(target), u"R(C A X D(E))"_s);
    EXPECT_TRUE(linksAreSound(target));

    // Each of the four functions gets a null version or a null target and must answer false.
    for (bool answer : {removeItemsRemovedInFrom(*base, nullptr, target.get()),
                        mergeChildren(*base, version.get(), nullptr),
                        mergeChildrenOrder(*base, nullptr, target.get()),
                        copyNewChildren(*base, version.get(), nullptr)})
        EXPECT_FALSE(answer);
    // Null entries are left out, so the result can be shorter than the list passed in.
    EXPECT_EQ(itemsArrayToIDsArray({target->childWithId(u"C"_s), nullptr, target->childWithId(u"X"_s)}),
              (QStringList{u"C"_s, u"X"_s}));
}
