#include "foundation/system/KSLog.h"

#include <QSemaphore>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

struct FilterCase
{
    const char *message;
    bool passes;
};

}  // namespace

TEST(KSLogTest, EveryMessagePassesByDefault)
{
    KSLog &log = KSLog::instance();
    EXPECT_TRUE(log.allowAllTypes());
    EXPECT_TRUE(log.isAllowedType(QStringLiteral("FILES::x")));
}

TEST(KSLogTest, AnAllowedExtCategoryLetsItsBaseCategoryThrough)
{
    KSLog &log = KSLog::instance();
    log.setAllowAllTypes(false);
    KSLog::setAllowedTypes({QStringLiteral("SYNC_EXT")});
    const FilterCase cases[] = {
        {"SYNC::pass", true},  {"SYNC_EXT::detail", true}, {"FILES::scan", false},
        {"no category", true}, {"::empty category", true}, {"", true},
    };
    for (const FilterCase &c : cases)
        EXPECT_EQ(log.isAllowedType(QString::fromUtf8(c.message)), c.passes) << c.message;
}

TEST(KSLogTest, AListInForceOverridesTheAllowAllFlag)
{
    KSLog &log = KSLog::instance();
    log.setAllowAllTypes(true);
    KSLog::setAllowedTypes({QStringLiteral("FILES")});
    EXPECT_FALSE(log.allowAllTypes());
    EXPECT_FALSE(log.isAllowedType(QStringLiteral("SYNC::x")));
    EXPECT_FALSE(log.isAllowedType(QStringLiteral("FILES_EXT::x")));
    EXPECT_TRUE(log.isAllowedType(QStringLiteral("FILES::x")));
}

TEST(KSLogTest, HeldBackMessagesNeverReachTheSink)
{
    QStringList seen;
    KSLog::setSink([&](const QString &message) { seen << message; });
    KSLog::instance().setAllowAllTypes(false);
    KSLog::setAllowedTypes({QStringLiteral("LOAD")});
    KSLog::log(QStringLiteral("LOAD::one"));
    KSLog::log(QStringLiteral("SAVE::two"));
    KSLog::setSink(nullptr);
    EXPECT_EQ(seen, QStringList{QStringLiteral("LOAD::one")});
}

// A test's sink writes to the test's objects, which go once the sink is replaced: replacing it
// waits for a call that another thread has under way.
TEST(KSLogTest, ReplacingTheSinkWaitsForTheCallUnderWay)
{
    QSemaphore entered, proceed;
    std::atomic_bool callEnded = false, replaced = false;
    // Whatever an earlier test in this process allowed, the worker's line reaches the sink.
    KSLog::setAllowedTypes({QStringLiteral("WORKER")});
    KSLog::setSink([&](const QString &) {
        entered.release();
        proceed.acquire();
        callEnded = true;
    });
    std::thread logger([] { KSLog::log(QStringLiteral("WORKER::a line")); });
    entered.acquire();
    std::thread replacer([&] {
        KSLog::setSink(nullptr);
        replaced = true;
    });
    EXPECT_FALSE(QTest::qWaitFor([&] { return replaced.load(); }, 200));
    proceed.release();
    replacer.join();
    logger.join();
    EXPECT_TRUE(callEnded);
    EXPECT_TRUE(replaced);
}

TEST(KSLogTest, ControlCharactersInAMessageAreWrittenEscapedSoNoTextForgesALine)
{
    QStringList seen;
    KSLog::setSink([&](const QString &message) { seen << message; });
    // A file name from outside that tries to start a line of its own.
    KSLog::log(QStringLiteral("SYNC::File was removed: doc\nERROR::forged\x1b[2J\r\\n\t") + QChar(0x2028) + QChar(0x85));
    KSLog::logArray(QStringList{QStringLiteral("one"), QStringLiteral("two\nthree")},
                    [](const QString &name) { return name; }, QStringLiteral("FILES::Removed:"));
    KSLog::setSink(nullptr);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0], QStringLiteral("SYNC::File was removed: doc\\nERROR::forged\\x1b[2J\\r\\\\n\\t\\u2028\\u0085"));
    // A list keeps one line per element; only the elements' own breaks are escaped.
    EXPECT_EQ(seen[1], QStringLiteral("FILES::Removed:\none\ntwo\\nthree"));
}
