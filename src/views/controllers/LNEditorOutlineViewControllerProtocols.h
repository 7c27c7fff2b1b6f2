// The check commands that the editor's outline controller offers to the command table, and what
// the controller asks of and tells the editor pane that owns it.
#pragma once

#include "views/controllers/KSOutlineViewControllerDataSource.h"
#include "views/controllers/KSOutlineViewControllerDelegate.h"

#include <optional>

class LNEditorOutlineViewControllerBase;
class LNEditorOutlineViewController;

// Checking and unchecking every row.
class LNCheckUncheckProtocol
{
public:
    virtual ~LNCheckUncheckProtocol() = default;
    virtual void checkAll() = 0;
    virtual void uncheckAll() = 0;
    virtual bool canCheckAll() const = 0;
    virtual bool canUncheckAll() const = 0;
};

// And the selected rows.
class LNCheckUncheckWithSelectionProtocol : public LNCheckUncheckProtocol
{
public:
    virtual void checkUncheckSelectedItems() = 0;
    virtual bool canCheckSelected() const = 0;
    // Check boxes are shown and a row is current.
    virtual bool canCheckUncheckSelected() const = 0;
};

class LNEditorOutlineViewControllerBaseDelegate : public KSOutlineViewControllerDelegate
{
public:
    // Rows were extracted (copies with new IDs): a new outline is to be made of them and opened.
    virtual void editorCreateOutline(
        LNEditorOutlineViewControllerBase *controller, const KSTreeItemList &items) = 0;
    // Optional. Whether checked, or unchecked, rows are hidden; no answer means they are not.
    virtual std::optional<bool> fileEditorShouldHideChecked(LNEditorOutlineViewControllerBase *controller)
    {
        Q_UNUSED(controller)
        return std::nullopt;
    }
    virtual std::optional<bool> fileEditorShouldHideUnchecked(LNEditorOutlineViewControllerBase *controller)
    {
        Q_UNUSED(controller)
        return std::nullopt;
    }
};

class LNEditorOutlineViewControllerDelegate : public LNEditorOutlineViewControllerBaseDelegate
{
public:
    // The selection changed: the toolbar's controls are to show the selected rows' state.
    virtual void editorNeedsToolBarUpdate() = 0;
};

// The document's display settings, as the pane keeps them.
class LNEditorOutlineViewControllerDataSource : public KSOutlineViewControllerDataSource
{
public:
    virtual bool editorShowsCheckBoxes() = 0;
    // The row font size; 0 is allowed (the outline measures with 14 then).
    virtual qint32 editorOutlineViewControllerFontSize() = 0;
    virtual bool editorRowHeightFitsText() = 0;
    virtual bool editorShowsNotesOfSelectedRowOnly() = 0;
};
