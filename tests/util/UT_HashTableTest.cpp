#include "util/UT_HashTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// A key whose hash folds many values into few buckets, and which counts its
// live instances so that the table's ownership of its clones shows.
class IntKey : public UT_HashKey {
public:
    explicit IntKey(int v) : myV(v) { ++theLive; }
    IntKey(const IntKey &o) : UT_HashKey(), myV(o.myV) { ++theLive; }
    ~IntKey() override { --theLive; }
    int compare(const UT_HashKey &other) const override
    {
        return myV == static_cast<const IntKey &>(other).myV ? 0 : 1;
    }
    unsigned hash() const override { return unsigned(myV) * 7u; }
    UT_HashKey *clone() const override { return new IntKey(*this); }
    int value() const { return myV; }

    static int theLive;

private:
    int myV;
};
int IntKey::theLive = 0;

void *P(uintptr_t v) { return reinterpret_cast<void *>(v); }

std::string capture(void (UT_HashTable::*fn)(FILE *) const,
                    const UT_HashTable &t)
{
    FILE *fp = std::tmpfile();
    (t.*fn)(fp);
    std::rewind(fp);
    std::string s;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), fp)) > 0)
        s.append(buf, n);
    std::fclose(fp);
    return s;
}

TEST(UT_HashTableTest, AddFindRemoveAndKeyOwnership)
{
    {
        UT_HashTable t(13);
        {
            IntKey k(5);
            EXPECT_EQ(1, t.add(k, P(50)));
            EXPECT_EQ(0, t.add(k, P(51))); // replaced
        }
        // The caller's key is gone; the table's clone remains.
        EXPECT_EQ(1, IntKey::theLive);
        EXPECT_EQ(1, t.entries());
        void *v = 0;
        EXPECT_EQ(1, t.find(IntKey(5), v));
        EXPECT_EQ(P(51), v);
        v = P(99);
        EXPECT_EQ(0, t.find(IntKey(6), v));
        EXPECT_EQ(P(99), v);

        EXPECT_EQ(0, t.remove(IntKey(6)));
        UT_HashNode *n = t.getNode(IntKey(18)); // same bucket as 5 (mod 13)
        ASSERT_NE(nullptr, n);
        EXPECT_EQ(nullptr, n->value);
        EXPECT_EQ(2, t.entries());
        EXPECT_EQ(n, t.getNode(IntKey(18)));
        EXPECT_EQ(1, t.remove(IntKey(5)));
        EXPECT_EQ(1, t.entries());
        EXPECT_EQ(1, t.find(IntKey(18), v));
        t.clear();
        EXPECT_EQ(0, t.entries());
        EXPECT_EQ(0, IntKey::theLive);
        EXPECT_EQ(1, t.add(IntKey(3), P(3)));
    }
    EXPECT_EQ(0, IntKey::theLive); // the destructor deletes the clones
}

TEST(UT_HashTableTest, DefaultSizeAndBucketOrder)
{
    EXPECT_EQ(509u, UT_HashTable(0).size());
    EXPECT_EQ(509u, UT_HashTable(-3).size());

    // Keys 0, 13, 26 share bucket 0 and stay in insertion order; the walk
    // goes bucket by bucket.
    UT_HashTable t(13);
    for (int k : {26, 2, 0, 13})
        t.add(IntKey(k), P(uintptr_t(k)));
    std::vector<int> seen;
    auto visit = [](UT_HashNode *, UT_HashKey *key, void *data) -> int {
        static_cast<std::vector<int> *>(data)->push_back(
            static_cast<IntKey *>(key)->value());
        return 1;
    };
    EXPECT_EQ(1, t.traverse(visit, &seen));
    EXPECT_EQ((std::vector<int>{26, 0, 13, 2}), seen);

    // fn returning 0 stops the walk.
    int calls = 0;
    auto stop = [](UT_HashNode *, UT_HashKey *, void *data) -> int {
        return ++*static_cast<int *>(data) < 2;
    };
    EXPECT_EQ(0, t.traverse(stop, &calls));
    EXPECT_EQ(2, calls);

    EXPECT_EQ("[  0]: [  1]: ", capture(&UT_HashTable::dumpBuckets, t));
    EXPECT_EQ("Table size: 13\n"
              "   Entries: 4\n"
              "  Coverage: 0.153846\n"
              "Collisions: 2\n"
              "   Lengths: [1-3] avg: 2\n"
              " Deviation: 2\n",
              capture(&UT_HashTable::dumpStats, t));

    // An empty table prints the symbol table's lines for an empty table:
    // the shortest length keeps its start value and the deviation follows.
    UT_HashTable empty(7);
    EXPECT_EQ("", capture(&UT_HashTable::dumpBuckets, empty));
    EXPECT_EQ("Table size: 7\n"
              "   Entries: 0\n"
              "  Coverage: 0\n"
              "Collisions: 0\n"
              "   Lengths: [2147483647-0] avg: 0\n"
              " Deviation: -1\n",
              capture(&UT_HashTable::dumpStats, empty));
}

TEST(UT_HashTableTest, TraverseMayRemoveTheVisitedNode)
{
    UT_HashTable t(5);
    for (int k = 0; k < 20; ++k)
        t.add(IntKey(k), P(uintptr_t(k)));
    auto drop = [](UT_HashNode *, UT_HashKey *key, void *data) -> int {
        UT_HashTable *tab = static_cast<UT_HashTable *>(data);
        int v = static_cast<IntKey *>(key)->value();
        if (v % 2 == 0)
            tab->remove(IntKey(v));
        return 1;
    };
    EXPECT_EQ(1, t.traverse(drop, &t));
    EXPECT_EQ(10, t.entries());
    void *v;
    EXPECT_EQ(0, t.find(IntKey(4), v));
    EXPECT_EQ(1, t.find(IntKey(5), v));
}

TEST(UT_HashTableTest, RandomOperationsMatchUnorderedMap)
{
    std::mt19937 rng(1234);
    UT_HashTable t(97);
    std::unordered_map<int, uintptr_t> ref;
    for (int i = 0; i < 100000; ++i) {
        int k = int(rng() % 3000);
        uintptr_t v = rng() % 100000 + 1;
        switch (rng() % 4) {
        case 0:
        case 1: {
            int added = t.add(IntKey(k), P(v));
            EXPECT_EQ(ref.count(k) ? 0 : 1, added);
            ref[k] = v;
            break;
        }
        case 2: {
            int n = t.remove(IntKey(k));
            ASSERT_EQ(int(ref.erase(k)), n);
            break;
        }
        default: {
            void *got = 0;
            int f = t.find(IntKey(k), got);
            auto it = ref.find(k);
            ASSERT_EQ(it != ref.end() ? 1 : 0, f);
            if (f) {
                ASSERT_EQ(P(it->second), got);
            }
        }
        }
        ASSERT_EQ(int(ref.size()), t.entries());
    }
    EXPECT_EQ(int(ref.size()), IntKey::theLive);
}

} // namespace
