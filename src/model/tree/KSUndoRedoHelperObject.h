// What an undo step needs to restore one child inserted into or deleted from a parent. It owns
// the child, so a deleted child stays alive as long as the step may put it back.
#pragma once

#include "KSTreeItem.h"

struct KSUndoRedoHelperObject
{
    KSTreeItemPtr child;
    KSTreeItemPtr parentObject;
    quint64 index = 0; // raw position in the parent when the record was made
};
