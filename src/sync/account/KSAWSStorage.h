// The account storage client: the signed-in user's credentials, kept in the secret store.
//
// The credentials live in one secret-store item (service keychainServiceName(), key "Account")
// whose data is a JSON object: "email", "pswdHash", "identityId", "token", "accountId" (texts)
// and "tokenExpiration" (milliseconds since 1970). Items of earlier versions may hold the plain
// "password" in place of "pswdHash", or an e-mail with capitals; both are converted when read.
// The record last read is kept in memory. The main thread, the sync thread and the network
// thread all read and write the credentials, so one mutex guards the cache and the item together:
// a read never caches a record that a write has already replaced.
#pragma once

#include "KSAWSCredentials.h"

#include <QDateTime>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// What the storage reads of its surroundings; tests give their own.
struct KSAWSStorageEnvironment
{
    std::function<QDateTime()> now = &QDateTime::currentDateTimeUtc;
};

class KSAWSStorage
{
public:
    using Environment = KSAWSStorageEnvironment;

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

    // The secret store's service name of the credentials item: the bundle identifier (cut to its
    // first three components when a keychain group is set) followed by "-ksawss".
    QString keychainServiceName() const;

    // The stored credentials; nothing when there is no item, it cannot be read, or it lacks the
    // e-mail or the digest.
    std::optional<KSAWSCredentials> currnetCredentials();
    // Stores a valid record, or removes the item for nothing or an invalid record. False when
    // the secret store failed (no Secret Service): then no item is left behind.
    bool setCurrnetCredentials(const std::optional<KSAWSCredentials> &credentials);

private:
    KSAWSStorage(const QString &productID, const QString &identityPoolId, const QString &providerName,
                 const QString &bucket, const QString &keychainGroup, Environment environment);

    // The credential store; the caller holds m_mutex.
    std::optional<KSAWSCredentials> readCredentialsLocked();
    bool writeCredentialsLocked(const std::optional<KSAWSCredentials> &credentials);
    std::optional<QByteArray> credentialsDataFromKeychain() const;
    bool saveCredentialsDataToKeychain(const QByteArray &data) const;
    bool deleteCredentialsDataFromKeychain() const;

    const QString m_productID;
    const QString m_identityPoolId;
    const QString m_providerName;
    const QString m_bucket;
    const QString m_keychainGroup;
    const Environment m_environment;

    QMutex m_mutex;
    std::optional<KSAWSCredentials> m_credentialsCache;  // Guarded by m_mutex.
};
