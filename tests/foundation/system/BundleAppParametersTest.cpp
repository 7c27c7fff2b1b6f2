/*
 * Checks the values read about the application: name and version come from QCoreApplication, the
 * others from the dictionary handed to setInfoDictionary. Both are global to the process, so each
 * step sets what it needs before it asks.
 */
#include "foundation/system/BundleAppParameters.h"
#include "foundation/system/KSAppOptionsClass.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace BundleAppParameters;

TEST(BundleAppParametersTest, ValuesComeFromTheApplicationAndWhatTheShellAdds)
{
    QCoreApplication::setApplicationName("Lintavo");
    QCoreApplication::setApplicationVersion("2.1");
    setInfoDictionary({{"GitCommitIdentifier", "812-abc123"}, {"DTSDKBuild", 15}});
    EXPECT_EQ(appName(), "Lintavo");
    EXPECT_EQ(versionString(), "2.1");
    EXPECT_TRUE(buildString().isNull()) << "not a string";
    // The part after the dash of "812-abc123" goes into the brackets; an identifier without a
    // dash, as below, adds no brackets at all.
    EXPECT_EQ(fullVersionDescription(), "Version: 2.1 (abc123)");
    setInfoDictionary({{"GitCommitIdentifier", "abc123"}});
    EXPECT_EQ(fullVersionDescription(), "Version: 2.1");
}

TEST(BundleAppParametersTest, TheUrlSchemeIsTheFirstOfTheFirstTypeOrNone)
{
    // Null means that the key is absent, while "none" means that the key is there but its list of
    // types, or the first type's list of schemes, is empty.
    EXPECT_TRUE(appUrlScheme().isNull());
    setInfoDictionary({{"CFBundleURLTypes", QVariantList{}}});
    EXPECT_EQ(appUrlScheme(), "none");
    setInfoDictionary({{"CFBundleURLTypes", QVariantList{QVariantMap{{"CFBundleURLSchemes", QVariantList{}}}}}});
    EXPECT_EQ(appUrlScheme(), "none");
    setInfoDictionary({{"CFBundleURLTypes",
                        QVariantList{QVariantMap{{"CFBundleURLSchemes", QVariantList{"lintavo", "other"}}}}}});
    EXPECT_EQ(appUrlScheme(), "lintavo");
}

TEST(BundleAppParametersTest, TheOptionsClassIsLookedUpInTheClosedTable)
{
    // Unnamed, the class is "KSAppOptions", which no edition declares.
    EXPECT_EQ(currentAppOptionsClass(), nullptr);
    setInfoDictionary({{"currentAppOptionsClass", "LN2OSXDevAppSettings"}});
    const KSAppOptionsClass *options = currentAppOptionsClass();
    ASSERT_NE(options, nullptr);
    // This class overrides the answer to false; its superclass still answers true.
    EXPECT_FALSE(options->aboutView_NeedShowTitle());
    EXPECT_EQ(options->superclass->className, "KSOSXDevAppSettings");
    // KSOSXDevAppSettings declares nothing itself and answers what it inherits.
    EXPECT_TRUE(options->superclass->methodNamesForClass_WithoutBaseMethodsClasses.isEmpty());
    EXPECT_TRUE(options->superclass->aboutView_NeedShowTitle());
    EXPECT_EQ(options->methodNamesForClass_WithoutBaseMethodsClasses, QStringList{"aboutView_NeedShowTitle"});
    // QObject is a real class but not in the table, so the name is refused like an unknown one.
    setInfoDictionary({{"currentAppOptionsClass", "QObject"}});
    EXPECT_EQ(currentAppOptionsClass(), nullptr);
}
