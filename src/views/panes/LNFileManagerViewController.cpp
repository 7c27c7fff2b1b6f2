/*
 * Carries out the folder tree's document commands and passes what happens in the list and the tree
 * on to the pane. Commands go down to the model or the view. Reports come up through the base's
 * overrides, are usually handled there first, and then reach the delegate, which is looked up by
 * cast on each use and may be absent. The data source answers one question, which document is
 * open, and checkSelection() uses the answer to bring the selection back to that row after
 * changes. Text leaves the program only through shareableDocument(), which mail and sharing both
 * call.
 */
#include "LNFileManagerViewController.h"

#include "editing/folders/LNFileManagerViewModel.h"
#include "foundation/system/KSLog.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObjectRichText.h"
#include "model/document/DMFolder.h"
#include "store/KSDocumentManager.h"
#include "platform/KSSharingService.h"
#include "platform/KSWorkspace.h"
#include "views/controllers/LNEditorOutlineViewController.h"
#include "views/folders/LNFileManagerOutlineView.h"
#include "shell/import/LNExportManager.h"
#include "views/panes/LNFileManagerViewControllerDelegate.h"
#include "views/table/KSCellView.h"

#include <QMenu>  // the editor controller's header needs it whole
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace {

constexpr int CheckSelectionAfterUpdate = 100;  // milliseconds
constexpr int CheckSelectionAfterEvent = 200;
const QString CheckSelectionKey = QStringLiteral("check selection");

}  // namespace

// m_store is set before the body runs, because modelClass() reads it when the model is built. The
// view is asked for here and not in the base's constructor, where the virtual modelClass() and
// viewClass() of this class would not be reached yet.
LNFileManagerViewController::LNFileManagerViewController(KSDocumentManager *store, QObject *parent)
    : KSOutlineViewController(parent)
    , m_store(store)
{
    // Made now, so that the list joins the store and the sync manager with the pane.
    view()->setFileImporter([](const QString &path, const KSIndexPath &target) {
        // The lambda captures nothing, so the view holds no pointer back to this controller
        // through it.
        LNExportManager::instance().importFile(path, target, false);
    });
}

LNFileManagerViewController::~LNFileManagerViewController()
{
    // A selection check may still be waiting for its delay.
    m_scheduler.cancelAll();
    // The box is a child of the tree's window and not of this controller, so it could outlive it.
    // The QPointer is null when the box has already gone, and deleting null does nothing.
    delete m_deleteConfirmation.data();
}

KSOutlineViewModel *LNFileManagerViewController::modelClass()
{
    // A null m_store means the program's own store, which is looked up only when the model is
    // made.
    return new LNFileManagerViewModel(this, m_store ? *m_store : KSDocumentManager::instance());
}

KSOutlineView *LNFileManagerViewController::viewClass()
{
    return new LNFileManagerOutlineView;
}

LNFileManagerViewModel *LNFileManagerViewController::model() const
{
    // The static cast holds because modelClass() creates exactly this type. An override that
    // returned another model would make every call through here undefined.
    return static_cast<LNFileManagerViewModel *>(KSOutlineViewController::model());
}

LNFileManagerOutlineView *LNFileManagerViewController::view() const
{
    // Rests on viewClass() in the same way.
    return static_cast<LNFileManagerOutlineView *>(KSOutlineViewController::view());
}

LNFileManagerViewControllerDelegate *LNFileManagerViewController::fileManagerDelegate() const
{
    // Null when no delegate is set or when the one set is of another kind, so callers test the
    // result before using it.
    return dynamic_cast<LNFileManagerViewControllerDelegate *>(delegate());
}

LNFileManagerViewControllerDataSource *LNFileManagerViewController::fileManagerDataSource() const
{
    return dynamic_cast<LNFileManagerViewControllerDataSource *>(dataSource());
}

// ---- deleting ------------------------------------------------------------------------------------

void LNFileManagerViewController::deleteSelected()
{
    // The command asks first. The deletion itself is the base's deleteSelected(), called from the
    // answer below.
    deleteSelectedDocuments();
}

QMessageBox *LNFileManagerViewController::deleteConfirmation() const
{
    return m_deleteConfirmation;
}

void LNFileManagerViewController::deleteSelectedDocuments()
{
    // One question at a time, and none with nothing to delete.
    if (m_deleteConfirmation || !hasSelectedItem())
        return;
    // The window is the parent, so the box goes with the window if that closes first;
    // m_deleteConfirmation then becomes null by itself.
    auto *box = new QMessageBox(view()->window());
    box->setIcon(QMessageBox::Warning);
    box->setText(tr("Are you sure you want to delete the selected outlines?"));
    QPushButton *yes = box->addButton(tr("Yes"), QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    // Return answers Yes, while Escape and the window's close button count as Cancel.
    box->setDefaultButton(yes);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_deleteConfirmation = box;
    // With this as the context object, the connection ends with the controller and the lambda
    // cannot run on a deleted one. The box is the sender, so it still exists while its signal is
    // handled.
    connect(box, &QMessageBox::finished, this, [this, box, yes] {
        // Cleared by hand because WA_DeleteOnClose deletes the box only later. Until then the
        // pointer would still be set and a new delete command would be ignored.
        m_deleteConfirmation.clear();
        // The call below names the base class on purpose: a plain deleteSelected() would be the
        // override above and ask the question again.
        if (box->clickedButton() == yes)
            KSOutlineViewController::deleteSelected();
    });
    // open() returns at once, so nothing has been deleted when this method ends.
    box->open();
}

// ---- PIN, mail and sharing -----------------------------------------------------------------------

void LNFileManagerViewController::showPasswordControl(LNPasswordControlType type,
                                                      const QString &id)
{
    view()->showPasswordControl(type, id);
}

std::shared_ptr<DMDocument> LNFileManagerViewController::shareableDocument(const QString &id) const
{
    // The search goes through the whole tree, not just the visible rows. A missing tree, an
    // unknown ID and a folder all end as a null document, because the cast of null or of another
    // type gives null.
    const KSTreeItemPtr root = model()->taskTree();
    const auto document = std::dynamic_pointer_cast<DMDocument>(root ? root->itemByID(id) : nullptr);
    if (!document)
        return nullptr;
    // Tested before the rows are loaded, so a locked document is turned away without its content
    // being read here. A document without a PIN passes, as does one whose PIN was entered.
    if (document->isSecure() && !document->isUnLocked()) {
        KSLog::log(QStringLiteral("WARNING::A locked document is not shared"));
        return nullptr;
    }
    // loadContent() runs only when the rows are not in memory yet.
    if (!document->isContentLoaded() && !document->loadContent()) {
        KSLog::log(QStringLiteral("ERROR::The document's rows could not be read for sharing"));
        return nullptr;
    }
    // Callers dereference context() without testing it, so a document without one must not be
    // returned.
    return document->context() ? document : nullptr;
}

void LNFileManagerViewController::sendDocumentByIDToMail(const QString &id)
{
    const std::shared_ptr<DMDocument> document = shareableDocument(id);
    if (!document)
        return;
    // string() drops the formatting and leaves the plain text.
    const QString text = DMDocumentInnerObjectRichText::attributedStringWithRoot(*document->context(), false).string();
    KSWorkspace::openURL(KSSharingService::mailURLWithSubjectBody(document->title(), text));
}

void LNFileManagerViewController::sendDocumentByEmail(LNFileManagerOutlineView *,
                                                      const QString &id)
{
    sendDocumentByIDToMail(id);
}

void LNFileManagerViewController::shareDocument(const QString &id, KSSharingService *service)
{
    // Without a service the document is not looked up, so its rows are not loaded for nothing.
    const std::shared_ptr<DMDocument> document = service ? shareableDocument(id) : nullptr;
    if (!document)
        return;
    // The subject has to be set before the items are handed over, since performWithItems() starts
    // the sharing.
    service->setSubject(document->title());
    service->performWithItems(
        {DMDocumentInnerObjectRichText::attributedStringWithRoot(*document->context(), false).string()});
}

void LNFileManagerViewController::shareDocument(LNFileManagerOutlineView *,
                                                const QString &id,
                                                KSSharingService *service)
{
    shareDocument(id, service);
}

void LNFileManagerViewController::shareMainMenuItemSelector(QAction *item)
{
    // Only the ID of the open document is passed on, so the menu goes through the same lock and
    // loading tests as the tree. The local shared pointer keeps the service alive during the call,
    // which takes a raw pointer.
    LNFileManagerViewControllerDataSource *source = fileManagerDataSource();
    const std::shared_ptr<DMDocument> document = source ? source->fileManagerViewControllerOpenedDoc() : nullptr;
    const std::shared_ptr<KSSharingService> service = LNEditorOutlineViewController::sharingServiceOfAction(item);
    if (document && service)
        shareDocument(document->ID(), service.get());
}

// ---- duplicating and adding ----------------------------------------------------------------------

void LNFileManagerViewController::editCopyAfterRow(qsizetype row)
{
    // The copy stands right after its original. With 5 rows, duplicating row 4 gives 6, and
    // copyRow 5 is below 6, so it is edited. Had no row been added, 5 would not be below 5 and
    // nothing would happen.
    const qsizetype copyRow = row + 1;
    if (isFound(row) && copyRow < model()->totalItemsCount())
        view()->startCellEditing(KSIndexPath{copyRow}, true);
}

void LNFileManagerViewController::duplicateDocument(const QString &id)
{
    // The ID may belong to an item that has no row at the moment; then nothing is copied.
    const qsizetype row = outlineViewRowOfItem(id);
    if (!isFound(row))
        return;
    // A folder, or a document whose rows cannot be read, is not copied: then no row is edited.
    const qsizetype countBefore = model()->totalItemsCount();
    // Success is read from the row count: only a list that grew has a copy to edit.
    model()->duplicateItemAtIndex(row);
    if (model()->totalItemsCount() > countBefore)
        editCopyAfterRow(row);
}

void LNFileManagerViewController::duplicateSelected()
{
    // Read before the model works, because the rows and the selection may be different afterwards.
    // If there is no current row, editCopyAfterRow() finds that out and edits nothing.
    const qsizetype row = view()->currentSelectedRowIndex();
    const qsizetype countBefore = model()->totalItemsCount();
    model()->duplicateSelected();
    if (model()->totalItemsCount() > countBefore)
        editCopyAfterRow(row);
}

bool LNFileManagerViewController::canDuplicate() const
{
    return model()->canDuplicate();
}

void LNFileManagerViewController::fileManagerOutlineViewAddNewItemGroup(bool group)
{
    if (group)
        addGroup();
    else
        addItem();
}

bool LNFileManagerViewController::showsModificationDate()
{
    return model()->showModificationDate();
}

// ---- cut and paste -------------------------------------------------------------------------------

void LNFileManagerViewController::cutSelectedItems()
{
    model()->cutSelectedDocuments();
}

bool LNFileManagerViewController::canCut() const
{
    return model()->canCutDocuments();
}

void LNFileManagerViewController::paste()
{
    // Tested here as well, so a call that did not come through an enabled menu item leaves the
    // selection as it was.
    if (!canPaste())
        return;
    // The target comes from the current row, so it is read before the selection goes: the rows
    // moved are the selection afterwards, alone, as after a drop.
    KSOutlineViewReorderHelperObject reorder = model()->pasteReorder();
    view()->clearSelection();
    // The reorder is moved into the model and must not be used after this line.
    model()->pasteDocuments(std::move(reorder));
}

bool LNFileManagerViewController::canPaste() const
{
    return model()->canPasteDocuments();
}

// ---- the tree's state ----------------------------------------------------------------------------

bool LNFileManagerViewController::canMoveItemInDirection(KSOutlineMoveDirection direction) const
{
    // While a filter text is set the answer is no, without asking the base.
    return view()->filteredString().isEmpty() && KSOutlineViewController::canMoveItemInDirection(direction);
}

void LNFileManagerViewController::setEditing(bool editing)
{
    // Done when editing starts and when it ends, before the base acts on the change.
    view()->setKeyboardEvent(0);
    KSOutlineViewController::setEditing(editing);
}

void LNFileManagerViewController::scheduleCheckSelection(int milliseconds)
{
    // The callback runs later, so it goes through a QPointer and does nothing if the controller is
    // gone by then.
    QPointer<LNFileManagerViewController> self(this);
    m_scheduler.after(CheckSelectionKey, milliseconds, [self] {
        if (self)
            self->checkSelection();
    });
}

void LNFileManagerViewController::checkSelection()
{
    // No data source, no open document and a document without an ID all leave the selection alone.
    LNFileManagerViewControllerDataSource *source = fileManagerDataSource();
    const std::shared_ptr<DMDocument> open = source ? source->fileManagerViewControllerOpenedDoc() : nullptr;
    if (!open || open->ID().isEmpty())
        return;
    LNFileManagerOutlineView *view = this->view();
    LNFileManagerViewModel *model = this->model();
    // A selected folder keeps the selection.
    const qsizetype current = view->currentSelectedRowIndex();
    if (isFound(current) && std::dynamic_pointer_cast<DMFolder>(model->itemAtIndex(current)))
        return;
    // Gives KSNotFound for an ID that the model does not know, so results can be tested with
    // isFound() and compared directly.
    const auto rowOfID = [model](const QString &id) {
        const KSTreeItemPtr item = model->itemById(id);
        return item ? model->indexOfItem(item) : KSNotFound;
    };
    const qsizetype openRow = rowOfID(open->ID());
    // An open row that is already part of a larger selection is enough. With the open document at
    // row 2 and rows 2 and 5 selected, both stay selected.
    if (!isFound(openRow) || view->currentSelectedRowsArray().contains(openRow))
        return;
    // Another row's title being typed keeps its row.
    const KSCellView *editing = view->editingCell();
    // Typing in the open document's own row does not stop the selection. An edited cell whose item
    // is no longer known gives KSNotFound, which differs from openRow, so it counts as another
    // row.
    if (editing && rowOfID(editing->ID()) != openRow)
        return;
    view->selectRowAtIndexPath(KSIndexPath{openRow});
}

// ---- the tree's reports --------------------------------------------------------------------------

void LNFileManagerViewController::didSelectRowAtIndexPath(const KSIndexPath &indexPath)
{
    // The base handles the selection first, with or without a delegate.
    KSOutlineViewController::didSelectRowAtIndexPath(indexPath);
    LNFileManagerViewControllerDelegate *delegate = fileManagerDelegate();
    // The row is tested before it is used as an index, since the path may carry a row that was not
    // found.
    const KSTreeItemPtr item = isFound(indexPath.row()) ? model()->itemAtIndex(indexPath.row()) : nullptr;
    if (!delegate || !item)
        return;
    if (const auto document = std::dynamic_pointer_cast<DMDocument>(item))
        delegate->fileManagerDidSelectDocument(this, document);
    else if (const auto folder = std::dynamic_pointer_cast<DMFolder>(item))
        delegate->fileManagerDidSelectFolder(this, folder);
}

void LNFileManagerViewController::outlineViewDidEndEditing(KSOutlineView *, const QString &id)
{
    // Each ended edit of a document is reported; nothing here checks that it was the first. A
    // folder fails the cast and is not reported.
    const KSTreeItemPtr root = model()->taskTree();
    const auto document = std::dynamic_pointer_cast<DMDocument>(root ? root->itemByID(id) : nullptr);
    if (LNFileManagerViewControllerDelegate *delegate = fileManagerDelegate(); delegate && document)
        delegate->fileManagerDidFinishFirstTitleEditing(this, document);
}

void LNFileManagerViewController::outlineViewDidReloadData(KSOutlineView *)
{
    if (LNFileManagerViewControllerDelegate *delegate = fileManagerDelegate())
        delegate->fileManagerViewControllerDidReloadData(this);
}

KSTreeItemList LNFileManagerViewController::outlineView_RootSelectedItems(KSOutlineView *)
{
    return model()->rootSelectedItems();
}

QStringList LNFileManagerViewController::outlineViewRootItemIDs(KSOutlineView *, const QStringList &ids)
{
    // The IDs keep the order in which the model returns the root items.
    QStringList roots;
    for (const KSTreeItemPtr &item : model()->rootItemsOf(ids))
        roots << item->ID();
    return roots;
}

// ---- the list's news -----------------------------------------------------------------------------

void LNFileManagerViewController::outlineViewModelDidStartSync(LNFileManagerViewModel *)
{
    if (LNFileManagerViewControllerDelegate *delegate = fileManagerDelegate())
        delegate->fileManagerViewController_didStartSync(this);
}

void LNFileManagerViewController::outlineViewModelDidFinishSync(LNFileManagerViewModel *)
{
    // The refresh control goes away even when no pane is listening.
    view()->hideRefreshControl();
    // This report carries no error, so the pane gets none, also after a cycle that failed.
    if (LNFileManagerViewControllerDelegate *delegate = fileManagerDelegate())
        delegate->managerDidFinishSync(this, std::nullopt);
}

void LNFileManagerViewController::outlineViewModelDidFinishFirstLoading(LNFileManagerViewModel *)
{
    view()->hideRefreshControl();
    if (LNFileManagerViewControllerDelegate *delegate = fileManagerDelegate())
        delegate->fileManagerDidFinishFirstLoading(this);
}

void LNFileManagerViewController::outlineViewModelWillLoadDocuments(LNFileManagerViewModel *)
{
    // Set until outlineViewModelDidFinishLoadDocuments() clears it, so the model has to send the
    // two reports in pairs.
    setIsLoading(true);
}

void LNFileManagerViewController::outlineViewModelDidFinishLoadDocuments(LNFileManagerViewModel *)
{
    setIsLoading(false);
}

void LNFileManagerViewController::modelProposesDocument(LNFileManagerViewModel *model,
                                                        const std::shared_ptr<DMDocument> &document)
{
    LNFileManagerViewControllerDelegate *delegate = fileManagerDelegate();
    if (!document)
        return;
    // A field being typed in stops; a search with text stays.
    if (delegate && model->filteredString().isEmpty())
        delegate->fileManagerViewControllerBreakSearch();
    if (delegate)
        delegate->fileManagerDidSelectDocument(this, document);
    // Comes after the pane's messages, so an empty search is over before the row is looked for. It
    // also runs without a delegate.
    view()->selectRowWithItemID(document->ID());
}

// ---- the outline model's reports -----------------------------------------------------------------

void LNFileManagerViewController::outlineViewModelDidUpdate(KSOutlineViewModel *model)
{
    // The base reloads first, so the report, the check and the count below work on the new rows.
    KSOutlineViewController::outlineViewModelDidUpdate(model);
    outlineViewDidReloadData(view());
    // Delayed and not called directly, so that the selection is checked after the current update
    // has run its course.
    scheduleCheckSelection(CheckSelectionAfterUpdate);
    // Before the store's first load there is no list yet to have become empty.
    if (this->model()->store().data() && this->model()->totalItemsCount() == 0) {
        if (LNFileManagerViewControllerDelegate *delegate = fileManagerDelegate())
            delegate->fileManagerDidDeleteAllOutlines(this);
    }
}

void LNFileManagerViewController::treeItemsDidEvent(const KSTreeItemPtr &item, unsigned event,
                                                    const KSTreeItemList &items)
{
    // Events are compared as whole values, not as bits: anything but a plain delete ends with the
    // base's handling.
    KSOutlineViewController::treeItemsDidEvent(item, event, items);
    if (event != KSTreeItemEventTypeDelete)
        return;
    // One message stands for the whole group, and its null item tells the pane to look at what is
    // left.
    if (LNFileManagerViewControllerDelegate *delegate = fileManagerDelegate())
        delegate->fileManagerDidDeleteItem(this, nullptr);
}

void LNFileManagerViewController::treeItemDidEvent(const KSTreeItemPtr &item, unsigned event)
{
    // Here the pane hears of the deletion before the base handles it, unlike the report for
    // several items above.
    if (event == KSTreeItemEventTypeDelete) {
        if (LNFileManagerViewControllerDelegate *delegate = fileManagerDelegate())
            delegate->fileManagerDidDeleteItem(this, item);
    }
    KSOutlineViewController::treeItemDidEvent(item, event);
    // Follows every kind of event, not just deletions.
    scheduleCheckSelection(CheckSelectionAfterEvent);
}

void LNFileManagerViewController::treeItemPropertyDidChange(const KSTreeItemPtr &item,
                                                            const QString &key,
                                                            const QVariant &oldValue,
                                                            const QVariant &newValue)
{
    // The base sees each change, even one without an item.
    KSOutlineViewController::treeItemPropertyDidChange(item, key, oldValue, newValue);
    if (!item)
        return;
    // The date under a document's title follows its changes.
    if (key == QLatin1String("lastModificationTime"))
        view()->reloadRowByItemID(item->ID());
    // From here on the work is for the pane. A changed modification time also goes on and reaches
    // the last branch below as an ordinary option.
    LNFileManagerViewControllerDelegate *delegate = fileManagerDelegate();
    if (!delegate || !std::dynamic_pointer_cast<KSDocumentInfo>(item))
        return;
    if (key == QLatin1String("title")) {
        delegate->fileManagerDidRenameItem(this, item);
    } else if (key == QLatin1String("readOnly")) {
        delegate->fileManagerReadOnlyDidChange(this, item);
    } else if (key == QLatin1String("isUnLocked")) {
        const auto document = std::dynamic_pointer_cast<DMDocument>(item);
        if (!document)
            return;
        // Only locking is proposed to the pane. Unlocking sends no message, but the cell is
        // updated in both cases.
        if (!document->isUnLocked())
            delegate->fileManagerProposesLock(this, document);
        view()->updateCellWithItem(item);
    } else {
        delegate->fileManagerItemOptionDidChange(this, item, key);
    }
}
