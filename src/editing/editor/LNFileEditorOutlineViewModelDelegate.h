// What the editor's outline model tells its controller beyond what every outline model does (which
// goes to the controller as the model's KSOutlineViewModelDelegate): the end of a load or sync
// pass, a change of the shown document, style commands, extracted rows, and the questions of the
// check filter and of pastes that the filter would hide. The controller implements both; the model
// holds it once, as its outline delegate, and finds this side of it there.
#pragma once

#include "model/tree/KSTreeItemEventsNotifier.h"

#include <functional>
#include <optional>

class LNFileEditorOutlineViewModel;

class LNFileEditorOutlineViewModelDelegate
{
public:
    virtual ~LNFileEditorOutlineViewModelDelegate() = default;

    // A load or sync pass that concerned the open document has ended, or any sync pass has ended
    // or failed.
    virtual void fileEditorOutlineViewModelDidFinishSync(LNFileEditorOutlineViewModel *model) = 0;
    // The open document is about to take in changes read from its file (another computer's rows
    // that a sync pass brought in): the view keeps what the user is typing.
    virtual void modelWillTakeChangesFromDisk(LNFileEditorOutlineViewModel *model)
    {
        Q_UNUSED(model)
    }
    // Another tree is about to replace the shown one.
    virtual void modelShouldCancelSelection(LNFileEditorOutlineViewModel *model) = 0;
    // Rows about to be pasted would be hidden by the filter: ask the user, and call completion
    // with true to go on (it may be called later, or with false).
    virtual void modelAsksToShowAllRows(
        LNFileEditorOutlineViewModel *model, const std::function<void(bool)> &completion) = 0;
    // A style or colour command has finished.
    virtual void modelFontStyleDidChange(LNFileEditorOutlineViewModel *model) = 0;
    // The user extracted rows (copies with new IDs) to a new outline, which is to be opened.
    virtual void modelCreateOutline(LNFileEditorOutlineViewModel *model,
                                    const KSTreeItemList &items) = 0;

    // Optional. Whether checked, or unchecked, rows are hidden; no answer means they are not.
    virtual std::optional<bool> outlineViewModelShouldHideChecked(const LNFileEditorOutlineViewModel *model)
    {
        Q_UNUSED(model)
        return std::nullopt;
    }
    virtual std::optional<bool> outlineViewModelShouldHideUnchecked(const LNFileEditorOutlineViewModel *model)
    {
        Q_UNUSED(model)
        return std::nullopt;
    }
};
