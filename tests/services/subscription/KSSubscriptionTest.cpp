// The newsletter offer: the address check, which form shows when, the launch sheet, the offline
// offers, the invalid-address label, Return in each field and the request to the tracker.
#include "support/FakeHttpServer.h"
#include "support/ReadableScreenshot.h"
#include "news/NewsTestSupport.h"

#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/system/Reachability.h"
#include "services/KSModalPresenter.h"
#include "services/contact/KSDaltrine.h"
#include "services/contact/KSSupportData.h"
#include "services/subscription/KSSubscription.h"
#include "services/subscription/SubscriptionWindowController.h"
#include "services/tracker/KSUserTracker.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class KSSubscriptionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KSUserDefaults &defaults = KSUserDefaults::standardUserDefaults();
        for (const char *key : {"WAS", "SS", "LaunchPromptCounter"})
            defaults.removeObjectForKey(key);
        NewsTest::setSetting(KSServiceSettings::kUserTrackerAddressKey, tracker.address().toString());
        NewsTest::setSetting(KSServiceSettings::kAccountAccessTokenKey, "token");
        Reachability::overrideInternetAvailable(true);
        KSModalPresenter::setRunner([this](QDialog &dialog) {
            auto &form = static_cast<SubscriptionWindowController &>(dialog);
            shownForms << form.objectName();
            form.show();
            if (interact)
                interact(form);
            if (form.isVisible())
                form.cancel();
        });
    }
    void TearDown() override
    {
        KSModalPresenter::setRunner(nullptr);
        Reachability::overrideInternetAvailable(std::nullopt);
        for (QWidget *window : QApplication::topLevelWidgets())
            window->close();
    }

    static bool queued(const QString &name, const QString &email)
    {
        KSUserTracker &userTracker = KSUserTracker::instance();
        return userTracker.isUrlAlreadySent(userTracker.subscribeRequestURL(name, email));
    }

    FakeHttpServer tracker;
    QStringList shownForms;
    std::function<void(SubscriptionWindowController &)> interact;
    NewsTest::AnalyticsRecorder analytics;
};

TEST_F(KSSubscriptionTest, TheAddressCheck)
{
    struct Case
    {
        const char *address;
        bool valid;
    };
    const Case cases[] = {
        {"ann@example.com", true},       {"a.b_c%d+e-f@mail.example.museum", true},
        {"ann@example.co", true},        {"ann@example.c", false},
        {"ann@example.abcdefg", false},  {"ann @example.com", false},
        {"ann@example.com ", false},     {"annexample.com", false},
        {"", false},                     {"ann@example.com\n", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KSSubscription::instance().validateEmail(c.address), c.valid) << c.address;
}

TEST_F(KSSubscriptionTest, TheFormIsChosenByWasShownAndSubscribed)
{
    KSSubscription &offer = KSSubscription::instance();
    EXPECT_TRUE(offer.askWithCheckShowAsSheet(false, false));
    EXPECT_EQ(shownForms, QStringList{"SubscriptionWindowController"});
    EXPECT_TRUE(KSUserDefaults::standardUserDefaults().boolForKey("WAS"));

    // Shown before: the launch offer shows nothing, the offer on request shows the form again.
    EXPECT_FALSE(offer.askWithCheckShowAsSheet(true, false));
    EXPECT_EQ(shownForms.size(), 1);
    KSDaltrine::subscribe();
    EXPECT_EQ(shownForms.size(), 2);

    KSUserDefaults::standardUserDefaults().setBool(true, "SS");
    EXPECT_TRUE(offer.askWithCheckShowAsSheet(false, false));
    EXPECT_EQ(shownForms.last(), "SubscribedWindowController");
}

TEST_F(KSSubscriptionTest, OfflineTheLaunchOfferIsSilentAndTheOfferOnRequestTellsTheUser)
{
    Reachability::overrideInternetAvailable(false);
    const auto alerts = [] {
        QStringList texts;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(window); box && box->isVisible())
                texts << box->text();
        return texts;
    };
    EXPECT_FALSE(KSSubscription::instance().askWithCheckShowAsSheet(true, true));
    EXPECT_TRUE(alerts().isEmpty());
    EXPECT_FALSE(KSSubscription::instance().askWithCheckShowAsSheet(false, false));
    EXPECT_EQ(alerts(), QStringList{"No internet connection"});
    EXPECT_TRUE(shownForms.isEmpty());
    EXPECT_FALSE(KSUserDefaults::standardUserDefaults().objectForKey("WAS").isValid());
}

// A subscription could reach nobody while the tracker has no address or token: no form shows, the
// launch offer goes on to the rating prompt, and nothing is recorded as subscribed.
TEST_F(KSSubscriptionTest, WithoutTheTrackersSettingsNothingIsOfferedOrRecorded)
{
    for (const char *missing : {KSServiceSettings::kUserTrackerAddressKey, KSServiceSettings::kAccountAccessTokenKey}) {
        SCOPED_TRACE(missing);
        SetUp();
        NewsTest::setSetting(missing, QString());
        EXPECT_FALSE(KSSubscription::canSubscribe());
        EXPECT_FALSE(KSSubscription::instance().askWithCheckShowAsSheet(true, true));
        EXPECT_FALSE(KSSubscription::instance().askWithCheckShowAsSheet(false, false));
        EXPECT_TRUE(shownForms.isEmpty());
        EXPECT_FALSE(KSUserDefaults::standardUserDefaults().objectForKey("WAS").isValid());

        KSSubscription::instance().subscribeNameEmail("Ann", "ann@example.com");
        EXPECT_FALSE(KSSubscription::instance().alreadySubscribed());
        EXPECT_FALSE(queued("Ann", "ann@example.com"));
    }
}

TEST_F(KSSubscriptionTest, InvalidAddressesGrowTheFormOnceAndSendNothing)
{
    interact = [](SubscriptionWindowController &form) {
        const int height = form.height();
        const int emailTop = form.emailField()->y();
        form.emailField()->setText("not an address");
        QTest::mouseClick(form.subscribeButton(), Qt::LeftButton);
        EXPECT_TRUE(form.invalidEmailLabel()->isVisible());
        EXPECT_EQ(form.height(), height + 25);
        EXPECT_EQ(form.emailField()->y(), emailTop + 25);
        form.emailField()->setText("still@wrong");
        QTest::mouseClick(form.subscribeButton(), Qt::LeftButton);
        EXPECT_EQ(form.height(), height + 25);
        EXPECT_TRUE(form.isVisible());
    };
    EXPECT_TRUE(KSSubscription::instance().askWithCheckShowAsSheet(false, false));
    EXPECT_FALSE(KSSubscription::instance().alreadySubscribed());
    EXPECT_FALSE(queued("", "still@wrong"));
}

TEST_F(KSSubscriptionTest, ReturnInTheEmailFieldSubscribesAndInTheNameFieldDoesNothing)
{
    interact = [](SubscriptionWindowController &form) {
        EXPECT_EQ(form.focusWidget(), form.emailField());
        form.nameField()->setText("Ann Lee");
        form.emailField()->setText("ann@example.com");
        form.nameField()->setFocus();
        QTest::keyClick(form.nameField(), Qt::Key_Return);
        // The form acts on Return 0.2 s later; a timer started after the key fires after its.
        bool formDelayPassed = false;
        QTimer::singleShot(250, &form, [&] { formDelayPassed = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return formDelayPassed; }, 2000));
        EXPECT_TRUE(form.isVisible());
        form.emailField()->setFocus();
        QTest::keyClick(form.emailField(), Qt::Key_Return);
        EXPECT_TRUE(form.isVisible());  // 0.2 s later
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 2000));
    };
    EXPECT_TRUE(KSSubscription::instance().askWithCheckShowAsSheet(false, false));
    EXPECT_TRUE(KSSubscription::instance().alreadySubscribed());
    EXPECT_TRUE(queued("Ann Lee", "ann@example.com"));
}

TEST_F(KSSubscriptionTest, AnEmptyNameStillReachesTheTracker)
{
    interact = [](SubscriptionWindowController &form) {
        form.nameField()->clear();
        QTest::keyClicks(form.emailField(), "ann@example.com");
        QTest::mouseClick(form.subscribeButton(), Qt::LeftButton);
        EXPECT_FALSE(form.isVisible());
    };
    EXPECT_TRUE(KSSubscription::instance().askWithCheckShowAsSheet(false, false));
    EXPECT_TRUE(queued("", "ann@example.com"));
    EXPECT_TRUE(KSSubscription::instance().alreadySubscribed());
}

TEST_F(KSSubscriptionTest, TheLaunchSheetAnswersAtOnceSoNoRatingIsOffered)
{
    QWidget mainWindow;
    mainWindow.resize(600, 400);
    mainWindow.show();
    EXPECT_TRUE(KSSubscription::instance().askWithCheckShowAsSheet(true, true));
    SubscriptionWindowController *form = KSSubscription::instance().windowController();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());  // still open: the call did not wait
    EXPECT_TRUE(shownForms.isEmpty());
    EXPECT_EQ(form->privacyTextView()->textFormat(), Qt::RichText);
    form->cancelButton()->click();
    EXPECT_FALSE(form->isVisible());

    // Launch offers: the sheet was shown before, so the rating prompt is offered (and declines on
    // the first day); every tenth launch makes no offer.
    makeLaunchOffers();
    EXPECT_EQ(KSUserDefaults::standardUserDefaults().integerForKey("LaunchPromptCounter"), 1);
    EXPECT_TRUE(shownForms.isEmpty());
}

TEST_F(KSSubscriptionTest, ThePrivacyNoticeEscapesItsWordsAndLinksThePolicy)
{
    const QString html = SubscriptionWindowController::privacyNoticeHtml(
        "See <b>our</b> Privacy Policy & more", "Privacy Policy", QUrl("https://example.com/p?a=1&b=\"2\""));
    EXPECT_TRUE(html.contains("See &lt;b&gt;our&lt;/b&gt; <a href=\"https://example.com/p?a=1&amp;b=%222%22\""));
    EXPECT_TRUE(html.contains(">Privacy Policy</a> &amp; more"));
    EXPECT_FALSE(SubscriptionWindowController::privacyNoticeHtml("No words", "Privacy Policy", QUrl("https://x.y"))
                     .contains("<a "));
    EXPECT_FALSE(SubscriptionWindowController::fullUserName().isEmpty());
}

TEST_F(KSSubscriptionTest, ScreenshotsOfBothForms)
{
    KSSupportData::setPrivacyPolicy("https://example.com/privacy");
    for (bool subscribed : {false, true}) {
        SubscriptionWindowController form(subscribed);
        form.show();
        if (!subscribed) {
            form.emailField()->setText("ann@");
            form.showInvalidEmailMsg(true);
        }
        for (KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
            KSDesignStyleManager::instance().setDesignStyle(style);
            ReadableScreenshot::expectReadableWindow(&form, QStringLiteral("newsletter-%1-%2")
                                      .arg(subscribed ? "thanks" : "form", style == KSDesignStyleDark ? "dark" : "light"));
        }
        KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
    }
}

}  // namespace
