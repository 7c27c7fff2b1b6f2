#include "platform/KSKeychainSecretStore.h"
#include "platform/KSMemorySecretStore.h"

#include "support/TestEnvironment.h"

#include <QDirIterator>

#include <gtest/gtest.h>

#include <future>

namespace {

QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

}  // namespace

TEST(KSSecretStoreTest, TheMemoryStoreKeepsSecretsByServiceAndKey)
{
    KSMemorySecretStore store;
    EXPECT_EQ(store.readSecret("group", "key").status, KSSecretStore::Status::NotFound);
    EXPECT_TRUE(store.writeSecret("group", "key", "one").ok());
    EXPECT_TRUE(store.writeSecret("group", "key", "two").ok());
    EXPECT_EQ(store.readSecret("group", "key").data, "two");
    EXPECT_EQ(store.readSecret("other", "key").status, KSSecretStore::Status::NotFound);
    EXPECT_TRUE(store.deleteSecret("group", "key").ok());
    EXPECT_EQ(store.deleteSecret("group", "key").status, KSSecretStore::Status::NotFound);
}

TEST(KSSecretStoreTest, WithoutASecretServiceEveryCallFailsAndNothingIsWrittenElsewhere)
{
    // The session bus points at nothing, so no Secret Service (nor any wallet) answers.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName("unix:path=" + TestEnvironment::rootPath() + "/no-bus"));
    const QStringList filesBefore = filesUnder(TestEnvironment::rootPath());
    KSKeychainSecretStore &store = KSKeychainSecretStore::instance();
    EXPECT_EQ(&KSSecretStore::shared(), &store);
    // A hung backend fails the test instead of hanging it.
    store.setWaitLimit(std::chrono::seconds(20));

    // Two threads at once: both wait for the one keychain thread.
    std::future<KSSecretStore::Result> otherThread = std::async(std::launch::async, [&store] {
        return store.writeSecret("group.lintavo.shared", "token", "from another thread");
    });
    const KSSecretStore::Result results[] = {
        store.writeSecret("group.lintavo.shared", "token", "secret"),
        store.readSecret("group.lintavo.shared", "token"),
        store.deleteSecret("group.lintavo.shared", "token"),
        otherThread.get(),
    };
    for (const KSSecretStore::Result &result : results) {
        EXPECT_EQ(result.status, KSSecretStore::Status::Failed);
        EXPECT_EQ(result.errorString, "cannot store credentials");
        EXPECT_TRUE(result.data.isEmpty());
    }
    EXPECT_EQ(filesUnder(TestEnvironment::rootPath()), filesBefore);
}
