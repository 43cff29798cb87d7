// Surfaces of revolution: the exact rational circle against the profile's
// own distance from the axis, the sampled full turn and arcs, the order
// lowered for few divisions, the turning sense about any axis, and the
// failures that must not pass as a finished revolve.
#include "gu/spline/GU_Revolve.h"

#include "GU_CurveFitSupport.h"
#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "gu/GU_Cap.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "math/UT_Vector3.h"
#include "tests/gu/GuPollWatch.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class GU_RevolveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gutest::stopWatchingPolls();
        UTgetErrorManager()->clearErrors();
    }
    void TearDown() override
    {
        gutest::stopWatchingPolls();
        UTgetErrorManager()->clearErrors();
    }
};

GU_PrimNURBCurve *revolveCurve(GU_Detail &d, const std::vector<UT_Vector4> &pts, int order = 4)
{
    const int n = int(pts.size());
    std::vector<float> knots;
    for (int i = 0; i < order; i++)
        knots.push_back(0.0f);
    for (int i = 1; i < n - order + 1; i++)
        knots.push_back(float(i) / float(n - order + 1));
    for (int i = 0; i < order; i++)
        knots.push_back(1.0f);
    return gufit::makeCurve(d, pts, knots, order);
}

// The cubic Bezier quarter circle of radius 2 in the XY plane, from +X up
// to +Y, lifted off the axis by 0.5 in x.
std::vector<UT_Vector4> revolveQuarter()
{
    const float k = 0.5522847f * 2.0f;
    return {UT_Vector4(2.5f, 0, 0, 1), UT_Vector4(2.5f, k, 0, 1),
            UT_Vector4(0.5f + k, 2, 0, 1), UT_Vector4(0.5f, 2, 0, 1)};
}

GEO_PrimPoly *revolveProfile(GU_Detail &d, const std::vector<UT_Vector3> &pts, int closed = 0)
{
    GEO_PrimPoly *p = GU_PrimPoly::build(&d, int(pts.size()), !closed, 1);
    for (size_t i = 0; i < pts.size(); i++)
        p->getVertex(unsigned(i)).getPt()->setPos(
            UT_Vector4(pts[i].x(), pts[i].y(), pts[i].z(), 1));
    return p;
}

UT_Vector3 revolvePos(const GEO_Vertex &v)
{
    const UT_Vector4 &p = v.getPos();
    return UT_Vector3(p.x(), p.y(), p.z());
}

// Distance from the line through o along unit d, and the height along it.
void revolveCylindrical(const UT_Vector3 &p, const UT_Vector3 &o, const UT_Vector3 &d, float &r,
                 float &h)
{
    const UT_Vector3 q = p - o;
    h = q.dot(d);
    r = (q - d * h).length();
}

GEO_Hull *revolveLastHull(GU_Detail &d)
{
    for (int i = int(d.numPrimitives()) - 1; i >= 0; i--)
        if (auto *h = dynamic_cast<GEO_Hull *>(d.primitive(unsigned(i))))
            return h;
    return nullptr;
}

GU_CapParms revolveNoCaps()
{
    GU_CapParms caps;
    for (int i = 0; i < 4; i++)
        caps.type[i] = GU_CAP_NONE;
    return caps;
}

} // namespace

// The exact revolve is a rational circle whatever the type and angles say:
// every point of the surface lies at its profile point's distance from the
// axis and height along it.
TEST_F(GU_RevolveTest, ExactCircleKeepsEveryProfilePointsRadius)
{
    struct Case {
        const char *name;
        int type;
        float start, end;
        UT_Vector3 origin, dir;
        int order;
    };
    const Case cases[] = {
        {"about Y, closed", GU_REVOLVE_CLOSED, 0, 360, {0, 0, 0}, {0, 1, 0}, 4},
        {"open arc angles ignored", GU_REVOLVE_OPEN_ARC, 10, 90, {0, 0, 0}, {0, 1, 0}, 4},
        {"tilted axis off the origin", GU_REVOLVE_CLOSED, 0, 360, {0.2f, -0.3f, 0.1f},
         {0.3f, 1.0f, 0.2f}, 4},
        {"order 3 around", GU_REVOLVE_CLOSED, 0, 360, {0, 0, 0}, {0, 1, 0}, 3},
        {"order 6 around", GU_REVOLVE_CLOSED, 0, 360, {0, 0, 0}, {0, 1, 0}, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GU_PrimNURBCurve *profile = revolveCurve(d, revolveQuarter());
        GU_RevolveParms parms;
        parms.type = c.type;
        parms.startAngle = c.start;
        parms.endAngle = c.end;
        for (int i = 0; i < 3; i++) {
            parms.origin[i] = c.origin[i];
            parms.direction[i] = c.dir[i];
        }
        parms.divisions = 10;
        parms.order = c.order;
        ASSERT_EQ(d.revolve(parms, revolveNoCaps()), 1);
        auto *s = dynamic_cast<GEO_PrimNURBMesh *>(revolveLastHull(d));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(int(s->getNumCols()), 4 * (c.order - 1));
        EXPECT_EQ(int(s->getNumRows()), 4);
        EXPECT_EQ(s->isWrappedU(), 1);
        EXPECT_EQ(s->getUOrder(), c.order);
        EXPECT_EQ(s->isRational(), 1);
        UT_Vector3 dir = c.dir;
        dir.normalize();
        float worst = 0;
        for (int iv = 0; iv <= 8; iv++) {
            const float v = float(iv) / 8.0f;
            UT_Vector4 pc;
            profile->evaluate(pc, v, 0, 0, 0);
            float r0, h0;
            revolveCylindrical(UT_Vector3(pc.x(), pc.y(), pc.z()), c.origin, dir, r0, h0);
            for (int iu = 0; iu <= 24; iu++) {
                UT_Vector4 ps;
                ASSERT_TRUE(s->evaluate(ps, float(iu) / 24.0f, v, 0, 0) == 0 ||
                            std::isfinite(ps.x()));
                float r, h;
                revolveCylindrical(UT_Vector3(ps.x(), ps.y(), ps.z()), c.origin, dir, r, h);
                worst = std::max(worst, std::max(std::fabs(r - r0), std::fabs(h - h0)));
            }
        }
        EXPECT_LT(worst, 1e-5f);
    }
}

// The stored columns of one weighted profile point turned exactly about Y
// at order 4: the quarter starts at C + T (T = R x dir), is raised to
// degree 3, and the three turned copies carry the quarter's weights.
// Expected values: tests/gu/revolve_exact_ref.py, from the rule alone.
TEST_F(GU_RevolveTest, ExactColumnsOfAWeightedPoint)
{
    const float expect[12][4] = {
        {-0.5000000f, 1.0000000f, 2.0000000f, 0.5000000f},
        {0.6715729f, 1.0000000f, 2.2928932f, 0.4023689f},
        {1.7071068f, 1.0000000f, 1.6715729f, 0.4023689f},
        {2.0000000f, 1.0000000f, 0.5000000f, 0.5000000f},
        {2.2928932f, 1.0000000f, -0.6715729f, 0.4023689f},
        {1.6715729f, 1.0000000f, -1.7071068f, 0.4023689f},
        {0.5000000f, 1.0000000f, -2.0000000f, 0.5000000f},
        {-0.6715729f, 1.0000000f, -2.2928932f, 0.4023689f},
        {-1.7071068f, 1.0000000f, -1.6715729f, 0.4023689f},
        {-2.0000000f, 1.0000000f, -0.5000000f, 0.5000000f},
        {-2.2928932f, 1.0000000f, 0.6715729f, 0.4023689f},
        {-1.6715729f, 1.0000000f, 1.7071068f, 0.4023689f},
    };
    GU_Detail d;
    revolveCurve(d, {UT_Vector4(2, 1, 0.5f, 0.5f), UT_Vector4(2, 2, 0, 1), UT_Vector4(1, 3, 0, 1),
                     UT_Vector4(1, 4, 0, 1)});
    GU_RevolveParms parms;
    parms.divisions = 10;
    ASSERT_EQ(d.revolve(parms, revolveNoCaps()), 1);
    auto *s = dynamic_cast<GEO_PrimNURBMesh *>(revolveLastHull(d));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->getNumCols(), 12u);
    for (unsigned j = 0; j < 12; j++) {
        SCOPED_TRACE(j);
        const UT_Vector4 &p = (*s)(0, j).getPos();
        EXPECT_NEAR(p.x(), expect[j][0], 1e-5);
        EXPECT_NEAR(p.y(), expect[j][1], 1e-5);
        EXPECT_NEAR(p.z(), expect[j][2], 1e-5);
        EXPECT_NEAR(p.w(), expect[j][3], 1e-5);
    }
}

// Sampled revolves: column counts by type, the arc from the profile's own
// angle, the closed arc's axis column, and a right-handed turn about the
// axis, -Z included. Along -Z the frame is a half turn about X, not the
// mirror diag(1, 1, -1): the mirror turns the surface left-handed about -Z
// alone (an axis a hair off -Z turns the other way) and flips its normals.
TEST_F(GU_RevolveTest, SampledColumnsArcsAndTurningSense)
{
    struct Case {
        const char *name;
        int type;
        float start, end;
        UT_Vector3 dir;
        int divisions;
        int columns;
        int wrapped;
    };
    const Case cases[] = {
        {"closed about Y", GU_REVOLVE_CLOSED, 0, 360, {0, 1, 0}, 10, 10, 1},
        {"open arc 0..90", GU_REVOLVE_OPEN_ARC, 0, 90, {0, 1, 0}, 10, 11, 0},
        {"closed arc", GU_REVOLVE_CLOSED_ARC, 0, 120, {0, 1, 0}, 6, 8, 1},
        {"closed about -Z", GU_REVOLVE_CLOSED, 0, 360, {0, 0, -1}, 8, 8, 1},
        {"open arc about -Z", GU_REVOLVE_OPEN_ARC, 30, 150, {0, 0, -1}, 4, 5, 0},
        {"closed about +Z", GU_REVOLVE_CLOSED, 0, 360, {0, 0, 1}, 8, 8, 1},
        {"open arc about X", GU_REVOLVE_OPEN_ARC, 0, 180, {1, 0, 0}, 6, 7, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        // Three points off every axis used above.
        revolveProfile(d, {UT_Vector3(1.0f, 0.5f, 0.7f), UT_Vector3(1.5f, 1.0f, -0.4f),
                     UT_Vector3(0.8f, 2.0f, 0.3f)});
        GU_RevolveParms parms;
        parms.type = c.type;
        parms.startAngle = c.start;
        parms.endAngle = c.end;
        for (int i = 0; i < 3; i++)
            parms.direction[i] = c.dir[i];
        parms.divisions = c.divisions;
        parms.order = 2;
        ASSERT_EQ(d.revolve(parms, revolveNoCaps()), 1);
        auto *mesh = dynamic_cast<GU_PrimMesh *>(revolveLastHull(d));
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(int(mesh->getNumCols()), c.columns);
        EXPECT_EQ(int(mesh->getNumRows()), 3);
        EXPECT_EQ(mesh->isWrappedU(), c.wrapped);
        const GEO_Face *profile = dynamic_cast<GEO_Face *>(d.primitive(0));
        const int first = c.type == GU_REVOLVE_CLOSED_ARC ? 1 : 0;
        const float step = c.type == GU_REVOLVE_CLOSED ? 2 * float(M_PI) / float(c.columns)
                           : float(c.end - c.start) * float(M_PI) / 180.0f /
                                 float(c.columns - 1 - first);
        for (unsigned i = 0; i < 3; i++) {
            const UT_Vector3 p = revolvePos(profile->getVertex(i));
            float r0, h0;
            revolveCylindrical(p, UT_Vector3(0, 0, 0), c.dir, r0, h0);
            if (first) {
                float r, h;
                revolveCylindrical(revolvePos((*mesh)(i, 0)), UT_Vector3(0, 0, 0), c.dir, r, h);
                EXPECT_NEAR(r, 0, 1e-5);
                EXPECT_NEAR(h, h0, 1e-5);
            }
            // The first arc column stands start degrees after the profile.
            UT_Vector3 prev = revolvePos((*mesh)(i, unsigned(first)));
            const UT_Vector3 axisP = c.dir * h0;
            const float startTurn = c.type == GU_REVOLVE_CLOSED ? 0.0f
                                    : c.start * float(M_PI) / 180.0f;
            {
                const UT_Vector3 a = p - axisP, b = prev - axisP;
                const float sinA = cross(a, b).dot(c.dir) / (r0 * r0);
                const float cosA = a.dot(b) / (r0 * r0);
                EXPECT_NEAR(std::atan2(sinA, cosA), std::remainder(startTurn, 2 * M_PI), 1e-4);
            }
            for (unsigned j = unsigned(first); j < mesh->getNumCols(); j++) {
                const UT_Vector3 q = revolvePos((*mesh)(i, j));
                float r, h;
                revolveCylindrical(q, UT_Vector3(0, 0, 0), c.dir, r, h);
                EXPECT_NEAR(r, r0, 1e-5);
                EXPECT_NEAR(h, h0, 1e-5);
                if (j > unsigned(first)) {
                    // Each column turns by the step, right-handed about dir.
                    const UT_Vector3 a = prev - axisP, b = q - axisP;
                    const float sinA = cross(a, b).dot(c.dir) / (r0 * r0);
                    const float cosA = a.dot(b) / (r0 * r0);
                    EXPECT_NEAR(std::atan2(sinA, cosA), step, 1e-4) << "column " << j;
                }
                prev = q;
            }
        }
    }
}

// A sampled cubic Bezier profile raises its column count until whole
// cubic segments fit: a multiple of 3 when wrapped around, one more than a
// multiple of 3 when open (10 -> 12, 11 -> 13, 6 stays).
TEST_F(GU_RevolveTest, SampledBezierColumnsFitWholeSegments)
{
    struct Case {
        const char *name;
        int type, divisions;
        int columns, wrapped;
    };
    const Case cases[] = {
        {"closed, 10 divisions", GU_REVOLVE_CLOSED, 10, 12, 1},
        {"open arc, 10 divisions", GU_REVOLVE_OPEN_ARC, 10, 13, 0},
        {"closed arc, 4 divisions", GU_REVOLVE_CLOSED_ARC, 4, 6, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GU_PrimBezierCurve *profile = GU_PrimBezierCurve::build(&d, 4, 4, 0, 1);
        ASSERT_NE(profile, nullptr);
        for (unsigned i = 0; i < 4; i++)
            profile->getVertex(i).getPt()->setPos(UT_Vector4(1.0f + 0.2f * float(i), float(i), 0, 1));
        GU_RevolveParms parms;
        parms.type = c.type;
        parms.divisions = c.divisions;
        parms.imperfect = 1;
        parms.startAngle = 0;
        parms.endAngle = 90;
        ASSERT_EQ(d.revolve(parms, revolveNoCaps()), 1);
        GEO_Hull *hull = revolveLastHull(d);
        ASSERT_NE(hull, nullptr);
        EXPECT_EQ(hull->getTypeId(), unsigned(GEOPRIMBEZSURF));
        EXPECT_EQ(int(hull->getNumCols()), c.columns);
        EXPECT_EQ(int(hull->getNumRows()), 4);
        EXPECT_EQ(hull->isWrappedU(), c.wrapped);
    }
}

TEST_F(GU_RevolveTest, OrderLoweredToFitTheDivisions)
{
    struct Case {
        int divisions, order;
        int expectOrder;
        bool warned;
    };
    const Case cases[] = {{2, 4, 3, true},   {1, 4, 2, true},   {3, 4, 4, false},
                          {10, 11, 11, false}, {0, 4, 2, true}, {-5, 4, 2, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.divisions) + " divisions, order " +
                     std::to_string(c.order));
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        revolveCurve(d, revolveQuarter());
        GU_RevolveParms parms;
        parms.divisions = c.divisions;
        parms.order = c.order;
        ASSERT_EQ(d.revolve(parms, revolveNoCaps()), 1);
        auto *s = dynamic_cast<GEO_PrimNURBMesh *>(revolveLastHull(d));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getUOrder(), c.expectOrder);
        EXPECT_EQ(int(s->getNumCols()), 4 * (c.expectOrder - 1));
        const int at = UTgetErrorManager()->findError("GU", GU_REVOLVE_WARN_ORDER);
        ASSERT_EQ(at >= 0, c.warned);
        if (c.warned) {
            EXPECT_EQ(std::string(UTgetErrorManager()->getError(at)->getArgument()),
                      std::to_string(c.expectOrder));
        }
    }
}

// No divisions at all become the smallest revolve: order 2 over three
// divisions, with the warning; a polygon turns whatever the order.
TEST_F(GU_RevolveTest, NoDivisionsGiveThreeAndPolygonsIgnoreTheOrder)
{
    struct Case {
        const char *name;
        int divisions, order;
        int columns;
        bool warned;
    };
    const Case cases[] = {
        {"no divisions", 0, 4, 3, true},
        {"negative divisions", -2, 3, 3, true},
        {"order 1", 5, 1, 5, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        revolveProfile(d, {UT_Vector3(1, 0, 0), UT_Vector3(1, 1, 0)});
        GU_RevolveParms parms;
        parms.type = GU_REVOLVE_CLOSED;
        parms.divisions = c.divisions;
        parms.order = c.order;
        ASSERT_EQ(d.revolve(parms, revolveNoCaps()), 1);
        auto *mesh = dynamic_cast<GU_PrimMesh *>(revolveLastHull(d));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(int(mesh->getNumCols()), c.columns);
        EXPECT_EQ(UTgetErrorManager()->findError("GU", GU_REVOLVE_WARN_ORDER) >= 0, c.warned);
    }
}

// Every failure is reported and leaves no hull behind; profiles revolved
// before the failure stay, later ones are not revolved. The record is on
// purpose: the revolve operator ignores the answer and deletes its
// profiles, so a silent 0 would end the cook clean with the profiles gone
// and nothing in their place (a failure passed off as success).
TEST_F(GU_RevolveTest, FailuresAreReportedAndLeaveNoHull)
{
    struct Case {
        const char *name;
        int type;
        int divisions;
        UT_Vector3 dir;
        float originX;
        const char *family;
        int code;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"sliced arc", GU_REVOLVE_SLICED_ARC, 4, {0, 1, 0}, 0, "GU", 27},
        {"no axis direction", GU_REVOLVE_CLOSED, 4, {0, 0, 0}, 0, "GU", 27},
        {"NaN origin", GU_REVOLVE_CLOSED, 4, {0, 1, 0}, nan, "GU", 27},
        {"too many divisions", GU_REVOLVE_CLOSED, 1 << 20, {0, 1, 0}, 0, "GU", 27},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        revolveProfile(d, {UT_Vector3(1, 0, 0), UT_Vector3(1, 1, 0)});
        revolveProfile(d, {UT_Vector3(2, 0, 0), UT_Vector3(2, 1, 0)});
        GU_RevolveParms parms;
        parms.type = c.type;
        parms.divisions = c.divisions;
        parms.order = 2;
        parms.origin[0] = c.originX;
        for (int i = 0; i < 3; i++)
            parms.direction[i] = c.dir[i];
        EXPECT_EQ(d.revolve(parms, revolveNoCaps()), 0);
        EXPECT_GE(UTgetErrorManager()->findError(c.family, c.code), 0);
        EXPECT_EQ(d.numPrimitives(), 2u);
        EXPECT_EQ(d.numPoints(), 4u);
    }
}

// The sliced arc is not made: the sampled revolve names it on the error
// stream before failing.
TEST_F(GU_RevolveTest, SlicedArcIsNamedOnTheErrorStream)
{
    GU_Detail d;
    revolveProfile(d, {UT_Vector3(1, 0, 0), UT_Vector3(1, 1, 0)});
    GU_RevolveParms parms;
    parms.type = GU_REVOLVE_SLICED_ARC;
    parms.order = 2;
    std::ostringstream captured;
    std::streambuf *old = std::cerr.rdbuf(captured.rdbuf());
    const int ok = d.revolve(parms, revolveNoCaps());
    std::cerr.rdbuf(old);
    EXPECT_EQ(ok, 0);
    EXPECT_NE(captured.str().find("Sliced arc are not handled yet."), std::string::npos)
        << captured.str();
    EXPECT_EQ(d.numPrimitives(), 1u);
}

TEST_F(GU_RevolveTest, InterruptedSampledRevolveLeavesNoPartialHull)
{
    GU_Detail d;
    std::vector<UT_Vector3> pts;
    for (int i = 0; i < 600; i++)
        pts.emplace_back(1.0f + 0.001f * float(i), 0.01f * float(i), 0.0f);
    revolveProfile(d, pts);
    revolveProfile(d, {UT_Vector3(1, 0, 0), UT_Vector3(1, 1, 0)});
    GU_RevolveParms parms;
    parms.type = GU_REVOLVE_CLOSED;
    parms.order = 2;
    parms.interrupt = UTgetInterrupt();
    gutest::watchPolls(2);
    EXPECT_EQ(d.revolve(parms, revolveNoCaps()), 0);
    gutest::stopWatchingPolls();
    EXPECT_GE(UTgetErrorManager()->findError("OP", 5), 0);
    EXPECT_EQ(d.numPrimitives(), 2u);
    EXPECT_EQ(d.numPoints(), 602u);
}

// Non-faces are skipped; point values follow their profile point; the
// caps and the hull become polygons on request.
TEST_F(GU_RevolveTest, ValuesCapsAndPolygons)
{
    GU_Detail d;
    GEO_PrimPoly *profile =
        revolveProfile(d, {UT_Vector3(1, 0, 0), UT_Vector3(1.5f, 1, 0), UT_Vector3(1, 2, 0)});
    GU_PrimMesh::build(&d, 2, 2, 4, 0, 0, 1);  // a hull: not a profile
    const unsigned before = d.numPrimitives();
    GU_RevolveParms parms;
    parms.type = GU_REVOLVE_CLOSED;
    parms.divisions = 6;
    parms.order = 2;
    parms.convertToPolygons = 1;
    GB_PrimitiveGroup *only = d.primitiveGroups().newGroup("profiles");
    only->add(profile);
    only->add(d.primitive(1));
    parms.group = only;
    GU_CapParms caps = revolveNoCaps();
    caps.type[GU_CAP_FIRST_U] = GU_CAP_FACETED;
    caps.type[GU_CAP_LAST_U] = GU_CAP_FACETED;
    ASSERT_EQ(d.revolve(parms, caps), 1);
    // 2 rows of 6 quads between 3 wrapped rows, and two hexagonal caps.
    int quads = 0, hexagons = 0, hulls = 0;
    for (unsigned i = before; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        if (p->getTypeId() != GEOPRIMPOLY) {
            hulls++;
            continue;
        }
        quads += p->getVertexCount() == 4;
        hexagons += p->getVertexCount() == 6;
    }
    EXPECT_EQ(hulls, 0);
    EXPECT_EQ(quads, 12);
    EXPECT_EQ(hexagons, 2);
}
