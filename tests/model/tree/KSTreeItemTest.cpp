/*
 * Exercises tree items through small trees: creation, access by key, IDs, copying, equality,
 * nested counters, links and lookup. Trees are spelled as strings such as R(A B(C)), with an
 * item's children in parentheses, and shapeOf gives the same form back for comparison. Tests that
 * check reports attach a notifier after building the tree, so the recorded lines come from the
 * steps under test and not from the setup. Order matters throughout: a rename made while loading
 * is applied but not reported, and a child takes over its parent's counters when it is added.
 */
#include "model/tree/KSTreeItem.h"
#include "model/tree/KSTreeItemClassRegistry.h"

#include "RecordingNotifier.h"
#include "TestTreeItems.h"
#include "foundation/core/KSTypes.h"

#include <gtest/gtest.h>

// ---- creation and keys -------------------------------------------------------------------------

TEST(KSTreeItemCore, ANewItemHasAFreshIDAndTheDefaultFlags)
{
    const KSTreeItemPtr item = KSTreeItem::create();
    // Generated IDs have 36 characters. Later tests rely on that length to tell a renewed ID from
    // the short ones written in the tree strings.
    EXPECT_EQ(item->ID().size(), 36);
    EXPECT_NE(item->ID(), KSTreeItem::create()->ID());
    EXPECT_TRUE(item->isExpanded());
    EXPECT_FALSE(item->isHidden());
    EXPECT_FALSE(item->modified());
    EXPECT_TRUE(item->needsReloading());
    EXPECT_TRUE(item->sendChangesNotifications());
    EXPECT_EQ(item->totalChildCount(), 0);
    EXPECT_FALSE(item->isGroup());
}

namespace {
// Overrides the two hooks that supply a class's starting ID and values. A virtual call made from
// the base constructor would not reach these overrides, so the test shows that creation runs them
// once the derived object exists.
class DefaultsItem : public KSTreeItem
{
    KS_TREE_ITEM_CLASS
public:
    using KSTreeItem::KSTreeItem;

protected:
    QString defaultId() const override { return u"SETTINGS"_s; }
    void setDefaultValues() override { setIsExpanded(false); }
};
// The function-local static is built on the first call and lives until the program ends, so the
// returned reference stays valid and repeated calls give the same address.
const KSTreeItemClassInfo &DefaultsItem::staticClassInfo()
{
    static const auto info = KSTreeItemClassInfo::forClass<DefaultsItem, KSTreeItem>(u"DefaultsItem"_s);
    return info;
}
} // namespace

TEST(KSTreeItemCore, CreationAppliesTheClassDefaultIDAndValues)
{
    const auto item = KSTreeItem::create<DefaultsItem>();
    EXPECT_EQ(item->ID(), u"SETTINGS"_s);
    EXPECT_FALSE(item->isExpanded());
    EXPECT_EQ(item->createObject()->ksClassName(), u"DefaultsItem"_s);
}

TEST(KSTreeItemCore, SubclassesAppendTheirKeysToTheBaseKeys)
{
    // Base keys come first and a subclass adds its own after them, so the position of isExpanded
    // and isGroup is the same in both lists.
    EXPECT_EQ(KSTreeItem::staticClassInfo().propertyKeysToSyncArray(), (QStringList{u"isExpanded"_s, u"isGroup"_s}));
    const auto item = KSTreeItem::create<NoteItem>();
    EXPECT_EQ(item->propertyKeysToSyncArray(),
              (QStringList{u"isExpanded"_s, u"isGroup"_s, u"note"_s, u"held"_s}));
    // Compares addresses, not contents: the item hands out the list kept in its class info instead
    // of building one per item.
    EXPECT_EQ(&item->propertyKeysToSyncArray(), &NoteItem::staticClassInfo().propertyKeysToSyncArray());
    EXPECT_EQ(item->ksClassName(), u"NoteItem"_s);
    // Only keys of the TreeItem kind belong here, so held is listed and the String key note is
    // not.
    EXPECT_EQ(NoteItem::staticClassInfo().treeItemKeys(), (KSTreeItemClassInfo::KeyList{&NoteItem::heldKey()}));
    EXPECT_EQ(item->valueKindForKey(u"held"_s), KSValueKind::TreeItem);
    EXPECT_EQ(item->valueKindForKey(u"isGroup"_s), KSValueKind::Bool);
    EXPECT_EQ(item->valueKindForKey(u"nothing"_s), std::nullopt);

    // The keys a class declares itself, with their kinds.
    QStringList own;
    // Visits just the keys NoteItem declares itself; the inherited isExpanded and isGroup must not
    // appear in the result.
    NoteItem::staticClassInfo().forInPropertyList(
        [&own](const QString &name, const QString &attributes) { own << name + u' ' + attributes; });
    EXPECT_EQ(own, (QStringList{u"note String"_s, u"held TreeItem"_s}));
}

TEST(KSTreeItemCore, GenericAccessChecksKeysAndKinds)
{
    LogRecorder log;
    const auto item = KSTreeItem::create<NoteItem>();
    EXPECT_TRUE(item->setValueForKey(u"text"_s, u"note"_s));
    EXPECT_EQ(item->note(), u"text"_s);
    EXPECT_TRUE(item->setValueForKey(0, u"isExpanded"_s)); // stored forms keep flags as numbers
    EXPECT_FALSE(item->isExpanded());
    // An invalid QVariant is an accepted way to clear a text value. The check uses isNull, which
    // is stricter than isEmpty: an empty but non-null string would fail it.
    EXPECT_TRUE(item->setValueForKey(QVariant(), u"note"_s));
    EXPECT_TRUE(item->note().isNull());
    EXPECT_TRUE(log.lines().isEmpty());

    // Four refusals follow: text for a Bool, a number for a String, text for a TreeItem, and an
    // unknown key. Each returns false and logs one warning, which gives the four lines counted
    // below.
    EXPECT_FALSE(item->setValueForKey(u"yes"_s, u"isGroup"_s));
    EXPECT_FALSE(item->setValueForKey(5, u"note"_s));
    EXPECT_FALSE(item->setValueForKey(u"A"_s, u"held"_s));
    EXPECT_FALSE(item->setValueForKey(true, u"nothing"_s));
    EXPECT_EQ(log.lines().size(), 4);
    for (const QString &line : log.lines())
        EXPECT_TRUE(line.startsWith(u"WARNING::"_s)) << line.toStdString();
    // A refused set leaves the old value in place: isGroup keeps its default, and note is still
    // null from the clearing step above.
    EXPECT_FALSE(item->isGroup());
    EXPECT_TRUE(item->note().isNull());

    log.clear();
    EXPECT_FALSE(item->valueForKey(u"nothing"_s).isValid());
    // Reading an unknown key logs a different message from writing one: a single colon follows
    // WARNING, so the prefix check used above would not match this line.
    EXPECT_EQ(log.lines(), QStringList{u"WARNING: valueForUndefinedKey:nothing"_s});
}

TEST(KSTreeItemCore, TheRegistryMakesRegisteredClassesAndFallsBackForOthers)
{
    auto &registry = KSTreeItemClassRegistry::instance();
    registry.registerClass(NoteItem::staticClassInfo());
    // The second argument is the fallback class. The three calls cover a registered subclass, the
    // base class requested with a different fallback, and a name that is not registered, which
    // yields the fallback NoteItem.
    EXPECT_EQ(registry.createItem(u"NoteItem"_s, KSTreeItem::staticClassInfo())->ksClassName(), u"NoteItem"_s);
    EXPECT_EQ(registry.createItem(u"KSTreeItem"_s, NoteItem::staticClassInfo())->ksClassName(), u"KSTreeItem"_s);
    EXPECT_EQ(registry.createItem(u"QFile"_s, NoteItem::staticClassInfo())->ksClassName(), u"NoteItem"_s);
    // Looking up a class by name has no fallback, so an unknown name gives null and the caller has
    // to check for it.
    EXPECT_EQ(registry.classNamed(u"../etc/passwd"_s), nullptr);
}

// ---- identity ----------------------------------------------------------------------------------

TEST(KSTreeItemIdentity, ChangingTheIDReportsAroundTheReKeying)
{
    const KSTreeItemPtr root = makeTree(u"R(A B)"_s);
    const KSTreeItemPtr a = root->childWithId(u"A"_s);
    RecordingNotifier notifier;
    a->setEventsNotifier(&notifier);

    // Setting the ID an item already has is not a change and must produce no report.
    a->setID(u"A"_s);
    EXPECT_TRUE(notifier.lines.isEmpty());

    a->setID(u"N"_s);
    // Both reports carry the old and the new ID. take() also empties the recorder, which is why
    // the later isEmpty check sees only what happened after this point.
    EXPECT_EQ(notifier.take(), (QStringList{u"id will A -> N"_s, u"id did A -> N"_s}));
    EXPECT_EQ(root->childWithId(u"N"_s), a);
    EXPECT_EQ(root->childWithId(u"A"_s), nullptr);

    // Loading silences the reports but not the bookkeeping: the parent must still find the child
    // under M.
    a->beginLoading();
    a->setID(u"M"_s);
    EXPECT_TRUE(notifier.lines.isEmpty());
    EXPECT_EQ(root->childWithId(u"M"_s), a);
}

TEST(KSTreeItemIdentity, ValidationRenewsLaterDuplicatesInPreOrder)
{
    // Renamed while loading, so nothing repairs the IDs before the test does (a second child
    // with an ID already present would be refused).
    const KSTreeItemPtr root = makeItem(u"R"_s);
    const KSTreeItemPtr first = makeTree(u"A(B)"_s);
    const KSTreeItemPtr second = makeTree(u"X(C D(Y))"_s);
    // No ID repeats yet when this tree is attached: A and B on one side, X, C, D and Y on the
    // other. The clashes are made by the two renames below.
    root->addChild(first);
    root->addChild(second);
    root->beginLoading();
    second->setID(u"A"_s);
    second->itemByID(u"Y"_s)->setID(u"B"_s);
    root->endLoading();
    ASSERT_EQ(shapeOf(root), u"R(A(B) A(C D(B)))"_s);
    RecordingNotifier notifier;
    root->setEventsNotifier(&notifier);

    // In pre-order the IDs read R, A, B, A, C, D, B. The first A and the first B keep theirs,
    // while the second item and the child of D get new ones.
    root->validateIDs();

    EXPECT_EQ(first->ID(), u"A"_s);
    EXPECT_EQ(first->childWithId(u"B"_s)->ID(), u"B"_s);
    EXPECT_EQ(second->ID().size(), 36);
    // The renewed item's descendants keep their IDs unless they collide in turn.
    const KSTreeItemPtr c = second->totalChildAtIndex(0), d = second->totalChildAtIndex(1);
    EXPECT_EQ(c->ID(), u"C"_s);
    EXPECT_EQ(d->ID(), u"D"_s);
    EXPECT_EQ(d->totalChildAtIndex(0)->ID().size(), 36);
    // The parent finds the renewed child under its new ID.
    EXPECT_EQ(root->childWithId(second->ID()), second);
    EXPECT_EQ(root->childWithId(u"A"_s), first);
    // Each renewal is reported once, relayed up to the root's notifier.
    EXPECT_EQ(notifier.lines.size(), 4);
    EXPECT_TRUE(notifier.lines.value(0).startsWith(u"id will A -> "_s));
    EXPECT_TRUE(notifier.lines.value(2).startsWith(u"id will B -> "_s));
}

TEST(KSTreeItemIdentity, ValidationWaitsUntilEverythingIsLoaded)
{
    LogRecorder log;
    const KSTreeItemPtr root = makeItem(u"R"_s);
    // Adding inside a loading phase lets the second A stay, so there is a real duplicate for the
    // validation to find.
    root->beginLoading();
    root->addChild(makeItem(u"A"_s));
    root->addChild(makeTree(u"B(A)"_s));
    root->endLoading();
    // One unloaded item is enough to stop the pass. The duplicate A is left alone and a warning is
    // logged, because an ID that has not been loaded yet could still collide.
    root->itemByID(u"B"_s)->setNeedsReloading(true);

    root->validateIDs();
    EXPECT_EQ(log.lines(), QStringList{u"WARNING::Try to validate IDs but not all child IDs loaded yet"_s});
    EXPECT_EQ(shapeOf(root), u"R(A B(A))"_s);

    log.clear();
    root->beginLoading();
    // B still needs reloading here, but while the root itself is loading the call stays silent
    // instead of logging the warning again.
    root->validate(true);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(KSTreeItemIdentity, AddingAChildRepairsEmptyAndDuplicateIDs)
{
    const KSTreeItemPtr root = makeTree(u"R(A)"_s);
    const KSTreeItemPtr child = makeTree(u"C(A)"_s);
    child->totalChildAtIndex(0)->setID(QString());
    root->addChild(child);
    // The repaired item is a grandchild of the root, so adding a child has to check the whole
    // attached subtree and not just its top item.
    EXPECT_EQ(child->totalChildAtIndex(0)->ID().size(), 36);
}

TEST(KSTreeItemIdentity, TheTreesIDIndexFollowsRenamesAndRemovals)
{
    const KSTreeItemPtr root = makeTree(u"R(A B)"_s);
    root->addChild(makeItem(u"C"_s));  // an addition outside loading indexes the tree's IDs
    KSTreeItemPtr a = root->childWithId(u"A"_s);
    // Renamed away and back: the index holds it under its ID once.
    a->setID(u"N"_s);
    a->setID(u"A"_s);
    EXPECT_EQ(root->itemByID(u"A"_s), a);
    EXPECT_EQ(root->itemByID(u"N"_s), nullptr);
    a->setID(u"N"_s);
    ASSERT_TRUE(root->deleteChild(a));
    // Drops the reference the test holds, so the removed item can be destroyed. An index entry
    // left under A or N would then point at freed memory, and the lookups below would expose it.
    a.reset();
    // Nothing in the index points at the row that is gone.
    EXPECT_EQ(root->itemByID(u"A"_s), nullptr);
    EXPECT_EQ(root->itemByID(u"N"_s), nullptr);
    const KSTreeItemPtr another = makeItem(u"N"_s);
    root->addChild(another);
    // The ID of a removed item can be used again and must resolve to the new item.
    EXPECT_EQ(root->itemByID(u"N"_s), another);
    EXPECT_EQ(shapeOf(root), u"R(B C N)"_s);
}

// ---- copying and equality ----------------------------------------------------------------------

namespace {
// Builds the fixture for the copy tests: notes on the root and on the leaf C, and a separate tree
// H(I) held by the root. The held tree is not a child, so it never shows up in shapeOf(root).
std::shared_ptr<NoteItem> noteTree()
{
    const auto root = makeTree<NoteItem>(u"R(A B(C))"_s);
    root->setNote(u"root"_s);
    // The static cast is valid only because makeTree<NoteItem> creates the nested items as
    // NoteItem too.
    std::static_pointer_cast<NoteItem>(root->itemByID(u"C"_s))->setNote(u"leaf"_s);
    root->setHeld(makeTree(u"H(I)"_s));
    return root;
}
} // namespace

TEST(KSTreeItemCopy, ACopyKeepsIDsValuesAndChildrenAndIsDetached)
{
    const auto source = noteTree();
    // The modified flag and the parent are set before copying, so the checks below can show that
    // neither is carried over.
    source->setModified(true);
    const auto parent = makeItem(u"P"_s);
    parent->addChild(source);

    const auto copy = std::static_pointer_cast<NoteItem>(source->copy());
    EXPECT_EQ(shapeOf(copy), u"R(A B(C))"_s);
    EXPECT_EQ(copy->note(), u"root"_s);
    EXPECT_EQ(std::static_pointer_cast<NoteItem>(copy->itemByID(u"C"_s))->note(), u"leaf"_s);
    EXPECT_EQ(shapeOf(copy->held()), u"H(I)"_s);
    // The held tree is cloned rather than shared, and its owner is the copy. With a shared tree,
    // changing one item would also change the other.
    EXPECT_NE(copy->held(), source->held());
    EXPECT_EQ(copy->held()->ownerObject(), copy);
    EXPECT_EQ(copy->parent(), nullptr);
    EXPECT_EQ(copy->eventsNotifier(), nullptr);
    EXPECT_FALSE(copy->needsReloading());
    EXPECT_FALSE(copy->modified());
    EXPECT_FALSE(copy->isLoading());
    EXPECT_FALSE(copy->itemByID(u"C"_s)->isLoading());
    // Equality ignores the modified flag: the source has it set and the copy does not, yet they
    // compare equal.
    EXPECT_TRUE(copy->isEqual(*source));
    EXPECT_EQ(source->parent(), parent);
}

TEST(KSTreeItemCopy, CopyDeepKeepsModifiedAndHiddenState)
{
    const auto source = noteTree();
    source->setModified(true);
    source->setIsHidden(true);

    // Passing false leaves out the children but still carries the item's own modified and hidden
    // flags.
    const auto shallow = source->copyDeep(false);
    EXPECT_EQ(shallow->totalChildCount(), 0);
    EXPECT_TRUE(shallow->modified());
    EXPECT_TRUE(shallow->isHidden());

    const auto deep = source->copyDeep(true);
    EXPECT_EQ(shapeOf(deep), u"R(A B(C))"_s);
    EXPECT_TRUE(deep->modified());
    EXPECT_TRUE(deep->isHidden());
    // Parent links inside a deep copy must point at the copied items, not back into the source
    // tree.
    EXPECT_EQ(deep->itemByID(u"C"_s)->parent(), deep->itemByID(u"B"_s));
}

TEST(KSTreeItemCopy, EqualityComparesClassIDValuesAndChildren)
{
    const auto source = noteTree();
    const auto copy = std::static_pointer_cast<NoteItem>(source->copy());
    ASSERT_TRUE(source->isEqual(*copy));

    // The difference is two levels down, so the comparison has to descend through B to notice it.
    std::static_pointer_cast<NoteItem>(copy->itemByID(u"C"_s))->setNote(u"other"_s);
    EXPECT_FALSE(source->isEqual(*copy));

    const auto hidden = source->copy();
    hidden->itemByID(u"A"_s)->setIsHidden(true);
    EXPECT_FALSE(source->isEqual(*hidden));
    // The copy shows every child, so it differs from an item with a hidden child; copyDeep keeps it.
    EXPECT_FALSE(hidden->isEqual(*hidden->copy()));
    EXPECT_TRUE(hidden->isEqual(*hidden->copyDeep(true)));

    const auto otherHeld = source->copy();
    std::static_pointer_cast<NoteItem>(otherHeld)->setHeld(makeItem(u"X"_s));
    EXPECT_FALSE(source->isEqual(*otherHeld));
    // False as the second argument leaves held trees out of the comparison, so H(I) against X no
    // longer matters; below, neither does a tree against null.
    EXPECT_TRUE(source->isEqual(*otherHeld, false));

    const auto withoutHeld = source->copy();
    std::static_pointer_cast<NoteItem>(withoutHeld)->setHeld(nullptr);
    EXPECT_FALSE(source->isEqual(*withoutHeld));
    EXPECT_TRUE(source->isEqual(*withoutHeld, false));

    const auto renamed = source->copy();
    renamed->setID(u"Q"_s);
    EXPECT_FALSE(source->isEqual(*renamed));
    // The third argument set to false ignores the ID, which is the one thing that differs after
    // the rename.
    EXPECT_TRUE(source->isEqual(*renamed, true, false));
}

TEST(KSTreeItemCopy, ItemsOfDifferentClassesAreNeverEqual)
{
    const KSTreeItemPtr plain = makeItem(u"A"_s);
    const KSTreeItemPtr note = makeItem<NoteItem>(u"A"_s);
    // Both directions are checked because each call starts from a different class: the plain item
    // has no note or held value to compare, so only the class check can tell the two apart from
    // its side.
    EXPECT_FALSE(plain->isEqual(*note));
    EXPECT_FALSE(note->isEqual(*plain));
    EXPECT_TRUE(plain->isSameId(*note));
    EXPECT_LT(plain->compare(*makeItem(u"B"_s)), 0);
}

// ---- counters ----------------------------------------------------------------------------------

TEST(KSTreeItemCounters, LoadingNestsAndIsTakenByAttachedChildren)
{
    const KSTreeItemPtr root = makeTree(u"R(A)"_s);
    root->beginLoading();
    root->beginLoading();
    // The counter is 2, so one end leaves 1 and the item is still loading.
    EXPECT_TRUE(root->willBeLoadingAfterOneEndLoading());

    const KSTreeItemPtr child = makeTree(u"B(C)"_s);
    root->addChild(child);
    // The child was not loading before; on being added it takes the root's count of 2, and so does
    // its own child. Without that, the two ends below would not balance in the subtree.
    EXPECT_EQ(child->loadingCounter(), 2);
    EXPECT_EQ(child->totalChildAtIndex(0)->loadingCounter(), 2);

    root->endLoading();
    root->endLoading();
    EXPECT_FALSE(child->isLoading());
    // The counter is already 0 and must stay there. A negative value would make the next begin
    // look like no loading at all.
    root->endLoading(); // a trailing end changes nothing
    EXPECT_EQ(root->loadingCounter(), 0);

    root->deleteChild(child);
    EXPECT_EQ(child->parent(), nullptr);
}

TEST(KSTreeItemCounters, AnAttachedChildTakesAllThreeCountersOfItsParent)
{
    const KSTreeItemPtr root = makeItem(u"R"_s);
    root->beginObservation();
    root->beginMultipleChanges();
    root->beginMultipleChanges();
    const KSTreeItemPtr child = makeTree(u"A(B)"_s);
    // The child's own count of 1 is replaced by the root's 0 and not added to it. The three
    // counters end at 0, 1 and 2, so a mix-up between them would show.
    child->beginLoading(); // replaced by the parent's value
    root->addChild(child);
    for (const KSTreeItemPtr &item : {child, child->totalChildAtIndex(0)}) {
        EXPECT_EQ(item->loadingCounter(), 0);
        EXPECT_EQ(item->observationCounter(), 1);
        EXPECT_TRUE(item->kvoObserversEnabler());
        EXPECT_EQ(item->multipleChangesCounter(), 2);
    }
}

TEST(KSTreeItemCounters, ObservationNestsAndCoversHeldTrees)
{
    const auto item = noteTree();
    item->beginObservation();
    item->beginObservation();
    // Two begins and one end leave a count of 1, so the item and its held tree both remain
    // observable until the second end.
    item->endObservation();
    EXPECT_TRUE(item->isObservable());
    EXPECT_TRUE(item->held()->kvoObserversEnabler());
    item->endObservation();
    EXPECT_FALSE(item->isObservable());
    EXPECT_FALSE(item->kvoObserversEnabler());
    EXPECT_FALSE(item->held()->isObservable());
}

TEST(KSTreeItemCounters, ABatchDeliversItsQueuedChangesOnceAtTheOutermostEnd)
{
    const auto root = makeTree<NoteItem>(u"R(A)"_s);
    RecordingNotifier notifier;
    root->setEventsNotifier(&notifier);
    root->beginObservation();
    root->beginMultipleChanges();
    root->beginMultipleChanges();
    const auto a = std::static_pointer_cast<NoteItem>(root->childWithId(u"A"_s));
    a->setNote(u"one"_s);
    a->setIsGroup(false);
    // A will-report carries the value before the change, which is why isGroup shows true although
    // it is being set to false.
    EXPECT_EQ(notifier.lines, (QStringList{u"property will A.note nil"_s, u"property will A.isGroup true"_s}))
        << "will-reports are not held back";
    notifier.lines.clear();

    // The counter goes from 2 to 1, so the batch is still open and nothing may be delivered.
    root->endMultipleChanges();
    EXPECT_TRUE(notifier.lines.isEmpty());
    root->endMultipleChanges();
    // The outermost end sends a single report from R, the item whose batch ended, listing both
    // changes of A in the order they were made. The queue must be empty afterwards, or the next
    // batch would send them again.
    EXPECT_EQ(notifier.take(), QStringList{u"properties R [A.note=one,A.isGroup=false]"_s});
    EXPECT_TRUE(root->itemsPropertyChangesArray().isEmpty());
}

TEST(KSTreeItemCounters, AnUnmatchedEndOfABatchIsClampedAndLogged)
{
    LogRecorder log;
    const auto root = makeTree<NoteItem>(u"R(A)"_s);
    RecordingNotifier notifier;
    root->setEventsNotifier(&notifier);
    root->beginObservation();

    // There is no matching begin. The counter stays at 0 on the root and on its child, and one
    // warning is logged for the call rather than one per item.
    root->endMultipleChanges();
    EXPECT_EQ(root->multipleChangesCounter(), 0);
    EXPECT_EQ(root->childWithId(u"A"_s)->multipleChangesCounter(), 0);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith(u"WARNING::"_s));

    // Later changes are reported at once, not held back by a negative counter.
    std::static_pointer_cast<NoteItem>(root->childWithId(u"A"_s))->setNote(u"x"_s);
    EXPECT_EQ(notifier.take(), (QStringList{u"property will A.note nil"_s, u"property did A.note nil -> x"_s}));
}

// ---- links -------------------------------------------------------------------------------------

TEST(KSTreeItemLinks, LinksNeverOutliveTheirTargets)
{
    // Declared outside the inner scope so that the child outlives the root and the links it held.
    KSTreeItemPtr child;
    {
        const KSTreeItemPtr root = makeTree(u"R(A)"_s);
        child = root->childWithId(u"A"_s);
        // Held by a unique_ptr so it can be destroyed while the child is still linked to it. After
        // the reset, the link has to read as null instead of dangling.
        auto notifier = std::make_unique<RecordingNotifier>();
        child->setEventsNotifier(notifier.get());
        notifier.reset();
        EXPECT_EQ(child->eventsNotifier(), nullptr);
        // A tree item can act as a notifier as well, so this link needs the same protection when
        // the root is destroyed at the end of the scope.
        child->setEventsNotifier(root.get());
        EXPECT_EQ(child->eventsNotifier().get(), root.get());
    }
    // The tree is gone; the child kept by someone else is still safe to use.
    EXPECT_EQ(child->parent(), nullptr);
    EXPECT_EQ(child->eventsNotifier(), nullptr);
    // With its parent gone the child counts as a root: its level is 0 and rootItem returns the
    // child itself. The two setters must also work without a parent or a notifier.
    EXPECT_EQ(child->level(), 0);
    child->setIsExpanded(false);
    child->setID(u"B"_s);
    EXPECT_EQ(child->rootItem(), child);
}

TEST(KSTreeItemLinks, ReplacingAHeldTreeUnlinksTheOldOne)
{
    const auto holder = makeItem<NoteItem>(u"D"_s);
    const KSTreeItemPtr first = makeTree(u"H(I)"_s), second = makeItem(u"G"_s);
    holder->setHeld(first);
    EXPECT_EQ(first->itemByID(u"I"_s)->ownerObject(), holder);
    // Holding a tree also makes the holder its notifier. Replacing the tree has to clear both
    // links, otherwise the old tree would keep reporting to an item that no longer holds it.
    EXPECT_EQ(first->eventsNotifier().get(), holder.get());
    holder->setHeld(second);
    EXPECT_EQ(first->ownerObject(), nullptr);
    EXPECT_EQ(first->eventsNotifier(), nullptr);
    EXPECT_EQ(second->ownerObject(), holder);
}

// ---- finding -----------------------------------------------------------------------------------

struct KSTreeItemQueries : ::testing::Test
{
    // R(A B C(D(E))) with B hidden and E hidden.
    KSTreeItemPtr root = makeTree(u"R(A B C(D(E)))"_s);
    // Members are initialised in the order they are declared, so root has to stay above the items
    // looked up in it.
    KSTreeItemPtr a = root->childWithId(u"A"_s), b = root->childWithId(u"B"_s), c = root->childWithId(u"C"_s);
    KSTreeItemPtr d = root->itemByID(u"D"_s), e = root->itemByID(u"E"_s);
    // GoogleTest creates a new fixture object for each test, so the flags set here and changes
    // made by one test do not reach the next.
    void SetUp() override
    {
        b->setIsHidden(true);
        e->setIsHidden(true);
    }
};

TEST_F(KSTreeItemQueries, DisplayedPositionsSkipHiddenChildren)
{
    EXPECT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->totalChildCount(), 3);
    // Two numberings are in use. Displayed positions are A 0 and C 1; total positions, which count
    // hidden children, are A 0, B 1 and C 2.
    EXPECT_EQ(root->childAtIndex(1), c);
    EXPECT_EQ(root->childAtIndex(2), nullptr);
    EXPECT_EQ(root->totalChildAtIndex(1), b);
    EXPECT_EQ(root->indexOfChild(c.get()), 1);
    // Not found covers two cases here: B is a direct child but hidden, and D is displayed but is a
    // grandchild.
    EXPECT_EQ(root->indexOfChild(b.get()), KSNotFound);
    EXPECT_EQ(root->indexOfChild(d.get()), KSNotFound);
    EXPECT_EQ(root->indexOfChildWithID(u"B"_s), KSNotFound);
    EXPECT_EQ(root->indexOfChildWithID(u"C"_s), 1);
    EXPECT_EQ(root->indexOfChildWithID(QString()), KSNotFound);
    EXPECT_EQ(root->totalIndexOfChild(*c), 2);
    EXPECT_EQ(root->visibleChildItems(), (KSTreeItemList{a, c}));
    EXPECT_EQ(root->childItems(), (KSTreeItemList{a, b, c}));
    EXPECT_EQ(root->totalLastObject(), c);
}

TEST_F(KSTreeItemQueries, IndexPathsUseDisplayedPositions)
{
    EXPECT_EQ(c->indexPath(), (KSIndexPath{1}));
    // C is at displayed position 1 because hidden B is skipped, and D is the first child of C,
    // giving {1, 0}. With total positions the path would start with 2.
    EXPECT_EQ(d->indexPath(), (KSIndexPath{1, 0}));
    EXPECT_EQ(d->indexPathWithoutHiddenItems(), (KSIndexPath{1, 0}));
    EXPECT_EQ(root->indexPath(), KSIndexPath());
    EXPECT_EQ(root->itemByIndexPath(KSIndexPath{1}), c);
    EXPECT_EQ(root->itemByIndexPath(KSIndexPath{1, 0}), d);
    // An empty path means the starting item itself, matching the empty path the root reports.
    EXPECT_EQ(root->itemByIndexPath(KSIndexPath()), root);
    EXPECT_EQ(root->itemByIndexPath(KSIndexPath{1, 0, 0}), nullptr); // E is hidden
    EXPECT_EQ(root->itemByIndexPath(KSIndexPath{2}), nullptr);
    // A hidden item still returns a path, but its last index is KSNotFound, so callers must check
    // that before using it as a position.
    EXPECT_EQ(e->indexPath().lastIndex(), KSNotFound);
}

TEST_F(KSTreeItemQueries, FindsByIDAcrossTheSubtree)
{
    EXPECT_EQ(root->itemByID(QString()), nullptr);
    EXPECT_EQ(root->itemByID(u"R"_s), root);
    EXPECT_EQ(root->itemByID(u"E"_s), e);
    EXPECT_EQ(root->itemByID(u"X"_s), nullptr);
    EXPECT_EQ(root->childWithId(u"D"_s), nullptr);
    EXPECT_EQ(root->childWithId(u"D"_s, true), d);
    // The deep search covers descendants only, so it does not return the root, whereas itemByID
    // above does.
    EXPECT_EQ(root->childWithId(u"R"_s, true), nullptr);
    EXPECT_EQ(KSTreeItem::itemFromArrayWithId({a, b, c}, u"B"_s), b);

    EXPECT_FALSE(root->isParentForItem(root.get()));
    EXPECT_FALSE(c->isParentForItem(root.get()));
    EXPECT_FALSE(root->isParentForItem(nullptr));
    EXPECT_TRUE(root->isParentForItem(d.get()));
    EXPECT_TRUE(root->isParentForItem(d->copy().get())) << "the match is by ID";
}

TEST_F(KSTreeItemQueries, CountsRowsAndLevels)
{
    EXPECT_EQ(root->visibleChildCount(false), 2);
    // Passing true counts rows at every open level, not just direct children.
    EXPECT_EQ(root->visibleChildCount(true), 3); // A, C, D (E hidden)
    c->setIsExpanded(false);
    // Collapsing C hides the row of D, leaving A and C.
    EXPECT_EQ(root->visibleChildCount(true), 2);
    EXPECT_FALSE(d->allParentsExpanded());
    // Only the items above count: C is collapsed itself but its parent R is expanded, so it is
    // still reachable.
    EXPECT_TRUE(c->allParentsExpanded());
    EXPECT_TRUE(root->allParentsExpanded());

    EXPECT_EQ(e->level(), 3);
    EXPECT_EQ(e->rootItem(), root);
    EXPECT_EQ(e->mainItem(), root);

    const KSTreeItemPtr emptyGroup = makeTree(u"X(G)"_s);
    EXPECT_EQ(emptyGroup->maxChildLevel(), 1);
    EXPECT_EQ(makeTree(u"X(G(L))"_s)->maxChildLevel(), 2);
    // The longest path is R, C, D, E, three steps down, so the hidden item E still counts towards
    // the depth.
    EXPECT_EQ(root->maxChildLevel(), 3);
    EXPECT_EQ(makeItem(u"L"_s)->maxChildLevel(), 0);
}

TEST_F(KSTreeItemQueries, WalksUpThroughHolders)
{
    const auto document = makeItem<NoteItem>(u"Doc"_s);
    const KSTreeItemPtr folder = makeItem(u"Folder"_s);
    folder->addChild(document);
    document->setHeld(root);

    // Two ways up: rootItem stops at the top of the held tree, while topItem goes on through the
    // holder, from R to Doc and then to Folder.
    EXPECT_EQ(e->rootItem(), root);
    EXPECT_EQ(e->topItem(), folder);
    EXPECT_EQ(e->ownerObject(), document);
    EXPECT_EQ(e->someOfTopItemsConformsToProtocol<NoteItem>(), document);
    // True leaves the starting item out of the search. Folder, the only item above, is a plain
    // KSTreeItem, so nothing matches.
    EXPECT_EQ(document->someOfTopItemsConformsToProtocol<NoteItem>(true), nullptr);
    EXPECT_EQ(document->someOfTopItemsConformsToProtocol<NoteItem>(), document);
}

TEST_F(KSTreeItemQueries, CollectsModifiedAndUnloadedItemsInPreOrder)
{
    root->setModifiedDeep(false, true); // building the tree marked the parents
    root->setNeedsReloading(true);
    e->setNeedsReloading(true);
    EXPECT_FALSE(root->isAllItemsLoaded());
    // Hidden state does not matter for loading: E is hidden and still listed.
    EXPECT_EQ(root->itemsToLoad(), (KSTreeItemList{root, e}));
    EXPECT_FALSE(c->hasModifiedItems());
    d->setModified(true);
    a->setModified(true);
    // The list follows the tree and not the order of marking: D was marked first but A comes
    // first. C is absent because marking D does not mark its parent.
    EXPECT_EQ(root->modifiedItems(), (KSTreeItemList{a, d}));
    EXPECT_EQ(root->modifiedItemsIDs(), (QStringList{u"A"_s, u"D"_s}));
    EXPECT_TRUE(c->hasModifiedItems());
    root->setModifiedDeep(false, true);
    EXPECT_FALSE(root->hasModifiedItems());

    root->calculateChildIdsArray();
    EXPECT_EQ(root->childIdsArray(), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    // B is already in the list and is not added twice. Z is appended although no such child
    // exists, so the ID list can name children that are not present as items.
    root->addChildID(u"B"_s);
    root->addChildID(u"Z"_s);
    EXPECT_EQ(root->childIdsArray(), (QStringList{u"A"_s, u"B"_s, u"C"_s, u"Z"_s}));
}

namespace {
// Lets a test switch display on and off per item through the overridden hook, independently of the
// hidden flag.
class FilteredItem : public KSTreeItem
{
    KS_TREE_ITEM_CLASS
public:
    using KSTreeItem::KSTreeItem;
    bool displayed = true;
    bool shouldDisplayItem() const override { return displayed; }
};
const KSTreeItemClassInfo &FilteredItem::staticClassInfo()
{
    static const auto info = KSTreeItemClassInfo::forClass<FilteredItem, KSTreeItem>(u"FilteredItem"_s);
    return info;
}
} // namespace

TEST(KSTreeItemDisplay, NeighboursSkipItemsThatAreNotDisplayed)
{
    const auto root = makeTree<FilteredItem>(u"R(A B C)"_s);
    // The cast relies on makeTree<FilteredItem> building the children as FilteredItem. Total
    // positions are used so that an index keeps naming the same child.
    const auto child = [&](int i) { return std::static_pointer_cast<FilteredItem>(root->totalChildAtIndex(i)); };
    EXPECT_EQ(child(0)->previousItemForDisplay(), nullptr);
    child(1)->displayed = false;
    // With B switched off, the search from C has to continue past it to A.
    EXPECT_EQ(child(2)->previousItemForDisplay(), child(0));
    child(2)->displayed = false;
    // B and C are both off now, so the search from the end goes back two places to A.
    EXPECT_EQ(root->lastItemForDisplay(), child(0));
    EXPECT_EQ(root->previousItemForDisplay(), nullptr);
    // The run of spaces before the level is part of the expected text, so any change to the
    // padding breaks this exact match.
    EXPECT_EQ(root->shortDescription(), u"ID = R, level =   0"_s);
}
