// What the storage of dragged-out documents asks of the folder tree that drags them.
#pragma once

#include "model/tree/KSTreeItemClassInfo.h"

#include <QStringList>

#include <optional>

class LNFilesPasteboardStorage;

class LNFilesPasteboardStorageDataSource
{
public:
    virtual ~LNFilesPasteboardStorageDataSource() = default;

    // Of the IDs, those without an ancestor among them; with none, the top-most selected rows.
    virtual QStringList topLevelItemIds(LNFilesPasteboardStorage *storage,
                                        const std::optional<QStringList> &ids) = 0;
    // The item with the ID; none when there is no such item.
    virtual KSTreeItemPtr storedElement(LNFilesPasteboardStorage *storage, const QString &id) = 0;
};
