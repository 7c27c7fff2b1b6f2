// The cloud-folder service on a cloud folder and a documents folder of its own, with the real store
// as its data source. Its file layer only writes down what it is asked ("to cloud <name>", "to
// local <name>", "delete in cloud <name>", "delete local <name>", and the other steps by name) and
// keeps a snapshot of the lists, so that the tests see which decisions a pass takes.
#pragma once

#include "SyncTestSupport.h"

#include "model/files/KSFileManager.h"
#include "store/KSDocumentManager.h"
#include "support/TestEnvironment.h"
#include "sync/KSSynchronizedItems.h"
#include "sync/cloudfolder/KSCloudFolderService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <chrono>

class RecordingCloudService : public KSCloudFolderService
{
public:
    RecordingCloudService(Journal *journal, Setup setup, KSCloudContainer::Clock clock)
        : KSCloudFolderService(setup, std::move(clock))
        , m_journal(journal)
    {
    }
    ~RecordingCloudService() override { stopPasses(); }

    // The lists of a pass as the service built them, and as they are once what is in step left.
    struct Lists
    {
        QStringList listed;   // names of the listed cloud files
        QStringList pending;  // names of the pending downloads
        Entries cloud;
        Entries local;
    };

    // Set by the test before a pass.
    QSet<QString> failingCopies;
    // Local deletions that the store refuses: the file layer then forgets the name in the registry.
    QSet<QString> refusedDeletions;

    Lists built() const
    {
        QMutexLocker locker(&m_snapshotMutex);
        return m_built;
    }
    Lists remaining() const
    {
        QMutexLocker locker(&m_snapshotMutex);
        return m_remaining;
    }

    using KSCloudFolderService::notifyAboutLoginStateChanges;

protected:
    void forceSync() override { m_journal->add(QStringLiteral("forceSync")); }
    bool copyItemToCloud(const QString &name, const QString &) override
    {
        m_journal->add(QStringLiteral("to cloud ") + name);
        return !failingCopies.contains(name);
    }
    bool copyItemToSandbox(const QString &name, const QString &) override
    {
        m_journal->add(QStringLiteral("to local ") + name);
        if (failingCopies.contains(name))
            return false;
        setSandboxContentChanged(true);
        return true;
    }
    bool deleteItemFromCloud(const QString &cloudPath) override
    {
        m_journal->add(QStringLiteral("delete in cloud ") + QFileInfo(cloudPath).fileName());
        return true;
    }
    void deleteItemFormSandbox(const QString &localPath) override
    {
        const QString name = QFileInfo(localPath).fileName();
        m_journal->add(QStringLiteral("delete local ") + name);
        if (refusedDeletions.contains(name))
            registry().deleteItemForService(name, serviceID());
    }
    void lockAndRemoveLockedFilesFromContents() override
    {
        QMutexLocker locker(&m_snapshotMutex);
        m_remaining = snapshot();
    }
    void unlockLockedFiles() override {}
    void updateFilePresenters() override { m_journal->add(QStringLiteral("updateFilePresenters")); }
    void mergeCloudDuplicates() override {}
    void mergeFiles() override { m_journal->add(QStringLiteral("mergeFiles")); }
    int needToChooseData() override
    {
        m_journal->add(QStringLiteral("lists built"));
        QMutexLocker locker(&m_snapshotMutex);
        m_built = snapshot();
        return NoChoiceNeeded;
    }
    void useLocalData(EndOfPass block) override { block(); }
    void useServerData(EndOfPass block) override { block(); }
    void askWhichDataToUse(EndOfPass block) override { block(); }

private:
    static QStringList names(const QList<QUrl> &urls)
    {
        QStringList names;
        for (const QUrl &url : urls)
            names << QFileInfo(url.toLocalFile()).fileName();
        return names;
    }
    Lists snapshot() { return {names(cloudItemsURLs()), names(downloadingFiles()), cloudIDs(), sandboxIDs()}; }

    Journal *m_journal;
    mutable QMutex m_snapshotMutex;
    Lists m_built;
    Lists m_remaining;
};

class CloudServiceTest : public ::testing::Test
{
protected:
    static constexpr auto kHour = std::chrono::hours(1);

    void SetUp() override
    {
        // The folders and the registry outlive a test: each starts from empty ones.
        QDir(cloudRoot()).removeRecursively();
        QDir().mkpath(cloudRoot());
        scratch.defaults.setObject(cloudRoot(), KSCloudContainer::cloudFolderKey);
        store = std::make_unique<KSDocumentManager>(KSDocumentManager::Timing{kHour, kHour, kHour});
        store->setFtValidationBlock(&isStoreFile);
        QDir(localFolder()).removeRecursively();
        QDir().mkpath(localFolder());
        for (const QString &list : {QStringLiteral("iCloud"), KSCloudFolderService::waitForUploadTag})
            registry().deleteAllItemsForService(list);
        service = makeService();
    }
    void TearDown() override
    {
        service.reset();
        store.reset();
    }

    std::unique_ptr<RecordingCloudService> makeService()
    {
        auto made = std::make_unique<RecordingCloudService>(&journal, withoutTimer(&scratch.defaults),
                                                            [this] { return now(); });
        made->setContainerIdentifier(QStringLiteral("Lintavo"));
        made->setDataSource(store.get());
        made->setDelegate(&delegate);
        made->setPauseNotice([this](const QString &message) { journal.add(QStringLiteral("paused: ") + message); });
        return made;
    }

    // The filter that the program gives the store: IDs, the settings and "struct".
    static bool isStoreFile(const QString &path)
    {
        const QString name = QFileInfo(path).fileName();
        return (name.size() == 36 && !name.contains(u'.')) || name == QStringLiteral(".app.settings")
            || name == QStringLiteral("struct");
    }
    // A document file name that says what it stands for: the label padded to an ID's 36 characters.
    static QString id(const QString &label) { return label.leftJustified(36, u'-'); }

    static QString cloudRoot() { return TestEnvironment::rootPath() + QStringLiteral("/Cloud"); }
    static QString cloudFolder() { return cloudRoot() + QStringLiteral("/Lintavo/Documents"); }
    QString localFolder() const { return store->documentsFolder(); }

    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(m_now); }
    void advanceClock(std::chrono::milliseconds by) { m_now += by.count(); }
    QDateTime ago(std::chrono::milliseconds age) const { return now().addMSecs(-age.count()); }

    // Writes a file modified at the given time (an hour before the clock's time by default).
    static QString write(const QString &folder, const QString &name, const QDateTime &modified)
    {
        const QString path = QDir(folder).filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write("<x/>");
        file.close();
        EXPECT_TRUE(KSFileManager::instance().setModificationDate(modified, path));
        return path;
    }
    QString putCloud(const QString &name, const QDateTime &modified = {})
    {
        QDir().mkpath(cloudFolder());
        return write(cloudFolder(), name, modified.isValid() ? modified : ago(kHour));
    }
    QString putLocal(const QString &name, const QDateTime &modified = {})
    {
        return write(localFolder(), name, modified.isValid() ? modified : ago(kHour));
    }

    static KSSynchronizedItems &registry() { return KSSynchronizedItems::instance(); }
    static QStringList listed(const QString &list)
    {
        const auto items = registry().synchronizedItems(list);
        QStringList names = items ? items->keys() : QStringList();
        names.sort();
        return names;
    }

    // Lets the sync thread and the main thread's queue run dry: a pass hops between them a few
    // times before it ends.
    static void drain()
    {
        for (int round = 0; round < 6; ++round)
            settle({}, 0);
    }
    // One pass that the manager asks for, to its end; the journal of that pass.
    QStringList runPass()
    {
        journal.clear();
        service->sync(nullptr);
        const auto ended = [this] {
            const QStringList lines = journal.lines();
            return lines.contains(QStringLiteral("syncEnded iCloud"))
                || lines.contains(QStringLiteral("syncFailed iCloud"));
        };
        EXPECT_TRUE(settle(ended)) << journal.lines().join(u'\n').toStdString();
        drain();
        return journal.lines();
    }
    // A pass that the timer starts: it reports nothing when it cannot run.
    void startTimerPass()
    {
        service->sync(&m_timerStandIn);
        drain();
    }
    QStringList runTimerPass()
    {
        journal.clear();
        startTimerPass();
        return journal.lines();
    }

    ScratchDefaults scratch;
    Journal journal;
    RecordingServiceDelegate delegate{&journal};
    std::unique_ptr<KSDocumentManager> store;
    std::unique_ptr<RecordingCloudService> service;

private:
    std::atomic<qint64> m_now = QDateTime::currentMSecsSinceEpoch();
    QObject m_timerStandIn;
};
