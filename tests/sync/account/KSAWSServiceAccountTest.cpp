// The account service's data choice after a change of account, and its account operations:
// sign-in, sign-up, password restore and change, sign-out, the link-state events, enabling.

#include "AccountServiceFixture.h"

#include "sync/account/KSAWSErrorDomain.h"

#include "model/files/KSFileLocker.h"

using namespace Qt::StringLiterals;

namespace {

const QVariantMap kSignIn{{u"email"_s, u"ann@example.org"_s}, {u"password"_s, kPassword}};

}  // namespace

class AccountChoiceTest : public AccountServiceTest
{
protected:
    QString account(AccountDevice &device) const
    {
        return device.defaults.stringForKey(KSAWSService::latestSuccessfulSyncAccountKey);
    }
    QStringList serverFiles() const
    {
        QStringList names;
        for (const QString &stored : s3.keys())
            names << stored.mid(identityId.size() + 1);
        names.sort();
        return names;
    }
    // The service's own sign-in, to its completion.
    KSError signIn(AccountDevice &device, const QVariantMap &credentials = kSignIn)
    {
        Outcomes outcomes;
        device.service->linkAccount(credentials, outcomes.completion());
        EXPECT_TRUE(outcomes.waitFor(1));
        return outcomes.errors().value(0);
    }
    qint64 version(const QString &path) { return files->itemVersionNumberIsModified(path, nullptr); }
};

// ---- the data choice -------------------------------------------------------------------------------

// The table of outcomes after a change of account, without asking.
TEST_F(AccountChoiceTest, OneSidedOrEqualDataIsDecidedWithoutAsking)
{
    // An empty server folder: every local file goes up with its version raised.
    AccountDevice &device = addDevice(u"U"_s);
    device.chooseAgain();
    const QString a = id(u"a"_s), b = id(u"b"_s);
    newDocument(device.path(a), {u"a"_s});
    newDocument(device.path(b), {u"b"_s});
    const qint64 before = version(device.path(a));
    EXPECT_TRUE(device.runPass().contains(u"syncEnded AWS"_s));
    EXPECT_EQ(device.prompt.asked, 0);
    EXPECT_EQ(serverFiles(), (QStringList{a, b}));
    EXPECT_EQ(version(device.path(a)), before + 1);
    EXPECT_EQ(account(device), u"account-17"_s);

    // Both sides the same: an ordinary pass.
    device.chooseAgain();
    const QStringList journal = device.runPass();
    EXPECT_EQ(device.prompt.asked, 0);
    EXPECT_FALSE(journal.contains(u"changesInDocumentFolder AWS"_s));
    EXPECT_TRUE(logLines.lines().contains(u"AWS::AWS and Sandbox contents are equal so don't ask what data to use."_s));
    EXPECT_EQ(account(device), u"account-17"_s);

    // A device whose store is empty takes the server's files, and the store reloads clean.
    AccountDevice &other = addDevice(u"V"_s);
    other.chooseAgain();
    EXPECT_TRUE(other.runPass().contains(u"changesInDocumentFolder AWS"_s));
    EXPECT_EQ(other.prompt.asked, 0);
    EXPECT_EQ(other.files(), (QStringList{a, b}));
    EXPECT_EQ(rowsAt(other.path(b)), QStringList{u"b"_s});
    EXPECT_GT(other.source.cleanLoads, 0);
}

// Both sides hold documents that differ: the user is asked, and either answer replaces the other side.
TEST_F(AccountChoiceTest, DifferingDataAsksAndTheAnswerReplacesTheOtherSide)
{
    const QString mine = id(u"mine"_s), theirs = id(u"theirs"_s);
    int round = 0;
    for (const int answer : {KSDataChoicePrompt::UseServerData, KSDataChoicePrompt::UseLocalData}) {
        for (const QString &stored : s3.keys())
            s3.removeObject(stored);
        devices.clear();
        AccountDevice &device = addDevice(u"Q%1"_s.arg(++round));
        device.chooseAgain();
        device.prompt.answer = answer;
        newDocument(device.path(mine), {u"mine"_s});
        putOnServer(theirs, {u"theirs"_s}, at(0));

        EXPECT_TRUE(device.runPass().contains(u"syncEnded AWS"_s));
        EXPECT_EQ(device.prompt.asked, 1);
        const QStringList kept{answer == KSDataChoicePrompt::UseServerData ? theirs : mine};
        EXPECT_EQ(device.files(), kept) << answer;
        EXPECT_EQ(serverFiles(), kept) << answer;
        EXPECT_EQ(device.registered().keys(), kept) << answer;
        EXPECT_EQ(account(device), u"account-17"_s);
        EXPECT_FALSE(KSFileLocker::instance().isFileLocked(device.path(mine)));

        device.runPass();
        EXPECT_EQ(device.prompt.asked, 1) << "asked once per sign-in";
    }
}

// "Use Local Data" whose uploads fail after the server folder was emptied: the account is not
// recorded, the locks are free, and the next pass decides again, now without asking.
TEST_F(AccountChoiceTest, AChoiceThatFailsPartWayIsDecidedAgainByTheNextPass)
{
    AccountDevice &device = addDevice(u"P"_s);
    device.chooseAgain();
    device.prompt.answer = KSDataChoicePrompt::UseLocalData;
    const QString mine = id(u"mine"_s), theirs = id(u"theirs"_s);
    newDocument(device.path(mine), {u"mine"_s});
    putOnServer(theirs, {u"theirs"_s}, at(0));

    fail({"PUT", false, 0, serverError()});
    device.runPass();
    clearFault();
    EXPECT_EQ(device.prompt.asked, 1);
    EXPECT_EQ(serverFiles(), QStringList());
    EXPECT_EQ(device.files(), QStringList{mine});
    EXPECT_FALSE(KSFileLocker::instance().isFileLocked(device.path(mine)));
    EXPECT_EQ(account(device), QString());

    device.runPass();
    EXPECT_EQ(device.prompt.asked, 1);
    EXPECT_EQ(serverFiles(), QStringList{mine});
    EXPECT_EQ(account(device), u"account-17"_s);
}

// Signing out removes the record of the account, so that signing in again, to the same account,
// decides again.
TEST_F(AccountChoiceTest, SigningOutAndInAgainMakesTheChoiceAgain)
{
    AccountDevice &device = addDevice(u"S"_s);
    newDocument(device.path(id(u"mine"_s)), {u"mine"_s});
    device.runPass();
    putOnServer(id(u"theirs"_s), {u"theirs"_s}, at(0));
    device.service->unlink();
    EXPECT_EQ(account(device), QString());
    EXPECT_FALSE(device.service->isLinked());
    ASSERT_FALSE(signIn(device));
    device.runPass();
    EXPECT_EQ(device.prompt.asked, 1);
}

// ---- account operations ----------------------------------------------------------------------------

// Missing values end at once with the fixed texts: no backup, no event, no request.
TEST_F(AccountChoiceTest, MissingCredentialsFailAtOnceWithTheirTexts)
{
    AccountDevice &device = addDevice(u"X"_s);
    KSAWSService &service = *device.service;
    const auto accountRequests = [this] {
        int count = 0;
        for (const FakeHttpServer::Request &request : server.requests())
            count += QStringList{kLoginPath, kRegisterPath, kRestorePath, kChangePasswordPath}.contains(request.path);
        return count;
    };
    const int requests = accountRequests();
    const auto errorOf = [](const std::function<void(KSSyncService::CredentialsCompletion)> &call) {
        std::optional<KSError> answer;
        call([&answer](const KSError &error) { answer = error; });
        return answer.value_or(KSError()).localizedDescription;
    };
    const QVariantMap change{{u"email"_s, u"ann@example.org"_s}, {u"password"_s, kPassword}};
    EXPECT_EQ(errorOf([&](auto done) { service.changeCredentials(change, done); }),
              u"Not specified required params to change password"_s);
    service.unlink();
    settle({}, 100);
    device.journal.clear();
    const QVariantMap noPassword{{u"email"_s, u"ann@example.org"_s}, {u"password"_s, u""_s}};
    EXPECT_EQ(errorOf([&](auto done) { service.linkAccount(noPassword, done); }),
              u"Not specified login or password"_s);
    EXPECT_EQ(errorOf([&](auto done) { service.signUp({{u"password"_s, kPassword}}, done); }),
              u"Not specified login or password"_s);
    EXPECT_EQ(errorOf([&](auto done) { service.restoreCredentials({}, done); }), u"Not specified email"_s);
    EXPECT_EQ(errorOf([&](auto done) { service.changeCredentials(change, done); }),
              u"Trying to change password when isn't logged in"_s);
    settle({}, 100);
    EXPECT_EQ(device.journal.lines(), QStringList());
    EXPECT_EQ(device.source.backups, 0);
    EXPECT_EQ(accountRequests(), requests);
    EXPECT_EQ(service.credentials(), QVariantMap());
}

// The first sign-in backs the documents up before its request, announces the link, and asks for a
// sync cycle after the delay; later sign-ins make no backup. A failed backup is tried again.
TEST_F(AccountChoiceTest, SignInBacksUpOnceAnnouncesTheLinkAndAsksForACycleLater)
{
    AccountDevice &device = addDevice(u"I"_s);
    KSAWSService &service = *device.service;
    service.setSyncDelayAfterLink(std::chrono::milliseconds(200));
    service.unlink();
    settle({}, 100);

    device.source.failBackups = true;
    device.journal.clear();
    ASSERT_FALSE(signIn(device));
    EXPECT_FALSE(device.defaults.boolForKey(KSAWSService::backupedAtLoginKey));
    EXPECT_EQ(device.journal.lines().filter(u"service"_s),
              (QStringList{u"serviceStartLinking AWS"_s, u"serviceLinked AWS"_s}));
    EXPECT_TRUE(settle([&] { return device.journal.lines().contains(u"sync"_s); }, 2000));

    device.source.failBackups = false;
    service.unlink();
    ASSERT_FALSE(signIn(device));
    EXPECT_EQ(device.source.backups, 1);
    EXPECT_TRUE(device.defaults.boolForKey(KSAWSService::backupedAtLoginKey));
    service.unlink();
    ASSERT_FALSE(signIn(device));
    EXPECT_EQ(device.source.backups, 1);
    EXPECT_EQ(service.credentials(),
              (QVariantMap{{u"accountId"_s, u"account-17"_s}, {u"email"_s, u"ann@example.org"_s}}));

    // A refused sign-in: the failure is announced after the caller's completion, and no cycle.
    service.unlink();
    server.setAnswer(kLoginPath, FakeHttpServer::Answer::reply("Invalid password"));
    settle({}, 100);
    device.journal.clear();
    EXPECT_TRUE(signIn(device));
    settle({}, 400);
    EXPECT_EQ(device.journal.lines().filter(u"service"_s),
              (QStringList{u"serviceStartLinking AWS"_s, u"serviceLinkFailed AWS"_s}));
}

// A sign-out asked for during a pass waits for its end: syncEnded, then serviceUnlinked.
TEST_F(AccountChoiceTest, SignOutDuringAPassRunsWhenThePassHasEnded)
{
    objectStoreTimeoutMs = FakeHttpServer::kSilenceTimeoutMs;
    AccountDevice &device = addDevice(u"O"_s);
    fail({"GET", true, 0, Answer::silence()});
    device.journal.clear();
    device.service->sync(nullptr);
    ASSERT_TRUE(settle([&] { return device.journal.lines().contains(u"syncStarted AWS"_s); }));
    device.service->unlink();
    EXPECT_TRUE(device.service->isLinked());
    ASSERT_TRUE(settle([&] { return device.journal.lines().contains(u"serviceUnlinked AWS"_s); }));
    clearFault();
    const QStringList lines = device.journal.lines();
    EXPECT_LT(lines.indexOf(u"syncEnded AWS"_s), lines.indexOf(u"serviceUnlinked AWS"_s));
    EXPECT_FALSE(device.service->isLinked());

    // Signed out already: no event.
    device.journal.clear();
    device.service->unlink();
    settle({}, 100);
    EXPECT_EQ(device.journal.lines(), QStringList());
}

// The passes announce changes of the link state: disabling while signed in, enabling while signed out.
TEST_F(AccountChoiceTest, PassesAnnounceChangesOfTheLinkState)
{
    AccountDevice &device = addDevice(u"L"_s);
    KSAWSService &service = *device.service;
    EXPECT_FALSE(device.runPass().filter(u"service"_s).size());  // the first pass only records

    service.setEnabled(false);
    EXPECT_TRUE(device.runPass().contains(u"serviceUnlinked AWS"_s));
    bool hasDocs = true;
    service.hasDocsWithCompletion([&hasDocs](bool answer) { hasDocs = answer; });
    EXPECT_FALSE(hasDocs);

    service.unlink();
    settle({}, 100);
    device.journal.clear();
    service.setEnabled(true);  // asks for a pass of its own
    EXPECT_TRUE(settle([&] { return device.journal.lines().contains(u"serviceLinkFailed AWS"_s); }));

    ASSERT_FALSE(signIn(device));
    device.journal.clear();
    EXPECT_TRUE(device.runPass().contains(u"serviceLinked AWS"_s));
}

TEST_F(AccountChoiceTest, HasDocsAsksTheServerFolder)
{
    AccountDevice &device = addDevice(u"H"_s);
    const auto hasDocs = [&] {
        std::atomic_int answer = -1;
        device.service->hasDocsWithCompletion([&answer](bool docs) { answer = docs; });
        EXPECT_TRUE(settle([&] { return answer >= 0; }));
        return answer == 1;
    };
    EXPECT_FALSE(hasDocs());
    putOnServer(id(u"doc"_s), {u"d"_s}, at(0));
    EXPECT_TRUE(hasDocs());
    fail({"GET", true, 0, serverError()});
    EXPECT_FALSE(hasDocs());
    clearFault();
}
