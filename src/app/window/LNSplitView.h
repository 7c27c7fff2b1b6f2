// The main window's split view and the controller of everything in it: the document manager pane
// on the left, the editor pane on the right, one divider between them. It keeps the manager pane's
// width and hidden state in the user defaults, tracks which pane has the keyboard focus, answers
// both panes' callbacks (which keep the editor's document consistent with the document tree), and
// opens the preferences window, the about window and the open panel. Menu commands and toolbar
// clicks are carried out on top of it (see the menus and the toolbar).
//
// User defaults (standard store, each written at once): "openManagerWidth", the manager pane's
// width as a fraction of the split view's width (an absent key reads as 260, and anything above 1
// is replaced by 0.2 while the controller loads, so a fresh installation starts at 0.2), and
// "isManagerHiddeState", whether the manager pane is collapsed.
//
// The controller holds the editor's document weakly: the store owns documents, and a document
// that the store drops while a deferred step waits is simply not acted on. Main thread only.
#pragma once

#include "app/window/LNResponderState.h"
#include "platform/KSScheduler.h"
#include "services/about/KSAboutWindowController.h"
#include "sync/KSSyncManagerDelegate.h"
#include "views/panes/LNBaseManagerViewControllerProtocols.h"
#include "views/panes/LNBaseOutlineViewCallBack.h"
#include "views/panes/LNEditorViewControllerProtocols.h"
#include "views/panes/LNManagerViewControllerProtocols.h"
#include "views/kit/LNShortcutType.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DMDocument;
class KSDocumentManager;
class LNEditorViewController;
class LNManagerViewController;
class LNMenuCommands;
class LNPreferencesWindowController;
class LNSplitViewCommandsHost;
class ShortcutMenuItem;
class QAction;
class QFileDialog;
class QKeyEvent;
class QSplitter;
class QVariantAnimation;

class LNSplitView : public QWidget,
                    public LNBaseManagerViewControllerDataSource,
                    public LNBaseManagerViewControllerDelegate,
                    public LNManagerViewControllerSyncDelegate,
                    public LNEditorViewControllerDelegate,
                    public LNEditorViewControllerDataSource,
                    public LNBaseOutlineViewCallBack,
                    public LNEditorToolBarItemsDelegate,
                    public LNManagerToolBarItemsDelegate,
                    public KSAboutWindowControllerDelegate,
                    public KSSyncManagerDelegate
{
    Q_OBJECT
public:
    static constexpr char kOpenManagerWidthKey[] = "openManagerWidth";
    static constexpr char kManagerHiddenStateKey[] = "isManagerHiddeState";
    // Narrower than this the manager pane counts as hidden.
    static constexpr int kManagerHiddenWidth = 20;
    // A hidden pane still wider than this records its width when the user drags the divider.
    static constexpr int kManagerRecordedWidth = 10;
    static constexpr double kDefaultManagerFraction = 0.2;
    // The narrowest the window goes: the documents list at its default share still shows a
    // document's date whole, in the form without the time.
    static constexpr int kMinimumWidth = 700;

    // Builds both panes over the store given, else the program's store, and applies the stored
    // width and hidden state (animated, once the view has a width).
    explicit LNSplitView(KSDocumentManager *store = nullptr, QWidget *parent = nullptr);
    ~LNSplitView() override;

    // ---- parts ----------------------------------------------------------------------------------
    // Owned by the widget tree; never null.
    LNManagerViewController *managerViewController() const { return m_managerViewController; }
    LNEditorViewController *editorViewController() const { return m_editorViewController; }
    QSplitter *splitter() const { return m_splitter; }
    // The two containers: the manager pane fills the first, the editor pane the second.
    QWidget *leftView() const { return m_leftView; }
    QWidget *rightView() const { return m_rightView; }

    // The divider's fill; the program sets it for the design style.
    QColor dividerLineColor() const { return m_dividerLineColor; }
    void setDividerLineColor(const QColor &color);
    // The toolbar buttons' background.
    QColor toolBarItemsBackgroundColor() const { return m_toolBarItemsBackgroundColor; }
    void setToolBarItemsBackgroundColor(const QColor &color) { m_toolBarItemsBackgroundColor = color; }

    // Items of the main menu that the controller titles and fills; not owned. Setting them gives
    // the share item the sharing services as its submenu (a choice goes to the focused pane), titles
    // the about, quit and help items with the application's display name, has the about item open
    // the about window and the minimize item minimize the window. (Hiding the window would leave
    // nothing on a Linux desktop to bring it back with.)
    struct MainMenuItems
    {
        QAction *sendByEmail = nullptr;
        QAction *about = nullptr;
        QAction *quit = nullptr;
        QAction *minimize = nullptr;
        QAction *help = nullptr;
    };
    void setMainMenuItems(const MainMenuItems &items);

    // ---- state ----------------------------------------------------------------------------------
    // The pane with the keyboard focus, as last seen in the window.
    LNResponderState responderState() const { return m_responderState; }
    // The pane that holds the window's focus widget now; none when the window itself has it.
    LNResponderState firstResponderView() const;
    // The editor's open document; null when none is open.
    std::shared_ptr<DMDocument> selectedDocument() const;
    // A document is open and has no PIN or is unlocked.
    bool isUnlockedDocumentOpen() const;

    // ---- the manager pane's width ---------------------------------------------------------------
    // Narrower than kManagerHiddenWidth.
    bool isManagerHidden() const;
    bool isManagerViewControllerOpen() const { return !isManagerHidden(); }
    // Moves the divider (animated) to 0 or to the stored width, gives the editor the focus when
    // the manager pane had it and a document is open, and stores the state.
    void setIsManagerHidden(bool hidden);
    void showHideManager();
    // Records the width and state after the divider moved (the user dragged it).
    void userDidChangeManagerSize();
    // The divider's position that the running animation moves to; -1 when none runs.
    int dividerAnimationTarget() const;

    // ---- commands -------------------------------------------------------------------------------
    // Ends any title or note editing in the editor pane, then in the manager pane; true when
    // either was editing.
    bool stopEditing();
    // Raises the preferences window when it is shown, else makes a new one.
    void showSystemPreferences();
    LNPreferencesWindowController *preferencesWindow() const { return m_preferencesWindow.get(); }
    // The about window, then the screen event "About".
    void aboutButtonPressed();
    // Opens the window of that class when it is one of the windows opened by class (the about
    // window), closing the one opened before; nothing for any other class.
    void presentWindowWithClass(const QMetaObject &windowClass);
    QWidget *windowController() const { return m_windowController.get(); }
    // Tests replace how a window class is made (a fake about window); an empty factory restores
    // the program's.
    using WindowFactory = std::function<QWidget *()>;
    void setWindowFactory(const QMetaObject &windowClass, WindowFactory factory);

    void manager_addDocument();
    void manager_addFolder();
    void manager_deleteSelected();
    void editor_setNumerationStyle(qint64 style);
    void printSelectedDocument();

    // The open panel, run modelessly: outline and document files, several at once; the chosen
    // files are imported last first. Made on first use.
    void showOpenDocumentDialog();
    QFileDialog *openPanel() const;
    // How a chosen file is imported; tests record the order. An empty function restores the
    // program's import.
    void setFileImporter(std::function<bool(const QString &)> importer);

    // Keys that no view inside took. With an unlocked document open, Ctrl+Alt+Shift+P copies the
    // build line; otherwise the key goes to the PIN entry, and when that does not take it and the
    // editor is not ignoring keys, it passes on.
    void keyDown(QKeyEvent *event);
    // "bundleIdentifier = <id>, <configuration>, <edition>, Version: <version> (<commit>),
    // buildTime = <time>".
    static QString buildInformationLine();

    // The share submenu's choice when no pane takes it: nothing.
    void shareMainMenuItemSelector(QAction *item);

    // ---- the manager pane -----------------------------------------------------------------------
    std::shared_ptr<DMDocument> managerCurrentOpenDocument(LNBaseManagerViewController *manager) override;
    void managerOptionChanged(LNBaseManagerViewController *manager, const QString &key) override;
    void manager_closeCurrent(LNBaseManagerViewController *manager) override;
    // The open document is closed when the documents list no longer holds it.
    void managerCutItemsArray(LNBaseManagerViewController *manager, const KSTreeItemList &items) override;
    void manager_removeSomeItem(LNBaseManagerViewController *manager) override;
    void managerDidDeleteAllOutlines(LNBaseManagerViewController *manager) override;
    void manager_renameCurrent(LNBaseManagerViewController *manager) override;
    void manager_readOnlyChanged(LNBaseManagerViewController *manager) override;
    // A document just added gets its first row 0.3 s after its title was typed, if it is still
    // the open document then.
    void manager_didFinishTitleEditing(LNBaseManagerViewController *manager) override;
    void proposeToOpenDocument(LNBaseManagerViewController *manager,
                               const std::shared_ptr<DMDocument> &document) override;
    // The open document is opened again, so that its lock shows.
    void proposeToLockDocument(LNBaseManagerViewController *manager,
                               const std::shared_ptr<DMDocument> &document) override;
    void managerViewController_DidStartSync(LNManagerViewController *manager) override;
    void managerPaneDidFinishSync(LNManagerViewController *manager,
                                  const std::optional<KSError> &error) override;

    // ---- the editor pane ------------------------------------------------------------------------
    // Opens the document of the ID from anywhere in the tree, expanding the folders above it; a
    // folder or a missing item alerts "Can't open document".
    void editorPaneProposesDocument(LNBaseEditorViewController *pane, const QString &id) override;
    // The rows become a new document of their own: the manager adds one, and on the next turn the
    // rows are pasted into it, if it is the open document then.
    void editorPaneCreateOutline(LNBaseEditorViewController *pane,
                                 const KSTreeItemList &items) override;
    bool editorHasDocument(LNEditorViewController *pane, const QString &id) override;
    void editorPaneDocumentDidChange(const std::shared_ptr<DMDocument> &document) override;
    void editorNeedsToolBarUpdate() override;
    void editorViewController_showHideManager(LNBaseEditorViewController *pane) override;

    // ---- both panes -----------------------------------------------------------------------------
    void baseOutlineView_SwitchFocus(LNBaseOutlineView *pane) override;
    bool baseOutlineView_CanSwitchFocus(LNBaseOutlineView *pane) override;

    // ---- the about window -----------------------------------------------------------------------
    std::optional<bool> aboutWindowControllerShowRateTheApp(KSAboutWindowController *) override { return true; }

    // ---- menu commands (LNSplitView+Menus.cpp) --------------------------------------------------
    // What the main menu's commands and the toolbar's buttons run on; the window builds its main
    // menu (LNMainMenu::build) and its toolbar (LNToolBar) over them. Owned; never null.
    LNMenuCommands *menuCommands() const;
    void switchFontStyle(quint64 bits);
    bool isFontStyleWithTypeEnabled(quint64 bits) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Filled by the toolbar: configures the toolbar's items, and starts following the focus.
    void configureToolBarItems();
    // Filled by the menus: builds the numbering, text size and text colour menus.
    void configureMultipleMenus();

    // Filled by the toolbar: its controls show the settings of the unlocked document just opened.
    void updateToolBarControls(const std::shared_ptr<DMDocument> &document);
    // Filled by the toolbar: the add-row buttons follow the document just opened.
    void updateAddButtonsForOpenDocument();

    void buildPanes();
    // Closes the editor's document when the documents list no longer holds its ID.
    void closeOpenDocumentIfGone();
    void focusChanged(QWidget *old, QWidget *now);
    void setResponderState(LNResponderState state);
    int managerWidth() const;
    // The stored fraction times the split view's width.
    int openManagerPosition() const;
    void moveDividerAnimated(int position);
    void setDividerPosition(int position);
    void applyStoredState();
    // The sync button's tool tip: its command with the shortcut, then every document that the sync
    // leaves out for its size, one line each: "<title> is too large to sync (1.0 GB; the limit is
    // 256 MB)".
    void updateToolTips();
    void syncFilesTooLargeChanged() override { updateToolTips(); }
    // The title of the store's document with that file name; the name itself for another file.
    QString titleOfDocumentFile(const QString &fileName) const;
    void storeHiddenState();
    void storeManagerFraction();
    void importChosenFiles(const QStringList &files);
    void routeShareItem(QAction *item);

    KSDocumentManager *m_store;  // Not owned; null for the program's store.
    QSplitter *m_splitter;
    QWidget *m_leftView;
    QWidget *m_rightView;
    LNManagerViewController *m_managerViewController = nullptr;
    LNEditorViewController *m_editorViewController = nullptr;
    LNResponderState m_responderState = LNResponderStateNone;
    QColor m_dividerLineColor;
    QColor m_toolBarItemsBackgroundColor;
    MainMenuItems m_mainMenuItems;

    QVariantAnimation *m_dividerAnimation;  // Owned by this object.
    bool m_storedStatePending = true;       // applied at the first width
    KSScheduler m_scheduler{this};          // the first row of a new document, extracted rows
    QString m_extractedRowsDocumentID;       // the document made last for extracted rows

    std::unique_ptr<LNPreferencesWindowController> m_preferencesWindow;
    std::unique_ptr<QWidget> m_windowController;
    QHash<const QMetaObject *, WindowFactory> m_windowFactories;
    QPointer<QFileDialog> m_openPanel;
    std::function<bool(const QString &)> m_fileImporter;

    LNSplitViewCommandsHost *m_commandsHost = nullptr;  // Owned by this object.
    LNMenuCommands *m_menuCommands = nullptr;           // Owned by m_commandsHost.
};
