// The identity of the signed-in user as the object store's credentials provider sees it: the
// identity ID, the developer login (the pool's provider name mapped to the e-mail, which is never
// sent anywhere) and the sign-in token that the account server handed out for the identity. The
// account storage, its delegate, keeps the identity and renews the token. Any thread.
#pragma once

#include "DAIdentityProviderDelegate.h"

#include "foundation/core/KSError.h"

#include <QMap>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

class DeveloperAuthenticatedIdentityProvider
{
public:
    // Takes an error (null on success) and the identity ID.
    using IdentityCompletion = std::function<void(const KSError &error, const QString &identityId)>;

    DeveloperAuthenticatedIdentityProvider(const QString &region, const QString &identityId,
                                           const QString &identityPoolId, const QMap<QString, QString> &logins,
                                           const QString &providerName);

    QString region() const { return m_region; }
    QString identityPoolId() const { return m_identityPoolId; }
    QString identityId() const;
    void setIdentityId(const QString &identityId);
    QMap<QString, QString> logins() const;
    void setLogins(const QMap<QString, QString> &logins);
    QString providerName() const;
    void setProviderName(const QString &providerName);
    // The token presented with the identity ID; set by refresh.
    QString token() const;
    void setToken(const QString &token);
    // Not owned: the provider asks it only while it lives.
    void setDelegate(std::weak_ptr<DAIdentityProviderDelegate> delegate);

    // The logins hold an entry for the developer provider.
    bool authenticatedWithProvider() const;

    // The known identity ID at once; without a developer login the lookup fails at once (there is
    // no identity without the account server); otherwise a refresh.
    void getIdentityId(IdentityCompletion completion);
    // Asks the delegate for the identity and token and keeps both. Fails with refreshError() when
    // either comes back empty (signed out, or the token could not be renewed). The completion runs
    // on the thread on which the delegate answers.
    void refresh(IdentityCompletion completion);

    // Domain "refresh", code 0.
    static KSError refreshError();

private:
    const QString m_region;
    const QString m_identityPoolId;

    mutable QMutex m_mutex;
    QString m_identityId;                  // Guarded by m_mutex.
    QMap<QString, QString> m_logins;       // Guarded by m_mutex.
    QString m_providerName;                // Guarded by m_mutex.
    QString m_token;                       // Guarded by m_mutex.
    std::weak_ptr<DAIdentityProviderDelegate> m_delegate;  // Guarded by m_mutex.
};
