// Intersection curves of whole spline surfaces through their ray trees:
// a plane through an exact rational sphere, counts of crossings, and a
// surface against itself.
#include "geo/GD_TrimLoop.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/ray/GU_CurveNetwork.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_Cap.h"
#include "gu/GU_PrimSphere.h"
#include "gu/GU_PrimTube.h"
#include "gu/GU_PrimSplineSurface.h"
#include "gu/ray/GU_RayInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// A flat NURB square at height z over [-size, size]², bilinear.
GU_PrimNURBMesh *
flatSquare(GU_Detail &d, float z, float size)
{
    GU_PrimNURBMesh *m = GU_PrimNURBMesh::build(&d, 2, 2, 2, 2);
    if (!m)
        return nullptr;
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 2; c++)
            (*m)(unsigned(r), unsigned(c)).getPt()->getPos() =
                UT_Vector4(size * (2 * c - 1), size * (2 * r - 1), z, 1);
    return m;
}

// An exact rational unit sphere and, at height z, a flat square of side 4
// through it.
struct SphereAndPlane {
    GU_Detail d;
    GEO_SplineSurface *sphere = nullptr;
    GU_SplineSurface *gs = nullptr;
    GU_PrimNURBMesh *plane = nullptr;

    explicit SphereAndPlane(float z)
    {
        GU_SphereParms parms;
        parms.detail = &d;
        sphere = dynamic_cast<GEO_SplineSurface *>(GU_PrimSphere::build(parms, GEOPRIMNURBSURF));
        plane = flatSquare(d, z, 2);
        gs = dynamic_cast<GU_SplineSurface *>(static_cast<GEO_Primitive *>(sphere));
    }
    bool made() const { return sphere && plane && gs; }
};

// The traced points start from boundary points that the implicit
// curve/patch crossings give; those crossings are brought together by
// Newton steps before they are offered. Left at the float pencil's roots,
// one near a patch edge is offered as a near miss 1.5 tolerances off and
// the trace at z = -0.3 starts 1.15 tolerances off the surfaces.
TEST(GU_SurfaceIntersect, PlaneThroughExactSphereGivesCircleOfAnalyticRadius)
{
    const float tol = 1e-3f;
    for (float z : {0.5f, -0.3f, 0.0f}) {
        SCOPED_TRACE(z);
        SphereAndPlane f(z);
        ASSERT_TRUE(f.made());
        GEO_SplineSurface *sphere = f.sphere;
        GU_PrimNURBMesh *plane = f.plane;
        GU_SplineSurface *gs = f.gs;
        GU_CurveNetwork net;
        EXPECT_GT(gs->intersectSurface(plane, net, tol, 0.01f, 100, 0), 0);
        ASSERT_FALSE(net.curves.empty());
        GU_SplineCacheSurface onSphere(sphere), onPlane(plane);
        const float radius = std::sqrt(1 - z * z);
        // Angles covered, in 32 sectors (the march's last step to its end
        // point may span up to two steps).
        std::vector<int> sectors(32, 0);
        for (const auto &c : net.curves) {
            EXPECT_EQ(c->prims[0], sphere);
            EXPECT_EQ(c->prims[1], plane);
            for (const UT_Vector4 &p : c->points()) {
                UT_Vector4 a, b;
                ASSERT_GE(onSphere.evaluate(p[0], p[1], a), 0);
                ASSERT_GE(onPlane.evaluate(p[2], p[3], b), 0);
                EXPECT_NEAR(std::hypot(a.x(), a.y()), radius, tol);
                EXPECT_NEAR(a.z(), z, tol);
                EXPECT_LT(std::hypot(std::hypot(a.x() - b.x(), a.y() - b.y()), a.z() - b.z()),
                          tol);
                double ang = std::atan2(a.y(), a.x()) + M_PI;
                sectors[size_t(std::min(31, int(ang / (2 * M_PI) * 32)))] = 1;
            }
        }
        for (size_t i = 0; i < sectors.size(); i++)
            EXPECT_EQ(sectors[i], 1) << "sector " << i;
        EXPECT_EQ(net.warnings, 0);
    }
}

TEST(GU_SurfaceIntersect, SelfApartAndCounts)
{
    GU_Detail d;
    GU_SphereParms parms;
    parms.detail = &d;
    auto *sphere = dynamic_cast<GEO_SplineSurface *>(GU_PrimSphere::build(parms, GEOPRIMNURBSURF));
    ASSERT_NE(sphere, nullptr);
    auto *gs = dynamic_cast<GU_SplineSurface *>(static_cast<GEO_Primitive *>(sphere));
    GU_PrimNURBMesh *far = flatSquare(d, 3, 2);
    GU_PrimNURBMesh *cut = flatSquare(d, 0.5f, 2);
    GU_CurveNetwork net;
    EXPECT_EQ(gs->intersectSurface(gs, net, 1e-3f, 0.01f, 100, 0), 0);
    EXPECT_EQ(gs->intersectSurface(far, net, 1e-3f, 0.01f, 100, 0), 0);
    EXPECT_TRUE(net.curves.empty());
    EXPECT_EQ(gs->countIntersections(gs, 1e-3f, 5), 1);
    EXPECT_EQ(gs->countIntersections(far, 1e-3f, 5), 0);
    EXPECT_GT(gs->countIntersections(cut, 1e-3f, 0), 0);
    // Other primitive types answer nothing.
    GU_Primitive *planeGu = cut;
    EXPECT_EQ(static_cast<GU_Primitive *>(planeGu)->GU_Primitive::intersectSurface(
                  gs, net, 1e-3f, 0.01f, 100, 0),
              0);
}

// The network is bound to the two surfaces, and a step count below one
// marches as one step per unit of parameter does.
TEST(GU_SurfaceIntersect, NetworkBoundToBothSurfacesAndStepsAtLeastOne)
{
    SphereAndPlane f(0.5f);
    ASSERT_TRUE(f.made());
    auto points = [&](int maxIter) {
        GU_CurveNetwork net;
        EXPECT_GT(f.gs->intersectSurface(f.plane, net, 1e-3f, 0.01f, maxIter, 0), 0);
        EXPECT_EQ(net.surface(0), f.sphere);
        EXPECT_EQ(net.surface(1), f.plane);
        std::vector<UT_Vector4> all;
        for (const auto &c : net.curves)
            if (c)
                all.insert(all.end(), c->points().begin(), c->points().end());
        return all;
    };
    const std::vector<UT_Vector4> one = points(1);
    ASSERT_FALSE(one.empty());
    for (int maxIter : {0, -3}) {
        SCOPED_TRACE(maxIter);
        const std::vector<UT_Vector4> got = points(maxIter);
        ASSERT_EQ(got.size(), one.size());
        for (size_t i = 0; i < got.size(); i++)
            for (int k = 0; k < 4; k++)
                EXPECT_EQ(got[i][k], one[i][k]);
    }
    // A finer march gives more points: the count is not ignored.
    EXPECT_GT(points(100).size(), one.size());

    // Against itself nothing is added and nothing is bound.
    GU_CurveNetwork self;
    EXPECT_EQ(f.gs->intersectSurface(f.gs, self, 1e-3f, 0.01f, 100, 0), 0);
    EXPECT_TRUE(self.curves.empty());
}

// The pieces traced patch by patch join through the network's topology
// into one closed curve round the plane's disk, whose trim region keeps
// the disk's area.
TEST(GU_SurfaceIntersect, PiecesJoinIntoOneClosedLoopWhoseTrimKeepsTheDisk)
{
    const float tol = 1e-3f, tol2d = 0.01f;
    for (float z : {0.5f, -0.3f}) {
        SCOPED_TRACE(z);
        SphereAndPlane f(z);
        ASSERT_TRUE(f.made());
        GU_PrimNURBMesh *plane = f.plane;
        GU_SplineSurface *gs = f.gs;
        GU_CurveNetwork net;
        ASSERT_GT(gs->intersectSurface(plane, net, tol, tol2d, 100, 0), 0);
        // One piece per patch of the sphere the circle passes.
        EXPECT_GT(net.curveCount(), 1);
        for (const auto &c : net.curves) {
            if (c) {
                EXPECT_EQ(c->mySignA, -c->mySignB);
            }
        }

        const float q = tol2d / 4;
        net.buildTopology(UT_Vector4(1e15f, 1e15f, q, q), 1e15f, tol2d, 0);
        std::string why;
        EXPECT_EQ(net.check(&why), 1) << why;
        net.resolveJunctions(1, 2 * tol2d);
        ASSERT_EQ(net.curveCount(), 1);
        const GU_IsectCurve *loop = nullptr;
        for (const auto &c : net.curves)
            if (c)
                loop = c.get();
        UT_Vector4 head, tail;
        loop->getEnd(GU_ISECT_HEAD, head);
        loop->getEnd(GU_ISECT_TAIL, tail);
        EXPECT_LT(std::fabs(head[2] - tail[2]) + std::fabs(head[3] - tail[3]), 2 * tol2d);

        // The plane's parameters run over [0, 1] across its 4 x 4 square.
        float u0, u1, v0, v1;
        plane->getUDomain(u0, u1);
        plane->getVDomain(v0, v1);
        const double toXY = 16.0 / (double(u1 - u0) * double(v1 - v0));
        const double disk = M_PI * (1 - double(z) * z);
        float areaA = 0, areaB = 0;
        loop->addSignedArea(&areaA, &areaB, 0);
        EXPECT_NEAR(std::fabs(areaB) / 2 * toXY, disk, 0.01 * disk);

        net.setSurfaces(nullptr, plane);
        int fresh = 1;
        EXPECT_EQ(net.buildTrims(1, 1, 1, nullptr, tol2d, &fresh), 0);
        GEO_Profiles *prof = plane->profiles(0);
        ASSERT_NE(prof, nullptr);
        EXPECT_EQ(prof->getNumTrimRegions(), 1);
        // A loop that only cuts a hole needs the domain around it.
        if (fresh)
            prof->addDomainRegion(0, 1);
        std::unique_ptr<GD_TrimLoop> tree(prof->buildLoopTree(0));
        ASSERT_NE(tree, nullptr);
        const int n = 300;
        int kept = 0;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                kept += tree->isInsideTree(u0 + (u1 - u0) * (i + 0.5f) / n,
                                           v0 + (v1 - v0) * (j + 0.5f) / n, 0)
                            ? 1
                            : 0;
        // The loop's orientation decides which side is kept.
        const double area = 16.0 * kept / (n * n);
        const double want = fresh ? 16 - disk : disk;
        EXPECT_NEAR(area, want, 0.02 * want);
    }
}

// Asked to refine, the intersection joins its pieces itself: the plane cuts
// the sphere in one circle, so one closed curve remains, running round the
// whole circle on both surfaces.
TEST(GU_SurfaceIntersect, RefiningJoinsThePiecesIntoTheOneCircle)
{
    const float tol = 1e-3f, tol2d = 0.01f;
    for (float z : {0.5f, -0.3f}) {
        SCOPED_TRACE(z);
        SphereAndPlane f(z);
        ASSERT_TRUE(f.made());
        GU_PrimNURBMesh *plane = f.plane;
        GU_SplineSurface *gs = f.gs;
        GU_CurveNetwork loose, joined;
        const int pieces = gs->intersectSurface(plane, loose, tol, tol2d, 100, 0);
        EXPECT_GT(pieces, 1);
        EXPECT_EQ(loose.curveCount(), pieces);
        // The answer is the query's count either way.
        EXPECT_EQ(gs->intersectSurface(plane, joined, tol, tol2d, 100, 1), pieces);
        ASSERT_EQ(joined.curveCount(), 1);
        std::string why;
        EXPECT_EQ(joined.check(&why), 1) << why;
        const GU_IsectCurve *loop = nullptr;
        for (const auto &c : joined.curves)
            if (c)
                loop = c.get();
        ASSERT_NE(loop, nullptr);
        UT_Vector4 head, tail;
        loop->getEnd(GU_ISECT_HEAD, head);
        loop->getEnd(GU_ISECT_TAIL, tail);
        EXPECT_LT(std::fabs(head[2] - tail[2]) + std::fabs(head[3] - tail[3]), 2 * tol2d);
        // Every point of the loose pieces is on the joined curve.
        size_t loosePoints = 0;
        for (const auto &c : loose.curves)
            loosePoints += c->points().size();
        EXPECT_GE(loop->points().size() + pieces, loosePoints);
        EXPECT_LE(loop->points().size(), loosePoints);
    }
}

// Two exact rational tubes crossing at right angles, radius 1 along y and
// radius 0.6 along x, meet in two closed curves, one on each side of x = 0:
// every traced point lies on both cylinders (x² + z² = 1 read on the
// first, y² + z² = 0.36 on the second) and the two loops are covered all
// the way round the thinner tube.
TEST(GU_SurfaceIntersect, CrossingCylindersMeetInTwoLoopsOnBothSurfaces)
{
    const float tol = 1e-3f, r = 0.6f;
    GU_Detail d;
    auto tube = [&](const UT_Vector4 &a, const UT_Vector4 &b, float radius) {
        GU_TubeParms parms;
        parms.detail = &d;
        parms.setEndPoints(a, b, radius);
        return dynamic_cast<GEO_SplineSurface *>(
            GU_PrimTube::build(parms, GU_CapParms(), GEOPRIMNURBSURF));
    };
    GEO_SplineSurface *wide = tube(UT_Vector4(0, -2, 0, 1), UT_Vector4(0, 2, 0, 1), 1);
    GEO_SplineSurface *thin = tube(UT_Vector4(-2, 0, 0, 1), UT_Vector4(2, 0, 0, 1), r);
    ASSERT_NE(wide, nullptr);
    ASSERT_NE(thin, nullptr);
    auto *gs = dynamic_cast<GU_SplineSurface *>(static_cast<GEO_Primitive *>(wide));
    auto *other = dynamic_cast<GU_Primitive *>(static_cast<GEO_Primitive *>(thin));
    ASSERT_NE(gs, nullptr);
    ASSERT_NE(other, nullptr);
    GU_CurveNetwork net;
    EXPECT_GT(gs->intersectSurface(other, net, tol, 0.01f, 100, 0), 0);
    ASSERT_FALSE(net.curves.empty());
    GU_SplineCacheSurface onWide(wide), onThin(thin);
    // Angles round the thin tube's axis, in 16 sectors per side.
    std::vector<int> sectors[2] = {std::vector<int>(16, 0), std::vector<int>(16, 0)};
    for (const auto &c : net.curves) {
        for (const UT_Vector4 &p : c->points()) {
            UT_Vector4 a, b;
            ASSERT_GE(onWide.evaluate(p[0], p[1], a), 0);
            ASSERT_GE(onThin.evaluate(p[2], p[3], b), 0);
            EXPECT_NEAR(std::hypot(a.x(), a.z()), 1, tol);
            EXPECT_NEAR(std::hypot(b.y(), b.z()), r, tol);
            EXPECT_LT(std::hypot(std::hypot(a.x() - b.x(), a.y() - b.y()), a.z() - b.z()), tol);
            double ang = std::atan2(b.z(), b.y()) + M_PI;
            sectors[b.x() > 0 ? 1 : 0][size_t(std::min(15, int(ang / (2 * M_PI) * 16)))] = 1;
        }
    }
    for (int side = 0; side < 2; side++)
        for (size_t i = 0; i < 16; i++)
            EXPECT_EQ(sectors[side][i], 1) << "side " << side << " sector " << i;
    EXPECT_EQ(net.warnings, 0);
}

} // namespace
