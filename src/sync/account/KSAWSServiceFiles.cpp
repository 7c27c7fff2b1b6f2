// The account service's file operations: downloads, uploads, the server's dates, and deletions on
// either side, one file at a time.
#include "KSAWSErrorDomain.h"
#include "KSAWSService.h"
#include "KSAWSStorage.h"

#include "sync/KSSyncLimits.h"
#include "sync/KSSyncServiceDataSource.h"
#include "sync/KSSyncServiceDelegate.h"
#include "sync/KSSynchronizedItems.h"

#include "foundation/system/KSLog.h"
#include "model/archive/KSAtomicFile.h"
#include "model/archive/KSBaseVersionsContainer.h"
#include "model/files/KSFileManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

const char KSAWSService::kUnexpectedBehaviour[] = "Unexpected behaviour.";
const char KSAWSService::kUnableToMoveDownloadedFile[] =
    "Unexpected behaviour. Unable to move downloaded file to sandbox from temp folder.";
const char KSAWSService::kUploadOfNonExistingFile[] = "Unexpected behaviour. Try to upload non-existing file.";
const char KSAWSService::kUnableToIncrementVersion[] = "Unexpected behaviour. Unable to increment file version number.";
const char KSAWSService::kSuspiciousListing[] =
    "The server listed almost none of the synced documents, so nothing was deleted. The next sync compares both "
    "sides as for a new account.";

namespace {

// Whether anything is at the path, a dangling link included.
bool existsAt(const QString &path)
{
    struct stat buffer;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &buffer) == 0;
}

}  // namespace

// ---- paths and errors ------------------------------------------------------------------------------

QString KSAWSService::fullSandboxPathFromRelative(const QString &name) const
{
    if (name.isEmpty())
        return {};
    KSSyncServiceDataSource *source = dataSource();
    const QString folder = source ? source->documentsFolder() : QString();
    if (folder.isEmpty())
        return folder;
    return QDir(folder).filePath(name);
}

QString KSAWSService::tempPathForTheItem(const QString &name) const
{
    if (name.isEmpty() || name.contains(u'/') || name == u"."_s || name == u".."_s)
        return {};
    const QString path = QDir(KSFileManager::tempFolder()).filePath(name);
    if (existsAt(path) && !QFile::remove(path))
        return {};
    return path;
}

bool KSAWSService::isAcceptableServerName(const QString &name) const
{
    // The name becomes a path in the documents folder: it must stay one entry there, and never be
    // taken for a write in progress (".<name>.XXXXXX").
    if (name.isEmpty() || name == u"."_s || name == u".."_s || name.contains(u'/') || name.contains(QChar(0))
        || !KSAtomicFile::temporaryFileTarget(name).isEmpty())
        return false;
    const QString path = fullSandboxPathFromRelative(name);
    return !path.isEmpty() && fileFilter()(path);
}

KSError KSAWSService::awsError(const char *text)
{
    return KSAWSErrorWithCode(KSAWSErrorSyncService, text ? text : "");
}

// ---- sequences -------------------------------------------------------------------------------------

void KSAWSService::runSequence(QStringList &work, FileOperation operation, AfterEach after, Completion completion)
{
    if (work.isEmpty()) {
        completion({});
        return;
    }
    const QString name = work.first();
    (this->*operation)(name, [this, &work, name, operation, after, completion](const OperationRecord &record,
                                                                               const KSError &error) {
        if (error) {
            completion(error);
            return;
        }
        const QString done = record.fileName.isEmpty() ? name : record.fileName;
        if (after == AfterEach::LeaveServerList) {
            m_awsFiles.remove(done);
        } else if (record.modificationDate.isValid()) {
            m_awsFiles.insert(done, {record.modificationDate, record.etag});
            m_sandboxFiles.insert(done, record.modificationDate);
        } else {
            // Without the date both sides carry, the file is not recorded as in step: the next
            // pass compares it afresh.
            m_awsFiles.remove(done);
            m_sandboxFiles.remove(done);
        }
        work.removeOne(name);
        runSequence(work, operation, after, completion);
    });
}

void KSAWSService::copyAwsNewFilesToSandbox(Completion completion)
{
    runSequence(m_awsNewFiles, &KSAWSService::copyToSandboxFile, AfterEach::RecordDate, std::move(completion));
}

void KSAWSService::copySandboxNewFilesToAWS(Completion completion)
{
    runSequence(m_sandboxNewFiles, &KSAWSService::copyToAWSFileRaisingVersion, AfterEach::RecordDate,
                std::move(completion));
}

void KSAWSService::removeDeletionsFromServer(Completion completion)
{
    runSequence(m_awsFilesToRemove, &KSAWSService::deleteAWSFile, AfterEach::LeaveServerList, std::move(completion));
}

void KSAWSService::copyToAWSFileRaisingVersion(const QString &name, RecordCompletion completion)
{
    copyToAWSFile(name, true, std::move(completion));
}

// ---- download --------------------------------------------------------------------------------------

void KSAWSService::copyToSandboxFile(const QString &name, RecordCompletion completion)
{
    const OperationRecord record{name, {}, {}};
    // The private temporary folder lies with the library on the documents' file system, so the
    // finished download moves into place with one rename.
    const QString tempPath = KSFileManager::tempItemPath();
    storage()->downloadFileIfChanged(
        name, tempPath, std::nullopt,
        guarded<const KSError &, const std::optional<KSAWSStorage::DownloadInfo> &>(
            [this, record, tempPath, completion](const KSError &error,
                                                 const std::optional<KSAWSStorage::DownloadInfo> &info) {
                if (error) {
                    QFile::remove(tempPath);
                    // One file too large for a document, or one that the server does not give, is
                    // left out, not the rest of the pass.
                    if (isTooLarge(error, record.fileName) || leavesOutUnfetchable(error, record.fileName)) {
                        completion(record, {});
                        return;
                    }
                    KSLog::log(u"AWS::Error during file downloading: %1"_s.arg(error.localizedDescription));
                    completion(record, error);
                    return;
                }
                const QString path = fullSandboxPathFromRelative(record.fileName);
                const QDateTime date = info ? info->modificationDate : QDateTime();
                if (!moveFileFromTempToSandbox(tempPath, path, date)) {
                    QFile::remove(tempPath);
                    completion(record, awsError(kUnableToMoveDownloadedFile));
                    return;
                }
                m_sandboxContentChanged = true;
                m_unfetchableLogged.remove(record.fileName);
                KSBaseVersionsContainer::instance().addVersion(path);
                completion({record.fileName, date, path, info ? info->etag : QByteArray()}, {});
            }),
        guarded<>([record, tempPath, completion] {
            QFile::remove(tempPath);
            completion(record, awsError(kUnexpectedBehaviour));
        }));
}

bool KSAWSService::moveFileFromTempToSandbox(const QString &tempPath, const QString &path, const QDateTime &date)
{
    if (tempPath.isEmpty() || path.isEmpty() || !QFileInfo(tempPath).isFile())
        return false;
    // Dated before the move, so that the file never shows in the documents folder with another
    // date than the server's.
    if (date.isValid() && !KSFileManager::instance().setModificationDate(date, tempPath))
        KSLog::log(u"AWS::Unable to update modification date of file in sandbox: %1"_s.arg(tempPath));
    // Replaced in one step: the local file is never removed first, so a failed move leaves it.
    const int failure = renameFile(tempPath, path);
    if (failure == 0)
        return true;
    if (failure != EXDEV) {
        KSLog::log(u"ERROR::Unable to move the downloaded file to %1: %2"_s.arg(path, QString::fromLocal8Bit(
                                                                                          std::strerror(failure))));
        return false;
    }
    // Another file system: copied beside the target under a hidden name first, then renamed.
    QFile downloaded(tempPath);
    if (!downloaded.open(QIODevice::ReadOnly))
        return false;
    KSAtomicFile target(path);
    if (!target.write(downloaded.readAll())) {
        KSLog::log(u"ERROR::Unable to move the downloaded file to %1: %2"_s.arg(path, target.errorString()));
        return false;
    }
    downloaded.remove();
    if (date.isValid())
        KSFileManager::instance().setModificationDate(date, path);
    return true;
}

int KSAWSService::renameFile(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

// ---- upload ----------------------------------------------------------------------------------------

void KSAWSService::copyToAWSFile(const QString &name, bool incrementVersion, RecordCompletion completion)
{
    const QString path = fullSandboxPathFromRelative(name);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        completion({}, awsError(kUploadOfNonExistingFile));
        return;
    }
    if (incrementVersion) {
        KSBaseVersionsContainer::instance().addVersion(path);
        KSSyncServiceDataSource *source = dataSource();
        if (!source || !source->incrementFileVersion(path, nullptr, true)) {
            completion({}, awsError(kUnableToIncrementVersion));
            return;
        }
    }
    // Only the version of the object that this computer last saw is replaced (no object, for a
    // file that the listing did not have): another computer's upload since then is merged first.
    using Precondition = KSAWSStorage::Precondition;
    const auto listed = m_awsFiles.constFind(name);
    const Precondition precondition = listed == m_awsFiles.cend() ? Precondition::absent()
        : listed->etag.isEmpty()                                  ? Precondition()
                                                                  : Precondition::matching(listed->etag);
    storage()->uploadFile(
        path, name, precondition,
        KSAWSStorage::UploadCompletion(guarded<const KSError &, const QByteArray &>(
            [this, name, completion](const KSError &error, const QByteArray &etag) {
                if (isKSAWSClientError(error, KSAWSClientErrorVersionConflict)) {
                    // Not recorded in step: the next pass finds the file changed on both sides.
                    KSLog::log(u"AWS::Another version of the file reached the server first; the next pass merges the two: %1"_s
                                   .arg(name));
                    m_keepRecorded.insert(name);
                    completion({name, {}, {}, {}}, {});
                    return;
                }
                if (error) {
                    KSLog::log(u"AWS::Error during file uploading: %1"_s.arg(error.localizedDescription));
                    completion({name, {}, {}, {}}, isTooLarge(error, name) ? KSError() : error);
                    return;
                }
                syncFileModificationDate(name, true, etag,
                                         [name, completion](bool done, const QDateTime &date, const QByteArray &held) {
                    KSLog::log(done ? u"AWS::File modification date synced with AWS: %1"_s.arg(name)
                                    : u"AWS::Error during attempt to sync file modification date with AWS: %1"_s.arg(name));
                    completion({name, done ? date : QDateTime(), {}, held}, {});
                });
            })));
}

bool KSAWSService::isTooLarge(const KSError &error, const QString &name)
{
    if (error.code != KSAWSClientErrorTooLarge || error.domain != QLatin1String(KSAWSClientErrorDomain))
        return false;
    KSSyncLimits::logLeftOut(name);
    return true;
}

bool KSAWSService::leavesOutUnfetchable(const KSError &error, const QString &name)
{
    // The server's answer for this object (an HTTP error status), or the object is gone.
    const bool thisObjectOnly = isKSAWSError(error, KSAWSErrorNoData)
        || (error.domain == QLatin1String(KSAWSClientErrorDomain) && error.code >= 400);
    if (!thisObjectOnly)
        return false;
    if (m_unfetchableLogged.value(name) != error.localizedDescription) {
        m_unfetchableLogged.insert(name, error.localizedDescription);
        KSLog::log(u"ERROR::The server did not give the file, left out of the sync: %1 (%2)"_s.arg(
            name, error.localizedDescription));
    }
    // Neither taken for deleted nor recorded in step: the next pass decides it as this one did.
    m_keepRecorded.insert(name);
    return true;
}

void KSAWSService::syncFileModificationDate(const QString &name, bool updateLoadedDocs, const QByteArray &uploadedETag,
                                            std::function<void(bool, const QDateTime &, const QByteArray &)> completion)
{
    const QString path = fullSandboxPathFromRelative(name);
    if (path.isEmpty() || !existsAt(path)) {
        completion(false, {}, {});
        return;
    }
    storage()->fileModificationDate(
        name, guarded<const KSError &, const QDateTime &, const QByteArray &>(
                  [this, name, path, updateLoadedDocs, uploadedETag, completion](
                      const KSError &error, const QDateTime &date, const QByteArray &etag) {
                      if (error || !date.isValid()) {
                          KSLog::log(u"AWS::Error during attempt to sync file modification date: %1"_s.arg(
                              error ? error.localizedDescription : u"no date"_s));
                          completion(false, {}, {});
                          return;
                      }
                      // The date is the upload's only while the object is the one uploaded: another
                      // computer's upload in between is never taken for this one's. Without the
                      // date the file is not in step, and the next pass merges the two.
                      if (!uploadedETag.isEmpty() && etag != uploadedETag) {
                          KSLog::log(u"AWS::Another version reached the server as this one was uploaded; the next pass merges them: %1"_s
                                         .arg(name));
                          completion(false, {}, {});
                          return;
                      }
                      if (!KSFileManager::instance().setModificationDate(date, path)) {
                          KSLog::log(u"AWS::Unable to update modification date of file in sandbox: %1"_s.arg(path));
                          completion(false, date, etag);
                          return;
                      }
                      if (updateLoadedDocs) {
                          // Delivered on the main thread while the service exists.
                          const QVariantMap info{{u"path"_s, path}, {u"date"_s, date}};
                          QMetaObject::invokeMethod(
                              &m_mainContext,
                              [this, info] {
                                  if (KSSyncServiceDataSource *source = dataSource())
                                      source->updateItemModificationDate(info);
                              },
                              Qt::QueuedConnection);
                      }
                      completion(true, date, etag);
                  }));
}

// ---- deletions -------------------------------------------------------------------------------------

bool KSAWSService::deleteItemFromSandbox(const QString &name, bool askForPermission)
{
    const QString path = fullSandboxPathFromRelative(name);
    if (path.isEmpty() || !existsAt(path))
        return true;
    KSSyncServiceDelegate *delegate = askForPermission ? this->delegate() : nullptr;
    if (delegate && !delegate->fileWillBeRemovedService(path, serviceID()).value_or(true)) {
        registry().deleteItemForService(name, listName());
        KSLog::log(u"SYNC::File removal from sandbox was vetoed: %1"_s.arg(name));
        return true;
    }
    // To the Trash, never unlinked: a deletion that reached this computer by mistake can be undone.
    KSSyncServiceDataSource *source = dataSource();
    if (!source || !source->moveFileToTrash(path))
        return false;
    m_sandboxContentChanged = true;
    KSLog::log(u"SYNC::File was removed from sandbox: %1"_s.arg(name));
    return true;
}

void KSAWSService::removeAllSandboxFiles()
{
    for (const QString &name : m_sandboxFiles.keys()) {
        if (deleteItemFromSandbox(name, false))
            m_sandboxFiles.remove(name);
    }
}

void KSAWSService::deleteAWSFile(const QString &name, RecordCompletion completion)
{
    // Only the version of the object that this pass listed goes: another computer's upload since
    // then is kept (see below).
    const QByteArray listed = m_awsFiles.value(name).etag;
    const auto precondition = listed.isEmpty() ? KSAWSStorage::Precondition()
                                               : KSAWSStorage::Precondition::matching(listed);
    storage()->deleteFileWithCompletion(
        name, precondition, guarded<const KSError &>([name, completion](const KSError &error) {
            if (isKSAWSClientError(error, KSAWSClientErrorVersionConflict)) {
                // The other computer's edit outlives this deletion: no longer recorded as synced,
                // the object comes back here as a new file with the next pass.
                KSLog::log(u"SYNC::File deleted here was changed on the server meanwhile, kept: %1"_s.arg(name));
                completion({name, {}, {}}, {});
                return;
            }
            if (error)
                KSLog::log(u"SYNC::Error during removal file %1 from AWS: %2"_s.arg(name, error.localizedDescription));
            else
                KSLog::log(u"SYNC::File was removed from AWS: %1"_s.arg(name));
            completion({name, {}, {}}, error);
        }));
}

qint64 KSAWSService::itemVersionNumber(const QString &path, bool *isModified) const
{
    KSSyncServiceDataSource *source = dataSource();
    if (path.isEmpty() || !source || !QFileInfo(path).isFile())
        return -1;
    return source->itemVersionNumberIsModified(path, isModified);
}
