// The cloud service's file operations, local file locks and file presenters.
#include "CloudFileAccess.h"
#include "KSCloudFolderService.h"

#include "sync/KSSyncServiceDataSource.h"
#include "sync/KSSyncServiceDelegate.h"
#include "sync/KSSynchronizedItems.h"

#include "foundation/system/KSLog.h"
#include "model/archive/KSAtomicFile.h"
#include "model/archive/KSBaseVersionsContainer.h"
#include "model/files/KSFileManager.h"
#include "model/files/KSFileStamp.h"

#include "sync/KSSyncLimits.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kBlock = 64 * 1024;

QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Whether anything is at the path, a dangling link included.
bool existsAt(const QString &path)
{
    struct stat buffer;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &buffer) == 0;
}

QDateTime modificationDate(const struct stat &status)
{
    // Milliseconds, as the listings read them.
    return QDateTime::fromMSecsSinceEpoch(qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000);
}

// What a file holds as read through one descriptor: its size and date when it was opened, and the
// digest of its bytes.
struct Contents
{
    qint64 size = -1;
    QDateTime modified;
    QByteArray digest;
    std::optional<KSFileStamp> stamp;  // of the file read, when it was opened; not compared

    bool operator==(const Contents &other) const
    {
        return size == other.size && modified == other.modified && digest == other.digest;
    }
};

// Reads the regular file at path in blocks, each block also handed to sink when one is given;
// nothing when it cannot be read to its end, is larger than limit, or changed while it was read.
std::optional<Contents> readContents(const QString &path, qint64 limit,
                                     const std::function<bool(QByteArrayView block)> &sink = {})
{
    QFile file(path);
    struct stat before;
    if (!file.open(QIODevice::ReadOnly) || ::fstat(file.handle(), &before) != 0 || !S_ISREG(before.st_mode))
        return std::nullopt;
    if (before.st_size > limit) {
        KSSyncLimits::logLeftOut(nameOf(path));
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray block(kBlock, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 read = file.read(block.data(), block.size());
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        total += read;
        if (total > limit)
            return std::nullopt;
        const QByteArrayView view(block.constData(), read);
        hash.addData(view);
        if (sink && !sink(view))
            return std::nullopt;
    }
    struct stat after;
    if (::fstat(file.handle(), &after) != 0 || after.st_size != total || after.st_mtim.tv_sec != before.st_mtim.tv_sec
        || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec)
        return std::nullopt;
    return Contents{total, modificationDate(before), hash.result(), KSFileStamp::ofDescriptor(file.handle())};
}

// Makes the rename that published a file durable.
void syncFolderOf(const QString &path)
{
    const int folder = ::open(QFile::encodeName(QFileInfo(path).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

// rename(2) that never replaces a file: false (errno EEXIST) when one is at the target.
bool renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL)
        return false;
    // A file system without the flag: a link fails the same way when the target exists.
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

// A staged file that goes with its owner unless it was published (or kept).
struct Staged
{
    QString path;

    ~Staged()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

QString randomTag()
{
    static const char letters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QString tag;
    for (int i = 0; i < 7; ++i)
        tag += QLatin1Char(letters[QRandomGenerator::global()->bounded(36)]);
    return tag;
}

}  // namespace

bool KSCloudFolderService::holdSameBytes(const QString &one, const QString &other)
{
    const qint64 limit = KSSyncLimits::maxDocumentBytes();
    const std::optional<Contents> first = readContents(one, limit);
    const std::optional<Contents> second = first ? readContents(other, limit) : std::nullopt;
    return second && first->size == second->size && first->digest == second->digest;
}

bool KSCloudFolderService::cloudFileUnchanged(const QString &cloudPath) const
{
    const auto entry = m_cloudIDs.constFind(nameOf(cloudPath));
    // A file the listing does not hold as this path has nothing to be compared with.
    if (entry == m_cloudIDs.cend() || entry->path != cloudPath)
        return true;
    const auto now = m_container.currentVersionOfItem(QUrl::fromLocalFile(cloudPath));
    if (!now)
        return !existsAt(cloudPath) && !entry->md.isValid();
    const bool same = now->modificationDate == entry->md && (entry->size < 0 || now->size == entry->size);
    if (!same)
        KSLog::log(u"SYNC::Cloud file changed during the pass, left for the next one: %1"_s.arg(nameOf(cloudPath)));
    return same;
}

void KSCloudFolderService::noteOwnCloudWrite(const QString &cloudPath, const QDateTime &date, qint64 size)
{
    const auto entry = m_cloudIDs.find(nameOf(cloudPath));
    if (entry == m_cloudIDs.end() || entry->path != cloudPath)
        return;
    entry->md = date;
    entry->size = size;
}

bool KSCloudFolderService::writeCopy(const QString &source, const QString &target)
{
    // In blocks, dated with the date the source had when it was read: a newer version that
    // replaces the source meanwhile never lends the copy its date.
    // The cloud folder is filled by other programs: a pipe or device put there never holds the
    // sync thread.
    if (!QFileInfo(source).isFile()) {
        KSLog::log(u"ERROR::Unable to copy %1: not a regular file"_s.arg(nameOf(source)));
        return false;
    }
    KSAtomicFile file(target);
    if (!file.open())
        return false;
    const auto read = readContents(source, KSSyncLimits::maxDocumentBytes(),
                                   [&file](QByteArrayView block) { return file.append(block); });
    if (!read) {
        KSLog::log(u"ERROR::Unable to copy %1 to %2: %3"_s.arg(nameOf(source), target,
                                                               file.errorString().isEmpty() ? u"not read"_s
                                                                                             : file.errorString()));
        return false;
    }
    file.setModificationDate(read->modified);
    if (file.commit())
        return true;
    KSLog::log(u"ERROR::Unable to copy %1 to %2: %3"_s.arg(nameOf(source), target, file.errorString()));
    return false;
}

std::optional<QDateTime> KSCloudFolderService::publishToCloud(const CloudWrite &write, qint64 *version)
{
    KSSyncServiceDataSource *source = dataSource();
    const QString &cloudPath = write.cloudPath;
    const QString name = nameOf(cloudPath);
    if (!source || cloudPath.isEmpty())
        return std::nullopt;

    // 1. The whole new file beside its target, under the name of a write in progress, and
    // 2. its version raised there, so that one rename publishes the finished file: nothing ever
    //    rewrites the cloud file after it is published. Written with its version in one go where
    //    the source allows (a large document is then written once, not twice).
    Staged staged;
    qint64 next = version ? *version : -1;
    bool versioned = false;
    {
        QTemporaryFile file(QFileInfo(cloudPath).path() + u"/."_s + name + u".XXXXXX"_s);
        if (!file.open())
            return std::nullopt;
        file.setAutoRemove(false);
        staged.path = file.fileName();
        const std::optional<bool> filled = write.fillWithVersion ? write.fillWithVersion(file, &next) : std::nullopt;
        versioned = filled.has_value();
        if ((filled ? !*filled : !write.fill(file)) || !file.flush() || ::fsync(file.handle()) != 0)
            return std::nullopt;
    }
    if (!versioned && !source->incrementFileVersion(staged.path, &next, false))
        return std::nullopt;
    if (version)
        *version = next;
    const std::optional<Contents> written = readContents(staged.path, KSSyncLimits::maxDocumentBytes());
    if (!written)
        return std::nullopt;
    // The local file that gets the same bytes is ready before the cloud file is published, and
    // takes them only once the publication is confirmed.
    std::optional<KSAtomicFile> local;
    if (!write.localCopy.isEmpty()) {
        local.emplace(write.localCopy);
        local->setModificationDate(written->modified);
        if (!local->open() || !readContents(staged.path, KSSyncLimits::maxDocumentBytes(),
                                            [&local](QByteArrayView block) { return local->append(block); }))
            return std::nullopt;
    }

    // 3. One rename publishes it.
    const bool published = publish(staged.path, cloudPath, write.replaces);
    staged.path.clear();  // published, or (exchanged back) kept as what it holds now
    if (!published)
        return std::nullopt;

    // 4. In step only when what is at the cloud path now is what this computer wrote: another
    //    computer's file that landed since is neither taken for this one's nor dated onto the
    //    local file, which keeps its changes marked as not sent, so that the next pass merges both.
    const std::optional<Contents> there = readContents(cloudPath, KSSyncLimits::maxDocumentBytes());
    if (!there || *there != *written) {
        KSLog::log(u"SYNC::Another version reached iCloud as this one was sent; the next pass merges them: %1"_s.arg(name));
        return std::nullopt;
    }
    noteOwnCloudWrite(cloudPath, written->modified, written->size);
    // What it holds is known: the next pass does not read it for its version.
    if (there->stamp)
        source->fileWrittenWithVersion(cloudPath, *there->stamp, next);
    if (local && !local->commit()) {
        KSLog::log(u"ERROR::Unable to write %1: %2"_s.arg(write.localCopy, local->errorString()));
        return std::nullopt;
    }
    if (local)
        setSandboxContentChanged(true);
    return written->modified;
}

bool KSCloudFolderService::publish(const QString &staged, const QString &cloudPath, bool replaces)
{
    const QString name = nameOf(cloudPath);
    const QByteArray from = QFile::encodeName(staged), to = QFile::encodeName(cloudPath);
    bool published = false;
    if (replaces) {
        // Exchanged, not overwritten: what was there comes back under the staged name, and a
        // version that another computer published after the listing is kept, never lost.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
            keepReplacedVersion(staged, cloudPath);
            published = true;
        } else if (errno == ENOENT) {
            published = renameNoReplace(from, to);  // deleted meanwhile: a change outlives a deletion
        } else if (errno == EINVAL && cloudFileUnchanged(cloudPath)) {
            published = ::rename(from.constData(), to.constData()) == 0;  // no exchange on this file system
        }
    } else {
        published = renameNoReplace(from, to);
        if (!published && errno == EEXIST)
            KSLog::log(u"SYNC::A file of that name came to iCloud first, not replaced: %1"_s.arg(name));
    }
    if (published) {
        syncFolderOf(cloudPath);
        return true;
    }
    if (errno != EEXIST)
        KSLog::log(u"ERROR::Unable to publish %1 in iCloud: %2"_s.arg(name, QString::fromLocal8Bit(std::strerror(errno))));
    QFile::remove(staged);
    return false;
}

void KSCloudFolderService::keepReplacedVersion(const QString &replacedPath, const QString &cloudPath)
{
    const QString name = nameOf(cloudPath);
    const auto listed = m_cloudIDs.constFind(name);
    const auto replaced = m_container.currentVersionOfItem(QUrl::fromLocalFile(replacedPath));
    const bool asListed = replaced && listed != m_cloudIDs.cend() && listed->path == cloudPath
        && replaced->modificationDate == listed->md && (listed->size < 0 || replaced->size == listed->size);
    if (asListed || !replaced) {
        QFile::remove(replacedPath);
        return;
    }
    // Published by another computer after the listing: beside the file as a conflict copy, which
    // the next pass merges into it.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString copy = QFileInfo(cloudPath).path() + u'/'
            + KSCloudContainer::conflictCopyName(name, QDateTime::currentDateTimeUtc(), randomTag());
        if (renameNoReplace(QFile::encodeName(replacedPath), QFile::encodeName(copy))) {
            KSLog::log(u"SYNC::Another version reached iCloud during the pass, kept as a conflict copy: %1"_s.arg(name));
            return;
        }
    }
    KSLog::log(u"ERROR::Another version of %1 reached iCloud during the pass and is kept at %2"_s.arg(name, replacedPath));
}

// ---- file operations -------------------------------------------------------------------------------

void KSCloudFolderService::forceSync()
{
    const QString path = fullCloudPathFromRelative(u".force"_s);
    if (path.isEmpty())
        return;
    CloudFileAccess access(path, nullptr);
    removeLeftoverWrites(QFileInfo(path).path());
    if (existsAt(path))
        QFile::remove(path);
    else
        KSAtomicFile(path).write("Force");
}

void KSCloudFolderService::removeLeftoverWrites(const QString &cloudFolder)
{
    // A write killed before its rename leaves its temporary file, which the client would carry
    // everywhere: a whole document, for a publish. Only the temporary files of what this service
    // writes, only regular files (a link is never followed or removed). The marker's go at once;
    // the others once no computer can still be writing them (the client may carry another
    // computer's staged copy here while it is being written there).
    static constexpr qint64 kStillWrittenSeconds = 3600;
    const auto filter = fileFilter();
    const QDateTime stale = m_container.now().addSecs(-kStillWrittenSeconds);
    const QStringList names = QDir(cloudFolder).entryList({u".*"_s}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QString target = KSAtomicFile::temporaryFileTarget(name);
        const QString path = cloudFolder + u'/' + name;
        const bool marker = target == u".force"_s;
        if (!marker && (target.isEmpty() || !filter(cloudFolder + u'/' + target)))
            continue;
        struct stat status;
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        if (!marker && QDateTime::fromSecsSinceEpoch(status.st_mtim.tv_sec, Qt::UTC) > stale)
            continue;
        if (QFile::remove(path) && !marker)
            KSLog::log(u"SYNC::Removed the copy that an unfinished write left in iCloud: %1"_s.arg(name));
    }
}

bool KSCloudFolderService::copyItemToCloud(const QString &name, const QString &localPath)
{
    const QString cloudPath = fullCloudPathFromRelative(name);
    if (!dataSource() || name.isEmpty() || localPath.isEmpty() || cloudPath.isEmpty())
        return false;
    CloudFileAccess access(cloudPath, nullptr);
    // A file of that name that the client brought meanwhile is never replaced: the next listing
    // shows the name on both sides.
    if (!QFileInfo(localPath).isFile() || existsAt(cloudPath))
        return false;
    if (!sendToCloud(localPath, cloudPath, nullptr, false)) {
        KSLog::log(u"SYNC::Unable to copy file to iCloud: %1"_s.arg(name));
        return false;
    }
    return true;
}

bool KSCloudFolderService::copyItemToSandbox(const QString &name, const QString &cloudPath)
{
    const QString localPath = fullSandboxPathFromRelative(name);
    if (name.isEmpty() || cloudPath.isEmpty() || localPath.isEmpty())
        return false;
    if (!KSFileManager::createFolderAtPath(QFileInfo(localPath).path()))
        return false;
    CloudFileAccess access(cloudPath, nullptr);
    if (!QFileInfo(cloudPath).isFile() || existsAt(localPath))
        return false;
    if (!writeCopy(cloudPath, localPath))
        return false;
    takeDownloadAsBase(localPath);
    setSandboxContentChanged(true);
    return true;
}

bool KSCloudFolderService::copyToCloud(const QUrl &localURL, const QUrl &cloudURL,
                                                                const qint64 *version)
{
    const QString localPath = localURL.toLocalFile();
    const QString cloudPath = cloudURL.toLocalFile();
    if (localPath.isEmpty() || cloudPath.isEmpty())
        return false;
    CloudFileAccess access(cloudPath, filePresenterByURL(cloudURL));
    return cloudFileUnchanged(cloudPath) && sendToCloud(localPath, cloudPath, version, true);
}

bool KSCloudFolderService::sendToCloud(const QString &localPath, const QString &cloudPath, const qint64 *version,
                                  bool replaces)
{
    KSSyncServiceDataSource *source = dataSource();
    if (!source)
        return false;
    KSBaseVersionsContainer::instance().addVersion(localPath);
    const CloudWrite write{cloudPath, replaces, {},
                           [&localPath](QIODevice &staged) {
                               return bool(readContents(localPath, KSSyncLimits::maxDocumentBytes(),
                                                        [&staged](QByteArrayView block) {
                                                            return staged.write(block.data(), block.size()) == block.size();
                                                        }));
                           },
                           [source, &localPath](QIODevice &staged, qint64 *version) -> std::optional<bool> {
                               // A file larger than a document may be is never read.
                               if (QFileInfo(localPath).size() > KSSyncLimits::maxDocumentBytes())
                                   return false;
                               return source->copyFileWithVersion(localPath, staged, version);
                           }};
    qint64 next = version ? *version : -1;
    const std::optional<QDateTime> published = publishToCloud(write, &next);
    // The local file counts as sent only once the cloud holds what it sent: a pass cut short
    // before leaves it with changes not sent, and the next pass sends it again or merges the two.
    if (!published)
        return false;
    // It is not rewritten for the version its copy carries (a second whole write of the document
    // at every send): dated as the cloud file, it is in step with it, which is what tells the next
    // passes that it holds no changes of its own; the store takes the version.
    setModificationDate(*published, localPath, true);
    source->fileSentAsVersion(localPath, next);
    startTrackingUploadedState(nameOf(localPath));
    return true;
}

bool KSCloudFolderService::copyCloudFileToSandbox(const QUrl &cloudURL, const QUrl &localURL)
{
    const QString cloudPath = cloudURL.toLocalFile();
    const QString localPath = localURL.toLocalFile();
    // The local file is replaced in one step, never removed first: a failed copy leaves it as it
    // was.
    if (cloudPath.isEmpty() || localPath.isEmpty() || !writeCopy(cloudPath, localPath))
        return false;
    takeDownloadAsBase(localPath);
    setSandboxContentChanged(true);
    return true;
}

void KSCloudFolderService::takeDownloadAsBase(const QString &localPath)
{
    // The local file now holds what the cloud holds, which is what the next merge of the two
    // starts from: the store's next save writes it as the file's base version. Without it the
    // file keeps the base that the other computer's file carried, from before the rows that
    // computer added; a later merge would take such a row, deleted on one side since, for one
    // that the other side added, and bring it back.
    KSSyncServiceDataSource *source = dataSource();
    KSBaseVersionsContainer &bases = KSBaseVersionsContainer::instance();
    bases.addVersion(localPath);
    // The copy of a sent file is taken before its version is raised, and a merged file is
    // written as its own base before it is: every base carries the number one below the version
    // the cloud gave it, so that the older of two bases is the one with the smaller number, and
    // two of one number are the same version. The copy of a file taken from the cloud follows.
    const QString copy = bases.pathForBaseVersion(localPath);
    qint64 number = source && QFileInfo::exists(copy) ? source->itemVersionNumberIsModified(copy, nullptr) - 1 : -1;
    if (number >= 0 && source->incrementFileVersion(copy, &number, false))
        bases.updateVersionFor(localPath);
}

bool KSCloudFolderService::deleteItemFromCloud(const QString &cloudPath)
{
    if (!existsAt(cloudPath))
        return true;
    CloudFileAccess access(cloudPath, filePresenterByURL(QUrl::fromLocalFile(cloudPath)));
    if (!cloudFileUnchanged(cloudPath) || !QFile::remove(cloudPath))
        return false;
    const QString name = nameOf(cloudPath);
    stopTrackingUploadedState(name);
    KSLog::log(u"SYNC::File was removed from iCloud: %1"_s.arg(name));
    return true;
}

void KSCloudFolderService::deleteItemFormSandbox(const QString &localPath)
{
    if (!existsAt(localPath))
        return;
    const QString name = nameOf(localPath);
    KSSyncServiceDelegate *delegate = this->delegate();
    if (delegate && !delegate->fileWillBeRemovedService(localPath, serviceID()).value_or(true)) {
        registry().deleteItemForService(name, serviceID());
        KSLog::log(u"SYNC::File removal from sandbox was vetoed: %1"_s.arg(name));
        return;
    }
    // Changes not sent yet would be lost with the file: it goes back to the cloud instead.
    if (localChangedSinceInStep(name, m_sandboxIDs.value(name))) {
        registry().deleteItemForService(name, serviceID());
        KSLog::log(u"SYNC::File with changes not yet sent kept, deleted in iCloud: %1"_s.arg(name));
        return;
    }
    // To the Trash, never unlinked: a deletion that reached this computer by mistake can be undone.
    KSSyncServiceDataSource *source = dataSource();
    if (!source || !source->moveFileToTrash(localPath))
        return;
    setSandboxContentChanged(true);
    stopTrackingUploadedState(name);
    KSLog::log(u"SYNC::File was removed from sandbox: %1"_s.arg(name));
}

void KSCloudFolderService::deleteAllCloudItems()
{
    for (const QUrl &url : cloudItemsURLs())
        deleteItemFromCloud(url.toLocalFile());
    KSLog::log(u"SYNC::Deleted all files in the iCloud"_s);
}

void KSCloudFolderService::deleteAllSandboxItems()
{
    KSSyncServiceDataSource *source = dataSource();
    const QString documents = source ? source->documentsFolder() : QString();
    if (documents.isEmpty())
        return;
    const KSFileInfoPtr folder =
        KSFileManager::instance().fileInfoForPathValidated(documents, fileFilter(), 1);
    KSFileLocker &locker = KSFileLocker::instance();
    for (const KSFileInfoPtr &child : folder ? folder->childItems() : QList<KSFileInfoPtr>()) {
        const QString path = child->path();
        if (path.isEmpty() || !child->modificationDate().isValid() || child->isFolder())
            continue;
        // A file that the store is writing stays; the fresh pass then finds it new and sends it.
        if (!locker.tryLockFile(path))
            continue;
        if (source->moveFileToTrash(path))
            setSandboxContentChanged(true);
        locker.unlockFile(path);
    }
    KSLog::log(u"SYNC::Deleted all files in the Sandbox"_s);
}

void KSCloudFolderService::setModificationDate(const QDateTime &date, const QString &target, bool updateLoadedDocs)
{
    const std::optional<KSFileStamp> before = KSFileStamp::ofPath(target);
    if (!date.isValid() || target.isEmpty() || !KSFileManager::instance().setModificationDate(date, target))
        return;
    KSLog::log(u"SYNC_EXT::Updated modification date of sandbox file: %1"_s.arg(nameOf(target)));
    // Only the date changed: the next save need not read the file again for its base version, the
    // open document need not read it again, nor its next save take it for another writer's.
    const std::optional<KSFileStamp> after = KSFileStamp::ofPath(target);
    KSSyncServiceDataSource *source = dataSource();
    if (source && before && after)
        source->fileDateChanged(target, *before, *after);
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

qint64 KSCloudFolderService::itemVersionNumberIsModified(const QUrl &url, bool *isModified)
{
    const QString path = url.toLocalFile();
    KSSyncServiceDataSource *source = dataSource();
    if (path.isEmpty() || !source || !QFileInfo(path).isFile())
        return -1;
    return source->itemVersionNumberIsModified(path, isModified);
}

// ---- local file locks ------------------------------------------------------------------------------

void KSCloudFolderService::lockAndRemoveLockedFilesFromContents()
{
    QSet<QString> names;
    for (const Entries *list : {&m_cloudIDs, &m_sandboxIDs})
        names.unite(QSet<QString>(list->keyBegin(), list->keyEnd()));
    const QSet<QString> cantLock =
        m_fileLocks.lock(names, [this](const QString &name) { return fullSandboxPathFromRelative(name); });
    for (const QString &name : cantLock) {
        m_cloudIDs.remove(name);
        m_sandboxIDs.remove(name);
    }
}

void KSCloudFolderService::unlockLockedFiles()
{
    m_fileLocks.unlockAll();
}

// ---- file presenters -------------------------------------------------------------------------------

FilePresenterPtr KSCloudFolderService::filePresenterByURL(const QUrl &url) const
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

void KSCloudFolderService::updateFilePresenters()
{
    QList<QUrl> wanted = cloudItemsURLs();
    for (auto it = m_filePresenters.begin(); it != m_filePresenters.end();) {
        const QString path = (*it)->presentedItemURL().toLocalFile();
        if (path.isEmpty() || !existsAt(path)) {
            (*it)->setDelegate(nullptr);
            m_presenterRegistry->removeFilePresenter(*it);
            it = m_filePresenters.erase(it);
            continue;
        }
        const auto same = std::find_if(wanted.begin(), wanted.end(),
                                       [&path](const QUrl &url) { return url.toLocalFile() == path; });
        if (same != wanted.end())
            wanted.erase(same);
        ++it;
    }
    for (const QUrl &url : std::as_const(wanted)) {
        if (!isFileInRoot(url))
            continue;
        auto presenter = std::make_shared<FilePresenter>(url);
        presenter->setDelegate(this);
        m_presenterRegistry->addFilePresenter(presenter);
        m_filePresenters << presenter;
    }
}
