// A news centre as a launch of the program makes it, with the test's clock, recorded
// notifications and analytics, and its feed on the loopback server.
#pragma once

#include "NewsTestSupport.h"

#include "foundation/system/BundleAppParameters.h"
#include "services/news/KSNewsCenter.h"
#include "services/news/KSNewsCenterStorage.h"
#include "services/news/KSNewsCenterData.h"
#include "support/FakeHttpServer.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace NewsTest {

inline const QString kFeedPath = QStringLiteral("/news/news.php");
inline const QString kToken = QStringLiteral("n3wst0ken");

// Writes each message of the centre to its observers as one line.
class RecordingObserver : public KSNewsCenterDelegate
{
public:
    void newsCenterDidBeginLoading(KSNewsCenter *) override { journal << "begin"; }
    void newsCenterDidEndLoading(KSNewsCenter *) override { journal << "end"; }
    void newsCenterDidLoadData(KSNewsCenter *) override { journal << "load"; }
    void newsBadgeStateChanged(KSNewsCenter *, bool show) override
    {
        journal << (show ? "badge on" : "badge off");
    }
    void willOpenNewsWindowFrom(const QString &source) override { journal << "open " + source; }

    QStringList journal;
};

class NewsCenterFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        // A fresh installation, also when the tests share one process.
        for (const char *key : {"IGNORE_LOADING_DATA_KEY", "LAST_UPDATE_KEY", "_needShowBadge", "NEED_SHOW_BADGE_KEY"})
            KSUserDefaults::standardUserDefaults().removeObjectForKey(key);
        for (const char *key : {"IGNORE_BADGE_DATE_KEY", "lastLoadedDate"})
            KSNewsCenterData::userDefaults().removeObjectForKey(key);
        QFile::remove(KSNewsCenterStorage::pathToData());
        BundleAppParameters::setInfoDictionary({{"CFBundleIdentifier", "org.lintavo.Lintavo"}});
        setSetting(KSServiceSettings::kNewsFeedAddressKey, server.address().toString());
        setSetting(KSServiceSettings::kNewsAccessTokenKey, kToken);
        setSetting(KSServiceSettings::kNewsFeedTimeoutKey, "1");
        answer(QVariantMap{{"newsIDs", QVariantList{}}});
    }

    // The centre of a launch, configured as the program does, unless asked not to.
    std::unique_ptr<KSNewsCenter> launch(qint64 skippedChecks = 0, bool configure = true)
    {
        KSNewsCenter::Environment environment;
        environment.now = [this] { return now; };
        environment.notificationCenter = &notifications;
        auto centre = std::make_unique<KSNewsCenter>(environment);
        centre->addDelegate(&observer);
        centre->setNumberTimesForStartLoadingNews(skippedChecks);
        if (configure)
            centre->configure(true);
        return centre;
    }

    void answer(const QVariantMap &reply) { server.setAnswer(kFeedPath, FakeHttpServer::Answer::reply(json(reply))); }

    // Two hours on, a forced check, and its end.
    bool fetch(KSNewsCenter &centre)
    {
        now = now.addSecs(7200);
        const qsizetype before = server.requests().size();
        observer.journal.clear();
        centre.checkNewsUpdatesForce(true);
        return server.waitForRequests(before + 1)
            && QTest::qWaitFor([this] { return observer.journal.contains("load"); }, 5000);
    }

    QDateTime now = at(12);
    FakeHttpServer server;
    RecordingNotifications notifications;
    RecordingObserver observer;
    AnalyticsRecorder analytics;
};

}  // namespace NewsTest
