/*
 * Follows the file facts of a KSDocumentInfo node (path, ID, extension, size, version and date)
 * through ID changes, lookups, copies, XML, the dictionary form and three-way merges. The fixture
 * sets a temporary folder as the documents folder, from which a document's path is built together
 * with its ID. Evernote marks are kept by ID in the KSSynchronizedItems registry, which outlives a
 * single test. A test that expects a mark to be absent therefore depends on which IDs were marked
 * before it. The tests compare path strings and need no files in the folder.
 */
#include "model/xml/EZElement.h"
#include "model/document/KSDocumentInfo.h"
#include "model/xml/KSTreeItemDictionaryForm.h"
#include "model/xml/KSTreeItemXML.h"

#include "sync/KSSynchronizedItems.h"

#include "TestTreeItems.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

class KSDocumentInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KSSynchronizedItems::instance(); // installs the registry
        KSDocumentInfo::setDocumentsFolderSource([this] { return folder.path(); });
    }
    void TearDown() override { KSDocumentInfo::setDocumentsFolderSource({}); }

    // Without a title the ID serves as the title too, so that short calls still give nodes with
    // both set.
    static KSDocumentInfoPtr document(const QString &id, const QString &title = {})
    {
        auto node = KSTreeItemWithTitle::itemWithTitle<KSDocumentInfo>(title.isEmpty() ? id : title);
        node->setID(id);
        node->setNeedsReloading(false);
        return node;
    }
    static KSDocumentInfoPtr folderNode(const QString &id)
    {
        auto node = document(id);
        node->setIsGroup(true);
        return node;
    }
    // Asks the registry by ID, not by node. A mark therefore stays with the old ID unless the
    // change of ID moves it.
    static bool marked(const QString &id)
    {
        return KSSynchronizedItems::instance().hasItemForService(id, KSDocumentInfo::evernoteSyncTag());
    }

    QTemporaryDir folder;
};

TEST_F(KSDocumentInfoTest, NewNodeAndPathFacts)
{
    auto node = KSTreeItem::create<KSDocumentInfo>();
    EXPECT_EQ(node->size(), 0u);
    EXPECT_EQ(node->versionNumber(), -1);
    EXPECT_FALSE(node->isDownloading());

    node->setExtension(u"opml"_s);
    EXPECT_EQ(node->extension(), u"opml"_s);
    node->setPath(u"/docs/Plan.lnd"_s);
    // The path decides: its suffix "lnd" replaces the "opml" set before.
    EXPECT_EQ(node->extension(), u"lnd"_s);
    // Setting the same path a second time has to leave it as it is.
    node->setPath(u"/docs/Plan.lnd"_s);
    EXPECT_EQ(node->storedPath(), u"/docs/Plan.lnd"_s);
}

TEST_F(KSDocumentInfoTest, ChangingIdMovesEvernoteMarkAndPath)
{
    auto doc = document(u"A"_s);
    EXPECT_EQ(doc->path(), folder.path() + u"/A"_s);
    doc->setNeedsEvernoteSync(true);
    ASSERT_TRUE(marked(u"A"_s));

    // Both the mark and the path hang on the ID, so this one call has to move the mark from A to B
    // and make the path end in B.
    doc->setID(u"B"_s);
    EXPECT_FALSE(marked(u"A"_s));
    EXPECT_TRUE(marked(u"B"_s));
    EXPECT_EQ(doc->path(), folder.path() + u"/B"_s);

    auto group = folderNode(u"F"_s);
    // A group without a path of its own answers with the documents folder. Its path is not built
    // from its ID, so a path set explicitly survives the change of ID below.
    EXPECT_EQ(group->path(), folder.path());
    group->setPath(u"/elsewhere"_s);
    group->setID(u"G"_s);
    EXPECT_EQ(group->path(), u"/elsewhere"_s);
}

TEST_F(KSDocumentInfoTest, IdThatIsNoPlainFileNameGetsFreshIdAndAWarning)
{
    // The log shows the refused ID with its control characters escaped.
    const QList<QPair<QString, QString>> cases{{u".."_s, u".."_s},
                                              {u"."_s, u"."_s},
                                              {u"../../etc/passwd"_s, u"../../etc/passwd"_s},
                                              {u"a/b"_s, u"a/b"_s},
                                              {u"x\0y"_s, u"x\\x00y"_s}};
    // The string with the zero character really is three characters long, because the _s literal
    // knows its length and does not stop at the zero.
    for (const auto &[id, shown] : cases) {
        auto doc = document(u"seed"_s, u"Plan"_s);
        doc->setID(id);
        LogRecorder log;
        // The ID is checked here, when a path is needed, and not in setID: the recorder starts
        // after setID and still catches the warning. The new ID can therefore be read only after
        // this call.
        const QString path = doc->path();
        EXPECT_NE(doc->ID(), id);
        // The length of a UUID written with hyphens and without braces: 32 digits and 4 hyphens.
        EXPECT_EQ(doc->ID().size(), 36);
        EXPECT_EQ(path, folder.path() + u'/' + doc->ID()) << id.toStdString();
        // Named by its IDs, not by its title.
        EXPECT_EQ(log.lines(), QStringList{u"WARNING::Document \"%2\" got the new ID %1: its ID \"%2\" cannot be a "
                                         u"file name"_s.arg(doc->ID(), shown)});
    }
}

TEST_F(KSDocumentInfoTest, ModifiedOutsideLoadingMarksForEvernote)
{
    // An ID of this test's own: the registry of marks lives as long as the test program.
    auto doc = document(u"MarkedOutsideLoading"_s);
    // Changes between beginLoading and endLoading come from reading a file, not from the user, so
    // they must not mark the document. The same setModified call after endLoading does.
    doc->beginLoading();
    doc->setModified(true);
    doc->endLoading();
    EXPECT_FALSE(marked(u"MarkedOutsideLoading"_s));
    doc->setModified(true);
    EXPECT_TRUE(marked(u"MarkedOutsideLoading"_s));
}

TEST_F(KSDocumentInfoTest, LookupsWalkDepthFirst)
{
    // Builds Root(A F(C) B). Depth first, C comes before B, and the groups themselves are left out
    // of allDocuments.
    auto root = folderNode(u"Root"_s);
    auto inner = folderNode(u"F"_s);
    root->addChild(document(u"A"_s));
    root->addChild(inner);
    inner->addChild(document(u"C"_s));
    root->addChild(document(u"B"_s));

    QStringList ids;
    for (const KSDocumentInfoPtr &doc : root->allDocuments())
        ids << doc->ID();
    EXPECT_EQ(ids, (QStringList{u"A"_s, u"C"_s, u"B"_s}));
    // C sits inside F, but its path has no F in it: the path of a document depends on its ID, not
    // on its place in the tree.
    EXPECT_EQ(root->docInfoByPath(folder.path() + u"/C"_s)->ID(), u"C"_s);
    // F has the same path as the root, since neither group has one of its own. The root is met
    // first and wins.
    EXPECT_EQ(root->docInfoByPath(folder.path()), root);
    EXPECT_FALSE(root->docInfoByPath({}));

    auto added = document(u"N"_s, u"New"_s);
    // The path starts below the root, and its leading slash is ignored. F exists and is reused,
    // Made is missing and gets created, and the last part stands for the item itself.
    EXPECT_TRUE(root->addItemAtRelativePath(added, u"/F/Made/New.lnd"_s));
    EXPECT_EQ(added->parent()->parent(), inner);
    // Unlike addItemAtRelativePath, this lookup expects the path to begin with the title of the
    // root.
    EXPECT_EQ(root->docInfoByRelPath(u"Root/F/Made"_s), added->parent());
    // A is a document and not a group, so nothing can be placed below it and the call reports
    // failure.
    EXPECT_FALSE(root->addItemAtRelativePath(document(u"M"_s), u"A/Into a document"_s));
}

TEST_F(KSDocumentInfoTest, CopyKeepsFileFacts)
{
    auto doc = document(u"A"_s);
    doc->setPath(u"/docs/A.lnd"_s);
    doc->setSize(42);
    doc->setVersionNumber(7);
    doc->setIsDownloading(true);
    auto copy = std::dynamic_pointer_cast<KSDocumentInfo>(doc->copyDeep(true));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->storedPath(), u"/docs/A.lnd"_s);
    EXPECT_EQ(copy->size(), 42u);
    EXPECT_EQ(copy->versionNumber(), 7);
    // The copy takes over even the passing state of a download, not just the lasting facts.
    EXPECT_TRUE(copy->isDownloading());
}

} // namespace

namespace {

TEST_F(KSDocumentInfoTest, NodePartOfTheFile)
{
    auto doc = document(u"A"_s, u"Plan"_s);
    doc->setVersionNumber(12);
    doc->setPath(u"/docs/A.lnd"_s);
    EZElement element(u"Root"_s);
    KSTreeItemXML::saveSelfRecursive(*doc, &element, true);

    QStringList names;
    for (const EZElement *child : element.childElements())
        names << child->name();
    // The order counts as well as the names: the file facts stand before the general properties.
    EXPECT_EQ(names, (QStringList{u"VersionNumber"_s, u"Modified"_s, u"Ext"_s, u"Properties"_s}));
    EXPECT_EQ(element.firstChildElementNamed(u"VersionNumber"_s)->value(), u"12"_s);
    EXPECT_EQ(element.firstChildElementNamed(u"Modified"_s)->value(), u"1"_s);
    // No extension was set directly; it was taken from the suffix of the path.
    EXPECT_EQ(element.firstChildElementNamed(u"Ext"_s)->value(), u"lnd"_s);
    const EZElement *properties = element.firstChildElementNamed(u"Properties"_s);
    EXPECT_EQ(properties->firstChildElementNamed(u"title"_s)->value(), u"Plan"_s);
    EXPECT_EQ(properties->firstChildElementNamed(u"ID"_s)->value(), u"A"_s);

    auto read = KSTreeItem::create<KSDocumentInfo>();
    ASSERT_TRUE(KSTreeItemXML::loadSelf(*read, &element));
    EXPECT_EQ(read->versionNumber(), 12);
    // The new node has no path, so its extension can only come from the Ext element.
    EXPECT_EQ(read->extension(), u"lnd"_s);
    EXPECT_EQ(read->ID(), u"A"_s);
    EXPECT_EQ(read->title(), u"Plan"_s);
}

TEST_F(KSDocumentInfoTest, NodeWithoutExtensionOrVersionReadsBackWithout)
{
    auto fresh = KSTreeItem::create<KSDocumentInfo>();
    EZElement element(u"Root"_s);
    KSTreeItemXML::saveSelfRecursive(*fresh, &element, false);
    EXPECT_TRUE(element.prettyXML().contains(u"<VersionNumber>-1</VersionNumber>"_s));
    // A missing extension is written as the text "(null)". The reader has to take it as absent, or
    // the node below would lose "opml" to an extension of that name.
    EXPECT_TRUE(element.prettyXML().contains(u"<Ext>(null)</Ext>"_s));

    auto read = KSTreeItem::create<KSDocumentInfo>();
    read->setExtension(u"opml"_s); // an extension known already is kept
    KSTreeItemXML::loadSelf(*read, &element);
    EXPECT_EQ(read->versionNumber(), -1);
    EXPECT_EQ(read->extension(), u"opml"_s);
}

} // namespace

namespace {

TEST_F(KSDocumentInfoTest, MergeOfFileFacts)
{
    const QDateTime monday(QDate(2026, 12, 14), QTime(9, 0)), tuesday = monday.addDays(1);
    // ID and path are the same for each node made here, so a case differs only in the numbers and
    // date it passes, unless it changes more itself.
    auto node = [&](qint64 version, quint64 size, const QDateTime &date) {
        auto item = document(u"A"_s);
        item->setPath(u"/docs/A"_s);
        item->setVersionNumber(version);
        item->setSize(size);
        item->setModificationDate(date);
        return item;
    };
    {
        // Base and version agree: the target keeps its own facts and takes the greatest version.
        auto base = node(3, 10, monday), version = node(7, 10, monday), target = node(5, 99, tuesday);
        // The receiver is the common ancestor, and the result is written into the last argument.
        // The version number is not merged like the other facts: the greatest of 3, 7 and 5 is
        // taken.
        EXPECT_TRUE(base->mergeWithTo(version.get(), target.get()));
        EXPECT_EQ(target->size(), 99u);
        EXPECT_EQ(target->modificationDate(), tuesday);
        EXPECT_EQ(target->versionNumber(), 7);
    }
    {
        // The version changed what the target left alone.
        auto base = node(3, 10, monday), version = node(2, 20, tuesday), target = node(4, 10, monday);
        version->setPath(u"/docs/B"_s);
        // Path, size and date equal the base in the target, so the changed ones are taken over.
        // The version number goes the other way: the target's 4 beats 3 and 2.
        EXPECT_TRUE(base->mergeWithTo(version.get(), target.get()));
        EXPECT_EQ(target->storedPath(), u"/docs/B"_s);
        EXPECT_EQ(target->size(), 20u);
        EXPECT_EQ(target->modificationDate(), tuesday);
        EXPECT_EQ(target->versionNumber(), 4);
    }
    {
        // Both sides changed the document, so its size and date differ on all three: the file's
        // (the version's) are taken and the merge goes on to the values, here the title.
        auto base = node(3, 10, monday), version = node(9, 20, tuesday), target = node(4, 30, monday.addDays(2));
        version->setTitle(u"Renamed there"_s);
        // Sizes 10, 20 and 30 are a conflict, yet the call must still succeed: stopping here would
        // lose the new title. The greatest of the versions 3, 9 and 4 is 9.
        EXPECT_TRUE(base->mergeWithTo(version.get(), target.get()));
        EXPECT_EQ(target->size(), 20u);
        EXPECT_EQ(target->modificationDate(), tuesday);
        EXPECT_EQ(target->versionNumber(), 9);
        EXPECT_EQ(target->title(), u"Renamed there"_s);
    }
    auto plain = makeItem(u"P"_s);
    // A plain tree item has no file facts to merge, so the call answers false.
    EXPECT_FALSE(document(u"A"_s)->mergeWithTo(plain.get(), document(u"A"_s).get()));

    // The tree merge merges the file facts of the nodes inside it too.
    auto tree = [&](quint64 size, qint64 version) {
        auto root = folderNode(u"Root"_s);
        root->addChild(node(version, size, monday));
        return root;
    };
    // The local tree equals the base, so size 20 and version 6 of the other tree are the only
    // changes and go into the local tree in place.
    auto local = tree(10, 1), base = tree(10, 1), other = tree(20, 6);
    KSTreeItemMerge::mergeItemVersion(*local, *other, base.get());
    auto merged = std::dynamic_pointer_cast<KSDocumentInfo>(local->childWithId(u"A"_s));
    EXPECT_EQ(merged->size(), 20u);
    EXPECT_EQ(merged->versionNumber(), 6);
}

TEST_F(KSDocumentInfoTest, DictionaryFormKeepsFileFactsButNoForeignPath)
{
    auto doc = document(u"A"_s, u"Plan"_s);
    // Called for its side effect: the path is worked out from folder and ID and then kept in the
    // node.
    doc->path();
    doc->setSize(12);
    doc->setVersionNumber(3);
    doc->setModificationDate(QDateTime(QDate(2026, 1, 2), QTime(3, 4)));
    const QVariantMap map = KSTreeItemDictionaryForm::toDictionary(*doc);
    EXPECT_EQ(map.value(u"path"_s).toString(), folder.path() + u"/A"_s);
    EXPECT_EQ(map.value(u"size"_s).toLongLong(), 12);
    EXPECT_EQ(map.value(u"versionNumber"_s).toLongLong(), 3);

    auto read = KSTreeItem::create<KSDocumentInfo>();
    KSTreeItemDictionaryForm::configureWithDictionary(*read, map);
    EXPECT_EQ(read->ID(), u"A"_s);
    EXPECT_EQ(read->title(), u"Plan"_s);
    EXPECT_EQ(read->storedPath(), folder.path() + u"/A"_s);
    EXPECT_EQ(read->size(), 12u);
    EXPECT_EQ(read->versionNumber(), 3);
    EXPECT_EQ(read->modificationDate(), doc->modificationDate());

    QVariantMap foreign = map;
    foreign.insert(u"path"_s, u"/home/someone/.bashrc"_s);
    auto guarded = KSTreeItem::create<KSDocumentInfo>();
    LogRecorder log;
    // A path outside the documents folder is dropped with a log line, while the other values are
    // still read. The node then builds its path from its ID, so a dictionary cannot point it at
    // some other file of the user.
    KSTreeItemDictionaryForm::configureWithDictionary(*guarded, foreign);
    EXPECT_TRUE(guarded->storedPath().isEmpty());
    EXPECT_EQ(guarded->path(), folder.path() + u"/A"_s);
    EXPECT_FALSE(log.lines().isEmpty());
}

} // namespace
