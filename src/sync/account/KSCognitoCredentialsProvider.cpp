/*
 * Hands out temporary credentials from a cache of one entry and lets callers that arrive during a
 * fetch share its answer. credentials() moves to the network thread and either answers from the
 * cache or queues the completion; the first one queued starts fetch(), which refreshes the
 * identity provider and leads through requestCredentials() to finish(). Each way out of a fetch
 * has to reach finish(), because a queue that is never emptied keeps later fetches from starting.
 * The mutex covers cache, queue and generation, since clearing may come from another thread.
 */
#include "KSCognitoCredentialsProvider.h"

#include "DeveloperAuthenticatedIdentityProvider.h"
#include "KSAWSClientSupport.h"
#include "KSAWSErrorDomain.h"
#include "KSAWSSettings.h"
#include "KSNetworkThread.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

// Credentials this close to their expiry are renewed before use, so that none runs out in flight.
constexpr qint64 kRenewalMarginSeconds = 300;

// The login under which the identity service takes a token that the account server issued.
const QString kDeveloperTokenLogin = QStringLiteral("cognito-identity.amazonaws.com");

// The type of an identity service's error answer ("...#NotAuthorizedException"); its message
// stays out, as does the rest of the answer.
QString errorType(const QByteArray &body)
{
    // Without a '#', lastIndexOf() gives -1 and mid(0) keeps the whole type; a body that is not
    // JSON gives an empty one.
    const QString type = QJsonDocument::fromJson(body).object().value(QStringLiteral("__type")).toString();
    return type.mid(type.lastIndexOf(QLatin1Char('#')) + 1);
}

std::optional<KSAWSTemporaryCredentials> credentialsFromAnswer(const QByteArray &body)
{
    const QJsonObject answer =
        QJsonDocument::fromJson(body).object().value(QStringLiteral("Credentials")).toObject();
    KSAWSTemporaryCredentials credentials;
    credentials.accessKeyId = answer.value(QStringLiteral("AccessKeyId")).toString();
    credentials.secretKey = answer.value(QStringLiteral("SecretKey")).toString();
    credentials.sessionToken = answer.value(QStringLiteral("SessionToken")).toString();
    const QJsonValue expiration = answer.value(QStringLiteral("Expiration"));  // seconds since 1970
    // The expiry is required because credentials() decides on reuse by comparing it with the
    // clock.
    if (credentials.accessKeyId.isEmpty() || credentials.secretKey.isEmpty() || !expiration.isDouble())
        return std::nullopt;
    // Multiplied before the conversion to an integer, so that fractions survive: 1.5 seconds
    // become 1500 ms.
    credentials.expiration = QDateTime::fromMSecsSinceEpoch(qint64(expiration.toDouble() * 1000), Qt::UTC);
    return credentials;
}

}  // namespace

KSCognitoCredentialsProvider::KSCognitoCredentialsProvider(
    std::shared_ptr<DeveloperAuthenticatedIdentityProvider> identityProvider, Configuration configuration)
    : m_identityProvider(std::move(identityProvider))
    , m_configuration(std::move(configuration))
{
}

KSCognitoCredentialsProvider::~KSCognitoCredentialsProvider() = default;

void KSCognitoCredentialsProvider::credentials(CredentialsCompletion completion)
{
    // The captured pointer keeps the provider alive until the block has run. shared_from_this()
    // requires that a shared_ptr already owns the provider.
    KSNetworkThread::instance().performBlock([self = shared_from_this(), completion = std::move(completion)] {
        std::optional<KSAWSTemporaryCredentials> kept;
        bool startFetch = false;
        {
            QMutexLocker locker(&self->m_mutex);
            const QString identityId = self->m_identityProvider->identityId();
            // At 12:00:00 this is 12:05:00: credentials that expire at 12:05:01 are still served,
            // those that expire at 12:05:00 are fetched again.
            const QDateTime renewal = self->m_configuration.now().addSecs(kRenewalMarginSeconds);
            if (self->m_credentials && !identityId.isEmpty() && self->m_credentialsIdentityId == identityId
                && self->m_credentials->expiration > renewal) {
                kept = self->m_credentials;
            } else {
                self->m_waiting.append(completion);
                // Appending and counting happen under one lock, so exactly one caller sees size 1
                // and starts the fetch; a second sees 2 and just waits.
                startFetch = self->m_waiting.size() == 1;
            }
        }
        // The lock is released by now: the mutex is not recursive, and a completion that calls
        // clearCredentials() would otherwise deadlock.
        if (kept)
            completion({}, *kept);
        else if (startFetch)
            self->fetch();
    });
}

void KSCognitoCredentialsProvider::refresh()
{
    // Cleared before the refresh, so that a request made meanwhile cannot be served the old
    // credentials.
    clearCredentials();
    m_identityProvider->refresh({});
}

void KSCognitoCredentialsProvider::clearCredentials()
{
    QMutexLocker locker(&m_mutex);
    m_credentials.reset();
    m_credentialsIdentityId.clear();
    // Marks any request already on its way as outdated. The queue is left alone, so its callers
    // still get their answer.
    ++m_generation;
}

void KSCognitoCredentialsProvider::fetch()
{
    m_identityProvider->refresh([self = shared_from_this()](const KSError &error, const QString &identityId) {
        // Whichever thread the provider calls back on, the rest of the fetch runs on the network
        // thread, where completions are promised to run.
        KSNetworkThread::instance().performBlock([self, error, identityId] {
            if (error)
                self->finish(error, std::nullopt);
            else
                self->requestCredentials(identityId, self->m_identityProvider->token());
        });
    });
}

void KSCognitoCredentialsProvider::requestCredentials(const QString &identityId, const QString &token)
{
    const QString region = m_identityProvider->region();
    const std::optional<QString> address = KSAWSClientSupport::endpoint(
        KSAWSSettings::kIdentityEndpointKey, QStringLiteral("https://cognito-identity.%1.amazonaws.com").arg(region));
    if (!address) {
        // Returning without finish() would leave the callers waiting for good.
        finish(KSAWSClientErrorWithCode(KSAWSClientErrorNoAddress), std::nullopt);
        return;
    }
    QNetworkRequest request =
        KSAWSClientSupport::request(QUrl(*address + QLatin1Char('/')), m_configuration.transferTimeoutMs);
    request.setRawHeader("Content-Type", "application/x-amz-json-1.1");
    request.setRawHeader("X-Amz-Target", "AWSCognitoIdentityService.GetCredentialsForIdentity");
    // The developer login (provider name and e-mail) stays here: the token stands for it.
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("IdentityId"), identityId},
                                                      {QStringLiteral("Logins"),
                                                       QJsonObject{{kDeveloperTokenLogin, token}}}})
                                .toJson(QJsonDocument::Compact);
    // Read before the request leaves, so that a clearing at any later moment makes the two numbers
    // differ when the answer comes.
    const quint64 generation = [this] {
        QMutexLocker locker(&m_mutex);
        return m_generation;
    }();
    KSNetworkThread::instance().sendRequest(
        [request, body](QNetworkAccessManager &manager) { return manager.post(request, body); },
        [self = shared_from_this(), identityId, generation](QNetworkReply &reply) {
            const std::optional<int> status = KSAWSClientSupport::status(reply);
            if (!status) {
                self->finish(KSAWSClientSupport::transportError(reply), std::nullopt);
                return;
            }
            const QByteArray answer = reply.readAll();
            if (*status != 200) {
                self->finish(KSAWSClientServerError(*status, errorType(answer)), std::nullopt);
                return;
            }
            const std::optional<KSAWSTemporaryCredentials> credentials = credentialsFromAnswer(answer);
            if (!credentials) {
                self->finish(KSAWSClientErrorWithCode(KSAWSClientErrorMalformedAnswer), std::nullopt);
                return;
            }
            {
                QMutexLocker locker(&self->m_mutex);
                // Kept only when nothing made them stale on the way (a sign-out, another user).
                if (self->m_generation == generation) {
                    self->m_credentials = credentials;
                    // Stored together with the credentials, so that credentials() can tell when
                    // the provider has moved on to another identity.
                    self->m_credentialsIdentityId = identityId;
                }
            }
            // The waiting callers get these credentials even if they were not kept: with
            // generation 3 at sending and 4 now, the cache stays empty and the next call fetches
            // again.
            self->finish({}, credentials);
        });
}

void KSCognitoCredentialsProvider::finish(const KSError &error,
                                          const std::optional<KSAWSTemporaryCredentials> &credentials)
{
    QList<CredentialsCompletion> waiting;
    {
        QMutexLocker locker(&m_mutex);
        // Emptied before the first completion runs. A completion that asks for credentials again
        // then joins a fresh queue and can start a new fetch, and the list being walked does not
        // change.
        waiting.swap(m_waiting);
    }
    // On failure the completions get default-constructed credentials, so they must look at the
    // error first.
    for (const CredentialsCompletion &completion : waiting)
        completion(error, credentials.value_or(KSAWSTemporaryCredentials()));
}
