// The quad-edge structure: building from polygons, fusing, bridges, and the
// clean-up services it calls.

#include "gu/poly/GQ_Detail.h"

#include "GQ_TestMeshes.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"
#include "util/UT_PtrArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace gqtest;

namespace {

int
countFlag(GQ_Detail &gq, unsigned flag)
{
    int n = 0;
    for (int i = 0; i < gq.edgeSlots(); i++)
        if (GQ_QuarterEdge *e = gq.edge(i))
            n += (e->flags() & flag) != 0;
    return n;
}

} // namespace

TEST(GQ_DetailTest, SharedSideDependsOnOrientation)
{
    struct Case {
        const char *name;
        std::vector<int> second;
        int edges;
        int withBothFaces;
    } cases[] = {
        {"opposite directions", {0, 2, 3}, 5, 1},
        {"same direction", {2, 0, 3}, 6, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        auto p = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}});
        poly(d, p, {0, 1, 2});
        poly(d, p, c.second);
        GQ_Detail gq(&d, nullptr, 1e-6f);
        checkStructure(gq);
        EXPECT_EQ(gq.edgeCount(), c.edges);
        EXPECT_EQ(gq.faceCount(), 2);
        int both = 0, open = 0;
        for (int i = 0; i < gq.edgeSlots(); i++) {
            GQ_QuarterEdge *e = gq.edge(i);
            if (!e)
                continue;
            both += e->leftFace() && e->rightFace();
            open += e->isOpen();
        }
        EXPECT_EQ(both, c.withBothFaces);
        EXPECT_EQ(open, c.edges - c.withBothFaces);
        // The shared side, found from either end.
        GQ_QuarterEdge *s = gq.findEdgeBetween(p[0], p[2]);
        GQ_QuarterEdge *t = gq.findEdgeBetween(p[2], p[0]);
        ASSERT_TRUE(s && t);
        if (c.withBothFaces) {
            EXPECT_EQ(s->sym(), t);
        }
    }
}

TEST(GQ_DetailTest, FaceLoopsFollowThePolygons)
{
    GU_Detail d;
    auto p = grid(d, 3);
    GQ_Detail gq(&d, nullptr, 1e-6f);
    checkStructure(gq);
    EXPECT_EQ(gq.faceCount(), 9);
    EXPECT_EQ(gq.edgeCount(), 24);
    EXPECT_EQ(gq.pointCount(), 16);
    EXPECT_EQ(euler(gq), 1); // a disc
    for (int i = 0; i < gq.faceSlots(); i++) {
        GQ_FaceRecord *f = gq.face(i);
        ASSERT_EQ(f->edgeCount(), 4);
        // lnext visits the vertices in polygon order.
        int start = f->poly->findVertex(f->firstEdge->org()->point);
        ASSERT_GE(start, 0);
        GQ_QuarterEdge *e = f->firstEdge;
        for (int k = 0; k < 4; k++, e = e->lnext())
            EXPECT_EQ(e->org()->point, f->poly->getVertex(unsigned((start + k) % 4)).getPt());
    }
    // The inner points have four edges around them, the corners two.
    auto ringSize = [&](GEO_Point *pt) {
        GQ_PointRecord *r = gq.recordOf(pt);
        int n = 0;
        GQ_QuarterEdge *e = r->firstEdge;
        do {
            n++;
            e = e->onext();
        } while (e != r->firstEdge);
        return n;
    };
    EXPECT_EQ(ringSize(p[5]), 4);
    EXPECT_EQ(ringSize(p[0]), 2);
    EXPECT_EQ(ringSize(p[1]), 3);
}

TEST(GQ_DetailTest, CubeIsClosedManifold)
{
    GU_Detail d;
    cube(d);
    GQ_Detail gq(&d, nullptr, 1e-6f);
    checkStructure(gq);
    EXPECT_EQ(gq.edgeCount(), 12);
    EXPECT_EQ(gq.faceCount(), 6);
    EXPECT_EQ(euler(gq), 2);
    EXPECT_EQ(gq.isClosedManifold(), 1);

    // A cube missing a face is open.
    GU_Detail d2;
    cube(d2);
    d2.deletePrimitive(5u, 0);
    GQ_Detail gq2(&d2, nullptr, 1e-6f);
    EXPECT_EQ(gq2.isClosedManifold(), 0);
}

TEST(GQ_DetailTest, BridgesAndSpikes)
{
    // A square with a square hole, the hole joined to the outer loop by a
    // side walked there and back.
    GU_Detail d;
    auto p = addPoints(d, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0},
                           {1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}});
    poly(d, p, {0, 1, 2, 3, 0, 4, 7, 6, 5, 4});
    {
        GQ_Detail gq(&d, nullptr, 1e-6f);
        checkStructure(gq);
        ASSERT_EQ(gq.faceCount(), 1);
        EXPECT_TRUE(gq.face(0)->flags & GQ_BRIDGE);
        EXPECT_EQ(countFlag(gq, GQ_BRIDGE), 2);
        EXPECT_EQ(gq.face(0)->edgeCount(), 10);
        EXPECT_FALSE(gq.face(0)->firstEdge->isBridge());
        // The structure's temporary groups are gone.
        EXPECT_EQ(d.primitiveGroups().find("_bridgegrp"), nullptr);
        EXPECT_EQ(d.primitiveGroups().find("_gq_polygrp"), nullptr);
    }
    // The build hands the bridged polygons back in "_bridgegrp".
    {
        GQ_Detail gq(&d, nullptr, 1e-6f);
        for (int i = 0; i < gq.faceSlots(); i++)
            gq.deleteFaceAt(i);
        GB_PrimitiveGroup *g = gq.build(nullptr, 1e-6f);
        ASSERT_TRUE(g);
        EXPECT_TRUE(g->contains(d.primitive(0)));
        d.destroyPrimitiveGroup(g);
    }
    // A triangle with a spike: a side walked back at once is no bridge.
    GU_Detail s;
    auto q = addPoints(s, {{0, 0, 0}, {2, 0, 0}, {1, 2, 0}, {1, 3, 0}});
    poly(s, q, {0, 1, 2, 3, 2});
    GQ_Detail gs(&s, nullptr, 1e-6f);
    checkStructure(gs);
    ASSERT_EQ(gs.faceCount(), 1);
    EXPECT_FALSE(gs.face(0)->flags & GQ_BRIDGE);
    EXPECT_EQ(countFlag(gs, GQ_BRIDGE), 0);
}

TEST(GQ_DetailTest, SplittingBridges)
{
    // The square with a bridged hole: the hole leaves the polygon and, with
    // nothing beyond it, becomes a polygon of its own.
    GU_Detail d;
    auto p = addPoints(d, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0},
                           {1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}});
    poly(d, p, {0, 1, 2, 3, 0, 4, 7, 6, 5, 4});
    GQ_Detail gq(&d, nullptr, 1e-6f);
    gq.splitBridges(1);
    checkStructure(gq);
    ASSERT_EQ(d.numPrimitives(), 2u);
    // One polygon on the outer points, one on the hole's.
    for (unsigned i = 0; i < 2; i++) {
        const GEO_Primitive *q = d.primitive(i);
        ASSERT_EQ(q->getVertexCount(), 4);
        bool outer = q->getVertex(0).getPt()->getNum() < 4;
        for (int v = 0; v < 4; v++)
            EXPECT_EQ(q->getVertex(unsigned(v)).getPt()->getNum() < 4, outer);
    }
    EXPECT_NE(d.primitive(0)->getVertex(0).getPt()->getNum() < 4,
              d.primitive(1)->getVertex(0).getPt()->getNum() < 4);
    EXPECT_EQ(gq.faceCount(), 2);
    for (int i = 0; i < gq.edgeSlots(); i++)
        if (GQ_QuarterEdge *e = gq.edge(i)) {
            EXPECT_FALSE(e->isBridge());
        }
    // A hole that shares a point with the outline (point 2, a corner of
    // both): the outline keeps its corner and the hole its own. Taking
    // every vertex that refers to a point of the loop out of the polygon
    // would take point 2 out of the outline as well and leave the
    // triangle 0, 1, 3: a corner of the input lost. The outline is made
    // again from its own points instead.
    {
        GU_Detail t;
        auto q = addPoints(t, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0},
                               {1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}});
        poly(t, q, {0, 1, 2, 3, 0, 4, 7, 2, 5, 4});
        GQ_Detail gt(&t, nullptr, 1e-6f);
        ASSERT_EQ(gt.faceCount(), 1);
        ASSERT_TRUE(gt.face(0)->flags & GQ_BRIDGE);
        gt.splitBridges(0);
        ASSERT_EQ(t.numPrimitives(), 2u);
        std::vector<std::vector<int>> loops;
        for (unsigned i = 0; i < 2; i++) {
            std::vector<int> l;
            const GEO_Primitive *r = t.primitive(i);
            for (int v = 0; v < r->getVertexCount(); v++)
                l.push_back(r->getVertex(unsigned(v)).getPt()->getNum());
            std::rotate(l.begin(), std::min_element(l.begin(), l.end()), l.end());
            loops.push_back(l);
        }
        std::sort(loops.begin(), loops.end());
        EXPECT_EQ(loops[0], (std::vector<int>{0, 1, 2, 3}));
        EXPECT_EQ(loops[1], (std::vector<int>{2, 5, 4, 7}));
    }
    // Without bridges nothing changes.
    GU_Detail g;
    grid(g, 2);
    GQ_Detail gg(&g, nullptr, 1e-6f);
    gg.splitBridges(1);
    EXPECT_EQ(g.numPrimitives(), 4u);
    EXPECT_EQ(gg.edgeCount(), 12);
}

TEST(GQ_DetailTest, FusingCollapsesSides)
{
    struct Case {
        const char *name;
        std::vector<UT_Vector3> pos;
        float fuse;
        int faces;
        int sides;
    } cases[] = {
        {"four distinct", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 1e-6f, 1, 4},
        {"fused to three", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1e-8f}}, 1e-6f, 1, 3},
        {"fused to two", {{0, 0, 0}, {0, 0, 1e-8f}, {1, 1, 0}, {1, 1, 1e-8f}}, 1e-6f, 0, 0},
        // The last side ends on a point that never starts one (point 3
        // fuses into point 2, so the walk skips it and point 2 starts no
        // side). Dropping every record without a first edge at the end of
        // the build would free point 2's record while the last side's
        // other half still starts there: checkStructure catches that, so
        // the record keeps that half as its first edge.
        {"last fused with first", {{1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {0, 0, 1e-8f}}, 1e-6f, 1, 3},
        {"no fusing", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}}, -1.0f, 1, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        auto p = addPoints(d, c.pos);
        poly(d, p, {0, 1, 2, 3});
        GQ_Detail gq(&d, nullptr, c.fuse);
        checkStructure(gq);
        EXPECT_EQ(gq.faceCount(), c.faces);
        if (c.faces) {
            EXPECT_EQ(gq.face(0)->edgeCount(), c.sides);
        }
        // The polygon itself keeps its four vertices.
        ASSERT_EQ(d.numPrimitives(), 1u);
        EXPECT_EQ(d.primitive(0)->getVertexCount(), 4);
    }
}

TEST(GQ_DetailTest, NoFusingKeepsCoincidentCornersApart)
{
    // Two quads side by side on separate but coincident points.
    GU_Detail d;
    auto p = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                           {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}});
    poly(d, p, {0, 1, 2, 3});
    poly(d, p, {4, 5, 6, 7});
    GQ_Detail apart(&d, nullptr, -1.0f);
    EXPECT_EQ(apart.edgeCount(), 8);
    GQ_Detail fused(&d, nullptr, 1e-6f);
    EXPECT_EQ(fused.edgeCount(), 7);
    checkStructure(fused);
}

TEST(GQ_DetailTest, LeftOutPolygons)
{
    GU_Detail d;
    auto p = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {5, 5, 5}, {6, 5, 5}, {7, 7, 7}});
    poly(d, p, {0, 1, 2});
    poly(d, p, {3, 4, 5}, false);  // open
    poly(d, p, {3, 4});           // two vertices
    GQ_Detail gq(&d, nullptr, 1e-6f);
    EXPECT_EQ(gq.faceCount(), 1);
    EXPECT_EQ(gq.pointCount(), 3);
    EXPECT_EQ(gq.recordOf(p[3]), nullptr);
    // The degenerate two-vertex polygon went away with the cleaning.
    EXPECT_EQ(d.numPrimitives(), 2u);

    GU_Detail empty;
    GQ_Detail ge(&empty, nullptr, 1e-6f);
    EXPECT_EQ(ge.edgeCount() + ge.faceCount() + ge.pointCount(), 0);

    GQ_Detail none(nullptr, nullptr, 1e-6f);
    EXPECT_EQ(none.faceCount(), 0);
}

TEST(GQ_DetailTest, GroupLimitsTheStructure)
{
    GU_Detail d;
    grid(d, 2);
    GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("some");
    g->add(d.primitive(0));
    g->add(d.primitive(1));
    GQ_Detail gq(&d, g, 1e-6f);
    EXPECT_EQ(gq.faceCount(), 2);
    EXPECT_EQ(gq.edgeCount(), 7);
    // New faces join the current group.
    GEO_PrimPoly *np = GU_PrimPoly::build(&d, 3, 0, 1);
    gq.appendFace(np);
    EXPECT_TRUE(g->contains(np));
}

TEST(GQ_DetailTest, SplitEdgeAndSegmentTests)
{
    GU_Detail d;
    auto p = grid(d, 1);
    GQ_Detail gq(&d, nullptr, 1e-6f);
    GQ_QuarterEdge *e = gq.findEdgeBetween(p[0], p[1]);
    ASSERT_TRUE(e);
    GQ_FaceRecord *f = e->leftFace();
    ASSERT_TRUE(f);
    GQ_PointRecord *mid = gq.appendPoint(gq.recordOf(p[0]));
    mid->point->setPos(UT_Vector4(0.5f, 0, 0, 1));
    GQ_QuarterEdge *e2 = gq.splitEdge(e, mid);
    checkStructure(gq);
    EXPECT_EQ(e2->org(), gq.recordOf(p[0]));
    EXPECT_EQ(e2->dest(), mid);
    EXPECT_EQ(e->org(), mid);
    EXPECT_EQ(e->dest(), gq.recordOf(p[1]));
    EXPECT_EQ(f->edgeCount(), 5);
    EXPECT_EQ(e2->lnext(), e);

    // On-segment and crossing tests.
    EXPECT_EQ(GQ_Detail::isBetween(gq.recordOf(p[0]), gq.recordOf(p[1]), mid), 1);
    EXPECT_EQ(GQ_Detail::isBetween(gq.recordOf(p[0]), gq.recordOf(p[2]), mid), 0);
    // The diagonal 0-3 crosses the diagonal 1-2; the side 0-mid does not.
    GQ_QuarterEdge *side = gq.findEdgeBetween(p[1], p[3]);
    ASSERT_TRUE(side);
    EXPECT_EQ(side->crossesSegment(gq.recordOf(p[0]), gq.recordOf(p[2])), 0);
    GQ_PointRecord *a = gq.appendPoint(nullptr);
    GQ_PointRecord *b = gq.appendPoint(nullptr);
    a->point->setPos(UT_Vector4(0.5f, -1, 0, 1));
    b->point->setPos(UT_Vector4(0.5f, 1, 0, 1));
    EXPECT_EQ(e2->crossesSegment(a, b), 1);
    b->point->setPos(UT_Vector4(0.5f, 1, 1, 1)); // skew
    EXPECT_EQ(e2->crossesSegment(a, b), 0);

    // Plane parameter along the side from (0.5, 0) to (1, 0), plane x = 0.75.
    float t = -1;
    EXPECT_EQ(e->planeParam(UT_Vector3(2, 0, 0), -0.75f, t, 1), 1);
    EXPECT_NEAR(t, 0.5f, 1e-6f);
    EXPECT_EQ(f->planeSide(UT_Vector3(0, 0, 1), 1.0f), 1);
    EXPECT_EQ(f->planeSide(UT_Vector3(0, 0, 1), 0.0f), 0);
}

TEST(GQ_DetailTest, CleaningServices)
{
    // Points sort along an axis, ties by number.
    {
        GU_Detail d;
        auto p = addPoints(d, {{2, 0, 0}, {1, 5, 0}, {1, 1, 0}, {0, 9, 0}});
        UT_PtrArray a;
        for (GEO_Point *pt : p)
            a.append(pt);
        GUsortPointsAlongAxis(a, 0);
        std::vector<int> order;
        for (unsigned i = 0; i < a.count(); i++)
            order.push_back(static_cast<GEO_Point *>(a[i])->getNum());
        EXPECT_EQ(order, (std::vector<int>{3, 1, 2, 0}));
    }
    // Repeated vertices and degenerate polygons.
    {
        GU_Detail d;
        auto p = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 2, 0}});
        poly(d, p, {0, 0, 1, 1, 2, 0});
        poly(d, p, {3, 3, 3});
        EXPECT_EQ(d.removeRepeatedVertices(nullptr, 0, 0), 5);
        ASSERT_EQ(d.numPrimitives(), 1u);
        EXPECT_EQ(d.primitive(0)->getVertexCount(), 3);

        poly(d, p, {0, 2, 3}); // collinear points: encloses no area
        EXPECT_EQ(d.deleteDegeneratePolygons(nullptr, 0), 1);
        EXPECT_EQ(d.numPrimitives(), 1u);
    }
    // Fusing: box distance, survivor lowest-numbered, averaged values.
    {
        GU_Detail d;
        float zero = 0;
        int off = d.addAttribute("val", 4, GB_ATTRIB_FLOAT, &zero, GEO_POINT_DICT);
        auto p = addPoints(d, {{0.9f, 0.9f, 0.9f}, {0, 0, 0}, {5, 0, 0}, {5, 3, 0}});
        *p[0]->getData().floatAt(off) = 2;
        *p[1]->getData().floatAt(off) = 4;
        poly(d, p, {0, 2, 3});
        poly(d, p, {1, 3, 2});
        EXPECT_EQ(d.consolidatePoints(1.0f, nullptr, 0, 0, nullptr), 2);
        ASSERT_EQ(d.numPoints(), 3u);
        EXPECT_NEAR(d.point(0)->getPos().x(), 0.9f, 1e-6f);
        EXPECT_FLOAT_EQ(*d.point(0)->getData().floatAt(off), 3.0f);
    }
}

// A structure's records count against the memory budget while it lives
// (about their own bytes: the arrays and the chunks' slack add little),
// and its build polls the interrupt: with the cook's budget used up it
// stops and holds no records at all.
TEST(GQ_DetailTest, RecordsCountAgainstTheBudgetAndTheBuildStops)
{
    GU_Detail d;
    grid(d, 120);
    // A first build leaves the detail's own storage as the next finds it.
    GQ_Detail(&d, nullptr, 1e-6f);
    const int64_t before = UT_MemoryBudget::getHeld();
    {
        GQ_Detail gq(&d, nullptr, 1e-6f);
        ASSERT_FALSE(gq.isStopped());
        const double records = double(gq.edgeCount()) * sizeof(GQ_EdgeBlock) +
                               double(gq.faceCount()) * sizeof(GQ_FaceRecord) +
                               double(gq.pointCount()) * sizeof(GQ_PointRecord);
        const double held = double(UT_MemoryBudget::getHeld() - before);
        EXPECT_GE(held, records);
        EXPECT_LE(held, 2 * records);
        EXPECT_EQ(held, double(gq.memoryBytes()));
    }
    EXPECT_EQ(UT_MemoryBudget::getHeld(), before);

    UT_FrameBudget budget;
    budget.setLimits(1, 0);
    budget.beginCook(0);
    budget.charge(2);
    UT_Interrupt used;
    used.setBudget(&budget);
    {
        GQ_Detail gq(&d, nullptr, 1e-6f, &used);
        EXPECT_TRUE(gq.isStopped());
        EXPECT_EQ(gq.pointCount() + gq.edgeCount() + gq.faceCount(), 0);
        EXPECT_GT(budget.getStops(), 0);
    }
    budget.endCook();
    EXPECT_EQ(UT_MemoryBudget::getHeld(), before);
}

// A hole bridged to the outer loop and a second hole bridged to the first:
// splitting the bridges takes each hole out as a polygon of its own, the
// inner one by the nested split at the bridge it meets inside the first.
// The loop behind a bridge leaves its polygon by losing the vertices that
// refer to its points: the vertices that stay keep their places and their
// vertex values, and the new polygon takes the loop's points from the side
// after the bridge on, with the old polygon's primitive values.
TEST(GQ_DetailTest, SplittingABridgeKeepsTheRemainingVertices)
{
    GU_Detail d;
    auto p = addPoints(d, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0},
                           {1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}});
    const float zero = 0;
    const int uv = d.addAttribute("uv", 4, GB_ATTRIB_FLOAT, &zero, GEO_VERTEX_DICT);
    const int tag = d.addAttribute("tag", 4, GB_ATTRIB_FLOAT, &zero, GEO_PRIMITIVE_DICT);
    GEO_PrimPoly *q = poly(d, p, {0, 1, 2, 3, 0, 4, 7, 6, 5, 4});
    for (int v = 0; v < q->getVertexCount(); v++)
        *q->getVertex(unsigned(v)).getData().floatAt(uv) = float(10 + v);
    *q->getData().floatAt(tag) = 7;
    GQ_Detail gq(&d, nullptr, 1e-6f);
    gq.splitBridges(0);
    ASSERT_EQ(d.numPrimitives(), 2u);
    auto pointsOf = [](const GEO_Primitive *prim) {
        std::vector<int> out;
        for (int v = 0; v < prim->getVertexCount(); v++)
            out.push_back(prim->getVertex(unsigned(v)).getPt()->getNum());
        return out;
    };
    // The walk meets the bridge from the hole to the outer square first, so
    // the outer loop is the one taken out.
    const GEO_Primitive *kept = d.primitive(0), *made = d.primitive(1);
    EXPECT_EQ(pointsOf(kept), (std::vector<int>{4, 7, 6, 5}));
    std::vector<float> values;
    for (int v = 0; v < kept->getVertexCount(); v++)
        values.push_back(*kept->getVertex(unsigned(v)).getData().floatAt(uv));
    EXPECT_EQ(values, (std::vector<float>{15, 16, 17, 18}));
    EXPECT_EQ(pointsOf(made), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(static_cast<const GEO_Face *>(made)->isClosed());
    EXPECT_EQ(*made->getData().floatAt(tag), 7.0f);
}

TEST(GQ_DetailTest, SplittingChainedBridges)
{
    // The same loop written from two starts: the walk around the face
    // begins on the first hole or on the outer square.
    const std::vector<int> starts[] = {
        {0, 1, 2, 3, 0, 4, 5, 6, 8, 9, 10, 11, 8, 6, 7, 4},
        {1, 2, 3, 0, 4, 5, 6, 8, 9, 10, 11, 8, 6, 7, 4, 0},
    };
    for (int makeFaces : {0, 1})
    for (const std::vector<int> &order : starts) {
        SCOPED_TRACE(testing::Message() << "makeFaces " << makeFaces << " from " << order[0]);
        GU_Detail d;
        // 0-3 the outer square, 4-7 the first hole (a d c b), 8-11 the second (e h g f).
        auto p = addPoints(d, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0},
                               {2, 2, 0}, {2, 4, 0}, {4, 4, 0}, {4, 2, 0},
                               {6, 6, 0}, {6, 8, 0}, {8, 8, 0}, {8, 6, 0}});
        poly(d, p, order);
        GQ_Detail gq(&d, nullptr, 1e-6f);
        ASSERT_EQ(gq.faceCount(), 1);
        gq.splitBridges(makeFaces);
        // Each polygon holds the four points of one loop, each once.
        std::vector<std::vector<int>> loops;
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            std::vector<int> pts;
            for (int v = 0; v < d.primitive(i)->getVertexCount(); v++)
                pts.push_back(d.primitive(i)->getVertex(unsigned(v)).getPt()->getNum());
            std::sort(pts.begin(), pts.end());
            loops.push_back(pts);
        }
        std::sort(loops.begin(), loops.end());
        EXPECT_EQ(loops, (std::vector<std::vector<int>>{
                             {0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}}));
    }
}

// A ring of 4000 points bridged to a hole of 4000: finding the bridge
// among the loop's sides is charged to the cook's budget, and a budget too
// small for it stops the split with the polygon left whole.
TEST(GQ_DetailTest, SplittingBridgesIsChargedToTheBudget)
{
    const int ring = 4000;
    struct Case {
        const char *name;
        int64_t allowed; // evaluations allowed after the build
        unsigned primitives;
    };
    const Case cases[] = {
        {"ample budget", 1000000, 2},
        {"budget spent by the search", 20, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        std::vector<UT_Vector3> pos;
        for (int i = 0; i < ring; i++) {
            const double t = 6.283185307179586 * i / ring;
            pos.emplace_back(float(100 * std::cos(t)), float(100 * std::sin(t)), 0.0f);
        }
        for (int i = 0; i < ring; i++) {
            const double t = 6.283185307179586 * i / ring;
            pos.emplace_back(float(50 * std::cos(t)), float(50 * std::sin(t)), 0.0f);
        }
        auto p = addPoints(d, pos);
        // The outer ring, back to its first point, over to the hole, round
        // it the other way and back to the hole's first point.
        std::vector<int> order;
        for (int i = 0; i < ring; i++)
            order.push_back(i);
        order.push_back(0);
        order.push_back(ring);
        for (int i = ring - 1; i >= 1; i--)
            order.push_back(ring + i);
        order.push_back(ring);
        poly(d, p, order);
        UT_FrameBudget budget;
        budget.setLimits(0, 0);
        budget.beginCook(0);
        UT_Interrupt intr;
        intr.setBudget(&budget);
        GQ_Detail gq(&d, nullptr, 1e-6f, &intr);
        ASSERT_FALSE(gq.isStopped());
        ASSERT_EQ(gq.faceCount(), 1);
        const int64_t built = budget.getEvaluations(), stops = budget.getStops();
        budget.setLimits(built + c.allowed, 0);
        gq.splitBridges(0);
        EXPECT_GT(budget.getEvaluations(), built);
        ASSERT_EQ(d.numPrimitives(), c.primitives);
        if (c.primitives == 1) {
            EXPECT_GT(budget.getStops(), stops);
            EXPECT_EQ(d.primitive(0)->getVertexCount(), int(order.size()));
        } else {
            EXPECT_EQ(budget.getStops(), stops);
            EXPECT_EQ(d.primitive(0)->getVertexCount(), ring);
            EXPECT_EQ(d.primitive(1)->getVertexCount(), ring);
        }
        budget.endCook();
    }
}

// Points whose positions are not numbers (a bad expression upstream, a
// hostile file) fuse with nothing, and they must not turn the fusing scan
// into a comparison of every point with every other: a NaN in the first
// polygon makes the tolerance NaN, and NaN coordinates sort to the end of
// the scan. Either way the scan of a point stops at the first difference
// that is not a number (which never lies within the tolerance), so the
// build of a large grid ends well inside a few seconds of budget; compared
// pair by pair it takes minutes and the budget stops it.
TEST(GQ_DetailTest, FusingScanStopsAtPositionsThatAreNotNumbers)
{
    const float nan = std::nanf("");
    const int n = 400;
    struct Case {
        const char *name;
        bool firstOnly; // only point 0 is NaN; else every point past the first row
    } cases[] = {{"NaN in the first polygon", true}, {"NaN positions sort last", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        auto p = grid(d, n);
        for (size_t i = 0; i < p.size(); i++)
            if (c.firstOnly ? i == 0 : i > size_t(n) + 1)
                p[i]->setPos(UT_Vector4(nan, nan, nan, 1));
        UT_FrameBudget budget;
        budget.setLimits(0, 3.0);
        budget.beginCook(0);
        UT_Interrupt used;
        used.setBudget(&budget);
        {
            GQ_Detail gq(&d, nullptr, 1e-6f, &used);
            EXPECT_FALSE(gq.isStopped());
            // Nothing fused: every quad keeps its four sides.
            EXPECT_EQ(gq.faceCount(), n * n);
            EXPECT_EQ(gq.edgeCount(), 2 * n * (n + 1));
            EXPECT_EQ(gq.pointCount(), (n + 1) * (n + 1));
        }
        budget.endCook();
    }
}

// The published swap turns the shared diagonal of two triangles into the
// other diagonal of their square: with the polygons counter-clockwise the
// edge 0->2 leaves as 1->3 (from the destination of its oprev to that of
// its sym's oprev) and the answer is its sym, 3->1; the lnext loops are
// the triangles (1, 3, 0) and (3, 1, 2). An edge crosses a face where the
// face's plane cuts it between its ends inside the polygon: a side of a
// standing triangle through the face at half its length gives t = 0.5 and
// 1; sides that reach the plane only outside the polygon give 0 (their t
// is 1 or 0, at the end on the plane).
TEST(GQ_DetailTest, SwapAndFaceCrossing)
{
    {
        GU_Detail d;
        auto p = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
        poly(d, p, {0, 1, 2});
        poly(d, p, {0, 2, 3});
        GQ_Detail gq(&d, nullptr, 1e-6f);
        GQ_QuarterEdge *e = gq.findEdgeBetween(p[0], p[2]);
        ASSERT_TRUE(e);
        GQ_QuarterEdge *s = e->swap();
        EXPECT_EQ(s, e->sym());
        EXPECT_EQ(e->org(), gq.recordOf(p[1]));
        EXPECT_EQ(e->dest(), gq.recordOf(p[3]));
        EXPECT_EQ(e->lnext()->org(), gq.recordOf(p[3]));
        EXPECT_EQ(e->lnext()->lnext()->org(), gq.recordOf(p[0]));
        EXPECT_EQ(e->lnext()->lnext()->lnext(), e);
        EXPECT_EQ(s->lnext()->org(), gq.recordOf(p[1]));
        EXPECT_EQ(s->lnext()->lnext()->org(), gq.recordOf(p[2]));
        EXPECT_EQ(s->lnext()->lnext()->lnext(), s);
    }
    GU_Detail d;
    auto p = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0},
                           {0.6f, 0.3f, -1}, {0.6f, 0.3f, 1}, {0.6f, 2, 0}});
    poly(d, p, {0, 1, 2});
    poly(d, p, {3, 4, 5});
    GQ_Detail gq(&d, nullptr, 1e-6f);
    GQ_FaceRecord *face = gq.findEdgeBetween(p[0], p[1])->leftFace();
    ASSERT_TRUE(face);
    struct Case {
        int from, to;
        int crosses;
        float t;
    } cases[] = {{3, 4, 1, 0.5f}, {4, 5, 0, 1.0f}, {5, 3, 0, 0.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << "->" << c.to);
        GQ_QuarterEdge *e = gq.findEdgeBetween(p[size_t(c.from)], p[size_t(c.to)]);
        ASSERT_TRUE(e);
        float t = -7;
        EXPECT_EQ(e->intersectsFace(face, t), c.crosses);
        EXPECT_NEAR(t, c.t, 1e-6f);
    }
}

// The segment test of an edge from O = (0, 0, 0) to D = (1, 0, 0) against
// segments a-b, one case per step: an end point lying on the other segment
// answers 1 first; parallel segments, a segment starting on the edge's line
// and skew segments answer 0; otherwise the ends must lie on opposite sides
// of each other's lines.
TEST(GQ_DetailTest, SegmentCrossingSteps)
{
    GU_Detail d;
    auto p = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {0.5f, 2, 0}});
    poly(d, p, {0, 1, 2});
    GQ_Detail gq(&d, nullptr, 1e-6f);
    GQ_QuarterEdge *e = gq.findEdgeBetween(p[0], p[1]);
    ASSERT_TRUE(e);
    GQ_PointRecord *a = gq.appendPoint(nullptr);
    GQ_PointRecord *b = gq.appendPoint(nullptr);
    struct Case {
        const char *what;
        UT_Vector3 a, b;
        int crosses;
    } cases[] = {
        {"crossing in the middle", {0.5f, -1, 0}, {0.5f, 1, 0}, 1},
        {"segment ends on the edge", {0.5f, 0, 0}, {0.5f, 1, 0}, 1},
        {"edge's origin on the segment", {0, -1, 0}, {0, 1, 0}, 1},
        {"parallel", {0, 1, 0}, {1, 1, 0}, 0},
        {"starts on the edge's line past its end", {2, 0, 0}, {2, 1, 0}, 0},
        {"skew", {0.5f, -1, 1}, {0.5f, 1, 1}, 0},
        {"stops short on one side", {0.5f, 0.5f, 0}, {0.5f, 1, 0}, 0},
        {"crosses the line beyond the edge", {3, -1, 0}, {3, 1, 0}, 0},
        // The segment runs in the plane y = z through the edge's line and
        // crosses it at (0.5, 0, 0); b lies 1.27e-5 off the line. The side
        // product cross(D - O, b - O) = (0, -0.9e-5, 0.9e-5) has every
        // component within 1e-5 but a length of 1.27e-5: not zero, so the
        // side tests decide, and both are opposite (worked by hand and
        // with numpy: dot products -1.8e-5 and -0.5).
        {"ends just off the edge's line", {0.5f, -1, -1}, {0.5f, 0.9e-5f, 0.9e-5f}, 1},
        // A product of zero length: b exactly on the line past the end of
        // the edge is no crossing.
        {"ends on the edge's line past its end", {2, -1, -1}, {2, 0, 0}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        a->point->setPos(UT_Vector4(c.a.x(), c.a.y(), c.a.z(), 1));
        b->point->setPos(UT_Vector4(c.b.x(), c.b.y(), c.b.z(), 1));
        EXPECT_EQ(e->crossesSegment(a, b), c.crosses);
    }
}
