// What every outline view asks of its controller about rows: items by ID and by row, rows by ID,
// the number of rows. Rows are visible row numbers; KSNotFound (or any negative number) means
// no row.
#pragma once

#include "editing/outline/KSOutlineRows.h"
#include "model/tree/KSTreeItemEventsNotifier.h"

#include <QString>
#include <QStringList>


class KSOutlineView;

class KSOutlineViewDataSource
{
public:
    virtual ~KSOutlineViewDataSource() = default;

    // None for an ID the data source does not know.
    virtual KSTreeItemPtr outlineViewItemById(const QString &id) = 0;
    // KSNotFound gives the root.
    virtual KSTreeItemPtr outlineViewItemAtIndex(qsizetype row) = 0;
    // KSNotFound when the item has no visible row.
    virtual qsizetype outlineViewRowOfItem(const QString &id) = 0;
    // The visible rows as a list that tells its changes, which the view's table follows range by
    // range; none when the data source keeps none, and then the table compares all rows at every
    // reload and the view keeps nothing it derived from the rows.
    virtual const KSOutlineRows *outlineViewRows() { return nullptr; }
    virtual qsizetype outlineViewTotalItemsCount(KSOutlineView *view) = 0;
    // The numbering text of a row (the editor's outline shows it).
    virtual QString outlineViewNumbering(const KSTreeItemPtr &item) = 0;
    // Whether the shown content may be displayed and edited.
    virtual bool outlineViewIsUnlocked(KSOutlineView *view)
    {
        Q_UNUSED(view)
        return true;
    }
    // Asked by the folder tree: the top-most selected items, and the top-most of the IDs (those
    // without an ancestor among them). None here.
    virtual KSTreeItemList outlineView_RootSelectedItems(KSOutlineView *view)
    {
        Q_UNUSED(view)
        return {};
    }
    virtual QStringList outlineViewRootItemIDs(KSOutlineView *view, const QStringList &ids)
    {
        Q_UNUSED(view)
        Q_UNUSED(ids)
        return {};
    }
};
