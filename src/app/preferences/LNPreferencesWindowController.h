// The preferences window: the defaults that new documents take (in the synced settings item), the
// dark design style (this computer only), the one cloud service that keeps the documents folder
// (none, the cloud folder or the account server) with the cloud folder's choice, Evernote, and
// the keyboard shortcuts of the commands. It keeps no state beyond its controls: updateControls()
// refills each from its source. A non-modal window that Esc closes; main
// thread only.
#pragma once

#include "foundation/design/KSDesignStyleSupportedProtocol.h"
#include "sync/KSSyncManagerDelegate.h"
#include "sync/account/KSAuthorizationControllerDataSource.h"
#include "accountui/LNLoginWindowController.h"
#include "views/kit/KSShortcutTableCellViewDataSource.h"
#include "views/kit/KSShortcutTableCellViewDelegate.h"

#include <QTimer>
#include <QWidget>

#include <memory>

class AWSAdapter;
class DMAppSettings;
class KSCloudFolderChooser;
class KSDocumentManager;
class KSNetworkUserSessionProtocol;
class KSSyncService;
class QCheckBox;
class QComboBox;
class QPushButton;
class QTabWidget;
class QTableWidget;

class LNPreferencesWindowController : public QWidget,
                                      public KSDesignStyleSupportedProtocol,
                                      public KSShortcutTableCellViewDataSource,
                                      public KSShortcutTableCellViewDelegate,
                                      public KSSyncManagerDelegate,
                                      public KSAuthorizationControllerDataSource,
                                      public LNLoginWindowControllerDelegate
{
    Q_OBJECT
public:
    enum SyncType { SyncTypeNone = 0, SyncTypeCloudFolder = 1, SyncTypeServer = 2 };

    static constexpr int kWindowHeight = 450;
    static constexpr int kShortcutRowHeight = 24;
    static constexpr int kMinPopUpWidth = 120;
    static constexpr int kMaxPopUpWidth = 300;

    // The settings come from the store given, else from the program's store.
    explicit LNPreferencesWindowController(KSDocumentManager *store = nullptr);
    ~LNPreferencesWindowController() override;

    // The shortcut identifiers listed, in order.
    static QStringList identifiers();

    // The store's settings item; null when it is missing or not a settings item (writes are then
    // dropped).
    DMAppSettings *settings() const;
    AWSAdapter *awsAdapter() const { return m_awsAdapter.get(); }
    KSNetworkUserSessionProtocol *awsServerSide() const;

    // Refills every control from the settings item and the sync services, then posts
    // "LNServiceStateChangedNotification". (Named apart from QWidget::update, which repaints.)
    void updateControls();
    // The cloud folder counts while it is switched on with a folder chosen, also while passes are
    // paused because the folder cannot be used (the window says why).
    SyncType determineSyncType() const;
    // Carries out a chosen sync type (signing out; for the cloud folder choosing a folder when none
    // is set, then confirming; opening the sign-in sheet, whose sign-in switches the cloud folder
    // off; while signed in already, switching it off at once).
    void updateSyncSettings(int type);
    // Switches the use of the cloud folder; switching on while it cannot be used is refused with
    // an alert saying why. Answers whether the switch was made.
    bool updateCloudFolderSync(bool on);
    // The same height for every tab, keeping the top edge and ending no lower than the screen's
    // free area; nothing for a page that is not one of the tabs.
    void updateWindowSizeForTabViewItem(QWidget *page);
    // The width a pop-up needs to show the title: its advance plus the pop-up's own chrome,
    // between 120 and 300.
    int popUpButtonForString(const QString &title);

    // The control actions.
    void toggleAdjustHeights();
    void toggleShowCheckboxes();
    void toggleHideChecked();
    void toggleShowNotesOption();
    void showModificationStateChanged();
    void numberingStyleDidChange();
    void textSizeDidChange();
    void darkModeTurnOnOff();
    void toggleSyncWithEvernote();
    void syncTypeDidChange();
    void restoreDefaults();
    // The cloud folder's buttons: another folder (switching the sync on, once confirmed, when it is
    // off), and none (switching the sync off, once confirmed, when it is on).
    void chooseCloudFolder();
    void clearCloudFolder();

    QTabWidget *tabView() const { return m_tabView; }
    QTableWidget *shortCutsTableView() const { return m_shortCutsTableView; }
    QCheckBox *adjustHeightCheck() const { return m_adjustHeightCheck; }
    QCheckBox *showCheckboxesCheck() const { return m_showCheckboxesCheck; }
    QCheckBox *hideCheckedCheck() const { return m_hideCheckedCheck; }
    QCheckBox *showNotesForOnlySelectedButton() const { return m_showNotesForOnlySelectedButton; }
    QCheckBox *showModificationDateButton() const { return m_showModificationDateButton; }
    QCheckBox *evernoteCheck() const { return m_evernoteCheck; }
    QCheckBox *darkModeBtn() const { return m_darkModeBtn; }
    QComboBox *numberingStylePopupButton() const { return m_numberingStylePopupButton; }
    QComboBox *textSizePopupButton() const { return m_textSizePopupButton; }
    QComboBox *syncTypePopupButton() const { return m_syncTypePopupButton; }
    KSCloudFolderChooser *cloudFolderChooser() const { return m_cloudFolderChooser; }
    QPushButton *restoreDefaultsButton() const { return m_restoreDefaultsButton; }
    QWidget *bottomElementsBackgroundView() const { return m_bottomElementsBackgroundView; }
    // The 1 s step between a sync type chosen and carried out.
    QTimer *syncTypeTimer() { return &m_syncTypeTimer; }
    // The sign-in sheet opened last, until the next one replaces it.
    LNLoginWindowController *loginWindowController() const { return m_loginWindowController.get(); }

    QString shortcutTableCell_Title(KSShortcutTableCellView *cell) override;
    KSKeyCombo shortcutTableCell_KeyCombo(KSShortcutTableCellView *cell) override;
    void keyComboDidChange(KSShortcutTableCellView *cell, KSKeyCombo combo) override;

    void syncServiceLinked(const QString &serviceID) override;
    void syncServiceLinkFailed(const QString &serviceID) override;
    void syncServiceLinkingCanceled(const QString &serviceID) override;
    void syncServiceUnlinked(const QString &serviceID) override;

    KSNetworkUserSessionProtocol *authorisationNetworkUserSession(KSAuthorizationController *controller) override;
    // The shortcut list's ground follows its rows' (the tabs and rows restyle themselves).
    void applyDesignStyle(KSDesignStyle style) override;
    void loginWindowControllerWillDismiss(LNLoginWindowController *controller) override;

private:
    QWidget *makeGeneralTab();
    QWidget *makeShortcutsTab();
    void reloadShortcuts();
    KSSyncService *service(const QString &serviceID) const;
    bool cloudFolderAvailable() const;
    // The account service is enabled and signed in.
    bool serverSignedIn() const;
    // Why the chosen cloud folder cannot be used; empty when it can.
    QString cloudFolderProblem() const;
    // Asks whether to sync with the folder (after checking it can serve), then writes it and
    // switches the cloud folder sync on; a refusal refills the window.
    void confirmCloudFolder(const QString &folder);
    // Signs the account out, then switches the cloud folder sync on, refills and asks for a cycle.
    void switchToCloudFolder();
    void stopObservingSync();
    void showAlert(const QString &message, const QString &informativeText);

    KSDocumentManager &m_store;
    std::unique_ptr<AWSAdapter> m_awsAdapter;
    std::unique_ptr<LNLoginWindowController> m_loginWindowController;
    QTimer m_syncTypeTimer;
    std::unique_ptr<QComboBox> m_fakePopUp;  // off screen, for measuring only

    // Owned by the widget tree.
    QTabWidget *m_tabView;
    QTableWidget *m_shortCutsTableView = nullptr;
    QCheckBox *m_adjustHeightCheck = nullptr;
    QCheckBox *m_showCheckboxesCheck = nullptr;
    QCheckBox *m_hideCheckedCheck = nullptr;
    QCheckBox *m_showNotesForOnlySelectedButton = nullptr;
    QCheckBox *m_showModificationDateButton = nullptr;
    QCheckBox *m_evernoteCheck = nullptr;
    QCheckBox *m_darkModeBtn = nullptr;
    QComboBox *m_numberingStylePopupButton = nullptr;
    QComboBox *m_textSizePopupButton = nullptr;
    QComboBox *m_syncTypePopupButton = nullptr;
    KSCloudFolderChooser *m_cloudFolderChooser = nullptr;
    QPushButton *m_restoreDefaultsButton = nullptr;
    QWidget *m_topElementsBackgroundView = nullptr;
    QWidget *m_bottomElementsBackgroundView = nullptr;
};
