// The temporary credentials of the object store: asked of the identity service
// (GetCredentialsForIdentity) for the identity ID with the account server's sign-in token, and
// kept until shortly before they expire. Every need for new credentials first refreshes the
// identity provider, which renews the sign-in token when it has run out; requests that need
// credentials while some are being fetched wait for the same answer. No log line or error shows a
// key, a token or the identity service's answer.
#pragma once

#include "KSAWSSignatureV4.h"

#include "foundation/core/KSError.h"

#include <QDateTime>
#include <QList>
#include <QMutex>

#include <functional>
#include <memory>
#include <optional>

class DeveloperAuthenticatedIdentityProvider;

class KSCognitoCredentialsProvider : public std::enable_shared_from_this<KSCognitoCredentialsProvider>
{
public:
    using CredentialsCompletion = std::function<void(const KSError &error, const KSAWSTemporaryCredentials &)>;

    struct Configuration
    {
        std::function<QDateTime()> now = &QDateTime::currentDateTimeUtc;
        int transferTimeoutMs = 60000;
    };

    KSCognitoCredentialsProvider(std::shared_ptr<DeveloperAuthenticatedIdentityProvider> identityProvider,
                                 Configuration configuration);
    ~KSCognitoCredentialsProvider();

    DeveloperAuthenticatedIdentityProvider &identityProvider() const { return *m_identityProvider; }

    // Any thread; the completion runs on the network thread. The credentials kept, when they are
    // for the current identity and do not expire within five minutes; otherwise new ones.
    void credentials(CredentialsCompletion completion);
    // Any thread. Forgets the credentials kept and refreshes the identity provider (the token is
    // renewed when it has run out); new credentials are fetched when next needed.
    void refresh();
    // Any thread. Forgets the credentials kept (the identity changed, or the store refused them).
    void clearCredentials();

private:
    void fetch();
    void requestCredentials(const QString &identityId, const QString &token);
    void finish(const KSError &error, const std::optional<KSAWSTemporaryCredentials> &credentials);

    const std::shared_ptr<DeveloperAuthenticatedIdentityProvider> m_identityProvider;
    const Configuration m_configuration;

    QMutex m_mutex;
    std::optional<KSAWSTemporaryCredentials> m_credentials;  // Guarded by m_mutex.
    QString m_credentialsIdentityId;                         // Guarded by m_mutex.
    QList<CredentialsCompletion> m_waiting;                  // Guarded by m_mutex.
    quint64 m_generation = 0;  // Guarded by m_mutex; counts clearCredentials calls.
};
