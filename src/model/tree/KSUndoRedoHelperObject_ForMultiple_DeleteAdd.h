// Several children of one parent with their positions. The editor records changes of several
// children as lists of KSUndoRedoHelperObject; nothing makes this form at present.
#pragma once

#include "KSTreeItem.h"

struct KSUndoRedoHelperObject_ForMultiple_DeleteAdd
{
    KSTreeItemList childArray;
    QList<quint64> indexesArray;
    KSTreeItemPtr parentObject;
};
