/*
 * Exercises how an AWS storage keeps its signed-in record: as one JSON item in a secret store,
 * with a copy cached in the storage object. Tests write the item directly or through
 * setCurrentCredentials, then compare what the store holds with what currentCredentials returns. A
 * storage made afresh has no cached record, so reading through it shows the item itself, while one
 * storage kept through a test also shows its cache. The fixture owns the store and the clock that
 * the storages use.
 */
#include "AccountTestSupport.h"

#include "platform/KSRunLoop.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class KSAWSStorageCredentialsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BundleAppParameters::setInfoDictionary({{"CFBundleIdentifier", "org.lintavo.Lintavo"}});
        // The store is a fixture member handed over by address, so TearDown has to take it back
        // out before the fixture is destroyed.
        KSSecretStore::setShared(&store);
    }
    void TearDown() override
    {
        // A storage whose identity changed asks the network thread to read the item again; that
        // read must be over before the store it reads from goes with the test.
        KSRunLoop::perform(KSNetworkThread::instance().thread(), [] {}, true);
        KSSecretStore::setShared(nullptr);
    }

    std::shared_ptr<KSAWSStorage> makeStorage()
    {
        return KSAWSStorage::create("lintavo", "us-east-1:pool", "org.lintavo.login", "bucket", {},
                                    {[this] { return now; }});
    }

    void putItem(const QJsonObject &item)
    {
        // The qualified name calls the base class directly and skips any override in
        // AccountSecretStore, so a test can plant an item as it likes.
        store.KSMemorySecretStore::writeSecret(kCredentialsService, "Account", QJsonDocument(item).toJson());
    }
    // The item as the secret store holds it; nothing when there is none.
    std::optional<QJsonObject> item()
    {
        const KSSecretStore::Result result = store.readSecret(kCredentialsService, "Account");
        if (!result.ok())
            return std::nullopt;
        return QJsonDocument::fromJson(result.data).object();
    }

    static KSAWSCredentials fullRecord()
    {
        // The token runs out on 2 March at 08:00, 23 hours after the fixture's clock, so it is
        // still current.
        return {"ann@example.org", kHash, "us-east-1:identity", "open-id-token",
                QDateTime(QDate(2024, 3, 2), QTime(8, 0), Qt::UTC), "account-17"};
    }

    AccountSecretStore store;
    QDateTime now = QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
};

}  // namespace

TEST_F(KSAWSStorageCredentialsTest, TheItemIsAJsonObjectThatReadsBackWhole)
{
    EXPECT_EQ(makeStorage()->keychainServiceName(), kCredentialsService);
    EXPECT_EQ(makeStorage()->currentCredentials(), std::nullopt);

    ASSERT_TRUE(makeStorage()->setCurrentCredentials(fullRecord()));
    // 1709366400000 is 2 March 2024, 08:00 UTC, in milliseconds since the epoch.
    const QJsonObject expected{{"email", "ann@example.org"},
                               {"pswdHash", kHash},
                               {"identityId", "us-east-1:identity"},
                               {"token", "open-id-token"},
                               {"tokenExpiration", 1709366400000.0},
                               {"accountId", "account-17"}};
    EXPECT_EQ(item(), expected);
    EXPECT_EQ(makeStorage()->currentCredentials(), fullRecord());

    // Keys of another version stay; empty fields leave no key.
    QJsonObject withMore = expected;
    withMore.insert("laterKey", 3);
    putItem(withMore);
    // An address and a digest alone make a record that can be saved. The write starts from the
    // stored item: identityId, token, tokenExpiration and accountId go, and laterKey stays at 3.
    KSAWSCredentials signingIn{"ann@example.org", kHash, {}, {}, {}, {}};
    ASSERT_TRUE(makeStorage()->setCurrentCredentials(signingIn));
    EXPECT_EQ(item(), (QJsonObject{{"email", "ann@example.org"}, {"pswdHash", kHash}, {"laterKey", 3}}));
}

TEST_F(KSAWSStorageCredentialsTest, ALegacyPasswordItemReadsAsItsDigestAndTheNextWriteDropsIt)
{
    putItem({{"email", "ann@example.org"}, {"password", "secret"}, {"identityId", "id"}, {"accountId", "17"}});
    const std::optional<KSAWSCredentials> read = makeStorage()->currentCredentials();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pswdHash, kHash);
    EXPECT_EQ(read->identityId, "id");

    ASSERT_TRUE(makeStorage()->setCurrentCredentials(*read));
    EXPECT_FALSE(item()->contains("password"));
    EXPECT_EQ(item()->value("pswdHash"), kHash);
}

TEST_F(KSAWSStorageCredentialsTest, ACapitalisedEmailIsStoredLowerCasedWithATokenThatHasRunOut)
{
    // The stored expiry lies in 2100, so the expected 08:59:50, ten seconds before the fixture's
    // clock, can only come from the conversion.
    QJsonObject legacy{{"email", "Ann@Example.ORG"}, {"pswdHash", kHash}, {"identityId", "id"},
                       {"token", "t"}, {"tokenExpiration", 4102444800000.0}, {"accountId", "17"}};
    putItem(legacy);
    const std::optional<KSAWSCredentials> read = makeStorage()->currentCredentials();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->email, "ann@example.org");
    EXPECT_EQ(read->tokenExpiration, now.addSecs(-10));
    EXPECT_EQ(read->token, "t");
    // Nothing but the read has run, so it must have written the lower-cased record back itself.
    EXPECT_EQ(item()->value("email"), "ann@example.org");
    EXPECT_EQ(item()->value("tokenExpiration").toDouble(), double(now.addSecs(-10).toMSecsSinceEpoch()));
}

TEST_F(KSAWSStorageCredentialsTest, InvalidRecordsAndUnreadableItemsCountAsSignedOut)
{
    const auto storage = makeStorage();
    ASSERT_TRUE(storage->setCurrentCredentials(fullRecord()));
    KSAWSCredentials noDigest = fullRecord();
    noDigest.pswdHash.clear();
    // True here means that the store now matches the request, not that a record was saved: without
    // a digest the old item is deleted.
    EXPECT_TRUE(storage->setCurrentCredentials(noDigest));
    EXPECT_EQ(item(), std::nullopt);
    EXPECT_EQ(storage->currentCredentials(), std::nullopt);

    // An item without an e-mail is deleted when read.
    putItem({{"pswdHash", kHash}, {"identityId", "id"}});
    // The same storage has just answered that nobody is signed in, and it has to look at the store
    // again to find this item and delete it.
    EXPECT_EQ(storage->currentCredentials(), std::nullopt);
    EXPECT_EQ(item(), std::nullopt);

    for (const QByteArray &data : {QByteArray("not json"), QByteArray("[1, 2]"), QByteArray()}) {
        store.KSMemorySecretStore::writeSecret(kCredentialsService, "Account", data);
        EXPECT_EQ(makeStorage()->currentCredentials(), std::nullopt) << data.constData();
    }
}

TEST_F(KSAWSStorageCredentialsTest, AFailedSaveLeavesNoItemAndNoCachedRecord)
{
    const auto storage = makeStorage();
    ASSERT_TRUE(storage->setCurrentCredentials(fullRecord()));
    ASSERT_TRUE(storage->currentCredentials());  // cached

    store.failWrites = true;
    KSAWSCredentials renewed = fullRecord();
    renewed.token = "renewed";
    EXPECT_FALSE(storage->setCurrentCredentials(renewed));
    // The record saved before goes as well: a failed write leaves neither the old token nor the
    // new one.
    EXPECT_EQ(item(), std::nullopt);
    EXPECT_EQ(storage->currentCredentials(), std::nullopt);
}

TEST_F(KSAWSStorageCredentialsTest, ReadsAndWritesFromThreeThreadsKeepTheCacheInStepWithTheItem)
{
    const auto storage = makeStorage();
    KSAWSCredentials first = fullRecord();
    KSAWSCredentials second = fullRecord();
    // The records differ in two fields, so one address paired with the other's token equals
    // neither record.
    second.email = "bob@example.org";
    second.token = "second-token";
    // A read that has fetched the item and not yet cached it is where a write can slip in.
    store.slowReads = true;
    std::atomic_bool writing = true;
    std::atomic_bool torn = false;

    const auto writer = [&](const KSAWSCredentials &credentials) {
        for (int i = 0; i < 40; ++i)
            storage->setCurrentCredentials(credentials);
    };
    std::thread writeFirst(writer, first);
    std::thread writeSecond(writer, second);
    std::thread reader([&] {
        // The flag turns false once both writers have joined, so reading does not stop before the
        // last of the 80 writes. An empty result is let through; a mixed one is not.
        while (writing) {
            const std::optional<KSAWSCredentials> read = storage->currentCredentials();
            if (read && *read != first && *read != second)
                torn = true;
        }
    });
    writeFirst.join();
    writeSecond.join();
    writing = false;
    reader.join();

    EXPECT_FALSE(torn);
    // Whatever the cache holds is what the item holds.
    EXPECT_EQ(storage->currentCredentials(), makeStorage()->currentCredentials());
}
