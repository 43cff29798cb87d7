// The detail's curve fitting front ends: types, fallbacks, error reports
// and what is left in the detail.
#include "GU_CurveFitSupport.h"

#include "geo/GEO_PrimPoly.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_PtrArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace gufit;

class GU_CurveFrontEndsTest : public testing::Test {
protected:
    void SetUp() override { UTgetErrorManager()->clearErrors(); }
    void TearDown() override { UTgetErrorManager()->clearErrors(); }

    static int guErrors(int code)
    {
        UT_ErrorManager *m = UTgetErrorManager();
        int n = 0;
        for (int i = 0; i < m->getNumErrors(); i++)
            n += std::string(m->getError(i)->getFamily()) == "GU" &&
                 m->getError(i)->getCode() == code;
        return n;
    }

    // n points on an arc; with repeat, point 2 is used twice in a row.
    static void arcPoints(GU_Detail &d, int n, bool repeat, UT_PtrArray &pts)
    {
        for (int i = 0; i < n; i++) {
            GEO_Point *p = d.appendPoint();
            float a = 0.4f * float(i);
            p->setPos(UT_Vector4(std::cos(a), std::sin(a), 0, 1));
            pts.append(p);
            if (repeat && i == 2)
                pts.append(p);
        }
    }
};

} // namespace

TEST_F(GU_CurveFrontEndsTest, WrongTypesAndTooFewPointsMakeNothing)
{
    GU_Detail d;
    UT_PtrArray pts;
    arcPoints(d, 3, false, pts);
    UT_ValArray<UT_Vector4> pos;
    for (unsigned i = 0; i < pts.count(); i++)
        pos.append(static_cast<GEO_Point *>(pts[i])->getPos());
    EXPECT_EQ(d.interpolatePoints(pts, GEOPRIMPOLY, 4, 0, 1, 1), nullptr);
    EXPECT_EQ(d.interpolateCubicPoints(pts, 0x20, 4, 0, 1), nullptr);
    EXPECT_EQ(d.approximatePositions(pos, GEOPRIMPOLY, 4, 0, 1e-3f, 0, 1), nullptr);
    EXPECT_EQ(d.fitDirectPoints(pts, GEOPRIMNURBCURVE, 4, 0, 0), nullptr);
    EXPECT_EQ(d.fitDirectPositions(pos, GEOPRIMBEZCURVE, 4, 0, 0), nullptr);
    EXPECT_EQ(d.numPrimitives(), 0u);
    EXPECT_EQ(d.numPoints(), 3u);
    EXPECT_EQ(guErrors(45), 0);
}

// A direct fit that has nothing to fit (here a list with a missing point)
// gives null and leaves no curve behind: an empty curve handed back would
// pass for a fitted one. It is not a singular system, so nothing is
// reported.
TEST_F(GU_CurveFrontEndsTest, FailedDirectFitMakesNothing)
{
    for (unsigned type : {unsigned(GEOPRIMNURBCURVE), unsigned(GEOPRIMBEZCURVE)}) {
        SCOPED_TRACE(type);
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        UT_PtrArray pts;
        arcPoints(d, 5, false, pts);
        pts[2] = nullptr;
        EXPECT_EQ(d.fitDirectPoints(pts, type, 4, 0, 0), nullptr);
        EXPECT_EQ(d.numPrimitives(), 0u);
        EXPECT_EQ(d.numPoints(), 5u);
        EXPECT_EQ(guErrors(45), 0);
    }
}

TEST_F(GU_CurveFrontEndsTest, InterpolationFallsBackToUniformParameters)
{
    // A point repeated in a row gives two equal chord-length parameters and
    // a singular system; uniform parameters solve.
    struct Case {
        const char *what;
        bool repeat;
        int order, retry;
        bool wantCurve;
    } cases[] = {
        {"a plain fit", false, 4, 0, true},
        {"a failed fit retried with uniform parameters", true, 4, 1, true},
        // Dropped and reported: returned, the curve that failed its fit
        // would reach the caller as a success.
        {"a failed fit without retry is dropped", false, 12, 0, false},
        {"a fit that fails both ways", false, 12, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        UT_PtrArray pts;
        arcPoints(d, 6, c.repeat, pts);
        GU_Primitive *g = d.interpolatePoints(pts, GEOPRIMNURBCURVE, c.order, 0, 1, c.retry);
        if (!c.wantCurve) {
            EXPECT_EQ(g, nullptr);
            EXPECT_EQ(d.numPrimitives(), 0u);
            EXPECT_EQ(d.numPoints(), 6u);
            EXPECT_EQ(guErrors(45), 1);
            continue;
        }
        ASSERT_NE(g, nullptr);
        auto *curve = dynamic_cast<GU_PrimNURBCurve *>(g->getPrimitive());
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(curve->getVertexCount(), int(pts.count()));
        EXPECT_EQ(guErrors(45), 0);
        UT_Vector4 end = eval(*curve, 1.0f);
        EXPECT_LT(dist3(end, static_cast<GEO_Point *>(pts[pts.count() - 1])->getPos()), 1e-5);
    }
}

TEST_F(GU_CurveFrontEndsTest, FacesAndCubicEnds)
{
    GU_Detail d;
    UT_PtrArray pts;
    arcPoints(d, 7, false, pts);
    auto *poly = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
    for (unsigned i = 0; i < pts.count(); i++)
        poly->appendVertex(static_cast<GEO_Point *>(pts[i]));

    // An open face: natural cubic ends, n + 3 control points.
    GU_Primitive *open = d.interpolateCubicFace(poly, GEOPRIMNURBCURVE, 4, 1);
    ASSERT_NE(open, nullptr);
    auto *natural = dynamic_cast<GU_PrimNURBCurve *>(open->getPrimitive());
    EXPECT_EQ(natural->getVertexCount(), 7 + 2);
    EXPECT_LT(dist3(eval(*natural, 0.0f, 2), UT_Vector4(0, 0, 0, 0)), 1e-3);

    // A closed face gives a closed curve through its points.
    poly->close();
    GU_Primitive *closed = d.interpolateFace(poly, GEOPRIMNURBCURVE, 4, 1, 1);
    ASSERT_NE(closed, nullptr);
    EXPECT_TRUE(dynamic_cast<GEO_Face *>(closed->getPrimitive())->isClosed());
    GU_Primitive *cubicClosed = d.interpolateCubicFace(poly, GEOPRIMNURBCURVE, 4, 1);
    ASSERT_NE(cubicClosed, nullptr);
    EXPECT_EQ(dynamic_cast<GEO_Face *>(cubicClosed->getPrimitive())->getVertexCount(), 7);

    // The approximation of a closed face starts and ends on its first
    // point and closes.
    GU_Primitive *approx = d.approximateFace(poly, GEOPRIMNURBCURVE, 4, 1e-3f, 0, 1);
    ASSERT_NE(approx, nullptr);
    EXPECT_TRUE(dynamic_cast<GEO_Face *>(approx->getPrimitive())->isClosed());
    EXPECT_EQ(guErrors(45), 0);
}

TEST_F(GU_CurveFrontEndsTest, FailedApproximationLeavesNothing)
{
    GU_Detail d;
    UT_ValArray<UT_Vector4> one;
    one.append(UT_Vector4(0, 0, 0, 1));
    EXPECT_EQ(d.approximatePositions(one, GEOPRIMNURBCURVE, 4, 0, 1e-3f, 0, 1), nullptr);
    EXPECT_EQ(d.numPrimitives(), 0u);
    EXPECT_EQ(d.numPoints(), 0u);
}

TEST_F(GU_CurveFrontEndsTest, BezierResultsReplaceTheFittedNURBCurve)
{
    GU_Detail d;
    UT_PtrArray pts;
    arcPoints(d, 6, false, pts);
    GU_Primitive *g = d.interpolatePoints(pts, GEOPRIMBEZCURVE, 4, 0, 1, 1);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(d.numPrimitives(), 1u);
    EXPECT_EQ(d.primitive(0)->getTypeId(), unsigned(GEOPRIMBEZCURVE));

    // The local cubics make the wanted type directly.
    GU_Primitive *local = d.fitDirectPoints(pts, GEOPRIMBEZCURVE, 4, 0, 0);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->getPrimitive()->getTypeId(), unsigned(GEOPRIMBEZCURVE));
    local = d.fitDirectPoints(pts, GEOPRIMNURBCURVE, 4, 0, 0);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->getPrimitive()->getTypeId(), unsigned(GEOPRIMNURBCURVE));
}
