// The account service's merges of files changed on both sides since the last pass: the server's
// version comes down to the private temporary folder under the document's own name, is merged
// three-way into the local file over the older of the two stored base versions, and the result,
// which is also the file's new base, goes up again.
#include "KSAWSService.h"
#include "KSAWSStorage.h"

#include "sync/KSMergeVersions.h"
#include "sync/KSSyncServiceDataSource.h"

#include "foundation/system/KSLog.h"
#include "model/archive/KSBaseVersionsContainer.h"
#include "model/document/KSDocumentInfo.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

const char KSAWSService::kUnableToClearTempFile[] =
    "Unexpected behaviour. Unable to remove file in temp folder to download new.";
const char KSAWSService::kUnableToResolveConflict[] = "Unexpected behaviour. Unable to resolve sb/aws conflict.";
const char KSAWSService::kUnableToLocateDownloadedFile[] = "Unexpected behaviour. Unable to locate downloaded file.";

void KSAWSService::resolveConflicts(Completion completion)
{
    if (m_versionConflict.isEmpty()) {
        completion({});
        return;
    }
    const QString name = m_versionConflict.first();
    resolveConflict(name, [this, name, completion](const KSError &error) {
        if (error) {
            completion(error);
            return;
        }
        m_versionConflict.removeOne(name);
        resolveConflicts(completion);
    });
}

void KSAWSService::resolveConflict(const QString &name, Completion completion)
{
    const QString localPath = fullSandboxPathFromRelative(name);
    const QString target = tempPathForTheItem(name);
    if (localPath.isEmpty() || target.isEmpty()) {
        completion(awsError(kUnableToClearTempFile));
        return;
    }
    storage()->downloadFileIfChanged(
        name, target, std::nullopt,
        guarded<const KSError &, const std::optional<KSAWSStorage::DownloadInfo> &>(
            [this, name, localPath, target, completion](const KSError &error,
                                                        const std::optional<KSAWSStorage::DownloadInfo> &info) {
                if (error) {
                    QFile::remove(target);
                    if (!isTooLarge(error, name) && !leavesOutUnfetchable(error, name)) {
                        KSLog::log(u"AWS::Error during file downloading: %1"_s.arg(error.localizedDescription));
                        completion(error);
                        return;
                    }
                    // Left out: not recorded in step, so that the next pass meets it changed again.
                    m_awsFiles.remove(name);
                    m_sandboxFiles.remove(name);
                    completion({});
                    return;
                }
                m_unfetchableLogged.remove(name);
                // The merge goes up only over the version it took in.
                if (info)
                    m_awsFiles.insert(name, {info->modificationDate, info->etag});
                if (!QFileInfo(target).isFile()) {
                    completion(awsError(kUnableToLocateDownloadedFile));
                    return;
                }
                const bool merged = resolveConflictKeepingLocal(localPath, target);
                QFile::remove(target);
                if (!merged) {
                    completion(awsError(kUnableToResolveConflict));
                    return;
                }
                // The version was raised when the merge was written: the upload adds none.
                copyToAWSFile(name, false, [this, completion](const OperationRecord &record, const KSError &error) {
                    if (error) {
                        completion(error);
                        return;
                    }
                    if (record.modificationDate.isValid()) {
                        m_awsFiles.insert(record.fileName, {record.modificationDate, record.etag});
                        m_sandboxFiles.insert(record.fileName, record.modificationDate);
                    } else {
                        // Without a common date the file is not recorded as in step.
                        m_awsFiles.remove(record.fileName);
                        m_sandboxFiles.remove(record.fileName);
                    }
                    completion({});
                });
            }),
        guarded<>([target, completion] {
            QFile::remove(target);
            completion(awsError(kUnexpectedBehaviour));
        }));
}

bool KSAWSService::resolveConflictKeepingLocal(const QString &localPath,
                                                                         const QString &serverPath)
{
    KSSyncServiceDataSource *source = dataSource();
    if (!source || localPath.isEmpty() || serverPath.isEmpty() || !QFileInfo(localPath).isFile()
        || !QFileInfo(serverPath).isFile())
        return false;
    const QUrl localURL = QUrl::fromLocalFile(localPath), serverURL = QUrl::fromLocalFile(serverPath);
    const KSDocumentInfoPtr localBase = source->loadDocumentFile(localURL, {}, true);
    const KSDocumentInfoPtr serverBase = source->loadDocumentFile(serverURL, {}, true);
    if (!localBase || !serverBase)
        return false;
    const QString name = QFileInfo(serverPath).fileName();
    // The older of the two; the server's on equal numbers.
    const KSDocumentInfoPtr base = commonBaseVersion({serverBase, localBase}, name);
    if (base)
        KSLog::log(u"SYNC_EXT::Loaded base version for sb/cl conflict (%1): %2"_s.arg(base->versionNumber()).arg(name));
    const KSDocumentInfoPtr merged = mergeWithBase({serverURL, localURL}, base, name);
    if (!merged || !saveVersion(merged, merged, localPath))
        return false;
    m_sandboxContentChanged = true;
    return true;
}

KSDocumentInfoPtr KSAWSService::mergeWithBase(const QList<QUrl> &urls, const KSDocumentInfoPtr &base,
                                              const QString &fileName)
{
    KSSyncServiceDataSource *source = dataSource();
    if (!source || urls.size() < 2)
        return {};
    return mergeVersions(*source, urls, base, fileName);
}

bool KSAWSService::saveVersion(const KSDocumentInfoPtr &version, const KSDocumentInfoPtr &base,
                               const QString &path)
{
    // The loaded document stays as it is: the store rescans the folder at the end of the pass.
    KSSyncServiceDataSource *source = dataSource();
    if (!source || !saveMergedVersion(*source, version, base, path, false))
        return false;
    KSBaseVersionsContainer::instance().removeVersionFor(fullSandboxPathFromRelative(QFileInfo(path).fileName()));
    return true;
}
