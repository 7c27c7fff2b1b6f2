// The store's side of the sync manager (KSStoreSyncAdapter): a cycle waits for the unsaved changes,
// what a sync pass brought reaches the open model, and the file operations, listings and backups
// that the services ask of the store as their data source.
#include "StoreFixture.h"

#include "model/files/KSFileManager.h"
#include "model/files/KSFileStamp.h"
#include "platform/KSUserDefaults.h"
#include "sync/KSSyncLimits.h"

namespace {

// Every case asks the store, which the sync manager knows as its delegate and data source.
class StoreSyncAdapterTest : public StoreTest
{
};

// The same, with a loaded model and a saved document's file text at hand.
class StoreSyncAdapterFilesTest : public StoreFilesTest
{
};

}  // namespace

TEST_F(StoreSyncAdapterTest, ASyncCycleWaitsForUnsavedChangesToBeWritten)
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

// Typing while a cycle runs holds back none of its services: the cycle waits for one save, at its
// start, and each service takes what is on disk. The next cycle waits for a save again.
TEST_F(StoreSyncAdapterTest, ACycleWaitsForOneSaveHoweverTheTypingGoesOnDuringIt)
{
    auto store = makeStore();
    load(*store);
    const DocumentPtr doc = addDocument(store->rawData(), u"Typed"_s, {u"a"_s});
    save(*store);
    Journal journal;
    ScriptedService first(u"Evernote"_s, &journal), second(u"iCloud"_s, &journal), third(u"AWS"_s, &journal);
    HeldPass held[3];
    ScriptedService *services[] = {&first, &second, &third};
    for (int i = 0; i < 3; ++i)
        services[i]->work = [&held, i](const KSSyncService::PassPtr &pass) { held[i].hold(pass); };
    KSSyncManager &manager = KSSyncManager::instance();
    manager.setSyncServiceFactory(std::make_unique<ScriptedFactory>(QList<KSSyncService *>{&first, &second, &third}));
    const auto noServices = qScopeGuard([&] { manager.setSyncServiceFactory(nullptr); });
    CycleEnds cycles;

    delegate.take();
    setRowTitle(doc, 0, u"typed before"_s);
    manager.sync();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(settle([&] { return held[i].isHeld(); })) << journal.lines().join(u'\n').toStdString();
        setRowTitle(doc, 0, u"typed during pass %1"_s.arg(i));
        held[i].release();
    }
    ASSERT_TRUE(settle([&] { return cycles.ends > 0; }));
    drain();
    EXPECT_EQ(delegate.count(u"saved"_s), 1);
    EXPECT_EQ(journal.lines().filter(u"work "_s).size(), 3);
    EXPECT_TRUE(doc->modified());
    EXPECT_EQ(store->shouldStartSyncing(), false);
    EXPECT_TRUE(store->shouldSyncAfterSave());
}

// A sync pass that brings in another computer's rows stamps the open document with the file's
// version. Neither the equal version nor the user's next edit may hide those rows: the scan after
// the pass merges them, and a save that comes first merges them before it writes.
TEST_F(StoreSyncAdapterTest, RowsASyncPassBroughtInReachTheOpenModelThoughItTookTheFilesVersion)
{
    for (const bool scanFirst : {true, false}) {
        SCOPED_TRACE(scanFirst ? "the scan after the pass comes first" : "a save comes first");
        const QString docID = savedDocument(u"Shared"_s, {u"a"_s, u"b"_s});
        auto store = makeStore();
        load(*store);
        const DocumentPtr doc = documentWithID(*store, docID);
        ASSERT_TRUE(doc->loadContent());
        writeNewerVersion(*store, doc->path(), [](const DocumentPtr &onDisk) {
            auto row = KSTreeItem::create<DMDocumentInnerObject>();
            row->setTitle(u"from the other computer"_s);
            onDisk->context()->addChild(row);
        });
        qint64 version = -1;
        ASSERT_TRUE(store->incrementFileVersion(doc->path(), &version, true));
        ASSERT_TRUE(QTest::qWaitFor([&] { return doc->versionNumber() == version; }, 5000));

        if (scanFirst) {
            load(*store);
            EXPECT_EQ(rowTitles(doc), (QStringList{u"a"_s, u"b"_s, u"from the other computer"_s}));
        }
        setRowTitle(doc, 0, u"typed here"_s);
        save(*store);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store->needToSave() && !store->isLoading(); }, 5000));
        drain();

        const QStringList both{u"typed here"_s, u"b"_s, u"from the other computer"_s};
        EXPECT_EQ(rowTitles(doc), both);
        const auto written = std::dynamic_pointer_cast<DMDocument>(
            store->loadDocumentFile(QUrl::fromLocalFile(doc->path()), {}, false));
        ASSERT_TRUE(written);
        EXPECT_EQ(rowTitles(written), both);
    }
}

TEST_F(StoreSyncAdapterFilesTest, ServicesReadWriteAndStampFilesThroughTheDataSource)
{
    const DocumentPtr doc = addDocument(store->rawData(), u"Plan"_s, {u"a"_s});
    save(*store);
    const QString path = doc->path();

    bool modified = false;
    const qint64 version = store->itemVersionNumberIsModified(path, &modified);
    EXPECT_EQ(version, doc->versionNumber());
    EXPECT_TRUE(modified);
    EXPECT_EQ(store->itemVersionNumberIsModified({}, &modified), -1);

    // Stamped as transferred: one up without a cell, the loaded node following.
    ASSERT_TRUE(store->incrementFileVersion(path, nullptr, true));
    EXPECT_EQ(store->itemVersionNumberIsModified(path, &modified), version + 1);
    EXPECT_FALSE(modified);
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc->versionNumber() == version + 1; }, 2000));
    struct Case { qint64 given; qint64 written; };
    for (const Case &c : {Case{10, 10}, Case{-1, 11}}) {
        qint64 cell = c.given;
        ASSERT_TRUE(store->incrementFileVersion(path, &cell, false));
        EXPECT_EQ(cell, c.written);
        EXPECT_EQ(store->itemVersionNumberIsModified(path, nullptr), c.written);
    }
    EXPECT_FALSE(store->incrementFileVersion(path + u"-gone"_s, nullptr, true));

    // A downloaded copy under a temporary name is read as what its name says it stands for.
    const QString copy = KSFileManager::tempItemPath();
    ASSERT_TRUE(QFile::copy(store->settingsPath(), copy));
    EXPECT_TRUE(std::dynamic_pointer_cast<DMAppSettings>(
        store->loadDocumentFile(QUrl::fromLocalFile(copy), u".app.settings"_s, false)));
    const DocumentPtr read = std::dynamic_pointer_cast<DMDocument>(
        store->loadDocumentFile(QUrl::fromLocalFile(path), {}, false));
    ASSERT_TRUE(read);
    EXPECT_EQ(rowTitles(read), QStringList{u"a"_s});

    // A merged node is written where the service points it.
    setRowTitle(read, 0, u"merged"_s);
    const QString target = KSFileManager::tempItemPath();
    read->setPath(target);
    read->setModified(true);
    ASSERT_TRUE(store->saveDocumentWithBase(read, nullptr));
    const DocumentPtr written = std::dynamic_pointer_cast<DMDocument>(
        store->loadDocumentFile(QUrl::fromLocalFile(target), {}, false));
    ASSERT_TRUE(written);
    EXPECT_EQ(rowTitles(written), QStringList{u"merged"_s});
    EXPECT_FALSE(store->saveDocumentWithBase(nullptr, nullptr));

    // The folder tree too, through its "struct" file.
    const KSDocumentInfoPtr tree =
        store->loadDocumentFile(QUrl::fromLocalFile(KSDocInfoArch::structFilePath()), {}, false);
    ASSERT_TRUE(tree && tree->itemByID(doc->ID()));
    const QString structCopy = QDir(TestEnvironment::rootPath()).filePath(u"struct"_s);
    tree->setPath(structCopy);
    tree->setModified(true);
    ASSERT_TRUE(store->saveDocumentWithBase(tree, nullptr));
    const KSDocumentInfoPtr treeCopy =
        store->loadDocumentFile(QUrl::fromLocalFile(structCopy), {}, false);
    ASSERT_TRUE(treeCopy && treeCopy->itemByID(doc->ID()));
}

TEST_F(StoreSyncAdapterFilesTest, ServicesLearnTheStoresFilesAndWhatTheyMayRemove)
{
    EXPECT_EQ(store->usedSandboxFiles(), (QStringList{u"struct"_s, u".app.settings"_s}));  // an empty model
    const KSDocumentInfoPtr folder = store->createDocAtPath(true, u"F"_s, {0});
    const DocumentPtr inner = addDocument(folder, u"Inner"_s, {});
    const DocumentPtr outer = addDocument(store->rawData(), u"Outer"_s, {});
    EXPECT_TRUE(store->hasLocalData());
    save(*store);
    EXPECT_EQ(store->usedSandboxFiles(), (QStringList{u"struct"_s, u".app.settings"_s,
                                                      QFileInfo(inner->path()).fileName(),
                                                      QFileInfo(outer->path()).fileName()}));

    struct Case { QString name; bool removable; };
    for (const Case &c : {Case{{}, true}, Case{u".app.settings"_s, false}, Case{u"/a/b/struct"_s, false},
                          Case{u"struct"_s, false}, Case{u"6F9619FF-8B86-D011-B42D-00CF4FC964FF"_s, true}}) {
        for (const QString &service : {u"iCloud"_s, u"AWS"_s})
            EXPECT_EQ(store->shouldRemoveFileService(c.name, service), c.removable) << c.name.toStdString();
    }
    EXPECT_TRUE(store->canMergeConflictVersionsForItem(u"doc"_s));
    EXPECT_FALSE(store->canMergeConflictVersionsForItem(u"/x/.app.settings"_s));

    // Only the cloud folder's uploads of files that are there concern the store.
    const QString path = outer->path();
    EXPECT_EQ(store->fileSyncedService(path, u"AWS"_s), true);
    EXPECT_EQ(store->fileSyncedService(path + u"-gone"_s, u"iCloud"_s), true);
    EXPECT_FALSE(outer->modified());

    const QDateTime date = QDateTime::currentDateTime().addDays(-3);
    store->updateItemModificationDate({{u"path"_s, path}, {u"date"_s, date}});
    EXPECT_EQ(outer->modificationDate(), date);
    EXPECT_EQ(store->docsTreeToSyncWithEvernote(), store->data());
    store->forceLoadCleanSandboxData();
    EXPECT_TRUE(store->loadCleanSandboxData());

    store.reset();  // a store without a model yet
    auto fresh = makeStore();
    EXPECT_FALSE(fresh->hasLocalData());
    EXPECT_TRUE(fresh->usedSandboxFiles().isEmpty());
}

// A file that a service changed in its date alone, under its lock, still holds what its document
// took in: the document stays in step with it, so that its next save does not take it for
// another writer's. A change that does not start from the document's stamp leaves it alone.
TEST_F(StoreSyncAdapterFilesTest, AFileOnlyDatedByAServiceStaysInStepWithItsDocument)
{
    const DocumentPtr doc = addDocument(store->rawData(), u"Dated"_s, {u"a"_s});
    save(*store);
    const QString path = doc->path();
    const std::optional<KSFileStamp> before = KSFileStamp::ofPath(path);
    ASSERT_TRUE(before);
    ASSERT_EQ(doc->fileStamp(), before);
    ASSERT_TRUE(KSFileManager::instance().setModificationDate(QDateTime::currentDateTime().addDays(-2), path));
    const std::optional<KSFileStamp> after = KSFileStamp::ofPath(path);
    ASSERT_TRUE(after && *after != *before);

    KSFileStamp elsewhere = *before;
    elsewhere.size += 1;
    store->fileDateChanged(path, elsewhere, *after);
    store->fileDateChanged(path, *before, *after);
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc->fileStamp() == after; }, 2000));
    bool modified = false;
    EXPECT_EQ(store->itemVersionNumberIsModified(path, &modified), doc->versionNumber());
    EXPECT_TRUE(modified) << "saved here and not sent yet";
}

// A file sent on is not rewritten for the version its copy carries: the store knows it as that
// version, with no changes of its own, until it is written again. A confirmed upload of a document
// typed into meanwhile asks for one save at the saves' own pace: no save of its own and no cycle,
// which every upload of a document being typed into would bring.
TEST_F(StoreSyncAdapterFilesTest, AConfirmedUploadOfATypedDocumentAsksForOneDeferredSaveAndNoCycle)
{
    const DocumentPtr doc = addDocument(store->rawData(), u"Typed"_s, {u"a"_s});
    save(*store);
    const QString path = doc->path();
    const std::optional<KSFileStamp> written = KSFileStamp::ofPath(path);
    bool modified = false;
    EXPECT_EQ(store->itemVersionNumberIsModified(path, &modified), doc->versionNumber());
    EXPECT_TRUE(modified);

    store->fileSentAsVersion(path, 7);
    EXPECT_EQ(KSFileStamp::ofPath(path), written);
    EXPECT_EQ(store->itemVersionNumberIsModified(path, &modified), 7);
    EXPECT_FALSE(modified);
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc->versionNumber() == 7; }, 2000));
    EXPECT_EQ(store->fileSyncedService(path, u"iCloud"_s), true);

    // Sent again, then typed into and saved while the upload was under way.
    store->fileSentAsVersion(path, 8);
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc->versionNumber() == 8; }, 2000));
    setRowTitle(doc, 0, u"typed"_s);
    save(*store);
    EXPECT_EQ(store->itemVersionNumberIsModified(path, &modified), 8);
    EXPECT_TRUE(modified);
    ASSERT_FALSE(doc->modified());

    CycleEnds cycles;
    delegate.take();
    EXPECT_EQ(store->fileSyncedService(path, u"iCloud"_s), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc->modified(); }, 2000));
    QTest::qWait(100);
    drain();
    EXPECT_EQ(delegate.count(u"saved"_s), 0);
    EXPECT_FALSE(store->shouldSyncAfterSave());
    EXPECT_EQ(cycles.ends, 0);
    // The autosave writes it, with the uploaded version as its base.
    store->autosave();
    drain();
    EXPECT_EQ(delegate.count(u"saved"_s), 1);
    EXPECT_FALSE(store->needToSave());
}

// A document larger than the services take (the sync cap) is left to the saves' own pace: a
// cycle neither waits for its save nor writes it, also where it waits for the save of another
// document. The quit's last cycle writes everything.
TEST_F(StoreSyncAdapterFilesTest, ACycleOverATypedDocumentOverTheCapSavesNothing)
{
    KSUserDefaults &settings = KSUserDefaults::standardUserDefaults();
    const QString capKey = QString::fromLatin1(KSSyncLimits::kMaxDocumentBytesKey);
    settings.setObject(u"5000"_s, capKey);
    const auto resetCap = qScopeGuard([&] { settings.removeObjectForKey(capKey); });
    const DocumentPtr large = addDocument(store->rawData(), u"Large"_s, numberedRows(200));
    const DocumentPtr small = addDocument(store->rawData(), u"Small"_s, {u"a"_s});
    save(*store);
    ASSERT_GT(large->size(), 5000u);
    ASSERT_LT(small->size(), 5000u);
    const QByteArray largeFile = TestFiles::contents(large->path());
    CycleEnds cycles;

    struct Case
    {
        const char *what;
        bool typeIntoSmall;
        bool quit;
        int saves;          // passes the cycle waits for
        bool largeWritten;
    };
    const Case cases[] = {
        {"the large one typed into", false, false, 0, false},
        {"both typed into", true, false, 1, false},
        {"both typed into, the quit's cycle", true, true, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setRowTitle(large, 0, QString::fromLatin1(c.what));
        if (c.typeIntoSmall)
            setRowTitle(small, 0, QString::fromLatin1(c.what));
        delegate.take();
        const int ends = cycles.ends;
        if (c.quit)
            store->saveEverythingBeforeNextCycle();
        KSSyncManager::instance().sync();
        ASSERT_TRUE(QTest::qWaitFor([&] { return cycles.ends > ends; }, 5000));
        drain();
        EXPECT_EQ(delegate.count(u"saved"_s), c.saves);
        EXPECT_FALSE(small->modified());
        EXPECT_EQ(large->modified(), !c.largeWritten);
        EXPECT_EQ(TestFiles::contents(large->path()) != largeFile, c.largeWritten);
    }
}

TEST_F(StoreSyncAdapterFilesTest, EachBackupReplacesThePreviousOneAndALinkIsRemovedAsALink)
{
    const QDir backup(QDir(dropFolder()).filePath(u"BackupData"_s));
    const QDir outside(TestEnvironment::rootPath() + u"/elsewhere"_s);
    ASSERT_TRUE(outside.mkpath(u"."_s));
    TestFiles::write(outside.filePath(u"precious.txt"_s), "mine");
    ASSERT_TRUE(QFile::link(outside.absolutePath(), backup.absolutePath()));

    const DocumentPtr first = addDocument(store->rawData(), u"First"_s, {u"1"_s});
    EXPECT_TRUE(store->backupData());
    drain();
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(u"precious.txt"_s)));
    EXPECT_FALSE(QFileInfo(backup.absolutePath()).isSymLink());
    EXPECT_EQ(backup.entryList(QDir::Files), QStringList{u"First.lnd"_s});  // written before the copy

    ASSERT_TRUE(store->deleteDocWithID(first->ID()));
    addDocument(store->rawData(), u"Second"_s, {u"2"_s});
    store->backupData();
    drain();
    EXPECT_EQ(backup.entryList(QDir::Files), QStringList{u"Second.lnd"_s});
}
