/*
 * Gives the secret store the add, update and delete rules of a keychain. Each writing call first
 * reads the item's status and goes on to write only when that status fits the operation. Saving is
 * composed of the other three: update, else delete and add. No state is kept here; everything goes
 * through the shared store.
 */
#include "KSKeychainSharing.h"

#include "platform/KSSecretStore.h"

namespace {

using Status = KSSecretStore::Status;

Status itemStatus(const QString &serviceName, const QString &accountName)
{
    // There is no lookup without the value, so the secret is read and only its status kept.
    return KSSecretStore::shared().readSecret(serviceName, accountName).status;
}

}  // namespace

std::optional<QByteArray> KSKeychainSharing::keychainItem(const QString &serviceName,
                                                                              const QString &accountName)
{
    KSSecretStore::Result item = KSSecretStore::shared().readSecret(serviceName, accountName);
    if (!item.ok())
        return std::nullopt;
    return std::move(item.data);
}

bool KSKeychainSharing::addItem(const QString &serviceName,
                                                                               const QString &accountName,
                                                                               const QByteArray &data, quint64)
{
    // Requires a definite NotFound: a store that fails to answer blocks the add just as an
    // existing item does.
    if (itemStatus(serviceName, accountName) != Status::NotFound)
        return false;
    return KSSecretStore::shared().writeSecret(serviceName, accountName, data).ok();
}

bool KSKeychainSharing::updateItem(const QString &serviceName,
                                                                          const QString &accountName,
                                                                          const QByteArray &data)
{
    if (itemStatus(serviceName, accountName) != Status::Ok)
        return false;
    return KSSecretStore::shared().writeSecret(serviceName, accountName, data).ok();
}

bool KSKeychainSharing::saveItem(const QString &serviceName,
                                                                                const QString &accountName,
                                                                                const QByteArray &data,
                                                                                quint64 sacFlags)
{
    // For an item that does not exist yet, the update returns false, the delete finds nothing and
    // the add writes it.
    if (updateItem(serviceName, accountName, data))
        return true;
    // The result is not needed: if the item is still there, addItem() sees it and returns false.
    deleteItem(serviceName, accountName);
    return addItem(serviceName, accountName, data, sacFlags);
}

bool KSKeychainSharing::deleteItem(const QString &serviceName,
                                                                      const QString &accountName)
{
    return KSSecretStore::shared().deleteSecret(serviceName, accountName).status != Status::Failed;
}
