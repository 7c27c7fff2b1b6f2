/*
 * Checks index paths as value objects: their ordering, the descendant test, access to their ends,
 * shortened or stepped copies, text forms and row addresses. Paths are built from integer lists
 * and compared by value. The empty path recurs throughout, because it has no first or last index
 * and its results must stay distinct from those of a path holding 0.
 */
#include "foundation/collections/KSIndexPath.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(KSIndexPathTest, PathsSortElementByElementWithAPathBeforeItsExtensions)
{
    // {10} and {2} are here to show that elements compare as numbers: compared as text, "10" would
    // come before "2".
    QList<KSIndexPath> paths{{1, 3}, {1, 2, 0}, {0, 9, 9}, {1, 2}, {}, {1}, {10}, {2}};
    std::sort(paths.begin(), paths.end());
    const QList<KSIndexPath> expected{{}, {0, 9, 9}, {1}, {1, 2}, {1, 2, 0}, {1, 3}, {2}, {10}};
    EXPECT_EQ(paths, expected);
    EXPECT_EQ(KSIndexPath({1, 2}), KSIndexPath({1, 2}));
    EXPECT_NE(KSIndexPath({1, 2}), KSIndexPath({1, 2, 0}));
}

TEST(KSIndexPathTest, IsChildOfPathMeansAStrictDescendant)
{
    const KSIndexPath path{1, 2, 3};
    struct Case
    {
        KSIndexPath ancestor;
        bool child;
    };
    // The path itself is no ancestor of itself, and neither is a longer path. The empty path does
    // not count as an ancestor either, although it is a prefix of any path.
    const Case cases[] = {
        {{1, 2}, true}, {{1}, true}, {{1, 2, 3}, false}, {{1, 3}, false}, {{}, false}, {{1, 2, 3, 4}, false}, {{2}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(path.isChildOfPath(c.ancestor), c.child) << c.ancestor.stringValue().toStdString();
    EXPECT_FALSE(KSIndexPath().isChildOfPath({}));
}

TEST(KSIndexPathTest, EndsAndShortenedPaths)
{
    const KSIndexPath path{4, 0, 7};
    EXPECT_EQ(path.firstIndex(), 4);
    EXPECT_EQ(path.lastIndex(), 7);
    EXPECT_EQ(KSIndexPath().firstIndex(), KSNotFound);
    EXPECT_EQ(KSIndexPath().lastIndex(), KSNotFound);
    EXPECT_EQ(path.indexPathByRemovingFirstIndex(), KSIndexPath({0, 7}));
    EXPECT_EQ(KSIndexPath().indexPathByRemovingFirstIndex(), KSIndexPath());
    EXPECT_EQ(path.indexPathByIncrementingLastIndex(), KSIndexPath({4, 0, 8}));
    EXPECT_EQ(path.indexPathByDecrementingLastIndex(), KSIndexPath({4, 0, 6}));
    // Indexes do not go below 0, so stepping {3, 0} down gives no path at all instead of {3, -1}.
    // An empty path has no last index to step, so it gives none either.
    EXPECT_FALSE(KSIndexPath({3, 0}).indexPathByDecrementingLastIndex().has_value());
    EXPECT_FALSE(KSIndexPath().indexPathByIncrementingLastIndex().has_value());
}

TEST(KSIndexPathTest, TextForms)
{
    EXPECT_EQ(KSIndexPath({0, 3, 1}).stringValue(), QStringLiteral("0.3.1"));
    EXPECT_EQ(KSIndexPath({0, 3}).toString(QStringLiteral(", ")), QStringLiteral("0, 3"));
    EXPECT_EQ(KSIndexPath().stringValue(), QStringLiteral(""));
    EXPECT_FALSE(KSIndexPath().stringValue().isNull());
    // An empty or null separator gives a null string, even for a one-element path that would need
    // no separator.
    EXPECT_TRUE(KSIndexPath({1}).toString(QStringLiteral("")).isNull());
    EXPECT_TRUE(KSIndexPath({1}).toString(QString()).isNull());
    // Parts are read by their leading digits: "x" has none and becomes 0, "3b" becomes 3 and "-0"
    // becomes 0. A bad part keeps its place instead of being dropped.
    EXPECT_EQ(KSIndexPath::indexPathWithString(QStringLiteral("1.x.3b.-0")), KSIndexPath({1, 0, 3, 0}));
}

TEST(KSIndexPathTest, RowAddressesPutTheRowFirst)
{
    const KSIndexPath path = KSIndexPath::indexPathForRowInSection(5, 0);
    EXPECT_EQ(path, KSIndexPath({5, 0}));
    EXPECT_EQ(path.row(), 5);
    EXPECT_EQ(path.section(), 0);
}
