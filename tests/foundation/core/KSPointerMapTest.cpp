// The address map against a standard map: insertions, new values, removals that must move the
// entries after them back (in runs that wrap around the end of the slots), growth and reserve.

#include "foundation/core/KSPointerMap.h"

#include "support/TestSeed.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace {

struct Place
{
    quint32 chunk;
    quint32 offset;
};

}  // namespace

TEST(KSPointerMapTest, AgreesWithAStandardMapThroughRandomChanges)
{
    const quint32 seed = TestSeed::seed();
    std::printf("%s\n", TestSeed::trace(seed).c_str());
    SCOPED_TRACE(TestSeed::trace(seed));
    QRandomGenerator random(seed);

    // Keys as an index's items are: addresses in one block, at least 16 bytes apart. A few
    // hundred of them in a small map make long runs, which wrap around its end.
    std::vector<char> block(4096 * 64);
    const auto key = [&block](quint32 n) { return static_cast<const void *>(block.data() + 64 * n); };
    KSPointerMap<Place> map;
    std::unordered_map<const void *, Place> expected;
    for (int step = 0; step < 200000; ++step) {
        const void *k = key(random.bounded(4096u));
        const quint32 draw = random.bounded(10u);
        if (draw < 6) {
            const Place place{random.generate(), quint32(step)};
            map.insert(k, place);
            expected[k] = place;
        } else if (draw < 9) {
            EXPECT_EQ(map.remove(k), expected.erase(k) == 1);
        } else if (random.bounded(200u) == 0) {
            map.clear();
            expected.clear();
        }
        ASSERT_EQ(map.size(), qsizetype(expected.size())) << "step " << step;
        if (step % 997 == 0) {
            for (quint32 n = 0; n < 4096; ++n) {
                const Place *found = map.find(key(n));
                const auto wanted = expected.find(key(n));
                ASSERT_EQ(found != nullptr, wanted != expected.end()) << "step " << step << ", key " << n;
                if (found) {
                    ASSERT_EQ(found->offset, wanted->second.offset) << "step " << step << ", key " << n;
                }
            }
        }
    }
}

TEST(KSPointerMapTest, ReserveKeepsEntriesAndNullIsNeverFound)
{
    KSPointerMap<int> map;
    EXPECT_EQ(map.find(nullptr), nullptr);
    EXPECT_FALSE(map.remove(nullptr));
    EXPECT_FALSE(map.remove(&map));
    std::vector<int> values(1000);
    for (int n = 0; n < 1000; ++n)
        map.insert(&values[size_t(n)], n);
    map.reserve(100000);
    EXPECT_GE(map.capacity(), 100000);
    map.reserve(10);  // never less room than it has
    EXPECT_GE(map.capacity(), 100000);
    // Entries land on pages of the large array not touched before, and on some that were.
    std::vector<int> more(50000);
    for (int n = 0; n < 50000; ++n)
        map.insert(&more[size_t(n)], -n);
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ(*map.find(&values[size_t(n)]), n);
    for (int n = 0; n < 50000; ++n)
        ASSERT_EQ(*map.find(&more[size_t(n)]), -n);
    EXPECT_EQ(map.find(nullptr), nullptr);
    map.clear();
    EXPECT_TRUE(map.isEmpty());
    EXPECT_FALSE(map.contains(&values[0]));
}

// A large map grows into an array it made ahead, whose pages it touched while it filled the one
// before: every entry is found on either side of each move, removed ones are not, and an entry
// given a new value keeps the newest.
TEST(KSPointerMapTest, GrowingLargeKeepsEveryEntryThroughTheArraysMadeAhead)
{
    constexpr int kEntries = 300000;
    std::vector<int> values(kEntries);
    std::vector<bool> present(kEntries, false);
    KSPointerMap<int> map;
    const auto expected = [](int n) { return n % 3 == 0 ? -n : n; };
    for (int n = 0; n < kEntries; ++n) {
        map.insert(&values[size_t(n)], n);
        if (n % 3 == 0)
            map.insert(&values[size_t(n)], -n);
        present[size_t(n)] = true;
        if (n % 7 == 0) {
            EXPECT_EQ(map.remove(&values[size_t(n / 2)]), present[size_t(n / 2)]);
            present[size_t(n / 2)] = false;
        }
        if (n % 40000 == 39999 || n == kEntries - 1) {
            qsizetype count = 0;
            for (int m = 0; m <= n; ++m) {
                const int *found = map.find(&values[size_t(m)]);
                ASSERT_EQ(found != nullptr, bool(present[size_t(m)])) << "after " << n << ", entry " << m;
                if (found) {
                    ASSERT_EQ(*found, expected(m)) << m;
                    ++count;
                }
            }
            ASSERT_EQ(map.size(), count);
        }
    }
}

// A map that stops growing holds the array of its entries, and none made ahead for growth that
// did not come once squeezed: sizes short of the point where a large map makes the next array,
// within the stretch where it holds one (just short of half full), and past its growth.
TEST(KSPointerMapTest, ASqueezedMapHoldsOnlyTheArrayOfItsEntries)
{
    struct Case
    {
        int entries;
        bool madeAhead;  // before the squeeze
    };
    // Large maps (arrays from 1 MB on) make the next array from 7/16 full: 14,336 of 32,768 slots'
    // entries, 114,688 of 262,144.
    const Case cases[] = {{1000, false}, {14000, false}, {15000, true}, {16385, false}, {100000, false},
                          {120000, true}};
    // A slot: an address and the value.
    constexpr size_t kSlotBytes = sizeof(void *) + sizeof(qint64);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entries);
        std::vector<qint64> values(size_t(c.entries));
        KSPointerMap<qint64> map;
        for (int n = 0; n < c.entries; ++n)
            map.insert(&values[size_t(n)], n);
        EXPECT_EQ(map.holdsArrayAhead(), c.madeAhead);
        map.squeeze();
        EXPECT_FALSE(map.holdsArrayAhead());
        // At most half full, and no more.
        EXPECT_LE(map.heldBytes(), std::bit_ceil(size_t(c.entries) * 2) * kSlotBytes);
        for (int n = 0; n < c.entries; ++n)
            ASSERT_EQ(*map.find(&values[size_t(n)]), n) << n;
        // Growing on after a squeeze keeps every entry.
        std::vector<qint64> more(size_t(c.entries));
        for (int n = 0; n < c.entries; ++n)
            map.insert(&more[size_t(n)], -n);
        for (int n = 0; n < c.entries; ++n) {
            ASSERT_EQ(*map.find(&values[size_t(n)]), n) << n;
            ASSERT_EQ(*map.find(&more[size_t(n)]), -n) << n;
        }
    }
}
