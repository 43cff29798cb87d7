#include "util/UT_PtrArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

void *P(uintptr_t v) { return reinterpret_cast<void *>(v); }

std::vector<uintptr_t> contents(const UT_PtrArray &a)
{
    std::vector<uintptr_t> v;
    for (unsigned i = 0; i < a.count(); ++i)
        v.push_back(reinterpret_cast<uintptr_t>(a[i]));
    return v;
}

UT_PtrArray make(std::initializer_list<uintptr_t> vals, unsigned capacity = 0)
{
    UT_PtrArray a(capacity);
    for (uintptr_t v : vals)
        a.append(P(v));
    return a;
}

// Slots between the count and the capacity must read as null, so that any
// slot that later comes into use unwritten is null.
void expectTailNull(const UT_PtrArray &a)
{
    for (unsigned i = a.count(); i < a.capacity(); ++i)
        ASSERT_EQ(a.data()[i], nullptr) << "slot " << i;
}

typedef std::vector<uintptr_t> V;

} // namespace

TEST(UT_PtrArrayTest, GrowthSteps)
{
    UT_PtrArray a;
    EXPECT_EQ(a.count(), 0u);
    EXPECT_EQ(a.capacity(), 0u);
    EXPECT_EQ(a.data(), nullptr);
    std::vector<unsigned> caps;
    for (uintptr_t i = 0; i < 200; ++i) {
        ASSERT_EQ(a.append(P(i + 1)), int(i));
        if (caps.empty() || caps.back() != a.capacity())
            caps.push_back(a.capacity());
    }
    std::vector<unsigned> want;
    for (unsigned c = 4; c <= 128; c += 4)
        want.push_back(c);
    want.push_back(255);
    EXPECT_EQ(caps, want);
    for (unsigned i = 0; i < 200; ++i)
        ASSERT_EQ(a[i], P(i + 1));
}

TEST(UT_PtrArrayTest, ConstructAndResize)
{
    UT_PtrArray a(6);
    EXPECT_EQ(a.capacity(), 6u);
    EXPECT_EQ(a.count(), 0u);
    expectTailNull(a);

    UT_PtrArray b = make({1, 2, 3, 4, 5});
    b.resize(3);
    EXPECT_EQ(contents(b), (V{1, 2, 3}));
    EXPECT_EQ(b.capacity(), 3u);
    b.resize(10);
    EXPECT_EQ(contents(b), (V{1, 2, 3}));
    expectTailNull(b);
    b.resize(0);
    EXPECT_EQ(b.count(), 0u);
    EXPECT_EQ(b.capacity(), 0u);
    EXPECT_EQ(b.data(), nullptr);

    // The copy is exactly as large as the source's entries.
    UT_PtrArray c = make({7, 8}, 20);
    UT_PtrArray d(c);
    EXPECT_EQ(d.capacity(), 2u);
    EXPECT_EQ(contents(d), (V{7, 8}));
    UT_PtrArray e((UT_PtrArray()));
    EXPECT_EQ(e.capacity(), 0u);
}

TEST(UT_PtrArrayTest, InsertPastEnd)
{
    UT_PtrArray a;
    EXPECT_EQ(a.insertAt(P(9), 10), 10);
    EXPECT_EQ(a.count(), 11u);
    EXPECT_EQ(a.capacity(), 14u);
    for (unsigned i = 0; i < 10; ++i)
        EXPECT_EQ(a[i], nullptr);
    EXPECT_EQ(a[10], P(9));

    UT_PtrArray big;
    big.insertAt(P(1), 200);
    EXPECT_EQ(big.capacity(), 327u);
    EXPECT_EQ(big.count(), 201u);

    // A removed entry must not come back as a stale slot past the end.
    UT_PtrArray b = make({1, 2, 3});
    b.removeIndex(2);
    b.insertAt(P(5), 3);
    EXPECT_EQ(contents(b), (V{1, 2, 0, 5}));
}

// From 127 slots on an array grows by 127 (128, 255, 382), and from 254
// slots on by at least half its capacity: a million appends move the
// block a few dozen times, not once every 127 appends. The same holds for
// writing past the end through auto-extending access. A fixed step of 127
// makes appends quadratic: a million appends took 27 s under the address
// sanitizer's allocator, seconds a synth could make the player spend.
TEST(UT_PtrArrayTest, LargeArraysGrowGeometrically)
{
    const uintptr_t total = 1000000;
    UT_PtrArray a, b;
    std::vector<unsigned> caps, capsB;
    for (uintptr_t i = 0; i < total; ++i) {
        ASSERT_EQ(a.append(P(i + 1)), int(i));
        b(unsigned(i)) = P(i + 1);
        if (caps.empty() || caps.back() != a.capacity())
            caps.push_back(a.capacity());
        if (capsB.empty() || capsB.back() != b.capacity())
            capsB.push_back(b.capacity());
    }
    ASSERT_GE(caps.size(), 34u);
    EXPECT_EQ(caps[31], 128u);
    EXPECT_EQ(caps[32], 255u);
    EXPECT_EQ(caps[33], 382u);
    for (size_t i = 34; i < caps.size(); ++i)
        ASSERT_GE(caps[i], caps[i - 1] + caps[i - 1] / 2) << i;
    EXPECT_LE(caps.size(), 60u);
    EXPECT_LE(capsB.size(), 30u);
    EXPECT_EQ(a.count(), unsigned(total));
    EXPECT_EQ(b.count(), unsigned(total));
    for (uintptr_t i = 0; i < total; i += 9973) {
        ASSERT_EQ(a[unsigned(i)], P(i + 1));
        ASSERT_EQ(b[unsigned(i)], P(i + 1));
    }

    // Inserting far past the end of a small array: index + 127.
    UT_PtrArray big;
    big.insertAt(P(1), 1000);
    EXPECT_EQ(big.capacity(), 1127u);
    EXPECT_EQ(big.count(), 1001u);
}

TEST(UT_PtrArrayTest, InsertInside)
{
    UT_PtrArray a = make({1, 2, 3, 4});
    EXPECT_EQ(a.capacity(), 4u);
    EXPECT_EQ(a.insertAt(P(9), 1), 1);
    EXPECT_EQ(contents(a), (V{1, 9, 2, 3, 4}));
    EXPECT_EQ(a.capacity(), 8u);
    EXPECT_EQ(a.insertAt(P(8), 5), 5); // at the count: an append
    EXPECT_EQ(contents(a), (V{1, 9, 2, 3, 4, 8}));

    // The opened slot reads null, not a second copy of the pointer that
    // moved up: a caller that fails to store into it (an allocation that
    // failed) would otherwise leave one record listed twice, freed twice by
    // an owner that deletes what it lists.
    EXPECT_EQ(a.insertEmpty(0), 0);
    EXPECT_EQ(a[0], nullptr);
    EXPECT_EQ(contents(a), (V{0, 1, 9, 2, 3, 4, 8}));
}

TEST(UT_PtrArrayTest, BlockInsertGrowth)
{
    struct Case {
        V start;
        unsigned capacity;
        unsigned index, n;
        V want;
        unsigned wantCapacity;
    };
    // The opened slots read null, not the entries that moved up out of
    // them: an owner that deletes its entries would otherwise find a
    // pointer twice when a caller leaves a slot unwritten.
    const Case cases[] = {
        // Below the count, too small: (count + n) + 4.
        {{1, 2, 3, 4, 5}, 8, 1, 4, {1, 0, 0, 0, 0, 2, 3, 4, 5}, 13},
        // Below the count with room: no growth.
        {{1, 2}, 10, 0, 3, {0, 0, 0, 1, 2}, 10},
        // Past the end: (index + n) + 4, and + 127 from 127 on.
        {{}, 0, 2, 3, {0, 0, 0, 0, 0}, 9},
        {{1}, 4, 130, 2, {}, 259},
        // Past the end and index + n equal to the capacity still grows.
        {{1}, 5, 3, 2, {1, 0, 0, 0, 0}, 9},
    };
    for (const Case &c : cases) {
        UT_PtrArray a(c.capacity);
        for (uintptr_t v : c.start)
            a.append(P(v));
        ASSERT_EQ(a.capacity(), c.capacity);
        EXPECT_EQ(a.insertEmpty(c.index, c.n), int(c.index));
        EXPECT_EQ(a.capacity(), c.wantCapacity) << c.index << "," << c.n;
        if (!c.want.empty())
            EXPECT_EQ(contents(a), c.want);
        else
            EXPECT_EQ(a.count(), c.index + c.n);
        expectTailNull(a);
    }
}

TEST(UT_PtrArrayTest, RemoveAndFind)
{
    UT_PtrArray a = make({1, 2, 3, 2});
    EXPECT_EQ(a.find(P(2)), 1);
    EXPECT_EQ(a.find(P(2), 2), 3);
    EXPECT_EQ(a.find(P(2), 4), -1);
    EXPECT_EQ(a.find(P(2), 100), -1);
    EXPECT_EQ(a.find(P(7)), -1);

    EXPECT_EQ(a.findAndRemove(P(2)), 1);
    EXPECT_EQ(contents(a), (V{1, 3, 2}));
    EXPECT_EQ(a.findAndRemove(P(9)), -1);
    EXPECT_EQ(a.removeIndex(0), 0);
    EXPECT_EQ(contents(a), (V{3, 2}));
    expectTailNull(a);
    EXPECT_EQ(a.capacity(), 4u); // the block stays

    EXPECT_EQ(a.removeLast(), P(2));
    EXPECT_EQ(a.removeLast(), P(3));
    EXPECT_EQ(a.removeLast(), nullptr);
    EXPECT_EQ(a.count(), 0u);

    UT_PtrArray c = make({1, 2, 3});
    c.clear();
    EXPECT_EQ(c.count(), 0u);
    EXPECT_EQ(c.capacity(), 4u);
    c(1) = P(5);
    EXPECT_EQ(contents(c), (V{0, 5}));

    UT_PtrArray u = make({1, 2});
    EXPECT_EQ(u.appendUnique(P(2), 1), 1);
    EXPECT_EQ(u.count(), 2u);
    EXPECT_EQ(u.appendUnique(P(2), 0), 2);
    EXPECT_EQ(u.appendUnique(P(3), 1), 3);
    EXPECT_EQ(contents(u), (V{1, 2, 2, 3}));
}

TEST(UT_PtrArrayTest, RemoveNulls)
{
    UT_PtrArray a = make({1, 0, 2});
    a.removeNulls();
    EXPECT_EQ(contents(a), (V{1, 2}));
    EXPECT_EQ(a.capacity(), 2u);

    UT_PtrArray b = make({0, 0});
    b.removeNulls();
    EXPECT_EQ(b.count(), 0u);
    EXPECT_EQ(b.capacity(), 0u);
    EXPECT_EQ(b.data(), nullptr);
}

TEST(UT_PtrArrayTest, Concat)
{
    UT_PtrArray a = make({1, 2, 3}); // capacity 4, room 1
    UT_PtrArray b = make({4, 5});
    EXPECT_EQ(a.concat(b), 5);
    EXPECT_EQ(a.capacity(), 6u);
    EXPECT_EQ(contents(a), (V{1, 2, 3, 4, 5}));

    UT_PtrArray c = make({1}, 10); // room 9 > 2: no growth
    EXPECT_EQ(c.concat(b), 3);
    EXPECT_EQ(c.capacity(), 10u);

    UT_PtrArray d = make({1, 2});
    EXPECT_EQ(d.concat(d), 4);
    EXPECT_EQ(contents(d), (V{1, 2, 1, 2}));
}

TEST(UT_PtrArrayTest, Move)
{
    struct Case {
        unsigned src, dst, n;
        int result;
        V want;
    };
    // Start: 1..5 in a block of 10.
    const Case cases[] = {
        {0, 2, 2, 0, {1, 2, 1, 2, 5}},           // inside: count unchanged
        {3, 1, 2, 0, {1, 4, 5}},                 // tail moved down: count cut
        {1, 0, 4, 0, {2, 3, 4, 5}},
        {3, 6, 2, 0, {1, 2, 3, 4, 5, 0, 4, 5}},  // past the end: count grows
        {0, 3, 3, 0, {1, 2, 3, 1, 2, 3}},        // overlapping, ends past count
        {2, 2, 3, 0, {1, 2, 3, 4, 5}},           // same place
        {0, 9, 2, -1, {1, 2, 3, 4, 5}},          // destination past the block
        {9, 0, 2, -1, {1, 2, 3, 4, 5}},          // source past the block
        {0, 8, 2, 0, {1, 2, 3, 4, 5, 0, 0, 0, 1, 2}},
        {4294967295u, 0, 2, -1, {1, 2, 3, 4, 5}}, // no wrap-around
    };
    for (const Case &c : cases) {
        UT_PtrArray a = make({1, 2, 3, 4, 5}, 10);
        EXPECT_EQ(a.move(c.src, c.dst, c.n), c.result)
            << c.src << "->" << c.dst << " n " << c.n;
        EXPECT_EQ(contents(a), c.want) << c.src << "->" << c.dst << " n " << c.n;
        EXPECT_EQ(a.capacity(), 10u);
        expectTailNull(a);
    }
}

TEST(UT_PtrArrayTest, Cycle)
{
    struct Case {
        int n;
        V want;
    };
    const Case cases[] = {
        {1, {3, 1, 2}}, {-1, {2, 3, 1}}, {4, {3, 1, 2}}, {-4, {2, 3, 1}},
        {0, {1, 2, 3}}, {3, {1, 2, 3}},  {2, {2, 3, 1}}, {-2147483647 - 1, {3, 1, 2}},
    };
    for (const Case &c : cases) {
        UT_PtrArray a = make({1, 2, 3});
        a.cycle(c.n);
        EXPECT_EQ(contents(a), c.want) << "cycle " << c.n;
    }
    UT_PtrArray empty;
    empty.cycle(3);
    EXPECT_EQ(empty.count(), 0u);
}

namespace {
int isOdd(void *entry, void *data)
{
    ++*static_cast<int *>(data);
    return reinterpret_cast<uintptr_t>(entry) % 2;
}
int comparePtr(const void *a, const void *b)
{
    uintptr_t x = reinterpret_cast<uintptr_t>(*static_cast<void *const *>(a));
    uintptr_t y = reinterpret_cast<uintptr_t>(*static_cast<void *const *>(b));
    return x < y ? -1 : x > y;
}
} // namespace

TEST(UT_PtrArrayTest, FindIfSortSearch)
{
    int calls = 0;
    UT_PtrArray a = make({4, 2, 7, 9});
    EXPECT_EQ(a.findIf(isOdd, &calls), 2);
    EXPECT_EQ(calls, 3);
    UT_PtrArray even = make({2, 4});
    EXPECT_EQ(even.findIf(isOdd, &calls), 2); // none: the count, not -1

    a.sort(comparePtr);
    EXPECT_EQ(contents(a), (V{2, 4, 7, 9}));
    for (unsigned i = 0; i < a.count(); ++i)
        EXPECT_EQ(a.bsearch(a[i], comparePtr), int(i));
    EXPECT_EQ(a.bsearch(P(5), comparePtr), -1);
    UT_PtrArray empty;
    empty.sort(comparePtr);
    EXPECT_EQ(empty.bsearch(P(5), comparePtr), -1);
}

TEST(UT_PtrArrayTest, AssignAndCompare)
{
    UT_PtrArray a = make({1, 2, 3, 4, 5});
    UT_PtrArray b = make({8, 9});
    a = b;
    EXPECT_EQ(contents(a), (V{8, 9, 3, 4, 5}));
    b = a;
    EXPECT_EQ(contents(b), (V{8, 9, 3, 4, 5}));
    EXPECT_GE(b.capacity(), 5u);
    UT_PtrArray &same = a;
    a = same;
    EXPECT_EQ(contents(a), (V{8, 9, 3, 4, 5}));

    EXPECT_EQ(a == a, 1);
    EXPECT_EQ(a == b, 1);
    UT_PtrArray c = make({8, 9, 3, 4});
    EXPECT_EQ(a == c, 0);
    c.append(P(6));
    EXPECT_EQ(a == c, 0);
    EXPECT_EQ(a.isEqual(b, comparePtr), 1);
    EXPECT_EQ(a.isEqual(c, comparePtr), 0);
}

// Entries written into the spare slots and counted in, and runs taken off
// the end: the entries are those appends and removeLast calls would leave,
// and every slot past the count reads null again.
TEST(UT_PtrArrayTest, SpareSlotsAndRunsOffTheEnd)
{
    struct Case {
        const char *what;
        V start;
        V written;
        unsigned removed;
        V want;
    };
    const Case cases[] = {
        {"into an empty array", {}, {7, 8, 9}, 0, {7, 8, 9}},
        {"after entries", {1, 2}, {3, 4}, 0, {1, 2, 3, 4}},
        {"none written", {1, 2}, {}, 0, {1, 2}},
        {"a run taken off", {1, 2, 3, 4, 5}, {}, 3, {1, 2}},
        {"everything taken off", {1, 2, 3}, {}, 3, {}},
        {"written, then taken off past the old count", {1, 2}, {3, 4, 5}, 4, {1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UT_PtrArray a(16);
        for (uintptr_t v : c.start)
            a.append(P(v));
        void **spare = a.spareSlots();
        for (size_t i = 0; i < c.written.size(); i++)
            spare[i] = P(c.written[i]);
        a.countIn(unsigned(c.written.size()));
        a.removeLastEntries(c.removed);
        EXPECT_EQ(contents(a), c.want);
        EXPECT_EQ(a.capacity(), 16u);
        expectTailNull(a);
        // A slot that comes into use unwritten is null.
        a(a.count() + 1);
        EXPECT_EQ(a[a.count() - 2], nullptr);
    }
}

TEST(UT_PtrArrayTest, AutoExtendingAccess)
{
    UT_PtrArray a;
    a(5) = P(3);
    EXPECT_EQ(a.capacity(), 69u);
    EXPECT_EQ(a.count(), 6u);
    EXPECT_EQ(contents(a), (V{0, 0, 0, 0, 0, 3}));
    a(2) = P(1);
    EXPECT_EQ(a.count(), 6u);
    a(10);
    EXPECT_EQ(a.count(), 11u);
    EXPECT_EQ(a.capacity(), 69u);
    EXPECT_EQ(a[10], nullptr);
}

// Counts stop below 2^31: indices are returned as int with -1 for failure,
// so a larger one would read as a failure. Sizes past that fail and leave
// the array as it was; an access past it writes to a slot of no array
// rather than past the block.
TEST(UT_PtrArrayTest, SizeLimitsReportFailure)
{
    UT_PtrArray a = make({1, 2});
    EXPECT_EQ(a.resize(0x80000000u), 0);
    EXPECT_EQ(a.insertAt(P(3), 0xffffffffu), -1);
    EXPECT_EQ(a.insertAt(P(3), 0x7fffffffu), -1);
    EXPECT_EQ(a.insertEmpty(1, 0xffffffffu), -1);
    EXPECT_EQ(a.insertEmpty(0xfffffff0u, 0x20u), -1);
    EXPECT_EQ(a.move(0xfffffffeu, 0, 5), -1);
    void *&slot = a(0xffffffffu);
    slot = P(7);
    EXPECT_EQ(contents(a), (V{1, 2}));
    EXPECT_EQ(a.capacity(), 4u);
}

// Random operations checked against a plain vector model.
TEST(UT_PtrArrayTest, RandomOperationsMatchModel)
{
    std::mt19937 rng(1234);
    UT_PtrArray a;
    std::vector<uintptr_t> m;
    auto pick = [&](unsigned n) { return unsigned(rng() % n); };
    for (int step = 0; step < 20000; ++step) {
        uintptr_t v = 1 + pick(50);
        unsigned count = unsigned(m.size());
        switch (pick(11)) {
        case 0:
        case 1:
            ASSERT_EQ(a.append(P(v)), int(count));
            m.push_back(v);
            break;
        case 2: {
            unsigned i = pick(count + 4);
            ASSERT_EQ(a.insertAt(P(v), i), int(i));
            if (i > m.size())
                m.resize(i, 0);
            m.insert(m.begin() + i, v);
            break;
        }
        case 3: {
            unsigned i = pick(count + 3), n = pick(4);
            ASSERT_EQ(a.insertEmpty(i, n), int(i));
            if (i >= m.size())
                m.resize(i + n, 0);
            else
                m.insert(m.begin() + i, n, 0);
            break;
        }
        case 4:
            if (count) {
                unsigned i = pick(count);
                a.removeIndex(i);
                m.erase(m.begin() + i);
            }
            break;
        case 5: {
            int i = a.findAndRemove(P(v));
            auto it = std::find(m.begin(), m.end(), v);
            ASSERT_EQ(i, it == m.end() ? -1 : int(it - m.begin()));
            if (it != m.end())
                m.erase(it);
            break;
        }
        case 6: {
            int n = int(pick(9)) - 4;
            a.cycle(n);
            if (!m.empty()) {
                int k = ((n % int(m.size())) + int(m.size())) % int(m.size());
                std::rotate(m.begin(), m.end() - k, m.end());
            }
            break;
        }
        case 7: {
            unsigned cap = a.capacity();
            unsigned src = pick(cap + 2), dst = pick(cap + 2), n = 1 + pick(4);
            int r = a.move(src, dst, n);
            bool bad = src + n > cap || dst + n > cap;
            if (src == dst)
                bad = false;
            ASSERT_EQ(r, bad ? -1 : 0);
            if (!bad && src != dst) {
                std::vector<uintptr_t> block(m);
                block.resize(cap, 0);
                std::vector<uintptr_t> moved(block.begin() + src, block.begin() + src + n);
                std::copy(moved.begin(), moved.end(), block.begin() + dst);
                size_t newCount = m.size();
                if (dst + n >= m.size() || (src + n == m.size() && dst < src))
                    newCount = dst + n;
                block.resize(newCount);
                m = block;
            }
            break;
        }
        case 8: {
            unsigned i = pick(count + 6);
            a(i) = P(v);
            if (i >= m.size())
                m.resize(i + 1, 0);
            m[i] = v;
            break;
        }
        case 9: {
            void *p = a.removeLast();
            ASSERT_EQ(p, m.empty() ? nullptr : P(m.back()));
            if (!m.empty())
                m.pop_back();
            break;
        }
        case 10:
            if (pick(10) == 0) {
                unsigned c = pick(count + 1);
                a.resize(c);
                if (c < m.size())
                    m.resize(c);
            }
            break;
        }
        ASSERT_EQ(contents(a), m) << "step " << step;
        ASSERT_GE(a.capacity(), a.count());
        expectTailNull(a);
    }
}
