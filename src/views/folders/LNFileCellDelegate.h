// What a folder tree row reports to the tree that shows it.
#pragma once

#include "views/table/KSCellViewDelegate.h"

#include <QtGlobal>

class KSSharingService;
class LNFileCell;

class LNFileCellDelegate : public KSCellViewDelegate
{
public:
    // The mark colour chosen in the context menu: 1 to 7, or 0 for none.
    virtual void fileCellMarkColorChanged(LNFileCell *cell, qint64 index) = 0;
    // The folder icon was clicked: expand or collapse; answers whether the folder is now open.
    virtual bool fileCellExpandCollapse(LNFileCell *cell) = 0;
    // The lock icon was clicked.
    virtual void fileCellLock(LNFileCell *cell) = 0;
    // Open the PIN sheet of that kind for the row's document.
    virtual void fileCellShouldChangePassword(LNFileCell *cell) = 0;
    virtual void fileCellSetPassword(LNFileCell *cell) = 0;
    virtual void fileCellResetPassword(LNFileCell *cell) = 0;
    virtual void fileCellMoveToTrash(LNFileCell *cell) = 0;
    // The service (valid for the call) chosen in the "Share" submenu.
    virtual void fileCellShare(LNFileCell *cell, KSSharingService *service) = 0;
    virtual void fileCellDuplicate(LNFileCell *cell) = 0;
    // "New Folder" (group true) or "New Outline" (group false).
    virtual void fileCellAddNewItemGroup(LNFileCell *cell, bool group) = 0;
};
