// What an undo step needs to write one property value of an item back.
#pragma once

#include "KSTreeItem.h"

struct KSUndoRedoValueChangeHelperObject
{
    KSTreeItemPtr object;
    QString key;
    QVariant value; // a copy of the value before the change; invalid when it was absent
};
