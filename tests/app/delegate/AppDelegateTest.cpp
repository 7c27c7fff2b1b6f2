// The application delegate with recording doubles of the maker's services and of the main window's
// content: the launch order, the launch offers, closing, full screen and reopening, files and URLs
// (also from a later start), remote and user notifications, and the addresses they may open.
#include "app/delegate/AppDelegate.h"
#include "app/delegate/LNDesktopEntry.h"
#include "app/delegate/LNWindowContent.h"

#include "editing/folders/LNFileManagerViewModel.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/system/KSLog.h"
#include "model/archive/KSArch.h"
#include "model/archive/KSBaseVersionsContainer.h"
#include "model/document/DMDocument.h"
#include "model/document/DMDocumentInnerObject.h"
#include "model/document/KSDocumentFactory.h"
#include "foundation/system/KSPaths.h"
#include "model/document/DMSettingsForDevice.h"
#include "store/KSDocumentManager.h"
#include "model/threads/KSFileProcessingThread.h"
#include "model/threads/ThreadPlus.h"
#include "platform/KSScheduler.h"
#include "platform/KSUserDefaults.h"
#include "platform/KSWorkspace.h"
#include "services/analytics/KSAnalytics.h"
#include "services/news/KSNewsCenter.h"
#include "services/news/KSUserNotificationCenter.h"
#include "services/rate/KSRate.h"
#include "services/subscription/KSSubscription.h"
#include "services/tracker/KSAppSession.h"
#include "services/tracker/KSUserTracker.h"
#include "sync/KSSyncManager.h"
#include "sync/KSSynchronizedItems.h"
#include "sync/KSSyncServiceFactory.h"
#include "sync/SyncServiceFactory.h"
#include "shell/import/LNExportManager.h"

#include "app/program/ProgramDriver.h"
#include "support/FileThreadMark.h"
#include "support/TestEnvironment.h"
#include "support/Journal.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QStringList *s_journal = nullptr;

void record(const QString &line)
{
    if (s_journal)
        *s_journal << line;
}

class RecordingNews : public KSNewsCenter
{
public:
    explicit RecordingNews(KSUserNotificationCenter *center) : KSNewsCenter(Environment{{}, center}) { setInstance(this); }
    ~RecordingNews() override { setInstance(nullptr); }
    void configure(bool needCheckExceptions) override
    {
        record(u"news configurate %1, first checks skipped %2"_s.arg(needCheckExceptions).arg(numberTimesForStartLoadingNews()));
    }
    void checkNewsUpdates() override { record(u"news check"_s); }
    bool tryOpenNewsCenter(const KSUserNotification &notification) override
    {
        record(u"news offered "_s + notification.identifier);
        return notification.identifier.startsWith(u"NEWS"_s);
    }
};

class RecordingAnalytics : public KSAnalytics
{
public:
    RecordingAnalytics() { setInstance(this); }
    ~RecordingAnalytics() override { setInstance(nullptr); }
    void sendEvent(const QString &category, const QString &action, const QString &label,
                   std::optional<double> value) override
    {
        record(u"event %1 | %2 | %3%4"_s.arg(category, action, label, value ? u" | value"_s : QString()));
    }
};

class RecordingTracker : public KSUserTracker
{
public:
    RecordingTracker() { setInstance(this); }
    ~RecordingTracker() override { setInstance(nullptr); }
    void trackPublicInfo() override { record(u"tracker public info"_s); }
    void trackDeviceToken(const QByteArray &token) override { record(u"tracker token "_s + QString::fromLatin1(token)); }
};

class RecordingSubscription : public KSSubscription
{
public:
    RecordingSubscription() { setInstance(this); }
    ~RecordingSubscription() override { setInstance(nullptr); }
    bool shows = false;
    bool askWithCheckShowAsSheet(bool check, bool sheet) override
    {
        record(u"subscription check %1 sheet %2"_s.arg(check).arg(sheet));
        return shows;
    }
};

class RecordingRate : public KSRate
{
public:
    RecordingRate() { setInstance(this); }
    ~RecordingRate() override { setInstance(nullptr); }
    bool offerToRateAtPoint(quint64 point) override
    {
        record(u"rate offer at %1"_s.arg(point));
        return false;
    }
};

class RecordingNotifications : public KSUserNotificationCenter
{
public:
    void deliverNotification(const KSUserNotification &) override {}
    void activate(const KSUserNotification &notification) { notificationWasActivated(notification); }
};

class RecordingContent : public LNWindowContent
{
public:
    QWidget *view = new QWidget;  // the window takes it
    QWidget *widget() override { return view; }
    void setAppDelegate(AppDelegate *) override { record(u"content: delegate set"_s); }
    void makeControllerToolbarDelegate() override { record(u"content: toolbar delegate is the controller"_s); }
    void validateToolbarItems() override { record(u"content: toolbar validated"_s); }
    void stopEditing() override { record(u"content: stop editing"_s); }
    void setDividerLineColor(const QColor &color) override { record(u"content: divider "_s + color.name()); }
};

class AppDelegateTest : public ::testing::Test
{
protected:
    AppDelegateTest()
        : news(&notifications)
    {
        s_journal = &journal;
        previousOpener = KSWorkspace::setURLOpener([this](const QUrl &url) { opened << url.toString(); });
        LNExportManager::Environment environment;
        environment.handleOpenURL = [](const QUrl &url) {
            record(u"sync side "_s + url.toString());
            return true;
        };
        // A store of its own that has not loaded, whatever other tests in this process loaded.
        environment.store = &store;
        exportManager = std::make_unique<LNExportManager>(environment);
        LNExportManager::setInstance(exportManager.get());
        KSLog::setSink([this](const QString &message) { log.add(message); });
    }
    ~AppDelegateTest() override
    {
        KSLog::setSink(nullptr);
        delegate.reset();
        LNExportManager::setInstance(nullptr);
        KSWorkspace::setURLOpener(previousOpener);
        s_journal = nullptr;
    }

    AppDelegate &makeDelegate(AppDelegate::Environment environment = {})
    {
        environment.notificationCenter = &notifications;
        if (environment.executablePath.isEmpty())
            environment.executablePath = u"/opt/Lintavo Test/bin/lintavo"_s;
        delegate = std::make_unique<AppDelegate>(&window, &content, environment);
        return *delegate;
    }

    QStringList journal;
    QStringList opened;
    Journal log;  // Written from any thread.
    KSWorkspace::URLOpener previousOpener;
    RecordingNotifications notifications;
    RecordingNews news;
    RecordingAnalytics analytics;
    RecordingTracker tracker;
    RecordingSubscription subscription;
    RecordingRate rate;
    RecordingContent content;
    KSDocumentManager store;
    std::unique_ptr<LNExportManager> exportManager;
    LNWindow window;
    std::unique_ptr<AppDelegate> delegate;
};

}  // namespace

TEST_F(AppDelegateTest, LaunchRunsEveryStartUpStepInOrder)
{
    DMSettingsForDevice::setDesignStyle(KSDesignStyleDark);
    AppDelegate &app = makeDelegate();
    journal.clear();

    app.applicationWillFinishLaunching();
    window.show();
    app.applicationDidFinishLaunching();
    // The services wait for the store's first load to be shown.
    EXPECT_FALSE(app.servicesStarted());
    EXPECT_TRUE(journal.filter(u"news"_s).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&app] { return app.servicesStarted(); }));

    // The style reaches the controller each time the delegate registers and when the stored
    // style is set (the style manager may restyle once more later): checked apart from the order.
    const QStringList styled = journal.filter(u"content: divider"_s);
    EXPECT_GE(styled.size(), 3);
    EXPECT_EQ(styled.last(), "content: divider #313b43");
    QStringList steps = journal;
    steps.removeIf([](const QString &line) { return line.startsWith(u"content: divider"_s); });
    const QString country = QLocale::territoryToCode(QLocale().territory());
    EXPECT_EQ(steps, (QStringList{
                         "content: delegate set",
                         "content: toolbar delegate is the controller",
                         "content: toolbar validated",
                         "news configurate 1, first checks skipped 3",
                         "event Session | Start | " + country,
                         "tracker public info",
                         "subscription check 1 sheet 1",
                         "rate offer at 0",
                     }))
        << journal.join('\n').toStdString();

    // Step 1: the user's desktop entry names this executable.
    QFile entry(LNDesktopEntry::userEntryPath(u"org.lintavo.Lintavo"_s));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.contains(u"\nExec=\"/opt/Lintavo Test/bin/lintavo\" %U\n"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\nMimeType=x-scheme-handler/lintavo;text/x-opml+xml;\n"_s));
    // Step 2: a session is counted.
    EXPECT_EQ(KSAppSession::currentSessionNumber(), 1);
    // Step 7: the store has the document factory and the file filter, and loads.
    KSDocumentManager &store = KSDocumentManager::instance();
    EXPECT_EQ(store.documentFactory(), LNFileManagerViewModel::documentFactory());
    ASSERT_TRUE(bool(store.ftValidationBlock()));
    EXPECT_TRUE(store.ftValidationBlock()(u"/docs/0A1B2C3D-0000-4000-8000-00000000000A"_s));
    EXPECT_TRUE(store.ftValidationBlock()(u"/docs/.app.settings"_s));
    EXPECT_FALSE(store.ftValidationBlock()(u"/docs/0A1B2C3D-0000-4000-8000-000000000.lnd"_s));
    // Step 8: the program's services, none of them switched on, and the container identifier.
    KSSyncManager &sync = KSSyncManager::instance();
    EXPECT_NE(dynamic_cast<SyncServiceFactory *>(sync.syncServiceFactory()), nullptr);
    EXPECT_FALSE(sync.isSyncAvailable());
    EXPECT_EQ(sync.cloudFolderContainerIdentifier(), u"Lintavo"_s);
    // Steps 9 and 10: the stored style; the once-flag of the Return shortcut is set.
    EXPECT_EQ(KSDesignStyleManager::instance().designStyle(), KSDesignStyleDark);
    EXPECT_FALSE(app.separatorView()->isVisibleTo(&window)) << "no separator line in the dark style";
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0x354048));
    EXPECT_TRUE(KSUserDefaults::standardUserDefaults().boolForKey(QString::fromLatin1(AppDelegate::kEnterShortcutOnceFlag)));
    // Steps 12, 13 and 15.
    EXPECT_EQ(window.delegate(), &app);
    EXPECT_TRUE(rate.askForNewVersions());
    EXPECT_EQ(rate.daysUntilPrompt(), 1u);
    EXPECT_EQ(rate.remindPeriod(), 9u);
    EXPECT_EQ(rate.pointsCount(), 1u);
    EXPECT_EQ(rate.appName(), u"Lintavo"_s);
    EXPECT_EQ(KSUserDefaults::standardUserDefaults().integerForKey(u"LaunchPromptCounter"_s), 1);

    // Becoming active again checks the news.
    journal.clear();
    app.applicationDidBecomeActive();
    EXPECT_EQ(journal, QStringList{"news check"});
}

TEST_F(AppDelegateTest, TheServicesWaitWhileTheProgramHoldsTheBaseChecks)
{
    // As the program holds them from before the first load until the last document's rows are
    // painted.
    KSArch::holdBaseChecks();
    auto release = qScopeGuard([] { KSArch::releaseBaseChecks(); });
    AppDelegate &app = makeDelegate();
    app.applicationWillFinishLaunching();
    window.show();
    app.applicationDidFinishLaunching();

    // Back from the file-processing thread after the load, and a turn of the event loop later,
    // where the services start when nothing is held.
    auto back = std::make_shared<bool>(false);
    KSFileProcessingThread::instance().performBlock([back] {
        ThreadPlus::performBlockOnMainThread([back] { QTimer::singleShot(0, [back] { *back = true; }); });
    });
    ASSERT_TRUE(QTest::qWaitFor([back] { return *back; }));
    EXPECT_FALSE(app.servicesStarted());
    EXPECT_TRUE(journal.filter(u"news"_s).isEmpty());

    release.dismiss();
    KSArch::releaseBaseChecks();
    EXPECT_TRUE(QTest::qWaitFor([&app] { return app.servicesStarted(); }));
}

TEST_F(AppDelegateTest, TheLaunchOffersSkipEveryTenthLaunch)
{
    const struct
    {
        qint64 counter;
        bool offers;
    } cases[] = {{0, true}, {1, true}, {9, true}, {10, false}, {11, true}, {19, true}, {20, false}, {30, false}};
    for (bool subscriptionShows : {false, true}) {
        subscription.shows = subscriptionShows;
        for (const auto &c : cases) {
            journal.clear();
            KSUserDefaults::standardUserDefaults().setInteger(c.counter, u"LaunchPromptCounter"_s);
            makeLaunchOffers();
            QStringList expected;
            if (c.offers)
                expected << u"subscription check 1 sheet 1"_s;
            if (c.offers && !subscriptionShows)
                expected << u"rate offer at 0"_s;
            EXPECT_EQ(journal, expected) << c.counter;
            EXPECT_EQ(KSUserDefaults::standardUserDefaults().integerForKey(u"LaunchPromptCounter"_s), c.counter + 1);
        }
    }
}

// A closed window once only hid: on a desktop without a dock nothing could bring it back, and the
// process ran on unseen.
TEST_F(AppDelegateTest, ClosingTheWindowQuitsAfterTheLastSaveAndTheAnsweredQuitClosesIt)
{
    KSManualClock clock;
    KSSyncManager manager;  // no services: the quit's cycle fails at once
    auto noServices = std::make_unique<KSSyncServiceFactory>();
    noServices->setServices({});
    manager.setSyncServiceFactory(std::move(noServices));
    AppDelegate::Environment environment;
    environment.syncManager = &manager;
    environment.quit.isStoreSavePending = [] { return false; };
    environment.quit.terminate = [] { record(u"terminate"_s); };
    AppDelegate &app = makeDelegate(environment);
    window.setDelegate(&app);
    window.show();
    journal.clear();

    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible()) << "the window stays while the quit saves";
    EXPECT_TRUE(app.shouldTerminate());
    EXPECT_EQ(journal.value(0), "content: stop editing");
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.quitCoordinator().isAnswered(); }));
    clock.advance(LNQuitCoordinator::kTerminateDelayMilliseconds);
    EXPECT_TRUE(journal.contains("terminate"));
    EXPECT_TRUE(window.close()) << "the answered quit closes the window on its way out";

    // The View menu's command goes in and out of full screen.
    window.show();
    window.toggleFullScreen();
    EXPECT_TRUE(window.mn_isFullScreen());
    window.toggleFullScreen();
    EXPECT_FALSE(window.mn_isFullScreen());
    // The quit coordinator leaves this test's sync manager as it goes.
    window.setDelegate(nullptr);
    delegate.reset();
}

TEST_F(AppDelegateTest, FilesUrlsAndLaterStartsShowTheWindowAndReachTheImport)
{
    AppDelegate &app = makeDelegate();
    window.setDelegate(&app);
    window.hide();

    QTemporaryDir files;
    const auto file = [&files](const QString &name) {
        QFile made(files.filePath(name));
        EXPECT_TRUE(made.open(QIODevice::WriteOnly));
        return made.fileName();
    };
    // The store has not loaded: the import queues the file.
    EXPECT_TRUE(app.processFile(file(u"notes.opml"_s)));
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(exportManager->filesArrayForImport().size(), 1);
    window.showMinimized();
    EXPECT_FALSE(app.processFile(file(u"picture.png"_s))) << "not taken, but the window shows all the same";
    EXPECT_FALSE(window.isMinimized());

    // The files of one start go in the last first, each to the top, so that they end up in the
    // order named.
    window.hide();
    app.handleInstanceRequests({u"file:"_s + file(u"more.lnd"_s), u"url:lintavo://open?x=1"_s, u"show"_s,
                                u"file:"_s + file(u"last.opml"_s)});
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(exportManager->filesArrayForImport().size(), 3);
    EXPECT_TRUE(exportManager->filesArrayForImport().at(1).filePath.endsWith(u"last.opml"_s));
    EXPECT_TRUE(exportManager->filesArrayForImport().at(2).filePath.endsWith(u"more.lnd"_s));
    EXPECT_EQ(journal.filter(u"sync side"_s), QStringList{"sync side lintavo://open?x=1"});

    // A second start raises the minimized window.
    window.showMinimized();
    app.handleInstanceRequests({u"show"_s});
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());

    // A text that is no URL reaches nobody.
    journal.clear();
    app.handleGetURLEvent(u"not a url"_s);
    EXPECT_TRUE(journal.filter(u"sync side"_s).isEmpty());
}

TEST_F(AppDelegateTest, OnlyTrimmedWebAddressesAreOpened)
{
    AppDelegate &app = makeDelegate();
    const struct
    {
        QString text;
        QString opened;  // empty: nothing
        bool warns;
    } cases[] = {
        {u"https://example.com/news?id=4"_s, u"https://example.com/news?id=4"_s, false},
        {u"  \nhttp://example.com/a \t"_s, u"http://example.com/a"_s, false},
        {u"HTTPS://Example.com/"_s, u"https://example.com/"_s, false},
        {QString(), QString(), false},
        {u"   "_s, QString(), false},
        {u"javascript:alert(1)"_s, QString(), true},
        {u"file:///etc/passwd"_s, QString(), true},
        {u"lintavo://open"_s, QString(), true},
        {u"ftp://example.com/x"_s, QString(), true},
        {u"https://"_s, QString(), true},
        {u"https://exa mple.com/"_s, QString(), true},
        {u"example.com"_s, QString(), true},
    };
    for (const auto &c : cases) {
        opened.clear();
        log.clear();
        app.openAppWithUrl(c.text);
        EXPECT_EQ(opened, c.opened.isEmpty() ? QStringList() : QStringList{c.opened}) << c.text.toStdString();
        EXPECT_EQ(!log.lines().filter(u"WARNING::"_s).isEmpty(), c.warns) << c.text.toStdString();
    }
}

TEST_F(AppDelegateTest, ActivatingANotificationOpensTheRemoteUrlUnlessTheNewsTakeIt)
{
    AppDelegate &app = makeDelegate();
    app.registerPushServices({});

    app.applicationDidReceiveRemoteNotification({{u"url"_s, u"https://example.com/offer"_s}});
    EXPECT_EQ(app.remoteURL(), u"https://example.com/offer"_s);
    notifications.activate({u"NEWS-7"_s, u"News"_s, QString()});
    EXPECT_TRUE(opened.isEmpty()) << "the news window took it";

    journal.clear();
    notifications.activate({u"push"_s, u"Offer"_s, QString()});
    EXPECT_EQ(opened, QStringList{"https://example.com/offer"});
    EXPECT_TRUE(app.remoteURL().isNull());
    EXPECT_EQ(journal, (QStringList{"news offered push", "event Push | Opened | On notification"}));

    // A notification without "url" clears the kept one: activating it opens nothing.
    opened.clear();
    app.applicationDidReceiveRemoteNotification({{u"url"_s, u"https://example.com/old"_s}});
    app.applicationDidReceiveRemoteNotification({{u"title"_s, u"no address"_s}});
    notifications.activate({u"push"_s, u"Offer"_s, QString()});
    EXPECT_TRUE(opened.isEmpty());

    app.pushNotificationsRegistered("abc");
    EXPECT_TRUE(journal.contains("tracker token abc"));
}

TEST_F(AppDelegateTest, ThePushAddressIsFetchedOnlyFromAnAcceptedBase)
{
    const struct
    {
        QString base;
        QString url;
    } cases[] = {
        {QString(), QString()},
        {u"https://push.example.com"_s, u"https://push.example.com/push/org_lintavo_Lintavo"_s},
        {u"https://push.example.com/api/"_s, u"https://push.example.com/api/push/org_lintavo_Lintavo"_s},
        {u"http://push.example.com/"_s, QString()},  // not TLS, not this machine
        {u"http://127.0.0.1:8080"_s, u"http://127.0.0.1:8080/push/org_lintavo_Lintavo"_s},
    };
    QGuiApplication::setDesktopFileName(u"org.lintavo.Lintavo"_s);
    for (const auto &c : cases) {
        KSUserDefaults::standardUserDefaults().setObject(c.base, u"pushBaseAddress"_s);
        EXPECT_EQ(AppDelegate::pushURL().toString(), c.url) << c.base.toStdString();
    }
}

TEST_F(AppDelegateTest, TheQuitEndsTheControllersEditingFirst)
{
    AppDelegate &app = makeDelegate();
    app.applicationWillFinishLaunching();
    journal.clear();
    app.applicationShouldTerminate();
    EXPECT_EQ(journal.first(), "content: stop editing");
    EXPECT_TRUE(app.shouldTerminate());
}

// The titles of the document's rows at path, or of its base version.
QStringList rowTitlesOf(KSDocumentManager &store, const QString &path, bool base)
{
    QStringList titles;
    const auto doc = std::dynamic_pointer_cast<DMDocument>(
        store.loadDocumentFile(QUrl::fromLocalFile(path), {}, base));
    if (doc && doc->context()) {
        for (const KSTreeItemPtr &item : doc->context()->allElementsArrayWithRoot(false))
            titles << std::static_pointer_cast<DMDocumentInnerObject>(item)->title();
    }
    return titles;
}

bool storeLoaded(KSDocumentManager &store)
{
    return QTest::qWaitFor([&] { return store.rawData() && !store.isLoading(); }, 10000);
}

// The next run, in a process of its own (as a restart is: the synced-items registry is read once
// per process): the store starts as the program starts it and saves a change at once, before any
// sync pass; it prints the file's rows and its base version's.
int firstSaveOfARunChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    KSDocumentManager store(KSDocumentManager::Timing{std::chrono::hours(1), std::chrono::hours(1)});
    AppDelegate::startStore(store);
    const QString id = qEnvironmentVariable("LINTAVO_TEST_DOCUMENT");
    const auto doc = storeLoaded(store) ? std::dynamic_pointer_cast<DMDocument>(store.docByID(id)) : nullptr;
    if (!doc || !doc->loadContent())
        return 1;
    std::static_pointer_cast<DMDocumentInnerObject>(doc->context()->childAtIndex(0))->setTitle(u"Changed again"_s);
    store.saveModifiedDocs();
    if (!drainFileThread())
        return 1;
    std::printf("file: %s\nbase: %s\n", qPrintable(rowTitlesOf(store, doc->path(), false).join(u'|')),
                qPrintable(rowTitlesOf(store, doc->path(), true).join(u'|')));
    return 0;
}

const bool s_firstSaveChildRegistered = TestEnvironment::registerChild("first-save-of-a-run", &firstSaveOfARunChild);

// A file that a sync service uploaded in the run before a crash has its copy marked as the base of
// its next save. The first save of the next run (a replayed journal's, a second after the start)
// comes before any sync pass: it takes that copy all the same.
TEST(AppDelegateStoreStart, TheFirstSaveOfARunTakesTheBaseUploadedInTheRunBefore)
{
    ASSERT_TRUE(s_firstSaveChildRegistered);
    QString id;
    {
        // The run before: a file (its own base), its next save as uploaded, and a save after that
        // (each keeping the file's base).
        KSDocumentManager store(KSDocumentManager::Timing{std::chrono::hours(1), std::chrono::hours(1)});
        store.setDocumentFactory(LNFileManagerViewModel::documentFactory());
        store.scanDocumentsFolder();
        ASSERT_TRUE(storeLoaded(store));
        auto doc = std::dynamic_pointer_cast<DMDocument>(store.documentFactory()->createDocument());
        auto row = KSTreeItem::create<DMDocumentInnerObject>();
        row->setTitle(u"First"_s);
        doc->context()->addChild(row);
        doc->setModified(true);
        store.rawData()->addChild(doc);
        store.rawData()->setModified(true);
        store.saveModifiedDocs();
        ASSERT_TRUE(drainFileThread());
        row->setTitle(u"Uploaded"_s);
        store.saveModifiedDocs();
        ASSERT_TRUE(drainFileThread());
        id = doc->ID();
        const QString path = doc->path();
        const QString copy = KSBaseVersionsContainer::instance().pathForBaseVersion(path);
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(path, copy));
        KSSynchronizedItems uploaded(KSPaths::libraryPath() + u"/.synchronized"_s);
        uploaded.addItemForService(path, u"UPDATE_BASE_VERSION"_s);
        ASSERT_TRUE(uploaded.save());
        row->setTitle(u"Changed since"_s);
        store.saveModifiedDocs();
        ASSERT_TRUE(drainFileThread());
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LINTAVO_TEST_DOCUMENT"_s, id);
    EXPECT_EQ(ProgramDriver::runChild("first-save-of-a-run", environment), u"file: Changed again\nbase: Uploaded\n"_s);
}
