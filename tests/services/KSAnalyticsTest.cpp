/*
 * Drives the analytics singletons through a recording client and compares its journal with the
 * lines each call should leave. SetUp installs a factory whose clients all write to the fixture's
 * journal, so the making of a client, its events and its submits form one ordered list. The
 * singletons and the settings outlive each test, so SetUp makes a new client and clears the
 * journal, and TearDown takes the client and the factory away again.
 */
#include "services/analytics/KSAWSAnalytics.h"
#include "services/analytics/KSAnalytics.h"
#include "services/KSServiceSettings.h"

#include "foundation/core/ObjectPlus.h"
#include "platform/KSUserDefaults.h"

#include <gtest/gtest.h>

namespace {

// Writes each client made and each call of its event client as one line of text.
class RecordingAnalytics : public KSMobileAnalytics, public KSMobileAnalyticsEventClient
{
public:
    // The journal is borrowed from the fixture and has to outlive the recorder.
    explicit RecordingAnalytics(QStringList *journal) : m_journal(journal) {}

    KSMobileAnalyticsEventClient *eventClient() override { return this; }
    void recordEvent(const KSMobileAnalyticsEvent &event) override
    {
        // The type comes first, then the attributes, then the metrics with a leading #, so a
        // metric cannot pass for an attribute: a metric x of 2 is written as "#x=2".
        QStringList parts{event.eventType};
        for (auto [key, value] : event.attributes.asKeyValueRange())
            parts << key + "=" + value;
        for (auto [key, value] : event.metrics.asKeyValueRange())
            parts << "#" + key + "=" + QString::number(value);
        *m_journal << parts.join(" | ");
    }
    void submitEvents() override { *m_journal << "submit"; }

private:
    QStringList *m_journal;
};

class KSAnalyticsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must be in place before setTrackingID() below, which makes its client through this
        // factory.
        KSAWSAnalytics::setClientFactory([this](const QString &application, const QString &pool) {
            journal << "client " + application + " " + pool;
            return std::make_unique<RecordingAnalytics>(&journal);
        });
        KSUserDefaults::standardUserDefaults().setObject(
            "eu-west-1:0f6e3c1a-8a4b-4c55-9a37-1d2e3f405162",
            QString::fromLatin1(KSServiceSettings::kAnalyticsIdentityPoolIdentifierKey));
        KSAnalytics::instance().setTrackingID("0123456789abcdef0123456789abcdef");
        // Drops the "client" line that setTrackingID() has just written, so a test sees only what
        // it causes itself.
        journal.clear();
    }
    void TearDown() override
    {
        // The singleton would otherwise keep a recorder pointing to the journal of a fixture that
        // is gone.
        KSAWSAnalytics::instance().setAnalytics(nullptr);
        // The factory captures this fixture, so it must not stay behind either.
        KSAWSAnalytics::setClientFactory(nullptr);
    }

    QStringList journal;
};

struct EventCase
{
    QString category, action, label;
    std::optional<double> value;
    // The whole journal after the call, "submit" included; an empty list means that nothing was
    // recorded and nothing submitted.
    QStringList expected;
};

}  // namespace

TEST_F(KSAnalyticsTest, EachEventBecomesOneSubmittedEventOfTheMapping)
{
    const EventCase cases[] = {
        // The examples of the event vocabulary.
        {"Sync", "Evernote linked", {}, {}, {"Sync | Action=Evernote linked", "submit"}},
        {"NewsCenter", "Subscribe", "", {}, {"NewsCenter | Action=Subscribe", "submit"}},
        {"About", "Clicked", "Rate", {}, {"About | Clicked=Rate", "submit"}},
        {"Upgrade", "Imported docs", "Docs count", 3, {"Upgrade | Imported docs=Docs count | #Docs count=3", "submit"}},
        // No action: no attribute; the metric still needs a label and a value.
        {"C", "", "x", {}, {"C", "submit"}},
        {"C", "", "x", 2, {"C | #x=2", "submit"}},
        // No label: "Action" carries the action and there is no metric.
        {"C", "a", "", 5, {"C | Action=a", "submit"}},
        {"C", {}, {}, {}, {"C", "submit"}},
        // No category: nothing at all.
        {"", "a", "b", 1, {}},
        {{}, "a", "b", {}, {}},
    };
    for (const EventCase &c : cases) {
        journal.clear();
        KSAnalytics::instance().sendEvent(c.category, c.action, c.label, c.value);
        EXPECT_EQ(journal, c.expected) << c.category.toStdString() << " / " << c.action.toStdString();
    }
}

TEST_F(KSAnalyticsTest, AScreenEventIsWindowShown)
{
    KSAnalytics::instance().sendScreenEventWithValue("About");
    EXPECT_EQ(journal, (QStringList{"Window | Shown=About", "submit"}));
}

TEST_F(KSAnalyticsTest, TheTrackingIDMakesAClientFromTheApplicationAndThePoolSetting)
{
    // Differs from the ID set in SetUp, so the journal line can only come from this call.
    KSAnalytics::instance().setTrackingID("fedcba9876543210fedcba9876543210");
    EXPECT_EQ(journal,
              QStringList{"client fedcba9876543210fedcba9876543210 eu-west-1:0f6e3c1a-8a4b-4c55-9a37-1d2e3f405162"});
}

TEST_F(KSAnalyticsTest, EventsBeforeConfigurationAndInDebugModeGoNowhere)
{
    // With no client there is no event client either, and sendEvent() has to cope with that.
    KSAWSAnalytics::instance().setAnalytics(nullptr);
    EXPECT_EQ(KSAWSAnalytics::eventClient(), nullptr);
    KSAnalytics::instance().sendEvent("Session", "Start", "DE");
    EXPECT_TRUE(journal.isEmpty());

    // Puts a recording client back; its "client" line is the one entry counted at the end.
    KSAnalytics::instance().setTrackingID("0123456789abcdef0123456789abcdef");
    KSAnalytics::instance().setDebugMode(true);
    KSAnalytics::instance().sendEvent("Session", "Start", "DE");
    KSAnalytics::instance().sendScreenEventWithValue("About");
    // Debug mode is state of the singleton and would silence the tests that run later.
    KSAnalytics::instance().setDebugMode(false);
    EXPECT_EQ(journal.size(), 1) << journal.join("\n").toStdString();  // the client line only
}

TEST_F(KSAnalyticsTest, TheProgramsClientAcceptsEventsAndKeepsNothing)
{
    // The recorder from SetUp stays in use until setTrackingID() replaces it, now with the client
    // made when no factory is set.
    KSAWSAnalytics::setClientFactory(nullptr);
    KSAnalytics::instance().setTrackingID("0123456789abcdef0123456789abcdef");
    ASSERT_NE(KSAWSAnalytics::eventClient(), nullptr);
    KSAnalytics::instance().sendEvent("Session", "Start", "DE");
    EXPECT_TRUE(journal.isEmpty());
}

TEST_F(KSAnalyticsTest, OnceEventsGoOutOnceEverAndOncePerSession)
{
    KSAnalytics &analytics = KSAnalytics::instance();
    // Needs settings that do not hold this key yet, as a stored flag would silence the first call
    // too.
    analytics.sendEventOnce("analyticsOnceTest", "Once", "Sent", "");
    analytics.sendEventOnce("analyticsOnceTest", "Once", "Sent", "");
    EXPECT_EQ(journal, (QStringList{"Once | Action=Sent", "submit"}));
    // The flag is in the settings file, so a later launch finds it.
    KSUserDefaults::standardUserDefaults().synchronize();
    // A second store opened on the same path shows what is in the file, not just what the first
    // one holds in memory.
    EXPECT_TRUE(KSUserDefaults(KSUserDefaults::standardUserDefaults().filePath()).boolForKey("analyticsOnceTest"));

    journal.clear();
    ObjectPlus::incrementSessionNumber();
    analytics.sendEventOncePerSession("analyticsSessionTest", "Each", "Launch", "");
    analytics.sendEventOncePerSession("analyticsSessionTest", "Each", "Launch", "");
    analytics.sendEventOnce("analyticsOnceTest", "Once", "Sent", "");
    // A new session number lets the per-session event out again, while the flag of the once event
    // still holds: two sends of "Each", none of "Once".
    ObjectPlus::incrementSessionNumber();  // the next launch
    analytics.sendEventOncePerSession("analyticsSessionTest", "Each", "Launch", "");
    analytics.sendEventOnce("analyticsOnceTest", "Once", "Sent", "");
    EXPECT_EQ(journal, (QStringList{"Each | Action=Launch", "submit", "Each | Action=Launch", "submit"}));
}
