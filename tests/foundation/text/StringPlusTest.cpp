/*
 * Pins the exact results of the text functions in StringPlus, and of StringUtils::stringIsEmpty,
 * on inputs at the edges of their rules. Nearly every test is a table: a loop passes each row to
 * the function under test, and the text streamed after the check names the row that failed. The
 * loops use EXPECT rather than ASSERT, so one wrong row does not hide those after it. The tests
 * share only the TextCase type and no state, so they can run in any order.
 */
#include "foundation/text/StringPlus.h"
#include "foundation/text/StringUtils.h"

#include <QFont>
#include <QFontMetricsF>

#include <gtest/gtest.h>

using namespace StringPlus;

namespace {

// QString's == takes a null and an empty string as equal, so an expected "" here accepts either.
struct TextCase
{
    QString text;
    QString expected;
};

}  // namespace

TEST(StringPlusTest, TrimmingStopsAtTheFirstCharacterThatIsNotTrimmed)
{
    // Spaces and tabs go from both ends, but a line feed stops the trimming and shields what lies
    // behind it: in " \tabc\t\n" the last tab stays because the line feed comes after it.
    const TextCase forSpaces[] = {
        {QStringLiteral(" \tabc\t\n"), QStringLiteral("abc\t\n")},
        {QStringLiteral("\t a b \t"), QStringLiteral("a b")},
        {QStringLiteral("\na "), QStringLiteral("\na")},
        {QStringLiteral(" \t \t"), QStringLiteral("")},
        {QStringLiteral(""), QStringLiteral("")},
    };
    for (const TextCase &c : forSpaces)
        EXPECT_EQ(validateStringForSpaces(c.text), c.expected) << c.text.toStdString();

    // Here only U+0020 is trimmed. QString::trimmed() could not stand in for this function, as it
    // would also take the leading tab and the no-break space.
    const TextCase spacesOnly[] = {
        {QStringLiteral(" \tabc "), QStringLiteral("\tabc")},
        {QStringLiteral("  title  "), QStringLiteral("title")},
        {QStringLiteral("\u00A0a"), QStringLiteral("\u00A0a")},
        {QStringLiteral("   "), QStringLiteral("")},
    };
    for (const TextCase &c : spacesOnly)
        EXPECT_EQ(trimmedOfSpaces(c.text), c.expected) << c.text.toStdString();
}

TEST(StringPlusTest, UrlencodeEscapesOnlyWhatMayNotStandInAUrl)
{
    // A percent sign passes through as it is, so "100% a" gives "100%%20a" and escapes already in
    // a text are not escaped again. Characters outside ASCII are escaped byte by byte from their
    // UTF-8 form: U+00E9 gives %C3%A9. QStringLiteral takes its length from the literal, so the
    // U+0000 reaches the function as a character instead of ending the text.
    const TextCase cases[] = {
        {QStringLiteral("a b\"<>"), QStringLiteral("a%20b%22%3C%3E")},
        {QStringLiteral("100% a\u0000"), QStringLiteral("100%%20a%00")},
        {QStringLiteral("\u00E9\u6F22"), QStringLiteral("%C3%A9%E6%BC%A2")},
        {QStringLiteral("!*'();:@&=+$,/?%#[]"), QStringLiteral("!*'();:@&=+$,/?%#[]")},
        {QStringLiteral("Az09-._~"), QStringLiteral("Az09-._~")},
        {QStringLiteral("{|}\\^`"), QStringLiteral("%7B%7C%7D%5C%5E%60")},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(urlencode(c.text), c.expected) << c.text.toStdString();
}

TEST(StringPlusTest, QueryValuesEscapeTheReservedCharactersToo)
{
    // The reserved characters that urlencode leaves alone are escaped here, the percent sign among
    // them (%25), so a value such as "a&b=c" cannot split a query. A space becomes %20, not a plus
    // sign.
    const TextCase cases[] = {
        {QStringLiteral("a&b=c"), QStringLiteral("a%26b%3Dc")},
        {QStringLiteral("!*'();:@&=+$,/?%#[]"),
         QStringLiteral("%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D")},
        {QStringLiteral("x y\u00E9"), QStringLiteral("x%20y%C3%A9")},
        {QStringLiteral("Az09-._~"), QStringLiteral("Az09-._~")},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(escapingStringWithString(c.text), c.expected) << c.text.toStdString();
}

TEST(StringPlusTest, ValidationRules)
{
    struct Case
    {
        // A plain function pointer lets rules from both StringPlus and StringUtils share one
        // table; a rule added here needs this exact signature.
        bool (*rule)(const QString &);
        // A function pointer prints no readable name, so the failure message takes it from here.
        const char *name;
        QString text;
        bool result;
    };
    // Several rows fix answers that the rule's name does not suggest. isAllDigits accepts an empty
    // text, a decimal point and Arabic-Indic digits, so true does not promise a number that can be
    // converted. validateFloatValueFormat accepts a lone "." but refuses a third decimal, and
    // refuses "1.2\n", which a pattern ending in a plain $ would let through. The email rows with
    // an extra space or word require the whole text to match, not a part of it.
    const Case cases[] = {
        {isValid, "isValid", QStringLiteral(""), true},
        {isValid, "isValid", QStringLiteral("(null)"), false},
        {isValid, "isValid", QStringLiteral("<null>"), false},
        {isValid, "isValid", QStringLiteral("null"), true},
        {isValidEmail, "isValidEmail", QStringLiteral("a.b+c@example.org"), true},
        {isValidEmail, "isValidEmail", QStringLiteral("a@example.org "), false},
        {isValidEmail, "isValidEmail", QStringLiteral("x a@example.org"), false},
        {isValidEmail, "isValidEmail", QStringLiteral("a@example.toolongtld"), false},
        {isAllDigits, "isAllDigits", QStringLiteral(""), true},
        {isAllDigits, "isAllDigits", QStringLiteral("12.5"), true},
        {isAllDigits, "isAllDigits", QStringLiteral("\u0661\u0662"), true},
        {isAllDigits, "isAllDigits", QStringLiteral("-1"), false},
        {isFileNameSafe, "isFileNameSafe", QStringLiteral("a:b!"), true},
        {isFileNameSafe, "isFileNameSafe", QStringLiteral("a%b"), false},
        {StringUtils::stringIsEmpty, "stringIsEmpty", QStringLiteral("  \n"), true},
        {StringUtils::stringIsEmpty, "stringIsEmpty", QString(), true},
        {StringUtils::stringIsEmpty, "stringIsEmpty", QStringLiteral(" a "), false},
        {validateFloatValueFormat, "validateFloatValueFormat", QStringLiteral("12.34"), true},
        {validateFloatValueFormat, "validateFloatValueFormat", QStringLiteral("."), true},
        {validateFloatValueFormat, "validateFloatValueFormat", QStringLiteral("1.234"), false},
        {validateFloatValueFormat, "validateFloatValueFormat", QStringLiteral("1.2\n"), false},
        {containJapaneseOrChinese, "containJapaneseOrChinese", QStringLiteral("a\u6F22"), true},
        {containJapaneseOrChinese, "containJapaneseOrChinese", QStringLiteral("\u30E3"), true},
        {containJapaneseOrChinese, "containJapaneseOrChinese", QStringLiteral("abc\u00E9"), false},
        {doesStringContainSpecialCharacters, "doesStringContainSpecialCharacters", QStringLiteral("a/b"), true},
        {doesStringContainSpecialCharacters, "doesStringContainSpecialCharacters", QStringLiteral(""), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.rule(c.text), c.result) << c.name << "(" << c.text.toStdString() << ")";
}

TEST(StringPlusTest, CleaningTexts)
{
    // Each of the nine refused characters becomes one underscore, so the length stays the same;
    // "!" and "@" are kept.
    EXPECT_EQ(safeFileName(QStringLiteral("a/b\\c?d%e*f|g\"h<i>j!@")), QStringLiteral("a_b_c_d_e_f_g_h_i_j!@"));
    // Only ASCII digits survive: U+0663 is dropped, although isAllDigits accepts digits of that
    // script.
    EXPECT_EQ(removeAllNonNumericCharacter(QStringLiteral("+1 (555) 12-\u0663")), QStringLiteral("155512"));
    EXPECT_EQ(removeAllWhitespace(QStringLiteral(" a\tb\nc\u00A0d\u2028")), QStringLiteral("abcd"));
    EXPECT_EQ(differenceCharsCountForString(QStringLiteral("abcd"), QStringLiteral("abXY")), 2);
    // With unequal lengths the result is 5, the length of the longer text, and not the 3
    // characters that "ab" lacks.
    EXPECT_EQ(differenceCharsCountForString(QStringLiteral("ab"), QStringLiteral("abcde")), 5);
}

TEST(StringPlusTest, LeadingIntegers)
{
    struct Case
    {
        const char *text;
        qlonglong value;
    };
    // Reading skips leading spaces, takes a sign and stops at the first character that is not a
    // digit, so "  -7x" gives -7 and "3.9" gives 3. Without a leading number the result is 0, the
    // same as for a real zero. Twenty nines exceed the type and give its maximum instead of
    // wrapping round.
    const Case cases[] = {
        {"12", 12},     {"  -7x", -7},    {"+3", 3}, {"abc", 0}, {"", 0},
        {"3.9", 3},     {"99999999999999999999", std::numeric_limits<qlonglong>::max()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(integerValue(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(StringPlusTest, PathComponents)
{
    struct Case
    {
        QString path;
        QString withoutFirst;
        QString first;
    };
    // A leading slash does not count as an empty component: "/a/b" splits into "a" and "b". Where
    // there is no component at all, the expected first one is a null QString, not an empty one.
    const Case cases[] = {
        {QStringLiteral("a/b/c"), QStringLiteral("b/c"), QStringLiteral("a")},
        {QStringLiteral("/a/b"), QStringLiteral("b"), QStringLiteral("a")},
        {QStringLiteral("a"), QStringLiteral(""), QStringLiteral("a")},
        {QStringLiteral("/"), QStringLiteral(""), QString()},
        {QStringLiteral(""), QStringLiteral(""), QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(withoutFirstPathComponent(c.path), c.withoutFirst) << c.path.toStdString();
        EXPECT_EQ(firstPathComponent(c.path), c.first) << c.path.toStdString();
        // The comparison above cannot tell null from empty, so nullness is checked on its own.
        EXPECT_EQ(firstPathComponent(c.path).isNull(), c.first.isNull()) << c.path.toStdString();
    }
}

TEST(StringPlusTest, MeasuringTexts)
{
    // Font metrics differ between machines, so the checks below state relations between
    // measurements and no fixed heights. QFont needs a QGuiApplication to exist before this test
    // runs.
    const QFont font;
    const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog");
    const double oneLine = heightForWidthFont(QStringLiteral("x"), 1000, font);
    EXPECT_GT(oneLine, 0);
    // More than twice the height of one line shows that the text was wrapped, not just measured.
    EXPECT_GT(heightForWidthFont(text, 40, font), 2 * oneLine);

    const QString cut = truncateToWidth(text, 60, font, true);
    const QFontMetricsF metrics(font);
    // Stops the test if nothing was cut, for then cut.size() + 1 below would give no longer prefix
    // to measure.
    ASSERT_LT(cut.size(), text.size());
    EXPECT_TRUE(text.startsWith(cut));
    EXPECT_LE(metrics.horizontalAdvance(cut), 60);
    // Together with the check before it, this pins the cut to the longest prefix that fits: one
    // more character would pass 60.
    EXPECT_GT(metrics.horizontalAdvance(text.left(cut.size() + 1)), 60);
    EXPECT_EQ(truncateToWidth(text, 1e6, font, false), text);
}
