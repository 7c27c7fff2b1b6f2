// Sign-in, sign-up, restore, password change, sign-out and the token's renewal, against the
// loopback fake server.

#include "AccountTestSupport.h"

#include "sync/account/KSAWSErrorDomain.h"
#include "sync/account/KSAWSUserInfo.h"

#include "platform/KSNotificationCenter.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QRegularExpression>
#include <QSslConfiguration>

namespace {

using Answer = FakeHttpServer::Answer;

// Records who posts KSAWSNeedUpdate during a test and wraps the two asynchronous calls, sign-in
// and refresh, so that a test can use them like plain functions. Both wrappers wait on the main
// thread, whose events the fake server needs in order to answer.
class KSAWSStorageTest : public AccountServerTest
{
protected:
    void SetUp() override
    {
        AccountServerTest::SetUp();
        KSNotificationCenter::defaultCenter().addObserver(
            this, "KSAWSNeedUpdate", [this](const KSNotification &notification) {
                // The list has no lock. That holds as long as notifications arrive on the main
                // thread, which the next line checks.
                needUpdateSenders << notification.sender;
                EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            });
    }
    void TearDown() override
    {
        // The observer goes before the base class is torn down. Its callback captures this, so one
        // left registered would write into a fixture that no longer exists.
        KSNotificationCenter::defaultCenter().removeObserver(this);
        AccountServerTest::TearDown();
    }

    static KSAWSUserInfo ann(const QString &password = kPassword)
    {
        return KSAWSUserInfo::uiWithEmail("ann@example.org", password);
    }

    // Signs in and waits for the end; the error it ended with.
    KSError signIn(KSAWSStorage &storage, const KSAWSUserInfo &userInfo = ann())
    {
        Outcomes outcomes;
        storage.logInWithUserInfo(userInfo, outcomes.completion());
        EXPECT_TRUE(outcomes.waitFor(1));
        EXPECT_TRUE(outcomes.allOnMainThread());
        // value(0) gives a default KSError when nothing arrived, and that reads as success. The
        // failed wait above is then what reports the problem.
        return outcomes.errors().value(0);
    }

    // The identity and token a refresh gives, waiting for them when it renews the token.
    QPair<QString, QString> refresh(KSAWSStorage &storage)
    {
        // The optional separates "not called yet" from "called with two empty strings", which is
        // what a failed refresh gives. The mutex is needed because the callback may run on another
        // thread than the one that polls.
        std::optional<QPair<QString, QString>> given;
        QMutex mutex;
        storage.refreshIdentity([&](const QString &identityId, const QString &token) {
            QMutexLocker locker(&mutex);
            given = {identityId, token};
        });
        EXPECT_TRUE(QTest::qWaitFor([&] {
            QMutexLocker locker(&mutex);
            return given.has_value();
        }));
        QMutexLocker locker(&mutex);
        return given.value_or(QPair<QString, QString>());
    }

    QList<const void *> needUpdateSenders;
};

}  // namespace

TEST_F(KSAWSStorageTest, ASignInStoresTheSixValuesWithTheTokensExpiry)
{
    server.setAnswer(kLoginPath, Answer::reply(kTokenRecord));
    const auto storage = makeStorage();
    EXPECT_FALSE(storage->isLoggedIn());

    // A KSError converts to true when it holds an error, so EXPECT_FALSE means the sign-in
    // succeeded. The capitals in the address must be gone from the stored e-mail.
    EXPECT_FALSE(signIn(*storage, KSAWSUserInfo::uiWithEmail("Ann@Example.org", kPassword)));
    const KSAWSCredentials expected{"ann@example.org", kHash, "us-east-1:identity-1", kOpenIdToken,
                                    now().addSecs(82800), "account-17"};
    EXPECT_EQ(storage->currentCredentials(), expected);
    EXPECT_EQ(makeStorage()->currentCredentials(), expected);  // in the secret store too
    EXPECT_TRUE(storage->isLoggedIn());
    EXPECT_EQ(storage->accountEmail(), "ann@example.org");
    EXPECT_EQ(storage->accountId(), "account-17");

    ASSERT_EQ(requestsFor(kLoginPath).size(), 1);
    EXPECT_EQ(requestsFor(kLoginPath)[0].value("hash"), kHash);
    // The count matches whole lines, so this also shows that the logged URL stops at the path: the
    // query with its token, e-mail and hash is not in the log.
    EXPECT_EQ(log().lines().count("AWS::Login URL: " + server.address().toString() + kLoginPath), 1);
    // The success line may be written after the completion has run, so it is waited for.
    EXPECT_TRUE(QTest::qWaitFor([] { return log().lines().count("AWS::Login successful.") == 1; }));
}

TEST_F(KSAWSStorageTest, ATokenIsUsedForItsLifetimeAndRenewedWhenItEnds)
{
    // The answers are used in turn: the first for the sign-in, the second for the renewal. Only
    // the token differs, which shows which answer a caller was given.
    server.setAnswers(kLoginPath,
                      {Answer::reply(kTokenRecord),
                       Answer::reply(R"({"IdentityId":"us-east-1:identity-1","Token":"open-id-token-2",)"
                                     R"("AccountId":"account-17"})")});
    const auto storage = makeStorage();
    ASSERT_FALSE(signIn(*storage));
    const QDateTime expiry = storage->currentCredentials()->tokenExpiration;

    // Within the lifetime the stored token is given at once, on the calling thread.
    advance(82799);
    // A plain bool is enough: no events run between the call and the check, so a callback that
    // came later would leave it false.
    bool given = false;
    storage->refreshIdentity([&](const QString &identityId, const QString &token) {
        given = identityId == "us-east-1:identity-1" && token == kOpenIdToken;
    });
    EXPECT_TRUE(given);
    EXPECT_EQ(requestsFor(kLoginPath).size(), 1);

    // A token whose expiry is now is renewed first.
    advance(1);
    // 82799 + 1 = 82800, the whole lifetime. The expiry itself no longer counts as valid: a token
    // is usable while now() is before it, not at it.
    ASSERT_EQ(now(), expiry);
    EXPECT_EQ(refresh(*storage), qMakePair(QString("us-east-1:identity-1"), QString("open-id-token-2")));
    EXPECT_EQ(requestsFor(kLoginPath).size(), 2);
    // The new lifetime counts from the renewal, so it ends 165600 seconds after the first sign-in,
    // not 82800 seconds after the old expiry was set.
    EXPECT_EQ(storage->currentCredentials()->tokenExpiration, now().addSecs(82800));
}

TEST_F(KSAWSStorageTest, AFailedSignInEndsOnceWithItsErrorAndLeavesNothingStored)
{
    // The body decides, not the HTTP status: a refusal sent with status 500 still gives 7. An
    // answer that is neither a refusal nor a token record gives 8 in the reader but ends the
    // sign-in with 9. A dropped connection and silence both end with 0.
    const struct
    {
        const char *label;
        Answer answer;
        qint64 code;
    } cases[] = {
        {"invalid email", Answer::reply("Invalid email"), 6},
        {"invalid password", Answer::reply("Invalid password"), 7},
        {"need update", Answer::reply("Need update"), 15},
        {"no account ID", Answer::reply(R"({"IdentityId":"id","Token":"t"})"), 9},
        {"500 with a page", Answer::reply("<html>Internal error</html>", 500), 9},
        {"500 with a refusal", Answer::reply("Invalid password", 500), 7},
        {"dropped connection", Answer::drop(), 0},
        {"silence", Answer::silence(), 0},
    };
    for (const auto &c : cases) {
        server.setAnswer(kLoginPath, c.answer);
        // Set before makeStorage(), so that the storage is created with it. For the silent server
        // this timeout is what ends the request.
        transferTimeoutMs = FakeHttpServer::clientTimeoutMs(c.answer);
        const auto storage = makeStorage();
        Outcomes outcomes;
        storage->logInWithUserInfo(ann(), outcomes.completion());
        ASSERT_TRUE(outcomes.waitFor(1)) << c.label;
        // waitFor(1) is content with the first completion. The extra 100 ms give a second one time
        // to show up, and the size check below then fails.
        QTest::qWait(100);
        ASSERT_EQ(outcomes.errors().size(), 1) << c.label;
        EXPECT_TRUE(outcomes.allOnMainThread());
        const KSError error = outcomes.errors()[0];
        EXPECT_EQ(error.domain, "KSAWSErrorDomain") << c.label;
        EXPECT_EQ(error.code, c.code) << c.label;
        EXPECT_EQ(error, KSAWSErrorWithCode(KSAWSErrorCode(c.code))) << c.label;
        EXPECT_EQ(storage->currentCredentials(), std::nullopt) << c.label;
        EXPECT_FALSE(storage->isLoggedIn());
    }
    // A sign-in's refusal is its own outcome: nobody else is told of the update.
    EXPECT_TRUE(needUpdateSenders.isEmpty());
}

TEST_F(KSAWSStorageTest, ASignInThatCannotStartEndsAtOnceAndSendsNothing)
{
    const auto storage = makeStorage();

    // Signed in already.
    ASSERT_TRUE(storage->setCurrentCredentials(signedIn()));
    // The check for an existing sign-in comes first and leaves the stored credentials, token
    // included, as they were.
    EXPECT_EQ(signIn(*storage), KSAWSErrorWithCode(KSAWSErrorAlreadyLoggedIn));
    EXPECT_EQ(storage->currentCredentials(), signedIn());

    // Offline: a sign-in in progress elsewhere keeps its credentials.
    const KSAWSCredentials signingIn = KSAWSCredentials::credentialsWithUserInfo(ann());
    // Credentials made from user info hold the e-mail and hash but no token yet, which is the
    // state during a sign-in. Bob's attempt must fail before it replaces them with his own.
    ASSERT_TRUE(storage->setCurrentCredentials(signingIn));
    Reachability::overrideInternetAvailable(false);
    EXPECT_EQ(signIn(*storage, KSAWSUserInfo::uiWithEmail("bob@example.org", "other")),
              KSAWSErrorWithCode(KSAWSErrorNoInternet));
    EXPECT_EQ(storage->currentCredentials(), signingIn);
    Reachability::overrideInternetAvailable(true);

    // No e-mail: what was stored is removed, and the token update has nothing to send.
    EXPECT_EQ(signIn(*storage, KSAWSUserInfo::uiWithEmail("", kPassword)), KSAWSErrorWithCode(KSAWSErrorLoginFailed));
    EXPECT_EQ(storage->currentCredentials(), std::nullopt);
    // The caller is told only that the login failed; the token update's own reason goes to the
    // log.
    EXPECT_TRUE(log().lines().contains("AWS::Unable to update access token::You are not logged in."));

    // Without a Secret Service the credentials cannot be kept: the user stays signed out.
    store().failWrites = true;
    // failWrites is set last because the steps above need to store credentials. The code is the
    // same as for the empty e-mail, so the text is what tells the two failures apart.
    const KSError error = signIn(*storage);
    EXPECT_EQ(error.code, KSAWSErrorLoginFailed);
    EXPECT_EQ(error.localizedDescription, "cannot store credentials");
    EXPECT_FALSE(storage->isLoggedIn());

    // Every sign-in has ended; one that had asked the server would have ended on its answer.
    EXPECT_TRUE(requestsFor(kLoginPath).isEmpty());
}

TEST_F(KSAWSStorageTest, ASignUpEndsWithTheRegisterAnswerOrWithTheSignInThatFollows)
{
    server.setAnswer(kRegisterPath, Answer::reply("Already registered"));
    const auto storage = makeStorage();

    Outcomes registered;
    // The flag decides what "Already registered" leads to. With false it is the final error; with
    // true, as below, a sign-in with the same user info follows and its result becomes the result
    // of the sign-up.
    storage->registerUser(ann(), false, registered.completion());
    ASSERT_TRUE(registered.waitFor(1));
    EXPECT_EQ(registered.errors()[0], KSAWSErrorWithCode(KSAWSErrorAlreadyRegistered));
    EXPECT_TRUE(registered.allOnMainThread());
    EXPECT_TRUE(requestsFor(kLoginPath).isEmpty());

    // An e-mail registered before, with another password: the sign-in's refusal.
    server.setAnswer(kLoginPath, Answer::reply("Invalid password"));
    Outcomes refused;
    storage->registerUser(ann(), true, refused.completion());
    ASSERT_TRUE(refused.waitFor(1));
    EXPECT_EQ(refused.errors()[0], KSAWSErrorWithCode(KSAWSErrorInvalidPassword));

    // With that account's password: signed in, without an error.
    server.setAnswer(kLoginPath, Answer::reply(kTokenRecord));
    Outcomes signedUp;
    storage->registerUser(ann(), true, signedUp.completion());
    ASSERT_TRUE(signedUp.waitFor(1));
    EXPECT_FALSE(signedUp.errors()[0]);
    EXPECT_TRUE(storage->isLoggedIn());
    // Three sign-ups make three register requests but two logins, because the first sign-up ended
    // with the register answer.
    EXPECT_EQ(requestsFor(kRegisterPath).size(), 3);
    EXPECT_EQ(requestsFor(kLoginPath).size(), 2);
}

TEST_F(KSAWSStorageTest, ARestoreEndsWithTheServersAnswer)
{
    server.setAnswers(kRestorePath, {Answer::reply("The password sent by email"), Answer::reply("No such account")});
    const auto storage = makeStorage();
    // Both restores report to one Outcomes. Waiting for the first before starting the second pairs
    // each request with its answer and keeps the errors in the order of the calls.
    Outcomes outcomes;
    storage->restorePassword("Ann@Example.org", outcomes.completion());
    ASSERT_TRUE(outcomes.waitFor(1));
    storage->restorePassword("nobody@example.org", outcomes.completion());
    ASSERT_TRUE(outcomes.waitFor(2));
    // The default KSError stands for success.
    EXPECT_EQ(outcomes.errors(), (QList<KSError>{KSError(), KSAWSErrorWithCode(KSAWSErrorNoSuchAccount)}));
    EXPECT_TRUE(outcomes.allOnMainThread());
    EXPECT_EQ(requestsFor(kRestorePath)[0].value("email"), "ann@example.org");
}

TEST_F(KSAWSStorageTest, APasswordChangeSignsInAgainWithTheNewPassword)
{
    const auto storage = makeStorage();
    ASSERT_TRUE(storage->setCurrentCredentials(signedIn()));

    // Missing arguments end at once, on the calling thread, and send nothing.
    KSAWSUserInfo noDigest;
    // Only the e-mail is set, so the old password's digest stays empty. uiWithEmail with an empty
    // password would not do here, since an empty string has a digest too.
    noDigest.setEmail("ann@example.org");
    const struct
    {
        KSAWSUserInfo userInfo;
        QString password;
    } missing[] = {{KSAWSUserInfo::uiWithEmail("", kPassword), kNewPassword}, {noDigest, kNewPassword}, {ann(), ""}};
    for (const auto &c : missing) {
        Outcomes outcomes;
        storage->changePassword(c.userInfo, c.password, outcomes.completion());
        // Checked without waiting, so the completion must have run before changePassword returned.
        // The rows lack the e-mail, the old digest and the new password in turn.
        ASSERT_EQ(outcomes.errors().size(), 1);
        EXPECT_EQ(outcomes.errors()[0].code, KSAWSErrorMissingParameters);
        EXPECT_EQ(outcomes.errors()[0].localizedDescription,
                  "Not all required params specified (email, old password, new password).");
    }

    server.setAnswers(kChangePasswordPath, {Answer::reply("Wrong password"), Answer::reply("Changed")});
    server.setAnswer(kLoginPath, Answer::reply(kTokenRecord));
    Outcomes wrong;
    storage->changePassword(ann(), kNewPassword, wrong.completion());
    ASSERT_TRUE(wrong.waitFor(1));
    EXPECT_EQ(wrong.errors()[0], KSAWSErrorWithCode(KSAWSErrorInvalidPassword));
    // A refused change leaves the user signed in with the old credentials.
    EXPECT_EQ(storage->currentCredentials(), signedIn());

    Outcomes changed;
    // The same user info is used again, so it still holds the old password. Its digest goes out as
    // ohash, while the sign-in that follows must use the digest of the new password; with the old
    // one the stored hash would no longer match the account.
    storage->changePassword(ann(), kNewPassword, changed.completion());
    ASSERT_TRUE(changed.waitFor(1));
    EXPECT_FALSE(changed.errors()[0]);
    EXPECT_TRUE(changed.allOnMainThread());
    const QString newHash = StringMD5::MD5Digest(kNewPassword);
    const FakeHttpServer::Request change = requestsFor(kChangePasswordPath).constLast();
    EXPECT_EQ(change.value("st"), kChangePasswordToken);
    EXPECT_EQ(change.value("ohash"), kHash);
    EXPECT_EQ(change.value("nhash"), newHash);
    EXPECT_EQ(requestsFor(kLoginPath).constLast().value("hash"), newHash);
    EXPECT_EQ(storage->currentCredentials()->pswdHash, newHash);
    EXPECT_TRUE(storage->isLoggedIn());
}

TEST_F(KSAWSStorageTest, ASignOutIsReportedToTheTrackerAndRemovesTheCredentials)
{
    const auto storage = makeStorage();
    ASSERT_TRUE(storage->setCurrentCredentials(signedIn()));
    storage->logout();
    EXPECT_FALSE(storage->isLoggedIn());
    // A second storage has nothing in memory from the first, so this shows that the credentials
    // have left the secret store as well.
    EXPECT_EQ(makeStorage()->currentCredentials(), std::nullopt);
    EXPECT_TRUE(log().lines().contains("AWS::Logged out"));
    // logout() returns before the tracker has heard of it, so the request is waited for. It
    // carries the account ID even though the credentials are gone by then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requestsFor(kTrackerLogoutPath).isEmpty(); }));
    EXPECT_EQ(requestsFor(kTrackerLogoutPath)[0].value("acc"), "account-17");
    EXPECT_TRUE(requestsFor(kLoginPath).isEmpty());
}

TEST_F(KSAWSStorageTest, ARefreshOutsideASignInIsSignedOutOnlyByTheServersRefusals)
{
    // The server's three refusals sign the user out. An unreadable answer or none at all says
    // nothing about the account, so the credentials stay for a later attempt. "Need update" is
    // also announced, unlike in a sign-in, where the completion already reports it.
    const struct
    {
        const char *label;
        Answer answer;
        bool signedOut;
        bool needUpdate;
    } cases[] = {
        {"invalid password", Answer::reply("Invalid password"), true, false},
        {"invalid email", Answer::reply("Invalid email"), true, false},
        {"need update", Answer::reply("Need update"), true, true},
        {"no token record", Answer::reply("{}"), false, false},
        {"silence", Answer::silence(), false, false},
    };
    for (const auto &c : cases) {
        server.setAnswer(kLoginPath, c.answer);
        // A new list, not a cleared one: Qt 6.4 compares a cleared list, which keeps its storage, with
        // an empty one by memcmp on a null pointer, which is undefined.
        needUpdateSenders = {};
        transferTimeoutMs = FakeHttpServer::clientTimeoutMs(c.answer);
        const auto storage = makeStorage();
        KSAWSCredentials expired = signedIn();
        // One second past its expiry the token cannot be handed out, so refreshIdentity has to ask
        // the server.
        expired.tokenExpiration = now().addSecs(-1);
        ASSERT_TRUE(storage->setCurrentCredentials(expired));

        // The caller gets two empty strings in each of these cases, also in those that stay signed
        // in. An empty pair therefore does not mean that the user was signed out.
        EXPECT_EQ(refresh(*storage), qMakePair(QString(), QString())) << c.label;
        EXPECT_EQ(storage->isLoggedIn(), !c.signedOut) << c.label;
        if (c.needUpdate) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !needUpdateSenders.isEmpty(); })) << c.label;
        }
        // Gives a repeated notification, or one in a row that expects none, time to arrive before
        // the list is compared.
        QTest::qWait(50);
        EXPECT_EQ(needUpdateSenders, c.needUpdate ? QList<const void *>{storage.get()} : QList<const void *>{})
            << c.label;
    }
}

TEST_F(KSAWSStorageTest, ASignOutRacingTokenAnswersLetsNothingBeStoredLate)
{
    server.setAnswer(kLoginPath, Answer::reply(kTokenRecord));
    const auto storage = makeStorage();

    // Directly: an answer that comes after the sign-out finds no credentials to go with.
    ASSERT_TRUE(storage->setCurrentCredentials(KSAWSCredentials::credentialsWithUserInfo(ann())));
    storage->logout();
    // The reader reports no error although it stores nothing, so a caller cannot take its result
    // as proof of being signed in.
    EXPECT_FALSE(storage->processUpdateTokenResponse(kTokenRecord, KSAWSCredentials::credentialsWithUserInfo(ann())));
    EXPECT_EQ(storage->currentCredentials(), std::nullopt);

    // From three threads. The fake server answers only while this thread runs its events, so
    // every token answer arrives after the last sign-out.
    constexpr int kRounds = 10;
    Outcomes signIns;
    // The refresh callbacks may run on more than one thread, so the counter and the flag are
    // atomic. Both are captured by reference and must outlive the last callback, which the waits
    // below see to.
    std::atomic_int refreshes = 0;
    std::atomic_bool identityGiven = false;
    std::thread signingIn([&] {
        for (int i = 0; i < kRounds; ++i)
            storage->logInWithUserInfo(ann(), signIns.completion());
    });
    std::thread refreshing([&] {
        for (int i = 0; i < kRounds; ++i) {
            storage->refreshIdentity([&](const QString &identityId, const QString &token) {
                if (!identityId.isEmpty() || !token.isEmpty())
                    identityGiven = true;
                ++refreshes;
            });
        }
    });
    std::thread signingOut([&] {
        for (int i = 0; i < kRounds; ++i)
            storage->logout();
    });
    // join() blocks this thread without running its events, so no answer gets through before the
    // sign-out that follows.
    signingIn.join();
    refreshing.join();
    signingOut.join();
    // The threads may have finished with a sign-in as the last call. Without this sign-out its
    // credentials would still be stored, and a late token record could be accepted for them.
    storage->logout();

    // Every token update (one per sign-in, one per refresh) logs how it ended.
    ASSERT_TRUE(QTest::qWaitFor([] {
        const QStringList lines = log().lines();
        // The pattern matches a token update's success and its failure alike: 10 sign-ins and 10
        // refreshes make 20 lines, however the threads interleaved.
        return lines.filter(QRegularExpression("^AWS::(Access token updated successfully\\.|Unable to update access "
                                               "token::)")).size() == 2 * kRounds;
    }));
    ASSERT_TRUE(signIns.waitFor(kRounds));
    // Leaves time for a surplus completion or a late write to the secret store, which the checks
    // below would then find.
    QTest::qWait(100);
    EXPECT_EQ(storage->currentCredentials(), std::nullopt);
    EXPECT_EQ(makeStorage()->currentCredentials(), std::nullopt);
    EXPECT_EQ(refreshes, kRounds);
    EXPECT_FALSE(identityGiven);
    // Each sign-in ended once: taken over by the next one or by a sign-out.
    EXPECT_EQ(signIns.errors().size(), kRounds);
    for (const KSError &error : signIns.errors())
        EXPECT_EQ(error, KSAWSErrorWithCode(KSAWSErrorLoginFailed));
}

TEST_F(KSAWSStorageTest, ASelfSignedServerIsRefusedBeforeItHearsARequest)
{
    FakeHttpServer tlsServer(QStringLiteral(LINTAVO_TEST_DATA_DIR "/account/self-signed-test-certificate.pem"));
    ASSERT_TRUE(tlsServer.isListening());
    tlsServer.setAnswer(kLoginPath, Answer::reply(kTokenRecord));
    tlsServer.setAnswer("/trusted", Answer::reply("hello"));

    // A client that trusts this certificate is served: the server itself works.
    QFile pem(QStringLiteral(LINTAVO_TEST_DATA_DIR "/account/self-signed-test-certificate.pem"));
    ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
    // The certificate is added to a copy of the default configuration and used for this one
    // request. Changing the default itself could make the storage's client trust the server too,
    // and the refusal below would not be tested.
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.addCaCertificates(QSslCertificate::fromData(pem.readAll()));
    QNetworkRequest trustedRequest(QUrl(tlsServer.address().toString() + "/trusted"));
    trustedRequest.setSslConfiguration(trusting);
    QNetworkAccessManager manager;
    // Declared after the manager, so it is destroyed before it. The manager is the reply's parent
    // and would otherwise delete it first, leaving the unique_ptr to delete it again.
    std::unique_ptr<QNetworkReply> reply(manager.get(trustedRequest));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }));
    ASSERT_EQ(reply->readAll(), "hello") << reply->errorString().toStdString();
    ASSERT_EQ(tlsServer.requests().size(), 1);

    setSetting(KSAWSSettings::kAccountServerAddressKey, tlsServer.address().toString());
    const auto storage = makeStorage();
    EXPECT_EQ(signIn(*storage), KSAWSErrorWithCode(KSAWSErrorNoConnection));
    EXPECT_FALSE(storage->isLoggedIn());
    // Still the one request from the trusting client: the refused connection ended in the TLS
    // handshake, so no token, e-mail or hash reached this server.
    EXPECT_EQ(tlsServer.requests().size(), 1);
}
