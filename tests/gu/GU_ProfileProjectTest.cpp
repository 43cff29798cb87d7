#include "gu/GU_PrimSplineSurface.h"
#include "gu/spline/GU_ProjectParms.h"

#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GD_PrimPoly.h"
#include "geo/GD_Primitive.h"
#include "geo/GD_TrimRegion.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "geo/GD_Curve.h"
#include "geo/GEO_Point.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimPoly.h"
#include "gu/spline/GU_ProjectTrack.h"
#include "tests/gu/GuThreadErrors.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A bicubic of one span over u 0 .. 2, v 0 .. 1 and, beside it in the same
// detail, polygons to project.
struct PpScene {
    GU_Detail detail;
    GEO_PrimNURBMesh *mesh = nullptr;
    std::unique_ptr<GU_SplineSurface> utility;

    PpScene()
    {
        mesh = dynamic_cast<GEO_PrimNURBMesh *>(detail.appendPrimitive(GEOPRIMNURBSURF));
        if (!mesh || GU_SplineSurface::buildGrid(mesh, 4, 4, GEO_HULL_QUAD, 0, 0, 1) < 0)
            return;
        for (unsigned r = 0; r < 4; r++)
            for (unsigned c = 0; c < 4; c++)
                (*mesh)(r, c).getPt()->setPos(UT_Vector4(float(c), float(r), 0, 1));
        const float ku[] = {0, 0, 0, 0, 2, 2, 2, 2}, kv[] = {0, 0, 0, 0, 1, 1, 1, 1};
        mesh->setUBasis(new GB_NURBBasis(ku, 8, 4));
        mesh->setVBasis(new GB_NURBBasis(kv, 8, 4));
        utility.reset(new GU_SplineSurface(mesh));
    }
    GEO_PrimPoly *polygon(const std::vector<UT_Vector3> &pts)
    {
        GEO_PrimPoly *p = GU_PrimPoly::build(&detail, int(pts.size()), 0, 1);
        for (size_t i = 0; i < pts.size(); i++)
            p->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(pts[i].x(), pts[i].y(), pts[i].z(), 1));
        return p;
    }
    unsigned profileCount() const
    {
        return mesh->hasProfiles() ? mesh->getProfiles()->numProfileCurves() : 0;
    }
    UT_Vector3 profilePoint(unsigned prim, unsigned i) const
    {
        const GD_Primitive *p = mesh->getProfiles()->primitive(prim);
        return static_cast<const GD_Face *>(p)->getPoint(i)->pos();
    }
};

} // namespace

// Parametric projection: the face's coordinates read as u and v, mapped
// into the range of the domain when asked (its box onto the range), taken
// as they are otherwise.
TEST(GU_ProfileProjectTest, ParametricProjectionMapsTheFaceIntoTheRange)
{
    const std::vector<UT_Vector3> tri = {{2, 1, 5}, {4, 1, 6}, {3, 3, 7}};
    struct Case {
        const char *name;
        int useRange, uFrom, vFrom;
        float range[4];
        std::vector<UT_Vector3> want;  // (u, v) of the three profile points
    } cases[] = {
        // Box x 2 .. 4 onto u 0.25 .. 0.75 of 0 .. 2; y 1 .. 3 onto v 0 .. 0.5.
        {"ranged", 1, 1, 2, {0.25f, 0.75f, 0, 0.5f}, {{0.5f, 0, 0}, {1.5f, 0, 0}, {1, 0.5f, 0}}},
        {"ranged, z as u", 1, 4, 1, {0, 1, 0, 1}, {{0, 0, 0}, {1, 1, 0}, {2, 0.5f, 0}}},
        {"as they are", 0, 1, 2, {0, 1, 0, 1}, {{2, 1, 0}, {4, 1, 0}, {3, 3, 0}}},
        {"as they are, z and x", 0, 4, 1, {0, 1, 0, 1}, {{5, 2, 0}, {6, 4, 0}, {7, 3, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PpScene s;
        ASSERT_TRUE(s.utility);
        GEO_PrimPoly *face = s.polygon(tri);
        GU_ProjectParms p;
        p.useRange = c.useRange;
        p.uFrom = c.uFrom;
        p.vFrom = c.vFrom;
        for (int k = 0; k < 4; k++)
            p.range[k] = c.range[k];
        ASSERT_EQ(s.utility->projectFace(face, p), 0);
        ASSERT_EQ(s.profileCount(), 1u);
        for (unsigned i = 0; i < 3; i++) {
            UT_Vector3 q = s.profilePoint(0, i);
            EXPECT_NEAR(q.x(), c.want[i].x(), 1e-5) << i;
            EXPECT_NEAR(q.y(), c.want[i].y(), 1e-5) << i;
        }
    }
}

// A group shares one box.
TEST(GU_ProfileProjectTest, GroupsShareABox)
{
    PpScene s;
    ASSERT_TRUE(s.utility);
    GEO_PrimPoly *a = s.polygon({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    GEO_PrimPoly *b = s.polygon({{3, 3, 0}, {4, 3, 0}, {4, 4, 0}});
    auto *g = static_cast<GB_PrimitiveGroup *>(s.detail.primitiveGroups().newGroup("pair"));
    ASSERT_TRUE(g);
    g->add(a);
    g->add(b);
    GU_ProjectParms p;
    ASSERT_EQ(s.utility->projectFaceGroup(g, p, nullptr), 0);
    ASSERT_EQ(s.profileCount(), 2u);
    // The box 0 .. 4 x 0 .. 4 fills the domain 0 .. 2 x 0 .. 1.
    EXPECT_NEAR(s.profilePoint(0, 1).x(), 0.5f, 1e-5);
    EXPECT_NEAR(s.profilePoint(1, 2).x(), 2.0f, 1e-5);
    EXPECT_NEAR(s.profilePoint(1, 2).y(), 1.0f, 1e-5);

}

namespace {

// The parallelogram S(u, v) = O + u A + v B over u 0 .. 2, v 0 .. 1, as a
// bilinear NURB surface and as the ray query that stands for the surface's
// accurate path (solving O + u A + v B = P + t d by Cramer's rule).
const UT_Vector3 ppO(0.1f, -0.2f, 0.3f), ppA(0.5f, 0.1f, 0.05f), ppB(-0.1f, 0.9f, 0.1f);
const UT_Vector3 ppDir(0.2f, -0.1f, -1);

float ppDet(const UT_Vector3 &a, const UT_Vector3 &b, const UT_Vector3 &c)
{
    return dot(a, cross(b, c));
}

class PpParallelogram : public GU_ProjectIntersector {
public:
    int sendRay(const UT_Vector3 &from, const UT_Vector3 &dir, const GU_ProjectRay &ray, float &u,
                float &v, float &orientation) override
    {
        rays++;
        UT_Vector3 rhs = from - ppO, nd = -dir;
        float det = ppDet(ppA, ppB, nd);
        if (std::fabs(det) < 1e-12f)
            return 0;
        float uu = ppDet(rhs, ppB, nd) / det, vv = ppDet(ppA, rhs, nd) / det,
              t = ppDet(ppA, ppB, rhs) / det;
        if (!(t >= ray.nearLimit) || uu < 0 || uu > 2 || vv < 0 || vv > 1)
            return 0;
        u = uu;
        v = vv;
        orientation = dot(dir, cross(ppA, ppB));
        return 1;
    }
    int rays = 0;
};

struct PpPatch {
    GU_Detail detail;
    GEO_PrimNURBMesh *mesh = nullptr;
    std::unique_ptr<GU_SplineSurface> utility;
    PpParallelogram rays;

    PpPatch()
    {
        mesh = dynamic_cast<GEO_PrimNURBMesh *>(detail.appendPrimitive(GEOPRIMNURBSURF));
        if (!mesh || GU_SplineSurface::buildGrid(mesh, 2, 2, GEO_HULL_QUAD, 0, 0, 1) < 0)
            return;
        for (unsigned r = 0; r < 2; r++)
            for (unsigned c = 0; c < 2; c++) {
                UT_Vector3 p = ppO + ppA * (2.0f * float(c)) + ppB * float(r);
                (*mesh)(r, c).getPt()->setPos(UT_Vector4(p.x(), p.y(), p.z(), 1));
            }
        const float ku[] = {0, 0, 2, 2}, kv[] = {0, 0, 1, 1};
        mesh->setUBasis(new GB_NURBBasis(ku, 4, 2));
        mesh->setVBasis(new GB_NURBBasis(kv, 4, 2));
        utility.reset(new GU_SplineSurface(mesh));
    }
    unsigned profileCount() const
    {
        return mesh->hasProfiles() ? mesh->getProfiles()->numProfileCurves() : 0;
    }
    const GD_Face *profile(unsigned i) const
    {
        return static_cast<const GD_Face *>(mesh->getProfiles()->primitive(i));
    }
};

// The face point whose cast along ppDir lands on (u, v), at height z.
UT_Vector3 ppAbove(float u, float v, float z)
{
    UT_Vector3 s = ppO + ppA * u + ppB * v;
    return s + ppDir * ((s.z() - z) / -ppDir.z()) * -1.0f;
}

std::vector<UT_Vector3> ppCircle(const UT_Vector3 &c, float r, int n)
{
    std::vector<UT_Vector3> out;
    for (int k = 0; k < n; k++) {
        double a = 2 * M_PI * k / n;
        out.emplace_back(float(c.x() + r * std::cos(a)), float(c.y() + r * std::sin(a)), c.z());
    }
    return out;
}

GEO_Face *ppFace(GU_Detail &d, const std::vector<UT_Vector3> &pts, int closed, int bezier)
{
    GEO_Face *f = bezier ? static_cast<GEO_Face *>(
                               GU_PrimBezierCurve::build(&d, int(pts.size()), 4, closed, 1))
                         : GU_PrimPoly::build(&d, int(pts.size()), closed ? 0 : 1, 1);
    if (f)
        for (size_t i = 0; i < pts.size(); i++)
            f->getVertex(unsigned(i)).getPt()->setPos(
                UT_Vector4(pts[i].x(), pts[i].y(), pts[i].z(), 1));
    return f;
}

// How far a fitted profile may stray from the traced polygon: the fit
// tolerance on an open piece; a closed piece is fitted open and closed
// afterwards, which bends it near the seam by several times that (about
// 0.0065 for the circle below).
float ppFitBound(int closed, float tol) { return closed ? 0.008f : tol + 1e-4f; }

// Points of a trim curve over its whole parameter range.
std::vector<UT_Vector3> ppCurvePoints(const GD_Face &c, int n)
{
    float u0, u1;
    c.getParameterRange(u0, u1);
    std::vector<UT_Vector3> out;
    for (int k = 0; k <= n; k++) {
        UT_Vector3 p;
        c.evaluate(u0 + (u1 - u0) * float(k) / float(n), p);
        out.push_back(p);
    }
    return out;
}

} // namespace

// Casting along a vector: the traced (u, v) polygons are fitted and become
// trim profiles. The traced points are the casts of the face's points
// (checked against numpy solving the parallelogram), the fitted curves
// stay within the fit tolerance of the traced polygons and on the image of
// the circle, a piece leaving the domain ends on its edge, and a face that
// misses adds nothing.
TEST(GU_ProfileProjectTest, CastFacesBecomeFittedProfiles)
{
    const float r = 0.2f;
    struct Row {
        const char *name;
        UT_Vector3 centre;  // of the circle (or the arc's chord)
        int bezier;         // a cubic Bezier arc instead of the closed 64-gon
        int profiles;       // made
        int closed;
        int onEdge;         // the open profile starts and ends on v = 1
    };
    const Row rows[] = {
        {"circle inside", ppAbove(1, 0.5f, 2), 0, 1, 1, 0},
        {"circle leaving through v = 1", ppAbove(1, 0.9f, 2), 0, 1, 0, 1},
        {"Bezier arc inside", ppAbove(1, 0.5f, 2), 1, 1, 0, 0},
        {"circle beside the patch", ppAbove(3.5f, 0.5f, 2), 0, 0, 0, 0},
    };
    std::ostringstream in;
    in.precision(9);
    struct Got {
        std::vector<UT_Vector3> traced;   // vertices of the one traced polygon
        std::vector<UT_Vector3> curve;    // points along the one profile
    };
    std::vector<Got> got;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PpPatch s;
        ASSERT_TRUE(s.utility);
        std::vector<UT_Vector3> pts =
            row.bezier ? std::vector<UT_Vector3>{row.centre + UT_Vector3(-r, 0, 0),
                                                 row.centre + UT_Vector3(-r, r, 0),
                                                 row.centre + UT_Vector3(r, r, 0),
                                                 row.centre + UT_Vector3(r, 0, 0)}
                       : ppCircle(row.centre, r, 64);
        GEO_Face *face = ppFace(s.detail, pts, !row.bezier, row.bezier);
        ASSERT_TRUE(face);
        GU_ProjectParms p;
        p.method = GU_PROJECT_ALONG_VECTOR;
        p.direction = ppDir * 3.0f;
        p.divisions = row.bezier ? 40 : 0;
        p.gapTolerance = 0.05f;
        // The traced polygons alone: the fit's input.
        GU_Detail traced;
        ASSERT_EQ(s.utility->traceFace(*face, p, &s.rays, nullptr, traced), row.profiles);
        ASSERT_EQ(s.utility->projectFace(face, p, &s.rays, nullptr), 0);
        ASSERT_EQ(s.profileCount(), unsigned(row.profiles));
        got.emplace_back();
        if (!row.profiles) {
            EXPECT_GT(s.rays.rays, 0);
            continue;
        }
        const GD_Face &prof = *s.profile(0);
        const auto *poly = static_cast<const GEO_PrimPoly *>(traced.primitive(0));
        EXPECT_EQ(prof.isClosed(), row.closed);
        EXPECT_EQ(poly->isClosed(), row.closed);
        if (row.bezier)
            EXPECT_TRUE(dynamic_cast<const GD_PrimBezierCurve *>(&prof));
        else
            EXPECT_TRUE(dynamic_cast<const GD_PrimNURBCurve *>(&prof));
        EXPECT_EQ(prof.getOrder(), 4);
        for (unsigned k = 0; k < poly->getFastVertexCount(); k++) {
            UT_Vector4 q = poly->getVertex(k).getPt()->getPos();
            got.back().traced.emplace_back(q.x(), q.y(), 0);
        }
        got.back().curve = ppCurvePoints(prof, 4000);
        const std::vector<UT_Vector3> &c = got.back().curve;
        if (row.onEdge) {
            EXPECT_NEAR(c.front().y(), 1, 1e-5);
            EXPECT_NEAR(c.back().y(), 1, 1e-5);
        }
        // Fitting on against off: every traced point lies within the fit
        // tolerance of the fitted curve (sampled finely enough that its
        // chords add under 1e-4). A closed piece is fitted open and then
        // closed by the curve's own closing, which moves it by more.
        for (const UT_Vector3 &t : got.back().traced) {
            float best = 1e9f;
            for (const UT_Vector3 &q : c)
                best = std::min(best, std::hypot(q.x() - t.x(), q.y() - t.y()));
            EXPECT_LT(best, ppFitBound(row.closed, p.fitTolerance)) << t.x() << ", " << t.y();
        }
        if (row.bezier)
            continue;
        in << "plane " << ppO.x() << " " << ppO.y() << " " << ppO.z() << " " << ppA.x() << " "
           << ppA.y() << " " << ppA.z() << " " << ppB.x() << " " << ppB.y() << " " << ppB.z()
           << "\ndir " << ppDir.x() << " " << ppDir.y() << " " << ppDir.z() << "\ncircle "
           << row.centre.x() << " " << row.centre.y() << " " << row.centre.z() << " " << r << "\n";
        // Inside, the polygon's vertices are the casts of the face's, one
        // for one.
        if (row.closed) {
            ASSERT_EQ(got.back().traced.size(), pts.size());
            for (const UT_Vector3 &q : pts)
                in << "at " << q.x() << " " << q.y() << " " << q.z() << "\n";
        }
        for (size_t k = 0; k < c.size(); k += 20)
            in << "near " << c[k].x() << " " << c[k].y() << "\n";
    }
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("in.txt"), in.str()));
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/project_ref.py' '" + dir.file("in.txt") + "'",
                                 &out),
              0);
    std::istringstream ref(out);
    for (size_t i = 0; i < got.size(); i++) {
        const Row &row = rows[i];
        SCOPED_TRACE(row.name);
        if (!row.profiles || row.bezier)
            continue;
        if (row.closed)
            for (const UT_Vector3 &t : got[i].traced) {
                double u, v;
                ASSERT_TRUE(ref >> u >> v);
                EXPECT_NEAR(t.x(), u, 1e-5);
                EXPECT_NEAR(t.y(), v, 1e-5);
            }
        // The fitted curve keeps to the image of the circle: the fit's
        // bound and the 64-gon's sag (under 4e-4) apart.
        for (size_t k = 0; k < got[i].curve.size(); k += 20) {
            double d;
            ASSERT_TRUE(ref >> d);
            EXPECT_LT(d, ppFitBound(row.closed, 0.001f) + 4e-4) << k;
        }
    }
}

// A closed face that repeats its first point at its end traces into a
// closed polygon ending where it starts; that repeat goes before the fit,
// so the profile is the one the face without the repeat gives.
TEST(GU_ProfileProjectTest, ClosingRepeatGoesBeforeTheFit)
{
    std::vector<UT_Vector3> ring = ppCircle(ppAbove(1, 0.5f, 2), 0.2f, 64), repeated = ring;
    repeated.push_back(ring.front());
    GU_ProjectParms p;
    p.method = GU_PROJECT_ALONG_VECTOR;
    p.direction = ppDir;
    p.divisions = 0;
    p.gapTolerance = 0.05f;

    PpPatch plain, twice;
    ASSERT_TRUE(plain.utility && twice.utility);
    GEO_Face *a = ppFace(plain.detail, ring, 1, 0), *b = ppFace(twice.detail, repeated, 1, 0);
    GU_Detail traced;
    ASSERT_EQ(twice.utility->traceFace(*b, p, &twice.rays, nullptr, traced), 1);
    const auto *poly = static_cast<const GEO_PrimPoly *>(traced.primitive(0));
    ASSERT_TRUE(poly->isClosed());
    ASSERT_EQ(poly->getFastVertexCount(), 65u);
    UT_Vector4 first = poly->getVertex(0).getPt()->getPos(),
               last = poly->getVertex(64).getPt()->getPos();
    EXPECT_NEAR(first.x(), last.x(), 1e-6);
    EXPECT_NEAR(first.y(), last.y(), 1e-6);

    ASSERT_EQ(plain.utility->projectFace(a, p, &plain.rays, nullptr), 0);
    ASSERT_EQ(twice.utility->projectFace(b, p, &twice.rays, nullptr), 0);
    ASSERT_EQ(plain.profileCount(), 1u);
    ASSERT_EQ(twice.profileCount(), 1u);
    const GD_Face &pa = *plain.profile(0), &pb = *twice.profile(0);
    EXPECT_TRUE(pb.isClosed());
    ASSERT_EQ(pa.getVertexCount(), pb.getVertexCount());
    for (unsigned k = 0; k < unsigned(pa.getVertexCount()); k++) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(pa.getPoint(k)->pos().x(), pb.getPoint(k)->pos().x(), 1e-5);
        EXPECT_NEAR(pa.getPoint(k)->pos().y(), pb.getPoint(k)->pos().y(), 1e-5);
    }
}

// Casting that cannot be done answers -1 and leaves the profiles as they
// were: without the ray tree's queries (the surface's own path), with the
// surface's tree refused by the memory budget (whose error is reported),
// without the query the side needs, with more samples than a conversion
// may make, or with a fit the curve fitting refuses.
TEST(GU_ProfileProjectTest, FailedCastsLeaveTheProfiles)
{
    struct Row {
        const char *name;
        int ownPath;    // projectFace without given queries
        int giveRays;
        int side;
        int divisions;
        int fitOrder;
        bool refused = false; // the memory budget has no room for the tree
    };
    const Row rows[] = {
        {"no ray query", 0, 0, GU_PROJECT_NEAREST, 0, 4},
        {"tree refused by the memory budget", 1, 0, GU_PROJECT_NEAREST, 0, 4, true},
        {"minimum distance without a closest-point query", 0, 1, GU_PROJECT_MINIMUM_DISTANCE, 0,
         4},
        {"divisions beyond the sample budget", 0, 1, GU_PROJECT_NEAREST, 2000000000, 4},
        {"fit order above 11", 0, 1, GU_PROJECT_FARTHEST, 0, 12},
    };
    struct LimitGuard {
        ~LimitGuard() { UT_MemoryBudget::setLimit(0); }
    } guard;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PpPatch s;
        ASSERT_TRUE(s.utility);
        GEO_Face *face = ppFace(s.detail, ppCircle(ppAbove(1, 0.5f, 2), 0.2f, 64), 1, 0);
        GU_ProjectParms p;
        ASSERT_EQ(s.utility->projectFace(face, p), 0);  // parametric: one profile
        ASSERT_EQ(s.profileCount(), 1u);
        p.method = GU_PROJECT_ALONG_VECTOR;
        p.direction = ppDir;
        p.gapTolerance = 0.05f;
        p.side = row.side;
        p.divisions = row.divisions;
        p.fitOrder = row.fitOrder;
        UTgetErrorManager()->clearErrors();
        if (row.refused)
            UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + 16);
        int r = row.ownPath ? s.utility->projectFace(face, p)
                            : s.utility->projectFace(face, p, row.giveRays ? &s.rays : nullptr,
                                                     nullptr);
        UT_MemoryBudget::setLimit(0);
        EXPECT_EQ(r, -1);
        EXPECT_EQ(s.profileCount(), 1u);
        EXPECT_EQ(gutest::threadErrorNames("memory budget"), row.refused);
    }
}

int thePpPollsLeft = 0;
void ppStopLater(UT_Interrupt *me, int code, const char *)
{
    if (code == UT_INTERRUPT_POLL && --thePpPollsLeft <= 0)
        me->interrupt(0);
}

// Casting polls the caller's interrupt as it walks the samples (each casts
// two rays and more at the ends of pieces): a stop raised a few polls in
// ends the tracing after a few dozen samples of the thousands, and the
// cast reports it.
TEST(GU_ProfileProjectTest, CastingStopsWhenInterrupted)
{
    PpPatch s;
    ASSERT_TRUE(s.utility);
    GEO_Face *face = ppFace(s.detail, ppCircle(ppAbove(1, 0.5f, 2), 0.2f, 64), 1, 0);
    ASSERT_TRUE(face);
    GU_ProjectParms p;
    p.method = GU_PROJECT_ALONG_VECTOR;
    p.direction = ppDir;
    p.gapTolerance = 0.05f;
    p.divisions = 100;  // 64 x 101 + 1 samples
    UT_Interrupt own;
    own.setEnabled(1, 0);
    own.setCallback(ppStopLater);
    thePpPollsLeft = 3;
    p.interrupt = &own;
    GU_Detail traced;
    EXPECT_EQ(s.utility->traceFace(*face, p, &s.rays, nullptr, traced), -1);
    EXPECT_GT(s.rays.rays, 0);
    EXPECT_LT(s.rays.rays, 1000);
    EXPECT_EQ(own.getDepth(), 0);
}

// A circle above a curved surface cast along -z, and by minimum distance:
// the profile's surface points keep the circle's x and y (along z within
// the ray tolerance and the fit's; by minimum distance the foot of each
// sample moves off the circle only as far as the surface slopes).
TEST(GU_ProfileProjectTest, CirclesCastThroughTheExactTree)
{
    struct Case {
        const char *name;
        int side;
        float tol;
    } cases[] = {
        {"along -z, nearest", GU_PROJECT_NEAREST, 0.02f},
        {"along -z, farthest", GU_PROJECT_FARTHEST, 0.02f},
        {"minimum distance", GU_PROJECT_MINIMUM_DISTANCE, 0.02f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PpScene s;
        ASSERT_TRUE(s.utility);
        for (unsigned r = 0; r < 4; r++)
            for (unsigned k = 0; k < 4; k++)
                (*s.mesh)(r, k).getPt()->setPos(
                    UT_Vector4(float(k), float(r), 0.2f * std::sin(float(r + 2 * k)), 1));
        std::vector<UT_Vector3> pts;
        for (int i = 0; i < 48; i++) {
            float a = float(2 * M_PI * i / 48);
            pts.emplace_back(1.5f + 0.6f * std::cos(a), 1.5f + 0.6f * std::sin(a), 1.0f);
        }
        GEO_PrimPoly *face = s.polygon(pts);
        face->close();
        GU_ProjectParms p;
        p.method = GU_PROJECT_ALONG_VECTOR;
        p.direction = UT_Vector3(0, 0, -1);
        p.side = c.side;
        p.divisions = 4;
        p.gapTolerance = c.side == GU_PROJECT_MINIMUM_DISTANCE ? 0.3f : 0.05f;
        ASSERT_EQ(s.utility->projectFace(face, p), 0);
        ASSERT_EQ(s.profileCount(), 1u);
        const GD_Face &prof = *static_cast<const GD_Face *>(s.mesh->getProfiles()->primitive(0));
        // By minimum distance the reference feet come from a dense sampling
        // of the surface through its own basis evaluation.
        std::vector<UT_Vector3> feet;
        if (c.side == GU_PROJECT_MINIMUM_DISTANCE) {
            std::vector<UT_Vector3> grid;
            for (int i = 0; i <= 400; i++)
                for (int j = 0; j <= 200; j++) {
                    UT_Vector4 q;
                    s.mesh->evaluateSpline(2.0f * i / 400, 1.0f * j / 200, q);
                    grid.emplace_back(q.x(), q.y(), q.z());
                }
            for (const UT_Vector3 &sample : pts) {
                float best = 1e9f;
                UT_Vector3 foot;
                for (const UT_Vector3 &g : grid)
                    if (float((g - sample).length2()) < best) {
                        best = float((g - sample).length2());
                        foot = g;
                    }
                feet.push_back(foot);
            }
        }
        float worst = 0;
        for (const UT_Vector3 &uv : ppCurvePoints(prof, 200)) {
            UT_Vector4 q;
            ASSERT_GE(s.mesh->evaluateSpline(uv.x(), uv.y(), q), 0);
            if (feet.empty()) {
                float rad = std::hypot(q.x() - 1.5f, q.y() - 1.5f);
                worst = std::max(worst, std::fabs(rad - 0.6f));
                continue;
            }
            float best = 1e9f;
            for (size_t k = 0; k < feet.size(); k++) {
                // Distance to the polyline through the reference feet.
                UT_Vector3 a = feet[k], b = feet[(k + 1) % feet.size()];
                UT_Vector3 ab = b - a, aq = UT_Vector3(q.x(), q.y(), q.z()) - a;
                float t = float(ab.length2()) > 0 ? float(aq.dot(ab) / ab.length2()) : 0;
                t = std::min(std::max(t, 0.0f), 1.0f);
                best = std::min(best, float((aq - t * ab).length()));
            }
            worst = std::max(worst, best);
        }
        EXPECT_LT(worst, c.tol);
    }
}

// The rays' first option word decides whether the surface's trims count:
// a line across the flat surface (x = 1.5 u, y = 3 v) trimmed to the left
// half of its domain, u in [0, 1], is cast down. With trims ignored (1, the
// default) the profile runs along the line past u = 1.5; with trims
// counted (0) the hits past u = 1 are rejected and the profile ends at the
// trim edge. The second word, the accurate segment test, finds the same
// crossings.
TEST(GU_ProfileProjectTest, RayOptionsReachTheRayQueries)
{
    struct Case {
        int rayOption, accurate;
    } cases[] = {{1, 0}, {0, 0}, {1, 1}, {0, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "rayOption " << c.rayOption << " accurate "
                                        << c.accurate);
        PpScene s;
        ASSERT_TRUE(s.utility);
        GEO_Profiles *profiles = s.mesh->profiles(1);
        const float loop[] = {0, 0, 1, 0, 1, 1, 0, 1};
        GD_PrimPoly *trim = GD_PrimPoly::build(profiles, 4, 1, 1);
        for (unsigned i = 0; i < 4; i++)
            trim->getPoint(i)->setPos(UT_Vector3(loop[2 * i], loop[2 * i + 1], 1));
        profiles->newTrimRegion(0)->appendCurve(trim, 0.0f, 4.0f);
        GEO_PrimPoly *face = s.polygon({{0.3f, 1.5f, 1}, {2.7f, 1.5f, 1}});
        GU_ProjectParms p;
        p.method = GU_PROJECT_ALONG_VECTOR;
        p.direction = UT_Vector3(0, 0, -1);
        p.divisions = 30;
        p.gapTolerance = 0.05f;
        p.rayOption = c.rayOption;
        p.accurate = c.accurate;
        ASSERT_EQ(s.utility->projectFace(face, p), 0);
        ASSERT_EQ(s.profileCount(), 2u);
        const GD_Face &prof = *static_cast<const GD_Face *>(s.mesh->getProfiles()->primitive(1));
        float uMax = -1e9f;
        for (const UT_Vector3 &uv : ppCurvePoints(prof, 200)) {
            uMax = std::max(uMax, uv.x());
            EXPECT_NEAR(uv.y(), 0.5f, 1e-3f);
        }
        if (c.rayOption)
            EXPECT_GT(uMax, 1.5f);
        else
            EXPECT_NEAR(uMax, 1.0f, 0.02f);
    }
}

// The ray and closest-point queries answer the surface's own knot values,
// and the traced (u, v) polygons live in that same domain (the domain
// rectangle of the end extension spans the knots), so the answers are kept
// as they come, unconverted. A flat patch over u 1 .. 5 and v 0 .. 4 with
// x = u - 1 and y = v / 2 (worked by hand: a point (x, y) lies at
// (u, v) = (x + 1, 2 y)) shows a conversion to the unit domain on either
// road: the line x 0.5 .. 3.5 at y = 1 must trace v = 2 from u 1.5 to 4.5.
// The orientation along a vector is taken from the rates of change at the
// hit; evaluated outside the domain they vanish and break the track into
// single points, which leaves no profile.
TEST(GU_ProfileProjectTest, TracesKeepTheSurfaceKnotValues)
{
    const int sides[] = {GU_PROJECT_NEAREST, GU_PROJECT_MINIMUM_DISTANCE};
    for (int side : sides) {
        SCOPED_TRACE(side == GU_PROJECT_NEAREST ? "along -z" : "minimum distance");
        GU_Detail detail;
        auto *mesh = dynamic_cast<GEO_PrimNURBMesh *>(detail.appendPrimitive(GEOPRIMNURBSURF));
        ASSERT_TRUE(mesh);
        ASSERT_GE(GU_SplineSurface::buildGrid(mesh, 2, 2, GEO_HULL_QUAD, 0, 0, 1), 0);
        for (unsigned r = 0; r < 2; r++)
            for (unsigned c = 0; c < 2; c++)
                (*mesh)(r, c).getPt()->setPos(UT_Vector4(4.0f * float(c), 2.0f * float(r), 0, 1));
        const float ku[] = {1, 1, 5, 5}, kv[] = {0, 0, 4, 4};
        mesh->setUBasis(new GB_NURBBasis(ku, 4, 2));
        mesh->setVBasis(new GB_NURBBasis(kv, 4, 2));
        GU_SplineSurface utility(mesh);
        GEO_PrimPoly *face = GU_PrimPoly::build(&detail, 2, 1, 1);
        face->getVertex(0).getPt()->setPos(UT_Vector4(0.5f, 1, 1, 1));
        face->getVertex(1).getPt()->setPos(UT_Vector4(3.5f, 1, 1, 1));
        GU_ProjectParms p;
        p.method = GU_PROJECT_ALONG_VECTOR;
        p.direction = UT_Vector3(0, 0, -1);
        p.side = side;
        p.divisions = 12;
        p.gapTolerance = side == GU_PROJECT_MINIMUM_DISTANCE ? 1.0f : 0.05f;
        ASSERT_EQ(utility.projectFace(face, p), 0);
        ASSERT_EQ(mesh->hasProfiles() ? mesh->getProfiles()->numProfileCurves() : 0, 1u);
        const GD_Face &prof = *static_cast<const GD_Face *>(mesh->getProfiles()->primitive(0));
        std::vector<UT_Vector3> pts = ppCurvePoints(prof, 100);
        float uMin = 1e9f, uMax = -1e9f;
        for (const UT_Vector3 &uv : pts) {
            EXPECT_NEAR(uv.y(), 2.0f, 1e-3f);
            uMin = std::min(uMin, uv.x());
            uMax = std::max(uMax, uv.x());
        }
        EXPECT_NEAR(uMin, 1.5f, 1e-3f);
        EXPECT_NEAR(uMax, 4.5f, 1e-3f);
    }
}

// By minimum distance every sample goes to the surface's closest point, not
// to the first point found within some small distance. A slightly tilted
// sheet folded back over itself (worked by hand): bilinear over u 0 .. 3,
// v 0 .. 1 with the columns x = 0, 2, 2, 0 and z = -s, s, s + h, h - s, so
// that the lower sheet (u 0 .. 1) is x = 2 u, z = s (x - 1) and the upper
// one (u 2 .. 3) x = 2 (3 - u), z = s (x - 1) + h, both with y = v. With
// s = 0.01 either sheet's box holds the other sheet's points near x = 1,
// and h = 5e-8 puts them a squared distance of about 2.5e-15 apart. A line
// at y = 0.5 from x 0.5 to 1.5 lying on one sheet must map onto that sheet:
// u 0.25 .. 0.75 below, 2.25 .. 2.75 above, v 0.5. A search that settles
// for a point within 1e-7 takes whichever sheet it visits first.
TEST(GU_ProfileProjectTest, MinimumDistanceFindsTheClosestOfTwoNearSheets)
{
    const float s = 0.01f, h = 5e-8f;
    struct Case {
        const char *name;
        float lift, uMin, uMax;
    } cases[] = {
        {"on the lower sheet", 0, 0.25f, 0.75f},
        {"on the upper sheet", h, 2.25f, 2.75f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail detail;
        auto *mesh = dynamic_cast<GEO_PrimNURBMesh *>(detail.appendPrimitive(GEOPRIMNURBSURF));
        ASSERT_TRUE(mesh);
        ASSERT_GE(GU_SplineSurface::buildGrid(mesh, 2, 4, GEO_HULL_QUAD, 0, 0, 1), 0);
        const float xs[] = {0, 2, 2, 0}, zs[] = {-s, s, s + h, h - s};
        for (unsigned r = 0; r < 2; r++)
            for (unsigned k = 0; k < 4; k++)
                (*mesh)(r, k).getPt()->setPos(UT_Vector4(xs[k], float(r), zs[k], 1));
        const float ku[] = {0, 0, 1, 2, 3, 3}, kv[] = {0, 0, 1, 1};
        mesh->setUBasis(new GB_NURBBasis(ku, 6, 2));
        mesh->setVBasis(new GB_NURBBasis(kv, 4, 2));
        GU_SplineSurface utility(mesh);
        GEO_PrimPoly *face = GU_PrimPoly::build(&detail, 2, 1, 1);
        face->getVertex(0).getPt()->setPos(UT_Vector4(0.5f, 0.5f, c.lift - 0.5f * s, 1));
        face->getVertex(1).getPt()->setPos(UT_Vector4(1.5f, 0.5f, c.lift + 0.5f * s, 1));
        GU_ProjectParms p;
        p.method = GU_PROJECT_ALONG_VECTOR;
        p.side = GU_PROJECT_MINIMUM_DISTANCE;
        p.divisions = 8;
        p.gapTolerance = 1.0f;
        ASSERT_EQ(utility.projectFace(face, p), 0);
        ASSERT_EQ(mesh->hasProfiles() ? mesh->getProfiles()->numProfileCurves() : 0, 1u);
        const GD_Face &prof = *static_cast<const GD_Face *>(mesh->getProfiles()->primitive(0));
        float uMin = 1e9f, uMax = -1e9f;
        for (const UT_Vector3 &uv : ppCurvePoints(prof, 100)) {
            EXPECT_NEAR(uv.y(), 0.5f, 1e-3f);
            uMin = std::min(uMin, uv.x());
            uMax = std::max(uMax, uv.x());
        }
        EXPECT_NEAR(uMin, c.uMin, 1e-3f);
        EXPECT_NEAR(uMax, c.uMax, 1e-3f);
    }
}
