// The store's loading (KSDocumentLoader): the first start, scans and rescans, the three-way merge of
// what another writer left on disk into the open model, "struct" and the settings file, and files
// held by another thread while they are read.
#include "StoreFixture.h"

namespace {

// Every case goes through the store that owns the loader, as the program does.
class DocumentLoaderTest : public StoreTest
{
};

}  // namespace

TEST_F(DocumentLoaderTest, FirstStartOnAnEmptyFolderMakesDefaultSettingsAndTheNextPassWritesBothFiles)
{
    auto store = makeStore();
    load(*store);
    EXPECT_EQ(delegate.take(), (QStringList{u"start"_s, u"settings changed"_s, u"will load []"_s, u"did load []"_s,
                                            u"tree changed"_s, u"end"_s}));
    ASSERT_TRUE(store->rawData());
    EXPECT_EQ(store->rawData()->childCount(), 0);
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

TEST_F(DocumentLoaderTest, ALostStructIsWrittenAgainBesideExistingSettings)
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

TEST_F(DocumentLoaderTest, AutosaveTimerStaysOnePendingTimerAndRescanFollowsEveryLoad)
{
    auto store = makeStore({100ms, 150ms});
    EXPECT_TRUE(store->isSavingTimerPending());  // armed by the pass over nothing at start
    EXPECT_FALSE(store->isScanTimerPending());
    load(*store);
    EXPECT_TRUE(store->isScanTimerPending());
    // A pass asked for directly leaves the timer alone: still pending, or (on a slow run, where it
    // fired during the load) still waiting for its own pass to report.
    const bool pending = store->isSavingTimerPending();
    store->saveModifiedDocs();
    EXPECT_EQ(store->isSavingTimerPending(), pending);

    // Both timers keep going by themselves: saves every 100 ms, rescans every 150 ms.
    delegate.take();
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.count(u"saved"_s) >= 3 && delegate.count(u"end"_s) >= 2; },
                                5000));
    // Every pass arms it again as it reports.
    EXPECT_TRUE(QTest::qWaitFor([&] { return store->isSavingTimerPending(); }, 5000));
}

TEST_F(DocumentLoaderTest, AFileChangedOnDiskIsMergedThreeWayIntoTheOpenModel)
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

// Another writer deleted the row that is being typed here: it stays where it stood (by the row
// before it, or the one after it, whichever is left, under its parent or the nearest that is left),
// the same row, marked for the next save, and the window is told. Where nothing is typed, the
// deletion is taken in.
TEST_F(DocumentLoaderTest, ARowBeingTypedThatAnotherWriterDeletedStaysWhereItStood)
{
    struct Case
    {
        const char *name;
        QStringList deleted;  // by the other writer
        QStringList rows;     // here, after the merge: the typed row "b" kept
    };
    // The outline: a, b (with c below it), d.
    const Case cases[] = {
        {"the row alone", {u"b"_s}, {u"a"_s, u"b"_s, u"d"_s}},
        {"with the row before it", {u"a"_s, u"b"_s}, {u"b"_s, u"d"_s}},
        {"with both rows beside it", {u"a"_s, u"b"_s, u"d"_s}, {u"b"_s}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const QString docID = savedDocument(u"Shared"_s, {u"a"_s, u"b"_s, u"d"_s});
        auto store = makeStore();
        load(*store);
        const DocumentPtr doc = documentWithID(*store, docID);
        ASSERT_TRUE(doc->loadContent());
        const KSTreeItemPtr typed = doc->context()->totalChildAtIndex(1);
        auto below = KSTreeItem::create<DMDocumentInnerObject>();
        below->setTitle(u"c"_s);
        typed->addChild(below);
        save(*store);
        store->setTypedRowSource([typed] { return typed; });
        writeNewerVersion(*store, doc->path(), [&test](const DocumentPtr &onDisk) {
            for (const KSTreeItemPtr &row : onDisk->context()->childItems()) {
                if (test.deleted.contains(std::static_pointer_cast<KSTreeItemWithTitle>(row)->title()))
                    onDisk->context()->deleteChild(row);
            }
        });
        load(*store);
        EXPECT_EQ(rowTitles(doc), test.rows);
        EXPECT_EQ(doc->context()->itemByID(typed->ID()), typed);
        EXPECT_EQ(typed->totalChildCount(), 0) << "what is below it went as the other writer deleted it";
        EXPECT_FALSE(doc->context()->itemByID(below->ID()));
        EXPECT_TRUE(typed->modified());
        EXPECT_TRUE(doc->modified());
        EXPECT_EQ(store->keptTypedRows(), QStringList{u"Shared"_s});
        save(*store);
        EXPECT_EQ(fileTitles(*store, doc), test.rows);

        // Nothing typed into it: a deletion goes.
        store->setTypedRowSource({});
        writeNewerVersion(*store, doc->path(), [&test](const DocumentPtr &onDisk) {
            onDisk->context()->deleteChild(onDisk->context()->totalChildAtIndex(test.rows.indexOf(u"b"_s)));
        });
        load(*store);
        EXPECT_FALSE(doc->context()->itemByID(typed->ID()));
        EXPECT_EQ(store->keptTypedRows().size(), 1);
    }
}

// The row being typed inside a row that the other writer deleted with it stays where that row
// stood.
TEST_F(DocumentLoaderTest, ARowBeingTypedStaysWhereItsDeletedParentStood)
{
    const QString docID = savedDocument(u"Shared"_s, {u"a"_s, u"b"_s, u"d"_s});
    auto store = makeStore();
    load(*store);
    const DocumentPtr doc = documentWithID(*store, docID);
    ASSERT_TRUE(doc->loadContent());
    const KSTreeItemPtr parent = doc->context()->totalChildAtIndex(1);
    auto typed = KSTreeItem::create<DMDocumentInnerObject>();
    typed->setTitle(u"c"_s);
    parent->addChild(typed);
    save(*store);
    store->setTypedRowSource([typed] { return typed; });
    writeNewerVersion(*store, doc->path(),
                      [](const DocumentPtr &onDisk) { onDisk->context()->deleteChild(onDisk->context()->totalChildAtIndex(1)); });
    load(*store);
    EXPECT_EQ(rowTitles(doc), (QStringList{u"a"_s, u"c"_s, u"d"_s}));
}

// A document written in this run and saved has no read state for a merge to start from; while
// the user has not changed it since, it takes what another writer (a sync service) added.
TEST_F(DocumentLoaderTest, AnUnchangedNewDocumentTakesAnotherWritersRows)
{
    auto store = makeStore();
    load(*store);
    const DocumentPtr doc = addDocument(store->rawData(), u"Shared"_s, {u"a"_s, u"b"_s});
    save(*store);
    load(*store);
    writeNewerVersion(*store, doc->path(), [](const DocumentPtr &onDisk) {
        auto row = KSTreeItem::create<DMDocumentInnerObject>();
        row->setTitle(u"c remote"_s);
        onDisk->context()->addChild(row);
    });
    load(*store);
    EXPECT_EQ(rowTitles(doc), (QStringList{u"a"_s, u"b"_s, u"c remote"_s}));
    EXPECT_FALSE(doc->modified());
}

// The check of a base version after a load only spares later saves a reading: it gives way to a
// save asked for while it runs, which goes first, and runs again afterwards (where it finds the
// file the save wrote and has nothing left to do). When the workers stop, as the program quits,
// a running check is cancelled, neither waited for nor raced.
TEST_F(DocumentLoaderTest, TheCheckAfterALoadGivesWayToASaveAndEndsWhenTheWorkersStop)
{
    // The next check to start holds there until the main thread lets it go.
    QMutex mutex;
    QStringList events;
    QSemaphore started, proceed;
    std::atomic_bool holdNextStart = false;
    KSArch::setBaseCheckObserver([&](KSArch::BaseCheckEvent event) {
        const char *names[] = {"started", "finished", "gave way", "cancelled"};
        {
            QMutexLocker locker(&mutex);
            events << QString::fromLatin1(names[int(event)]);
        }
        if (event == KSArch::BaseCheckEvent::Started && holdNextStart.exchange(false)) {
            started.release();
            proceed.acquire();
        }
    });
    auto observer = qScopeGuard([] { KSArch::setBaseCheckObserver({}); });
    const auto takeEvents = [&] {
        QMutexLocker locker(&mutex);
        return std::exchange(events, {});
    };
    // A document written by an earlier run, opened by a store in a folder of its own (so that
    // this process has never read or written its file), with its check held at the start.
    std::list<OwnDataFolder> folders;
    const auto openAsAnotherWritersDocument = [&](const QString &title) {
        const QString written = makeStore()->documentsFolder();
        const QString id = savedDocument(title, {u"a"_s, u"b"_s, u"c"_s});
        folders.emplace_back();
        auto store = makeStore();
        takeEvents();
        holdNextStart = true;
        for (const QString &name : QDir(written).entryList(QDir::Files | QDir::Hidden))
            EXPECT_TRUE(QFile::copy(QDir(written).filePath(name), QDir(store->documentsFolder()).filePath(name)));
        load(*store);
        const DocumentPtr doc = documentWithID(*store, id);
        EXPECT_TRUE(doc && doc->loadContent());
        EXPECT_TRUE(started.tryAcquire(1, 10000));
        return std::pair{std::move(store), doc};
    };

    const auto [store, doc] = openAsAnotherWritersDocument(u"Saved while checked"_s);
    setRowTitle(doc, 1, u"b saved while checking"_s);
    store->saveModifiedDocs();
    proceed.release();
    drain();
    EXPECT_TRUE(TestFiles::contents(doc->path()).contains("b saved while checking"));
    // The check that gave way runs again, with the others of the load (of "struct" and the
    // settings), once the save is done; each one to its end.
    const auto allFinished = [&] {
        QMutexLocker locker(&mutex);
        return events.count(u"finished"_s) >= 1
            && events.count(u"started"_s) == events.count(u"finished"_s) + events.count(u"gave way"_s);
    };
    ASSERT_TRUE(QTest::qWaitFor(allFinished, 10000));
    // The checks that run again may give way once more, to other work that the store sends the
    // file thread meanwhile (on a busy machine a timer's pass can come between).
    const QStringList seen = takeEvents();
    EXPECT_EQ(seen.mid(0, 2), (QStringList{u"started"_s, u"gave way"_s}));
    EXPECT_GE(seen.count(u"finished"_s), 1);

    const auto [otherStore, otherDoc] = openAsAnotherWritersDocument(u"Quit while checked"_s);
    // Let go only once the stop has begun, from inside it.
    QMetaObject::invokeMethod(qApp, [&proceed] { proceed.release(); }, Qt::QueuedConnection);
    KSWorkerThread::stopAll();
    EXPECT_TRUE(KSFileProcessingThread::instance().thread()->isFinished());
    // Nothing started after the cancelled one.
    const QStringList atStop = takeEvents();
    EXPECT_EQ(atStop.count(u"cancelled"_s), 1);
    EXPECT_EQ(atStop.mid(atStop.size() - 2), (QStringList{u"started"_s, u"cancelled"_s}));
}

// What the store wrote itself holds nothing new: a scan after a save reads it neither again nor
// merges it nor compares its rows, so the open document keeps its later edits, its undo history
// and its editor (no "did load" names it). A file another writer replaced is read and merged as
// before.
TEST_F(DocumentLoaderTest, AScanAfterASaveLeavesTheDocumentWhileAnotherWritersChangeIsMerged)
{
    const QString docID = savedDocument(u"Shared"_s, {u"a"_s, u"b"_s, u"c"_s});
    auto store = makeStore();
    load(*store);
    const DocumentPtr doc = documentWithID(*store, docID);
    ASSERT_TRUE(doc->loadContent());
    setRowTitle(doc, 0, u"a saved"_s);
    save(*store);
    setRowTitle(doc, 1, u"b unsaved"_s);
    delegate.take();
    const quint64 rowsThawed = KSTreeSnapshot::itemsThawed();
    load(*store);
    EXPECT_EQ(KSTreeSnapshot::itemsThawed(), rowsThawed);
    EXPECT_EQ(delegate.take(), (QStringList{u"start"_s, u"end"_s}));
    EXPECT_EQ(rowTitles(doc), (QStringList{u"a saved"_s, u"b unsaved"_s, u"c"_s}));
    EXPECT_TRUE(doc->modified());
    save(*store);
    load(*store);
    EXPECT_EQ(delegate.take(), (QStringList{u"saved"_s, u"start"_s, u"end"_s}));

    writeNewerVersion(*store, doc->path(), [](const DocumentPtr &onDisk) { setRowTitle(onDisk, 2, u"c remote"_s); });
    setRowTitle(doc, 0, u"a local"_s);
    load(*store);
    EXPECT_EQ(rowTitles(doc), (QStringList{u"a local"_s, u"b unsaved"_s, u"c remote"_s}));
    EXPECT_TRUE(delegate.lines.contains(u"did load [%1]"_s.arg(docID)));
}

// Another writer's change of one document is merged while the open document's file is as this
// program left it: the open document's rows are neither read back nor compared nor merged (at a
// million rows, seconds of the main thread at each sync that brings another document's change),
// and its unsaved edit stays.
TEST_F(DocumentLoaderTest, AnotherDocumentsChangeIsMergedWithoutReadingTheOpenDocumentsRows)
{
    QStringList rows = numberedRows(500);
    const QString openID = savedDocument(u"Open"_s, rows);
    const QString otherID = savedDocument(u"Other"_s, {u"x"_s});
    auto store = makeStore();
    load(*store);
    const DocumentPtr open = documentWithID(*store, openID);
    const DocumentPtr other = documentWithID(*store, otherID);
    ASSERT_TRUE(open->loadContent() && other->loadContent());
    setRowTitle(open, 0, u"saved"_s);
    save(*store);
    setRowTitle(open, 1, u"unsaved"_s);
    writeNewerVersion(*store, other->path(), [](const DocumentPtr &onDisk) { setRowTitle(onDisk, 0, u"x remote"_s); });

    const quint64 rowsThawed = KSTreeSnapshot::itemsThawed();
    load(*store);
    EXPECT_LT(KSTreeSnapshot::itemsThawed() - rowsThawed, quint64(rows.size()));
    EXPECT_EQ(rowTitles(other), (QStringList{u"x remote"_s}));
    rows[0] = u"saved"_s;
    rows[1] = u"unsaved"_s;
    EXPECT_EQ(rowTitles(open), rows);
    EXPECT_TRUE(open->modified());
    save(*store);
    EXPECT_EQ(fileTitles(*store, open), rows);
    EXPECT_EQ(fileTitles(*store, other), (QStringList{u"x remote"_s}));
}

// A file that another writer (a sync pass merging this side's file with the other computer's) set
// back to what this side read before its last save is a change, and the open document takes it:
// the window never keeps showing a title that its file does not hold while nothing is left to save.
TEST_F(DocumentLoaderTest, AFileSetBackToWhatThisSideReadBeforeItsLastSaveIsTakenIn)
{
    const QString docID = savedDocument(u"Shared"_s, {u"a"_s, u"b"_s});
    auto store = makeStore();
    load(*store);
    const DocumentPtr doc = documentWithID(*store, docID);
    ASSERT_TRUE(doc->loadContent());
    setRowTitle(doc, 0, u"a here"_s);
    save(*store);
    writeNewerVersion(*store, doc->path(), [](const DocumentPtr &onDisk) { setRowTitle(onDisk, 0, u"a"_s); });

    load(*store);
    EXPECT_EQ(rowTitles(doc), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(fileTitles(*store, doc), rowTitles(doc));
    EXPECT_FALSE(store->needToSave());
}

// At start the folder is read while the window is made, without a document's rows and without
// waiting for the main thread; the rows of the document that opens first are read right behind it
// on the file-processing thread, and the document takes them over when it asks for them. Until
// then no other document's rows are read, and a reading of another file goes as soon as another
// document asks first.
TEST_F(DocumentLoaderTest, TheFirstLoadReadsTheTreeAndTheFirstDocumentIsReadBehindIt)
{
    const QString first = savedDocument(u"Last open"_s, {u"a"_s, u"b"_s});
    const QString other = savedDocument(u"Other"_s, {u"c"_s});
    auto store = makeStore();
    const qsizetype ends = delegate.count(u"end"_s);
    store->scanDocumentsFolder();
    KSContentReading::readAhead(QDir(store->documentsFolder()).filePath(first), DMDocument::staticClassInfo(), 1);
    const auto readingDone = std::make_shared<std::atomic_bool>(false);
    KSFileProcessingThread::instance().performBlock([readingDone] { *readingDone = true; });
    // This thread takes no events meanwhile.
    const QDeadlineTimer deadline(30s);
    while (!*readingDone && !deadline.hasExpired())
        std::this_thread::yield();
    EXPECT_TRUE(*readingDone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.count(u"end"_s) > ends; }, 5000));
    const DocumentPtr firstDoc = documentWithID(*store, first);
    EXPECT_FALSE(firstDoc->isContentLoaded());
    EXPECT_FALSE(documentWithID(*store, other)->isContentLoaded());

    const std::shared_ptr<KSContentReading> reading = KSContentReading::of(firstDoc);
    ASSERT_TRUE(reading);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reading->isDone(); }, 10000));
    EXPECT_EQ(rowTitles(firstDoc), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_FALSE(firstDoc->modified());
    EXPECT_FALSE(documentWithID(*store, other)->isContentLoaded());
    EXPECT_EQ(KSContentReading::readingsUnderWay(), 0);

    // Later scans read what the model holds, as always.
    setRowTitle(firstDoc, 0, u"a edited"_s);
    save(*store);
    load(*store);
    EXPECT_EQ(rowTitles(firstDoc), (QStringList{u"a edited"_s, u"b"_s}));

    // A reading ahead of a file that another document does not ask for goes.
    KSContentReading::readAhead(QDir(store->documentsFolder()).filePath(first), DMDocument::staticClassInfo(), 1);
    const std::shared_ptr<KSContentReading> otherReading = KSContentReading::of(documentWithID(*store, other));
    ASSERT_TRUE(otherReading);
    EXPECT_TRUE(QTest::qWaitFor([&] { return otherReading->isDone() && KSContentReading::readingsUnderWay() == 0; },
                                10000));
    EXPECT_EQ(rowTitles(documentWithID(*store, other)), QStringList{u"c"_s});
}

TEST_F(DocumentLoaderTest, ACleanLoadReplacesTheModelAfterSavingItsChanges)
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

TEST_F(DocumentLoaderTest, ARescanWithNothingChangedOnlyStartsAndEnds)
{
    auto store = makeStore();
    load(*store);
    // Every value of the open document reads back from "struct" as the model holds it, so the
    // document is neither read again nor is "struct" written again.
    const DocumentPtr doc = addDocument(store->rawData(), u"Quiet"_s, {u"x"_s});
    doc->setNote(u"a <note> & more"_s);
    doc->setMarkColor(3);
    doc->setPassword(u"1234"_s);
    doc->setLastModificationTime(1797442313.0941234);
    save(*store);
    delegate.take();
    load(*store);
    EXPECT_EQ(delegate.take(), (QStringList{u"start"_s, u"end"_s}));
    EXPECT_FALSE(store->needToSave());
}

// Another computer's rename reaches this one in two files, the document's and "struct", which sync
// passes may bring one after the other. A document opened between the two shows the title that
// "struct" lists while its file already holds the new one; once "struct" brings it too, the open
// document takes it (it kept the old one for good: the file was as the model had read it, so it
// was never read again, and the model's title went over the one "struct" brought).
TEST_F(DocumentLoaderTest, ARenameThatStructBringsAfterTheDocumentsFileReachesTheOpenDocument)
{
    const QString docID = savedDocument(u"Trip"_s, {u"Passport"_s});
    auto store = makeStore();
    load(*store);
    const DocumentPtr doc = documentWithID(*store, docID);
    writeNewerVersion(*store, doc->path(), [](const DocumentPtr &onDisk) { onDisk->setTitle(u"Holiday"_s); });
    ASSERT_TRUE(doc->loadContent());
    renameInStruct(docID, u"Holiday"_s);
    load(*store);
    EXPECT_EQ(doc->title(), u"Holiday"_s);
    EXPECT_EQ(rowTitles(doc), QStringList{u"Passport"_s});
}

// The other order: the document's file brings the rename first, and the open document shows it.
// "struct" is written again to list it so, or a restart would show the old title (and the next
// save of the document write it back, undoing the rename on both computers).
TEST_F(DocumentLoaderTest, ARenameThatTheDocumentsFileBringsIsWrittenToStructAndShownAfterARestart)
{
    const QString docID = savedDocument(u"Trip"_s, {u"Passport"_s});
    {
        auto store = makeStore();
        load(*store);
        const DocumentPtr doc = documentWithID(*store, docID);
        ASSERT_TRUE(doc->loadContent());
        writeNewerVersion(*store, doc->path(), [](const DocumentPtr &onDisk) { onDisk->setTitle(u"Holiday"_s); });
        load(*store);
        EXPECT_EQ(doc->title(), u"Holiday"_s);
        save(*store);  // as a quit does
        load(*store);
        EXPECT_FALSE(store->needToSave());
    }
    auto store = makeStore();
    load(*store);
    EXPECT_EQ(documentWithID(*store, docID)->title(), u"Holiday"_s);
}

TEST_F(DocumentLoaderTest, AScanThatFindsStructHeldIsRetriedByTheRescanTimer)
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
    // Two retries have found it held and armed the timer again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.count(u"start"_s) >= 3 && store->isScanTimerPending(); }, 5000));
    EXPECT_FALSE(delegate.lines.contains(u"end"_s));
    EXPECT_FALSE(store->rawData());
    lock.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.count(u"end"_s) == 1; }, 5000));
    EXPECT_TRUE(store->rawData());
}

TEST_F(DocumentLoaderTest, IsLoadingFromTheStartOfAScanUntilItsResultIsTakenIn)
{
    auto store = makeStore();
    EXPECT_FALSE(store->isLoading());
    store->scanDocumentsFolder();
    EXPECT_TRUE(store->isLoading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.count(u"end"_s) == 1; }, 5000));
    EXPECT_FALSE(store->isLoading());
    save(*store);

    // A scan given up because "struct" is held ends the loading too.
    auto lock = std::make_unique<FileHeldElsewhere>(KSDocInfoArch::structFilePath());
    store->scanDocumentsFolder();
    EXPECT_TRUE(store->isLoading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isLoading(); }, 5000));
    EXPECT_EQ(delegate.count(u"end"_s), 1);
}

TEST_F(DocumentLoaderTest, SettingsHeldDuringALoadAreNotReplacedByDefaults)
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

TEST_F(DocumentLoaderTest, SettingsHeldAtTheFirstLoadAreReadOnceReleased)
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

TEST_F(DocumentLoaderTest, SettingsWhoseFileIsGoneAreKeptAndWrittenBack)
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
