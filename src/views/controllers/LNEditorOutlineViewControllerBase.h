// The editor's outline controller's commands that work on its model alone: the check commands,
// extracting rows into a new outline, and the hide-checked and hide-unchecked questions of the
// editor model, which the pane answers. Its model is an LNFileEditorOutlineViewModel and its
// delegate an LNEditorOutlineViewControllerBaseDelegate; LNEditorOutlineViewController adds what
// goes through the editor's outline view and its menus.
//
// The editor model hears it as every outline model hears its controller (through
// KSOutlineViewController); what the editor model asks beyond that (the hide questions, a new
// outline) it finds on the same object by cast, as an LNFileEditorOutlineViewModelDelegate.
#pragma once

#include "editing/editor/LNFileEditorOutlineViewModelDelegate.h"
#include "views/controllers/KSOutlineViewController.h"
#include "views/controllers/LNEditorOutlineViewControllerProtocols.h"

class LNFileEditorOutlineViewModel;

class LNEditorOutlineViewControllerBase : public KSOutlineViewController,
                                          public LNFileEditorOutlineViewModelDelegate,
                                          public LNCheckUncheckWithSelectionProtocol
{
    Q_OBJECT
public:
    using KSOutlineViewController::KSOutlineViewController;

    LNFileEditorOutlineViewModel *editorModel() const;
    // The delegate when it is an editor pane's.
    LNEditorOutlineViewControllerBaseDelegate *baseDelegate() const;

    // ---- checking -------------------------------------------------------------------------------
    void checkAll() override;
    void uncheckAll() override;
    bool canCheckAll() const override;
    bool canUncheckAll() const override;
    void checkUncheckSelectedItems() override;
    bool canCheckSelected() const override;
    bool canCheckUncheckSelected() const override;

    virtual void extractToNewOutlineSelected();
    bool canExtractToNewOutlineSelected() const;

    // ---- the editor model's questions and reports -----------------------------------------------
    std::optional<bool> outlineViewModelShouldHideChecked(const LNFileEditorOutlineViewModel *model) override;
    std::optional<bool> outlineViewModelShouldHideUnchecked(const LNFileEditorOutlineViewModel *model) override;
    void modelCreateOutline(LNFileEditorOutlineViewModel *model,
                            const KSTreeItemList &items) override;

protected:
    KSOutlineViewModel *modelClass() override;
    // Hook: check boxes are shown; the editor's controller asks its pane.
    virtual bool _shouldShowCheckBoxes() const { return true; }
    // Multi-line text pasted into a title becomes rows.
    bool _needEnterItemsListFromMultilineText() const override { return true; }
};
