// What the folder tree reports to its controller besides the generic outline's reports (which go
// to the controller as the view's KSOutlineViewDelegate): the document commands of the rows'
// context menus, and whether document rows show their date. The controller implements both; the
// view holds it once, as its delegate, and finds this side of it there.
#pragma once

#include <QString>

class KSSharingService;
class LNFileManagerOutlineView;

class LNFileManagerOutlineViewDelegate
{
public:
    virtual ~LNFileManagerOutlineViewDelegate() = default;

    // Asks for confirmation and deletes the selected rows.
    virtual void deleteSelectedDocuments() = 0;
    virtual void duplicateDocument(const QString &id) = 0;
    // A new folder (group true) or document.
    virtual void fileManagerOutlineViewAddNewItemGroup(bool group) = 0;
    virtual void sendDocumentByEmail(LNFileManagerOutlineView *view, const QString &id) = 0;
    // The service is valid for the call only.
    virtual void shareDocument(LNFileManagerOutlineView *view,
                               const QString &id,
                               KSSharingService *service) = 0;
    virtual bool showsModificationDate() = 0;
};
