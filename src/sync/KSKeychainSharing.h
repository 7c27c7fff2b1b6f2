// Values shared between programs through the secret store: an item is found by its access group
// (the store's service name) and its account name (the store's key), so that every program of
// the access group reads the same value. All operations are static and may be called on any
// thread; each waits for the store.
//
// Adding, updating and deleting keep the keychain's rules: an add fails when the item exists,
// an update fails when it does not. The store has no such operations, so each first looks the
// item up; two programs changing one item at the same moment may both see it missing.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class KSKeychainSharing
{
public:
    // The item's value; nothing when no item matches or the store fails.
    static std::optional<QByteArray> keychainItem(const QString &serviceName,
                                                                     const QString &accountName);
    // True when the item was added; false when it exists already or the store fails. sacFlags is
    // accepted and not used.
    static bool addItem(const QString &serviceName,
                        const QString &accountName,
                        const QByteArray &data, quint64 sacFlags);
    // True when an existing item took the value; false also when no item matches.
    static bool updateItem(const QString &serviceName,
                           const QString &accountName, const QByteArray &data);
    // The update; when it fails, the item is deleted and added anew. True when the update or the
    // add succeeded.
    static bool saveItem(const QString &serviceName,
                         const QString &accountName,
                         const QByteArray &data, quint64 sacFlags);
    // True when the item was deleted or there was none; false for any other failure.
    static bool deleteItem(const QString &serviceName, const QString &accountName);
};
