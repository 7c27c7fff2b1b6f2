// What an outline view reports to its controller: the selected row and the end of a title's
// editing, and (from the editor's outline) pastes into a title, empty rows that Backspace removes
// and context-menu requests.
#pragma once

#include "foundation/collections/KSIndexPath.h"

#include <QString>

class KSOutlineView;
class QMouseEvent;
class QWidget;

class KSOutlineViewDelegate
{
public:
    virtual ~KSOutlineViewDelegate() = default;

    // The row of the path is the selected row (section 0).
    virtual void didSelectRowAtIndexPath(const KSIndexPath &indexPath) = 0;
    virtual void outlineViewPasteText(KSOutlineView *view, qsizetype row) = 0;
    virtual bool outlineViewShouldPasteText(KSOutlineView *view, qsizetype row) = 0;
    virtual bool outlineShouldBreakEditingAfterPaste(KSOutlineView *view, qsizetype row) = 0;

    // Optional.
    // The row is to go (the editor's Backspace in an empty row).
    virtual void outlineViewDeleteRow(KSOutlineView *view, qsizetype row)
    {
        Q_UNUSED(view)
        Q_UNUSED(row)
    }
    virtual void outlineViewDidEndEditing(KSOutlineView *view, const QString &id)
    {
        Q_UNUSED(view)
        Q_UNUSED(id)
    }
    virtual void showRowMenu(KSOutlineView *view, QWidget *cell, const QMouseEvent *event,
                             const QString &id)
    {
        Q_UNUSED(view)
        Q_UNUSED(cell)
        Q_UNUSED(event)
        Q_UNUSED(id)
    }
};
