// KSAWSStorage: the account server (requests, answers, sign-in and sign-out). The credential
// store is in KSAWSStorageCredentials.cpp.

#include "KSAWSStorage.h"

#include "KSAWSErrorDomain.h"
#include "KSAWSSettings.h"
#include "KSAWSUserInfo.h"
#include "KSCognitoCredentialsProvider.h"
#include "KSNetworkThread.h"

#include "foundation/system/BundleAppParameters.h"
#include "foundation/system/KSLog.h"
#include "foundation/system/Reachability.h"
#include "platform/KSNotificationCenter.h"
#include "platform/KSRunLoop.h"
#include "platform/KSSecretStore.h"
#include "platform/KSUserDefaults.h"
#include "services/DeviceIdentifier.h"
#include "services/KSServiceSettings.h"
#include "services/tracker/KSUserTracker.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {

// Runs the account requests and the sign-in. Each request address is built from a shared base,
// fetched on the network thread, and its answer body turned into a KSError. A sign-in takes a
// longer path: the credentials are stored without an identity under a numbered pending sign-in,
// and the credentials provider's refresh comes back through refreshIdentity and updateToken.
// processUpdateTokenResponse then stores the token, and callLoginCompletionBlock ends the attempt
// with that number. Credentials and pending sign-in change together under m_mutex, which is
// released before a completion, the provider or the tracker is called.
const QString kLoginPath = QStringLiteral("/aws/account/identity.php");
const QString kRegisterPath = QStringLiteral("/aws/account/register.php");
const QString kRestorePath = QStringLiteral("/aws/account/restore.php");
const QString kChangePasswordPath = QStringLiteral("/aws/account/chpswd.php");

const QString kNeedUpdateAnswer = QStringLiteral("Need update");
const QString kNeedUpdateNotification = QStringLiteral("KSAWSNeedUpdate");
const QString kFirstLaunchKey = QStringLiteral("AWSFirstLaunch");

// How long a sign-in token is used, on this machine's clock; the server's own lasts a day.
constexpr qint64 kTokenLifetimeSeconds = 82800;

void logAWS(const QString &message)
{
    KSLog::log(QStringLiteral("AWS::") + message);
}

// The callers in this file capture what they need by value or through a shared pointer, so a block
// does not depend on the stack frame that posted it.
void onMainThread(std::function<void()> block)
{
    KSRunLoop::perform(KSRunLoop::mainThread(), std::move(block));
}

// Without a completion nothing is posted to the main thread. The error is copied into the block,
// so the caller's reference need not outlive the call.
void deliver(const KSAWSStorage::Completion &completion, const KSError &error)
{
    if (completion)
        onMainThread([completion, error] { completion(error); });
}

// Unlike deliver, this posts a block even when there is no completion, because the outcome of the
// sign-in is logged there either way. The completion runs first, the log line after it.
void endLogin(KSAWSStorage::Completion completion, const KSError &error)
{
    onMainThread([completion = std::move(completion), error] {
        if (completion)
            completion(error);
        logAWS(error ? QStringLiteral("Login Error: ") + error.localizedDescription
                     : QStringLiteral("Login successful."));
    });
}

// The server, the path and the access token: the start of every request address. Empty when the
// server or the token is missing.
QString requestBase(const QString &path, const char *accessTokenKey)
{
    const std::optional<QString> server = KSAWSSettings::serviceAddress(KSAWSSettings::kAccountServerAddressKey);
    const QString token = KSServiceSettings::value(accessTokenKey);
    if (!server || token.isEmpty())
        return {};
    // The token has to be the first parameter, since everything added later starts with "&". It is
    // encoded in full: a token "a+b" gives the path followed by "?st=a%2Bb".
    return *server + path + QStringLiteral("?st=") + QString::fromLatin1(QUrl::toPercentEncoding(token));
}

void logUnavailable()
{
    logAWS(QStringLiteral("No account server address or access token is set; nothing is sent."));
}

// True when the internet cannot be reached; the completion then hears error 1.
bool reportOffline(const KSAWSStorage::Completion &completion)
{
    if (Reachability::checkReachability(false))
        return false;
    deliver(completion, KSAWSErrorWithCode(KSAWSErrorNoInternet));
    return true;
}

// True when there is no address to send to (no usable server or token); the completion then
// hears error 0.
bool reportUnavailable(const QString &url, const KSAWSStorage::Completion &completion)
{
    if (!url.isEmpty())
        return false;
    logUnavailable();
    deliver(completion, KSAWSErrorWithCode(KSAWSErrorNoConnection));
    return true;
}

// The query carries the password digests and the access token.
QString addressForLog(const QString &url)
{
    return QUrl(url).toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

// A locale without a territory gives an empty text, and addParamToNameValue adds nothing for an
// empty value, so the registration then goes out without "cntry".
QString countryCode(const QLocale &locale)
{
    return locale.territory() == QLocale::AnyTerritory ? QString() : QLocale::territoryToCode(locale.territory());
}

// A sign-in that cannot keep its credentials has failed; the text says why.
KSError credentialsStoreError()
{
    // The code is KSAWSErrorLoginFailed because callLoginCompletionBlock passes that one on
    // unchanged. Another code outside its list would be replaced there, and the secret store's
    // explanation would be lost to the completion.
    return KSError(QString::fromLatin1(KSAWSErrorDomain), KSAWSErrorLoginFailed, KSSecretStore::failureText());
}

bool isOneOf(const KSError &error, std::initializer_list<KSAWSErrorCode> codes)
{
    return std::any_of(codes.begin(), codes.end(), [&](KSAWSErrorCode code) { return isKSAWSError(error, code); });
}

// Checked twice on the way to a password change: changePassword uses it to answer with the
// missing-parameters error, and changePasswordURL to return an empty address. Without the first
// check, missing arguments would look like a missing server.
bool hasChangePasswordArguments(const KSAWSUserInfo &userInfo, const QString &password)
{
    return !userInfo.email().isEmpty() && !userInfo.pswdHash().isEmpty() && !password.isEmpty();
}

// One answer text of the server and what it means; no error is success.
struct KnownAnswer
{
    QString text;
    std::optional<KSAWSErrorCode> error;
};

// The reading shared by the register, restore and password-change answers: the whole body is
// compared, case-sensitively, with the known answers.
KSError readAnswer(const std::optional<QByteArray> &response, const QString &logMessage,
                   std::initializer_list<KnownAnswer> answers, const KSError &otherwise)
{
    if (!response) {
        logAWS(QStringLiteral("Unable to connect to auth server."));
        return KSAWSErrorWithCode(KSAWSErrorNoConnection);
    }
    // An empty body is still an answer: it matches none of the texts and ends as the caller's
    // fallback error, not as a missing connection. The match is exact, so "Registered" followed by
    // a line break would not count as success.
    const QString text = QString::fromUtf8(*response);
    logAWS(logMessage + text);
    for (const KnownAnswer &answer : answers) {
        if (text == answer.text)
            return answer.error ? KSAWSErrorWithCode(*answer.error) : KSError();
    }
    return otherwise;
}

}  // namespace

// The only way to make a storage. The constructor is private, hence the plain new, and the
// provider is set up after the shared pointer owns the object, because shared_from_this throws
// while there is no owner. updateCredentialsProvider comes second, as it needs the provider that
// makeCredentialsProvider made.
std::shared_ptr<KSAWSStorage> KSAWSStorage::create(const QString &productID, const QString &identityPoolId,
                                                   const QString &providerName, const QString &bucket,
                                                   const QString &keychainGroup, Environment environment)
{
    std::shared_ptr<KSAWSStorage> storage(
        new KSAWSStorage(productID, identityPoolId, providerName, bucket, keychainGroup, std::move(environment)));
    storage->makeCredentialsProvider();
    storage->updateCredentialsProvider();
    return storage;
}

KSAWSStorage::KSAWSStorage(const QString &productID, const QString &identityPoolId, const QString &providerName,
                           const QString &bucket, const QString &keychainGroup, Environment environment)
    : m_productID(productID)
    , m_identityPoolId(identityPoolId)
    , m_providerName(providerName)
    , m_bucket(bucket)
    , m_keychainGroup(keychainGroup)
    , m_environment(std::move(environment))
{
}

KSAWSStorage::~KSAWSStorage() = default;

QString KSAWSStorage::productName() const
{
    return BundleAppParameters::displayName();
}

QThread *KSAWSStorage::callbacksThread() const
{
    // The atomic is read once into a local. Reading it again for the return could give null if
    // setCallbacksThread(nullptr) ran in between.
    QThread *thread = m_callbacksThread;
    return thread ? thread : KSRunLoop::mainThread();
}

// --- Account operations ---

bool KSAWSStorage::hasAccountServer()
{
    return !requestBase(kLoginPath, KSServiceSettings::kAccountAccessTokenKey).isEmpty();
}

// The checks come before any state is touched, so a sign-in refused here leaves the stored
// credentials and a sign-in in progress as they were. After them the new credentials replace the
// old record, and the result arrives later through callLoginCompletionBlock.
void KSAWSStorage::logInWithUserInfo(const KSAWSUserInfo &userInfo, Completion completion)
{
    if (isLoggedIn()) {
        deliver(completion, KSAWSErrorWithCode(KSAWSErrorAlreadyLoggedIn));
        return;
    }
    // The "||" stops at the first report, so an offline machine without a server address hears the
    // offline error alone and the completion runs once.
    if (reportOffline(completion)
        || reportUnavailable(requestBase(kLoginPath, KSServiceSettings::kAccountAccessTokenKey), completion))
        return;
    onMainThread([] { KSUserTracker::instance().performRequestsFromQueue(); });

    quint64 attempt = 0;
    std::optional<PendingLogin> superseded;
    bool stored = false;
    {
        QMutexLocker locker(&m_mutex);
        // Numbers start at 1, because callLoginCompletionBlock reads 0 as a refresh outside a
        // sign-in. If attempt 1 is pending and a second sign-in begins, the second becomes 2, and
        // a late outcome of attempt 1 no longer matches. Number, completion and credentials are
        // set under one lock, so refreshIdentity sees them together.
        attempt = ++m_lastLoginAttempt;
        superseded = std::exchange(m_loginCompletion, PendingLogin{attempt, std::move(completion)});
        stored = writeCredentialsLocked(KSAWSCredentials::credentialsWithUserInfo(userInfo));
    }
    // Ended only after the lock is gone. m_mutex is not recursive, and a completion may well call
    // isLoggedIn or another method that locks it.
    if (superseded)
        endLogin(std::move(superseded->completion), KSAWSErrorWithCode(KSAWSErrorLoginFailed));
    if (!stored) {
        callLoginCompletionBlock(credentialsStoreError(), attempt);
        return;
    }
    // The credentials provider's refresh asks this storage for the identity and token, and the
    // token update that it starts (the new credentials have none) ends the sign-in.
    updateCredentialsProvider();
    // Called without m_mutex, since the refresh leads to refreshIdentity, which locks it. The
    // provider must already have been pointed at the new credentials by the call above.
    m_credentialsProvider->refresh();
}

void KSAWSStorage::registerUser(const KSAWSUserInfo &userInfo, bool andLogin,
                                Completion completion)
{
    const QString url = registerUrlWithUI(userInfo);
    if (reportOffline(completion) || reportUnavailable(url, completion))
        return;
    logAWS(QStringLiteral("Register URL: ") + addressForLog(url));
    sendRequest(url, [self = shared_from_this(), userInfo, andLogin, completion](const auto &response) {
        // With a sign-in to follow, the sign-in's answer decides: an e-mail registered before
        // signs in when the password is that account's.
        if (response && andLogin) {
            // Needed because logInWithUserInfo refuses with KSAWSErrorAlreadyLoggedIn while an
            // identity is stored. When no answer came, this branch is skipped and whoever was
            // signed in stays signed in.
            self->logout();
            self->logInWithUserInfo(userInfo, completion);
            return;
        }
        deliver(completion, validateRegisterResponse(response));
    });
}

void KSAWSStorage::restorePassword(const QString &email, Completion completion)
{
    const QString url = restoreUrlWithEmail(email);
    if (reportOffline(completion) || reportUnavailable(url, completion))
        return;
    logAWS(QStringLiteral("Restore URL: ") + addressForLog(url));
    // Only the completion is captured: the reader is static, and a restore changes neither the
    // stored credentials nor a pending sign-in.
    sendRequest(url, [completion](const auto &response) { deliver(completion, processRestoreResponse(response)); });
}

void KSAWSStorage::changePassword(const KSAWSUserInfo &userInfo,
                                  const QString &password, Completion completion)
{
    if (reportOffline(completion))
        return;
    if (!hasChangePasswordArguments(userInfo, password)) {
        if (completion)
            completion(KSAWSErrorWithCode(KSAWSErrorMissingParameters));
        return;
    }
    const QString url = changePasswordURL(userInfo, password);
    if (reportUnavailable(url, completion))
        return;
    logAWS(QStringLiteral("Change password URL: ") + addressForLog(url));
    // The answer is read on the network thread, and the rest moves to the main thread as one
    // block. An error ends there with the old credentials still stored; only a confirmed change
    // goes on to the sign-out and the new sign-in.
    sendRequest(url, [self = shared_from_this(), userInfo, password, completion](const auto &response) {
        const KSError error = processChangePasswordResponse(response);
        onMainThread([self, userInfo, password, completion, error] {
            if (error) {
                if (completion)
                    completion(error);
                return;
            }
            // The stored digest belongs to the old password now, and logInWithUserInfo would
            // refuse while the old identity is stored, so the sign-out has to come first.
            self->logout();
            KSAWSUserInfo renewed = userInfo;
            renewed.setPassword(password);
            self->logInWithUserInfo(renewed, completion);
        });
    });
}

// Must not be called with m_mutex held, as it takes the lock itself. Calling it while signed out
// is allowed: the tracker is then not told, but a pending sign-in still ends.
void KSAWSStorage::logout()
{
    QString accountId;
    std::optional<PendingLogin> cancelled;
    {
        QMutexLocker locker(&m_mutex);
        // Read before the record is removed below; afterwards the account ID for the tracker would
        // be gone. It is empty for a sign-in that never got its token, and such a sign-out is not
        // reported.
        if (const std::optional<KSAWSCredentials> credentials = readCredentialsLocked())
            accountId = credentials->accountId;
        // The pending sign-in is taken out under the same lock that removes the credentials. A
        // token outcome arriving at this moment finds no pending attempt, so the completion cannot
        // be called a second time.
        cancelled = std::exchange(m_loginCompletion, std::nullopt);
        writeCredentialsLocked(std::nullopt);
    }
    updateCredentialsProvider();
    if (!accountId.isEmpty())
        onMainThread([accountId] { KSUserTracker::instance().trackLogoutFromAccount(accountId); });
    logAWS(QStringLiteral("Logged out"));
    // The sign-in's token answer will find no credentials to go with.
    if (cancelled)
        endLogin(std::move(cancelled->completion), KSAWSErrorWithCode(KSAWSErrorLoginFailed));
}

void KSAWSStorage::logoutAtFirstLaunch()
{
    KSUserDefaults &defaults = KSUserDefaults::standardUserDefaults();
    if (defaults.boolForKey(kFirstLaunchKey))
        return;
    // The flag is written and synchronized before the sign-out, so later launches return early
    // even if the program ends during logout.
    defaults.setBool(true, kFirstLaunchKey);
    defaults.synchronize();
    logout();
}

// The identity ID, not the mere presence of a record, decides. During a sign-in the e-mail and
// digest are already stored but the identity is not, so this is false and a second sign-in
// supersedes the first. An expired token does not matter: the user still counts as signed in.
bool KSAWSStorage::isLoggedIn()
{
    const std::optional<KSAWSCredentials> credentials = currentCredentials();
    return credentials && !credentials->identityId.isEmpty();
}

// Gives the e-mail as soon as a record is stored, so it can be non-empty during a sign-in, while
// isLoggedIn is still false.
QString KSAWSStorage::accountEmail()
{
    const std::optional<KSAWSCredentials> credentials = currentCredentials();
    return credentials ? credentials->email : QString();
}

QString KSAWSStorage::accountId()
{
    const std::optional<KSAWSCredentials> credentials = currentCredentials();
    return credentials ? credentials->accountId : QString();
}

void KSAWSStorage::refreshIdentity(IdentityBlock block)
{
    quint64 attempt = 0;
    std::optional<KSAWSCredentials> credentials;
    {
        QMutexLocker locker(&m_mutex);
        // Noted at the start, in the same lock as the credentials, so that the outcome goes to the
        // sign-in these credentials belong to. A sign-in that begins later gets another number and
        // is not ended by this refresh.
        attempt = m_loginCompletion ? m_loginCompletion->attempt : 0;
        credentials = readCredentialsLocked();
    }
    const auto finish = [self = shared_from_this(), block, attempt](const KSError &error) {
        if (block) {
            // Read again instead of using the copy from the start, because updateToken may have
            // stored a new token meanwhile. On an error the block gets two empty texts. The block
            // runs before the sign-in is ended, so the provider has its answer first.
            const std::optional<KSAWSCredentials> stored = error ? std::nullopt : self->currentCredentials();
            block(stored ? stored->identityId : QString(), stored ? stored->token : QString());
        }
        self->callLoginCompletionBlock(error, attempt);
    };
    // A token expiring exactly now is already renewed, as is one without a valid expiration.
    // Missing credentials also go on to updateToken, which ends with KSAWSErrorNotLoggedIn.
    if (credentials && credentials->tokenExpiration.isValid() && credentials->tokenExpiration > m_environment.now()) {
        finish({});
        return;
    }
    updateToken(finish);
}

void KSAWSStorage::updateToken(Completion completion)
{
    const auto finish = [completion](const KSError &error) {
        if (error)
            logAWS(QStringLiteral("Unable to update access token::") + error.localizedDescription);
        else
            logAWS(QStringLiteral("Access token updated successfully."));
        if (completion)
            completion(error);
    };
    const std::optional<KSAWSCredentials> credentials = currentCredentials();
    if (!credentials) {
        finish(KSAWSErrorWithCode(KSAWSErrorNotLoggedIn));
        return;
    }
    // Built from the copy that also travels with the request as `requested`. Reading the store a
    // second time could pair the address of one account with the check for another.
    const QString url = loginUrlForCredentials(*credentials);
    if (url.isEmpty()) {
        logUnavailable();
        finish(KSAWSErrorWithCode(KSAWSErrorNoConnection));
        return;
    }
    logAWS(QStringLiteral("Login URL: ") + addressForLog(url));
    sendRequest(url, [self = shared_from_this(), requested = *credentials, finish](const auto &response) {
        finish(self->processUpdateTokenResponse(response, requested));
    });
}

void KSAWSStorage::callLoginCompletionBlock(KSError error, quint64 attempt)
{
    // Other errors, such as a lost connection, leave the user signed in here, and the next refresh
    // tries again.
    if (attempt == 0) {
        // A refresh outside a sign-in: the server's refusals sign the user out.
        if (isOneOf(error, {KSAWSErrorInvalidEmail, KSAWSErrorInvalidPassword, KSAWSErrorNeedUpdate})) {
            logout();
            if (isKSAWSError(error, KSAWSErrorNeedUpdate)) {
                onMainThread([self = shared_from_this()] {
                    KSNotificationCenter::defaultCenter().postNotification(kNeedUpdateNotification, self.get());
                });
            }
        }
        return;
    }

    std::optional<PendingLogin> pending;
    {
        QMutexLocker locker(&m_mutex);
        // Ended already: a later sign-in or a sign-out took its place.
        if (!m_loginCompletion || m_loginCompletion->attempt != attempt)
            return;
        // Taken only after the number matched. This also protects the credentials: a failed older
        // attempt returns above and cannot delete the record that a newer sign-in has stored.
        pending = std::exchange(m_loginCompletion, std::nullopt);
        if (error)
            writeCredentialsLocked(std::nullopt);
    }
    if (error && !isOneOf(error, {KSAWSErrorNoConnection, KSAWSErrorInvalidEmail, KSAWSErrorInvalidPassword,
                                  KSAWSErrorLoginFailed, KSAWSErrorNeedUpdate})) {
        // The original text is logged here because endLogin sees only the replacement.
        // KSAWSErrorTokenRefreshFailed, for example, reaches the completion as
        // KSAWSErrorLoginFailed.
        logAWS(QStringLiteral("Login Error: ") + error.localizedDescription);
        error = KSAWSErrorWithCode(KSAWSErrorLoginFailed);
    }
    endLogin(std::move(pending->completion), error);
}

// --- Requests and answers ---

QString KSAWSStorage::addParamToNameValue(const QString &base, const QString &name, const QString &value)
{
    // Carries a missing server or token through a whole chain of calls: requestBase gives an empty
    // text, each added parameter keeps it empty, and the caller needs a single isEmpty check at
    // the end.
    if (base.isEmpty())
        return {};
    return KSUserTracker::addParamToNameValue(base, name, value);
}

QString KSAWSStorage::loginUrl()
{
    const std::optional<KSAWSCredentials> credentials = currentCredentials();
    return credentials ? loginUrlForCredentials(*credentials) : QString();
}

QString KSAWSStorage::loginUrlForCredentials(const KSAWSCredentials &credentials) const
{
    if (!credentials.isValid())
        return {};
    QString url = requestBase(kLoginPath, KSServiceSettings::kAccountAccessTokenKey);
    url = addParamToNameValue(url, QStringLiteral("email"), credentials.email);
    url = addParamToNameValue(url, QStringLiteral("hash"), credentials.pswdHash);
    url = addParamToNameValue(url, QStringLiteral("pool"), m_identityPoolId);
    url = addParamToNameValue(url, QStringLiteral("provider"), m_providerName);
    url = addParamToNameValue(url, QStringLiteral("bid"), BundleAppParameters::bundleIdentifier());
    url = addParamToNameValue(url, QStringLiteral("did"), deviceIdentifier());
    url = addParamToNameValue(url, QStringLiteral("appv"), BundleAppParameters::versionString());
    return addParamToNameValue(url, QStringLiteral("dstr"), m_wayToDistribute);
}

QString KSAWSStorage::registerUrlWithUI(const KSAWSUserInfo &userInfo) const
{
    const bool subscribe = userInfo.subscribe();
    const QTimeZone &zone = m_environment.timeZone;
    // The division drops part hours: an offset of +5:30 is 19800 seconds and gives 5, and -3:30 is
    // -12600 seconds and gives -3.
    const long offsetHours = zone.offsetFromUtc(m_environment.now()) / 3600;  // truncated toward zero
    QString url = requestBase(kRegisterPath, KSServiceSettings::kAccountAccessTokenKey);
    // The name is sent only by users who subscribe. For the others the value is empty, which
    // leaves the parameter out altogether.
    url = addParamToNameValue(url, QStringLiteral("name"), subscribe ? userInfo.name() : QString());
    url = addParamToNameValue(url, QStringLiteral("email"), userInfo.email());
    url = addParamToNameValue(url, QStringLiteral("hash"), userInfo.pswdHash());
    url = addParamToNameValue(url, QStringLiteral("cntry"), countryCode(m_environment.locale));
    url = addParamToNameValue(url, QStringLiteral("sbscrbd"), subscribe ? QStringLiteral("1") : QStringLiteral("0"));
    url = addParamToNameValue(url, QStringLiteral("sbsc"), subscribe ? QStringLiteral("yes") : QStringLiteral("no"));
    url = addParamToNameValue(url, QStringLiteral("did"), deviceIdentifier());
    url = addParamToNameValue(url, QStringLiteral("bid"), BundleAppParameters::bundleIdentifier());
    url = addParamToNameValue(url, QStringLiteral("tzt"), QString::number(offsetHours));
    url = addParamToNameValue(url, QStringLiteral("tzn"), QString::fromUtf8(zone.id()));
    url = addParamToNameValue(url, QStringLiteral("pro"),
                              userInfo.proVersion() ? QStringLiteral("1") : QStringLiteral("0"));
    url = addParamToNameValue(url, QStringLiteral("appv"), BundleAppParameters::versionString());
    return addParamToNameValue(url, QStringLiteral("dstr"), m_wayToDistribute);
}

QString KSAWSStorage::restoreUrlWithEmail(const QString &email) const
{
    // The address passes through KSAWSUserInfo so that it is sent in the same form as in a
    // registration, which also reads it from email().
    KSAWSUserInfo userInfo;
    userInfo.setEmail(email);
    QString url = requestBase(kRestorePath, KSServiceSettings::kAccountAccessTokenKey);
    url = addParamToNameValue(url, QStringLiteral("product"), m_productID);
    url = addParamToNameValue(url, QStringLiteral("email"), userInfo.email());
    url = addParamToNameValue(url, QStringLiteral("pn"), productName());
    url = addParamToNameValue(url, QStringLiteral("bid"), BundleAppParameters::bundleIdentifier());
    url = addParamToNameValue(url, QStringLiteral("appv"), BundleAppParameters::versionString());
    return addParamToNameValue(url, QStringLiteral("dstr"), m_wayToDistribute);
}

QString KSAWSStorage::changePasswordURL(const KSAWSUserInfo &userInfo,
                                        const QString &password) const
{
    if (!hasChangePasswordArguments(userInfo, password))
        return {};
    // Serves only to turn the new password into its digest; the password itself is not put in the
    // address.
    KSAWSUserInfo renewed;
    renewed.setPassword(password);
    // Uses its own access token, unlike the other three requests. hasAccountServer checks the
    // account token, so a true answer there does not promise that a password change can be sent.
    QString url = requestBase(kChangePasswordPath, KSAWSSettings::kPasswordChangeAccessTokenKey);
    url = addParamToNameValue(url, QStringLiteral("bid"), BundleAppParameters::bundleIdentifier());
    url = addParamToNameValue(url, QStringLiteral("email"), userInfo.email());
    url = addParamToNameValue(url, QStringLiteral("ohash"), userInfo.pswdHash());
    return addParamToNameValue(url, QStringLiteral("nhash"), renewed.pswdHash());
}

KSError KSAWSStorage::processUpdateTokenResponse(const std::optional<QByteArray> &response,
                                                 const KSAWSCredentials &requested)
{
    if (!response)
        return KSAWSErrorWithCode(KSAWSErrorNoConnection);
    const QString text = QString::fromUtf8(*response);
    std::optional<KSAWSErrorCode> refusal;
    if (text == kNeedUpdateAnswer)
        refusal = KSAWSErrorNeedUpdate;
    else if (text == QLatin1String("Invalid email"))
        refusal = KSAWSErrorInvalidEmail;
    else if (text == QLatin1String("Invalid password"))
        refusal = KSAWSErrorInvalidPassword;
    // Only the refusals are logged: the other answer is the token record.
    if (refusal)
        logAWS(QStringLiteral("Auth server response on login: ") + text);

    // A refusal is plain text and not JSON, so parsing it gives an empty object and three empty
    // texts. No separate branch is needed for it here.
    const QJsonObject record = QJsonDocument::fromJson(*response).object();
    const QString identityId = record.value(QStringLiteral("IdentityId")).toString();
    const QString token = record.value(QStringLiteral("Token")).toString();
    const QString accountId = record.value(QStringLiteral("AccountId")).toString();

    // Held from the comparison to the write, so that no sign-out or other sign-in can slip in
    // between and have its record overwritten by this token.
    QMutexLocker locker(&m_mutex);
    std::optional<KSAWSCredentials> credentials = readCredentialsLocked();
    if (!credentials || credentials->email != requested.email || credentials->pswdHash != requested.pswdHash) {
        // A sign-out or another sign-in came first: the answer is about credentials that are gone.
        logAWS(QStringLiteral("The credentials changed while the access token was updated; the answer is dropped."));
        return {};
    }
    // Returned only after the credentials proved unchanged. A refusal of replaced credentials
    // would otherwise reach callLoginCompletionBlock, which could sign out the user who has signed
    // in since.
    if (refusal)
        return KSAWSErrorWithCode(*refusal);
    // All three are required. A record lacking one changes nothing in the store, so an earlier
    // identity and token stay as they were.
    if (identityId.isEmpty() || token.isEmpty() || accountId.isEmpty())
        return KSAWSErrorWithCode(KSAWSErrorTokenRefreshFailed);
    credentials->identityId = identityId;
    credentials->token = token;
    credentials->accountId = accountId;
    // Counted from the arrival of the answer: 82800 seconds are 23 hours, so a token received at
    // 10:00 UTC is renewed from 09:00 UTC the next day, an hour before the server's own day is
    // over.
    credentials->tokenExpiration = m_environment.now().addSecs(kTokenLifetimeSeconds);
    if (!writeCredentialsLocked(credentials))
        return credentialsStoreError();
    return {};
}

// Reached when no sign-in follows the registration or when no answer came. An account that exists
// already is therefore an error here, while with a sign-in to follow it is not.
KSError KSAWSStorage::validateRegisterResponse(const std::optional<QByteArray> &response)
{
    return readAnswer(response, QStringLiteral("Auth server response on register: "),
                      {{kNeedUpdateAnswer, KSAWSErrorNeedUpdate},
                       {QStringLiteral("Registered"), std::nullopt},
                       {QStringLiteral("Already registered"), KSAWSErrorAlreadyRegistered}},
                      KSAWSErrorWithCode(KSAWSErrorRegistrationFailed));
}

KSError KSAWSStorage::processRestoreResponse(const std::optional<QByteArray> &response)
{
    return readAnswer(response, QStringLiteral("Auth server response on restore: "),
                      {{kNeedUpdateAnswer, KSAWSErrorNeedUpdate},
                       {QStringLiteral("The password sent by email"), std::nullopt},
                       {QStringLiteral("No such account"), KSAWSErrorNoSuchAccount}},
                      KSAWSErrorWithCode(KSAWSErrorOperationFailed));
}

KSError KSAWSStorage::processChangePasswordResponse(const std::optional<QByteArray> &response)
{
    // This server script knows no "Need update".
    return readAnswer(response, QStringLiteral("Auth server response on change password: "),
                      {{QStringLiteral("Changed"), std::nullopt},
                       {QStringLiteral("No such account"), KSAWSErrorNoSuchAccount},
                       {QStringLiteral("Wrong password"), KSAWSErrorInvalidPassword}},
                      KSAWSErrorWithCode(KSAWSErrorOperationFailed, KSAWSChangePasswordFailedText));
}

void KSAWSStorage::sendRequest(const QString &url,
                               std::function<void(const std::optional<QByteArray> &response)> answered)
{
    // Strict mode takes the address as it was built, without Qt's repair of malformed input; the
    // percent-encoding has to be right beforehand.
    QNetworkRequest request(QUrl(url, QUrl::StrictMode));
    // Ends a transfer that makes no progress for this long, so a silent server cannot hold the
    // request, and the storage captured in its callback, indefinitely.
    request.setTransferTimeout(m_environment.transferTimeoutMs);
    KSNetworkThread::instance().get(request, [answered = std::move(answered)](QNetworkReply &reply) {
        answered(KSNetworkThread::answerBody(reply));
    });
}
