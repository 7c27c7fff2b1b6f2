// What an outline view reports to its controller: the selected row and the end of a title's
// editing, and (from the editor's outline) pastes into a title, empty rows that Backspace removes
// and context-menu requests.
#pragma once

#include "foundation/collections/KSIndexPath.h"

#include <QString>

class KSNSOutlineView;
class QMouseEvent;
class QWidget;

class KSOutlineViewDelegate
{
public:
    virtual ~KSOutlineViewDelegate() = default;

    // The row of the path is the selected row (section 0).
    virtual void didSelectRowAtIndexPath(const KSIndexPath &indexPath) = 0;
    virtual void outlineViewPasteTextToItemAtIndex(KSNSOutlineView *view, qsizetype row) = 0;
    virtual bool outlineViewShouldPasteTextToItemAtIndex(KSNSOutlineView *view, qsizetype row) = 0;
    virtual bool outlineShouldBreakEditingAfterPaste(KSNSOutlineView *view, qsizetype row) = 0;

    // Optional.
    // The row is to go (the editor's Backspace in an empty row).
    virtual void outlineViewDeleteItemAtIndex(KSNSOutlineView *view, qsizetype row)
    {
        Q_UNUSED(view)
        Q_UNUSED(row)
    }
    virtual void outlineViewDidEndEditingItemWithID(KSNSOutlineView *view, const QString &id)
    {
        Q_UNUSED(view)
        Q_UNUSED(id)
    }
    virtual void outlineviewShowMenuForViewEventItemID(KSNSOutlineView *view, QWidget *cell, const QMouseEvent *event,
                                                       const QString &id)
    {
        Q_UNUSED(view)
        Q_UNUSED(cell)
        Q_UNUSED(event)
        Q_UNUSED(id)
    }
};
