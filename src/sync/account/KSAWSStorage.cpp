#include "KSAWSStorage.h"

std::shared_ptr<KSAWSStorage> KSAWSStorage::create(const QString &productID, const QString &identityPoolId,
                                                   const QString &providerName, const QString &bucket,
                                                   const QString &keychainGroup, Environment environment)
{
    return std::shared_ptr<KSAWSStorage>(
        new KSAWSStorage(productID, identityPoolId, providerName, bucket, keychainGroup, std::move(environment)));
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
