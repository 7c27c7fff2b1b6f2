/*
 * Exercises reading, writing and deleting secrets on a store in memory, where they work, and on
 * the keychain store without a keyring, where writes must fail cleanly. The keychain test collects
 * Qt warnings through a global handler and compares the files on disk before and after. Its order
 * matters: reads and deletes come first to show that they stay silent, and only then do two writes
 * compete to give the single warning.
 */
#include "platform/KSKeychainSecretStore.h"
#include "platform/KSMemorySecretStore.h"

#include "support/TestEnvironment.h"

#include <QDirIterator>

#include <gtest/gtest.h>

#include <future>

namespace {

// Sorted, because the iterator promises no order and two listings are compared as wholes. Hidden
// files count too, so a secret put in a dot file would show up.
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
    // A second write under the same service and key replaces the value, as the read below shows.
    EXPECT_TRUE(store.writeSecret("group", "key", "two").ok());
    EXPECT_EQ(store.readSecret("group", "key").data, "two");
    EXPECT_EQ(store.readSecret("other", "key").status, KSSecretStore::Status::NotFound);
    EXPECT_TRUE(store.deleteSecret("group", "key").ok());
    EXPECT_EQ(store.deleteSecret("group", "key").status, KSSecretStore::Status::NotFound);
}

namespace {

// Outside the test because a Qt message handler is a plain function and can capture nothing.
QStringList s_warnings;

// Passes nothing on: while it is installed, warnings end up in the list and messages of other
// types are dropped.
void recordWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        s_warnings << message;
}

}  // namespace

// Every start once logged an unknown keychain error: a session without a keyring is normal, and
// only keeping a secret (signing in) needs one.
TEST(KSSecretStoreTest, WithoutAKeyringNothingIsFoundWritesFailAndThatIsSaidOnceAtTheFirstWrite)
{
    // The session bus points at nothing, so no Secret Service (nor any wallet) answers.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName("unix:path=" + TestEnvironment::rootPath() + "/no-bus"));
    // Taken before this test asks for the store, so files made by setting it up would count as
    // well.
    const QStringList filesBefore = filesUnder(TestEnvironment::rootPath());
    KSKeychainSecretStore &store = KSKeychainSecretStore::instance();
    EXPECT_EQ(&KSSecretStore::shared(), &store);
    // A hung backend fails the test instead of hanging it.
    store.setWaitLimit(std::chrono::seconds(20));
    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);

    EXPECT_EQ(store.readSecret("group.lintavo.shared", "token").status, KSSecretStore::Status::NotFound);
    EXPECT_EQ(store.deleteSecret("group.lintavo.shared", "token").status, KSSecretStore::Status::NotFound);
    EXPECT_TRUE(s_warnings.isEmpty()) << s_warnings.join(u'|').toStdString();

    // Two threads at once.
    std::future<KSSecretStore::Result> otherThread = std::async(std::launch::async, [&store] {
        return store.writeSecret("group.lintavo.shared", "token", "from another thread");
    });
    // Braced initializers run in order, so this thread writes before it waits in get(), and the
    // two writes can overlap.
    const KSSecretStore::Result results[] = {
        store.writeSecret("group.lintavo.shared", "token", "secret"),
        otherThread.get(),
    };
    for (const KSSecretStore::Result &result : results) {
        EXPECT_EQ(result.status, KSSecretStore::Status::Failed);
        EXPECT_EQ(result.errorString, "cannot store credentials");
    }
    // A failed write must not leave its value readable, for example from a copy in memory.
    EXPECT_EQ(store.readSecret("group.lintavo.shared", "token").status, KSSecretStore::Status::NotFound);
    // Put back only once the other thread has finished and the last read is done, so that a late
    // warning would still be recorded.
    qInstallMessageHandler(previous);
    EXPECT_EQ(s_warnings, QStringList{"No keyring service: signing in to an account will not be possible"});
    EXPECT_EQ(filesUnder(TestEnvironment::rootPath()), filesBefore);
}
