// The threaded archive on its own: what a load makes of "struct" and the folder, and the export
// as a folder of ".lnd" files.
#include "support/FileThreadMark.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/document/DMDocumentsFactory.h"
#include "store/KSDocInfoArch.h"
#include "store/KSFilesTree.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Hands the archive's results to the test; the nodes come from the program's factory.
class ArchOwner : public KSDocInfoArchDelegate
{
public:
    DMDocumentsFactory factory;
    std::optional<KSDocsLoadResult> loaded;
    std::optional<KSDocImportRequest> imported;
    int saves = 0;

    void docsTreeCreated(const KSDocumentInfoPtr &tree) override { tree->setNeedsReloadingDeep(false, true); }
    // A null result is stored as an empty one, so that loaded still tells a load that reported
    // nothing from one that never reported.
    void docsLoaded(const KSDocsLoadResult *result) override { loaded = result ? *result : KSDocsLoadResult{}; }
    void docsSaved(const KSDocsSaveResult *) override { ++saves; }
    void docImported(const KSDocImportRequest &request) override { imported = request; }
    KSDocumentInfoPtr createDocWithFileInfo(const KSFileInfoPtr &fileInfo) override
    {
        return factory.createDocWithFileInfo(fileInfo);
    }
};

// A case builds a tree with newGroup(), document() and folder(), writes it with save() and reads
// it back with load(). The archive does its work on the file-processing thread, so both end in
// drain(), after which owner holds what was reported.
class ArchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KSFilesTree::registerClass();
        QDir().mkpath(KSDocumentInfo::documentsFolder());
        arch->setDelegate(&owner);
    }
    void TearDown() override { arch->setDelegate(nullptr); }

    // Waits until the file-processing thread has done all that was queued so far and its
    // reports have reached the main thread.
    static void drain()
    {
        // A failed ASSERT_TRUE leaves only this function, not the test that called it; it also
        // needs the function to return void.
        ASSERT_TRUE(drainFileThread());
    }
    KSDocumentInfoPtr load(bool cloudFolderEnabled = false)
    {
        // Cleared first, so that a load that reports nothing gives null here and not the tree of
        // an earlier load.
        owner.loaded.reset();
        arch->findAndLoadDocsInFolder(KSDocumentInfo::documentsFolder(), {}, false, cloudFolderEnabled);
        drain();
        return owner.loaded ? owner.loaded->docsToLoad : nullptr;
    }
    KSDocumentInfoPtr document(const KSDocumentInfoPtr &folder, const QString &title)
    {
        KSDocumentInfoPtr doc = owner.factory.createDocument();
        doc->setTitle(title);
        doc->setModified(true);
        folder->addChild(doc);
        return doc;
    }
    // A folder is a group from the start, as the store makes them.
    KSDocumentInfoPtr newGroup()
    {
        KSDocumentInfoPtr group = owner.factory.createGroup();
        group->setIsGroup(true);
        return group;
    }
    KSDocumentInfoPtr folder(const KSDocumentInfoPtr &parent, const QString &title)
    {
        KSDocumentInfoPtr group = newGroup();
        group->setTitle(title);
        parent->addChild(group);
        return group;
    }
    // Writes the tree and its documents as a save pass does.
    void save(const KSDocumentInfoPtr &root)
    {
        // The root's modified flag is what gets "struct" written by the pass.
        root->setModified(true);
        arch->startSaving({root}, true);
        drain();
    }

    // Declared before arch and so destroyed after it: the archive's delegate is still there while
    // the fixture's members go.
    ArchOwner owner;
    std::shared_ptr<KSDocInfoArch> arch = std::make_shared<KSDocInfoArch>();
};

}  // namespace

TEST_F(ArchTest, DocumentFilesWithoutStructAreLeftOutOfTheTree)
{
    const KSDocumentInfoPtr root = load();
    ASSERT_TRUE(root);
    // Puts a "struct" on disk, so that its removal below is a real loss and not a folder that
    // never had one.
    save(root);
    ASSERT_TRUE(QFile::remove(KSDocInfoArch::structFilePath()));
    QFile stray(QDir(KSDocumentInfo::documentsFolder()).filePath(u"A1B2C3D4-0000-0000-0000-000000000000"_s));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();

    const KSDocumentInfoPtr tree = load();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->childCount(), 0);
    EXPECT_TRUE(tree->modified());  // so that the next pass writes "struct"
    // The file is ignored but not deleted: a load without "struct" must not cost the user a
    // document.
    EXPECT_TRUE(stray.exists());
}

TEST_F(ArchTest, ADocumentWhoseFileIsMissingStaysOnlyWhileCloudFolderMayStillBringIt)
{
    for (const bool cloudFolder : {false, true}) {
        SCOPED_TRACE(cloudFolder ? "iCloud on" : "iCloud off");
        const KSDocumentInfoPtr root = newGroup();
        const KSDocumentInfoPtr kept = document(root, u"Kept"_s);
        const KSDocumentInfoPtr gone = document(root, u"Gone"_s);
        save(root);
        ASSERT_TRUE(QFile::remove(gone->path()));

        const KSDocumentInfoPtr tree = load(cloudFolder);
        ASSERT_TRUE(tree);
        // The cast gives null for an ID that isn't in the tree, so a document that was dropped
        // shows up as a null missing.
        const auto missing = std::dynamic_pointer_cast<KSDocumentInfo>(tree->itemByID(gone->ID()));
        // With the cloud folder off the entry is dropped; with it on the entry stays and counts as
        // downloading.
        EXPECT_EQ(bool(missing), cloudFolder);
        EXPECT_TRUE(!missing || missing->isDownloading());
        const auto present = std::dynamic_pointer_cast<KSDocumentInfo>(tree->itemByID(kept->ID()));
        ASSERT_TRUE(present);
        EXPECT_FALSE(present->isDownloading());
        EXPECT_FALSE(present->isContentLoaded());  // "struct" carries no content
        // The other file is already gone, so this clears the round's last document file before the
        // next round builds a new tree in the same folder.
        QFile::remove(kept->path());
    }
}

TEST_F(ArchTest, ExportMakesAFolderPerFolderAndFreeNamesForEqualTitles)
{
    const KSDocumentInfoPtr root = newGroup();
    root->setTitle(u"AppDocuments"_s);  // as the scan names it
    document(root, u"Plan"_s);
    document(root, u"Plan"_s);
    const KSDocumentInfoPtr work = folder(root, u"Work"_s);
    document(work, u"a/b"_s);
    folder(work, {});  // an untitled folder exports nothing, not even itself
    save(root);

    QTemporaryDir target;
    // The root's own title makes no folder: its children land directly in the target. The export
    // is queued, so the target can be listed only after drain().
    arch->mapDocFilesToFolder(root, target.path());
    drain();
    QStringList files;
    for (const QFileInfo &file : QDir(target.path()).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        files << file.fileName();
    files.sort();
    // The second "Plan" takes the free name "Plan 1.lnd". It sorts ahead of "Plan.lnd" because a
    // space comes before a full stop.
    EXPECT_EQ(files, (QStringList{u"Plan 1.lnd"_s, u"Plan.lnd"_s, u"Work"_s}));
    // The slash in "a/b" would split the path, so the file is named "a_b.lnd". Folders are listed
    // too, which is how the untitled one is shown to be absent.
    EXPECT_EQ(QDir(target.filePath(u"Work"_s)).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{u"a_b.lnd"_s});
}

TEST_F(ArchTest, FileVersionsOfFoldersAndMissingFilesAreUnknown)
{
    // -1 stands for no version, both for a path that is a folder and for one where nothing exists;
    // raising the version of a folder reports false.
    EXPECT_EQ(arch->fileVersionNumber(KSDocumentInfo::documentsFolder(), nullptr), -1);
    EXPECT_EQ(arch->fileVersionNumber(QDir(KSDocumentInfo::documentsFolder()).filePath(u"none"_s), nullptr), -1);
    EXPECT_FALSE(arch->incrementVersionNumber(KSDocumentInfo::documentsFolder(), nullptr));
}

TEST_F(ArchTest, AnImportedDocumentGetsNewIDsAndKeepsTheTitleItWasGiven)
{
    const KSDocumentInfoPtr root = newGroup();
    // The static cast relies on the factory making DMDocument objects; nothing checks it at run
    // time.
    const auto source = std::static_pointer_cast<DMDocument>(document(root, u"Source"_s));
    auto row = KSTreeItem::create<DMDocumentInnerObject>();
    row->setTitle(u"row"_s);
    source->context()->addChild(row);
    save(root);
    QFile file(source->path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The saved file serves as the import's input, so the XML carries the source's own title and
    // IDs, which the checks below tell apart from the target's.
    const QString xml = QString::fromUtf8(file.readAll());

    const auto target = std::static_pointer_cast<DMDocument>(owner.factory.createDocument());
    target->setTitle(u"Imported"_s);
    // The return value only says that the request was taken; the outcome comes through
    // docImported(), hence the drain() before owner.imported is read.
    ASSERT_TRUE(arch->importDoc({.doc = target, .xml = xml, .groupID = u"G"_s, .idx = 3}));
    drain();
    ASSERT_TRUE(owner.imported);
    EXPECT_EQ(owner.imported->doc, target);
    // The group ID and index come back as they were given, so the receiver can tell where the
    // document belongs.
    EXPECT_EQ(owner.imported->groupID, u"G"_s);
    EXPECT_EQ(owner.imported->idx, 3);
    // The XML says "Source", so this fails if the import lets the file's title replace the one set
    // on the target.
    EXPECT_EQ(target->title(), u"Imported"_s);
    EXPECT_NE(target->ID(), source->ID());
    ASSERT_EQ(target->context()->childCount(), 1);
    const auto importedRow = std::static_pointer_cast<DMDocumentInnerObject>(target->context()->childAtIndex(0));
    EXPECT_EQ(importedRow->title(), u"row"_s);
    // Rows get new IDs as well as the document, so the import and its source can be told apart row
    // by row.
    EXPECT_NE(importedRow->ID(), row->ID());

    // A request that leaves out the XML and the group ID is turned down by the return value
    // itself, with no drain() needed to see it.
    EXPECT_FALSE(arch->importDoc({.doc = target, .idx = 0}));
}
