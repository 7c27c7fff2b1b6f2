// Outline rows as text, so that a test states a whole expected outline at once: one line per row
// below the given one, a tab per level, the title, "| note" when there is one, "[x]" for a
// checked row, "[-]" for one with a checked row below it, "+" for an expanded row.
#pragma once

#include "model/document/DMDocumentInnerObject.h"

#include <QString>

inline void appendOutlineText(QString &text, const DMDocumentInnerObject &parent, int depth = 0)
{
    for (const KSTreeItemPtr &child : parent.childItems()) {
        const auto row = std::dynamic_pointer_cast<DMDocumentInnerObject>(child);
        if (!row)
            continue;
        text += QString(depth, u'\t') + row->title();
        if (!row->notes().isEmpty())
            text += QStringLiteral(" | ") + QString(row->notes()).replace(u'\n', QStringLiteral("\\n"));
        if (row->completionState() == DMCompletionStateChecked)
            text += QStringLiteral(" [x]");
        else if (row->hasCheckedSubItems())
            text += QStringLiteral(" [-]");
        if (row->isExpanded())
            text += QStringLiteral(" +");
        text += u'\n';
        appendOutlineText(text, *row, depth + 1);
    }
}

inline QString outlineText(const DMDocumentInnerObject &parent)
{
    QString text;
    appendOutlineText(text, parent);
    return text;
}
