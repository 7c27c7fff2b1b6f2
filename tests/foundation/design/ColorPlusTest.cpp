/*
 * Pins the colour tables, the conversions between colours and hexadecimal text or numbers, and the
 * search for a readable text colour. Most checks turn a colour back into a number with hex, which
 * truncates, or into text with hexString, which rounds. The two can differ by one in a component,
 * so which of them a check uses matters.
 */
#include "foundation/design/ColorPlus.h"

#include <gtest/gtest.h>

using namespace ColorPlus;

namespace {

// One row of a table, with both colours as 0xRRGGBB. In the row text test fill holds the text
// colour and border its darker variant.
struct TableCase
{
    qint64 index;
    quint32 fill;
    quint32 border;
};

// Looks at the alpha alone, so the other components of a clear colour are free to be anything.
bool isClear(const QColor &color)
{
    return color.alpha() == 0;
}

}  // namespace

TEST(ColorPlusTest, MarkColoursByIndex)
{
    const TableCase cases[] = {
        {1, 0xFF7677, 0xE15556}, {2, 0xF2B32C, 0xDD9700}, {3, 0xFEE13F, 0xEEBB3F}, {4, 0xB4E123, 0x9CCC00},
        {5, 0x6FBFFC, 0x429DE3}, {6, 0xB674D2, 0x9D50BE}, {7, 0xC2C2C2, 0xA8A8A8},
    };
    for (const TableCase &c : cases) {
        // Compared through the rounding hexString because the third fill falls just short of its
        // blue byte; hex would give 0xFEE13E for it.
        EXPECT_EQ(hexString(ksColorForIntegerColor(c.index)), QStringLiteral("#%1").arg(c.fill, 6, 16, QLatin1Char('0')).toUpper())
            << c.index;
        EXPECT_EQ(hex(ksBorderColorForIntegerColor(c.index)), c.border) << c.index;
        EXPECT_EQ(ksColorForIntegerColor(c.index).alpha(), 255) << c.index;
    }
    // The third fill is made of 256ths, not 255ths.
    EXPECT_NEAR(ksColorForIntegerColor(3).blueF(), 63 / 256.0, 1e-4);
    // Blue is 63/256, which times 255 is 62.75: truncated that is 62 (3E), rounded 63 (3F).
    EXPECT_EQ(hex(ksColorForIntegerColor(3)), 0xFEE13Eu);
    for (qint64 index : {0, 8, -1}) {
        EXPECT_TRUE(isClear(ksColorForIntegerColor(index))) << index;
        EXPECT_TRUE(isClear(ksBorderColorForIntegerColor(index))) << index;
    }
    // Indexes 0 to 7 make eight, though 0 gives a clear colour.
    EXPECT_EQ(ksIntegerColorsCount(), 8);
}

TEST(ColorPlusTest, RowTextColoursByIndexWithTheDefaultOtherwise)
{
    const TableCase cases[] = {
        {1, 0x9D9D9D, 0x959595}, {2, 0xFF7677, 0xE15556}, {3, 0xFFA81E, 0xF38816},
        {4, 0x5AAB0B, 0x489002}, {5, 0x3F9CE4, 0x2685CC}, {6, 0xB674D2, 0x9F53BF},
    };
    for (const TableCase &c : cases) {
        EXPECT_EQ(hex(ksFontColorColorForIntegerColor(c.index)), c.fill) << c.index;
        EXPECT_EQ(hex(ksBorderFontColorForIntegerColor(c.index)), c.border) << c.index;
        // Every text colour is closest to its own darker variant.
        EXPECT_EQ(fontColorInteger(ksFontColorColorForIntegerColor(c.index)), c.index);
    }
    for (qint64 index : {0, 7}) {
        // Out of range the text falls back to a grey that can be read, while the border falls back
        // to clear.
        EXPECT_EQ(hex(ksFontColorColorForIntegerColor(index)), 0x5D5D5Du) << index;
        EXPECT_TRUE(isClear(ksBorderFontColorForIntegerColor(index))) << index;
    }
    // A colour found in neither column still gets an index: white goes to 1, the grey.
    EXPECT_EQ(fontColorInteger(colorWithHEX(0xFFFFFF)), 1);
}

TEST(ColorPlusTest, HexValueIgnoresBitsAboveTheColour)
{
    // The sum is 0x03345678. The top byte is dropped and not taken as an alpha of 3, so the colour
    // stays opaque.
    const QColor color = colorWithHEX(0x345678 + 3 * (1u << 24));
    EXPECT_EQ(hex(color), 0x345678u);
    EXPECT_EQ(hexString(color), QStringLiteral("#345678"));
    EXPECT_EQ(color.alpha(), 255);
}

TEST(ColorPlusTest, HexTextIgnoresHashAndCaseAndRejectsWhatIsNotAColour)
{
    const std::optional<QColor> lower = colorWithHEXString(QStringLiteral("#a1b2c3"));
    ASSERT_TRUE(lower);
    EXPECT_EQ(*lower, *colorWithHEXString(QStringLiteral("A1B2C3")));
    EXPECT_EQ(hex(*lower), 0xA1B2C3u);
    // Both hashes are skipped, the first six digits are used and the trailing "ee" is ignored.
    EXPECT_EQ(hex(*colorWithHEXString(QStringLiteral("##00ff00ee"))), 0x00FF00u);

    for (const char *bad : {"", "#", "#12345", "12 456", "GG0000", "#00zz00"})
        EXPECT_FALSE(colorWithHEXString(QString::fromLatin1(bad))) << bad;
}

TEST(ColorPlusTest, ComponentsAreReadAsHexadecimalBytes)
{
    // The numbers are a start and a length: two digits from position 2 are "FF", and 255/255 is 1.
    EXPECT_DOUBLE_EQ(colorComponent(QStringLiteral("80FF"), 2, 2), 1.0);
    EXPECT_DOUBLE_EQ(colorComponent(QStringLiteral("F"), 0, 1), 1.0);                 // read as "FF"
    // Bad digits give 0 and no error, so a caller cannot tell them from "00".
    EXPECT_DOUBLE_EQ(colorComponent(QStringLiteral("ZZ"), 0, 2), 0.0);
}

TEST(ColorPlusTest, HexTruncatesWhileHexStringRounds)
{
    const QColor almost = QColor::fromRgbF(0.999f, 1.0f, 0.0f);
    // 0.999 times 255 is about 254.7, which truncates to FE and rounds to FF.
    EXPECT_EQ(hex(almost), 0xFEFF00u);
    EXPECT_EQ(hexString(almost), QStringLiteral("#FFFF00"));
}

TEST(ColorPlusTest, IntegerComponentsAreClamped)
{
    // 300 becomes 255, -5 becomes 0, 128 is 0x80, and the alpha of 2.0 is cut to 1.
    const QColor color = colorFromRgba(300, -5, 128, 2.0);
    EXPECT_EQ(hex(color), 0xFF0080u);
    EXPECT_EQ(color.alpha(), 255);
    EXPECT_EQ(colorFromRgba(0, 0, 0, -1).alpha(), 0);
    EXPECT_EQ(hex(applicationRed()), 0xFD8F86u);
}

TEST(ColorPlusTest, ReadableColoursKeepTheirHueAndGoOnlyAsFarAsTheContrastNeeds)
{
    // Black on white is the largest ratio there is: (1 + 0.05) / (0 + 0.05) = 21. The grey below
    // just misses the 4.5 asked for later.
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(colorWithHEX(0x777777), Qt::white), 4.48, 0.01);
    // A text colour, the backgrounds it must be readable on all at once, and whether it has to get
    // darker or lighter for that.
    struct Case
    {
        quint32 text;
        QList<quint32> grounds;
        bool darker;
    };
    const Case cases[] = {
        {0xFF7677, {0xFFFFFF, 0xE6F3FC}, true},   // a red row, light style, plain and selected
        {0xFF7677, {0x3B4750, 0x1E566A}, false},  // the same in the dark style
        {0x909296, {0xFFFFFF}, true},             // a grey keeps its (lack of) hue
        {0x5AAB0B, {0x173C49}, false},
        {0xFF0000, {0xFFFF00}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(hexString(colorWithHEX(c.text)).toStdString());
        QList<QColor> grounds;
        for (const quint32 ground : c.grounds)
            grounds << colorWithHEX(ground);
        const QColor original = colorWithHEX(c.text);
        const QColor readable = readableOn(original, grounds);
        for (const QColor &ground : grounds) {
            EXPECT_GE(contrastRatio(readable, ground), 4.5);
            // The upper bound holds for every ground of a case, so grounds listed together must be
            // close in luminance.
            EXPECT_LT(contrastRatio(readable, ground), 5.5) << "no further than it takes";
        }
        // Qt gives a grey the hue -1, so a grey that picked up a tint would fail here.
        EXPECT_NEAR(readable.hslHueF(), original.hslHueF(), 0.01);
        EXPECT_EQ(readable.lightnessF() < original.lightnessF(), c.darker);
    }
    // What already reads stays as it is.
    EXPECT_EQ(readableOn(colorWithHEX(0x535353), {Qt::white}), colorWithHEX(0x535353));
}
