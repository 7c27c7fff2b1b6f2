// The promoted-apps list against a loopback server: the program's own package at first, the
// server's version later, a higher version swapped in, and everything else leaving the package
// in use.
#include "../../../fuzz/AdPackageRoundTrip.h"
#include "support/FakeHttpServer.h"
#include "ZipFixture.h"
#include "news/NewsTestSupport.h"

#include "foundation/system/KSPaths.h"
#include "foundation/system/Reachability.h"
#include "platform/KSNotificationCenter.h"
#include "services/ads/KSAdvertisingApp.h"
#include "services/ads/KSAdvertisingAppsList.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class KSAdvertisingAppsListTest : public ::testing::Test
{
protected:
    // Each test starts with an empty caches folder and decides for itself, by calling install(),
    // whether a package is already in use. The user defaults are cleared too, since they outlast a
    // single test.
    void SetUp() override
    {
        QDir(KSPaths::cachesPath()).removeRecursively();
        QDir().mkpath(KSPaths::cachesPath());
        KSUserDefaults::standardUserDefaults().removeObjectForKey("LAST_ADV_UPDATE");
        // Fixes the answer, so that the tests do not depend on the network of the machine they run
        // on.
        Reachability::overrideInternetAvailable(true);
        NewsTest::setSetting(KSServiceSettings::kPromotedAppsAddressKey, server.address().toString());
        NewsTest::setSetting(KSServiceSettings::kStorePageAddressKey, "https://store.example/app/");
        // The observer is registered under this fixture and its function uses it, so TearDown must
        // remove it before the fixture is destroyed.
        KSNotificationCenter::defaultCenter().addObserver(this, kAdvertisingAppsListDidUpdateNotification,
                                                          [this](const KSNotification &) { ++notifications; });
    }
    void TearDown() override
    {
        KSNotificationCenter::defaultCenter().removeObserver(this);
        Reachability::overrideInternetAvailable(std::nullopt);
        KSAdvertisingApp::setScaleFactorProvider(nullptr);
    }

    // Creates the list without starting it. The tests call start() to let it work with the server,
    // or configureFromListFile() to read only the package on disk. Cases that wait for a time-out
    // pass a short one.
    std::shared_ptr<KSAdvertisingAppsList> makeList(int timeoutMs = 30000)
    {
        KSAdvertisingAppsList::Environment environment;
        environment.transferTimeoutMs = timeoutMs;
        // Apps in the file's order, so that tests can name them.
        environment.shuffle = [](QList<std::shared_ptr<KSAdvertisingApp>> &) {};
        return KSAdvertisingAppsList::createWithEnvironment(environment);
    }

    // Puts a package in use, as an earlier run would have left it.
    static void install(quint64 version, const QList<ListedApp> &apps)
    {
        // An ASSERT that fails in here leaves only this helper, and the calling test goes on. The
        // file is closed before the install so that all its bytes are written, and removed
        // afterwards so that cachesEntries() finds nothing but the package.
        const QString zip = KSPaths::cachesPath() + "/fixture.zip";
        QFile file(zip);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(packageZip(version, apps));
        file.close();
        ASSERT_TRUE(KSAdvertisingAppsList::installPackage(zip));
        QFile::remove(zip);
    }

    static QStringList titles(const KSAdvertisingAppsList &list)
    {
        QStringList names;
        for (const auto &app : list.appsArrayToShow())
            names << app->title();
        return names;
    }

    // Hidden entries are listed too, so a leftover temporary file or folder shows up even if its
    // name begins with a dot.
    static QStringList cachesEntries()
    {
        return QDir(KSPaths::cachesPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Runs the event loop while it waits, which the list needs to receive its answers. It returns
    // false after 8 seconds, so callers have to check the result.
    static bool waitIdle(const KSAdvertisingAppsList &list)
    {
        return QTest::qWaitFor([&] { return !list.isBusy(); }, 8000);
    }

    // As a member it exists before SetUp() runs, which needs its address for the settings.
    FakeHttpServer server;
    NewsTest::AnalyticsRecorder analytics;
    int notifications = 0;
};

const QList<ListedApp> kTwoApps{{"Notes", "notes", "11"}, {"Tasks", "tasks", "22"}};

TEST_F(KSAdvertisingAppsListTest, TheFirstCreationUnpacksTheProgramsPackageAndAsksNoServer)
{
    auto list = makeList();
    list->start();
    // The unpacking goes on after start() returns, so at this moment the list has nothing to
    // announce yet.
    EXPECT_EQ(notifications, 0);  // nothing is shown until the package is unpacked
    ASSERT_TRUE(waitIdle(*list));

    EXPECT_EQ(notifications, 1);
    // The program's own package has version 0 and no apps, so any real version on the server
    // counts as higher at the next creation.
    EXPECT_EQ(list->version(), 0u);
    EXPECT_EQ(list->appsCount(), 0);
    EXPECT_TRUE(QFileInfo(KSAdvertisingAppsList::listFilePath()).isFile());
    EXPECT_EQ(cachesEntries(), QStringList{"AdvertisingPackage"});
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(KSAdvertisingAppsListTest, ALaterCreationReadsTheListAtOnceAndAsksTheVersion)
{
    install(3, kTwoApps);
    // The server offers the version already installed. Only a higher one leads to a download, so
    // one request is all that may arrive.
    server.setAnswer("/ads/mac/version", FakeHttpServer::Answer::reply("3"));
    auto list = makeList();
    list->start();
    EXPECT_EQ(titles(*list), (QStringList{"Notes", "Tasks"}));  // before any answer
    EXPECT_EQ(list->version(), 3u);
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(waitIdle(*list));

    // The same version: nothing is downloaded, the date of the check is kept once set.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().path, "/ads/mac/version");
    EXPECT_TRUE(list->lastUpdateDate().isValid());
    // Reading the package in use is no update, so nobody is notified.
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(analytics.events().isEmpty());
}

TEST_F(KSAdvertisingAppsListTest, AHigherVersionIsDownloadedAndSwappedIn)
{
    install(3, kTwoApps);
    server.setAnswer("/ads/mac/version", FakeHttpServer::Answer::reply("4\n"));
    server.setAnswer("/ads/mac/package",
                     FakeHttpServer::Answer::reply(packageZip(4, {{"Maps", "maps", "33"}, {"Notes", "notes", "11"}})));
    KSAdvertisingAppsList::Environment environment;
    // Reversing the order, where the other tests keep it, makes the shuffle visible. The installed
    // Notes and Tasks come out as Tasks and Notes, and the downloaded Maps and Notes as Notes and
    // Maps, so the shuffle runs for both.
    environment.shuffle = [](QList<std::shared_ptr<KSAdvertisingApp>> &apps) { std::reverse(apps.begin(), apps.end()); };
    auto list = KSAdvertisingAppsList::createWithEnvironment(environment);
    list->start();
    EXPECT_EQ(titles(*list), (QStringList{"Tasks", "Notes"}));
    ASSERT_TRUE(server.waitForRequests(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications > 0; }, 8000));
    ASSERT_TRUE(waitIdle(*list));

    EXPECT_EQ(list->version(), 4u);
    EXPECT_EQ(titles(*list), (QStringList{"Notes", "Maps"}));  // the new apps, shuffled anew
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(analytics.events(), QStringList{"banners | updated=to version: 4"});
    EXPECT_EQ(cachesEntries(), QStringList{"AdvertisingPackage"});  // no server.zip, no staging
    // The new package replaces the old one as a whole: the images of an app that is no longer
    // listed are gone and not left among the new ones.
    EXPECT_FALSE(QFileInfo::exists(KSAdvertisingAppsList::pathToImages() + "/tasks"));
}

TEST_F(KSAdvertisingAppsListTest, AfterAnAnnouncedUpdateEveryFailureKeepsThePackageInUse)
{
    // A readable zip with an image but no list of apps, so it can be unpacked and must still be
    // refused.
    const QByteArray incomplete = makeZip({{"AdvertisingPackage/Banners/x/x.png", pngBytes(8)}});
    // A sound package with a higher version. It stands behind the failing version answers, so a
    // wrongly accepted version would lead to a visible swap.
    const QByteArray good = packageZip(9, {{"Maps", "maps", "33"}});
    struct Case
    {
        const char *name;
        FakeHttpServer::Answer version;
        FakeHttpServer::Answer package;
        int requests;
    };
    // The last number is how many requests the case may cause: 1 if it ends with the version
    // answer, 2 if the package is asked for as well. The damaged package lacks its last 30 bytes,
    // and the end of a zip file is where its directory is closed.
    const Case cases[] = {
        // An error page whose number would read as a higher version.
        {"version error status", FakeHttpServer::Answer::reply("503 Service Unavailable", 503),
         FakeHttpServer::Answer::reply(good), 1},
        {"version without number", FakeHttpServer::Answer::reply("soon"), FakeHttpServer::Answer::reply(good), 1},
        {"version time-out", FakeHttpServer::Answer::silence(), FakeHttpServer::Answer::reply(good), 1},
        {"package error status", FakeHttpServer::Answer::reply("9"), FakeHttpServer::Answer::reply("Not found 9", 404), 2},
        {"package time-out", FakeHttpServer::Answer::reply("9"), FakeHttpServer::Answer::silence(), 2},
        {"package no zip", FakeHttpServer::Answer::reply("9"), FakeHttpServer::Answer::reply("<html>9</html>"), 2},
        {"package damaged", FakeHttpServer::Answer::reply("9"), FakeHttpServer::Answer::reply(good.left(good.size() - 30)), 2},
        {"package without list", FakeHttpServer::Answer::reply("9"), FakeHttpServer::Answer::reply(incomplete), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A server for each case starts with no requests, so the counts of one case cannot run
        // into the next.
        FakeHttpServer caseServer;
        NewsTest::setSetting(KSServiceSettings::kPromotedAppsAddressKey, caseServer.address().toString());
        caseServer.setAnswer("/ads/mac/version", c.version);
        caseServer.setAnswer("/ads/mac/package", c.package);
        install(3, kTwoApps);
        notifications = 0;
        // With 400 ms the silent answers run out quickly, well within the 8 seconds that
        // waitIdle() allows.
        auto list = makeList(400);
        list->start();
        ASSERT_TRUE(caseServer.waitForRequests(c.requests));
        ASSERT_TRUE(waitIdle(*list));  // an idle list asks nothing more

        // waitForRequests() returns once enough requests have come. The exact count is taken only
        // when the list is idle, so that one request too many would be noticed.
        EXPECT_EQ(caseServer.requests().size(), c.requests);
        EXPECT_EQ(list->version(), 3u);
        EXPECT_EQ(titles(*list), (QStringList{"Notes", "Tasks"}));
        EXPECT_EQ(notifications, 0);
        EXPECT_EQ(cachesEntries(), QStringList{"AdvertisingPackage"});
        // The next creation still reads the package in use.
        auto next = makeList();
        // Reads from disk without start(), so it shows what the failure left there, and no further
        // request is made.
        next->configureFromListFile();
        EXPECT_EQ(next->version(), 3u);
    }
    EXPECT_TRUE(analytics.events().isEmpty());
}

TEST_F(KSAdvertisingAppsListTest, WithoutInternetOrAddressTheServerIsNotAsked)
{
    install(3, kTwoApps);
    Reachability::overrideInternetAvailable(false);
    // With a package installed, start() has no unpacking to do, and without internet it must not
    // ask for the version either.
    makeList()->start();
    Reachability::overrideInternetAvailable(true);
    NewsTest::setSetting(KSServiceSettings::kPromotedAppsAddressKey, "");
    auto list = makeList();
    list->start();
    EXPECT_FALSE(list->isBusy());  // a list that asks the server is busy until the answer
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(KSAdvertisingAppsListTest, IconsFollowTheScaleFactorAndOnlyPlainIconNamesBecomePaths)
{
    install(1, {{"Notes", "notes", "11"}});
    auto list = makeList();
    list->configureFromListFile();
    const auto app = list->appAtIndex(0);
    ASSERT_TRUE(app);
    KSAdvertisingApp::setScaleFactorProvider([] { return 1.0; });
    EXPECT_EQ(app->image().width(), 8);
    KSAdvertisingApp::setScaleFactorProvider([] { return 2.0; });
    EXPECT_EQ(app->image().width(), 16);
    // There is an image of 8 pixels and one of 16. A factor between 1 and 2 takes the larger one,
    // so the icon is scaled down and not up.
    KSAdvertisingApp::setScaleFactorProvider([] { return 1.5; });
    EXPECT_EQ(app->image().width(), 16);
    EXPECT_EQ(app->iconUrl().toLocalFile(), KSAdvertisingApp::pathToImages() + "/notes/notes.png");

    // The icon name is used twice in the path, as folder and as file name, as in
    // "notes/notes.png". A name with a separator or a leading dot could point out of the images
    // folder, so it gives neither an image nor an address.
    for (const QString name : {"", "..", "../notes", "notes/../notes", "a/b", "a\\b", ".notes", "..."}) {
        SCOPED_TRACE(name.toStdString());
        app->setIconName(name);
        EXPECT_TRUE(app->image().isNull());
        EXPECT_FALSE(app->iconUrl().isValid());
    }
    // A plain name passes the check on names, but there is no such file, and that too must end in
    // an empty image.
    app->setIconName("missing");
    EXPECT_TRUE(app->image().isNull());
}

TEST_F(KSAdvertisingAppsListTest, TheListTakesOnlyAppsAndTheStoreIdentifierFillsOneSegment)
{
    // The fourth field of an entry gives another class than the usual one. Those two entries are
    // left out, so of the four listed only Notes and Maps remain.
    const auto dictionary = KSAdvertisingAppsList::listDictionaryFromData(
        listFile(2, {{"Notes", "notes", "11"}, {"Files", "files", "1", "KSFilesTree"}, {"Doc", "doc", "2", "DMDocument"},
                     {"Maps", "maps", "12/../x?y#z"}}));
    ASSERT_TRUE(dictionary);
    auto list = makeList();
    KSTreeItemDictionaryForm::configureWithDictionary(*list, dictionary);
    EXPECT_EQ(list->totalChildCount(), 2);
    EXPECT_EQ(titles(*list), (QStringList{"Notes", "Maps"}));
    // The identifier "12/../x?y#z" is percent-encoded: "/" becomes %2F, "?" becomes %3F and "#"
    // becomes %23. It can therefore add no further path segment and no query of its own.
    EXPECT_EQ(list->appAtIndex(1)->appStoreUrl().toString(QUrl::FullyEncoded),
              "https://store.example/app/id12%2F..%2Fx%3Fy%23z?mt=12");
    EXPECT_FALSE(KSAdvertisingAppsList::listDictionaryFromData("<plist><array/></plist>"));
    // Spaces in front are skipped and the leading digits are read, so " 12abc" is 12. An answer
    // that does not begin with a number gives 0, which is higher than no version and so never
    // starts a download.
    EXPECT_EQ(KSAdvertisingAppsList::versionFromAnswer(" 12abc"), 12u);
    EXPECT_EQ(KSAdvertisingAppsList::versionFromAnswer("-4"), 0u);
    EXPECT_EQ(KSAdvertisingAppsList::versionFromAnswer("v5"), 0u);
}

TEST_F(KSAdvertisingAppsListTest, TheFuzzCorporaReplayCleanly)
{
    for (const char *target : {"adpackage", "adlist"}) {
        const QDir corpus(QStringLiteral(LINTAVO_TEST_DATA_DIR "/../../fuzz/corpus/") + target);
        const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
        // Without this check a wrong path would give an empty list of files, and the test would
        // pass without replaying anything.
        ASSERT_FALSE(names.isEmpty()) << qPrintable(corpus.path());
        for (const QString &name : names) {
            QFile file(corpus.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(name);
            const QByteArray bytes = file.readAll();
            // The check is chosen by the corpus name, and an empty result means that the file
            // passed. The name is wrapped in a QByteArray because == on two char pointers would
            // compare addresses, not text.
            const std::optional<QString> failure =
                QByteArray(target) == "adpackage" ? adPackageFailure(bytes) : adListFailure(bytes);
            EXPECT_FALSE(failure) << qPrintable(name) << ": " << qPrintable(failure.value_or(QString()));
        }
    }
}

}  // namespace
