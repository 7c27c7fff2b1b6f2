// What the account tests share: a secret store whose writes can fail and whose reads can be
// slow, a record of completions that any thread may add to (log lines go to a Journal), and the fixture of
// the account server's tests (a loopback fake server, the settings pointing at it, a clock).
#pragma once

#include "sync/SyncTestSupport.h"

#include "sync/account/KSAWSStorage.h"
#include "sync/account/KSAWSSettings.h"
#include "sync/account/KSNetworkThread.h"
#include "sync/account/StringMD5.h"

#include "foundation/system/BundleAppParameters.h"
#include "foundation/system/KSLog.h"
#include "foundation/system/Reachability.h"
#include "platform/KSMemorySecretStore.h"
#include "platform/KSUserDefaults.h"
#include "services/KSServiceSettings.h"
#include "services/tracker/KSUserTracker.h"
#include "support/FakeHttpServer.h"

#include <QCoreApplication>
#include <QMutex>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// The memory store, whose writes can be made to fail as they do without a Secret Service, and
// whose reads can be made slow as the Secret Service's are.
class AccountSecretStore : public KSMemorySecretStore
{
public:
    Result readSecret(const QString &service, const QString &key) override
    {
        Result result = KSMemorySecretStore::readSecret(service, key);
        if (slowReads)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return result;
    }
    Result writeSecret(const QString &service, const QString &key, const QByteArray &data) override
    {
        return failWrites ? Result::failure() : KSMemorySecretStore::writeSecret(service, key, data);
    }

    std::atomic_bool failWrites = false;
    std::atomic_bool slowReads = false;
};

// The completions of account operations: each call's error and whether it ran on the main thread.
class Outcomes
{
public:
    KSAWSStorage::Completion completion()
    {
        return [this](const KSError &error) {
            QMutexLocker locker(&m_mutex);
            m_errors << error;
            m_onMainThread << (QThread::currentThread() == QCoreApplication::instance()->thread());
        };
    }
    // Runs the main thread's events until that many completions have run.
    bool waitFor(qsizetype count, int timeoutMs = 5000) const
    {
        return QTest::qWaitFor([&] { return errors().size() >= count; }, timeoutMs);
    }
    QList<KSError> errors() const
    {
        QMutexLocker locker(&m_mutex);
        return m_errors;
    }
    bool allOnMainThread() const
    {
        QMutexLocker locker(&m_mutex);
        return !m_onMainThread.contains(false);
    }

private:
    mutable QMutex m_mutex;
    QList<KSError> m_errors;
    QList<bool> m_onMainThread;
};

inline const QString kCredentialsService = QStringLiteral("org.lintavo.Lintavo-ksawss");
inline const QString kLoginPath = QStringLiteral("/aws/account/identity.php");
inline const QString kRegisterPath = QStringLiteral("/aws/account/register.php");
inline const QString kRestorePath = QStringLiteral("/aws/account/restore.php");
inline const QString kChangePasswordPath = QStringLiteral("/aws/account/chpswd.php");
inline const QString kTrackerLogoutPath = QStringLiteral("/aws/account/logout.php");
inline const QString kAccessToken = QStringLiteral("st0ken4ab");
inline const QString kChangePasswordToken = QStringLiteral("ch4ngetk9");
inline const QString kPassword = QStringLiteral("secret");
inline const QString kHash = StringMD5::MD5Digest(kPassword);
inline const QString kOpenIdToken = QStringLiteral("open-id-token-1");
inline const QByteArray kTokenRecord =
    R"({"IdentityId":"us-east-1:identity-1","Token":"open-id-token-1","AccountId":"account-17"})";

// The fixture of the account server's tests. The secret store and the log record live as long
// as the process: a late answer of an earlier test may still reach them.
class AccountServerTest : public ::testing::Test
{
protected:
    static AccountSecretStore &store()
    {
        static auto *store = new AccountSecretStore;
        return *store;
    }
    static Journal &log()
    {
        static auto *lines = new Journal;
        return *lines;
    }

    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        KSNetworkThread::instance();  // made here, on the main thread
        BundleAppParameters::setInfoDictionary({{"CFBundleIdentifier", "org.lintavo.Lintavo"},
                                               {"CFBundleShortVersionString", "2.4"},
                                               {"CFBundleDisplayName", "Lintavo"}});
        KSSecretStore::setShared(&store());
        store().failWrites = false;
        store().deleteSecret(kCredentialsService, "Account");
        // Sign-outs report to the process's tracker; a report of an earlier test is let finish.
        ASSERT_TRUE(QTest::qWaitFor([] { return !KSUserTracker::instance().performingRequest(); }));
        for (const char *key : {"sendqueue", "urlhistory"})
            defaults().removeObjectForKey(key);
        setSetting(KSAWSSettings::kAccountServerAddressKey, server.address().toString());
        setSetting(KSServiceSettings::kAccountAccessTokenKey, kAccessToken);
        setSetting(KSAWSSettings::kPasswordChangeAccessTokenKey, kChangePasswordToken);
        setSetting(KSServiceSettings::kUserTrackerAddressKey, server.address().toString());
        Reachability::overrideInternetAvailable(true);
        log().clear();
        KSLog::setSink([](const QString &line) { log().add(line); });
    }

    void TearDown() override
    {
        KSLog::setSink(nullptr);
        Reachability::overrideInternetAvailable(std::nullopt);
        // No line shows a query, an access token, a digest or a sign-in token.
        for (const QString &line : log().lines()) {
            for (const QString &secret : secrets())
                EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        }
    }

    virtual QStringList secrets() const
    {
        return {kAccessToken, kChangePasswordToken, kHash, StringMD5::MD5Digest(kNewPassword), kOpenIdToken,
                "open-id-token-2", "?st=", "hash="};
    }

    static KSUserDefaults &defaults() { return KSUserDefaults::standardUserDefaults(); }
    static void setSetting(const char *key, const QString &value)
    {
        defaults().setObject(value, QString::fromLatin1(key));
    }

    std::shared_ptr<KSAWSStorage> makeStorage(QTimeZone zone = QTimeZone(3600))
    {
        KSAWSStorage::Environment environment;
        environment.now = [this] { return QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC); };
        environment.timeZone = zone;
        environment.locale = QLocale("de_DE");
        environment.transferTimeoutMs = transferTimeoutMs;
        return KSAWSStorage::create("lintavo", "us-east-1:5f1c9e4e-pool", "login.lintavo.example", "lintavo-bucket",
                                    {}, environment);
    }

    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC); }
    void advance(qint64 seconds) { nowMs += seconds * 1000; }

    // The record of a user who signed in at the current time.
    KSAWSCredentials signedIn() const
    {
        return {"ann@example.org", kHash, "us-east-1:identity-1", kOpenIdToken, now().addSecs(82800), "account-17"};
    }

    QList<FakeHttpServer::Request> requestsFor(const QString &path) const
    {
        QList<FakeHttpServer::Request> found;
        for (const FakeHttpServer::Request &request : server.requests()) {
            if (request.path == path)
                found << request;
        }
        return found;
    }

    inline static const QString kNewPassword = QStringLiteral("n3w pässword");

    FakeHttpServer server;
    // Of the storages made from now on (see FakeHttpServer::clientTimeoutMs).
    int transferTimeoutMs = FakeHttpServer::kAnswerTimeoutMs;
    std::atomic<qint64> nowMs = QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch();
};
