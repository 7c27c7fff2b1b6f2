// The store on a temporary documents folder: first start, saving and reloading, three-way updates
// from disk, save conflicts, locked files, and the failures that must never lose what the user
// wrote.
#include "StoreNewsRecorder.h"
#include "support/FileThreadMark.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "model/FileHeldElsewhere.h"
#include "foundation/system/KSOutsideFile.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/document/DMDocumentsFactory.h"
#include "model/document/DMFolder.h"
#include "model/document/KSContentReading.h"
#include "model/xml/EZDocument.h"
#include "model/archive/KSArch.h"
#include "model/archive/KSAtomicFile.h"
#include "model/document/DMAppSettings.h"
#include "model/files/KSFileManager.h"
#include "model/threads/KSFileProcessingThread.h"
#include "model/threads/KSSyncThread.h"
#include "model/threads/KSWorkerThread.h"
#include "model/tree/KSTreeSnapshot.h"
#include "store/KSDocInfoArch.h"
#include "store/KSDocumentManager.h"
#include "store/KSFilesTree.h"
#include "platform/KSScheduler.h"
#include "sync/KSSyncManager.h"
#include "sync/SyncTestSupport.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QScopeGuard>
#include <QSemaphore>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <list>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using DocumentPtr = std::shared_ptr<DMDocument>;

// Each test gets a documents folder of its own, also when all of them run in one process: the
// data folder moves to a fresh folder for the test's lifetime.
class OwnDataFolder
{
public:
    OwnDataFolder() : m_previous(qgetenv("XDG_DATA_HOME")), m_folder(TestEnvironment::rootPath() + u"/test-XXXXXX"_s)
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_folder.path()));
    }
    ~OwnDataFolder() { qputenv("XDG_DATA_HOME", m_previous); }

private:
    QByteArray m_previous;
    QTemporaryDir m_folder;
};

class StoreTest : public ::testing::Test
{
protected:
    OwnDataFolder dataFolder;  // first: everything below may ask for the folders
    std::shared_ptr<DMDocumentsFactory> factory = std::make_shared<DMDocumentsFactory>();
    StoreNewsRecorder delegate;

    std::unique_ptr<KSDocumentManager> makeStore(KSDocumentManager::Timing timing = {1h, 1h, 1h})
    {
        auto store = std::make_unique<KSDocumentManager>(timing);
        store->setDocumentFactory(factory);
        delegate.listenTo(*store);
        return store;
    }

    // Waits until the file-processing thread has done all that was queued so far and its
    // reports have reached the main thread (they are sent before this one). The answer owns its
    // flag: after a wait that gave up it still comes, and must find it. Under the sanitizers a
    // save of a 50 MB row takes longer than ten seconds.
    static void drain()
    {
        ASSERT_TRUE(drainFileThread(60000));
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
    // "row 0", "row 1", ...: the titles of a large outline.
    static QStringList numberedRows(int count)
    {
        QStringList titles;
        for (int i = 0; i < count; ++i)
            titles << u"row %1"_s.arg(i);
        return titles;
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
    // The titles of the document's rows as its file holds them (none when it cannot be read).
    static QStringList fileTitles(KSDocumentManager &store, const DocumentPtr &doc)
    {
        const auto written = std::dynamic_pointer_cast<DMDocument>(
            store.loadDocumentOriginalNameBaseVersion(QUrl::fromLocalFile(doc->path()), {}, false));
        return written ? rowTitles(written) : QStringList();
    }
    static void setRowTitle(const DocumentPtr &doc, int index, const QString &title)
    {
        std::static_pointer_cast<KSTreeItemWithTitle>(doc->context()->childAtIndex(index))->setTitle(title);
    }
    static DocumentPtr documentWithID(const KSDocumentManager &store, const QString &id)
    {
        return std::dynamic_pointer_cast<DMDocument>(store.rawData()->itemByID(id));
    }
    // The document's rows read on the file-processing thread, as the window opens it.
    static bool readOnFileThread(const DocumentPtr &doc)
    {
        const std::shared_ptr<KSContentReading> reading = KSContentReading::of(doc);
        return reading && QTest::qWaitFor([&reading] { return reading->isDone(); }, 30000) && reading->wasRead();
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

    // What another computer's "struct" brings when a sync pass copies it in: the tree with one
    // document renamed, under a raised version.
    static void renameInStruct(const QString &docID, const QString &title)
    {
        const QString path = KSDocInfoArch::structFilePath();
        const KSDocumentInfoPtr tree = KSFilesTree::loadStructFile(path, false);
        ASSERT_TRUE(tree && tree->itemByID(docID));
        std::static_pointer_cast<KSTreeItemWithTitle>(tree->itemByID(docID))->setTitle(title);
        tree->setVersionNumber(tree->versionNumber() + 1);
        ASSERT_TRUE(KSFilesTree::saveStructFile(tree, nullptr, path));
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

// A document written in this run and saved has no read state for a merge to start from; while
// the user has not changed it since, it takes what another writer (a sync service) added.
TEST_F(StoreTest, AnUnchangedNewDocumentTakesAnotherWritersRows)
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

// The ordinary case: a document written by an earlier run is opened, edited and saved. Once the
// file-processing thread has checked that the file's base version reads back into its own bytes
// (it does so when it has nothing else to do, after the load), the first save copies that base
// version instead of reading the file again; a save that comes before the check reads the base
// itself. Either way it writes the very bytes that a save of the process that wrote the file
// writes, whether the document's rows were read on the file-processing thread, as the window
// opens a document, or by a synchronous load.
TEST_F(StoreTest, TheFirstSaveAfterAReopenWritesWhatTheWritingProcessWouldHaveWritten)
{
    const auto copyFiles = [](const QString &from, const QString &to) {
        for (const QString &name : QDir(from).entryList(QDir::Files | QDir::Hidden))
            ASSERT_TRUE(QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)));
    };
    // checkFirst: the save waits for the check of the base version (which the file of another
    // writer gets), or comes before it; none: no check comes (this process wrote the file).
    const auto openEditAndSave = [&](KSDocumentManager &store, const QString &docID, bool onFileThread,
                                     std::optional<bool> checkFirst) {
        // Held, the check cannot run before the save.
        if (checkFirst == false)
            KSArch::holdBaseChecks();
        load(store);
        const DocumentPtr doc = documentWithID(store, docID);
        EXPECT_TRUE(doc && (onFileThread ? readOnFileThread(doc) : doc->loadContent()));
        if (checkFirst == true) {
            EXPECT_TRUE(QTest::qWaitFor([] { return !KSArch::hasPendingBaseChecks(); }, 10000));
        }
        // What the save finds, seen on the file-processing thread right before it.
        const auto copied = std::make_shared<bool>(false);
        KSFileProcessingThread::instance().performBlock(
            [copied, path = doc->path()] { *copied = KSArch::copiesBaseVersionOf(path); });
        setRowTitle(doc, 1, u"b edited"_s);
        save(store);
        EXPECT_FALSE(store.needToSave());
        if (checkFirst == false) {
            KSArch::releaseBaseChecks();  // the check of the file the save replaced changes nothing
            drain();
        }
        return std::pair{TestFiles::contents(doc->path()), *copied};
    };
    const struct
    {
        const char *name;
        bool onFileThread;
        bool checkFirst;
    } cases[] = {
        {"read on the file thread, checked before the save", true, true},
        {"read by a synchronous load, checked before the save", false, true},
        {"read on the file thread, saved before the check", true, false},
        {"read by a synchronous load, saved before the check", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OwnDataFolder written;
        const QString docID = savedDocument(u"Kept"_s, {u"a"_s, u"b"_s, u"c"_s});
        // The folder as the earlier run left it, under paths this process has never read or written.
        QTemporaryDir earlierRun;
        QByteArray neverClosed;
        {
            auto store = makeStore();
            copyFiles(store->documentsFolder(), earlierRun.path());
            neverClosed = openEditAndSave(*store, docID, c.onFileThread, std::nullopt).first;
        }
        OwnDataFolder reopened;
        auto store = makeStore();
        copyFiles(earlierRun.path(), store->documentsFolder());
        const auto [afterReopen, copied] = openEditAndSave(*store, docID, c.onFileThread, c.checkFirst);
        EXPECT_EQ(copied, c.checkFirst);
        EXPECT_EQ(afterReopen, neverClosed);
    }
}

// The check of a base version after a load only spares later saves a reading: it gives way to a
// save asked for while it runs, which goes first, and runs again afterwards (where it finds the
// file the save wrote and has nothing left to do). When the workers stop, as the program quits,
// a running check is cancelled, neither waited for nor raced.
TEST_F(StoreTest, TheCheckAfterALoadGivesWayToASaveAndEndsWhenTheWorkersStop)
{
    // The next check to start holds there until the main thread lets it go.
    QMutex mutex;
    QStringList events;
    QSemaphore started, proceed;
    std::atomic_bool holdNextStart = false;
    KSArch::setBaseCheckObserverForTesting([&](KSArch::BaseCheckEvent event) {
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
    auto observer = qScopeGuard([] { KSArch::setBaseCheckObserverForTesting({}); });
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
        path = doc->path();
        for (int i = 0; i < 20000; ++i) {
            auto row = KSTreeItem::create<DMDocumentInnerObject>();
            row->setTitle(u"row %1"_s.arg(i));
            doc->context()->addChild(row);
        }
        store->saveModifiedDocs();
        store->scanDocumentsFolder();
    }
    drain();
    EXPECT_TRUE(TestFiles::contents(path).contains("row 19999"));

    // Another writer's document, whose check holds at its start; a sync pass that works on.
    std::list<OwnDataFolder> folders;
    const QString written = makeStore()->documentsFolder();
    folders.emplace_back();
    auto store = makeStore();
    for (const QString &name : QDir(written).entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::copy(QDir(written).filePath(name), QDir(store->documentsFolder()).filePath(name)));
    QSemaphore checking, passing, proceed;
    std::atomic_bool cancelled = false;
    KSArch::setBaseCheckObserverForTesting([&](KSArch::BaseCheckEvent event) {
        if (event == KSArch::BaseCheckEvent::Cancelled)
            cancelled = true;
        if (event == KSArch::BaseCheckEvent::Started && !checking.available()) {
            checking.release();
            proceed.acquire();
        }
    });
    auto observer = qScopeGuard([] { KSArch::setBaseCheckObserverForTesting({}); });
    Journal journal;
    ScriptedService service(u"iCloud"_s, &journal);
    std::atomic_bool passEnded = false;
    service.work = [&](const KSSyncService::PassPtr &) {
        passing.release();
        proceed.acquire();
        passEnded = true;
    };
    KSSyncManager::instance().setSyncServiceFactory(std::make_unique<ScriptedFactory>(QList<KSSyncService *>{&service}));
    load(*store);
    ASSERT_TRUE(documentWithID(*store, docID)->loadContent());
    KSSyncManager::instance().sync();
    ASSERT_TRUE(checking.tryAcquire(1, 10000));
    ASSERT_TRUE(passing.tryAcquire(1, 10000));

    // Let both go only once the stop has begun, from inside it.
    QMetaObject::invokeMethod(qApp, [&proceed] { proceed.release(2); }, Qt::QueuedConnection);
    KSWorkerThread::stopAll();
    EXPECT_TRUE(KSFileProcessingThread::instance().thread()->isFinished());
    EXPECT_TRUE(KSSyncThread::instance().thread()->isFinished());
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(passEnded);
    KSSyncManager::instance().setSyncServiceFactory(nullptr);
}

// An edit is written a second after the changes and the typing stop: each change or key starts
// the second again, one pass runs at a time (a change during a pass is written by the one after
// it), and while typing goes on, the autosave still writes at its period.
TEST_F(StoreTest, AnEditIsSavedASecondAfterTheChangesAndTheTypingStop)
{
    KSManualClock clock;
    const QString docID = savedDocument(u"Typed"_s, {u"a"_s, u"b"_s});
    auto store = makeStore({1h, 1h, 1000ms});
    load(*store);
    const DocumentPtr doc = documentWithID(*store, docID);
    ASSERT_TRUE(doc && doc->loadContent());
    const auto written = [&doc] { return TestFiles::contents(doc->path()); };
    const auto saves = [this] { return delegate.count(u"saved"_s); };
    const qsizetype before = saves();

    setRowTitle(doc, 0, u"a typed"_s);
    clock.advance(600);
    store->noteTypingActivity();  // a key at 600
    clock.advance(999);
    drain();
    EXPECT_EQ(saves(), before) << "the typing went on";
    setRowTitle(doc, 1, u"b typed"_s);  // and a change at 1599
    clock.advance(999);
    drain();
    EXPECT_EQ(saves(), before);
    clock.advance(1);
    drain();
    EXPECT_EQ(saves(), before + 1);
    EXPECT_TRUE(written().contains("a typed") && written().contains("b typed"));

    // Quiet again: nothing more is written.
    clock.advance(5000);
    drain();
    EXPECT_EQ(saves(), before + 1);

    // A change while a pass is under way (the disk is slow) is written by one pass after it.
    QSemaphore held, release;
    KSFileProcessingThread::instance().performBlock([&] {
        held.release();
        release.acquire();
    });
    ASSERT_TRUE(held.tryAcquire(1, 10000));
    setRowTitle(doc, 0, u"a again"_s);
    clock.advance(1000);
    EXPECT_TRUE(store->isSaving());
    setRowTitle(doc, 1, u"b again"_s);
    clock.advance(1000);
    setRowTitle(doc, 0, u"a once more"_s);
    clock.advance(1000);
    release.release();
    drain();
    drain();
    EXPECT_EQ(saves(), before + 3);
    EXPECT_TRUE(written().contains("a once more") && written().contains("b again"));
}

// A row of 50 MB (an OPML file's line, say, well under the size caps) is written and read back
// whole: only the window shows a bounded part of it.
TEST_F(StoreTest, AHugeRowIsSavedAndReadBackWhole)
{
    const QString huge = u"start "_s + QString(50'000'000, u'x') + u" end"_s;
    QString docID;
    {
        auto store = makeStore();
        load(*store);
        docID = addDocument(store->rawData(), u"Huge"_s, {huge, u"after"_s})->ID();
        save(*store);
        EXPECT_FALSE(store->saveFailure());
    }
    auto store = makeStore();
    load(*store);
    const DocumentPtr doc = documentWithID(*store, docID);
    ASSERT_TRUE(doc && doc->loadContent());
    const QStringList titles = rowTitles(doc);
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles.first().size(), huge.size());
    EXPECT_TRUE(titles.first() == huge);
    EXPECT_EQ(titles.last(), u"after"_s);
}

// What the store wrote itself holds nothing new: a scan after a save reads it neither again nor
// merges it nor compares its rows, so the open document keeps its later edits, its undo history
// and its editor (no "did load" names it). A file another writer replaced is read and merged as
// before.
TEST_F(StoreTest, AScanAfterASaveLeavesTheDocumentWhileAnotherWritersChangeIsMerged)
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
TEST_F(StoreTest, AnotherDocumentsChangeIsMergedWithoutReadingTheOpenDocumentsRows)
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

// A local save changes the file's size and date; a newer file that a sync service writes after it
// changes them again. That is no conflict of the file's facts (the base knows the saved file): the
// newer file's rows are merged, and the next save keeps them instead of writing over them.
TEST_F(StoreTest, ANewerFileAfterALocalSaveIsMergedAndNotWrittenOver)
{
    const QString docID = savedDocument(u"Shared"_s, {u"a"_s, u"b"_s, u"c"_s});
    auto store = makeStore();
    load(*store);
    const DocumentPtr doc = documentWithID(*store, docID);
    ASSERT_TRUE(doc->loadContent());
    setRowTitle(doc, 0, u"a saved"_s);
    save(*store);
    writeNewerVersion(*store, doc->path(), [](const DocumentPtr &onDisk) { setRowTitle(onDisk, 2, u"c remote"_s); });
    setRowTitle(doc, 0, u"a local"_s);
    load(*store);
    EXPECT_EQ(rowTitles(doc), (QStringList{u"a local"_s, u"b"_s, u"c remote"_s}));

    save(*store);
    const auto written = std::dynamic_pointer_cast<DMDocument>(
        store->loadDocumentOriginalNameBaseVersion(QUrl::fromLocalFile(doc->path()), {}, false));
    ASSERT_TRUE(written);
    EXPECT_EQ(rowTitles(written), (QStringList{u"a local"_s, u"b"_s, u"c remote"_s}));
}

// What this side saved is what the next merge starts from: a row added and saved here is known
// to both sides once another writer's file holds it. Deleted here, it stays deleted though the
// other writer's newer file (made before the deletion reached it) still holds it; deleted there,
// it goes here too. Either way the deletion wins, whether a scan or the next save finds the file,
// and also for a document made in this run that no scan has read yet.
TEST_F(StoreTest, ADeletionOfARowSavedSinceTheLastReadWinsOverTheOtherWritersUnchangedRow)
{
    const auto deleteRow = [](const DocumentPtr &doc, const QString &title) {
        for (const KSTreeItemPtr &row : doc->context()->childItems()) {
            if (std::static_pointer_cast<KSTreeItemWithTitle>(row)->title() == title)
                return doc->context()->deleteChild(row);
        }
        return false;
    };
    for (const bool madeHere : {false, true}) {
        for (const bool deletedHere : {true, false}) {
            for (const bool scanFirst : {true, false}) {
                SCOPED_TRACE(madeHere ? "a document made in this run" : "a document read at the start");
                SCOPED_TRACE(deletedHere ? "deleted here" : "deleted by the other writer");
                SCOPED_TRACE(scanFirst ? "a scan finds the newer file" : "the save finds the newer file");
                std::unique_ptr<KSDocumentManager> store;
                DocumentPtr doc;
                if (madeHere) {
                    store = makeStore();
                    load(*store);
                    doc = addDocument(store->rawData(), u"Shared"_s, {u"a"_s, u"b"_s, u"x"_s});
                } else {
                    const QString docID = savedDocument(u"Shared"_s, {u"a"_s, u"b"_s});
                    store = makeStore();
                    load(*store);
                    doc = documentWithID(*store, docID);
                    ASSERT_TRUE(doc->loadContent());
                    auto added = KSTreeItem::create<DMDocumentInnerObject>();
                    added->setTitle(u"x"_s);
                    doc->context()->addChild(added);
                }
                save(*store);

                writeNewerVersion(*store, doc->path(), [&](const DocumentPtr &onDisk) {
                    setRowTitle(onDisk, 0, u"a remote"_s);
                    if (!deletedHere) {
                        ASSERT_TRUE(deleteRow(onDisk, u"x"_s));
                    }
                });
                setRowTitle(doc, 1, u"b local"_s);
                if (deletedHere) {
                    ASSERT_TRUE(deleteRow(doc, u"x"_s));
                }
                if (scanFirst)
                    load(*store);
                save(*store);
                ASSERT_TRUE(QTest::qWaitFor([&] { return !store->needToSave() && !store->isLoading(); }, 5000));
                drain();

                const QStringList both{u"a remote"_s, u"b local"_s};
                EXPECT_EQ(rowTitles(doc), both);
                EXPECT_EQ(fileTitles(*store, doc), both);
            }
        }
    }
}

// A file that another writer (a sync pass merging this side's file with the other computer's) set
// back to what this side read before its last save is a change, and the open document takes it:
// the window never keeps showing a title that its file does not hold while nothing is left to save.
TEST_F(StoreTest, AFileSetBackToWhatThisSideReadBeforeItsLastSaveIsTakenIn)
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
TEST_F(StoreTest, TheFirstLoadReadsTheTreeAndTheFirstDocumentIsReadBehindIt)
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
TEST_F(StoreTest, ARenameThatStructBringsAfterTheDocumentsFileReachesTheOpenDocument)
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
TEST_F(StoreTest, ARenameThatTheDocumentsFileBringsIsWrittenToStructAndShownAfterARestart)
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

// A save never writes the model's rows over a file that changed since the model took it in: the
// store reads the file, merges it into the model (this side's value stays where both sides
// changed a row, as on screen) and then writes both sides' rows.
TEST_F(StoreTest, ASaveOverANewerFileMergesItIntoTheModelFirstAndThenWritesBothSides)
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->needToSave() && !store->isLoading(); }, 5000));
    drain();

    const QStringList both{u"a local"_s, u"b remote"_s, u"c local"_s};
    EXPECT_EQ(rowTitles(doc), both);
    const auto written = std::dynamic_pointer_cast<DMDocument>(
        store->loadDocumentOriginalNameBaseVersion(QUrl::fromLocalFile(doc->path()), {}, false));
    ASSERT_TRUE(written);
    EXPECT_EQ(rowTitles(written), both);
    EXPECT_EQ(written->versionNumber(), localVersion + 1);
    EXPECT_FALSE(doc->modified());
}

// A sync pass that brings in another computer's rows stamps the open document with the file's
// version. Neither the equal version nor the user's next edit may hide those rows: the scan after
// the pass merges them, and a save that comes first merges them before it writes.
TEST_F(StoreTest, RowsASyncPassBroughtInReachTheOpenModelThoughItTookTheFilesVersion)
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
            store->loadDocumentOriginalNameBaseVersion(QUrl::fromLocalFile(doc->path()), {}, false));
        ASSERT_TRUE(written);
        EXPECT_EQ(rowTitles(written), both);
    }
}

// The save takes its copy when it starts: rows edited, added and deleted on the main thread
// while the file-processing thread writes never reach that file, and the next pass writes them.
TEST_F(StoreTest, ASaveWritesTheRowsAsTheyWereWhenItStartedWhileTheyAreEdited)
{
    QStringList titles = numberedRows(5000);
    auto store = makeStore();
    load(*store);
    const DocumentPtr doc = addDocument(store->rawData(), u"Busy"_s, titles);
    save(*store);

    setRowTitle(doc, 0, u"saved"_s);
    titles[0] = u"saved"_s;
    // Set on the file thread, read here while its save runs.
    std::atomic<bool> written = false;
    store->saveModifiedDocs();
    KSFileProcessingThread::instance().performBlock([&written] { written = true; });
    // Edits until the write is done (and at least a few hundred).
    int edits = 0;
    for (; edits < 300 || !written; ++edits) {
        setRowTitle(doc, edits % 1000, u"edited %1"_s.arg(edits));
        auto row = KSTreeItem::create<DMDocumentInnerObject>();
        row->setTitle(u"added %1"_s.arg(edits));
        doc->context()->addChildAtIndex(row, 1);
        doc->context()->deleteChild(doc->context()->childAtIndex(2));
        if (edits % 50 == 0)
            QCoreApplication::processEvents();
    }
    drain();
    EXPECT_EQ(fileTitles(*store, doc), titles);

    const QStringList edited = rowTitles(doc);
    ASSERT_NE(edited, titles);
    EXPECT_TRUE(doc->modified());
    save(*store);
    EXPECT_EQ(fileTitles(*store, doc), edited);
}

// The autosave copies a change of every row of a large outline in steps between the main
// thread's events before its pass starts; an edit between the steps and a save asked for before
// they end (as a quit asks for one) are written too, and nothing is lost.
TEST_F(StoreTest, AnAutosaveOfABulkChangeWritesTheRowsAsTheyAreWhenItsCopyEnds)
{
    const QStringList titles = numberedRows(5000);
    auto store = makeStore();
    load(*store);
    const DocumentPtr doc = addDocument(store->rawData(), u"Bulk"_s, titles);
    save(*store);
    const auto changeEveryRow = [&](const QString &change) {
        for (int i = 0; i < titles.size(); ++i)
            setRowTitle(doc, i, u"%1 %2"_s.arg(change).arg(i));
    };

    changeEveryRow(u"expanded"_s);
    store->autosave();
    setRowTitle(doc, 7, u"between the steps"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isSaving(); }, 10000));
    save(*store);
    EXPECT_EQ(fileTitles(*store, doc), rowTitles(doc));

    changeEveryRow(u"collapsed"_s);
    store->autosave();
    store->saveModifiedDocs();
    drain();
    EXPECT_FALSE(store->isSaving());
    EXPECT_FALSE(store->needToSave());
    EXPECT_EQ(fileTitles(*store, doc), rowTitles(doc));

    // An autosave asked for while a pass is under way (the disk is slow) comes after that pass
    // has reported: it takes the file that pass wrote for its own, and no scan reads it back.
    QSemaphore held, release;
    KSFileProcessingThread::instance().performBlock([&] {
        held.release();
        release.acquire();
    });
    ASSERT_TRUE(held.tryAcquire(1, 10000));
    const qsizetype scans = delegate.count(u"end"_s);
    setRowTitle(doc, 1, u"first pass"_s);
    store->saveModifiedDocs();
    setRowTitle(doc, 2, u"second pass"_s);
    store->autosave();
    release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isSaving(); }, 10000));
    drain();
    EXPECT_EQ(fileTitles(*store, doc), rowTitles(doc));
    EXPECT_EQ(delegate.count(u"end"_s), scans);
}

// A scan that comes in while the autosave copies a large outline's rows in steps is taken in once
// the copy is made (taking it in copies the open document's rows, which would make the rest of
// the copy in one go): the rows are written as they are and nothing is read back.
TEST_F(StoreTest, AScanDuringTheAutosavesCopyLosesNothingAndReadsNothingBack)
{
    const QStringList titles = numberedRows(20000);
    auto store = makeStore();
    load(*store);
    const DocumentPtr doc = addDocument(store->rawData(), u"Large"_s, titles);
    save(*store);
    for (int i = 0; i < titles.size(); ++i)
        setRowTitle(doc, i, u"changed %1"_s.arg(i));
    const qsizetype scans = delegate.count(u"end"_s);
    const QString docLoaded = u"did load [%1]"_s.arg(doc->ID());
    const qsizetype loads = delegate.lines.count(docLoaded);

    store->autosave();
    store->scanDocumentsFolder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.count(u"end"_s) > scans && !store->isSaving(); }, 30000));
    drain();
    EXPECT_FALSE(store->needToSave());
    EXPECT_EQ(fileTitles(*store, doc), rowTitles(doc));
    EXPECT_EQ(rowTitles(doc).value(9), u"changed 9"_s);
    EXPECT_EQ(delegate.lines.count(docLoaded), loads);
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
    // Two retries have found it held and armed the timer again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.count(u"start"_s) >= 3 && store->isScanTimerPending(); }, 5000));
    EXPECT_FALSE(delegate.lines.contains(u"end"_s));
    EXPECT_FALSE(store->rawData());
    lock.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.count(u"end"_s) == 1; }, 5000));
    EXPECT_TRUE(store->rawData());
}

TEST_F(StoreTest, IsLoadingFromTheStartOfAScanUntilItsResultIsTakenIn)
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

// ---- documents, folders and imports ---------------------------------------------------------------

namespace {

// A store with a loaded model; the ".lnd" text is a saved document's file with two rows.
class StoreFilesTest : public StoreTest
{
protected:
    std::unique_ptr<KSDocumentManager> store;
    QByteArray lndText;
    QString sourceID;

    void SetUp() override
    {
        store = makeStore();
        load(*store);
        const DocumentPtr source = addDocument(store->rawData(), u"Source"_s, {u"one"_s, u"two"_s});
        source->setEvernoteGUID(u"note-guid"_s);
        save(*store);
        lndText = TestFiles::contents(source->path());
        sourceID = source->ID();
        ASSERT_TRUE(store->deleteDocWithID(sourceID));
        drain();
        delegate.take();
    }

    static QString dropFolder() { return KSFileManager::documentsFolder(); }
    // Waits for every import handed over so far to land, be written and its source removed.
    void settleImports()
    {
        drain();  // imports land
        drain();  // their save pass and source removals
        drain();
    }
    static QStringList childTitles(const KSTreeItemPtr &node)
    {
        QStringList titles;
        for (const KSTreeItemPtr &child : node->childItems())
            titles << std::static_pointer_cast<KSTreeItemWithTitle>(child)->title();
        return titles;
    }
    DocumentPtr importedDocument()
    {
        const QStringList lines = delegate.lines.filter(u"imported "_s);
        return lines.isEmpty() ? nullptr : documentWithID(*store, lines.last().mid(9));
    }
};

}  // namespace

TEST_F(StoreFilesTest, NodesAreCreatedAtIndexPathsAndRelativePaths)
{
    const KSDocumentInfoPtr root = store->rawData();
    ASSERT_TRUE(store->createNewDocWithTitleAtPath(false, u"Doc"_s, {0}));
    const KSDocumentInfoPtr a = store->createNewDocWithTitleAtPath(true, u"A"_s, {1});
    ASSERT_TRUE(a);
    const KSDocumentInfoPtr b = store->createNewDocWithTitleWithIDAtPath(true, u"B"_s, u"group-b"_s, {1, 0});
    ASSERT_TRUE(b);
    EXPECT_EQ(b->ID(), u"group-b"_s);
    EXPECT_TRUE(b->isGroup() && b->modified());
    ASSERT_TRUE(store->createNewDocWithTitleAtPath(false, u"Z"_s, {0}));  // A is now third
    EXPECT_EQ(childTitles(root), (QStringList{u"Z"_s, u"Doc"_s, u"A"_s}));

    EXPECT_EQ(store->relPathToIndexPath(u"/A/B/doc.lnd"_s), (KSIndexPath{2, 0, 0}));
    EXPECT_EQ(store->relPathToIndexPath(u"/doc.lnd"_s), KSIndexPath{0});
    EXPECT_EQ(store->relPathToIndexPath(u"/A/C/doc.lnd"_s), std::nullopt);
    EXPECT_EQ(store->relPathToIndexPath(u"/Doc/x.lnd"_s), std::nullopt);  // a document is no folder
    EXPECT_EQ(store->parentGroupIDFromRelPath(u"/doc.lnd"_s), root->ID());
    EXPECT_EQ(store->parentGroupIDFromRelPath(u"/A/B/doc.lnd"_s), u"group-b"_s);

    const KSDocumentInfoPtr made = store->createNewDocAtRelPath(false, u"/A/B/New.lnd"_s);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->title(), u"New"_s);
    EXPECT_EQ(made->parent(), b);
    EXPECT_FALSE(store->createNewDocAtRelPath(true, u"/Missing/F"_s));
    EXPECT_FALSE(store->createNewDocAtPath(false, {}));
    EXPECT_FALSE(store->createNewDocAtPath(false, {7, 0}));
    EXPECT_EQ(b->childsCount(), 1);

    // Without a model nothing is made.
    auto empty = makeStore();
    EXPECT_FALSE(empty->createNewDocAtPath(false, {0}));
    EXPECT_FALSE(empty->deleteDocsWithIDs({}));
}

// Deleted documents go to the user's Trash named after their titles, written first when they were
// never saved; "Restore" puts a file into the drop folder, whose next load brings it back.
TEST_F(StoreFilesTest, DeletedDocumentsGoToTheTrashUnderTheirTitlesAndComeBackWhenRestored)
{
    const KSDocumentInfoPtr folder = store->createNewDocWithTitleAtPath(true, u"F"_s, {0});
    const DocumentPtr inside = addDocument(folder, u"Plan"_s, {u"x"_s});
    const DocumentPtr loose = addDocument(store->rawData(), u"Loose"_s, {u"y"_s});
    save(*store);
    const DocumentPtr fresh = addDocument(store->rawData(), u"Plan"_s, {u"made just now"_s});
    const QString insidePath = inside->path();
    ASSERT_TRUE(QFile::exists(insidePath) && QFile::exists(loose->path()));
    ASSERT_FALSE(QFile::exists(fresh->path()));
    delegate.take();

    EXPECT_TRUE(store->deleteDocsWithIDs({}));
    EXPECT_TRUE(delegate.lines.isEmpty());
    EXPECT_FALSE(store->deleteDocsWithIDs({folder->ID(), u"no-such-id"_s}));
    EXPECT_EQ(delegate.take(), QStringList{u"will delete [%1,no-such-id]"_s.arg(folder->ID())});
    EXPECT_EQ(childTitles(store->rawData()), (QStringList{u"Loose"_s, u"Plan"_s}));
    ASSERT_TRUE(store->deleteDocWithID(fresh->ID()));
    drain();
    EXPECT_FALSE(QFile::exists(insidePath));
    EXPECT_FALSE(QFile::exists(fresh->path()));
    EXPECT_TRUE(QFile::exists(loose->path()));

    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + u"/Trash"_s;
    ASSERT_TRUE(trash.startsWith(TestEnvironment::rootPath()));
    // "Source" is the document that the set-up deleted.
    EXPECT_EQ(QDir(trash + u"/files"_s).entryList(QDir::Files, QDir::Name),
              (QStringList{u"Plan 1.lnd"_s, u"Plan.lnd"_s, u"Source.lnd"_s}));
    const QByteArray info = TestFiles::contents(trash + u"/info/Plan 1.lnd.trashinfo"_s);
    EXPECT_TRUE(info.contains("\nPath=" + QUrl::toPercentEncoding(dropFolder() + u"/Plan 1.lnd"_s, "/") + '\n'))
        << info.constData();

    // Restored by a file manager: the drop folder takes the document in again.
    ASSERT_TRUE(QDir().rename(trash + u"/files/Plan 1.lnd"_s, dropFolder() + u"/Plan 1.lnd"_s));
    load(*store);
    settleImports();
    const auto restored = std::dynamic_pointer_cast<DMDocument>(store->rawData()->childItems().last());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->title(), u"Plan 1"_s);
    EXPECT_EQ(rowTitles(restored), QStringList{u"made just now"_s});
}

TEST_F(StoreFilesTest, ImportedTextGetsFreshIDsAndNoEvernoteLinkAndLandsAtTheIndex)
{
    const KSDocumentInfoPtr folder = store->createNewDocWithTitleAtPath(true, u"F"_s, {0});
    addDocument(folder, u"First"_s, {});
    addDocument(folder, u"Second"_s, {});
    ASSERT_TRUE(store->importDocumentText(u"Copy"_s, QString::fromUtf8(lndText),
                                                                    folder->ID(), 1));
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
    const KSDocumentInfoPtr folder = store->createNewDocWithTitleAtPath(true, u"F"_s, {0});
    store->createNewDocWithTitleAtPath(false, u"Doc"_s, {1});

    // Two imports under way at once, only the second deleting its source.
    ASSERT_TRUE(store->importDocAtURLToIndexPathDeleteSource(QUrl::fromLocalFile(kept), {0, 0}, false));
    ASSERT_TRUE(store->importDocAtURLToIndexPathDeleteSource(QUrl::fromLocalFile(moved), {1}, true));
    ASSERT_TRUE(store->importDocAtURLToIndexPathDeleteSource(QUrl::fromLocalFile(broken), {0}, true));
    EXPECT_TRUE(QFile::exists(moved));  // nothing goes before the import has landed
    settleImports();

    EXPECT_EQ(childTitles(folder), QStringList{u"Kept"_s});
    EXPECT_EQ(childTitles(store->rawData()), (QStringList{u"F"_s, u"Moved"_s, u"Doc"_s}));
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_FALSE(QFile::exists(moved));
    EXPECT_TRUE(QFile::exists(broken));  // never landed
    EXPECT_FALSE(store->needToSave());

    EXPECT_FALSE(store->importDocAtURLToIndexPathDeleteSource(QUrl(u"https://example.com/a.lnd"_s), {0}, true));
    EXPECT_FALSE(store->importDocAtURLToIndexPathDeleteSource(QUrl::fromLocalFile(outside.filePath(u"none"_s)), {0},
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
    TestFiles::write(drop.filePath(u"bad.lnd"_s), "\xff\xfe not UTF-8");
    ASSERT_TRUE(QFile::link(outside.filePath(u"target.lnd"_s), drop.filePath(u"link.lnd"_s)));
    ASSERT_TRUE(QFile::link(outside.filePath(u"linked"_s), drop.filePath(u"G"_s)));

    load(*store);
    settleImports();

    // New folder nodes go first, documents are appended; a folder holding nothing to import is
    // left alone.
    const KSDocumentInfoPtr root = store->rawData();
    EXPECT_EQ(childTitles(root), (QStringList{u"F"_s, u"Empty"_s, u"x"_s}));
    EXPECT_EQ(childTitles(root->childAtIndex(0)), QStringList{u"z"_s});
    EXPECT_EQ(root->childAtIndex(1)->childsCount(), 0);

    for (const QString &gone : {u"x.lnd"_s, u"F"_s, u"Empty"_s})
        EXPECT_FALSE(QFileInfo::exists(drop.filePath(gone))) << gone.toStdString();
    for (const QString &stays : {u"Inbox/y.lnd"_s, u"BackupData/w.lnd"_s, u"H/notes.txt"_s, u"bad.lnd"_s})
        EXPECT_TRUE(QFileInfo::exists(drop.filePath(stays))) << stays.toStdString();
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
    TestFiles::write(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\"><head>"
                           "<title>Trip</title></head><body><outline text=\"Pack\" _note=\"bags\">"
                           "<outline text=\"Shoes\" _status=\"checked\"/></outline><outline text=\"Go\"/>"
                           "</body></opml>");
    // The outline last changed when its file did (it once showed no date until it changed).
    const QDateTime written(QDate(2025, 6, 1), QTime(10, 30));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    }
    QString importedID;
    KSError importError(u"none yet"_s, 0, {});
    ASSERT_TRUE(store->importOPMLAtURLToIndexPath(QUrl::fromLocalFile(path), {0}, [&](const QString &id, const KSError &error) {
        importedID = id;
        importError = error;
    }));
    KSError refusal;
    EXPECT_FALSE(store->importOPMLAtURLToIndexPath(QUrl::fromLocalFile(path + u".missing"_s), {0}, {}, &refusal));
    EXPECT_EQ(refusal.code, KSOutsideFile::ErrorMissing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !importedID.isEmpty(); }, 5000));
    EXPECT_TRUE(importError.isNull());
    const DocumentPtr doc = documentWithID(*store, importedID);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->title(), u"Trip"_s);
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
    ASSERT_EQ(pack->childsCount(), 1);
    EXPECT_EQ(read->lastModificationTime(), written.toSecsSinceEpoch());
}

// ---- the sync services' side ----------------------------------------------------------------------

TEST_F(StoreFilesTest, ServicesReadWriteAndStampFilesThroughTheDataSource)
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
        store->loadDocumentOriginalNameBaseVersion(QUrl::fromLocalFile(copy), u".app.settings"_s, false)));
    const DocumentPtr read = std::dynamic_pointer_cast<DMDocument>(
        store->loadDocumentOriginalNameBaseVersion(QUrl::fromLocalFile(path), {}, false));
    ASSERT_TRUE(read);
    EXPECT_EQ(rowTitles(read), QStringList{u"a"_s});

    // A merged node is written where the service points it.
    setRowTitle(read, 0, u"merged"_s);
    const QString target = KSFileManager::tempItemPath();
    read->setPath(target);
    read->setModified(true);
    ASSERT_TRUE(store->saveDocumentWithBase(read, nullptr));
    const DocumentPtr written = std::dynamic_pointer_cast<DMDocument>(
        store->loadDocumentOriginalNameBaseVersion(QUrl::fromLocalFile(target), {}, false));
    ASSERT_TRUE(written);
    EXPECT_EQ(rowTitles(written), QStringList{u"merged"_s});
    EXPECT_FALSE(store->saveDocumentWithBase(nullptr, nullptr));

    // The folder tree too, through its "struct" file.
    const KSDocumentInfoPtr tree =
        store->loadDocumentOriginalNameBaseVersion(QUrl::fromLocalFile(KSDocInfoArch::structFilePath()), {}, false);
    ASSERT_TRUE(tree && tree->itemByID(doc->ID()));
    const QString structCopy = QDir(TestEnvironment::rootPath()).filePath(u"struct"_s);
    tree->setPath(structCopy);
    tree->setModified(true);
    ASSERT_TRUE(store->saveDocumentWithBase(tree, nullptr));
    const KSDocumentInfoPtr treeCopy =
        store->loadDocumentOriginalNameBaseVersion(QUrl::fromLocalFile(structCopy), {}, false);
    ASSERT_TRUE(treeCopy && treeCopy->itemByID(doc->ID()));
}

TEST_F(StoreFilesTest, ServicesLearnTheStoresFilesAndWhatTheyMayRemove)
{
    EXPECT_EQ(store->usedSandboxFiles(), (QStringList{u"struct"_s, u".app.settings"_s}));  // an empty model
    const KSDocumentInfoPtr folder = store->createNewDocWithTitleAtPath(true, u"F"_s, {0});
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

    // A file saved again while it was uploaded asks for another pass.
    const QString path = outer->path();
    EXPECT_EQ(store->fileSyncedService(path, u"AWS"_s), true);
    EXPECT_EQ(store->fileSyncedService(path + u"-gone"_s, u"iCloud"_s), true);
    EXPECT_FALSE(outer->modified());
    delegate.take();
    EXPECT_EQ(store->fileSyncedService(path, u"iCloud"_s), false);
    // Marked modified, and the cycle it asks for is held back by the save of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.count(u"saved"_s) > 0; }, 2000));
    EXPECT_FALSE(store->shouldSyncAfterSave());
    ASSERT_TRUE(store->incrementFileVersion(path, nullptr, false));
    EXPECT_EQ(store->fileSyncedService(path, u"iCloud"_s), true);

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

TEST_F(StoreFilesTest, EachBackupReplacesThePreviousOneAndALinkIsRemovedAsALink)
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

TEST_F(StoreFilesTest, AnotherDocumentsFolderIsReadAfterThePendingChangesWentToTheOldOne)
{
    const QString oldFolder = store->documentsFolder();
    const DocumentPtr pending = addDocument(store->rawData(), u"Pending"_s, {u"p"_s});
    const QString other = TestEnvironment::rootPath() + u"/Other"_s;
    store->setDocumentsFolder(other);  // not there: nothing changes
    store->setDocumentsFolder(store->settingsPath());  // a file
    ASSERT_TRUE(QDir().mkpath(other));
    delegate.take();
    store->setDocumentsFolder(other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.count(u"end"_s) > 0; }, 5000));

    EXPECT_EQ(store->documentsFolder(), other);
    EXPECT_EQ(store->rawData()->childsCount(), 0);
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
    TestFiles::write(QDir(store->documentsFolder()).filePath(u"a.lnd"_s), "taken");
    store->setFtValidationBlock([](const QString &path) { return path.endsWith(u".lnd"_s); });

    EXPECT_FALSE(store->importDocumentsToPath({outside.filePath(u"b.txt"_s)}, {}));
    EXPECT_TRUE(store->importDocumentsToPath({}, {}));
    EXPECT_FALSE(store->handleOpenURL(QUrl()));
    ASSERT_TRUE(store->handleOpenURL(QUrl::fromLocalFile(outside.filePath(u"a.lnd"_s))));
    const QString copy = QDir(store->documentsFolder()).filePath(u"a 1.lnd"_s);
    EXPECT_EQ(TestFiles::contents(copy), lndText);
    EXPECT_EQ(TestFiles::contents(QDir(store->documentsFolder()).filePath(u"a.lnd"_s)), "taken");
    EXPECT_TRUE(QFile::exists(outside.filePath(u"a.lnd"_s)));
    EXPECT_EQ(delegate.count(u"start"_s), 1);
}

