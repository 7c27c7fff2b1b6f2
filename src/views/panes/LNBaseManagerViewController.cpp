/*
 * Stands between the folder tree's controller and the main window. A report comes in from the
 * controller, is checked against the document the data source names as open, and goes on to the
 * delegate if it matters there. Openings take a longer way: only the ID is kept, and itemById()
 * finds the document again when the scheduled call runs. Without a delegate no request is sent,
 * and without a data source no document counts as open.
 */
#include "LNBaseManagerViewController.h"

#include "editing/folders/LNFileManagerViewModel.h"
#include "model/document/DMDocument.h"
#include "model/document/DMSettingsForDevice.h"
#include "views/folders/LNFileManagerOutlineView.h"
#include "views/panes/LNFileManagerViewController.h"

#include <QPointer>

namespace {

// Every opening is scheduled under this one key, whichever document it is for.
const QString OpenDocumentKey = QStringLiteral("open document");

}  // namespace

LNBaseManagerViewController::LNBaseManagerViewController(LNFileManagerViewController *controller, QWidget *parent)
    : LNBaseOutlineView(controller, parent)
{
    // The base's destructor takes this pointer back out of the controller.
    controller->setDelegate(this);
}

LNBaseManagerViewController::~LNBaseManagerViewController()
{
    // A pending opening reads the delegate and calls itemById(), so it must not outlive this part
    // of the pane.
    m_scheduler.cancelAll();
}

LNFileManagerViewController *LNBaseManagerViewController::fileManagerController() const
{
    // The cast holds because the constructor accepts no other kind of controller.
    return static_cast<LNFileManagerViewController *>(outlineViewController());
}

std::shared_ptr<DMDocument> LNBaseManagerViewController::currentOpenDocument()
{
    return m_dataSource ? m_dataSource->managerCurrentOpenDocument(this) : nullptr;
}

bool LNBaseManagerViewController::concernsOpenDocument(const KSTreeItemPtr &item)
{
    const std::shared_ptr<DMDocument> open = currentOpenDocument();
    // A null item concerns nothing; fileManagerDidDeleteItem() relies on this when several rows go
    // at once.
    if (!open || !item)
        return false;
    // By ID: the window may hold another copy of the document than the tree.
    return item->ID() == open->ID() || item->isParentForItem(open.get());
}

KSTreeItemPtr LNBaseManagerViewController::itemById(const QString &id) const
{
    // A pane that lists documents has to override this. With none for every ID, openDocument()
    // ends in manager_closeCurrent() for a chosen document, and each reload closes the open one.
    Q_UNUSED(id)
    return nullptr;
}

bool LNBaseManagerViewController::isManagerContainDocument(const std::shared_ptr<DMDocument> &document) const
{
    Q_UNUSED(document)
    return false;
}

void LNBaseManagerViewController::openDocument(const std::shared_ptr<DMDocument> &document)
{
    // The ID is captured instead of the document, so the wait does not keep a deleted document
    // alive. A null string marks that none was chosen.
    const QString id = document ? document->ID() : QString();
    // The pane may be destroyed before the call runs; the guarded pointer then reads null.
    QPointer<LNBaseManagerViewController> self(this);
    m_scheduler.after(OpenDocumentKey, 0, [self, id] {
        if (!self || !self->m_delegate)
            return;
        // Tests for null, not empty: an empty but non-null ID would be looked up like any other.
        if (id.isNull()) {
            self->m_delegate->proposeToOpenDocument(self, nullptr);
            return;
        }
        // Gone since it was chosen: whatever the editor shows of it goes too.
        const auto found = std::dynamic_pointer_cast<DMDocument>(self->itemById(id));
        if (!found)
            self->m_delegate->manager_closeCurrent(self);
        else
            self->m_delegate->proposeToOpenDocument(self, found);
    });
}

// ---- the controller's reports --------------------------------------------------------------------

void LNBaseManagerViewController::fileManagerDidSelectDocument(LNFileManagerViewController *,
                                                               const std::shared_ptr<DMDocument> &document)
{
    // A document still downloading leaves the editor as it is, but the menu is hidden in either
    // case.
    if (document && !document->isDownloading())
        openDocument(document);
    hideContextMenu();
}

void LNBaseManagerViewController::fileManagerDidSelectFolder(LNFileManagerViewController *,
                                                             const std::shared_ptr<DMFolder> &)
{
    hideContextMenu();
}

void LNBaseManagerViewController::fileManagerDidRenameItem(LNFileManagerViewController *,
                                                           const KSTreeItemPtr &item)
{
    if (m_delegate && concernsOpenDocument(item))
        m_delegate->manager_renameCurrent(this);
}

void LNBaseManagerViewController::fileManagerReadOnlyDidChange(LNFileManagerViewController *,
                                                               const KSTreeItemPtr &item)
{
    if (m_delegate && concernsOpenDocument(item))
        m_delegate->manager_readOnlyChanged(this);
}

void LNBaseManagerViewController::fileManagerItemOptionDidChange(LNFileManagerViewController *,
                                                                 const KSTreeItemPtr &item,
                                                                 const QString &key)
{
    if (m_delegate && concernsOpenDocument(item))
        m_delegate->managerOptionChanged(this, key);
}

void LNBaseManagerViewController::fileManagerDidDeleteItem(LNFileManagerViewController *,
                                                           const KSTreeItemPtr &item)
{
    if (!m_delegate)
        return;
    // These two go out for every deletion, also when the open document is not touched; closing it
    // comes last.
    m_delegate->manager_removeSomeItem(this);
    m_delegate->managerCutItemsArray(this, {});
    // Several rows at once come without an item: the next reload closes what went.
    if (concernsOpenDocument(item))
        m_delegate->manager_closeCurrent(this);
}

void LNBaseManagerViewController::fileManagerProposesLock(
    LNFileManagerViewController *, const std::shared_ptr<DMDocument> &document)
{
    if (m_delegate)
        m_delegate->proposeToLockDocument(this, document);
}

void LNBaseManagerViewController::fileManagerDidFinishFirstLoading(
    LNFileManagerViewController *controller)
{
    const QString id = DMSettingsForDevice::openedDocumentID();
    if (id.isEmpty())
        return;
    // Looked up in the whole tree: the document may sit in a closed folder.
    const KSTreeItemPtr root = controller->model()->taskTree();
    const KSTreeItemPtr item = root ? root->itemByID(id) : nullptr;
    // Comes before the cast to a document, so that a folder's ID still gets its selection.
    selectRowWithItemID(id);
    const auto document = std::dynamic_pointer_cast<DMDocument>(item);
    if (!document)
        return;
    // A document in a closed folder has no visible row: the selection by path is skipped, and the
    // document is opened all the same. A row of 4 selects KSIndexPath{4}.
    const qsizetype row = controller->model()->indexOfItem(document);
    if (row >= 0 && row != KSNotFound)
        controller->view()->selectRowAtIndexPath(KSIndexPath{row});
    // Takes the same way as a choice by the user, so the downloading check and the delayed lookup
    // apply here too.
    fileManagerDidSelectDocument(controller, document);
}

void LNBaseManagerViewController::fileManagerViewControllerDidReloadData(LNFileManagerViewController *)
{
    // Also catches what a deletion of several rows took away, since that report names no item.
    const std::shared_ptr<DMDocument> open = currentOpenDocument();
    if (m_delegate && open && !itemById(open->ID()))
        m_delegate->manager_closeCurrent(this);
}

void LNBaseManagerViewController::fileManagerDidDeleteAllOutlines(LNFileManagerViewController *)
{
    if (m_delegate)
        m_delegate->managerDidDeleteAllOutlines(this);
}

void LNBaseManagerViewController::fileManagerDidFinishFirstTitleEditing(
    LNFileManagerViewController *, const std::shared_ptr<DMDocument> &)
{
}
