// What the manager pane asks of the main window, and what the window may ask of the pane.
//
// The window is the pane's delegate (it opens, closes, renames and locks the document in the
// editor on the pane's word) and its data source (the document open in the editor). The delegate's
// operations with a body are optional: the body is what happens when the window does not
// implement them.
#pragma once

#include "model/tree/KSTreeItem.h"

#include <QString>

#include <memory>

class DMDocument;
class LNBaseManagerViewController;
class QUrl;

// Takes an outline file that the program was asked to open.
class LNHandleOPMLIncomeUrl
{
public:
    virtual ~LNHandleOPMLIncomeUrl() = default;
    virtual void handleOpmlIncomeUrl(const QUrl &url) = 0;
};

class LNBaseManagerViewControllerDelegate
{
public:
    virtual ~LNBaseManagerViewControllerDelegate() = default;

    // A setting of the open document (or of a folder holding it) changed.
    virtual void managerOptionChanged(LNBaseManagerViewController *manager, const QString &key) = 0;
    // Close the document open in the editor: it, or a folder holding it, is gone.
    virtual void manager_closeCurrent(LNBaseManagerViewController *manager) = 0;
    // The open document, or a folder holding it, was renamed.
    virtual void manager_renameCurrent(LNBaseManagerViewController *manager) = 0;
    virtual void manager_readOnlyChanged(LNBaseManagerViewController *manager) = 0;
    // The title edit of a document row ended.
    virtual void manager_didFinishTitleEditing(LNBaseManagerViewController *manager) = 0;
    // Open the document in the editor; none opens nothing.
    virtual void proposeToOpenDocument(LNBaseManagerViewController *manager,
                                       const std::shared_ptr<DMDocument> &document) = 0;

    // Optional. The list became empty.
    virtual void managerDidDeleteAllOutlines(LNBaseManagerViewController *manager) { Q_UNUSED(manager) }
    // Optional. The document became locked again.
    virtual void proposeToLockDocument(LNBaseManagerViewController *manager,
                                       const std::shared_ptr<DMDocument> &document)
    {
        Q_UNUSED(manager)
        Q_UNUSED(document)
    }
    // Optional. A row was deleted.
    virtual void manager_removeSomeItem(LNBaseManagerViewController *manager) { Q_UNUSED(manager) }
    // Optional. Rows were cut; the manager pane cuts none and always sends an empty list.
    virtual void managerCutItemsArray(LNBaseManagerViewController *manager, const KSTreeItemList &items)
    {
        Q_UNUSED(manager)
        Q_UNUSED(items)
    }
};

class LNBaseManagerViewControllerDataSource
{
public:
    virtual ~LNBaseManagerViewControllerDataSource() = default;

    // The document open in the editor; none when none is.
    virtual std::shared_ptr<DMDocument> managerCurrentOpenDocument(LNBaseManagerViewController *manager) = 0;
};

// What the main window may ask of its manager pane.
class LNBaseManagerViewControllerProtocol : public LNHandleOPMLIncomeUrl
{
public:
    virtual bool isManagerContainDocument(const std::shared_ptr<DMDocument> &document) const = 0;
    virtual bool isTitleEditing() const = 0;

    virtual LNBaseManagerViewControllerDelegate *delegate() const = 0;
    virtual void setDelegate(LNBaseManagerViewControllerDelegate *delegate) = 0;
    virtual LNBaseManagerViewControllerDataSource *dataSource() const = 0;
    virtual void setDataSource(LNBaseManagerViewControllerDataSource *dataSource) = 0;
};
