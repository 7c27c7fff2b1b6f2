// What the outline view asks of its controller about the tree of rows: the visible children of
// a parent (a null ID stands for the root), all visible rows, and whether and how dragged rows
// may be dropped.
#pragma once

#include "views/outline/KSOutlineViewDataSource.h"

#include <optional>

struct KSOutlineViewReorderHelperObject;

class KSOutlineViewItemSource : public KSOutlineViewDataSource
{
public:
    virtual qsizetype outlineViewChildCount(KSOutlineView *view, const QString &id) = 0;
    // The item's position among its parent's visible children; KSNotFound (or -1) for none.
    virtual qsizetype indexAmongSiblings(KSOutlineView *view, const QString &id) = 0;
    // The items of all visible rows, in row order.
    virtual KSTreeItemList outlineView_allVisibleItemsArray(KSOutlineView *view) = 0;
    virtual KSTreeItemPtr outlineViewChild(KSOutlineView *view, qsizetype position,
                                           const QString &id) = 0;
    // Whether a double click may edit the row; no answer when the data source does not decide
    // it (every row may then be edited).
    virtual std::optional<bool> outlineViewCanEditingRow(KSOutlineView *view, qsizetype row)
    {
        Q_UNUSED(view)
        Q_UNUSED(row)
        return std::nullopt;
    }
    virtual bool outlineViewCanReorder(KSOutlineView *view,
                                       const KSOutlineViewReorderHelperObject &reorder) = 0;
    virtual void outlineViewReorder(KSOutlineView *view, KSOutlineViewReorderHelperObject &reorder) = 0;
};
