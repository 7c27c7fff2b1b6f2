#include "AppDelegate.h"

#include "LNDesktopEntry.h"
#include "LNRecoveryBar.h"
#include "LNSaveFailureBar.h"
#include "LNWindowContent.h"

#include "editing/folders/LNFileManagerViewModel.h"
#include "foundation/design/ColorPlus.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/system/BundleAppParameters.h"
#include "foundation/system/KSDataLimits.h"
#include "foundation/system/KSLog.h"
#include "model/archive/KSArch.h"
#include "model/document/DMDocument.h"
#include "model/document/DMSettingsForDevice.h"
#include "model/document/KSContentReading.h"
#include "model/files/KSFileManager.h"
#include "store/KSDocumentManager.h"
#include "model/threads/ThreadPlus.h"
#include "platform/KSUserDefaults.h"
#include "platform/KSWorkspace.h"
#include "services/KSServiceSettings.h"
#include "services/analytics/KSAnalytics.h"
#include "services/news/KSNewsCenter.h"
#include "services/news/KSUserNotificationCenter.h"
#include "services/rate/KSRate.h"
#include "services/subscription/KSSubscription.h"
#include "services/tracker/KSAppSession.h"
#include "services/tracker/KSUserTracker.h"
#include "sync/KSSyncManager.h"
#include "sync/KSSynchronizedItems.h"
#include "sync/SyncServiceFactory.h"
#include "shell/import/LNExportManager.h"
#include "views/kit/LNShortcutsManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

struct StyleColours
{
    quint32 window;
    quint32 divider;
};

StyleColours coloursForStyle(KSDesignStyle style)
{
    if (style == KSDesignStyleDark)
        return {0x354048, 0x313B43};
    return {0xF9F9F9, 0xDDDDDD};
}

const QString kFileRequest = QStringLiteral("file:");
const QString kURLRequest = QStringLiteral("url:");
constexpr int kPushFetchTimeoutMilliseconds = 10000;

}  // namespace

AppDelegate::AppDelegate(LNWindow *window, LNWindowContent *content)
    : AppDelegate(window, content, Environment())
{
}

AppDelegate::AppDelegate(LNWindow *window, LNWindowContent *content, Environment environment, QObject *parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_window(window)
    , m_content(content)
{
    LNQuitCoordinator::Environment quit = m_environment.quit;
    if (!quit.syncManager)
        quit.syncManager = m_environment.syncManager;
    if (!quit.store)
        quit.store = m_environment.store;
    if (!quit.stopEditing)
        quit.stopEditing = [this] {
            if (m_content)
                m_content->stopEditing();
        };
    m_quitCoordinator = std::make_unique<LNQuitCoordinator>(std::move(quit));

    // The separator line along the top edge of the split view, the bar shown while the documents
    // cannot be saved, the one that names what a start recovered, then the content.
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_separatorView = new QFrame(central);
    m_separatorView->setObjectName(QStringLiteral("separatorView"));
    m_separatorView->setAutoFillBackground(true);
    layout->addWidget(m_separatorView);
    m_saveFailureBar = new LNSaveFailureBar(store(), central);
    layout->addWidget(m_saveFailureBar);
    m_recoveryBar = new LNRecoveryBar(store(), central);
    layout->addWidget(m_recoveryBar);
    if (m_content && m_content->widget())
        layout->addWidget(m_content->widget(), 1);
    else
        layout->addStretch(1);
    if (m_window)
        m_window->setCentralWidget(central);
    updateSplitViewFrame();
}

AppDelegate::~AppDelegate()
{
    if (m_window && m_window->delegate() == this)
        m_window->setDelegate(nullptr);
    if (m_notificationCenter)
        m_notificationCenter->setActivationHandler(nullptr);
}

KSDocumentManager &AppDelegate::store() const
{
    return m_environment.store ? *m_environment.store : KSDocumentManager::instance();
}

KSSyncManager &AppDelegate::syncManager() const
{
    return m_environment.syncManager ? *m_environment.syncManager : KSSyncManager::instance();
}

// ---- launch ----------------------------------------------------------------------------------

void AppDelegate::applicationWillFinishLaunching()
{
    // First: the folder is read and the last document's rows behind it on the file-processing
    // thread while the window is made and shown.
    setupDocumentManager();
    configureToolBarItems();
    // URL events reach the program as requests of later starts (handleInstanceRequests), which
    // main connects once the socket listens; there is no event handler to install.
}

void AppDelegate::applicationDidFinishLaunching(const LaunchOptions &options)
{
    configureToolBarItems();
    if (m_content)
        m_content->setAppDelegate(this);
    syncManager().setSyncServiceFactory(std::make_unique<SyncServiceFactory>());
    syncManager().setCloudFolderContainerIdentifier(KSServiceSettings::value(KSServiceSettings::kCloudFolderContainerIdentifierKey));
    KSDesignStyleManager::instance().setDesignStyle(DMSettingsForDevice::designStyle());
    LNShortcutsManager::setupShortcuts();
    LNShortcutsManager::fixEnterShortcutForJapaneseOnce();
    if (m_window)
        m_window->setDelegate(this);
    if (m_content)
        m_content->makeControllerToolbarDelegate();
    updateSplitViewFrame();
    editorNeedsToolBarUpdate();

    // The rest waits for the first document: the store's first load (the scan, and the reading
    // of the last document behind it) was queued on the file-processing thread before this, so a
    // block queued after it comes back after them, and one more turn of the event loop lets the
    // rows be painted first. While the program holds the checks of base versions until the window
    // has painted the last document's rows, the block waits with them.
    QPointer<AppDelegate> self(this);
    KSArch::queueWithBaseChecks([self, options] {
        ThreadPlus::performBlockOnMainThread([self, options] {
            if (self)
                QTimer::singleShot(0, self, [self, options] { self->startServices(options); });
        });
    });
}

void AppDelegate::startServices(const LaunchOptions &options)
{
    if (m_servicesStarted)
        return;
    m_servicesStarted = true;
    // The first document has opened, or will not: a reading ahead that it did not take goes.
    KSContentReading::dropReadingsAhead();
    KSNewsCenter &news = KSNewsCenter::instance();
    news.setNumberTimesForStartLoadingNews(3);
    news.configure(true);
    const QString executable = m_environment.executablePath.isEmpty() ? QCoreApplication::applicationFilePath()
                                                                      : m_environment.executablePath;
    LNDesktopEntry::registerApplication(executable, KSServiceSettings::value(KSServiceSettings::kEditionBundleIdentifierKey));
    KSAppSession::instance();
    setupAnalytics();
    KSUserTracker::instance().trackPublicInfo();
    setupRateUs();
    registerPushServices(options);
    makeLaunchOffers();
    LNExportManager::instance().importDocsFromOtherVersions();
}

void AppDelegate::applicationDidBecomeActive()
{
    KSNewsCenter::instance().checkNewsUpdates();
}

void AppDelegate::setupAnalytics()
{
    KSAnalytics &analytics = KSAnalytics::instance();
    analytics.setTrackingID(KSServiceSettings::value(KSServiceSettings::kAnalyticsApplicationIdentifierKey));
    analytics.sendEvent(QStringLiteral("Session"), QStringLiteral("Start"),
                        QLocale::territoryToCode(QLocale().territory()));
}

std::shared_ptr<KSDocumentFactory> AppDelegate::docFactory()
{
    if (!m_docFactory)
        m_docFactory = LNFileManagerViewModel::documentFactory();
    return m_docFactory;
}

void AppDelegate::setupDocumentManager()
{
    KSDocumentManager &documents = store();
    if (documents.isLoading()) {
        // Started before the window was made (startStore()): the window's lists, made since,
        // hear of it now.
        emit documents.reloadingStarted();
        return;
    }
    startStore(documents);
}

void AppDelegate::startStore(KSDocumentManager &documents)
{
    // The synced-items registry says which file a sync service uploaded, whose copy the file's next
    // save takes as its base. That save may be the first thing the program writes (a replayed
    // recovery journal is saved a second after the start, before any sync pass would read the
    // registry); without the registry it kept the older base, and the next merge with another
    // computer's file took this side's changes since for conflicts.
    KSSynchronizedItems::instance();
    // Before the first load, which replays what a crash left in it.
    documents.enableRecoveryJournal(QDir(KSFileManager::libraryFolder()).filePath(QStringLiteral("Recovery")));
    documents.setDocumentFactory(LNFileManagerViewModel::documentFactory());
    // The filter before the scan: the scan takes the filter it finds when it starts.
    documents.setFtValidationBlock(&LNFileManagerViewModel::isStoreFile);
    documents.scanDocumentsFolder();
    // The document open last is read right behind the folder, while the window is made: the
    // editor, which opens it once the folder is in, takes over that reading.
    const QString first = DMSettingsForDevice::openedDocumentID();
    if (KSDocumentInfo::isUsableAsFileName(first)) {
        // The store observes its documents once.
        KSContentReading::readAhead(QDir(documents.documentsFolder()).filePath(first), DMDocument::staticClassInfo(),
                                    1);
    }
}

// ---- reopening, files, URLs --------------------------------------------------------------------

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    Q_UNUSED(hasVisibleWindows)
    showMainWindow();
    return true;
}

bool AppDelegate::processFile(const QString &path)
{
    showMainWindow();
    return LNExportManager::instance().importFileAtPath(path);
}

void AppDelegate::handleGetURLEvent(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        KSLog::log(QStringLiteral("WARNING::An address handed to the program is not a URL"));
        return;
    }
    showMainWindow();
    LNExportManager::instance().handleOpenURL(url);
}

void AppDelegate::handleInstanceRequests(const QStringList &requests)
{
    // The files of one start go where one file goes, the last first: they end up in the order
    // they were named, as the files picked together in the open panel do.
    for (auto request = requests.crbegin(); request != requests.crend(); ++request) {
        if (request->startsWith(kFileRequest))
            processFile(request->mid(kFileRequest.size()));
    }
    for (const QString &request : requests) {
        if (request.startsWith(kURLRequest))
            handleGetURLEvent(request.mid(kURLRequest.size()));
        else if (request == QLatin1String("show"))
            applicationShouldHandleReopen(m_window && m_window->isVisible());
    }
}

// ---- window ----------------------------------------------------------------------------------

bool AppDelegate::windowShouldClose(LNWindow *window)
{
    Q_UNUSED(window)
    // The answered quit closes the windows on its way out.
    if (m_quitCoordinator->isAnswered())
        return true;
    m_quitCoordinator->requestQuit();
    return false;
}

void AppDelegate::windowDidResize(LNWindow *window)
{
    Q_UNUSED(window)
    updateSplitViewFrame();
}

void AppDelegate::showMainWindow()
{
    if (m_window)
        m_window->bringForward();
}

void AppDelegate::editorNeedsToolBarUpdate()
{
    if (m_content)
        m_content->validateToolbarItems();
}

// ---- notifications -----------------------------------------------------------------------------

void AppDelegate::registerPushServices(const LaunchOptions &options)
{
    m_notificationCenter = m_environment.notificationCenter ? m_environment.notificationCenter
                                                            : &KSUserNotificationCenter::defaultUserNotificationCenter();
    m_notificationCenter->setActivationHandler(
        [this](const KSUserNotification &notification) { notificationActivated(notification); });
    if (options.launchedFromUserNotification)
        fetchPushURL();
}

void AppDelegate::pushNotificationsRegistered(const QByteArray &token)
{
    KSUserTracker::instance().trackDeviceToken(token);
}

void AppDelegate::applicationDidReceiveRemoteNotification(const QVariantMap &userInfo)
{
    const QVariant url = userInfo.value(QStringLiteral("url"));
    setRemoteURL(url.typeId() == QMetaType::QString ? url.toString() : QString());
}

void AppDelegate::notificationActivated(const KSUserNotification &notification)
{
    if (KSNewsCenter::instance().tryOpenNewsCenter(notification))
        return;
    if (m_remoteURL.isNull())
        return;
    openAppWithUrl(m_remoteURL);
    setRemoteURL(QString());
    KSAnalytics::instance().sendEvent(QStringLiteral("Push"), QStringLiteral("Opened"),
                                      QStringLiteral("On notification"));
}

void AppDelegate::openAppWithUrl(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty()) {
        // The text came from a push server or a notification: only web pages are opened.
        KSLog::log(QStringLiteral("WARNING::Not opening a pushed address that is not a web page"));
        return;
    }
    KSWorkspace::openURL(url);
}

QUrl AppDelegate::pushURL()
{
    QString base = KSServiceSettings::value(KSServiceSettings::kPushBaseAddressKey).trimmed();
    if (base.isEmpty())
        return {};
    if (!base.endsWith(u'/'))
        base += u'/';
    const QString bundle = BundleAppParameters::bundleIdentifier().isEmpty()
                               ? KSServiceSettings::value(KSServiceSettings::kEditionBundleIdentifierKey)
                               : BundleAppParameters::bundleIdentifier();
    const QUrl url(base + QStringLiteral("push/") + QString(bundle).replace(u'.', u'_'), QUrl::StrictMode);
    return KSServiceSettings::isAcceptedServiceAddress(url) ? url : QUrl();
}

void AppDelegate::fetchPushURL()
{
    const QUrl url = pushURL();
    if (!url.isValid())
        return;
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(kPushFetchTimeoutMilliseconds);
    QNetworkReply *reply = m_network->get(request);
    KSDataLimits::limitReply(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            KSLog::log(QStringLiteral("PUSH::The push address could not be fetched"));
            return;
        }
        openAppWithUrl(QString::fromUtf8(reply->readAll()));
        KSAnalytics::instance().sendEvent(QStringLiteral("Push"), QStringLiteral("Opened"),
                                          QStringLiteral("On app launch"));
    });
}

// ---- design style ------------------------------------------------------------------------------

void AppDelegate::configureToolBarItems()
{
    registerDesignItem();
}

void AppDelegate::applyDesignStyle(KSDesignStyle style)
{
    const StyleColours colours = coloursForStyle(style);
    const QColor window = ColorPlus::colorWithHEX(colours.window);
    const QColor divider = ColorPlus::colorWithHEX(colours.divider);
    if (m_window) {
        QPalette palette = m_window->palette();
        palette.setColor(QPalette::Window, window);
        m_window->setPalette(palette);
        if (QWidget *central = m_window->centralWidget()) {
            central->setAutoFillBackground(true);
            central->setPalette(palette);
        }
    }
    QPalette separator = m_separatorView->palette();
    separator.setColor(QPalette::Window, divider);
    m_separatorView->setPalette(separator);
    m_separatorView->setVisible(style != KSDesignStyleDark);
    if (m_content)
        m_content->setDividerLineColor(divider);
}

void AppDelegate::updateSplitViewFrame()
{
    m_separatorView->setFixedHeight(1);
}
