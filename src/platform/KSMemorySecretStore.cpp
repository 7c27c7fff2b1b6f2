/*
 * Keeps secrets in memory under service and key together, holding one mutex through each call so
 * that threads can share the store.
 */
#include "KSMemorySecretStore.h"

#include <QMutexLocker>

KSSecretStore::Result KSMemorySecretStore::readSecret(const QString &service, const QString &key)
{
    QMutexLocker locker(&m_mutex);
    const auto secret = m_secrets.constFind({service, key});
    // Dereferenced under the lock, since a concurrent write or delete could invalidate the
    // iterator.
    return secret == m_secrets.cend() ? Result::notFound() : Result::success(*secret);
}

KSSecretStore::Result KSMemorySecretStore::writeSecret(const QString &service, const QString &key,
                                                       const QByteArray &data)
{
    QMutexLocker locker(&m_mutex);
    m_secrets.insert({service, key}, data);
    return Result::success();
}

KSSecretStore::Result KSMemorySecretStore::deleteSecret(const QString &service, const QString &key)
{
    QMutexLocker locker(&m_mutex);
    // Deleting the same pair twice gives success, then notFound.
    return m_secrets.remove({service, key}) ? Result::success() : Result::notFound();
}
