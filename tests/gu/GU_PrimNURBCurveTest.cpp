#include "gu/GU_PrimNURBCurve.h"

#include "geo/GEO_Point.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "math/UT_VectorF.h"

#include "tests/gu/GU_CurveFitSupport.h"
#include "tests/gu/GU_TestCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace gu_nurb_test {

GU_PrimNURBCurve *
nurbCurve(GU_Detail &d, const std::vector<UT_Vector3> &pts, int closed = 0, int interp = 1)
{
    GU_PrimNURBCurve *c = GU_PrimNURBCurve::build(&d, int(pts.size()), 4, closed, interp, 1);
    if (c)
        GUplaceCurvePoints(c, pts);
    return c;
}

std::vector<float>
knotsOf(const GEO_Curve *c)
{
    return c->getBasis()->knots();
}

// The largest distance between the two curves over their valid ranges,
// sampled at the same unit parameters.

int
countGroupsStarting(const GU_Detail &d, const char *prefix)
{
    int n = 0;
    for (GB_Group *g = d.primitiveGroups().head(); g; g = GB_GroupList::following(g))
        if (std::string(g->getName()).rfind(prefix, 0) == 0)
            n++;
    return n;
}

const std::vector<UT_Vector3> theRun = {{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {3, 2, 0},
                                         {4, 0, 2}};

} // namespace gu_nurb_test

using namespace gu_nurb_test;

TEST(GU_PrimNURBCurveTest, BuildKnotCountsAndRefusals)
{
    GU_Detail d;
    struct Case {
        int n, order, closed, interp;
        int knots;
    } cases[] = {{5, 4, 1, 0, 12}, {5, 4, 1, 1, 10}, {5, 4, 0, 1, 9}, {5, 4, 0, 0, 9},
                 {3, 2, 0, 0, 5}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.knots);
        GU_PrimNURBCurve *c = GU_PrimNURBCurve::build(&d, k.n, k.order, k.closed, k.interp, 1);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getBasis()->getLength(), k.knots);
        EXPECT_EQ(c->getVertexCount(), k.n);
    }
    unsigned prims = d.numPrimitives(), points = d.numPoints();
    for (int order : {0, 1, 12, 1000}) {
        EXPECT_EQ(GU_PrimNURBCurve::build(&d, 5, order, 0, 1, 1), nullptr);
        EXPECT_EQ(d.numPrimitives(), prims);
        EXPECT_EQ(d.numPoints(), points);
    }
    EXPECT_EQ(GU_PrimNURBCurve::build(&d, -3, 4, 0, 1, 1), nullptr);
}

TEST(GU_PrimNURBCurveTest, BezierFormAndBack)
{
    GU_Detail d;
    GU_PrimNURBCurve *c = GU_PrimNURBCurve::build(&d, 5, 4, 0, 1, 1);
    const float k0[] = {0, 0, 0, 0, 1, 2, 2, 2, 2};
    c->getBasis()->knots().assign(k0, k0 + 9);
    const std::vector<UT_Vector3> pts = {{0, 0, 0}, {1, 3, 0}, {2, -2, 1}, {4, 1, 0}, {5, 0, 0}};
    for (int i = 0; i < 5; i++)
        c->getVertex(unsigned(i)).getPt()->setPos(
            UT_Vector4(pts[size_t(i)].x(), pts[size_t(i)].y(), pts[size_t(i)].z(), 1));

    GU_ConvertParms parms;
    parms.toType = GEOPRIMBEZCURVE;
    auto *bez = dynamic_cast<GU_PrimBezierCurve *>(c->convertNew(parms));
    ASSERT_NE(bez, nullptr);
    EXPECT_EQ(bez->getVertexCount(), 7);
    EXPECT_EQ(bez->getOrder(), 4);
    EXPECT_EQ(knotsOf(bez), (std::vector<float>{0, 1, 2}));
    EXPECT_LT(GUcurveShapeGap(c, bez), 1e-5f);
    // The working copy is gone; the Bezier curve and the source remain.
    EXPECT_EQ(d.numPrimitives(), 2u);

    GU_PrimNURBCurve *back = bez->convertToNURB();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(knotsOf(back), (std::vector<float>{0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2}));
    EXPECT_LT(GUcurveShapeGap(c, back), 1e-5f);

    // Asked for a higher order, the Bezier form is raised.
    parms.orderU = 6;
    auto *bez6 = dynamic_cast<GEO_Curve *>(c->convertNew(parms));
    ASSERT_NE(bez6, nullptr);
    EXPECT_EQ(bez6->getOrder(), 6);
    EXPECT_LT(GUcurveShapeGap(c, bez6), 1e-5f);
}

TEST(GU_PrimNURBCurveTest, CompatibleFaces)
{
    GU_Detail d;
    GU_PrimNURBCurve *c = nurbCurve(d, theRun);
    EXPECT_EQ(c->convertToFace(GEOPRIMNURBCURVE, 3, 1, 1, 0), nullptr);
    EXPECT_EQ(c->convertToFace(GEOPRIMPOLY, 4, 1, 1, 0), nullptr);
    EXPECT_EQ(c->convertToFace(GEOPRIMNURBCURVE, 12, 1, 1, 0), nullptr);

    auto *same = dynamic_cast<GEO_Curve *>(c->convertToFace(GEOPRIMNURBCURVE, 5, 1, 1, 0));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->getOrder(), 5);
    EXPECT_LT(GUcurveShapeGap(c, same), 1e-5f);

    // The Bezier form leaves neither the working curve nor its delete group
    // behind.
    unsigned prims = d.numPrimitives(), points = d.numPoints();
    auto *bez = dynamic_cast<GEO_Curve *>(c->convertToFace(GEOPRIMBEZCURVE, 4, 1, 1, 0));
    ASSERT_NE(bez, nullptr);
    EXPECT_EQ(bez->getTypeId(), unsigned(GEOPRIMBEZCURVE));
    EXPECT_EQ(d.numPrimitives(), prims + 1);
    EXPECT_EQ(d.numPoints(), points + unsigned(bez->getVertexCount()));
    EXPECT_EQ(countGroupsStarting(d, "__gu_convert_delprims"), 0);
    EXPECT_LT(GUcurveShapeGap(c, bez), 1e-5f);

    // A closed face from an open source closes it.
    auto *closed = dynamic_cast<GEO_Curve *>(c->convertToFace(GEOPRIMNURBCURVE, 4, 0, 1, 0));
    ASSERT_NE(closed, nullptr);
    EXPECT_TRUE(closed->isClosed());
}

// A rational curve asked to resample is rebuilt through points sampled
// from it: the face is not rational, follows the curve closely, and the
// working polygon and curve are gone afterwards.
TEST(GU_PrimNURBCurveTest, RationalCurvesResampleThroughInterpolation)
{
    GU_Detail d;
    GU_PrimNURBCurve *c = nurbCurve(d, theRun);
    c->getVertex(2).getPt()->getPos().w() = 2.0f;
    c->updateRational(1);
    ASSERT_TRUE(c->isRational());
    unsigned prims = d.numPrimitives();
    auto *face = dynamic_cast<GEO_Curve *>(c->convertToFace(GEOPRIMNURBCURVE, 4, 1, 1, 1));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->getTypeId(), unsigned(GEOPRIMNURBCURVE));
    face->updateRational(1);
    EXPECT_FALSE(face->isRational());
    EXPECT_EQ(d.numPrimitives(), prims + 1);
    // The parameterisations differ: every point of the face lies near the
    // original curve (the samples are coarse, level of detail 0.3, about
    // 0.2 here on a curve 4 units long), and the ends are the original's.
    std::vector<UT_Vector4> dense(2001);
    for (size_t i = 0; i < dense.size(); i++)
        c->evaluate(dense[i], float(i) / 2000.0f, 0, 0, 0);
    float worst = 0;
    for (int i = 0; i <= 100; i++) {
        UT_Vector4 p;
        face->evaluate(p, float(i) / 100.0f, 0, 0, 0);
        float best = 1e30f;
        for (const UT_Vector4 &q : dense)
            best = std::min(best, std::hypot(p.x() - q.x(), p.y() - q.y(), p.z() - q.z()));
        worst = std::max(worst, best);
    }
    EXPECT_LT(worst, 0.3f);
    for (float t : {0.0f, 1.0f}) {
        UT_Vector4 a, b;
        c->evaluate(a, t, 0, 0, 0);
        face->evaluate(b, t, 0, 0, 0);
        EXPECT_NEAR(a.x(), b.x(), 1e-4);
        EXPECT_NEAR(a.y(), b.y(), 1e-4);
        EXPECT_NEAR(a.z(), b.z(), 1e-4);
    }
}

TEST(GU_PrimNURBCurveTest, ExtractAndStartParameter)
{
    GU_Detail d;
    GU_PrimNURBCurve *c = nurbCurve(d, theRun);
    GU_PrimNURBCurve *ref = nurbCurve(d, theRun);
    unsigned prims = d.numPrimitives();
    int k1 = -1, k2 = -1;
    // make 0 only inserts the two knots.
    EXPECT_EQ(c->extract(0.5f, 1.5f, &k1, &k2, 0), nullptr);
    EXPECT_EQ(d.numPrimitives(), prims);
    EXPECT_GE(k1, 1);
    EXPECT_GT(k2, k1);
    EXPECT_EQ(c->getBasis()->getKnot(k1), 0.5f);
    EXPECT_EQ(c->getBasis()->getKnot(k2), 1.5f);
    EXPECT_LT(GUcurveShapeGap(c, ref), 1e-5f);
    GU_Curve *piece = c->extract(0.5f, 1.5f, &k1, &k2, 1);
    ASSERT_NE(piece, nullptr);
    GEO_Curve *pc = piece->curve();
    float a, b;
    pc->getDomain(a, b);
    EXPECT_FLOAT_EQ(a, 0.5f);
    EXPECT_FLOAT_EQ(b, 1.5f);
    for (float u : {0.5f, 0.8f, 1.2f, 1.5f}) {
        UT_Vector4 p, q;
        pc->evaluateAt(u, p);
        ref->evaluateAt(u, q);
        EXPECT_NEAR(p.x(), q.x(), 1e-4f);
        EXPECT_NEAR(p.y(), q.y(), 1e-4f);
    }

    // An open curve stays as it is.
    std::vector<float> before = knotsOf(ref);
    ref->setStartParameter(0.7f);
    EXPECT_EQ(knotsOf(ref), before);

    // A closed curve opens at the point at u and still traces the loop.
    GU_PrimNURBCurve *loop = nurbCurve(d, {{0, 0, 0}, {2, 0, 0}, {3, 2, 0}, {1, 3, 0},
                                           {-1, 2, 0}}, 1, 0);
    UT_Vector4 at;
    loop->evaluateAt(2.5f, at);
    loop->setStartParameter(2.5f);
    EXPECT_FALSE(loop->isClosed());
    UT_Vector4 s, e;
    loop->evaluate(s, 0, 0, 0, 0);
    loop->evaluate(e, 1, 0, 0, 0);
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(s[k], at[k], 1e-4f);
        EXPECT_NEAR(e[k], at[k], 1e-4f);
    }
}

TEST(GU_PrimNURBCurveTest, ReparameterizeTable)
{
    struct Case {
        std::vector<float> from, to;
        int result, inserted;
    } cases[] = {
        {{0, 1, 2}, {0, 2, 4}, 0, 0},       // linear: nothing inserted
        {{0, 1, 2}, {0, 1, 4}, 0, 1},       // piecewise: knots 0, 1, 2 go in first
        {{0}, {0}, -1, 0},                  // one entry
        {{0, 1, 1}, {0, 1, 2}, -1, 0},      // an interval that does not increase
        {{0, 1, 2}, {0, 2, 1}, -1, 0},
        // Intervals wider than a float holds: mapped, the knots would be
        // 0 x inf, no number.
        {{-3e38f, 3e38f}, {-3e38f, 3e38f}, -1, 0},
        {{0, 1, 2}, {-3e38f, 3e38f, 3.1e38f}, -1, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.to.back());
        GU_Detail d;
        GU_PrimNURBCurve *c = nurbCurve(d, theRun);
        GU_PrimNURBCurve *ref = nurbCurve(d, theRun);
        std::vector<float> before = knotsOf(c);
        UT_VectorF from(0, int(k.from.size()) - 1), to(0, int(k.to.size()) - 1);
        for (size_t i = 0; i < k.from.size(); i++) {
            from(int(i)) = k.from[i];
            to(int(i)) = k.to[i];
        }
        EXPECT_EQ(c->reparameterize(from, to, 1e-5f), k.result);
        if (k.result < 0) {
            // Refused before anything changes, where the map's own steps
            // would insert the from values and map the knots up to the bad
            // interval before giving up: knots mapped on one side of it and
            // not on the other can run backwards, a broken curve handed
            // back with the failure.
            EXPECT_EQ(knotsOf(c), before);
            continue;
        }
        std::vector<float> after = knotsOf(c);
        if (k.inserted)
            EXPECT_GT(after.size(), before.size());
        else
            EXPECT_EQ(after.size(), before.size());
        // The curve point at from[i] is now at to[i].
        for (size_t i = 0; i < k.from.size(); i++) {
            UT_Vector4 p, q;
            ref->evaluateAt(k.from[i], q);
            c->evaluateAt(k.to[i], p);
            EXPECT_NEAR(p.x(), q.x(), 1e-4f);
            EXPECT_NEAR(p.y(), q.y(), 1e-4f);
        }
    }
}

TEST(GU_PrimNURBCurveTest, BreakpointsAndPicks)
{
    GU_Detail d;
    GU_PrimNURBCurve *c = nurbCurve(d, theRun);
    UT_Vector4 p, q;
    EXPECT_EQ(c->evaluateBreakpoint(-1, p), -1);
    // Past the last breakpoint there is no breakpoint parameter to
    // evaluate at (reading one would run past the breakpoint list): refused
    // like a negative index rather than answering some other point.
    EXPECT_EQ(c->evaluateBreakpoint(3, p), -1);
    ASSERT_EQ(c->evaluateBreakpoint(1, p), 0);
    c->evaluateAt(1.0f, q);
    EXPECT_NEAR(p.x(), q.x(), 1e-5f);
    // With a current display cache the sample at the breakpoint answers.
    GU_CacheRequest req;
    req.lod = 3;
    c->buildDisplayCache(req);
    ASSERT_EQ(c->evaluateBreakpoint(2, p), 0);
    c->evaluateAt(2.0f, q);
    EXPECT_NEAR(p.x(), q.x(), 1e-4f);
    EXPECT_NEAR(p.y(), q.y(), 1e-4f);

    // A user's group of the pick's old name survives a pick. The pick
    // makes no group of its own (a tree made for the call is deleted
    // again), so a group of that name in the detail is the synth's or the
    // user's, and destroying it would lose their data.
    GB_Group *mine = d.primitiveGroups().newGroup("_pickNURBCurve", 0);
    float dist = -1;
    UT_Vector3 pos;
    EXPECT_EQ(c->intersectRay(UT_Vector3(2, 0.5f, 10), UT_Vector3(0, 0, -1), 1e17f, 0.01f, &dist,
                              &pos, nullptr, 0),
              1);
    EXPECT_NEAR(dist, 8.0f, 1e-5f);
    EXPECT_NEAR(pos.z(), 2.0f, 1e-5f);
    float untouched = -7;
    EXPECT_EQ(c->intersectRay(UT_Vector3(20, 0, 10), UT_Vector3(0, 0, -1), 1e17f, 0.01f,
                              &untouched, nullptr, nullptr, 0),
              0);
    EXPECT_EQ(untouched, -7.0f);
    c->intersectRay(UT_Vector3(2, 0.5f, 10), UT_Vector3(0, 0, -1), 1e17f, 0.01f, &dist, &pos,
                    nullptr, 1);
    EXPECT_EQ(d.primitiveGroups().find("_pickNURBCurve"), mine);
}

// The accurate pick measures the distance in units of the ray's direction,
// which need not be of unit length, and finds the same point.
TEST(GU_PrimNURBCurveTest, AccuratePickTakesRaysOfAnyLength)
{
    GU_Detail d;
    GU_PrimNURBCurve *c = nurbCurve(d, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
    ASSERT_TRUE(c);
    for (float step : {1.0f, 2.5f, 0.5f}) {
        SCOPED_TRACE(step);
        float dist = -1;
        UT_Vector3 pos(9, 9, 9);
        ASSERT_EQ(c->intersectRay(UT_Vector3(2, 0, 10), UT_Vector3(0, 0, -step), 1e17f, 0.01f,
                                  &dist, &pos, nullptr, 1),
                  1);
        EXPECT_NEAR(dist, 10 / step, 1e-4f);
        EXPECT_NEAR(pos.x(), 2, 1e-4f);
        EXPECT_NEAR(pos.z(), 0, 1e-4f);
    }
}

TEST(GU_PrimNURBCurveTest, ClosedCurvesToBezierAndBadTolerance)
{
    GU_Detail d;
    const std::vector<UT_Vector3> loop = {{0, 0, 0}, {2, 0, 0}, {3, 2, 0}, {1, 3, 0}, {-1, 2, 0}};
    for (int interp : {0, 1}) {
        SCOPED_TRACE(interp);
        GU_PrimNURBCurve *c = nurbCurve(d, loop, 1, interp);
        ASSERT_NE(c, nullptr);
        GEO_PrimBezierCurve *b = c->convertToBezier(nullptr, nullptr);
        if (!b)
            continue; // a form the Bezier builder cannot take
        EXPECT_TRUE(b->isClosed());
        EXPECT_LT(GUcurveShapeGap(c, b), 1e-4f);
    }
    GU_PrimNURBCurve *c = nurbCurve(d, theRun);
    UT_VectorF from(0, 1), to(0, 1);
    from(0) = 0;
    from(1) = 1;
    to(0) = 0;
    to(1) = 2;
    EXPECT_EQ(c->reparameterize(from, to, std::nanf("")), -1);
}

// The piecewise-linear map of the knots, worked by hand from its rules: a
// map that is not linear within tol first inserts every from value as a
// knot (multiplicity order - 1), then every knot k of interval c (the first
// with from[c + 1] > k, else the last) becomes to[c] + (k - from[c]) /
// (from[c + 1] - from[c]) (to[c + 1] - to[c]). The inserted knots keep the
// shape: the new curve at map(u) is the old one at u, for every u. This is
// the alignment the curve networks run (tolerance 0.01).
TEST(GU_PrimNURBCurveTest, ReparameterizeInsertsTheBendsThenMapsEveryKnot)
{
    struct Case {
        const char *name;
        std::vector<float> from, to, knots;
    };
    const std::vector<float> start = {0, 0, 0, 0, 0.5f, 1, 1, 1, 1};
    const float bent = 0.5f + (0.5f - 0.005f) / (1 - 0.005f) * 0.5f;
    const Case cases[] = {
        // Not linear: 0.5 goes in twice more, then all three copies move.
        {"inner knot moves", {0, 0.5f, 1}, {0, 0.25f, 1},
         {0, 0, 0, 0, 0.25f, 0.25f, 0.25f, 1, 1, 1, 1}},
        {"domain scaled", {0, 1}, {0, 2}, {0, 0, 0, 0, 1, 2, 2, 2, 2}},
        // Knots outside the from values follow the end intervals.
        {"past the ends", {0.25f, 0.75f}, {0, 1},
         {-0.5f, -0.5f, -0.5f, -0.5f, 0.5f, 1.5f, 1.5f, 1.5f, 1.5f}},
        // Close from values are no error: 0.005 goes in three times.
        {"close from values", {0, 0.005f, 1}, {0, 0.5f, 1},
         {0, 0, 0, 0, 0.5f, 0.5f, 0.5f, bent, 1, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        std::vector<UT_Vector4> pts;
        for (int i = 0; i < 5; i++)
            pts.emplace_back(float(i), float(i % 2), 0.5f * float(i * i), 1);
        GU_PrimNURBCurve *curve = gufit::makeCurve(d, pts, start, 4);
        GU_PrimNURBCurve *ref = gufit::makeCurve(d, pts, start, 4);
        ASSERT_TRUE(curve && ref);
        UT_VectorF from(0, int(c.from.size()) - 1), to(0, int(c.to.size()) - 1);
        for (size_t i = 0; i < c.from.size(); i++) {
            from(int(i)) = c.from[i];
            to(int(i)) = c.to[i];
        }
        ASSERT_EQ(curve->reparameterize(from, to, 0.01f), 0);
        ASSERT_EQ(knotsOf(curve).size(), c.knots.size());
        for (size_t i = 0; i < c.knots.size(); i++)
            EXPECT_NEAR(knotsOf(curve)[i], c.knots[i], 1e-6f) << i;
        auto map = [&](float u) {
            size_t i = 0;
            while (i + 2 < c.from.size() && !(c.from[i + 1] > u))
                i++;
            return c.to[i] + (u - c.from[i]) / (c.from[i + 1] - c.from[i]) *
                                 (c.to[i + 1] - c.to[i]);
        };
        for (int k = 0; k <= 40; k++) {
            const float u = float(k) / 40.0f;
            EXPECT_LT(gufit::dist3(gufit::eval(*curve, map(u)), gufit::eval(*ref, u)), 1e-4f)
                << u;
        }
    }
}

// Rotating a closed curve to a parameter: u goes in as a knot, the vertices
// turn so that the valid range starts there and the curve is clamped at it;
// it stays closed, keeps its shape (a parameter t of the old curve is t, or
// t plus a period below u, on the new one) and now begins and ends at the
// point that was at u. An open curve is left as it is.
TEST(GU_PrimNURBCurveTest, RotateToParameterKeepsTheLoopFromTheNewStart)
{
    struct Case {
        const char *name;
        int closed, interpEnds;
        float seam; // fraction of the period
    };
    const Case cases[] = {
        {"periodic, between knots", 1, 0, 0.37f},
        {"periodic, on a knot", 1, 0, 0.25f},
        {"end-interpolated closed", 1, 1, 0.61f},
        {"open curve unchanged", 0, 1, 0.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GU_PrimNURBCurve *curve = GU_PrimNURBCurve::build(&d, 8, 4, c.closed, c.interpEnds, 1);
        ASSERT_NE(curve, nullptr);
        for (unsigned i = 0; i < 8; i++) {
            const float a = float(i) * float(M_PI) / 4.0f;
            curve->getVertex(i).getPt()->setPos(
                UT_Vector4(std::cos(a) * (1.0f + 0.1f * float(i)), std::sin(a),
                           0.3f * float(i % 3), 1));
        }
        int s = 0, e = 0;
        curve->getBasis()->getValidInterval(s, e);
        const float lo = curve->getBasis()->getKnot(s), hi = curve->getBasis()->getKnot(e);
        const float period = hi - lo;
        const std::vector<float> knotsBefore = knotsOf(curve);
        std::vector<UT_Vector4> before;
        for (int k = 0; k <= 40; k++)
            before.push_back(gufit::eval(*curve, lo + period * float(k) / 40.0f));
        const float seam = lo + period * c.seam;
        const UT_Vector4 atSeam = gufit::eval(*curve, seam);
        curve->rotateToParameter(seam);
        EXPECT_EQ(curve->isClosed(), c.closed != 0);
        if (!c.closed) {
            EXPECT_EQ(knotsOf(curve), knotsBefore);
            continue;
        }
        curve->getBasis()->getValidInterval(s, e);
        const float nlo = curve->getBasis()->getKnot(s), nhi = curve->getBasis()->getKnot(e);
        EXPECT_NEAR(nlo, seam, 1e-5f);
        EXPECT_NEAR(nhi - nlo, period, 1e-5f);
        EXPECT_LT(gufit::dist3(gufit::eval(*curve, nlo), atSeam), 1e-4f);
        EXPECT_LT(gufit::dist3(gufit::eval(*curve, nhi), atSeam), 1e-4f);
        for (int k = 0; k <= 40; k++) {
            float t = lo + period * float(k) / 40.0f;
            if (t < nlo)
                t += period;
            if (t > nhi)
                t -= period;
            EXPECT_LT(gufit::dist3(gufit::eval(*curve, t), before[size_t(k)]), 1e-4f) << k;
        }
    }
}
