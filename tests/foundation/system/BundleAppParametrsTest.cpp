/*
 * Checks the BundleAppParametrs namespace: name and version come from QCoreApplication, the build,
 * commit and URL scheme from the dictionary given to setInfoDictionary.
 */
#include "foundation/system/BundleAppParametrs.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace BundleAppParametrs;

TEST(BundleAppParametrsTest, ValuesComeFromTheApplicationAndWhatTheShellAdds)
{
    QCoreApplication::setApplicationName("Lintavo");
    QCoreApplication::setApplicationVersion("2.1");
    setInfoDictionary({{"GitCommitIdentifier", "812-abc123"}, {"DTSDKBuild", 15}});
    EXPECT_EQ(appName(), "Lintavo");
    EXPECT_EQ(versionString(), "2.1");
    // DTSDKBuild holds the number 15, which is not converted to text.
    EXPECT_TRUE(buildString().isNull()) << "not a string";
    EXPECT_EQ(fullVersionDescription(), "Version: 2.1 (abc123)");
    setInfoDictionary({{"GitCommitIdentifier", "abc123"}});
    // Without a dash in the identifier there is no commit part to show in brackets.
    EXPECT_EQ(fullVersionDescription(), "Version: 2.1");
}

TEST(BundleAppParametrsTest, TheUrlSchemeIsTheFirstOfTheFirstTypeOrNone)
{
    // No key gives null; a key whose lists are empty gives "none".
    EXPECT_TRUE(appUrlScheme().isNull());
    setInfoDictionary({{"CFBundleURLTypes", QVariantList{}}});
    EXPECT_EQ(appUrlScheme(), "none");
    setInfoDictionary({{"CFBundleURLTypes", QVariantList{QVariantMap{{"CFBundleURLSchemes", QVariantList{}}}}}});
    EXPECT_EQ(appUrlScheme(), "none");
    setInfoDictionary({{"CFBundleURLTypes",
                        QVariantList{QVariantMap{{"CFBundleURLSchemes", QVariantList{"lintavo", "other"}}}}}});
    EXPECT_EQ(appUrlScheme(), "lintavo");
}
