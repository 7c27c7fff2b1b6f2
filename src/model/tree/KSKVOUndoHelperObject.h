// What an undo step needs to write back one document-wide setting through the generic value
// write (setValueForKey). The step lives in the undo history that the document itself owns, so
// it must not keep the document alive: a strong reference would make a cycle that outlives the
// document.
#pragma once

#include "KSTreeItem.h"

struct KSKVOUndoHelperObject
{
    std::weak_ptr<KSTreeItem> object;  // Not owned.
    QString key;
    QVariant oldValue;
};
