#include "gu/ray/GU_RayTree.h"

#include "../support/KvTestSupport.h"
#include "geo/GD_PrimPoly.h"
#include "geo/GD_TrimRegion.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_PrimSphere.h"
#include "gu/GU_RowMatrix.h"
#include "gu/ray/GU_BezierHull.h"
#include "gu/ray/GU_RayLeaves.h"
#include "gu/ray/GU_RaySplineLeaves.h"
#include "gu/deform/GU_ParticleSystem.h"
#include "gu/select/GU_GroupBuilder.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "math/UT_Matrix4.h"
#include "tests/gu/GU_TestSplineSurfaces.h"
#include "tests/gu/GuPollWatch.h"
#include "tests/gu/GuThreadErrors.h"
#include "util/UT_Rand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

class GU_RayTreeTest : public ::testing::Test {
protected:
    void SetUp() override { gutest::stopWatchingPolls(); }
    void TearDown() override { gutest::stopWatchingPolls(); }
};

GEO_PrimPoly *
rtAddPoly(GU_Detail &d, const std::vector<UT_Vector3> &pts, int closed = 1)
{
    GEO_PrimPoly *p = GU_PrimPoly::build(&d, int(pts.size()), closed ? 0 : 1, 1);
    for (size_t i = 0; i < pts.size(); i++)
        p->getVertex(unsigned(i)).getPt()->getPos() =
            UT_Vector4(pts[i].x(), pts[i].y(), pts[i].z(), 1);
    return p;
}

GEO_TransformPrim *
rtAddQuadric(GU_Detail &d, unsigned type, const UT_Matrix4 &m)
{
    auto *q = dynamic_cast<GEO_TransformPrim *>(d.appendPrimitive(type));
    GEO_Point *pt = d.appendPoint();
    pt->getPos() = UT_Vector4(m(3, 0), m(3, 1), m(3, 2), 1);
    q->getVertex(0).setPt(pt);
    q->setTransform4(m);
    return q;
}

UT_Matrix4
rtScale(float s, const UT_Vector3 &t = UT_Vector3(0, 0, 0))
{
    UT_Matrix4 m;
    m.identity();
    m(0, 0) = m(1, 1) = m(2, 2) = s;
    m(3, 0) = t.x();
    m(3, 1) = t.y();
    m(3, 2) = t.z();
    return m;
}

struct RtShot {
    int n;
    float t, u, v, d;
    const GEO_Primitive *prim;
    UT_Vector3 nml;
};

RtShot
rtShoot(GU_RayTree &tree, const UT_Vector3 &o, const UT_Vector3 &dir, int mode = GU_FIND_NEAREST,
      float tol = 0.1f, float tmax = 1e18f, float tmin = 0)
{
    GU_RayInfo info;
    info.init(tmax, tmin, mode, tol);
    RtShot s;
    s.n = tree.sendRay(o, dir, info);
    s.t = info.myT;
    s.u = info.myU;
    s.v = info.myV;
    s.d = info.myD;
    s.prim = info.myHasHit ? info.myPrim : nullptr;
    s.nml = info.myNml;
    if (!info.myHasHit)
        s.n = 0;
    return s;
}

// A leaf answering one fixed hit, for the acceptance rules.
class RtFixedLeaf : public GU_RayLeaf {
public:
    RtFixedLeaf(float t, float d, const UT_Vector3 &lo, const UT_Vector3 &hi, int *calls = nullptr)
        : GU_RayLeaf(nullptr), myT(t), myD(d), myCalls(calls)
    {
        myBox.initPoint(lo);
        myBox.enlarge(hi);
    }
    int sendRay(const UT_Vector3 &, const UT_Vector3 &, GU_RayInfo &info) override
    {
        if (myCalls)
            ++*myCalls;
        return info.insertHit(myT, myD, 0, myD, nullptr);
    }
    float myT, myD;
    int *myCalls;
};

} // namespace

// ---------------------------------------------------------------------------
// The tree and its hit record

TEST_F(GU_RayTreeTest, EmptyAndDefaultTreesHitNothing)
{
    GU_Detail d;
    GU_RayTree tree(&d);
    for (int a = 0; a < 3; a++) {
        EXPECT_EQ(tree.rootBox().lo[a], 0);
        EXPECT_EQ(tree.rootBox().hi[a], 0);
    }
    EXPECT_EQ(rtShoot(tree, UT_Vector3(0, 0, -1), UT_Vector3(0, 0, 1)).n, 0);
    GU_RayTree empty;
    EXPECT_EQ(rtShoot(empty, UT_Vector3(0, 0, -1), UT_Vector3(0, 0, 1)).n, 0);
    EXPECT_FALSE(empty.isInside(UT_Vector3(0, 0, 0)));
    EXPECT_EQ(empty.isInside(UT_Vector4(0, 0, 0, 1), nullptr, 3, 1, 1), GU_RAY_OUTSIDE);
    GU_RayMinInfo mi;
    mi.init(1e10f);
    EXPECT_EQ(empty.minimumPoint(UT_Vector3(0, 0, 0), mi), 0);
}

TEST_F(GU_RayTreeTest, RangeEndsAndAxisAlignedRays)
{
    GU_Detail d;
    rtAddPoly(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    GU_RayTree tree(&d);
    UT_Vector3 o(0.25f, 0.25f, -2), dir(0, 0, 1); // zero x and y components
    struct Case {
        float tmin, tmax;
        int hit;
    } cases[] = {{0, 2, 1}, {2, 5, 1}, {0, std::nextafter(2.0f, 0.0f), 0},
                 {std::nextafter(2.0f, 3.0f), 5, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.tmin) + " " + std::to_string(c.tmax));
        RtShot s = rtShoot(tree, o, dir, GU_FIND_NEAREST, 0.1f, c.tmax, c.tmin);
        EXPECT_EQ(s.n, c.hit);
        if (c.hit) {
            EXPECT_EQ(s.t, 2.0f);
        }
    }
    // Non-finite rays hit nothing.
    EXPECT_EQ(rtShoot(tree, UT_Vector3(NAN, 0, 0), dir).n, 0);
    EXPECT_EQ(rtShoot(tree, o, UT_Vector3(0, INFINITY, 1)).n, 0);
}

TEST_F(GU_RayTreeTest, HitsWithinTheHitToleranceMerge)
{
    // (t, d) of two hits offered in order, the mode, and the survivor.
    struct Case {
        const char *name;
        int mode;
        float t1, d1, t2, d2;
        float t;
        size_t records;
    } cases[] = {
        {"all: later with smaller d replaces", GU_FIND_ALL, 1.0f, 0.5f, 1.005f, 0.1f, 1.005f, 1},
        {"all: later with larger d dropped", GU_FIND_ALL, 1.0f, 0.1f, 1.005f, 0.5f, 1.0f, 1},
        {"all: apart", GU_FIND_ALL, 1.0f, 0.1f, 1.02f, 0.1f, 1.02f, 2},
        {"nearest: nearer wins at d <= 2x", GU_FIND_NEAREST, 1.005f, 0.1f, 1.0f, 0.2f, 1.0f, 0},
        {"nearest: nearer loses at d > 2x", GU_FIND_NEAREST, 1.005f, 0.1f, 1.0f, 0.21f, 1.005f,
         0},
        {"farthest: farther wins at d <= 2x", GU_FIND_FARTHEST, 1.0f, 0.1f, 1.005f, 0.2f, 1.005f,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_RayInfo info;
        info.init(1e18f, 0, c.mode, 0.1f);
        EXPECT_EQ(info.insertHit(c.t1, 0, 0, c.d1, nullptr), 1);
        info.insertHit(c.t2, 0, 0, c.d2, nullptr);
        EXPECT_FLOAT_EQ(info.myT, c.t);
        if (c.mode == GU_FIND_ALL) {
            ASSERT_NE(info.hitList(), nullptr);
            EXPECT_EQ(info.hitList()->size(), c.records);
            EXPECT_FLOAT_EQ(info.hitList()->back().t, c.t);
        }
    }
    // The same rules through the tree: two leaves in different places.
    std::vector<GU_RayLeaf *> leaves = {
        new RtFixedLeaf(1.005f, 0.1f, UT_Vector3(-1, -1, 0), UT_Vector3(1, 1, 0.1f)),
        new RtFixedLeaf(1.0f, 0.21f, UT_Vector3(-1, -1, 5), UT_Vector3(1, 1, 5.1f))};
    GU_RayTree tree;
    tree.rebuild(leaves);
    GU_RayInfo info;
    info.init(1e18f, 0, GU_FIND_ALL, 0.1f);
    EXPECT_GT(tree.sendRay(UT_Vector3(0, 0, -1), UT_Vector3(0, 0, 1), info), 0);
    ASSERT_EQ(info.hitList()->size(), 1u);
    EXPECT_FLOAT_EQ(info.hitList()->back().d, 0.1f);
}

TEST_F(GU_RayTreeTest, EdgeRunsOfClosedAndOpenPolygons)
{
    struct Case {
        int vertices, closed, runs, lastEdges;
    } cases[] = {{20, 1, 2, 10}, {21, 1, 3, 1}, {11, 0, 1, 10}, {12, 0, 2, 1}, {1, 0, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.vertices) + (c.closed ? " closed" : " open"));
        GU_Detail d;
        std::vector<UT_Vector3> pts;
        for (int i = 0; i < c.vertices; i++) {
            float a = float(2 * M_PI * i / c.vertices);
            pts.emplace_back(std::cos(a), std::sin(a), 0);
        }
        GEO_PrimPoly *p = rtAddPoly(d, pts, c.closed);
        GU_RayTree tree(&d, p, 1);
        ASSERT_EQ(tree.leafCount(), c.runs);
        if (c.runs) {
            auto *last = dynamic_cast<GU_RayPolylineLeaf *>(tree.leaf(c.runs - 1));
            ASSERT_NE(last, nullptr);
            EXPECT_EQ(last->edgeCount(), c.lastEdges);
        }
    }
}

TEST_F(GU_RayTreeTest, ALeafIsTestedOncePerRay)
{
    int calls = 0;
    std::vector<GU_RayLeaf *> leaves;
    // One long leaf among many small ones along the ray.
    leaves.push_back(new RtFixedLeaf(50, 0, UT_Vector3(-1, -1, 0), UT_Vector3(1, 1, 100), &calls));
    for (int i = 0; i < 100; i++)
        leaves.push_back(new RtFixedLeaf(1e9f, 0, UT_Vector3(-0.5f, -0.5f, float(i)),
                                       UT_Vector3(0.5f, 0.5f, float(i) + 0.5f)));
    GU_RayTree tree;
    tree.rebuild(leaves);
    EXPECT_GT(tree.nodeCount(), 1);
    GU_RayInfo info;
    info.init(1e18f, 0, GU_FIND_ALL, 0.1f);
    tree.sendRay(UT_Vector3(0, 0, -1), UT_Vector3(0, 0, 1), info);
    EXPECT_EQ(calls, 1);
}

TEST_F(GU_RayTreeTest, AWalkAlongARayMovesPastLargeT)
{
    // t + 0.0001 rounds back to t beyond about 2,000.
    GU_Detail d;
    for (float z : {5000.0f, 5000.5f, 9000.0f})
        rtAddPoly(d, {{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}});
    GU_RayTree tree(&d);
    GU_RayInfo info;
    info.init(1e18f, 0, GU_FIND_NEAREST, 0.1f);
    int casts = 0, hits = 0;
    UT_Vector3 o(0.1f, 0.2f, 0), dir(0, 0, 1);
    while (tree.sendRay(o, dir, info) > 0 && casts < 10) {
        hits++;
        casts++;
        info.advancePast(info.myT, 1e18f);
    }
    EXPECT_EQ(hits, 3);
    // The parity test walks the same way and ends.
    EXPECT_FALSE(tree.isInside(UT_Vector3(0, 0, 4999)));
}

// ---------------------------------------------------------------------------
// Leaves

TEST_F(GU_RayTreeTest, TriangleEdgesAndPolygonOutlines)
{
    GU_Detail d;
    // Triangle in z = 0; a concave pentagon (notch at the top) in z = 1; a
    // convex pentagon in z = 2.
    rtAddPoly(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    rtAddPoly(d, {{0, 0, 1}, {4, 0, 1}, {4, 4, 1}, {2, 1, 1}, {0, 4, 1}});
    rtAddPoly(d, {{0, 0, 2}, {2, -1, 2}, {4, 0, 2}, {4, 2, 2}, {0, 2, 2}});
    GU_RayTree tree(&d);
    struct Case {
        const char *name;
        UT_Vector3 o;
        int hit;
        float t, u, v;
    } cases[] = {
        {"triangle edge u = 0", {0, 0.5f, -1}, 1, 1, 0, 0.5f},
        {"triangle 1e-5 outside", {-1e-5f, 0.5f, -1}, 0, 0, 0, 0},
        {"triangle inside", {0.25f, 0.5f, -1}, 1, 1, 0.25f, 0.5f},
        {"pentagon notch", {2, 3, 0.5f}, 0, 0, 0, 0},
        {"pentagon body", {3, 1, 0.5f}, 1, 0.5f, 0, 0},
        {"scan line through a vertex", {1, 0, 1.5f}, 1, 0.5f, 0, 0},
        {"on a vertex", {4, 0, 1.5f}, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RtShot s = rtShoot(tree, c.o, UT_Vector3(0, 0, 1), GU_FIND_NEAREST, 0.0f);
        EXPECT_EQ(s.n > 0, c.hit == 1);
        if (c.hit) {
            EXPECT_FLOAT_EQ(s.t, c.t);
            EXPECT_NEAR(s.u, c.u, 1e-6);
            EXPECT_NEAR(s.v, c.v, 1e-6);
            EXPECT_NEAR(std::fabs(s.nml.z()), 1.0f, 1e-6);
        }
    }
    // Coincident points make the triangle degenerate.
    GU_Detail d2;
    rtAddPoly(d2, {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}});
    GU_RayTree t2(&d2);
    EXPECT_EQ(t2.leafCount(), 0);
}

TEST_F(GU_RayTreeTest, QuadsMeshCellsAndGridCells)
{
    GU_Detail d;
    GEO_PrimPoly *sq = rtAddPoly(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    GU_RayTree tree(&d);
    // The centre of the square at its patch coordinates, the normal the
    // counter-clockwise corners' Newell normal, +z.
    RtShot s = rtShoot(tree, UT_Vector3(0.5f, 0.5f, 1), UT_Vector3(0, 0, -1), GU_FIND_NEAREST,
                       0.01f);
    ASSERT_EQ(s.n, 1);
    EXPECT_FLOAT_EQ(s.u, 0.5f);
    EXPECT_FLOAT_EQ(s.v, 0.5f);
    EXPECT_EQ(s.prim, sq);
    EXPECT_NEAR(s.nml.z(), 1, 1e-6);
    // A quad counts only where the ray passes closer than the tolerance:
    // at tolerance 0 nothing is close enough, through the tree and through
    // the leaf alike.
    EXPECT_EQ(rtShoot(tree, UT_Vector3(0.5f, 0.5f, 1), UT_Vector3(0, 0, -1), GU_FIND_NEAREST, 0).n,
              0);
    {
        GU_RayQuadLeaf quad(sq, UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0), UT_Vector3(1, 1, 0),
                            UT_Vector3(0, 1, 0), 0, 1, 0, 1);
        GU_RayInfo zero;
        zero.init(1e18f, 0, GU_FIND_NEAREST, 0);
        EXPECT_EQ(quad.sendRay(UT_Vector3(0.5f, 0.5f, 1), UT_Vector3(0, 0, -1), zero), 0);
        zero.init(1e18f, 0, GU_FIND_NEAREST, 1e-6f);
        EXPECT_EQ(quad.sendRay(UT_Vector3(0.5f, 0.5f, 1), UT_Vector3(0, 0, -1), zero), 1);
    }

    GU_Detail m;
    GU_PrimMesh *mesh = GU_PrimMesh::build(&m, 6, 8, GEO_HULL_QUAD, 0, 0, 1);
    ASSERT_NE(mesh, nullptr);
    for (int r = 0; r < 6; r++)
        for (int c = 0; c < 8; c++)
            (*mesh)(unsigned(r), unsigned(c)).getPt()->getPos() = UT_Vector4(float(c), float(r), 0, 1);
    GU_RayTree mt(&m);
    EXPECT_EQ(mt.leafCount(), 5 * 7);
    s = rtShoot(mt, UT_Vector3(5.5f, 3.5f, 1), UT_Vector3(0, 0, -1));
    ASSERT_EQ(s.n, 1);
    EXPECT_FLOAT_EQ(s.u, 5.5f);
    EXPECT_FLOAT_EQ(s.v, 3.5f);
    // A mesh closed in its columns has a cell from the last column back to
    // the first. Columns at (0, 0), (1, 0), (1, 1), (0, 1) and rows at
    // z = 0 and 1 make a square tube whose side x = 0 is that closing cell
    // (column 3): a ray along +x at y = z = 0.5 meets it first, at
    // u = 3 + 0.5 (from column 3 at y = 1 towards column 0 at y = 0) and
    // v = 0.5 (worked by hand).
    {
        GU_Detail w;
        GU_PrimMesh *tube = GU_PrimMesh::build(&w, 2, 4, GEO_HULL_QUAD, 1, 0, 1);
        ASSERT_NE(tube, nullptr);
        const float xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int r = 0; r < 2; r++)
            for (int c = 0; c < 4; c++)
                (*tube)(unsigned(r), unsigned(c)).getPt()->getPos() =
                    UT_Vector4(xy[c][0], xy[c][1], float(r), 1);
        GU_RayTree wt(&w);
        EXPECT_EQ(wt.leafCount(), 4);
        RtShot ws = rtShoot(wt, UT_Vector3(-1, 0.5f, 0.5f), UT_Vector3(1, 0, 0));
        ASSERT_EQ(ws.n, 1);
        EXPECT_NEAR(ws.t, 1, 1e-5);
        EXPECT_NEAR(ws.u, 3.5f, 1e-5);
        EXPECT_NEAR(ws.v, 0.5f, 1e-5);
    }

    // Collapsed edges: one makes a triangle, two opposite drop the leaf.
    UT_Vector3 a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), dd(0, 1, 0);
    GU_RayQuadLeaf tri(nullptr, a, a, c, dd, 0, 1, 0, 1);
    EXPECT_FALSE(tri.isDegenerate());
    EXPECT_TRUE(tri.isTriangle());
    GU_RayInfo info;
    info.init(1e18f, 0, GU_FIND_NEAREST, 0.1f);
    EXPECT_EQ(tri.sendRay(UT_Vector3(0.2f, 0.8f, 1), UT_Vector3(0, 0, -1), info), 1);
    info.init(1e18f, 0, GU_FIND_NEAREST, 0.1f);
    EXPECT_EQ(tri.sendRay(UT_Vector3(0.8f, 0.2f, 1), UT_Vector3(0, 0, -1), info), 0);
    // A ray crossing a warped quad obliquely: the patch steps find the
    // patch point (0.1, 0.2, 0.02) inside, but their t (through that point,
    // parallel to the centroid plane) puts the hit at (-0.74, 0.32, -0.34),
    // far outside the piece. The leaf takes no hit off its own box, since
    // a hit point that is not on the piece is a wrong answer (values worked
    // from the patch steps by tests/gu/bilinear_patch_ref.py).
    {
        const UT_Vector3 wa(0, 0, 0), wb(1, 0, 0), wc(1, 1, 1), wd(0, 1, 0);
        const UT_Vector3 o(0.8f, 0.1f, 0.1f), dir(-0.7f, 0.1f, -0.2f);
        float wt, ws, wr, wm;
        ASSERT_EQ(GUrayIntersectQuad(o, dir, wa, wd, wc, wb, UT_Vector3(-1, -1, 2), wt, ws, wr, wm),
                  1);
        EXPECT_NEAR(wt, 2.2f, 1e-4);
        EXPECT_NEAR(ws, 0.2f, 1e-4);
        EXPECT_NEAR(wr, 0.1f, 1e-4);
        GU_RayQuadLeaf warped(nullptr, wa, wb, wc, wd, 0, 1, 0, 1);
        GU_RayInfo wide;
        wide.init(1e18f, 0, GU_FIND_ALL, 1.0f);
        EXPECT_EQ(warped.sendRay(o, dir, wide), 0);
    }
    GU_RayQuadLeaf gone(nullptr, a, a, c, c, 0, 1, 0, 1);
    EXPECT_TRUE(gone.isDegenerate());
    GU_RayQuadLeaf nanQuad(nullptr, a, b, c, UT_Vector3(NAN, 0, 0), 0, 1, 0, 1);
    EXPECT_TRUE(nanQuad.isDegenerate());

    // A grid cell hit on its diagonal counts once.
    const float cellUV[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    GU_RayGridLeaf cell(nullptr, UT_Vector4(0, 0, 0, 1), UT_Vector4(1, 0, 0, 1),
                        UT_Vector4(1, 1, 0, 1), UT_Vector4(0, 1, 0, 1), cellUV);
    info.init(1e18f, 0, GU_FIND_ALL, 0.1f);
    EXPECT_EQ(cell.sendRay(UT_Vector3(0.5f, 0.5f, 1), UT_Vector3(0, 0, -1), info), 1);
    EXPECT_EQ(info.hitList()->size(), 1u);
}

TEST_F(GU_RayTreeTest, GridCellTrianglesCollapsedEdgesAndRange)
{
    // A 2 x 2 cell A(0,0) B(2,0) C(2,2) D(0,2) in z = 0 with corner
    // parameters (0,0) (1,0) (1,1) (0,1), shot straight down from z = 1.
    // Values worked by hand from the cell's rules: triangle (A, B, C) with
    // weights over B - A and C - A, then (A, C, D); the full cell's normal
    // (D - C) x (A - D) = +z. With A-B collapsed the corners become
    // (A, D, C), its normal (D - A) x (C - D) = -z, and only that one
    // triangle is tried. A hit answers the corners' parameters at its
    // weights rather than (0, 0), so that a trimmed surface's loops can be
    // asked where the hit lies (a ray through a trimmed-away hole of a
    // tessellated surface must miss; see TrimmedSurfacesRejectHitsOutsideTheirLoops).
    const float cellUV[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const UT_Vector4 A(0, 0, 0, 1), B(2, 0, 0, 1), C(2, 2, 0, 1), D(0, 2, 0, 1);
    struct Case {
        const char *what;
        UT_Vector4 a, b, c, d;
        float x, y, tmin, tmax;
        int hits;
        float u, v, nz;
    } cases[] = {
        {"first triangle", A, B, C, D, 1.5f, 0.5f, 0, 1e18f, 1, 0.75f, 0.25f, 1},
        {"second triangle", A, B, C, D, 0.5f, 1.5f, 0, 1e18f, 1, 0.25f, 0.75f, 1},
        {"outside the cell", A, B, C, D, 2.5f, 0.5f, 0, 1e18f, 0, 0, 0, 0},
        {"plane beyond the range", A, B, C, D, 1.5f, 0.5f, 0, 0.5f, 0, 0, 0, 0},
        {"plane before the range", A, B, C, D, 1.5f, 0.5f, 1.5f, 1e18f, 0, 0, 0, 0},
        {"A-B collapsed, hit in (A, D, C)", A, A, C, D, 0.5f, 1.5f, 0, 1e18f, 1, 0.25f, 0.75f, -1},
        {"A-B collapsed, no second triangle", A, A, C, D, 1.5f, 0.5f, 0, 1e18f, 0, 0, 0, 0},
        {"C-D collapsed, hit in (A, B, C)", A, B, C, C, 1.5f, 0.5f, 0, 1e18f, 1, 0.75f, 0.25f, 1},
        {"A-C collapsed: degenerate", A, B, A, D, 1.5f, 0.5f, 0, 1e18f, 0, 0, 0, 0},
        {"two opposite edges collapsed: degenerate", A, A, C, C, 1.5f, 0.5f, 0, 1e18f, 0, 0, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        GU_RayGridLeaf cell(nullptr, k.a, k.b, k.c, k.d, cellUV);
        GU_RayInfo info;
        info.init(k.tmax, k.tmin, GU_FIND_NEAREST, 0.1f);
        ASSERT_EQ(cell.sendRay(UT_Vector3(k.x, k.y, 1), UT_Vector3(0, 0, -1), info), k.hits);
        if (!k.hits)
            continue;
        EXPECT_FLOAT_EQ(info.myT, 1.0f);
        EXPECT_NEAR(info.myU, k.u, 1e-6);
        EXPECT_NEAR(info.myV, k.v, 1e-6);
        EXPECT_NEAR(info.myNml.z(), k.nz, 1e-6);
    }
}

TEST_F(GU_RayTreeTest, BilinearPatchNearMissAndParallelCases)
{
    // Warped quad: the hit lies on the bilinear surface.
    UT_Vector3 q0(0, 0, 0), q1(1, 0, 0), q2(1, 1, 1), q3(0, 1, 0);
    UT_Vector3 n(0, 0, 0);
    for (int i = 0; i < 4; i++) {
        const UT_Vector3 *c[4] = {&q0, &q1, &q2, &q3};
        const UT_Vector3 &p = *c[i], &q = *c[(i + 1) & 3];
        n.x() += (p.y() - q.y()) * (p.z() + q.z());
        n.y() += (p.z() - q.z()) * (p.x() + q.x());
        n.z() += (p.x() - q.x()) * (p.y() + q.y());
    }
    float t, s, r, miss;
    ASSERT_EQ(GUrayIntersectQuad(UT_Vector3(0.5f, 0.5f, 5), UT_Vector3(0, 0, -1), q0, q1, q2, q3,
                                 n, t, s, r, miss),
              1);
    EXPECT_NEAR(s, 0.5f, 1e-5);
    EXPECT_NEAR(r, 0.5f, 1e-5);
    EXPECT_EQ(miss, 0);
    // Just outside: the clamped nearest patch point and its distance.
    EXPECT_EQ(GUrayIntersectQuad(UT_Vector3(1.5f, 0.5f, 5), UT_Vector3(0, 0, -1), q0, q1, q2, q3,
                                 n, t, s, r, miss),
              0);
    EXPECT_FLOAT_EQ(s, 1);
    EXPECT_GT(miss, 0.2f);
    EXPECT_LT(miss, 1e16f);
    // A parallelogram whose second denominator vanishes at the hit row:
    // the parameter falls back to the midpoint instead of an undefined value.
    UT_Vector3 z(0, 0, 1);
    int hit = GUrayIntersectQuad(UT_Vector3(0, 0, 1), UT_Vector3(0, 0, -1), UT_Vector3(0, 0, 0),
                                 UT_Vector3(1, 0, 0), UT_Vector3(1, 1, 0), UT_Vector3(0, 1, 0), z,
                                 t, s, r, miss);
    EXPECT_EQ(hit, 1);
    EXPECT_TRUE(std::isfinite(s) && std::isfinite(r));

    // Warped quads with one pair of opposite edges parallel in the
    // projection, each solved linearly: Q0Q1 parallel to Q3Q2 (a trapezoid
    // with its third corner lifted) and Q0Q3 parallel to Q1Q2. The
    // reference solves the projected patch equation X(s, r) = P, P on the
    // centroid plane, with scipy's least squares (an independent solver),
    // then clamps and takes t through the patch point.
    {
        struct Case {
            const char *what;
            UT_Vector3 q[4], n, o;
            int inside;
            float t, s, r, miss;
        };
        const UT_Vector3 t0(0, 0, 0), t1(2, 0, 0), t2(1.5f, 1, 0.3f), t3(0.5f, 1, 0);
        const UT_Vector3 tn(-0.3f, -0.45f, 3);
        const UT_Vector3 s0(0, 0, 0), s1(2, 0.5f, 0), s2(2, 1.5f, 0.4f), s3(0, 2, 0);
        const UT_Vector3 sn(-0.6f, -0.8f, 6);
        const Case cases[] = {
            {"Q0Q1 | Q3Q2, inside", {t0, t1, t2, t3}, tn, {1.2f, 0.4f, 5}, 1, 4.925f, 0.625f, 0.4f, 0},
            {"Q0Q1 | Q3Q2, beyond Q1Q2", {t0, t1, t2, t3}, tn, {2.5f, 0.5f, 5}, 0, 4.775f, 1, 0.5f, 0.568125f},
            {"Q0Q3 | Q1Q2, inside", {s0, s1, s2, s3}, sn, {1.4f, 0.9f, 5}, 1, 4.881538f, 0.7f, 0.423077f, 0},
            {"Q0Q3 | Q1Q2, below Q0Q1", {s0, s1, s2, s3}, sn, {1.5f, -0.5f, 5}, 0, 5.116667f, 0.75f, 0, 0.779236f},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            float ct, cs, cr, cm;
            EXPECT_EQ(GUrayIntersectQuad(c.o, UT_Vector3(0, 0, -1), c.q[0], c.q[1], c.q[2], c.q[3],
                                         c.n, ct, cs, cr, cm),
                      c.inside);
            EXPECT_NEAR(ct, c.t, 1e-4);
            EXPECT_NEAR(cs, c.s, 1e-4);
            EXPECT_NEAR(cr, c.r, 1e-4);
            EXPECT_NEAR(cm, c.miss, 1e-4);
        }
    }

    // A skewed, warped quad in the general (no parallel edges) case, with
    // rays inside, tilted and outside on either side. The reference values
    // come from a Python transcription of the patch steps (centroid plane,
    // projection, quadratic root choice, clamping and the final t through
    // the patch point), tests/gu/bilinear_patch_ref.py, in double precision.
    {
        const UT_Vector3 w0(0, 0, 0), w1(2, 0, 0.3f), w2(2.5f, 1.5f, 1.2f), w3(-0.2f, 1, 0.1f);
        const UT_Vector3 wn(-1.5f, -2.14f, 5.8f); // Newell normal of w0..w3
        struct Case {
            UT_Vector3 o, d;
            int inside;
            float t, s, r, miss;
        };
        const Case cases[] = {
            {{0.7f, 0.4f, 5}, {0, 0, -1}, 1, 4.769192f, 0.343138f, 0.341422f, 0},
            {{1.6f, 1.1f, 4}, {0.1f, -0.05f, -1}, 1, 3.241485f, 0.836002f, 0.660622f, 0},
            {{-1, 0.5f, 3}, {0.2f, 0, -1}, 0, 3.032910f, 0, 0.532341f, 0.0908069f},
            {{2.9f, 0.2f, 3}, {0, 0, -1}, 0, 2.367921f, 1, 0.117509f, 0.759479f},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(::testing::Message() << "origin " << c.o.x() << " " << c.o.y());
            float ct, cs, cr, cm;
            EXPECT_EQ(GUrayIntersectQuad(c.o, c.d, w0, w1, w2, w3, wn, ct, cs, cr, cm), c.inside);
            EXPECT_NEAR(ct, c.t, 1e-4);
            EXPECT_NEAR(cs, c.s, 1e-4);
            EXPECT_NEAR(cr, c.r, 1e-4);
            EXPECT_NEAR(cm, c.miss, 1e-4);
        }
    }
}

TEST_F(GU_RayTreeTest, QuadricLeaves)
{
    GU_Detail d;
    GEO_TransformPrim *disc = rtAddQuadric(d, GEOPRIMCIRCLE, rtScale(1, UT_Vector3(0, 0, 0)));
    GU_RayTree dt(&d);
    EXPECT_EQ(rtShoot(dt, UT_Vector3(-5, 0, 0), UT_Vector3(1, 0, 0)).n, 0);
    RtShot s = rtShoot(dt, UT_Vector3(0, 0, 3), UT_Vector3(0, 0, -1));
    ASSERT_EQ(s.n, 1);
    EXPECT_FLOAT_EQ(s.v, 1);
    EXPECT_EQ(s.prim, disc);

    GU_Detail sd;
    rtAddQuadric(sd, GEOPRIMSPHERE, rtScale(2));
    GU_RayTree st(&sd);
    s = rtShoot(st, UT_Vector3(0, 0, -10), UT_Vector3(0, 0, 1));
    ASSERT_EQ(s.n, 1);
    EXPECT_FLOAT_EQ(s.t, 8);
    EXPECT_NEAR(s.nml.z(), -1, 1e-6);
    GU_RayInfo all;
    all.init(1e18f, 0, GU_FIND_ALL, 0.1f);
    EXPECT_EQ(st.sendRay(UT_Vector3(0, 0, -10), UT_Vector3(0, 0, 1), all), 1);
    ASSERT_EQ(all.hitList()->size(), 2u);
    EXPECT_FLOAT_EQ((*all.hitList())[1].t, 12);
    // A walk from inside the scaled sphere still finds the far side. The
    // early miss test compares the local closest approach b with the
    // minimum distance taken into local units (9 x 0.5 - 1 = 3.5 against
    // b = 5): compared with the caller's 9 - 1 = 8 it would throw away the
    // far root at t = 12, a hit that lies beyond the minimum.
    s = rtShoot(st, UT_Vector3(0, 0, -10), UT_Vector3(0, 0, 1), GU_FIND_NEAREST, 0.1f, 1e18f, 9);
    ASSERT_EQ(s.n, 1);
    EXPECT_FLOAT_EQ(s.t, 12);
    // A zero scale makes the leaf degenerate.
    GU_Detail zd;
    UT_Matrix4 flat = rtScale(1);
    flat(2, 2) = 0;
    rtAddQuadric(zd, GEOPRIMSPHERE, flat);
    EXPECT_EQ(GU_RayTree(&zd).leafCount(), 0);

    GU_Detail td;
    auto *tube = dynamic_cast<GEO_PrimTube *>(rtAddQuadric(td, GEOPRIMTUBE, rtScale(1)));
    GU_RayTree tt(&td);
    // Tangent to the side, and along the axis of an open tube: misses.
    EXPECT_EQ(rtShoot(tt, UT_Vector3(1, 0, -5), UT_Vector3(0, 0, 1)).n, 0);
    EXPECT_EQ(rtShoot(tt, UT_Vector3(0, -5, 0), UT_Vector3(0, 1, 0)).n, 0);
    tube->setClosed(1);
    GU_RayTree capped(&td);
    s = rtShoot(capped, UT_Vector3(0.2f, -5, 0), UT_Vector3(0, 1, 0));
    ASSERT_EQ(s.n, 1);
    EXPECT_FLOAT_EQ(s.t, 4.5f);
    EXPECT_NEAR(s.nml.y(), -1, 1e-6);
}

// Where a ray meets a unit circle, sphere or tube, with the surface
// parameters and the normal worked by hand from the shapes' equations
// (normals compared as directions).
TEST_F(GU_RayTreeTest, QuadricHitParametersAndNormals)
{
    const float h = 1 / std::sqrt(1.25f);
    const struct {
        const char *name;
        unsigned type;
        float taper;
        bool caps;
        UT_Vector3 org, dir;
        float t, u, v;
        UT_Vector3 nml;
    } cases[] = {
        {"disc off centre", GEOPRIMCIRCLE, 1, false, {0.5f, 0.5f, 3}, {0, 0, -1},
         3, 0.125f, 1 - std::sqrt(0.5f), {0, 0, 1}},
        {"sphere on its equator", GEOPRIMSPHERE, 1, false, {-5, 0, 0}, {1, 0, 0},
         4, 0.5f, 0.5f, {-1, 0, 0}},
        {"sphere at its -z pole", GEOPRIMSPHERE, 1, false, {0, 0, -5}, {0, 0, 1},
         4, 0, 1, {0, 0, -1}},
        {"tapered side", GEOPRIMTUBE, 0.5f, false, {-5, 0, 0}, {1, 0, 0},
         4.25f, 0, 0, {-h, 0.5f * h, 0}},
        {"widening side", GEOPRIMTUBE, 2, false, {-5, 0, 0}, {1, 0, 0},
         3.5f, 0, 0, {-1, 0, 0}},
        {"top cap", GEOPRIMTUBE, 0.5f, true, {0.2f, 5, 0}, {0, -1, 0},
         4.5f, 0, 0, {0, 1, 0}},
        {"side in front of the bottom cap", GEOPRIMTUBE, 0.5f, true, {0.7f, 5, 0}, {0, -1, 0},
         4.9f, 0, 0, {h, 0.5f * h, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GEO_TransformPrim *q = rtAddQuadric(d, c.type, rtScale(1));
        if (auto *tube = dynamic_cast<GEO_PrimTube *>(q)) {
            tube->setTaper(c.taper);
            tube->setClosed(c.caps);
        }
        GU_RayTree tree(&d);
        RtShot s = rtShoot(tree, c.org, c.dir);
        ASSERT_GE(s.n, 1);
        EXPECT_EQ(s.prim, q);
        EXPECT_NEAR(s.t, c.t, 1e-5);
        EXPECT_NEAR(s.u, c.u, 1e-6);
        EXPECT_NEAR(s.v, c.v, 1e-6);
        for (int a = 0; a < 3; a++)
            EXPECT_NEAR(s.nml[a], c.nml[a], 1e-5) << a;
    }
}

TEST_F(GU_RayTreeTest, MetaballHitsCarryNoPrimitive)
{
    GU_Detail d;
    ASSERT_NE(rtAddQuadric(d, GEOPRIMMETABALL, rtScale(2)), nullptr);
    GU_RayTree tree(&d);
    ASSERT_EQ(tree.leafCount(), 1);
    RtShot s = rtShoot(tree, UT_Vector3(0, 0, -10), UT_Vector3(0, 0, 1));
    ASSERT_EQ(s.n, 1);
    EXPECT_EQ(s.prim, nullptr);
    EXPECT_EQ(s.u, 0);
    EXPECT_EQ(s.v, 0);
    EXPECT_GT(s.t, 8);
    EXPECT_LT(s.t, 10);
}

// A tree over one primitive answers for that primitive alone: the
// detail's metaball field joins only a metaball's own tree. In another
// primitive's tree it would make a pick that meets only a ball hit the
// primitive, and a crossing query fail (the field pairs with no leaf).
TEST_F(GU_RayTreeTest, OnePrimitivesTreeHoldsTheMetaballFieldOnlyForAMetaball)
{
    GU_Detail d;
    GEO_TransformPrim *ball = rtAddQuadric(d, GEOPRIMMETABALL, rtScale(2));
    GEO_PrimPoly *tri = rtAddPoly(d, {{9, -1, 0}, {11, -1, 0}, {10, 1, 0}});
    GEO_PrimPoly *edge = rtAddPoly(d, {{10, -2, 0}, {10, 2, 0}}, 0);
    struct Case {
        const char *name;
        const GEO_Primitive *prim;
        int polyEdges;
        int ballHits, triangleHits;
    } cases[] = {{"triangle", tri, 0, 0, 1},
                 {"edge runs", edge, 1, 0, 0},
                 {"metaball", ball, 0, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_RayTree tree(&d, c.prim, c.polyEdges);
        EXPECT_EQ(tree.leafCount(), 1);
        EXPECT_EQ(rtShoot(tree, UT_Vector3(0, 0, -10), UT_Vector3(0, 0, 1)).n, c.ballHits);
        EXPECT_EQ(rtShoot(tree, UT_Vector3(10.5f, -0.5f, -10), UT_Vector3(0, 0, 1)).n,
                  c.triangleHits);
    }
    // The edge and the triangle's outline cross at two points, whatever
    // balls the detail holds.
    GU_RayTree runs(&d, edge, 1), outline(&d, tri, 1);
    GU_RayInfo info;
    info.init(1e17f, 0, GU_FIND_ALL, 0.01f);
    EXPECT_EQ(runs.intersect(outline, info), 2);
}

TEST_F(GU_RayTreeTest, PolylineRunsAnswerWithinTheTolerance)
{
    GU_Detail d;
    // Edges 0-1 along x, 1-2 along y.
    GEO_PrimPoly *p = rtAddPoly(d, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, 0);
    GU_RayTree tree(&d, p, 1);
    struct Case {
        const char *name;
        UT_Vector3 o, dir;
        float tmax;
        int hit;
        float u, d2;
    } cases[] = {
        {"just inside the tolerance", {0.5f, 0.099f, -1}, {0, 0, 1}, 1e18f, 1, 0.25f,
         0.099f * 0.099f},
        {"just outside", {0.5f, 0.101f, -1}, {0, 0, 1}, 1e18f, 0, 0, 0},
        {"parallel to the edge, within the tolerance", {0.5f, 0.05f, 0}, {1, 0, 0}, 1, 0, 0, 0},
        {"beyond the end", {-0.05f, 0, -1}, {0, 0, 1}, 1e18f, 1, 0, 0.0025f},
        {"second edge", {2, 1.5f, -1}, {0, 0, 1}, 1e18f, 1, 1.75f, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RtShot s = rtShoot(tree, c.o, c.dir, GU_FIND_NEAREST, 0.1f, c.tmax);
        EXPECT_EQ(s.n, c.hit);
        if (c.hit) {
            EXPECT_NEAR(s.u, c.u, 1e-5);
            EXPECT_NEAR(s.d, c.d2, 1e-6);
        }
    }
    // A closed polygon's last run reports u in [n - 1, n].
    GU_Detail sq;
    GEO_PrimPoly *q = rtAddPoly(sq, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    GU_RayTree qt(&sq, q, 1);
    RtShot s = rtShoot(qt, UT_Vector3(0, 0.25f, -1), UT_Vector3(0, 0, 1), GU_FIND_NEAREST, 0.01f);
    ASSERT_EQ(s.n, 1);
    EXPECT_NEAR(s.u, 3.75f, 1e-5);
    // Point distances: an edge of zero length is measured from parameter 0.5.
    GU_RayPolylineLeaf zero(nullptr, 0, {{1, 1, 1}, {1, 1, 1}});
    GU_RayMinInfo mi;
    mi.init(100);
    EXPECT_EQ(zero.minDistance(UT_Vector3(1, 1, 3), mi), 1);
    EXPECT_FLOAT_EQ(mi.best, 4);
    EXPECT_FLOAT_EQ(mi.u1, 0.5f);
}

// ---------------------------------------------------------------------------
// Queries

namespace {

// A closed axis-aligned box of triangles (two per face, outward normals).
void
rtAddBox(GU_Detail &d, const UT_Vector3 &lo, const UT_Vector3 &hi)
{
    UT_Vector3 c[8];
    for (int i = 0; i < 8; i++)
        c[i] = UT_Vector3(i & 1 ? hi.x() : lo.x(), i & 2 ? hi.y() : lo.y(), i & 4 ? hi.z() : lo.z());
    const int f[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                         {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto &q : f) {
        rtAddPoly(d, {c[q[0]], c[q[1]], c[q[2]]});
        rtAddPoly(d, {c[q[0]], c[q[2]], c[q[3]]});
    }
}

} // namespace

TEST_F(GU_RayTreeTest, InsideTests)
{
    GU_Detail d;
    rtAddBox(d, UT_Vector3(-1, -1, -1), UT_Vector3(1, 1, 1));
    GU_RayTree tree(&d);
    struct Case {
        UT_Vector3 p;
        int parity;
        int normal;
    } cases[] = {{{0, 0, 0}, 1, 1},      {{0.9f, -0.5f, 0.3f}, 1, 1}, {{0.99f, 0.99f, 0.99f}, 1, 1},
                 {{3, 0, 0}, -1, -1},   {{1.0005f, 0, 0}, -1, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.p.x()));
        const GEO_Primitive *on = nullptr;
        EXPECT_EQ(tree.isInside(UT_Vector4(c.p.x(), c.p.y(), c.p.z(), 1), &on, 3, 1, 1), c.parity);
        EXPECT_EQ(tree.isInsideByNormal(UT_Vector4(c.p.x(), c.p.y(), c.p.z(), 1), &on, 3, 1, 1),
                  c.normal);
    }
    // A point on a face: 0 from the parity test with the face, +-1 from the
    // normal test.
    const GEO_Primitive *on = nullptr;
    EXPECT_EQ(tree.isInside(UT_Vector4(1, 0.3f, 0.2f, 1), &on, 3, 1, 1), GU_RAY_ON_SURFACE);
    EXPECT_NE(on, nullptr);
    int byNormal = tree.isInsideByNormal(UT_Vector4(1, 0.3f, 0.2f, 1), &on, 3, 1, 1);
    EXPECT_TRUE(byNormal == 1 || byNormal == -1);
    EXPECT_EQ(on, nullptr);
    // Interrupted: an answer of its own, and the convenience form is false.
    // Counting the stopped ray as one without hits, and voting on, would
    // hand an unfinished test back as a finished inside or outside answer
    // (a failure reported as a success), so the test ends there instead.
    UT_Interrupt *intr = UTgetInterrupt();
    gutest::watchPolls(1);
    intr->opStart("inside");
    // The interrupt is polled every 256 node visits.
    int answer = GU_RAY_INSIDE, tests = 0;
    while (answer == GU_RAY_INSIDE && tests++ < 1000)
        answer = tree.isInside(UT_Vector4(0, 0, 0, 1), nullptr, 3, 1, 1, intr);
    EXPECT_EQ(answer, GU_RAY_INTERRUPTED);
    EXPECT_EQ(gutest::polls(), 1);
    intr->opEnd();
    gutest::stopWatchingPolls();
    EXPECT_TRUE(tree.isInside(UT_Vector3(0, 0, 0)));
}

TEST_F(GU_RayTreeTest, ParityCountsEveryCrossingOfOneLeaf)
{
    // All metaballs answer as one leaf, and one ray may cross it many times.
    // The first ray of seed 1 leaves the ball around the origin and then
    // passes through the centres of two more balls along it: 5 crossings,
    // odd, so the origin is inside.
    const UT_Vector3 dir = GU_RayTree::insideRayDirection(1, 0);
    GU_Detail d;
    for (float at : {0.0f, 4.0f, 8.0f}) {
        ASSERT_NE(rtAddQuadric(d, GEOPRIMMETABALL, rtScale(1, at * dir)), nullptr);
    }
    GU_RayTree tree(&d);
    ASSERT_EQ(tree.leafCount(), 1);
    EXPECT_EQ(tree.isInside(UT_Vector4(0, 0, 0, 1), nullptr, 1, 1, 1), GU_RAY_INSIDE);
    // Between the balls the same ray crosses four times: outside.
    UT_Vector3 gap = 2.0f * dir;
    EXPECT_EQ(tree.isInside(UT_Vector4(gap.x(), gap.y(), gap.z(), 1), nullptr, 1, 1, 1),
              GU_RAY_OUTSIDE);
}

// The inside test draws its directions from a state of its own. Seeding
// the shared generator instead would hand the next caller the inside
// test's sequence, not the one its own seed started, and two cooking
// threads would race on the shared state.
TEST_F(GU_RayTreeTest, InsideTestLeavesTheSharedGeneratorAlone)
{
    GU_Detail d;
    rtAddBox(d, UT_Vector3(-1, -1, -1), UT_Vector3(1, 1, 1));
    GU_RayTree tree(&d);
    UTsrand48(77);
    double expect = UTdrand48();
    UTsrand48(77);
    tree.isInside(UT_Vector3(0, 0, 0));
    EXPECT_EQ(UTdrand48(), expect);
}

// The rays' directions against tests/gu/inside_ray_ref.py, written from
// the rules: three 48-bit draws a, b, c make (b - 0.5, a - 0.5, c - 0.5),
// the differences of the doubles rounded once to float and the vector
// normalised in double precision. Float differences and a float
// normalisation miss these by an ulp in most rays.
TEST_F(GU_RayTreeTest, InsideRayDirectionsFollowTheDraws)
{
    struct Case {
        long seed;
        int ray;
        float dir[3];
    } cases[] = {
        {1, 0, {-0.0799145624f, -0.804930329f, 0.587963343f}},
        {1, 1, {0.123890474f, -0.310275644f, -0.942539215f}},
        {1, 2, {0.774597883f, -0.493425131f, 0.395638406f}},
        {1, 3, {-0.698302805f, -0.62760216f, 0.34422192f}},
        {77, 0, {-0.680798888f, -0.380260557f, 0.626030982f}},
        {77, 1, {0.586285293f, 0.754000962f, -0.296229899f}},
        {77, 2, {-0.588308454f, 0.755804658f, -0.287493348f}},
        {-5, 0, {-0.636348605f, 0.738346398f, -0.223394468f}},
        {-5, 1, {0.543953955f, 0.170960158f, 0.821514904f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.seed) + " ray " + std::to_string(c.ray));
        const UT_Vector3 d = GU_RayTree::insideRayDirection(c.seed, c.ray);
        EXPECT_EQ(d.x(), c.dir[0]);
        EXPECT_EQ(d.y(), c.dir[1]);
        EXPECT_EQ(d.z(), c.dir[2]);
    }
}

TEST_F(GU_RayTreeTest, TreeAgainstTreeCrossings)
{
    GU_Detail d;
    // A zig-zag and a line crossing it twice, in z = 0.
    GEO_PrimPoly *a = rtAddPoly(d, {{0, -1, 0}, {1, 1, 0}, {2, -1, 0}}, 0);
    GEO_PrimPoly *b = rtAddPoly(d, {{-1, 0, 0}, {3, 0, 0}}, 0);
    GU_RayTree ta(&d, a, 1), tb(&d, b, 1);
    GU_RayInfo info;
    info.init(1e17f, 0, GU_FIND_ALL, 0.01f);
    int n = ta.intersect(tb, info);
    ASSERT_EQ(n, 2);
    ASSERT_EQ(info.hitList()->size(), 2u);
    // Crossings at x = 0.5 (a's edge 0 at 0.5) and x = 1.5 (edge 1 at 0.5);
    // on b at (x + 1) / 4.
    EXPECT_NEAR((*info.hitList())[0].t, 0.5f, 1e-4);
    EXPECT_NEAR((*info.hitList())[0].u, 0.375f, 1e-4);
    EXPECT_NEAR((*info.hitList())[1].t, 1.5f, 1e-4);
    EXPECT_NEAR((*info.hitList())[1].u, 0.625f, 1e-4);
    // Through the primitives.
    std::vector<UT_Vector4> ha, hb;
    auto *pa = dynamic_cast<GU_PrimPoly *>(a);
    auto *pb = dynamic_cast<GU_PrimPoly *>(b);
    EXPECT_EQ(pa->intersect(*pb, ha, hb, 0.01f), 2);
    EXPECT_EQ(ha.size(), 2u);
    // A crossing at a shared vertex is met by two edges: it counts once.
    GU_Detail v;
    GEO_PrimPoly *c = rtAddPoly(v, {{0, -1, 0}, {1, 0, 0}, {2, -1, 0}}, 0);
    GEO_PrimPoly *e = rtAddPoly(v, {{1, -1, 0}, {1, 1, 0}}, 0);
    GU_RayTree tc(&v, c, 1), te(&v, e, 1);
    info.init(1e17f, 0, GU_FIND_ALL, 0.01f);
    EXPECT_EQ(tc.intersect(te, info), 1);
}

// Two long open polylines: a = (x, sin x) for x = 0.1 i, i < 201, and
// b = (x, 0.5 cos 1.3x + 0.1) for x = 0.125 i, i < 161. Their crossings, as
// a's edge index plus the fraction along that edge, come from shapely's
// intersection of the same float32 points (the walk pairs hundreds of edge
// runs through both hierarchies).
TEST_F(GU_RayTreeTest, LongPolylinesCrossWhereShapelySays)
{
    const double expected[] = {5.144788,  32.664134,  62.495609, 89.917532,
                               121.583253, 154.241673, 194.810536};
    GU_Detail d;
    std::vector<UT_Vector3> pa, pb;
    for (int i = 0; i < 201; i++)
        pa.push_back(UT_Vector3(0.1f * float(i), float(std::sin(0.1 * i)), 0));
    for (int i = 0; i < 161; i++)
        pb.push_back(UT_Vector3(0.125f * float(i), float(0.5 * std::cos(1.3 * 0.125 * i) + 0.1), 0));
    GEO_PrimPoly *a = rtAddPoly(d, pa, 0);
    GEO_PrimPoly *b = rtAddPoly(d, pb, 0);
    GU_RayTree ta(&d, a, 1), tb(&d, b, 1);
    // More runs than one leaf node holds: the walk pairs lanes of both
    // hierarchies.
    ASSERT_GT(ta.leafCount(), 4);
    ASSERT_GT(tb.leafCount(), 4);
    GU_RayInfo info;
    info.init(1e17f, 0, GU_FIND_ALL, 0.001f);
    EXPECT_EQ(ta.intersect(tb, info), 7);
    ASSERT_EQ(info.hitList()->size(), 7u);
    for (size_t i = 0; i < 7; i++)
        EXPECT_NEAR((*info.hitList())[i].t, expected[i], 1e-4) << "crossing " << i;
}

TEST_F(GU_RayTreeTest, NearestPointsAndPairs)
{
    GU_Detail d;
    GEO_PrimPoly *a = rtAddPoly(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 0);
    GEO_PrimPoly *b = rtAddPoly(d, {{3, 0, 0}, {3, 1, 0}}, 0);
    GU_RayTree ta(&d, a, 1), tb(&d, b, 1);
    GU_RayMinInfo mi;
    mi.init(100);
    EXPECT_EQ(ta.minimumPoint(UT_Vector3(0.5f, -2, 0), mi), 1);
    EXPECT_FLOAT_EQ(mi.best, 4);
    EXPECT_FLOAT_EQ(mi.u1, 0.5f);
    mi.init(100, 1e-12f);
    EXPECT_EQ(ta.minimumDistance(tb, mi), 1);
    EXPECT_FLOAT_EQ(mi.best, 4); // parallel edges x = 1 and x = 3
    // Through the primitives' defaults.
    float dist = 0;
    auto *pa = dynamic_cast<GU_PrimPoly *>(a);
    EXPECT_EQ(pa->minimumDistanceToPoint(UT_Vector3(0.5f, -2, 0), 10, &dist), 1);
    EXPECT_FLOAT_EQ(dist, 2);
}

// Two edge runs are measured pair by pair at the exact closest points of
// their edges. Shooting each edge as a ray into the other run instead
// skips every pair of parallel edges, so two parallel runs would report
// no distance at all, and a ray's closest approach clamped to one edge's
// end is not the nearest point of the other: the exact pair distance is
// kept on purpose.
TEST_F(GU_RayTreeTest, EdgeRunPairsMeasureTheirExactClosestPoints)
{
    struct Case {
        const char *what;
        std::vector<UT_Vector3> a, b;
        float d2, u1, u2;
    } cases[] = {
        {"parallel single edges", {{0, 0, 0}, {2, 0, 0}}, {{1, 1, 0}, {4, 1, 0}}, 1, 0, 0},
        {"skew edges", {{0, 0, 0}, {2, 0, 0}}, {{1, -1, 1}, {1, 1, 1}}, 1, 0.5f, 0.5f},
        {"parallel runs of two edges", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
         {{-1, 0, 3}, {0.5f, 0, 3}, {3, 0, 3}}, 9, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GEO_PrimPoly *a = rtAddPoly(d, c.a, 0);
        GEO_PrimPoly *b = rtAddPoly(d, c.b, 0);
        GU_RayTree ta(&d, a, 1), tb(&d, b, 1);
        GU_RayMinInfo mi;
        mi.init(100, 1e-12f);
        ASSERT_EQ(ta.minimumDistance(tb, mi), 1);
        EXPECT_NEAR(mi.best, c.d2, 1e-5);
        // Parallel pairs have many nearest points: the parameters only
        // need to name one of them.
        auto at = [](const std::vector<UT_Vector3> &run, float u) {
            size_t i = std::min(size_t(u), run.size() - 2);
            float f = u - float(i);
            const UT_Vector3 &p = run[i], &q = run[i + 1];
            return UT_Vector3(p.x() + f * (q.x() - p.x()), p.y() + f * (q.y() - p.y()),
                              p.z() + f * (q.z() - p.z()));
        };
        UT_Vector3 pa = at(c.a, mi.u1), pb = at(c.b, mi.u2);
        float dx = pa.x() - pb.x(), dy = pa.y() - pb.y(), dz = pa.z() - pb.z();
        EXPECT_NEAR(dx * dx + dy * dy + dz * dz, c.d2, 1e-4);
        if (c.u1 > 0 || c.u2 > 0) {
            EXPECT_NEAR(mi.u1, c.u1, 1e-5);
            EXPECT_NEAR(mi.u2, c.u2, 1e-5);
        }
    }
}

TEST_F(GU_RayTreeTest, PrimitiveTreesAndCaches)
{
    GU_Detail d;
    GEO_PrimPoly *p = rtAddPoly(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    auto *gp = dynamic_cast<GU_PrimPoly *>(p);
    int created = 0;
    GU_RayIntersect *r = gp->getRayIntersector(&created);
    ASSERT_NE(GUrayTree(r), nullptr);
    EXPECT_EQ(rtShoot(*GUrayTree(r), UT_Vector3(0.2f, 0.2f, 1), UT_Vector3(0, 0, -1)).n, 1);
    if (created)
        delete r;
    // A cache answers for moved geometry once it was marked dirty.
    gp->buildRayCache();
    ASSERT_NE(GUrayTree(gp->getRayCache()), nullptr);
    for (int i = 0; i < 3; i++)
        p->getVertex(unsigned(i)).getPt()->getPos().x() += 5;
    gp->notifyTranslate(GU_CACHE_RAY, UT_Vector3(5, 0, 0));
    EXPECT_EQ(gp->getRayCache(), nullptr);
    gp->buildRayCache();
    GU_RayTree *t = GUrayTree(gp->getRayCache());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(rtShoot(*t, UT_Vector3(5.2f, 0.2f, 1), UT_Vector3(0, 0, -1)).n, 1);
    EXPECT_EQ(rtShoot(*t, UT_Vector3(0.2f, 0.2f, 1), UT_Vector3(0, 0, -1)).n, 0);
    // Circles, tubes and spheres get a tree of their own.
    GU_Detail q;
    GEO_TransformPrim *tube = rtAddQuadric(q, GEOPRIMTUBE, rtScale(1));
    GU_Primitive *gu = GUprimitive(tube);
    ASSERT_NE(gu, nullptr);
    r = gu->getRayIntersector(&created);
    ASSERT_NE(GUrayTree(r), nullptr);
    EXPECT_EQ(GUrayTree(r)->leafCount(), 1);
    if (created)
        delete r;
}

// A flat NURB surface S(u, v) over the unit square, trimmed to the square
// [0.25, 0.75] x [0.25, 0.75] of its domain. Rays straight down at (x, y)
// meet it at u, v = x, y (in some order; the trim square is symmetric):
// the exact patch tree and the detail's tessellated tree both drop hits
// outside the trim when trims count, and keep them all when they are
// ignored.
TEST_F(GU_RayTreeTest, TrimmedSurfacesRejectHitsOutsideTheirLoops)
{
    GU_Detail d;
    GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 2, 2, 2, 2);
    ASSERT_NE(s, nullptr);
    GUflatGrid(s);
    GEO_Profiles *profiles = s->profiles(1);
    const float loop[] = {0.25f, 0.25f, 0.75f, 0.25f, 0.75f, 0.75f, 0.25f, 0.75f};
    GD_PrimPoly *trim = GD_PrimPoly::build(profiles, 4, 1, 1);
    for (unsigned i = 0; i < 4; i++)
        trim->getPoint(i)->setPos(UT_Vector3(loop[2 * i], loop[2 * i + 1], 1));
    profiles->newTrimRegion(0)->appendCurve(trim, 0.0f, 4.0f);

    GU_RayTree exact(&d, s, 0), tessellated(&d);
    struct Case {
        float x, y;
        bool inTrim;
    } cases[] = {{0.5f, 0.5f, true}, {0.3f, 0.7f, true}, {0.1f, 0.1f, false},
                 {0.9f, 0.5f, false}, {0.5f, 0.2f, false}};
    for (const Case &c : cases)
        for (int ignore : {0, 1})
            for (GU_RayTree *tree : {&exact, &tessellated}) {
                SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " ignore " << ignore
                                                << (tree == &exact ? " exact" : " detail"));
                GU_RayInfo info;
                info.init(1e18f, 0, GU_FIND_NEAREST, 0.001f, ignore);
                const UT_Vector3 o(c.x, c.y, 1), down(0, 0, -1);
                const bool want = ignore || c.inTrim;
                EXPECT_EQ(tree->sendRay(o, down, info) > 0, want);
                EXPECT_EQ(info.myHasHit != 0, want);
                if (want) {
                    EXPECT_EQ(info.myPrim, s);
                    EXPECT_NEAR(info.myT, 1, 1e-4);
                }
            }
}

// The detail's tree tessellates a spline surface into grid cells whose hits
// answer the surface's own (u, v), as the surface's exact tree does. A flat
// 4 x 4 surface of order 4 whose CVs lie evenly over [0, 3]^2 is a single
// span over the domain [0, 1]^2 with S(u, v) = (3u, 3v, 0) (a Bezier patch
// of evenly spaced CVs reproduces the linear map): a ray down at (x, y)
// meets it at u = x / 3, v = y / 3.
TEST_F(GU_RayTreeTest, TessellatedSurfaceHitsAnswerTheSurfaceParameters)
{
    GU_Detail d;
    GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 4, 4, 4, 4);
    ASSERT_NE(s, nullptr);
    GUflatGrid(s);
    GU_RayTree exact(&d, s, 0), tessellated(&d);
    const float at[][2] = {{0.6f, 1.5f}, {1.5f, 2.4f}, {2.4f, 0.6f}, {0.1f, 2.9f}};
    for (const auto &p : at)
        for (GU_RayTree *tree : {&exact, &tessellated}) {
            SCOPED_TRACE(testing::Message() << p[0] << " " << p[1]
                                            << (tree == &exact ? " exact" : " detail"));
            GU_RayInfo info;
            info.init(1e18f, 0, GU_FIND_NEAREST, 0.001f);
            ASSERT_GT(tree->sendRay(UT_Vector3(p[0], p[1], 1), UT_Vector3(0, 0, -1), info), 0);
            EXPECT_EQ(info.myPrim, s);
            EXPECT_NEAR(info.myU, p[0] / 3, 1e-4);
            EXPECT_NEAR(info.myV, p[1] / 3, 1e-4);
        }
}

// A single patch of 4 x 4 CVs at (c, r, z_c) with z = 0, 3, 3, 0 across the
// columns: x = 3u and z = 3 (B1 + B2)(u) = 9u(1 - u) (cubic Bernstein
// weights). A line along +x at z = 1 crosses it twice, at
// u = (1 -+ sqrt(5) / 3) / 2, so x = 0.381966 and 2.618034. Both leaves keep
// both crossings. A ray's patch search answers 1 for any hit; a segment's
// answers what the curve/surface search kept, which the Bezier leaf passes
// on and the NURB leaf answers as 1. The tree sums what its leaves answer.
TEST_F(GU_RayTreeTest, SurfaceLeavesAnswerHitsKeptOrOne)
{
    struct Case {
        const char *name;
        bool bezier;
        int segmentAnswer;
    } cases[] = {{"bezier", true, 2}, {"nurb", false, 1}};
    const double root = std::sqrt(5.0) / 3.0;
    const double xs[2] = {3 * (1 - root) / 2, 3 * (1 + root) / 2};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GEO_SplineSurface *s = nullptr;
        if (c.bezier)
            s = GU_PrimBezierMesh::build(&d, 4, 4, 4, 4);
        else
            s = GU_PrimNURBMesh::build(&d, 4, 4, 4, 4);
        ASSERT_NE(s, nullptr);
        const float bump[4] = {0, 3, 3, 0};
        for (unsigned r = 0; r < 4; r++)
            for (unsigned col = 0; col < 4; col++)
                (*s)(r, col).getPt()->setPos(UT_Vector4(float(col), float(r), bump[col], 1));
        GU_RayTree tree(&d, s, 0);
        // A segment of length 5 from x = -1: hits at t = (x + 1) / 5.
        for (int segment : {0, 1}) {
            SCOPED_TRACE(segment ? "segment" : "ray");
            GU_RayInfo info;
            info.init(segment ? 1.0f : 1e18f, 0, GU_FIND_ALL, 1e-4f, 1, segment);
            const float len = segment ? 5.0f : 1.0f;
            EXPECT_EQ(tree.sendRay(UT_Vector3(-1, 1.5f, 1), UT_Vector3(len, 0, 0), info),
                      segment ? c.segmentAnswer : 1);
            ASSERT_NE(info.hitList(), nullptr);
            std::vector<float> ts;
            for (const GU_RayHit &h : *info.hitList())
                ts.push_back(h.t * len);
            std::sort(ts.begin(), ts.end());
            ASSERT_EQ(ts.size(), 2u);
            EXPECT_NEAR(ts[0], xs[0] + 1, 1e-3);
            EXPECT_NEAR(ts[1], xs[1] + 1, 1e-3);
        }

        // The record remembers the leaf and the node the hit came from; a
        // next ray far from that node misses it there and is answered by
        // the search over the whole patch.
        GU_RayInfo near;
        near.init(1e18f, 0, GU_FIND_NEAREST, 1e-4f);
        ASSERT_GT(tree.sendRay(UT_Vector3(0.2f, 0.2f, 5), UT_Vector3(0, 0, -1), near), 0);
        EXPECT_EQ(near.myLastValid, 1);
        const void *first = near.myLastPatch;
        near.init(1e18f, 0, GU_FIND_NEAREST, 1e-4f);
        ASSERT_GT(tree.sendRay(UT_Vector3(2.8f, 2.8f, 5), UT_Vector3(0, 0, -1), near), 0);
        // z at u = v = 2.8 / 3 from the Bernstein form above.
        const double u = 2.8 / 3;
        EXPECT_NEAR(near.myT, 5 - 9 * u * (1 - u), 1e-3);
        EXPECT_NEAR(near.myU, u, 1e-3);
        EXPECT_NE(near.myLastPatch, first);

        // The warm start's hit does not end the search: back along the
        // line the node of the near crossing is met again, at the far
        // crossing, and stopping there would answer the farther of the two.
        GU_RayInfo back;
        back.init(1e18f, 0, GU_FIND_NEAREST, 1e-4f);
        ASSERT_GT(tree.sendRay(UT_Vector3(-1, 1.5f, 1), UT_Vector3(1, 0, 0), back), 0);
        EXPECT_NEAR(back.myT, xs[0] + 1, 1e-3);
        ASSERT_EQ(back.myLastValid, 1);
        back.init(1e18f, 0, GU_FIND_NEAREST, 1e-4f);
        ASSERT_GT(tree.sendRay(UT_Vector3(4, 1.5f, 1), UT_Vector3(-1, 0, 0), back), 0);
        EXPECT_NEAR(back.myT, 4 - xs[1], 1e-3);
    }
}

// A surface leaf's hit answers the surface's own knot-domain (u, v) (the
// patch spans its breakpoints) and the normal there. The hit parameters are
// not mapped from the unit domain first: on a surface whose knots pass 1
// that would take the normal at another place of the surface. Two bumps
// side by side along u, breakpoints 0, 1, 2, each z = 9s(1 - s) over
// x = 3s (Bernstein form, worked by hand): a ray down at x = 1 hits at
// u = 1/3, where the slope dz/dx = 3 - 6s is 1, so the normal is
// across (1, 0, 1); at u = 2/3 it would be across (1, 0, -1).
TEST_F(GU_RayTreeTest, SurfaceHitNormalsAreTakenAtTheKnotDomainParameters)
{
    GU_Detail d;
    GEO_SplineSurface *s = GU_PrimBezierMesh::build(&d, 4, 7, 4, 4);
    ASSERT_NE(s, nullptr);
    const float z[7] = {0, 3, 3, 0, 3, 3, 0};
    for (unsigned r = 0; r < 4; r++)
        for (unsigned col = 0; col < 7; col++)
            (*s)(r, col).getPt()->setPos(UT_Vector4(float(col), float(r), z[col], 1));
    GU_RayTree tree(&d, s, 0);
    struct Case {
        float x;
        double u;
    } cases[] = {{1.0f, 1.0 / 3}, {4.0f, 4.0 / 3}, {5.0f, 5.0 / 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        GU_RayInfo info;
        info.init(1e18f, 0, GU_FIND_NEAREST, 1e-4f);
        ASSERT_GT(tree.sendRay(UT_Vector3(c.x, 1.5f, 5), UT_Vector3(0, 0, -1), info), 0);
        const double sl = c.u - std::floor(c.u);
        EXPECT_NEAR(info.myT, 5 - 9 * sl * (1 - sl), 1e-3);
        EXPECT_NEAR(info.myU, c.u, 1e-3);
        const double slope = 3 - 6 * sl;
        const double len = std::sqrt(1 + slope * slope);
        EXPECT_NEAR(std::fabs(info.myNml.length()), 1.0, 1e-4);
        EXPECT_NEAR((info.myNml.x() + slope * info.myNml.z()) / len, 0.0, 1e-3);
        EXPECT_NEAR(info.myNml.y(), 0.0, 1e-3);
    }
}

// The warm start of a surface leaf is the record's: each record re-enters
// the node its own last hit came from, whatever other records hit since on
// the same tree; a record the tree did not make (another tree's, or this
// tree's before a rebuild) starts cold; an every-hit query searches the
// whole patch. The patch is the bump z = 9u(1-u) over [0, 3] x [0, 3]: a
// ray along x at z = 1 crosses it at x = 3(1 -+ sqrt(5)/3)/2 (Bernstein
// form, worked by hand).
TEST_F(GU_RayTreeTest, SurfaceWarmStartBelongsToTheRecordAndItsTree)
{
    const double root = std::sqrt(5.0) / 3.0;
    const double xNear = 3 * (1 - root) / 2, xFar = 3 * (1 + root) / 2;
    auto bump = [](GU_Detail &d) {
        GEO_SplineSurface *s = GU_PrimBezierMesh::build(&d, 4, 4, 4, 4);
        const float z[4] = {0, 3, 3, 0};
        for (unsigned r = 0; r < 4; r++)
            for (unsigned col = 0; col < 4; col++)
                (*s)(r, col).getPt()->setPos(UT_Vector4(float(col), float(r), z[col], 1));
        return s;
    };
    GU_Detail d;
    GEO_SplineSurface *s = bump(d);
    ASSERT_NE(s, nullptr);
    GU_RayTree tree(&d, s, 0);
    const UT_Vector3 fromLeft(-1, 1.5f, 1), right(1, 0, 0);
    const UT_Vector3 fromRight(4, 1.5f, 1), left(-1, 0, 0);

    // Two records on one tree: the one from the left last hit the near
    // crossing, the one from the right the far one. Another ray of the
    // left record starts at its own node and still finds the near crossing
    // first.
    GU_RayInfo a, b;
    a.init(1e18f, 0, GU_FIND_NEAREST, 1e-4f);
    ASSERT_GT(tree.sendRay(fromLeft, right, a), 0);
    EXPECT_NEAR(a.myT, xNear + 1, 1e-3);
    GU_PatchHull *aNode = a.myLastPatch;
    ASSERT_NE(aNode, nullptr);
    b.init(1e18f, 0, GU_FIND_NEAREST, 1e-4f);
    ASSERT_GT(tree.sendRay(fromRight, left, b), 0);
    EXPECT_NEAR(b.myT, 4 - xFar, 1e-3);
    EXPECT_NE(b.myLastPatch, aNode);
    a.init(1e18f, 0, GU_FIND_NEAREST, 1e-4f);
    ASSERT_GT(tree.sendRay(fromLeft, right, a), 0);
    EXPECT_NEAR(a.myT, xNear + 1, 1e-3);
    EXPECT_EQ(a.myLastPatch, aNode);
    // The right record's node holds the crossing the left ray meets second:
    // entered first, it only bounds the search, which still reports the
    // nearer crossing (and its node), or in farthest mode the farther one.
    for (int farthest : {0, 1}) {
        SCOPED_TRACE(farthest ? "farthest" : "nearest");
        b.init(1e18f, 0, GU_FIND_NEAREST, 1e-4f);
        ASSERT_GT(tree.sendRay(fromRight, left, b), 0);
        b.init(1e18f, 0, farthest ? GU_FIND_FARTHEST : GU_FIND_NEAREST, 1e-4f);
        ASSERT_GT(tree.sendRay(fromLeft, right, b), 0);
        EXPECT_NEAR(b.myT, (farthest ? xFar : xNear) + 1, 1e-3);
    }
    b.init(1e18f, 0, GU_FIND_NEAREST, 1e-4f);
    ASSERT_GT(tree.sendRay(fromLeft, right, b), 0);
    EXPECT_EQ(b.myLastPatch, aNode);

    // An every-hit ray on a warm record still reports both crossings.
    GU_RayInfo all;
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass ? "warm" : "cold");
        all.init(1e18f, 0, GU_FIND_ALL, 1e-4f);
        all.hitList()->clear();
        ASSERT_GT(tree.sendRay(fromLeft, right, all), 0);
        EXPECT_EQ(all.myLastValid, 1);
        std::vector<float> ts;
        for (const GU_RayHit &h : *all.hitList())
            ts.push_back(h.t);
        std::sort(ts.begin(), ts.end());
        ASSERT_EQ(ts.size(), 2u);
        EXPECT_NEAR(ts[0], xNear + 1, 1e-3);
        EXPECT_NEAR(ts[1], xFar + 1, 1e-3);
    }

    // The left record on another tree over the same surface, and on this
    // tree after a rebuild: its node is not entered; the new tree's answer
    // and node take its place.
    GU_Detail d2;
    GEO_SplineSurface *s2 = bump(d2);
    ASSERT_NE(s2, nullptr);
    GU_RayTree other(&d2, s2, 0);
    struct Case {
        const char *name;
        std::function<GU_RayTree &()> tree;
    } cases[] = {
        {"another tree", [&]() -> GU_RayTree & { return other; }},
        {"rebuilt", [&]() -> GU_RayTree & {
             tree.rebuild(&d, s, 0);
             return tree;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_RayTree &t = c.tree();
        const uint64_t before = a.myLastTree;
        a.init(1e18f, 0, GU_FIND_NEAREST, 1e-4f);
        ASSERT_GT(t.sendRay(fromRight, left, a), 0);
        EXPECT_NEAR(a.myT, 4 - xFar, 1e-3);
        EXPECT_NE(a.myLastTree, before);
        EXPECT_NE(a.myLastPatch, aNode);
        aNode = a.myLastPatch;
    }
}

// The detail's tree cuts a spline surface along the grid of its conversion
// sampling at level of detail 1: 1 + trunc(12 f) samples per span, where
// f = 1 up to 49 knot-grid nodes and 49 / nodes beyond, the last line
// only on an open direction; one cell per grid cell, wrapping where the
// surface does.
TEST_F(GU_RayTreeTest, TessellatedSurfacesCutAlongTheConversionSampling)
{
    struct Case {
        const char *name;
        int rows, cols, wrapU, bezier, cells;
    } cases[] = {
        // One span each way, 4 nodes: 13 samples a span, 14 x 14 grid.
        {"one span", 4, 4, 0, 0, 13 * 13},
        // 8 x 8 spans, 81 nodes: 1 + trunc(12 * 49 / 81) = 8 a span.
        {"8 x 8 spans", 11, 11, 0, 0, 64 * 64},
        // Closed in U without end interpolation: 6 spans, 7 x 2 nodes,
        // 78 columns and as many cells around; 14 rows, 13 cells.
        {"closed in u", 4, 6, 1, 0, 78 * 13},
        // A Bezier surface of 2 x 1 spans: 27 x 14 grid.
        {"bezier", 4, 7, 0, 1, 26 * 13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GEO_SplineSurface *s = nullptr;
        if (c.bezier)
            s = GU_PrimBezierMesh::build(&d, c.rows, c.cols, 4, 4);
        else
            s = GU_PrimNURBMesh::build(&d, c.rows, c.cols, 4, 4, c.wrapU, 0, !c.wrapU);
        ASSERT_NE(s, nullptr);
        GUheightGrid(s);
        GU_RayTree tree(&d);
        EXPECT_EQ(tree.leafCount(), c.cells);
    }
}

// On the sampling's grid nodes the cells meet the surface itself. A
// Bezier patch of 4 x 4 CVs at (c, r, z_rc) has x = 3u, y = 3v and
// z = sum B_c(u) B_r(v) z_rc (cubic Bernstein weights); its nodes lie at
// u, v = i / 13, j / 13.
TEST_F(GU_RayTreeTest, TessellatedSurfaceGridNodesLieOnTheSurface)
{
    GU_Detail d;
    GU_PrimBezierMesh *s = GU_PrimBezierMesh::build(&d, 4, 4, 4, 4);
    ASSERT_NE(s, nullptr);
    GUheightGrid(s);
    auto bern = [](int k, double t) {
        const double c[] = {1, 3, 3, 1};
        return c[k] * std::pow(t, k) * std::pow(1 - t, 3 - k);
    };
    GU_RayTree tree(&d);
    const int nodes[][2] = {{1, 5}, {4, 9}, {7, 2}, {11, 11}, {3, 12}};
    for (const auto &n : nodes) {
        const double u = n[0] / 13.0, v = n[1] / 13.0;
        double z = 0;
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                z += bern(c, u) * bern(r, v) * std::sin(0.9 * c) * std::cos(0.7 * r);
        SCOPED_TRACE(testing::Message() << n[0] << " " << n[1]);
        GU_RayInfo info;
        info.init(1e18f, 0, GU_FIND_NEAREST, 0.001f);
        ASSERT_GT(tree.sendRay(UT_Vector3(float(3 * u), float(3 * v), 5), UT_Vector3(0, 0, -1),
                               info),
                  0);
        EXPECT_NEAR(info.myT, 5 - z, 2e-4);
        EXPECT_NEAR(info.myU, u, 1e-4);
        EXPECT_NEAR(info.myV, v, 1e-4);
    }
}

TEST_F(GU_RayTreeTest, SplineSpansStandBehindTheirHulls)
{
    // Span leaves take their boxes from their control points; the hull
    // searches answer rays and crossings, surfaces against polylines not.
    std::vector<UT_Vector4> cvs = {{0, 0, 0, 1}, {1, 2, 0, 1}, {2, 0, 0, 1}};
    GU_RayBezierCurveLeaf leaf(nullptr, 0, cvs, 0, 1, 0);
    EXPECT_FALSE(leaf.isDegenerate());
    EXPECT_NEAR(leaf.box().hi[1], 2, 0.01);
    GU_RayInfo info;
    info.init(1e18f, 0, GU_FIND_NEAREST, 0.1f);
    EXPECT_EQ(leaf.sendRay(UT_Vector3(1, 1, -1), UT_Vector3(0, 0, 1), info), 1);
    EXPECT_NEAR(info.myT, 1, 1e-4f);
    EXPECT_NEAR(info.myU, 0.5f, 1e-3f);
    std::vector<UT_Vector4> across = {{1, -1, 0, 1}, {1, 3, 0, 1}};
    GU_RayBezierCurveLeaf other(nullptr, 0, across, 0, 1, 0);
    GU_RayInfo meet;
    meet.init(1e18f, 0, GU_FIND_NEAREST, 0.01f);
    EXPECT_EQ(leaf.intersect(other, meet), 1);
    EXPECT_NEAR(meet.myT, 0.5f, 1e-3f);
    GU_RayNURBSurfaceLeaf patch(nullptr);
    GU_RayPolylineLeaf run(nullptr, 0, {{0, 0, 0}, {1, 0, 0}});
    EXPECT_EQ(patch.intersect(run, info), -1);
}

// A curve span leaf widens its hull's box by the query tolerance for the
// search, so a ray passing beside a straight span within the tolerance
// reaches the solve although it misses the span's own flat box; a hit names
// the leaf's primitive, and the hull keeps its own box afterwards. Straight
// span (0, 0, 0)-(2, 0, 0), rays down z from height 1 at x = 0.7, tolerance
// 0.1: 0.05 to the side, the approach is at distance 1 with squared
// distance 0.0025 and parameter 0.35; 0.11 to the side there is none.
TEST_F(GU_RayTreeTest, CurveSpanLeavesSearchWithinTheToleranceAndNameTheirPrimitive)
{
    GU_Detail d;
    GEO_PrimBezierCurve *c = GU_PrimBezierCurve::build(&d, 2, 2, 0, 1);
    ASSERT_NE(c, nullptr);
    GU_RayBezierCurveLeaf leaf(c, 0, {{0, 0, 0, 1}, {2, 0, 0, 1}}, 0, 1, 0);
    const GU_RayBox before = leaf.getHull().box;
    ASSERT_LT(before.hi[1], 0.05f);
    struct Case {
        float side;
        int hits;
    } cases[] = {{0.05f, 1}, {-0.05f, 1}, {0.11f, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.side);
        GU_RayInfo info;
        info.init(1e18f, 0, GU_FIND_NEAREST, 0.1f);
        EXPECT_EQ(leaf.sendRay(UT_Vector3(0.7f, k.side, 1), UT_Vector3(0, 0, -1), info), k.hits);
        for (int a = 0; a < 3; a++) {
            EXPECT_EQ(leaf.getHull().box.lo[a], before.lo[a]);
            EXPECT_EQ(leaf.getHull().box.hi[a], before.hi[a]);
        }
        if (!k.hits) {
            EXPECT_FALSE(info.myHasHit);
            continue;
        }
        EXPECT_EQ(info.myPrim, c);
        EXPECT_NEAR(info.myT, 1, 1e-5f);
        EXPECT_NEAR(info.myU, 0.35f, 1e-3f);
        EXPECT_NEAR(info.myD, 0.0025f, 2e-6f); // the solve is good to 0.01 of a sub-span
    }
}

// A curve span and a run of polygon edges answer each other with every
// parameter on its own side: the curve's in its knot interval, the run's as
// vertex index plus fraction, whichever of the two is asked. Expected values
// worked by hand: the straight span x = 1 from y = -1 to y = 3 over [2, 3]
// crosses the run's edge 3-4 (y = 0, x from 0 to 2) at its middle, a quarter
// along the span; the straight span z = 1, y = 1 from x = 1 to x = 3 over
// [2, 3] is nearest to the edge 4-5 (x = 2, z = 0) at (2, 1): distance 1,
// halfway along both.
TEST_F(GU_RayTreeTest, CurveSpansAndEdgeRunsExchangeTheirParameters)
{
    const std::vector<UT_Vector3> runPts = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}};
    GU_RayPolylineLeaf run(nullptr, 3, runPts);
    struct Crossing {
        const char *what;
        bool curveAsks;
        float t, u;
    } crossings[] = {
        {"curve asks", true, 2.25f, 3.5f},
        {"run asks", false, 3.5f, 2.25f},
    };
    for (const Crossing &c : crossings) {
        SCOPED_TRACE(c.what);
        GU_RayBezierCurveLeaf span(nullptr, 0, {{1, -1, 0, 1}, {1, 3, 0, 1}}, 2, 3, 0);
        GU_RayInfo info;
        info.init(1e18f, 0, GU_FIND_ALL, 0.01f);
        int n = c.curveAsks ? span.intersect(run, info) : run.intersect(span, info);
        ASSERT_GE(n, 1);
        ASSERT_FALSE(info.hitList()->empty());
        for (const GU_RayHit &h : *info.hitList()) {
            EXPECT_NEAR(h.t, c.t, 1e-3);
            EXPECT_NEAR(h.u, c.u, 1e-3);
        }
    }
    struct Nearest {
        const char *what;
        bool curveAsks;
        float u1, u2;
    } nearest[] = {
        {"curve asks", true, 2.5f, 4.5f},
        {"run asks", false, 4.5f, 2.5f},
    };
    for (const Nearest &c : nearest) {
        SCOPED_TRACE(c.what);
        GU_RayBezierCurveLeaf span(nullptr, 0, {{1, 1, 1, 1}, {3, 1, 1, 1}}, 2, 3, 0);
        GU_RayMinInfo mi;
        mi.init(100, 1e-12f);
        int r = c.curveAsks ? span.minDistance(run, mi) : run.minDistance(span, mi);
        ASSERT_EQ(r, 1);
        EXPECT_NEAR(mi.best, 1, 1e-3);
        EXPECT_NEAR(mi.u1, c.u1, 1e-3);
        EXPECT_NEAR(mi.u2, c.u2, 1e-3);
    }
}

// A surface patch leaf against the other kinds of leaf. The patch is the
// flat bilinear S(u, v) = (u, v, 0) over [0, 2] x [0, 2]; values worked by
// hand. A curve meets a surface only from the curve side: the surface
// answers -1 and the curve's crossing carries the curve parameter and the
// surface's (u, v). A mesh quadrilateral is taken as a 2 x 2 patch of its
// corners; a point or another patch by the patch distance searches. A curve
// span has no distance to a surface (the span answers other kinds with 0),
// so asked from the surface side nothing is found and the record is kept.
TEST_F(GU_RayTreeTest, SurfacePatchLeavesAgainstOtherLeaves)
{
    auto flat = [](GU_RayNURBSurfaceLeaf &leaf, float z) {
        GU_PatchHull &h = leaf.getPatch();
        h.setPatch(2, 2, 0, 2, 0, 2, 0);
        for (int r = 0; r < 2; r++)
            for (int c = 0; c < 2; c++)
                h.point(r, c) = UT_Vector4(2.0f * float(c), 2.0f * float(r), z, 1);
        h.computeBounds();
        leaf.patchChanged();
    };
    GU_RayNURBSurfaceLeaf patch(nullptr), above(nullptr);
    flat(patch, 0);
    flat(above, 1.5f);

    // The straight span (0.5, 1.5, -1) to (0.5, 1.5, 1) over [0, 1]
    // pierces the patch halfway, at (u, v) = (0.5, 1.5).
    GU_RayBezierCurveLeaf span(nullptr, 0, {{0.5f, 1.5f, -1, 1}, {0.5f, 1.5f, 1, 1}}, 0, 1, 0);
    GU_RayInfo info;
    info.init(1e18f, 0, GU_FIND_NEAREST, 0.01f);
    EXPECT_EQ(patch.intersect(span, info), -1);
    EXPECT_FALSE(info.myHasHit);
    ASSERT_GE(span.intersect(patch, info), 1);
    EXPECT_NEAR(info.myT, 0.5f, 1e-3);
    EXPECT_NEAR(info.myU, 0.5f, 1e-3);
    EXPECT_NEAR(info.myV, 1.5f, 1e-3);

    struct Pair {
        const char *what;
        GU_RayLeaf *other;
        float best;  // squared distance
        float u1;    // this patch's u at the nearest place
    };
    // The quadrilateral x = 3, y in [0.5, 1], z in [0, 1] stands 1 beyond
    // the patch's edge u = 2.
    GU_RayQuadLeaf quad(nullptr, UT_Vector3(3, 0.5f, 0), UT_Vector3(3, 1, 0), UT_Vector3(3, 1, 1),
                        UT_Vector3(3, 0.5f, 1), 0, 1, 0, 1);
    Pair pairs[] = {{"mesh quadrilateral", &quad, 1.0f, 2.0f},
                    {"surface 1.5 above", &above, 2.25f, -1.0f}};
    for (const Pair &c : pairs) {
        SCOPED_TRACE(c.what);
        // Leaf pairs solved numerically (unrefined, they are compared at
        // their centres only).
        GU_RayMinInfo m;
        m.init(100, 1e-12f);
        m.refine = 1;
        EXPECT_EQ(patch.minDistance(*c.other, m), 1);
        EXPECT_NEAR(m.best, c.best, 1e-3);
        if (c.u1 >= 0) {
            EXPECT_NEAR(m.u1, c.u1, 1e-3);
        }
    }
    GU_RayMinInfo m;
    m.init(100, 1e-12f);
    EXPECT_EQ(patch.minDistance(UT_Vector3(1.5f, 0.5f, 3), m), 1);
    EXPECT_NEAR(m.best, 9, 1e-3);
    EXPECT_NEAR(m.u1, 1.5f, 1e-3);
    EXPECT_NEAR(m.v1, 0.5f, 1e-3);

    GU_RayMinInfo none;
    none.init(100, 1e-12f);
    EXPECT_EQ(patch.minDistance(span, none), 0);
    EXPECT_EQ(none.best, 100);
    EXPECT_EQ(none.u1, 0);
    EXPECT_EQ(none.u2, 0);
}

// A tree over a synth's geometry could take any amount of memory: past its
// byte budget the build fails with a message instead of an empty tree that
// would answer "no hit".
TEST_F(GU_RayTreeTest, BuildBudgetFailsClearly)
{
    GU_Detail d;
    GU_PrimMesh::build(&d, 50, 50, GEO_HULL_QUAD, 0, 0, 1);
    GU_RayTree tree;
    tree.setByteBudget(1000);
    EXPECT_EQ(tree.rebuild(&d), 0);
    EXPECT_NE(tree.buildError().find("memory budget"), std::string::npos);
    EXPECT_EQ(tree.leafCount(), 0);
    EXPECT_EQ(rtShoot(tree, UT_Vector3(0, 0, -1), UT_Vector3(0, 0, 1)).n, 0);
}

// The leaves count against the synth's memory budget too: a build it
// refuses fails like one past the tree's own budget, and the tree's users
// report the error instead of taking the empty tree for empty geometry
// (every point outside, no collision). With room they answer.
TEST_F(GU_RayTreeTest, TreesRefusedByTheSynthsBudgetAreReportedByTheirUsers)
{
    struct LimitGuard {
        ~LimitGuard()
        {
            UT_MemoryBudget::setLimit(0);
            UTgetErrorManager()->clearErrors();
        }
    } guard;
    GU_Detail box;
    rtAddBox(box, UT_Vector3(-1, -1, -1), UT_Vector3(1, 1, 1));
    GU_Detail pts;
    pts.appendPoint()->setPos(UT_Vector4(0.5f, 0, 0, 1));
    pts.appendPoint()->setPos(UT_Vector4(3, 0, 0, 1));
    auto reported = [] { return gutest::threadErrorNames("memory budget"); };
    struct User {
        const char *name;
        // The user's answer: 1 when it found what the box holds.
        std::function<int()> run;
    } users[] = {
        {"rebuild",
         [&] {
             GU_RayTree t;
             const int built = t.rebuild(&box);
             EXPECT_EQ(t.reportFailure(), !built);
             return built;
         }},
        {"points sampled inside",
         [&] {
             UT_Vector3 out[4];
             return box.samplePointsInside(out, 4, nullptr) == 4 ? 1 : 0;
         }},
        {"bounding object group",
         [&] {
             GU_RayTree t(&box);
             GU_PointGroupBuilder b(&pts);
             auto *g = static_cast<GB_PointGroup *>(b.newGroup("inside"));
             b.objectGroup(&t);
             return g && g->entries() == 1 ? 1 : 0;
         }},
        {"particle collision",
         [&] {
             struct Particles : GU_ParticleSystem {
                 void initParticle(GEO_Point &, const GEO_Point &, bool) override {}
                 float mass(float, const GEO_Point &) override { return 1; }
                 void force(float, const GEO_Point &, UT_Vector3 &f) override { f = UT_Vector3(0, 0, 0); }
             } ps;
             ps.setCollision(&box);
             return reported() ? 0 : 1;
         }},
    };
    for (bool room : {false, true})
        for (const User &u : users) {
            SCOPED_TRACE(::testing::Message() << u.name << (room ? " with room" : " without"));
            UTgetErrorManager()->clearErrors();
            UT_MemoryBudget::setLimit(room ? 0 : UT_MemoryBudget::getHeld() + 16);
            const int answer = u.run();
            UT_MemoryBudget::setLimit(0);
            EXPECT_EQ(answer, room ? 1 : 0);
            EXPECT_EQ(reported(), !room);
        }
}

// ---------------------------------------------------------------------------
// The hierarchy against a flat pass over the same leaves, and the leaves
// against an independent brute force

namespace {

struct RtScene {
    GU_Detail d;
    std::ostringstream ref; // the scene for the reference script
};

float
rtUni(std::mt19937 &g, float lo, float hi)
{
    return std::uniform_real_distribution<float>(lo, hi)(g);
}

UT_Vector3
rtPoint(std::mt19937 &g, float r)
{
    return UT_Vector3(rtUni(g, -r, r), rtUni(g, -r, r), rtUni(g, -r, r));
}

void
rtWrite(std::ostream &os, const UT_Vector3 &p)
{
    os << " " << p.x() << " " << p.y() << " " << p.z();
}

// kind: 0 triangle soup, 1 mesh, 2 polygons up to 40 sides, 3 quadrics, 4 a
// mix with degenerate and non-finite pieces.
void
rtFill(RtScene &s, int kind, unsigned seed, bool forReference)
{
    std::mt19937 g(seed);
    s.ref.precision(9);
    if (kind == 0 || kind == 4) {
        for (int i = 0; i < 300; i++) {
            UT_Vector3 c = rtPoint(g, 5);
            UT_Vector3 a = c + rtPoint(g, 0.7f), b = c + rtPoint(g, 0.7f), e = c + rtPoint(g, 0.7f);
            if (kind == 4 && i % 7 == 0)
                b = a; // collapsed
            if (kind == 4 && i % 11 == 0 && !forReference)
                e = UT_Vector3(NAN, 0, 0);
            rtAddPoly(s.d, {a, b, e});
            s.ref << "tri";
            rtWrite(s.ref, a);
            rtWrite(s.ref, b);
            rtWrite(s.ref, e);
            s.ref << "\n";
        }
    }
    if (kind == 1 || kind == 4) {
        int rows = 12, cols = 15;
        GU_PrimMesh *m = GU_PrimMesh::build(&s.d, rows, cols, GEO_HULL_QUAD, 0, 0, 1);
        // A planar sheet folded along rows: every cell is flat.
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < cols; c++) {
                float z = (r % 2) * 0.5f + rtUni(g, -0.0f, 0.0f);
                (*m)(unsigned(r), unsigned(c)).getPt()->getPos() =
                    UT_Vector4(float(c) * 0.6f - 4, float(r) * 0.6f - 3, z, 1);
            }
        for (int r = 0; r + 1 < rows; r++)
            for (int c = 0; c + 1 < cols; c++) {
                auto pos = [&](int i, int j) {
                    const UT_Vector4 &p = (*m)(unsigned(i), unsigned(j)).getPt()->getPos();
                    return UT_Vector3(p.x(), p.y(), p.z());
                };
                s.ref << "quad";
                rtWrite(s.ref, pos(r, c));
                rtWrite(s.ref, pos(r + 1, c));
                rtWrite(s.ref, pos(r + 1, c + 1));
                rtWrite(s.ref, pos(r, c + 1));
                s.ref << "\n";
            }
    }
    if (kind == 2 || kind == 4) {
        for (int i = 0; i < 40; i++) {
            int n = 5 + int(g() % 36);
            UT_Vector3 c = rtPoint(g, 5);
            UT_Vector3 ax = rtPoint(g, 1), ay = rtPoint(g, 1);
            std::vector<UT_Vector3> pts;
            for (int k = 0; k < n; k++) {
                float a = float(2 * M_PI * k / n), r = rtUni(g, 0.3f, 1.5f);
                pts.push_back(c + ax * (r * std::cos(a)) + ay * (r * std::sin(a)));
            }
            rtAddPoly(s.d, pts);
            // Star-shaped about c: a fan of triangles for the reference.
            for (int k = 0; k < n; k++) {
                s.ref << "tri";
                rtWrite(s.ref, c);
                rtWrite(s.ref, pts[size_t(k)]);
                rtWrite(s.ref, pts[size_t((k + 1) % n)]);
                s.ref << "\n";
            }
        }
    }
    if (kind == 3 || kind == 4) {
        for (int i = 0; i < 30; i++) {
            UT_Matrix4 m;
            m.identity();
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 3; c++)
                    m(r, c) = (r == c ? 1.0f : 0.0f) + rtUni(g, -0.4f, 0.4f);
            UT_Vector3 t = rtPoint(g, 5);
            m(3, 0) = t.x();
            m(3, 1) = t.y();
            m(3, 2) = t.z();
            unsigned type = i % 3 == 0 ? GEOPRIMSPHERE : i % 3 == 1 ? GEOPRIMCIRCLE : GEOPRIMTUBE;
            GEO_TransformPrim *q = rtAddQuadric(s.d, type, m);
            std::ostringstream mat;
            mat.precision(9);
            for (int r = 0; r < 4; r++)
                for (int c = 0; c < 4; c++)
                    mat << " " << m(r, c);
            if (type == GEOPRIMTUBE) {
                auto *tube = dynamic_cast<GEO_PrimTube *>(q);
                float taper = rtUni(g, 0.2f, 1.5f);
                tube->setTaper(taper);
                tube->setClosed(i % 2);
                s.ref << "tube " << taper << " " << (i % 2) << mat.str() << "\n";
            } else {
                s.ref << (type == GEOPRIMSPHERE ? "sphere" : "disc") << mat.str() << "\n";
            }
        }
    }
}

std::string
rtList(const std::vector<float> &t)
{
    std::ostringstream os;
    os.precision(9);
    for (float x : t)
        os << " " << x;
    return os.str();
}

// Every value of a lies within the hit tolerance of some value of b.
bool
rtCovers(const std::vector<float> &a, const std::vector<float> &b)
{
    for (float x : a)
        if (std::none_of(b.begin(), b.end(), [x](float y) { return std::fabs(x - y) <= 0.0101f; }))
            return false;
    return true;
}


// Subclasses of the triangle and quad leaves that add nothing: the tree
// never packs a subclass, so a tree over these answers through the leaf
// objects themselves.
class RtObjectTriangle : public GU_RayTriangleLeaf {
public:
    using GU_RayTriangleLeaf::GU_RayTriangleLeaf;
};

class RtObjectQuad : public GU_RayQuadLeaf {
public:
    using GU_RayQuadLeaf::GU_RayQuadLeaf;
};

UT_Vector3
rtPosOf(const GEO_Vertex &v)
{
    const UT_Vector4 &p = v.getPos();
    return UT_Vector3(p.x(), p.y(), p.z());
}

// The leaves a detail tree makes of polygons (closed ones as triangles,
// quads and outlines; open ones, when lines is set, as runs of up to ten
// edges), mesh cells and quadrics, in primitive order; objects makes the
// triangles and quads subclass leaves.
std::vector<GU_RayLeaf *>
rtLeavesOf(const GU_Detail &d, bool objects, bool surfaces = true, bool lines = false)
{
    std::vector<GU_RayLeaf *> out;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *prim = d.primitive(i);
        unsigned type = prim->getTypeId();
        if (type == GEOPRIMPOLY) {
            auto *f = static_cast<const GEO_Face *>(prim);
            int n = f->getVertexCount();
            std::vector<UT_Vector3> p;
            for (int k = 0; k < n; k++)
                p.push_back(rtPosOf(f->getVertex(unsigned(k))));
            if (!f->isClosed()) {
                for (int first = 0; lines && first + 1 < n; first += 10) {
                    std::vector<UT_Vector3> run(p.begin() + first,
                                                p.begin() + std::min(n, first + 11));
                    out.push_back(new GU_RayPolylineLeaf(prim, first, run));
                }
            } else if (!surfaces) {
            } else if (n == 3) {
                out.push_back(objects ? new RtObjectTriangle(prim, p[0], p[1], p[2])
                                      : new GU_RayTriangleLeaf(prim, p[0], p[1], p[2]));
            } else if (n == 4) {
                out.push_back(objects ? new RtObjectQuad(prim, p[0], p[1], p[2], p[3], 0, 1, 0, 1)
                                      : new GU_RayQuadLeaf(prim, p[0], p[1], p[2], p[3], 0, 1, 0, 1));
            } else {
                out.push_back(new GU_RayPolygonLeaf(prim, p, f->computeNormal()));
            }
        } else if (type == GEOPRIMMESH && surfaces) {
            auto *h = static_cast<const GEO_Hull *>(prim);
            for (unsigned r = 0; r + 1 < h->getNumRows(); r++)
                for (unsigned c = 0; c + 1 < h->getNumCols(); c++) {
                    UT_Vector3 a = rtPosOf((*h)(r, c)), b = rtPosOf((*h)(r + 1, c)),
                               e = rtPosOf((*h)(r + 1, c + 1)), q = rtPosOf((*h)(r, c + 1));
                    float u = float(c), v = float(r);
                    out.push_back(objects ? new RtObjectQuad(prim, a, b, e, q, u, 1, v, 1)
                                          : new GU_RayQuadLeaf(prim, a, b, e, q, u, 1, v, 1));
                }
        } else if ((type == GEOPRIMSPHERE || type == GEOPRIMCIRCLE || type == GEOPRIMTUBE) &&
                   surfaces) {
            out.push_back(new GU_RayQuadricLeaf(prim));
        }
    }
    return out;
}

} // namespace

TEST_F(GU_RayTreeTest, HierarchyAgreesWithAFlatPass)
{
    struct Case {
        int kind;
        unsigned seed;
    } cases[] = {{0, 1}, {0, 2}, {1, 3}, {2, 4}, {2, 5}, {3, 6}, {3, 7}, {4, 8}, {4, 9}};
    for (const Case &c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " seed " + std::to_string(c.seed));
        RtScene s;
        rtFill(s, c.kind, c.seed, false);
        GU_RayTree tree(&s.d);
        ASSERT_GT(tree.leafCount(), 0);
        std::mt19937 g(c.seed * 7 + 1);
        int hits = 0;
        for (int r = 0; r < 400; r++) {
            UT_Vector3 o = rtPoint(g, 9), dir = r % 2 ? rtPoint(g, 1) : rtPoint(g, 3) - o;
            if (r % 5 == 0)
                dir = UT_Vector3(0, dir.y(), 0); // zero components
            for (int mode : {GU_FIND_NEAREST, GU_FIND_FARTHEST}) {
                GU_RayInfo a, b;
                a.init(1e18f, 0, mode, 0.1f);
                b.init(1e18f, 0, mode, 0.1f);
                tree.sendRay(o, dir, a);
                tree.sendRayBrute(o, dir, b);
                ASSERT_EQ(a.myHasHit, b.myHasHit) << "ray " << r << " mode " << mode;
                if (a.myHasHit) {
                    hits++;
                    EXPECT_EQ(a.myT, b.myT) << "ray " << r << " mode " << mode;
                }
            }
            GU_RayInfo a, b;
            a.init(1e18f, 0, GU_FIND_ALL, 0.1f);
            b.init(1e18f, 0, GU_FIND_ALL, 0.1f);
            tree.sendRay(o, dir, a);
            tree.sendRayBrute(o, dir, b);
            std::vector<float> ta, tb;
            for (const GU_RayHit &h : *a.hitList())
                ta.push_back(h.t);
            for (const GU_RayHit &h : *b.hitList())
                tb.push_back(h.t);
            // Which of two hits within the hit tolerance is kept depends on
            // the order the leaves are met: every record of one list lies
            // within the tolerance of a record of the other.
            EXPECT_TRUE(rtCovers(ta, tb) && rtCovers(tb, ta))
                << "ray " << r << rtList(ta) << " /" << rtList(tb);
        }
        EXPECT_GT(hits, 20);
    }
}

// The hierarchy departs from a tree of middle splits with up to 24 leaves
// a node and 10 levels: binned surface-area splits into wide nodes answer
// rays faster (measured in bench/gu_raytree.cpp), and the nearest and
// farthest hits do not depend on the partition: they are those a flat pass
// over the leaves finds (HierarchyAgreesWithAFlatPass). A leaf node's
// first test takes four leaves at once, so the build fills leaf nodes
// rather than halving small ranges: a soup of small triangles needs few
// nodes (a tree of leaf nodes of two or three triangles has one
// wide node per five or six triangles).
TEST_F(GU_RayTreeTest, LeafNodesAreFilled)
{
    GU_Detail d;
    std::mt19937 g(11);
    for (int i = 0; i < 4000; i++) {
        UT_Vector3 c = rtPoint(g, 20);
        rtAddPoly(d, {c + rtPoint(g, 0.2f), c + rtPoint(g, 0.2f), c + rtPoint(g, 0.2f)});
    }
    GU_RayTree tree(&d);
    ASSERT_EQ(tree.leafCount(), 4000);
    EXPECT_LE(tree.nodeCount() * 7, tree.leafCount());
}

// The tree keeps its triangles and quads as packed records in node order;
// a tree over the same pieces as leaf objects (subclasses, never packed)
// asks the objects. The hierarchy, the flat pass and the objects must give
// the same bits for the nearest and farthest hit: t, u, v, the primitive
// and the normal.
TEST_F(GU_RayTreeTest, PackedTrianglesAndQuadsAnswerAsTheirLeaves)
{
    auto bits = [](float x) {
        uint32_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    struct Case {
        int kind;
        unsigned seed;
    } cases[] = {{0, 11}, {4, 12}, {0, 13}, {4, 14}, {1, 15}};
    for (const Case &c : cases) {
        unsigned seed = c.seed;
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " seed " + std::to_string(seed));
        RtScene s;
        rtFill(s, c.kind, seed, false);
        // Quads of four-sided polygons beside the mesh cells.
        std::mt19937 gq(seed + 100);
        for (int i = 0; i < 60; i++) {
            UT_Vector3 o = rtPoint(gq, 5), ea = rtPoint(gq, 0.8f), eb = rtPoint(gq, 0.8f);
            rtAddPoly(s.d, {o, o + ea, o + ea + eb + rtPoint(gq, 0.05f), o + eb});
        }
        GU_RayTree tree(&s.d);
        ASSERT_GT(tree.leafCount(), 200);
        // The same pieces as leaf objects.
        GU_RayTree objects;
        ASSERT_EQ(objects.rebuild(rtLeavesOf(s.d, true)), 1);
        ASSERT_EQ(objects.leafCount(), tree.leafCount());
        std::mt19937 g(seed);
        int hits = 0;
        for (int r = 0; r < 2000; r++) {
            UT_Vector3 o = rtPoint(g, 9), dir = r % 3 ? rtPoint(g, 3) - o : rtPoint(g, 1);
            float tmin = r % 4 == 0 ? rtUni(g, 0, 0.5f) : 0;
            for (int mode : {GU_FIND_NEAREST, GU_FIND_FARTHEST}) {
                GU_RayInfo a, b, c;
                a.init(1e18f, tmin, mode, 0.1f);
                b.init(1e18f, tmin, mode, 0.1f);
                c.init(1e18f, tmin, mode, 0.1f);
                int na = tree.sendRay(o, dir, a);
                tree.sendRayBrute(o, dir, b);
                objects.sendRayBrute(o, dir, c);
                ASSERT_EQ(a.myHasHit, b.myHasHit) << "ray " << r << " mode " << mode;
                ASSERT_EQ(a.myHasHit, c.myHasHit) << "ray " << r << " mode " << mode;
                if (!a.myHasHit)
                    continue;
                hits += na > 0;
                EXPECT_EQ(a.myPrim, b.myPrim) << "ray " << r << " mode " << mode;
                EXPECT_EQ(a.myPrim, c.myPrim) << "ray " << r << " mode " << mode;
                float fa[] = {a.myT, a.myU, a.myV, a.myNml.x(), a.myNml.y(), a.myNml.z()};
                float fb[] = {b.myT, b.myU, b.myV, b.myNml.x(), b.myNml.y(), b.myNml.z()};
                float fc[] = {c.myT, c.myU, c.myV, c.myNml.x(), c.myNml.y(), c.myNml.z()};
                for (int k = 0; k < 6; k++) {
                    EXPECT_EQ(bits(fa[k]), bits(fb[k]))
                        << "ray " << r << " mode " << mode << " value " << k;
                    EXPECT_EQ(bits(fa[k]), bits(fc[k]))
                        << "ray " << r << " mode " << mode << " value " << k << " (objects)";
                }
            }
        }
        EXPECT_GT(hits, 500);
    }
}

// The distance queries, tree against tree, the flat pass in every-hit mode
// and the inside test over packed triangles and quads against the same
// pieces as leaf objects: the same answers, bit for bit. Open polylines
// run through the pieces, so that edge runs meet them in both directions.
TEST_F(GU_RayTreeTest, PackedPiecesAnswerTreeQueriesAsTheirLeaves)
{
    auto bits = [](float x) {
        uint32_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    auto sameHits = [&](GU_RayInfo &a, GU_RayInfo &b, const std::string &what) {
        ASSERT_EQ(a.myHasHit, b.myHasHit) << what;
        EXPECT_EQ(a.myPrim, b.myPrim) << what;
        float fa[] = {a.myT, a.myU, a.myV, a.myD, a.myNml.x(), a.myNml.y(), a.myNml.z()};
        float fb[] = {b.myT, b.myU, b.myV, b.myD, b.myNml.x(), b.myNml.y(), b.myNml.z()};
        for (int k = 0; k < 7; k++)
            EXPECT_EQ(bits(fa[k]), bits(fb[k])) << what << " value " << k;
        ASSERT_EQ(a.hitList() != nullptr, b.hitList() != nullptr) << what;
        if (!a.hitList())
            return;
        ASSERT_EQ(a.hitList()->size(), b.hitList()->size()) << what;
        for (size_t i = 0; i < a.hitList()->size(); i++) {
            const GU_RayHit &x = (*a.hitList())[i], &y = (*b.hitList())[i];
            float hx[] = {x.t, x.u, x.v, x.d}, hy[] = {y.t, y.u, y.v, y.d};
            for (int k = 0; k < 4; k++)
                EXPECT_EQ(bits(hx[k]), bits(hy[k])) << what << " hit " << i << " value " << k;
        }
    };
    auto sameMin = [&](int ra, const GU_RayMinInfo &a, int rb, const GU_RayMinInfo &b,
                       const std::string &what) {
        EXPECT_EQ(ra, rb) << what;
        float fa[] = {a.best, a.d2, a.u1, a.v1, a.u2, a.v2};
        float fb[] = {b.best, b.d2, b.u1, b.v1, b.u2, b.v2};
        for (int k = 0; k < 6; k++)
            EXPECT_EQ(bits(fa[k]), bits(fb[k])) << what << " value " << k;
        EXPECT_EQ(a.prim1, b.prim1) << what;
        EXPECT_EQ(a.prim2, b.prim2) << what;
    };
    for (unsigned seed : {31u, 32u, 33u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RtScene s;
        rtFill(s, seed == 33 ? 4 : 1, seed, false);
        std::mt19937 g(seed);
        for (int i = 0; i < 150; i++) {
            UT_Vector3 c = rtPoint(g, 4);
            rtAddPoly(s.d, {c, c + rtPoint(g, 0.8f), c + rtPoint(g, 0.8f)});
        }
        for (int i = 0; i < 50; i++) {
            UT_Vector3 o = rtPoint(g, 4), ea = rtPoint(g, 0.8f), eb = rtPoint(g, 0.8f);
            rtAddPoly(s.d, {o, o + ea, o + ea + eb + rtPoint(g, 0.05f), o + eb});
        }
        // Zig-zags through the scene, as polylines of 41 points.
        for (int i = 0; i < 8; i++) {
            std::vector<UT_Vector3> pts;
            UT_Vector3 p = rtPoint(g, 3);
            for (int k = 0; k < 41; k++) {
                pts.push_back(p);
                p = p + rtPoint(g, 0.8f);
            }
            rtAddPoly(s.d, pts, 0);
        }
        // The queries reorder the root lists they sort: each side has its
        // own tree of runs, so that both meet the same orders.
        GU_RayTree packedMix, objectMix, packedSurf, objectSurf, lines, lines2;
        ASSERT_EQ(packedMix.rebuild(rtLeavesOf(s.d, false, true, true)), 1);
        ASSERT_EQ(objectMix.rebuild(rtLeavesOf(s.d, true, true, true)), 1);
        ASSERT_EQ(packedSurf.rebuild(rtLeavesOf(s.d, false)), 1);
        ASSERT_EQ(objectSurf.rebuild(rtLeavesOf(s.d, true)), 1);
        ASSERT_EQ(lines.rebuild(rtLeavesOf(s.d, false, false, true)), 1);
        ASSERT_EQ(lines2.rebuild(rtLeavesOf(s.d, false, false, true)), 1);
        ASSERT_GT(packedSurf.leafCount(), 300);
        ASSERT_EQ(lines.leafCount(), 32);

        // Nearest points, over a range of search radii; the root lists are
        // reordered by every query, in step.
        for (int i = 0; i < 200; i++) {
            UT_Vector3 q = rtPoint(g, 7);
            float r2 = i % 3 == 0 ? 1e18f : i % 3 == 1 ? 4.0f : 0.25f;
            GU_RayMinInfo a, b;
            a.init(r2);
            b.init(r2);
            int ra = packedMix.minimumPoint(q, a), rb = objectMix.minimumPoint(q, b);
            sameMin(ra, a, rb, b, "point " + std::to_string(i));
        }
        // Nearest pairs, each side packed in turn.
        for (float r2 : {1e18f, 1.0f}) {
            GU_RayMinInfo a, b;
            a.init(r2);
            b.init(r2);
            int ra = lines.minimumDistance(packedMix, a), rb = lines2.minimumDistance(objectMix, b);
            sameMin(ra, a, rb, b, "lines against the mix");
            a.init(r2);
            b.init(r2);
            ra = packedMix.minimumDistance(lines, a);
            rb = objectMix.minimumDistance(lines2, b);
            sameMin(ra, a, rb, b, "the mix against lines");
        }
        // Edge runs against the pieces: every crossing, then the nearest
        // and farthest along the runs.
        int crossings = 0;
        for (int mode : {GU_FIND_ALL, GU_FIND_NEAREST, GU_FIND_FARTHEST}) {
            for (float tol : {0.01f, 0.2f}) {
                std::string what = "mode " + std::to_string(mode) + " tol " + std::to_string(tol);
                GU_RayInfo a, b;
                a.init(1e17f, 0, mode, tol);
                b.init(1e17f, 0, mode, tol);
                int ra = lines.intersect(packedSurf, a), rb = lines2.intersect(objectSurf, b);
                EXPECT_EQ(ra, rb) << what;
                sameHits(a, b, what);
                if (mode == GU_FIND_ALL)
                    crossings += ra;
                // The pieces against runs: no such pairing.
                a.init(1e17f, 0, mode, tol);
                b.init(1e17f, 0, mode, tol);
                EXPECT_EQ(packedMix.intersect(lines, a), objectMix.intersect(lines2, b)) << what;
            }
        }
        EXPECT_GT(crossings, 20);
        // Every hit of the flat pass, and the inside test.
        for (int r = 0; r < 300; r++) {
            UT_Vector3 o = rtPoint(g, 9), dir = rtPoint(g, 3) - o;
            GU_RayInfo a, b;
            a.init(1e18f, 0, GU_FIND_ALL, 0.1f);
            b.init(1e18f, 0, GU_FIND_ALL, 0.1f);
            int ra = packedMix.sendRayBrute(o, dir, a), rb = objectMix.sendRayBrute(o, dir, b);
            EXPECT_EQ(ra, rb) << "ray " << r;
            sameHits(a, b, "ray " + std::to_string(r));
            UT_Vector4 p(o.x() * 0.5f, o.y() * 0.5f, o.z() * 0.5f, 1);
            const GEO_Primitive *onA = nullptr, *onB = nullptr;
            EXPECT_EQ(packedSurf.isInside(p, &onA, 5, r, 1), objectSurf.isInside(p, &onB, 5, r, 1))
                << "point " << r;
            EXPECT_EQ(onA, onB);
        }
    }
}

// Rays aimed at the corners and edges of triangles, and just outside them:
// where the exact test's tolerances decide, the hierarchy (which tries a
// node's triangles side by side first) answers as the flat pass does.
TEST_F(GU_RayTreeTest, RaysAtTriangleEdgesAnswerAsTheFlatPass)
{
    auto bits = [](float x) {
        uint32_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    GU_Detail d;
    std::mt19937 g(41);
    std::vector<std::array<UT_Vector3, 3>> tris;
    for (int i = 0; i < 200; i++) {
        UT_Vector3 c = rtPoint(g, 5);
        std::array<UT_Vector3, 3> t = {c + rtPoint(g, 0.7f), c + rtPoint(g, 0.7f),
                                       c + rtPoint(g, 0.7f)};
        rtAddPoly(d, {t[0], t[1], t[2]});
        tris.push_back(t);
    }
    GU_RayTree tree(&d);
    int hits = 0, rays = 0;
    for (const auto &t : tris) {
        UT_Vector3 mid = (t[0] + t[1] + t[2]) * (1.0f / 3);
        for (int k = 0; k < 3; k++) {
            const UT_Vector3 &p = t[size_t(k)], &q = t[size_t((k + 1) % 3)];
            // A corner, the middle of an edge, and the edge's middle moved
            // away from the centre by 1e-7 to 1e-4 of the distance.
            std::vector<UT_Vector3> aims = {p, (p + q) * 0.5f};
            for (float f : {1e-7f, 1e-6f, 3e-6f, 1e-5f, 1e-4f})
                aims.push_back((p + q) * 0.5f + ((p + q) * 0.5f - mid) * f);
            for (const UT_Vector3 &aim : aims) {
                UT_Vector3 o = rtPoint(g, 9);
                for (int mode : {GU_FIND_NEAREST, GU_FIND_FARTHEST}) {
                    GU_RayInfo a, b;
                    a.init(1e18f, 0, mode, 0.0f);
                    b.init(1e18f, 0, mode, 0.0f);
                    tree.sendRay(o, aim - o, a);
                    tree.sendRayBrute(o, aim - o, b);
                    rays++;
                    ASSERT_EQ(a.myHasHit, b.myHasHit) << "ray " << rays;
                    if (!a.myHasHit)
                        continue;
                    hits++;
                    EXPECT_EQ(a.myPrim, b.myPrim) << "ray " << rays;
                    EXPECT_EQ(bits(a.myT), bits(b.myT)) << "ray " << rays;
                    EXPECT_EQ(bits(a.myU), bits(b.myU)) << "ray " << rays;
                    EXPECT_EQ(bits(a.myV), bits(b.myV)) << "ray " << rays;
                }
            }
        }
    }
    EXPECT_GT(hits, rays / 2);
}

// Leaf nodes of triangles alone are read from blocks that rebuild each
// triangle's box from its corners. Far from the origin, where rounding
// eats the box's widening, and for a caller's triangles whose boxes cover
// only part of them (their nodes stay with the records), the hierarchy
// answers as the flat pass over the records, bit for bit.
TEST_F(GU_RayTreeTest, TriangleBlocksAnswerAsTheFlatPass)
{
    auto bits = [](float x) {
        uint32_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    // narrowed: every narrowed-th triangle is handed in as a leaf whose box
    // is half its own (such triangles stay records), 0 for none; budget:
    // the build's bytes, room for the records but not for their blocks.
    struct Case {
        const char *name;
        float offset;
        int narrowed;
        size_t budget;
    } cases[] = {{"near the origin", 0, 0, 0},
                 {"at 3e4", 3e4f, 0, 0},
                 {"at 2e6", 2e6f, 0, 0},
                 {"boxes of half the triangle", 0, 1, 0},
                 {"every third box halved, blocks beside records", 0, 3, 0},
                 {"no room for the blocks", 0, 0, 300 * 128}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const UT_Vector3 off(c.offset, -0.5f * c.offset, 0.25f * c.offset);
        const float size = 0.7f * (1 + c.offset * 1e-5f), reach = 5 * (1 + c.offset * 1e-5f);
        std::mt19937 g(53);
        GU_Detail d;
        std::vector<GU_RayLeaf *> leaves;
        for (int i = 0; i < 300; i++) {
            UT_Vector3 m = off + rtPoint(g, reach);
            UT_Vector3 p[3] = {m + rtPoint(g, size), m + rtPoint(g, size), m + rtPoint(g, size)};
            GEO_PrimPoly *prim = rtAddPoly(d, {p[0], p[1], p[2]});
            if (!c.narrowed)
                continue;
            GU_RayTriangleLeaf whole(prim, p[0], p[1], p[2]);
            if (whole.isDegenerate())
                continue;
            GU_RayBox half = whole.box();
            if (i % c.narrowed == 0)
                half.hi[0] = 0.5f * (half.lo[0] + half.hi[0]);
            leaves.push_back(new GU_RayTriangleLeaf(prim, whole.myP, whole.myNml, whole.myPlaneD,
                                                    whole.myAxisA, whole.myAxisB, half));
        }
        GU_RayTree tree;
        if (c.budget)
            tree.setByteBudget(c.budget);
        if (c.narrowed)
            ASSERT_EQ(tree.rebuild(leaves), 1);
        else
            ASSERT_EQ(tree.rebuild(&d), 1);
        ASSERT_GT(tree.leafCount(), 250);
        int hits = 0;
        for (int r = 0; r < 1500; r++) {
            UT_Vector3 o = off + rtPoint(g, 2 * reach), dir = off + rtPoint(g, reach) - o;
            for (int mode : {GU_FIND_NEAREST, GU_FIND_FARTHEST}) {
                GU_RayInfo a, b;
                a.init(1e18f, 0, mode, 0.0f);
                b.init(1e18f, 0, mode, 0.0f);
                tree.sendRay(o, dir, a);
                tree.sendRayBrute(o, dir, b);
                ASSERT_EQ(a.myHasHit, b.myHasHit) << "ray " << r << " mode " << mode;
                if (!a.myHasHit)
                    continue;
                hits++;
                EXPECT_EQ(a.myPrim, b.myPrim) << "ray " << r << " mode " << mode;
                float fa[] = {a.myT, a.myU, a.myV, a.myNml.x(), a.myNml.y(), a.myNml.z()};
                float fb[] = {b.myT, b.myU, b.myV, b.myNml.x(), b.myNml.y(), b.myNml.z()};
                for (int k = 0; k < 6; k++)
                    EXPECT_EQ(bits(fa[k]), bits(fb[k]))
                        << "ray " << r << " mode " << mode << " value " << k;
            }
        }
        EXPECT_GT(hits, 500);
    }
}

TEST_F(GU_RayTreeTest, NearestHitsMatchAnIndependentBruteForce)
{
    struct Case {
        int kind;
        unsigned seed;
    } cases[] = {{0, 11}, {1, 12}, {2, 13}, {3, 14}};
    for (const Case &c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        RtScene s;
        rtFill(s, c.kind, c.seed, true);
        GU_RayTree tree(&s.d);
        std::mt19937 g(c.seed);
        std::vector<float> nearT, farT;
        for (int r = 0; r < 150; r++) {
            // Aimed at the middle of the scene, so that most rays hit.
            UT_Vector3 o = rtPoint(g, 9), dir = rtPoint(g, 3) - o;
            s.ref << "ray";
            rtWrite(s.ref, o);
            rtWrite(s.ref, dir);
            s.ref << "\nfar";
            rtWrite(s.ref, o);
            rtWrite(s.ref, dir);
            s.ref << "\n";
            for (int mode : {GU_FIND_NEAREST, GU_FIND_FARTHEST}) {
                GU_RayInfo info;
                info.init(1e18f, 0, mode, 0.1f);
                tree.sendRay(o, dir, info);
                (mode == GU_FIND_NEAREST ? nearT : farT).push_back(info.myHasHit ? info.myT : -1);
            }
        }
        kvtest::ScratchDir dir;
        ASSERT_TRUE(kvtest::writeFile(dir.file("scene.txt"), s.ref.str()));
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/raytree_ref.py' '" + dir.file("scene.txt") +
                                     "' '" + dir.file("out.txt") + "'"),
                  0);
        std::string out;
        ASSERT_TRUE(kvtest::readFile(dir.file("out.txt"), out));
        std::istringstream is(out);
        int agree = 0, hits = 0;
        for (size_t r = 0; r < nearT.size(); r++) {
            std::string wn, wf;
            is >> wn >> wf;
            for (int k = 0; k < 2; k++) {
                const std::string &w = k == 0 ? wn : wf;
                float mine = k == 0 ? nearT[r] : farT[r];
                if (w == "none") {
                    // Grazing hits within the leaves' tolerances may remain.
                    agree += mine < 0;
                    continue;
                }
                float ref = std::stof(w);
                hits++;
                if (mine >= 0 && std::fabs(mine - ref) <= 1e-3f * std::max(1.0f, ref))
                    agree++;
            }
        }
        // Every answer agrees but for the odd graze along an edge or rim.
        EXPECT_GE(agree, int(2 * nearT.size()) - 2);
        EXPECT_GT(hits, 20);
    }
}

TEST_F(GU_RayTreeTest, InsideTestsMatchWindingNumbers)
{
    GU_Detail d;
    GU_SphereParms parms;
    parms.detail = &d;
    parms.frequency = 3;
    parms.transform = rtScale(1);
    parms.transform(0, 0) = 2;
    GU_PrimSphere::build(parms, GEOPRIMPOLY);
    GU_RayTree tree(&d);
    std::ostringstream ref;
    ref.precision(9);
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        ref << "tri";
        for (int k = 0; k < 3; k++) {
            const UT_Vector4 &q = p->getVertex(unsigned(k)).getPos();
            ref << " " << q.x() << " " << q.y() << " " << q.z();
        }
        ref << "\n";
    }
    std::mt19937 g(5);
    std::vector<int> mine;
    for (int i = 0; i < 200; i++) {
        UT_Vector3 p = rtPoint(g, 2.2f);
        ref << "inside";
        rtWrite(ref, p);
        ref << "\n";
        mine.push_back(tree.isInside(UT_Vector4(p.x(), p.y(), p.z(), 1), nullptr, 3, 1, 1));
    }
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("scene.txt"), ref.str()));
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/gu/raytree_ref.py' '" + dir.file("scene.txt") + "' '" +
                                 dir.file("out.txt") + "'"),
              0);
    std::string out;
    ASSERT_TRUE(kvtest::readFile(dir.file("out.txt"), out));
    std::istringstream is(out);
    int inside = 0;
    for (size_t i = 0; i < mine.size(); i++) {
        float w;
        is >> w;
        // The sphere's triangles face inwards: inside has winding -1.
        int expect = std::fabs(w) > 0.5f ? GU_RAY_INSIDE : GU_RAY_OUTSIDE;
        inside += expect == GU_RAY_INSIDE;
        EXPECT_EQ(mine[i], expect) << "point " << i << " winding " << w;
    }
    EXPECT_GT(inside, 10);
}

TEST_F(GU_RayTreeTest, NearestPointsOnEdgeRunsMatchSegmentDistances)
{
    GU_Detail d;
    std::mt19937 g(21);
    std::vector<UT_Vector3> pts;
    std::ostringstream ref;
    ref.precision(9);
    for (int i = 0; i < 57; i++)
        pts.push_back(rtPoint(g, 4));
    GEO_PrimPoly *p = rtAddPoly(d, pts, 1);
    for (size_t i = 0; i < pts.size(); i++) {
        ref << "seg";
        rtWrite(ref, pts[i]);
        rtWrite(ref, pts[(i + 1) % pts.size()]);
        ref << "\n";
    }
    GU_RayTree tree(&d, p, 1);
    EXPECT_EQ(tree.leafCount(), 6);
    std::vector<float> mine;
    for (int i = 0; i < 100; i++) {
        UT_Vector3 q = rtPoint(g, 6);
        ref << "point";
        rtWrite(ref, q);
        ref << "\n";
        GU_RayMinInfo mi;
        mi.init(1e10f);
        EXPECT_EQ(tree.minimumPoint(q, mi), 1);
        mine.push_back(mi.best);
    }
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("scene.txt"), ref.str()));
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/gu/raytree_ref.py' '" + dir.file("scene.txt") + "' '" +
                                 dir.file("out.txt") + "'"),
              0);
    std::string out;
    ASSERT_TRUE(kvtest::readFile(dir.file("out.txt"), out));
    std::istringstream is(out);
    for (size_t i = 0; i < mine.size(); i++) {
        float ref2;
        is >> ref2;
        EXPECT_NEAR(mine[i], ref2, 1e-4f * std::max(1.0f, ref2)) << "point " << i;
    }
}

TEST_F(GU_RayTreeTest, UntrustedCoordinatesAndRays)
{
    // A sheared sphere far from the ray's origin in local units: the
    // quadratic must not make up a hit where the ray passes far away.
    GU_Detail d;
    UT_Matrix4 m = rtScale(1, UT_Vector3(2.6875f, -0.0625f, -6.625f));
    m(2, 0) = 51084;
    m(2, 1) = -4.5625f;
    rtAddQuadric(d, GEOPRIMSPHERE, m);
    GU_RayTree tree(&d);
    GU_RayInfo info;
    info.init(1e18f, 0, GU_FIND_NEAREST, 0);
    EXPECT_EQ(tree.sendRayBrute(UT_Vector3(2.875f, -6.625f, 2.1875f), UT_Vector3(4.4375f, 0, 0),
                                info),
              0);
    // A direction far shorter than 1 with zero components still reaches a
    // hit at a huge t.
    GU_Detail q;
    rtAddPoly(q, {{7, -1, -1}, {7, 1, -1}, {7, 1, 1}, {7, -1, 1}});
    GU_RayTree qt(&q);
    RtShot s = rtShoot(qt, UT_Vector3(2, 0, 0), UT_Vector3(5e-16f, 0, 0));
    ASSERT_EQ(s.n, 1);
    EXPECT_FLOAT_EQ(s.t, 1e16f);
    // One NaN or huge point drops its own pieces only.
    GU_Detail n;
    rtAddPoly(n, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    rtAddPoly(n, {{0, 0, 1}, {NAN, 0, 1}, {0, 1, 1}});
    rtAddPoly(n, {{0, 0, 2}, {3e38f, 0, 2}, {-3e38f, 1, 2}});
    GU_RayTree nt(&n);
    EXPECT_EQ(nt.leafCount(), 1);
    s = rtShoot(nt, UT_Vector3(0.2f, 0.2f, 5), UT_Vector3(0, 0, -1));
    ASSERT_EQ(s.n, 1);
    EXPECT_FLOAT_EQ(s.t, 5);
    // An infinite hit tolerance meets every box, the unused places of the
    // hierarchy's nodes included, and must still end with the flat pass's
    // answer.
    GU_Detail row;
    for (int i = 0; i < 7; i++)
        rtAddPoly(row, {{float(i), 0, 0}, {float(i) + 1, 0, 0}, {float(i), 1, 0}});
    GU_RayTree rt(&row);
    for (float tol : {std::numeric_limits<float>::infinity(), 1e30f}) {
        SCOPED_TRACE(tol);
        GU_RayInfo a, b;
        a.init(1e18f, 0, GU_FIND_NEAREST, tol);
        b.init(1e18f, 0, GU_FIND_NEAREST, tol);
        EXPECT_EQ(rt.sendRay(UT_Vector3(3.2f, 0.2f, 4), UT_Vector3(0, 0, -1), a),
                  rt.sendRayBrute(UT_Vector3(3.2f, 0.2f, 4), UT_Vector3(0, 0, -1), b));
        EXPECT_EQ(a.myT, b.myT);
    }
}

// A five-point polygon far from flat: the plane through its first point
// with its averaged normal passes x = -0.4 over (y, z) = (3.5, 2), outside
// the box of its vertices. A triangle at x = -0.2 hit first must not hide
// the nearer polygon hit, whichever leaf comes first.
TEST_F(GU_RayTreeTest, HitsOfABentPolygonLieInItsBox)
{
    for (int polygonFirst : {1, 0}) {
        SCOPED_TRACE(polygonFirst);
        GU_Detail d;
        auto polygon = [&] { rtAddPoly(d, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, 5, 0}, {0, 4, 8}}); };
        if (polygonFirst)
            polygon();
        rtAddPoly(d, {{-0.2f, 3, 1}, {-0.2f, 4, 1}, {-0.2f, 3.5f, 3}});
        if (!polygonFirst)
            polygon();
        GU_RayTree tree(&d);
        ASSERT_EQ(tree.leafCount(), 2);
        RtShot s = rtShoot(tree, UT_Vector3(-10, 3.5f, 2), UT_Vector3(1, 0, 0));
        ASSERT_GE(s.n, 1);
        EXPECT_NEAR(s.t, 9.6f, 1e-4);
    }
}

TEST_F(GU_RayTreeTest, LeavesAgreeWithThePrimitivesOwnRayTests)
{
    GU_Detail d;
    GEO_PrimPoly *tri = rtAddPoly(d, {{0, 0, 0}, {2, 0, 0.5f}, {0, 2, 0.25f}});
    GEO_PrimPoly *quad = rtAddPoly(d, {{3, 0, 0}, {5, 0, 0.2f}, {5, 2, 0.4f}, {3, 2, 0.2f}});
    GEO_TransformPrim *sphere = rtAddQuadric(d, GEOPRIMSPHERE, rtScale(1.5f, UT_Vector3(8, 1, 0)));
    struct Case {
        GEO_Primitive *prim;
        UT_Vector3 o;
    } cases[] = {{tri, {0.5f, 0.5f, 5}}, {quad, {4, 1, 5}}, {sphere, {8.3f, 1.2f, 5}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prim->getTypeId());
        UT_Vector3 dir(0.01f, -0.02f, -1);
        float t = -1;
        GU_Primitive *gu = GUprimitive(c.prim);
        ASSERT_NE(gu, nullptr);
        ASSERT_EQ(gu->intersectRay(c.o, dir, 100, 0.001f, &t, nullptr, nullptr), 1);
        GU_RayTree one(&d, c.prim, 0);
        RtShot s = rtShoot(one, c.o, dir);
        ASSERT_EQ(s.n, 1);
        EXPECT_NEAR(s.t, t, 1e-5f * t);
        EXPECT_EQ(s.prim, c.prim);
    }
}

TEST_F(GU_RayTreeTest, CurvesAreFilledFacesInDetailTreesAndSpansAlone)
{
    // A closed cubic Bezier curve of 4 spans round the unit square's
    // corners, in z = 0.
    GU_Detail d;
    GEO_PrimBezierCurve *c = GU_PrimBezierCurve::build(&d, 12, 4, 1, 1);
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < 12; i++) {
        float a = float(2 * M_PI * i / 12);
        c->getVertex(unsigned(i)).getPt()->getPos() = UT_Vector4(std::cos(a), std::sin(a), 0, 1);
    }
    GU_RayTree tree(&d);
    ASSERT_EQ(tree.leafCount(), 1);
    EXPECT_EQ(tree.leaf(0)->kind(), GU_RayLeafKind::Face);
    RtShot s = rtShoot(tree, UT_Vector3(0.1f, 0.2f, 2), UT_Vector3(0, 0, -1));
    ASSERT_EQ(s.n, 1);
    EXPECT_FLOAT_EQ(s.t, 2);
    EXPECT_EQ(s.prim, c);
    EXPECT_EQ(rtShoot(tree, UT_Vector3(2, 0, 2), UT_Vector3(0, 0, -1)).n, 0);
    // The face follows the curve at 12 divisions a span: span 0 runs over
    // the CVs at 0, 30, 60 and 90 degrees, and a point just inside its
    // sample at a quarter of the span (cubic Bernstein weights 27, 27, 9,
    // 1 over 64) lies inside the face; a chord over half a span would
    // leave it out.
    const double w[4] = {27 / 64.0, 27 / 64.0, 9 / 64.0, 1 / 64.0};
    double qx = 0, qy = 0;
    for (int i = 0; i < 4; i++) {
        qx += w[i] * std::cos(M_PI * i / 6);
        qy += w[i] * std::sin(M_PI * i / 6);
    }
    RtShot inside = rtShoot(tree, UT_Vector3(float(0.995 * qx), float(0.995 * qy), 2),
                            UT_Vector3(0, 0, -1));
    EXPECT_EQ(inside.n, 1);
    EXPECT_EQ(rtShoot(tree, UT_Vector3(float(1.005 * qx), float(1.005 * qy), 2),
                      UT_Vector3(0, 0, -1))
                  .n,
              0);
    // Alone, the curve's spans are hit where the curve passes: it runs
    // through its control point (1, 0, 0).
    GU_RayTree one(&d, c, 0);
    EXPECT_EQ(one.leafCount(), 4);
    EXPECT_EQ(one.leaf(0)->kind(), GU_RayLeafKind::BezierCurve);
    RtShot hit = rtShoot(one, UT_Vector3(1, 0, 2), UT_Vector3(0, 0, -1));
    EXPECT_EQ(hit.n, 1);
    EXPECT_NEAR(hit.t, 2, 0.1f);
    EXPECT_EQ(rtShoot(one, UT_Vector3(0, 0, 2), UT_Vector3(0, 0, -1)).n, 0);
}

// A filled curve lies in the plane through its first vertex's point, with
// the curve's own (Newell) normal. A closed, bent NURB curve does not pass
// through its first control point, so the plane is told apart from one
// through the curve's first sample. Hexagon of CVs at radius 1, CV 0 lifted
// to z = 1: numpy gives the normal (0.31623, 0, -0.94868) and the plane
// meets the z axis at z = 2/3.
TEST_F(GU_RayTreeTest, AFilledCurveLiesInThePlaneOfItsFirstVertex)
{
    GU_Detail d;
    GU_PrimNURBCurve *c = GU_PrimNURBCurve::build(&d, 6, 4, 1, 0, 1);
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < 6; i++) {
        double a = M_PI * i / 3;
        c->getVertex(unsigned(i)).getPt()->getPos() =
            UT_Vector4(float(std::cos(a)), float(std::sin(a)), i == 0 ? 1.0f : 0.0f, 1);
    }
    GU_RayTree tree(&d);
    ASSERT_EQ(tree.leafCount(), 1);
    ASSERT_EQ(tree.leaf(0)->kind(), GU_RayLeafKind::Face);
    RtShot s = rtShoot(tree, UT_Vector3(0, 0, 5), UT_Vector3(0, 0, -1));
    ASSERT_EQ(s.n, 1);
    EXPECT_NEAR(s.t, 5 - 2.0 / 3.0, 1e-5);
    EXPECT_NEAR(s.nml.x(), 0.31622777, 1e-5);
    EXPECT_NEAR(s.nml.z(), -0.9486833, 1e-5);
}

// A quadric whose transform is nearly singular answers no hit: its local
// coordinates are rounding noise and would report hits far outside its
// box. A flattened but well-conditioned one still hits.
TEST_F(GU_RayTreeTest, NearlySingularQuadricsAreDegenerate)
{
    struct Case {
        const char *name;
        float m[3][3];
        int hits;
    } cases[] = {
        {"flattened", {{1, 0, 0}, {0, 1, 0}, {0, 0, 0.001f}}, 1},
        {"nearly singular", {{1, 1, 0}, {1, 1.0000002f, 0}, {0, 0, 1}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UT_Matrix4 m;
        m.identity();
        for (int a = 0; a < 3; a++)
            for (int b = 0; b < 3; b++)
                m(a, b) = c.m[a][b];
        GU_Detail d;
        rtAddQuadric(d, GEOPRIMSPHERE, m);
        GU_RayTree tree(&d);
        GU_RayInfo brute;
        brute.init(1e18f, 0, GU_FIND_NEAREST, 0);
        EXPECT_EQ(tree.sendRayBrute(UT_Vector3(0, 0, -5), UT_Vector3(0, 0, 1), brute),
                  c.hits);
        EXPECT_EQ(rtShoot(tree, UT_Vector3(0, 0, -5), UT_Vector3(0, 0, 1)).n, c.hits);
    }
}

// A build over a detail polls the interrupt as it adds the primitives and
// splits their boxes: stopped at any of its polls it fails, says so and
// leaves an empty tree; the next build without an interrupt is whole.
TEST_F(GU_RayTreeTest, StoppedBuildLeavesAnEmptyTree)
{
    GU_Detail d;
    const int n = 160;
    std::vector<GEO_Point *> pts;
    for (int r = 0; r <= n; r++)
        for (int c = 0; c <= n; c++) {
            pts.push_back(d.appendPoint());
            pts.back()->setPos(UT_Vector4(float(c), float(r), float((r * 7 + c * 3) % 5), 1));
        }
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            GEO_PrimPoly *p = GU_PrimPoly::build(&d, 3, 0, 0);
            const int a = r * (n + 1) + c;
            for (int k : {0, 1, 2})
                p->getVertex(unsigned(k)).setPt(pts[size_t(k == 0 ? a : k == 1 ? a + 1 : a + n + 2)]);
        }
    UT_Interrupt *intr = UTgetInterrupt();
    GU_RayTree tree;
    gutest::watchPolls(0);
    intr->opStart("build");
    ASSERT_EQ(tree.rebuild(&d, nullptr, intr), 1);
    const int total = gutest::polls();
    intr->opEnd();
    // Polls while the primitives are added and while their boxes split.
    ASSERT_GE(total, 3);
    for (int k = 1; k <= total; k++) {
        SCOPED_TRACE(k);
        gutest::watchPolls(k);
        intr->opStart("build");
        EXPECT_EQ(tree.rebuild(&d, nullptr, intr), 0);
        intr->opEnd();
        EXPECT_TRUE(tree.interrupted());
        EXPECT_FALSE(tree.buildError().empty());
        EXPECT_EQ(tree.leafCount(), 0);
        EXPECT_FALSE(tree.isInside(UT_Vector3(10, 10, 1)));
    }
    gutest::stopWatchingPolls();
    ASSERT_EQ(tree.rebuild(&d, nullptr, intr), 1);
    EXPECT_FALSE(tree.interrupted());
    EXPECT_EQ(tree.leafCount(), n * n);
    EXPECT_EQ(rtShoot(tree, UT_Vector3(10.6f, 10.2f, 9), UT_Vector3(0, 0, -1)).n, 1);
}

// A spline curve or surface with more control points along a side than a
// point matrix makes rows or points of (2^20): the tree of the primitive
// alone gets no leaves of it and the rest of the tree is built, where the
// matrices refused would have been read all the same.
TEST_F(GU_RayTreeTest, SplinesTooLongForAPointMatrixGetNoLeaves)
{
    const int n = GU_ROWMATRIX_MAX_INDEX + 1;
    struct Case {
        const char *what;
        int rows, cols;
    } cases[] = {
        {"curve", 0, n},
        {"surface", 2, n},
        {"surface on its side", n, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        const GEO_Primitive *prim =
            c.rows ? static_cast<const GEO_Primitive *>(
                         GU_PrimNURBMesh::build(&d, c.rows, c.cols, 2, 2))
                   : GU_PrimNURBCurve::build(&d, c.cols, 2, 0, 1, 1);
        ASSERT_NE(prim, nullptr);
        GU_RayTree tree(&d, prim, 0);
        EXPECT_EQ(tree.leafCount(), 0);
    }
}

// A sheared, unevenly scaled sphere met by a ray of non-unit direction:
// the distance counts along the caller's direction, u and v come from the
// unit sphere's point, and the normal is the gradient of the ellipsoid
// |(x - c) A^-1|^2 = 1 (row vectors), i.e. the local point times the
// inverse transpose of A. The reference solves that quadratic with numpy:
// A = [[2, 0.5, 0], [0, 1, 0], [0, 0, 1.5]], c = (1, 2, 3).
TEST_F(GU_RayTreeTest, ShearedSphereHitsTheEllipsoidWithItsGradientNormal)
{
    UT_Matrix4 m = rtScale(1, UT_Vector3(1, 2, 3));
    m(0, 0) = 2;
    m(0, 1) = 0.5f;
    m(2, 2) = 1.5f;
    GU_Detail d;
    rtAddQuadric(d, GEOPRIMSPHERE, m);
    GU_RayTree tree(&d);
    RtShot s = rtShoot(tree, UT_Vector3(-8, 2.3f, 3.2f), UT_Vector3(2, 0.1f, 0));
    ASSERT_EQ(s.n, 1);
    EXPECT_NEAR(s.t, 4.103858f, 1e-4);
    EXPECT_NEAR(s.u, 0.3154447f, 1e-4);
    EXPECT_NEAR(s.v, 0.4574319f, 1e-4);
    const float len = std::sqrt(s.nml.x() * s.nml.x() + s.nml.y() * s.nml.y() +
                                s.nml.z() * s.nml.z());
    ASSERT_GT(len, 0);
    const float want[3] = {-0.42224449f, 0.90217364f, 0.08827411f};
    for (int a = 0; a < 3; a++)
        EXPECT_NEAR(s.nml[a] / len, want[a], 1e-4) << a;
}

// Circle, sphere and tube leaves under random transforms (with rays of any
// length) against tests/gu/quadric_leaf_ref.py, their rules written out in
// double precision: the count, the kept t, u and v, and the hit normal
// (the local normal through the inverse transpose), for a nearest-hit
// query. Tapers above 50 are part of the draw: the side takes 50, the
// caps the primitive's own taper.
TEST_F(GU_RayTreeTest, QuadricLeavesMatchATranscriptionOfTheirRules)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    std::mt19937 g(2027);
    const float tol = 1e-3f;
    struct Ray {
        GU_RayQuadricLeaf *leaf;
        const GEO_Primitive *prim;
        UT_Vector3 o, d;
    };
    GU_Detail d;
    std::vector<std::unique_ptr<GU_RayQuadricLeaf>> leaves;
    std::vector<Ray> rays;
    std::ostringstream req;
    req.precision(9);
    for (int i = 0; i < 60; i++) {
        UT_Matrix4 m;
        m.identity();
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                m(r, c) = (r == c ? 1.0f : 0.0f) + rtUni(g, -0.4f, 0.4f);
        UT_Vector3 at = rtPoint(g, 5);
        m(3, 0) = at.x();
        m(3, 1) = at.y();
        m(3, 2) = at.z();
        const unsigned type = i % 3 == 0 ? GEOPRIMCIRCLE : i % 3 == 1 ? GEOPRIMSPHERE : GEOPRIMTUBE;
        GEO_TransformPrim *q = rtAddQuadric(d, type, m);
        float taper = 1;
        int caps = 0;
        if (auto *tube = dynamic_cast<GEO_PrimTube *>(q)) {
            taper = i % 12 == 2 ? 60.0f : rtUni(g, 0.2f, 1.5f);
            caps = (i / 3) % 2;
            tube->setTaper(taper);
            tube->setClosed(caps);
        }
        leaves.push_back(std::make_unique<GU_RayQuadricLeaf>(q));
        ASSERT_FALSE(leaves.back()->isDegenerate());
        std::ostringstream head;
        head.precision(9);
        head << (type == GEOPRIMCIRCLE ? "circle" : type == GEOPRIMSPHERE ? "sphere" : "tube")
             << " " << taper << " " << caps;
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                head << " " << m(r, c);
        for (int k = 0; k < 25; k++) {
            // Aimed at a point of the unit shape's neighbourhood, most hit;
            // the direction's length is drawn too.
            UT_Vector3 local = rtPoint(g, taper > 50 ? 0.6f : 1.2f), target;
            for (int c = 0; c < 3; c++)
                target[c] = local.x() * m(0, c) + local.y() * m(1, c) + local.z() * m(2, c) +
                            m(3, c);
            // The wide tubes are seen from above their top, through their
            // opening: seen from below, a ray meets the lower nappe of the
            // cone beyond the apex, where the side's quadratic cancels.
            UT_Vector3 o = target + rtPoint(g, 9);
            if (taper > 50)
                o = target + UT_Vector3(m(1, 0), m(1, 1), m(1, 2)) * rtUni(g, 4, 9) +
                    rtPoint(g, 1);
            UT_Vector3 dir = (target - o) * rtUni(g, 0.3f, 3.0f);
            rays.push_back({leaves.back().get(), q, o, dir});
            req << head.str();
            rtWrite(req, o);
            rtWrite(req, dir);
            req << " 0 1e18 " << tol << "\n";
        }
    }
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("rays.txt"), req.str()));
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/gu/quadric_leaf_ref.py' '" + dir.file("rays.txt") +
                                 "' '" + dir.file("out.txt") + "'"),
              0);
    std::string out;
    ASSERT_TRUE(kvtest::readFile(dir.file("out.txt"), out));
    std::istringstream is(out);
    int compared = 0, hits = 0;
    for (size_t r = 0; r < rays.size(); r++) {
        SCOPED_TRACE(testing::Message() << "ray " << r);
        double margin = 0;
        int count = 0;
        ASSERT_TRUE(bool(is >> margin >> count));
        double want[6] = {0, 0, 0, 0, 0, 0};
        if (count) {
            for (double &w : want)
                ASSERT_TRUE(bool(is >> w));
        }
        // A ray that grazes a rim, an end or a pole, or offers two hits
        // within the tolerance, may go either way in single precision.
        if (margin < 1e-3)
            continue;
        compared++;
        GU_RayInfo info;
        info.init(1e18f, 0, GU_FIND_NEAREST, tol);
        const Ray &ray = rays[r];
        ASSERT_EQ(ray.leaf->sendRay(ray.o, ray.d, info), count);
        if (!count)
            continue;
        hits++;
        EXPECT_EQ(info.myPrim, ray.prim);
        EXPECT_NEAR(info.myT, want[0], 1e-4 * std::max(1.0, want[0]));
        EXPECT_NEAR(info.myU, want[1], 1e-4);
        EXPECT_NEAR(info.myV, want[2], 1e-4);
        const double size = std::max(1.0, std::sqrt(want[3] * want[3] + want[4] * want[4] +
                                                     want[5] * want[5]));
        for (int a = 0; a < 3; a++)
            EXPECT_NEAR(info.myNml[a], want[3 + a], 1e-3 * size) << "normal " << a;
    }
    // Nearly all rays are decided clearly, and most of those hit.
    EXPECT_GT(compared, int(rays.size()) * 9 / 10);
    EXPECT_GT(hits, compared / 3);
}
