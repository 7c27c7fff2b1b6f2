/*
 * Checks that the font helpers turn style bits into italic and bold, and keep the family and point
 * size asked for. Bit 4 is italic and bit 8 bold, each working without the other.
 */
#include "foundation/design/FontMostUsed.h"

#include <gtest/gtest.h>

using namespace FontMostUsed;

TEST(FontMostUsedTest, RowFontsFollowTheItalicAndBoldBits)
{
    struct Case
    {
        int bits;
        bool italic;
        bool bold;
    };
    // 1 and 2 (strikethrough, underline) choose no font.
    const Case cases[] = {{0, false, false}, {1 | 2, false, false}, {4, true, false},
                          {8, false, true},  {4 | 8, true, true},   {1 | 8, false, true}};
    for (const Case &c : cases) {
        const QFont font = fontWithStyleSize(c.bits, 13);
        // QFont returns the family that was requested, so this holds even where the font is not
        // installed.
        EXPECT_EQ(font.family(), QStringLiteral("Helvetica Neue")) << c.bits;
        EXPECT_EQ(font.italic(), c.italic) << c.bits;
        EXPECT_EQ(font.bold(), c.bold) << c.bits;
        EXPECT_DOUBLE_EQ(font.pointSizeF(), 13) << c.bits;
    }
}

TEST(FontMostUsedTest, FamilyFontsTakeTheStyleBitsToo)
{
    const QFont font = styledHelvetica(4 | 8, 11.5);
    EXPECT_EQ(font.family(), QStringLiteral("Helvetica"));
    EXPECT_TRUE(font.italic());
    EXPECT_TRUE(font.bold());
    // Read as a floating-point size, since pointSize would lose the half.
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 11.5);
    EXPECT_FALSE(helveticaWithSize(12).bold());
    EXPECT_EQ(helveticaNeueLightOfSize(12).weight(), QFont::Light);
}
