// KSAWSStorage: the per-user object store (the identity wiring and the file operations).

#include "KSAWSStorage.h"

#include "DeveloperAuthenticatedIdentityProvider.h"
#include "KSAWSErrorDomain.h"
#include "KSAWSSettings.h"
#include "KSCognitoCredentialsProvider.h"
#include "KSNetworkThread.h"
#include "KSS3Client.h"
#include "KSThreadExecutor.h"

#include "sync/KSSyncLimits.h"

#include "foundation/system/KSLog.h"
#include "foundation/system/KSPaths.h"
#include "model/archive/KSAtomicFile.h"
#include "platform/KSRunLoop.h"
#include "services/KSServiceSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>

namespace {

// The region when neither the settings nor the identity pool name one.
const QString kDefaultRegion = QStringLiteral("us-east-1");

void logObjectStore(const QString &message)
{
    KSLog::log(QStringLiteral("AWS::") + message);
}

// Shared by the operations for arguments refused before any request is sent.
KSError invalidParameters()
{
    return KSAWSErrorWithCode(KSAWSErrorMissingParameters, KSAWSInvalidOperationParametersText);
}

// The region named by an identity pool ID ("us-east-1:<UUID>").
QString poolRegion(const QString &identityPoolId)
{
    // "us-east-1:abc" has its colon at 9 and gives "us-east-1". With no colon (-1) or a leading
    // one (0) there is no region text to take, so the default applies.
    const qsizetype colon = identityPoolId.indexOf(QLatin1Char(':'));
    return colon > 0 ? identityPoolId.left(colon) : kDefaultRegion;
}

QString dateText(const QDateTime &date)
{
    return date.isValid() ? date.toUTC().toString(Qt::ISODate) : QStringLiteral("(none)");
}

// The store's refusal of a conditional write for another version of the object: 412, or 409
// ConditionalRequestConflict when another conditional write of the key was under way.
KSError conflictOr(const KSS3Client::Response &response)
{
    // A 409 with another server code keeps its own error, and so does every other status. A
    // successful response passes through as its empty error, so callers can hand any response to
    // this function.
    const bool conflict = response.status == 412
        || (response.status == 409 && response.serverCode == QLatin1String("ConditionalRequestConflict"));
    return conflict ? KSAWSClientErrorWithCode(KSAWSClientErrorVersionConflict) : response.error;
}

// The look at the object right before a conditional write: its ETag, or nothing when there is no
// object. Not every store honours the conditional headers (s3rver ignores them on PUT and DELETE):
// the look leaves them only the gap between itself and the write, where a store that honours them
// closes it.
void lookAtObject(const KSS3Client &client, const QString &key,
                  std::function<void(const KSError &error, const std::optional<QByteArray> &etag)> completion)
{
    // A 404 is an answer here, not a failure: it completes without an error and without an ETag.
    // Callers must test the error first, since a failed look has no ETag either.
    client.headObject(key, [completion](const KSS3Client::Response &response) {
        if (response.error && response.status != 404)
            completion(response.error, std::nullopt);
        else
            completion({}, response.error ? std::nullopt : std::optional<QByteArray>(response.etag));
    });
}

}  // namespace

// --- Identity wiring ---

void KSAWSStorage::makeCredentialsProvider()
{
    // shared_from_this() needs the storage to be owned by a shared_ptr already, so this cannot run
    // from its constructor. The delegate is held weakly because the storage owns the credentials
    // provider, which takes over the identity provider; a strong pointer back would close a cycle
    // and keep all three alive.
    auto identityProvider = std::make_shared<DeveloperAuthenticatedIdentityProvider>(
        poolRegion(m_identityPoolId), QString(), m_identityPoolId, QMap<QString, QString>(), m_providerName);
    identityProvider->setDelegate(std::weak_ptr<KSAWSStorage>(shared_from_this()));
    KSCognitoCredentialsProvider::Configuration configuration;
    configuration.now = m_environment.now;
    configuration.transferTimeoutMs = m_environment.objectStoreTransferTimeoutMs;
    m_credentialsProvider = std::make_shared<KSCognitoCredentialsProvider>(std::move(identityProvider), configuration);
}

void KSAWSStorage::updateCredentialsProvider()
{
    // Takes m_mutex through currentCredentials(), so it must not be called from code that holds
    // that lock. It also uses m_credentialsProvider unchecked: makeCredentialsProvider() has to
    // come first.
    const std::optional<KSAWSCredentials> credentials = currentCredentials();
    DeveloperAuthenticatedIdentityProvider &identityProvider = m_credentialsProvider->identityProvider();
    const QString identityId = credentials && !credentials->email.isEmpty() && isUsableIdentityId(credentials->identityId)
        ? credentials->identityId
        : QString();
    // A changed identity, including a sign-out to the empty one, must not go on with the keys and
    // token of the previous user, so both are cleared before the new ID is set. With the same ID
    // they are kept, and only the login is set again.
    if (identityProvider.identityId() != identityId) {
        m_credentialsProvider->clearCredentials();
        identityProvider.setToken({});
    }
    identityProvider.setIdentityId(identityId);
    // Without a usable identity ID the logins are empty too, so the provider never holds an e-mail
    // without its ID.
    identityProvider.setLogins(identityId.isEmpty() ? QMap<QString, QString>()
                                                    : QMap<QString, QString>{{m_providerName, credentials->email}});
}

void KSAWSStorage::identityDidConvert()
{
    // The caller holds the credentials' lock: the work waits for the network thread's next turn.
    KSRunLoop::perform(KSNetworkThread::instance().thread(), [weak = weak_from_this()] {
        // The storage may be gone by the time the network thread gets to this, hence the weak
        // pointer. The provider is updated before the refresh so that the refresh works with the
        // converted e-mail.
        if (const std::shared_ptr<KSAWSStorage> self = weak.lock()) {
            self->updateCredentialsProvider();
            self->m_credentialsProvider->refresh();
        }
    });
}

KSThreadExecutor KSAWSStorage::executor() const
{
    // Operations take this at their start and capture it by value, so the thread for their
    // callbacks is settled then, not when the response arrives.
    return KSThreadExecutor::threadExecutorWithThread(callbacksThread());
}

// The ID becomes the first segment of every object key, so it must stay one segment:
// "us-east-1:abc" passes, while "us-east-1:abc/x" would point into a folder below another ID and
// is refused, as are control characters. An empty ID would put keys under a bare "/".
bool KSAWSStorage::isUsableIdentityId(const QString &identityId)
{
    if (identityId.isEmpty())
        return false;
    return std::none_of(identityId.begin(), identityId.end(), [](QChar c) {
        return c == QLatin1Char('/') || c.category() == QChar::Other_Control;
    });
}

// Reads the credentials at each call, so an operation uses the identity current when it starts.
// The result ends with "/", which keeps the prefix of ID "abc" from matching the keys of "abcd".
// No value means no usable identity, which callers report as not logged in.
std::optional<QString> KSAWSStorage::userKeyPrefix()
{
    const std::optional<KSAWSCredentials> credentials = currentCredentials();
    if (!credentials || !isUsableIdentityId(credentials->identityId))
        return std::nullopt;
    return credentials->identityId + QLatin1Char('/');
}

KSS3Client KSAWSStorage::objectStoreClient() const
{
    KSS3Client::Configuration configuration;
    // An unset endpoint is passed on as a present but empty string, not as an absent optional;
    // only a configured one goes through serviceAddress().
    configuration.endpoint = KSServiceSettings::value(KSAWSSettings::kObjectStoreEndpointKey).isEmpty()
        ? std::optional<QString>(QString())
        : KSAWSSettings::serviceAddress(KSAWSSettings::kObjectStoreEndpointKey);
    // A region in the settings wins, then the one in the identity pool ID, then the default inside
    // poolRegion().
    const QString region = KSServiceSettings::value(KSAWSSettings::kObjectStoreRegionKey);
    configuration.region = region.isEmpty() ? poolRegion(m_identityPoolId) : region;
    configuration.bucket = m_bucket;
    configuration.now = m_environment.now;
    configuration.transferTimeoutMs = m_environment.objectStoreTransferTimeoutMs;
    configuration.pageSize = m_environment.objectStorePageSize;
    configuration.maxListingPages = m_environment.objectStoreMaxListingPages;
    return KSS3Client(configuration, m_credentialsProvider);
}

// --- File operations ---

void KSAWSStorage::uploadFile(const QString &path, const QString &fileName, Completion completion)
{
    // Uploads without a precondition and drops the ETag. The adapter is itself never empty, so the
    // caller's completion has to be tested inside it.
    uploadFile(path, fileName, {},
               UploadCompletion([completion](const KSError &error, const QByteArray &) {
                                   if (completion)
                                       completion(error);
                               }));
}

void KSAWSStorage::uploadFile(const QString &path, const QString &fileName,
                              const Precondition &precondition, UploadCompletion completion)
{
    const KSThreadExecutor callbacks = executor();
    // Captures by reference, so it may be used only before this function returns. What outlives
    // the call, the completion and the error, is copied into the queued callback.
    const auto fail = [&](const QString &message, const KSError &error) {
        logObjectStore(message);
        if (completion)
            callbacks.enqueue([completion, error] { completion(error, {}); });
    };
    // A missing path and a directory both fail isFile(), so neither gets as far as the login
    // check.
    if (path.isEmpty() || !QFileInfo(path).isFile() || fileName.isEmpty()) {
        fail(QStringLiteral("Invalid upload operation parameters, upload failed."), invalidParameters());
        return;
    }
    const std::optional<QString> prefix = isLoggedIn() ? userKeyPrefix() : std::nullopt;
    if (!prefix) {
        fail(QStringLiteral("You are not logged in, upload failed."), KSAWSErrorWithCode(KSAWSErrorNotLoggedIn));
        return;
    }
    // Read once, so that the bytes sent are the bytes hashed into the signature.
    QFile file(path);
    // The size is tested before the file is opened, so an oversized document is never read into
    // memory. A file of exactly the cap is still allowed.
    if (const qint64 cap = KSSyncLimits::maxDocumentBytes(); file.size() > cap) {
        fail(QStringLiteral("The file \"%1\" is too large for a document (more than %2), not uploaded.")
                 .arg(fileName, KSSyncLimits::capText(cap)),
             KSAWSClientTooLargeError(cap));
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("Error during file uploading: ") + file.errorString(),
             KSAWSClientErrorWithCode(KSAWSClientErrorLocalFile));
        return;
    }
    const QByteArray body = file.readAll();
    logObjectStore(QStringLiteral("Begin file uploading: ") + fileName);
    // The single way out once the upload has begun: the network result, a failed look and a
    // version conflict all end here, so each is logged and reported in the same form.
    const auto finish = [callbacks, fileName, completion](const KSError &error, const QByteArray &etag) {
        if (error)
            logObjectStore(QStringLiteral("Error during file uploading: ") + error.localizedDescription);
        else
            logObjectStore(QStringLiteral("The file \"%1\" uploaded successfully.").arg(fileName));
        if (completion)
            callbacks.execute([completion, error, etag] { completion(error, etag); });
    };
    const KSS3Client client = objectStoreClient();
    const QString key = *prefix + fileName;
    // Client, key and body are captured by value because this may run from the look's callback,
    // after uploadFile() has returned. The precondition goes with the request even after a look,
    // for stores that check it themselves.
    const auto put = [client, key, body, precondition, finish] {
        client.putObject(key, body, precondition, [finish](const KSS3Client::Response &response) {
            finish(conflictOr(response), response.etag);
        });
    };
    if (precondition.kind == Precondition::Kind::None) {
        put();
        return;
    }
    lookAtObject(client, key, [precondition, put, finish](const KSError &error, const std::optional<QByteArray> &etag) {
        // Absent requires that there is no object. Otherwise the ETags must match, and a missing
        // ETag equals nothing: with "a1" expected, both "b2" and a deleted object end as a
        // conflict and nothing is sent.
        if (error)
            finish(error, {});
        else if (precondition.kind == Precondition::Kind::Absent ? !etag : etag == precondition.etag)
            put();
        else
            finish(KSAWSClientErrorWithCode(KSAWSClientErrorVersionConflict), {});
    });
}

// Asks for the object's headers only, so no content is transferred. It needs a usable identity
// but, unlike upload and download, does not ask isLoggedIn().
void KSAWSStorage::fileModificationDate(const QString &fileName, DateCompletion completion)
{
    const KSThreadExecutor callbacks = executor();
    // Without a completion there is nobody to tell, so the request is not made and the log line is
    // the only trace.
    if (!completion || fileName.isEmpty()) {
        logObjectStore(QStringLiteral("Invalid modification date operation parameters."));
        if (completion)
            callbacks.enqueue([completion] { completion(invalidParameters(), {}, {}); });
        return;
    }
    const std::optional<QString> prefix = userKeyPrefix();
    if (!prefix) {
        logObjectStore(QStringLiteral("You are not logged in, modification date request failed."));
        callbacks.enqueue([completion] { completion(KSAWSErrorWithCode(KSAWSErrorNotLoggedIn), {}, {}); });
        return;
    }
    objectStoreClient().headObject(*prefix + fileName, [callbacks, fileName, completion](const auto &response) {
        if (response.error)
            logObjectStore(QStringLiteral("Error during modification date request: ") + response.error.localizedDescription);
        else
            logObjectStore(QStringLiteral("The file \"%1\" modification date received.").arg(fileName));
        // On an error the date and ETag are blanked, so a caller never receives header values from
        // a failed response.
        callbacks.execute([completion, response] {
            completion(response.error, response.error ? QDateTime() : response.lastModified,
                       response.error ? QByteArray() : response.etag);
        });
    });
}

// Ends in one of two callbacks: noChangesBlock when the store answers 304 to the given date,
// completion in every other case. A caller that waits for the end of the operation must handle
// both.
void KSAWSStorage::downloadFileIfChanged(
    const QString &fileName, const QString &path, const std::optional<QDateTime> &date, DownloadCompletion completion,
    NoChangesBlock noChangesBlock)
{
    const KSThreadExecutor callbacks = executor();
    const auto fail = [&](const QString &message, const KSError &error) {
        logObjectStore(message);
        if (completion)
            callbacks.enqueue([completion, error] { completion(error, std::nullopt); });
    };
    if (fileName.isEmpty() || path.isEmpty()) {
        fail(QStringLiteral("Invalid download operation parameters, download failed."), invalidParameters());
        return;
    }
    const std::optional<QString> prefix = isLoggedIn() ? userKeyPrefix() : std::nullopt;
    if (!prefix) {
        fail(QStringLiteral("You are not logged in, download failed."), KSAWSErrorWithCode(KSAWSErrorNotLoggedIn));
        return;
    }
    logObjectStore(QStringLiteral("Begin file downloading: ") + fileName);
    objectStoreClient().getObject(*prefix + fileName, date, KSSyncLimits::maxDocumentBytes(),
                                  [=](const KSS3Client::Response &response) {
        // Has to come before the write below: a 304 carries no content, and writing its body would
        // replace the local file with an empty one.
        if (!response.error && response.status == 304) {
            logObjectStore(QStringLiteral("The file \"%1\" wasn't changed on the server side, so downloading canceled.")
                       .arg(fileName));
            if (noChangesBlock)
                callbacks.execute(noChangesBlock);
            return;
        }
        KSError error = response.error;
        // The destination is replaced only now, in one step: a failed transfer leaves it as it was.
        KSAtomicFile destination(path);
        // The write is attempted only after a clean transfer, and its own failure becomes a local
        // file error, which the code below treats like a failed download.
        if (!error && !destination.write(response.body))
            error = KSAWSClientErrorWithCode(KSAWSClientErrorLocalFile);
        if (error) {
            logObjectStore(QStringLiteral("Error during file downloading: ") + error.localizedDescription);
            // Translated after logging, so the log keeps the store's own description while the
            // caller gets KSAWSErrorNoData and can tell a missing object from a failed transfer.
            if (response.serverCode == QLatin1String("NoSuchKey"))
                error = KSAWSErrorWithCode(KSAWSErrorNoData);
        } else {
            logObjectStore(QStringLiteral("The file \"%1\" downloaded successfully (md: %2).")
                       .arg(fileName, dateText(response.lastModified)));
        }
        std::optional<DownloadInfo> info;
        // A success without a readable modification date completes with no error and no info, so
        // callers must not take missing info for a failure. The data field stays empty here;
        // downloadDataIfChanged() fills it.
        if (!error && response.lastModified.isValid())
            info = DownloadInfo{response.lastModified, response.etag, {}};
        if (completion)
            callbacks.execute([completion, error, info] { completion(error, info); });
    });
}

void KSAWSStorage::downloadFile(const QString &fileName, const QString &path,
                                DownloadCompletion completion)
{
    // With no date there is nothing to compare against, so an empty noChangesBlock is enough.
    downloadFileIfChanged(fileName, path, std::nullopt, std::move(completion),
                          {});
}

void KSAWSStorage::deleteFileWithCompletion(const QString &fileName, Completion completion)
{
    deleteFileWithCompletion(fileName, {}, std::move(completion));
}

void KSAWSStorage::deleteFileWithCompletion(const QString &fileName, const Precondition &precondition,
                                            Completion completion)
{
    const KSThreadExecutor callbacks = executor();
    const auto fail = [&](const QString &message, const KSError &error) {
        logObjectStore(message);
        if (completion)
            callbacks.enqueue([completion, error] { completion(error); });
    };
    // Absent asks for an object that does not exist, which leaves nothing to delete, so it is
    // refused as a bad argument.
    if (fileName.isEmpty() || precondition.kind == Precondition::Kind::Absent) {
        fail(QStringLiteral("Invalid delete file operation parameters."), invalidParameters());
        return;
    }
    const std::optional<QString> prefix = userKeyPrefix();
    if (!prefix) {
        fail(QStringLiteral("You are not logged in, deleting failed."), KSAWSErrorWithCode(KSAWSErrorNotLoggedIn));
        return;
    }
    const auto finish = [callbacks, fileName, completion](const KSError &error) {
        // A conflict is an error as well, so it is tested first; in the other order it would be
        // logged as a plain failure.
        if (isKSAWSClientError(error, KSAWSClientErrorVersionConflict))
            logObjectStore(QStringLiteral("The file \"%1\" changed on the server side, so not deleted.").arg(fileName));
        else if (error)
            logObjectStore(QStringLiteral("Error during file deleting: ") + error.localizedDescription);
        else
            logObjectStore(QStringLiteral("The file \"%1\" deleted successfully.").arg(fileName));
        if (completion)
            callbacks.execute([completion, error] { completion(error); });
    };
    const KSS3Client client = objectStoreClient();
    const QString key = *prefix + fileName;
    // Kept as a closure so that the unconditional path and the look's callback send the same
    // request. A conflict found by the store itself is translated by conflictOr(), so it reaches
    // finish() just like one found by the look.
    const auto remove = [client, key, precondition, finish] {
        client.deleteObject(key, precondition,
                            [finish](const KSS3Client::Response &response) { finish(conflictOr(response)); });
    };
    if (precondition.kind == Precondition::Kind::None) {
        remove();
        return;
    }
    // With "a1" expected, an object at "a1" is deleted, one at "b2" gives a version conflict, and
    // no object at all counts as success. The last case differs from an upload, where a vanished
    // object is a conflict.
    lookAtObject(client, key, [precondition, remove, finish](const KSError &error, const std::optional<QByteArray> &etag) {
        if (error)
            finish(error);
        else if (!etag)
            finish({});  // gone already: what the deletion was for
        else if (*etag == precondition.etag)
            remove();
        else
            finish(KSAWSClientErrorWithCode(KSAWSClientErrorVersionConflict));
    });
}

// Produces a listing keyed by bare file name, without the identity or folder part of the object
// key. On an error the completion gets no listing, while an empty folder gives an empty one.
void KSAWSStorage::filesInFolder(const QString &folder, ListingCompletion completion)
{
    const KSThreadExecutor callbacks = executor();
    // A null folder is none given; "" and "/" are the user's folder itself.
    if (folder.isNull() || !completion) {
        logObjectStore(QStringLiteral("Invalid search files operation parameters."));
        if (completion)
            callbacks.enqueue([completion] { completion(invalidParameters(), std::nullopt); });
        return;
    }
    std::optional<QString> prefix = userKeyPrefix();
    if (!prefix) {
        logObjectStore(QStringLiteral("You are not logged in, listing failed."));
        callbacks.enqueue([completion] { completion(KSAWSErrorWithCode(KSAWSErrorNotLoggedIn), std::nullopt); });
        return;
    }
    // A sub-folder is listed by its own prefix, which ends with "/" like the user's.
    QString subFolder = folder;
    // Leading slashes go because the user's prefix already ends with one: "/docs" becomes "docs/"
    // and the request asks for "<ID>/docs/". The closing slash keeps "docs" from also matching
    // "docs2/a.txt". For "/" nothing remains, and the user's own prefix is listed.
    while (subFolder.startsWith(QLatin1Char('/')))
        subFolder.remove(0, 1);
    if (!subFolder.isEmpty() && !subFolder.endsWith(QLatin1Char('/')))
        subFolder += QLatin1Char('/');
    *prefix += subFolder;

    objectStoreClient().listObjects(*prefix, [callbacks, completion](const KSError &error, const auto &objects) {
        if (error) {
            logObjectStore(QStringLiteral("Failed to get list of files on the server side: ") + error.localizedDescription);
            callbacks.execute([completion, error] { completion(error, std::nullopt); });
            return;
        }
        FileListing listing;
        for (const KSS3Client::ListedObject &object : objects) {
            // An entry without a key or a valid date is left out, so every date in the listing is
            // valid.
            if (object.key.isEmpty() || !object.lastModified.isValid())
                continue;
            // "<ID>/docs/a.txt" gives "a.txt". A key that ends with "/", such as a folder marker,
            // gives an empty name and is skipped. Without any slash lastIndexOf() returns -1, and
            // mid(0) keeps the whole key.
            const QString name = object.key.mid(object.key.lastIndexOf(QLatin1Char('/')) + 1);
            if (!name.isEmpty())
                listing.insert(name, {object.lastModified, object.etag, object.size});
        }
        logObjectStore(QStringLiteral("Got list of files on the server side: %1").arg(listing.size()));
        callbacks.execute([completion, listing] { completion({}, listing); });
    });
}

// --- Byte variants ---

void KSAWSStorage::uploadData(const QByteArray &data, const QString &fileName,
                              Completion completion)
{
    auto file = std::make_shared<QTemporaryFile>(KSPaths::temporaryPath() + QStringLiteral("/upload-XXXXXX"));
    // The flush matters because uploadFile() opens the file again by name: bytes still in this
    // object's buffer would be missing from that read. A short write counts as a failure, so
    // truncated data is not uploaded.
    if (!file->open() || file->write(data) != data.size() || !file->flush()) {
        logObjectStore(QStringLiteral("Error during file uploading: ") + file->errorString());
        if (completion)
            executor().enqueue([completion] { completion(KSAWSClientErrorWithCode(KSAWSClientErrorLocalFile)); });
        return;
    }
    // The temporary file goes when the last copy of the completion does.
    uploadFile(file->fileName(), fileName, [file, completion](const KSError &error) {
        if (completion)
            completion(error);
    });
}

void KSAWSStorage::downloadDataIfChanged(
    const QString &fileName, const std::optional<QDateTime> &date, DownloadCompletion completion,
    NoChangesBlock noChangesBlock)
{
    // Shared because QTemporaryFile removes its file when destroyed. Both callbacks below hold a
    // copy, so the name stays reserved and the content readable until the download has ended
    // either way.
    auto file = std::make_shared<QTemporaryFile>(KSPaths::temporaryPath() + QStringLiteral("/download-XXXXXX"));
    if (!file->open()) {
        logObjectStore(QStringLiteral("Error during file downloading: ") + file->errorString());
        if (completion) {
            executor().enqueue(
                [completion] { completion(KSAWSClientErrorWithCode(KSAWSClientErrorLocalFile), std::nullopt); });
        }
        return;
    }
    file->close();  // only its name is taken; the download replaces the file
    downloadFileIfChanged(
        fileName, file->fileName(), date,
        [file, completion](const KSError &error, std::optional<DownloadInfo> info) {
            // The inner callback always exists, even when the caller gave none, so the caller's
            // completion is tested here, before the content is read.
            if (!completion)
                return;
            // The bytes come with or without a known date.
            QFile downloaded(file->fileName());
            // The name is opened through a fresh QFile to read what the download put there. When
            // the response had no date, info is created here, so the bytes still reach the caller,
            // with the date left unset.
            if (!error && downloaded.open(QIODevice::ReadOnly)) {
                info = info.value_or(DownloadInfo());
                info->data = downloaded.readAll();
            }
            completion(error, info);
        },
        [file, noChangesBlock] {
            // Nothing was downloaded in this case, so there are no bytes to hand over. The
            // captured file serves only to tie the temporary file's lifetime to this callback.
            if (noChangesBlock)
                noChangesBlock();
        });
}

void KSAWSStorage::downloadData(const QString &fileName, DownloadCompletion completion)
{
    // Without a date the download is unconditional, so the result arrives through completion
    // alone.
    downloadDataIfChanged(fileName, std::nullopt, std::move(completion), {});
}
