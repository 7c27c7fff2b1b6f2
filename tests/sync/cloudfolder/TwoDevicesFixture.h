// Two computers that sync one cloud folder: each is a cloud service with its own cloud folder,
// documents folder, registry and settings. The test plays the sync client between them: it copies
// files from one cloud folder to the other with their times, and where both changed a file since
// it last carried it, it keeps one and writes the other beside it as a conflict copy, in the
// pattern of the client it plays.
#pragma once

#include "DeviceDataSource.h"
#include "DocumentFiles.h"
#include "SyncTestSupport.h"

#include "model/archive/KSAtomicFile.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/document/DMDocumentsFactory.h"
#include "model/files/KSFileManager.h"
#include "store/KSDocumentManager.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "sync/KSDataChoicePrompt.h"
#include "sync/KSSyncServiceDataSource.h"
#include "sync/KSSynchronizedItems.h"
#include "sync/cloudfolder/KSCloudFolderService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>

// The cloud service with its file layer open to the test. It watches no cloud file: a pass runs
// only when the test asks for one, never in the middle of the test's own writes into the folders
// (which, unlike a client's, are not one rename each) or after the test's pass has ended, while the
// test looks at the files. The presenters have tests of their own.
class CloudService : public KSCloudFolderService
{
public:
    using KSCloudFolderService::KSCloudFolderService;
    ~CloudService() override { stopPasses(); }

    using KSCloudFolderService::copyCloudFileToSandbox;
    using KSCloudFolderService::copyItemToCloud;
    using KSCloudFolderService::copyItemToSandbox;
    using KSCloudFolderService::mainItemIDFromDuplicateID;

    // Each runs once, right before a file is published into the cloud folder (after the service
    // last looked at the file there) or right after it (before the service looks at what is there):
    // another computer's write at that moment.
    std::function<void(const QString &cloudPath)> beforePublishing;
    std::function<void(const QString &cloudPath)> afterPublishing;

protected:
    void updateFilePresenters() override {}
    bool publish(const QString &staged, const QString &cloudPath, bool replaces) override
    {
        if (beforePublishing)
            std::exchange(beforePublishing, nullptr)(cloudPath);
        const bool published = KSCloudFolderService::publish(staged, cloudPath, replaces);
        if (afterPublishing)
            std::exchange(afterPublishing, nullptr)(cloudPath);
        return published;
    }
};

// The sync manager's side: the store never lets a service remove the folder structure or the
// settings.
class DeviceDelegate : public RecordingServiceDelegate
{
public:
    using RecordingServiceDelegate::RecordingServiceDelegate;
    std::optional<bool> fileWillBeRemovedService(const QString &path, const QString &) override
    {
        return !(path.endsWith(QStringLiteral("struct")) || path.endsWith(QStringLiteral(".app.settings")));
    }
};

class ScriptedPrompt : public KSDataChoicePrompt
{
public:
    std::atomic_int asked = 0;
    Choice answer = UseLocalData;
    Choice askWhatDataToUse() override
    {
        ++asked;
        return answer;
    }
};

struct Device
{
    // fresh: the device's folders start empty; else it takes up what a device of that name left.
    Device(const QString &name, KSDocumentManager *files, bool fresh = true)
        : root(prepared(TestEnvironment::rootPath() + u'/' + name, fresh))
        , defaults(root + QStringLiteral("/defaults.ini"))
        , source(files, root + QStringLiteral("/Documents"))
        , registry(root + QStringLiteral("/.synchronized"))
    {
        registry.load();
        QDir().mkpath(cloudRoot());
        QDir().mkpath(localFolder());
        defaults.setObject(cloudRoot(), KSCloudContainer::cloudFolderKey);
        defaults.synchronize();
        // Every file counts as fully written: the clock runs a minute behind.
        service = std::make_unique<CloudService>(withoutTimer(&defaults), [] {
            return QDateTime::currentDateTimeUtc().addSecs(-60);
        });
        service->setRegistry(&registry);
        service->setDataChoicePrompt(&prompt);
        service->setContainerIdentifier(QStringLiteral("Lintavo"));
        service->setDataSource(&source);
        service->setDelegate(&delegate);
        service->setPauseNotice([this](const QString &message) { notices << message; });
    }
    ~Device() { service.reset(); }

    static QString prepared(const QString &root, bool fresh)
    {
        if (fresh)
            QDir(root).removeRecursively();
        QDir().mkpath(root);
        return root;
    }

    QString cloudRoot() const { return root + QStringLiteral("/Cloud"); }
    QString cloudFolder() const { return cloudRoot() + QStringLiteral("/Lintavo/Documents"); }
    QString localFolder() const { return root + QStringLiteral("/Documents"); }
    QString cloudPath(const QString &name) const { return cloudFolder() + u'/' + name; }
    QString localPath(const QString &name) const { return localFolder() + u'/' + name; }
    QStringList registered() const
    {
        const auto items = registry.synchronizedItems(QStringLiteral("iCloud"));
        return items ? items->keys() : QStringList();
    }

    // One pass that the manager asks for, to its end; the journal of that pass.
    QStringList runPass()
    {
        journal.clear();
        service->sync(nullptr);
        const auto ended = [this] {
            const QStringList lines = journal.lines();
            return lines.contains(QStringLiteral("syncEnded iCloud")) || lines.contains(QStringLiteral("syncFailed iCloud"));
        };
        EXPECT_TRUE(settle(ended)) << journal.lines().join(u'\n').toStdString();
        // A pass that this one started (a data choice's fresh pass) has ended too.
        EXPECT_TRUE(settle([this] { return !service->isSyncing(); }));
        for (int round = 0; round < 4; ++round)
            settle({}, 0);
        return journal.lines();
    }

    QString root;
    KSUserDefaults defaults;
    DeviceDataSource source;
    KSSynchronizedItems registry;
    Journal journal;
    DeviceDelegate delegate{&journal};
    ScriptedPrompt prompt;
    QStringList notices;  // what the service told the user
    std::unique_ptr<CloudService> service;
};

class TwoDevicesTest : public ::testing::Test, public DocumentFiles
{
protected:
    // The conflict-copy names of the clients the test plays.
    enum class Client { Syncthing, Nextcloud, Dropbox };

    void SetUp() override
    {
        a = std::make_unique<Device>(QStringLiteral("A"), files.get());
        b = std::make_unique<Device>(QStringLiteral("B"), files.get());
    }
    void TearDown() override
    {
        KSAtomicFile::setFailingStepForTesting(std::nullopt);
        a.reset();
        b.reset();
    }

public:
    // A document file name that says what it stands for: the label padded to an ID's 36 characters.
    static QString id(const QString &label) { return label.leftJustified(36, u'-'); }

    // ---- documents -------------------------------------------------------------------------------
    qint64 version(const QString &path) const { return files->itemVersionNumberIsModified(path, nullptr); }
    bool isModified(const QString &path) const
    {
        bool modified = false;
        files->itemVersionNumberIsModified(path, &modified);
        return modified;
    }

    // Another computer's version of the file as it is now, a row added and its version raised,
    // made outside the folder: publishing it at the file's path takes one rename, as a client does.
    QString otherComputersVersion(const QString &path, const QString &row)
    {
        const QString scratch = QFileInfo(path).path() + QStringLiteral("/../other-") + QFileInfo(path).fileName();
        QFile::remove(scratch);
        EXPECT_TRUE(QFile::copy(path, scratch));
        writeOtherComputersVersion(scratch, row);
        return scratch;
    }
    static void publishAt(const QString &version, const QString &path)
    {
        ASSERT_EQ(::rename(QFile::encodeName(version).constData(), QFile::encodeName(path).constData()), 0);
    }
    // What another computer sends: a row added on its side and the version raised, written to
    // target (the file itself, or a conflict copy beside it).
    void writeOtherComputersVersion(const QString &path, const QString &row, const QString &target = {})
    {
        auto doc = load(path);
        ASSERT_TRUE(doc) << path.toStdString();
        addRow(doc, row);
        const QString written = target.isEmpty() ? path : target;
        doc->setPath(written);
        doc->setModified(true);
        ASSERT_TRUE(files->saveDocumentWithBase(doc, load(path, true)));
        ASSERT_TRUE(files->incrementFileVersion(written, nullptr, false));
    }
    static QString conflictCopyName(const QString &name, Client client, int n = 1)
    {
        const qsizetype dot = name.lastIndexOf(u'.');
        const QString stem = dot > 0 ? name.left(dot) : name;
        const QString extension = dot > 0 ? name.mid(dot) : QString();
        switch (client) {
        case Client::Syncthing:
            return stem + QStringLiteral(".sync-conflict-20260102-1015%1-ABCDEFG").arg(n, 2, 10, QChar(u'0')) + extension;
        case Client::Nextcloud:
            return stem + QStringLiteral(" (conflicted copy 2026-01-02 1015%1)").arg(n, 2, 10, QChar(u'0')) + extension;
        case Client::Dropbox:
            return stem + QStringLiteral(" (Anna%1's conflicted copy 2026-01-02)").arg(n) + extension;
        }
        return {};
    }

    // The file's bytes but for the root's "VersionNumber" and "Modified": a file that was sent and
    // its copy in the cloud folder differ in those alone (the copy carries the version it was sent
    // as, which the sent file is not rewritten for).
    static QByteArray withoutVersion(const QString &path)
    {
        QByteArray bytes;
        for (const QByteArray &line : TestFiles::contents(path).split('\n')) {
            if (!line.startsWith("\t<VersionNumber>") && !line.startsWith("\t<Modified>"))
                bytes += line + '\n';
        }
        return bytes;
    }

    // ---- the sync client ---------------------------------------------------------------------------
    static QByteArray digest(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
    }
    // Relative path -> digest of every file below the cloud root.
    static QHash<QString, QByteArray> tree(const QString &root)
    {
        QHash<QString, QByteArray> files;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.insert(QDir(root).relativeFilePath(path), digest(path));
        }
        return files;
    }
    static void carry(const QString &from, const QString &to)
    {
        QDir().mkpath(QFileInfo(to).path());
        QFile::remove(to);
        ASSERT_TRUE(QFile::copy(from, to));
        QFile(to).setPermissions(QFile(from).permissions());
        KSFileManager::instance().setModificationDate(QFileInfo(from).lastModified(), to);
    }
    // One round of the client between the two cloud folders.
    void syncClient(Client client = Client::Syncthing)
    {
        const QString ra = a->cloudRoot(), rb = b->cloudRoot();
        const auto ta = tree(ra), tb = tree(rb);
        QSet<QString> paths;
        for (const QHash<QString, QByteArray> &t : {ta, tb, m_carried})
            for (auto it = t.cbegin(); it != t.cend(); ++it)
                paths.insert(it.key());
        int conflicts = 0;
        for (const QString &path : std::as_const(paths)) {
            const QByteArray known = m_carried.value(path), da = ta.value(path), db = tb.value(path);
            const QString pa = ra + u'/' + path, pb = rb + u'/' + path;
            if (da == db) {
                // in step
            } else if (db == known) {
                da.isEmpty() ? void(QFile::remove(pb)) : carry(pa, pb);
            } else if (da == known) {
                db.isEmpty() ? void(QFile::remove(pa)) : carry(pb, pa);
            } else if (da.isEmpty() || db.isEmpty()) {
                // Changed on one side, deleted on the other: the change stays.
                da.isEmpty() ? carry(pb, pa) : carry(pa, pb);
            } else {
                // Both changed: A's stays, B's goes beside it on both sides.
                const QString copy = QFileInfo(path).path() + u'/' + conflictCopyName(QFileInfo(path).fileName(), client, ++conflicts);
                carry(pb, rb + u'/' + copy);
                carry(pb, ra + u'/' + copy);
                carry(pa, pb);
            }
        }
        m_carried = tree(ra);
        EXPECT_EQ(m_carried, tree(rb));
    }

    // ---- the folders at the end --------------------------------------------------------------------
    // The names of a folder with their contents' digests.
    static QHash<QString, QByteArray> contents(const QString &folder)
    {
        QHash<QString, QByteArray> found;
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            found.insert(name, digest(folder + u'/' + name));
        return found;
    }
    // Names that no settled folder should hold: conflict copies, numbered duplicates, temporary files.
    static QStringList strays(const QString &folder)
    {
        QStringList found;
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            if (!KSCloudContainer::conflictedItemName(name).isEmpty() || name.contains(u' ')
                || !KSAtomicFile::temporaryFileTarget(name).isEmpty())
                found << name;
        }
        return found;
    }

    std::unique_ptr<Device> a;
    std::unique_ptr<Device> b;

private:
    QHash<QString, QByteArray> m_carried;  // what the client last carried, by relative path
};
