/*
 * Runs the tracker against a fake HTTP server and checks what arrives there, what stays in the
 * settings and what is logged. A report becomes a request text in "sendqueue"; a processed reply
 * moves it to "urlhistory" and lets the next one go, while a failure leaves it in the queue. Both
 * lists are in the settings, so they pass from one tracker to the next. Sending is asynchronous,
 * so a test has to set the server's answers first and call settle() before it looks at the
 * results.
 */
#include "services/tracker/KSUserTracker.h"

#include "services/DeviceIdentifier.h"
#include "services/KSServiceSettings.h"

#include "foundation/system/BundleAppParameters.h"
#include "foundation/system/KSLog.h"
#include "platform/KSUserDefaults.h"
#include "support/FakeHttpServer.h"

#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using Answer = FakeHttpServer::Answer;

const QString kTrackPath = QStringLiteral("/aws/account/track.php");
const QString kLogoutPath = QStringLiteral("/aws/account/logout.php");
const QString kTrackerToken = QStringLiteral("k3ytok9en");
// Two parts separated by <br>, of which the last decides whether the request counts as done.
const QString kProcessed = QStringLiteral("Saved<br>Processed");

class KSUserTrackerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running without a server.
        ASSERT_TRUE(server.isListening());
        // The settings are shared by the tests: a queue left over would be sent here, and a
        // history left over would suppress reports as already sent.
        for (const char *key : {"sendqueue", "urlhistory", "luRequestDate"})
            defaults().removeObjectForKey(key);
        setSetting(KSServiceSettings::kUserTrackerAddressKey, server.address().toString());
        setSetting(KSServiceSettings::kAccountAccessTokenKey, kTrackerToken);
        // The source of the "bid" parameter that the tests expect.
        BundleAppParameters::setInfoDictionary({{"CFBundleIdentifier", "org.lintavo.Lintavo"}});
        server.setAnswer(kTrackPath, Answer::reply(kProcessed.toUtf8()));
        server.setAnswer(kLogoutPath, Answer::reply(kProcessed.toUtf8()));
        KSLog::setSink([this](const QString &line) { logLines << line; });
    }
    // The sink captures this fixture, so it must be gone before the fixture is.
    void TearDown() override { KSLog::setSink(nullptr); }

    static KSUserDefaults &defaults() { return KSUserDefaults::standardUserDefaults(); }
    static void setSetting(const char *key, const QString &value)
    {
        defaults().setObject(value, QString::fromLatin1(key));
    }
    // A missing key reads as an empty list, so an empty queue and an absent one look the same
    // here.
    static QStringList queue() { return defaults().objectForKey("sendqueue").toStringList(); }
    static QStringList history() { return defaults().objectForKey("urlhistory").toStringList(); }

    // A tracker as a launch of the program makes it, with the test's clock and surroundings.
    std::unique_ptr<KSUserTracker> launch(QTimeZone zone = QTimeZone(3600), QLocale locale = QLocale("de_DE"))
    {
        KSUserTracker::Environment environment;
        // Reads the fixture's clock at each call, so moving now also moves the time of a tracker
        // already launched. The tracker must not outlive the fixture.
        environment.now = [this] { return now; };
        environment.timeZone = zone;
        environment.locale = locale;
        // Copied at launch: a test that needs another time-out has to set it before calling
        // launch().
        environment.transferTimeoutMs = transferTimeoutMs;
        return std::make_unique<KSUserTracker>(environment);
    }

    // The queue and the history as the settings file holds them carry no access token.
    static void expectNoTokenStored(const QStringList &tokens)
    {
        // Writes pending changes out first, since the store opened next reads the file. A failed
        // ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(defaults().synchronize());
        const KSUserDefaults reopened(defaults().filePath());
        const QStringList stored = reopened.objectForKey("sendqueue").toStringList()
            + reopened.objectForKey("urlhistory").toStringList();
        // With nothing stored the loop below would pass without checking anything.
        ASSERT_FALSE(stored.isEmpty());
        for (const QString &request : stored) {
            // Holds for requests to the track path only, so a test that queues a logout cannot use
            // this helper.
            EXPECT_TRUE(request.startsWith("track&")) << request.toStdString();
            // The token parameter is added when a request is sent and is not part of the stored
            // text.
            EXPECT_FALSE(request.contains("st=")) << request.toStdString();
            for (const QString &token : tokens)
                EXPECT_FALSE(request.contains(token)) << request.toStdString();
        }
    }

    // Waits until the tracker has no request on the way; one that succeeds sends the next at once,
    // so this is the end of the whole flush. (Counting requests at the server would not do: the
    // network stack tries a request again on a dropped connection.)
    static bool settle(const KSUserTracker &tracker)
    {
        // False means that a request was still on the way after five seconds.
        return QTest::qWaitFor([&] { return !tracker.performingRequest(); }, 5000);
    }

    FakeHttpServer server;
    // Of the trackers launched from now on (see FakeHttpServer::clientTimeoutMs).
    int transferTimeoutMs = FakeHttpServer::kAnswerTimeoutMs;
    // A fixed start makes the day arithmetic in the tests exact.
    QDateTime now = QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
    QStringList logLines;
};

}  // namespace

TEST_F(KSUserTrackerTest, LaunchesReportThePublicFactsOnceAndTheLastUseOnceADay)
{
    // Each launch makes a tracker and reports; the answer is the list of what reached the server.
    const auto launchAndTrack = [this](QTimeZone zone = QTimeZone(3600)) {
        // The tracker is destroyed on return, so only the settings carry over to the next launch.
        // The server's list keeps growing, which is why the sizes below are running totals.
        auto tracker = launch(zone);
        tracker->trackPublicInfo();
        EXPECT_TRUE(settle(*tracker));
        return server.requests();
    };
    const QStringList lastUsed{"st", "bid", "did"};

    // First launch: the public facts go out; the last-used date stays unset.
    QList<FakeHttpServer::Request> sent = launchAndTrack();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].path, kTrackPath);
    // Compares the order of the parameters as well as their names.
    EXPECT_EQ(sent[0].names(), (QStringList{"st", "cntr", "tzn", "tzt", "bid", "did", "dvc", "osv", "appv"}));
    EXPECT_EQ(sent[0].value("st"), kTrackerToken);
    EXPECT_EQ(sent[0].value("cntr"), "DE");
    EXPECT_EQ(sent[0].value("tzn"), QString::fromUtf8(QTimeZone(3600).id()));
    EXPECT_EQ(sent[0].value("tzt"), "1");
    EXPECT_EQ(sent[0].value("bid"), "org.lintavo.Lintavo");
    EXPECT_EQ(sent[0].value("did"), deviceIdentifier());
    EXPECT_TRUE(queue().isEmpty());
    // The history keeps the text that publicInfoRequestURL() builds. A later launch with the same
    // facts builds the same text and so can tell that it was sent.
    EXPECT_EQ(history(), QStringList{launch()->publicInfoRequestURL()});
    EXPECT_FALSE(defaults().objectForKey("luRequestDate").isValid());

    // Second launch, same facts: the last-used report, and its date.
    now = now.addSecs(3600);
    sent = launchAndTrack();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].names(), lastUsed);
    // The stored date is the tracker's clock, here 10:00 on the first day.
    EXPECT_EQ(defaults().objectForKey("luRequestDate").toDateTime(), now);

    // Within a day of that: nothing.
    now = now.addSecs(86399);
    // 09:59:59 on the next day is one second short of 86400, so the total stays at two.
    EXPECT_EQ(launchAndTrack().size(), 2);

    // A day after it: the same last-used report again, although it was sent before.
    now = now.addSecs(1);
    sent = launchAndTrack();
    // Exactly 86400 seconds after the stored date counts as a full day.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[2].names(), lastUsed);

    // The clock set back before the stored date does not silence the report.
    now = now.addDays(-3);
    // The time since the stored date is negative here, and the report is still due.
    EXPECT_EQ(launchAndTrack().size(), 4);

    // Another time zone is another set of facts: reported at once.
    sent = launchAndTrack(QTimeZone(7200));
    ASSERT_EQ(sent.size(), 5);
    EXPECT_EQ(sent[4].value("tzt"), "2");
    // Five requests leave three entries: the facts for each of the two zones, and the last-used
    // text, which was sent three times but is kept once.
    EXPECT_EQ(history().size(), 3);
}

TEST_F(KSUserTrackerTest, ARequestIsDoneOnlyWhenTheLastPartOfTheReplyIsProcessed)
{
    struct Case
    {
        const char *name;
        Answer answer;
        bool done;
    };
    // The last part has to equal "Processed" exactly, in case and blanks. "Processed<br>" ends in
    // an empty part and fails. The HTTP status does not count, and a body that is not valid UTF-8
    // fails although its last part would match.
    const Case cases[] = {
        {"plain", Answer::reply("Processed"), true},
        {"two parts", Answer::reply("Saved<br>Processed"), true},
        {"an error status still reads the body", Answer::reply("Saved<br>Processed", 500), true},
        {"ends in <br>", Answer::reply("Processed<br>"), false},
        {"other case", Answer::reply("Saved<br>processed"), false},
        {"trailing blank", Answer::reply("Saved<br>Processed "), false},
        {"empty", Answer::reply(""), false},
        {"not UTF-8", Answer::reply("\xff\xfe<br>Processed"), false},
        {"server error", Answer::reply("Internal error", 500), false},
        {"dropped connection", Answer::drop(), false},
        {"silence until the time-out", Answer::silence(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away what the case before left in either list, so the checks below see this
        // request alone.
        defaults().removeObjectForKey("sendqueue");
        defaults().removeObjectForKey("urlhistory");
        server.setAnswer(kTrackPath, c.answer);
        // Has to come before launch(), which copies the time-out into the tracker.
        transferTimeoutMs = FakeHttpServer::clientTimeoutMs(c.answer);
        auto tracker = launch();
        const QString request = tracker->unsubscribeRequestURL();
        tracker->performRequest(request);
        // The server's list runs on through all cases, so each one compares with its own starting
        // count.
        const qsizetype sentBefore = server.requests().size();
        EXPECT_TRUE(tracker->performingRequest());
        ASSERT_TRUE(settle(*tracker));
        // Not exactly one more, because a dropped connection may be tried again by the network
        // stack.
        EXPECT_GT(server.requests().size(), sentBefore);
        // The request ends up in one of the two lists and not in the other.
        EXPECT_EQ(queue(), c.done ? QStringList() : QStringList{request});
        EXPECT_EQ(history(), c.done ? QStringList{request} : QStringList());
    }
}

TEST_F(KSUserTrackerTest, AFailedRequestHoldsTheQueueUntilItSucceeds)
{
    // The answers are used in turn and the last one stays in force: the third request of this test
    // is answered with "Processed" too.
    server.setAnswers(kTrackPath, {Answer::reply("Busy"), Answer::reply("Processed")});
    auto tracker = launch();
    tracker->trackDeviceToken(QByteArray::fromHex("ab01ff"));
    ASSERT_TRUE(settle(*tracker));
    // A failure ends the flush; the tracker does not try again by itself.
    EXPECT_EQ(queue().size(), 1);

    // A new report flushes the queue: the failed one goes first, the new one after it.
    tracker->subscribeUser("Ann", "ann@example.org");
    ASSERT_TRUE(settle(*tracker));
    // The last parameter name tells the reports apart: "tkn" for a device token, "sbsc" for a
    // subscription.
    QStringList sent;
    for (const FakeHttpServer::Request &request : server.requests())
        sent << request.names().last();
    // The token fails, goes out again ahead of the subscription, and the subscription follows once
    // the token is done.
    EXPECT_EQ(sent, (QStringList{"tkn", "tkn", "sbsc"}));
    EXPECT_TRUE(queue().isEmpty());
    EXPECT_EQ(history().size(), 2);
}

TEST_F(KSUserTrackerTest, TheSameDeviceTokenIsReportedOnce)
{
    server.setAnswers(kTrackPath, {Answer::reply("Busy"), Answer::reply("Processed")});
    auto tracker = launch();
    const QByteArray token = QByteArray::fromHex("ab01ff");
    tracker->trackDeviceToken(token);
    ASSERT_TRUE(settle(*tracker));
    // The bytes travel as lower-case hexadecimal digits.
    EXPECT_EQ(server.requests().at(0).value("tkn"), "ab01ff");

    // The same text is already in the queue, so no second entry is made.
    tracker->trackDeviceToken(token);  // still queued after the failure
    EXPECT_EQ(queue().size(), 1);
    tracker->performRequestsFromQueue();
    ASSERT_TRUE(settle(*tracker));
    // The queue is empty by now; it is the history that holds this one back.
    tracker->trackDeviceToken(token);  // sent by now
    tracker->trackDeviceToken({});     // no token, no request
    EXPECT_FALSE(tracker->performingRequest());
    // The failed send and its repetition, and nothing for the three later calls.
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(queue().isEmpty());
}

TEST_F(KSUserTrackerTest, ValuesArriveEncodedAndCannotAddParameters)
{
    auto tracker = launch();
    // Both values hold characters that separate or encode query parameters, so they arrive whole
    // only if they are encoded.
    tracker->subscribeUser("Ann & Bob=1+2 x", "a+b@example.org&sbsc=no");
    // An empty name leaves out the "name" parameter, but the report still goes out.
    tracker->subscribeUser("", "plain@example.org");
    // Without an e-mail address there is no request, and the same goes for the empty account
    // below. Five calls therefore make three requests.
    tracker->subscribeUser("No address", "");
    tracker->trackLogoutFromAccount("acc 7&x=1");
    tracker->trackLogoutFromAccount("");
    ASSERT_TRUE(settle(*tracker));

    const QList<FakeHttpServer::Request> requests = server.requests();
    EXPECT_EQ(requests.at(0).names(), (QStringList{"st", "bid", "did", "name", "email", "sbsc"}));
    EXPECT_EQ(requests.at(0).value("name"), "Ann & Bob=1+2 x");
    EXPECT_EQ(requests.at(0).value("email"), "a+b@example.org&sbsc=no");
    // Still "yes", although the address contains "&sbsc=no".
    EXPECT_EQ(requests.at(0).value("sbsc"), "yes");
    EXPECT_EQ(requests.at(1).names(), (QStringList{"st", "bid", "did", "email", "sbsc"}));
    EXPECT_EQ(requests.at(2).path, kLogoutPath);
    EXPECT_EQ(requests.at(2).names(), (QStringList{"st", "bid", "did", "acc"}));
    EXPECT_EQ(requests.at(2).value("acc"), "acc 7&x=1");
    EXPECT_TRUE(queue().isEmpty());
}

TEST_F(KSUserTrackerTest, TheZoneOffsetIsInWholeHoursTruncatedTowardZero)
{
    // Division by 3600 drops the fraction: -12600 is -3.5 hours and gives "-3", 49500 is 13.75 and
    // gives "13". Half an hour west gives "0" without a sign.
    const std::pair<int, const char *> offsets[] = {
        {-12600, "-3"}, {19800, "5"}, {-1800, "0"}, {0, "0"}, {-18000, "-5"}, {49500, "13"},
    };
    for (const auto &[seconds, hours] : offsets) {
        const QTimeZone zone(seconds);
        const QString request = launch(zone, QLocale::c())->publicInfoRequestURL();
        // The request text is a word, an ampersand and then the parameters, so the query starts
        // after the first ampersand.
        const QUrlQuery query(request.mid(request.indexOf('&') + 1));
        EXPECT_EQ(query.queryItemValue("tzt"), hours) << seconds;
        // The zone id can contain a plus sign, which the default decoding would leave in its
        // encoded form.
        EXPECT_EQ(query.queryItemValue("tzn", QUrl::FullyDecoded), QString::fromUtf8(zone.id()));
        EXPECT_FALSE(query.hasQueryItem("cntr")) << "the C locale names no country";
    }
}

TEST_F(KSUserTrackerTest, TheQueueOutlivesTheTrackerAndKeepsNoSecretInTheSettingsOrTheLog)
{
    server.setAnswer(kTrackPath, Answer::reply("Busy"));
    auto tracker = launch();
    tracker->trackDeviceToken(QByteArray::fromHex("c0ffee42"));
    ASSERT_TRUE(settle(*tracker));
    // This flush starts with the token request, which fails again, so the subscription is queued
    // without being sent.
    tracker->subscribeUser("Secret Name", "secret@example.org");
    ASSERT_TRUE(settle(*tracker));
    // Destroying the tracker must not lose the queue, since both entries are already in the
    // settings.
    tracker.reset();
    ASSERT_EQ(queue().size(), 2);
    expectNoTokenStored({"k3ytok9en"});

    // The next launch sends with the token of its time, in the order queued.
    setSetting(KSServiceSettings::kAccountAccessTokenKey, "n3wt0ken1");
    server.setAnswer(kTrackPath, Answer::reply("Processed"));
    tracker = launch();
    tracker->performRequestsFromQueue();
    ASSERT_TRUE(settle(*tracker));
    // Entries 0 and 1 are the two failed sends of the device token, so the new launch starts at 2.
    EXPECT_EQ(server.requests().at(2).value("tkn"), "c0ffee42");
    EXPECT_EQ(server.requests().at(2).value("st"), "n3wt0ken1");
    EXPECT_EQ(server.requests().at(3).value("email"), "secret@example.org");
    EXPECT_TRUE(queue().isEmpty());

    // The queue is empty now, so this looks at the history, for the old token and the new one.
    expectNoTokenStored({"k3ytok9en", "n3wt0ken1"});

    // An empty log would let the loop pass without a check.
    ASSERT_FALSE(logLines.isEmpty());
    for (const QString &line : std::as_const(logLines)) {
        // Both spellings are needed because the comparison is case-sensitive and the name and the
        // address differ in it.
        for (const char *secret : {"k3ytok9en", "n3wt0ken1", "c0ffee42", "secret", "Secret"})
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
    // Only the personal values are masked; the parameter names and the harmless values stay
    // readable, and "st" is absent.
    EXPECT_TRUE(logLines.contains("UT::Request added to queue: track&bid=org.lintavo.Lintavo&did=" + deviceIdentifier()
                                  + "&name=***&email=***&sbsc=yes"));
}

TEST_F(KSUserTrackerTest, WithoutAddressOrTokenNothingIsQueued)
{
    struct Case
    {
        QString address, token;
    };
    const Case cases[] = {
        {"", kTrackerToken},
        {server.address().toString(), ""},
        {"http://example.org", kTrackerToken},  // the token would travel in the clear
        {"https://", kTrackerToken},
    };
    for (const Case &c : cases) {
        setSetting(KSServiceSettings::kUserTrackerAddressKey, c.address);
        setSetting(KSServiceSettings::kAccountAccessTokenKey, c.token);
        auto tracker = launch();
        // Two kinds of report, so the check does not depend on the public facts alone.
        tracker->trackPublicInfo();
        tracker->unsubscribe();
        EXPECT_FALSE(tracker->performingRequest()) << c.address.toStdString();
        // The reports are dropped, not kept for a time when the settings are complete.
        EXPECT_TRUE(queue().isEmpty()) << c.address.toStdString();
    }
    // The row with the empty token names this server, so a request sent without a token would show
    // up here.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(KSUserTrackerTest, AnUnreadableQueueEntryIsDroppedSoThatTheQueueMovesOn)
{
    auto tracker = launch();
    // Written straight into the settings, because the tracker's own methods would not queue the
    // first two entries.
    defaults().setObject(QStringList{"bogus&x=1", "", tracker->unsubscribeRequestURL()}, "sendqueue");
    tracker->performRequestsFromQueue();
    ASSERT_TRUE(settle(*tracker));
    // The first request to arrive is the third entry, so the two before it were removed without
    // being sent.
    EXPECT_EQ(server.requests().at(0).value("sbsc"), "no");
    EXPECT_TRUE(queue().isEmpty());
}
