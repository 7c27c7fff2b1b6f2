// The sign-in sheet over the real user session and account service, against the loopback account
// server: each kind of failure ends in one alert with the spinner gone, a success ends the sheet,
// and no log line of a sign-in or sign-up shows the password.
#include "SheetFixture.h"

#include "sync/account/AccountTestSupport.h"

#include "sync/KSSyncManager.h"
#include "sync/account/AWSAdapter.h"
#include "sync/account/KSAWSErrorDomain.h"
#include "sync/account/KSAWSService.h"

#include <QCheckBox>

using namespace Qt::StringLiterals;

namespace {

using Answer = FakeHttpServer::Answer;

const QString kTypedPassword = u"Pw-4711-zq"_s;

class AccountSheetEndToEndTest : public AccountServerTest
{
protected:
    void SetUp() override
    {
        AccountServerTest::SetUp();
        // One storage serves every case, the silent server's too.
        transferTimeoutMs = FakeHttpServer::kSilenceTimeoutMs;
        service = new KSAWSService(withoutTimer(&scratch.defaults), makeStorage());
        service->setSyncDelayAfterLink(std::chrono::hours(1));  // no pass: the sheet is the subject
        KSSyncManager::instance().setSyncServiceFactory(std::make_unique<ScriptedFactory>(QList<KSSyncService *>{service}));
        sheet = std::make_unique<SheetFixture>(&adapter);
    }
    void TearDown() override
    {
        sheet.reset();
        KSSyncManager::instance().setSyncServiceFactory(nullptr);
        delete service;
        AccountServerTest::TearDown();
    }
    QStringList secrets() const override
    {
        return AccountServerTest::secrets() << kTypedPassword << StringMD5::MD5Digest(kTypedPassword);
    }

    // Waits for the first alert, then a little longer for any other; all of them.
    QStringList alertsAfterAnswer()
    {
        QStringList alerts;
        const auto collect = [&] {
            alerts << SheetFixture::takeAlerts();
            return !alerts.isEmpty();
        };
        EXPECT_TRUE(QTest::qWaitFor(collect, 5000));
        QTest::qWait(150);
        collect();
        return alerts;
    }

    ScratchDefaults scratch;
    KSAWSService *service = nullptr;
    AWSAdapter adapter;
    std::unique_ptr<SheetFixture> sheet;
};

TEST_F(AccountSheetEndToEndTest, EachFailureOfTheServerEndsInOneAlertWithTheSpinnerGone)
{
    const struct
    {
        const char *label;
        Answer answer;
        QString alert;
    } cases[] = {
        {"wrong password", Answer::reply("Invalid password"),
         "Unable to Login. | The email address or password you entered is incorrect"},
        {"error status", Answer::reply("<html>Internal error</html>", 500),
         KSAWSErrorWithCode(KSAWSErrorLoginFailed).localizedDescription},
        {"time-out", Answer::silence(), KSAWSErrorWithCode(KSAWSErrorNoConnection).localizedDescription},
        {"malformed body", Answer::reply("{\"IdentityId\": [unfinished"),
         KSAWSErrorWithCode(KSAWSErrorLoginFailed).localizedDescription},
    };
    sheet->open();
    for (const auto &c : cases) {
        server.setAnswer(kLoginPath, c.answer);
        sheet->type("emailField", u"ann@example.org"_s);
        sheet->type("passwordField", kTypedPassword);
        sheet->click("loginButton");
        EXPECT_TRUE(sheet->spinning()) << c.label;
        EXPECT_EQ(alertsAfterAnswer(), QStringList{c.alert}) << c.label;
        EXPECT_FALSE(sheet->screen()->spinner()) << c.label;
        EXPECT_TRUE(sheet->sheet->isVisible()) << c.label;
        EXPECT_FALSE(adapter.isLogin()) << c.label;
    }
    EXPECT_EQ(sheet->recorder.dismissals, 0);
}

// A sign-up, a sign-out and a sign-in through the sheet: both end it signed in, and the log holds
// neither the password nor its digest (the fixture checks every line at its end).
TEST_F(AccountSheetEndToEndTest, SignUpAndSignInEndTheSheetAndLogNoPassword)
{
    server.setAnswer(kRegisterPath, Answer::reply("Registered"));
    server.setAnswer(kLoginPath, Answer::reply(kTokenRecord));
    sheet->open();
    sheet->click("signUp");
    sheet->settleTransition();
    sheet->type("userNameField", u"Ann"_s);
    sheet->type("emailField", u"ann@example.org"_s);
    sheet->type("passwordField", kTypedPassword);
    sheet->type("confirmPasField", kTypedPassword);
    sheet->outlet<QCheckBox>("termsOfUseCheckBox")->setChecked(true);
    sheet->click("signUpButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->sheet->isVisible(); }, 5000)) << SheetFixture::takeAlerts().join(u'\n').toStdString();
    EXPECT_TRUE(adapter.isLogin());
    EXPECT_EQ(adapter.loginEmail(), u"ann@example.org"_s);
    EXPECT_EQ(requestsFor(kRegisterPath).size(), 1);

    bool signedOut = false;
    adapter.logOutWithCompletion([&] { signedOut = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return signedOut; }));
    EXPECT_FALSE(adapter.isLogin());

    sheet->open();
    sheet->type("emailField", u"ann@example.org"_s);
    sheet->type("passwordField", kTypedPassword);
    QTest::keyClick(sheet->field("passwordField"), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->sheet->isVisible(); }, 5000)) << SheetFixture::takeAlerts().join(u'\n').toStdString();
    EXPECT_TRUE(adapter.isLogin());
    EXPECT_EQ(sheet->recorder.dismissals, 2);
    EXPECT_FALSE(log().lines().isEmpty());
}

}  // namespace
