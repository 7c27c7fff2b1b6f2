/*
 * Checks how item trees become dictionaries, property list bytes and plist files, and how they
 * come back. There are two ways in: the `itemWith...` functions build a new tree, while the
 * `configureWith...` functions change an existing one and keep the child objects whose IDs match.
 * Class names in the data are resolved through the class registry, so the fixture registers
 * NoteItem before each test. Data that does not decode to an item must give null or false and
 * leave an existing tree as it was.
 */
#include "model/files/KSFileManager.h"
#include "model/xml/KSPropertyList.h"
#include "model/tree/KSTreeItemClassRegistry.h"
#include "model/xml/KSTreeItemDictionaryForm.h"
#include "foundation/system/KSPaths.h"

#include "RecordingNotifier.h"
#include "TestTreeItems.h"

#include <gtest/gtest.h>

using namespace KSTreeItemDictionaryForm;

namespace {

// R(A(C) B) of NoteItems with notes "note R" ..., and a held tree H(X) on A.
std::shared_ptr<NoteItem> sampleTree()
{
    auto root = makeTree<NoteItem>(u"R(A(C) B)"_s);
    // The root is converted explicitly because a braced list in a range-for needs one element
    // type. Each note contains its item's ID, so values that end up on the wrong item show in a
    // comparison.
    for (const KSTreeItemPtr &item : {KSTreeItemPtr(root), root->itemByID(u"A"_s), root->itemByID(u"B"_s),
                                      root->itemByID(u"C"_s)})
        std::static_pointer_cast<NoteItem>(item)->setNote(u"note "_s + item->ID());
    // The held tree is a value of A, not a child, so it does not appear in the shape string
    // "R(A(C) B)".
    std::static_pointer_cast<NoteItem>(root->itemByID(u"A"_s))->setHeld(makeTree(u"H(X)"_s));
    return root;
}

// Holds no note and no held tree, so items built from it keep the defaults for those unless a test
// adds the entries.
QVariantMap entry(const QString &id, const QString &className = u"NoteItem"_s, const QVariantList &children = {})
{
    return {{u"id"_s, id}, {u"className"_s, className}, {u"children"_s, children}};
}

class FormTest : public ::testing::Test
{
protected:
    void SetUp() override { KSTreeItemClassRegistry::instance().registerClass(NoteItem::staticClassInfo()); }
};

}  // namespace

TEST_F(FormTest, TheDictionaryFormHoldsIDClassValuesAndChildren)
{
    const auto root = sampleTree();
    // Clears B's note, so that B can show below how an absent value is written.
    root->itemByID(u"B"_s)->setValueForKey(QVariant(), u"note"_s);
    const QVariantMap map = toDictionary(*root);
    EXPECT_EQ(map.value(u"id"_s), u"R"_s);
    EXPECT_EQ(map.value(u"className"_s), u"NoteItem"_s);
    EXPECT_EQ(map.value(u"note"_s), u"note R"_s);
    const QVariantList children = map.value(u"children"_s).toList();
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(children.at(0).toMap().value(u"held"_s).toMap().value(u"id"_s), u"H"_s);
    EXPECT_FALSE(children.at(1).toMap().contains(u"note"_s));  // no value, no entry
    // Unlike an absent note, an absence of children is written out, as an empty list.
    EXPECT_EQ(children.at(1).toMap().value(u"children"_s), QVariantList());
}

TEST_F(FormTest, ARebuiltTreeEqualsTheOriginal)
{
    const auto root = sampleTree();
    root->itemByID(u"C"_s)->setIsExpanded(false);
    // The same checks run on both routes, straight from the dictionary and through the bytes, so a
    // value that only the byte form loses would show here.
    for (const KSTreeItemPtr &rebuilt : {itemWithDictionary(toDictionary(*root)), itemWithData(toData(*root))}) {
        ASSERT_TRUE(rebuilt);
        EXPECT_TRUE(rebuilt->isEqual(*root));
        EXPECT_EQ(shapeOf(rebuilt), u"R(A(C) B)"_s);
        EXPECT_FALSE(rebuilt->itemByID(u"C"_s)->needsReloading());
        EXPECT_FALSE(rebuilt->itemByID(u"C"_s)->isHidden());
    }
}

TEST_F(FormTest, ChildrenAreReconciledByID)
{
    const auto root = sampleTree();
    // Kept to compare object identity later: equal IDs alone would not show whether a child was
    // reused or replaced.
    const KSTreeItemPtr a = root->itemByID(u"A"_s);
    const KSTreeItemPtr b = root->itemByID(u"B"_s);

    QVariantMap map = toDictionary(*root);
    QVariantList children = map.value(u"children"_s).toList();
    // Variant lists and maps are values, so each level taken out is a copy. The changed note
    // reaches `map` only because `first` is put back into `children`, and `children` into `map`.
    QVariantMap first = children.at(0).toMap();
    first.insert(u"note"_s, u"changed"_s);
    children[0] = first;
    map.insert(u"children"_s, children);
    configureWithDictionary(*root, map);
    EXPECT_EQ(root->itemByID(u"A"_s), a);  // same IDs, same order: configured in place
    EXPECT_EQ(std::static_pointer_cast<NoteItem>(a)->note(), u"changed"_s);

    // N matches no present child and is created, while B and A are only moved; A brings its child
    // C along, which gives R(N B A(C)).
    map.insert(u"children"_s, QVariantList{entry(u"N"_s), children.at(1), children.at(0)});
    configureWithDictionary(*root, map);
    EXPECT_EQ(shapeOf(root), u"R(N B A(C))"_s);
    EXPECT_EQ(root->itemByID(u"A"_s), a);  // reordered: still the same objects
    EXPECT_EQ(root->itemByID(u"B"_s), b);
    EXPECT_EQ(root->itemByID(u"N"_s)->ksClassName(), u"NoteItem"_s);
    EXPECT_EQ(root->itemByID(u"N"_s)->parent(), root);

    // A missing children entry means no children, whereas a missing value entry, as the next test
    // shows, changes nothing.
    map.remove(u"children"_s);
    configureWithDictionary(*root, map);
    EXPECT_EQ(root->totalChildCount(), 0);
}

TEST_F(FormTest, AMissingEntryLeavesTheValueAlone)
{
    const auto root = sampleTree();
    QVariantMap map = toDictionary(*root);
    map.remove(u"note"_s);
    // The ID follows the dictionary even on an existing item, so R becomes R2 while its note
    // stays.
    map.insert(u"id"_s, u"R2"_s);
    configureWithDictionary(*root, map);
    EXPECT_EQ(root->note(), u"note R"_s);
    EXPECT_EQ(root->ID(), u"R2"_s);
}

TEST_F(FormTest, UnknownClassNamesFallBack)
{
    // The class passed in is the fallback for the top item only: R becomes a NoteItem, but its
    // child A falls back to plain KSTreeItem. QFile is a real class, yet not one of tree items.
    const QVariantMap map = entry(u"R"_s, u"QFile"_s, {entry(u"A"_s, u"NoSuchClass"_s)});
    const KSTreeItemPtr item = itemWithDictionary(map, NoteItem::staticClassInfo());
    EXPECT_EQ(item->ksClassName(), u"NoteItem"_s);
    EXPECT_EQ(item->itemByID(u"A"_s)->ksClassName(), u"KSTreeItem"_s);
}

TEST_F(FormTest, ValuesOfTheWrongKindAreRefusedOneByOne)
{
    LogRecorder log;
    QVariantMap map = entry(u"R"_s);
    // QVariant could convert 5 to the string "5", so the refusal has to go by the stored type.
    map.insert(u"note"_s, 5);
    map.insert(u"isExpanded"_s, false);
    map.insert(u"held"_s, QVariantMap{{u"id"_s, u"H"_s}});  // no className: not an item
    const auto item = std::static_pointer_cast<NoteItem>(itemWithDictionary(map));
    EXPECT_TRUE(item->note().isNull());
    EXPECT_FALSE(item->isExpanded());
    EXPECT_FALSE(item->held());
    // One warning each for `note` and `held`; the valid `isExpanded` is still taken, so a refused
    // value does not end the configuration.
    EXPECT_EQ(log.lines().filter(u"WARNING::"_s).size(), 2);
}

TEST_F(FormTest, ForeignDataLeavesTheItemUntouched)
{
    const QByteArray deep = [] {
        QVariantMap map = entry(u"X"_s);
        // Each turn puts the map into a list inside a new map, which adds two levels, so
        // `kMaximumDepth` turns nest far beyond the limit.
        for (int i = 0; i < KSPropertyList::kMaximumDepth; ++i)
            map = entry(u"X"_s, u"KSTreeItem"_s, {map});
        return KSPropertyList::dataWithPropertyList(map);
    }();
    // The first two are not property lists at all, while the list and the two faulty maps are
    // valid ones that do not describe an item. The random bytes are given their length, 10, so
    // that the two trailing zeros are kept.
    const struct
    {
        const char *what;
        QByteArray data;
    } cases[] = {
        {"empty", QByteArray()},
        {"random bytes", QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)},
        {"a list", KSPropertyList::dataWithPropertyList(QVariantList{1, 2})},
        {"a map without id", KSPropertyList::dataWithPropertyList(QVariantMap{{u"className"_s, u"NoteItem"_s},
                                                                              {u"children"_s, QVariantList()}})},
        {"children that are not maps",
         KSPropertyList::dataWithPropertyList(QVariantMap{
             {u"id"_s, u"R"_s}, {u"className"_s, u"NoteItem"_s}, {u"children"_s, QVariantList{u"A"_s}}})},
        {"nested too deeply", deep},
    };
    for (const auto &c : cases) {
        const auto root = sampleTree();
        RecordingNotifier notifier;
        // Attached once the tree is complete, so it hears only the configuration. Together with
        // the unchanged dictionary, its empty record shows that no change was made and then
        // undone.
        root->setEventsNotifier(&notifier);
        const QVariantMap before = toDictionary(*root);
        EXPECT_FALSE(configureWithData(*root, c.data)) << c.what;
        EXPECT_EQ(toDictionary(*root), before) << c.what;
        EXPECT_EQ(notifier.lines, QStringList()) << c.what;
        EXPECT_FALSE(itemWithData(c.data)) << c.what;
    }
}

TEST_F(FormTest, RepeatedSiblingIDsGetFreshOnesSoEveryChildCanBeFound)
{
    // Data any program can write may repeat an ID among siblings; the child index must still
    // find every child under its own ID, whether the tree is made or configured in place.
    QVariantMap map = entry(u"R"_s, u"NoteItem"_s, {entry(u"A"_s), entry(u"A"_s), entry(u"B"_s)});
    // Already has a child A, so the in-place route must match one of the two A entries to it and
    // still tell the other apart.
    const auto existing = makeTree<NoteItem>(u"R(A)"_s);
    const QByteArray data = KSPropertyList::dataWithPropertyList(map);
    for (const KSTreeItemPtr &root : {itemWithDictionary(map), itemWithData(data), KSTreeItemPtr(existing)}) {
        // The other two trees are finished when the loop starts; only this one is still to be
        // configured.
        if (root == existing) {
            ASSERT_TRUE(configureWithData(*root, data));
        }
        ASSERT_EQ(root->totalChildCount(), 3);
        QSet<QString> ids;
        for (const KSTreeItemPtr &child : root->childItems()) {
            ids.insert(child->ID());
            EXPECT_EQ(root->fastEnumerator().objectByID(child->ID()), child);
        }
        EXPECT_EQ(ids.size(), 3);
        // The first of the repeated IDs is kept and the later one is replaced: A, A, B becomes A,
        // a new ID, B.
        EXPECT_EQ(root->totalChildAtIndex(0)->ID(), u"A"_s);
    }
}

TEST_F(FormTest, DataReplacesTheTreeWhenItDecodes)
{
    const auto root = sampleTree();
    const QByteArray data = toData(*makeTree<NoteItem>(u"S(D E)"_s));
    ASSERT_TRUE(configureWithData(*root, data));
    EXPECT_EQ(shapeOf(root), u"S(D E)"_s);
    // Data without a version and data that cannot be read give the same answer, so KSNotFound
    // alone does not tell a caller which it was.
    EXPECT_EQ(dataVersionNumber(data), KSNotFound);
    EXPECT_EQ(dataVersionNumber(QByteArray()), KSNotFound);
    QVariantMap versioned = entry(u"V"_s);
    versioned.insert(u"versionNumber"_s, 12);
    EXPECT_EQ(dataVersionNumber(KSPropertyList::dataWithPropertyList(versioned)), 12);
}

TEST_F(FormTest, ConfiguringFromAnItemNeverTakesItsObjects)
{
    const auto root = sampleTree();
    const KSTreeItemPtr a = root->itemByID(u"A"_s);
    // Shares A with the root, lacks B and adds B2, so one call has to keep, remove and create a
    // child.
    const auto source = makeTree<NoteItem>(u"R(A B2)"_s);
    source->setNote(u"from source"_s);
    configureWithItem(*root, source.get());
    EXPECT_EQ(shapeOf(root), u"R(A B2)"_s);  // A kept and configured in place, to the source's children
    EXPECT_EQ(root->itemByID(u"A"_s), a);
    EXPECT_NE(root->itemByID(u"B2"_s), source->itemByID(u"B2"_s));
    EXPECT_EQ(root->note(), u"from source"_s);
    // An item has one parent, so moving B2 over instead of copying it would have changed its
    // parent here.
    EXPECT_EQ(source->itemByID(u"B2"_s)->parent(), source);

    // Started after the first call, so the list below holds only what the null source logs. The
    // comparison is exact: a second warning or a changed text fails it.
    LogRecorder log;
    configureWithItem(*root, nullptr);  // nothing to take: back to the class defaults
    EXPECT_EQ(log.lines().filter(u"WARNING::"_s), QStringList{u"WARNING::TODO -[KSTreeItem configureWithItem:]"_s});
    EXPECT_EQ(root->totalChildCount(), 0);
    EXPECT_TRUE(root->note().isNull());
}

TEST_F(FormTest, PlistFilesAndVersionedNames)
{
    const auto root = sampleTree();
    const QString folder = KSFileManager::tempFolder();
    ASSERT_TRUE(saveToFilePath(*root, u"tree"_s, folder));
    EXPECT_TRUE(plistExistsInFolder(u"tree"_s, folder));
    EXPECT_TRUE(itemWithFileNamePath(u"tree"_s, folder)->isEqual(*root));
    EXPECT_FALSE(itemWithFileNamePath(u"none"_s, folder));

    EXPECT_EQ(formFileName(0, QString(), firstVersionIndex), u"SANDBOX_ITEM"_s);
    EXPECT_EQ(formFileName(1, u"_x"_s, 4), u"LAST_LOADED_ITEM_v_4_x"_s);
    // Version 1 gives the bare name and drops the suffix too, while version 4 gives "_v_4"
    // followed by the suffix. An index without a name, such as 7, gives an empty string.
    EXPECT_EQ(formFileName(1, u"_x"_s, 1), u"LAST_LOADED_ITEM"_s);
    EXPECT_EQ(formFileName(7, QString(), 1), QString());
    EXPECT_TRUE(formFilePath(0, QString(), 1).endsWith(u"/SANDBOX_ITEM.plist"_s));
}

namespace {

// Keeps a value outside its persistent keys and records the configuration hooks.
class FactsItem : public KSTreeItem, public KSTreeItemConfigurationHooks
{
    KS_TREE_ITEM_CLASS
public:
    using KSTreeItem::KSTreeItem;

    // Not among the persistent keys, so it travels only through the two entry hooks below.
    qint64 size = 0;
    QStringList calls;

    void treeItemWillConfigure() override { calls << u"will"_s; }
    // Records the size as well as the call, which shows that the entries were read before this
    // hook ran.
    void treeItemDidConfigure() override { calls << u"did "_s + QString::number(size); }
    void addDictionaryEntries(QVariantMap &dictionary) const override { dictionary.insert(u"size"_s, size); }
    void configureFromEntries(const QVariantMap &dictionary) override
    {
        calls << (isLoading() ? u"entries while loading"_s : u"entries"_s);
        // A missing entry converts to 0, so here, unlike with the persistent values, it resets the
        // size.
        size = dictionary.value(u"size"_s).toLongLong();
    }
};

const KSTreeItemClassInfo &FactsItem::staticClassInfo()
{
    // Built on first use and kept until the program ends, so the returned reference stays valid.
    static const auto info = KSTreeItemClassInfo::forClass<FactsItem, KSTreeItem>(u"FactsItem"_s);
    return info;
}

}  // namespace

TEST_F(FormTest, ClassesCanKeepMoreThanTheirValuesAndFollowEachConfiguration)
{
    const auto item = KSTreeItem::create<FactsItem>();
    item->size = 42;
    const QVariantMap map = toDictionary(*item);
    EXPECT_EQ(map.value(u"size"_s), 42);

    const auto other = KSTreeItem::create<FactsItem>();
    configureWithDictionary(*other, map);
    EXPECT_EQ(other->size, 42);
    EXPECT_EQ(other->calls, (QStringList{u"will"_s, u"entries while loading"_s, u"did 42"_s}));
    other->calls.clear();
    configureWithItem(*other, item.get());
    // Configuring from an item runs the outer two hooks but not the entries hook. The 42 is what
    // the dictionary step left in `other`, not a value taken from `item`.
    EXPECT_EQ(other->calls, (QStringList{u"will"_s, u"did 42"_s}));
}

TEST_F(FormTest, ClassesChooseTheFolderOfTheirPlistFiles)
{
    const auto root = sampleTree();
    const KSTreeItemClassInfo &noteClass = NoteItem::staticClassInfo();
    EXPECT_EQ(savePath(*root->itemByID(u"C"_s)), KSFileManager::documentsFolder());
    ASSERT_TRUE(saveToFile(*root, u"tree"_s));
    EXPECT_TRUE(plistExists(u"tree"_s, noteClass));
    EXPECT_TRUE(itemWithFileName(u"tree"_s, noteClass)->isEqual(*root));
    // Starts under another ID and without children, so equality with the root shows that the file
    // replaced both.
    const auto configured = makeItem<NoteItem>(u"Other"_s);
    configureWithFile(*configured, u"tree"_s);
    EXPECT_TRUE(configured->isEqual(*root));

    // A class takes its superclass's folder unless it has one of its own.
    setSaveSearchPathDirectory(KSTreeItem::staticClassInfo(), KSSaveSearchPathCaches);
    EXPECT_EQ(savePath(*root), KSPaths::cachesPath());
    // The file is still in the documents folder; changing the setting moves only where it is
    // looked for.
    EXPECT_FALSE(plistExists(u"tree"_s, noteClass));
    setSaveSearchPathDirectory(noteClass, KSSaveSearchPathDocuments);
    EXPECT_EQ(savePathForClass(noteClass), KSFileManager::documentsFolder());
    // Giving the subclass its own folder must not reach back to the superclass.
    EXPECT_EQ(savePathForClass(KSTreeItem::staticClassInfo()), KSPaths::cachesPath());
}

TEST_F(FormTest, TreesFromTheProgramsResourcesAndFromBundles)
{
    // ":/bundled-tree.plist", compiled into this test program, holds R(A) of NoteItems.
    const KSTreeItemPtr bundled = bundledItem(u"bundled-tree"_s);
    // Stops the test here on failure, since the lines below dereference the pointer.
    ASSERT_TRUE(bundled);
    EXPECT_EQ(shapeOf(bundled), u"R(A)"_s);
    EXPECT_EQ(std::static_pointer_cast<NoteItem>(bundled->itemByID(u"A"_s))->note(), u"from the resources"_s);
    EXPECT_FALSE(bundledItem(u"none"_s));
    EXPECT_FALSE(bundledItem(u"xml/bundled-tree"_s));

    const auto root = sampleTree();
    const QString bundle = KSFileManager::tempFolder() + u"/Apps.bundle"_s;
    ASSERT_TRUE(KSFileManager::createFolderAtPath(bundle));
    ASSERT_TRUE(saveToFilePath(*root, u"apps"_s, bundle));
    EXPECT_TRUE(itemWithBundleFileName(bundle, u"apps"_s)->isEqual(*root));
    EXPECT_FALSE(itemWithBundleFileName(bundle, u"none"_s));
    // Tidied up, this path would name the "apps" file saved above, so null shows that a name with
    // "../" does not reach it.
    EXPECT_FALSE(itemWithBundleFileName(bundle + u"/sub"_s, u"../apps"_s));
}
