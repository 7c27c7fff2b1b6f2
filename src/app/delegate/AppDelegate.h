// The program's application delegate: runs the start-up of every subsystem in a fixed order,
// keeps the one main window, takes the files, URLs and requests that reach the program, opens
// remote notifications' addresses, gives the window its design style and leaves the quit to
// LNQuitCoordinator. Closing the main window quits (with the quit's last save): a Linux desktop
// has no dock icon that would bring a hidden window back. It lives as long as the process; main
// thread only.
#pragma once

#include "LNQuitCoordinator.h"
#include "LNWindow.h"
#include "RemoteURLHolder.h"

#include "foundation/design/KSDesignStyleSupportedProtocol.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <memory>

class KSDocumentFactory;
class KSDocumentManager;
class KSSyncManager;
class KSUserNotificationCenter;
class LNRecoveryBar;
class LNSaveFailureBar;
class LNWindowContent;
class QFrame;
class QNetworkAccessManager;
struct KSUserNotification;

class AppDelegate : public QObject,
                    public KSDesignStyleSupportedProtocol,
                    public RemoteURLHolder,
                    public LNWindowDelegate
{
    Q_OBJECT
public:
    struct Environment
    {
        KSDocumentManager *store = nullptr;                        // the program's when null
        KSSyncManager *syncManager = nullptr;                      // the program's when null
        KSUserNotificationCenter *notificationCenter = nullptr;    // the desktop's when null
        QString executablePath;                                    // the running one when empty
        LNQuitCoordinator::Environment quit;                       // its store and sync manager follow these
    };

    // What the launch notification tells: whether activating a user notification started the
    // program (never on this desktop: its notifications do not start programs).
    struct LaunchOptions
    {
        bool launchedFromUserNotification = false;
    };

    static constexpr char kEnterShortcutOnceFlag[] = "automaticUpdateEnterShortCutAtFirstStart";

    // The window shows `content` under a 1-pixel separator line; both may be null (no content).
    AppDelegate(LNWindow *window, LNWindowContent *content);
    AppDelegate(LNWindow *window, LNWindowContent *content, Environment environment, QObject *parent = nullptr);
    ~AppDelegate() override;

    LNWindow *window() const { return m_window; }
    LNWindowContent *splitView() const { return m_content; }
    QFrame *separatorView() const { return m_separatorView; }
    LNSaveFailureBar *saveFailureBar() const { return m_saveFailureBar; }
    LNRecoveryBar *recoveryBar() const { return m_recoveryBar; }
    LNQuitCoordinator &quitCoordinator() { return *m_quitCoordinator; }
    bool shouldTerminate() const { return m_quitCoordinator->shouldTerminate(); }

    // ---- launch --------------------------------------------------------------------------------
    // The store's first scan (with the last document) and the window's own set-up. The services
    // the first window does not need (news, the session count and analytics, the desktop entry,
    // the rating prompt, notifications, the launch offers, the import of other versions' files)
    // start once the store's first load has been shown, and not before the checks of base versions
    // are released where they are held (KSArch::holdBaseChecks): servicesStarted() tells.
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching() { applicationDidFinishLaunching(LaunchOptions()); }
    void applicationDidFinishLaunching(const LaunchOptions &options);
    bool servicesStarted() const { return m_servicesStarted; }
    void applicationDidBecomeActive();

    // ---- reopening, files, URLs and the requests of later starts --------------------------------
    // Shows the window when it is hidden or minimized, and raises it; always true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    bool applicationOpenFile(const QString &path) { return processFile(path); }
    // Shows the window, then hands the file to the import: true when it was taken.
    bool processFile(const QString &path);
    // A URL opened with the program's scheme: to the import's transfer, else the sync services.
    void handleGetURLEvent(const QString &text);
    // The requests of a later start (LNSingleInstance): files, URLs and "show".
    void handleInstanceRequests(const QStringList &requests);

    // ---- window --------------------------------------------------------------------------------
    // Asks for the quit and keeps the window until the quit is answered, which closes it.
    bool windowShouldClose(LNWindow *window) override;
    void windowDidResize(LNWindow *window) override;
    void showMainWindow();

    void editorNeedsToolBarUpdate();

    // ---- quit ----------------------------------------------------------------------------------
    void applicationShouldTerminate() { m_quitCoordinator->requestQuit(); }

    // ---- remote and user notifications ---------------------------------------------------------
    // There is no remote-notification service on this desktop: registering asks for none, and
    // only a launch from a notification fetches the push address (when its base is set).
    void registerPushServices(const LaunchOptions &options);
    void pushNotificationsRegistered(const QByteArray &token);
    void applicationDidReceiveRemoteNotification(const QVariantMap &userInfo);
    bool shouldPresentNotification() const { return true; }
    void notificationActivated(const KSUserNotification &notification);
    // Opens a web address (http or https only) from a push server or a notification; anything
    // else is logged and opens nothing.
    void openAppWithUrl(const QString &text);
    QString remoteURL() const override { return m_remoteURL; }
    void setRemoteURL(const QString &url) override { m_remoteURL = url; }
    // The push fetch's address: "<push base>/push/<bundle identifier with '_' for '.'>"; invalid
    // when the base is not set or is not an accepted service address.
    static QUrl pushURL();

    // ---- design style --------------------------------------------------------------------------
    void applyDesignStyle(KSDesignStyle style) override;
    void configureToolBarItems();
    void updateSplitViewFrame();

    // ---- start-up steps ------------------------------------------------------------------------
    void setupAnalytics();
    // Starts the store's first scan (with the last document), unless startStore() started it.
    void setupDocumentManager();
    // The store's first scan, with the last document, on the file-processing thread: the program
    // starts it before it makes its window.
    static void startStore(KSDocumentManager &store);
    std::shared_ptr<KSDocumentFactory> docFactory();

private:
    KSDocumentManager &store() const;
    KSSyncManager &syncManager() const;
    void fetchPushURL();
    void startServices(const LaunchOptions &options);

    Environment m_environment;
    QPointer<LNWindow> m_window;                     // Not owned.
    LNWindowContent *m_content;                      // Not owned.
    QFrame *m_separatorView = nullptr;               // Owned by the window's central widget.
    LNSaveFailureBar *m_saveFailureBar = nullptr;    // Owned by the window's central widget.
    LNRecoveryBar *m_recoveryBar = nullptr;          // Owned by the window's central widget.
    std::unique_ptr<LNQuitCoordinator> m_quitCoordinator;
    std::shared_ptr<KSDocumentFactory> m_docFactory;
    QNetworkAccessManager *m_network = nullptr;      // Owned (child), made on first use.
    KSUserNotificationCenter *m_notificationCenter = nullptr;  // Not owned; set when registered.
    QString m_remoteURL;
    bool m_servicesStarted = false;
};
