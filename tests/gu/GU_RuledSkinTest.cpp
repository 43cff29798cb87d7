// The ruled skin: matching faces as the rows of one hull on their own
// points, and the mismatches that are reported without touching them.
#include "gu/spline/GU_RuledSkin.h"

#include "GU_CurveFitSupport.h"
#include "geo/GB_Basis.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Cap.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimPoly.h"
#include "tests/gu/GuPollWatch.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class GU_RuledSkinTest : public ::testing::Test {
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

GEO_Primitive *ruledPoly(GU_Detail &d, int n, float z, int closed = 0)
{
    GEO_PrimPoly *p = GU_PrimPoly::build(&d, n, !closed, 1);
    for (int i = 0; i < n; i++)
        p->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(float(i), float(i % 2), z, 1));
    return p;
}

GEO_Primitive *ruledCurve(GU_Detail &d, int n, float z, int order = 4)
{
    std::vector<UT_Vector4> pts;
    for (int i = 0; i < n; i++)
        pts.emplace_back(float(i), float(i % 2), z, 1.0f);
    std::vector<float> knots(size_t(order), 0.0f);
    for (int i = 1; i < n - order + 1; i++)
        knots.push_back(float(i) / float(n - order + 1));
    for (int i = 0; i < order; i++)
        knots.push_back(1.0f);
    return gufit::makeCurve(d, pts, knots, order);
}

GU_CapParms ruledNoCaps()
{
    GU_CapParms caps;
    for (int i = 0; i < 4; i++)
        caps.type[i] = GU_CAP_NONE;
    return caps;
}

} // namespace

TEST_F(GU_RuledSkinTest, ResultsAndFailuresByFaces)
{
    enum Kind { OPEN_POLYS, CLOSED_POLYS, ONE_FACE, POLY_AND_CURVE, THREE_CURVES, COUNTS,
                WRAP_TWO_ROWS, CURVE_ORDERS };
    struct Case {
        const char *name;
        Kind kind;
        int status;
        const char *family;
        int code;          // the record expected, -1: none
        int primitives;    // left in the detail
        int quads;         // polygons of four vertices among them
    };
    const Case cases[] = {
        {"two open 5-point polygons", OPEN_POLYS, 1, nullptr, -1, 4, 4},
        {"two closed 5-point polygons wrapped", CLOSED_POLYS, 1, nullptr, -1, 5, 5},
        {"one face", ONE_FACE, 0, "GU", 0, 1, 0},
        {"polygon and NURB curve", POLY_AND_CURVE, 0, "GU", 28, 2, 0},
        {"three order-4 curves, order 0", THREE_CURVES, 1, nullptr, -1, 1, 0},
        {"different counts", COUNTS, 0, "GU", 29, 2, 1},
        {"wrap across two rows", WRAP_TWO_ROWS, 0, "GU", 24, 2, 0},
        {"curve orders differ", CURVE_ORDERS, 0, "GU", 25, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        GU_RuledSkinParms parms;
        parms.convertToPolygons = 1;
        switch (c.kind) {
        case OPEN_POLYS:
            ruledPoly(d, 5, 0);
            ruledPoly(d, 5, 1);
            parms.wrapAlong = 2;
            break;
        case CLOSED_POLYS:
            ruledPoly(d, 5, 0, 1);
            ruledPoly(d, 5, 1, 1);
            parms.wrapAlong = 2;
            break;
        case ONE_FACE: ruledPoly(d, 5, 0); break;
        case POLY_AND_CURVE:
            ruledPoly(d, 5, 0);
            ruledCurve(d, 5, 1);
            break;
        case THREE_CURVES:
            for (int i = 0; i < 3; i++)
                ruledCurve(d, 5, float(i));
            parms.orderAcross = 0;
            break;
        case COUNTS:
            ruledPoly(d, 5, 0);
            ruledPoly(d, 4, 1);
            break;
        case WRAP_TWO_ROWS:
            ruledPoly(d, 5, 0);
            ruledPoly(d, 5, 1);
            parms.wrapAcross = 1;
            break;
        case CURVE_ORDERS:
            ruledCurve(d, 5, 0, 4);
            ruledCurve(d, 5, 1, 3);
            break;
        }
        const unsigned points = d.numPoints();
        GEO_Primitive *result = nullptr;
        EXPECT_EQ(d.ruledSkin(result, parms, ruledNoCaps()), c.status);
        if (c.code >= 0) {
            EXPECT_GE(UTgetErrorManager()->findError(c.family, c.code), 0);
            EXPECT_EQ(result, nullptr);
        }
        EXPECT_EQ(int(d.numPrimitives()), c.primitives);
        // The hull uses the faces' own points.
        EXPECT_EQ(d.numPoints(), points);
        int quads = 0;
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            quads += d.primitive(i)->getTypeId() == GEOPRIMPOLY &&
                     d.primitive(i)->getVertexCount() == 4;
        EXPECT_EQ(quads, c.quads);
        if (c.kind == THREE_CURVES) {
            auto *s = dynamic_cast<GEO_PrimNURBMesh *>(result);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->getVBasis()->getOrder(), 3);
            EXPECT_EQ(s->getUBasis()->getOrder(), 4);
            EXPECT_EQ(s->getNumRows(), 3u);
            EXPECT_EQ(s->getNumCols(), 5u);
            EXPECT_EQ((*s)(2, 4).getPt(), d.point(14));
        }
    }
}

// Each face is checked against the first for its type, its vertex count
// and (between curves) its order, and every check that fails is reported:
// a face that differs in two ways gives both records. Nothing is made and
// the faces stay.
TEST_F(GU_RuledSkinTest, EveryFailedCheckIsReported)
{
    enum Second { CURVE_4_ORDER_3, POLY_4, CURVE_5_ORDER_3 };
    const struct {
        const char *name;
        bool firstIsCurve;
        Second second;
        bool types, counts, orders;
    } cases[] = {
        {"curve of other count and order", true, CURVE_4_ORDER_3, false, true, true},
        {"polygon of other count after a curve", true, POLY_4, true, true, false},
        {"curve of other count after a polygon", false, CURVE_4_ORDER_3, true, true, false},
        {"curve of other order only", true, CURVE_5_ORDER_3, false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        if (c.firstIsCurve)
            ruledCurve(d, 5, 0, 4);
        else
            ruledPoly(d, 5, 0);
        switch (c.second) {
        case CURVE_4_ORDER_3: ruledCurve(d, 4, 1, 3); break;
        case POLY_4: ruledPoly(d, 4, 1); break;
        case CURVE_5_ORDER_3: ruledCurve(d, 5, 1, 3); break;
        }
        GU_RuledSkinParms parms;
        GEO_Primitive *result = nullptr;
        EXPECT_EQ(d.ruledSkin(result, parms, ruledNoCaps()), 0);
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(d.numPrimitives(), 2u);
        EXPECT_EQ(UTgetErrorManager()->findError("GU", 28) >= 0, c.types);
        EXPECT_EQ(UTgetErrorManager()->findError("GU", 29) >= 0, c.counts);
        EXPECT_EQ(UTgetErrorManager()->findError("GU", 25) >= 0, c.orders);
    }
}

// An interrupt in the checks or the filling makes nothing and leaves the
// faces. The skin has no "GU" record for it, so it records the cook's
// interruption ("OP" 5): without a record a caller that shows the skin's
// error (the rails keep it as theirs) would fail with nothing to say why.
TEST_F(GU_RuledSkinTest, InterruptedSkinKeepsTheFacesAndMakesNoHull)
{
    GU_Detail d;
    ruledPoly(d, 300, 0);
    ruledPoly(d, 300, 1);
    gutest::watchPolls(3);
    GU_RuledSkinParms parms;
    parms.interrupt = UTgetInterrupt();
    GEO_Primitive *result = nullptr;
    EXPECT_EQ(d.ruledSkin(result, parms, ruledNoCaps()), 0);
    gutest::stopWatchingPolls();
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(d.numPrimitives(), 2u);
    EXPECT_GE(UTgetErrorManager()->findError("OP", 5), 0);
}

// Curves skinned along their own wrap give the hull their knots, with the
// end interpolation the record asks for: a free curve asked to interpolate
// its ends has its end knots clamped (and, wrapped, the surplus knots
// dropped); asked to follow the curve it keeps the curve's knots.
TEST_F(GU_RuledSkinTest, CurveKnotsTakeTheAskedEndInterpolation)
{
    struct Case {
        const char *name;
        int closed, curveInterp, endInterpAlong;
        int wantInterp;
    };
    const Case cases[] = {
        {"open free curves, interpolate", 0, 0, 1, 1},
        {"closed periodic curves, interpolate", 1, 0, 1, 1},
        {"closed periodic curves, as the curve", 1, 0, 2, 0},
        {"open clamped curves, free", 0, 1, 0, 0},
        {"closed clamped curves, free", 1, 1, 0, 0},
    };
    const int n = 6, p = 4;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        GU_PrimNURBCurve *curves[2];
        for (int k = 0; k < 2; k++) {
            curves[k] = GU_PrimNURBCurve::build(&d, n, p, c.closed, c.curveInterp, 1);
            ASSERT_NE(curves[k], nullptr);
            for (int i = 0; i < n; i++) {
                const float a = 6.2831853f * float(i) / float(n);
                curves[k]->getVertex(unsigned(i)).getPt()->setPos(
                    UT_Vector4(std::cos(a), std::sin(a), float(k), 1));
            }
        }
        // The curve's knots with the end interpolation switched as a basis
        // switches it, then brought back to the wrapped count.
        std::vector<float> want = curves[0]->getBasis()->knots();
        if (c.wantInterp != c.curveInterp) {
            const int m = int(want.size());
            if (c.wantInterp) {
                for (int j = 0; j <= p - 2; j++)
                    want[size_t(j)] = want[size_t(p - 1)];
                for (int j = m - p + 1; j <= m - 1; j++)
                    want[size_t(j)] = want[size_t(m - p)];
                for (int i = 0; c.closed && i < p - 2; i++)
                    want.erase(want.begin() + (int(want.size()) - p - 1));
            } else {
                for (int j = p - 2; j >= 1; j--)
                    want[size_t(j)] = want[size_t(j + 1)] - 1.0f;
                for (int j = m - p + 1; j <= m - 2; j++)
                    want[size_t(j)] = want[size_t(j - 1)] + 1.0f;
                want[0] = want[1];
                want[size_t(m - 1)] = want[size_t(m - 2)];
                for (int i = 0; c.closed && i < p - 2; i++)
                    want.push_back(0);
            }
        }
        GU_RuledSkinParms parms;
        parms.wrapAlong = 2;
        parms.endInterpAlong = c.endInterpAlong;
        parms.orderAcross = 0;
        GEO_Primitive *result = nullptr;
        ASSERT_EQ(d.ruledSkin(result, parms, ruledNoCaps()), 1);
        auto *s = dynamic_cast<GEO_PrimNURBMesh *>(result);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->isWrappedU(), c.closed != 0);
        EXPECT_EQ(s->isDegenerate(), 0);
        const auto *b = dynamic_cast<const GB_NURBBasis *>(s->getUBasis());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getEndInterpolation(), c.wantInterp);
        // A periodic tail is the basis's own to fill: only its count is
        // checked then.
        ASSERT_EQ(b->knots().size(), want.size());
        if (!(c.closed && !c.wantInterp && c.curveInterp)) {
            for (size_t i = 0; i < want.size(); i++)
                EXPECT_FLOAT_EQ(b->knots()[i], want[i]) << i;
        }
    }
}

// Caps come after the faces have been deleted: a cap that cannot be made
// fails the skin but leaves the hull, on the faces' points, in the detail
// (deleting it, as a failure otherwise does, would lose the faces' geometry
// altogether). With the sources kept the failed hull goes and the faces
// stay as they were, also when a cap of an earlier side was made before the
// failing one (its face, and its copies of the boundary points, go too).
TEST_F(GU_RuledSkinTest, FailedCapsKeepTheHullOnlyWhenTheFacesAreGone)
{
    struct Case {
        const char *what;
        int keep;
        int failing; // the side whose rounded cap cannot be made
    };
    const Case cases[] = {
        {"sources deleted", 0, GU_CAP_FIRST_U},
        {"sources kept", 1, GU_CAP_FIRST_U},
        {"sources kept, a faceted cap made before the failing one", 1, GU_CAP_LAST_U},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int keep = c.keep, failing = c.failing;
        GU_Detail d;
        GEO_Primitive *a = ruledPoly(d, 5, 0);
        GEO_Primitive *b = ruledPoly(d, 5, 1);
        GU_RuledSkinParms parms;
        parms.keepSources = keep;
        GU_CapParms caps = ruledNoCaps();
        if (failing != GU_CAP_FIRST_U)
            caps.type[GU_CAP_FIRST_U] = GU_CAP_FACETED;
        caps.type[failing] = GU_CAP_ROUNDED;
        caps.divisions[failing] = 0;
        GEO_Primitive *result = nullptr;
        EXPECT_EQ(d.ruledSkin(result, parms, caps), 0);
        EXPECT_EQ(d.numPoints(), 10u);
        if (keep) {
            EXPECT_EQ(result, nullptr);
            ASSERT_EQ(d.numPrimitives(), 2u);
            EXPECT_EQ(d.primitive(0), a);
            EXPECT_EQ(d.primitive(1), b);
            continue;
        }
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(d.numPrimitives(), 1u);
        EXPECT_EQ(d.primitive(0), result);
        EXPECT_EQ(result->getVertexCount(), 10);
    }
}

// Curves skinned with a wrap other than their own give the hull their own
// knots (breakpoints) along the faces, then the hull is wrapped or opened
// by its basis alone: the faces' vertices stay its columns. The hull is
// built with the curves' own wrap first: built already wrapped, the open
// curves' basis would not fit it and the wrap that follows would do
// nothing, so the hull would come out with even knots, not the curves'.
TEST_F(GU_RuledSkinTest, AWrapOtherThanTheCurvesKeepsTheirKnots)
{
    struct Case {
        const char *name;
        bool bezier;
        int order, wrapAlong;
        std::vector<float> knots; // the curves' knots (breakpoints)
        int status;
        int wrapped;
        // The hull's knots along the faces: the curves' with, wrapped, the
        // closing span: a NURB basis closes with its end knots repeated
        // (count n + order + 1 when end-interpolated), a Bezier one with
        // a closing span as long as its first.
        std::vector<float> want;
    };
    const Case cases[] = {
        {"open NURB curves, wrapped", false, 4, 1, {0, 0, 0, 0, 0.1f, 0.7f, 1, 1, 1, 1}, 1, 1,
         {}},
        {"open NURB curves, their own wrap", false, 4, 2, {0, 0, 0, 0, 0.1f, 0.7f, 1, 1, 1, 1},
         1, 0, {0, 0, 0, 0, 0.1f, 0.7f, 1, 1, 1, 1}},
        {"open linear Bezier curves, wrapped", true, 2, 1, {0, 0.1f, 0.7f, 1}, 1, 1,
         {0, 0.1f, 0.7f, 1, 1.1f}},
        {"open linear Bezier curves, their own wrap", true, 2, 2, {0, 0.1f, 0.7f, 1}, 1, 0,
         {0, 0.1f, 0.7f, 1}},
        // Seven cubic columns close only with columns added: no surface.
        {"open cubic Bezier curves, wrapped", true, 4, 1, {0, 0.1f, 1}, 0, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        const int n = c.bezier ? (c.order - 1) * (int(c.knots.size()) - 1) + 1
                               : int(c.knots.size()) - c.order;
        for (int k = 0; k < 2; k++) {
            std::vector<UT_Vector4> pts;
            for (int i = 0; i < n; i++)
                pts.emplace_back(float(i), float(i % 2), float(k), 1.0f);
            if (c.bezier) {
                GU_PrimBezierCurve *b = GU_PrimBezierCurve::build(&d, n, c.order, 0, 1);
                ASSERT_NE(b, nullptr);
                for (int i = 0; i < n; i++)
                    b->getVertex(unsigned(i)).getPt()->setPos(pts[size_t(i)]);
                b->setBasis(new GB_BezierBasis(c.knots.data(), int(c.knots.size()), c.order));
            } else {
                gufit::makeCurve(d, pts, c.knots, c.order);
            }
        }
        GU_RuledSkinParms parms;
        parms.wrapAlong = c.wrapAlong;
        parms.orderAcross = 2;
        GEO_Primitive *result = nullptr;
        ASSERT_EQ(d.ruledSkin(result, parms, ruledNoCaps()), c.status);
        if (!c.status) {
            EXPECT_EQ(result, nullptr);
            EXPECT_GE(UTgetErrorManager()->findError("GU", 27), 0);
            EXPECT_EQ(d.numPrimitives(), 2u);
            continue;
        }
        auto *s = dynamic_cast<GEO_SplineSurface *>(result);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getNumCols(), unsigned(n));
        EXPECT_EQ(s->isWrappedU(), c.wrapped);
        EXPECT_EQ(s->isDegenerate(), 0);
        const std::vector<float> got = s->getUBasis()->knots();
        EXPECT_TRUE(s->getUBasis()->checkValid(n, int(got.size()), c.wrapped));
        if (!c.want.empty()) {
            ASSERT_EQ(got.size(), c.want.size());
            for (size_t i = 0; i < got.size(); i++)
                EXPECT_FLOAT_EQ(got[i], c.want[i]) << i;
        } else {
            // The wrapped NURB hull: clamped start, the curves' interior
            // knots, then the closing span past 1 clamped again.
            ASSERT_EQ(got.size(), size_t(n + c.order + 1));
            for (size_t i = 0; i < 7; i++)
                EXPECT_FLOAT_EQ(got[i], c.knots[i]) << i;
            for (size_t i = 7; i < got.size(); i++) {
                EXPECT_GT(got[i], 1.0f) << i;
                EXPECT_FLOAT_EQ(got[i], got.back()) << i;
            }
        }
        // Every vertex of the hull is on a point of the faces.
        EXPECT_EQ(d.numPoints(), unsigned(2 * n));
    }
}

// Faces that are hulls already are not skinned again: every hull takes the
// record's connectivity and the call succeeds with no new primitive.
TEST_F(GU_RuledSkinTest, HullsTakeTheSurfaceTypeOnly)
{
    GU_Detail d;
    GU_PrimMesh::build(&d, 2, 3, 0, 0, 0, 1);
    GU_PrimMesh::build(&d, 3, 3, 1, 0, 0, 1);
    GU_RuledSkinParms parms;
    parms.surfaceType = 5;
    GEO_Primitive *result = nullptr;
    EXPECT_EQ(d.ruledSkin(result, parms, ruledNoCaps()), 1);
    EXPECT_EQ(result, nullptr);
    ASSERT_EQ(d.numPrimitives(), 2u);
    for (unsigned i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        auto *h = dynamic_cast<GEO_Hull *>(d.primitive(i));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->getConnectivity(), 5);
    }
}

// A detail with point normals gets them recomputed over the new hull, and
// the internal normals of an earlier shading are dropped.
TEST_F(GU_RuledSkinTest, NormalsAreRecomputedAndInternalNormalsDropped)
{
    GU_Detail d;
    GEO_Primitive *a = ruledPoly(d, 4, 0);
    GEO_Primitive *b = ruledPoly(d, 4, 1);
    // Both faces lie in the plane y = 0: every normal is along y.
    for (GEO_Primitive *p : {a, b})
        for (unsigned i = 0; i < unsigned(p->getVertexCount()); i++) {
            UT_Vector4 pos = p->getVertex(i).getPt()->getPos();
            p->getVertex(i).getPt()->setPos(UT_Vector4(pos.x(), 0, pos.z(), 1));
        }
    const int n = d.addNormalAttribute(GEO_POINT_DICT);
    ASSERT_GE(n, 0);
    const float zero[3] = {0, 0, 0};
    ASSERT_GE(d.addAttribute("internalN", 12, GB_ATTRIB_INTERNAL, zero, GEO_POINT_DICT), 0);
    // Open along: wrapped, the closing quad of a flat strip would fold back
    // over the others and cancel the end normals.
    GU_RuledSkinParms parms;
    parms.wrapAlong = 0;
    GEO_Primitive *result = nullptr;
    EXPECT_EQ(d.ruledSkin(result, parms, ruledNoCaps()), 1);
    EXPECT_LT(d.findAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT), 0);
    const int off = d.findNormalAttribute(GEO_POINT_DICT);
    ASSERT_GE(off, 0);
    for (unsigned i = 0; i < d.numPoints(); i++) {
        SCOPED_TRACE(i);
        const float *f = d.point(i)->getData().floatAt(off);
        EXPECT_NEAR(f[0], 0.0f, 1e-6);
        EXPECT_NEAR(std::fabs(f[1]), 1.0f, 1e-6);
        EXPECT_NEAR(f[2], 0.0f, 1e-6);
    }
}

// A spline hull is rational when a weight of its points differs from the
// first by more than 1.1920929e-06.
TEST_F(GU_RuledSkinTest, SplineHullRationalByItsWeights)
{
    const struct {
        float weight;
        int rational;
    } cases[] = {{1.0f, 0}, {1.000001f, 0}, {1.00001f, 1}, {2.0f, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.weight);
        GU_Detail d;
        for (int i = 0; i < 3; i++)
            ruledCurve(d, 5, float(i));
        UT_Vector4 pos = d.point(7)->getPos();
        pos.w() = c.weight;
        d.point(7)->setPos(pos);
        GU_RuledSkinParms parms;
        parms.orderAcross = 0;
        GEO_Primitive *result = nullptr;
        ASSERT_EQ(d.ruledSkin(result, parms, ruledNoCaps()), 1);
        auto *s = dynamic_cast<GEO_SplineSurface *>(result);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->isRational(), c.rational);
    }
}

// The hull a skin adds is weighed against the memory budget before it is
// made: refused, the faces stay as they were and the budget's error says
// why. Under the budget a hull of any size is made (no count of its own
// turns a large skin away).
TEST_F(GU_RuledSkinTest, TheHullIsWeighedAgainstTheMemoryBudget)
{
    for (bool small : {true, false}) {
        SCOPED_TRACE(small ? "a budget below the hull" : "the default budget");
        UTgetErrorManager()->clearErrors();
        UT_MemoryBudget::setLimit(small ? UT_MemoryBudget::getHeld() + 4096 : 0);
        GU_Detail d;
        ruledPoly(d, 200, 0);
        ruledPoly(d, 200, 1);
        GU_RuledSkinParms parms;
        parms.convertToPolygons = 1;
        parms.wrapAlong = 2;
        GEO_Primitive *hull = nullptr;
        const int status = d.ruledSkin(hull, parms, ruledNoCaps());
        UT_MemoryBudget::setLimit(0);
        if (small) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(hull, nullptr);
            EXPECT_EQ(d.numPrimitives(), 2u);
            EXPECT_GE(UTgetErrorManager()->findError("Common", UT_ERR_TEXT), 0);
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(d.numPrimitives(), 199u);
        }
    }
}
