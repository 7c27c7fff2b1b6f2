// What the manager pane tells the main window about syncing, and the window's toolbar role.
#pragma once

#include "foundation/core/KSError.h"

#include <optional>

class LNManagerViewController;

class LNManagerViewControllerSyncDelegate
{
public:
    virtual ~LNManagerViewControllerSyncDelegate() = default;

    // A sync cycle started; it ended or failed.
    virtual void managerViewController_DidStartSync(LNManagerViewController *manager) = 0;
    virtual void managerPaneDidFinishSync(LNManagerViewController *manager,
                                          const std::optional<KSError> &error) = 0;
};

// The main window's toolbar, as the pane knows it: the pane asks it nothing.
class LNManagerToolBarItemsDelegate
{
public:
    virtual ~LNManagerToolBarItemsDelegate() = default;
};
