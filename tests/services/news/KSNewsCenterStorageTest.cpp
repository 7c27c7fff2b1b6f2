/*
 * Checks how the news list gets to disk and back: saves are queued, waited for, and read again
 * through the storage's own load. The first tests drive the storage alone, with bursts, a forced
 * write failure, the size limit and damaged files. The last one puts a whole centre over a damaged
 * file. The tests share one file path, so a test that depends on the file's content prepares it
 * first.
 */
#include "services/news/KSNewsCenterStorage.h"

#include "NewsCenterFixture.h"

#include "model/archive/KSAtomicFile.h"
#include "model/xml/KSPropertyList.h"

#include <QFile>
#include <QFileInfo>

using namespace NewsTest;

namespace {

// The completion has to run before loadDataWithCompletion returns, because it writes to locals by
// reference and is checked straight afterwards.
std::optional<QVariantMap> load(const KSNewsCenterStorage &storage)
{
    std::optional<QVariantMap> stored;
    bool called = false;
    storage.loadDataWithCompletion([&](const std::optional<QVariantMap> &data) {
        stored = data;
        called = true;
    });
    EXPECT_TRUE(called);
    return stored;
}

void writeFile(const QByteArray &data)
{
    QFile file(KSNewsCenterStorage::pathToData());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

TEST(KSNewsCenterStorageTest, ABurstOfSavesLeavesTheLastList)
{
    QFile::remove(KSNewsCenterStorage::pathToData());
    KSNewsCenterStorage storage;
    EXPECT_EQ(load(storage), std::nullopt);
    EXPECT_TRUE(KSNewsCenterStorage::pathToData().endsWith("/NewsCenterData"));
    // The lists hold 0 to 6 items in turn, so shorter files follow longer ones; the last save, i =
    // 59, carries 59 % 7 = 3.
    for (int i = 0; i < 60; ++i)
        storage.saveData(QVariantMap{{"n", qint64(i)}, {"news", QVariantList(i % 7, QVariantMap{{"isNew", true}})}});
    storage.waitForSaves();
    const std::optional<QVariantMap> stored = load(storage);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value("n").toLongLong(), 59);
}

TEST(KSNewsCenterStorageTest, AFailingWriteLeavesThePreviousFile)
{
    KSNewsCenterStorage storage;
    storage.saveData(QVariantMap{{"n", qint64(1)}});
    storage.waitForSaves();
    KSAtomicFile::setFailingStepForTesting(KSAtomicFile::Step::Rename);
    storage.saveData(QVariantMap{{"n", qint64(2)}});
    storage.waitForSaves();
    // The failing step is global, so it is cleared for later tests, but not before the wait, or
    // the pending save might succeed.
    KSAtomicFile::setFailingStepForTesting(std::nullopt);
    EXPECT_EQ(load(storage), (QVariantMap{{"n", qint64(1)}}));
}

// What is written can be read back: a list of exactly the cap's size round-trips, and one byte more
// is not written at all, so the list before it stays.
TEST(KSNewsCenterStorageTest, TheStoredNewsAtTheCapRoundTripsAndBeyondItIsNotWritten)
{
    KSNewsCenterStorage storage;
    // The frame is the list's size around an empty string. Each ASCII letter adds one byte, so cap
    // minus frame letters fill the cap exactly.
    const qsizetype frame = KSPropertyList::dataWithPropertyList(QVariantMap{{"s", QString()}}).size();
    const QVariantMap atCap{{"s", QString(KSPropertyList::kMaximumSize - frame, u'a')}};
    ASSERT_EQ(KSPropertyList::dataWithPropertyList(atCap).size(), KSPropertyList::kMaximumSize);
    storage.saveData(atCap);
    storage.waitForSaves();
    EXPECT_EQ(load(storage), atCap);

    storage.saveData(QVariantMap{{"s", QString(KSPropertyList::kMaximumSize - frame + 1, u'a')}});
    storage.waitForSaves();
    EXPECT_EQ(QFileInfo(KSNewsCenterStorage::pathToData()).size(), KSPropertyList::kMaximumSize);
}

TEST(KSNewsCenterStorageTest, ADamagedFileLoadsAsNothing)
{
    KSNewsCenterStorage storage;
    // Three kinds of damage: bytes that are no list, a valid list whose root is an array, and a
    // dictionary cut off after 60 bytes.
    for (const QByteArray &data : {QByteArray("not a list \x01\xff"), KSPropertyList::dataWithPropertyList(QVariantList{1, 2}),
                                  KSPropertyList::dataWithPropertyList(QVariantMap{{"n", 1}}).left(60)}) {
        writeFile(data);
        EXPECT_EQ(load(storage), std::nullopt) << data.constData();
    }
}

class KSNewsCenterStorageCentreTest : public NewsCenterFixture
{
};

TEST_F(KSNewsCenterStorageCentreTest, ACentreOverADamagedFileStartsEmptyAndSavesTheNextReply)
{
    // The file and the answer must both be in place before launch, which loads the one and
    // requests the other.
    writeFile("<?xml version=\"1.0\"?><plist><dict><key>news</key><array><dict>");
    answer(QVariantMap{{"news", QVariantList{item("A", 9)}}});
    auto centre = launch();
    EXPECT_EQ(centre->data()->lastDate(), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return centre->numberOfNews() == 1; }, 5000));
    centre->storage().waitForSaves();
    const std::optional<QVariantMap> stored = load(centre->storage());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value("news").toList().size(), 1);
}

}  // namespace
