// Unpacking hostile zip archives: only plain relative entries within the limits are written, and
// nothing leaves the destination.
#include "ZipFixture.h"

#include "foundation/system/KSLog.h"
#include "services/ads/KSZipExtractor.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The archive and the destination sit side by side under one temporary root, so an entry that
// climbs out of the destination lands where outside() can find it. Every test gets a new root.
class KSZipExtractorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        destination = root.filePath("destination");
        QDir().mkpath(destination);
        // The sink captures this fixture and writes to its log, so TearDown has to take it away
        // before the fixture is destroyed.
        KSLog::setSink([this](const QString &line) { log << line; });
    }
    void TearDown() override { KSLog::setSink(nullptr); }

    // Each call replaces archive.zip, but the destination is not emptied, so files from an earlier
    // call in the same test remain.
    KSZipExtractor::Result extract(const QByteArray &zip, const KSZipExtractor::Limits &limits = {})
    {
        const QString path = root.filePath("archive.zip");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(zip);
        // Closing flushes the buffered bytes, so the extractor reads the complete archive from
        // disk.
        file.close();
        return KSZipExtractor::extractArchive(path, destination, limits);
    }

    // Every path under the root but the destination's own entries and the archive.
    QStringList outside() const
    {
        QStringList found;
        // Hidden brings in dot files, and System is what makes Qt list symbolic links whose target
        // does not exist. Linked folders are not entered, because FollowSymlinks is not given.
        QDirIterator walk(root.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QString path = QDir(root.path()).relativeFilePath(walk.next());
            // The slash in "destination/" matters: a sibling such as "destination2" still counts
            // as outside.
            if (path != "archive.zip" && path != "destination" && !path.startsWith("destination/"))
                found << path;
        }
        return found;
    }

    QTemporaryDir root;
    QString destination;
    QStringList log;
};

TEST_F(KSZipExtractorTest, HostileEntriesAreLeftOutWithALogLineAndTheRestIsWritten)
{
    struct Case
    {
        QByteArray name;
        bool symbolicLink;
    };
    // The names cover climbing at once, climbing after a step down (one folder down, two up), an
    // absolute path, backslashes as separators, drive letters with and without a slash, a bare
    // "..", and a link entry.
    const Case hostile[] = {
        {"../evil.txt", false},
        {"folder/../../evil.txt", false},
        {"/tmp/lintavo-zip-evil.txt", false},
        {"..\\evil.txt", false},
        {"folder\\evil.txt", false},
        {"C:/evil.txt", false},
        {"c:evil.txt", false},
        {"..", false},
        {"link", true},
    };
    // A good entry stands before the hostile ones and another after them, which shows that a
    // refused entry does not end the run.
    QList<ZipEntry> entries{{"good/file.txt", "kept"}};
    // For the link entry the data is the link's target; for the others it is plain content.
    for (const Case &c : hostile)
        entries.append(ZipEntry{c.name, "../../outside", false, c.symbolicLink});
    entries.append(ZipEntry{"./good/second.txt", "also kept"});

    const KSZipExtractor::Result result = extract(makeZip(entries));

    EXPECT_TRUE(result.ok) << qPrintable(result.error);
    // The leading "./" is gone from the reported name of the second file.
    EXPECT_EQ(result.written, (QStringList{"good/file.txt", "good/second.txt"}));
    EXPECT_EQ(result.skipped.size(), qsizetype(std::size(hostile)));
    EXPECT_EQ(log.filter("not written").size(), qsizetype(std::size(hostile)));
    EXPECT_TRUE(outside().isEmpty()) << qPrintable(outside().join(", "));
    // This path is not under the root, so outside() cannot see it and it needs a check of its own.
    EXPECT_FALSE(QFileInfo::exists("/tmp/lintavo-zip-evil.txt"));
    EXPECT_FALSE(QFileInfo(destination + "/link").exists());
    QFile kept(destination + "/good/file.txt");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "kept");
}

TEST_F(KSZipExtractorTest, NothingIsWrittenThroughAnExistingSymbolicLink)
{
    // The names in this archive are harmless in themselves; the way out is a link already in the
    // destination, once as a parent folder and once as the file to be written.
    const QString target = root.filePath("target");
    QDir().mkpath(target);
    QFile victim(root.filePath("victim.txt"));
    victim.open(QIODevice::WriteOnly);
    victim.write("safe");
    victim.close();
    ASSERT_TRUE(QFile::link(target, destination + "/linkedFolder"));
    ASSERT_TRUE(QFile::link(victim.fileName(), destination + "/linkedFile"));

    const KSZipExtractor::Result result =
        extract(makeZip({{"linkedFolder/evil.txt", "x"}, {"linkedFile", "overwritten"}, {"fine.txt", "y"}}));

    EXPECT_EQ(result.written, QStringList{"fine.txt"});
    EXPECT_EQ(result.skipped, (QStringList{"linkedFolder/evil.txt", "linkedFile"}));
    EXPECT_TRUE(QDir(target).isEmpty());
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), "safe");
}

TEST_F(KSZipExtractorTest, EntriesPastTheLimitsAreNotWritten)
{
    // Traced: a.bin brings the total to 900, big.bin is over 1000 and left out, b.bin makes 1800,
    // and c.bin would make 2700, past 2500. The 5000 bytes of big.bin do not count, or b.bin would
    // be refused too.
    KSZipExtractor::Limits limits;
    limits.entryBytes = 1000;
    limits.totalBytes = 2500;
    // One entry over its own limit is left out; the archive goes on until the total is passed.
    const KSZipExtractor::Result result = extract(
        makeZip({{"a.bin", QByteArray(900, 'a')}, {"big.bin", QByteArray(5000, 'b')}, {"b.bin", QByteArray(900, 'b')},
                 {"c.bin", QByteArray(900, 'c')}}),
        limits);

    // Passing the total makes the whole result fail, although the files written before it stay
    // listed.
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.written, (QStringList{"a.bin", "b.bin"}));
    EXPECT_EQ(result.skipped, (QStringList{"big.bin", "c.bin"}));
    EXPECT_FALSE(QFileInfo::exists(destination + "/big.bin"));
    EXPECT_FALSE(QFileInfo::exists(destination + "/c.bin"));
}

TEST_F(KSZipExtractorTest, NamesAreUtf8WithTheFlagAndCodePage437Without)
{
    // The same letter é is two bytes in UTF-8 and the single byte 0x82 in code page 437, so the
    // flag alone decides how the bytes are read.
    EXPECT_EQ(KSZipExtractor::decodedEntryName("caf\xC3\xA9", true), QString::fromUtf8("café"));
    EXPECT_EQ(KSZipExtractor::decodedEntryName("caf\x82 \xE1", false), QString::fromUtf8("café ß"));

    const KSZipExtractor::Result result =
        extract(makeZip({{"caf\xC3\xA9.txt", "1", true}, {"na\x8Bve.txt", "2", false}}));
    EXPECT_EQ(result.written, (QStringList{QString::fromUtf8("café.txt"), QString::fromUtf8("naïve.txt")}));
    EXPECT_TRUE(QFileInfo::exists(destination + QString::fromUtf8("/naïve.txt")));
}

TEST_F(KSZipExtractorTest, DamagedArchivesFail)
{
    const QByteArray good = makeZip({{"a.txt", QByteArray(4000, 'x')}, {"b.txt", "y"}});
    EXPECT_FALSE(extract("<html>404</html>").ok);
    // A zip archive keeps its central directory at the end, so the first half has lost it.
    EXPECT_FALSE(extract(good.left(good.size() / 2)).ok);
    QByteArray corrupted = good;
    // The local header takes 30 bytes and the name "a.txt" 5, so the data starts at offset 35. A
    // longer first name would move byte 40 out of the data.
    corrupted[40] = char(corrupted[40] ^ 0x55);  // inside the first entry's compressed data
    EXPECT_FALSE(extract(corrupted).ok);
    EXPECT_TRUE(outside().isEmpty());
}

}  // namespace
