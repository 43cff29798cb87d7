// Stitching cracks between polygons through the quad-edge structure.

#include "gu/poly/GQ_Detail.h"

#include "GQ_TestMeshes.h"
#include "tests/gu/GuPollWatch.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"

#include <gtest/gtest.h>

#include <cmath>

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
