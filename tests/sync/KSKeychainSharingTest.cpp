/*
 * Checks the keychain item functions against a secret store held in memory, so that what one call
 * writes the next can read back. The functions take no store as an argument: they reach it through
 * KSSecretStore::setShared, which the fixture points at its own store before each test. The tests
 * go through the rules for adding, updating and deleting, then a store that fails each call, then
 * two threads saving at once.
 */
#include "sync/KSKeychainSharing.h"

#include "platform/KSMemorySecretStore.h"

#include "model/threads/KSSyncThread.h"
#include "model/threads/ThreadPlus.h"

#include <gtest/gtest.h>

namespace {

const QString kGroup = QStringLiteral("group.lintavo.shared");

class KSKeychainSharingTest : public ::testing::Test
{
protected:
    void SetUp() override { KSSecretStore::setShared(&store); }
    // Runs before the fixture's members are destroyed, so the shared pointer is cleared while
    // store still exists.
    void TearDown() override { KSSecretStore::setShared(nullptr); }

    KSMemorySecretStore store;
};

// A store without a Secret Service behind it.
class FailingStore : public KSSecretStore
{
public:
    Result readSecret(const QString &, const QString &) override { return Result::failure(); }
    Result writeSecret(const QString &, const QString &, const QByteArray &) override { return Result::failure(); }
    Result deleteSecret(const QString &, const QString &) override { return Result::failure(); }
};

}  // namespace

TEST_F(KSKeychainSharingTest, ItemsAreAddedUpdatedAndDeletedByTheKeychainsRules)
{
    EXPECT_EQ(KSKeychainSharing::keychainItem(kGroup, "token"), std::nullopt);
    EXPECT_TRUE(KSKeychainSharing::deleteItem(kGroup, "token"));  // none there
    EXPECT_FALSE(KSKeychainSharing::updateItem(kGroup, "token", "v0"));

    // A save of a new item: the update fails, the delete finds nothing, the add succeeds.
    EXPECT_TRUE(KSKeychainSharing::saveItem(kGroup, "token", "v1", 0));
    EXPECT_EQ(KSKeychainSharing::keychainItem(kGroup, "token"), QByteArray("v1"));
    // Adding is refused while an item stands under the same group and account. saveItem replaces
    // it instead, so v2 is read back.
    EXPECT_FALSE(KSKeychainSharing::addItem(kGroup, "token", "v2", 0));
    EXPECT_TRUE(KSKeychainSharing::saveItem(kGroup, "token", "v2", 0));
    EXPECT_EQ(KSKeychainSharing::keychainItem(kGroup, "token"), QByteArray("v2"));
    // Access group and account both tell items apart.
    EXPECT_EQ(KSKeychainSharing::keychainItem("group.other", "token"), std::nullopt);
    EXPECT_EQ(KSKeychainSharing::keychainItem(kGroup, "other"), std::nullopt);

    EXPECT_TRUE(KSKeychainSharing::deleteItem(kGroup, "token"));
    EXPECT_EQ(KSKeychainSharing::keychainItem(kGroup, "token"), std::nullopt);
}

TEST_F(KSKeychainSharingTest, AStoreThatFailsAnswersNothingAndNo)
{
    FailingStore failing;
    KSSecretStore::setShared(&failing);
    // A failed read looks just like a missing item to the caller: both give nullopt.
    EXPECT_EQ(KSKeychainSharing::keychainItem(kGroup, "token"), std::nullopt);
    EXPECT_FALSE(KSKeychainSharing::addItem(kGroup, "token", "v", 0));
    EXPECT_FALSE(KSKeychainSharing::saveItem(kGroup, "token", "v", 0));
    // Deleting a missing item counts as success, but a store that fails gives false.
    EXPECT_FALSE(KSKeychainSharing::deleteItem(kGroup, "token"));
}

TEST_F(KSKeychainSharingTest, TheMainAndTheSyncThreadMayUseItAtOnce)
{
    constexpr int kRounds = 200;
    const auto saveRounds = [](const QString &account) {
        for (int i = 0; i < kRounds; ++i) {
            KSKeychainSharing::saveItem(kGroup, account,
                                        QByteArray::number(i), 0);
            KSKeychainSharing::saveItem(kGroup, "shared",
                                        account.toUtf8(), 0);
        }
    };
    ThreadPlus::performBlock(KSSyncThread::instance().thread(), [&] { saveRounds("sync"); });
    saveRounds("main");
    // The empty block is queued behind the rounds above, and the call waits until it has run.
    // Without it the reads below could come before the last save, and the block could use
    // saveRounds after this function had returned.
    ThreadPlus::performOnThread(KSSyncThread::instance().thread(), [] {}, true);

    const QByteArray last = QByteArray::number(kRounds - 1);
    EXPECT_EQ(KSKeychainSharing::keychainItem(kGroup, "main"), last);
    EXPECT_EQ(KSKeychainSharing::keychainItem(kGroup, "sync"), last);
    const std::optional<QByteArray> shared = KSKeychainSharing::keychainItem(kGroup, "shared");
    ASSERT_TRUE(shared);
    // Either thread may have saved last, but the item must be one whole value.
    EXPECT_TRUE(*shared == "main" || *shared == "sync");
}
