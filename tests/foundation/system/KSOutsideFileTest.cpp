/*
 * Checks KSOutsideFile against a temporary folder holding a pipe, a device link, a folder and
 * files around the size limit. The limit is lowered through the user defaults first, then each
 * name goes through check() and read(), whose errors must be equal.
 */
#include "foundation/system/KSOutsideFile.h"

#include "platform/KSUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A failed ASSERT here leaves only this helper, not the calling test. The file is flushed and
// closed when it goes out of scope.
void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

// What a name may stand for: the look at it and the reading agree, neither waits on a pipe or a
// device, and every refusal names the file.
TEST(KSOutsideFileTest, OnlyRegularFilesWithinTheCapAreRead)
{
    QTemporaryDir folder;
    // A limit of 16 lets tiny files test the boundary: 16 bytes are still read, 17 are refused.
    KSUserDefaults::standardUserDefaults().setInteger(16, QString::fromLatin1(KSOutsideFile::kMaximumSizeKey));
    ASSERT_EQ(KSOutsideFile::maximumSize(), 16);
    const auto at = [&](const char *name) { return folder.filePath(QString::fromUtf8(name)); };
    // Nobody writes to this pipe, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("pipe.opml")).constData(), 0600), 0);
    // /dev/zero never ends, so reading it through to the end would not return.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), at("zero.opml")));
    ASSERT_TRUE(QDir().mkdir(at("folder.opml")));
    write(at("large.opml"), QByteArray(17, 'x'));
    write(at("full.opml"), QByteArray(16, 'y'));
    // Links are judged by their target: this one leads to a regular file and is read, the one to
    // the device is refused.
    ASSERT_TRUE(QFile::link(at("full.opml"), at("link.opml")));

    const struct
    {
        const char *name;
        qint64 code;  // 0: read whole
        const char *says;
    } cases[] = {
        {"pipe.opml", KSOutsideFile::ErrorNotAFile, "not a regular file"},
        {"zero.opml", KSOutsideFile::ErrorNotAFile, "not a regular file"},
        {"folder.opml", KSOutsideFile::ErrorNotAFile, "is a folder"},
        {"large.opml", KSOutsideFile::ErrorTooLarge, "17 bytes"},
        {"missing.opml", KSOutsideFile::ErrorMissing, "could not be found"},
        {"full.opml", 0, ""},
        {"link.opml", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const KSError looked = KSOutsideFile::check(at(c.name));
        const KSOutsideFile::Contents read = KSOutsideFile::read(at(c.name));
        EXPECT_EQ(looked.code, c.code) << qPrintable(looked.localizedDescription);
        // Holds for the readable files too, where both errors carry code 0.
        EXPECT_EQ(read.error, looked);
        if (c.code == 0) {
            EXPECT_EQ(read.data, QByteArray(16, 'y'));
            continue;
        }
        EXPECT_TRUE(read.data.isEmpty());
        EXPECT_TRUE(looked.localizedDescription.contains(QString::fromUtf8(c.name)));
        EXPECT_TRUE(looked.localizedDescription.contains(QString::fromUtf8(c.says))) << qPrintable(looked.localizedDescription);
    }
    // The defaults are shared, so the lowered limit must not stay behind for other tests.
    KSUserDefaults::standardUserDefaults().removeObjectForKey(QString::fromLatin1(KSOutsideFile::kMaximumSizeKey));
    EXPECT_EQ(KSOutsideFile::maximumSize(), KSOutsideFile::kDefaultMaximumSize);
}
