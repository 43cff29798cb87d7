// Intersection curves of whole spline surfaces through their ray trees:
// a plane through an exact rational sphere, counts of crossings, and a
// surface against itself.
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimSphere.h"
#include "gu/GU_PrimSplineSurface.h"
#include "gu/GU_RayInfo.h"

#include <gtest/gtest.h>

#include <cmath>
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

TEST(GU_SurfaceIntersect, PlaneThroughExactSphereGivesCircleOfAnalyticRadius)
{
    const float tol = 1e-3f;
    for (float z : {0.5f, -0.3f, 0.0f}) {
        SCOPED_TRACE(z);
        GU_Detail d;
        GU_SphereParms parms;
        parms.detail = &d;
        auto *sphere = dynamic_cast<GEO_SplineSurface *>(GU_PrimSphere::build(parms, GEOPRIMNURBSURF));
        ASSERT_NE(sphere, nullptr);
        GU_PrimNURBMesh *plane = flatSquare(d, z, 2);
        ASSERT_NE(plane, nullptr);
        auto *gs = dynamic_cast<GU_SplineSurface *>(static_cast<GEO_Primitive *>(sphere));
        ASSERT_NE(gs, nullptr);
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

} // namespace
