/*
 * Compares the frames and heights computed for a news cell with tables of worked values. The
 * functions take sizes and return rectangles whose y grows downwards. Title and date belong to a
 * band at the top that does not move when the row expands; message and buttons follow below it,
 * and the message's frame is passed on to place the buttons.
 */
#include "services/news/window/KSNewsCellGeometry.h"

#include <QFont>

#include <gtest/gtest.h>

using namespace KSNewsCellGeometry;

namespace {

TEST(KSNewsCellGeometryTest, ButtonsSitTwoToALineAndTheLastOfAnOddNumberSpansItsLine)
{
    const qreal w = 400;  // half a line: floor((400 - 42) / 2) = 179
    // Two neighbours share a line, so index 2 starts the second one at 46. A button alone on its
    // line runs from 15 to 387, the same right edge as the right-hand button at 208 + 179.
    const struct
    {
        qsizetype count;
        qsizetype index;
        QRectF expected;
    } cases[] = {
        {1, 0, {15, 0, 372, 33}},
        {2, 0, {14, 0, 179, 33}},
        {2, 1, {208, 0, 179, 33}},
        {3, 1, {208, 0, 179, 33}},
        {3, 2, {15, 46, 372, 33}},
        {4, 2, {14, 46, 179, 33}},
        {4, 3, {208, 46, 179, 33}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(buttonFrame(c.index, c.count, w), c.expected) << c.count << " buttons, index " << c.index;
    // (401 - 42) / 2 is 179.5 and is rounded down.
    EXPECT_EQ(buttonFrame(0, 2, 401), QRectF(14, 0, 179, 33));  // halves are whole points
}

TEST(KSNewsCellGeometryTest, TheExpandedRowAddsTheMessageAndFortyTwoPointsALine)
{
    // The message counts in whole points, 38.7 as 38, and each part that is present adds 10. Three
    // buttons need two lines, so the third case is 38 + 10 + 84 + 10 = 142.
    const struct
    {
        qreal message;
        bool empty;
        qsizetype buttons;
        qreal expected;
    } cases[] = {
        {0, true, 0, 0},
        {0, true, 1, 42 + 10},
        {38.7, false, 3, 38 + 10 + 2 * 42 + 10},
        {19.2, false, 0, 19 + 10},
        {0, true, 4, 2 * 42 + 10},
    };
    for (const auto &c : cases)
        EXPECT_EQ(detailPartHeight(c.message, c.empty, c.buttons), c.expected) << c.buttons;
}

TEST(KSNewsCellGeometryTest, TheTitleIsCentredTwentyEightPointsBelowTheTopAndCutToFifty)
{
    // The top is 28 less half the height: 28 - 10 = 18, and 28 - 9.5 = 18.5, which becomes 19. A
    // height of 75 is first cut to 50, giving 3.
    const struct
    {
        qreal cellHeight;
        qreal fitting;
        QRectF expected;
    } cases[] = {
        {60, 20, {60, 18, 250, 20}},    // centre at 28
        {60, 19, {60, 19, 250, 19}},    // an odd height: whole points, a half point low
        {60, 75, {60, 3, 250, 50}},     // three lines are cut to 50
        {180, 20, {60, 18, 250, 20}},   // an expanded row keeps its band
    };
    for (const auto &c : cases)
        EXPECT_EQ(titleFrame(400, c.cellHeight, c.fitting), c.expected) << c.fitting;
}

TEST(KSNewsCellGeometryTest, TheDateSitsHigherWhileUnread)
{
    // Unread: its bottom edge 26 points below the top; read: centred like the title.
    EXPECT_EQ(dateFrame(400, 60, 17, true), QRectF(320, 9, 70, 17));
    // 28 - 8.5 is 19.5, rounded up to 20; for an unread item the top is 26 - 17 = 9.
    EXPECT_EQ(dateFrame(400, 60, 17, false), QRectF(320, 20, 70, 17));
    EXPECT_EQ(dateFrame(400, 142, 17, false), QRectF(320, 20, 70, 17));
}

TEST(KSNewsCellGeometryTest, MessageAndButtonsFollowTheBand)
{
    const QRectF message = messageFrame(400, 38.5);
    EXPECT_EQ(message, QRectF(15, 60, 370, 38.5));
    EXPECT_EQ(actionsFrame(400, message, false, 3), QRectF(0, 60 + 38.5 + 20, 400, 84));
    // With an empty message its height of 19 is ignored, and the buttons start 10 below the band.
    EXPECT_EQ(actionsFrame(400, messageFrame(400, 19), true, 1), QRectF(0, 70, 400, 42));
    EXPECT_EQ(actionsFrame(400, message, false, 0).height(), 0);
}

TEST(KSNewsCellGeometryTest, TextHeightGrowsByWholeLines)
{
    QFont font("DejaVu Sans");
    // A size in pixels does not depend on the screen's resolution. The line height still depends
    // on the font found, so the checks below are multiples of one measured line.
    font.setPixelSize(16);
    const qreal line = textHeight("word", font, 300);
    EXPECT_GT(line, 15);
    // Empty text still takes up one line.
    EXPECT_DOUBLE_EQ(textHeight("", font, 300), line);
    // At a width of 60 each word gets a line of its own.
    EXPECT_NEAR(textHeight("word word word word word word", font, 60), 6 * line, 0.01);
    EXPECT_NEAR(textHeight("one\ntwo", font, 300), 2 * line, 0.01);
}

}  // namespace
