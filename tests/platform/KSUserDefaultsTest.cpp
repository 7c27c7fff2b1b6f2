#include "platform/KSUserDefaults.h"

#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

TEST(KSUserDefaultsTest, ValuesKeepTheirMeaningWhenReadBackFromTheFile)
{
    KSUserDefaults &defaults = KSUserDefaults::standardUserDefaults();
    EXPECT_TRUE(defaults.filePath().startsWith(TestEnvironment::rootPath() + "/config/"));
    const QDateTime start = QDateTime::currentDateTime();
    defaults.setBool(true, "flag");
    defaults.setBool(false, "off");
    defaults.setInteger(42, "count");
    defaults.setDouble(0.25, "ratio");
    defaults.setObject(QStringLiteral("a/b & c"), "%@ (code)");
    defaults.setObject(QVariantMap{{"Number", 3}, {"StartDate", start}}, "SessionInfo");
    defaults.setObject(QVariant(), "flag-to-remove");
    ASSERT_TRUE(defaults.synchronize());

    const KSUserDefaults reopened(defaults.filePath());
    EXPECT_TRUE(reopened.boolForKey("flag"));
    EXPECT_FALSE(reopened.boolForKey("off"));
    EXPECT_EQ(reopened.integerForKey("count"), 42);
    EXPECT_DOUBLE_EQ(reopened.doubleForKey("ratio"), 0.25);
    EXPECT_EQ(reopened.stringForKey("%@ (code)"), "a/b & c");
    const QVariantMap info = reopened.dictionaryForKey("SessionInfo");
    EXPECT_EQ(info.value("Number").toInt(), 3);
    EXPECT_EQ(info.value("StartDate").toDateTime(), start);
    EXPECT_FALSE(reopened.objectForKey("missing").isValid());
    EXPECT_EQ(reopened.integerForKey("missing"), 0);
}

TEST(KSUserDefaultsTest, SuitesAreFilesOfTheirOwnNamedOnlyByPlainNames)
{
    KSUserDefaults &shared = KSUserDefaults::sharedUserDefaults();
    EXPECT_TRUE(shared.filePath().endsWith("/config/group.lintavo.shared.ini"));
    EXPECT_EQ(KSUserDefaults::suiteNamed("group.lintavo.shared"), &shared);
    shared.setInteger(1, "k");
    EXPECT_FALSE(KSUserDefaults::standardUserDefaults().objectForKey("k").isValid());
    for (const char *bad : {"", "../x", "a/b", ".hidden"})
        EXPECT_EQ(KSUserDefaults::suiteNamed(bad), nullptr) << bad;
}

// A store written on a worker thread while its own worker writes the changes out: every value
// reaches the file (and the sanitizer run sees both sides take the store's lock).
TEST(KSUserDefaultsTest, WritesFromAWorkerReachTheFileWhileTheOwningThreadWritesOut)
{
    KSUserDefaults defaults(TestEnvironment::rootPath() + "/config/from-a-worker.ini");
    const std::unique_ptr<QThread> writer(QThread::create([&defaults] {
        for (int i = 0; i < 200; ++i)
            defaults.setInteger(i, QStringLiteral("key%1").arg(i));
    }));
    writer->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return writer->isFinished(); }, 10000));
    writer->wait();
    ASSERT_TRUE(defaults.synchronize());

    const KSUserDefaults reopened(defaults.filePath());
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(reopened.integerForKey(QStringLiteral("key%1").arg(i)), i) << i;
}

// The file is written by the store's own worker, coalesced: what is set reads back at once, also
// before the write; the file then holds it; and what another program wrote to the file meanwhile
// is taken in without undoing a change of ours.
TEST(KSUserDefaultsTest, ValuesReadBackAtOnceWhileAWorkerWritesTheFile)
{
    const QString path = TestEnvironment::rootPath() + "/config/written-later.ini";
    QFile::remove(path);
    KSUserDefaults defaults(path);
    for (int i = 0; i < 50; ++i) {
        defaults.setInteger(i, "count");
        ASSERT_EQ(defaults.integerForKey("count"), i);
    }
    defaults.setObject(QStringLiteral("typed"), "title");
    defaults.removeObjectForKey("title");
    EXPECT_FALSE(defaults.objectForKey("title").isValid());
    EXPECT_TRUE(defaults.synchronize());
    KSUserDefaults::waitForWrites();
    {
        QSettings file(path, QSettings::IniFormat);
        EXPECT_EQ(file.value("count").toInt(), 49);
        EXPECT_FALSE(file.contains("title"));
        // Another program's change.
        file.setValue("fromElsewhere", "yes");
        file.setValue("count", 7);
    }
    defaults.setBool(true, "ours");
    KSUserDefaults::waitForWrites();
    EXPECT_EQ(defaults.stringForKey("fromElsewhere"), "yes");
    EXPECT_EQ(defaults.integerForKey("count"), 7);
    EXPECT_TRUE(defaults.boolForKey("ours"));
    const KSUserDefaults reopened(path);
    EXPECT_TRUE(reopened.boolForKey("ours"));
    EXPECT_EQ(reopened.stringForKey("fromElsewhere"), "yes");
}

// A file that cannot be written: the store still answers with what was set, and synchronize()
// tells of the failure once the write has failed.
TEST(KSUserDefaultsTest, AWriteThatFailsIsReportedAndTheValuesStay)
{
    // A folder where the file should be: nothing can replace it.
    const QString path = TestEnvironment::rootPath() + "/config/a-folder.ini";
    QDir().mkpath(path);
    KSUserDefaults defaults(path);
    defaults.setInteger(3, "kept");
    KSUserDefaults::waitForWrites();
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(defaults.integerForKey("kept"), 3);
}
