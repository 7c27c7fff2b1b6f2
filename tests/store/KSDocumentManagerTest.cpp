// The store itself on a temporary documents folder: documents and folders that survive a restart,
// the store's lifetime against its threads, deletions, imports and the drop folder, opened files
// and a change of the documents folder. Its parts have tests of their own: KSDocumentLoaderTest,
// KSDocumentSaverTest and KSStoreSyncAdapterTest.
#include "StoreFixture.h"

// Both stores live in turn: the inner block ends the first one before the second is made, so
// whatever the second knows it has read from disk. Only the IDs are carried across, because the
// second store builds node objects of its own.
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
        // A completed save has to clear the need for another one. The same check at the end of the
        // test covers the other direction: loading a store and opening contents must not count as
        // a change.
        EXPECT_FALSE(store->needToSave());
    }
    auto store = makeStore();
    load(*store);
    const KSDocumentInfoPtr root = store->rawData();
    // The count covers direct children only: "Plan" and "Work". "Nested" lies one level lower and
    // is looked up by its ID.
    ASSERT_EQ(root->childCount(), 2);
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

// A store that goes while its file thread works for it (a save, a load): the work ends without
// it, and what it wrote is written whole. Then the program's end while another writer's base
// version is being checked and a sync pass runs: the workers finish or cancel what they do and
// are joined, and the end waits for neither a check nor a cycle.
TEST_F(StoreTest, AStoreGoesWhileItsThreadWorksAndTheWorkersStopDuringACheckAndASyncPass)
{
    const QString docID = savedDocument(u"Kept"_s, {u"a"_s, u"b"_s});
    QString path;
    {
        auto store = makeStore();
        load(*store);
        const DocumentPtr doc = documentWithID(*store, docID);
        ASSERT_TRUE(doc && doc->loadContent());
        // The path is copied out because the store and the document are gone when the file is read
        // after the block.
        path = doc->path();
        // Twenty thousand rows keep the file thread busy for a while, so that the store can go in
        // the middle of the save. The last one is "row 19999", and finding it in the file shows
        // that the write ran to the end.
        for (int i = 0; i < 20000; ++i) {
            auto row = KSTreeItem::create<DMDocumentInnerObject>();
            row->setTitle(u"row %1"_s.arg(i));
            doc->context()->addChild(row);
        }
        // Neither call is waited for. The closing brace destroys the store right after both pieces
        // of work were requested.
        store->saveModifiedDocs();
        store->scanDocumentsFolder();
    }
    drain();
    EXPECT_TRUE(TestFiles::contents(path).contains("row 19999"));

    // Another writer's document, whose check holds at its start; a sync pass that works on.
    std::list<OwnDataFolder> folders;
    // The order matters here: the old folder's path is taken before the OwnDataFolder is added,
    // and the store used below is made after it. The two folders must differ, since QFile::copy
    // refuses to overwrite and the copy loop would fail.
    const QString written = makeStore()->documentsFolder();
    folders.emplace_back();
    auto store = makeStore();
    for (const QString &name : QDir(written).entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::copy(QDir(written).filePath(name), QDir(store->documentsFolder()).filePath(name)));
    // All three start without permits. A worker releases "checking" or "passing" to report that it
    // has arrived, then blocks on "proceed" until the test lets it go on.
    QSemaphore checking, passing, proceed;
    std::atomic_bool cancelled = false;
    KSArch::setBaseCheckObserver([&](KSArch::BaseCheckEvent event) {
        if (event == KSArch::BaseCheckEvent::Cancelled)
            cancelled = true;
        // While the "checking" permit has not been taken, a further Started event passes straight
        // through. It then uses up neither of the two permits that "proceed" is given later.
        if (event == KSArch::BaseCheckEvent::Started && !checking.available()) {
            checking.release();
            proceed.acquire();
        }
    });
    // The observer refers to local variables. The guard is declared after them and so runs before
    // they are destroyed, also when a failed ASSERT leaves the test early.
    auto observer = qScopeGuard([] { KSArch::setBaseCheckObserver({}); });
    Journal journal;
    ScriptedService service(u"iCloud"_s, &journal);
    std::atomic_bool passEnded = false;
    // passEnded is set after the wait, so it becomes true only if the pass was allowed to finish
    // its work and was not abandoned while blocked.
    service.work = [&](const KSSyncService::PassPtr &) {
        passing.release();
        proceed.acquire();
        passEnded = true;
    };
    KSSyncManager::instance().setSyncServiceFactory(std::make_unique<ScriptedFactory>(QList<KSSyncService *>{&service}));
    load(*store);
    ASSERT_TRUE(documentWithID(*store, docID)->loadContent());
    KSSyncManager::instance().sync();
    // Both workers must be inside their blocking calls before the stop begins; otherwise the test
    // would stop idle threads and prove nothing. The time limit turns a worker that never arrives
    // into a failure here.
    ASSERT_TRUE(checking.tryAcquire(1, 10000));
    ASSERT_TRUE(passing.tryAcquire(1, 10000));

    // Let both go only once the stop has begun, from inside it.
    QMetaObject::invokeMethod(qApp, [&proceed] { proceed.release(2); }, Qt::QueuedConnection);
    // The queued call above runs when the main thread handles events, which happens within this
    // call. It releases two permits, one for the check and one for the pass. A stopAll() that
    // joined the threads without handling events would leave both workers blocked.
    KSWorkerThread::stopAll();
    EXPECT_TRUE(KSFileProcessingThread::instance().thread()->isFinished());
    EXPECT_TRUE(KSSyncThread::instance().thread()->isFinished());
    // The two workers end differently: the check reports that it was cancelled, while the pass
    // reaches its last statement.
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(passEnded);
    // The factory holds a pointer to the local service, so it is taken away before the service is
    // destroyed.
    KSSyncManager::instance().setSyncServiceFactory(nullptr);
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
    // Both files must exist at first, or the later waits for their disappearance would succeed
    // without any deletion.
    ASSERT_TRUE(QFile::exists(firstPath) && QFile::exists(secondPath));

    auto lock = std::make_unique<FileHeldElsewhere>(secondPath);
    // The deletion is requested while the children are still in the folder, because their paths
    // are found through it. Emptying the folder first would leave nothing to delete.
    store->docInfoArch()->deleteDocFiles(folder);
    folder->deleteAllChildren();  // the live tree changes at once; the worker has its own list
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(firstPath); }, 5000));
    // A pause gives the worker time to delete the held file by mistake. Checking at once could
    // pass merely because the worker had not got that far.
    QTest::qWait(100);
    EXPECT_TRUE(QFile::exists(secondPath));
    lock.reset();
    // No new request is made after the lock is released: the worker has to come back to the
    // waiting file by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(secondPath); }, 5000));
}

// ---- documents, folders and imports ---------------------------------------------------------------

TEST_F(StoreFilesTest, NodesAreCreatedAtIndexPathsAndRelativePaths)
{
    const KSDocumentInfoPtr root = store->rawData();
    ASSERT_TRUE(store->createDocAtPath(false, u"Doc"_s, {0}));
    const KSDocumentInfoPtr a = store->createDocAtPath(true, u"A"_s, {1});
    ASSERT_TRUE(a);
    const KSDocumentInfoPtr b = store->createDocWithIDAtPath(true, u"B"_s, u"group-b"_s, {1, 0});
    ASSERT_TRUE(b);
    EXPECT_EQ(b->ID(), u"group-b"_s);
    EXPECT_TRUE(b->isGroup() && b->modified());
    ASSERT_TRUE(store->createDocAtPath(false, u"Z"_s, {0}));              // A is now third
    EXPECT_EQ(childTitles(root), (QStringList{u"Z"_s, u"Doc"_s, u"A"_s}));

    // Z, Doc and A have the indexes 0, 1 and 2, and B is the first child of A, which gives 2, 0.
    // The last part of the path need not exist; it yields index 0, the place where a new node
    // would go. A path directly below the root therefore gives just {0}.
    EXPECT_EQ(store->relPathToIndexPath(u"/A/B/doc.lnd"_s), (KSIndexPath{2, 0, 0}));
    EXPECT_EQ(store->relPathToIndexPath(u"/doc.lnd"_s), KSIndexPath{0});
    EXPECT_EQ(store->relPathToIndexPath(u"/A/C/doc.lnd"_s), std::nullopt);
    EXPECT_EQ(store->relPathToIndexPath(u"/Doc/x.lnd"_s), std::nullopt);  // a document is no folder
    EXPECT_EQ(store->parentGroupIDFromRelPath(u"/doc.lnd"_s), root->ID());
    EXPECT_EQ(store->parentGroupIDFromRelPath(u"/A/B/doc.lnd"_s), u"group-b"_s);

    // The title is the file name without its extension, and the node goes into the folder that the
    // path names.
    const KSDocumentInfoPtr made = store->createNewDocAtRelPath(false, u"/A/B/New.lnd"_s);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->title(), u"New"_s);
    EXPECT_EQ(made->parent(), b);
    // Folders missing along the way are not created. The next two calls are refused as well: an
    // empty index path names no place, and the root has no child 7.
    EXPECT_FALSE(store->createNewDocAtRelPath(true, u"/Missing/F"_s));
    EXPECT_FALSE(store->createNewDocAtPath(false, {}));
    EXPECT_FALSE(store->createNewDocAtPath(false, {7, 0}));
    EXPECT_EQ(b->childCount(), 1);

    // Without a model nothing is made.
    auto empty = makeStore();
    EXPECT_FALSE(empty->createNewDocAtPath(false, {0}));
    // An empty list fails here for want of a model; on a loaded store the same call succeeds.
    EXPECT_FALSE(empty->deleteDocsWithIDs({}));
}

// Deleted documents go to the user's Trash named after their titles, written first when they were
// never saved; "Restore" puts a file into the drop folder, whose next load brings it back.
TEST_F(StoreFilesTest, DeletedDocumentsGoToTheTrashUnderTheirTitlesAndComeBackWhenRestored)
{
    const KSDocumentInfoPtr folder = store->createDocAtPath(true, u"F"_s, {0});
    const DocumentPtr inside = addDocument(folder, u"Plan"_s, {u"x"_s});
    const DocumentPtr loose = addDocument(store->rawData(), u"Loose"_s, {u"y"_s});
    save(*store);
    // This document is added after the save, so it exists only in memory. It shares its title with
    // the one inside the folder, which makes their names collide in the Trash.
    const DocumentPtr fresh = addDocument(store->rawData(), u"Plan"_s, {u"made just now"_s});
    const QString insidePath = inside->path();
    ASSERT_TRUE(QFile::exists(insidePath) && QFile::exists(loose->path()));
    ASSERT_FALSE(QFile::exists(fresh->path()));
    // Lines recorded during the preparation are dropped, so that the checks below see only what
    // the deletions report.
    delegate.take();

    EXPECT_TRUE(store->deleteDocsWithIDs({}));
    EXPECT_TRUE(delegate.lines.isEmpty());
    // One unknown ID makes the result false but does not hold up the rest: the folder is still
    // deleted, and the delegate is told both IDs as they were passed.
    EXPECT_FALSE(store->deleteDocsWithIDs({folder->ID(), u"no-such-id"_s}));
    EXPECT_EQ(delegate.take(), QStringList{u"will delete [%1,no-such-id]"_s.arg(folder->ID())});
    EXPECT_EQ(childTitles(store->rawData()), (QStringList{u"Loose"_s, u"Plan"_s}));
    ASSERT_TRUE(store->deleteDocWithID(fresh->ID()));
    drain();
    EXPECT_FALSE(QFile::exists(insidePath));
    EXPECT_FALSE(QFile::exists(fresh->path()));
    EXPECT_TRUE(QFile::exists(loose->path()));

    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + u"/Trash"_s;
    // This stops the test before it looks into a Trash outside the temporary test folder.
    ASSERT_TRUE(trash.startsWith(TestEnvironment::rootPath()));
    // "Source" is the document that the set-up deleted.
    EXPECT_EQ(QDir(trash + u"/files"_s).entryList(QDir::Files, QDir::Name),
              (QStringList{u"Plan 1.lnd"_s, u"Plan.lnd"_s, u"Source.lnd"_s}));
    // The recorded origin is the drop folder, not the documents folder where the file really lay,
    // so a restore leads there. Slashes are exempt from the encoding while the space is not: "Plan
    // 1.lnd" is stored as "Plan%201.lnd".
    const QByteArray info = TestFiles::contents(trash + u"/info/Plan 1.lnd.trashinfo"_s);
    EXPECT_TRUE(info.contains("\nPath=" + QUrl::toPercentEncoding(dropFolder() + u"/Plan 1.lnd"_s, "/") + '\n'))
        << info.constData();

    // Restored by a file manager: the drop folder takes the document in again.
    ASSERT_TRUE(QDir().rename(trash + u"/files/Plan 1.lnd"_s, dropFolder() + u"/Plan 1.lnd"_s));
    load(*store);
    settleImports();
    const auto restored = std::dynamic_pointer_cast<DMDocument>(store->rawData()->childItems().last());
    ASSERT_TRUE(restored);
    // The title now comes from the file's name in the Trash, no longer from the original "Plan".
    // The row proves that the content was written at the deletion, as no earlier save included it.
    EXPECT_EQ(restored->title(), u"Plan 1"_s);
    EXPECT_EQ(rowTitles(restored), QStringList{u"made just now"_s});
}

TEST_F(StoreFilesTest, ImportedTextGetsFreshIDsAndNoEvernoteLinkAndLandsAtTheIndex)
{
    const KSDocumentInfoPtr folder = store->createDocAtPath(true, u"F"_s, {0});
    addDocument(folder, u"First"_s, {});
    addDocument(folder, u"Second"_s, {});
    ASSERT_TRUE(store->importDocumentText(u"Copy"_s, QString::fromUtf8(lndText),
                                                                    folder->ID(), 1));
    // An import needs both a title and a text; either one missing is refused at once.
    EXPECT_FALSE(store->importDocumentText({}, QString::fromUtf8(lndText), {}, 0));
    EXPECT_FALSE(store->importDocumentText(u"Empty"_s, {}, {}, 0));
    drain();

    const DocumentPtr doc = importedDocument();
    ASSERT_TRUE(doc);
    EXPECT_EQ(childTitles(folder), (QStringList{u"First"_s, u"Copy"_s, u"Second"_s}));
    EXPECT_NE(doc->ID(), sourceID);
    EXPECT_TRUE(doc->evernoteGUID().isEmpty());
    EXPECT_TRUE(doc->modified());
    EXPECT_EQ(rowTitles(doc), (QStringList{u"one"_s, u"two"_s}));
    // Rows get new IDs too. The same text is imported again below, and IDs taken over from it
    // would then occur twice.
    EXPECT_FALSE(lndText.contains(doc->context()->childAtIndex(0)->ID().toUtf8()));

    // An unknown folder means the root; no index appends.
    ASSERT_TRUE(store->importDocumentText(u"Last"_s, QString::fromUtf8(lndText),
                                                                    u"gone"_s, -1));
    drain();
    EXPECT_EQ(childTitles(store->rawData()).last(), u"Last"_s);
}

TEST_F(StoreFilesTest, FileImportsGoToTheIndexPathAndRemoveOnlyTheirOwnSourceOnceWritten)
{
    const QDir outside(TestEnvironment::rootPath());
    const QString kept = outside.filePath(u"Kept.lnd"_s);
    const QString moved = outside.filePath(u"Moved.lnd"_s);
    const QString broken = outside.filePath(u"Broken.lnd"_s);
    TestFiles::write(kept, lndText);
    TestFiles::write(moved, lndText);
    TestFiles::write(broken, "<not a document");
    const KSDocumentInfoPtr folder = store->createDocAtPath(true, u"F"_s, {0});
    store->createDocAtPath(false, u"Doc"_s, {1});

    // Two imports under way at once, only the second deleting its source.
    ASSERT_TRUE(store->importDocument(QUrl::fromLocalFile(kept), {0, 0}, false));
    ASSERT_TRUE(store->importDocument(QUrl::fromLocalFile(moved), {1}, true));
    // The result says only that the import was accepted. The content proves unreadable later, so
    // no node appears and the source stays, although its deletion was asked for.
    ASSERT_TRUE(store->importDocument(QUrl::fromLocalFile(broken), {0}, true));
    EXPECT_TRUE(QFile::exists(moved));  // nothing goes before the import has landed
    settleImports();

    EXPECT_EQ(childTitles(folder), QStringList{u"Kept"_s});
    EXPECT_EQ(childTitles(store->rawData()), (QStringList{u"F"_s, u"Moved"_s, u"Doc"_s}));
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_FALSE(QFile::exists(moved));
    EXPECT_TRUE(QFile::exists(broken));  // never landed
    // The test never calls save() itself, so the imports must have been saved by the time they
    // settle.
    EXPECT_FALSE(store->needToSave());

    EXPECT_FALSE(store->importDocument(QUrl(u"https://example.com/a.lnd"_s), {0}, true));
    // A missing file is refused immediately, unlike the broken one above, which exists and fails
    // only when it is read.
    EXPECT_FALSE(store->importDocument(QUrl::fromLocalFile(outside.filePath(u"none"_s)), {0},
                                       false));
}

TEST_F(StoreFilesTest, TheDropFolderIsImportedAndClearedWithoutFollowingLinks)
{
    const QDir drop(dropFolder());
    EXPECT_FALSE(drop.absolutePath().startsWith(QDir::homePath() + u"/Documents"_s));
    const QDir outside(TestEnvironment::rootPath() + u"/outside"_s);
    ASSERT_TRUE(outside.mkpath(u"linked"_s));
    TestFiles::write(outside.filePath(u"target.lnd"_s), lndText);
    TestFiles::write(outside.filePath(u"linked/v.lnd"_s), lndText);
    for (const QString &folder : {u"Inbox"_s, u"F"_s, u"BackupData"_s, u"H"_s, u"Empty"_s})
        ASSERT_TRUE(drop.mkpath(folder));
    TestFiles::write(drop.filePath(u"x.lnd"_s), lndText);
    TestFiles::write(drop.filePath(u"Inbox/y.lnd"_s), lndText);
    TestFiles::write(drop.filePath(u"F/z.lnd"_s), lndText);
    TestFiles::write(drop.filePath(u"BackupData/w.lnd"_s), lndText);
    TestFiles::write(drop.filePath(u"H/notes.txt"_s), "kept");
    ASSERT_TRUE(drop.mkpath(u"H/BackupData"_s));
    TestFiles::write(drop.filePath(u"H/BackupData/old.lnd"_s), lndText);
    // The bytes 0xFF and 0xFE cannot occur in UTF-8, so this file cannot be decoded. It must
    // neither become a node nor be removed.
    TestFiles::write(drop.filePath(u"bad.lnd"_s), "\xff\xfe not UTF-8");
    ASSERT_TRUE(QFile::link(outside.filePath(u"target.lnd"_s), drop.filePath(u"link.lnd"_s)));
    ASSERT_TRUE(QFile::link(outside.filePath(u"linked"_s), drop.filePath(u"G"_s)));

    load(*store);
    settleImports();

    // New folder nodes go first, documents are appended; a folder holding nothing to import is
    // left alone.
    const KSDocumentInfoPtr root = store->rawData();
    // "H" gives no node because it holds only a text file and a BackupData folder, whereas
    // "Empty", with nothing in it at all, is taken over as a folder. "Inbox", "BackupData" and the
    // linked "G" are passed over.
    EXPECT_EQ(childTitles(root), (QStringList{u"F"_s, u"Empty"_s, u"x"_s}));
    EXPECT_EQ(childTitles(root->childAtIndex(0)), QStringList{u"z"_s});
    EXPECT_EQ(root->childAtIndex(1)->childCount(), 0);

    for (const QString &gone : {u"x.lnd"_s, u"F"_s, u"Empty"_s})
        EXPECT_FALSE(QFileInfo::exists(drop.filePath(gone))) << gone.toStdString();
    for (const QString &stays : {u"Inbox/y.lnd"_s, u"BackupData/w.lnd"_s, u"H/notes.txt"_s, u"bad.lnd"_s})
        EXPECT_TRUE(QFileInfo::exists(drop.filePath(stays))) << stays.toStdString();
    // isSymLink() looks at the link itself, while exists() would follow it and answer for the
    // target.
    EXPECT_TRUE(QFileInfo(drop.filePath(u"link.lnd"_s)).isSymLink());
    EXPECT_TRUE(QFileInfo(drop.filePath(u"G"_s)).isSymLink());
    EXPECT_EQ(TestFiles::contents(outside.filePath(u"target.lnd"_s)), lndText);
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(u"linked/v.lnd"_s)));

    // The next load finds nothing new to take in.
    load(*store);
    settleImports();
    EXPECT_EQ(childTitles(root), (QStringList{u"F"_s, u"Empty"_s, u"x"_s}));
}

TEST_F(StoreFilesTest, AnOPMLFileBecomesADocumentThatIsSaved)
{
    const QString path = TestEnvironment::rootPath() + u"/Plans.opml"_s;
    // The title in the head, "Trip", differs from the file name "Plans", which lets the test tell
    // which of them names the document.
    TestFiles::write(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\"><head>"
                           "<title>Trip</title></head><body><outline text=\"Pack\" _note=\"bags\">"
                           "<outline text=\"Shoes\" _status=\"checked\"/></outline><outline text=\"Go\"/>"
                           "</body></opml>");
    // The outline last changed when its file did (it once showed no date until it changed).
    const QDateTime written(QDate(2025, 6, 1), QTime(10, 30));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The time is set after the content was written, since writing would move it to the
        // present again.
        ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    }
    QString importedID;
    // The error starts out as a non-null one, so the later isNull() check holds only if the
    // callback really delivered an empty error.
    KSError importError(u"none yet"_s, 0, {});
    ASSERT_TRUE(store->importOpml(QUrl::fromLocalFile(path), {0}, [&](const QString &id, const KSError &error) {
        importedID = id;
        importError = error;
    }));
    KSError refusal;
    EXPECT_FALSE(store->importOpml(QUrl::fromLocalFile(path + u".missing"_s), {0}, {}, &refusal));
    EXPECT_EQ(refusal.code, KSOutsideFile::ErrorMissing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !importedID.isEmpty(); }, 5000));
    EXPECT_TRUE(importError.isNull());
    const DocumentPtr doc = documentWithID(*store, importedID);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->title(), u"Trip"_s);
    // Only the top level is listed. "Shoes" is a child of "Pack" and is checked through the child
    // count after reopening.
    EXPECT_EQ(rowTitles(doc), (QStringList{u"Pack"_s, u"Go"_s}));
    EXPECT_EQ(doc->lastModificationTime(), written.toSecsSinceEpoch());
    const QString id = doc->ID();
    save(*store);

    auto reopened = makeStore();
    load(*reopened);
    const DocumentPtr read = documentWithID(*reopened, id);
    ASSERT_TRUE(read && read->loadContent());
    EXPECT_EQ(rowTitles(read), (QStringList{u"Pack"_s, u"Go"_s}));
    const auto pack = std::static_pointer_cast<DMDocumentInnerObject>(read->context()->childAtIndex(0));
    EXPECT_EQ(pack->notes(), u"bags"_s);
    ASSERT_EQ(pack->childCount(), 1);
    // Neither the save nor the reading in a new store may replace the outline's date with the
    // current time.
    EXPECT_EQ(read->lastModificationTime(), written.toSecsSinceEpoch());
}

TEST_F(StoreFilesTest, AnotherDocumentsFolderIsReadAfterThePendingChangesWentToTheOldOne)
{
    const QString oldFolder = store->documentsFolder();
    const DocumentPtr pending = addDocument(store->rawData(), u"Pending"_s, {u"p"_s});
    const QString other = TestEnvironment::rootPath() + u"/Other"_s;
    store->setDocumentsFolder(other);  // not there: nothing changes
    store->setDocumentsFolder(store->settingsPath());  // a file
    ASSERT_TRUE(QDir().mkpath(other));
    // Earlier lines are cleared so that the "end" awaited below belongs to the change of folder.
    delegate.take();
    store->setDocumentsFolder(other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.count(u"end"_s) > 0; }, 5000));

    EXPECT_EQ(store->documentsFolder(), other);
    EXPECT_EQ(store->rawData()->childCount(), 0);
    // The unsaved document was written to the old folder before the switch, in a file named after
    // its ID. The later save goes to the new folder and must not bring that document along.
    EXPECT_TRUE(QFile::exists(QDir(oldFolder).filePath(pending->ID())));
    save(*store);
    EXPECT_TRUE(QFile::exists(QDir(other).filePath(u"struct"_s)));
    EXPECT_FALSE(QFile::exists(QDir(other).filePath(pending->ID())));
}

TEST_F(StoreFilesTest, OpenedFilesAreCopiedUnderFreeNamesAndTheFolderScanned)
{
    const QDir outside(TestEnvironment::rootPath());
    TestFiles::write(outside.filePath(u"a.lnd"_s), lndText);
    TestFiles::write(outside.filePath(u"b.txt"_s), "text");
    // The name is already taken in the documents folder, so the copy has to become "a 1.lnd" and
    // leave this content alone.
    TestFiles::write(QDir(store->documentsFolder()).filePath(u"a.lnd"_s), "taken");
    store->setFtValidationBlock([](const QString &path) { return path.endsWith(u".lnd"_s); });

    // The validation block accepts only names ending in ".lnd", so the text file is refused. An
    // empty list, in contrast, counts as success.
    EXPECT_FALSE(store->importDocumentsToPath({outside.filePath(u"b.txt"_s)}, {}));
    EXPECT_TRUE(store->importDocumentsToPath({}, {}));
    EXPECT_FALSE(store->handleOpenURL(QUrl()));
    ASSERT_TRUE(store->handleOpenURL(QUrl::fromLocalFile(outside.filePath(u"a.lnd"_s))));
    const QString copy = QDir(store->documentsFolder()).filePath(u"a 1.lnd"_s);
    EXPECT_EQ(TestFiles::contents(copy), lndText);
    EXPECT_EQ(TestFiles::contents(QDir(store->documentsFolder()).filePath(u"a.lnd"_s)), "taken");
    EXPECT_TRUE(QFile::exists(outside.filePath(u"a.lnd"_s)));
    // One scan has started for the four calls: the refused ones and the empty list begin none.
    EXPECT_EQ(delegate.count(u"start"_s), 1);
}
