// What an undo step needs to write back one document-wide setting through the generic value
// write (setValueForKey).
#pragma once

#include "KSTreeItem.h"

struct KSKVOUndoHelperObject
{
    KSTreeItemPtr object;
    QString key;
    QVariant oldValue;
};
