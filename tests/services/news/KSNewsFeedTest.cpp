// The feed against the loopback server: what goes out, what comes back, and what a failed answer
// leaves alone.
#include "NewsCenterFixture.h"

#include "foundation/system/KSDataLimits.h"
#include "foundation/system/KSLog.h"
#include "services/news/KSNewsCenterNetworkManager.h"

#include <QFile>

using namespace NewsTest;
using Answer = FakeHttpServer::Answer;

namespace {

// Collects the log during each test and checks at the end that it gives away neither the token nor
// the feed's address, whatever the test itself was about.
class KSNewsFeedTest : public NewsCenterFixture
{
protected:
    void SetUp() override
    {
        NewsCenterFixture::SetUp();
        // The sink captures this test object, so TearDown has to remove it before the object is
        // destroyed.
        KSLog::setSink([this](const QString &line) { logLines << line; });
    }
    void TearDown() override
    {
        KSLog::setSink(nullptr);
        for (const QString &line : std::as_const(logLines)) {
            EXPECT_FALSE(line.contains(kToken)) << line.toStdString();
            EXPECT_FALSE(line.contains("news.php")) << line.toStdString();
            // The port stands for the server's address here: a logged URL would contain it even if
            // the path were left out.
            EXPECT_FALSE(line.contains(QString::number(server.port()))) << line.toStdString();
        }
    }

    static QByteArray storedFile()
    {
        QFile file(KSNewsCenterStorage::pathToData());
        // A file that cannot be opened gives the same empty result as an empty one, so callers
        // check for content before they compare.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList logLines;
};

TEST_F(KSNewsFeedTest, AReplyIsMergedAndStoredAndTheNextRequestCarriesItsServerTime)
{
    answer(QVariantMap{{"ts", QVariantMap{{"NOW()", "2024-05-10 12:00:00"}}},
                       {"newsIDs", QVariantList{"A"}},
                       {"news", QVariantList{item("A", 9)}}});
    // The answer is set first because launching already sends the request. The reply arrives
    // through the event loop, hence the wait, and its save is waited for separately.
    auto centre = launch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return centre->numberOfNews() == 1; }, 5000));
    centre->storage().waitForSaves();
    std::optional<QVariantMap> stored;
    centre->storage().loadDataWithCompletion([&](const std::optional<QVariantMap> &data) { stored = data; });
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value("ts").toMap().value("NOW()"), "2024-05-10 12:00:00");
    EXPECT_EQ(stored->value("news").toList().value(0).toMap().value("newsId"), "A");

    ASSERT_TRUE(fetch(*centre));
    const FakeHttpServer::Request second = server.requests().last();
    // The first reply's server time is sent back as "ts", next to the token. A request made before
    // any reply has no such parameter.
    EXPECT_EQ(second.names(), (QStringList{"st", "ts"}));
    EXPECT_EQ(second.value("ts"), "2024-05-10 12:00:00");
    // The blank is escaped; the date's own characters are not.
    EXPECT_TRUE(KSNewsCenterNetworkManager::requestURLWithLastDate("2024-05-10 12:00:00")
                    .toEncoded()
                    .endsWith("?st=" + kToken.toLatin1() + "&ts=2024-05-10%2012:00:00"));
}

TEST_F(KSNewsFeedTest, AHostileServerTimeAddsNoParameter)
{
    // Each of these characters could change a query if left as it is: & would start a parameter, #
    // would end the query, and + may be read as a blank. The value must come back unchanged as one
    // parameter.
    const QString hostile = "1&evil=2#frag?x=y+z \"%";
    answer(QVariantMap{{"ts", QVariantMap{{"NOW()", hostile}}}});
    auto centre = launch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return centre->data()->lastDate() == hostile; }, 5000));
    ASSERT_TRUE(fetch(*centre));
    const FakeHttpServer::Request second = server.requests().last();
    EXPECT_EQ(second.names(), (QStringList{"st", "ts"}));
    EXPECT_EQ(second.value("ts"), hostile);
}

TEST_F(KSNewsFeedTest, FailedAnswersChangeNothingStored)
{
    // Merging this reply would drop the stored item, as it lists no IDs. Sent with 404 and 500, it
    // shows that the status is respected even when the body is valid JSON.
    const QByteArray emptyingReply = json(QVariantMap{{"newsIDs", QVariantList{}}});
    const struct
    {
        const char *name;
        Answer answer;
    } cases[] = {
        {"404 with JSON", Answer::reply(emptyingReply, 404)},
        {"500 with JSON", Answer::reply(emptyingReply, 500)},
        {"time-out", Answer::silence()},
        {"dropped connection", Answer::drop()},
        {"no JSON", Answer::reply("<html>busy</html>")},
        {"an array", Answer::reply("[{\"newsIDs\": []}]")},
        // More than the stored news may hold is cut off while it arrives.
        {"larger than the cap", Answer::reply(QByteArray(KSDataLimits::kMaximumServiceDataSize + 1, ' '))},
    };
    // A stored list of one item, as an earlier launch left it.
    answer(QVariantMap{{"newsIDs", QVariantList{"A"}}, {"news", QVariantList{item("A", 9)}}});
    {
        auto centre = launch();
        ASSERT_TRUE(QTest::qWaitFor([&] { return centre->numberOfNews() == 1; }, 5000));
        centre->storage().waitForSaves();
    }
    const QByteArray before = storedFile();
    // Without this check, two unreadable files would compare as equal in the loop and prove
    // nothing.
    ASSERT_FALSE(before.isEmpty());

    for (const auto &c : cases) {
        server.setAnswer(kFeedPath, c.answer);
        // Every case launches a new centre over the same stored list, and the two hours let its
        // check go out.
        now = now.addSecs(7200);
        // The server keeps counting across the cases, so each one waits for one request more than
        // before.
        const qsizetype requests = server.requests().size();
        logLines.clear();
        observer.journal.clear();
        auto centre = launch();
        ASSERT_TRUE(server.waitForRequests(requests + 1)) << c.name;
        // A failure leaves the list as it was, so the log line is the sign that the answer has
        // been dealt with. The log is cleared per case so that an earlier line cannot end the
        // wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !logLines.filter("NEWS::").isEmpty(); }, 5000)) << c.name;
        centre->storage().waitForSaves();
        EXPECT_EQ(centre->numberOfNews(), 1) << c.name;
        EXPECT_FALSE(observer.journal.contains("load")) << c.name;
        EXPECT_EQ(storedFile(), before) << c.name;
    }
}

TEST_F(KSNewsFeedTest, WithoutAddressOrTokenNoRequestGoesOutAndTheCheckFails)
{
    const struct
    {
        const char *name;
        QString address;
        QString token;
    } cases[] = {
        {"no token", server.address().toString(), ""},
        {"no address", "", kToken},
        {"plain HTTP elsewhere", "http://news.example", kToken},
    };
    for (const auto &c : cases) {
        setSetting(KSServiceSettings::kNewsFeedAddressKey, c.address);
        setSetting(KSServiceSettings::kNewsAccessTokenKey, c.token);
        // An invalid URL is how the missing or refused setting shows. Plain HTTP is refused for
        // the foreign host, while the loopback server's own address is accepted in the other
        // tests.
        EXPECT_FALSE(KSNewsCenterNetworkManager::requestURLWithLastDate({}).isValid()) << c.name;
        now = now.addSecs(7200);
        auto centre = launch();
        // The window's forced check ends at once, so its spinner stops.
        observer.journal.clear();
        // Launching may already have noted a check, so the clock moves on again; otherwise the
        // spacing could hold back the window's check and the journal would stay empty.
        now = now.addSecs(7200);
        centre->setIsNewsCenterVisible(true);
        // Both entries are there without running the event loop, so the check fails within the
        // call.
        EXPECT_EQ(observer.journal, (QStringList{"begin", "end"})) << c.name;
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(KSNewsFeedTest, OnlyAJSONObjectIsAReply)
{
    KSError error;
    EXPECT_TRUE(KSNewsCenterNetworkManager::replyFromData("{\"news\": []}", &error));
    // An array and a string are not objects, "{" is cut off, and the last body is empty. All four
    // end in the same error code.
    for (const QByteArray &body : {QByteArray("[]"), QByteArray("\"x\""), QByteArray("{"), QByteArray()}) {
        // Resetting the error keeps the previous body's code from satisfying the check for this
        // one.
        error = {};
        EXPECT_FALSE(KSNewsCenterNetworkManager::replyFromData(body, &error)) << body.constData();
        EXPECT_EQ(error.code, KSNewsCenterNetworkManager::NoJSONObject);
    }
}

}  // namespace
