// What a folder tree row reports to the tree that shows it.
#pragma once

#include "views/table/KSNSTableCellViewDelegate.h"

#include <QtGlobal>

class KSSharingService;
class LNOSXFileCell;

class LNOSXFileCellDelegate : public KSNSTableCellViewDelegate
{
public:
    // The mark colour chosen in the context menu: 1 to 7, or 0 for none.
    virtual void osxFileCellDidChangeMarkColorIndex(LNOSXFileCell *cell, qint64 index) = 0;
    // The folder icon was clicked: expand or collapse; answers whether the folder is now open.
    virtual bool osxFileCellExpandCollapse(LNOSXFileCell *cell) = 0;
    // The lock icon was clicked.
    virtual void osxFileCellLock(LNOSXFileCell *cell) = 0;
    // Open the PIN sheet of that kind for the row's document.
    virtual void osxFileCellShouldChangePassword(LNOSXFileCell *cell) = 0;
    virtual void osxFileCellSetPassword(LNOSXFileCell *cell) = 0;
    virtual void osxFileCellResetPassword(LNOSXFileCell *cell) = 0;
    virtual void osxFileCellMoveToTrash(LNOSXFileCell *cell) = 0;
    // The service (valid for the call) chosen in the "Share" submenu.
    virtual void osxFileCellShareUsingService(LNOSXFileCell *cell, KSSharingService *service) = 0;
    virtual void osxFileCellDuplicate(LNOSXFileCell *cell) = 0;
    // "New Folder" (group true) or "New Outline" (group false).
    virtual void osxFileCellAddNewItemGroup(LNOSXFileCell *cell, bool group) = 0;
};
