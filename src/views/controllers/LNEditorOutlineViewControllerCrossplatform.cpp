/*
 * Connects an editor outline model with the controller's delegate in both directions. Check and
 * extract commands, with the queries on whether they are available, are forwarded to the model;
 * the model's questions about hidden rows and its requests for a new outline are forwarded to the
 * delegate. The controller adds only the check-box condition and the handling of an absent
 * delegate.
 */
#include "LNEditorOutlineViewControllerCrossplatform.h"

#include "editing/editor/LNFileEditorOutlineViewModel.h"

LNFileEditorOutlineViewModel *LNEditorOutlineViewControllerCrossplatform::editorModel() const
{
    // No runtime check happens here: the cast relies on modelClass() supplying the model, so the
    // type created there and this one must change together.
    return static_cast<LNFileEditorOutlineViewModel *>(model());
}

LNEditorOutlineViewControllerCrossplatformDelegate *LNEditorOutlineViewControllerCrossplatform::crossplatformDelegate() const
{
    // The delegate is held under a more general type, so its support for this interface is found
    // at run time; null means it has none.
    return dynamic_cast<LNEditorOutlineViewControllerCrossplatformDelegate *>(delegate());
}

KSOutlineViewModel *LNEditorOutlineViewControllerCrossplatform::modelClass()
{
    return new LNFileEditorOutlineViewModel;
}

// ---- checking ------------------------------------------------------------------------------------

void LNEditorOutlineViewControllerCrossplatform::checkAll()
{
    editorModel()->checkAll();
}

void LNEditorOutlineViewControllerCrossplatform::uncheckAll()
{
    editorModel()->uncheckAll();
}

bool LNEditorOutlineViewControllerCrossplatform::canCheckAll() const
{
    return editorModel()->canCheckAll() && _shouldShowCheckBoxes();
}

bool LNEditorOutlineViewControllerCrossplatform::canUncheckAll() const
{
    // Both conditions must hold: the model has something to uncheck and the check boxes are shown.
    return editorModel()->canUncheckAll() && _shouldShowCheckBoxes();
}

void LNEditorOutlineViewControllerCrossplatform::checkUncheckSelectedItems()
{
    editorModel()->checkUncheckSelectedItems();
}

bool LNEditorOutlineViewControllerCrossplatform::canCheckSelected() const
{
    return editorModel()->canCheckSelected();
}

bool LNEditorOutlineViewControllerCrossplatform::canCheckUncheckSelected() const
{
    // Hidden check boxes settle the answer before the selection is looked up.
    if (!_shouldShowCheckBoxes())
        return false;
    const qsizetype row = const_cast<LNEditorOutlineViewControllerCrossplatform *>(this)
                              ->outlineViewModelSelectedItemRowIndex(editorModel());
    // Two forms of "no row" are refused, negative numbers and KSNotFound; for example, row 0 gives
    // true and -1 gives false.
    return row >= 0 && row != KSNotFound;
}

void LNEditorOutlineViewControllerCrossplatform::extractToNewOutlineSelected()
{
    editorModel()->extractToNewOutlineSelected();
}

bool LNEditorOutlineViewControllerCrossplatform::canExtractToNewOutlineSelected() const
{
    return editorModel()->canExtractToNewOutlineSelected();
}

// ---- the editor model's questions and reports ----------------------------------------------------

std::optional<bool> LNEditorOutlineViewControllerCrossplatform::outlineViewModelShouldHideChecked(
    const LNFileEditorOutlineViewModel *)
{
    LNEditorOutlineViewControllerCrossplatformDelegate *delegate = crossplatformDelegate();
    return delegate ? delegate->fileEditorShouldHideChecked(this) : std::nullopt;
}

std::optional<bool> LNEditorOutlineViewControllerCrossplatform::outlineViewModelShouldHideUnchecked(
    const LNFileEditorOutlineViewModel *)
{
    LNEditorOutlineViewControllerCrossplatformDelegate *delegate = crossplatformDelegate();
    // The delegate receives this controller, not the model that asked; nullopt means nobody was
    // there to answer.
    return delegate ? delegate->fileEditorShouldHideUnchecked(this) : std::nullopt;
}

void LNEditorOutlineViewControllerCrossplatform::modelCreateOutlineFromItems(
    LNFileEditorOutlineViewModel *, const KSTreeItemList &items)
{
    // Without a suitable delegate the request is dropped silently, and the model gets no result
    // either way.
    if (LNEditorOutlineViewControllerCrossplatformDelegate *delegate = crossplatformDelegate())
        delegate->editorCreateOutlineFromItems(this, items);
}
