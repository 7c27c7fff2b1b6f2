#include "KSStoreSyncAdapter.h"

#include "KSDocInfoArch.h"
#include "KSDocumentManager.h"
#include "KSDocumentSaver.h"
#include "KSFilesTree.h"
#include "KSStoreFiles.h"
#include "foundation/system/KSLog.h"
#include "model/archive/KSArch.h"
#include "model/archive/KSBaseVersionsContainer.h"
#include "model/archive/KSDocumentInfoXML.h"
#include "model/document/KSDocumentFactory.h"
#include "model/files/KSFileLocker.h"
#include "model/files/KSFileManager.h"
#include "model/files/KSFileStamp.h"
#include "model/merge/KSTreeItemMerge.h"
#include "platform/KSRunLoop.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

using namespace Qt::Literals::StringLiterals;
using KSStoreFiles::kAppSettingsID;
using KSStoreFiles::kStructName;

// ---- sync manager --------------------------------------------------------------------------------

std::optional<bool> KSStoreSyncAdapter::shouldStartSyncing()
{
    KSDocumentSaver &saver = *m_store.m_saver;
    // A save for a cycle under way asks for the cycle again when it has ended (and takes a request
    // for everything then).
    if (saver.shouldSyncAfterSave())
        return true;
    // A cycle waits for one save, its later services not again; a document that no service takes
    // for its size is not written for it but at the saves' own pace, which the recovery journal
    // allows. After a pass that could not write, a save would only fail again before each service
    // of the cycle: the cycle syncs what is on disk, and the changes wait for the next save.
    const bool waits = saver.savesEverythingBeforeNextCycle()
        ? m_store.needToSave()
        : !saver.cycleReleased() && saver.needToSaveForSync();
    if (!waits || m_store.saveFailure()) {
        saver.dropSaveEverythingRequest();
        return true;
    }
    saver.requestSyncAfterSave();
    return false;
}

void KSStoreSyncAdapter::cycleClosed()
{
    m_store.m_saver->cycleClosed();
}

void KSStoreSyncAdapter::changesInDocumentFolder()
{
    if (KSRunLoop::isMainThread())
        m_store.scanDocumentsFolder();
}

bool KSStoreSyncAdapter::canMergeConflictVersionsForItem(const QString &fileName)
{
    return !fileName.isEmpty() && !fileName.endsWith(kAppSettingsID);
}

KSDocumentInfoPtr KSStoreSyncAdapter::loadDocumentFile(const QUrl &url, const QString &name,
                                                                         bool baseVersion)
{
    const QString path = url.toLocalFile();
    if (path.isEmpty())
        return {};
    if (name == kStructName || path.endsWith(kStructName))
        return KSFilesTree::loadStructFile(path, baseVersion);
    const KSFileInfoPtr fileInfo = KSFileManager::instance().fileInfoForPathValidated(path, {}, 0);
    const auto factory = m_store.documentFactory();
    if (!fileInfo || fileInfo->isFolder() || !factory)
        return {};
    const bool settings = name == kAppSettingsID || path.endsWith(kAppSettingsID);
    const KSDocumentInfoPtr node = settings ? factory->createAppSettings() : factory->createDocument();
    if (!node || !node->configureWithFileInfo(*fileInfo, factory.get()) || node->isGroup())
        return {};
    KSDocInfoArch arch;
    return arch.load(node, baseVersion, false).contains(node) ? node : nullptr;
}

std::optional<bool> KSStoreSyncAdapter::shouldRemoveFileService(const QString &path) const
{
    return path.isEmpty() || !(path.endsWith(kAppSettingsID) || path.endsWith(kStructName));
}

std::optional<bool> KSStoreSyncAdapter::fileSyncedService(const QString &path, const QString &serviceID)
{
    if (serviceID != u"iCloud"_s || path.isEmpty() || !QFileInfo::exists(path))
        return true;
    KSBaseVersionsContainer::instance().updateVersionFor(path);
    bool modified = false;
    itemVersionNumberIsModified(path, &modified);
    if (!modified)
        return true;
    KSLog::log(u"SYNC::File was modified after stat uploading, so save changes, update base version (to uploaded), "
               u"and then continue syncing: %1"_s.arg(QFileInfo(path).fileName()));
    // One save, at the saves' own pace (the document is written whole at most so often), writes
    // the uploaded version as the file's base; the service's next pass sends the changes. A save
    // and a cycle of their own here would come with every upload of a document being typed into.
    KSDocumentManager::performOnMainThread(m_store.m_self, [path](KSDocumentManager &store) {
        if (const KSDocumentInfoPtr node = store.docByPath(path))
            node->setModified(true);
    });
    return false;
}

// ---- sync data source ----------------------------------------------------------------------------

void KSStoreSyncAdapter::updateItemModificationDate(const QVariantMap &info)
{
    const QString path = info.value(u"path"_s).toString();
    const QDateTime date = info.value(u"date"_s).toDateTime();
    if (path.isEmpty() || !date.isValid())
        return;
    if (const KSDocumentInfoPtr node = m_store.docByPath(path)) {
        node->setModificationDate(date);
        KSLog::log(u"SYNC_EXT::Updated in loaded doc \"%1\" modification date"_s.arg(node->ID()));
    }
}

void KSStoreSyncAdapter::fileDateChanged(const QString &path, const KSFileStamp &before, const KSFileStamp &after)
{
    // Only the date changed: the next save need not read the file again for its base version, the
    // open document need not read it again, nor its next save take it for another writer's.
    KSArch::fileDateChanged(path, before, after);
    const KSFileStampChange change{before, after};
    KSDocumentManager::performOnMainThread(m_store.m_self, [path, change](KSDocumentManager &store) {
        if (const KSDocumentInfoPtr node = store.docByPath(path))
            keepInStepWithFile(*node, change);
    });
}

void KSStoreSyncAdapter::fileWrittenWithVersion(const QString &path, const KSFileStamp &stamp, qint64 version)
{
    // A copy this process wrote with the version in it as it was written: not read for it again.
    KSArch::noteFileVersion(path, stamp, version, false);
}

void KSStoreSyncAdapter::keepInStepWithFile(KSDocumentInfo &node, const KSFileStampChange &change)
{
    // The stamps are of one change of the file's version or date, under the service's lock: a
    // document that had taken in the file before it has taken in the file after it.
    if (node.fileStamp() == change.before)
        node.setFileStamp(change.after);
}

bool KSStoreSyncAdapter::saveDocumentWithBase(const KSDocumentInfoPtr &node, const KSDocumentInfoPtr &base)
{
    const QString path = node ? node->path() : QString();
    if (path.isEmpty())
        return false;
    if (path.endsWith(kStructName))
        return KSFilesTree::saveStructFile(node, base, path);
    return KSDocInfoArch().save(node, base, false).contains(node);
}

qint64 KSStoreSyncAdapter::itemVersionNumberIsModified(const QString &path, bool *isModified)
{
    if (const std::optional<qint64> sent = sentVersion(path)) {
        if (isModified)
            *isModified = false;
        return *sent;
    }
    return KSDocInfoArch().fileVersionNumber(path, isModified);
}

std::optional<qint64> KSStoreSyncAdapter::sentVersion(const QString &path)
{
    QMutexLocker locker(&m_sentMutex);
    const auto sent = m_sentFiles.constFind(path);
    if (sent == m_sentFiles.cend())
        return std::nullopt;
    if (KSFileStamp::ofPath(path) == sent->stamp)
        return sent->version;
    // Written again since: its own bytes tell.
    m_sentFiles.erase(sent);
    return std::nullopt;
}

void KSStoreSyncAdapter::fileSentAsVersion(const QString &path, qint64 version)
{
    // The file is not rewritten for the version it was sent as (a whole write of a document as
    // large as the outline, at every send): the store remembers it while the file stays as it is,
    // and the document's next save writes it. Held in memory only: after a restart the service
    // tells a file unchanged since it was sent by its date.
    if (const std::optional<KSFileStamp> stamp = KSFileStamp::ofPath(path)) {
        QMutexLocker locker(&m_sentMutex);
        m_sentFiles.insert(path, {*stamp, version});
    }
    const QVariantMap info{{u"path"_s, path}, {u"version"_s, version}};
    KSDocumentManager::performOnMainThread(m_store.m_self, [info](KSDocumentManager &store) {
        store.incrementVersionOfLoadedDoc(info);
    });
}

bool KSStoreSyncAdapter::incrementFileVersion(const QString &path, qint64 *version,
                                                                             bool update)
{
    qint64 next = version ? *version : -1;
    KSFileLocker &locker = KSFileLocker::instance();
    // Held across the rewrite, so that the two stamps are of that one change.
    if (!locker.tryLockFile(path))
        return false;
    const auto unlock = qScopeGuard([&] { locker.unlockFile(path); });
    const std::optional<KSFileStamp> before = update ? KSFileStamp::ofPath(path) : std::nullopt;
    if (!KSDocInfoArch().incrementVersionNumber(path, &next))
        return false;
    if (version)
        *version = next;
    if (update) {
        const QVariantMap info{{u"path"_s, path}, {u"version"_s, next}};
        const std::optional<KSFileStamp> after = KSFileStamp::ofPath(path);
        std::optional<KSFileStampChange> change;
        if (before && after)
            change = KSFileStampChange{*before, *after};
        KSDocumentManager::performOnMainThread(m_store.m_self, [info, change](KSDocumentManager &store) {
            store.m_sync->incrementVersionOfLoadedDoc(info, change);
        });
    }
    return true;
}

void KSStoreSyncAdapter::incrementVersionOfLoadedDoc(const QVariantMap &info,
                                                     const std::optional<KSFileStampChange> &change)
{
    const QString path = info.value(u"path"_s).toString();
    if (!KSRunLoop::isMainThread() || path.isEmpty() || !info.contains(u"version"_s))
        return;
    KSDocumentInfoPtr node;
    if (path.endsWith(kStructName))
        node = m_store.rawData();
    else if (path.endsWith(kAppSettingsID))
        node = m_store.appSettings();
    else
        node = m_store.docByPath(path);
    if (!node)
        return;
    const qint64 version = info.value(u"version"_s).toLongLong();
    const qint64 old = node->versionNumber();
    node->setVersionNumber(version >= 0 ? version : old + 1);
    if (change)
        keepInStepWithFile(*node, *change);
    KSLog::log(u"SYNC_EXT::Loaded doc %1 version incremented from: %2 to: %3"_s.arg(QFileInfo(path).fileName())
                   .arg(old)
                   .arg(node->versionNumber()));
}

bool KSStoreSyncAdapter::moveFileToTrash(const QString &path)
{
    return !path.isEmpty() && KSDocInfoArch::deleteFile(path);
}

QStringList KSStoreSyncAdapter::usedSandboxFiles() const
{
    const KSDocumentInfoPtr model = m_store.rawData();
    if (!KSRunLoop::isMainThread() || !model)
        return {};
    QStringList names{kStructName, kAppSettingsID};
    for (const KSDocumentInfoPtr &doc : model->allDocuments()) {
        const QString path = doc->path();
        if (doc != model && !doc->isGroup() && !path.isEmpty())
            names << QFileInfo(path).fileName();
    }
    return names;
}

bool KSStoreSyncAdapter::hasLocalData() const
{
    const KSDocumentInfoPtr model = m_store.rawData();
    return model && (model->totalChildCount() > 0 || model->versionNumber() >= 0);
}

bool KSStoreSyncAdapter::backupData()
{
    const KSDocumentInfoPtr model = m_store.rawData();
    if (!KSRunLoop::isMainThread() || !model)
        return false;
    const QString folder = QDir(KSFileManager::documentsFolder()).filePath(u"BackupData"_s);
    const QFileInfo info(folder);
    // A link is removed as a link; the folder with what is in it (links inside as links).
    if (info.isSymLink() || info.isFile())
        QFile::remove(folder);
    else if (info.isDir())
        QDir(folder).removeRecursively();
    if (!KSFileManager::createFolderAtPath(folder)) {
        KSLog::log(u"ERROR::Unable to create backup folder \"%1\""_s.arg(folder));
        return false;
    }
    // The file-processing thread writes the pass before it copies, so the backup holds it.
    m_store.saveModifiedDocs();
    m_store.docInfoArch()->mapDocFilesToFolder(model, folder);
    return true;
}

KSTreeItemPtr KSStoreSyncAdapter::docsTreeToSyncWithEvernote() const
{
    return KSRunLoop::isMainThread() ? m_store.data() : nullptr;
}

// ---- the save's conflict ------------------------------------------------------------------------

std::optional<bool> KSStoreSyncAdapter::resolveConflictBetweenLoadedAndSandbox(KSSerializationProtocol *object,
                                                                             const QString &path)
{
    const auto *xml = dynamic_cast<KSDocumentInfoXML *>(object);
    const KSDocumentInfoPtr saving = xml ? xml->node() : nullptr;
    if (!saving || path.isEmpty())
        return false;
    const QString name = QFileInfo(path).fileName();
    KSLog::log(u"FILES::Conflict detected during saving: %1"_s.arg(name));
    const QUrl url = QUrl::fromLocalFile(path);
    const KSDocumentInfoPtr version = loadDocumentFile(url, {}, false);
    if (!version)
        return true;
    const KSDocumentInfoPtr base = loadDocumentFile(url, {}, true);
    if (!base) {
        KSLog::log(u"WARNING::Unable to load base version, skip saving: %1"_s.arg(name));
        return false;
    }
    KSTreeItemMerge::mergeItemVersion(*saving, *version, base.get(), KSMergeOptionTakeVersion);
    saving->setVersionNumber(std::max(saving->versionNumber(), version->versionNumber()));
    KSLog::log(u"FILES::Resolved conflict during saving: %1"_s.arg(name));
    return true;
}
