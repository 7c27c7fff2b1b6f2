#include "sync/KSSynchronizedItems.h"

#include "foundation/KSLog.h"
#include "foundation/KSPaths.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class KSSynchronizedItemsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KSLog::setSink([this](const QString &line) {
            if (line.startsWith("SYNC_LIST::"))
                log << line;
        });
    }
    void TearDown() override { KSLog::setSink(nullptr); }

    QTemporaryDir folder;
    KSSynchronizedItems registry{folder.filePath(QStringLiteral(".synchronized"))};
    QStringList log;
};

const QString kList = QStringLiteral("iCloud");

}  // namespace

TEST_F(KSSynchronizedItemsTest, AddingAListedKeyWithTheSameDateChangesNothing)
{
    registry.addItemForService(QStringLiteral("a"), kList);
    registry.setModified(false);
    registry.addItemForService(QStringLiteral("a"), kList);
    EXPECT_FALSE(registry.modified());
    EXPECT_EQ(log, QStringList{"SYNC_LIST::Added to list of synced items: a for service: iCloud"});

    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC);
    registry.addItemModificationDateForService(QStringLiteral("a"), date, kList);
    registry.addItemModificationDateForService(QStringLiteral("a"), date.toLocalTime(), kList);  // same instant
    EXPECT_TRUE(registry.modified());
    EXPECT_EQ(log.last(), "SYNC_LIST::Updated in list of synced items: a for service: iCloud");
    EXPECT_EQ(log.size(), 2);
    EXPECT_EQ(registry.modificationDateOfItemForService(QStringLiteral("a"), kList), date);
    EXPECT_EQ(registry.itemInfoForService(QStringLiteral("a"), kList), (QVariantMap{{"ModificationDate", date}}));

    registry.addItemForService(QStringLiteral("a"), kList);  // no date drops the date
    EXPECT_EQ(registry.itemInfoForService(QStringLiteral("a"), kList), QVariantMap());
    EXPECT_FALSE(registry.itemInfoForService(QStringLiteral("b"), kList).has_value());
}

TEST_F(KSSynchronizedItemsTest, EmptyKeysAndListNamesAreRefused)
{
    registry.addItemForService(QString(), kList);
    registry.addItemForService(QStringLiteral("a"), QString());
    EXPECT_FALSE(registry.modified());
    EXPECT_FALSE(registry.synchronizedItemsForService(kList).has_value());
    EXPECT_FALSE(registry.hasItemForService(QString(), kList));
    EXPECT_FALSE(registry.hasItemForService(QStringLiteral("a"), QString()));
}

TEST_F(KSSynchronizedItemsTest, DeletingAKeyDeletesTheKeysBelowIt)
{
    for (const char *key : {"A", "A/b", "A/b/c", "B/A", "AB"})
        registry.addItemForService(QString::fromUtf8(key), kList);
    registry.deleteItemForService(QStringLiteral("A"), kList);
    EXPECT_EQ(registry.synchronizedItemsForService(kList)->keys(), (QStringList{"AB", "B/A"}));
}

TEST_F(KSSynchronizedItemsTest, DeletingMarksModifiedOnlyWhenTheListHasItems)
{
    registry.addItemForService(QStringLiteral("a"), kList);
    registry.deleteItemForService(QStringLiteral("a"), kList);
    registry.setModified(false);
    log.clear();

    registry.deleteItemForService(QStringLiteral("a"), kList);  // the list is empty now
    EXPECT_FALSE(registry.modified());
    EXPECT_TRUE(log.isEmpty());

    registry.addItemForService(QStringLiteral("b"), kList);
    registry.setModified(false);
    registry.deleteItemForService(QStringLiteral("not listed"), kList);
    EXPECT_TRUE(registry.modified());
    EXPECT_EQ(log.last(), "SYNC_LIST::Deleted from list of synced items: not listed for service: iCloud");
}

TEST_F(KSSynchronizedItemsTest, FolderQueriesMatchTheParentPathExactly)
{
    for (const char *key : {"top", "/abs", "docs/a", "docs/b", "docs/sub/c"})
        registry.addItemForService(QString::fromUtf8(key), kList);
    EXPECT_EQ(registry.synchronizedItemsForFolderForService(QStringLiteral(""), kList), QStringList{"top"});
    EXPECT_EQ(registry.synchronizedItemsForFolderForService(QStringLiteral("/"), kList), QStringList{"/abs"});
    EXPECT_EQ(registry.synchronizedItemsForFolderForService(QStringLiteral("docs"), kList),
              (QStringList{"docs/a", "docs/b"}));
    EXPECT_TRUE(registry.synchronizedItemsForFolderForService(QString(), kList).isEmpty());
}

TEST_F(KSSynchronizedItemsTest, TheSharedRegistryIsInstalledForTheModelWhenMade)
{
    EXPECT_EQ(KSSyncedItemsRegistry::shared(), nullptr);
    KSSynchronizedItems &shared = KSSynchronizedItems::instance();
    EXPECT_EQ(KSSyncedItemsRegistry::shared(), &shared);
    EXPECT_EQ(shared.filePath(), KSPaths::libraryPath() + "/.synchronized");
}
