// The store on a temporary documents folder: first start, saving and reloading, three-way updates
// from disk, save conflicts, locked files, and the failures that must never lose what the user
// wrote.
#include "RecordingStoreDelegate.h"
#include "model/FileHeldElsewhere.h"
#include "model/DMDocument.h"
#include "model/DMDocumentInnerObject.h"
#include "model/DMDocumentsFactory.h"
#include "model/DMFolder.h"
#include "model/EZDocument.h"
#include "model/KSAtomicFile.h"
#include "model/KSFileProcessingThread.h"
#include "model/ThreadPlus.h"
#include "model/store/KSDocInfoArch.h"
#include "model/store/KSDocumentManager.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using DocumentPtr = std::shared_ptr<DMDocument>;

class StoreTest : public ::testing::Test
{
protected:
    std::shared_ptr<DMDocumentsFactory> factory = std::make_shared<DMDocumentsFactory>();
    RecordingStoreDelegate delegate;

    std::unique_ptr<KSDocumentManager> makeStore(KSDocumentManager::Timing timing = {1h, 1h})
    {
        auto store = std::make_unique<KSDocumentManager>(timing);
        store->setDocumentFactory(factory);
        store->setDelegate(&delegate);
        return store;
    }

    // Waits until the file-processing thread has done all that was queued so far and its
    // reports have reached the main thread (they are sent before this one).
    static void drain()
    {
        bool done = false;
        KSFileProcessingThread::instance().performBlock(
            [&done] { ThreadPlus::performBlockOnMainThread([&done] { done = true; }); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    }
    // One scan, until its result has been processed.
    void load(KSDocumentManager &store)
    {
        const qsizetype ends = delegate.count(u"end"_s);
        store.scanDocumentsFolder();
        ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.count(u"end"_s) > ends; }, 5000));
    }
    // One pass, and every pass started before it, written.
    static void save(KSDocumentManager &store)
    {
        store.saveModifiedDocs();
        drain();
    }

    // A folder is a group from the start, as the store makes them.
    KSDocumentInfoPtr newGroup()
    {
        KSDocumentInfoPtr group = factory->createGroup();
        group->setIsGroup(true);
        return group;
    }
    // A document with one row per title, appended to the folder and marked for saving.
    DocumentPtr addDocument(const KSDocumentInfoPtr &folder, const QString &title, const QStringList &rows)
    {
        auto doc = std::dynamic_pointer_cast<DMDocument>(factory->createDocument());
        doc->setTitle(title);
        for (const QString &rowTitle : rows) {
            auto row = KSTreeItem::create<DMDocumentInnerObject>();
            row->setTitle(rowTitle);
            doc->context()->addChild(row);
        }
        doc->setModified(true);
        folder->addChild(doc);
        folder->setModified(true);
        return doc;
    }

    // The ID of a document saved by a store that is gone again, as after a restart.
    QString savedDocument(const QString &title, const QStringList &rows)
    {
        auto store = makeStore();
        load(*store);
        const QString id = addDocument(store->rawData(), title, rows)->ID();
        save(*store);
        return id;
    }

    static QStringList rowTitles(const DocumentPtr &doc)
    {
        QStringList titles;
        for (const KSTreeItemPtr &row : doc->context()->childItems())
            titles << std::static_pointer_cast<KSTreeItemWithTitle>(row)->title();
        return titles;
    }
    static void setRowTitle(const DocumentPtr &doc, int index, const QString &title)
    {
        std::static_pointer_cast<KSTreeItemWithTitle>(doc->context()->childAtIndex(index))->setTitle(title);
    }
    static DocumentPtr documentWithID(const KSDocumentManager &store, const QString &id)
    {
        return std::dynamic_pointer_cast<DMDocument>(store.rawData()->itemByID(id));
    }

    // What another writer (a sync service) leaves on disk: the file's document with edited rows
    // and a raised version number.
    void writeNewerVersion(KSDocumentManager &store, const QString &path,
                           const std::function<void(const DocumentPtr &)> &edit)
    {
        auto onDisk = std::dynamic_pointer_cast<DMDocument>(
            store.loadDocumentOriginalNameBaseVersion(QUrl::fromLocalFile(path), {}, false));
        ASSERT_TRUE(onDisk);
        edit(onDisk);
        onDisk->setVersionNumber(onDisk->versionNumber() + 1);
        onDisk->setModified(true);
        KSDocInfoArch writer;
        ASSERT_EQ(writer.save(onDisk, nullptr, false).size(), 1);
    }

    static bool parses(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && !EZDocument::documentWithXMLData(file.readAll()).hasParseError();
    }
};

}  // namespace

TEST_F(StoreTest, FirstStartOnAnEmptyFolderMakesDefaultSettingsAndTheNextPassWritesBothFiles)
{
    auto store = makeStore();
    load(*store);
    EXPECT_EQ(delegate.take(), (QStringList{u"start"_s, u"settings changed"_s, u"will load []"_s, u"did load []"_s,
                                            u"tree changed"_s, u"end"_s}));
    ASSERT_TRUE(store->rawData());
    EXPECT_EQ(store->rawData()->childsCount(), 0);
    ASSERT_TRUE(store->appSettings());
    EXPECT_EQ(store->appSettings()->ID(), u".app.settings"_s);

    // Taking the model has already started a pass for the new settings; the next one writes the
    // new folder's "struct".
    save(*store);
    const QDir folder(store->documentsFolder());
    EXPECT_TRUE(parses(folder.filePath(u"struct"_s)));
    EXPECT_TRUE(parses(folder.filePath(u".app.settings"_s)));
    EXPECT_FALSE(store->needToSave());
}

TEST_F(StoreTest, ALostStructIsWrittenAgainBesideExistingSettings)
{
    QString structPath;
    {
        auto store = makeStore();
        load(*store);
        save(*store);
        structPath = KSDocInfoArch::structFilePath();
    }
    ASSERT_TRUE(QFile::remove(structPath));
    auto store = makeStore();
    load(*store);
    EXPECT_TRUE(store->needToSave());
    save(*store);
    EXPECT_TRUE(parses(structPath));
}

TEST_F(StoreTest, AutosaveTimerStaysOnePendingTimerAndRescanFollowsEveryLoad)
{
    auto store = makeStore({100ms, 150ms});
    EXPECT_TRUE(store->isSavingTimerPending());  // armed by the pass over nothing at start
    EXPECT_FALSE(store->isScanTimerPending());
    load(*store);
    EXPECT_TRUE(store->isScanTimerPending());
    // A pass asked for directly leaves the pending timer alone.
    store->saveModifiedDocs();
    EXPECT_TRUE(store->isSavingTimerPending());

    // Both timers keep going by themselves: saves every 100 ms, rescans every 150 ms.
    delegate.take();
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.count(u"saved"_s) >= 3 && delegate.count(u"end"_s) >= 2; },
                                5000));
    EXPECT_TRUE(store->isSavingTimerPending());
}

TEST_F(StoreTest, ASyncCycleWaitsForUnsavedChangesToBeWritten)
{
    auto store = makeStore();
    load(*store);
    save(*store);
    EXPECT_EQ(store->shouldStartSyncing(), true);  // nothing to save
    EXPECT_FALSE(store->shouldSyncAfterSave());

    addDocument(store->rawData(), u"Unsaved"_s, {u"x"_s});
    EXPECT_EQ(store->shouldStartSyncing(), false);  // starts the save instead
    EXPECT_TRUE(store->shouldSyncAfterSave());
    EXPECT_EQ(store->shouldStartSyncing(), true);   // the save is under way
    drain();
    EXPECT_FALSE(store->shouldSyncAfterSave());
    EXPECT_FALSE(store->needToSave());
}

TEST_F(StoreTest, DocumentsAndFoldersSurviveInANewStore)
{
    QString docID, nestedID, folderID;
    {
        auto store = makeStore();
        load(*store);
        const KSDocumentInfoPtr root = store->rawData();
        docID = addDocument(root, u"Plan"_s, {u"one"_s, u"two"_s})->ID();
        const KSDocumentInfoPtr folder = newGroup();
        folder->setTitle(u"Work"_s);
        root->addChild(folder);
        folderID = folder->ID();
        nestedID = addDocument(folder, u"Nested"_s, {u"deep"_s})->ID();
        save(*store);
        EXPECT_FALSE(store->needToSave());
    }
    auto store = makeStore();
    load(*store);
    const KSDocumentInfoPtr root = store->rawData();
    ASSERT_EQ(root->childsCount(), 2);
    const DocumentPtr doc = documentWithID(*store, docID);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->title(), u"Plan"_s);
    EXPECT_FALSE(doc->isContentLoaded());  // read only when opened
    ASSERT_TRUE(doc->loadContent());
    EXPECT_EQ(rowTitles(doc), (QStringList{u"one"_s, u"two"_s}));
    const DocumentPtr nested = documentWithID(*store, nestedID);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->parent()->ID(), folderID);
    ASSERT_TRUE(nested->loadContent());
    EXPECT_EQ(rowTitles(nested), QStringList{u"deep"_s});
    EXPECT_FALSE(store->needToSave());
}

TEST_F(StoreTest, AFileChangedOnDiskIsMergedThreeWayIntoTheOpenModel)
{
    const QString docID = savedDocument(u"Shared"_s, {u"a"_s, u"b"_s, u"c"_s});
    auto store = makeStore();
    load(*store);
    const DocumentPtr doc = documentWithID(*store, docID);
    ASSERT_TRUE(doc->loadContent());
    setRowTitle(doc, 0, u"a local"_s);
    ASSERT_TRUE(doc->modified());
    writeNewerVersion(*store, doc->path(), [](const DocumentPtr &onDisk) { setRowTitle(onDisk, 1, u"b remote"_s); });

    delegate.take();
    load(*store);
    EXPECT_EQ(rowTitles(doc), (QStringList{u"a local"_s, u"b remote"_s, u"c"_s}));
    EXPECT_TRUE(doc->modified());  // the local edit is still to be saved
    EXPECT_FALSE(store->rawData()->modified());
    EXPECT_TRUE(delegate.lines.contains(u"will load [%1]"_s.arg(docID)));
    EXPECT_TRUE(delegate.lines.contains(u"did load [%1]"_s.arg(docID)));
}

TEST_F(StoreTest, ACleanLoadReplacesTheModelAfterSavingItsChanges)
{
    auto store = makeStore();
    load(*store);
    const DocumentPtr doc = addDocument(store->rawData(), u"Edited"_s, {u"before"_s});
    save(*store);
    setRowTitle(doc, 0, u"after"_s);
    const KSDocumentInfoPtr oldModel = store->rawData();

    store->setLoadCleanSandboxData(true);
    load(*store);
    drain();
    EXPECT_NE(store->rawData(), oldModel);
    EXPECT_FALSE(store->loadCleanSandboxData());
    const DocumentPtr reloaded = documentWithID(*store, doc->ID());
    ASSERT_TRUE(reloaded && reloaded->loadContent());
    EXPECT_EQ(rowTitles(reloaded), QStringList{u"after"_s});
}

TEST_F(StoreTest, ARescanWithNothingChangedOnlyStartsAndEnds)
{
    auto store = makeStore();
    load(*store);
    addDocument(store->rawData(), u"Quiet"_s, {u"x"_s})->ID();
    save(*store);
    delegate.take();
    load(*store);
    EXPECT_EQ(delegate.take(), (QStringList{u"start"_s, u"end"_s}));
}

TEST_F(StoreTest, ASaveOverANewerFileKeepsBothSidesAndTheFilesValuesWhereBothChanged)
{
    const QString docID = savedDocument(u"Contested"_s, {u"a"_s, u"b"_s, u"c"_s});
    auto store = makeStore();
    load(*store);
    const DocumentPtr doc = documentWithID(*store, docID);
    ASSERT_TRUE(doc->loadContent());
    const qint64 localVersion = doc->versionNumber();
    writeNewerVersion(*store, doc->path(), [](const DocumentPtr &onDisk) {
        setRowTitle(onDisk, 0, u"a remote"_s);
        setRowTitle(onDisk, 1, u"b remote"_s);
    });
    setRowTitle(doc, 0, u"a local"_s);
    setRowTitle(doc, 2, u"c local"_s);
    save(*store);

    const auto written = std::dynamic_pointer_cast<DMDocument>(
        store->loadDocumentOriginalNameBaseVersion(QUrl::fromLocalFile(doc->path()), {}, false));
    ASSERT_TRUE(written);
    EXPECT_EQ(rowTitles(written), (QStringList{u"a remote"_s, u"b remote"_s, u"c local"_s}));
    EXPECT_EQ(written->versionNumber(), localVersion + 1);
    EXPECT_FALSE(doc->modified());
}

TEST_F(StoreTest, ADocumentHeldByAnotherThreadIsSkippedAndWrittenByTheNextPass)
{
    auto store = makeStore();
    load(*store);
    const DocumentPtr doc = addDocument(store->rawData(), u"Busy"_s, {u"first"_s});
    save(*store);
    QFile file(doc->path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    setRowTitle(doc, 0, u"second"_s);
    auto lock = std::make_unique<FileHeldElsewhere>(doc->path());
    save(*store);
    EXPECT_TRUE(doc->modified());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();

    lock.reset();
    save(*store);
    EXPECT_FALSE(doc->modified());
    const auto written = std::dynamic_pointer_cast<DMDocument>(
        store->loadDocumentOriginalNameBaseVersion(QUrl::fromLocalFile(doc->path()), {}, false));
    ASSERT_TRUE(written);
    EXPECT_EQ(rowTitles(written), QStringList{u"second"_s});
}

TEST_F(StoreTest, AScanThatFindsStructHeldIsRetriedByTheRescanTimer)
{
    {
        auto first = makeStore();
        load(*first);
        save(*first);
    }
    auto store = makeStore({1h, 100ms});
    delegate.take();
    auto lock = std::make_unique<FileHeldElsewhere>(KSDocInfoArch::structFilePath());
    store->scanDocumentsFolder();
    // Nothing but the retries' starts is told while "struct" is held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->isScanTimerPending(); }, 5000));
    QTest::qWait(250);
    EXPECT_FALSE(delegate.lines.contains(u"end"_s));
    EXPECT_FALSE(store->rawData());
    lock.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.count(u"end"_s) == 1; }, 5000));
    EXPECT_TRUE(store->rawData());
}

TEST_F(StoreTest, AFailedWriteOfStructIsRetriedSoNewDocumentsStayInTheTree)
{
    QString docID;
    {
        auto store = makeStore();
        load(*store);
        save(*store);
        docID = addDocument(store->rawData(), u"New"_s, {u"row"_s})->ID();
        KSAtomicFile::setFailingStepForTesting(KSAtomicFile::Step::Rename);
        save(*store);
        KSAtomicFile::setFailingStepForTesting(std::nullopt);
        EXPECT_TRUE(store->rawData()->modified());
        save(*store);
        EXPECT_FALSE(store->needToSave());
    }
    auto store = makeStore();
    load(*store);
    const DocumentPtr doc = documentWithID(*store, docID);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->loadContent());
    EXPECT_EQ(rowTitles(doc), QStringList{u"row"_s});
}

TEST_F(StoreTest, SettingsHeldDuringALoadAreNotReplacedByDefaults)
{
    auto store = makeStore();
    load(*store);
    const KSDocumentInfoPtr settings = store->appSettings();
    settings->setValueForKey(20, u"fontSize"_s);
    save(*store);

    {
        FileHeldElsewhere lock(store->settingsPath());
        load(*store);
    }
    EXPECT_EQ(store->appSettings(), settings);
    EXPECT_EQ(settings->valueForKey(u"fontSize"_s).toInt(), 20);
}

TEST_F(StoreTest, SettingsHeldAtTheFirstLoadAreReadOnceReleased)
{
    QString settingsPath;
    {
        auto store = makeStore();
        load(*store);
        store->appSettings()->setValueForKey(24, u"fontSize"_s);
        save(*store);
        settingsPath = store->settingsPath();
    }
    auto store = makeStore();
    auto lock = std::make_unique<FileHeldElsewhere>(settingsPath);
    std::thread releaser([&lock] {
        std::this_thread::sleep_for(300ms);
        lock.reset();
    });
    load(*store);
    releaser.join();
    ASSERT_TRUE(store->appSettings());
    EXPECT_EQ(store->appSettings()->valueForKey(u"fontSize"_s).toInt(), 24);
    EXPECT_FALSE(store->needToSave());
}

TEST_F(StoreTest, SettingsWhoseFileIsGoneAreKeptAndWrittenBack)
{
    auto store = makeStore();
    load(*store);
    const KSDocumentInfoPtr settings = store->appSettings();
    settings->setValueForKey(22, u"fontSize"_s);
    save(*store);

    ASSERT_TRUE(QFile::remove(store->settingsPath()));
    load(*store);
    EXPECT_EQ(store->appSettings(), settings);
    EXPECT_EQ(settings->valueForKey(u"fontSize"_s).toInt(), 22);
    save(*store);
    EXPECT_TRUE(parses(store->settingsPath()));
}

TEST_F(StoreTest, DeletingFilesUsesThePathsOfTheMomentAndWaitsForAHeldFile)
{
    auto store = makeStore();
    load(*store);
    const KSDocumentInfoPtr folder = newGroup();
    store->rawData()->addChild(folder);
    const DocumentPtr first = addDocument(folder, u"One"_s, {u"1"_s});
    const DocumentPtr second = addDocument(folder, u"Two"_s, {u"2"_s});
    save(*store);
    const QString firstPath = first->path();
    const QString secondPath = second->path();
    ASSERT_TRUE(QFile::exists(firstPath) && QFile::exists(secondPath));

    auto lock = std::make_unique<FileHeldElsewhere>(secondPath);
    store->docInfoArch()->deleteDocFiles(folder);
    folder->deleteAllChilds();  // the live tree changes at once; the worker has its own list
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(firstPath); }, 5000));
    QTest::qWait(100);
    EXPECT_TRUE(QFile::exists(secondPath));
    lock.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(secondPath); }, 5000));
}
