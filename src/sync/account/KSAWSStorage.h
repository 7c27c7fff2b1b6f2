// The account storage client: the requests to the maker's account server (sign-in, sign-up,
// password restore and change), the sign-in token's life cycle, sign-out, and the signed-in
// user's credentials, kept in the secret store.
//
// The account server is an HTTPS GET interface at the "accountServerAddress" setting; without it
// (or with a plain-HTTP address of another machine) nothing is sent and every request ends with
// error 0. Requests go out from the network thread, which also reads their answers; the
// completions of sign-in, sign-up, restore and password change then run on the main thread. No
// log line or error text shows a request's query, a password digest, an access token or the
// token record: logs show the address without its query.
//
// The credentials live in one secret-store item (service keychainServiceName(), key "Account")
// whose data is a JSON object: "email", "pswdHash", "identityId", "token", "accountId" (texts)
// and "tokenExpiration" (milliseconds since 1970). Items of earlier versions may hold the plain
// "password" in place of "pswdHash", or an e-mail with capitals; both are converted when read.
// The record last read is kept in memory. The main thread, the sync thread and the network
// thread all use the credentials and the pending sign-in, so one mutex guards the cache, the
// item and the pending sign-in together: a read never caches a record that a write has already
// replaced, a sign-in ends once, and a token answer is stored only for the credentials it was
// asked for.
//
// The object-store side (KSAWSStorageObjectStore.cpp): each user's files are objects under the key
// prefix of the user's identity ID, in the bucket of the settings, reached with temporary
// credentials of the identity pool for the identity and its sign-in token. Every result of a file
// operation is delivered on the callbacks thread; argument and sign-in errors too, but always
// after the call has returned.
#pragma once

#include "DAIdentityProviderDelegate.h"
#include "KSAWSCredentials.h"
#include "KSS3Client.h"

#include "foundation/core/KSError.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QTimeZone>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class DeveloperAuthenticatedIdentityProvider;
class KSAWSUserInfo;
class KSCognitoCredentialsProvider;
class KSThreadExecutor;
class QThread;

// What the storage reads of its surroundings; tests give their own.
struct KSAWSStorageEnvironment
{
    std::function<QDateTime()> now = &QDateTime::currentDateTimeUtc;
    QTimeZone timeZone = QTimeZone::systemTimeZone();
    QLocale locale;
    int transferTimeoutMs = 30000;
    // The object store's and the identity service's requests; every pass ends within it.
    int objectStoreTransferTimeoutMs = 60000;
    // Keys per page of a listing; 0: the store's own page size.
    int objectStorePageSize = 0;
    // The pages a listing may take before it counts as one that never ends.
    int objectStoreMaxListingPages = 1000;
};

class KSAWSStorage : public DAIdentityProviderDelegate, public std::enable_shared_from_this<KSAWSStorage>
{
public:
    // Takes one error; a null error is success.
    using Completion = std::function<void(const KSError &error)>;

    using Environment = KSAWSStorageEnvironment;

    // The object's last change, in whole seconds (invalid when the store gave none), and its ETag,
    // which tells one version of the object from another.
    using DateCompletion =
        std::function<void(const KSError &error, const QDateTime &modificationDate, const QByteArray &etag)>;
    // The ETag of the object that the upload made; empty when the store gave none.
    using UploadCompletion = std::function<void(const KSError &error, const QByteArray &etag)>;
    // What an upload may replace, or a deletion remove: anything, no object (uploads only), or the
    // version with an ETag.
    using Precondition = KSS3Client::Precondition;
    // What a download found out: the object's last change ("modificationDate"), its ETag (empty
    // when the store gave none) and, for the byte variants, the bytes ("data").
    struct DownloadInfo
    {
        QDateTime modificationDate;
        QByteArray etag;
        QByteArray data;
    };
    // The information is given only on success and when the store named the object's last change.
    using DownloadCompletion = std::function<void(const KSError &error, const std::optional<DownloadInfo> &info)>;
    using NoChangesBlock = std::function<void()>;
    // An object of a listing: its last change ("md"), in whole seconds, its ETag, which tells one
    // version of the object from another (empty when the store gave none), and its size (-1 when
    // the store gave none).
    struct ListedFile
    {
        QDateTime modificationDate;
        QByteArray etag;
        qint64 size = -1;

        friend bool operator==(const ListedFile &, const ListedFile &) = default;
    };
    // File name -> the object.
    using FileListing = QMap<QString, ListedFile>;
    using ListingCompletion = std::function<void(const KSError &error, const std::optional<FileListing> &listing)>;

    // Keeps the settings (each may be empty). Requests in flight keep the storage alive, so it is
    // always owned through a shared pointer.
    static std::shared_ptr<KSAWSStorage> create(const QString &productID, const QString &identityPoolId,
                                                const QString &providerName, const QString &bucket,
                                                const QString &keychainGroup, Environment environment = {});
    ~KSAWSStorage();

    QString productID() const { return m_productID; }
    QString identityPoolId() const { return m_identityPoolId; }
    QString providerName() const { return m_providerName; }
    QString bucket() const { return m_bucket; }
    QString keychainGroup() const { return m_keychainGroup; }
    // The application's display name, sent as "pn".
    QString productName() const;
    // The distribution channel, sent as "dstr" when set; set it before the first request.
    QString wayToDistribute() const { return m_wayToDistribute; }
    void setWayToDistribute(const QString &wayToDistribute) { m_wayToDistribute = wayToDistribute; }
    // Where the object store's results are delivered; the main thread while unset.
    QThread *callbacksThread() const;
    void setCallbacksThread(QThread *thread) { m_callbacksThread = thread; }

    // --- Account operations; any thread ---

    // Signs in with the user info's e-mail and digest. Ends on the main thread: error 4 when
    // signed in already, 1 offline, 0 without an answer, 6, 7 or 15 for the server's refusals,
    // and 9 for any other failure, after which the stored credentials are gone.
    void logInWithUserInfo(const KSAWSUserInfo &userInfo, Completion completion);
    // Registers the account; with andLogin, an answer of any kind is followed by a sign-in with
    // the same user info, whose outcome the completion gets.
    void registerUser(const KSAWSUserInfo &userInfo, bool andLogin,
                      Completion completion);
    // Asks the server to mail a new password to the address.
    void restorePassword(const QString &email, Completion completion);
    // Changes the account's password (the user info holds the old one's digest) and signs in
    // again with the new one. Missing arguments end at once, on the calling thread, with 12.
    void changePassword(const KSAWSUserInfo &userInfo, const QString &password,
                        Completion completion);
    // Signs out at once: reports the sign-out to the tracker, removes the credentials, and ends a
    // sign-in in progress with error 9. Nothing is sent to the account server.
    void logout();
    // Signs out once per installation ("AWSFirstLaunch").
    void logoutAtFirstLaunch();

    bool isLoggedIn();
    QString accountEmail();
    QString accountId();

    // Gives the block the stored identity and token, renewing the token first when it has run
    // out. The block runs on the calling thread when the token is current, else on the network
    // thread. Its outcome also ends a sign-in in progress.
    void refreshIdentity(IdentityBlock block) override;

    // --- The per-user object store; any thread, results on the callbacks thread ---

    // Uploads the local file as the object of the file name, when the object is what the
    // precondition asks (anything, by default); a file larger than a document may be
    // (KSSyncLimits) is refused with KSAWSClientErrorTooLarge. An object that is not what the
    // precondition asks is left as it is and the upload ends with KSAWSClientErrorVersionConflict:
    // the object is looked at (HEAD) right before the PUT, which also carries the condition
    // ("If-Match", "If-None-Match: *"), since some stores ignore those headers on PUT.
    void uploadFile(const QString &path, const QString &fileName,
                    const Precondition &precondition, UploadCompletion completion);
    void uploadFile(const QString &path, const QString &fileName, Completion completion);
    void fileModificationDate(const QString &fileName, DateCompletion completion);
    // Downloads the object into the local path (replaced only when the object came: never on a
    // failure or when nothing changed). With a date, an object not changed since then calls only
    // the no-changes block. A missing object is error 13; one larger than a document may be
    // (KSSyncLimits) is KSAWSClientErrorTooLarge.
    void downloadFileIfChanged(const QString &fileName, const QString &path,
                                                                     const std::optional<QDateTime> &date,
                                                                     DownloadCompletion completion,
                                                                     NoChangesBlock noChangesBlock);
    void downloadFile(const QString &fileName, const QString &path, DownloadCompletion completion);
    void deleteFileWithCompletion(const QString &fileName, Completion completion);
    // Deletes the object only while it is the version that the precondition names (any version by
    // default); another version is left as it is and the deletion ends with
    // KSAWSClientErrorVersionConflict, found as an upload's is (a look, then "If-Match"). An object
    // that is gone already counts as deleted.
    void deleteFileWithCompletion(const QString &fileName, const Precondition &precondition, Completion completion);
    // The files directly in the user's folder ("/" or "") or in a folder under it; sub-folders and
    // keys ending in "/" are not listed. Every page is read; a listing that cannot be completed is
    // an error.
    void filesInFolder(const QString &folder, ListingCompletion completion);
    // The same through a temporary file of the program's private temporary folder.
    void uploadData(const QByteArray &data, const QString &fileName, Completion completion);
    void downloadDataIfChanged(const QString &fileName,
                                                                       const std::optional<QDateTime> &date,
                                                                       DownloadCompletion completion,
                                                                       NoChangesBlock noChangesBlock);
    void downloadData(const QString &fileName, DownloadCompletion completion);

    // The identity behind the object store's credentials.
    KSCognitoCredentialsProvider &credentialsProvider() const { return *m_credentialsProvider; }
    // Points the identity provider at the stored identity and e-mail, or at no identity when
    // signed out; credentials of another identity are forgotten.
    void updateCredentialsProvider();
    // The executor of the callbacks thread.
    KSThreadExecutor executor() const;
    // An identity ID becomes a key prefix only when it is not empty and holds no "/" and no
    // control character; any other counts as no identity.
    static bool isUsableIdentityId(const QString &identityId);

    // --- The credential store ---

    // The secret store's service name of the credentials item: the bundle identifier (cut to its
    // first three components when a keychain group is set) followed by "-ksawss".
    QString keychainServiceName() const;
    // The stored credentials; nothing when there is no item, it cannot be read, or it lacks the
    // e-mail or the digest.
    std::optional<KSAWSCredentials> currentCredentials();
    // Stores a valid record, or removes the item for nothing or an invalid record. False when
    // the secret store failed (no Secret Service): then no item is left behind.
    bool setCurrentCredentials(const std::optional<KSAWSCredentials> &credentials);

    // --- Requests and answers ---

    // Whether the account server's address and the access token of its requests are set.
    static bool hasAccountServer();

    // Appends "&name=value" with the value percent-encoded in full; an empty base stays empty,
    // and an empty name or value adds nothing.
    static QString addParamToNameValue(const QString &base, const QString &name, const QString &value);
    // The request addresses with their queries; empty when the server is unavailable or, for the
    // sign-in, without valid stored credentials, and for the password change without the e-mail,
    // the old digest or the new password.
    QString loginUrl();
    QString registerUrlWithUI(const KSAWSUserInfo &userInfo) const;
    QString restoreUrlWithEmail(const QString &email) const;
    QString changePasswordURL(const KSAWSUserInfo &userInfo, const QString &password) const;

    // The answer readers: the body, or nothing when no answer came, to an error or success. A
    // sign-in answer that is a token record is stored, but only while the stored credentials are
    // still those the request was made for.
    KSError processUpdateTokenResponse(const std::optional<QByteArray> &response, const KSAWSCredentials &requested);
    static KSError validateRegisterResponse(const std::optional<QByteArray> &response);
    static KSError processRestoreResponse(const std::optional<QByteArray> &response);
    static KSError processChangePasswordResponse(const std::optional<QByteArray> &response);

    // Sends the sign-in request for the stored credentials; the completion gets the sign-in
    // reader's outcome on the network thread, or error 5 at once without valid credentials.
    void updateToken(Completion completion);

private:
    struct PendingLogin
    {
        quint64 attempt = 0;
        Completion completion;
    };

    KSAWSStorage(const QString &productID, const QString &identityPoolId, const QString &providerName,
                 const QString &bucket, const QString &keychainGroup, Environment environment);

    QString loginUrlForCredentials(const KSAWSCredentials &credentials) const;
    // Ends sign-in `attempt` (0: none was in progress when the refresh began) with the error.
    void callLoginCompletionBlock(KSError error, quint64 attempt);
    // Sends the GET and hands the answer's body (nothing when none came) to `answered`, on the
    // network thread.
    void sendRequest(const QString &url, std::function<void(const std::optional<QByteArray> &response)> answered);

    void makeCredentialsProvider();
    // The object store's client by the settings of the moment.
    KSS3Client objectStoreClient() const;
    // The user's key prefix ("<identity ID>/"); nothing without a usable identity.
    std::optional<QString> userKeyPrefix();
    // Re-points the identity after the stored e-mail was converted, and fetches a token for it.
    void identityDidConvert();

    // The credential store; the caller holds m_mutex.
    std::optional<KSAWSCredentials> readCredentialsLocked();
    bool writeCredentialsLocked(const std::optional<KSAWSCredentials> &credentials);
    std::optional<QByteArray> credentialsDataFromKeychain() const;
    bool saveCredentials(const QByteArray &data) const;
    bool deleteCredentialsDataFromKeychain() const;

    const QString m_productID;
    const QString m_identityPoolId;
    const QString m_providerName;
    const QString m_bucket;
    const QString m_keychainGroup;
    const Environment m_environment;
    QString m_wayToDistribute;
    std::atomic<QThread *> m_callbacksThread = nullptr;  // Not owned.
    std::shared_ptr<KSCognitoCredentialsProvider> m_credentialsProvider;  // Made by create().

    QMutex m_mutex;
    std::optional<KSAWSCredentials> m_credentialsCache;  // Guarded by m_mutex.
    std::optional<PendingLogin> m_loginCompletion;       // Guarded by m_mutex.
    quint64 m_lastLoginAttempt = 0;                      // Guarded by m_mutex.
};
