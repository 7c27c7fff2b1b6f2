#include "ChildPosition.h"

#include "foundation/core/KSTypes.h"
#include "model/tree/KSTreeItem.h"

qsizetype ChildPosition::positionOf(const KSTreeItem &parent, const KSTreeItem &child)
{
    // Each thread keeps its own place; the parent is only compared, never followed.
    thread_local const KSTreeItem *s_lastParent = nullptr;
    thread_local qsizetype s_lastPosition = 0;
    const qsizetype count = parent.totalChildCount();
    if (count == 0)
        return KSNotFound;
    // Without a place of its own: from the end, where rows are mostly added.
    const qsizetype start = s_lastParent == &parent ? qBound<qsizetype>(0, s_lastPosition, count - 1) : count - 1;
    for (qsizetype distance = 0; start + distance < count || start - distance > 0; ++distance) {
        for (const qsizetype position : {start + distance, start - distance - 1}) {
            if (position >= 0 && position < count && parent.totalChildAtIndex(position).get() == &child) {
                s_lastParent = &parent;
                s_lastPosition = position;
                return position;
            }
        }
    }
    return KSNotFound;
}
