/*
 * Turns a pointer position into a drop target in two steps: positionInRow picks the zone, target
 * maps it to a parent and child index.
 */
#include "KSOutlineDrop.h"

#include <QtGlobal>

namespace KSOutlineDrop {

Position positionInRow(const QPoint &point, const QRect &rowRect)
{
    if (rowRect.isNull())
        return Position::OnViewport;
    // A row 24 high gives 4.8, rounded to 5: offsets 0 to 4 are above, 19 to 23 below, 5 to 18 on
    // it.
    const int band = qBound(2, qRound(rowRect.height() / 5.0), 12);
    if (point.y() - rowRect.top() < band)
        return Position::AboveItem;
    if (rowRect.bottom() - point.y() < band)
        return Position::BelowItem;
    return Position::OnItem;
}

Target target(Position position, const Row &row, qsizetype rootChildCount)
{
    switch (position) {
    case Position::OnItem:
        return {row.id, -1};
    case Position::AboveItem:
        return {row.parentID, row.indexInParent};
    case Position::BelowItem:
        // The gap under an expanded group lies before its first child.
        if (row.isExpandedGroupWithChildren)
            return {row.id, 0};
        return {row.parentID, row.indexInParent + 1};
    case Position::OnViewport:
        break;
    }
    return {QString(), rootChildCount};
}

}  // namespace KSOutlineDrop
