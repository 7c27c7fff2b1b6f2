/*
 * Pins down how typed reads from a QVariantMap behave when a key is absent or its value has
 * another type. A single map of mixed values feeds the string, integer and URL readers in turn. A
 * read that cannot succeed gives a fallback the caller can test for, namely an empty string,
 * KSNotFound or an empty QUrl. The last check reads the item ID out of the same map.
 */
#include "foundation/collections/DictionaryConfigurationItemID.h"
#include "foundation/collections/DictionaryValidation.h"
#include "foundation/core/KSTypes.h"

#include <gtest/gtest.h>

using namespace DictionaryValidation;

TEST(DictionaryValidationTest, TypedReadsTolerateMissingAndMistypedValues)
{
    const QVariantMap map{
        {QStringLiteral("text"), QStringLiteral("42abc")},
        {QStringLiteral("number"), 7},
        {QStringLiteral("real"), -2.9},
        {QStringLiteral("flag"), true},
        {QStringLiteral("list"), QVariantList{1}},
        {QStringLiteral("web"), QStringLiteral("https://example.org/a?b=c")},
        {QStringLiteral("file"), QStringLiteral("file:///etc/passwd")},
        {QStringLiteral("broken"), QStringLiteral("http://exa mple.org/%zz")},
        {QStringLiteral("id"), QStringLiteral("ID-1")},
    };
    EXPECT_EQ(validStringForKey(map, QStringLiteral("text")), QStringLiteral("42abc"));
    // Strings are not converted from other types: the 7 stored here gives "", not "7".
    EXPECT_EQ(validStringForKey(map, QStringLiteral("number")), QStringLiteral(""));
    // QString's == treats null and empty as equal, so isNull() is needed to prove that a missing
    // key gives an empty but non-null string.
    EXPECT_FALSE(validStringForKey(map, QStringLiteral("missing")).isNull());

    // Leading digits are enough: "42abc" reads as 42.
    EXPECT_EQ(validIntegerForKey(map, QStringLiteral("text")), 42);
    EXPECT_EQ(validIntegerForKey(map, QStringLiteral("number")), 7);
    // Reals are cut toward zero, so -2.9 becomes -2 and not -3.
    EXPECT_EQ(validIntegerForKey(map, QStringLiteral("real")), -2);
    EXPECT_EQ(validIntegerForKey(map, QStringLiteral("flag")), 1);
    EXPECT_EQ(validIntegerForKey(map, QStringLiteral("list")), KSNotFound);
    EXPECT_EQ(validIntegerForKey(map, QStringLiteral("missing")), KSNotFound);

    EXPECT_EQ(validURLForKey(map, QStringLiteral("web")), QUrl(QStringLiteral("https://example.org/a?b=c")));
    // A well-formed file: URL is turned down just like the malformed one below.
    EXPECT_TRUE(validURLForKey(map, QStringLiteral("file")).isEmpty());
    EXPECT_TRUE(validURLForKey(map, QStringLiteral("broken")).isEmpty());
    EXPECT_TRUE(validURLForKey(map, QStringLiteral("number")).isEmpty());

    EXPECT_EQ(DictionaryConfigurationItemID::configurationItemID(map), QVariant(QStringLiteral("ID-1")));
}
