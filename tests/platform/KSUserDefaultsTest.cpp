#include "platform/KSUserDefaults.h"

#include "support/TestEnvironment.h"

#include <QDateTime>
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

// A store written on a worker thread while the thread it belongs to writes its changes out: every
// value reaches the file (and the sanitizer run sees both sides take the store's lock).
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
