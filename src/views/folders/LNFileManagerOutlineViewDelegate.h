// What the folder tree reports to its controller besides the generic outline's reports: the
// document commands of the rows' context menus, and whether document rows show their date.
#pragma once

#include "views/outline/KSOutlineViewDelegate.h"

class KSSharingService;
class LNFileManagerOutlineView;

class LNFileManagerOutlineViewDelegate : public KSOutlineViewDelegate
{
public:
    // Asks for confirmation and deletes the selected rows.
    virtual void fileManagerOutlineViewShouldDeleteSelectedItems() = 0;
    virtual void fileManagerOutlineViewDuplicateItemWithID(const QString &id) = 0;
    // A new folder (group true) or document.
    virtual void fileManagerOutlineViewAddNewItemGroup(bool group) = 0;
    virtual void fileManagerOutlineViewSendByeMailDocumentWithID(LNFileManagerOutlineView *view, const QString &id) = 0;
    // The service is valid for the call only.
    virtual void fileManagerOutlineViewShareDocumentWithIDUsingService(LNFileManagerOutlineView *view,
                                                                       const QString &id,
                                                                       KSSharingService *service) = 0;
    virtual bool fileManagerOutlineViewShouldShowModificationDate() = 0;
};
