/*
 * Checks that the StringFilePathes folders lie under the test environment's root and that bundle
 * lookups refuse paths.
 */
#include "foundation/text/StringFilePathes.h"

#include "support/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

TEST(StringFilePathesTest, FoldersAreTheProgramsOwn)
{
    const QString documents = StringFilePathes::documentsDirectoryPath();
    // The slash keeps a sibling folder whose name merely begins like the root from passing.
    EXPECT_TRUE(documents.startsWith(TestEnvironment::rootPath() + QLatin1Char('/')));
    EXPECT_NE(QDir(documents), QDir(QDir::homePath() + QStringLiteral("/Documents")));
    EXPECT_TRUE(QDir(documents).exists());
    EXPECT_TRUE(StringFilePathes::tempDirectoryPath().startsWith(TestEnvironment::rootPath() + QLatin1Char('/')));
}

TEST(StringFilePathesTest, BundledFilesAreFoundByBareNameOnly)
{
    EXPECT_TRUE(StringFilePathes::documentPathToFileAtBundle(QStringLiteral("no-such-file")).isNull());
    // A name that climbs out of the folder gives null, as do a missing file and a null name.
    EXPECT_TRUE(StringFilePathes::documentPathToFileAtBundle(QStringLiteral("../x")).isNull());
    EXPECT_TRUE(StringFilePathes::documentPathToFileAtBundle(QString()).isNull());
}
