/*
 * Moves real files into the Trash of the test environment and reads back what arrived: the file,
 * its name and the info file beside it. The naming callback offers a name for each index, so two
 * files that want the same one show how the next free name is taken. Refused moves return an empty
 * path and are tried last.
 */
#include "platform/KSTrash.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Returns the path so that the call can stand as an argument. The file is closed on return, so its
// bytes are written before the move starts.
QString makeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// "Plan é.lnd", "Plan é 1.lnd", ...
KSTrash::Naming lnd(const QString &name)
{
    return [name](qsizetype index) {
        return index == 0 ? name + QStringLiteral(".lnd") : QStringLiteral("%1 %2.lnd").arg(name).arg(index);
    };
}

}  // namespace

// Files go to the user's Trash under the chosen name, the first one free, with an info file that
// restores them into the folder given; folders are never trashed.
TEST(KSTrashTest, FilesGoUnderTheirChosenNameWithThePlaceToRestoreThemTo)
{
    // Made under the user's data location, where the Trash is too, so that moving a file need not
    // cross file systems.
    QTemporaryDir folder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/t-XXXXXX"));
    const QString trash = TestEnvironment::rootPath() + QStringLiteral("/data/Trash");
    // Differs from the folder the files come from, so the info file shows which of the two was
    // used. Its space has to be encoded there.
    const QString restore = QStringLiteral("/home/someone/drop folder");

    const QString first = KSTrash::moveToTrash(makeFile(folder.filePath("A"), "one"), lnd("Plan é"), restore);
    const QString second = KSTrash::moveToTrash(makeFile(folder.filePath("B"), "two"), lnd("Plan é"), restore);
    EXPECT_EQ(first, trash + QStringLiteral("/files/Plan é.lnd"));
    EXPECT_EQ(second, trash + QStringLiteral("/files/Plan é 1.lnd"));
    EXPECT_FALSE(QFile::exists(folder.filePath("A")));
    QFile trashed(second);
    ASSERT_TRUE(trashed.open(QIODevice::ReadOnly));
    EXPECT_EQ(trashed.readAll(), "two");

    QFile raw(trash + QStringLiteral("/info/Plan é 1.lnd.trashinfo"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = raw.readAll().split('\n');
    // The heading, the path and the date; a newline at the end adds an empty piece to the split.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "[Trash Info]");
    // The restore folder and the chosen name, not the old name B. Slashes stay, a space becomes
    // %20 and é its two UTF-8 bytes, %C3%A9.
    EXPECT_EQ(lines[1], "Path=/home/someone/drop%20folder/Plan%20%C3%A9%201.lnd");
    EXPECT_TRUE(lines[2].startsWith("DeletionDate=")) << lines[2].constData();
    EXPECT_EQ(QFileInfo(trash).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

    ASSERT_TRUE(QDir().mkdir(folder.filePath("F")));
    EXPECT_TRUE(KSTrash::moveToTrash(folder.filePath("F"), lnd("F"), restore).isEmpty());
    // A refused folder must still be where it was.
    EXPECT_TRUE(QFileInfo(folder.filePath("F")).isDir());
    EXPECT_TRUE(KSTrash::moveToTrash(folder.filePath("missing"), lnd("M"), restore).isEmpty());
}
