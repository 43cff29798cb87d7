#include "gu/GU_PrimNURBMesh.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GEO_Point.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/ray/GU_RayTree.h"
#include "gu/cache/GU_SurfaceCache.h"
#include "tests/gu/GU_TestSplineSurfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

TEST(GU_PrimNURBMeshTest, BuildKnotCounts)
{
    struct Case {
        int cols, order, wrap, endInterp;
        int knots; // -1: refused
    } cases[] = {
        {5, 4, 1, 0, 12},
        {5, 4, 1, 1, 10},
        {5, 4, 0, 1, 9},
        {5, 4, 0, 0, 9},
        {2, 2, 0, 1, 4},
        {11, 11, 0, 1, 22},
        // Too few vertices for the order: the basis needs 2k knots.
        {1, 4, 0, 1, -1},
        {2, 4, 1, 1, -1},
        // Orders outside 2..11 and empty grids.
        {5, 1, 0, 1, -1},
        {5, 12, 0, 1, -1},
        {0, 4, 0, 1, -1},
        {-3, 4, 0, 1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "cols " << c.cols << " order " << c.order << " wrap "
                                          << c.wrap << " interp " << c.endInterp);
        GU_Detail d;
        GU_PrimNURBMesh *s =
            GU_PrimNURBMesh::build(&d, 4, c.cols, c.order, 4, c.wrap, 0, c.endInterp, 1, 4, 1);
        if (c.knots < 0) {
            EXPECT_EQ(s, nullptr);
            EXPECT_EQ(d.numPrimitives(), 0u);
            EXPECT_EQ(d.numPoints(), 0u);
            EXPECT_EQ(d.metaballCount(), 0);
            continue;
        }
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getUBasis()->getLength(), c.knots);
        EXPECT_EQ(s->uNURB()->getEndInterpolation(), c.endInterp);
        EXPECT_EQ(s->isWrappedU(), c.wrap);
        EXPECT_EQ(s->getVBasis()->getLength(), 8);
        EXPECT_EQ(int(s->getNumCols()), c.cols);
        EXPECT_EQ(s->getNumRows(), 4u);
        EXPECT_EQ(d.numPoints(), 4u * unsigned(c.cols));
        EXPECT_FALSE(s->isDegenerate());
        EXPECT_EQ(GUprimitive(s)->getPrimitive(), static_cast<GEO_Primitive *>(s));
    }
}

TEST(GU_PrimNURBMeshTest, RefusedBuildLeavesExistingGeometryAlone)
{
    GU_Detail d;
    ASSERT_NE(GU_PrimNURBMesh::build(&d, 4, 4, 4, 4), nullptr);
    ASSERT_EQ(d.numPoints(), 16u);
    // Rows fit, the wrapped V count does not: the grid is made first and
    // must go again with its points.
    EXPECT_EQ(GU_PrimNURBMesh::build(&d, 2, 6, 4, 4, 0, 1, 1, 1, 4, 1), nullptr);
    EXPECT_EQ(d.numPrimitives(), 1u);
    EXPECT_EQ(d.numPoints(), 16u);
    EXPECT_EQ(d.metaballCount(), 1);
    // Without appendPoints no point is made either way.
    GU_PrimNURBMesh *bare = GU_PrimNURBMesh::build(&d, 3, 3, 3, 3, 0, 0, 1, 1, 4, 0);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(d.numPoints(), 16u);
    EXPECT_EQ(bare->getVertex(0, 0).getPt(), nullptr);
    // A grid beyond the element limit is refused before anything is made:
    // sizes come from synth parameters, and 2^32 vertices would be a huge
    // allocation (and overflow the 32-bit count).
    EXPECT_EQ(GU_PrimNURBMesh::build(&d, 1 << 16, 1 << 16, 4, 4), nullptr);
    EXPECT_EQ(d.numPrimitives(), 2u);
}

TEST(GU_PrimNURBMeshTest, SurfacesCountWithTheMetaballsAndTheFactoryMakesThisClass)
{
    GU_Detail d;
    GEO_Primitive *p = d.appendPrimitive(GEOPRIMNURBSURF);
    ASSERT_NE(dynamic_cast<GU_PrimNURBMesh *>(p), nullptr);
    EXPECT_EQ(d.metaballCount(), 1);
    GU_PrimNURBMesh::build(&d, 4, 4, 4, 4);
    EXPECT_EQ(d.metaballCount(), 2);
    d.deletePrimitive(p, 0);
    EXPECT_EQ(d.metaballCount(), 1);
    d.clear();
    EXPECT_EQ(d.metaballCount(), 0);
}

TEST(GU_PrimNURBMeshTest, ConvertNewToBezierKeepsShapeAndGroups)
{
    GU_Detail d;
    // Seven columns of a cubic: four U spans (interior knots 1, 2, 3).
    GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 5, 7, 4, 3);
    ASSERT_NE(s, nullptr);
    std::mt19937 rng(41);
    GUrandomGrid(s, rng, false);
    GB_PrimitiveGroup *g1 = d.primitiveGroups().newGroup("a", 0);
    GB_PrimitiveGroup *g2 = d.primitiveGroups().newGroup("b", 0);
    GB_PrimitiveGroup *other = d.primitiveGroups().newGroup("c", 0);
    g1->add(s);
    g2->add(s);
    GU_ConvertParms parms;
    parms.toType = GEOPRIMBEZSURF;
    parms.orderU = 4;
    parms.orderV = 3;
    parms.surfaceType = 2;
    parms.keepGroups = 1;
    auto *b = dynamic_cast<GU_PrimBezierMesh *>(s->convertNew(parms));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getNumCols(), 13u);
    // Rows 5 with order 3: three V spans, 2 * 3 + 1 rows.
    EXPECT_EQ(b->getNumRows(), 7u);
    EXPECT_EQ(b->getUBasis()->knots(), (std::vector<float>{0, 1, 2, 3, 4}));
    EXPECT_EQ(b->getConnectivity(), 2);
    EXPECT_LT(GUsurfaceShapeGap(s, b), 1e-5f);
    EXPECT_TRUE(g1->contains(b));
    EXPECT_TRUE(g2->contains(b));
    EXPECT_FALSE(other->contains(b));
    // The working copy is gone, its points serving the Bezier surface; the
    // source stays.
    EXPECT_EQ(d.numPrimitives(), 2u);
    EXPECT_EQ(d.numPoints(), 35u + 13u * 7u);
    // Without keepGroups no group is joined; a NURB target takes the
    // shared conversion instead.
    parms.keepGroups = 0;
    GEO_Primitive *b2 = s->convertNew(parms);
    ASSERT_NE(b2, nullptr);
    EXPECT_FALSE(g1->contains(b2));
}

TEST(GU_PrimNURBMeshTest, ToBezierHandsTheWorkingCopyToTheGroup)
{
    GU_Detail d;
    GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 4, 5, 4, 4, 0, 0, 0, 0);
    ASSERT_NE(s, nullptr);
    std::mt19937 rng(7);
    GUrandomGrid(s, rng, true);
    GB_PrimitiveGroup *work = d.primitiveGroups().newGroup("work", 1);
    GB_PointGroup *freed = d.pointGroups().newGroup("freed", 1);
    GU_PrimBezierMesh *b = s->toBezier(freed, work);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isRational());
    EXPECT_LT(GUsurfaceShapeGap(s, b), 2e-5f);
    EXPECT_EQ(work->entries(), 1);
    EXPECT_FALSE(work->contains(b));
    EXPECT_FALSE(work->contains(s));
    // Clamping the unclamped copy dropped lines: their points are listed.
    EXPECT_GT(freed->entries(), 0);
}

TEST(GU_PrimNURBMeshTest, ConvertBasisRefusals)
{
    GU_Detail d;
    GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 4, 5, 4, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->convertBasis(0x10, 4, 3, 1, 1, 1, 1), nullptr);
    EXPECT_EQ(s->convertBasis(GEOPRIMNURBSURF, 3, 3, 1, 1, 1, 1), nullptr);
    EXPECT_EQ(s->convertBasis(GEOPRIMBEZSURF, 4, 2, 1, 1, 1, 1), nullptr);
    EXPECT_EQ(s->convertBasis(GEOPRIMNURBSURF, 12, 3, 1, 1, 1, 1), nullptr);
    EXPECT_EQ(d.numPrimitives(), 1u);
    EXPECT_EQ(d.numPoints(), 20u);
}

TEST(GU_PrimNURBMeshTest, ConvertBasisClosesOpensAndConverts)
{
    GU_Detail d;
    GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 4, 6, 4, 4, 1, 0);
    ASSERT_NE(s, nullptr);
    std::mt19937 rng(3);
    GUrandomGrid(s, rng, false);
    // Same orders, opened in U keeping the shape.
    auto *open =
        dynamic_cast<GU_PrimNURBMesh *>(s->convertBasis(GEOPRIMNURBSURF, 4, 4, 1, 1, 1, 1));
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(open->isWrappedU());
    EXPECT_LT(GUsurfaceOnSurface(open, s), 2e-3f);
    EXPECT_LT(GUsurfaceOnSurface(s, open), 2e-3f);
    // To Bezier: the copy converts on and goes, the result keeps the shape.
    unsigned before = d.numPrimitives();
    auto *bez =
        dynamic_cast<GU_PrimBezierMesh *>(s->convertBasis(GEOPRIMBEZSURF, 4, 4, 1, 1, 1, 1));
    ASSERT_NE(bez, nullptr);
    EXPECT_EQ(d.numPrimitives(), before + 1);
    EXPECT_FALSE(bez->isWrappedU());
    EXPECT_LT(GUsurfaceOnSurface(bez, s), 2e-3f);
    // Closing an open direction.
    auto *closed =
        dynamic_cast<GU_PrimNURBMesh *>(open->convertBasis(GEOPRIMNURBSURF, 4, 4, 0, 1, 1, 1));
    ASSERT_NE(closed, nullptr);
    EXPECT_TRUE(closed->isWrappedU());
    EXPECT_FALSE(closed->isWrappedV());
}

TEST(GU_PrimNURBMeshTest, EvaluateBreakpoint)
{
    GU_Detail d;
    GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 4, 5, 4, 4);
    ASSERT_NE(s, nullptr);
    std::mt19937 rng(5);
    GUrandomGrid(s, rng, false);
    const UT_Vector4 mark(7, 8, 9, 10);
    for (auto idx : {std::pair<int, int>{-1, 0}, {0, -1}, {3, 0}, {0, 2}}) {
        UT_Vector4 pos = mark;
        EXPECT_EQ(s->evaluateBreakpoint(idx.first, idx.second, pos), -1);
        EXPECT_EQ(pos, mark);
    }
    // Breakpoint (2, 1) is the corner at the ends of both knot vectors:
    // the last control point of the last row... of column 4, row 3.
    UT_Vector4 pos;
    EXPECT_EQ(s->evaluateBreakpoint(2, 1, pos), 0);
    UT_Vector4 corner = (*s)(3, 4).getPt()->getPos();
    for (int c = 0; c < 3; c++)
        EXPECT_NEAR(pos[c], corner[c], 1e-5f);
    UT_Vector4 mid, direct;
    EXPECT_EQ(s->evaluateBreakpoint(1, 0, mid), 0);
    s->evaluateSpline(1.0f, 0.0f, direct);
    EXPECT_EQ(mid, direct);
}

TEST(GU_PrimNURBMeshTest, UnwrapForConversion)
{
    GU_Detail d;
    GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 4, 5, 4, 4, 1, 1);
    ASSERT_NE(s, nullptr);
    s->unwrapForConversion(GU_PrimNURBMesh::GU_UNWRAP_NONE | GU_PrimNURBMesh::GU_UNWRAP_SEAM_COL);
    EXPECT_TRUE(s->isWrappedU());
    EXPECT_TRUE(s->isWrappedV());
    EXPECT_EQ(s->getNumCols(), 5u);
    EXPECT_EQ(s->unwrapForConversion(GU_PrimNURBMesh::GU_UNWRAP_SEAM_COL |
                                     GU_PrimNURBMesh::GU_UNWRAP_KEEP_V),
              0);
    EXPECT_FALSE(s->isWrappedU());
    EXPECT_TRUE(s->isWrappedV());
    ASSERT_EQ(s->getNumCols(), 6u);
    EXPECT_EQ(s->getUBasis()->getLength(), 10);
    for (unsigned r = 0; r < s->getNumRows(); r++)
        EXPECT_EQ((*s)(r, 5).getPt(), (*s)(r, 0).getPt());
    EXPECT_EQ(d.numPoints(), 20u);
    // V opens without a seam row.
    s->unwrapForConversion(0);
    EXPECT_FALSE(s->isWrappedV());
    EXPECT_EQ(s->getNumRows(), 4u);
    EXPECT_FALSE(s->isDegenerate());
}

TEST(GU_PrimNURBMeshTest, UnwrapForConversionWithASeamRow)
{
    GU_Detail d;
    GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 4, 5, 4, 4, 1, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->unwrapForConversion(GU_PrimNURBMesh::GU_UNWRAP_SEAM_ROW |
                                     GU_PrimNURBMesh::GU_UNWRAP_KEEP_U),
              0);
    EXPECT_TRUE(s->isWrappedU());
    EXPECT_FALSE(s->isWrappedV());
    EXPECT_EQ(s->getNumCols(), 5u);
    ASSERT_EQ(s->getNumRows(), 5u);
    for (unsigned c = 0; c < s->getNumCols(); c++)
        EXPECT_EQ((*s)(4, c).getPt(), (*s)(0, c).getPt());
    EXPECT_EQ(d.numPoints(), 20u);
}

TEST(GU_PrimNURBMeshTest, MakeCurvesMatchTheDirections)
{
    GU_Detail d, other;
    GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 5, 6, 3, 4, 1, 0, 0, 1);
    ASSERT_NE(s, nullptr);
    GU_PrimNURBCurve *u = s->makeUCurve(1, nullptr);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->getVertexCount(), 6);
    EXPECT_TRUE(u->isClosed());
    EXPECT_EQ(u->getBasis()->knots(), s->getUBasis()->knots());
    GU_PrimNURBCurve *v = s->makeVCurve(0, &other);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getDetail(), &other);
    EXPECT_EQ(v->getVertexCount(), 5);
    EXPECT_EQ(v->getBasis()->knots(), s->getVBasis()->knots());
    EXPECT_EQ(other.numPoints(), 0u);
}

TEST(GU_PrimNURBMeshTest, CutKeepsThePieceOfTheShape)
{
    GU_Detail d;
    GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 5, 7, 4, 3);
    ASSERT_NE(s, nullptr);
    std::mt19937 rng(11);
    GUrandomGrid(s, rng, true);
    auto *ref = dynamic_cast<GU_PrimNURBMesh *>(s->copy(0));
    for (int alongU : {1, 0}) {
        SCOPED_TRACE(alongU);
        int k0 = -1, k1 = -1;
        float a = alongU ? 0.5f : 0.25f, b = alongU ? 2.75f : 1.5f;
        GU_PrimNURBMesh *piece = alongU ? s->cutU(a, b, &k0, &k1, 1) : s->cutV(a, b, &k0, &k1, 1);
        ASSERT_NE(piece, nullptr);
        EXPECT_GE(k0, 1);
        EXPECT_GT(k1, k0);
        float u0, u1;
        alongU ? piece->getUDomain(u0, u1) : piece->getVDomain(u0, u1);
        EXPECT_NEAR(u0, a, 1e-5f);
        EXPECT_NEAR(u1, b, 1e-5f);
        float w = alongU ? 3.0f : 4.0f;
        float worst =
            alongU ? GUsplineGap(piece, ref, a, b, 0, w) : GUsplineGap(piece, ref, 0, w, a, b);
        EXPECT_LT(worst, 2e-5f);
        // Without create nothing is made; the knots stay inserted.
        int before = int(d.numPrimitives());
        int n0 = -1, n1 = -1;
        EXPECT_EQ(alongU ? s->cutU(0.2f, 0.4f, &n0, &n1, 0) : s->cutV(0.2f, 0.4f, &n0, &n1, 0),
                  nullptr);
        EXPECT_EQ(int(d.numPrimitives()), before);
        EXPECT_GE(n0, 1);
    }
    // A parameter outside the domain finds no knot.
    int k0 = -1, k1 = -1;
    EXPECT_EQ(s->cutU(0.5f, 9.0f, &k0, &k1, 1), nullptr);
    EXPECT_EQ(k1, -1);
}

TEST(GU_PrimNURBMeshTest, OpenAtKeepsTheShape)
{
    for (int endInterp : {0, 1}) {
        SCOPED_TRACE(endInterp);
        GU_Detail d;
        GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 4, 6, 4, 4, 1, 0, endInterp, 1);
        ASSERT_NE(s, nullptr);
        std::mt19937 rng(13);
        GUrandomGrid(s, rng, false);
        auto *ref = dynamic_cast<GU_PrimNURBMesh *>(s->copy(0));
        float u0, u1;
        s->getUDomain(u0, u1);
        float at = u0 + 0.37f * (u1 - u0);
        UT_Vector4 want;
        ref->evaluateSpline(at, 0.0f, want);
        s->openAtU(at);
        EXPECT_FALSE(s->isWrappedU());
        EXPECT_FALSE(s->isDegenerate());
        // The seam is at u: both ends of the opened surface are there.
        UT_Vector4 first, last;
        s->evaluate(first, 0.0f, 0.0f, 0, 0);
        s->evaluate(last, 1.0f, 0.0f, 0, 0);
        for (int c = 0; c < 3; c++) {
            EXPECT_NEAR(first[c], want[c], 1e-4f);
            EXPECT_NEAR(last[c], want[c], 1e-4f);
        }
        // The opened surface runs from u round one period.
        float n0, n1, r0, r1;
        s->getUDomain(n0, n1);
        ref->getUDomain(r0, r1);
        EXPECT_NEAR(n1 - n0, r1 - r0, 1e-4f);
        float worst = GUsplineGap(s, ref, n0, n1, 0, 1, 24, [&](float &u, float &) {
            u = at + (u - n0);
            if (u > r1)
                u -= r1 - r0;
        });
        EXPECT_LT(worst, 1e-4f) << "domain " << n0 << " " << n1 << " was " << r0 << " " << r1;
        // An open surface is left alone.
        unsigned cols = s->getNumCols();
        s->openAtU(0.5f);
        EXPECT_EQ(s->getNumCols(), cols);
    }
}

TEST(GU_PrimNURBMeshTest, UtilitySlotsServeTheSurface)
{
    GU_Detail d;
    GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 4, 4, 4, 4);
    ASSERT_NE(s, nullptr);
    // A flat bicubic over [0, 3]^2 at z = 0, its grid counter-clockwise
    // seen from +z.
    GUflatGrid(s);
    GU_Primitive *gu = GUprimitive(s);
    ASSERT_NE(gu, nullptr);
    EXPECT_EQ(gu->getPrimitive(), static_cast<GEO_Primitive *>(s));

    // Per-quad normals: the hull's sign convention (-z for this winding).
    const float zero[3] = {0, 0, 0};
    int off = d.addAttribute("N", 12, GB_ATTRIB_VECTOR, zero, GEO_POINT_DICT);
    gu->accumulateNormal(off);
    const float *corner = (*s)(0, 0).getPt()->getData().floatAt(off);
    const float *inner = (*s)(1, 1).getPt()->getData().floatAt(off);
    EXPECT_FLOAT_EQ(corner[2], -1.0f);
    EXPECT_FLOAT_EQ(inner[2], -4.0f);

    // The ray intersector is a tree over this surface (its patch leaves
    // answer hits once the surface ray test fills them).
    int created = 0;
    GU_RayIntersect *ri = gu->getRayIntersector(&created);
    ASSERT_NE(ri, nullptr);
    EXPECT_NE(dynamic_cast<GU_RayTree *>(ri), nullptr);
    if (created)
        delete ri;

    // The geometry layer's change hook marks every cache dirty.
    GU_CacheRequest req;
    ASSERT_EQ(gu->buildDisplayCache(req), 0);
    ASSERT_NE(gu->getDisplayCache(), nullptr);
    static_cast<GB_Primitive *>(s)->notify();
    EXPECT_EQ(gu->getDisplayCache(), nullptr);
}

TEST(GU_PrimNURBMeshTest, ConversionOfAWrappedSurfaceWithFewerColumnsThanItsOrder)
{
    // A periodic cubic direction over two columns: clamping it for the
    // conversion inserts knots whose span lies past the last column, which
    // the insertion refuses instead of writing beyond the line.
    GU_Detail d;
    GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 4, 2, 4, 3, 1, 0, 0, 0);
    ASSERT_NE(s, nullptr);
    std::mt19937 rng(17);
    GUrandomGrid(s, rng, false);
    EXPECT_EQ(s->toBezier(nullptr, nullptr), nullptr);
    EXPECT_EQ(d.numPrimitives(), 1u);
    EXPECT_EQ(d.numPoints(), 8u);
}

TEST(GU_PrimNURBMeshTest, ConversionsRaiseOrdersKeepingTheShape)
{
    GU_Detail d;
    GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 5, 6, 3, 2);
    ASSERT_NE(s, nullptr);
    std::mt19937 rng(23);
    GUrandomGrid(s, rng, false);
    // To Bezier form at orders 5 and 3.
    GU_ConvertParms parms;
    parms.toType = GEOPRIMBEZSURF;
    parms.orderU = 5;
    parms.orderV = 3;
    auto *b = dynamic_cast<GU_PrimBezierMesh *>(s->convertNew(parms));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getUOrder(), 5);
    EXPECT_EQ(b->getVOrder(), 3);
    EXPECT_LT(GUsurfaceShapeGap(s, b), 1e-4f);
    // Re-basing a copy at higher orders, and back to NURB form raised.
    auto *r = dynamic_cast<GU_PrimNURBMesh *>(
        s->convertBasis(GEOPRIMNURBSURF, 4, 4, 1, 1, 1, 1));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getUOrder(), 4);
    EXPECT_EQ(r->getVOrder(), 4);
    EXPECT_LT(GUsurfaceShapeGap(s, r), 1e-4f);
    parms.toType = GEOPRIMNURBSURF;
    parms.orderU = 6;
    parms.orderV = 4;
    auto *n = dynamic_cast<GU_PrimNURBMesh *>(b->convertNew(parms));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->getUOrder(), 6);
    EXPECT_EQ(n->getVOrder(), 4);
    EXPECT_LT(GUsurfaceShapeGap(s, n), 1e-4f);
    // Lower or equal orders leave a surface as it is.
    EXPECT_EQ(n->raiseOrderU(3), -1);
    EXPECT_EQ(n->getUOrder(), 6);
}

TEST(GU_PrimNURBMeshTest, DeleteSelectedHullLines)
{
    // A 5 x 6 clamped surface of orders 3 x 3 (U closed where asked).
    struct Case {
        const char *name;
        int wrapU;
        std::vector<int> rows, cols;
        std::vector<std::pair<int, int>> drop;
        int result, rowsLeft, colsLeft;
    } cases[] = {
        {"a row", 0, {2}, {}, {}, 0, 4, 6},
        {"a column", 0, {}, {1}, {}, 0, 5, 5},
        {"a row and a column", 0, {4}, {0}, {}, 0, 4, 5},
        {"every vertex", 0, {0, 1, 2, 3, 4}, {}, {}, -2, 5, 6},
        {"nothing", 0, {}, {}, {}, 0, 5, 6},
        {"a partial row", 0, {2}, {}, {{2, 3}}, -1, 5, 6},
        {"lines below the order", 0, {}, {0, 1, 2, 3}, {}, -1, 5, 6},
        {"a column of a closed direction", 1, {}, {2}, {}, 0, 5, 5},
        {"the seam column of a closed direction", 1, {}, {0}, {}, 0, 5, 5},
    };
    std::mt19937 rng(7);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 5, 6, 3, 3, c.wrapU, 0, 1, 1, 4, 1);
        ASSERT_NE(s, nullptr);
        GUrandomGrid(s, rng, false);
        std::vector<GEO_Point *> before;
        for (unsigned r = 0; r < 5; r++)
            for (unsigned k = 0; k < 6; k++)
                before.push_back((*s)(r, k).getPt());
        GB_PointGroup *g = GUhullLineGroup(*s, c.rows, c.cols, c.drop);
        const unsigned selected = g->entries();
        ASSERT_EQ(s->deleteSelectedHullLines(0, g), c.result);
        ASSERT_EQ(int(s->getNumRows()), c.rowsLeft);
        ASSERT_EQ(int(s->getNumCols()), c.colsLeft);
        EXPECT_EQ(s->isWrappedU(), c.wrapU);
        EXPECT_TRUE(s->getUBasis()->isValid(c.colsLeft, c.wrapU));
        EXPECT_TRUE(s->getVBasis()->isValid(c.rowsLeft, 0));
        // Kept vertices keep their points in order; the group keeps only
        // the selected points the surface dropped.
        std::vector<GEO_Point *> after;
        for (GEO_Point *p : before)
            if (s->usesPoint(p))
                after.push_back(p);
        size_t i = 0;
        for (unsigned r = 0; r < s->getNumRows(); r++)
            for (unsigned k = 0; k < s->getNumCols(); k++, i++)
                EXPECT_EQ((*s)(r, k).getPt(), after[i]);
        if (c.result == 0 && c.rowsLeft * c.colsLeft < 30) {
            EXPECT_EQ(g->entries(), 30u - unsigned(c.rowsLeft * c.colsLeft));
            for (GEO_Point *p = d.points().head(g); p; p = d.points().next(p, g))
                EXPECT_FALSE(s->usesPoint(p));
        } else {
            EXPECT_EQ(g->entries(), selected);
        }
        UT_Vector4 p;
        EXPECT_EQ(s->evaluate(p, 0.5f, 0.5f, 0, 0), 0);
    }
    // No group selects nothing.
    GU_Detail d;
    GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 5, 6, 3, 3, 0, 0, 1, 1, 4, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->deleteSelectedHullLines(0, nullptr), 0);
    EXPECT_EQ(s->getNumRows(), 5u);
}

TEST(GU_PrimNURBMeshTest, DeletingAnEndRowOfALinearDirectionKeepsTheRestOfTheShape)
{
    // Linear in V, clamped: dropping row 0 leaves the surface over the
    // knots from the second on, the original's v in [0.25, 1].
    std::mt19937 rng(11);
    GU_Detail d;
    GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 5, 6, 4, 2, 0, 0, 1, 1, 4, 1);
    ASSERT_NE(s, nullptr);
    GUrandomGrid(s, rng, true);
    GU_Detail ref;
    ref.copy(d);
    auto *whole = dynamic_cast<GEO_SplineSurface *>(ref.primitive(0));
    ASSERT_NE(whole, nullptr);
    GU_CacheRequest req;
    ASSERT_EQ(s->buildDisplayCache(req), 0);
    GB_PointGroup *g = GUhullLineGroup(*s, {0}, {});
    ASSERT_EQ(s->deleteSelectedHullLines(0, g), 0);
    ASSERT_EQ(s->getNumRows(), 4u);
    // The samples of the old grid are stale.
    GU_DisplayCache *cache = s->getDisplayCache();
    EXPECT_TRUE(!cache || cache->isDirty());
    EXPECT_LT(GUsurfacePartGap(s, whole, 0, 1, 0.25f, 0.75f), 1e-5f);
}

TEST(GU_PrimNURBMeshTest, PointDeletionKeepsTheBasesFittingTheGrid)
{
    // Deleting points removes whole lines only, and only as far as the
    // bases can follow: NURB lines down to the order, Bezier lines in whole
    // spans. A refusal changes nothing.
    struct Case {
        const char *name;
        int bezier;
        std::vector<int> rows, cols;
        int result, rowsLeft, colsLeft;
    } cases[] = {
        {"NURB column", 0, {}, {2}, 0, 7, 6},
        {"NURB columns below the order", 0, {}, {0, 1, 2, 3, 4}, -1, 7, 7},
        {"Bezier span", 1, {0, 1, 2}, {}, 0, 4, 7},
        {"Bezier breakpoint row", 1, {3}, {}, -1, 7, 7},
        {"Bezier every vertex", 1, {0, 1, 2, 3, 4, 5, 6}, {}, -2, 7, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GEO_SplineSurface *s =
            c.bezier ? static_cast<GEO_SplineSurface *>(
                           GU_PrimBezierMesh::build(&d, 7, 7, 4, 4, 0, 0, 4, 1))
                     : GU_PrimNURBMesh::build(&d, 7, 7, 4, 4, 0, 0, 1, 1, 4, 1);
        ASSERT_NE(s, nullptr);
        GB_PointGroup *g = GUhullLineGroup(*s, c.rows, c.cols);
        EXPECT_EQ(s->deletePointGroupRefs(*g), c.result);
        EXPECT_EQ(int(s->getNumRows()), c.rowsLeft);
        EXPECT_EQ(int(s->getNumCols()), c.colsLeft);
        EXPECT_TRUE(s->getUBasis()->isValid(c.colsLeft, 0));
        EXPECT_TRUE(s->getVBasis()->isValid(c.rowsLeft, 0));
    }
}
