#include "util/UT_PtrList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

void *P(uintptr_t v) { return reinterpret_cast<void *>(v); }
uintptr_t U(void *p) { return reinterpret_cast<uintptr_t>(p); }
typedef std::vector<uintptr_t> V;

V contents(const UT_PtrList &l)
{
    V v;
    for (unsigned i = 0; i < l.count(); ++i)
        v.push_back(U(l[i]));
    return v;
}

void fill(UT_PtrList &l, std::initializer_list<uintptr_t> vals)
{
    for (uintptr_t v : vals)
        l.append(P(v));
}

int compareKey(const void *key, const void *entry)
{
    uintptr_t k = U(*static_cast<void *const *>(key));
    uintptr_t e = U(*static_cast<void *const *>(entry));
    return k < e ? -1 : k > e;
}

} // namespace

TEST(UT_PtrListTest, AppendInsertRemove)
{
    UT_PtrList l;
    EXPECT_EQ(l.append(P(1)), 0);
    EXPECT_EQ(l.capacity(), 64u);
    fill(l, {2, 3});
    l.insert(P(9), 1);
    EXPECT_EQ(contents(l), (V{1, 9, 2, 3}));
    l.insert(P(8), -1);
    EXPECT_EQ(l.count(), 4u);
    l.insert(P(7), 6);
    EXPECT_EQ(contents(l), (V{1, 9, 2, 3, 0, 0, 7}));

    EXPECT_EQ(l.find(P(7)), 6);
    EXPECT_EQ(l.find(nullptr), -1);
    EXPECT_EQ(l.remove(P(9)), 1);
    EXPECT_EQ(l.remove(P(9)), -1);
    EXPECT_EQ(l.removeIndex(1), P(2));
    EXPECT_EQ(l.removeIndex(99), nullptr);
    EXPECT_EQ(contents(l), (V{1, 3, 0, 0, 7}));

    l.clear();
    EXPECT_EQ(l.count(), 0u);
    EXPECT_EQ(l.capacity(), 64u);
    // The cleared slots read as empty when the count grows again.
    l.slot(4) = P(5);
    EXPECT_EQ(contents(l), (V{0, 0, 0, 0, 5}));
}

TEST(UT_PtrListTest, SlotAndGrow)
{
    UT_PtrList l;
    l.slot(100) = P(1);
    EXPECT_EQ(l.capacity(), 164u);
    EXPECT_EQ(l.count(), 101u);
    EXPECT_EQ(l[99], nullptr);
    l.slot(unsigned(-5)) = P(2); // a negative index counts as 0
    EXPECT_EQ(l[0], P(2));
    EXPECT_EQ(l.count(), 101u);

    l.grow(50);
    EXPECT_EQ(l.capacity(), 164u);
    l.grow(300);
    EXPECT_EQ(l.capacity(), 300u);
    EXPECT_EQ(l[100], P(1));
    EXPECT_EQ(l[0], P(2));

    // Beyond any possible size: a scratch slot, the list unchanged.
    l.slot(0x7ffffff0u) = P(3);
    EXPECT_EQ(l.count(), 101u);
}

TEST(UT_PtrListTest, ReverseWalkWithRemovals)
{
    // Removing the entry just returned neither skips nor repeats.
    UT_PtrList l;
    fill(l, {1, 2, 3, 4, 5});
    V seen;
    l.startReverseTraverse(0);
    while (void *p = l.traverseNext()) {
        seen.push_back(U(p));
        l.remove(p);
    }
    EXPECT_EQ(seen, (V{5, 4, 3, 2, 1}));
    EXPECT_EQ(l.count(), 0u);

    // Removing an entry that is still ahead of the walk drops it from the
    // walk; removing one already visited changes nothing.
    UT_PtrList m;
    fill(m, {1, 2, 3, 4, 5});
    seen.clear();
    m.startReverseTraverse(1);
    while (void *p = m.traverseNext()) {
        seen.push_back(U(p));
        if (U(p) == 4) {
            m.remove(P(2));
            m.remove(P(5));
        }
    }
    EXPECT_EQ(seen, (V{4, 3, 1}));

    // Inserting below the cursor keeps the cursor on its entry.
    UT_PtrList n;
    fill(n, {1, 2, 3});
    seen.clear();
    n.startReverseTraverse(0);
    seen.push_back(U(n.traverseNext())); // 3; cursor on 2
    n.insert(P(9), 0);
    while (void *p = n.traverseNext())
        seen.push_back(U(p));
    EXPECT_EQ(seen, (V{3, 2, 1, 9}));

    n.startReverseTraverse(4);
    EXPECT_EQ(n.traverseNext(), nullptr);
}

TEST(UT_PtrListTest, RemoveRange)
{
    struct Case {
        int first, last;
        unsigned cursorStart; // argument of startReverseTraverse
        V want;
        uintptr_t next; // what traverseNext returns afterwards
    };
    // List 1..6; startReverseTraverse(k) puts the cursor on index 5 - k.
    const Case cases[] = {
        {1, 2, 0, {1, 4, 5, 6}, 6},   // cursor beyond last + 1: moves down
        {1, 2, 2, {1, 4, 5, 6}, 4},   // cursor at last + 1: keeps its entry
        {1, 3, 3, {1, 5, 6}, 5},      // cursor inside: lands on the follower
        {2, 9, 1, {1, 2}, 0},         // last cut to the count
        {4, 1, 0, {1, 2, 3, 4, 5, 6}, 6}, // first > last: nothing
        {6, 7, 0, {1, 2, 3, 4, 5, 6}, 6}, // first past the end: nothing
        // A negative first counts as 0: taken as it stands, the range
        // would move entries from before the block.
        {-3, 0, 0, {2, 3, 4, 5, 6}, 6},
        {0, 5, 5, {}, 0},
    };
    for (const Case &c : cases) {
        UT_PtrList l;
        fill(l, {1, 2, 3, 4, 5, 6});
        l.startReverseTraverse(c.cursorStart);
        l.removeRange(c.first, c.last);
        EXPECT_EQ(contents(l), c.want) << c.first << ".." << c.last;
        EXPECT_EQ(U(l.traverseNext()), c.next) << c.first << ".." << c.last;
    }
}

TEST(UT_PtrListTest, SortAndSearch)
{
    UT_PtrList l;
    EXPECT_EQ(l.bsearch(compareKey, P(1)), -1);
    fill(l, {40, 10, 30, 20});
    l.sort(compareKey);
    EXPECT_EQ(contents(l), (V{10, 20, 30, 40}));
    void *key = P(30);
    EXPECT_EQ(l.bsearch(compareKey, &key), 2);
    key = P(25);
    EXPECT_EQ(l.bsearch(compareKey, &key), -1);
}
