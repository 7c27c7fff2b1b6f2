/*
 * Passes the editor's check and extract commands to the outline model and carries the model's
 * questions back to the delegate. Commands go down through editorModel(), while hide questions and
 * new-outline requests go up through baseDelegate(). Nothing is stored here, so each answer
 * reflects the model, delegate and check-box hook at the moment of the call.
 */
#include "LNEditorOutlineViewControllerBase.h"

#include "editing/editor/LNFileEditorOutlineViewModel.h"

LNFileEditorOutlineViewModel *LNEditorOutlineViewControllerBase::editorModel() const
{
    // The unchecked cast holds because modelClass() creates this type; an override must return it
    // or a subclass, or every command here has undefined behaviour.
    return static_cast<LNFileEditorOutlineViewModel *>(model());
}

LNEditorOutlineViewControllerBaseDelegate *LNEditorOutlineViewControllerBase::baseDelegate() const
{
    // Gives null when no delegate is set or it lacks this interface, so callers test the result.
    return dynamic_cast<LNEditorOutlineViewControllerBaseDelegate *>(delegate());
}

KSOutlineViewModel *LNEditorOutlineViewControllerBase::modelClass()
{
    return new LNFileEditorOutlineViewModel;
}

// ---- checking ------------------------------------------------------------------------------------

void LNEditorOutlineViewControllerBase::checkAll()
{
    editorModel()->checkAll();
}

void LNEditorOutlineViewControllerBase::uncheckAll()
{
    editorModel()->uncheckAll();
}

bool LNEditorOutlineViewControllerBase::canCheckAll() const
{
    // The model's answer alone is not enough: with check boxes not shown, the command is
    // unavailable. checkAll() itself does not repeat this test.
    return editorModel()->canCheckAll() && _shouldShowCheckBoxes();
}

bool LNEditorOutlineViewControllerBase::canUncheckAll() const
{
    return editorModel()->canUncheckAll() && _shouldShowCheckBoxes();
}

void LNEditorOutlineViewControllerBase::checkUncheckSelectedItems()
{
    editorModel()->checkUncheckSelectedItems();
}

bool LNEditorOutlineViewControllerBase::canCheckSelected() const
{
    return editorModel()->canCheckSelected();
}

bool LNEditorOutlineViewControllerBase::canCheckUncheckSelected() const
{
    if (!_shouldShowCheckBoxes())
        return false;
    // The const_cast is there because this const query calls the row lookup through a non-const
    // controller.
    const qsizetype row = const_cast<LNEditorOutlineViewControllerBase *>(this)
                              ->outlineViewModelSelectedItemRowIndex(editorModel());
    // Row 0 is a valid selection, so the test is >= 0; a negative row or KSNotFound means none.
    return row >= 0 && row != KSNotFound;
}

void LNEditorOutlineViewControllerBase::extractToNewOutlineSelected()
{
    editorModel()->extractToNewOutlineSelected();
}

bool LNEditorOutlineViewControllerBase::canExtractToNewOutlineSelected() const
{
    return editorModel()->canExtractToNewOutlineSelected();
}

// ---- the editor model's questions and reports ----------------------------------------------------

std::optional<bool> LNEditorOutlineViewControllerBase::outlineViewModelShouldHideChecked(
    const LNFileEditorOutlineViewModel *)
{
    LNEditorOutlineViewControllerBaseDelegate *delegate = baseDelegate();
    // Without a suitable delegate the answer is nullopt, which the model can tell apart from an
    // explicit false.
    return delegate ? delegate->fileEditorShouldHideChecked(this) : std::nullopt;
}

std::optional<bool> LNEditorOutlineViewControllerBase::outlineViewModelShouldHideUnchecked(
    const LNFileEditorOutlineViewModel *)
{
    LNEditorOutlineViewControllerBaseDelegate *delegate = baseDelegate();
    return delegate ? delegate->fileEditorShouldHideUnchecked(this) : std::nullopt;
}

void LNEditorOutlineViewControllerBase::modelCreateOutline(
    LNFileEditorOutlineViewModel *, const KSTreeItemList &items)
{
    if (LNEditorOutlineViewControllerBaseDelegate *delegate = baseDelegate())
        delegate->editorCreateOutline(this, items);
}
