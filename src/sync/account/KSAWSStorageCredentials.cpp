// KSAWSStorage: the credential store (the secret-store item and the cache in memory).

#include "KSAWSStorage.h"

#include "StringMD5.h"

#include "foundation/system/BundleAppParameters.h"
#include "platform/KSSecretStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

namespace {

// Keeps one user's sign-in as a JSON object in a single secret-store item, with a copy in memory
// that spares repeated reads. The public getter and setter take m_mutex and hand over to the
// Locked methods, which expect it to be held already. A read turns the item into KSAWSCredentials,
// rewrites it when the e-mail is missing or not in lower case, and caches the result only if it is
// valid. A write drops the cache and then either merges its fields into the stored object or
// deletes the item.
const QString kAccountKey = QStringLiteral("Account");

const QString kEmailKey = QStringLiteral("email");
const QString kPswdHashKey = QStringLiteral("pswdHash");
const QString kPasswordKey = QStringLiteral("password");  // the plain password of earlier versions
const QString kIdentityIdKey = QStringLiteral("identityId");
const QString kTokenKey = QStringLiteral("token");
const QString kTokenExpirationKey = QStringLiteral("tokenExpiration");
const QString kAccountIdKey = QStringLiteral("accountId");

// An item older than the lower-case rule gets a token that has just run out, so that the next
// identity refresh fetches one for the converted e-mail.
constexpr qint64 kConvertedTokenAgeSeconds = 10;

// Bytes that are not JSON parse to a null document, so they end as a missing item does, and so
// does a JSON array. Callers have one "nothing usable" case to handle.
std::optional<QJsonObject> itemObject(const std::optional<QByteArray> &data)
{
    if (!data)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// The target may be an object read back from the store, so an empty value has to remove its key;
// skipping it would leave the old value in place.
void setOrRemove(QJsonObject &object, const QString &key, const QString &value)
{
    if (value.isEmpty())
        object.remove(key);
    else
        object.insert(key, value);
}

KSAWSCredentials credentialsFromItem(const QJsonObject &item)
{
    KSAWSCredentials credentials;
    credentials.email = item.value(kEmailKey).toString();
    // The presence of the key decides, not its content: an item with both keys uses pswdHash, even
    // an empty one, and the plain password is hashed only when pswdHash is absent.
    if (item.contains(kPswdHashKey))
        credentials.pswdHash = item.value(kPswdHashKey).toString();
    else if (item.contains(kPasswordKey))
        credentials.pswdHash = StringMD5::MD5Digest(item.value(kPasswordKey).toString());
    credentials.identityId = item.value(kIdentityIdKey).toString();
    credentials.token = item.value(kTokenKey).toString();
    const QJsonValue expiration = item.value(kTokenExpirationKey);
    // JSON numbers are doubles, which hold whole milliseconds exactly up to 2^53. A missing or
    // non-numeric value leaves the expiration unset.
    if (expiration.isDouble())
        credentials.tokenExpiration = QDateTime::fromMSecsSinceEpoch(qint64(expiration.toDouble()), Qt::UTC);
    credentials.accountId = item.value(kAccountIdKey).toString();
    return credentials;
}

}  // namespace

QString KSAWSStorage::keychainServiceName() const
{
    QString name = BundleAppParameters::bundleIdentifier();
    if (!m_keychainGroup.isEmpty()) {
        // With a keychain group, "com.example.app.share" has 4 components and is cut to
        // "com.example.app", giving "com.example.app-ksawss", so identifiers that share their
        // first three components reach the same item. Three or fewer components stay whole.
        const QStringList components = name.split(QLatin1Char('.'));
        if (components.size() > 3)
            name = components.mid(0, 3).join(QLatin1Char('.'));
    }
    return name + QStringLiteral("-ksawss");
}

std::optional<KSAWSCredentials> KSAWSStorage::currentCredentials()
{
    QMutexLocker locker(&m_mutex);
    return readCredentialsLocked();
}

bool KSAWSStorage::setCurrentCredentials(const std::optional<KSAWSCredentials> &credentials)
{
    QMutexLocker locker(&m_mutex);
    return writeCredentialsLocked(credentials);
}

std::optional<KSAWSCredentials> KSAWSStorage::readCredentialsLocked()
{
    if (m_credentialsCache)
        return m_credentialsCache;
    const std::optional<QJsonObject> item = itemObject(credentialsDataFromKeychain());
    if (!item)
        return std::nullopt;
    KSAWSCredentials credentials = credentialsFromItem(*item);
    if (credentials.email.isEmpty() || credentials.email != credentials.email.toLower()) {
        // Written before e-mails were kept in lower case (or without one, which deletes it).
        credentials.email = credentials.email.toLower();
        credentials.tokenExpiration = m_environment.now().addSecs(-kConvertedTokenAgeSeconds);
        if (!writeCredentialsLocked(credentials))
            return std::nullopt;
        identityDidConvert();
    }
    if (!credentials.isValid())
        return std::nullopt;
    m_credentialsCache = credentials;
    return credentials;
}

bool KSAWSStorage::writeCredentialsLocked(const std::optional<KSAWSCredentials> &credentials)
{
    // Dropped before any store access, so that a failed write or a deletion cannot leave the old
    // credentials being served from memory.
    m_credentialsCache.reset();
    if (!credentials || !credentials->isValid())
        return deleteCredentialsDataFromKeychain();

    // Keys this version does not know stay as an earlier or later one wrote them.
    QJsonObject item = itemObject(credentialsDataFromKeychain()).value_or(QJsonObject());
    setOrRemove(item, kEmailKey, credentials->email);
    setOrRemove(item, kPswdHashKey, credentials->pswdHash);
    setOrRemove(item, kIdentityIdKey, credentials->identityId);
    setOrRemove(item, kTokenKey, credentials->token);
    if (credentials->tokenExpiration.isValid())
        item.insert(kTokenExpirationKey, double(credentials->tokenExpiration.toMSecsSinceEpoch()));
    else
        item.remove(kTokenExpirationKey);
    setOrRemove(item, kAccountIdKey, credentials->accountId);
    item.remove(kPasswordKey);

    if (saveCredentials(QJsonDocument(item).toJson(QJsonDocument::Compact)))
        return true;
    // No half-kept sign-in: without its item the user counts as signed out.
    deleteCredentialsDataFromKeychain();
    return false;
}

std::optional<QByteArray> KSAWSStorage::credentialsDataFromKeychain() const
{
    KSSecretStore::Result item = KSSecretStore::shared().readSecret(keychainServiceName(), kAccountKey);
    if (!item.ok())
        return std::nullopt;
    return std::move(item.data);
}

bool KSAWSStorage::saveCredentials(const QByteArray &data) const
{
    return !data.isEmpty() && KSSecretStore::shared().writeSecret(keychainServiceName(), kAccountKey, data).ok();
}

bool KSAWSStorage::deleteCredentialsDataFromKeychain() const
{
    // Any status except Failed counts as deleted.
    return KSSecretStore::shared().deleteSecret(keychainServiceName(), kAccountKey).status
        != KSSecretStore::Status::Failed;
}
