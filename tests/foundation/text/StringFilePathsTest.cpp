/*
 * Checks that the StringFilePaths folders lie under the test environment's root and that bundle
 * lookups give null for what they cannot accept.
 */
#include "foundation/text/StringFilePaths.h"

#include "support/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

TEST(StringFilePathsTest, FoldersAreTheProgramsOwn)
{
    const QString documents = StringFilePaths::documentsDirectoryPath();
    EXPECT_TRUE(documents.startsWith(TestEnvironment::rootPath() + QLatin1Char('/')));
    // The user's own Documents folder must not be the one in use.
    EXPECT_NE(QDir(documents), QDir(QDir::homePath() + QStringLiteral("/Documents")));
    EXPECT_TRUE(QDir(documents).exists());
    EXPECT_TRUE(StringFilePaths::tempDirectoryPath().startsWith(TestEnvironment::rootPath() + QLatin1Char('/')));
}

TEST(StringFilePathsTest, BundledFilesAreFoundByBareNameOnly)
{
    EXPECT_TRUE(StringFilePaths::documentPathToFileAtBundle(QStringLiteral("no-such-file")).isNull());
    // A name with a path in it is answered like a missing file: null, with no error.
    EXPECT_TRUE(StringFilePaths::documentPathToFileAtBundle(QStringLiteral("../x")).isNull());
    EXPECT_TRUE(StringFilePaths::documentPathToFileAtBundle(QString()).isNull());
}
