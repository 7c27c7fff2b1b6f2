/*
 * Turns positions in a tree into numbering text and checks the parts this is made of: index paths,
 * the marker of each level, letters and Roman numerals. Indexes count from zero, while the text
 * counts from one. Items that are hidden or filtered out take no number, so their later siblings
 * move up. The Roman numbers are also checked by themselves, for parsing and for arithmetic that
 * gives an empty result where the true one does not exist or does not fit.
 */
#include "model/document/KSNumeration.h"
#include "model/document/RomanNumber.h"
#include "foundation/system/KSLog.h"

#include "TestTreeItems.h"

#include <gtest/gtest.h>

#include <limits>

TEST(KSNumerationTest, NumberTextOfAnIndexPath)
{
    // The full path adds one to each index, so {2, 0, 4} gives "3.1.5". Level markers show the
    // last index only, and the length of the path picks the marker: {0, 26} is on the second
    // level, where 27 is written "AA.". An empty path or an index of KSNotFound gives no text.
    const struct
    {
        KSIndexPath path;
        KSNumerationStyle style;
        const char *text;
    } cases[] = {
        {{2, 0, 4}, KSNumerationStyleNone, ""},
        {{2, 0, 4}, KSNumerationStyleLastIndex, "5"},
        {{2, 0, 4}, KSNumerationStyleFullPath, "3.1.5"},
        {{2, 0, 4}, KSNumerationStyleLevelMarkers, "5."},
        {{3}, KSNumerationStyleLevelMarkers, "IV."},
        {{0, 26}, KSNumerationStyleLevelMarkers, "AA."},
        {{0, 0, 0, 25}, KSNumerationStyleLevelMarkers, "z)"},
        {{0, 0, 0, 0, 0, 0, 3}, KSNumerationStyleLevelMarkers, "(iv)"},
        {{}, KSNumerationStyleFullPath, ""},
        {{}, KSNumerationStyleLastIndex, ""},
        {{0, KSNotFound}, KSNumerationStyleLastIndex, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KSNumeration::numberForPath(c.path, c.style), QLatin1String(c.text))
            << c.path.stringValue().toStdString() << " style " << c.style;
}

TEST(KSNumerationTest, LevelMarkers)
{
    // Rows are levels 0 to 8, columns the numbers 1, 4 and 27. From level 5 on, letters and small
    // Roman numerals in parentheses take turns, so level 7 repeats level 5 and level 8 repeats
    // level 6.
    const char *const expected[][3] = {
        {"I.", "IV.", "XXVII."}, {"A.", "D.", "AA."}, {"1.", "4.", "27."},    {"a)", "d)", "aa)"},
        {"(1)", "(4)", "(27)"},  {"(a)", "(d)", "(aa)"}, {"(i)", "(iv)", "(xxvii)"}, {"(a)", "(d)", "(aa)"},
        {"(i)", "(iv)", "(xxvii)"},
    };
    const quint64 numbers[] = {1, 4, 27};
    for (quint64 level = 0; level < std::size(expected); ++level) {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(KSNumeration::alphabeticNumber(level, numbers[i]),
                      QLatin1String(expected[level][i]))
                << "level " << level << " n " << numbers[i];
    }
}

TEST(KSNumerationTest, Letters)
{
    // The letters have no digit for zero, so this is not plain base 26: after "z" (26) comes "aa"
    // (27), and after "zz" (26 * 26 + 26 = 702) comes "aaa".
    const struct
    {
        quint64 number;
        const char *letters;
    } cases[] = {{1, "a"}, {2, "b"}, {26, "z"}, {27, "aa"}, {28, "ab"}, {52, "az"}, {53, "ba"}, {702, "zz"}, {703, "aaa"},
                 {0, ""}};
    for (const auto &c : cases)
        EXPECT_EQ(KSNumeration::lettersForNumber(c.number, false), QLatin1String(c.letters))
            << c.number;
    EXPECT_EQ(KSNumeration::lettersForNumber(28, true), QStringLiteral("AB"));
    // Up to 13 letters cover about 2.6e18 numbers and the greatest quint64 is about 1.8e19, so it
    // takes 14. The count must not wrap on the way.
    EXPECT_EQ(KSNumeration::lettersForNumber(std::numeric_limits<quint64>::max(), false).size(), 14);
}

TEST(KSNumerationTest, UnknownStylesAreLoggedAndNamelessAndTheNamesAreBuiltOnce)
{
    QStringList lines;
    KSLog::setSink([&lines](const QString &line) { lines << line; });
    EXPECT_EQ(KSNumeration::numberForPath({1}, 4), QString());
    EXPECT_EQ(KSNumeration::numberForPath({1}, -1), QString());
    // The sink holds a reference to the local list, so it has to be removed before the test ends.
    KSLog::setSink(nullptr);
    EXPECT_EQ(lines, QStringList(2, QStringLiteral("WARNING::Unknown numeration style")));

    EXPECT_EQ(KSNumeration::numerationDescription(4), QString());
    EXPECT_EQ(KSNumeration::descriptionsArray(), QStringList({"None", "1.", "1. 1. 1.", "I. A. 1."}));
    // Compares addresses: each call must hand out the same list, not an equal copy.
    EXPECT_EQ(&KSNumeration::descriptionsArray(), &KSNumeration::descriptionsArray());
}

TEST(RomanNumberTest, ConvertsBothWays)
{
    const struct
    {
        qint64 number;
        const char *roman;
    } cases[] = {{1, "I"}, {4, "IV"}, {9, "IX"}, {14, "XIV"}, {1994, "MCMXCIV"}, {3999, "MMMCMXCIX"}, {4000, "MMMM"}};
    for (const auto &c : cases) {
        EXPECT_EQ(RomanNumber::arabicToRoman(c.number), QLatin1String(c.roman));
        EXPECT_EQ(RomanNumber::romanToArabic(QLatin1String(c.roman)), c.number) << c.roman;
    }
    // Zero and negative numbers have no numeral, and the greatest qint64 would need an M for each
    // of its thousands. All three give an empty text.
    for (qint64 unwritten : {qint64(0), qint64(-5), std::numeric_limits<qint64>::max()})
        EXPECT_EQ(RomanNumber::arabicToRoman(unwritten), QString()) << unwritten;
    EXPECT_EQ(RomanNumber(1994).description(), QStringLiteral("MCMXCIV (1994)"));
}

TEST(RomanNumberTest, RefusesTextsThatAreNoNumerals)
{
    for (const char *text : {"", "iv", "MCMZ", "X I"}) {
        // Declared inside the loop, so a message left by one text cannot satisfy the check for the
        // next. The description is the refused text itself.
        KSError error;
        EXPECT_FALSE(RomanNumber::romanToArabic(QLatin1String(text), &error)) << text;
        EXPECT_EQ(error.localizedDescription, QLatin1String(text));
    }
    EXPECT_FALSE(RomanNumber::withRoman(QStringLiteral("ABC")));
    EXPECT_EQ(RomanNumber::withRoman(QStringLiteral("XL"))->number(), 40);
}

TEST(RomanNumberTest, ArithmeticRefusesOverflowAndZeroDivisors)
{
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();
    EXPECT_EQ(RomanNumber(7).numberByAddingNumber(RomanNumber(5))->roman(), QStringLiteral("XII"));
    EXPECT_EQ(RomanNumber(7).numberBySubtractingNumber(RomanNumber(5))->number(), 2);
    EXPECT_EQ(RomanNumber(7).numberByMultiplyingNumber(RomanNumber(5))->number(), 35);
    // Division cuts towards zero as in C++: -3.5 becomes -3, not -4.
    EXPECT_EQ(RomanNumber(-7).numberByDividingNumber(RomanNumber(2))->number(), -3);
    EXPECT_FALSE(RomanNumber(max).numberByAddingNumber(RomanNumber(1)));
    EXPECT_FALSE(RomanNumber(min).numberBySubtractingNumber(RomanNumber(1)));
    EXPECT_FALSE(RomanNumber(max).numberByMultiplyingNumber(RomanNumber(2)));
    // The result would be one more than the greatest qint64, the one quotient that overflows.
    EXPECT_FALSE(RomanNumber(min).numberByDividingNumber(RomanNumber(-1)));
    EXPECT_FALSE(RomanNumber(1).numberByDividingNumber(RomanNumber(0)));
}

TEST(KSNumerationTest, HiddenSiblingsAreNotCounted)
{
    const auto root = makeTree(u"R(A(X Y) B C)"_s);
    const auto hidden = makeItem(u"H"_s);
    // The children are now A, H, B and C. C still gets 3, because the hidden H is passed over.
    root->addChildAtIndex(hidden, 1);
    hidden->setIsHidden(true);
    EXPECT_EQ(KSNumeration::numberingString(*root->itemByID(u"C"_s), KSNumerationStyleFullPath), u"3"_s);
    EXPECT_EQ(KSNumeration::numberingString(*root->itemByID(u"Y"_s), KSNumerationStyleFullPath),
              u"1.2"_s);
    // Takes the place of the default counting. It includes hidden siblings, so C has index 3 and
    // gets the number 4.
    const auto countAll = [](const KSTreeItem &item) { return item.parent()->totalIndexOfChild(item); };
    EXPECT_EQ(KSNumeration::numberForItem(*root->itemByID(u"C"_s),
                                                                             KSNumerationStyleLastIndex, countAll),
              u"4"_s);
}

TEST(KSNumerationTest, PathsOfAWholeTreeSkipWhatIsNotShown)
{
    const auto root = makeTree(u"R(A(X(Z) Y) B(W) C)"_s);
    // Leaving out X and B leaves out Z and W below them as well. Y then moves up to {0, 0} and C
    // to {1}, and the root has no entry of its own.
    const auto paths = KSNumeration::indexPathsOfShownItems(
        *root, [](const KSTreeItem &item) { return item.ID() != u"X"_s && item.ID() != u"B"_s; });
    const QHash<QString, KSIndexPath> expected{
        {u"A"_s, {0}}, {u"Y"_s, {0, 0}}, {u"C"_s, {1}},
    };
    EXPECT_EQ(paths, expected);
}
