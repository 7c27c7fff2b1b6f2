/*
 * Exercises the registry of synced items, which keeps for each service a list of paths with an
 * optional modification date and ETag, and stores the lists as XML. Most tests change the registry
 * in memory, then look at its modified flag and at the log lines caught by the fixture. The file
 * tests save, compare the exact text and load it into a second registry over the same path. A
 * change raises the modified flag, a successful save clears it, and a failed save leaves it up so
 * that the next one tries again.
 */
#include "sync/KSSynchronizedItems.h"

#include "foundation/system/KSLog.h"
#include "foundation/system/KSPaths.h"
#include "model/archive/KSArch.h"
#include "model/archive/KSAtomicFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <thread>

#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace {

class KSSynchronizedItemsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Other channels are dropped, so that tests can compare the whole log with an exact list.
        KSLog::setSink([this](const QString &line) {
            if (line.startsWith("SYNC_LIST::"))
                log << line;
        });
    }
    // The sink holds `this`; left in place, it would write into a fixture that is gone.
    void TearDown() override { KSLog::setSink(nullptr); }

    QTemporaryDir folder;
    // Starts empty over a path where no file exists yet; the file is read only by `load`.
    KSSynchronizedItems registry{folder.filePath(QStringLiteral(".synchronized"))};
    QStringList log;
};

const QString kList = QStringLiteral("iCloud");

}  // namespace

TEST_F(KSSynchronizedItemsTest, AddingAListedKeyWithTheSameDateChangesNothing)
{
    registry.addItemForService(QStringLiteral("a"), kList);
    // Lowers the flag raised by the first add, so that the check below sees the second add alone.
    registry.setModified(false);
    registry.addItemForService(QStringLiteral("a"), kList);
    EXPECT_FALSE(registry.modified());
    EXPECT_EQ(log, QStringList{"SYNC_LIST::Added to list of synced items: a for service: iCloud"});

    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC);
    registry.addModificationDate(QStringLiteral("a"), date, kList);
    // The two values differ in time zone but compare equal as instants, so this call adds no log
    // line and the count stays at 2.
    registry.addModificationDate(QStringLiteral("a"), date.toLocalTime(), kList);                // same instant
    EXPECT_TRUE(registry.modified());
    EXPECT_EQ(log.last(), "SYNC_LIST::Updated in list of synced items: a for service: iCloud");
    EXPECT_EQ(log.size(), 2);
    EXPECT_EQ(registry.modificationDate(QStringLiteral("a"), kList), date);
    EXPECT_EQ(registry.itemInfoForService(QStringLiteral("a"), kList), (QVariantMap{{"ModificationDate", date}}));

    registry.addItemForService(QStringLiteral("a"), kList);  // no date drops the date
    // An empty map means listed with nothing more known; no value at all means not listed.
    EXPECT_EQ(registry.itemInfoForService(QStringLiteral("a"), kList), QVariantMap());
    EXPECT_FALSE(registry.itemInfoForService(QStringLiteral("b"), kList).has_value());
}

TEST_F(KSSynchronizedItemsTest, EmptyKeysAndListNamesAreRefused)
{
    registry.addItemForService(QString(), kList);
    registry.addItemForService(QStringLiteral("a"), QString());
    EXPECT_FALSE(registry.modified());
    // A refused add doesn't even create the list: there is no value here, rather than an empty
    // list.
    EXPECT_FALSE(registry.synchronizedItems(kList).has_value());
    EXPECT_FALSE(registry.hasItemForService(QString(), kList));
    EXPECT_FALSE(registry.hasItemForService(QStringLiteral("a"), QString()));
}

TEST_F(KSSynchronizedItemsTest, DeletingAKeyDeletesTheKeysBelowIt)
{
    // "AB" shares a first letter with "A" but isn't below it, and "B/A" only ends in it. A plain
    // prefix match would wrongly delete "AB".
    for (const char *key : {"A", "A/b", "A/b/c", "B/A", "AB"})
        registry.addItemForService(QString::fromUtf8(key), kList);
    registry.deleteItemForService(QStringLiteral("A"), kList);
    // Keys come back sorted, not in the order they were added.
    EXPECT_EQ(registry.synchronizedItems(kList)->keys(), (QStringList{"AB", "B/A"}));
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
    // The key isn't listed, but "b" keeps the list from being empty, and that is enough to raise
    // the flag and write the log line.
    registry.deleteItemForService(QStringLiteral("not listed"), kList);
    EXPECT_TRUE(registry.modified());
    EXPECT_EQ(log.last(), "SYNC_LIST::Deleted from list of synced items: not listed for service: iCloud");
}

TEST_F(KSSynchronizedItemsTest, FolderQueriesMatchTheParentPathExactly)
{
    // The parents are "" for "top", "/" for "/abs", "docs" for the next two and "docs/sub" for the
    // last, which is why a query for "docs" leaves out "docs/sub/c".
    for (const char *key : {"top", "/abs", "docs/a", "docs/b", "docs/sub/c"})
        registry.addItemForService(QString::fromUtf8(key), kList);
    EXPECT_EQ(registry.synchronizedItemsInFolder(QStringLiteral(""), kList), QStringList{"top"});
    EXPECT_EQ(registry.synchronizedItemsInFolder(QStringLiteral("/"), kList), QStringList{"/abs"});
    EXPECT_EQ(registry.synchronizedItemsInFolder(QStringLiteral("docs"), kList),
              (QStringList{"docs/a", "docs/b"}));
    // A null string is told apart from an empty one, although Qt compares them as equal: empty
    // asks for the top level, null finds nothing.
    EXPECT_TRUE(registry.synchronizedItemsInFolder(QString(), kList).isEmpty());
}

TEST_F(KSSynchronizedItemsTest, TheSharedRegistryIsInstalledForTheModelWhenMade)
{
    // Holds only while nothing in this process has called `instance()`, since that first call
    // installs the registry.
    EXPECT_EQ(KSSyncedItemsRegistry::shared(), nullptr);
    KSSynchronizedItems &shared = KSSynchronizedItems::instance();
    EXPECT_EQ(KSSyncedItemsRegistry::shared(), &shared);
    EXPECT_EQ(shared.filePath(), KSPaths::libraryPath() + "/.synchronized");
}

TEST_F(KSSynchronizedItemsTest, TheFileHoldsOneServicePerListAndOneItemPerKey)
{
    registry.addItemForService(QStringLiteral("A & B.txt"), kList);
    // 1500 ms is written to the file as seconds with six decimals, 1.500000.
    registry.addModificationDate(QStringLiteral("a1"), QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC),
                                 QStringLiteral("AWS-me@example.com"));
    registry.addItemForService(QStringLiteral("gone"), QStringLiteral("WAIT_FOR_UPLOAD"));
    // Removes the items but keeps the list, so the file below has a Service with an ID and no
    // Item.
    registry.deleteAllItemsForService(QStringLiteral("WAIT_FOR_UPLOAD"));  // saves at once

    EXPECT_FALSE(registry.modified());
    // The lists are written in key order, not in the order they were added; capitals sort before
    // small letters, so "iCloud" comes last. The ampersand in the path is escaped.
    EXPECT_EQ(TestFiles::contents(registry.filePath()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
              "<SyncedItems version=\"2.0\">\n"
              "\t<Service>\n"
              "\t\t<ID>AWS-me@example.com</ID>\n"
              "\t\t<Item>\n"
              "\t\t\t<Path>a1</Path>\n"
              "\t\t\t<ModificationDate>1.500000</ModificationDate>\n"
              "\t\t</Item>\n"
              "\t</Service>\n"
              "\t<Service>\n"
              "\t\t<ID>WAIT_FOR_UPLOAD</ID>\n"
              "\t</Service>\n"
              "\t<Service>\n"
              "\t\t<ID>iCloud</ID>\n"
              "\t\t<Item>\n"
              "\t\t\t<Path>A &amp; B.txt</Path>\n"
              "\t\t</Item>\n"
              "\t</Service>\n"
              "</SyncedItems>\n");
    EXPECT_TRUE(log.contains("SYNC_LIST::Updated and saved list of synced items"));

    KSSynchronizedItems reread(registry.filePath());
    EXPECT_TRUE(reread.load());
    EXPECT_EQ(reread.synchronizedItems(kList)->keys(), QStringList{"A & B.txt"});
    EXPECT_EQ(reread.modificationDate("a1", "AWS-me@example.com"),
              QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC));
    // The emptied list survives the round trip: it has a value, and that value is empty.
    EXPECT_TRUE(reread.synchronizedItems("WAIT_FOR_UPLOAD")->isEmpty());
    EXPECT_FALSE(reread.modified());
}

// The server's version of an item is one more element of it, which older files lack and older
// readers pass by; it goes with the item's entry.
TEST_F(KSSynchronizedItemsTest, AnItemsETagIsOneMoreElementThatGoesWithItsEntry)
{
    const QString list = QStringLiteral("AWS-me@example.com");
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC);
    // The quotes belong to the value. They are escaped in the file and must come back unchanged.
    const QByteArray etag = "\"9b2cf535f27731c974343645a3985328\"";
    registry.addModificationDate(QStringLiteral("a1"), date, list, etag);
    registry.addModificationDate(QStringLiteral("a2"), date, list);
    // Also lowers the modified flag, on which the check after the repeated call below relies.
    ASSERT_TRUE(registry.save());
    EXPECT_EQ(TestFiles::contents(registry.filePath()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
              "<SyncedItems version=\"2.0\">\n"
              "\t<Service>\n"
              "\t\t<ID>AWS-me@example.com</ID>\n"
              "\t\t<Item>\n"
              "\t\t\t<Path>a1</Path>\n"
              "\t\t\t<ModificationDate>1.500000</ModificationDate>\n"
              "\t\t\t<ETag>&quot;9b2cf535f27731c974343645a3985328&quot;</ETag>\n"
              "\t\t</Item>\n"
              "\t\t<Item>\n"
              "\t\t\t<Path>a2</Path>\n"
              "\t\t\t<ModificationDate>1.500000</ModificationDate>\n"
              "\t\t</Item>\n"
              "\t</Service>\n"
              "</SyncedItems>\n");

    KSSynchronizedItems reread(registry.filePath());
    EXPECT_TRUE(reread.load());
    EXPECT_EQ(reread.eTagOfItemForService("a1", list), etag);
    EXPECT_EQ(reread.itemInfoForService("a1", list), (QVariantMap{{"ModificationDate", date}, {"ETag", etag}}));
    EXPECT_TRUE(reread.eTagOfItemForService("a2", list).isEmpty());

    // The same date and ETag change nothing; another ETag, or none, replaces the entry.
    log.clear();
    registry.addModificationDate(QStringLiteral("a1"), date, list, etag);
    EXPECT_FALSE(registry.modified());
    registry.addModificationDate(QStringLiteral("a2"), date, list, "\"1\"");
    registry.addModificationDate(QStringLiteral("a1"), date, list);
    // Two lines for three calls: the one that repeated the date and ETag logged nothing.
    EXPECT_EQ(log, (QStringList{"SYNC_LIST::Updated in list of synced items: a2 for service: AWS-me@example.com",
                                "SYNC_LIST::Updated in list of synced items: a1 for service: AWS-me@example.com"}));
    EXPECT_TRUE(registry.eTagOfItemForService("a1", list).isEmpty());

    // A deleted entry takes its ETag along.
    registry.deleteItemForService(QStringLiteral("a2"), list);
    // The date is the same as before the deletion, so an ETag that outlived its entry would show
    // up in the next check.
    registry.addModificationDate(QStringLiteral("a2"), date, list);
    EXPECT_TRUE(registry.eTagOfItemForService("a2", list).isEmpty());
    // The ETag of "a1" was dropped further up, so it is set again to give the deletion of the
    // whole list something to remove.
    registry.addModificationDate(QStringLiteral("a1"), date, list, etag);
    registry.deleteAllItemsForService(list);
    registry.addModificationDate(QStringLiteral("a1"), date, list);
    EXPECT_TRUE(registry.eTagOfItemForService("a1", list).isEmpty());
}

TEST_F(KSSynchronizedItemsTest, SavingWithoutChangesWritesNothing)
{
    // Having nothing to save counts as success, even though no file is made.
    EXPECT_TRUE(registry.save());
    EXPECT_FALSE(QFile::exists(registry.filePath()));
}

TEST_F(KSSynchronizedItemsTest, AFailedWriteKeepsTheChangesForTheNextSave)
{
    QStringList errors;
    // Replaces the fixture's sink, which would drop the ERROR line looked for here.
    KSLog::setSink([&](const QString &line) { errors << line; });
    registry.addItemForService(QStringLiteral("a"), kList);
    // With the rename failing, nothing appears under the registry's own path.
    KSAtomicFile::setFailingStepForTesting(KSAtomicFile::Step::Rename);
    EXPECT_FALSE(registry.save());
    // The setting isn't tied to this registry; left on, it would make the retry below fail too.
    KSAtomicFile::setFailingStepForTesting(std::nullopt);
    EXPECT_TRUE(registry.modified());
    EXPECT_TRUE(errors.contains("ERROR::!!!Unable to save list of synced items"));
    EXPECT_FALSE(QFile::exists(registry.filePath()));
    // Nothing was changed in between, so this writes only because the failed save left the flag
    // up.
    EXPECT_TRUE(registry.save());
    EXPECT_TRUE(QFile::exists(registry.filePath()));
}

// The file is written without the lists' lock: another thread (the main thread, as a document
// changes) reads and changes them meanwhile, and what it changed is saved by the next save.
TEST_F(KSSynchronizedItemsTest, TheListsCanBeUsedWhileTheFileIsWritten)
{
    registry.addItemForService(QStringLiteral("a"), kList);
    std::promise<bool> answer;
    std::thread other;
    bool answered = false;
    // Called in the course of `save`, which gives the test a moment inside the write to start the
    // other thread.
    const auto observer = std::make_shared<const KSArch::ReplaceObserver>([&](const QString &, const KSFileStamp &) {
        other = std::thread([&] {
            registry.addItemForService(QStringLiteral("b"), kList);
            answer.set_value(registry.hasItemForService(QStringLiteral("a"), kList));
        });
        // A lock held across the write would keep the other thread waiting until the save ends.
        std::future<bool> reply = answer.get_future();
        // The wait is limited so that a held lock ends in a failed check instead of a hang. `get`
        // is reached only once the reply is ready, as it would otherwise block without limit.
        answered = reply.wait_for(std::chrono::seconds(30)) == std::future_status::ready && reply.get();
        return true;
    });
    KSArch::setReplaceObserver(observer);
    const bool saved = registry.save();
    // The observer uses locals of this test and a promise that can be answered only once, so it
    // has to be gone before the second save.
    KSArch::setReplaceObserver({});
    // Joined only after `save` has returned, when a lock held by it is free again, and before the
    // assertion, because destroying a thread that is still joinable ends the program. It isn't
    // joinable if the observer was never called.
    if (other.joinable())
        other.join();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(answered);
    // "b" came in after the lists were taken for writing, so a save that simply cleared the flag
    // at its end would lose it.
    EXPECT_TRUE(registry.modified());

    // Reads the file through a fresh registry; the marker keeps a failed load from passing for an
    // empty list.
    const auto keysInFile = [&] {
        KSSynchronizedItems written(registry.filePath());
        return written.load() ? written.synchronizedItems(kList).value_or(KSSynchronizedItems::ItemList()).keys()
                              : QStringList{QStringLiteral("(unreadable)")};
    };
    EXPECT_EQ(keysInFile(), QStringList{QStringLiteral("a")});
    ASSERT_TRUE(registry.save());
    EXPECT_FALSE(registry.modified());
    EXPECT_EQ(keysInFile(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(KSSynchronizedItemsTest, ReadingSkipsBadEntriesAndKeepsTheRest)
{
    // The names ID, Path and ModificationDate match in any case, while Item and Service must be
    // spelled exactly, so "b" and the Evernote list are passed over. An empty path drops its item,
    // and an empty ID drops its whole service.
    TestFiles::write(registry.filePath(),
              "<SyncedItems version=\"2.0\">"
              "<Service><id>iCloud</id>"
              "<Item><PATH>a</PATH><modificationdate>2.5</modificationdate></Item>"
              "<Item><Path>a</Path></Item>"  // a duplicate: the first entry counts
              "<Item><Path></Path></Item>"
              "<ITEM><Path>b</Path></ITEM>"  // items are named exactly "Item"
              "<Item><Path>c</Path></Item>"
              "<Item><Path>d</Path><ModificationDate>1e300</ModificationDate></Item>"  // no such date
              "<Item><Path>e</Path><ModificationDate>nan</ModificationDate></Item>"
              "</Service>"
              "<Service><ID></ID><Item><Path>x</Path></Item></Service>"
              "<service><ID>Evernote</ID></service>"
              "</SyncedItems>");
    // False doesn't mean that nothing was loaded: the usable entries are in the registry all the
    // same.
    EXPECT_FALSE(registry.load());
    EXPECT_EQ(registry.synchronizedItems(kList)->keys(), (QStringList{"a", "c", "d", "e"}));
    EXPECT_EQ(registry.modificationDate("a", kList), QDateTime::fromMSecsSinceEpoch(2500, Qt::UTC));
    // A date that can't be used costs the item only its date; "d" and "e" stay listed.
    EXPECT_FALSE(registry.modificationDate("d", kList).isValid());
    EXPECT_FALSE(registry.modificationDate("e", kList).isValid());
    EXPECT_FALSE(registry.synchronizedItems("Evernote").has_value());
    EXPECT_FALSE(registry.modified());
}

TEST_F(KSSynchronizedItemsTest, AFileOfAnotherKindLoadsNothing)
{
    QStringList lines;
    // The message comes on the SYNC_EXT channel, which the fixture's sink filters out.
    KSLog::setSink([&](const QString &line) { lines << line; });
    // The Service inside is well formed, so the root element's name alone is what makes the load
    // fail.
    TestFiles::write(registry.filePath(), "<Document version=\"2.0\"><Service><ID>iCloud</ID></Service></Document>");
    EXPECT_FALSE(registry.load());
    EXPECT_FALSE(registry.synchronizedItems(kList).has_value());
    EXPECT_TRUE(lines.contains("SYNC_EXT::!!!Unable to load synchronized items list"));
}
