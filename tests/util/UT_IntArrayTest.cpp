#include "util/UT_IntArray.h"

#include "tests/util/UtArrayGrowth.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

typedef std::vector<int> V;

V contents(const UT_IntArray &a)
{
    return V(a.data(), a.data() + a.count());
}

UT_IntArray make(std::initializer_list<int> vals, unsigned capacity = 0)
{
    UT_IntArray a(capacity);
    for (int v : vals)
        a.append(v);
    return a;
}

int compareInt(const void *a, const void *b)
{
    int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
    return x < y ? -1 : x > y;
}

int countAndMatch(int *entry, void *data)
{
    int *want = static_cast<int *>(data);
    return *entry == *want;
}

} // namespace

TEST(UT_IntArrayTest, GrowthSteps)
{
    UT_IntArray a;
    std::vector<unsigned> caps;
    for (int i = 0; i < 23; ++i) {
        ASSERT_EQ(a.append(i * 3), i);
        if (caps.empty() || caps.back() != a.capacity())
            caps.push_back(a.capacity());
    }
    EXPECT_EQ(caps, (std::vector<unsigned>{5, 10, 15, 20, 25}));

    struct Case {
        unsigned capacity, fill, index, n, wantCapacity, wantCount;
    };
    const Case cases[] = {
        {5, 5, 1, 3, 12, 8},  // below the count, too small: capacity + n + 4
        {10, 5, 1, 3, 10, 8}, // room enough
        {0, 0, 2, 3, 9, 5},   // past the end: index + n + 4
        {4, 1, 200, 1, 205, 201},
    };
    for (const Case &c : cases) {
        UT_IntArray b(c.capacity);
        for (unsigned i = 0; i < c.fill; ++i)
            b.append(int(i + 1));
        EXPECT_EQ(b.insertEmpty(c.index, c.n), int(c.index));
        EXPECT_EQ(b.capacity(), c.wantCapacity);
        EXPECT_EQ(b.count(), c.wantCount);
    }

    // The slots an insert past the end brings into use read 0, where a
    // fresh heap block would hand out whatever it held: every entry below
    // the count is then a value someone wrote or 0, never stray bytes.
    UT_IntArray p;
    EXPECT_EQ(p.insertAt(7, 10), 10);
    EXPECT_EQ(p.capacity(), 15u);
    EXPECT_EQ(contents(p), (V{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}));
}

// The steps of 5 hold up to 255 slots (5, 10, ..., 255); from 254 slots on
// the array grows by at least half its capacity (255 to 382): a million
// appends change the capacity some 80 times, not 200000, and so do a
// million writes past the end through auto-extending access (whose
// exact index + 1 holds below 254) and block inserts into a large array.
// The fixed step of 5 is kept only for small arrays: on a large one each
// step copies the whole block, so a long run of appends (a synth's point
// list) would be quadratic, time a synth could make the player spend.
TEST(UT_IntArrayTest, LargeArraysGrowGeometrically)
{
    const int total = 1000000;
    UT_IntArray a, b;
    std::vector<unsigned> caps, capsB;
    for (int i = 0; i < total; ++i) {
        ASSERT_EQ(a.append(i), i);
        b(unsigned(i)) = i;
        uttest::noteCapacity(caps, a.capacity());
        uttest::noteCapacity(capsB, b.capacity());
    }
    uttest::expectGeometricGrowth(caps, capsB);
    EXPECT_EQ(a.count(), unsigned(total));
    EXPECT_EQ(b.count(), unsigned(total));
    for (int i = 0; i < total; i += 9973) {
        ASSERT_EQ(a[unsigned(i)], i);
        ASSERT_EQ(b[unsigned(i)], i);
    }

    UT_IntArray c;
    std::vector<unsigned> capsC;
    for (int i = 0; i < 100000; ++i) {
        const unsigned end = c.count();
        ASSERT_EQ(c.insertEmpty(end, 10), int(end));
        uttest::noteCapacity(capsC, c.capacity());
    }
    EXPECT_EQ(capsC[0], 14u); // index + n + 4 while small
    EXPECT_EQ(c.count(), 1000000u);
    EXPECT_LE(capsC.size(), 60u);
}

TEST(UT_IntArrayTest, CountedConstructorFillAndFind)
{
    UT_IntArray a(4, 9);
    EXPECT_EQ(a.capacity(), 4u);
    EXPECT_EQ(contents(a), (V{0, 0, 0, 0}));
    a.fill(6);
    EXPECT_EQ(contents(a), (V{6, 6, 6, 6}));

    UT_IntArray b = make({5, 1, 4, 1});
    int want = 4;
    EXPECT_EQ(b.findIf(countAndMatch, &want), 2);
    want = 9;
    EXPECT_EQ(b.findIf(countAndMatch, &want), 4);
    EXPECT_EQ(b.find(1), 1);
    EXPECT_EQ(b.find(1, 2), 3);
    EXPECT_EQ(b.findAndRemove(1), 1);
    EXPECT_EQ(contents(b), (V{5, 4, 1}));

    b.sort(compareInt);
    EXPECT_EQ(contents(b), (V{1, 4, 5}));
    EXPECT_EQ(b.bsearch(4, compareInt), 1);
    EXPECT_EQ(b.bsearch(3, compareInt), -1);

    UT_IntArray c(b);
    EXPECT_EQ(c == b, 1);
    c[0] = 2;
    EXPECT_EQ(c == b, 0);
    EXPECT_EQ(c.isEqual(b, compareInt), 0);
    UT_IntArray longer = make({9, 9, 9, 9});
    longer = b;
    EXPECT_EQ(contents(longer), (V{1, 4, 5, 9}));
    EXPECT_EQ(longer.concat(b), 7);
    EXPECT_EQ(contents(longer), (V{1, 4, 5, 9, 1, 4, 5}));
}

TEST(UT_IntArrayTest, AutoExtendingAccessAndClear)
{
    UT_IntArray a = make({1, 2});
    a(6) = 9;
    EXPECT_EQ(a.capacity(), 7u);
    EXPECT_EQ(contents(a), (V{1, 2, 0, 0, 0, 0, 9}));
    a(0) = 4;
    EXPECT_EQ(a.count(), 7u);
    EXPECT_EQ(a[0], 4);
    a.clear();
    EXPECT_EQ(a.count(), 0u);
    EXPECT_EQ(a.capacity(), 7u);
    a(2) = 3;
    EXPECT_EQ(contents(a), (V{0, 0, 3}));
    a(0xffffffffu) = 5; // beyond any size: the array is unchanged
    EXPECT_EQ(contents(a), (V{0, 0, 3}));
}

TEST(UT_IntArrayTest, RandomOperationsMatchModel)
{
    std::mt19937 rng(99);
    auto pick = [&](unsigned n) { return unsigned(rng() % n); };
    UT_IntArray a;
    V m;
    for (int step = 0; step < 20000; ++step) {
        int v = int(pick(40)) - 20;
        unsigned count = unsigned(m.size());
        switch (pick(6)) {
        case 0:
            ASSERT_EQ(a.append(v), int(count));
            m.push_back(v);
            break;
        case 1: {
            unsigned i = pick(count + 4);
            ASSERT_EQ(a.insertAt(v, i), int(i));
            if (i > m.size())
                m.resize(i, 0);
            m.insert(m.begin() + i, v);
            break;
        }
        case 2: {
            unsigned i = pick(count + 3), n = pick(7);
            ASSERT_EQ(a.insertEmpty(i, n), int(i));
            if (i >= m.size())
                m.resize(i + n, 0);
            else
                m.insert(m.begin() + i, n, 0);
            break;
        }
        case 3:
            if (count) {
                unsigned i = pick(count);
                a.removeIndex(i);
                m.erase(m.begin() + i);
            }
            break;
        case 4: {
            int i = a.findAndRemove(v);
            auto it = std::find(m.begin(), m.end(), v);
            ASSERT_EQ(i, it == m.end() ? -1 : int(it - m.begin()));
            if (it != m.end())
                m.erase(it);
            break;
        }
        case 5:
            if (pick(20) == 0) {
                unsigned c = pick(count + 1);
                a.resize(c);
                if (c < m.size())
                    m.resize(c);
            }
            break;
        }
        ASSERT_EQ(contents(a), m) << "step " << step;
        ASSERT_GE(a.capacity(), a.count());
    }
}
