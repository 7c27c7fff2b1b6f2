// The manager pane, the main window's left-hand pane: a search field in a 30-pixel strip over the
// folder and document tree. It owns the tree's controller, filters the tree by the search text,
// styles itself in the design style, and carries out the window's commands on the tree (add,
// duplicate, delete, mail, PIN, share).
//
// The search field sits 10 pixels from each side; a pane narrower than 100 pixels hides it.
// Copy, Paste and Cut are disabled while the pane has the focus. The main window is the pane's
// delegate, data source, call-back and sync delegate. Main thread only.
#pragma once

#include "editing/folders/LNDuplicateProtocol.h"
#include "foundation/design/KSDesignStyleSupportedProtocol.h"
#include "shell/lock/LNPasswordController.h"
#include "views/panes/LNBaseManagerViewController.h"
#include "views/search/LNSearchViewDelegate.h"

class KSDocumentManager;
class LNManagerSearchViewDesignSupported;
class LNManagerToolBarItemsDelegate;
class LNManagerViewControllerSyncDelegate;

class LNManagerViewController : public LNBaseManagerViewController,
                                public LNFileManagerViewControllerDataSource,
                                public KSDesignStyleSupportedProtocol,
                                public LNSearchViewDelegate,
                                public LNDuplicateProtocol
{
    Q_OBJECT
public:
    static constexpr int kSearchStripHeight = 30;
    static constexpr int kSearchFieldMargin = 10;
    // Narrower panes hide the search field.
    static constexpr int kSearchFieldMinimumPaneWidth = 100;

    // The documents list works on the store given, else on the program's.
    explicit LNManagerViewController(KSDocumentManager *store = nullptr, QWidget *parent = nullptr);
    ~LNManagerViewController() override;

    // The search field above the tree; owned (a child).
    LNManagerSearchViewDesignSupported *searchView() const { return m_searchView; }
    // A document or folder was just added and its title is being edited; cleared by the next
    // add command and by the end of the next document title edit.
    bool wasAddedNewItem() const { return m_wasAddedNewItem; }
    void setWasAddedNewItem(bool added) { m_wasAddedNewItem = added; }

    // Not owned: the main window, which clears them before going away.
    LNManagerViewControllerSyncDelegate *syncDelegate() const { return m_syncDelegate; }
    void setSyncDelegate(LNManagerViewControllerSyncDelegate *delegate) { m_syncDelegate = delegate; }
    LNManagerToolBarItemsDelegate *tb_delegate() const { return m_tbDelegate; }
    void setTb_delegate(LNManagerToolBarItemsDelegate *delegate) { m_tbDelegate = delegate; }

    void applyDesignStyle(KSDesignStyle style) override;

    // ---- hooks of the base ----------------------------------------------------------------------
    KSTreeItemPtr itemById(const QString &id) const override;
    void selectRowWithItemID(const QString &id) override;
    // The search field is being edited, or the tree is filtered.
    bool isSearching() const override;
    // The search field takes the keyboard focus.
    void startSearch() override;

    // ---- the window's questions -----------------------------------------------------------------
    // The tree is not filtered.
    bool isSearchEmpty() const;
    bool canDuplicate() const override;
    // Copy is disabled here, Cut and Paste move documents and folders; the row commands as the
    // base decides.
    bool validateMenuItem(QAction *item) override;

    // ---- commands -------------------------------------------------------------------------------
    void sendDocumentByIDToMail(const QString &id);
    void showPasswordControl(LNPasswordControlType type, const QString &id);
    // Empties the search field when the tree is filtered.
    void clearSearchIfNeed();

public slots:
    // A new document or folder: the search ends first, then the new row's title is edited.
    void addItem();
    void addGroup();
    void duplicateSelected() override;
    // Selects the open document's row again.
    void checkOpenItemOnSelected();
    void shareMainMenuItemSelector(QAction *item) override;

public:
    // ---- the controller's reports and questions -------------------------------------------------
    std::shared_ptr<DMDocument> fileManagerViewControllerOpenedDoc() override;
    void outlineItemAdded(KSOutlineViewController *controller, const KSTreeItemPtr &item) override;
    void fileManagerDidFinishFirstTitleEditing(LNFileManagerViewController *controller,
                                               const std::shared_ptr<DMDocument> &document) override;
    void fileManagerViewController_didStartSync(LNFileManagerViewController *controller) override;
    void managerDidFinishSync(LNFileManagerViewController *controller,
                                                          const std::optional<KSError> &error) override;
    void fileManagerViewControllerBreakSearch() override;

    // ---- the search field -----------------------------------------------------------------------
    // Filters the tree by the text; an empty text shows every row.
    void searchViewSearchStringChanged(LNSearchView *searchView, const QString &text) override;
    bool searchViewShouldMoveForward(LNSearchView *searchView) override;
    bool searchViewShouldMoveBack(LNSearchView *searchView) override;

protected:
    QRect outlineViewFrame() const override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutSearchView();

    LNManagerSearchViewDesignSupported *m_searchView;  // Owned (a child).
    bool m_wasAddedNewItem = false;
    LNManagerViewControllerSyncDelegate *m_syncDelegate = nullptr;  // Not owned.
    LNManagerToolBarItemsDelegate *m_tbDelegate = nullptr;          // Not owned.
};
