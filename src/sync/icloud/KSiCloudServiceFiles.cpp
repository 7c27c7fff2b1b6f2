// The cloud service's file operations, local file locks and file presenters.
#include "CloudFileAccess.h"
#include "KSiCloudService.h"

#include "sync/KSSyncServiceDataSource.h"
#include "sync/KSSyncServiceDelegate.h"
#include "sync/KSSynchronizedItems.h"

#include "foundation/system/KSLog.h"
#include "foundation/system/KSOutsideFile.h"
#include "model/archive/KSAtomicFile.h"
#include "model/archive/KSBaseVersionsContainer.h"
#include "model/files/KSFileManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The file name is the key under which the pass lists, the registry and the upload tracking know a
// file.
QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Whether anything is at the path, a dangling link included.
bool existsAt(const QString &path)
{
    struct stat buffer;
    // lstat does not follow links, so a dangling link still counts as taking up its name. A
    // failure of any kind reads as nothing there.
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &buffer) == 0;
}

}  // namespace

// Guards a cloud file against being overwritten or deleted on the strength of an outdated listing:
// compares its present date and size with those that the pass noted. Only a file that still
// matches may be touched.
bool KSiCloudService::cloudFileUnchanged(const QString &cloudPath) const
{
    const auto entry = m_cloudIDs.constFind(nameOf(cloudPath));
    // A file the listing does not hold as this path has nothing to be compared with.
    if (entry == m_cloudIDs.cend() || entry->path != cloudPath)
        return true;
    const auto now = m_container.currentVersionOfItem(QUrl::fromLocalFile(cloudPath));
    // Without a current version, the file counts as unchanged only if nothing is at the path and
    // the listing had no date for it either. A file listed with a date that has since vanished has
    // changed.
    if (!now)
        return !existsAt(cloudPath) && !entry->md.isValid();
    // A negative size in the entry means that none was noted, and then the date alone decides.
    // With a noted size of 500, a file with the same date but 620 bytes counts as changed.
    const bool same = now->modificationDate == entry->md && (entry->size < 0 || now->size == entry->size);
    if (!same)
        KSLog::log(u"SYNC::Cloud file changed during the pass, left for the next one: %1"_s.arg(nameOf(cloudPath)));
    return same;
}

// Brings the listed date and size up to the service's own write. Without this,
// cloudFileUnchanged() would take that write for a change by someone else and refuse further work
// on the file in this pass.
void KSiCloudService::noteOwnCloudWrite(const QString &cloudPath)
{
    const auto entry = m_cloudIDs.find(nameOf(cloudPath));
    if (entry == m_cloudIDs.end() || entry->path != cloudPath)
        return;
    if (const auto now = m_container.currentVersionOfItem(QUrl::fromLocalFile(cloudPath))) {
        entry->md = now->modificationDate;
        entry->size = now->size;
    }
}

bool KSiCloudService::writeCopy(const QString &source, const QString &target)
{
    // The cloud folder is filled by another program: only a regular file of a document's size is
    // taken, and a pipe put there never holds the sync thread.
    const KSOutsideFile::Contents in = KSOutsideFile::read(source);
    if (in.error) {
        KSLog::log(u"ERROR::Unable to read %1: %2"_s.arg(source, in.error.localizedDescription));
        return false;
    }
    KSAtomicFile file(target);
    if (file.write(in.data))
        return true;
    KSLog::log(u"ERROR::Unable to copy %1 to %2: %3"_s.arg(source, target, file.errorString()));
    return false;
}

// ---- file operations -------------------------------------------------------------------------------

void KSiCloudService::forceSync()
{
    const QString path = fullCloudPathFromRelative(u".force"_s);
    if (path.isEmpty())
        return;
    // The access is taken before the look at the file, so that the test and the toggle that
    // follows it both happen under it. The same order is kept wherever a cloud file is written or
    // deleted below.
    CloudFileAccess access(path, nullptr);
    if (existsAt(path))
        QFile::remove(path);
    else
        KSAtomicFile(path).write("Force");
}

bool KSiCloudService::copyItemToCloudWithIDAtPath(const QString &name, const QString &localPath)
{
    KSSyncServiceDataSource *source = dataSource();
    const QString cloudPath = fullCloudPathFromRelative(name);
    if (!source || name.isEmpty() || localPath.isEmpty() || cloudPath.isEmpty())
        return false;
    CloudFileAccess access(cloudPath, nullptr);
    // A file of that name that the client brought meanwhile is never replaced: the next listing
    // shows the name on both sides.
    if (!QFileInfo(localPath).isFile() || existsAt(cloudPath))
        return false;
    // The null version leaves the numbering to the data source, as there is no earlier cloud file
    // to count on from.
    if (!sendToCloud(localPath, cloudPath, nullptr)) {
        KSLog::log(u"SYNC::Unable to copy file to iCloud: %1"_s.arg(name));
        return false;
    }
    return true;
}

// Brings a new cloud file in and never replaces a local one: a name already taken, even by a
// dangling link, gives false.
bool KSiCloudService::copyToSandboxItemWithIDAtPath(const QString &name, const QString &cloudPath)
{
    const QString localPath = fullSandboxPathFromRelative(name);
    if (name.isEmpty() || cloudPath.isEmpty() || localPath.isEmpty())
        return false;
    // The documents folder may not exist yet, and the copy needs it.
    if (!KSFileManager::createFolderAtPath(QFileInfo(localPath).path()))
        return false;
    CloudFileAccess access(cloudPath, nullptr);
    if (!QFileInfo(cloudPath).isFile() || existsAt(localPath))
        return false;
    if (!writeCopy(cloudPath, localPath))
        return false;
    // Done after the copy, since writing the file gave it the present time. The loaded documents
    // are not told, as the file is new here.
    copyModificationDateFromTo(cloudPath, localPath, false);
    KSBaseVersionsContainer::instance().addVersion(localPath);
    setSandboxContentChanged(true);
    return true;
}

// Replaces an existing cloud file with the local one. The check against the listing runs under the
// access and right before the sending, so a file that changed since it was listed is left alone
// and the result is false.
bool KSiCloudService::copyFileAtSandboxURLToCloudURLWithVersion(const QUrl &localURL, const QUrl &cloudURL,
                                                                const qint64 *version)
{
    const QString localPath = localURL.toLocalFile();
    const QString cloudPath = cloudURL.toLocalFile();
    if (localPath.isEmpty() || cloudPath.isEmpty())
        return false;
    CloudFileAccess access(cloudPath, filePresenterByURL(cloudURL));
    return cloudFileUnchanged(cloudPath) && sendToCloud(localPath, cloudPath, version);
}

// The common path of new and changed files to the cloud. It does not look at what it replaces; its
// callers check that first, with the access to the cloud file held.
bool KSiCloudService::sendToCloud(const QString &localPath, const QString &cloudPath, const qint64 *version)
{
    KSSyncServiceDataSource *source = dataSource();
    if (!source)
        return false;
    KSBaseVersionsContainer::instance().addVersion(localPath);
    // The cloud file gets the raised version before the local file does: a pass cut short
    // between the steps leaves the local file marked modified, and the next pass sends it (or
    // merges the two, which then agree) instead of taking it for sent.
    if (!writeCopy(localPath, cloudPath))
        return false;
    // -1 stands for no given version. The same variable goes through both calls, cloud file first,
    // so whatever the first call leaves in it is what the second starts from.
    qint64 next = version ? *version : -1;
    if (!source->incrementVersionNumberToVersionUpdateLoadedDocVersion(cloudPath, &next, false)
        || !source->incrementVersionNumberToVersionUpdateLoadedDocVersion(localPath, &next, true))
        return false;
    // Only now is the cloud file in its final state: noted before the version step, the date and
    // size could already be out of date.
    noteOwnCloudWrite(cloudPath);
    // Also after the version step, which may write the local file and so move its date. Both sides
    // then carry the cloud file's date.
    copyModificationDateFromTo(cloudPath, localPath, true);
    startTrackingUploadedState(nameOf(localPath));
    return true;
}

// Replaces the local file with the cloud one, unlike copyToSandboxItemWithIDAtPath(), which
// refuses when the name is taken.
bool KSiCloudService::copyFileAtCloudURLToSandboxURL(const QUrl &cloudURL, const QUrl &localURL)
{
    const QString cloudPath = cloudURL.toLocalFile();
    const QString localPath = localURL.toLocalFile();
    // The local file is replaced in one step, never removed first: a failed copy leaves it as it
    // was.
    if (cloudPath.isEmpty() || localPath.isEmpty() || !writeCopy(cloudPath, localPath))
        return false;
    copyModificationDateFromTo(cloudPath, localPath, false);
    setSandboxContentChanged(true);
    return true;
}

bool KSiCloudService::deleteItemFromCloud(const QString &cloudPath)
{
    // A file already gone is a success, since the caller asks only that it be absent afterwards.
    if (!existsAt(cloudPath))
        return true;
    CloudFileAccess access(cloudPath, filePresenterByURL(QUrl::fromLocalFile(cloudPath)));
    // A file changed since the listing stays, and false tells the caller that it is still there.
    if (!cloudFileUnchanged(cloudPath) || !QFile::remove(cloudPath))
        return false;
    const QString name = nameOf(cloudPath);
    // No upload can be confirmed for a file that is gone, so the wait for it ends here.
    stopTrackingUploadedState(name);
    KSLog::log(u"SYNC::File was removed from iCloud: %1"_s.arg(name));
    return true;
}

void KSiCloudService::deleteItemFormSandbox(const QString &localPath)
{
    if (!existsAt(localPath))
        return;
    const QString name = nameOf(localPath);
    KSSyncServiceDelegate *delegate = this->delegate();
    // No answer from the delegate counts as consent. After a refusal the name leaves the registry
    // list; being then on the local side only and not listed, the file counts as new and is sent
    // to the cloud again instead of being deleted in each pass.
    if (delegate && !delegate->fileWillBeRemovedService(localPath, serviceID()).value_or(true)) {
        registry().deleteItemForService(name, serviceID());
        KSLog::log(u"SYNC::File removal from sandbox was vetoed: %1"_s.arg(name));
        return;
    }
    // Changes not sent yet would be lost with the file: it goes back to the cloud instead.
    bool modified = false;
    // The flag starts as false because the call returns early, without setting it, when there is
    // no data source or no regular file.
    itemVersionNumberIsModified(QUrl::fromLocalFile(localPath), &modified);
    if (modified) {
        registry().deleteItemForService(name, serviceID());
        KSLog::log(u"SYNC::File with changes not yet sent kept, deleted in iCloud: %1"_s.arg(name));
        return;
    }
    if (!QFile::remove(localPath))
        return;
    setSandboxContentChanged(true);
    // The notes kept about the file go only after it has really been removed; a failed removal
    // returns above and leaves them in place.
    stopTrackingUploadedState(name);
    KSBaseVersionsContainer::instance().removeVersionFor(localPath);
    KSLog::log(u"SYNC::File was removed from sandbox: %1"_s.arg(name));
}

void KSiCloudService::deleteAllCloudItems()
{
    // Each file goes through the checks of deleteItemFromCloud(), so one that changed since the
    // listing survives.
    for (const QUrl &url : cloudItemsURLs())
        deleteItemFromCloud(url.toLocalFile());
    KSLog::log(u"SYNC::Deleted all files in the iCloud"_s);
}

void KSiCloudService::deleteAllSandboxItems()
{
    KSSyncServiceDataSource *source = dataSource();
    const QString documents = source ? source->documentsFolder() : QString();
    if (documents.isEmpty())
        return;
    // The depth of 1 and the filter limit this to files directly in the documents folder that the
    // service would sync. The result may be null, which the loop treats as an empty folder.
    const KSFileInfoPtr folder =
        KSFileManager::instance().fileInfoForPathWithValidationBlockRecursive(documents, fileFilter(), 1);
    KSFileLocker &locker = KSFileLocker::instance();
    for (const KSFileInfoPtr &child : folder ? folder->childItems() : QList<KSFileInfoPtr>()) {
        const QString path = child->path();
        // Subfolders stay, and so does an entry without a valid date.
        if (path.isEmpty() || !child->modificationDate().isValid() || child->isFolder())
            continue;
        // A file that the store is writing stays; the fresh pass then finds it new and sends it.
        if (!locker.tryLockFile(path))
            continue;
        if (QFile::remove(path)) {
            setSandboxContentChanged(true);
            KSBaseVersionsContainer::instance().removeVersionFor(path);
        }
        // Released whether or not the removal worked, or the file would stay locked for the store.
        locker.unlockFile(path);
    }
    KSLog::log(u"SYNC::Deleted all files in the Sandbox"_s);
}

void KSiCloudService::copyModificationDateFromTo(const QString &source, const QString &target,
                                                 bool updateLoadedDocs)
{
    if (source.isEmpty() || target.isEmpty())
        return;
    // The date is read from the file itself and not from the pass's list, which may be older.
    // Without a valid date the target keeps its own.
    const auto version = m_container.currentVersionOfItem(QUrl::fromLocalFile(source));
    if (!version || !version->modificationDate.isValid())
        return;
    const QDateTime date = version->modificationDate;
    // If the date cannot be set, the loaded documents are not told either, so they never hear of a
    // date that the file does not have.
    if (!KSFileManager::instance().setModificationDateToItem(date, target))
        return;
    KSLog::log(u"SYNC_EXT::Updated modification date of sandbox file: %1"_s.arg(nameOf(target)));
    if (!updateLoadedDocs)
        return;
    // Delivered on the main thread while the service exists; the data source is looked up then.
    const QVariantMap info{{u"path"_s, target}, {u"date"_s, date}};
    QMetaObject::invokeMethod(
        &m_ownRequests,
        [this, info] {
            if (KSSyncServiceDataSource *source = dataSource())
                source->updateItemModificationDate(info);
        },
        Qt::QueuedConnection);
}

// Returns -1 and leaves the flag untouched when there is nothing to ask about, so callers have to
// set the flag beforehand.
qint64 KSiCloudService::itemVersionNumberIsModified(const QUrl &url, bool *isModified)
{
    const QString path = url.toLocalFile();
    KSSyncServiceDataSource *source = dataSource();
    if (path.isEmpty() || !source || !QFileInfo(path).isFile())
        return -1;
    return source->itemVersionNumberIsModified(path, isModified);
}

// ---- local file locks ------------------------------------------------------------------------------

void KSiCloudService::lockAndRemoveLockedFilesFromContents()
{
    QSet<QString> names;
    // Names from both sides are locked, including those with no local file yet: a new cloud file
    // is about to be written under that name.
    for (const Entries *list : {&m_cloudIDs, &m_sandboxIDs})
        names.unite(QSet<QString>(list->keyBegin(), list->keyEnd()));
    const QSet<QString> cantLock =
        m_fileLocks.lock(names, [this](const QString &name) { return fullSandboxPathFromRelative(name); });
    // A name that could not be locked leaves both lists. Taken from one only, it would look like a
    // file missing on the other side, and the pass would copy or delete it.
    for (const QString &name : cantLock) {
        m_cloudIDs.remove(name);
        m_sandboxIDs.remove(name);
    }
}

void KSiCloudService::unlockLockedFiles()
{
    m_fileLocks.unlockAll();
}

// ---- file presenters -------------------------------------------------------------------------------

FilePresenterPtr KSiCloudService::filePresenterByURL(const QUrl &url) const
{
    const QString path = url.toLocalFile();
    if (path.isEmpty())
        return {};
    for (const FilePresenterPtr &presenter : m_filePresenters) {
        if (presenter->presentedItemURL().toLocalFile() == path)
            return presenter;
    }
    return {};
}

// Matches the presenters to the listed files in two steps: the first drops those whose file is
// gone and crosses off the files already watched, the second creates presenters for what is left
// in the list.
void KSiCloudService::updateFilePresenters()
{
    QList<QUrl> wanted = cloudItemsURLs();
    for (auto it = m_filePresenters.begin(); it != m_filePresenters.end();) {
        const QString path = (*it)->presentedItemURL().toLocalFile();
        if (path.isEmpty() || !existsAt(path)) {
            (*it)->setDelegate(nullptr);
            // The delegate is cleared before this, so a presenter that outlives its removal can no
            // longer call the service.
            m_presenterRegistry->removeFilePresenter(*it);
            // erase() gives the next position, which is why the loop header does not advance the
            // iterator.
            it = m_filePresenters.erase(it);
            continue;
        }
        const auto same = std::find_if(wanted.begin(), wanted.end(),
                                       [&path](const QUrl &url) { return url.toLocalFile() == path; });
        // Already watched: the presenter is kept, and the file needs no second one, which would
        // report each change twice.
        if (same != wanted.end())
            wanted.erase(same);
        ++it;
    }
    for (const QUrl &url : std::as_const(wanted)) {
        if (!isFileInRoot(url))
            continue;
        auto presenter = std::make_shared<FilePresenter>(url);
        // Set before the presenter is registered, so that the first change reported already
        // reaches the service.
        presenter->setDelegate(this);
        m_presenterRegistry->addFilePresenter(presenter);
        m_filePresenters << presenter;
    }
}
