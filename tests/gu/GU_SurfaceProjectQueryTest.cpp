// Ray and closest-point queries on a spline surface for casting faces: the
// saddle z = x y as a bicubic (its control points on the saddle, which a
// cubic reproduces exactly), hits against the saddle solved here by
// bisection, closest points against a dense search, and faces cast along a
// vector whose profiles keep the faces' x, y within the ray tolerance.
#include "gu/GU_SurfaceProjectQuery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "geo/GB_Basis.h"
#include "geo/GD_Primitive.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_Profiles.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_PrimSplineSurface.h"
#include "gu/GU_ProjectParms.h"

namespace {

// S(u, v) = (2u - 1, 2v - 1, (2u - 1)(2v - 1)) over the unit square.
struct SpqSaddle {
    GU_Detail detail;
    GEO_PrimNURBMesh *mesh = nullptr;
    GU_SplineSurface *utility = nullptr;

    SpqSaddle()
    {
        mesh = dynamic_cast<GEO_PrimNURBMesh *>(detail.appendPrimitive(GEOPRIMNURBSURF));
        if (!mesh || GU_SplineSurface::buildGrid(mesh, 4, 4, GEO_HULL_QUAD, 0, 0, 1) < 0)
            return;
        for (unsigned r = 0; r < 4; r++)
            for (unsigned c = 0; c < 4; c++) {
                float x = -1 + 2 * float(c) / 3, y = -1 + 2 * float(r) / 3;
                (*mesh)(r, c).getPt()->setPos(UT_Vector4(x, y, x * y, 1));
            }
        const float k[] = {0, 0, 0, 0, 1, 1, 1, 1};
        mesh->setUBasis(new GB_NURBBasis(k, 8, 4));
        mesh->setVBasis(new GB_NURBBasis(k, 8, 4));
        utility = dynamic_cast<GU_SplineSurface *>(GUprimitive(mesh));
    }
};

// The parameter t where from + t dir meets z = x y, by bisection on
// [a, b] (the sign of z - x y changes there).
double spqBisect(const UT_Vector3 &o, const UT_Vector3 &d, double a, double b)
{
    auto f = [&](double t) {
        double x = o.x() + t * d.x(), y = o.y() + t * d.y(), z = o.z() + t * d.z();
        return z - x * y;
    };
    for (int i = 0; i < 200; i++) {
        double m = 0.5 * (a + b);
        if ((f(a) < 0) == (f(m) < 0))
            a = m;
        else
            b = m;
    }
    return 0.5 * (a + b);
}

} // namespace

TEST(GU_SurfaceProjectQueryTest, RaysMeetTheSaddle)
{
    SpqSaddle s;
    ASSERT_NE(s.mesh, nullptr);
    GU_SurfaceProjectQuery q(*s.mesh);
    ASSERT_TRUE(q.isValid());
    struct Case {
        const char *name;
        UT_Vector3 from, dir;
        double t0, t1; // a bracket of the hit
        int hit;
    } cases[] = {
        {"down the axis", {0.3f, -0.4f, 5}, {0, 0, -1}, 0, 10, 1},
        {"up from below", {-0.7f, -0.6f, -3}, {0, 0, 1}, 0, 10, 1},
        {"slanted", {0.1f, 0.2f, 4}, {0.0993808f, 0.0496904f, -0.993808f}, 0, 8, 1},
        {"beside the domain", {1.5f, 0, 5}, {0, 0, -1}, 0, 0, 0},
        {"away from it", {0, 0, 5}, {0, 0, 1}, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_ProjectRay ray;
        float u = -1, v = -1, orientation = 0;
        int got = q.sendRay(c.from, c.dir, ray, u, v, orientation);
        ASSERT_EQ(got, c.hit);
        if (!c.hit)
            continue;
        double t = spqBisect(c.from, c.dir, c.t0, c.t1);
        double x = c.from.x() + t * c.dir.x(), y = c.from.y() + t * c.dir.y();
        EXPECT_NEAR(u, (x + 1) / 2, 1e-5);
        EXPECT_NEAR(v, (y + 1) / 2, 1e-5);
        // Su x Sv = (-4 (2v - 1), -4 (2u - 1), 4): its dot with the ray.
        double nx = -4 * (2 * v - 1), ny = -4 * (2 * u - 1), nz = 4;
        EXPECT_NEAR(orientation, nx * c.dir.x() + ny * c.dir.y() + nz * c.dir.z(), 1e-3);
    }
    // The near limit drops hits behind it; a ray through the saddle twice
    // answers its nearer or farther crossing.
    GU_ProjectRay ray;
    float u, v, o;
    ray.nearLimit = 20;
    EXPECT_EQ(q.sendRay(UT_Vector3(0.3f, -0.4f, 5), UT_Vector3(0, 0, -1), ray, u, v, o), 0);
    // Over the diagonal x = y the saddle is z = x^2: a level ray at z = 0.5
    // crosses it at x = -0.707 and 0.707.
    const UT_Vector3 from(-0.9f, -0.9f, 0.5f), dir(0.70710678f, 0.70710678f, 0);
    double tNear = spqBisect(from, dir, 0.1, 0.5), tFar = spqBisect(from, dir, 2.0, 2.5);
    ASSERT_LT(tNear, tFar);
    for (int farthest : {0, 1}) {
        SCOPED_TRACE(farthest);
        GU_ProjectRay r;
        r.farthest = farthest;
        ASSERT_EQ(q.sendRay(from, dir, r, u, v, o), 1);
        double t = farthest ? tFar : tNear;
        EXPECT_NEAR(u, (from.x() + t * dir.x() + 1) / 2, 1e-5);
    }
}

TEST(GU_SurfaceProjectQueryTest, ClosestPointsAgreeWithADenseSearch)
{
    SpqSaddle s;
    ASSERT_NE(s.mesh, nullptr);
    GU_SurfaceProjectQuery q(*s.mesh);
    const UT_Vector3 points[] = {{0.3f, 0.4f, 2}, {-0.5f, 0.2f, -1}, {0.9f, 0.9f, 0.2f},
                                 {2, -2, 0}};
    for (const UT_Vector3 &p : points) {
        SCOPED_TRACE(p.x());
        // Dense search, then a finer one about the best sample.
        double bu = 0, bv = 0, best = 1e30, step = 1.0 / 400;
        for (int pass = 0; pass < 3; pass++) {
            double cu = bu, cv = bv, lo = pass ? -40 * step : 0, hi = pass ? 40 * step : 1;
            for (double du = lo; du <= hi + 1e-12; du += step)
                for (double dv = lo; dv <= hi + 1e-12; dv += step) {
                    double uu = pass ? cu + du : du, vv = pass ? cv + dv : dv;
                    if (uu < 0 || uu > 1 || vv < 0 || vv > 1)
                        continue;
                    double x = 2 * uu - 1, y = 2 * vv - 1, z = x * y;
                    double d = (x - p.x()) * (x - p.x()) + (y - p.y()) * (y - p.y()) +
                               (z - p.z()) * (z - p.z());
                    if (d < best) {
                        best = d;
                        bu = uu;
                        bv = vv;
                    }
                }
            step /= 40;
        }
        float u = -1, v = -1;
        ASSERT_EQ(q.closestPoint(p, 100, u, v), 1);
        EXPECT_NEAR(u, bu, 1e-4);
        EXPECT_NEAR(v, bv, 1e-4);
        EXPECT_EQ(q.closestPoint(p, float(std::sqrt(best)) * 0.5f, u, v), 0);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float u, v;
    EXPECT_EQ(q.closestPoint(UT_Vector3(nan, 0, 0), 100, u, v), 0);
}

// A 24-gon of radius 0.6 above the saddle, cast straight down: every
// point of the straight-segment extraction lies on the saddle and, seen
// from above, on the polygon's outline within the ray tolerance.
TEST(GU_SurfaceProjectQueryTest, AlongVectorProfilesKeepTheFacesXY)
{
    struct Case {
        const char *name;
        int side;
        UT_Vector3 dir;
    } cases[] = {
        {"closest, down", GU_PROJECT_NEAREST, {0, 0, -1}},
        {"farthest, up", GU_PROJECT_FARTHEST, {0, 0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SpqSaddle s;
        ASSERT_NE(s.utility, nullptr);
        const int n = 24;
        const double r = 0.6;
        GEO_PrimPoly *face = GU_PrimPoly::build(&s.detail, n, 0, 1);
        std::vector<UT_Vector3> outline;
        for (int k = 0; k < n; k++) {
            double a = 2 * M_PI * k / n;
            outline.emplace_back(float(r * std::cos(a)), float(r * std::sin(a)), 3.0f);
            face->getVertex(unsigned(k)).getPt()->setPos(
                UT_Vector4(outline.back().x(), outline.back().y(), 3, 1));
        }
        GU_ProjectParms parms;
        parms.method = GU_PROJECT_ALONG_VECTOR;
        parms.side = c.side;
        parms.direction = c.dir;
        parms.divisions = 10;
        parms.rayTolerance = 0.01f;
        ASSERT_EQ(s.utility->projectFace(face, parms), 0);
        ASSERT_TRUE(s.mesh->hasProfiles());
        GEO_Profiles *profiles = s.mesh->profiles(0);
        ASSERT_EQ(profiles->numProfileCurves(), 1u);
        unsigned before = s.detail.numPrimitives();
        GEO_Primitive *curve =
            s.utility->extractProfile(profiles->primitive(0), 0, 10, 0.001f, 0, 4, 0);
        ASSERT_NE(curve, nullptr);
        ASSERT_GT(s.detail.numPrimitives(), before);
        int checked = 0;
        for (unsigned i = before; i < s.detail.numPrimitives(); i++) {
            const GEO_Primitive *p = s.detail.primitive(i);
            for (int k = 0; k < p->getVertexCount(); k++) {
                const UT_Vector4 &q = p->getVertex(unsigned(k)).getPos();
                // Distance to the outline's sides in x, y.
                double best = 1e30;
                for (int e = 0; e < n; e++) {
                    const UT_Vector3 &a = outline[size_t(e)], &b = outline[size_t((e + 1) % n)];
                    double ex = b.x() - a.x(), ey = b.y() - a.y();
                    double t = ((q.x() - a.x()) * ex + (q.y() - a.y()) * ey) / (ex * ex + ey * ey);
                    t = std::min(1.0, std::max(0.0, t));
                    double dx = a.x() + t * ex - q.x(), dy = a.y() + t * ey - q.y();
                    best = std::min(best, std::sqrt(dx * dx + dy * dy));
                }
                EXPECT_LE(best, parms.rayTolerance) << k;
                EXPECT_NEAR(q.z(), double(q.x()) * q.y(), 1e-4) << k;
                checked++;
            }
        }
        EXPECT_GE(checked, n);
    }
}
