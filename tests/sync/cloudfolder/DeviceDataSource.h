// The store's file operations (the real store's) on a documents folder of a device's own, for the
// cloud service's tests and the child process of its crash test.
#pragma once

#include "model/archive/KSAtomicFile.h"
#include "store/KSDocumentManager.h"
#include "sync/KSSyncServiceDataSource.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>

class DeviceDataSource : public KSSyncServiceDataSource
{
public:
    DeviceDataSource(KSDocumentManager *files, QString folder)
        : m_files(files)
        , m_folder(std::move(folder))
    {
    }

    // The filter of the program's store, or one that also admits the client's numbered duplicates.
    bool permissive = false;
    std::atomic_int cleanLoads = 0;

    QString documentsFolder() override { return m_folder; }
    std::function<bool(const QString &)> ftValidationBlock() override
    {
        return [this](const QString &path) {
            const QString name = QFileInfo(path).fileName();
            if (!KSAtomicFile::temporaryFileTarget(name).isEmpty())
                return false;
            const bool store = (name.size() == 36 && !name.contains(u'.')) || name == QStringLiteral(".app.settings")
                || name == QStringLiteral("struct");
            return store || (permissive && !name.startsWith(u'.') && name.size() > 36 && name.size() < 42);
        };
    }
    bool canMergeConflictVersionsForItem(const QString &name) override
    {
        return m_files->canMergeConflictVersionsForItem(name);
    }
    KSDocumentInfoPtr loadDocumentFile(const QUrl &url, const QString &name, bool base) override
    {
        return m_files->loadDocumentFile(url, name, base);
    }
    bool saveDocumentWithBase(const KSDocumentInfoPtr &node, const KSDocumentInfoPtr &base) override
    {
        return m_files->saveDocumentWithBase(node, base);
    }
    qint64 itemVersionNumberIsModified(const QString &path, bool *isModified) override
    {
        if (onVersionRead)
            std::exchange(onVersionRead, nullptr)(path);
        return m_files->itemVersionNumberIsModified(path, isModified);
    }
    // Runs once, at the next version read of the pass (sync thread): a client's write meanwhile.
    std::function<void(const QString &path)> onVersionRead;
    bool incrementFileVersion(const QString &path, qint64 *version, bool) override
    {
        return m_files->incrementFileVersion(path, version, false);
    }
    // Set: the store forgets what it was told of each send at once, as a restart after it does.
    bool forgetsSends = false;
    void fileSentAsVersion(const QString &path, qint64 version) override
    {
        if (!forgetsSends)
            m_files->fileSentAsVersion(path, version);
    }
    bool moveFileToTrash(const QString &path) override { return m_files->moveFileToTrash(path); }
    void forceLoadCleanSandboxData() override { ++cleanLoads; }
    // The store holds data when the documents folder holds a file.
    bool hasLocalData() override { return !QDir(m_folder).entryList(QDir::Files | QDir::Hidden).isEmpty(); }
    // The backups that were asked for; failBackups makes them fail.
    std::atomic_int backups = 0;
    std::atomic_bool failBackups = false;
    bool backupData() override
    {
        if (failBackups)
            return false;
        ++backups;
        return true;
    }

private:
    KSDocumentManager *m_files;
    QString m_folder;
};

