/*
 * Checks the font measurer with bounds loose enough for whatever font is installed.
 */
#include "foundation/text/KSTextMeasurer.h"

#include <QFont>

#include <gtest/gtest.h>

TEST(KSTextMeasurerTest, FontMeasurerAddsFourToTheLaidOutHeightAndWraps)
{
    const KSTextMeasurer &measurer = KSTextMeasurer::fontMeasurer();
    QFont font;
    font.setPixelSize(14);
    const qreal oneLine = measurer.textHeightForWidth("word", font, 500);
    EXPECT_GT(oneLine, 14 + 4 - 1);
    EXPECT_LT(oneLine, 2 * 14 + 4);
    const QString sentence = "several words that need more than one line at a narrow width";
    // Two lines measure 2 * (oneLine - 4) + 4 = 2 * oneLine - 4, the 4 being added once per text,
    // so the sentence must take more than two.
    EXPECT_GT(measurer.textHeightForWidth(sentence, font, 60), 2 * oneLine - 4);
    EXPECT_EQ(measurer.textHeightForWidth(sentence, font, 2000), oneLine);
}
