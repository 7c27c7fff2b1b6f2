/*
 * Keeps an identity ID and its token behind one mutex and fetches them from a delegate when the ID
 * is not known yet. getIdentityId answers from the stored ID or hands over to refresh, which asks
 * the delegate, stores both values and then reports the ID. The delegate and the completions are
 * called with the mutex released, since it is not recursive and a completion may call back into
 * the provider.
 */
#include "DeveloperAuthenticatedIdentityProvider.h"

#include <QMutexLocker>

DeveloperAuthenticatedIdentityProvider::DeveloperAuthenticatedIdentityProvider(
    const QString &region, const QString &identityId, const QString &identityPoolId,
    const QMap<QString, QString> &logins, const QString &providerName)
    : m_region(region)
    , m_identityPoolId(identityPoolId)
    , m_identityId(identityId)
    , m_logins(logins)
    , m_providerName(providerName)
{
}

QString DeveloperAuthenticatedIdentityProvider::identityId() const
{
    QMutexLocker locker(&m_mutex);
    return m_identityId;
}

void DeveloperAuthenticatedIdentityProvider::setIdentityId(const QString &identityId)
{
    QMutexLocker locker(&m_mutex);
    m_identityId = identityId;
}

QMap<QString, QString> DeveloperAuthenticatedIdentityProvider::logins() const
{
    QMutexLocker locker(&m_mutex);
    return m_logins;
}

void DeveloperAuthenticatedIdentityProvider::setLogins(const QMap<QString, QString> &logins)
{
    QMutexLocker locker(&m_mutex);
    m_logins = logins;
}

QString DeveloperAuthenticatedIdentityProvider::providerName() const
{
    QMutexLocker locker(&m_mutex);
    return m_providerName;
}

void DeveloperAuthenticatedIdentityProvider::setProviderName(const QString &providerName)
{
    QMutexLocker locker(&m_mutex);
    m_providerName = providerName;
}

QString DeveloperAuthenticatedIdentityProvider::token() const
{
    QMutexLocker locker(&m_mutex);
    return m_token;
}

void DeveloperAuthenticatedIdentityProvider::setToken(const QString &token)
{
    QMutexLocker locker(&m_mutex);
    m_token = token;
}

void DeveloperAuthenticatedIdentityProvider::setDelegate(std::weak_ptr<DAIdentityProviderDelegate> delegate)
{
    QMutexLocker locker(&m_mutex);
    m_delegate = std::move(delegate);
}

// Reads the map and the name under one lock, so that a setter on another thread cannot change one
// between the two reads.
bool DeveloperAuthenticatedIdentityProvider::authenticatedWithProvider() const
{
    QMutexLocker locker(&m_mutex);
    return m_logins.contains(m_providerName);
}

void DeveloperAuthenticatedIdentityProvider::getIdentityId(IdentityCompletion completion)
{
    const QString known = identityId();
    // A stored ID is enough here: neither the login nor the token is looked at, so a caller that
    // needs a new token has to call refresh itself.
    if (!known.isEmpty()) {
        if (completion)
            completion({}, known);
        return;
    }
    if (!authenticatedWithProvider()) {
        if (completion)
            completion(refreshError(), {});
        return;
    }
    refresh(std::move(completion));
}

void DeveloperAuthenticatedIdentityProvider::refresh(IdentityCompletion completion)
{
    std::shared_ptr<DAIdentityProviderDelegate> delegate;
    {
        QMutexLocker locker(&m_mutex);
        // The local strong reference keeps the delegate alive during the request, even if its
        // owner lets go of it or setDelegate replaces it meanwhile.
        delegate = m_delegate.lock();
    }
    if (!delegate) {
        if (completion)
            completion(refreshError(), {});
        return;
    }
    delegate->refreshIdentity([this, completion](const QString &identityId, const QString &token) {
        // Both values or neither: an ID without a token counts as a failure and leaves the stored
        // pair untouched.
        if (identityId.isEmpty() || token.isEmpty()) {
            if (completion)
                completion(refreshError(), {});
            return;
        }
        {
            QMutexLocker locker(&m_mutex);
            m_identityId = identityId;
            m_token = token;
        }
        if (completion)
            completion({}, identityId);
    });
}

KSError DeveloperAuthenticatedIdentityProvider::refreshError()
{
    return KSError(QStringLiteral("refresh"), 0, QString());
}
