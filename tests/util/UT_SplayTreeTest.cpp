/*
 * Checks a tree of untyped items, ordered by a comparison function, through its contents, its
 * links and its exact shape. The items are small integers turned into pointers, which are compared
 * and converted back but not dereferenced. The short tests pin down return values and the handling
 * of equal or null items; the long ones replay operation sequences against std::set and an
 * external reference. A successful find moves its node to the root, so some tests call it first to
 * fix which item a later step would meet there.
 */
#include "util/UT_SplayTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/KvTestSupport.h"

namespace {

void *P(uintptr_t v) { return reinterpret_cast<void *>(v); }
uintptr_t U(const void *p) { return reinterpret_cast<uintptr_t>(p); }

// Compares the converted values rather than subtracting them: an unsigned difference would wrap
// and lose its sign.
int cmp(const void *a, const void *b)
{
    return U(a) < U(b) ? -1 : U(a) > U(b) ? 1 : 0;
}

// Items compared by value / 10, so that distinct pointers can be "equal".
int cmpTens(const void *a, const void *b)
{
    // Integer division puts 20 to 29 in one class: 21 and 20 both become 2 and compare equal,
    // while 30 becomes 3.
    return cmp(P(U(a) / 10), P(U(b) / 10));
}

int collect(void *item, void *arg)
{
    static_cast<std::vector<uintptr_t> *>(arg)->push_back(U(item));
    // A nonzero answer lets the traversal go on; answering 0 would make it report 0.
    return 1;
}

std::vector<uintptr_t> inOrder(const UT_SplayTree &t)
{
    std::vector<uintptr_t> v;
    t.traverseWith(collect, &v);
    return v;
}

std::vector<uintptr_t> reverseOrder(const UT_SplayTree &t)
{
    std::vector<uintptr_t> v;
    t.reverseTraverseWith(collect, &v);
    return v;
}

// The items in preorder, each with its depth (root 0), without recursion.
std::vector<std::pair<uintptr_t, int>> shape(const UT_SplayTree &t)
{
    std::vector<std::pair<uintptr_t, int>> out;
    std::vector<std::pair<const UT_SplayNode *, int>> stack;
    if (t.root())
        stack.push_back({t.root(), 0});
    while (!stack.empty()) {
        auto [x, d] = stack.back();
        stack.pop_back();
        out.push_back({U(x->data), d});
        // The right child is pushed first so that the left one is popped first, which gives node,
        // left subtree, right subtree.
        if (x->right)
            stack.push_back({x->right, d + 1});
        if (x->left)
            stack.push_back({x->left, d + 1});
    }
    return out;
}

// Checks parent links, the node count and the depth of the deepest node
// without recursion.
void checkLinks(const UT_SplayTree &t)
{
    const UT_SplayNode *root = t.root();
    if (!root) {
        EXPECT_EQ(0, t.entries());
        // An empty tree has depth -1, which keeps it apart from a lone root at depth 0.
        EXPECT_EQ(-1, t.maxDepth());
        return;
    }
    EXPECT_EQ(nullptr, root->parent);
    std::vector<std::pair<const UT_SplayNode *, int>> stack{{root, 0}};
    int n = 0, deepest = 0;
    while (!stack.empty()) {
        auto [x, d] = stack.back();
        stack.pop_back();
        ++n;
        deepest = std::max(deepest, d);
        for (const UT_SplayNode *c : {x->left, x->right}) {
            if (c) {
                // A failed ASSERT returns from this helper only, so the calling test carries on
                // and the count and depth checks below are skipped.
                ASSERT_EQ(x, c->parent);
                stack.push_back({c, d + 1});
            }
        }
    }
    EXPECT_EQ(t.entries(), n);
    EXPECT_EQ(deepest, t.maxDepth());
}

TEST(UT_SplayTreeTest, InsertFindTraverse)
{
    UT_SplayTree t(cmp);
    EXPECT_EQ(1, t.insert(P(5), 0));
    EXPECT_EQ(1, t.insert(P(2), 0));
    EXPECT_EQ(1, t.insert(P(8), 0));
    UT_SplayNode *n = t.find(P(8));
    ASSERT_NE(nullptr, n);
    EXPECT_EQ(n, t.root());
    EXPECT_EQ(nullptr, t.find(P(7)));
    EXPECT_EQ((std::vector<uintptr_t>{2, 5, 8}), inOrder(t));
    EXPECT_EQ((std::vector<uintptr_t>{8, 5, 2}), reverseOrder(t));
    checkLinks(t);

    UT_SplayTree empty(cmp);
    // With no items the callback is not called, and the traversal counts as completed.
    EXPECT_EQ(1, empty.traverse([](void *) { return 0; }));
    // Item 2 gives 1, then item 5 gives 0, and that 0 becomes the result of the whole traversal.
    EXPECT_EQ(0, t.traverse([](void *item) { return U(item) < 5 ? 1 : 0; }));
    EXPECT_EQ(0, t.reverseTraverse([](void *) { return 0; }));
}

TEST(UT_SplayTreeTest, EqualItemsAreReplaced)
{
    UT_SplayTree t(cmpTens);
    t.insert(P(50), 0);
    t.insert(P(20), 0);
    t.insert(P(80), 0);
    // The answer 0 means no node was added, yet the stored pointer changes from 20 to 21 and its
    // node ends up at the root.
    EXPECT_EQ(0, t.insert(P(21), 0)); // equal to 20
    EXPECT_EQ(3, t.entries());
    EXPECT_EQ(U(P(21)), U(t.root()->data));
    EXPECT_EQ(1, t.insert(P(55))); // the merge form answers 1 always
    EXPECT_EQ(3, t.entries());
    // 59 and 55 both reduce to 5, so the lookup returns the stored pointer, not the one asked for.
    EXPECT_EQ(U(P(55)), U(t.lookup(P(59))));
    EXPECT_EQ(nullptr, t.lookup(P(30)));
    EXPECT_EQ((std::vector<uintptr_t>{21, 55, 80}), inOrder(t));
}

TEST(UT_SplayTreeTest, RemoveByItemAndAtRoot)
{
    UT_SplayTree t(cmp);
    EXPECT_EQ(nullptr, t.remove(nullptr)); // empty tree
    for (uintptr_t v : {40, 20, 60, 10, 30, 50, 70})
        t.insert(P(v), 0);
    // Brings 30 to the root, so that the removal by null below has a known target.
    t.find(P(30));
    EXPECT_EQ(P(30), t.remove(nullptr)); // the root's item
    EXPECT_EQ(P(60), t.remove(P(60)));
    EXPECT_EQ(nullptr, t.remove(P(61)));
    EXPECT_EQ(5, t.entries());
    EXPECT_EQ((std::vector<uintptr_t>{10, 20, 40, 50, 70}), inOrder(t));
    checkLinks(t);
}

TEST(UT_SplayTreeTest, MergeAndSubtract)
{
    UT_SplayTree a(cmp), b(cmp);
    for (uintptr_t v : {1, 3, 5, 7})
        a.insert(P(v), 0);
    for (uintptr_t v : {3, 4, 7, 9})
        b.insert(P(v), 0);
    // Merging a tree with itself must leave it as it is, and so must subtracting it from itself
    // further down.
    a.merge(a);
    EXPECT_EQ(4, a.entries());
    a.merge(b);
    EXPECT_EQ((std::vector<uintptr_t>{1, 3, 4, 5, 7, 9}), inOrder(a));
    a.subtract(a);
    EXPECT_EQ(6, a.entries());
    // 100 is missing from the other tree, so this also covers subtracting an item that is not
    // there.
    b.insert(P(100), 0);
    a.subtract(b);
    EXPECT_EQ((std::vector<uintptr_t>{1, 5}), inOrder(a));
    EXPECT_EQ(5, b.entries());
    checkLinks(a);
}

TEST(UT_SplayTreeTest, SubtractOfANullItemRemovesOnlyThatItem)
{
    // A null item stands for itself here, not for "the root's item".
    UT_SplayTree a(cmp), b(cmp);
    for (uintptr_t v : {4, 8, 12})
        a.insert(P(v), 0);
    b.insert(P(0), 0);
    // The tree holds no null item yet; handing the null straight to remove would take out whatever
    // sits at the root.
    a.subtract(b);
    EXPECT_EQ((std::vector<uintptr_t>{4, 8, 12}), inOrder(a));
    a.insert(P(0), 0);
    // Puts 8 at the root, so that removing the root by mistake would lose 8 and leave the null
    // item behind.
    a.find(P(8));
    a.subtract(b);
    EXPECT_EQ((std::vector<uintptr_t>{4, 8, 12}), inOrder(a));
}

TEST(UT_SplayTreeTest, DepthLimitBoundsSortedInserts)
{
    UT_SplayTree t(cmp);
    for (uintptr_t v = 1; v <= 1000; ++v) {
        t.insert(P(v), 40);
        // insert runs balance after every 41st insert.
        if (v % 41 == 0) {
            ASSERT_LE(t.maxDepth(), 20) << "after " << v;
        }
    }
    EXPECT_EQ(1000, t.entries());
    checkLinks(t);

    // Without a limit the same order makes a list.
    UT_SplayTree u(cmp);
    for (uintptr_t v = 1; v <= 1000; ++v)
        u.insert(P(v), 0);
    // In a chain of 1000 nodes whose root has depth 0, the deepest node has depth 999.
    EXPECT_EQ(999, u.maxDepth());
    u.balance(40);
    EXPECT_LE(u.maxDepth(), 20);
    EXPECT_EQ(1000, int(inOrder(u).size()));

    // A limit too small for the count is not acted on (it could never be
    // met) instead of looping for ever.
    u.balance(6);
    // Even seven full levels, depths 0 to 6, hold only 127 nodes, so 1000 items cannot fit.
    EXPECT_EQ(1000, u.entries());
}

TEST(UT_SplayTreeTest, RandomOperationsMatchStdSet)
{
    // The fixed seed repeats the same operations on each run, so a failure can be reproduced.
    std::mt19937 rng(4321);
    UT_SplayTree t(cmp);
    std::set<uintptr_t> ref;
    for (int i = 0; i < 100000; ++i) {
        // Keys run from 1 to 5000 and avoid 0, because P(0) is null and remove would read it as
        // the root's item.
        uintptr_t k = rng() % 5000 + 1;
        switch (rng() % 5) {
        case 0:
        case 1:
            // Odd steps insert with a rebalancing interval of 40 and even steps with none, mixing
            // both on one tree. A duplicate key must answer 0, as the set's insert does.
            ASSERT_EQ(ref.insert(k).second ? 1 : 0,
                      t.insert(P(k), (i & 1) ? 40 : 0));
            break;
        case 2:
            ASSERT_EQ(ref.erase(k) ? P(k) : nullptr, t.remove(P(k)));
            break;
        case 3: {
            UT_SplayNode *n = t.find(P(k));
            ASSERT_EQ(ref.count(k) ? 1 : 0, n ? 1 : 0);
            if (n) {
                ASSERT_EQ(t.root(), n);
            }
            break;
        }
        default:
            ASSERT_EQ(ref.count(k) ? P(k) : nullptr, t.lookup(P(k)));
        }
        ASSERT_EQ(int(ref.size()), t.entries());
        // Walking the whole tree is costly, so the links are checked once in 10000 steps, while
        // the count is compared at every step.
        if (i % 10000 == 0)
            checkLinks(t);
    }
    std::vector<uintptr_t> want(ref.begin(), ref.end());
    EXPECT_EQ(want, inOrder(t));
    checkLinks(t);
    t.clear();
    EXPECT_EQ(0, t.entries());
    EXPECT_EQ(nullptr, t.root());
}

TEST(UT_SplayTreeTest, ShapesMatchTheTranscription)
{
    // Runs of ascending and descending items (the order in which groups
    // are filled), then a mix of inserts, finds and removes, with the
    // rebalancing interval of ordered groups and a small one; the shape of
    // the tree (items in preorder with their depths) is checked against a
    // transcription that searches the whole tree for every deep node.
    std::string records;
    std::vector<std::string> lines;
    // Each operation is stored twice, as text for the reference and as a line to replay here, so
    // both sides follow the same sequence.
    auto op = [&](const std::string &line) {
        records += line + "\n";
        lines.push_back(line);
    };
    int shapes = 0;
    // Numbering the shapes gives each snapshot its own key in the reference's results.
    auto check = [&]() { op("shape " + std::to_string(shapes++)); };
    for (int v = 1; v <= 1500; ++v) {
        op("insert " + std::to_string(v) + " 200");
        if (v % 250 == 0)
            check();
    }
    for (int v = 5000; v > 3500; --v) {
        op("insert " + std::to_string(v) + " 200");
        if (v % 250 == 0)
            check();
    }
    std::mt19937 rng(77);
    for (int i = 0; i < 3000; ++i) {
        // Keys up to 6000 also fall in the gap from 1501 to 3500 and above 5000, so finds and
        // removes can miss.
        const int k = int(rng() % 6000) + 1;
        switch (rng() % 4) {
        case 0:
        case 1:
            op("insert " + std::to_string(k) + (i < 1500 ? " 200" : " 40"));
            break;
        case 2:
            op("find " + std::to_string(k));
            break;
        default:
            op("remove " + std::to_string(k));
        }
        if (i % 300 == 299)
            check();
    }
    const std::map<std::string, std::vector<double>> ref =
        kvtest::runReference("tests/util/splay_tree_ref.py", records);
    // Checked before the replay, since looking up a missing shape with at() would throw.
    ASSERT_EQ(size_t(shapes), ref.size()) << "the reference did not run";

    UT_SplayTree t(cmp);
    for (const std::string &line : lines) {
        std::istringstream w(line);
        std::string what;
        uintptr_t k;
        w >> what >> k;
        if (what == "insert") {
            int limit;
            w >> limit;
            t.insert(P(k), limit);
        } else if (what == "find") {
            // The result is ignored, but the call must stay: finding an item reshapes the tree and
            // so affects later snapshots.
            t.find(P(k));
        } else if (what == "remove") {
            t.remove(P(k));
        } else {
            SCOPED_TRACE(line);
            // Flattens the shape into item and depth pairs: a root 8 with left child 5 becomes 8,
            // 0, 5, 1. Integers this small are exact as doubles, so plain equality works.
            std::vector<double> got;
            for (auto [item, depth] : shape(t)) {
                got.push_back(double(item));
                got.push_back(double(depth));
            }
            ASSERT_EQ(ref.at("shape " + std::to_string(k)), got);
            checkLinks(t);
        }
    }
}

} // namespace
