// How the sync services read the local store (the document store implements it). The services
// also call the store's further data-source operations by name; those join this interface as the
// services that use them are built.
#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

class KSSyncServiceDataSource
{
public:
    virtual ~KSSyncServiceDataSource() = default;

    virtual QString documentsFolder() = 0;
    // Tells the files that belong to the store (by file name); the services keep to those.
    virtual std::function<bool(const QString &fileName)> ftValidationBlock() = 0;
    // Whether two conflicting versions of that file may be merged.
    virtual bool canMergeConflictVersionsForItem(const QString &fileName) = 0;
    // Optional: gives the loaded document at info["path"] the modification date info["date"].
    virtual void updateItemModificationDate(const QVariantMap & /*info*/) {}
};
