// The editor pane, the right-hand pane of the main window: the open document's outline, with the
// show/hide-manager, sync and news buttons in a 30-pixel strip under it. It carries what concerns
// the open document as a whole: which document is open and how each was scrolled and selected,
// the window title, the PIN overlay of a locked document, the search bar across the top, the
// history of opened documents, export through the save panel, and printing. Row work goes to its
// outline controller (LNEditorOutlineViewController), whose delegate and data source it is.
//
// A locked document stays locked: while the PIN overlay shows, the outline is hidden, disabled
// and empty (the document's rows are attached only once the PIN has been entered), and export and
// print refuse it. A document whose content cannot be read gets no rows at all, so nothing typed
// can be saved over its file; the outline then shows empty and refuses edits.
//
// The news button is only a button here: the program connects newsButtonPressed to the news
// centre and calls setNewsButtonVisible with the centre's badge state. Main thread only.
#pragma once

#include "views/panes/LNBaseEditorViewController.h"

#include "editing/history/LNBackForwardManager.h"
#include "editing/history/LNBackForwardManagerDelegate.h"
#include "foundation/design/KSDesignStyleSupportedProtocol.h"
#include "platform/KSScheduler.h"
#include "views/controllers/LNEditorOutlineViewControllerProtocols.h"
#include "shell/export/LNSavePanelView.h"
#include "views/search/LNSearchViewDelegate.h"

#include <QPointer>
#include <QTimer>

class KSContentReading;
class KSDesignSupportedButton;
class LNEditorOutlineView;
class LNEditorOutlineViewController;
class LNEditorSearchViewDesignSupported;
class LNEnterPasswordView;
class LNFileEditorOutlineViewModel;
class LNOpeningView;
class LNUnreadableView;
class LNSyncControl;
class QFileDialog;
class QKeyEvent;
class QUrl;

class LNEditorViewController : public LNBaseEditorViewController,
                               public LNEditorOutlineViewControllerDelegate,
                               public LNEditorOutlineViewControllerDataSource,
                               public KSDesignStyleSupportedProtocol,
                               public LNSavePanelViewDelegate,
                               public LNBackForwardManagerDelegate,
                               public LNEditorSearchViewDelegate,
                               public LNBackForwardProtocol
{
    Q_OBJECT
public:
    // The strip of buttons under the outline, and the search bar over it.
    static constexpr int kBottomStripHeight = 30;
    static constexpr int kSearchBarHeight = 30;
    // Keys are dropped for this long after the PIN overlay goes away.
    static constexpr int kIgnoreEventsInterval = 1000;

    explicit LNEditorViewController(QWidget *parent = nullptr);
    ~LNEditorViewController() override;

    LNEditorOutlineViewController *editorOutlineViewController() const;
    LNEditorOutlineView *editorOutlineView() const;
    LNFileEditorOutlineViewModel *editorModel() const;

    // ---- the controls under the outline and the pane's parts ------------------------------------
    KSDesignSupportedButton *arrowButton() const { return m_arrowButton; }
    LNSyncControl *syncControl() const { return m_syncControl; }
    KSDesignSupportedButton *newsButton() const { return m_newsButton; }
    // The search bar while it is shown; none otherwise.
    LNEditorSearchViewDesignSupported *currentSearchView() const;
    // The PIN overlay while a locked document is shown; none otherwise.
    LNEnterPasswordView *currentPasswordView() const { return m_passwordView; }
    // The export panel while it is open.
    QFileDialog *savePanel() const;
    LNBackForwardManager &backForwardManager() { return m_backForwardManager; }

    // Not owned: the main window, which clears it before going away.
    LNEditorToolBarItemsDelegate *tbDelegate() const { return m_tbDelegate; }
    void setTbDelegate(LNEditorToolBarItemsDelegate *delegate) { m_tbDelegate = delegate; }

    // ---- the open document ----------------------------------------------------------------------
    // Opens the document (none closes the open one): the shown document's scroll position and
    // selection are kept in its display attributes, the history records the new one, its content
    // is loaded, and its own scroll position and selection come back. A locked document shows
    // the PIN overlay instead of its rows.
    //
    // Content that is not loaded yet is read on the file-processing thread (KSContentReading):
    // the document is the open one meanwhile (its title shows, nothing can edit its rows), the
    // pane says that it is opening once that takes half a second, and its rows come in when they
    // are read. Opening another document, or none, stops the reading.
    void setDocument(const std::shared_ptr<DMDocument> &document);
    // The reading of the open document's content while it is under way.
    const std::shared_ptr<KSContentReading> &opening() const { return m_opening; }
    LNOpeningView *openingView() const { return m_openingView; }
    // Shown where the rows would be while the open document's file could not be read.
    LNUnreadableView *unreadableView() const { return m_unreadableView; }

    // The window title is the document's title, or the program's name without a document.
    void updateTitle() override;
    void updateDocumentValue(const QString &key) override;
    void setCheckBoxHidden(bool hidden);
    void setNumerationStyle(qint64 style);
    qint64 numerationStyle() const;

    // ---- PIN overlay ----------------------------------------------------------------------------
    // Lays the overlay over a document with a PIN that is not unlocked yet; otherwise takes an
    // overlay that shows away.
    void updateSecureState(const std::shared_ptr<DMDocument> &document, const QString &password);
    // The overlay goes, the document's rows show, and keys are ignored for a second.
    void hidePassword();
    // The main window drops keys while this is set.
    bool ignoreEvents() const { return m_ignoreEvents; }
    // Setting it also clears it again after kIgnoreEventsInterval.
    void setIgnoreEvents(bool ignore);
    // Offers a key to the overlay; answers whether it took it (never without an overlay).
    bool typeIntoPasswordControl(QKeyEvent *event);

    // ---- search ---------------------------------------------------------------------------------
    // While the search bar shows, or while the outline searches.
    bool isSearching() const override;
    // Opens the search bar and focuses its field; a second call closes it again (the outline's
    // filter stays as it is then).
    void startSearch() override;
    bool isNoteEditing() const;
    bool isSomeFieldEditing() const override;
    // Whether the current row has a note (true when no row is current).
    bool doesSelectedItemHasNote() const;

    void searchViewSearchStringChanged(LNSearchView *searchView, const QString &text) override;
    void searchViewSearchStringEdited(LNSearchView *searchView) override;
    bool searchViewShouldMoveForward(LNSearchView *searchView) override;
    bool searchViewShouldMoveBack(LNSearchView *searchView) override;
    void editorSearchViewDidHide(LNEditorSearchView *searchView) override;

    // ---- sync, manager and news buttons ---------------------------------------------------------
    // The sync button shows while a sync service is available (also on
    // "LNServiceStateChangedNotification").
    void updateSyncControl();
    void syncControlPressed();
    bool animateLoader() const { return m_animateLoader; }
    void setAnimateLoader(bool animate);
    void setSyncControlToolTip(const QString &text);
    void setShowHideOutlineManagerToolTip(const QString &text);
    void openHideManager();
    // "back" while the manager pane shows, "back1" while it is hidden.
    void updateManagerButton(bool managerShown);
    void setNewsButtonVisible(bool visible);

    // ---- history of opened documents ------------------------------------------------------------
    void back() override;
    void forward() override;
    bool canBack() const override;
    bool canForward() const override;
    void pruneBackForwardHistory();
    // Asks the data source to open the document.
    void openDocumentWithID(const QString &id);
    void historySwitchedTo(LNBackForwardManager *manager, const QString &id) override;
    bool historyElementExists(LNBackForwardManager *manager, const QString &id) override;

    // ---- export and print -----------------------------------------------------------------------
    // Only LNSaveTypeUserSelected acts: the save panel opens.
    void saveWithType(LNSaveType type);
    // The save panel (window-modal, with the file type pop-up); confirming writes the file in the
    // type of its extension, or of the pop-up for a name without one of the four (LNSavePanel).
    // Nothing without an open, unlocked document.
    void saveWithUserSelectedType();
    // Writes the open document to the file in the type; a path without a folder writes nothing
    // and alerts one second later. `done`, when given, hears whether the file was written.
    void saveFileWithUrlSaveType(const QUrl &url, LNSaveType type, std::function<void(bool written)> done = {});
    void saveTypeChanged(LNSavePanelView *view, LNSaveType type) override;
    // Shows the print dialog; nothing without an open, unlocked document.
    void printDocument();

    // ---- plain forwards to the outline controller -----------------------------------------------
    bool addItem();
    bool addInnerItem();
    void addNoteForSelectedItem();
    void editNote();
    void setSelectionFontColor(qint64 color);
    void setSelectionFontStyle(quint64 style);
    void clearFontStyle();
    void undoSelectionFontStyle(quint64 style);
    qint64 colorOfSelectedItems() const;
    quint64 fontStyleOfSelectedItems() const;
    bool canClearStyle() const;
    void shareMainMenuItemSelector(QAction *item) override;
    void pasteItemsArray(const KSTreeItemList &items) override;
    bool splitRow();
    void goToNewLine();
    void extractToNewOutlineSelected();

    // ---- design style ---------------------------------------------------------------------------
    void applyDesignStyle(KSDesignStyle style) override;

    // ---- the outline controller's data source ---------------------------------------------------
    bool editorShowsCheckBoxes() override;
    qint32 editorOutlineViewControllerFontSize() override;
    bool editorRowHeightFitsText() override;
    bool editorShowsNotesOfSelectedRowOnly() override;
    // Locked while no document's rows are shown or the document is locked.
    bool isOutlineControllerLocked(KSOutlineViewController *controller) override;

    // ---- the outline controller's delegate ------------------------------------------------------
    void editorCreateOutline(LNEditorOutlineViewControllerBase *controller,
                             const KSTreeItemList &items) override;
    std::optional<bool> fileEditorShouldHideChecked(LNEditorOutlineViewControllerBase *controller) override;
    std::optional<bool> fileEditorShouldHideUnchecked(LNEditorOutlineViewControllerBase *controller) override;
    void editorNeedsToolBarUpdate() override;

signals:
    // The news button was pressed.
    void newsButtonPressed();

protected:
    // Below the search bar while it shows, above the strip of buttons.
    QRect outlineViewFrame() const override;
    void resizeEvent(QResizeEvent *event) override;
    // A key or a click on the outline finds its rows all taken in.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The document's rows go into the outline, with its settings and display state.
    void attachContent(const std::shared_ptr<DMDocument> &document);
    // The open document's content has been read (or could not be).
    void openingEnded(const std::shared_ptr<DMDocument> &document);
    void stopOpening();
    // A document whose content is there gets a root row when it has none; one whose content could
    // not be read stays without.
    static void giveRootRow(const std::shared_ptr<DMDocument> &document);
    // The notice of an unreadable file shows while the open document's rows could not be read.
    void updateUnreadableNotice();
    // The shown rows' scroll position and selection go into their document's display attributes.
    void saveDisplayState();
    // The open document when it is unlocked and its rows are shown.
    std::shared_ptr<DMDocument> shownDocument() const;
    LNEditorSearchViewDesignSupported *searchView();
    // Selects the search's first result, or leaves it to be selected when it is found.
    void selectFirstSearchResult();
    LNEnterPasswordView *passwordView();
    void layoutControls();

    KSDesignSupportedButton *m_arrowButton = nullptr;  // Owned (children).
    LNSyncControl *m_syncControl = nullptr;
    KSDesignSupportedButton *m_newsButton = nullptr;
    LNOpeningView *m_openingView = nullptr;  // Owned (child).
    LNUnreadableView *m_unreadableView = nullptr;  // Owned (child).
    std::shared_ptr<KSContentReading> m_opening;
    QPointer<LNEditorSearchViewDesignSupported> m_searchView;  // The bar deletes itself after Done.
    bool m_selectsFirstSearchResult = false;  // the search's first result is still to be selected
    LNEnterPasswordView *m_passwordView = nullptr;             // Owned (child).
    QPointer<QFileDialog> m_savePanel;
    LNBackForwardManager m_backForwardManager;
    LNEditorToolBarItemsDelegate *m_tbDelegate = nullptr;  // Not owned.
    bool m_ignoreEvents = false;
    bool m_animateLoader = false;
    QTimer m_restoreEventsTimer;
    KSScheduler m_scheduler{this};
};
