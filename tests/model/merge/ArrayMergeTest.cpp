/*
 * Checks the three-way merge of ordered lists, in which a base list and two changed copies become
 * one. Cases worked by hand fix the expected order, and random lists are then merged both by
 * ArrayMerge and by a slow reference written here, which have to agree. The position-keeping merge
 * is tested on top of that: it must return the plain merge's elements, ordered by their relative
 * positions. Letters stand for elements, so a list can be written and compared as a short string.
 */
#include "model/merge/ArrayMerge.h"

#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Splits the text into elements of one character each; an empty string gives an empty list.
QStringList letters(const char *text)
{
    QStringList list;
    for (const char *c = text; *c; ++c)
        list << QString(QLatin1Char(*c));
    return list;
}

QString joined(const QStringList &list)
{
    return list.join(QString());
}

// The fields run base, current, modified, while mergeLists takes current, modified, base, so each
// call has to reorder them.
struct MergeCase
{
    const char *what;
    const char *base, *current, *modified;
    // Chooses the list whose order leads: 0 the current one, 1 the modified one, 2 the base. Any
    // other value means no list leads.
    int option;
    const char *expected;
};

// The merge written out step by step with linear scans, as plainly as it can be said; the fast
// merge must give the same answer on lists without repeats.
QStringList plainMerge(const QStringList &c, const QStringList &m, const QStringList &b, int option)
{
    // When only one side changed, its list is returned exactly as it stands. The steps below could
    // order it differently, so these exits have to come first.
    if (b == m)
        return c;
    if (b == c)
        return m;
    if (m == c)
        return c;
    // An element of the base survives only if both sides still have it, so a deletion on either
    // side wins.
    QStringList w;
    for (const QString &e : b) {
        if (c.contains(e) && m.contains(e))
            w << e;
    }
    // Additions follow, the current side's first. The check against w keeps an element added on
    // both sides from entering twice.
    for (const QStringList *side : {&c, &m}) {
        for (const QString &e : *side) {
            if (!b.contains(e) && !w.contains(e))
                w << e;
        }
    }
    // l gives the order and f the neighbours used to place elements that l lacks. With an unknown
    // option both are null, and the result is w as built: surviving base elements, then additions.
    const QStringList *l = option == 0 ? &c : option == 1 ? &m : option == 2 ? &b : nullptr;
    const QStringList *f = option == 0 ? &m : option == 1 ? &c : option == 2 ? &m : nullptr;
    QStringList r;
    if (l) {
        // Moves what l holds into r in l's order and leaves the rest in w to be placed one by one.
        for (const QString &g : *l) {
            if (w.contains(g)) {
                r << g;
                w.removeAll(g);
            }
        }
    }
    // Each remaining element goes in front of its nearest successor in f that is already in r. In
    // the worked example r is acx and y is left; in ayc its successor is c, so the result is aycx.
    while (!w.isEmpty()) {
        const QString g = w.takeFirst();
        const qsizetype a = f ? f->indexOf(g) : -1;
        qsizetype at = r.size();
        for (qsizetype d = 1; a >= 0; ++d) {
            QString k;
            if (a + d < f->size())
                k = f->at(a + d);
            else if (a == f->size() - 1 && d < f->size() - 1)
                k = f->at(a - d);
            else
                break;
            if (r.contains(k)) {
                // A successor is pushed back by inserting at its own index, while a predecessor
                // needs the index after it, hence the added 1.
                at = r.indexOf(k) + (a + d < f->size() ? 0 : 1);
                break;
            }
        }
        r.insert(at, g);
    }
    return r;
}

// Some of the numbers 0 .. poolSize - 1, each at most once, in random order.
QStringList randomList(QRandomGenerator &random, int poolSize)
{
    QStringList list;
    for (int i = 0; i < poolSize; ++i)
        list << QString::number(i);
    std::shuffle(list.begin(), list.end(), std::mt19937(random.generate()));
    // The upper bound of bounded is exclusive, so the + 1 allows the full pool; lengths run from 0
    // to poolSize, which covers empty lists too.
    return list.mid(0, random.bounded(poolSize + 1));
}

}  // namespace

TEST(ArrayMergeTest, MergesThreeWays)
{
    // To follow one through, take restoring the base order: a, b and c survive and lead as abc, x
    // is not in the modified list and goes to the end, and y goes in front of its successor c,
    // giving abycx.
    const MergeCase cases[] = {
        {"worked example", "abcd", "bacx", "ayc", 0, "aycx"},
        {"addition at the other list's end anchors on its predecessor", "ab", "ba", "abz", 0, "bza"},
        {"the other list's first element is never an anchor", "a", "ax", "az", 0, "axz"},
        {"equal lists", "abc", "abc", "abc", 0, "abc"},
        {"only the other side changed", "abc", "abc", "cxba", 0, "cxba"},
        {"only the local side changed", "abc", "cxb", "abc", 0, "cxb"},
        {"added on both sides appears once, where the local list has it", "ab", "axb", "bxa", 0, "axb"},
        {"deleted on one side and moved on the other", "abc", "ac", "cba", 0, "ac"},
        {"addition whose successors were all deleted locally goes to the end", "abc", "ca", "acyb", 0, "cay"},
        {"restoring the base order", "abc", "cbxa", "bayc", 2, "abycx"},
        {"taking the other order", "abc", "cbxa", "bayc", 1, "bxayc"},
        {"an unknown option keeps the base order less deletions", "abcd", "dcxa", "adcy", 7, "acdxy"},
        {"an empty base makes everything an addition", "", "ab", "bza", 0, "zab"},
        {"repeats count once", "aab", "abbc", "aabd", 0, "abdc"},
    };
    for (const MergeCase &c : cases) {
        const QStringList merged = ArrayMerge::mergeLists(
            letters(c.current), letters(c.modified), letters(c.base), c.option);
        EXPECT_EQ(joined(merged), QString::fromLatin1(c.expected)) << c.what;
    }
}

TEST(ArrayMergeTest, AgreesWithTheStepByStepMergeOnRandomLists)
{
    // The fixed seed makes a failing round come back on the next run.
    QRandomGenerator random(20261214);
    for (int round = 0; round < 3000; ++round) {
        const QStringList base = randomList(random, 12), current = randomList(random, 12),
                          modified = randomList(random, 12);
        // Gives 0 to 3, so the unknown option is covered along with the three real ones.
        const int option = int(random.bounded(4));
        ASSERT_EQ(ArrayMerge::mergeLists(current, modified, base, option),
                  plainMerge(current, modified, base, option))
            << "base " << joined(base).toStdString() << " current " << joined(current).toStdString()
            << " modified " << joined(modified).toStdString() << " option " << option;
    }
}

TEST(ArrayMergeTest, ListEqualityDoesNotCompareListsOfDifferentLengths)
{
    // Counts the comparisons, to show that lists of different length are told apart without
    // calling the comparator once.
    int calls = 0;
    auto equal = [&calls](const QString &a, const QString &b) { ++calls; return a == b; };
    EXPECT_FALSE(ArrayMerge::isArrayEqualToArray(letters("ab"), letters("abc"), equal));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(ArrayMerge::isArrayEqualToArray(QStringList(), QStringList(), equal));
    EXPECT_FALSE(ArrayMerge::isArrayEqualToArray(letters("ab"), letters("ba"), equal));
}

TEST(ArrayMergeTest, PositionKeepingMergeOrdersByRelativePosition)
{
    // The weight of an element is its position counted from 1, divided by the list's length plus
    // 1, and the result is sorted by it.
    const MergeCase cases[] = {
        // a .4, y .5 (2 of 3 in the other list), c .6, x .8: the same as the plain merge.
        {"worked example", "abcd", "bacx", "ayc", 0, "aycx"},
        // b 1/3, a 2/3, z 3/4: z goes to the end where the plain merge puts it after b.
        {"an addition at the other list's end", "ab", "ba", "abz", 0, "baz"},
        // x and z both weigh 2/3: the plain merge's order decides.
        {"equal weights", "a", "ax", "az", 0, "axz"},
        {"only the other side changed", "abc", "abc", "cxba", 0, "cxba"},
        {"only the local side changed", "abc", "cxb", "abc", 0, "cxb"},
    };
    for (const MergeCase &c : cases) {
        // The arguments are current, base, modified here, not in the order mergeLists takes them.
        const QStringList merged =
            ArrayMerge::mergeWithReorderSaveBase(letters(c.current), letters(c.base), letters(c.modified));
        EXPECT_EQ(joined(merged), QString::fromLatin1(c.expected)) << c.what;
    }
}

TEST(ArrayMergeTest, PositionKeepingMergeKeepsThePlainMergesElementsInWeightOrder)
{
    QRandomGenerator random(20261215);
    for (int round = 0; round < 1000; ++round) {
        const QStringList base = randomList(random, 10), current = randomList(random, 10),
                          modified = randomList(random, 10);
        const QStringList plain = ArrayMerge::mergeWithBaseUpdated(current, base, modified);
        const QStringList weighted = ArrayMerge::mergeWithReorderSaveBase(current, base, modified);
        // Each element weighs its place in the list it came from: the current one when it holds
        // the element (or the updated one when only the other side changed anything).
        const QStringList &source = base == current && base != modified ? modified : current;
        // An element the source lacks was added on the other side, so its place in the modified
        // list counts. Second of three gives 2 / 4 = 0.5.
        auto weight = [&](const QString &element) {
            const QStringList &list = source.contains(element) ? source : modified;
            return (list.indexOf(element) + 1.0) / (list.size() + 1.0);
        };
        // Sorted copies compare the elements alone; the order is checked separately below.
        QStringList plainSorted = plain, weightedSorted = weighted;
        plainSorted.sort();
        weightedSorted.sort();
        ASSERT_EQ(weightedSorted, plainSorted) << "round " << round;
        // Equal weights are allowed, since elements from different lists can share one, as x and z
        // do at 2/3 above.
        for (qsizetype i = 1; i < weighted.size(); ++i)
            ASSERT_LE(weight(weighted.at(i - 1)), weight(weighted.at(i))) << "round " << round;
    }
}

TEST(ArrayMergeTest, WeightObjectsCarryTheirRelativePositions)
{
    // Three elements divide the range into quarters, 0.25, 0.5 and 0.75, so no weight reaches 0 or
    // 1.
    const QList<KSWeightObject<QString>> weighted = KSWeightObject<QString>::weightObjectsArrayWithArray(letters("abc"));
    ASSERT_EQ(weighted.size(), 3);
    EXPECT_DOUBLE_EQ(weighted.at(0).weight(), 0.25);
    EXPECT_DOUBLE_EQ(weighted.at(2).weight(), 0.75);
    EXPECT_EQ(weighted.at(1).description(), QStringLiteral("object = b, weight = 0.500000"));
    EXPECT_EQ(weighted.at(2).compare(weighted.at(0)), ArrayPlus::OrderedDescending);
    EXPECT_EQ(weighted.at(0).compare(weighted.at(0)), ArrayPlus::OrderedAscending);  // never the same
    EXPECT_EQ(KSWeightObject<QString>::objectsArrayWithWeightObjectsArray(weighted), letters("abc"));
}
