/*
 * Exercises replacing a file by way of a temporary one: the target ends up with the new content,
 * or keeps the old content when a step fails. Failures are forced through a static setting that
 * outlives a single KSAtomicFile, so the test that sets it also has to clear it. The last test
 * covers the naming rule that leads from a leftover temporary file back to its target.
 */
#include "model/archive/KSAtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include "support/TestFiles.h"

#include <gtest/gtest.h>

TEST(KSAtomicFileTest, WritesANewFileIntoMissingFoldersAndReplacesAnOldOne)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("a/b/file"));
    KSAtomicFile file(path);
    ASSERT_TRUE(file.write("first")) << file.errorString().toStdString();
    EXPECT_EQ(TestFiles::contents(path), "first");
    ASSERT_TRUE(file.write("second"));
    EXPECT_EQ(TestFiles::contents(path), "second");
    // No temporary file stays behind.
    EXPECT_EQ(QDir(root.filePath(QStringLiteral("a/b"))).entryList(QDir::Files | QDir::Hidden), QStringList{"file"});
}

TEST(KSAtomicFileTest, AFailureAtAnyStepLeavesTheOldFileAndNoTemporaryFile)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("file"));
    ASSERT_TRUE(KSAtomicFile(path).write("old"));
    // "old" is written once, before the loop, so damage done in one round would still show in the
    // next.
    for (KSAtomicFile::Step step : {KSAtomicFile::Step::TemporaryFile, KSAtomicFile::Step::Write,
                                    KSAtomicFile::Step::Flush, KSAtomicFile::Step::Rename}) {
        KSAtomicFile::setFailingStepForTesting(step);
        KSAtomicFile file(path);
        EXPECT_FALSE(file.write("new")) << int(step);
        EXPECT_FALSE(file.errorString().isEmpty());
        EXPECT_EQ(TestFiles::contents(path), "old");
        // QDir::Hidden matters here: the temporary names start with a dot, and a plain file
        // listing would pass over them.
        EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"file"});
    }
    // Without this reset, writes in later tests of the same process would go on failing at Rename.
    KSAtomicFile::setFailingStepForTesting(std::nullopt);
}

TEST(KSAtomicFileTest, KeepsThePermissionsOfTheFileItReplaces)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("file"));
    ASSERT_TRUE(KSAtomicFile(path).write("old"));
    const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    QFile::setPermissions(path, permissions);
    ASSERT_TRUE(KSAtomicFile(path).write("new"));
    // Qt also reports the current user's rights in the 0x0700 bits, which were not part of the
    // requested value. The mask drops them, so 0x6044 is compared with 0x6044.
    const auto modeBits = [](QFile::Permissions p) { return p.toInt() & 0x7077; };  // owner, group, other
    EXPECT_EQ(modeBits(QFile::permissions(path)), modeBits(permissions));
}

TEST(KSAtomicFileTest, TellsItsOwnTemporaryFilesByName)
{
    // What a write leaves when it is killed before its rename.
    QTemporaryDir root;
    // QTemporaryFile replaces the six X's, which gives the shape that is recognised: a dot, the
    // target name, a dot and six letters or digits.
    QTemporaryFile temporary(root.filePath(QStringLiteral(".6F9619FF-8B86-D011-B42D-00CF4FC964FF.XXXXXX")));
    ASSERT_TRUE(temporary.open());
    EXPECT_EQ(KSAtomicFile::temporaryFileTarget(QFileInfo(temporary.fileName()).fileName()),
              QStringLiteral("6F9619FF-8B86-D011-B42D-00CF4FC964FF"));

    const struct
    {
        const char *name;
        const char *target;  // null: not a temporary file of a write
    } cases[] = {
        {".struct.aBcDeF", "struct"},
        {"..app.settings.Q1w2E3", ".app.settings"},
        {"struct", nullptr},
        {".struct", nullptr},
        {".struct.abcde", nullptr},      // five characters
        {".struct.abcdefg", nullptr},    // seven
        {".struct.ab-def", nullptr},
        {"notes.aBcDeF", nullptr},       // not hidden
        {"..aBcDeF", nullptr},           // no target
    };
    for (const auto &c : cases)
        EXPECT_EQ(KSAtomicFile::temporaryFileTarget(QString::fromLatin1(c.name)), QString::fromLatin1(c.target))
            << c.name;
}
