/*
 * Exercises list helpers that move, shuffle and pick elements, and checks that test order and
 * duplicates. Moves are run from a table, with a fresh five-letter list for each case so that no
 * result leaks into the next. The random helpers have no fixed output, so the tests check what
 * must hold whatever the outcome.
 */
#include "foundation/collections/ArrayPlus.h"
#include "foundation/collections/MutableArrayPlus.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(MutableArrayPlusTest, MovingAnElementLandsItBeforeTheTarget)
{
    struct Case
    {
        qsizetype from, to;
        bool moved;
        const char *result;
    };
    // The target counts positions before the element is taken out: 1 to 3 puts b before d, giving
    // "acbde". A target past the end or below zero means the end, so 0 to -1 gives "bcdea". A
    // source equal to the size (5) is accepted and changes nothing, while 7 or -1 is refused.
    const Case cases[] = {
        {1, 3, true, "acbde"},  {3, 1, true, "adbce"},  {0, 4, true, "bcdae"}, {0, 5, true, "bcdea"},
        {4, 0, true, "eabcd"},  {2, 2, true, "abcde"},  {2, 3, true, "abcde"}, {1, 99, true, "acdeb"},
        {7, 2, false, "abcde"}, {4, 9, true, "abcde"},  {5, 9, true, "abcde"}, {-1, 2, false, "abcde"},
        {0, -1, true, "bcdea"},
    };
    for (const Case &c : cases) {
        QList<char> list{'a', 'b', 'c', 'd', 'e'};
        EXPECT_EQ(MutableArrayPlus::moveObject(list, c.from, c.to), c.moved) << c.from << "->" << c.to;
        EXPECT_EQ(QByteArray(list.constData(), list.size()), QByteArray(c.result)) << c.from << "->" << c.to;
    }
    QList<int> empty;
    // The size of an empty list is 0, so source 0 is the accepted one-past-the-end case and source
    // 1 is out of range.
    EXPECT_TRUE(MutableArrayPlus::moveObject(empty, 0, 0));
    EXPECT_FALSE(MutableArrayPlus::moveObject(empty, 1, 0));
}

TEST(MutableArrayPlusTest, ShuffleAndRandomPickKeepTheElements)
{
    QList<int> list{1, 2, 3, 4, 5, 6, 7, 8};
    MutableArrayPlus::shuffle(list);
    // Sorting a copy removes the random order, so a lost or doubled element shows up as a
    // difference.
    QList<int> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(list.contains(*MutableArrayPlus::randomObject(list)));
    EXPECT_FALSE(MutableArrayPlus::randomObject(QList<int>{}).has_value());
}

TEST(MutableArrayPlusTest, OrderChecks)
{
    EXPECT_TRUE(ArrayPlus::isSorted(QList<int>{1, 2, 2, 3}));
    EXPECT_FALSE(ArrayPlus::isSorted(QList<int>{1, 3, 2}));
    EXPECT_TRUE(ArrayPlus::isSortedBackward(QList<int>{3, 3, 1}));
    EXPECT_TRUE(ArrayPlus::isSorted(QList<int>{}));
    // A number and a string have no common order, so a mixed list is not sorted.
    EXPECT_FALSE(ArrayPlus::isSorted(QVariantList{1, QStringLiteral("a")}));
    EXPECT_TRUE(ArrayPlus::isSorted(QVariantList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(ArrayPlus::isSortedBackward(QVariantList{1, 2}));
    EXPECT_TRUE(ArrayPlus::hasDuplicates(QList<int>{1, 2, 1}));
    EXPECT_FALSE(ArrayPlus::hasDuplicates(QList<int>{}));
}
