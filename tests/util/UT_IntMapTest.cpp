#include "util/UT_IntMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

namespace {

void *P(uintptr_t v) { return reinterpret_cast<void *>(v); }

TEST(UT_IntMapTest, KeepsKeysSortedAndReplaces)
{
    UT_IntMap m;
    m.set(5, P(50));
    m.set(1, P(10));
    m.set(3, P(30));
    ASSERT_EQ(3, m.entries());
    EXPECT_EQ(1, m.keyAt(0));
    EXPECT_EQ(3, m.keyAt(1));
    EXPECT_EQ(5, m.keyAt(2));
    m.set(3, P(31));
    EXPECT_EQ(3, m.entries());
    EXPECT_EQ(P(31), m.get(3));
    EXPECT_EQ(nullptr, m.get(4));
    EXPECT_EQ(-1, m.indexOf(4));
    EXPECT_EQ(2, m.indexOf(5));
    m.set(-7, P(1));
    EXPECT_EQ(0, m.indexOf(-7));
    m.remove(4); // absent: nothing
    m.remove(1);
    EXPECT_EQ(3, m.entries());
    EXPECT_EQ(-1, m.indexOf(1));
    EXPECT_EQ(1, m.indexOf(3));
}

TEST(UT_IntMapTest, RandomOperationsMatchStdMap)
{
    std::mt19937 rng(77);
    UT_IntMap m;
    std::map<int, uintptr_t> ref;
    for (int i = 0; i < 100000; ++i) {
        int k = int(rng() % 2001) - 1000;
        uintptr_t v = rng() % 1000 + 1;
        switch (rng() % 3) {
        case 0:
            m.set(k, P(v));
            ref[k] = v;
            break;
        case 1:
            m.remove(k);
            ref.erase(k);
            break;
        default: {
            auto it = ref.find(k);
            ASSERT_EQ(it == ref.end() ? nullptr : P(it->second), m.get(k));
        }
        }
        ASSERT_EQ(int(ref.size()), m.entries());
    }
    int i = 0;
    for (const auto &kv : ref) {
        ASSERT_EQ(kv.first, m.keyAt(i));
        ASSERT_EQ(P(kv.second), m.valueAt(i));
        ++i;
    }
}

} // namespace
