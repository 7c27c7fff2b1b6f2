// The folder tree's controller in the manager pane: the generic outline controller over the
// documents list (LNFileManagerViewModel) and the folder tree (LNFileManagerOutlineView).
//
// It carries out the tree's document commands (delete after a confirmation, duplicate, share,
// mail, the PIN sheets), keeps the open document's row selected, turns the list's loading and
// sync news and the tree's change reports into messages to the pane
// (LNFileManagerViewControllerDelegate), refuses moves while the list is filtered, and hands the
// files dropped on the tree to the import.
//
// A locked document (one with a PIN that was not entered in this run) is neither shared nor
// mailed: its text stays inside the program until the PIN is given.
//
// The class is the list's and the tree's delegate once, as every outline controller is (through
// KSOutlineViewController); the list and the tree find their own interfaces
// (LNFileManagerViewModelDelegate, LNFileManagerOutlineViewDelegate) on it by cast. Main thread
// only.
#pragma once

#include "editing/folders/LNDuplicateProtocol.h"
#include "editing/folders/LNFileManagerViewModelDelegate.h"
#include "views/controllers/KSOutlineViewController.h"
#include "views/folders/LNFileManagerOutlineViewDelegate.h"
#include "shell/lock/LNPasswordController.h"

class DMDocument;
class KSDocumentManager;
class KSSharingService;
class LNFileManagerOutlineView;
class LNFileManagerViewControllerDataSource;
class LNFileManagerViewControllerDelegate;
class LNFileManagerViewModel;
class QAction;
class QMessageBox;

class LNFileManagerViewController : public KSOutlineViewController,
                                    public LNFileManagerViewModelDelegate,
                                    public LNFileManagerOutlineViewDelegate,
                                    public LNDuplicateProtocol
{
    Q_OBJECT
public:
    // The list works on the store given, else on the program's.
    explicit LNFileManagerViewController(KSDocumentManager *store = nullptr, QObject *parent = nullptr);
    ~LNFileManagerViewController() override;

    // The base's model and view, as what they are here.
    LNFileManagerViewModel *model() const;
    LNFileManagerOutlineView *view() const;

    // The base's delegate and data source when they are the manager pane's (set through the
    // base's setters); none otherwise.
    LNFileManagerViewControllerDelegate *fileManagerDelegate() const;
    LNFileManagerViewControllerDataSource *fileManagerDataSource() const;

    // ---- document commands ----------------------------------------------------------------------
    // Both ask "Are you sure you want to delete the selected outlines?" in a window-modal box over
    // the tree's window; Yes deletes the selected rows, Cancel nothing.
    void deleteSelected() override;
    void deleteSelectedDocuments() override;
    // The open confirmation, while it is open.
    QMessageBox *deleteConfirmation() const;

    // The PIN sheet of the type for the document.
    void showPasswordControl(LNPasswordControlType type, const QString &id);

    // A new message in the user's mail application with the document's title as subject and its
    // rows as plain text.
    void sendDocumentByIDToMail(const QString &id);
    void sendDocumentByEmail(LNFileManagerOutlineView *view, const QString &id) override;
    // Shares the document's rows as plain text, titled with the document's title.
    void shareDocument(const QString &id, KSSharingService *service);
    void shareDocument(LNFileManagerOutlineView *view, const QString &id,
                       KSSharingService *service) override;
    // An item of the main menu's share submenu: shares the document open in the editor with the
    // item's service.
    void shareMainMenuItemSelector(QAction *item);

    // The document at the ID's row is copied right after it, and the copy's title is edited.
    void duplicateDocument(const QString &id) override;
    void duplicateSelected() override;
    bool canDuplicate() const override;
    // A new folder (true) or document, edited at once.
    void fileManagerOutlineViewAddNewItemGroup(bool group) override;
    bool showsModificationDate() override;

    // ---- cut and paste --------------------------------------------------------------------------
    // Cut and paste move documents and folders (the list's own, see LNFileManagerViewModel); rows
    // of the list are never copied.
    void copySelectedItems() override {}
    bool canCopy() const override { return false; }
    void cutSelectedItems() override;
    bool canCut() const override;
    void paste() override;
    bool canPaste() const override;

    // ---- the tree's state -----------------------------------------------------------------------
    // No move while the list is filtered.
    bool canMoveItemInDirection(KSOutlineMoveDirection direction) const override;
    void setEditing(bool editing) override;
    // Selects the open document's row, unless a folder is selected or another row is being
    // edited; run a moment after every change of the rows, and on the pane's request.
    void checkSelection();

    // ---- the tree's reports ---------------------------------------------------------------------
    // A document row opens its document, a folder row reports the folder.
    void didSelectRowAtIndexPath(const KSIndexPath &indexPath) override;
    void outlineViewDidEndEditing(KSOutlineView *view, const QString &id) override;
    void outlineViewDidReloadData(KSOutlineView *view);
    KSTreeItemList outlineView_RootSelectedItems(KSOutlineView *view) override;
    QStringList outlineViewRootItemIDs(KSOutlineView *view, const QStringList &ids) override;

    // ---- the list's news ------------------------------------------------------------------------
    void outlineViewModelDidStartSync(LNFileManagerViewModel *model) override;
    void outlineViewModelDidFinishSync(LNFileManagerViewModel *model) override;
    void outlineViewModelDidFinishFirstLoading(LNFileManagerViewModel *model) override;
    void outlineViewModelWillLoadDocuments(LNFileManagerViewModel *model) override;
    void outlineViewModelDidFinishLoadDocuments(LNFileManagerViewModel *model) override;
    void fileManagerWillLoadDocument() override {}
    void fileManagerDidLoadDocument() override {}
    // Breaks an empty search, opens the document and selects its row.
    void modelProposesDocument(LNFileManagerViewModel *model,
                               const std::shared_ptr<DMDocument> &document) override;

    // ---- the outline model's reports ------------------------------------------------------------
    // After the base's reload: the tree's reload report, a check of the selection, and the news
    // that the last outline went.
    void outlineViewModelDidUpdate(KSOutlineViewModel *model) override;
    void treeItemsDidEvent(const KSTreeItemPtr &item, unsigned event, const KSTreeItemList &items) override;
    void treeItemDidEvent(const KSTreeItemPtr &item, unsigned event) override;
    // Titles, read-only flags, locks and other settings of folders and documents go to the pane.
    void treeItemPropertyDidChange(const KSTreeItemPtr &item, const QString &key,
                                   const QVariant &oldValue,
                                   const QVariant &newValue) override;

protected:
    KSOutlineViewModel *modelClass() override;
    KSOutlineView *viewClass() override;

private:
    // The document of the ID with its rows loaded, when it may leave the program: none for a
    // folder, an unknown ID, a locked document or one whose rows cannot be read.
    std::shared_ptr<DMDocument> shareableDocument(const QString &id) const;
    // Selects the row after `row` and edits its title as a new item's, when there is one.
    void editCopyAfterRow(qsizetype row);
    void scheduleCheckSelection(int milliseconds);

    KSDocumentManager *m_store;  // Not owned; none: the program's.
    QPointer<QMessageBox> m_deleteConfirmation;
    KSScheduler m_scheduler{this};
};
