// What an outline controller tells the pane that owns it. Every operation is optional: the bodies
// here do nothing, and a pane overrides the ones it wants.
#pragma once

#include "model/tree/KSTreeItem.h"

class KSOutlineViewController;

class KSOutlineViewControllerDelegate
{
public:
    virtual ~KSOutlineViewControllerDelegate() = default;

    // Whether the outline has rows to edit may have changed (canDisplayEditing).
    virtual void controllerCanDisplayEditingDidChange(KSOutlineViewController *controller)
    {
        Q_UNUSED(controller)
    }
    // A row was added by an add command, shown and put into title editing.
    virtual void outlineItemAdded(KSOutlineViewController *controller, const KSTreeItemPtr &item)
    {
        Q_UNUSED(controller)
        Q_UNUSED(item)
    }
    // The selection changed: the pane's buttons may need enabling or disabling.
    virtual void controllerNeedsControlButtonsUpdate(KSOutlineViewController *controller)
    {
        Q_UNUSED(controller)
    }
    virtual void controllerDidFinishTitleEditing(KSOutlineViewController *controller)
    {
        Q_UNUSED(controller)
    }
    // The view was reloaded after a change of the model's rows.
    virtual void outlineControllerDidLoadData(KSOutlineViewController *controller) { Q_UNUSED(controller) }
};
