// What an outline view model tells its controller: that its rows are about to change or have
// changed, which rows to select, which rows were deleted; and, as a KSTreeItemEventsNotifier, the
// tree's change reports that the model passes on (animated row changes).
#pragma once

#include "model/tree/KSTreeItemEventsNotifier.h"

#include <QList>

#include <optional>

class KSOutlineViewModel;

class KSOutlineViewModelDelegate : public virtual KSTreeItemEventsListener
{
public:
    // The rows were recomputed: reload the view.
    virtual void outlineViewModelDidUpdate(KSOutlineViewModel *model) = 0;
    // The rows are about to change: remember what a reload must restore (selection, expanded
    // rows, the row being edited).
    virtual void outlineViewModelWillUpdate(KSOutlineViewModel *model) = 0;
    // Rows came after the last ones, and nothing else changed (rows taken in in steps): by
    // default a reload, which a view may make lighter.
    virtual void outlineViewModelDidAppendRows(KSOutlineViewModel *model)
    {
        outlineViewModelWillUpdate(model);
        outlineViewModelDidUpdate(model);
    }
    // A tree change inside a batch, or one reported without animation, has been applied.
    virtual void modelDidUpdateSilently(KSOutlineViewModel *model) = 0;
    // Such a change is about to be applied; event is a KSTreeItemEventType.
    virtual void modelWillUpdateSilently(KSOutlineViewModel *model,
                                         const KSTreeItemPtr &item,
                                         unsigned event) = 0;
    // Select exactly these rows (an empty list clears the selection).
    virtual void modelShouldSelectRows(const QList<qsizetype> &rows) = 0;

    // Optional. The selected rows were deleted; position is the first of them.
    virtual void modelDidDeleteSelectedItems(KSOutlineViewModel *model, qsizetype position)
    {
        Q_UNUSED(model)
        Q_UNUSED(position)
    }
    // Optional. A row was added by a single-line paste.
    virtual void outlineViewModelDidAddItem(const KSTreeItemPtr &item) { Q_UNUSED(item) }
    // Optional. Whether a text of several lines may be pasted as several rows; no answer when the
    // delegate does not decide it.
    virtual std::optional<bool> outlineViewModelTryPasteMultilineText(KSOutlineViewModel *model)
    {
        Q_UNUSED(model)
        return std::nullopt;
    }
};
