/*
 * Checks where a dragged outline row lands. One function turns the pointer's place within a row's
 * rectangle into a position, and another combines that position with the row's own data into a
 * parent and an index. Both work on plain values, so no view is needed.
 */
#include "views/outline/KSOutlineDrop.h"

#include <gtest/gtest.h>

using namespace KSOutlineDrop;

TEST(KSOutlineDropTest, EachPlaceOfThePointerLandsInOneParentAndPosition)
{
    // A row carries its own identifier, its parent's, its index there and whether it is an open
    // group; an empty parent means the top level.
    const Row leaf{QStringLiteral("C"), QStringLiteral("B"), 2, false};
    const Row openGroup{QStringLiteral("B"), QString(), 1, true};
    const struct
    {
        const char *name;
        Position position;
        Row row;
        Target expected;
    } cases[] = {
        {"onto a row: its child, no position", Position::OnItem, leaf, {QStringLiteral("C"), -1}},
        {"above a row: its place", Position::AboveItem, leaf, {QStringLiteral("B"), 2}},
        {"below a row: after it", Position::BelowItem, leaf, {QStringLiteral("B"), 3}},
        {"below an open group: its first child", Position::BelowItem, openGroup, {QStringLiteral("B"), 0}},
        {"above a top-level row", Position::AboveItem, openGroup, {QString(), 1}},
        {"the empty area: after the last top-level row", Position::OnViewport, Row{}, {QString(), 7}},
    };
    // The 7 is the number of top-level rows and matters only for the empty area. Dropping below
    // the leaf at index 2 gives 3.
    for (const auto &c : cases)
        EXPECT_EQ(target(c.position, c.row, 7), c.expected) << c.name;
}

TEST(KSOutlineDropTest, TheEdgeBandsOfARowAreAboveAndBelowIt)
{
    const QRect row(0, 30, 200, 30);  // bands of 6 pixels, a fifth of 30
    // The upper band covers y 30 to 35, and 59 is the last pixel of the row.
    EXPECT_EQ(positionInRow(QPoint(10, 30), row), Position::AboveItem);
    EXPECT_EQ(positionInRow(QPoint(10, 35), row), Position::AboveItem);
    EXPECT_EQ(positionInRow(QPoint(10, 45), row), Position::OnItem);
    EXPECT_EQ(positionInRow(QPoint(10, 59), row), Position::BelowItem);
    // An empty rectangle means there is no row under the pointer.
    EXPECT_EQ(positionInRow(QPoint(10, 70), QRect()), Position::OnViewport);
}
