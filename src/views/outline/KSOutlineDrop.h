// Where dragged rows land in an outline: the place of the pointer relative to the row under it,
// and the parent and child position that place stands for.
#pragma once

#include <QRect>
#include <QString>

namespace KSOutlineDrop {

enum class Position { OnItem, AboveItem, BelowItem, OnViewport };

// The row under the pointer, as far as a drop needs it.
struct Row
{
    QString id;
    QString parentID;                      // null for the root
    qsizetype indexInParent = 0;           // among the parent's visible children
    bool isExpandedGroupWithChildren = false;
};

struct Target
{
    QString parentID;  // null for the root
    qsizetype childIndex = -1;  // -1: onto the parent itself

    friend bool operator==(const Target &, const Target &) = default;
};

// The upper and lower edge bands of a row (a fifth of its height, 2 to 12 pixels) are above and
// below it, the rest is on it; a null row rectangle (no row there) is the viewport.
Position positionInRow(const QPoint &point, const QRect &rowRect);

// On a row: (the row, -1). Above: (its parent, its position). Below: (the row, 0) for an
// expanded group with children, else (its parent, its position + 1). On the viewport: (the root,
// the number of top-level rows).
Target target(Position position, const Row &row, qsizetype rootChildCount);

}  // namespace KSOutlineDrop
