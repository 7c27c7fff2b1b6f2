// What the folder tree's controller tells the manager pane, and what it asks of it.
//
// The controller turns the documents list's loading and sync news and the tree's change reports
// into these messages. The operations with a body are optional: the body is what happens when the
// pane does not implement them.
#pragma once

#include "foundation/core/KSError.h"
#include "views/controllers/KSOutlineViewControllerDataSource.h"
#include "views/controllers/KSOutlineViewControllerDelegate.h"

#include <memory>
#include <optional>

class DMDocument;
class DMFolder;
class LNFileManagerViewController;

class LNFileManagerViewControllerDelegate : public KSOutlineViewControllerDelegate
{
public:
    // A title edit of a document row ended.
    virtual void fileManagerDidFinishFirstTitleEditing(LNFileManagerViewController *controller,
                                                       const std::shared_ptr<DMDocument> &document) = 0;
    // A document row was selected, or the list proposes a document (after an import).
    virtual void fileManagerDidSelectDocument(LNFileManagerViewController *controller,
                                              const std::shared_ptr<DMDocument> &document) = 0;
    virtual void fileManagerDidSelectFolder(LNFileManagerViewController *controller,
                                            const std::shared_ptr<DMFolder> &folder) = 0;
    // A folder's or document's title changed.
    virtual void fileManagerDidRenameItem(LNFileManagerViewController *controller,
                                          const KSTreeItemPtr &item) = 0;
    virtual void fileManagerReadOnlyDidChange(LNFileManagerViewController *controller,
                                              const KSTreeItemPtr &item) = 0;
    // Another property of a folder or document changed.
    virtual void fileManagerItemOptionDidChange(LNFileManagerViewController *controller,
                                                const KSTreeItemPtr &item,
                                                const QString &key) = 0;
    // An item was deleted; none when several went at once.
    virtual void fileManagerDidDeleteItem(LNFileManagerViewController *controller,
                                          const KSTreeItemPtr &item) = 0;
    // A document became locked again.
    virtual void fileManagerProposesLock(LNFileManagerViewController *controller,
                                         const std::shared_ptr<DMDocument> &document) = 0;
    virtual void fileManagerViewControllerDidReloadData(LNFileManagerViewController *controller) = 0;
    // The list became empty.
    virtual void fileManagerDidDeleteAllOutlines(LNFileManagerViewController *controller) = 0;

    // Optional. The first load of the documents folder ended.
    virtual void fileManagerDidFinishFirstLoading(LNFileManagerViewController *controller)
    {
        Q_UNUSED(controller)
    }
    // Optional. A search field being edited should stop.
    virtual void fileManagerViewControllerBreakSearch() {}
    // Optional. A sync cycle started; it ended or failed (no error is known here).
    virtual void fileManagerViewController_didStartSync(LNFileManagerViewController *controller)
    {
        Q_UNUSED(controller)
    }
    virtual void managerDidFinishSync(LNFileManagerViewController *controller,
                                                                  const std::optional<KSError> &error)
    {
        Q_UNUSED(controller)
        Q_UNUSED(error)
    }
};

class LNFileManagerViewControllerDataSource : public KSOutlineViewControllerDataSource
{
public:
    // The document open in the editor; none when none is.
    virtual std::shared_ptr<DMDocument> fileManagerViewControllerOpenedDoc() = 0;
};
