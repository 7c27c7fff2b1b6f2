// What the model needs of the sync engine's synced-items registry: named lists of item keys (a
// service ID or a tag such as "UPDATE_BASE_VERSION" names a list). The sync engine's registry
// implements it and installs itself as the shared one when it is made; the model reaches it only
// through shared(), which is null until then.
#pragma once

#include <QString>

class KSSyncedItemsRegistry
{
public:
    virtual ~KSSyncedItemsRegistry() = default;

    static KSSyncedItemsRegistry *shared();
    // Not owned; the registry lives for the process (or clears the hook before it goes).
    static void setShared(KSSyncedItemsRegistry *registry);

    // Whether the list holds exactly that key; false for an empty key or list name.
    virtual bool hasItemForService(const QString &key, const QString &service) = 0;
    // Adds the key without a modification date; the change is written at the next save().
    virtual void addItemForService(const QString &key, const QString &service) = 0;
    // Removes the key and every key lying below it as a path.
    virtual void deleteItemForService(const QString &key, const QString &service) = 0;
    // Writes the registry's file when it holds unsaved changes; true when nothing failed.
    virtual bool save() = 0;
};
