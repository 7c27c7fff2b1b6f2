// The cloud folder service beside a person typing into an open document: its passes run over the
// store itself (the program's data source, with the sync manager passing the store's answers on),
// on a local cloud folder. A pass sends what the store's last save wrote, once, without writing the
// local file again, and a pass that finds nothing new writes nothing and asks the store for no save.
#include "DocumentFiles.h"
#include "SyncTestSupport.h"

#include "model/archive/KSArch.h"
#include "model/document/DMDocument.h"
#include "model/files/KSFileStamp.h"
#include "model/threads/KSFileProcessingThread.h"
#include "store/KSDocumentManager.h"
#include "support/TestEnvironment.h"
#include "sync/KSSyncManager.h"
#include "sync/KSSyncManagerDelegate.h"
#include "sync/KSSynchronizedItems.h"
#include "sync/cloudfolder/KSCloudFolderService.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

// The service as the program runs it, counting what it publishes into the cloud folder.
class CountingService : public KSCloudFolderService
{
public:
    using KSCloudFolderService::KSCloudFolderService;
    ~CountingService() override { stopPasses(); }

    QStringList published() const
    {
        QMutexLocker locker(&m_mutex);
        return m_published;
    }

protected:
    void updateFilePresenters() override {}  // the test's own writes are not the client's
    bool publish(const QString &staged, const QString &cloudPath, bool replaces) override
    {
        {
            QMutexLocker locker(&m_mutex);
            m_published << QFileInfo(cloudPath).fileName();
        }
        return KSCloudFolderService::publish(staged, cloudPath, replaces);
    }

private:
    mutable QMutex m_mutex;
    QStringList m_published;
};

// Every file of the folders and its stamp; not the marker that each pass toggles to wake the sync
// client (five bytes, made or removed).
QMap<QString, std::optional<KSFileStamp>> stamps(const QStringList &folders)
{
    QMap<QString, std::optional<KSFileStamp>> found;
    for (const QString &folder : folders) {
        QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (files.fileName() != u".force"_s)
                found.insert(path, KSFileStamp::ofPath(path));
        }
    }
    return found;
}

bool drainFileThread()
{
    bool done = false;
    KSFileProcessingThread::instance().performBlock(
        [&done] { QMetaObject::invokeMethod(qApp, [&done] { done = true; }, Qt::QueuedConnection); });
    return QTest::qWaitFor([&done] { return done; }, 30000);
}

class CloudFolderTypingTest : public ::testing::Test, public DocumentFiles
{
protected:
    void SetUp() override
    {
        QDir(root()).removeRecursively();
        QDir().mkpath(cloudRoot());
        QDir(files->documentsFolder()).removeRecursively();
        QDir().mkpath(files->documentsFolder());
        registry.load();
        // The program's filter of the store's files: IDs, the settings and "struct".
        files->setFtValidationBlock([](const QString &path) {
            const QString name = QFileInfo(path).fileName();
            return (name.size() == 36 && !name.contains(u'.')) || name == u".app.settings"_s || name == u"struct"_s;
        });
        defaults.setObject(cloudRoot(), KSCloudContainer::cloudFolderKey);
        // Every file counts as fully written: the service's clock runs a minute behind.
        service = std::make_unique<CountingService>(withoutTimer(&defaults),
                                                    [] { return QDateTime::currentDateTimeUtc().addSecs(-60); });
        service->setRegistry(&registry);
        service->setContainerIdentifier(u"Lintavo"_s);
        service->setDataSource(files.get());
        service->setDelegate(&KSSyncManager::instance());

        bool loaded = false;
        QObject::connect(files.get(), &KSDocumentManager::reloadingEnded, files.get(), [&loaded] { loaded = true; });
        files->scanDocumentsFolder();
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 10000));
        doc = std::dynamic_pointer_cast<DMDocument>(factory->createDocument());
        doc->setTitle(u"Typed into"_s);
        for (const QString &title : {u"one"_s, u"two"_s, u"three"_s})
            addRow(doc, title);
        doc->setModified(true);
        files->rawData()->addChild(doc);
        files->rawData()->setModified(true);
        save();
    }
    void TearDown() override { service.reset(); }

    static QString root() { return TestEnvironment::rootPath() + u"/Typing"_s; }
    static QString cloudRoot() { return root() + u"/Cloud"_s; }
    QString cloudPath() const { return cloudRoot() + u"/Lintavo/Documents/"_s + doc->ID(); }

    // As the autosave writes the typing.
    void save()
    {
        files->saveModifiedDocs();
        ASSERT_TRUE(drainFileThread());
    }
    void type(const QString &title)
    {
        std::static_pointer_cast<KSTreeItemWithTitle>(doc->context()->childAtIndex(0))->setTitle(title);
    }
    // One pass that the manager asks for, to its end, and what the store did on its account.
    void pass()
    {
        const int ends = cycles.ends;
        service->sync(nullptr);
        ASSERT_TRUE(settle([&] { return cycles.ends > ends && !service->isSyncing(); }, 30000));
        ASSERT_TRUE(drainFileThread());
        settle({}, 100);
    }
    qint64 wholeSaves() const { return files->writeStatistics().documents; }

    CycleEnds cycles;
    ScratchDefaults scratch;
    KSUserDefaults &defaults = scratch.defaults;
    KSSynchronizedItems registry{root() + u"/.synchronized"_s};
    std::shared_ptr<DMDocument> doc;
    std::unique_ptr<CountingService> service;
};

}  // namespace

TEST_F(CloudFolderTypingTest, APassSendsTheSavedTypingOnceAndAPassWithNothingNewWritesNothing)
{
    // The first pass takes the new cloud folder for a new account and starts another, which brings
    // the document there.
    pass();
    ASSERT_TRUE(settle([this] { return QFileInfo::exists(cloudPath()) && !service->isSyncing(); }, 30000));
    ASSERT_TRUE(drainFileThread());
    settle({}, 100);
    ASSERT_EQ(rowsAt(cloudPath()), (QStringList{u"one"_s, u"two"_s, u"three"_s}));
    EXPECT_EQ(service->published().count(doc->ID()), 1);

    // The documents, the cloud folder and the registry of what was in step.
    const QStringList folders{files->documentsFolder(), root()};
    // The pass that confirms the upload notes that in the registry and asks for no save; the passes
    // after it find nothing new and write nothing at all.
    const auto noSaveAsked = [&](qint64 saves) {
        EXPECT_EQ(wholeSaves(), saves);
        EXPECT_FALSE(files->needToSave());
        EXPECT_FALSE(files->shouldSyncAfterSave());
    };
    const qint64 savesBefore = wholeSaves();
    pass();
    noSaveAsked(savesBefore);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto before = stamps(folders);
        const qsizetype published = service->published().size();
        pass();
        EXPECT_EQ(stamps(folders), before);
        EXPECT_EQ(service->published().size(), published);
        noSaveAsked(savesBefore);
    }

    // Typing, written by the store's save: the next pass sends it once. The local file is not
    // written again for the version its copy carries, only dated as its copy; the open document
    // stays in step with it, so that the next save writes over it without reading it back,
    // neither its rows nor its base version.
    type(u"typed"_s);
    save();
    const qint64 saves = wholeSaves();
    const qint64 version = doc->versionNumber();
    const auto inode = [this] { return KSFileStamp::ofPath(doc->path()).value_or(KSFileStamp()).inode; };
    const auto savedFile = inode();
    pass();
    EXPECT_EQ(service->published().count(doc->ID()), 2);
    EXPECT_EQ(rowsAt(cloudPath()).value(0), u"typed"_s);
    EXPECT_EQ(wholeSaves(), saves);
    EXPECT_EQ(inode(), savedFile);
    EXPECT_EQ(doc->versionNumber(), version + 1);
    EXPECT_FALSE(files->needToSave());
    EXPECT_EQ(doc->fileStamp(), KSFileStamp::ofPath(doc->path()));
    EXPECT_TRUE(KSArch::copiesBaseVersionOf(doc->path()));

    // Typing while the upload is unconfirmed: the pass that confirms it starts neither a save nor
    // a cycle; it leaves the document for the next save, which takes the sent version as the
    // file's base. The pass after it sends the typing once.
    type(u"typed again"_s);
    save();
    const qint64 beforeConfirm = wholeSaves();
    const int endsBefore = cycles.ends;
    pass();
    EXPECT_EQ(wholeSaves(), beforeConfirm);
    EXPECT_EQ(cycles.ends, endsBefore + 1);
    EXPECT_TRUE(files->needToSave());
    save();
    EXPECT_EQ(wholeSaves(), beforeConfirm + 1);
    pass();
    EXPECT_EQ(service->published().count(doc->ID()), 3);
    EXPECT_EQ(rowsAt(cloudPath()).value(0), u"typed again"_s);
    EXPECT_FALSE(files->needToSave());
    pass();  // confirms the upload
    const auto settled = stamps(folders);
    pass();
    EXPECT_EQ(stamps(folders), settled);
    EXPECT_EQ(service->published().count(doc->ID()), 3);
}
