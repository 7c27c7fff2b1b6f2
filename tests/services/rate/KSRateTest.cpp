// The rating prompt's day rules over an injected clock, its buttons and close button, the stored
// keys and the events.
#include "support/ReadableScreenshot.h"
#include "news/NewsTestSupport.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/system/BundleAppParameters.h"
#include "foundation/system/Reachability.h"
#include "services/KSModalPresenter.h"
#include "services/rate/KSRate.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// How the fixture's runner ends a prompt: with one of its two buttons, or by closing the window.
enum class Answer { Remind, Rate, Close };

// Gives the prompt a clock, a random source, a network state, a link opener and a modal runner
// under the test's control, so days pass at once and no dialog waits for a user. A test sets the
// answer before it makes an offer.
class KSRateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With these keys gone, the next KSRate made counts as a first start.
        for (const char *key : {"FSD", "WA", "WR", "AppVer", "rate points", "rate point"})
            KSUserDefaults::standardUserDefaults().removeObjectForKey(key);
        BundleAppParameters::setInfoDictionary({{"CFBundleName", "Lintavo"}, {"CFBundleShortVersionString", "1.0"}});
        NewsTest::setSetting(KSServiceSettings::kStorePageAddressKey, "https://store.example/app/");
        Reachability::overrideInternetAvailable(true);
        setURLOpener([this](const QUrl &url) { opened << url.toString(); });
        // Runs inside offerToRateAtPoint(), so the prompt is already answered when the offer
        // returns. The cast relies on the rating window being the only dialog presented in these
        // tests.
        KSModalPresenter::setRunner([this](QDialog &dialog) {
            auto &window = static_cast<KSRateWindow &>(dialog);
            ++shown;
            window.show();
            if (answer == Answer::Rate)
                QTest::mouseClick(window.rateButton(), Qt::LeftButton);
            else if (answer == Answer::Remind)
                QTest::mouseClick(window.remindButton(), Qt::LeftButton);
            else
                window.close();
            // Whichever way the prompt was answered, the window must have closed itself.
            EXPECT_FALSE(window.isVisible());
        });
    }
    void TearDown() override
    {
        // The runner and the opener capture the fixture, so both are removed before it is
        // destroyed.
        KSModalPresenter::setRunner(nullptr);
        setURLOpener(nullptr);
        Reachability::overrideInternetAvailable(std::nullopt);
    }

    // The lambdas read the fixture's members when called, so later() also moves the clock of a
    // KSRate that already exists.
    std::unique_ptr<KSRate> makeRate()
    {
        KSRate::Environment environment;
        environment.now = [this] { return clock; };
        environment.random32 = [this] { return random; };
        auto rate = std::make_unique<KSRate>(environment);
        rate->setAskForNewVersions(true);
        rate->setAppStoreID("123");
        return rate;
    }

    // Fractions of a day become whole seconds: 0.1 is 8640.
    void later(double days) { clock = clock.addSecs(qint64(days * 86400)); }
    static QVariant stored(const char *key) { return KSUserDefaults::standardUserDefaults().objectForKey(key); }
    double storedFSD() const { return stored("FSD").toDouble(); }
    double nowSeconds() const { return double(clock.toSecsSinceEpoch()); }

    // UTC has no clock changes, so a day here is always 86400 seconds.
    QDateTime clock = QDateTime(QDate(2024, 5, 10), QTime(9, 0), Qt::UTC);
    quint32 random = 0;
    Answer answer = Answer::Remind;
    int shown = 0;
    QStringList opened;
    NewsTest::AnalyticsRecorder analytics;
};

TEST_F(KSRateTest, TheFirstPromptComesAfterADayAndThenEveryRemindPeriod)
{
    auto rate = makeRate();
    EXPECT_EQ(storedFSD(), nowSeconds());  // the first start

    struct Step
    {
        double daysLater;
        bool shows;
    };
    // Same day; two days on (first prompt); 5 and then 10 days after the prompt (remind 9 days).
    const Step steps[] = {{0.1, false}, {1.9, true}, {5, false}, {5, true}};
    // The days add up between steps. At day 2 the first prompt shows and restarts the wait; at day
    // 7 only 5 of the 9 days have passed; at day 12 it is 10, and the prompt shows again.
    for (const Step &step : steps) {
        later(step.daysLater);
        const int before = shown;
        EXPECT_EQ(rate->offerToRateAtPoint(0), step.shows) << step.daysLater;
        EXPECT_EQ(shown - before, step.shows ? 1 : 0);
        // The version is stored by an offer that shows nothing too.
        EXPECT_EQ(stored("AppVer").toString(), "1.0");
        if (step.shows) {
            EXPECT_TRUE(stored("WA").toBool());
            EXPECT_EQ(storedFSD(), nowSeconds());
        }
    }
    // The answer's event precedes the prompt's own, because the button is clicked while the offer
    // is still waiting for the dialog to end.
    EXPECT_EQ(analytics.events(), (QStringList{"rate_us | remind later=point: 0", "rate_us | ask_to_rate=point: 0",
                                               "rate_us | remind later=point: 0", "rate_us | ask_to_rate=point: 0"}));
    // One offer point: the count equals its default and is never written.
    EXPECT_FALSE(stored("rate points").isValid());
    EXPECT_EQ(stored("rate point").toInt(), 0);
}

TEST_F(KSRateTest, RatingEndsThePromptsUntilANewVersion)
{
    auto rate = makeRate();
    later(2);
    answer = Answer::Rate;
    ASSERT_TRUE(rate->offerToRateAtPoint(0));
    // The link is the store page address followed by "id", the store ID and a fixed query.
    EXPECT_EQ(opened, QStringList{"https://store.example/app/id123?mt=12"});
    EXPECT_TRUE(stored("WR").toBool());
    EXPECT_EQ(analytics.take(), (QStringList{"rate_us | rated=point: 0", "rate_us | ask_to_rate=point: 0"}));

    // Same version: nothing shows and nothing is stored, however long it has been.
    const double fsd = storedFSD();
    later(30);
    // Thirty days exceed any wait used here, so only the stored rating can hold the prompt back.
    EXPECT_FALSE(rate->offerToRateAtPoint(0));
    EXPECT_EQ(storedFSD(), fsd);
    EXPECT_TRUE(stored("WR").toBool());

    // A new version restarts the wait from its first offer; more than a day later it asks.
    BundleAppParameters::setInfoDictionary({{"CFBundleShortVersionString", "1.1"}});
    later(1);
    // This offer only resets: it clears both flags, stores the new version and starts the wait at
    // the current time.
    EXPECT_FALSE(rate->offerToRateAtPoint(0));
    EXPECT_FALSE(stored("WR").toBool());
    EXPECT_FALSE(stored("WA").toBool());
    EXPECT_EQ(stored("AppVer").toString(), "1.1");
    EXPECT_EQ(storedFSD(), nowSeconds());
    // With the flag of an earlier prompt cleared, the wait of the first prompt applies, so 1.5
    // days are enough and the 9 of a reminder are not needed.
    later(1.5);
    answer = Answer::Remind;
    EXPECT_TRUE(rate->offerToRateAtPoint(0));

    // Without asking for new versions a rating is final.
    rate->setAskForNewVersions(false);
    answer = Answer::Rate;
    later(10);
    EXPECT_TRUE(rate->offerToRateAtPoint(0));
    BundleAppParameters::setInfoDictionary({{"CFBundleShortVersionString", "1.2"}});
    later(10);
    EXPECT_FALSE(rate->offerToRateAtPoint(0));
    // The offer ended before storing the new version, so the one that was rated remains.
    EXPECT_EQ(stored("AppVer").toString(), "1.1");
}

TEST_F(KSRateTest, OtherPointsOfflineAndTheCloseButton)
{
    // Three points and a draw of 3/4: the point is 2.
    random = 0xC0000000u;
    auto rate = makeRate();
    rate->setPointsCount(3);
    EXPECT_EQ(stored("rate points").toInt(), 3);
    // The draw is scaled, not taken as a remainder: 0.75 of 3 is 2.25, cut to 2, while 0xC0000000
    // modulo 3 would be 0.
    EXPECT_EQ(rate->usedPoint(), 2u);
    later(2);
    // Two days have passed, so the wait is over and only the wrong point prevents the prompt.
    EXPECT_FALSE(rate->offerToRateAtPoint(0));
    EXPECT_FALSE(stored("AppVer").isValid());  // nothing stored at another point

    // Offline: the keys of step 4 are stored, the wait is kept.
    Reachability::overrideInternetAvailable(false);
    const double fsd = storedFSD();
    EXPECT_FALSE(rate->offerToRateAtPoint(2));
    EXPECT_EQ(stored("AppVer").toString(), "1.0");
    EXPECT_EQ(storedFSD(), fsd);
    EXPECT_EQ(shown, 0);

    // The close button ends the prompt like a button, with only the prompt's own event.
    Reachability::overrideInternetAvailable(true);
    answer = Answer::Close;
    // No time has passed since the offline offer. The prompt shows at once because that offer left
    // the start of the wait untouched.
    EXPECT_TRUE(rate->offerToRateAtPoint(2));
    EXPECT_EQ(analytics.events(), QStringList{"rate_us | ask_to_rate=point: 2"});
    EXPECT_TRUE(stored("WA").toBool());
    EXPECT_EQ(storedFSD(), nowSeconds());
    EXPECT_TRUE(opened.isEmpty());
}

// "Rate" could open nothing without a store page: the prompt is not made until one is set.
TEST_F(KSRateTest, WithoutAStorePageNoPromptIsMade)
{
    auto rate = makeRate();
    // First the ID is missing, then the address. Each turn sets both, so exactly one is empty at a
    // time.
    for (const auto &[id, address] : {std::pair<QString, QString>{"", "https://store.example/app/"}, {"123", ""}}) {
        rate->setAppStoreID(id);
        NewsTest::setSetting(KSServiceSettings::kStorePageAddressKey, address);
        EXPECT_FALSE(rate->ratingsURL().isValid());
        // Longer than either wait, so the refusal can come only from the link that cannot be
        // built.
        later(10);
        EXPECT_FALSE(rate->offerToRateAtPoint(0));
    }
    EXPECT_EQ(shown, 0);

    rate->setAppStoreID("123");
    NewsTest::setSetting(KSServiceSettings::kStorePageAddressKey, "https://store.example/app/");
    later(10);
    answer = Answer::Rate;
    EXPECT_TRUE(rate->offerToRateAtPoint(0));
    EXPECT_EQ(opened, QStringList{"https://store.example/app/id123?mt=12"});
}

TEST_F(KSRateTest, ThePromptShowsItsTextsWithTheRateButtonAsDefault)
{
    auto rate = makeRate();
    rate->setAppName("Lintavo");
    KSRateWindow *window = rate->window();
    EXPECT_EQ(window->titleField()->text(), "Love using Lintavo?");
    EXPECT_EQ(window->descriptionField()->text(), "Please take a moment to rate it.\nThanks for your support!");
    EXPECT_EQ(window->rateButton()->text(), "Rate");
    EXPECT_EQ(window->remindButton()->text(), "No, Thanks");
    EXPECT_TRUE(window->rateButton()->isDefault());
    window->show();
    for (KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
        KSDesignStyleManager::instance().setDesignStyle(style);
        ReadableScreenshot::expectReadableWindow(window, style == KSDesignStyleDark ? "rate-prompt-dark" : "rate-prompt-light");
    }
    // Put back here because this fixture's TearDown leaves the style alone.
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
    // Return presses the default button.
    KSModalPresenter::setRunner([](QDialog &dialog) {
        // This runner replaces the fixture's, so the answer set there plays no part and the key
        // press alone decides.
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    later(2);
    EXPECT_TRUE(rate->offerToRateAtPoint(0));
    // One opened link shows that Return reached "Rate" and not the other button.
    EXPECT_EQ(opened.size(), 1);
}

}  // namespace
