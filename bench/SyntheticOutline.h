// The outline the store and start-up benchmarks write: rows ten to a parent, five levels deep,
// each with a title that needs escaping, every tenth with a two-line note.
#pragma once

#include "model/document/DMDocumentInnerObject.h"

#include <QList>

namespace SyntheticOutline {

inline void addRows(const KSTreeItemPtr &parent, int &rowsLeft, int level = 0)
{
    constexpr int kFanOut = 10;
    constexpr int kMaxLevel = 5;
    QList<KSTreeItemPtr> added;
    for (int i = 0; i < kFanOut && rowsLeft > 0; ++i, --rowsLeft) {
        auto row = KSTreeItem::create<DMDocumentInnerObject>();
        row->setTitle(QStringLiteral("Row %1 of the synthetic outline & <friends>").arg(rowsLeft));
        if (rowsLeft % 10 == 0)
            row->setNotes(QStringLiteral("A note on row %1,\nwith a second line.").arg(rowsLeft));
        parent->addChild(row);
        added << row;
    }
    for (const KSTreeItemPtr &row : std::as_const(added)) {
        if (rowsLeft > 0 && level < kMaxLevel)
            addRows(row, rowsLeft, level + 1);
    }
}

}  // namespace SyntheticOutline
