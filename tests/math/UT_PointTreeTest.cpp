#include "math/UT_PointTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

void *item(long i)
{
    return reinterpret_cast<void *>(i);
}

long number(void *p)
{
    return long(reinterpret_cast<intptr_t>(p));
}

struct Cloud {
    UT_PtrArray items;
    UT_ValArray<UT_Vector3> points;
    void add(long i, float x, float y, float z)
    {
        items.append(item(i));
        points.append(UT_Vector3(x, y, z));
    }
};

float dist2(const UT_Vector3 &a, const UT_Vector3 &b)
{
    float dx = a.x() - b.x(), dy = a.y() - b.y(), dz = a.z() - b.z();
    return dx * dx + dy * dy + dz * dz;
}

int rejectAll(void *, void *)
{
    return 0;
}

int rejectEven(void *it, void *)
{
    return number(it) % 2;
}

} // namespace

TEST(UT_PointTreeTest, MatchesBruteForce)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-10, 10);
    Cloud c;
    const int n = 10000;
    for (int i = 0; i < n; i++)
        c.add(i, u(rng), u(rng), i % 7 == 0 ? 0.0f : u(rng));
    UT_PointTree tree;
    ASSERT_EQ(tree.build(c.items, c.points, 5), 0);

    for (int q = 0; q < 300; q++) {
        UT_Vector3 p(u(rng) * 1.2f, u(rng) * 1.2f, u(rng) * 1.2f);
        SCOPED_TRACE(q);
        // Nearest, no limit and with a filter.
        for (int filtered = 0; filtered < 2; filtered++) {
            float bd = 1e30f;
            for (int i = 0; i < n; i++) {
                if (filtered && i % 2 == 0)
                    continue;
                float d = dist2(c.points[unsigned(i)], p);
                if (d < bd)
                    bd = d;
            }
            int found = 0;
            void *got = tree.findClosest(p, 1e10f, filtered ? rejectEven : nullptr,
                                         nullptr, &found);
            ASSERT_EQ(found, 1);
            EXPECT_EQ(dist2(c.points[unsigned(number(got))], p), bd);
        }
        // Radius query.
        float radius = 1.5f;
        std::vector<long> want;
        for (int i = 0; i < n; i++)
            if (dist2(c.points[unsigned(i)], p) < radius * radius)
                want.push_back(i);
        UT_PtrArray out;
        int count = tree.findAll(p, radius, out);
        ASSERT_EQ(count, int(want.size()));
        std::vector<long> got;
        for (unsigned i = 0; i < out.count(); i++)
            got.push_back(number(out[i]));
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);
    }
}

TEST(UT_PointTreeTest, ShapesAndLimits)
{
    Cloud five;
    for (int i = 0; i < 5; i++)
        five.add(i + 1, float(i), 0, 0);
    UT_PointTree tree;
    ASSERT_EQ(tree.build(five.items, five.points, 5), 0);
    EXPECT_EQ(tree.getRootKind(), UT_PointTree::KIND_LEAF);
    five.add(6, 9, 9, 9);
    ASSERT_EQ(tree.build(five.items, five.points, 5), 0);
    EXPECT_LE(tree.getRootKind(), UT_PointTree::KIND_SPLIT_Z);

    // Many copies of one point: a shrink node over one leaf.
    Cloud same;
    for (int i = 0; i < 20; i++)
        same.add(i + 1, 2, 3, 4);
    ASSERT_EQ(tree.build(same.items, same.points, 5), 0);
    EXPECT_EQ(tree.getRootKind(), UT_PointTree::KIND_SHRINK);
    EXPECT_EQ(tree.getNodeCount(), 2);
    UT_PtrArray all;
    EXPECT_EQ(tree.findAll(UT_Vector3(2, 3, 4), 0.1f, all), 20);
    EXPECT_EQ(number(tree.findClosest(UT_Vector3(2, 3, 5), 10, nullptr,
                                      nullptr)),
              1); // the first of equal distances

    // Strictly below maxDist; a filter that rejects everything.
    Cloud one;
    one.add(7, 3, 4, 0);
    ASSERT_EQ(tree.build(one.items, one.points, 5), 0);
    int found = 1;
    EXPECT_EQ(tree.findClosest(UT_Vector3(0, 0, 0), 5.0f, nullptr, nullptr,
                               &found),
              nullptr);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(number(tree.findClosest(UT_Vector3(0, 0, 0), 5.01f, nullptr,
                                      nullptr)),
              7);
    EXPECT_EQ(tree.findClosest(UT_Vector3(0, 0, 0), 100, rejectAll, nullptr),
              nullptr);
    UT_PtrArray out;
    EXPECT_EQ(tree.findAll(UT_Vector3(0, 0, 0), 6, out), 1);

    // Failed builds leave the tree empty.
    Cloud bad;
    bad.add(1, 0, 0, 0);
    bad.points.append(UT_Vector3(1, 1, 1));
    EXPECT_EQ(tree.build(bad.items, bad.points, 5), -2);
    EXPECT_EQ(tree.getRootKind(), -1);
    EXPECT_EQ(tree.findClosest(UT_Vector3(0, 0, 0), 100, nullptr, nullptr),
              nullptr);
    Cloud none;
    EXPECT_EQ(tree.build(none.items, none.points, 5), -1);
    EXPECT_EQ(tree.findAll(UT_Vector3(0, 0, 0), 100, out), 0);
}

TEST(UT_PointTreeTest, ItemZeroIsFoundWhenNearest)
{
    // Point number 0 is the nearest; the caller can tell it from "none".
    Cloud c;
    c.add(0, 0.9f, 0, 0);
    for (int i = 1; i < 12; i++)
        c.add(i, 1.0f + float(i), float(i % 3), 0);
    UT_PointTree tree;
    ASSERT_EQ(tree.build(c.items, c.points, 2), 0);
    int found = 0;
    void *got = tree.findClosest(UT_Vector3(1.0f, 0, 0), 100, nullptr, nullptr,
                                 &found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(number(got), 0);
}

namespace {

// The tree's rules written out plainly: nodes made by the box centre split
// with the balance choice and the one shrink step, the nearest search that
// visits p's side first and lets a later result replace an earlier one, and
// the radius search in left-first order. Items here are never 0.
struct RefTree {
    struct Node {
        int kind = 5;
        std::unique_ptr<Node> left, right;
        UT_BoundingBox box;
        std::vector<void *> items;
        std::vector<UT_Vector3> points;
    };
    std::unique_ptr<Node> root;
    UT_BoundingBox bounds;
    int leafSize = 0;

    static float centre(const UT_BoundingBox &b, int a)
    {
        return (b.bound(2 * a) + b.bound(2 * a + 1)) * 0.5f;
    }
    static float d2(const UT_Vector3 &a, const UT_Vector3 &b)
    {
        float dx = a.x() - b.x(), dy = a.y() - b.y(), dz = a.z() - b.z();
        return dx * dx + dy * dy + dz * dz;
    }

    std::unique_ptr<Node> make(const UT_BoundingBox &box,
                               const std::vector<void *> &items,
                               const std::vector<UT_Vector3> &pts, bool shrunk)
    {
        auto n = std::make_unique<Node>();
        if (int(items.size()) <= leafSize) {
            n->items = items;
            n->points = pts;
            return n;
        }
        int axis = -1, best = 0;
        for (int a = 0; a < 3; a++) {
            int below = 0;
            for (const UT_Vector3 &q : pts)
                below += q[a] < centre(box, a);
            int bal = std::min(below, int(pts.size()) - below);
            if (bal > best) {
                best = bal;
                axis = a;
            }
        }
        if (axis < 0) {
            if (shrunk) {
                n->items = items;
                n->points = pts;
                return n;
            }
            n->kind = 4;
            n->box.initBounds(pts[0]);
            for (const UT_Vector3 &q : pts)
                n->box.enlargeBounds(q);
            n->left = make(n->box, items, pts, true);
            return n;
        }
        n->kind = axis;
        float c = centre(box, axis);
        std::vector<void *> li, ri;
        std::vector<UT_Vector3> lp, rp;
        for (size_t i = 0; i < pts.size(); i++) {
            bool lo = pts[i][axis] < c;
            (lo ? li : ri).push_back(items[i]);
            (lo ? lp : rp).push_back(pts[i]);
        }
        UT_BoundingBox lb = box, rb = box;
        lb.bound(2 * axis + 1) = c;
        rb.bound(2 * axis) = c;
        n->left = make(lb, li, lp, false);
        n->right = make(rb, ri, rp, false);
        return n;
    }

    void build(const Cloud &c, int leaf)
    {
        leafSize = leaf;
        bounds.initBounds(c.points[0]);
        for (unsigned i = 0; i < c.points.count(); i++)
            bounds.enlargeBounds(c.points[i]);
        std::vector<void *> items;
        std::vector<UT_Vector3> pts;
        for (unsigned i = 0; i < c.items.count(); i++) {
            items.push_back(c.items[i]);
            pts.push_back(c.points[i]);
        }
        root = make(bounds, items, pts, false);
    }

    void *closest(const Node &n, const UT_BoundingBox &box,
                  const UT_Vector3 &p, float &limit, UT_PointTree::Filter f)
    {
        if (n.kind == 5) {
            void *r = nullptr;
            for (size_t i = 0; i < n.points.size(); i++) {
                float d = d2(n.points[i], p);
                if (d < limit && (!f || f(n.items[i], nullptr))) {
                    r = n.items[i];
                    limit = d;
                }
            }
            return r;
        }
        if (n.kind == 4)
            return n.box.distance2(p) < limit
                       ? closest(*n.left, n.box, p, limit, f)
                       : nullptr;
        int a = n.kind;
        float c = centre(box, a);
        UT_BoundingBox lb = box, rb = box;
        lb.bound(2 * a + 1) = c;
        rb.bound(2 * a) = c;
        bool leftFirst = p[a] < c;
        const Node &first = leftFirst ? *n.left : *n.right;
        const Node &second = leftFirst ? *n.right : *n.left;
        const UT_BoundingBox &fb = leftFirst ? lb : rb;
        const UT_BoundingBox &sb = leftFirst ? rb : lb;
        void *r = nullptr;
        if (fb.distance2(p) < limit)
            r = closest(first, fb, p, limit, f);
        if (sb.distance2(p) < limit)
            if (void *s = closest(second, sb, p, limit, f))
                r = s;
        return r;
    }

    void all(const Node &n, const UT_BoundingBox &box, const UT_Vector3 &p,
             float limit, std::vector<void *> &out)
    {
        if (n.kind == 5) {
            for (size_t i = 0; i < n.points.size(); i++)
                if (d2(n.points[i], p) < limit)
                    out.push_back(n.items[i]);
            return;
        }
        if (n.kind == 4) {
            if (n.box.distance2(p) < limit)
                all(*n.left, n.box, p, limit, out);
            return;
        }
        int a = n.kind;
        float c = centre(box, a);
        UT_BoundingBox lb = box, rb = box;
        lb.bound(2 * a + 1) = c;
        rb.bound(2 * a) = c;
        if (lb.distance2(p) < limit)
            all(*n.left, lb, p, limit, out);
        if (rb.distance2(p) < limit)
            all(*n.right, rb, p, limit, out);
    }
};

} // namespace

// Against the rules written out above, on clouds made for ties: points on a
// coarse grid (many at equal distance from grid-aligned queries), runs of
// duplicates and a flat sheet, so that which of equal points wins and the
// order findAll appends in are both checked, not only the distances.
TEST(UT_PointTreeTest, FollowsTheWrittenRulesOnTies)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> g(-4, 4);
    struct Case {
        const char *name;
        int leafSize;
        int count;
        bool flat;
        int dupEvery;
    };
    const Case cases[] = {
        {"grid, leaf 5", 5, 400, false, 0},
        {"grid, leaf 1", 1, 300, false, 0},
        {"flat sheet with duplicates, leaf 3", 3, 500, true, 4},
        {"mostly duplicates, leaf 2", 2, 200, false, 2},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        Cloud c;
        for (int i = 0; i < cs.count; i++) {
            if (cs.dupEvery && i % cs.dupEvery != 0 && i > 0) {
                c.add(i + 1, c.points[unsigned(i - 1)].x(),
                      c.points[unsigned(i - 1)].y(),
                      c.points[unsigned(i - 1)].z());
                continue;
            }
            c.add(i + 1, float(g(rng)) * 0.5f, float(g(rng)) * 0.5f,
                  cs.flat ? 1.0f : float(g(rng)) * 0.5f);
        }
        UT_PointTree tree;
        ASSERT_EQ(tree.build(c.items, c.points, cs.leafSize), 0);
        RefTree ref;
        ref.build(c, cs.leafSize);
        for (int q = 0; q < 200; q++) {
            SCOPED_TRACE(q);
            UT_Vector3 p(float(g(rng)) * 0.25f, float(g(rng)) * 0.25f,
                         float(g(rng)) * 0.25f);
            for (UT_PointTree::Filter f : {UT_PointTree::Filter(nullptr),
                                          UT_PointTree::Filter(rejectEven)}) {
                for (float maxDist : {100.0f, 1.0f, 0.5f}) {
                    float limit = maxDist * maxDist;
                    void *want = ref.closest(*ref.root, ref.bounds, p, limit, f);
                    EXPECT_EQ(number(tree.findClosest(p, maxDist, f, nullptr)),
                              number(want));
                }
            }
            for (float radius : {0.5f, 1.0f, 3.0f}) {
                std::vector<void *> want;
                ref.all(*ref.root, ref.bounds, p, radius * radius, want);
                UT_PtrArray out;
                out.append(item(-1)); // findAll appends after what is there
                ASSERT_EQ(tree.findAll(p, radius, out), int(want.size()));
                ASSERT_EQ(out.count(), unsigned(want.size()) + 1);
                EXPECT_EQ(number(out[0]), -1);
                for (size_t i = 0; i < want.size(); i++)
                    EXPECT_EQ(number(out[unsigned(i + 1)]), number(want[i]));
            }
        }
    }
}

// Point number 0 is stored as the item value 0, which is also the answer
// "none". Taken literally, a split node keeps its first child's result when
// the second child's best is item 0, so a farther point would come back as
// the nearest one; the tree instead answers with the nearest accepted point
// every time and reports through found that an item (here 0) was found.
TEST(UT_PointTreeTest, ItemZeroInTheSecondChildStillWins)
{
    // Root splits x at 0: item 5 alone on the left; items 0 and 9 on the
    // right, split again at 0.5. The query sits just left of the centre, so
    // the left child (item 5 at distance 0.95) is searched first, and the
    // right child then finds item 0 at distance 0.25.
    Cloud c;
    c.add(5, -1, 0, 0);
    c.add(0, 0.2f, 0, 0);
    c.add(9, 1, 0, 0);
    UT_PointTree tree;
    ASSERT_EQ(tree.build(c.items, c.points, 1), 0);
    ASSERT_EQ(tree.getRootKind(), UT_PointTree::KIND_SPLIT_X);
    int found = 0;
    void *got = tree.findClosest(UT_Vector3(-0.05f, 0, 0), 100, nullptr,
                                 nullptr, &found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(number(got), 0);
}
