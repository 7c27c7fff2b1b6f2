// One drop of dragged rows onto an outline: which rows, into which parent, at which position.
// Made by the outline view for one drag and used for one drop only; the drop moves
// targetIndex as it takes the dragged rows out.
#pragma once

#include <QString>
#include <QStringList>

struct KSOutlineViewReorderHelperObject
{
    QStringList reorderingItemsIDSArray; // the IDs of the dragged rows
    QString targetItemID;                // the row that becomes the parent; none for the root
    // The position in the target's full child list (hidden children counted) at which the first
    // dragged row goes, counted before the dragged rows are taken out.
    qsizetype targetIndex = 0;
};
