// The account screens in the sign-in sheet over a recording user session: the checks of each
// screen in order with their alerts, Return and Tab, the mapping of the session's errors, the ends
// of the sheet, answers that come too late, restore while offline, and screenshots.
#include "SheetFixture.h"

#include "support/ReadableScreenshot.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/system/Reachability.h"
#include "services/contact/KSSupportData.h"
#include "sync/account/KSAWSErrorDomain.h"
#include "accountui/KSAccountBackground.h"
#include "accountui/KSRegisterScreen.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// Drives the real sign-in sheet with typed keys and mouse clicks, then compares three records: the
// request strings noted by the session, the alerts open at that moment, and the number of
// dismissals the delegate heard. A request stays pending until the test calls answer(), so a test
// can look at the spinner, leave the screen or end the sheet in between. Reading the alerts also
// closes them, so each check sees only those opened since the last one. Requests are answered
// oldest first, which matters wherever two are pending.
const KSError kWrongPassword(u"KSAWSErrorDomain"_s, 7, u"Invalid password"_s);

// GoogleTest builds a new object of this class for each test, so the recorded calls, the dismissal
// count and the sheet start fresh. State kept in statics and singletons does not, and has to be
// put back by hand.
class AccountScreensTest : public ::testing::Test
{
protected:
    // The override is static state that outlives the fixture. Clearing it here also covers a test
    // that leaves early on a failed ASSERT.
    void TearDown() override { Reachability::overrideInternetAvailable(std::nullopt); }

    // Must start on the login screen, where the signUp button is. A failed ASSERT in here leaves
    // only this helper; the calling test goes on.
    void openSignUp()
    {
        sheet.click("signUp");
        sheet.settleTransition();
        ASSERT_EQ(sheet.screenClass(), "KSRegisterScreen");
    }
    void openRestore()
    {
        sheet.click("forgotPassword");
        sheet.settleTransition();
        ASSERT_EQ(sheet.screenClass(), "KSForgotPasswordScreen");
    }
    // Types and clicks but neither waits nor answers: if the checks pass, one more completion is
    // left in session.waiting. Each field is cleared before typing, so it can be called repeatedly
    // on the same screen.
    void login(const QString &email, const QString &password)
    {
        sheet.type("emailField", email);
        sheet.type("passwordField", password);
        sheet.click("loginButton");
    }
    // Reads through a QPointer that turns null when the sheet is deleted, so it may be called only
    // while the sheet exists.
    bool sheetOpen() const { return sheet.sheet->isVisible(); }

    // Declared before the fixture that gets its address. Members are destroyed in reverse order,
    // so the sheet goes while the session is still alive.
    RecordingUserSession session;
    SheetFixture sheet{&session};
};

TEST_F(AccountScreensTest, LoginChecksTheAddressThenThePasswordAndSendsTheTextsAsTyped)
{
    sheet.open();
    ASSERT_EQ(sheet.screenClass(), "KSLoginScreen");
    EXPECT_TRUE(sheet.field("passwordField")->echoMode() == QLineEdit::Password);
    // The row with both fields empty expects only the address alert, which fixes the order: the
    // password is looked at once the address has passed.
    const struct
    {
        QString email, password, alert;
    } refused[] = {
        {"ann@example", "pw", "Invalid email address"},  // no dot after the at sign
        {" ann@example.org", "pw", "Invalid email address"},  // as typed, blank included
        {"", "", "Invalid email address"},
        {"ann@example.org", "", "Please enter a password"},
    };
    for (const auto &c : refused) {
        login(c.email, c.password);
        // Comparing with a one-element list also proves that no second alert opened. The box is
        // closed by the read, so it cannot leak into the next row.
        EXPECT_EQ(SheetFixture::takeAlerts(), QStringList{c.alert}) << c.email.toStdString();
        EXPECT_FALSE(sheet.spinning());
    }
    EXPECT_TRUE(session.calls.isEmpty());

    login("ann@example.org", " pw ");
    // Two blanks stand before pw: one from the recorder's "login %1 %2" pattern, one from the
    // password itself. The blank at the end is the password's too, so nothing was trimmed.
    EXPECT_EQ(session.calls, QStringList{"login ann@example.org  pw "});
    EXPECT_TRUE(sheet.spinning());
    // Measured while the request is still unanswered, since the spinner is there only during that
    // time. Both centers are whole pixels, and they can match only if the spinner's parent shares
    // the view's origin.
    const QRect spinner = sheet.screen()->spinner()->geometry();
    EXPECT_EQ(spinner.size(), QSize(50, 50));
    EXPECT_EQ(spinner.center(), sheet.screen()->view()->rect().center());
    EXPECT_TRUE(SheetFixture::takeAlerts().isEmpty());
}

// Each failure ends in at most one alert with the spinner gone; the sheet stays with its fields.
TEST_F(AccountScreensTest, LoginFailuresMapToTheirAlerts)
{
    // The " | " is put in by takeAlerts() between a box's text and its informative text; it is not
    // part of the message.
    const QString incorrect = "Unable to Login. | The email address or password you entered is incorrect";
    // An empty domain marks a failure that shows nothing. Code 7 appears under two domains with
    // different results, so the mapping goes by domain as well as code. The "%1 %s" in the last
    // row has to come out untouched, which shows that server text is not used as a format.
    const struct
    {
        KSError error;
        QStringList alerts;
    } cases[] = {
        {KSError("", 3, "not shown"), {}},
        {KSError("KSAWSErrorDomain", 6, "Invalid email"), {incorrect}},
        {kWrongPassword, {incorrect}},
        {KSError("KSAWSErrorDomain", 1, "No internet connection. Please check your internet connection and try again."),
         {"No internet connection. Please check your internet connection and try again."}},
        {KSError("KSAWSClientErrorDomain", 7, "Refused %1 %s"), {"Refused %1 %s"}},
    };
    sheet.open();
    for (const auto &c : cases) {
        login("ann@example.org", "pw");
        // Stops the test here if no request went out, because answer() needs one waiting.
        ASSERT_TRUE(sheet.spinning());
        session.answer(c.error);
        EXPECT_EQ(SheetFixture::takeAlerts(), c.alerts) << c.error.code;
        // Asks for the spinner pointer to be null, which is stricter than spinning() being false:
        // a spinner that merely stopped turning would fail.
        EXPECT_FALSE(sheet.screen()->spinner()) << c.error.code;
        EXPECT_TRUE(sheetOpen());
        EXPECT_EQ(sheet.field("emailField")->text(), "ann@example.org");
    }
    EXPECT_EQ(sheet.recorder.dismissals, 0);
}

// A double press sends twice; the first success ends the sheet, the second answer changes nothing.
TEST_F(AccountScreensTest, SignInSuccessEndsTheSheetOnceAndALaterAnswerIsDropped)
{
    sheet.open();
    login("ann@example.org", "pw");
    // The second press comes while the first request is pending. Nothing blocks it, so two
    // completions now wait in the order they were sent.
    sheet.click("loginButton");
    ASSERT_EQ(session.calls.size(), 2);
    session.answer();
    EXPECT_FALSE(sheetOpen());
    EXPECT_EQ(sheet.recorder.dismissals, 1);
    session.answer(kWrongPassword);
    EXPECT_TRUE(SheetFixture::takeAlerts().isEmpty());
    EXPECT_EQ(sheet.recorder.dismissals, 1);
    // One controller left means that the navigation stack is back at its root.
    EXPECT_EQ(sheet.sheet->navigationController()->controllersArray().size(), 1);

    // Opened again, it starts at a fresh sign-in screen.
    sheet.open();
    EXPECT_EQ(sheet.screenClass(), "KSLoginScreen");
    EXPECT_TRUE(sheet.field("emailField")->text().isEmpty());
}

// An answer after the sheet was cancelled, or after it was destroyed, touches nothing.
TEST_F(AccountScreensTest, AnswersAfterTheSheetEndedAreDropped)
{
    sheet.open();
    login("ann@example.org", "pw");
    // Cancelling does not withdraw the request: its completion is still in the waiting list, so
    // the answer below really reaches code belonging to a sheet that has ended.
    sheet.sheet->cancelButtonPressed();
    EXPECT_EQ(sheet.recorder.dismissals, 1);
    session.answer(kWrongPassword);
    EXPECT_TRUE(SheetFixture::takeAlerts().isEmpty());

    sheet.open();
    login("ann@example.org", "pw");
    // Deleted directly instead of being closed. The fixture's QPointer becomes null, so its
    // destructor later deletes nothing.
    delete sheet.sheet;
    // What the sheet's end posted runs before the late answer comes.
    QCoreApplication::processEvents();
    // processEvents() does not deliver deferred deletions when no event loop is running, so they
    // are sent explicitly. Without this, objects waiting for deleteLater() could still be alive
    // when the answer comes and the test would prove less.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    session.answer(kWrongPassword);
    EXPECT_TRUE(SheetFixture::takeAlerts().isEmpty());
}

TEST_F(AccountScreensTest, ReturnAndTabInTheLoginFieldsMoveOnAndSignIn)
{
    sheet.open();
    KSTextField *email = sheet.field("emailField");
    KSTextField *password = sheet.field("passwordField");
    // Return and the keypad's Enter are separate key codes in Qt, so both are tried. Focus is put
    // back in the address field at the start of each round.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab}) {
        email->setFocus();
        QTest::keyClick(email, key);
        EXPECT_TRUE(password->hasFocus()) << key;
    }
    EXPECT_TRUE(session.calls.isEmpty());

    sheet.type("emailField", "ann@example.org");
    sheet.type("passwordField", "pw");
    // Focus moved by the mouse ends nothing.
    QTest::mouseClick(email, Qt::LeftButton);
    QTest::mouseClick(password, Qt::LeftButton);
    EXPECT_TRUE(session.calls.isEmpty());

    // Tab in the password field does two things: it signs in and lets the focus go on.
    QTest::keyClick(password, Qt::Key_Tab);
    EXPECT_FALSE(password->hasFocus());
    // QTest sends the key straight to the given widget, so Return arrives although the field has
    // just lost the focus.
    QTest::keyClick(password, Qt::Key_Return);
    // One entry from Tab and one from Return. A third would mean that a key press and the loss of
    // focus it causes each sent a request.
    EXPECT_EQ(session.calls, (QStringList{"login ann@example.org pw", "login ann@example.org pw"}));
    EXPECT_TRUE(SheetFixture::takeAlerts().isEmpty());
}

TEST_F(AccountScreensTest, SignUpChecksInOrderAndSendsTheBoxes)
{
    // One row of form input with its single expected outcome. A text starting with "signUp" is
    // taken as the recorded call, anything else as the alert, so no alert text in the table may
    // begin with that word.
    struct Case
    {
        QString name, email, password, confirm;
        bool terms, subscription;
        QString expected;  // the alert, or the call
    };
    // The confirmation is compared exactly: "pW" and "pw " both fail against "pw". Only an empty
    // name is refused; three blanks pass and are sent as they are. The digit that ends an expected
    // call is the subscription box, 0 or 1.
    const Case cases[] = {
        {"", "ann@example.org", "pw", "pw", true, false, "Please enter your name"},
        {"Ann", "ann@example", "pw", "pw", true, false, "Invalid email address"},
        {"Ann", "ann@example.org", "", "", true, false, "Please enter a password"},
        {"Ann", "ann@example.org", "pw", "pW", true, false, "Password does not match the confirm password"},
        {"Ann", "ann@example.org", "pw", "pw ", true, false, "Password does not match the confirm password"},
        {"Ann", "ann@example.org", "pw", "pw", false, true,
         "Please indicate that you have read and accepted the Terms of Use."},
        // The first failing check speaks, whatever fails after it.
        {"", "bad", "", "x", false, false, "Please enter your name"},
        {"   ", "ann@example.org", "pw", "pw", true, false, "signUp ann@example.org [   ] pw 0"},
        {"Ann Lee", "ann@example.org", "pw", "pw", true, true, "signUp ann@example.org [Ann Lee] pw 1"},
    };
    sheet.open();
    openSignUp();
    // Both boxes start unchecked, so consent to the terms and to the subscription takes an act of
    // the user.
    EXPECT_FALSE(sheet.outlet<QCheckBox>("subscriptionCheckBox")->isChecked());
    EXPECT_FALSE(sheet.outlet<QCheckBox>("termsOfUseCheckBox")->isChecked());
    for (const Case &c : cases) {
        // Only the call texts need clearing. The completions are used up by the answer in the
        // accepted rows, and refused rows add none.
        session.calls.clear();
        sheet.type("userNameField", c.name);
        sheet.type("emailField", c.email);
        sheet.type("passwordField", c.password);
        sheet.type("confirmPasField", c.confirm);
        sheet.outlet<QCheckBox>("termsOfUseCheckBox")->setChecked(c.terms);
        sheet.outlet<QCheckBox>("subscriptionCheckBox")->setChecked(c.subscription);
        sheet.click("signUpButton");
        const QStringList alerts = SheetFixture::takeAlerts();
        if (c.expected.startsWith("signUp")) {
            EXPECT_EQ(session.calls, QStringList{c.expected});
            EXPECT_TRUE(alerts.isEmpty());
            // A success would end the sheet and leave no form for the next row. An error with an
            // empty domain finishes the request without an alert and keeps the screen.
            session.answer(KSError("", 1, ""));  // silent
        } else {
            EXPECT_EQ(alerts, QStringList{c.expected}) << c.name.toStdString();
            EXPECT_TRUE(session.calls.isEmpty()) << c.expected.toStdString();
        }
    }
}

TEST_F(AccountScreensTest, SignUpAnswersMapToAlertsAndSuccessEndsTheSheet)
{
    // Unlike at sign-in, code 7 gives the same alert whatever the named domain, as the OtherDomain
    // row shows. The last row has code 7 as well but stays silent, so an empty domain outranks the
    // code.
    const struct
    {
        KSError error;
        QStringList alerts;
    } cases[] = {
        {kWrongPassword, {"Account with such email address already exists"}},
        {KSError("OtherDomain", 7, "x"), {"Account with such email address already exists"}},
        {KSError("KSAWSErrorDomain", 3, "Registration failed"), {"Registration failed"}},
        {KSError("", 7, "x"), {}},
    };
    sheet.open();
    openSignUp();
    sheet.type("userNameField", "Ann");
    sheet.type("emailField", "ann@example.org");
    sheet.type("passwordField", "pw");
    sheet.type("confirmPasField", "pw");
    sheet.outlet<QCheckBox>("termsOfUseCheckBox")->setChecked(true);
    // The form is filled once, before the loop. Each round only presses the button, so it also
    // proves that a failure leaves the input good enough to send again.
    for (const auto &c : cases) {
        sheet.click("signUpButton");
        session.answer(c.error);
        EXPECT_EQ(SheetFixture::takeAlerts(), c.alerts) << c.error.domain.toStdString();
        EXPECT_FALSE(sheet.screen()->spinner());
    }
    ASSERT_EQ(sheet.screenClass(), "KSRegisterScreen");

    // Return in the confirmation field signs up; success goes down to the root and ends the sheet.
    QTest::keyClick(sheet.field("confirmPasField"), Qt::Key_Return);
    // The four earlier requests have been answered, so exactly one waiting means that Return sent
    // a single request. The answer below can then belong only to it.
    ASSERT_EQ(session.waiting.size(), 1);
    session.answer();
    EXPECT_FALSE(sheetOpen());
    EXPECT_EQ(sheet.recorder.dismissals, 1);
    EXPECT_EQ(sheet.sheet->navigationController()->controllersArray().size(), 1);
}

TEST_F(AccountScreensTest, TermsAndPrivacyTextsLinkToTheMakersPages)
{
    KSSupportData::setTermOfUseURL("https://lintavo.example/terms?a=1&b=2");
    KSSupportData::setPrivacyPolicy("");
    QStringList opened;
    // The opener is global and the lambda refers to the local list, so the previous opener is put
    // back before the list goes out of scope. No browser starts during the test.
    const URLOpener previous = setURLOpener([&](const QUrl &url) { opened << url.toString(); });
    sheet.open();
    openSignUp();
    auto *terms = sheet.outlet<QLabel>("termOfUseTextView");
    auto *privacy = sheet.outlet<QLabel>("privacyPolicyTextView");
    // The same address appears in two forms: inside the HTML attribute its ampersand is written
    // &amp;, while the opener below receives a plain &.
    EXPECT_TRUE(terms->text().startsWith("I read and accepted the <a href=\"https://lintavo.example/terms?a=1&amp;b=2\""))
        << terms->text().toStdString();
    EXPECT_TRUE(terms->text().endsWith(">Terms of Use</a>"));
    EXPECT_FALSE(privacy->text().contains("<a "));  // no valid link
    // The argument differs from the address on purpose: the handler opens the configured page and
    // not the text carried by the signal.
    emit terms->linkActivated("ignored");
    EXPECT_EQ(opened, QStringList{"https://lintavo.example/terms?a=1&b=2"});
    setURLOpener(previous);

    const QUrl url("https://x.example/p");
    // The text is escaped before the link goes in, so markup in it shows as plain characters. Only
    // the first occurrence of the phrase becomes a link.
    EXPECT_EQ(KSRegisterScreen::linkedText("<b>A & Terms of Use, Terms of Use</b>", "Terms of Use", url),
              "&lt;b&gt;A &amp; <a href=\"https://x.example/p\" style=\"color: #1a6f8f; text-decoration: underline;\">"
              "Terms of Use</a>, Terms of Use&lt;/b&gt;");
    // When the phrase does not occur, as in a translation that words it differently, the text
    // comes back without a link.
    EXPECT_EQ(KSRegisterScreen::linkedText("Nutzungsbedingungen", "Terms of Use", url), "Nutzungsbedingungen");
    EXPECT_EQ(KSRegisterScreen::linkedText("Terms of Use", "", url), "Terms of Use");
}

TEST_F(AccountScreensTest, RestoreChecksTheAddressAndTheNetworkThenShowsTheResultAppModal)
{
    sheet.open();
    openRestore();
    sheet.type("emailField", "ann@example");
    // On this screen rememberMeButton is the button that asks for the password reset.
    sheet.click("rememberMeButton");
    EXPECT_EQ(SheetFixture::takeAlerts(), QStringList{"Invalid email address"});

    // Offline: the no-connection message only, and no request.
    Reachability::overrideInternetAvailable(false);
    sheet.type("emailField", "ann@example.org");
    sheet.click("rememberMeButton");
    // This warning is an ordinary box found by takeAlerts(). The results of a request further down
    // go through the modal presenter instead and land in modalAlerts.
    EXPECT_EQ(SheetFixture::takeAlerts(), QStringList{"No internet connection | Please check your internet connection and try again."});
    EXPECT_TRUE(session.calls.isEmpty());
    EXPECT_FALSE(sheet.screen()->spinner());

    Reachability::overrideInternetAvailable(true);
    const struct
    {
        KSError error;
        QStringList modal;
    } failures[] = {
        {KSError("", 2, "x"), {}},
        {KSError("KSAWSErrorDomain", 10, "No account for %1 <b>%s</b>"),
         {"Unable to restore your password. | No account for %1 <b>%s</b>"}},
    };
    for (const auto &c : failures) {
        // Unlike takeAlerts(), reading modalAlerts does not empty it, so it is cleared before each
        // request.
        sheet.modalAlerts.clear();
        QTest::keyClick(sheet.field("emailField"), Qt::Key_Return);
        EXPECT_TRUE(sheet.spinning());
        session.answer(c.error);
        EXPECT_FALSE(sheet.screen()->spinner());
        // Equality covers the modality too: the fixture's runner adds " (not app-modal)" to the
        // text of any box that is not application-modal.
        EXPECT_EQ(sheet.modalAlerts, c.modal);
        EXPECT_EQ(sheet.screenClass(), "KSForgotPasswordScreen");
    }
    // Just the two Return presses are listed. The click with the bad address and the one made
    // offline left no trace.
    EXPECT_EQ(session.calls, (QStringList{"reset ann@example.org", "reset ann@example.org"}));

    sheet.modalAlerts.clear();
    sheet.click("rememberMeButton");
    session.answer();
    EXPECT_EQ(sheet.modalAlerts,
              QStringList{"Please check your email. | Your password and further instructions have been sent to your email address."});
    EXPECT_FALSE(sheetOpen());
    EXPECT_EQ(sheet.recorder.dismissals, 1);
    EXPECT_TRUE(SheetFixture::takeAlerts().isEmpty());
}

// Without an account server the sheet once showed an active sign-in form, Sign Up and Forgot
// Password under its message. It shows the message and a Close button only.
TEST_F(AccountScreensTest, WithoutAServerTheSheetShowsOnlyItsMessageAndClose)
{
    // Set before opening, so that the sheet finds no server when it builds its content.
    session.server = false;
    sheet.open();
    LNLoginWindowController *shown = sheet.sheet;
    // With no navigation controller there is no current screen, so the fixture's screen(), field()
    // and click() cannot be used here and the sheet is queried directly.
    EXPECT_FALSE(shown->navigationController());
    EXPECT_TRUE(shown->findChildren<QLineEdit *>().isEmpty());
    ASSERT_TRUE(shown->noServerLabel());
    EXPECT_TRUE(shown->noServerLabel()->isVisible());
    EXPECT_EQ(shown->noServerLabel()->text(), "No Lintavo Server is configured");
    QStringList buttons;
    for (const QAbstractButton *button : shown->findChildren<QAbstractButton *>()) {
        // Hidden buttons are skipped, since only what the user can see counts. The ampersand marks
        // a keyboard mnemonic and may be added by the platform style, so it is removed before
        // comparing.
        if (button->isVisible())
            buttons << button->text().remove(u'&');
    }
    EXPECT_EQ(buttons, QStringList{"Close"});
    QTest::mouseClick(shown->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(sheetOpen());
    EXPECT_EQ(sheet.recorder.dismissals, 1);
}

// A server whose setting went away while a screen is open: its request tells so and sends nothing.
TEST_F(AccountScreensTest, ARequestWithoutAServerSaysSoAndSendsNothing)
{
    sheet.open();
    // Changed after the login screen is up, so it is the request, not the opening of the sheet,
    // that has to notice.
    session.server = false;
    login("ann@example.org", "pw");
    EXPECT_EQ(SheetFixture::takeAlerts(), QStringList{"No Lintavo Server is configured"});
    EXPECT_TRUE(session.calls.isEmpty());
    EXPECT_FALSE(sheet.spinning());
}

TEST_F(AccountScreensTest, BackLeadsFromEachScreenToTheLoginScreenAndFromThereOut)
{
    sheet.open();
    openSignUp();
    sheet.click("backButton");
    sheet.settleTransition();
    EXPECT_EQ(sheet.screenClass(), "KSLoginScreen");
    openRestore();
    sheet.click("backButton");
    sheet.settleTransition();
    EXPECT_EQ(sheet.screenClass(), "KSLoginScreen");
    EXPECT_TRUE(sheetOpen());
    EXPECT_EQ(sheet.recorder.dismissals, 0);

    // On the login screen there is nothing to go back to, so the same button ends the sheet and
    // the delegate hears it once.
    sheet.click("backButton");
    EXPECT_FALSE(sheetOpen());
    EXPECT_EQ(sheet.recorder.dismissals, 1);
    EXPECT_TRUE(session.calls.isEmpty());
}

// A screen sent over the login screen while its sign-in is on the way: the success pops the login
// screen, not the one on top, and the sheet ends.
TEST_F(AccountScreensTest, ASignInAnsweredUnderAnotherScreenStillEndsTheSheet)
{
    sheet.open();
    login("ann@example.org", "pw");
    // Opening the restore screen sends no request, so the sign-in is still the only one waiting
    // when it is answered.
    openRestore();
    session.answer();
    EXPECT_FALSE(sheetOpen());
    EXPECT_EQ(sheet.recorder.dismissals, 1);
}

TEST_F(AccountScreensTest, ScreensTheirBackViewAndSessionWithoutADataSource)
{
    KSAccountBackground back;
    EXPECT_EQ(back.backColor(), QColor::fromRgbF(0.97f, 0.97f, 0.97f));
    back.setBackColor(Qt::red);
    // An invalid color restores the default. Red is set first so that the check cannot pass merely
    // because nothing ever changed.
    back.setBackColor(QColor());
    EXPECT_EQ(back.backColor(), QColor::fromRgbF(0.97f, 0.97f, 0.97f));
    back.resize(10, 10);
    // Compared as rgb() values, because a QColor made from fractions keeps finer steps than the 8
    // bits per channel of a pixel and the two objects could differ.
    EXPECT_EQ(back.grab().toImage().pixelColor(5, 5).rgb(), QColor::fromRgbF(0.97f, 0.97f, 0.97f).rgb());

    sheet.source.session = nullptr;  // no session: the checks run, nothing is sent and nothing turns
    sheet.open();
    EXPECT_EQ(sheet.screen()->userSession(), nullptr);
    login("ann@example.org", "pw");
    EXPECT_FALSE(sheet.spinning());
    // The sheet passes the change on to the screen that is already showing.
    sheet.sheet->setAuthorizationControllerDataSource(nullptr);
    EXPECT_EQ(sheet.screen()->dataSource(), nullptr);
}

TEST_F(AccountScreensTest, ScreenshotsOfEachScreenInBothStyles)
{
    KSSupportData::setTermOfUseURL("https://lintavo.example/terms");
    KSSupportData::setPrivacyPolicy("https://lintavo.example/privacy");
    sheet.open();
    // Waits for the transition first, so that no picture catches a screen halfway. The light style
    // is put back after each pair because the style manager is shared by the whole process. The
    // name gets a suffix, as in "account-login-dark".
    const auto shoot = [&](const QString &name) {
        sheet.settleTransition();
        for (KSDesignStyle style : {KSDesignStyleLight, KSDesignStyleDark}) {
            KSDesignStyleManager::instance().setDesignStyle(style);
            ReadableScreenshot::expectReadableWindow(sheet.sheet, name + (style == KSDesignStyleDark ? "-dark" : "-light"));
        }
        KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
    };
    sheet.type("emailField", "ann@example.org");
    sheet.type("passwordField", "secret");
    shoot("account-login");
    sheet.click("loginButton");
    shoot("account-login-spinner");
    // Ends the pending sign-in without an alert or a dismissal, so the login screen is free for
    // the step to sign-up.
    session.answer(KSError("", 0, "x"));
    openSignUp();
    shoot("account-signup");
    // The longest text of the sheet is shown whole, not cut off at the button below it.
    const auto *privacy = sheet.outlet<QLabel>("privacyPolicyTextView");
    // The label wraps, so the height it needs depends on its width; heightForWidth() gives that
    // need for the width it really got.
    EXPECT_GE(privacy->height(), privacy->heightForWidth(privacy->width()));
    sheet.click("backButton");
    openRestore();
    shoot("account-restore");
}

}  // namespace
