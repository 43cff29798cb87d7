#include "math/UT_PointTree.h"

#include <gtest/gtest.h>

#include <algorithm>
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
