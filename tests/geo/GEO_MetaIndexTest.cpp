#include "MetaTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <sstream>

using metatest::place;

namespace {

GEO_MetaBallDensity *indexedBall(float s, float x, float y, float z, float w = 2)
{
    auto *b = new GEO_MetaBallDensity;
    b->setWeight(w);
    b->transform(place(s, x, y, z));
    return b;
}

// The (t, leaf, entering) events as sortable tuples.
std::vector<std::tuple<float, GEO_MetaNode *, int>> flat(const GEO_MetaRayEventList &events)
{
    std::vector<std::tuple<float, GEO_MetaNode *, int>> v;
    for (const GEO_MetaRayEvent &e : events)
        v.emplace_back(e.t, e.leaf, e.entering);
    std::sort(v.begin(), v.end());
    return v;
}

int countItems(const GEO_MetaKdNode *n)
{
    if (!n)
        return 0;
    return int(n->items.size()) + countItems(n->left.get()) + countItems(n->right.get());
}

int depthOf(const GEO_MetaKdNode *n)
{
    if (!n || !n->left)
        return 0;
    return 1 + std::max(depthOf(n->left.get()), depthOf(n->right.get()));
}

} // namespace

TEST(GEO_MetaIndexTest, SmallTrees)
{
    GEO_MetaSum empty;
    GEO_MetaIndex *idx = empty.buildIndex();
    EXPECT_EQ(idx->root(), nullptr);
    EXPECT_EQ(idx->rebuild(), 0);
    GEO_MetaRayEventList events;
    idx->collectRayEvents(GEO_MetaRay(UT_Vector3(-5, 0, 0), UT_Vector3(1, 0, 0)), events);
    EXPECT_TRUE(events.empty());

    // One leaf: the root holds it unsplit; a crossing ray adds its two events.
    GEO_MetaSum one;
    one.addChild(indexedBall(1, 0, 0, 0));
    idx = one.buildIndex();
    ASSERT_NE(idx->root(), nullptr);
    EXPECT_EQ(idx->root()->axis, 666);
    EXPECT_EQ(idx->root()->items.size(), 1u);
    one.collectRayEvents(GEO_MetaRay(UT_Vector3(-5, 0, 0), UT_Vector3(1, 0, 0)), events);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].entering, 1);
    EXPECT_NEAR(events[0].t, 4, 1e-5);

    // Two leaves either side of the middle along x: split on x, and a ray
    // along y through the left one adds only its events.
    GEO_MetaSum two;
    GEO_MetaBallDensity *left = indexedBall(1, -3, 0, 0), *right = indexedBall(1, 3, 0, 0);
    two.addChild(left);
    two.addChild(right);
    idx = two.buildIndex();
    EXPECT_EQ(idx->root()->axis, 0);
    EXPECT_FLOAT_EQ(idx->root()->split, 0);
    events.clear();
    two.collectRayEvents(GEO_MetaRay(UT_Vector3(-3, -9, 0), UT_Vector3(0, 1, 0)), events);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].leaf, left);
    EXPECT_EQ(events[1].leaf, left);

    // A leaf straddling the split sits in both halves but adds its events
    // once per ray.
    GEO_MetaSum three;
    GEO_MetaBallDensity *mid = indexedBall(1, 0, 0, 0);
    three.addChild(indexedBall(1, -5, 0, 0));
    three.addChild(mid);
    three.addChild(indexedBall(1, 5, 0, 0));
    idx = three.buildIndex();
    ASSERT_EQ(idx->root()->axis, 0);
    EXPECT_EQ(countItems(idx->root()), 4);
    events.clear();
    three.collectRayEvents(GEO_MetaRay(UT_Vector3(-9, 0.1f, 0), UT_Vector3(1, 0, 0)), events);
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [mid](const GEO_MetaRayEvent &e) { return e.leaf == mid; }),
              2);
    EXPECT_EQ(events.size(), 6u);
    EXPECT_TRUE(std::is_sorted(events.begin(), events.end(),
                               [](const GEO_MetaRayEvent &a, const GEO_MetaRayEvent &b) {
                                   return a.t < b.t;
                               }));
}

TEST(GEO_MetaIndexTest, ChangedChildrenDropTheIndex)
{
    // The detail's sum is refilled on every rebuild; an index over the
    // leaves it held must not outlive them.
    GEO_MetaSumDensity sum;
    GEO_MetaBallDensity *kept = indexedBall(1, 0, 0, 0);
    kept->addRef();
    sum.append(indexedBall(1, 3, 0, 0));
    sum.buildIndex();
    ASSERT_NE(sum.index(), nullptr);
    sum.clearChildren(); // the leaf at x = 3 dies here
    EXPECT_EQ(sum.index(), nullptr);
    sum.append(kept);
    sum.buildIndex();
    sum.append(indexedBall(1, 6, 0, 0));
    EXPECT_EQ(sum.index(), nullptr);
    GEO_MetaRayEventList events;
    sum.collectRayEvents(GEO_MetaRay(UT_Vector3(-5, 0, 0), UT_Vector3(1, 0, 0)), events);
    EXPECT_EQ(events.size(), 4u);
    kept->release();

    // So does the index of a node above the one whose children change:
    // it lists the leaves below it too.
    GEO_MetaSum root;
    auto *inner = new GEO_MetaSumDensity;
    root.addChild(inner);
    inner->append(indexedBall(1, 0, 0, 0));
    root.buildIndex();
    inner->clearChildren(); // the leaf dies here
    EXPECT_EQ(root.index(), nullptr);
    root.buildIndex();
    inner->append(indexedBall(1, 3, 0, 0));
    EXPECT_EQ(root.index(), nullptr);
    events.clear();
    root.collectRayEvents(GEO_MetaRay(UT_Vector3(-5, 0, 0), UT_Vector3(1, 0, 0)), events);
    EXPECT_EQ(events.size(), 2u);
}

TEST(GEO_MetaIndexTest, SplittingLimits)
{
    // Leaves whose common box is thinner than 0.001 are never split.
    GEO_MetaSum thin;
    for (int i = 0; i < 4; i++) {
        auto *b = new GEO_MetaBallDensity;
        b->transform(place(0.0001f, 0.0002f * float(i), 0, 0));
        thin.addChild(b);
    }
    EXPECT_EQ(thin.buildIndex()->root()->axis, 666);

    // Many small leaves stop at depth 15.
    GEO_MetaSum row;
    for (int i = 0; i < 300; i++)
        row.addChild(indexedBall(0.4f, float(i), 0, 0));
    EXPECT_LE(depthOf(row.buildIndex()->root()), 15);

    // A cell that could split far deeper: a ball filling [0, 1]^3 beside a
    // tiny one in its corner. At every level the tiny ball lies wholly
    // below the middle of the longest side (count 1, not below minCount 1)
    // and both balls reach the lower half, so only the depth ends the
    // splitting: cells at depth 15, where the box is still 1/32 wide and
    // the tiny ball (2e-4 wide) still on one side. Unbounded, the sides
    // would halve about ten times each before turning thinner than 0.001.
    GEO_MetaSum corner;
    corner.addChild(indexedBall(0.5f, 0.5f, 0.5f, 0.5f));
    corner.addChild(indexedBall(1e-4f, 1e-4f, 1e-4f, 1e-4f));
    EXPECT_EQ(depthOf(corner.buildIndex()->root()), 15);

    // Large leaves straddling every split next to a string of small ones:
    // the cells stop splitting before the copies run away. Split only by
    // depth, a leaf that straddles every split is listed in both halves at
    // each of 15 levels, up to 2^15 times, so a synth's crowd of big balls
    // would make an index of gigabytes.
    GEO_MetaSum crowd;
    for (int i = 0; i < 200; i++)
        crowd.addChild(indexedBall(50, 0.01f * float(i), 0, 0));
    for (int i = 0; i < 200; i++)
        crowd.addChild(indexedBall(0.01f, -40 + 0.4f * float(i), 0, 0));
    GEO_MetaIndex *idx = crowd.buildIndex();
    // The budget (16 per leaf and 4096) may be passed by the cells still
    // pending when it runs out, at most one list per level.
    EXPECT_LE(countItems(idx->root()), 400 * 16 + 4096 + 15 * 400);
}

// The split axis: the number of leaves wholly on one side of the box's
// middle, times the box's extent (0 below 0.001); ties go to y over x and
// to x or y over z; fewer such leaves than minCount, or a box thin on all
// three axes, is no split. Balls of size 1 at +-5 lie wholly on one side
// of the middle of a box about the origin; those at 0 straddle it.
TEST(GEO_MetaIndexTest, SplitAxisChoice)
{
    struct Case {
        const char *name;
        UT_Vector3 lo, hi;
        std::vector<UT_Vector3> centres;
        unsigned minCount;
        int axis;
    } cases[] = {
        {"x and y tie: y", {-10, -10, -10}, {10, 10, 10}, {{-5, -5, 0}, {5, 5, 0}}, 1, 1},
        {"x and z tie: x", {-10, -10, -10}, {10, 10, 10}, {{-5, 0, -5}, {5, 0, 5}}, 1, 0},
        {"y and z tie: y", {-10, -10, -10}, {10, 10, 10}, {{0, -5, -5}, {0, 5, 5}}, 1, 1},
        {"z alone", {-10, -10, -10}, {10, 10, 10}, {{0, 0, -5}, {0, 0, 5}}, 1, 2},
        {"the longer box side wins the tie", {-10, -10, -20}, {10, 10, 20},
         {{-5, -5, -5}, {5, 5, 5}}, 1, 2},
        {"more leaves apart beat a longer side", {-10, -10, -15}, {10, 10, 15},
         {{-5, -5, 0}, {5, 5, 0}, {-5, -5, 0}, {0, 0, 5}}, 1, 1},
        // Scored by its extent, x would win with 2 x 0.0008 over 0.
        {"a thin side scores nothing", {-0.0004f, -10, -10}, {0.0004f, 10, 10},
         {{-5, 0, 0}, {5, 0, 0}}, 1, 666},
        {"fewer apart than minCount", {-10, -10, -10}, {10, 10, 10},
         {{-5, -5, 0}, {5, 5, 0}}, 3, 666},
        {"exactly minCount apart", {-10, -10, -10}, {10, 10, 10},
         {{-5, -5, 0}, {5, 5, 0}}, 2, 1},
        {"thin on every side", {-0.0004f, -0.0004f, -0.0004f}, {0.0004f, 0.0004f, 0.0004f},
         {{-5, -5, -5}, {5, 5, 5}}, 1, 666},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<GEO_MetaBallDensity>> owned;
        std::vector<GEO_MetaLeaf *> items;
        for (const UT_Vector3 &p : c.centres) {
            owned.emplace_back(indexedBall(1, p.x(), p.y(), p.z()));
            items.push_back(owned.back().get());
        }
        UT_BoundingBox box(c.lo, c.hi);
        EXPECT_EQ(GEO_MetaKdNode::chooseAxis(box, items, c.minCount), c.axis);
    }
}

TEST(GEO_MetaIndexTest, IndexedQueriesMatchTheWalk)
{
    // Rays through a cloud of balls find the same events and crossings
    // with the index as by walking the children.
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> pos(-10, 10), size(0.3f, 1.5f), dir(-1, 1);
    GEO_MetaSum walked, indexed;
    std::vector<UT_Vector3> centres;
    for (int i = 0; i < 300; i++) {
        float s = size(rng), x = pos(rng), y = pos(rng), z = pos(rng);
        walked.addChild(indexedBall(s, x, y, z));
        indexed.addChild(indexedBall(s, x, y, z));
        centres.emplace_back(x, y, z);
    }
    indexed.buildIndex();
    int crossings = 0;
    for (int r = 0; r < 40; r++) {
        SCOPED_TRACE(r);
        UT_Vector3 o(pos(rng) * 2, pos(rng) * 2, -25);
        // Aimed near a ball, so that most rays cross the surfaces.
        UT_Vector3 d = centres[size_t(r) * 7] + UT_Vector3(dir(rng), dir(rng), 0) * 0.3f - o;
        GEO_MetaRayEventList a, b;
        walked.collectRayEvents(GEO_MetaRay(o, d), a);
        indexed.collectRayEvents(GEO_MetaRay(o, d), b);
        ASSERT_EQ(a.size(), b.size());
        auto fa = flat(a), fb = flat(b);
        for (size_t k = 0; k < fa.size(); k++) {
            EXPECT_FLOAT_EQ(std::get<0>(fa[k]), std::get<0>(fb[k]));
            EXPECT_EQ(std::get<2>(fa[k]), std::get<2>(fb[k]));
        }
        UT_FloatArray ha, hb;
        walked.intersectRayAll(GEO_MetaRay(o, d), UT_Vector2(0, 100), ha);
        indexed.intersectRayAll(GEO_MetaRay(o, d), UT_Vector2(0, 100), hb);
        ASSERT_EQ(ha.count(), hb.count());
        std::vector<float> va(ha.data(), ha.data() + ha.count()), vb(hb.data(), hb.data() + hb.count());
        std::sort(va.begin(), va.end());
        std::sort(vb.begin(), vb.end());
        for (size_t k = 0; k < va.size(); k++)
            EXPECT_NEAR(va[k], vb[k], 1e-4);
        crossings += int(va.size());
    }
    EXPECT_GT(crossings, 40);
}

// A clone lists the source's leaves itself rather than being an index
// over the source index: an index holds no references to its leaves, so a
// clone whose one leaf was the source would read freed memory once the
// source is destroyed. Here the node's next buildIndex destroys it.
TEST(GEO_MetaIndexTest, CloneListsTheSameLeaves)
{
    GEO_MetaSum sum;
    for (int i = 0; i < 20; i++)
        sum.addChild(indexedBall(0.8f, 2.0f * float(i % 5), 2.0f * float(i / 5), 0));
    GEO_MetaIndex *idx = sum.buildIndex();
    std::unique_ptr<GEO_MetaNode> copy(idx->clone());
    auto *other = dynamic_cast<GEO_MetaIndex *>(copy.get());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->leafCount(), 20);
    EXPECT_EQ(other->minCount(), idx->minCount());
    ASSERT_NE(other->root(), nullptr);
    EXPECT_NE(other->root(), idx->root());
    EXPECT_EQ(countItems(other->root()), countItems(idx->root()));
    for (int r = 0; r < 4; r++) {
        SCOPED_TRACE(r);
        UT_Vector3 o(-3, 2.0f * float(r) + 0.1f, 0.2f), d(1, 0.02f, 0);
        GEO_MetaRayEventList a, b;
        idx->collectRayEvents(GEO_MetaRay(o, d), a);
        other->collectRayEvents(GEO_MetaRay(o, d), b);
        EXPECT_EQ(a.size(), 10u);
        EXPECT_EQ(flat(a), flat(b));
    }
    std::vector<GEO_MetaRayEventList> before(4);
    for (int r = 0; r < 4; r++)
        other->collectRayEvents(
            GEO_MetaRay(UT_Vector3(-3, 2.0f * float(r) + 0.1f, 0.2f), UT_Vector3(1, 0.02f, 0)),
            before[size_t(r)]);
    sum.buildIndex();
    for (int r = 0; r < 4; r++) {
        SCOPED_TRACE(r);
        GEO_MetaRayEventList after;
        other->collectRayEvents(
            GEO_MetaRay(UT_Vector3(-3, 2.0f * float(r) + 0.1f, 0.2f), UT_Vector3(1, 0.02f, 0)),
            after);
        EXPECT_EQ(flat(after), flat(before[size_t(r)]));
    }
    // Empty indexes clone to empty ones.
    GEO_MetaIndex empty;
    std::unique_ptr<GEO_MetaNode> none(empty.clone());
    EXPECT_EQ(static_cast<GEO_MetaIndex *>(none.get())->leafCount(), 0);
    EXPECT_EQ(static_cast<GEO_MetaIndex *>(none.get())->root(), nullptr);
}

TEST(GEO_MetaIndexTest, CrossedLeavesMatchTheReference)
{
    // Rays through 400 balls of random sizes and skews: the leaves whose
    // events the index hands out, with their entry and exit, against every
    // leaf's box tested by brute force from its placement.
    std::mt19937 rng(41);
    std::uniform_real_distribution<float> pos(-12, 12), size(0.3f, 1.6f), unit(-1, 1);
    GEO_MetaSum sum;
    std::vector<GEO_MetaNode *> leaves;
    std::string desc;
    for (int i = 0; i < 400; i++) {
        UT_Matrix4 m = place(size(rng), pos(rng), pos(rng), pos(rng));
        m(0, 1) = 0.3f * unit(rng);
        m(2, 0) = 0.3f * unit(rng);
        GEO_MetaLeaf *leaf;
        std::ostringstream os;
        os.precision(9);
        if (i % 4 == 3) {
            leaf = new GEO_MetaSQuadDensity;
            os << "squad wyvill 2 0.5 0.5";
        } else {
            leaf = new GEO_MetaBallDensity;
            os << "ball wyvill 2";
        }
        leaf->transform(m);
        sum.addChild(leaf);
        leaves.push_back(leaf);
        desc += os.str() + metatest::matrixWords(m) + "\n";
    }
    sum.buildIndex();
    std::vector<GEO_MetaRay> rays;
    std::string in;
    for (int r = 0; r < 30; r++) {
        UT_Vector3 o(pos(rng) * 2, pos(rng) * 2, -30), aim(pos(rng), pos(rng), pos(rng));
        rays.emplace_back(o, aim - o);
        std::ostringstream os;
        os.precision(9);
        os << "boxes " << o.x() << ' ' << o.y() << ' ' << o.z() << ' ' << (aim - o).x() << ' '
           << (aim - o).y() << ' ' << (aim - o).z() << ' ' << leaves.size() << '\n';
        in += os.str() + desc;
    }
    std::vector<std::string> ref;
    if (!metatest::reference(in, ref))
        GTEST_SKIP() << "no python reference";
    ASSERT_EQ(ref.size(), rays.size());
    int crossed = 0;
    for (size_t r = 0; r < rays.size(); r++) {
        SCOPED_TRACE(r);
        std::istringstream is(ref[r]);
        std::map<GEO_MetaNode *, std::pair<float, float>> expect;
        for (int k; is >> k;) {
            float t0, t1;
            is >> t0 >> t1;
            expect[leaves[size_t(k)]] = {t0, t1};
        }
        GEO_MetaRayEventList events;
        sum.collectRayEvents(rays[r], events);
        std::map<GEO_MetaNode *, std::pair<float, float>> got;
        for (const GEO_MetaRayEvent &e : events)
            (e.entering ? got[e.leaf].first : got[e.leaf].second) = e.t;
        EXPECT_EQ(events.size(), 2 * got.size());
        // A box the ray only grazes may fall either way by rounding;
        // every other one must agree, with its entry and exit.
        for (const auto &g : got) {
            auto it = expect.find(g.first);
            if (it == expect.end()) {
                EXPECT_NEAR(g.second.first, g.second.second, 1e-3);
                continue;
            }
            EXPECT_NEAR(g.second.first, it->second.first, 1e-4 * (1 + it->second.first));
            EXPECT_NEAR(g.second.second, it->second.second, 1e-4 * (1 + it->second.second));
        }
        for (const auto &e : expect)
            if (!got.count(e.first)) {
                EXPECT_NEAR(e.second.first, e.second.second, 1e-3);
            }
        crossed += int(expect.size());
    }
    EXPECT_GT(crossed, 60);
}

TEST(GEO_MetaIndexTest, LeavesAddedByHand)
{
    // A default index keeps cells of up to 15 leaves whole; leaves added
    // after a build reach the kd-tree only through rebuild.
    std::vector<std::unique_ptr<GEO_MetaBallDensity>> balls;
    GEO_MetaIndex idx;
    EXPECT_EQ(idx.minCount(), 15u);
    EXPECT_EQ(idx.rebuild(), 0);

    balls.emplace_back(indexedBall(1, 0, 0, 0));
    idx.addLeaf(balls.back().get());
    EXPECT_EQ(idx.root(), nullptr);
    // The first ray builds the tree.
    GEO_MetaRayEventList events;
    idx.collectRayEvents(GEO_MetaRay(UT_Vector3(0, -5, 0), UT_Vector3(0, 1, 0)), events);
    ASSERT_NE(idx.root(), nullptr);
    EXPECT_EQ(events.size(), 2u);

    // A ball at x = 10 is listed but not in the tree until rebuild: the
    // ray through it misses the old root box.
    balls.emplace_back(indexedBall(1, 10, 0, 0));
    idx.addLeaf(balls.back().get());
    events.clear();
    GEO_MetaRay through(UT_Vector3(10, -5, 0), UT_Vector3(0, 1, 0));
    idx.collectRayEvents(through, events);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(idx.rebuild(), 1);
    idx.collectRayEvents(GEO_MetaRay(UT_Vector3(10, -5, 0), UT_Vector3(0, 1, 0)), events);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].leaf, balls.back().get());

    // 15 leaves in all: not more than minCount, one cell; the 16th splits.
    // An index built from a node (minCount 1) splits the same 15.
    GEO_MetaSum sum;
    for (int i = 2; i < 15; i++) {
        balls.emplace_back(indexedBall(0.3f, float(i) - 5, 3, 0));
        idx.addLeaf(balls.back().get());
    }
    for (auto &b : balls) {
        b->addRef(); // the sum's reference is released with the sum
        sum.addChild(b.get());
    }
    ASSERT_EQ(idx.leafCount(), 15);
    EXPECT_EQ(idx.rebuild(), 1);
    EXPECT_EQ(idx.root()->axis, 666);
    EXPECT_EQ(idx.root()->items.size(), 15u);
    EXPECT_NE(sum.buildIndex()->root()->axis, 666);
    balls.emplace_back(indexedBall(0.3f, -4, -3, 0));
    idx.addLeaf(balls.back().get());
    EXPECT_EQ(idx.rebuild(), 1);
    EXPECT_NE(idx.root()->axis, 666);
}
