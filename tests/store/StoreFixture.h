// The fixtures of the store's tests: a store on a documents folder of the test's own with a
// recorder of its news (StoreTest), and one with a loaded model and a saved document's
// file text at hand (StoreFilesTest), with the helpers that write, read and change documents as
// another writer would.
#pragma once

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

    // The process's workers do not start again once stopped (as a quit stops them): a test that
    // stops them is the last store test of its process, as ctest runs each test in its own.
    void SetUp() override
    {
        ASSERT_FALSE(KSWorkerThread::isStopping())
            << "an earlier test of this process stopped its workers: run each store test in a process of its own";
    }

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
            store.loadDocumentFile(QUrl::fromLocalFile(doc->path()), {}, false));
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
            store.loadDocumentFile(QUrl::fromLocalFile(path), {}, false));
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

// A store with a loaded model; the ".lnd" text is a saved document's file with two rows.
class StoreFilesTest : public StoreTest
{
protected:
    std::unique_ptr<KSDocumentManager> store;
    QByteArray lndText;
    QString sourceID;

    void SetUp() override
    {
        StoreTest::SetUp();
        if (HasFatalFailure())
            return;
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
