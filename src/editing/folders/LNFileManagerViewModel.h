// The outline model of the folder and document tree in the manager pane. Its tree is not its own:
// it shows the document store's tree, whose rows are folders and documents, and it is the hub
// between the store, the sync manager and the panes:
//   - it wires the store when it is made (document factory, its news and tree reports, file
//     filter) and joins the sync manager's observers; its destructor undoes both;
//   - it creates documents and folders through the store, duplicates documents and deletes rows
//     together with their files;
//   - it turns the store's and the sync manager's news into calls on its delegate and into
//     notifications by name (KSNotificationCenter);
//   - it keeps the changes that the store reports of folders, documents and the settings item
//     for its own rows and its own undo history (the editor hears the rows of the document it
//     shows from the document itself), and tells the editor of loads and sync passes by signals.
// One instance per process (the manager pane's), on the main thread.
#pragma once

#include "LNDuplicateProtocol.h"

#include "editing/outline/KSOutlineViewModel.h"
#include "editing/outline/KSOutlineViewReorderHelperObject.h"
#include "model/document/KSDocumentInfo.h"
#include "sync/KSSyncManagerDelegate.h"

#include <QTimer>
#include <QUrl>

class DMDocument;
class KSDocumentFactory;
class KSDocumentManager;
class LNFileManagerViewModelDelegate;
struct KSNotification;

class LNFileManagerViewModel : public KSOutlineViewModel,
                               public KSSyncManagerDelegate,
                               public LNDuplicateProtocol
{
    Q_OBJECT
public:
    // Posted once per process when the store's first load has ended; no sender.
    static const QString DidFinishLoadingNotification;
    // Posted when a sync service was linked, failed to link or was unlinked, and when the synced
    // settings changed; no sender.
    static const QString ServiceStateChangedNotification;
    // Observed: an outline file became a new document elsewhere; its ID is the userInfo's
    // DocumentIDKey (a string).
    static const QString DidExportDocumentNotification;
    static const QString DocumentIDKey;

    // Wires the store (the program's unless given) and joins the program's sync manager. The
    // delegate is held once, as the outline delegate; its list side is found there by cast.
    explicit LNFileManagerViewModel(KSOutlineViewModelDelegate *delegate, QObject *parent = nullptr);
    LNFileManagerViewModel(KSOutlineViewModelDelegate *delegate, KSDocumentManager &store,
                           QObject *parent = nullptr);
    ~LNFileManagerViewModel() override;

    // Made once per process, on the first request; the store makes its nodes with it.
    static std::shared_ptr<KSDocumentFactory> documentFactory();
    // The files of the documents folder that belong to the store: a document's file (a name of
    // exactly 36 characters without an extension), ".app.settings" and "struct".
    static bool isStoreFile(const QString &path);

    // The outline delegate's list side, when it has one; none otherwise.
    LNFileManagerViewModelDelegate *fileManagerDelegate() const;
    KSDocumentManager &store() const { return m_store; }
    // Whether a document of the store's tree has the rows whose root has this ID (a load may have
    // taken the document out).
    bool hasDocumentWithRows(const QString &rootID) const;

    // Whether document rows show their modification date (the synced settings').
    bool showModificationDate() const;

    // ---- the tree -------------------------------------------------------------------------------
    // The store's tree; an empty root of the model's own until the store has one.
    KSTreeItemPtr taskTree() const override;
    const KSTreeItemClassInfo &itemClass() const override;
    const KSTreeItemClassInfo &folderClass() const override;

    // ---- new rows -------------------------------------------------------------------------------
    // A new document with the settings' defaults for new documents, placed after the current row
    // (first inside it when it is a folder); none when the store could not make one.
    KSTreeItemPtr addItem() override;
    KSTreeItemPtr addItemAtIndexPath(const KSIndexPath &path);
    // A new folder, placed like a new document; it gets no title and no document defaults.
    KSTreeItemPtr addGroup() override;
    KSDocumentInfoPtr createNewDoc(bool isGroup);
    KSDocumentInfoPtr createNewDocAtPath(bool isGroup, const KSIndexPath &path);

    // ---- delete, duplicate, selection -----------------------------------------------------------
    // The store deletes the node and its files; the content is read first, so that undoing the
    // deletion brings the documents back whole.
    void removeItem(const KSTreeItemPtr &item) override;
    // The data source's current row; KSNotFound when there is none.
    qsizetype selectedIndex_manager() const;
    bool canDuplicate() const override;
    void duplicateSelected() override;
    // A copy of the document at the row, right after it: titled "<title> (copy)", with new IDs for
    // it and all its rows, no Evernote link, marked modified for the next save. Folders and
    // documents whose content cannot be read are not duplicated.
    void duplicateItemAtIndex(qsizetype row);

    // ---- cut and paste: moving documents and folders -------------------------------------------
    // Cut puts the top-most selected rows on the clipboard, to be moved by the next paste; they
    // stay where they are until then, and anything else put on the clipboard cancels the cut.
    bool canCutDocuments() const;
    void cutSelectedDocuments();
    // Moves the rows cut first into the current folder, or right after the current document (to
    // the top of the list with no current row), as one undo step. A folder never goes into
    // itself. False when nothing was moved.
    bool canPasteDocuments() const;
    bool pasteDocuments();
    // The move that a paste would make now: the rows cut, into the current folder or after the
    // current document. A caller that changes the selection before pasting reads it first.
    KSOutlineViewReorderHelperObject pasteReorder() const;
    bool pasteDocuments(KSOutlineViewReorderHelperObject reorder);

    // ---- undo and redo --------------------------------------------------------------------------
    // A document that an undo or a redo takes out of the list (an addition undone, a deletion
    // redone) has its file moved to the Trash, as a deletion does.
    void undo() override;
    void redo() override;

    // ---- import ---------------------------------------------------------------------------------
    // Imports an OPML file as a new document at the top of the tree; until the store has its tree
    // the file waits for the end of the first load. The file is read by the store's import (a file
    // that is no regular file or is too large is refused, logged and changes nothing); the source
    // file is removed only when it was read and taken in without error.
    void addDocumentAndConfigureWithOPML(const QUrl &url);
    QUrl documentForLoadURL() const { return m_documentForLoadURL; }

    // ---- the sync manager's news (main thread) --------------------------------------------------
    void syncStarted() override;
    void syncEnded() override;
    void syncFailed() override;
    void syncServiceLinked(const QString &serviceID) override;
    void syncServiceLinkFailed(const QString &serviceID) override;
    void syncServiceUnlinked(const QString &serviceID) override;

    // ---- the store's tree reports: a folder's, a document's or the settings item's; a row's
    // inside a document are its editor's, which hears them from the document -------------------
    void treeEvent(const KSTreeEvent &event) override;
    void treeItemsDidEvent(const KSTreeItemPtr &item, unsigned event, const KSTreeItemList &items) override;
    void treeItemDidEvent(const KSTreeItemPtr &item, unsigned event) override;
    void treeItemPropertyDidChange(const KSTreeItemPtr &item, const QString &key,
                                   const QVariant &oldValue, const QVariant &newValue) override;

signals:
    // News for the editor of the open document (LNFileEditorOutlineViewModel::followDocumentsList).
    // Before and after the store takes a load; the IDs of the documents read in it.
    void documentsWillLoad(const QStringList &docIDs);
    void documentsDidLoad(const QStringList &docIDs);
    // A sync cycle or an import has ended, or a sync cycle failed.
    void updateFinished();
    void updateFailed();

protected:
    // A reload sends will-update only when asked to.
    bool _canModelSendWillUpdate() const override { return true; }
    // Rows moved down past an expanded folder go into it, also when it is empty.
    bool _shouldReorderIntoItem(const KSTreeItem &item) const override;

private:
    // ---- the store's news (main thread) ---------------------------------------------------------
    void storeReloadingStarted();
    void storeReloadingEnded();
    void storeDataWillLoad(const QStringList &docIDs);
    void storeDataDidLoad(const QStringList &docIDs);
    void storeTreeChanged();
    void storeSettingsChanged();
    void storeImportedDoc(const QString &docID);

    // Where a new document or folder goes (see addItem).
    KSIndexPath newRowPath() const;
    // A new document with the settings' defaults for new documents; none for anything else.
    KSTreeItemPtr withDocumentDefaults(const KSDocumentInfoPtr &node) const;
    void documentDidExport(const KSNotification &notification);
    void finishOPMLImport(const QString &documentID, const QString &sourcePath, const KSError &error);
    // Re-inserted by undo or redo: the files were deleted with the node, so the node and its
    // subtree are written again by the next save.
    void markReinsertedForSaving(const KSTreeItemPtr &item);
    void postServiceStateChanged();
    // The IDs cut from this list that the clipboard still holds; none when it holds anything else.
    QStringList cutDocumentIDs() const;
    bool canPasteUsingReorder(const KSOutlineViewReorderHelperObject &reorder) const;
    // Runs the undo manager's step, then trashes the files of the documents it took out.
    void undoOrRedo(bool undo);

    KSDocumentManager &m_store;
    QUrl m_documentForLoadURL;
    QTimer m_selectImportedTimer;  // the selection of the imported document, a moment later
    QByteArray m_cutToken;  // marks the cuts of this list on the clipboard
    bool m_firstLoadStarted = false;
    bool m_firstLoadEnded = false;
};
