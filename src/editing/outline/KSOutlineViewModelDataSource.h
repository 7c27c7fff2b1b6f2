// What an outline view model asks its controller about the view's selection. Rows are row
// numbers of the model; KSNotFound (or any negative number) means no row.
#pragma once

#include <QList>

class KSOutlineViewModel;

class KSOutlineViewModelDataSource
{
public:
    virtual ~KSOutlineViewModelDataSource() = default;

    // The row with the keyboard focus.
    virtual qsizetype outlineViewModelSelectedItemRowIndex(const KSOutlineViewModel *model) = 0;
    // The selected rows, in any order.
    virtual QList<qsizetype> outlineViewModelSelectedItemsIndexSet(const KSOutlineViewModel *model) = 0;
};
