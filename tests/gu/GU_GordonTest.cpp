// Gordon surfaces through curve networks: a NURB network reproduces its
// curves, small networks become Coons patches, and a lone curve of one
// family gets its end curve.
#include "gu/spline/GU_Skin.h"

#include "GU_CurveFitSupport.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimPoly.h"
#include "math/UT_VectorF.h"
#include "tests/gu/GuThreadErrors.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

class GU_GordonTest : public ::testing::Test {
protected:
    void SetUp() override { UTgetErrorManager()->clearErrors(); }
    void TearDown() override { UTgetErrorManager()->clearErrors(); }
};

// The surface S(u, v) = (2u, 2v, u^2 v + v^2 / 2): its isoparms are cubic
// polynomials, written exactly as single-span cubic curves (Bernstein
// coefficients of u^2: 0, 0, 1/3, 1).
UT_Vector4 gordonS(float u, float v) { return UT_Vector4(2 * u, 2 * v, u * u * v + 0.5f * v * v, 1); }

GU_PrimNURBCurve *uCurve(GU_Detail &d, float v0)
{
    const float b[4] = {0, 0, 1.0f / 3.0f, 1};
    std::vector<UT_Vector4> pts;
    for (int k = 0; k < 4; k++)
        pts.emplace_back(2.0f * float(k) / 3.0f, 2 * v0, v0 * b[k] + 0.5f * v0 * v0, 1);
    return gufit::makeCurve(d, pts, {0, 0, 0, 0, 1, 1, 1, 1}, 4);
}

GU_PrimNURBCurve *vCurve(GU_Detail &d, float u0)
{
    const float b[4] = {0, 0, 1.0f / 3.0f, 1};
    std::vector<UT_Vector4> pts;
    for (int k = 0; k < 4; k++)
        pts.emplace_back(2 * u0, 2.0f * float(k) / 3.0f,
                         u0 * u0 * float(k) / 3.0f + 0.5f * b[k], 1);
    return gufit::makeCurve(d, pts, {0, 0, 0, 0, 1, 1, 1, 1}, 4);
}

// Distance from p to the polyline through line.
float coonsLineDistance(const UT_Vector4 &p, const std::vector<UT_Vector4> &line)
{
    float best = 1e30f;
    for (size_t i = 0; i + 1 < line.size(); i++) {
        const UT_Vector4 &a = line[i], &b = line[i + 1];
        const float ex = b.x() - a.x(), ey = b.y() - a.y(), ez = b.z() - a.z();
        const float len2 = ex * ex + ey * ey + ez * ez;
        float t = len2 > 0 ? ((p.x() - a.x()) * ex + (p.y() - a.y()) * ey +
                              (p.z() - a.z()) * ez) / len2
                           : 0.0f;
        t = std::min(1.0f, std::max(0.0f, t));
        best = std::min(best, gufit::dist3(p, UT_Vector4(a.x() + t * ex, a.y() + t * ey,
                                                         a.z() + t * ez, 1)));
    }
    return best;
}

} // namespace

TEST_F(GU_GordonTest, NurbNetworkReproducesItsCurves)
{
  for (int align : {0, 1}) {
    SCOPED_TRACE(align);
    GU_Detail d;
    GB_PrimitiveGroup *ug = d.primitiveGroups().newGroup("u");
    GB_PrimitiveGroup *vg = d.primitiveGroups().newGroup("v");
    const float at[3] = {0.0f, 0.5f, 1.0f};
    for (float v0 : at)
        ug->add(uCurve(d, v0), 1);
    for (float u0 : at)
        vg->add(vCurve(d, u0), 1);
    const unsigned prims = d.numPrimitives();
    auto *s = dynamic_cast<GEO_PrimNURBMesh *>(d.gordonSurface(4, 1, ug, vg, align,
                                               UTgetInterrupt()));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(d.numPrimitives(), prims + 1);
    for (float c : at)
        for (int k = 0; k <= 10; k++) {
            const float t = float(k) / 10.0f;
            SCOPED_TRACE(::testing::Message() << "at " << c << " t " << t);
            UT_Vector4 p;
            ASSERT_GE(s->evaluateSpline(t, c, p, 0, 0), 0);
            EXPECT_LT(gufit::dist3(p, gordonS(t, c)), 1e-4);
            ASSERT_GE(s->evaluateSpline(c, t, p, 0, 0), 0);
            EXPECT_LT(gufit::dist3(p, gordonS(c, t)), 1e-4);
        }
  }
}

TEST_F(GU_GordonTest, ClosedUCurvesWrapAndMeetTheirCrossings)
{
    // Three closed u curves, scaled copies of one periodic cubic at heights
    // 0, 1, 2, crossed by four straight v lines at parameters away from the
    // seam: the surface is (r(v) P(t), 2v) with r = 1 + v, which both
    // families lie on exactly.
    const float heights[3] = {0.0f, 0.5f, 1.0f};
    const float at[4] = {0.1f, 0.3f, 0.55f, 0.8f};
    {
        GU_Detail d;
        GB_PrimitiveGroup *ug = d.primitiveGroups().newGroup("u");
        GB_PrimitiveGroup *vg = d.primitiveGroups().newGroup("v");
        std::vector<GU_PrimNURBCurve *> us;
        for (float h : heights) {
            GU_PrimNURBCurve *c = GU_PrimNURBCurve::build(&d, 8, 4, 1, 0, 1);
            ASSERT_NE(c, nullptr);
            for (unsigned i = 0; i < 8; i++) {
                const float a = float(i) * float(M_PI) / 4.0f, r = 1.0f + h;
                c->getVertex(i).getPt()->setPos(UT_Vector4(r * std::cos(a) * (1 + 0.2f * float(i % 2)),
                                                           r * std::sin(a), 2 * h, 1));
            }
            ug->add(c, 1);
            us.push_back(c);
        }
        // The crossings on the u curves, and the polylines the u curves trace.
        std::vector<std::vector<UT_Vector4>> cross(3), trace(3);
        for (size_t i = 0; i < 3; i++) {
            for (float t : at) {
                UT_Vector4 p;
                us[i]->evaluate(p, t, 0, 0, 0);
                cross[i].push_back(p);
            }
            for (int k = 0; k <= 2000; k++) {
                UT_Vector4 p;
                us[i]->evaluate(p, float(k) / 2000.0f, 0, 0, 0);
                trace[i].push_back(p);
            }
        }
        for (size_t j = 0; j < 4; j++) {
            std::vector<UT_Vector4> line;
            for (int k = 0; k < 4; k++) {
                const UT_Vector4 a = cross[0][j], b = cross[2][j];
                line.push_back(a + (b - a) * (float(k) / 3.0f));
            }
            vg->add(gufit::makeCurve(d, line, {0, 0, 0, 0, 1, 1, 1, 1}, 4), 1);
        }
        const unsigned prims = d.numPrimitives();
        auto *s = dynamic_cast<GEO_PrimNURBMesh *>(d.gordonSurface(4, 1, ug, vg, 1,
                                                   UTgetInterrupt()));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(d.numPrimitives(), prims + 1);
        EXPECT_LT(UTgetErrorManager()->getSeverity(), UT_SEVERITY_WARNING);
        // Every crossing is on the surface, at the section parameters: the
        // v lines at 0, 0.2, 0.45, 0.7 of the u curves' period, the u curves
        // at 0, 0.5, 1.
        for (size_t i = 0; i < 3; i++)
            for (size_t j = 0; j < 4; j++) {
                SCOPED_TRACE(::testing::Message() << "crossing " << i << "," << j);
                UT_Vector4 p;
                ASSERT_GE(s->evaluateSpline(at[j] - at[0], heights[i], p, 0, 0), 0);
                EXPECT_LT(gufit::dist3(p, cross[i][j]), 1e-4f);
            }
        // The rows through the u curves trace them.
        float worst = 0.0f;
        for (size_t i = 0; i < 3; i++)
            for (int k = 0; k <= 100; k++) {
                UT_Vector4 p;
                ASSERT_GE(s->evaluateSpline(float(k) / 100.0f, heights[i], p, 0, 0), 0);
                worst = std::max(worst, coonsLineDistance(p, trace[i]));
            }
        // The columns through the crossings run along the v lines.
        for (size_t j = 0; j < 4; j++)
            for (int k = 0; k <= 20; k++) {
                UT_Vector4 p;
                ASSERT_GE(s->evaluateSpline(at[j] - at[0], float(k) / 20.0f, p, 0, 0), 0);
                worst = std::max(worst, coonsLineDistance(p, {cross[0][j], cross[2][j]}));
            }
        EXPECT_LT(worst, 1e-4f);
    }
}

// Alignment moves each curve's crossings onto the section parameters of
// the other family without changing the curve's shape: where the map
// bends inside a span, the crossings are first inserted as knots. The
// middle u curve here is the isoparm of gordonS at v = 0.5 cut into two
// Bezier segments at u = 0.5 with that knot moved to 0.3: the same shape,
// but it meets the v curve at u = 0.25 at parameter 0.15 instead of 0.25,
// and the map from (0, 0.15, 1) to (0, 0.25, 1) bends at 0.15, inside its
// first span. Only with the crossing inserted does the aligned curve reach
// that crossing at 0.25; the surface then holds every curve of both
// families, the exact isoparms of gordonS.
TEST_F(GU_GordonTest, AlignmentKeepsTheShapeWhereTheMapBendsInsideASpan)
{
    GU_Detail d;
    GB_PrimitiveGroup *ug = d.primitiveGroups().newGroup("u");
    GB_PrimitiveGroup *vg = d.primitiveGroups().newGroup("v");
    const float vs[3] = {0.0f, 0.5f, 1.0f}, us[3] = {0.0f, 0.25f, 1.0f};
    ug->add(uCurve(d, vs[0]), 1);
    {
        // de Casteljau at 1/2 of the single-span isoparm at v = 0.5.
        const float v0 = 0.5f, b[4] = {0, 0, 1.0f / 3.0f, 1};
        UT_Vector4 p[4];
        for (int k = 0; k < 4; k++)
            p[k] = UT_Vector4(2.0f * float(k) / 3.0f, 2 * v0, v0 * b[k] + 0.5f * v0 * v0, 1);
        auto mid = [](const UT_Vector4 &a, const UT_Vector4 &c) {
            return UT_Vector4(0.5f * (a.x() + c.x()), 0.5f * (a.y() + c.y()),
                              0.5f * (a.z() + c.z()), 1);
        };
        const UT_Vector4 a1 = mid(p[0], p[1]), a2 = mid(p[1], p[2]), a3 = mid(p[2], p[3]);
        const UT_Vector4 b1 = mid(a1, a2), b2 = mid(a2, a3), c1 = mid(b1, b2);
        ug->add(gufit::makeCurve(d, {p[0], a1, b1, c1, b2, a3, p[3]},
                                 {0, 0, 0, 0, 0.3f, 0.3f, 0.3f, 1, 1, 1, 1}, 4),
                1);
    }
    ug->add(uCurve(d, vs[2]), 1);
    for (float u0 : us)
        vg->add(vCurve(d, u0), 1);
    auto *s = dynamic_cast<GEO_PrimNURBMesh *>(d.gordonSurface(4, 1, ug, vg, 1,
                                                               UTgetInterrupt()));
    ASSERT_NE(s, nullptr);
    // The surface's parameters are those of the first curve of each
    // family: u as gordonS's u, v as gordonS's v.
    for (int k = 0; k <= 10; k++) {
        const float t = float(k) / 10.0f;
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(::testing::Message() << "curve " << i << " t " << t);
            UT_Vector4 p;
            ASSERT_GE(s->evaluateSpline(us[i], t, p, 0, 0), 0);
            EXPECT_LT(gufit::dist3(p, gordonS(us[i], t)), 1e-4);
        }
    }
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            SCOPED_TRACE(::testing::Message() << "crossing " << i << " " << j);
            UT_Vector4 p;
            ASSERT_GE(s->evaluateSpline(us[i], vs[j], p, 0, 0), 0);
            EXPECT_LT(gufit::dist3(p, gordonS(us[i], vs[j])), 1e-4);
        }
}

TEST_F(GU_GordonTest, TwoByTwoIsTheCoonsPatch)
{
    GU_Detail d;
    GB_PrimitiveGroup *ug = d.primitiveGroups().newGroup("u");
    GB_PrimitiveGroup *vg = d.primitiveGroups().newGroup("v");
    for (float c : {0.0f, 1.0f}) {
        ug->add(uCurve(d, c), 1);
        vg->add(vCurve(d, c), 1);
    }
    auto *s = dynamic_cast<GEO_PrimNURBMesh *>(d.gordonSurface(4, 1, ug, vg, 0, UTgetInterrupt()));
    ASSERT_NE(s, nullptr);
    // The boundaries are met; the interior is the blend of the four.
    for (int k = 0; k <= 4; k++) {
        const float t = float(k) / 4.0f;
        UT_Vector4 p;
        s->evaluateSpline(t, 0.0f, p, 0, 0);
        EXPECT_LT(gufit::dist3(p, gordonS(t, 0)), 1e-4);
        s->evaluateSpline(1.0f, t, p, 0, 0);
        EXPECT_LT(gufit::dist3(p, gordonS(1, t)), 1e-4);
    }
}

TEST_F(GU_GordonTest, EmptyFamilyMakesNothing)
{
    GU_Detail d;
    GB_PrimitiveGroup *ug = d.primitiveGroups().newGroup("u");
    GB_PrimitiveGroup *vg = d.primitiveGroups().newGroup("v");
    ug->add(uCurve(d, 0), 1);
    EXPECT_EQ(d.gordonSurface(4, 1, ug, vg, 0, UTgetInterrupt()), nullptr);
    EXPECT_EQ(d.numPrimitives(), 1u);
}

TEST_F(GU_GordonTest, PolygonNetworkAveragesTheTwoSkins)
{
    // A 3 x 3 network of polygon lines on the plane z = x * y: both skins
    // run through the network's points, so the average does too.
    GU_Detail d;
    GB_PrimitiveGroup *ug = d.primitiveGroups().newGroup("u");
    GB_PrimitiveGroup *vg = d.primitiveGroups().newGroup("v");
    auto line = [&](bool alongU, float c) {
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, 3, 1, 1);
        for (unsigned k = 0; k < 3; k++) {
            const float t = float(k) / 2.0f;
            const float x = alongU ? t : c, y = alongU ? c : t;
            p->getVertex(k).getPt()->setPos(UT_Vector4(x, y, x * y, 1));
        }
        return p;
    };
    for (float c : {0.0f, 0.5f, 1.0f}) {
        ug->add(line(true, c), 1);
        vg->add(line(false, c), 1);
    }
    const unsigned points = d.numPoints();
    auto *h = dynamic_cast<GEO_Hull *>(d.gordonSurface(4, 1, ug, vg, 0, UTgetInterrupt()));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->getTypeId(), unsigned(GEOPRIMMESH));
    ASSERT_EQ(h->getNumRows(), 3u);
    ASSERT_EQ(h->getNumCols(), 3u);
    for (unsigned r = 0; r < 3; r++)
        for (unsigned c = 0; c < 3; c++) {
            SCOPED_TRACE(::testing::Message() << r << "," << c);
            const float x = float(c) / 2.0f, y = float(r) / 2.0f;
            EXPECT_LT(gufit::dist3(h->getVertex(r, c).getPos(), UT_Vector4(x, y, x * y, 1)), 1e-5);
        }
    // The inputs stay; only the mesh's own points are new.
    EXPECT_EQ(d.numPrimitives(), 7u);
    EXPECT_EQ(d.numPoints(), points + 9u);
}

// The v curves listed at u = 0, 1, 0.5: the tensor surface cannot be
// fitted through section parameters out of order, so the fitting front end
// fits it again at uniform parameters, and the skins through the same
// parameters cannot be made. The network answers the tensor surface: it
// runs through the crossings in the order listed, the v curve at 1 at
// u = 0.5 and the one at 0.5 at u = 1.
TEST_F(GU_GordonTest, CrossingsOutOfOrderAnswerTheTensorSurface)
{
    GU_Detail d;
    GB_PrimitiveGroup *ug = d.primitiveGroups().newGroup("u");
    GB_PrimitiveGroup *vg = d.primitiveGroups().newGroup("v");
    const float vAt[3] = {0.0f, 0.5f, 1.0f}, uAt[3] = {0.0f, 1.0f, 0.5f};
    for (float c : vAt)
        ug->add(uCurve(d, c), 1);
    for (float c : uAt)
        vg->add(vCurve(d, c), 1);
    const unsigned prims = d.numPrimitives();
    auto *s = dynamic_cast<GEO_PrimNURBMesh *>(d.gordonSurface(4, 1, ug, vg, 0,
                                                                UTgetInterrupt()));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(d.numPrimitives(), prims + 1);
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(::testing::Message() << "v curve " << j << ", u curve " << i);
            UT_Vector4 p;
            ASSERT_GE(s->evaluateSpline(0.5f * float(j), 0.5f * float(i), p, 0, 0), 0);
            EXPECT_LT(gufit::dist3(p, gordonS(uAt[j], vAt[i])), 1e-4);
        }
}

namespace {

// A NURB curve whose curve intersection query reports an error, and a
// detail whose NURB curves (the network's working copies among them) are
// all of that kind.
class GordonFailingCurve : public GU_PrimNURBCurve {
public:
    using GU_PrimNURBCurve::GU_PrimNURBCurve;
    int intersect(GU_Primitive &, std::vector<UT_Vector4> &, std::vector<UT_Vector4> &, float,
                  UT_Interrupt *) override
    {
        return -1;
    }
};

class GordonFailingDetail : public GU_Detail {
public:
    GEO_Primitive *newPrimitive(unsigned typeId) override
    {
        if (typeId == GEOPRIMNURBCURVE)
            return new GordonFailingCurve(this);
        return GU_Detail::newPrimitive(typeId);
    }
};

} // namespace

// When the crossing query reports an error the network has no crossings:
// no surface is made (the closest points are no stand-in), and nothing is
// left behind. So too when the synth's memory budget refuses the query's
// trees, whose error is then reported.
TEST_F(GU_GordonTest, AFailedCrossingQueryMakesNoSurface)
{
    struct LimitGuard {
        ~LimitGuard() { UT_MemoryBudget::setLimit(0); }
    } guard;
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "trees refused by the budget" : "query failing");
        UTgetErrorManager()->clearErrors();
        std::unique_ptr<GU_Detail> made(refused ? new GU_Detail : new GordonFailingDetail);
        GU_Detail &d = *made;
        GB_PrimitiveGroup *ug = d.primitiveGroups().newGroup("u");
        GB_PrimitiveGroup *vg = d.primitiveGroups().newGroup("v");
        for (float c : {0.0f, 0.5f, 1.0f}) {
            ug->add(uCurve(d, c), 1);
            vg->add(vCurve(d, c), 1);
        }
        ASSERT_EQ(dynamic_cast<GordonFailingCurve *>(d.primitive(0)) == nullptr, refused);
        const unsigned prims = d.numPrimitives(), points = d.numPoints();
        if (refused)
            UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + 16);
        EXPECT_EQ(d.gordonSurface(4, 1, ug, vg, 0, UTgetInterrupt()), nullptr);
        UT_MemoryBudget::setLimit(0);
        EXPECT_EQ(d.numPrimitives(), prims);
        EXPECT_EQ(d.numPoints(), points);
        if (refused) {
            EXPECT_TRUE(gutest::threadErrorNames("memory budget"));
        }
    }
}

namespace {

// The isoparm of gordonS at v = c (u curve) or u = c (v curve) as a
// single-span cubic Bezier curve.
GEO_Face *bezierCurve(GU_Detail &d, bool isU, float c)
{
    GU_PrimBezierCurve *curve = GU_PrimBezierCurve::build(&d, 4, 4, 0, 1);
    const float cubic[4] = {0, 0, 1.0f / 3.0f, 1};
    for (int k = 0; k < 4; k++) {
        const float t = float(k) / 3.0f;
        curve->getVertex(unsigned(k)).getPt()->setPos(
            isU ? UT_Vector4(2 * t, 2 * c, c * cubic[k] + 0.5f * c * c, 1)
                : UT_Vector4(2 * c, 2 * t, c * c * t + 0.5f * cubic[k], 1));
    }
    return curve;
}

// Stops the operation as soon as the skins are begun: the tensor surface
// exists by then.
void stopAtTheSkins(UT_Interrupt *me, int code, const char *label)
{
    if (code == UT_INTERRUPT_PUSH && label && std::string(label) == "Skinning Primitives")
        me->interrupt(0);
}

} // namespace

// A Bezier network is built as NURB and its Gordon surface goes back to
// Bezier; a network stopped after its tensor surface exists answers that
// surface itself, the NURB surface it was made as. A NURB curve anywhere
// makes the network NURB, even when Bezier curves come first: its surface
// stays NURB.
TEST_F(GU_GordonTest, BezierNetworksGoBackToBezierOnlyWhenTheSurfaceIsMade)
{
    struct Case {
        const char *name;
        bool stop;
        bool nurbV; // NURB v curves crossing the Bezier u curves
        unsigned wantType;
    };
    const Case cases[] = {
        {"made", false, false, GEOPRIMBEZSURF},
        {"stopped at the skins", true, false, GEOPRIMNURBSURF},
        {"Bezier u curves, NURB v curves", false, true, GEOPRIMNURBSURF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GB_PrimitiveGroup *ug = d.primitiveGroups().newGroup("u");
        GB_PrimitiveGroup *vg = d.primitiveGroups().newGroup("v");
        for (float at : {0.0f, 0.5f, 1.0f}) {
            ug->add(bezierCurve(d, true, at), 1);
            if (c.nurbV)
                vg->add(vCurve(d, at), 1);
            else
                vg->add(bezierCurve(d, false, at), 1);
        }
        const unsigned prims = d.numPrimitives();
        UT_Interrupt intr;
        intr.setEnabled(1, 0);
        if (c.stop)
            intr.setCallback(stopAtTheSkins);
        GEO_Primitive *s = d.gordonSurface(4, 1, ug, vg, 0, &intr);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getTypeId(), c.wantType);
        EXPECT_EQ(d.numPrimitives(), prims + 1);
        // Either surface runs through the crossings, the corners among them.
        auto *hull = dynamic_cast<GEO_Hull *>(s);
        ASSERT_NE(hull, nullptr);
        const GEO_Point *corner =
            hull->getVertex(hull->getNumRows() - 1, hull->getNumCols() - 1).getPt();
        EXPECT_LT(gufit::dist3(corner->getPos(), gordonS(1, 1)), 1e-4);
    }
}

// A lone u curve gets a second one through the last points of the v
// curves, and the network is then skinned as two by three: the surface
// holds the lone curve and the outer v curves, its far edge runs through
// the last point of every v curve, and the end curve built for it is not
// left behind.
TEST_F(GU_GordonTest, ALoneCurveGetsItsEndCurve)
{
    GU_Detail d;
    GB_PrimitiveGroup *ug = d.primitiveGroups().newGroup("u");
    GB_PrimitiveGroup *vg = d.primitiveGroups().newGroup("v");
    ug->add(uCurve(d, 0.0f), 1);
    for (float u0 : {0.0f, 0.5f, 1.0f})
        vg->add(vCurve(d, u0), 1);
    const unsigned prims = d.numPrimitives();
    auto *s = dynamic_cast<GEO_PrimNURBMesh *>(d.gordonSurface(4, 1, ug, vg, 0,
                                                               UTgetInterrupt()));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(d.numPrimitives(), prims + 1);
    EXPECT_EQ(ug->entries(), 1u);
    UT_Vector4 p;
    for (int k = 0; k <= 10; k++) {
        const float t = float(k) / 10.0f;
        SCOPED_TRACE(t);
        ASSERT_GE(s->evaluateSpline(t, 0.0f, p, 0, 0), 0);
        EXPECT_LT(gufit::dist3(p, gordonS(t, 0)), 1e-4);
        for (float c : {0.0f, 1.0f}) {
            ASSERT_GE(s->evaluateSpline(c, t, p, 0, 0), 0);
            EXPECT_LT(gufit::dist3(p, gordonS(c, t)), 1e-4) << "v curve at " << c;
        }
    }
    // The end curve passes the middle v curve's last point somewhere.
    float nearest = 1e30f;
    for (int k = 0; k <= 200; k++) {
        ASSERT_GE(s->evaluateSpline(float(k) / 200.0f, 1.0f, p, 0, 0), 0);
        nearest = std::min(nearest, gufit::dist3(p, gordonS(0.5f, 1)));
    }
    EXPECT_LT(nearest, 1e-2);
}
