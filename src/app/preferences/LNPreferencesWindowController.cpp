/*
 * Builds the two tabs in code and ties their controls to the store's settings item, the sync
 * services and the shortcut manager. User actions write straight to those sources;
 * updateControls() reads them back, which is also how a refused or cancelled change puts a control
 * right again. A change of sync type takes longer: the pop-up starts a timer, updateSyncSettings()
 * then picks the path, and sign-out, folder confirmation or the sign-in sheet finish it in
 * callbacks. determineSyncType() derives the type in force from services and settings, so no copy
 * of it is stored.
 */
#include "LNPreferencesWindowController.h"

#include "LNGeneralView.h"

#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/system/AlertBlocks.h"
#include "foundation/system/Reachability.h"
#include "model/document/DMAppSettings.h"
#include "model/document/DMSettingsForDevice.h"
#include "model/document/KSNumeration.h"
#include "store/KSDocumentManager.h"
#include "platform/KSNotificationCenter.h"
#include "services/analytics/KSAnalytics.h"
#include "sync/KSSyncManager.h"
#include "sync/KSSyncService.h"
#include "sync/KSSyncServiceFactory.h"
#include "sync/account/AWSAdapter.h"
#include "sync/cloudfolder/KSCloudContainer.h"
#include "sync/cloudfolder/KSCloudFolderChooser.h"
#include "sync/cloudfolder/KSCloudFolderService.h"
#include "views/kit/KSShortcutTableCellView.h"
#include "views/kit/LNShortcutsManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The opening width; later sizing changes the height and passes the current width() through.
constexpr int kWindowWidth = 520;
constexpr auto kSyncTypeDelay = std::chrono::milliseconds(1000);

// Values for the analytics events, hence not passed through tr().
QString enabledLabel(bool on)
{
    return on ? u"Enabled"_s : u"Disabled"_s;
}

QCheckBox *addCheck(QVBoxLayout *layout, const QString &title)
{
    auto *check = new QCheckBox(title);
    layout->addWidget(check);
    return check;
}

// The row has no widget of its own: the label and the pop-up get their parent when addLayout()
// puts the row into a layout already installed on a widget. The pop-up comes back empty;
// updateControls() fills it.
QComboBox *addPopUp(QVBoxLayout *layout, const QString &title)
{
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(title));
    auto *popUp = new QComboBox;
    row->addWidget(popUp);
    row->addStretch();
    layout->addLayout(row);
    return popUp;
}

}  // namespace

// The store is held by reference and so must outlive the window. With CustomizeWindowHint the
// title bar gets just the parts named: a title and a close button.
LNPreferencesWindowController::LNPreferencesWindowController(KSDocumentManager *store)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_store(store ? *store : KSDocumentManager::instance())
    , m_tabView(new QTabWidget(this))
{
    setObjectName(u"LNPreferencesWindowController"_s);
    setWindowTitle(tr("Preferences"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabView);
    m_tabView->addTab(makeGeneralTab(), tr("General"));
    m_tabView->addTab(makeShortcutsTab(), tr("Shortcuts"));
    // Connected after the tabs are added: adding the first one changes the current tab, which
    // would otherwise run the sizing before the window has its opening height.
    connect(m_tabView, &QTabWidget::currentChanged, this,
            [this](int index) { updateWindowSizeForTabViewItem(m_tabView->widget(index)); });

    // Single shot, so one choice is carried out once. The slot reads the pop-up when the timer
    // fires, not when it was started.
    m_syncTypeTimer.setSingleShot(true);
    m_syncTypeTimer.setInterval(kSyncTypeDelay);
    connect(&m_syncTypeTimer, &QTimer::timeout, this,
            [this] { updateSyncSettings(m_syncTypePopupButton->currentIndex()); });

    // Esc closes the window, as it does a dialog; a shortcut recorder takes its own Esc first.
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);

    // The size comes first, since updateWindowSizeForTabViewItem() starts from the height the
    // window has and merely trims it to the screen.
    resize(kWindowWidth, kWindowHeight);
    updateWindowSizeForTabViewItem(m_tabView->currentWidget());
    // The design style is not part of the settings item, so this box is set here and not in
    // updateControls().
    m_darkModeBtn->setChecked(KSDesignStyleManager::instance().designStyle() == KSDesignStyleDark);
    // Must exist before updateControls(), which asks the adapter for the login email when the
    // server is the sync type in force.
    m_awsAdapter = std::make_unique<AWSAdapter>();
    updateControls();
    // applyDesignStyle() works on the shortcut table, so the window registers once its tabs are
    // built.
    registerDesignItem();
}

void LNPreferencesWindowController::applyDesignStyle(KSDesignStyle style)
{
    // The list's ground beyond its rows is theirs.
    QPalette palette = m_shortCutsTableView->palette();
    palette.setColor(QPalette::Base, KSShortcutTableCellView::backgroundColorForStyle(style));
    m_shortCutsTableView->setPalette(palette);
}

LNPreferencesWindowController::~LNPreferencesWindowController()
{
    // The Evernote check box leaves the window observing until a link callback that may never
    // come (no network): it must not stay among the manager's observers.
    stopObservingSync();
    // The sheet goes while the window is still whole: it has this window as data source and
    // delegate, and its finished signal leads to updateControls().
    m_loginWindowController.reset();
}

QWidget *LNPreferencesWindowController::makeGeneralTab()
{
    auto *page = new LNGeneralView;
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(20, 16, 20, 5);

    m_topElementsBackgroundView = new QWidget;
    auto *top = new QVBoxLayout(m_topElementsBackgroundView);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(new QLabel(tr("New outlines:")));
    m_adjustHeightCheck = addCheck(top, tr("Adjust row heights to fit the text"));
    m_showCheckboxesCheck = addCheck(top, tr("Show checkboxes"));
    m_hideCheckedCheck = addCheck(top, tr("Hide checked rows"));
    m_showNotesForOnlySelectedButton = addCheck(top, tr("Show notes only for the selected row"));
    m_numberingStylePopupButton = addPopUp(top, tr("Numbering:"));
    m_textSizePopupButton = addPopUp(top, tr("Font size:"));
    top->addSpacing(10);
    m_showModificationDateButton = addCheck(top, tr("Show modification dates of outlines"));
    m_darkModeBtn = addCheck(top, tr("Dark mode"));
    pageLayout->addWidget(m_topElementsBackgroundView);
    // The stretch takes the spare height, which keeps the settings at the top and the sync
    // controls at the foot of the page when the window grows.
    pageLayout->addStretch();

    m_bottomElementsBackgroundView = new QWidget;
    auto *bottom = new QVBoxLayout(m_bottomElementsBackgroundView);
    bottom->setContentsMargins(0, 0, 0, 0);
    m_syncTypePopupButton = addPopUp(bottom, tr("Sync outlines folder with:"));
    m_cloudFolderChooser = new KSCloudFolderChooser;
    m_cloudFolderChooser->setDocumentsFolder(m_store.documentsFolder());
    bottom->addWidget(m_cloudFolderChooser);
    m_evernoteCheck = addCheck(bottom, tr("Sync with Evernote"));
    pageLayout->addWidget(m_bottomElementsBackgroundView);

    // clicked and, for the pop-ups, activated report what the user does, not setChecked() or
    // setCurrentIndex(). With toggled or currentIndexChanged, each refill by updateControls()
    // would run these actions and write back the values just read, or even start a change of sync
    // type.
    connect(m_adjustHeightCheck, &QCheckBox::clicked, this, &LNPreferencesWindowController::toggleAdjustHeights);
    connect(m_showCheckboxesCheck, &QCheckBox::clicked, this, &LNPreferencesWindowController::toggleShowCheckboxes);
    connect(m_hideCheckedCheck, &QCheckBox::clicked, this, &LNPreferencesWindowController::toggleHideChecked);
    connect(m_showNotesForOnlySelectedButton, &QCheckBox::clicked, this,
            &LNPreferencesWindowController::toggleShowNotesOption);
    connect(m_showModificationDateButton, &QCheckBox::clicked, this,
            &LNPreferencesWindowController::showModificationStateChanged);
    connect(m_darkModeBtn, &QCheckBox::clicked, this, &LNPreferencesWindowController::darkModeTurnOnOff);
    connect(m_evernoteCheck, &QCheckBox::clicked, this, &LNPreferencesWindowController::toggleSyncWithEvernote);
    connect(m_numberingStylePopupButton, &QComboBox::activated, this,
            &LNPreferencesWindowController::numberingStyleDidChange);
    connect(m_textSizePopupButton, &QComboBox::activated, this, &LNPreferencesWindowController::textSizeDidChange);
    connect(m_syncTypePopupButton, &QComboBox::activated, this, &LNPreferencesWindowController::syncTypeDidChange);
    connect(m_cloudFolderChooser, &KSCloudFolderChooser::chooseClicked, this,
            &LNPreferencesWindowController::chooseCloudFolder);
    connect(m_cloudFolderChooser, &KSCloudFolderChooser::clearClicked, this,
            &LNPreferencesWindowController::clearCloudFolder);
    return page;
}

QWidget *LNPreferencesWindowController::makeShortcutsTab()
{
    auto *page = new LNGeneralView;
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(20, 16, 20, 12);

    // One row for each identifier, in the manager's order. The rows are built once; later changes
    // refill the cells in place.
    const QStringList ids = identifiers();
    m_shortCutsTableView = new QTableWidget(int(ids.size()), 1);
    m_shortCutsTableView->horizontalHeader()->hide();
    m_shortCutsTableView->horizontalHeader()->setStretchLastSection(true);
    m_shortCutsTableView->verticalHeader()->hide();
    m_shortCutsTableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_shortCutsTableView->verticalHeader()->setDefaultSectionSize(kShortcutRowHeight);
    m_shortCutsTableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_shortCutsTableView->setShowGrid(false);
    // The table takes neither focus nor selection, as its rows are just holders for the cell
    // widgets that record the keys.
    m_shortCutsTableView->setFocusPolicy(Qt::NoFocus);
    for (int row = 0; row < ids.size(); ++row) {
        auto *cell = new KSShortcutTableCellView;
        cell->setObjectName(u"KSShortcutTableCellView"_s);
        cell->setDelegate(this);
        cell->setDataSource(this);
        // The identifier is what ties a cell to its command: the data source and delegate methods
        // below get the cell and read the identifier back from it.
        cell->setRecorderControlIdentifier(ids.at(row));
        m_shortCutsTableView->setCellWidget(row, 0, cell);
    }
    pageLayout->addWidget(m_shortCutsTableView);

    m_restoreDefaultsButton = new QPushButton(tr("Restore Defaults"));
    connect(m_restoreDefaultsButton, &QPushButton::clicked, this, &LNPreferencesWindowController::restoreDefaults);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_restoreDefaultsButton);
    pageLayout->addLayout(buttons);
    return page;
}

QStringList LNPreferencesWindowController::identifiers()
{
    return LNShortcutsManager::defaultShortcutsIdentifiersArray();
}

// The cast gives null for a missing item as well as for one of another type, so callers have one
// test to make. They ask again at each use and keep no pointer between actions.
DMAppSettings *LNPreferencesWindowController::settings() const
{
    return dynamic_cast<DMAppSettings *>(m_store.appSettings().get());
}

// The window keeps ownership; the pointer is good as long as the window is.
KSNetworkUserSessionProtocol *LNPreferencesWindowController::awsServerSide() const
{
    return m_awsAdapter.get();
}

// Looked up at each use; callers test for null, so a service that is not there reads as switched
// off.
KSSyncService *LNPreferencesWindowController::service(const QString &serviceID) const
{
    return KSSyncManager::instance().serviceByID(serviceID);
}

bool LNPreferencesWindowController::cloudFolderAvailable() const
{
    KSSyncService *cloudFolder = service(KSSyncServiceIDs::CloudFolder);
    return cloudFolder && cloudFolder->isAvailable();
}

// Also empty when the service is missing or of another type, where there is no reason to be had;
// updateCloudFolderSync() has a general text for that case.
QString LNPreferencesWindowController::cloudFolderProblem() const
{
    const auto *cloudFolder = dynamic_cast<const KSCloudFolderService *>(service(KSSyncServiceIDs::CloudFolder));
    if (!cloudFolder || cloudFolder->isAvailable())
        return {};
    return KSCloudContainer::describeProblem(cloudFolder->folderProblem(), m_cloudFolderChooser->folder());
}

void LNPreferencesWindowController::updateControls()
{
    DMAppSettings *appSettings = settings();
    // Without a settings item the boxes read unchecked, and the actions that would write to it do
    // nothing.
    m_adjustHeightCheck->setChecked(appSettings && appSettings->resizableLineForTextSize());
    m_showCheckboxesCheck->setChecked(appSettings && appSettings->showCheckBox());
    m_hideCheckedCheck->setChecked(appSettings && appSettings->hideCheckedElements());
    m_showNotesForOnlySelectedButton->setChecked(appSettings && appSettings->showNotesOnlyForSelectedRow());
    m_showModificationDateButton->setChecked(appSettings && appSettings->showModificationDate());

    KSSyncService *evernote = service(KSSyncServiceIDs::Evernote);
    // Linking counts as on, so a refill during the sign-in does not clear the box the user has
    // just ticked. A service that is enabled but neither linked nor linking reads as off.
    m_evernoteCheck->setChecked(evernote && evernote->enabled() && (evernote->isLinked() || evernote->isLinking()));

    m_numberingStylePopupButton->clear();
    m_numberingStylePopupButton->addItems(KSNumeration::descriptionsArray());
    // The style's number is used as the index, so descriptionsArray() must list the styles in the
    // order of their values; numberingStyleDidChange() relies on the same match.
    m_numberingStylePopupButton->setCurrentIndex(appSettings ? int(appSettings->numerationStyle()) : 0);

    m_textSizePopupButton->clear();
    m_textSizePopupButton->addItems(DMAppSettings::fontSizeTitlesArray());
    if (appSettings) {
        const qint64 size = appSettings->fontSize();
        // The titles stand for consecutive sizes from the minimum up: with a minimum of 9, size 12
        // would be index 3. A stored size outside the range selects nothing (-1) instead of
        // showing a size that is not in force.
        const bool inRange = size >= DMAppSettings::minFontSize() && size <= DMAppSettings::maxFontSize();
        m_textSizePopupButton->setCurrentIndex(inRange ? int(size - DMAppSettings::minFontSize()) : -1);
    }

    // Refilled each time because the server's title carries the email of the account, which
    // changes with sign-in and sign-out.
    m_syncTypePopupButton->clear();
    const SyncType type = determineSyncType();
    const QString email = type == SyncTypeServer ? m_awsAdapter->loginEmail() : QString();
    m_syncTypePopupButton->addItems({tr("None"), tr("Cloud folder"),
                                     email.isEmpty() ? u"Lintavo Server"_s : u"Lintavo Server (%1)"_s.arg(email)});
    // The enum values are the positions of the titles added above; a new sync type has to be
    // placed alike in both.
    m_syncTypePopupButton->setCurrentIndex(type);
    m_syncTypePopupButton->setFixedWidth(popUpButtonForString(m_syncTypePopupButton->currentText()));
    m_cloudFolderChooser->showFolder();
    // The reason is shown while the cloud folder is the type in force; for the other types an
    // empty status removes an earlier one.
    const QString problem = type == SyncTypeCloudFolder ? cloudFolderProblem() : QString();
    m_cloudFolderChooser->setStatus(problem.isEmpty() ? QString() : tr("Syncing is paused: %1").arg(problem));

    // Posted last, so that a listener reading this window's controls finds them filled.
    KSNotificationCenter::defaultCenter().postNotification(u"LNServiceStateChangedNotification"_s);
}

LNPreferencesWindowController::SyncType LNPreferencesWindowController::determineSyncType() const
{
    KSSyncService *cloudFolder = service(KSSyncServiceIDs::CloudFolder);
    DMAppSettings *appSettings = settings();
    // A folder that went away pauses the sync; it does not switch it off.
    const bool chosen = cloudFolder && (cloudFolder->isAvailable() || !m_cloudFolderChooser->folder().isEmpty());
    // The cloud folder goes before the server. When both are on, as just after a sign-in, the
    // answer stays the cloud folder until updateCloudFolderSync(false) clears the setting. With
    // the folder unplugged but still chosen, service enabled and setting on, it is the cloud
    // folder too.
    if (chosen && cloudFolder->enabled() && appSettings && appSettings->useCloudFolder())
        return SyncTypeCloudFolder;
    return serverSignedIn() ? SyncTypeServer : SyncTypeNone;
}

bool LNPreferencesWindowController::serverSignedIn() const
{
    KSSyncService *aws = service(KSSyncServiceIDs::AWS);
    return aws && aws->isAvailable();
}

// Measured on a separate box holding this one title, because the real pop-up's own size hint takes
// its other titles into account as well.
int LNPreferencesWindowController::popUpButtonForString(const QString &title)
{
    if (!m_fakePopUp)
        m_fakePopUp = std::make_unique<QComboBox>();
    m_fakePopUp->clear();
    m_fakePopUp->addItem(title);
    QStyleOptionComboBox option;
    option.initFrom(m_fakePopUp.get());
    option.currentText = title;
    const QFontMetrics metrics = m_fakePopUp->fontMetrics();
    const QSize text(metrics.horizontalAdvance(title), metrics.height());
    // The style adds its frame and arrow to the bare text size. The clamp then turns a result of
    // 90 into 120 and one of 340 into 300, so a long email cannot stretch the row.
    const int width =
        m_fakePopUp->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, m_fakePopUp.get()).width();
    return std::clamp(width, kMinPopUpWidth, kMaxPopUpWidth);
}

void LNPreferencesWindowController::updateWindowSizeForTabViewItem(QWidget *page)
{
    // A null page and a page that is not a tab both end up as -1 and leave the window alone.
    const int index = page ? m_tabView->indexOf(page) : -1;
    if (index < 0)
        return;
    // Every tab shows in the same window, as the desktop's settings windows do: the height it
    // opened with, or the one the user gave it; the shortcut list scrolls. Only where the screen's
    // free area ends above the window does it end there too, keeping its top edge (a resize alone
    // leaves it where the user sees it).
    int height = this->height();
    if (const QScreen *screen = this->screen()) {
        // The height of the frame under the content, which has to fit on the screen too.
        const int frameBelow = frameGeometry().bottom() - geometry().bottom();
        // QRect::bottom() is the last row inside, hence the + 1. With a free area ending at row
        // 1039, 8 pixels of frame below and the content's top at 700, the room is 1039 + 1 - 8 -
        // 700 = 332, so a height of 450 becomes 332. With the top at 100 the room is 932 and 450
        // stays.
        const int room = screen->availableGeometry().bottom() + 1 - frameBelow - geometry().top();
        // The minimum is applied last and so wins: the room can be smaller than it, or negative
        // when the window's top lies below the free area.
        height = std::max(std::min(height, room), minimumHeight());
    }
    if (height != this->height())
        resize(width(), height);
}

// ---- control actions ------------------------------------------------------------------------

void LNPreferencesWindowController::toggleAdjustHeights()
{
    // The box has already changed when clicked arrives, so isChecked() is the new value; the same
    // holds for the other check box actions.
    if (DMAppSettings *appSettings = settings())
        appSettings->setResizableLineForTextSize(m_adjustHeightCheck->isChecked());
}

void LNPreferencesWindowController::toggleShowCheckboxes()
{
    if (DMAppSettings *appSettings = settings())
        appSettings->setShowCheckBox(m_showCheckboxesCheck->isChecked());
}

void LNPreferencesWindowController::toggleHideChecked()
{
    if (DMAppSettings *appSettings = settings())
        appSettings->setHideCheckedElements(m_hideCheckedCheck->isChecked());
}

void LNPreferencesWindowController::toggleShowNotesOption()
{
    if (DMAppSettings *appSettings = settings())
        appSettings->setNotesOfSelectedRowOnly(m_showNotesForOnlySelectedButton->isChecked());
}

void LNPreferencesWindowController::showModificationStateChanged()
{
    if (DMAppSettings *appSettings = settings())
        appSettings->setShowModificationDate(m_showModificationDateButton->isChecked());
}

void LNPreferencesWindowController::numberingStyleDidChange()
{
    const int index = m_numberingStylePopupButton->currentIndex();
    // The index is -1 when the pop-up has no current item; that is no style and is not written.
    if (DMAppSettings *appSettings = settings(); appSettings && index >= 0)
        appSettings->setNumerationStyle(index);
}

void LNPreferencesWindowController::textSizeDidChange()
{
    const int index = m_textSizePopupButton->currentIndex();
    // Reverses the step in updateControls(): with a minimum of 9, index 3 is written as size 12.
    // The -1 of a stored size out of range would otherwise be written as one below the minimum.
    if (DMAppSettings *appSettings = settings(); appSettings && index >= 0)
        appSettings->setFontSize(index + DMAppSettings::minFontSize());
}

void LNPreferencesWindowController::darkModeTurnOnOff()
{
    const bool on = m_darkModeBtn->isChecked();
    // Goes to this computer's settings and not through settings(), so it works without a settings
    // item as well.
    DMSettingsForDevice::setDesignStyle(on ? KSDesignStyleDark : KSDesignStyleLight);
    KSAnalytics::instance().sendEvent(u"Preferences"_s, u"Dark Mode"_s, enabledLabel(on));
}

void LNPreferencesWindowController::restoreDefaults()
{
    LNShortcutsManager::restoreDefaultShortcuts();
    // The manager's combos have changed under the cells, which show the old ones until they ask
    // their data source again.
    reloadShortcuts();
}

void LNPreferencesWindowController::reloadShortcuts()
{
    for (int row = 0; row < m_shortCutsTableView->rowCount(); ++row) {
        if (auto *cell = qobject_cast<KSShortcutTableCellView *>(m_shortCutsTableView->cellWidget(row, 0)))
            cell->updateFromDataSource();
    }
}

// ---- sync type ------------------------------------------------------------------------------

void LNPreferencesWindowController::syncTypeDidChange()
{
    // activated also comes when the user picks the item already shown; without this test that
    // would ask for a sync and run the whole change again.
    if (m_syncTypePopupButton->currentIndex() == determineSyncType())
        return;
    // Asked for while the old type is still in force, as the change waits for the timer. Nothing
    // here waits for the cycle to end.
    KSSyncManager::instance().sync();
    // Carried out with the choice of that moment.
    m_syncTypeTimer.start();
}

// Runs from the timer. Paths that may end without a change refill the controls, because the pop-up
// already shows the type the user picked and not the one in force.
void LNPreferencesWindowController::updateSyncSettings(int type)
{
    switch (type) {
    case SyncTypeNone: {
        updateCloudFolderSync(false);
        // The completion may come after the window is destroyed; the QPointer is null by then. The
        // other callbacks in this class hold the window in the same way.
        QPointer<LNPreferencesWindowController> self(this);
        // Refilled once signed out: before that, with the cloud folder off, determineSyncType()
        // could still answer the server and the pop-up would jump to it.
        m_awsAdapter->logOutWithCompletion([self] {
            if (self)
                self->updateControls();
        });
        break;
    }
    case SyncTypeCloudFolder:
        // The cloud folder can have come into force during the delay, through the chooser's own
        // button; the user has then confirmed it and is not asked twice.
        if (determineSyncType() == SyncTypeCloudFolder) {
            switchToCloudFolder();
        } else if (m_cloudFolderChooser->folder().isEmpty()) {
            // A cancelled chooser leaves the choice as it was.
            chooseCloudFolder();
        } else {
            confirmCloudFolder(m_cloudFolderChooser->folder());
        }
        break;
    case SyncTypeServer:
        // Signed in already, but outranked by the cloud folder: switching that off is enough to
        // make the server the type in force.
        if (serverSignedIn()) {
            updateCloudFolderSync(false);
            updateControls();
            break;
        }
        // The cloud folder stays on until an account is signed in: a cancelled sheet leaves the
        // sync as it was.
        m_loginWindowController = std::make_unique<LNLoginWindowController>(this);
        // The data source supplies the session to sign in with and the delegate hears of the
        // sheet's end; both are set before the sheet opens.
        m_loginWindowController->setAuthorizationControllerDataSource(this);
        m_loginWindowController->setDelegate(this);
        // Comes however the sheet is closed, so after a cancel the pop-up goes back to the type in
        // force.
        connect(m_loginWindowController.get(), &QDialog::finished, this,
                &LNPreferencesWindowController::updateControls);
        // open() returns at once; the outcome arrives through the delegate and the finished
        // signal.
        m_loginWindowController->open();
        break;
    default:
        break;
    }
}

// Reached from the chooser's button and from the sync pop-up when no folder is set. What a chosen
// folder leads to depends on the type in force when the answer comes, not when the chooser opened.
void LNPreferencesWindowController::chooseCloudFolder()
{
    QPointer<LNPreferencesWindowController> self(this);
    m_cloudFolderChooser->chooseFolder([self](const QString &folder) {
        if (!self)
            return;
        // An empty path stands for a cancelled chooser.
        if (folder.isEmpty()) {
            self->updateControls();
        } else if (self->determineSyncType() == SyncTypeCloudFolder) {
            // Syncing already: the new folder is a new cloud account, whose data the next pass
            // settles as after any change of account.
            self->m_cloudFolderChooser->setFolder(folder);
            self->updateControls();
            KSSyncManager::instance().sync();
        } else {
            self->confirmCloudFolder(folder);
        }
    });
}

void LNPreferencesWindowController::confirmCloudFolder(const QString &folder)
{
    // Checked before anything changes: an account signed out for a folder that cannot be used
    // would leave the documents folder unsynced.
    const auto problem = KSCloudContainer::problemWithFolder(folder, m_store.documentsFolder());
    if (problem != KSCloudContainer::FolderProblem::None) {
        showAlert(tr("Cloud folder is not available"), KSCloudContainer::describeProblem(problem, folder));
        updateControls();
        return;
    }
    QPointer<LNPreferencesWindowController> self(this);
    // The answer comes through callbacks, so the folder is captured by value: the reference passed
    // in need not last that long.
    AlertBlocks::showAlert(
        this, tr("Are you sure you want to sync your data with the cloud folder?"), QString(),
        AlertBlocks::AlertStyle::Warning, tr("Cancel"), {tr("Sync with Cloud Folder")},
        [self, folder](int) {
            if (!self)
                return;
            // Written only now: a folder in the settings with the sync switched on is syncing.
            self->m_cloudFolderChooser->setFolder(folder);
            self->switchToCloudFolder();
        },
        [self] {
            if (self)
                self->updateControls();
        });
}

// Switching off comes before emptying the path, so the sync is not left on without a folder in
// between. The same steps serve both cases: at once when the cloud folder is not in force, else
// after the user agrees. Cancel needs no refill, as no control has changed yet.
void LNPreferencesWindowController::clearCloudFolder()
{
    QPointer<LNPreferencesWindowController> self(this);
    const auto clear = [self] {
        if (!self)
            return;
        // Both folders stay as they are; passes stop.
        self->updateCloudFolderSync(false);
        self->m_cloudFolderChooser->setFolder(QString());
        self->updateControls();
    };
    if (determineSyncType() != SyncTypeCloudFolder) {
        clear();
        return;
    }
    AlertBlocks::showAlert(
        this, tr("Are you sure you want to stop syncing your data with the cloud folder?"),
        tr("The outlines stay on this computer and in the cloud folder."), AlertBlocks::AlertStyle::Warning,
        tr("Cancel"), {tr("Stop Syncing")}, [clear](int) { clear(); }, [] {});
}

void LNPreferencesWindowController::switchToCloudFolder()
{
    // The account must not be signed out for a folder that cannot be used.
    // updateCloudFolderSync(true) is called here for its refusal: it shows the reason and leaves
    // setting and service as they are.
    if (!cloudFolderAvailable()) {
        // Went away while the confirmation was open: the account stays signed in.
        updateCloudFolderSync(true);
        updateControls();
        return;
    }
    QPointer<LNPreferencesWindowController> self(this);
    // The cloud folder is switched on in the completion, after the sign-out, so that the two
    // services do not both keep the documents folder meanwhile.
    m_awsAdapter->logOutWithCompletion([self] {
        if (!self)
            return;
        self->updateCloudFolderSync(true);
        self->updateControls();
        // The service may have been on already (it is until switched off), waiting for a folder:
        // the first pass need not wait for its timer.
        KSSyncManager::instance().sync();
    });
}

bool LNPreferencesWindowController::updateCloudFolderSync(bool on)
{
    // Switching off skips the availability test: a folder that has gone away must not keep the
    // sync from being turned off.
    if (!on || cloudFolderAvailable()) {
        if (DMAppSettings *appSettings = settings())
            appSettings->setUseCloudFolder(on);
        // The service follows the setting through the document list; at once here, also when the
        // setting already read so.
        if (KSSyncService *cloudFolder = service(KSSyncServiceIDs::CloudFolder))
            cloudFolder->setEnabled(on);
        KSAnalytics::instance().sendEvent(u"Preferences"_s, u"iCloud"_s, enabledLabel(on));
        return true;
    }
    const QString problem = cloudFolderProblem();
    showAlert(tr("Cloud folder is not available"),
              problem.isEmpty() ? tr("Please check the cloud folder settings.") : problem);
    return false;
}

// ---- Evernote -------------------------------------------------------------------------------

void LNPreferencesWindowController::toggleSyncWithEvernote()
{
    KSSyncService *evernote = service(KSSyncServiceIDs::Evernote);
    // Added before link() and unlink(), so that an answer given during the call itself is not
    // missed. The callbacks below take the window off again.
    KSSyncManager::instance().addDelegate(this);
    if (m_evernoteCheck->isChecked()) {
        if (Reachability::internetAvailable()) {
            if (evernote) {
                // Enabled ahead of the link, which may still fail; syncServiceLinkFailed() and
                // syncServiceLinkingCanceled() take it back.
                evernote->setEnabled(true);
                evernote->link(this);
            }
        } else {
            showAlert(tr("No internet connection."), tr("Please check your connection and try again."));
            // Does not emit clicked, so this does not run the action again and unlink the service.
            m_evernoteCheck->setChecked(false);
        }
    } else if (evernote) {
        evernote->unlink();
        evernote->setEnabled(false);
    }
}

// The destructor calls this whether or not a link is under way, so removing a window that is not
// observing has to do no harm.
void LNPreferencesWindowController::stopObservingSync()
{
    KSSyncManager::instance().removeDelegate(this);
}

void LNPreferencesWindowController::syncServiceLinked(const QString &serviceID)
{
    stopObservingSync();
    // Refilled before the alert, so the window behind it already shows the new state.
    updateControls();
    if (serviceID == KSSyncServiceIDs::Evernote)
        showAlert(tr("Now all outlines sync with notes in the \"Outlines\" notebook."),
                  tr("After first sync, notes can be moved to another notebook while still synced."));
}

void LNPreferencesWindowController::syncServiceLinkFailed(const QString &serviceID)
{
    stopObservingSync();
    if (serviceID == KSSyncServiceIDs::Evernote) {
        showAlert(tr("Failed to login to Evernote"), QString());
        // Disabled before updateControls() runs, which then reads the service as off and clears
        // the box.
        if (KSSyncService *evernote = service(KSSyncServiceIDs::Evernote))
            evernote->setEnabled(false);
    }
    updateControls();
}

// As for a failed link but without an alert, since cancelling is the user's own doing.
void LNPreferencesWindowController::syncServiceLinkingCanceled(const QString &serviceID)
{
    stopObservingSync();
    if (serviceID == KSSyncServiceIDs::Evernote) {
        if (KSSyncService *evernote = service(KSSyncServiceIDs::Evernote))
            evernote->setEnabled(false);
    }
    updateControls();
}

void LNPreferencesWindowController::syncServiceUnlinked(const QString &)
{
    stopObservingSync();
    updateControls();
}

// For information: no cancel button, a single OK and no callbacks, so nothing depends on how it is
// closed.
void LNPreferencesWindowController::showAlert(const QString &message, const QString &informativeText)
{
    AlertBlocks::showAlert(
        this, message, informativeText, AlertBlocks::AlertStyle::Warning, QString(), {tr("OK")}, nullptr, nullptr);
}

// ---- shortcut table -------------------------------------------------------------------------

QString LNPreferencesWindowController::shortcutTableCell_Title(KSShortcutTableCellView *cell)
{
    // The identifier is itself the text shown, so renaming one changes both the list and the key
    // under which the combo is looked up.
    return cell->recorderControlIdentifier();
}

KSKeyCombo LNPreferencesWindowController::shortcutTableCell_KeyCombo(KSShortcutTableCellView *cell)
{
    // Read from the manager at each call, which is why updateFromDataSource() is enough to undo or
    // refresh what a cell shows.
    return LNShortcutsManager::keyComboForIdentifier(cell->recorderControlIdentifier());
}

void LNPreferencesWindowController::keyComboDidChange(KSShortcutTableCellView *cell,
                                                      KSKeyCombo combo)
{
    const QString identifier = cell->recorderControlIdentifier();
    // No two commands share a key: the one that has it keeps it.
    const QString user = LNShortcutsManager::commandUsingKeyCombo(combo, identifier);
    // The manager has not been written yet, so refilling the cell brings back the command's former
    // combo. If Ctrl+B belongs to another command, the cell drops it again and the alert names
    // that command.
    if (!user.isEmpty()) {
        cell->updateFromDataSource();
        // Both values go into one arg() call: with two calls in a row, a key text containing a
        // percent sign and a digit could be taken for a placeholder.
        showAlert(tr("%1 is already the shortcut of \u201c%2\u201d.")
                      .arg(combo.keySequence().toString(QKeySequence::NativeText), user),
                  tr("Choose another key, or first give that command another shortcut."));
        return;
    }
    LNShortcutsManager::setKeyComboForIdentifier(combo, identifier);
}

// ---- account sheet --------------------------------------------------------------------------

KSNetworkUserSessionProtocol *LNPreferencesWindowController::authorisationNetworkUserSession(KSAuthorizationController *)
{
    // The sheet signs in through the window's own adapter, the one that updateControls() reads the
    // email from and that the other sync types sign out.
    return awsServerSide();
}

// The sheet's closing alone does not tell a sign-in from a cancel, so the service is asked. After
// a cancel without an account the cloud folder stays as it was.
void LNPreferencesWindowController::loginWindowControllerWillDismiss(LNLoginWindowController *)
{
    // Signed in: the account's service keeps the documents folder from now on, alone.
    if (serverSignedIn())
        updateCloudFolderSync(false);
    updateControls();
}
