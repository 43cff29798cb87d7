// Stitching cracks between polygons through the quad-edge structure.

#include "gu/poly/GQ_Detail.h"

#include "GQ_TestMeshes.h"
#include "tests/gu/GuPollWatch.h"
#include "geo/GB_Group.h"
#include "geo/GB_Attribute.h"
#include "geo/GB_GroupList.h"
#include "gu/GU_PrimPoly.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace gqtest;

namespace {

// A grid of cols x rows quads from (x0, 0) with unit-wide cells in x and
// height / rows in y, on points of its own.
std::vector<GEO_Point *>
block(GU_Detail &d, float x0, int cols, int rows, float height = 1)
{
    std::vector<UT_Vector3> pos;
    for (int r = 0; r <= rows; r++)
        for (int c = 0; c <= cols; c++)
            pos.push_back(UT_Vector3(x0 + c, height * r / rows, 0));
    auto p = addPoints(d, pos);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            int a = r * (cols + 1) + c;
            poly(d, p, {a, a + 1, a + cols + 2, a + cols + 1});
        }
    return p;
}

std::vector<int>
chainSizes(GU_Detail &d, const GQ_StitchParms &parms)
{
    GQ_Detail gq(&d, nullptr, -1.0f);
    GB_PrimitiveGroup *del = d.primitiveGroups().newGroup("del");
    std::vector<GQ_StitchChain> chains;
    gq.collectChains(parms, del, chains);
    std::vector<int> sizes;
    for (auto &c : chains) {
        sizes.push_back(c.poly->getVertexCount());
        EXPECT_EQ(c.polys.size(), size_t(c.poly->getVertexCount()));
    }
    d.deletePrimitives(*del, 0);
    d.destroyPrimitiveGroup(del);
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

} // namespace

TEST(GQ_StitchTest, Chains)
{
    struct Case {
        const char *name;
        int corners;
        bool cornerPoint;
        std::vector<int> sizes;
    } cases[] = {
        // A 3 x 3 grid without its middle quad: an outer loop of 12 points
        // and a hole of 4.
        {"corners", 1, false, {2, 2, 2, 2, 4, 4, 4, 4}},
        {"no corners", 0, false, {5, 13}},
        {"a corner point", 0, true, {5, 13}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        auto p = grid(d, 3);
        d.deletePrimitive(4u, 0);
        GQ_StitchParms parms;
        parms.findCorners = c.corners;
        GB_PointGroup *cp = nullptr;
        if (c.cornerPoint) {
            // One listed corner cuts the hole's loop open: its chain runs
            // from that point round to it again.
            cp = d.pointGroups().newGroup("cp");
            cp->add(p[5]);
            parms.cornerPoints = cp;
        }
        EXPECT_EQ(chainSizes(d, parms), c.sizes);
    }
    // A closed cube has no boundary: the stitch changes nothing.
    GU_Detail d;
    cube(d);
    GQ_Detail gq(&d, nullptr, -1.0f);
    gq.stitch(GQ_StitchParms());
    EXPECT_EQ(d.numPrimitives(), 6u);
    EXPECT_EQ(d.numPoints(), 8u);
    EXPECT_EQ(d.primitiveGroups().find("__gq_delete_group"), nullptr);
    EXPECT_EQ(d.primitiveGroups().find("__gq_changed_group"), nullptr);
}

// Where a single quad's boundary turns at B = (2, 0) by theta degrees
// (A = (0, 0), C = B + 2 (cos theta, sin theta), D = (0, C.y)) the chain is
// cut only when theta passes the corner angle of 45 degrees taken with the
// factor 3.1415 / 180, that is 44.99867 true degrees: a turn of 44.9993
// degrees is a corner, though it is less than 45 (cosines worked in
// python: cos 44.9993 = 0.707115 below cos(45 x 3.1415 / 180) = 0.707123).
// The turns at A, C and D (90, 135 and 90) are always corners. A loop whose
// points all lie within 0.0001 of their predecessors has no direction to
// measure: corner finding is off for it and it stays one closed chain.
TEST(GQ_StitchTest, CornerAngleAndTinyLoops)
{
    struct Case {
        const char *name;
        double theta; // degrees; 0: the tiny triangle
        std::vector<int> sizes;
    } cases[] = {
        {"below the angle", 44.998, {2, 2, 3}},
        {"within the factor's margin", 44.9993, {2, 2, 2, 2}},
        {"above the angle", 45.01, {2, 2, 2, 2}},
        {"every point within 0.0001", 0, {4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        if (c.theta > 0) {
            const double t = c.theta * M_PI / 180;
            const float cx = float(2 + 2 * std::cos(t)), cy = float(2 * std::sin(t));
            auto p = addPoints(d, {{0, 0, 0}, {2, 0, 0}, {cx, cy, 0}, {0, cy, 0}});
            poly(d, p, {0, 1, 2, 3});
        } else {
            auto p = addPoints(d, {{0, 0, 0}, {5e-5f, 0, 0}, {0, 5e-5f, 0}});
            poly(d, p, {0, 1, 2});
        }
        EXPECT_EQ(chainSizes(d, GQ_StitchParms()), c.sizes);
    }
}

TEST(GQ_StitchTest, SnapWithinTolerance)
{
    struct Case {
        const char *name;
        float push; // extra x offset of one crack point of the right block
        bool stitched;
    } cases[] = {{"within", 0, true}, {"one point beyond", 0.3f, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        auto left = block(d, 0, 1, 2);
        auto right = block(d, 1.05f, 1, 2);
        right[2]->getPos().x() += c.push; // the middle of its left side
        unsigned prims = d.numPrimitives();
        GQ_Detail gq(&d, nullptr, -1.0f);
        GQ_StitchParms parms;
        gq.stitch(parms);
        EXPECT_EQ(d.numPrimitives(), prims);
        for (int i : {1, 3, 5}) {
            float lx = left[size_t(i)]->getPos().x(), rx = right[size_t(i - 1)]->getPos().x();
            if (c.stitched) {
                EXPECT_FLOAT_EQ(lx, rx);
                EXPECT_FLOAT_EQ(left[size_t(i)]->getPos().y(), right[size_t(i - 1)]->getPos().y());
            } else {
                EXPECT_FLOAT_EQ(lx, 1.0f);
            }
        }
    }
}

TEST(GQ_StitchTest, SnapMovesTheDenserChainFirst)
{
    // Left: three points on its right side; right: two on its left side.
    GU_Detail d;
    auto left = block(d, 0, 1, 2);
    auto right = block(d, 1.05f, 1, 1);
    GQ_Detail gq(&d, nullptr, -1.0f);
    GQ_StitchParms parms;
    parms.consolidate = 1;
    gq.stitch(parms);
    // The left chain landed on the right chain's two points, and its own
    // points that met were fused (two of its three): every point now lies
    // at x 0, 1.05 or 2.05.
    for (unsigned i = 0; i < d.numPoints(); i++) {
        float x = d.point(i)->getPos().x();
        EXPECT_TRUE(x == 0.0f || std::fabs(x - 1.05f) < 1e-6f || std::fabs(x - 2.05f) < 1e-6f) << x;
    }
    EXPECT_EQ(d.numPoints(), 6u + 4u - 1u);
}

TEST(GQ_StitchTest, InsertMode)
{
    // A T-junction: the left block's crack side has a middle point that the
    // right quad lacks; the corners coincide.
    GU_Detail d;
    block(d, 0, 1, 2);
    auto right = block(d, 1, 1, 1);
    GEO_Primitive *rq = d.primitive(2);
    GQ_Detail gq(&d, nullptr, -1.0f);
    GQ_StitchParms parms;
    parms.snapPoints = 0;
    gq.stitch(parms);
    ASSERT_EQ(rq->getVertexCount(), 5);
    // Inserted after the first vertex of the side it lies on (3 -> 0 of
    // the quad 0, 1, 3, 2: the closing side from (1, 1) to (1, 0)).
    const UT_Vector4 &m = rq->getVertex(4).getPos();
    EXPECT_FLOAT_EQ(m.x(), 1.0f);
    EXPECT_FLOAT_EQ(m.y(), 0.5f);
    // Nothing went into the left polygons: the right block's corners
    // coincide with theirs.
    EXPECT_EQ(d.primitive(0)->getVertexCount(), 4);
    EXPECT_EQ(d.primitive(1)->getVertexCount(), 4);
}

// The closest points come from the chains' own cached trees, freed after
// each snap pass. x (4 points on x = 0 at y 0, 0.6, 1.4, 2) is denser and
// snaps first onto y (x = 0.05 at y 0, 1.8, 2): to y's vertices 0, 0, 1, 2
// (its parameters 0, 1/3, 7/9, 2 rounded). Projected again onto the moved
// x, y's middle point lies on x's vertex 2 (parameter 2) and stays at
// (0.05, 1.8); a tree of x's old points would give 2 + 2/3 and move it to
// x's vertex 3 at (0.05, 2). Afterwards y's tree is gone and x keeps the
// one the second projection built.
TEST(GQ_StitchTest, SnapPassesQueryFreshTrees)
{
    GU_Detail d;
    auto xp = addPoints(d, {{0, 0, 0}, {0, 0.6f, 0}, {0, 1.4f, 0}, {0, 2, 0}});
    auto yp = addPoints(d, {{0.05f, 0, 0}, {0.05f, 1.8f, 0}, {0.05f, 2, 0}});
    auto chain = [&](const std::vector<GEO_Point *> &pts) {
        auto *c = static_cast<GU_PrimPoly *>(GU_PrimPoly::build(&d, 0, 1, 0));
        for (GEO_Point *pt : pts)
            c->appendVertex(pt);
        return c;
    };
    GU_PrimPoly *x = chain(xp), *y = chain(yp);
    std::vector<GEO_PrimPoly *> polysX(4, nullptr), polysY(3, nullptr);
    GQ_Detail gq(&d, nullptr, -1.0f);
    ASSERT_EQ(gq.stitchBoundaries(x, polysX, y, polysY, nullptr, 0.1f, 1, 0), 1);
    const float want[7][2] = {{0.05f, 0},    {0.05f, 0},    {0.05f, 1.8f}, {0.05f, 2},
                              {0.05f, 0},    {0.05f, 1.8f}, {0.05f, 2}};
    for (int i = 0; i < 7; i++) {
        SCOPED_TRACE(i);
        const UT_Vector4 &p = (i < 4 ? xp[size_t(i)] : yp[size_t(i - 4)])->getPos();
        EXPECT_NEAR(p.x(), want[i][0], 1e-6f);
        EXPECT_NEAR(p.y(), want[i][1], 1e-6f);
    }
    EXPECT_NE(x->getPolyRayCache(), nullptr);
    EXPECT_EQ(y->getPolyRayCache(), nullptr);
}

// A snap moves points that other chains share: their trees, built by
// earlier pairs, are dropped too. Block A (two quads high) meets block B
// across a crack 0.05 wide, and quad D lies 0.05 above A, reaching to
// x 1.1. A's crack side snaps onto B's first, which takes A's corner
// (1, 1) to (1.05, 1). Then A's top side and D's bottom side are within
// the tolerance both ways only with that corner where it is now: D's
// corner (1.1, 1.05) lies 0.0707 from (1.05, 1) but 0.112 from (1, 1).
// Of the two sides of two points D's (the later chain) snaps first: its
// corners go to (1.05, 1) and (0, 1).
TEST(GQ_StitchTest, ChainsOnMovedPointsQueryFreshTrees)
{
    GU_Detail d;
    block(d, 0, 1, 2);
    block(d, 1.05f, 1, 1);
    auto dp = addPoints(d, {{0, 1.05f, 0}, {1.1f, 1.05f, 0}, {1.1f, 2, 0}, {0, 2, 0}});
    poly(d, dp, {0, 1, 2, 3});
    GQ_Detail gq(&d, nullptr, -1.0f);
    gq.stitch(GQ_StitchParms());
    const float want[2][2] = {{0, 1}, {1.05f, 1}};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(dp[size_t(i)]->getPos().x(), want[i][0], 1e-6f);
        EXPECT_NEAR(dp[size_t(i)]->getPos().y(), want[i][1], 1e-6f);
    }
}

// Insert mode puts several points into one polygon: each lands where the
// polygon now is, after the points inserted before it. The left block's
// crack side has points at y 0.25, 0.5 and 0.75 (walked upwards) that the
// right quad lacks; they go into its first side (1, 0) -> (1, 1), each
// after the one inserted before it. (Placed by the quad's first four
// vertices alone, each would go in right after (1, 0), in reverse order.)
TEST(GQ_StitchTest, InsertModeSeesEachInsertedPoint)
{
    GU_Detail d;
    block(d, 0, 1, 4);
    auto rp = addPoints(d, {{1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 0, 0}});
    GEO_Primitive *rq = poly(d, rp, {0, 1, 2, 3});
    GQ_Detail gq(&d, nullptr, -1.0f);
    GQ_StitchParms parms;
    parms.snapPoints = 0;
    gq.stitch(parms);
    const float want[7][2] = {{1, 0}, {1, 0.25f}, {1, 0.5f}, {1, 0.75f}, {1, 1}, {2, 1}, {2, 0}};
    ASSERT_EQ(rq->getVertexCount(), 7);
    for (int i = 0; i < 7; i++) {
        SCOPED_TRACE(i);
        const UT_Vector4 &p = rq->getVertex(unsigned(i)).getPos();
        EXPECT_FLOAT_EQ(p.x(), want[i][0]);
        EXPECT_FLOAT_EQ(p.y(), want[i][1]);
    }
}

// Geometry of many separate holes makes many chains, and every pair of them
// is tried: the pairing pass polls the interrupt as it goes, so that the
// user or the cook's budget can stop it, and a stop there still leaves the
// detail without the stitch's own polygons and groups.
TEST(GQ_StitchTest, PairingPollsAndStopsCleanly)
{
    auto build = [](GU_Detail &d) {
        for (int k = 0; k < 100; k++)
            block(d, 3.0f * k, 1, 1);
    };
    UT_Interrupt *intr = UTgetInterrupt();
    auto run = [&](int stopAt, GU_Detail &d) {
        gutest::watchPolls(stopAt);
        intr->opStart("Cooking");
        {
            GQ_Detail gq(&d, nullptr, -1.0f, intr);
            gq.stitch(GQ_StitchParms());
        }
        intr->opEnd();
        const int polls = gutest::polls();
        gutest::stopWatchingPolls();
        return polls;
    };
    GU_Detail whole;
    build(whole);
    // 100 squares, four corners each: 400 chains and 79800 pairs.
    const int total = run(0, whole);
    EXPECT_GE(total, 79800 / 256);
    for (int stopAt : {total / 2, total}) {
        SCOPED_TRACE(stopAt);
        GU_Detail d;
        build(d);
        run(stopAt, d);
        EXPECT_EQ(d.numPrimitives(), 100u);
        EXPECT_EQ(d.numPoints(), 400u);
        EXPECT_EQ(d.primitiveGroups().head(), nullptr);
    }
}

// Snapping carries values sampled along the other chain: float and vector
// attributes are mixed between the two vertices around each parameter,
// others are copied from the vertex before it; a snapped point takes the
// position and the block of the vertex nearest its own parameter.
TEST(GQ_StitchTest, SnapCarriesSampledValues)
{
    {
        // Without point attributes there is nothing to carry.
        GU_Detail bare;
        auto q = addPoints(bare, {{0, 0, 0}, {1, 0, 0}});
        GEO_PrimPoly *x = poly(bare, q, {0, 1}, false);
        EXPECT_TRUE(GQ_Detail::sampleBoundaryAttributes(&bare, x, {0.5f}, nullptr).empty());
    }
    GU_Detail d;
    const float zero[3] = {0, 0, 0};
    const int izero = 0;
    const int a = d.addAttribute("a", 4, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
    const int n = d.addAttribute("n", 12, GB_ATTRIB_VECTOR, zero, GEO_POINT_DICT);
    const int k = d.addAttribute("k", 4, GB_ATTRIB_INT, &izero, GEO_POINT_DICT);
    ASSERT_GE(a, 0);
    ASSERT_GE(n, 0);
    ASSERT_GE(k, 0);
    auto p = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0.1f, 0.1f, 0}, {1.9f, 0.1f, 0}});
    for (int i = 0; i < 3; i++) {
        *p[size_t(i)]->getData().floatAt(a) = 10.0f * i;
        for (int c = 0; c < 3; c++)
            p[size_t(i)]->getData().floatAt(n)[c] = 2.0f * i * (c + 1);
        *p[size_t(i)]->getData().intAt(k) = 5 + i;
    }
    GEO_PrimPoly *x = poly(d, p, {0, 1, 2}, false);
    GEO_PrimPoly *z = poly(d, p, {3, 4}, false);
    EXPECT_TRUE(GQ_Detail::sampleBoundaryAttributes(&d, x, {}, nullptr).empty());

    // Expected values worked from the rule: t = 0.25 mixes vertices 0 and 1
    // by 3:1, t = 1.5 vertices 1 and 2 evenly, t = 2 is the last vertex.
    auto values = GQ_Detail::sampleBoundaryAttributes(&d, x, {0.25f, 1.5f, 2.0f}, nullptr);
    ASSERT_EQ(values.size(), 3u);
    struct Want {
        float a, n[3];
        int k;
    } want[] = {{2.5f, {0.5f, 1, 1.5f}, 5}, {15, {3, 6, 9}, 6}, {20, {4, 8, 12}, 7}};
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        float fa, fn[3];
        int ik;
        std::memcpy(&fa, values[i].data() + a, 4);
        std::memcpy(fn, values[i].data() + n, 12);
        std::memcpy(&ik, values[i].data() + k, 4);
        EXPECT_FLOAT_EQ(fa, want[i].a);
        for (int c = 0; c < 3; c++)
            EXPECT_FLOAT_EQ(fn[c], want[i].n[c]);
        EXPECT_EQ(ik, want[i].k);
    }

    // z's parameters on x round to its vertices 0 and 2.
    GQ_Detail::snapBoundary(&d, z, x, values, {0.4f, 1.6f}, nullptr, nullptr);
    EXPECT_EQ(p[3]->getPos(), UT_Vector4(0, 0, 0, 1));
    EXPECT_EQ(p[4]->getPos(), UT_Vector4(2, 0, 0, 1));
    EXPECT_FLOAT_EQ(*p[3]->getData().floatAt(a), 2.5f);
    EXPECT_FLOAT_EQ(*p[4]->getData().floatAt(a), 20.0f);
    EXPECT_EQ(*p[4]->getData().intAt(k), 7);
}
