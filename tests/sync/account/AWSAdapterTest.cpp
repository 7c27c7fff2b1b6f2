// The account adapter over a fake account service installed in the program's sync manager:
// reading the account, the credentials dictionaries of the four account operations and their
// completions, and the sign-out that waits for the service's report.
#include "account/FakeAccountService.h"

#include "sync/KSSyncManager.h"
#include "sync/account/AWSAdapter.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class AWSAdapterTest : public ::testing::Test
{
protected:
    Journal journal;
    FakeAccountService *aws = nullptr;
    FakeAccountService *evernote = nullptr;
    AWSAdapter adapter;

    void SetUp() override
    {
        aws = new FakeAccountService(KSSyncServiceIDs::AWS, &journal);
        evernote = new FakeAccountService(KSSyncServiceIDs::Evernote, &journal);
        KSSyncManager::instance().setSyncServiceFactory(std::make_unique<ScriptedFactory>(QList<KSSyncService *>{aws, evernote}));
    }
    void TearDown() override
    {
        KSSyncManager::instance().setSyncServiceFactory(nullptr);
        delete aws;
        delete evernote;
    }
    bool observing() const { return KSSyncManager::instance().delegates().contains(&adapter); }
};

}  // namespace

// Before the services exist the account reads as signed out, a sign-out completes at once, and
// every account operation fails at once with an error of ours, so that no spinner turns for ever.
TEST(AWSAdapterWithoutServicesTest, ReadsAsSignedOutAndFailsEachOperationAtOnce)
{
    AWSAdapter adapter;
    EXPECT_FALSE(adapter.isLogin());
    EXPECT_TRUE(adapter.loginEmail().isNull());
    EXPECT_TRUE(adapter.accountId().isNull());
    int signOuts = 0;
    adapter.logOutWithCompletion([&] { ++signOuts; });
    EXPECT_EQ(signOuts, 1);

    QStringList answers;
    const auto record = [&](bool success, const KSError &error) {
        answers << QStringLiteral("%1 %2 %3 %4")
                       .arg(success)
                       .arg(error.domain)
                       .arg(error.code)
                       .arg(error.localizedDescription.isEmpty() ? "no text" : "text");
    };
    adapter.logIn(u"a@b.c"_s, u"pw"_s, record);
    adapter.signUp(u"a@b.c"_s, u"Ann"_s, u"pw"_s, true, record);
    adapter.resetPassword(u"a@b.c"_s, record);
    adapter.changePassword(u"old"_s, u"new"_s, record);
    EXPECT_EQ(answers, QStringList(4, u"0 KSAWSErrorDomain -1 text"_s));
    adapter.logIn(u"a@b.c"_s, u"pw"_s, nullptr);                                // skipped
}

TEST_F(AWSAdapterTest, ReadsTheSignedInAccountFromTheService)
{
    EXPECT_FALSE(adapter.isLogin());
    EXPECT_TRUE(adapter.loginEmail().isNull());
    aws->signIn(u"ann@example.com"_s);
    EXPECT_TRUE(adapter.isLogin());
    EXPECT_EQ(adapter.loginEmail(), u"ann@example.com"_s);
    EXPECT_EQ(adapter.accountId(), u"id-ann@example.com"_s);
}

TEST_F(AWSAdapterTest, AccountOperationsHandTheServiceTheirDictionaryAndReportItsAnswer)
{
    struct Case
    {
        bool signedIn;
        std::function<void(AWSAdapter &, KSNetworkUserSessionProtocol::AccountCompletion)> call;
        QString expected;
    };
    const Case cases[] = {
        {false, [](AWSAdapter &a, auto done) { a.logIn(u"a@b.c"_s, u"pw"_s, done); },
         u"link email=a@b.c password=pw"_s},
        {false,
         [](AWSAdapter &a, auto done) {
             a.signUp(u"a@b.c"_s, u"Ann"_s, u"pw"_s, false, done);
         },
         u"signUp email=a@b.c name=Ann password=pw subscirbe=false"_s},
        {false, [](AWSAdapter &a, auto done) { a.resetPassword(u"a@b.c"_s, done); },
         u"restore email=a@b.c"_s},
        {true, [](AWSAdapter &a, auto done) { a.changePassword(u"old"_s, u"new"_s, done); },
         u"change email=ann@x.org new_password=new password=old"_s},
        // Signed out: the e-mail is left out and the service refuses the change itself.
        {false, [](AWSAdapter &a, auto done) { a.changePassword(u"old"_s, u"new"_s, done); },
         u"change new_password=new password=old"_s},
    };
    const KSError refused(u"KSAWSErrorDomain"_s, 7, u"Wrong password"_s);
    for (const Case &c : cases) {
        for (const KSError &answer : {KSError(), refused}) {
            journal.clear();
            aws->linked = false;
            if (c.signedIn)
                aws->signIn(u"ann@x.org"_s);
            aws->answer = answer;
            QStringList completions;
            c.call(adapter, [&](bool success, const KSError &error) {
                completions << QStringLiteral("%1 %2").arg(success).arg(error.code);
            });
            EXPECT_EQ(journal.lines(), QStringList{c.expected});
            EXPECT_EQ(completions, QStringList{answer ? u"0 7"_s : u"1 0"_s}) << c.expected.toStdString();
        }
    }
    // A missing completion is skipped.
    adapter.logIn(u"a@b.c"_s, u"pw"_s, nullptr);
}

TEST_F(AWSAdapterTest, SignOutWhileSignedOutCompletesAtOnceWithoutUnlinking)
{
    int completions = 0;
    adapter.logOutWithCompletion([&] { ++completions; });
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(observing());
    EXPECT_TRUE(journal.lines().isEmpty());
}

TEST_F(AWSAdapterTest, SignOutCompletesOnceTheServiceReportsItAndOnlyTheLatestCompletionRuns)
{
    aws->signIn(u"ann@x.org"_s);
    aws->deferUnlink = true;  // a pass is running: the sign-out waits for its end
    QStringList completions;
    adapter.logOutWithCompletion([&] { completions << u"first"_s; });
    adapter.logOutWithCompletion([&] { completions << u"second"_s; });
    EXPECT_EQ(journal.lines(), (QStringList{u"unlink AWS"_s, u"unlink AWS"_s}));
    EXPECT_TRUE(observing());

    // Other services' sign-outs leave it waiting.
    evernote->finishUnlink();
    settle({}, 50);
    EXPECT_TRUE(completions.isEmpty());

    aws->finishUnlink();
    ASSERT_TRUE(settle([&] { return !completions.isEmpty(); }));
    EXPECT_EQ(completions, QStringList{u"second"_s});
    EXPECT_FALSE(observing());
    EXPECT_FALSE(adapter.logoutCompletion());
}

TEST_F(AWSAdapterTest, SignOutWithoutCompletionDoesNotObserve)
{
    aws->signIn(u"ann@x.org"_s);
    adapter.logOutWithCompletion(nullptr);
    EXPECT_EQ(journal.lines(), QStringList{u"unlink AWS"_s});
    EXPECT_FALSE(observing());
}

// The adapter takes itself off the manager's observers from inside the manager's relay of the
// sign-out; an observer after it in the list still hears the event.
TEST_F(AWSAdapterTest, LeavingDuringTheRelayLetsLaterObserversHearTheSignOut)
{
    struct Later : KSSyncManagerDelegate
    {
        QStringList heard;
        void syncServiceUnlinked(const QString &serviceID) override { heard << serviceID; }
    } later;
    aws->signIn(u"ann@x.org"_s);
    aws->deferUnlink = true;
    int completions = 0;
    adapter.logOutWithCompletion([&] { ++completions; });
    KSSyncManager::instance().addDelegate(&later);
    ASSERT_EQ(KSSyncManager::instance().delegates().indexOf(&adapter) + 1,
              KSSyncManager::instance().delegates().indexOf(&later));

    aws->finishUnlink();
    ASSERT_TRUE(settle([&] { return !later.heard.isEmpty(); }));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(later.heard, QStringList{u"AWS"_s});
    EXPECT_FALSE(observing());
    KSSyncManager::instance().removeDelegate(&later);
}
