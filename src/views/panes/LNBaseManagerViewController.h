// The base of the manager pane: it turns what the folder tree's controller reports into requests
// to the main window (open this document, close the open one, its title changed, it became
// read-only, a setting of it changed, lock it), and reopens the document that was open at the
// last quit once the documents folder has loaded for the first time.
//
// Opening waits for the next turn of the event loop and looks the document up again then: a
// document deleted in between is closed rather than opened. Main thread only.
#pragma once

#include "views/panes/LNBaseManagerViewControllerProtocols.h"
#include "views/panes/LNBaseOutlineView.h"
#include "views/panes/LNFileManagerViewControllerDelegate.h"

#include "platform/KSScheduler.h"

class LNFileManagerViewController;

class LNBaseManagerViewController : public LNBaseOutlineView,
                                    public LNFileManagerViewControllerDelegate,
                                    public LNBaseManagerViewControllerProtocol
{
    Q_OBJECT
public:
    // Takes ownership of the controller; the pane is its delegate.
    explicit LNBaseManagerViewController(LNFileManagerViewController *controller, QWidget *parent = nullptr);
    ~LNBaseManagerViewController() override;

    LNFileManagerViewController *fileManagerController() const;

    // Not owned: the main window, which clears them before going away.
    LNBaseManagerViewControllerDelegate *delegate() const override { return m_delegate; }
    void setDelegate(LNBaseManagerViewControllerDelegate *delegate) override { m_delegate = delegate; }
    LNBaseManagerViewControllerDataSource *dataSource() const override { return m_dataSource; }
    void setDataSource(LNBaseManagerViewControllerDataSource *dataSource) override { m_dataSource = dataSource; }

    // On the next turn of the event loop: the window is asked to open the document (none opens
    // nothing), or to close the open one when the document is gone by then.
    void openDocument(const std::shared_ptr<DMDocument> &document);

    // ---- hooks ----------------------------------------------------------------------------------
    // The list's item of the ID; none here.
    virtual KSTreeItemPtr itemById(const QString &id) const;
    virtual void hideContextMenu() {}
    virtual void selectRowWithItemID(const QString &id) { Q_UNUSED(id) }

    // ---- LNBaseManagerViewControllerProtocol: answers of a pane that holds nothing --------------
    bool isManagerContainDocument(const std::shared_ptr<DMDocument> &document) const override;
    bool isTitleEditing() const override { return false; }
    void handleOpmlIncomeUrl(const QUrl &url) override { Q_UNUSED(url) }

    // ---- the controller's reports ---------------------------------------------------------------
    // Opens the document unless it is still downloading.
    void fileManagerDidSelectDocument(LNFileManagerViewController *controller,
                                      const std::shared_ptr<DMDocument> &document) override;
    void fileManagerDidSelectFolder(LNFileManagerViewController *controller,
                                    const std::shared_ptr<DMFolder> &folder) override;
    // The next three reach the window when the item is the open document or holds it.
    void fileManagerDidRenameItem(LNFileManagerViewController *controller,
                                  const KSTreeItemPtr &item) override;
    void fileManagerReadOnlyDidChange(LNFileManagerViewController *controller,
                                      const KSTreeItemPtr &item) override;
    void fileManagerItemOptionDidChange(LNFileManagerViewController *controller,
                                        const KSTreeItemPtr &item,
                                        const QString &key) override;
    // Closes the open document when the item is it or holds it.
    void fileManagerDidDeleteItem(LNFileManagerViewController *controller,
                                  const KSTreeItemPtr &item) override;
    void fileManagerProposesLock(LNFileManagerViewController *controller,
                                 const std::shared_ptr<DMDocument> &document) override;
    // Selects and opens the document that was open at the last quit; a folder's ID is only
    // selected.
    void fileManagerDidFinishFirstLoading(LNFileManagerViewController *controller) override;
    // Closes the open document when the list no longer has it.
    void fileManagerViewControllerDidReloadData(LNFileManagerViewController *controller) override;
    void fileManagerDidDeleteAllOutlines(LNFileManagerViewController *controller) override;
    void fileManagerDidFinishFirstTitleEditing(LNFileManagerViewController *controller,
                                               const std::shared_ptr<DMDocument> &document) override;

protected:
    // The document open in the editor, as the window answers.
    std::shared_ptr<DMDocument> currentOpenDocument();
    // The item is the open document or one of its folders.
    bool concernsOpenDocument(const KSTreeItemPtr &item);

private:
    LNBaseManagerViewControllerDelegate *m_delegate = nullptr;      // Not owned.
    LNBaseManagerViewControllerDataSource *m_dataSource = nullptr;  // Not owned.
    KSScheduler m_scheduler{this};
};
