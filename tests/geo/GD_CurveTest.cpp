#include "GdTestDetail.h"

#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

TEST(GD_CurveTest, NURBKnotCounts)
{
    struct Case {
        int n, order, closed, interp, knots;
    } cases[] = {
        {4, 4, 0, 1, 8},
        {4, 4, 1, 1, 9},
        {4, 4, 1, 0, 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.closed << " " << c.interp);
        GdTestDetail d;
        GD_PrimNURBCurve *k = GD_PrimNURBCurve::build(&d, c.n, c.order, c.closed, c.interp, 1);
        ASSERT_TRUE(k);
        EXPECT_EQ(k->getBasis()->getLength(), c.knots);
        EXPECT_FALSE(k->isDegenerate());
    }
    GdTestDetail d;
    EXPECT_EQ(GD_PrimNURBCurve::build(&d, 2, 4, 0, 1, 1), nullptr);
    EXPECT_EQ(d.numPrimitives(), 0u);
}

TEST(GD_CurveTest, BezierBreakpoints)
{
    struct Case {
        int n, order, closed, breaks;
    } cases[] = {
        {7, 4, 0, 3}, {6, 4, 0, -1}, {6, 4, 1, 3}, {5, 2, 0, 5}, {5, 2, 1, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.n << " " << c.order << " " << c.closed);
        GdTestDetail d;
        GD_PrimBezierCurve *b = GD_PrimBezierCurve::build(&d, c.n, c.order, c.closed, 1);
        if (c.breaks < 0) {
            EXPECT_EQ(b, nullptr);
            EXPECT_EQ(d.numPrimitives(), 0u);
            continue;
        }
        ASSERT_TRUE(b);
        EXPECT_EQ(b->getBasis()->getLength(), c.breaks);
        for (int i = 0; i < c.breaks; i++)
            EXPECT_EQ(b->getBasis()->getKnot(i), float(i));
    }
}

// Closing an open Bezier curve smoothly adds order - 2 points on the line
// from A = L + d t_end to B = F + d t_start, where L and F are the last and
// first vertices, d = |F - L| / (order - 1), and t_end (t_start) is the unit
// vector from the vertex before L (after F) to L (F); a zero vector stays
// zero. The expected points are worked by hand.
TEST(GD_CurveTest, ClosingABezierCurveSmoothly)
{
    const float r8 = std::sqrt(8.0f) / 3, r2 = std::sqrt(2.0f) / 2, r13 = std::sqrt(13.0f) / 4;
    struct Case {
        const char *name;
        int order;
        std::vector<float> xy, added;
    } cases[] = {
        {"cubic", 4, {0, 0, 1, 0, 2, 1, 2, 2}, {2, 2 + r8, -r8, 0}},
        {"quadratic: A alone", 3, {0, 0, 1, 0, 1, 1}, {1, 1 + r2}},
        {"quartic: A, the middle, B", 5, {0, 0, 1, 0, 2, 0, 3, 1, 3, 2},
         {3, 2 + r13, (3 - r13) / 2, (2 + r13) / 2, -r13, 0}},
        {"end tangent of no length", 4, {0, 0, 1, 0, 2, 2, 2, 2}, {2, 2, -r8, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GdTestDetail d;
        int n = int(c.xy.size() / 2), added = int(c.added.size() / 2);
        GD_PrimBezierCurve *b = GD_PrimBezierCurve::build(&d, n, c.order, 0, 1);
        ASSERT_TRUE(b);
        for (int i = 0; i < n; i++)
            b->getPoint(unsigned(i))->setPos(
                UT_Vector3(c.xy[size_t(2 * i)], c.xy[size_t(2 * i + 1)], 1));
        b->close(1, 1);
        EXPECT_TRUE(b->isClosed());
        ASSERT_EQ(b->getVertexCount(), n + added);
        EXPECT_EQ(b->getVertexCount() % (c.order - 1), 0);
        EXPECT_EQ(b->getBasis()->getLength(), b->getVertexCount() / (c.order - 1) + 1);
        EXPECT_FALSE(b->isDegenerate());
        for (int j = 0; j < added; j++) {
            SCOPED_TRACE(j);
            const GD_Point *p = b->getPoint(unsigned(n + j));
            EXPECT_NEAR(p->x, c.added[size_t(2 * j)], 1e-5f);
            EXPECT_NEAR(p->y, c.added[size_t(2 * j + 1)], 1e-5f);
            EXPECT_EQ(p->w, 1.0f);
        }
    }
}

TEST(GD_CurveTest, StraightSpansBecomeChords)
{
    GdTestDetail d;
    GD_PrimBezierCurve *b = GD_PrimBezierCurve::build(&d, 7, 4, 0, 1);
    // Span 0 straight along y = 0; span 1 bent.
    const float xy[7][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {2, 2}, {0, 2}};
    for (unsigned i = 0; i < 7; i++)
        b->getPoint(i)->setPos(UT_Vector3(xy[i][0], xy[i][1], 1));
    std::unique_ptr<GD_TrimLoop> l(b->makeTrimLoop(0, 2));
    ASSERT_TRUE(l);
    ASSERT_EQ(l->pieceCount(), 2);
    EXPECT_EQ(l->first->numPoints(), 2);
    EXPECT_EQ(l->first->next->numPoints(), 4);
    // The NURB form of a straight cubic collapses too.
    GD_PrimNURBCurve *k = GD_PrimNURBCurve::build(&d, 4, 4, 0, 1, 1);
    for (unsigned i = 0; i < 4; i++)
        k->getPoint(i)->setPos(UT_Vector3(float(i), 2.0f * float(i), 1));
    float u0, u1;
    k->getParameterRange(u0, u1);
    std::unique_ptr<GD_TrimLoop> kl(k->makeTrimLoop(u0, u1));
    ASSERT_EQ(kl->pieceCount(), 1);
    EXPECT_EQ(kl->first->numPoints(), 2);
}

TEST(GD_CurveTest, NURBPiecesMatchTheCurve)
{
    // A closed periodic cubic and a rational open quadratic: the Bezier
    // pieces of the trim loop trace the curve's own evaluation.
    GdTestDetail d;
    GD_PrimNURBCurve *c = GD_PrimNURBCurve::build(&d, 6, 4, 1, 0, 1);
    const float xy[6][2] = {{0, 0}, {2, -1}, {4, 0}, {4, 3}, {2, 4}, {0, 3}};
    for (unsigned i = 0; i < 6; i++)
        c->getPoint(i)->setPos(UT_Vector3(xy[i][0], xy[i][1], 1));
    GD_PrimNURBCurve *r = GD_PrimNURBCurve::build(&d, 3, 3, 0, 1, 1);
    r->getPoint(0)->setPos(UT_Vector3(1, 0, 1));
    r->getPoint(1)->setPos(UT_Vector3(1, 1, 0.70710678f));
    r->getPoint(2)->setPos(UT_Vector3(0, 1, 1));
    r->setRational(1);
    ASSERT_TRUE(r->isRational());
    for (GD_Curve *curve : {static_cast<GD_Curve *>(c), static_cast<GD_Curve *>(r)}) {
        float u0, u1;
        curve->getParameterRange(u0, u1);
        std::unique_ptr<GD_TrimLoop> l(curve->makeTrimLoop(u0, u1));
        ASSERT_TRUE(l);
        EXPECT_EQ(l->isClosed(), curve->isClosed());
        for (int i = 0; i <= 20; i++) {
            float u = u0 + (u1 - u0) * float(i) / 20;
            UT_Vector3 p;
            curve->evaluate(u, p);
            UT_Vector2 q;
            ASSERT_TRUE(l->evaluateAt(u, q));
            EXPECT_NEAR(p.x(), q.x(), 1e-4);
            EXPECT_NEAR(p.y(), q.y(), 1e-4);
        }
    }
    // The rational quadratic is a quarter of the unit circle.
    float a, b;
    r->getParameterRange(a, b);
    UT_Vector3 m;
    r->evaluate(0.5f * (a + b), m);
    EXPECT_NEAR(m.x() * m.x() + m.y() * m.y(), 1.0, 1e-5);
}

TEST(GD_CurveTest, ReversingAndCyclingAClosedNURBCurveKeepItsShape)
{
    // A closed periodic cubic with uneven knots: reversing runs the same
    // curve backwards over the mirrored parameters; rotating the vertices
    // rotates the knot intervals with them, so the traced curve stays.
    const float xy[6][2] = {{0, 0}, {2, -1}, {4, 0}, {5, 3}, {2, 4}, {-1, 3}};
    auto make = [&xy](GdTestDetail &d) {
        GD_PrimNURBCurve *c = GD_PrimNURBCurve::build(&d, 6, 4, 1, 0, 1);
        for (unsigned i = 0; i < 6; i++)
            c->getPoint(i)->setPos(UT_Vector3(xy[i][0], xy[i][1], 1));
        // Uneven intervals that repeat with the period of the 6 vertices.
        const float step[6] = {1, 1.3f, 1.6f, 1, 1.3f, 0.7f};
        std::vector<float> &k = c->getBasis()->knots();
        for (size_t i = 1; i < k.size(); i++)
            k[i] = k[i - 1] + step[(i - 1) % 6];
        return c;
    };
    auto trace = [](GD_PrimNURBCurve &c, int n) {
        float u0, u1;
        c.getParameterRange(u0, u1);
        std::vector<UT_Vector3> pts;
        for (int i = 0; i <= n; i++) {
            UT_Vector3 p;
            c.evaluate(u0 + (u1 - u0) * float(i) / float(n), p);
            pts.push_back(p);
        }
        return pts;
    };
    {
        GdTestDetail d;
        GD_PrimNURBCurve *c = make(d);
        float a0, a1;
        c->getParameterRange(a0, a1);
        std::vector<UT_Vector3> before = trace(*c, 40);
        c->reverse();
        float b0, b1;
        c->getParameterRange(b0, b1);
        for (int i = 0; i <= 40; i++) {
            SCOPED_TRACE(i);
            float u = a0 + (a1 - a0) * float(i) / 40;
            UT_Vector3 p;
            c->evaluate(b0 + (a1 - u), p);
            EXPECT_NEAR(p.x(), before[size_t(i)].x(), 1e-4);
            EXPECT_NEAR(p.y(), before[size_t(i)].y(), 1e-4);
        }
    }
    for (int shift : {1, -2}) {
        SCOPED_TRACE(shift);
        GdTestDetail d;
        GD_PrimNURBCurve *c = make(d);
        std::vector<UT_Vector3> before = trace(*c, 400);
        EXPECT_EQ(c->cycle(shift), 1);
        std::vector<UT_Vector3> after = trace(*c, 40);
        for (const UT_Vector3 &p : after) {
            float best = 1e9f;
            for (const UT_Vector3 &q : before)
                best = std::min(best, (p.x() - q.x()) * (p.x() - q.x()) +
                                          (p.y() - q.y()) * (p.y() - q.y()));
            EXPECT_LT(best, 1e-3f);
        }
    }
}

TEST(GD_CurveTest, RemovingRepeatedPointsKeepsTheBasisInStep)
{
    // A cubic Bezier curve whose second span collapsed onto one point, and
    // an open cubic NURB curve with a point repeated three times: the
    // removals leave curves whose bases fit their vertex counts.
    // A closed cubic whose closing span (vertices 3, 4, 5 and 0) is one
    // point keeps its vertices: removing 4 and 5 but not vertex 0 would
    // leave four vertices, no whole number of closed cubic spans.
    struct Case {
        const char *name;
        int n, closed;
        unsigned from, to, onto;
        int removed, vertices, breaks;
    } cases[] = {
        {"open, second span collapsed", 7, 0, 4, 7, 3, 3, 4, 2},
        {"closed, closing span collapsed", 6, 1, 3, 6, 0, 0, 6, 3},
    };
    GdTestDetail d;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        GD_PrimBezierCurve *b = GD_PrimBezierCurve::build(&d, k.n, 4, k.closed, 1);
        ASSERT_TRUE(b);
        for (unsigned i = 0; i < unsigned(k.n); i++)
            b->getPoint(i)->setPos(UT_Vector3(float(i), float(i % 2), 1));
        for (unsigned i = k.from; i < k.to; i++)
            b->replacePointRef(b->getPoint(i), b->getPoint(k.onto));
        EXPECT_EQ(b->removeRepeatedPoints(1), k.removed);
        EXPECT_EQ(b->getVertexCount(), k.vertices);
        EXPECT_EQ(b->getBasis()->getLength(), k.breaks);
        EXPECT_FALSE(b->isDegenerate());
    }

    GD_PrimNURBCurve *n = GD_PrimNURBCurve::build(&d, 6, 4, 0, 1, 1);
    ASSERT_TRUE(n);
    for (unsigned i = 0; i < 6; i++)
        n->getPoint(i)->setPos(UT_Vector3(float(i), float(i % 2), 1));
    for (unsigned i = 3; i < 5; i++)
        n->replacePointRef(n->getPoint(i), n->getPoint(2));
    EXPECT_EQ(n->removeRepeatedPoints(0), 2);
    EXPECT_EQ(n->getVertexCount(), 4);
    EXPECT_EQ(n->getBasis()->getLength(), 8);
    EXPECT_FALSE(n->isDegenerate());
}

namespace {

// Samples per knot interval of a trim curve: its knots (breakpoints for a
// Bezier curve), control points (x, y, w) and the request.
struct IntervalCase {
    const char *name;
    int bezier, order, closed, interpEnds;
    std::vector<float> knots;
    std::vector<float> xyw;
    int start, end, divisions, deriv;
};

const std::vector<float> theOpenKnots = {0, 0, 0, 0, 1, 2.5f, 3, 5, 5, 5, 5};
const std::vector<float> theDoubleKnots = {0, 0, 0, 0, 1, 1, 3, 4, 4, 4, 4};
// An interval of 4e-6: short, but not a repeated knot, so it is sampled.
const std::vector<float> theShortKnots = {0, 0, 0, 0, 0.5f, 0.500004f, 3, 5, 5, 5, 5};
const std::vector<float> theSevenPoints = {0, 0, 1, 1, 2, 1, 2, -1, 1, 3, 0.5f, 1,
                                           4, 2, 1,  5, 0, 1, 6, 1, 1};
const std::vector<float> theSixPoints = {0, 0, 1, 2, -1, 1, 3, 1, 1, 2, 3, 1, 0, 2, 1, -1, 1, 1};
const std::vector<float> theWeighted = {0, 0, 1, 1, 2, 2, 2, 0, 0.5f, 3, 2, 1.5f, 4, 0, 1};

const IntervalCase theIntervalCases[] = {
    {"nurb_direct", 0, 4, 0, 1, theOpenKnots, theSevenPoints, 3, 7, 3, 0},
    {"nurb_open", 0, 4, 0, 1, theOpenKnots, theSevenPoints, 3, 7, 8, 0},
    {"nurb_open_d1", 0, 4, 0, 1, theOpenKnots, theSevenPoints, 3, 7, 8, 1},
    {"nurb_open_d2", 0, 4, 0, 1, theOpenKnots, theSevenPoints, 4, 6, 9, 2},
    {"nurb_double_knot", 0, 4, 0, 1, theDoubleKnots, theSevenPoints, 3, 7, 6, 0},
    {"nurb_short_interval", 0, 4, 0, 1, theShortKnots, theSevenPoints, 3, 7, 3, 0},
    {"nurb_short_interval_diff", 0, 4, 0, 1, theShortKnots, theSevenPoints, 3, 7, 8, 0},
    {"nurb_periodic", 0, 4, 1, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, theSixPoints, 3, 9,
     7, 0},
    {"nurb_rational", 0, 3, 0, 1, {0, 0, 0, 1, 2, 3, 3, 3}, theWeighted, 2, 5, 9, 0},
    {"nurb_rational_d1", 0, 3, 0, 1, {0, 0, 0, 1, 2, 3, 3, 3}, theWeighted, 2, 5, 9, 1},
    {"bezier_open", 1, 4, 0, 0, {0, 0.5f, 2}, theSevenPoints, 0, 2, 6, 0},
    {"bezier_open_d1", 1, 4, 0, 0, {0, 0.5f, 2}, theSevenPoints, 0, 2, 6, 1},
    {"bezier_closed", 1, 3, 1, 0, {0, 1, 2, 3}, theSixPoints, 0, 3, 5, 0},
    {"bezier_rational", 1, 3, 0, 0, {0, 1, 2}, theWeighted, 0, 2, 7, 0},
    {"nurb_rational_direct", 0, 3, 0, 1, {0, 0, 0, 1, 2, 3, 3, 3}, theWeighted, 2, 5, 2, 0},
    {"bezier_rational_d1", 1, 3, 0, 0, {0, 1, 2}, theWeighted, 0, 2, 7, 1},
    {"bezier_rational_d2", 1, 3, 0, 0, {0, 1, 2}, theWeighted, 0, 2, 3, 2},
};

// A rational trim curve of the given control points (x, y, w rows) and
// knots: Bezier or NURB, open or closed, ends interpolated or not.
GD_Curve *rationalCurve(GdTestDetail &d, const std::vector<float> &xyw, int order, bool bezier,
                        int closed, int interpEnds, const std::vector<float> &knots)
{
    const int n = int(xyw.size() / 3);
    GD_Curve *curve = bezier ? static_cast<GD_Curve *>(GD_PrimBezierCurve::build(&d, n, order, closed, 1))
                             : GD_PrimNURBCurve::build(&d, n, order, closed, interpEnds, 1);
    if (!curve || curve->getBasis()->getLength() != int(knots.size()))
        return nullptr;
    curve->getBasis()->knots() = knots;
    for (int i = 0; i < n; i++)
        curve->getPoint(unsigned(i))->setPos(
            UT_Vector3(xyw[size_t(3 * i)], xyw[size_t(3 * i + 1)], xyw[size_t(3 * i + 2)]));
    curve->setRational(1);
    return curve;
}

} // namespace

// Samples per knot interval, through the forward-differenced form (more
// divisions than the order) and the direct one, against scipy's B-splines
// and Bernstein sums: rational curves as the quotient of their homogeneous
// splines, rates of change of Bezier curves per unit of the span's own
// parameter. A rational curve's rates of change take x and y from the
// quotient rule, as evaluate gives them, and not the homogeneous curve's
// rates divided by the rate of its weight: that ratio is no rate of change
// of the curve (for a weight whose rate is 0 at a sample it is not even a
// number), so every caller asking for tangents of a weighted curve would
// get wrong ones. The third value stays the rate of the sum of w.
TEST(GD_CurveTest, SamplesPerKnotIntervalMatchTheSplines)
{
    std::ostringstream in;
    std::vector<std::vector<UT_Vector3>> got;
    for (const IntervalCase &c : theIntervalCases) {
        SCOPED_TRACE(c.name);
        GdTestDetail d;
        GD_Curve *curve = rationalCurve(d, c.xyw, c.order, c.bezier, c.closed, c.interpEnds, c.knots);
        ASSERT_NE(curve, nullptr);
        ASSERT_FALSE(curve->isDegenerate());
        std::vector<UT_Vector3> out(c.knots.size() * size_t(c.divisions + 1) + 1);
        int count = curve->evaluatePoints(c.start, c.end, c.divisions, out.data(), c.deriv);
        ASSERT_GT(count, 0);
        out.resize(size_t(count));
        got.push_back(out);
        in << (c.bezier ? "bezier " : "nurb ") << c.name << " " << c.order << " " << c.closed
           << " " << c.knots.size();
        for (float k : c.knots)
            in << " " << k;
        in << " " << c.xyw.size() / 3;
        for (float v : c.xyw)
            in << " " << v;
        in << " " << c.start << " " << c.end << " " << c.divisions << " " << c.deriv << "\n";
    }
    kvtest::ScratchDir scratch;
    ASSERT_TRUE(kvtest::writeFile(scratch.file("in.txt"), in.str()));
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 -B '" + kvtest::sourceDir() +
                                 "/tests/geo/gd_curve_samples_ref.py' '" +
                                 scratch.file("in.txt") + "' '" + scratch.file("out.txt") + "'"),
              0);
    std::string text;
    ASSERT_TRUE(kvtest::readFile(scratch.file("out.txt"), text));
    std::istringstream ref(text);
    for (size_t c = 0; c < std::size(theIntervalCases); c++) {
        SCOPED_TRACE(theIntervalCases[c].name);
        std::string word, name;
        int count = 0;
        ASSERT_TRUE(ref >> word >> name >> count);
        ASSERT_EQ(name, theIntervalCases[c].name);
        ASSERT_EQ(int(got[c].size()), count);
        for (int i = 0; i < count; i++) {
            double x, y, third;
            ASSERT_TRUE(ref >> x >> y >> third);
            SCOPED_TRACE(i);
            const double tol = 5e-4 * std::max({1.0, std::fabs(x), std::fabs(y)});
            EXPECT_NEAR(got[c][size_t(i)].x(), x, tol);
            EXPECT_NEAR(got[c][size_t(i)].y(), y, tol);
            EXPECT_NEAR(got[c][size_t(i)].z(), third, tol);
        }
    }
}

// The basis of one rate of change at a parameter (the values, or one of
// their rates) and the first vertex it weighs, against scipy's B-spline
// basis elements (rates per unit of the knot parameter) and the Bernstein
// polynomials of the Bezier segment (rates per unit of its own parameter);
// a parameter outside the basis answers -1. The rows of all the rates at
// once hold the same numbers.
TEST(GD_CurveTest, BasisOfOneRateMatchesTheSplines)
{
    struct Case {
        int bezier, order;
        std::vector<float> knots;
        float u;
        int deriv;
    };
    const Case cases[] = {
        {0, 4, theOpenKnots, 0.0f, 0},      {0, 4, theOpenKnots, 1.7f, 0},
        {0, 4, theOpenKnots, 2.5f, 1},      {0, 4, theOpenKnots, 4.2f, 2},
        {0, 4, theOpenKnots, 5.0f, 0},      {0, 4, theOpenKnots, 3.3f, 3},
        {0, 4, theDoubleKnots, 1.0f, 0},    {0, 4, theDoubleKnots, 2.0f, 1},
        {0, 3, {0, 0, 0, 1, 2, 3, 3, 3}, 0.4f, 1},
        {0, 4, theOpenKnots, 5.5f, 0},      {0, 4, theOpenKnots, -0.5f, 0},
        {1, 4, {0, 0.5f, 2}, 0.3f, 0},      {1, 4, {0, 0.5f, 2}, 1.25f, 1},
        {1, 4, {0, 0.5f, 2}, 2.0f, 2},      {1, 3, {0, 1, 2, 3}, 2.5f, 1},
        {1, 4, {0, 0.5f, 2}, 2.5f, 0},
    };
    std::ostringstream in;
    struct Got {
        int result, first;
        std::vector<float> values, row;
    };
    std::vector<Got> got;
    for (const Case &c : cases) {
        GdTestDetail d;
        const int n = c.bezier ? int(c.knots.size() - 1) * (c.order - 1) + 1
                               : int(c.knots.size()) - c.order;
        GD_Curve *curve = c.bezier
                              ? static_cast<GD_Curve *>(GD_PrimBezierCurve::build(&d, n, c.order, 0, 1))
                              : GD_PrimNURBCurve::build(&d, n, c.order, 0, 1, 1);
        ASSERT_NE(curve, nullptr);
        ASSERT_EQ(curve->getBasis()->getLength(), int(c.knots.size()));
        curve->getBasis()->knots() = c.knots;
        Got g;
        float values[11] = {}, rows[11][11] = {};
        g.first = -7;
        g.result = curve->evaluateBasis(c.u, values, g.first, c.deriv, -1);
        int first = -7;
        EXPECT_EQ(curve->evaluateBasisRates(c.u, rows, first, c.deriv, -1), g.result);
        if (g.result == 0) {
            EXPECT_EQ(first, g.first);
        }
        g.values.assign(values, values + c.order);
        g.row.assign(rows[c.deriv], rows[c.deriv] + c.order);
        got.push_back(g);
        in << (c.bezier ? "bezier " : "nurb ") << c.order << " " << c.knots.size();
        for (float k : c.knots)
            in << " " << k;
        in << " " << c.u << " " << c.deriv << "\n";
    }
    kvtest::ScratchDir scratch;
    ASSERT_TRUE(kvtest::writeFile(scratch.file("in.txt"), in.str()));
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 -B '" + kvtest::sourceDir() +
                                 "/tests/geo/gd_curve_basis_ref.py' '" +
                                 scratch.file("in.txt") + "' '" + scratch.file("out.txt") + "'"),
              0);
    std::string text;
    ASSERT_TRUE(kvtest::readFile(scratch.file("out.txt"), text));
    std::istringstream ref(text);
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(::testing::Message() << (cases[i].bezier ? "bezier" : "nurb") << " u "
                                          << cases[i].u << " rate " << cases[i].deriv);
        std::string line;
        ASSERT_TRUE(std::getline(ref, line));
        if (line == "outside") {
            EXPECT_EQ(got[i].result, -1);
            continue;
        }
        ASSERT_EQ(got[i].result, 0);
        std::istringstream words(line);
        int first = 0;
        words >> first;
        EXPECT_EQ(got[i].first, first);
        for (int j = 0; j < cases[i].order; j++) {
            double want = 0;
            ASSERT_TRUE(words >> want);
            EXPECT_NEAR(got[i].values[size_t(j)], want, 1e-4 * std::max(1.0, std::fabs(want)))
                << j;
            EXPECT_EQ(got[i].values[size_t(j)], got[i].row[size_t(j)]) << j;
        }
    }
}

// Knot intervals of 1e-30 (a file's knots may be anything) are sampled,
// but not by adding up their polynomial: its rates of change per unit of
// the knot parameter pass the float range, and the differenced samples came
// out infinite or not a number. Every sample is the curve's evaluation at
// its parameter, as the direct form gives it (how well the evaluation
// resolves such knots is not asked here).
TEST(GD_CurveTest, TinyKnotIntervalsSampleTheEvaluatedCurve)
{
    const float e = 1e-30f;
    const std::vector<float> knots = {0, 0, 0, 0, e, 2 * e, 3 * e, 4 * e, 4 * e, 4 * e, 4 * e};
    for (int divisions : {3, 8, 20}) {
        SCOPED_TRACE(divisions);
        GdTestDetail d;
        GD_Curve *curve = rationalCurve(d, theSevenPoints, 4, false, 0, 1, knots);
        ASSERT_NE(curve, nullptr);
        std::vector<UT_Vector3> out(knots.size() * size_t(divisions + 1) + 1);
        const int count = curve->evaluatePoints(3, 7, divisions, out.data(), 0);
        ASSERT_EQ(count, 4 * (divisions + 1) + 1);
        for (int i = 0; i < count; i++) {
            SCOPED_TRACE(i);
            const int k = 3 + std::min(i / (divisions + 1), 4);
            const float a = knots[size_t(k)], b = k < 7 ? knots[size_t(k + 1)] : a;
            const float u = a + float(i % (divisions + 1)) * (b - a) / float(divisions + 1);
            UT_Vector3 want;
            ASSERT_GE(curve->evaluate(i == count - 1 ? knots[7] : u, want, 0, k), 0);
            EXPECT_TRUE(std::isfinite(out[size_t(i)].x()) && std::isfinite(out[size_t(i)].y()));
            EXPECT_FLOAT_EQ(out[size_t(i)].x(), want.x());
            EXPECT_FLOAT_EQ(out[size_t(i)].y(), want.y());
        }
    }
}

// A rational curve weighs each control point (x, y, w) by its w: the
// position is the sums of N w (x, y, w) over the sum of N w (the sums
// themselves where that is 0), and the rates of change are those of that
// quotient, the third coordinate included. Expected values are the exact
// quotients and their derivatives, worked symbolically.
TEST(GD_CurveTest, RationalCurvesEvaluateTheirWeightedControlPoints)
{
    const std::vector<float> cubicKnots = {0, 0, 0, 0, 1, 3, 4, 4, 4, 4};
    const std::vector<float> cubicPoints = {0, 0, 1, 1, 2, 2,   2, -1, 0.5f,
                                            3, 1, 3, 4, 2, 1,   5, 0,  1.5f};
    const std::vector<float> quadraticPoints = {0, 0, 1, 1, 1.5f, 2, 2, 0, 1,
                                                3, -1, 0.5f, 4, 0, 1};
    const std::vector<float> zeroSumPoints = {0, 0, 1, 2, 2, -1};
    struct Case {
        const char *name;
        int bezier, order;
        std::vector<float> knots, xyw;
        float u;
        int deriv;
        float x, y, z;
    } cases[] = {
        {"nurb position", 0, 4, cubicKnots, cubicPoints, 2, 0, 86.0f / 31, 26.0f / 31,
         79.0f / 31},
        {"nurb first rate", 0, 4, cubicKnots, cubicPoints, 2, 1, 642.0f / 961, 153.0f / 961,
         801.0f / 1922},
        {"nurb second rate", 0, 4, cubicKnots, cubicPoints, 2, 2, -30474.0f / 29791,
         18927.0f / 29791, -53541.0f / 59582},
        {"nurb first rate, first span", 0, 4, cubicKnots, cubicPoints, 0.5f, 1,
         28256.0f / 31827, 2464.0f / 10609, 3104.0f / 10609},
        {"bezier position", 1, 3, {0, 1, 2}, quadraticPoints, 0.25f, 0, 7.0f / 11, 9.0f / 11,
         17.0f / 11},
        {"bezier first rate", 1, 3, {0, 1, 2}, quadraticPoints, 0.25f, 1, 208.0f / 121,
         192.0f / 121, 128.0f / 121},
        {"bezier second rate", 1, 3, {0, 1, 2}, quadraticPoints, 0.25f, 2, -4736.0f / 1331,
         -11520.0f / 1331, -7680.0f / 1331},
        {"bezier first rate, second span", 1, 3, {0, 1, 2}, quadraticPoints, 1.25f, 1,
         352.0f / 169, -128.0f / 169, -64.0f / 169},
        {"bezier second rate, second span", 1, 3, {0, 1, 2}, quadraticPoints, 1.25f, 2,
         8960.0f / 2197, 4608.0f / 2197, 2304.0f / 2197},
        // Weights 1 and -1 halfway: a sum of N w of 0 keeps the sums.
        {"denominator 0", 0, 2, {0, 0, 1, 1}, zeroSumPoints, 0.5f, 0, -1, -1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GdTestDetail d;
        GD_Curve *curve = rationalCurve(d, c.xyw, c.order, c.bezier, 0, 1, c.knots);
        ASSERT_NE(curve, nullptr);
        ASSERT_TRUE(curve->isRational());
        UT_Vector3 out(7, 7, 7);
        EXPECT_EQ(curve->evaluate(c.u, out, c.deriv), 0);
        const double tol = 1e-5 * std::max({1.0f, std::fabs(c.x), std::fabs(c.y), std::fabs(c.z)});
        EXPECT_NEAR(out.x(), c.x, tol);
        EXPECT_NEAR(out.y(), c.y, tol);
        EXPECT_NEAR(out.z(), c.z, tol);
    }
}

// Opening a closed Bezier curve with its closing points removed drops the
// points only those vertices used, each once, however many of the removed
// vertices share one, and keeps the rest; closing it again with new points
// adds order - 2 of them.
TEST(GD_CurveTest, OpeningABezierCurveRemovesTheClosingPointsOnce)
{
    GdTestDetail d;
    GD_PrimBezierCurve *b = GD_PrimBezierCurve::build(&d, 6, 4, 1, 1);
    ASSERT_TRUE(b);
    ASSERT_EQ(d.numPoints(), 6u);
    for (unsigned i = 0; i < 6; i++)
        d.point(i)->setPos(UT_Vector3(float(i), float(i * i % 5), 1));
    // The two closing vertices share one point; point 5 is left unused.
    GD_Point *shared = b->getPoint(4);
    GD_Point *orphan = b->getPoint(5);
    b->getVertex(5)->setPt(shared);
    b->open(1, 0);
    EXPECT_FALSE(b->isClosed());
    ASSERT_EQ(b->getVertexCount(), 4);
    EXPECT_EQ(b->getBasis()->getLength(), 2);
    ASSERT_EQ(d.numPoints(), 5u);
    for (unsigned i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b->getPoint(i), d.point(i));
        EXPECT_EQ(b->getPoint(i)->x, float(i));
    }
    EXPECT_EQ(d.point(4), orphan);
    EXPECT_EQ(d.point(4)->x, 5.0f);

    // Closing again adds two new points on the way back.
    b->close(1, 0);
    EXPECT_TRUE(b->isClosed());
    EXPECT_EQ(b->getVertexCount(), 6);
    EXPECT_EQ(d.numPoints(), 7u);
    EXPECT_FALSE(b->isDegenerate());
}

// Loops over part of a NURB curve and over it backwards: a backward loop at
// s runs through the curve's point at kmin + kmax - s, a part keeps the
// curve's own parameters, and the curve is left as it was.
TEST(GD_CurveTest, NURBLoopsOverPartsAndBackwards)
{
    GdTestDetail d;
    GD_PrimNURBCurve *c = GD_PrimNURBCurve::build(&d, 5, 4, 0, 1, 1);
    ASSERT_TRUE(c);
    const float xy[5][2] = {{0, 0}, {1, 2}, {3, 3}, {5, 1}, {6, 4}};
    for (unsigned i = 0; i < 5; i++)
        c->getPoint(i)->setPos(UT_Vector3(xy[i][0], xy[i][1], 1));
    const std::vector<float> knots = c->getBasis()->knots();
    float kmin, kmax;
    c->getParameterRange(kmin, kmax);
    ASSERT_LT(kmin, kmax);
    struct Case {
        const char *what;
        float u0, u1;
        bool backwards;
    } cases[] = {
        {"backwards", kmax, kmin, true},
        {"part", kmin + 0.25f * (kmax - kmin), kmin + 0.8f * (kmax - kmin), false},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.what);
        std::unique_ptr<GD_TrimLoop> l(c->makeTrimLoop(t.u0, t.u1));
        ASSERT_TRUE(l);
        EXPECT_FALSE(l->isClosed());
        const float lo = std::min(t.u0, t.u1), hi = std::max(t.u0, t.u1);
        for (int i = 0; i <= 10; i++) {
            float s = lo + (hi - lo) * float(i) / 10;
            UT_Vector3 p;
            c->evaluate(t.backwards ? kmin + kmax - s : s, p);
            UT_Vector2 q;
            ASSERT_TRUE(l->evaluateAt(s, q)) << s;
            EXPECT_NEAR(p.x(), q.x(), 1e-4) << s;
            EXPECT_NEAR(p.y(), q.y(), 1e-4) << s;
        }
        EXPECT_EQ(c->getBasis()->knots(), knots);
        for (unsigned i = 0; i < 5; i++)
            EXPECT_EQ(c->getPoint(i)->pos().x(), xy[i][0]);
    }
    // An index past the end changes nothing.
    EXPECT_EQ(c->insertVertex(nullptr, 6), -1);
    EXPECT_EQ(c->getVertexCount(), 5);
    EXPECT_EQ(c->getBasis()->getLength(), 9);

    // A closed periodic cubic: a part taken backwards runs the curve
    // backwards over the mirrored parameters too, and the whole range
    // backwards is a closed loop.
    GD_PrimNURBCurve *p = GD_PrimNURBCurve::build(&d, 6, 4, 1, 0, 1);
    ASSERT_TRUE(p);
    const float ring[6][2] = {{0, 0}, {2, -1}, {4, 0}, {5, 3}, {2, 4}, {-1, 3}};
    for (unsigned i = 0; i < 6; i++)
        p->getPoint(i)->setPos(UT_Vector3(ring[i][0], ring[i][1], 1));
    float pmin, pmax;
    p->getParameterRange(pmin, pmax);
    const float u0 = pmin + 0.7f * (pmax - pmin), u1 = pmin + 0.2f * (pmax - pmin);
    std::unique_ptr<GD_TrimLoop> part(p->makeTrimLoop(u0, u1));
    ASSERT_TRUE(part);
    EXPECT_FALSE(part->isClosed());
    for (int i = 0; i <= 10; i++) {
        const float s = (pmin + pmax - u0) + (u0 - u1) * float(i) / 10;
        UT_Vector3 q3;
        p->evaluate(pmin + pmax - s, q3);
        UT_Vector2 q;
        ASSERT_TRUE(part->evaluateAt(s, q)) << s;
        EXPECT_NEAR(q3.x(), q.x(), 1e-4) << s;
        EXPECT_NEAR(q3.y(), q.y(), 1e-4) << s;
    }
    std::unique_ptr<GD_TrimLoop> whole(p->makeTrimLoop(pmax, pmin));
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->isClosed());
}

// Loading a trim curve: the rational flag comes from the weights (those
// within 1.1920929e-06 of the first become exactly the first, up to the
// first that differs by more), and a basis that does not fit the vertex
// count makes the load fail.
TEST(GD_CurveTest, LoadedCurvesTakeTheirRationalFlagFromTheWeights)
{
    struct Case {
        const char *name;
        const char *weights[4];
        const char *basis;
        int answer, rational;
        float expect[4];
    } cases[] = {
        {"near weights snap to the first", {"1", "1.0000005", "1", "1"}, "NURB 4 end 0 1", 0, 0,
         {1, 1, 1, 1}},
        {"a differing weight makes it rational", {"1", "2", "1", "1"}, "NURB 4 end 0 1", 0, 1,
         {1, 2, 1, 1}},
        {"the scan stops at the first differing weight",
         {"1", "1.0000005", "3", "1.0000005"}, "NURB 4 end 0 1", 0, 1, {1, 1, 3, 1.0000005f}},
        {"an order too high for the vertices", {"1", "1", "1", "1"}, "NURB 11 end 0 1", -1, 0, {}},
        {"an order the vertices cannot carry", {"1", "1", "1", "1"}, "Bezier 3", -1, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "NPoints 4 NPrims 1 NLoops 0\nNPointGroups 0 NPrimGroups 0\n"
                           "TrimLevel 0\n";
        for (int i = 0; i < 4; i++)
            text += std::to_string(i) + " " + std::to_string(i % 2) + " " + c.weights[i] + "\n";
        text += std::string("NURBCurve 4 : ") + c.basis + " 0 1 2 3\n";
        if (std::string(c.basis).rfind("Bezier", 0) == 0)
            text.replace(text.find("NURBCurve"), 9, "BezierCurve");
        GdTestDetail d;
        std::istringstream is(text);
        ASSERT_EQ(d.load(is, 0), c.answer);
        if (c.answer < 0)
            continue;
        auto *curve = static_cast<GD_Curve *>(d.primitive(0));
        EXPECT_FALSE(curve->isDegenerate());
        EXPECT_EQ(curve->isRational(), c.rational);
        for (unsigned i = 0; i < 4; i++)
            EXPECT_EQ(curve->getPoint(i)->w, c.expect[i]) << i;
    }
}

// A basis read for a vertex count it does not fit is not taken: the
// reading fails and the curve keeps the basis it had. A wrapped linear
// Bezier record reads for no vertices, but a wrapped linear basis needs
// one breakpoint more than its vertices.
TEST(GD_CurveTest, LoadingABasisThatDoesNotFitKeepsTheOldOne)
{
    GdTestDetail d;
    struct Case {
        const char *name;
        int closed;
        int answer;
    } cases[] = {
        {"closed: two breakpoints for no vertices", 1, -1},
        {"open: no vertices refused by the record itself", 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *curve = static_cast<GD_Curve *>(d.appendPrimitive(GD_PRIMBEZCURVE, nullptr));
        ASSERT_NE(curve, nullptr);
        ASSERT_EQ(curve->create(0, c.closed, 0), 0);
        GB_Basis *old = curve->newBasis();
        curve->setBasis(old);
        std::istringstream is("Bezier 2\n");
        EXPECT_EQ(curve->loadBasis(is, 0), c.answer);
        EXPECT_EQ(curve->getBasis(), old);
    }
}

// A curve without a basis is degenerate; outside its basis evaluate
// answers 0 and leaves the origin.
TEST(GD_CurveTest, EvaluationOutsideTheBasis)
{
    GdTestDetail d;
    GD_Curve *curves[2] = {GD_PrimNURBCurve::build(&d, 4, 4, 0, 1, 1),
                           GD_PrimBezierCurve::build(&d, 4, 4, 0, 1)};
    for (GD_Curve *c : curves) {
        ASSERT_NE(c, nullptr);
        SCOPED_TRACE(c->getTypeId());
        for (unsigned i = 0; i < 4; i++)
            c->getPoint(i)->setPos(UT_Vector3(float(i) + 1, 2, 1));
        float u0, u1;
        c->getParameterRange(u0, u1);
        for (float u : {u0 - 0.5f, u1 + 0.5f}) {
            SCOPED_TRACE(u);
            for (int deriv : {0, 1}) {
                UT_Vector3 out(9, 9, 9);
                EXPECT_EQ(c->evaluate(u, out, deriv, -1), 0);
                EXPECT_EQ(out, UT_Vector3(0, 0, 0));
            }
        }
        // Within 1e-5 of the end the last span answers.
        UT_Vector3 end;
        EXPECT_EQ(c->evaluate(u1 + 5e-6f, end, 0, -1), 0);
        EXPECT_NEAR(end.x(), 4.0f, 1e-4);
    }
    auto *bare = static_cast<GD_Curve *>(d.appendPrimitive(GD_PRIMNURBCURVE, nullptr));
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(bare->isDegenerate());
}

TEST(GD_CurveTest, NURBVertexEditingKeepsTheKnotsInStep)
{
    // An open cubic of 5 vertices has 9 knots; each edit keeps the count
    // at vertices + order.
    GdTestDetail d;
    GD_PrimNURBCurve *c = GD_PrimNURBCurve::build(&d, 5, 4, 0, 1, 1);
    ASSERT_TRUE(c);
    const unsigned points = d.numPoints();
    // Past the end: refused, nothing made or changed.
    EXPECT_EQ(c->insertVertex(nullptr, 6), -1);
    EXPECT_EQ(c->getVertexCount(), 5);
    EXPECT_EQ(c->getBasis()->getLength(), 9);
    EXPECT_EQ(d.numPoints(), points);
    // A null point becomes a new point of the detail; at the end index
    // the vertex still gets its knot. The basis makes a knot only for an
    // index inside its valid range, so a vertex inserted at the end would
    // otherwise leave the knots one short of vertices + order: a curve no
    // basis fits, degenerate from then on. It gets the knot an appended
    // vertex gets instead.
    EXPECT_EQ(c->insertVertex(nullptr, 5), 5);
    EXPECT_EQ(d.numPoints(), points + 1);
    EXPECT_EQ(c->getBasis()->getLength(), 10);
    EXPECT_EQ(c->appendVertex(nullptr), 6);
    EXPECT_EQ(c->getBasis()->getLength(), 11);
    EXPECT_EQ(c->deleteVertex(0u), 0);
    EXPECT_EQ(c->getVertexCount(), 6);
    EXPECT_EQ(c->getBasis()->getLength(), 10);
    EXPECT_EQ(c->deleteVertex(9u), -1);
    // Inside the vertices the basis makes the knot itself.
    EXPECT_EQ(c->insertVertex(nullptr, 2), 2);
    EXPECT_EQ(c->getVertexCount(), 7);
    EXPECT_EQ(c->getBasis()->getLength(), 11);
    EXPECT_FALSE(c->isDegenerate());
}

TEST(GD_CurveTest, NURBVertexDeleteKeepsTheKnotsInStep)
{
    // Knots = vertices + order (+1 closed with end interpolation). A basis
    // holds at least 2·order knots, so a curve already at that size cannot
    // lose a knot: the vertex stays and the answer is -1. The knot is
    // asked for before the vertex goes: removing the vertex first and then
    // failing on its knot would leave one knot too many for the vertices
    // (a curve no basis fits, degenerate from then on), reported as a
    // failure although the vertex was gone. Counts worked by hand from the
    // building rule.
    struct Case {
        int n, order, closed, interp;
        unsigned index;
        int result, vertices, knots;
    } cases[] = {
        {5, 4, 0, 1, 0, 0, 4, 8},   // open cubic: 9 knots -> 8
        {5, 4, 0, 1, 4, 0, 4, 8},   // the last vertex
        {4, 4, 0, 1, 1, -1, 4, 8},  // 8 = 2·order: refused, unchanged
        {2, 2, 0, 1, 1, -1, 2, 4},  // open linear at 4 knots
        {4, 4, 1, 1, 2, 0, 3, 8},   // closed, end-interpolated: 9 -> 8
        {3, 4, 1, 1, 0, -1, 3, 8},  // closed at 8 knots: refused
        {5, 4, 1, 0, 1, 0, 4, 11},  // periodic: 12 -> 11
        {5, 4, 0, 1, 5, -1, 5, 9},  // past the end
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.n << " " << c.order << " " << c.closed
                                          << c.interp << " " << c.index);
        GdTestDetail d;
        GD_PrimNURBCurve *k = GD_PrimNURBCurve::build(&d, c.n, c.order, c.closed, c.interp, 1);
        ASSERT_TRUE(k);
        GD_Point *kept = k->getPoint(c.index < unsigned(c.n) ? c.index : 0);
        EXPECT_EQ(k->deleteVertex(c.index), c.result);
        EXPECT_EQ(k->getVertexCount(), c.vertices);
        EXPECT_EQ(k->getBasis()->getLength(), c.knots);
        if (c.result < 0) {
            EXPECT_EQ(k->getPoint(c.index < unsigned(c.n) ? c.index : 0), kept);
        }
    }
}

TEST(GD_CurveTest, OpeningAPeriodicNURBCurve)
{
    // Opened without keeping its knots, a closed curve without end
    // interpolation gains it and passes through its first and last
    // vertices; kept knots leave it periodic-looking (not through them).
    const float xy[5][2] = {{0, 0}, {3, 0}, {4, 3}, {1, 4}, {-1, 2}};
    for (int keep : {0, 1}) {
        SCOPED_TRACE(keep);
        GdTestDetail d;
        GD_PrimNURBCurve *c = GD_PrimNURBCurve::build(&d, 5, 4, 1, 0, 1);
        ASSERT_TRUE(c);
        for (unsigned i = 0; i < 5; i++)
            c->getPoint(i)->setPos(UT_Vector3(xy[i][0], xy[i][1], 1));
        c->open(keep, 0);
        EXPECT_FALSE(c->isClosed());
        EXPECT_EQ(c->getBasis()->getLength(), 5 + 4);
        EXPECT_EQ(c->getEndInterpolation(), keep ? 0 : 1);
        float u0, u1;
        c->getParameterRange(u0, u1);
        UT_Vector3 a, b;
        c->evaluate(u0, a);
        c->evaluate(u1, b);
        const bool throughEnds = std::fabs(a.x() - xy[0][0]) < 1e-4f &&
                                 std::fabs(a.y() - xy[0][1]) < 1e-4f &&
                                 std::fabs(b.x() - xy[4][0]) < 1e-4f &&
                                 std::fabs(b.y() - xy[4][1]) < 1e-4f;
        EXPECT_EQ(throughEnds, keep == 0);
    }
}

TEST(GD_CurveTest, NURBPointUsage)
{
    // 0 unused, 3 below two vertices, 1 when the order is below the
    // vertex count, else 2.
    // (A single vertex is left by the face's own removal: the curve's
    // deleteVertex keeps a vertex whose knot the basis cannot give up.)
    struct Case {
        int n, order, remove, usage;
    } cases[] = {{2, 2, 1, 3}, {2, 2, 0, 2}, {3, 2, 0, 1}, {4, 4, 0, 2}, {5, 4, 0, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.n << " " << c.order << " " << c.remove);
        GdTestDetail d;
        GD_PrimNURBCurve *k = GD_PrimNURBCurve::build(&d, c.n, c.order, 0, 1, 1);
        ASSERT_TRUE(k);
        if (c.remove)
            k->GD_Face::deleteVertex(1u);
        EXPECT_EQ(k->getPointUsage(k->getPoint(0)), c.usage);
        GD_Point *other = d.appendPoint();
        EXPECT_EQ(k->getPointUsage(other), 0);
    }
}

TEST(GD_CurveTest, NURBVertexKnotRanges)
{
    // Worked by hand: k0 = max(v, order - 1), k1 = min(order + v, last
    // knot) moved down past repeated knots; a closed curve's first
    // order - 1 vertices reach the wrapped end (n + order + v).
    struct Case {
        int closed, interp, v, result, k0, k1;
    } cases[] = {
        // open, knots 0 0 0 0 1 2 2 2 2
        {0, 1, 0, 0, 3, 4},
        {0, 1, 2, 0, 3, 5},
        {0, 1, 4, 0, 4, 5},
        {0, 1, 5, -1, 0, 0},
        {0, 1, -1, -1, 0, 0},
        // closed without end interpolation, 12 knots 0 .. 11
        {1, 0, 0, 0, 3, 9},
        {1, 0, 2, 0, 3, 11},
        {1, 0, 3, 0, 3, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.closed << " " << c.v);
        GdTestDetail d;
        GD_PrimNURBCurve *k = GD_PrimNURBCurve::build(&d, 5, 4, c.closed, c.interp, 1);
        ASSERT_TRUE(k);
        std::vector<float> &knots = k->getBasis()->knots();
        if (c.closed)
            for (size_t i = 0; i < knots.size(); i++)
                knots[i] = float(i);
        else
            knots = {0, 0, 0, 0, 1, 2, 2, 2, 2};
        int k0 = 0, k1 = 0;
        EXPECT_EQ(k->getVertexKnotRange(c.v, k0, k1), c.result);
        if (c.result == 0) {
            EXPECT_EQ(k0, c.k0);
            EXPECT_EQ(k1, c.k1);
        }
    }
}

// A trim loop taken backwards runs the spans last to first with their
// control points reversed, parameters counted from the start of the range;
// a span is straight while every edge's cross product with its first edge
// stays within 1e-5 (absolute, the edges are not normalised). Worked by hand.
TEST(GD_CurveTest, BezierLoopsBackwardsAndTheStraightnessBound)
{
    struct Case {
        const char *name;
        float bend;
        int firstPoints;
    } cases[] = {
        {"bend 5e-6 is straight", 5e-6f, 2},
        {"bend 2e-5 is not", 2e-5f, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GdTestDetail d;
        GD_PrimBezierCurve *b = GD_PrimBezierCurve::build(&d, 7, 4, 0, 1);
        ASSERT_TRUE(b);
        // Span 0 almost on y = 0 (vertex 2 lifted by the bend); span 1 bent.
        const float xy[7][2] = {{0, 0}, {1, 0}, {2, c.bend}, {3, 0}, {3, 1}, {2, 2}, {0, 2}};
        for (unsigned i = 0; i < 7; i++)
            b->getPoint(i)->setPos(UT_Vector3(xy[i][0], xy[i][1], 1));
        EXPECT_EQ(b->isSpanStraight(0), c.firstPoints == 2);
        std::unique_ptr<GD_TrimLoop> l(b->makeTrimLoop(2, 0));
        ASSERT_TRUE(l);
        ASSERT_EQ(l->pieceCount(), 2);
        const GD_TrimPiece *p = l->first, *q = p->next;
        ASSERT_EQ(p->numPoints(), 4);
        const float back[4][2] = {{0, 2}, {2, 2}, {3, 1}, {3, 0}};
        for (int j = 0; j < 4; j++) {
            EXPECT_FLOAT_EQ(p->points[size_t(j)].x(), back[j][0]);
            EXPECT_FLOAT_EQ(p->points[size_t(j)].y(), back[j][1]);
        }
        EXPECT_FLOAT_EQ(p->u0, 0);
        EXPECT_FLOAT_EQ(p->length, 1);
        ASSERT_EQ(q->numPoints(), c.firstPoints);
        EXPECT_FLOAT_EQ(q->u0, 1);
        EXPECT_FLOAT_EQ(q->points.front().x(), 3);
        EXPECT_FLOAT_EQ(q->points.back().x(), 0);
    }
}

// Which breakpoints a Bezier vertex moves: v / (order - 1) and the next
// one (the last breakpoint has no next), a joint vertex (a multiple of
// order - 1 other than 0) one lower as well, vertex 0 of a closed curve
// all of them. Cubics of 3 breakpoints (open, 7 vertices; closed, 6);
// worked by hand.
TEST(GD_CurveTest, BezierVertexBreakpointRanges)
{
    struct Case {
        int closed, v, result, k0, k1;
    } cases[] = {
        {0, 0, 0, 0, 1}, {0, 2, 0, 0, 1}, {0, 3, 0, 0, 2}, {0, 4, 0, 1, 2},
        {0, 6, 0, 1, 2}, {0, 7, -1, 0, 0}, {0, -1, -1, 0, 0},
        {1, 0, 0, 0, 2}, {1, 3, 0, 0, 2}, {1, 5, 0, 1, 2}, {1, 6, -1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.closed << " " << c.v);
        GdTestDetail d;
        GD_PrimBezierCurve *b = GD_PrimBezierCurve::build(&d, c.closed ? 6 : 7, 4, c.closed, 1);
        ASSERT_TRUE(b);
        ASSERT_EQ(b->getBasis()->getLength(), 3);
        int k0 = 0, k1 = 0;
        EXPECT_EQ(b->getVertexKnotRange(c.v, k0, k1), c.result);
        if (c.result == 0) {
            EXPECT_EQ(k0, c.k0);
            EXPECT_EQ(k1, c.k1);
        }
    }
}

// Vertex edits keep the breakpoints in step: a breakpoint comes with the
// vertex that completes a span (open cubic: n = 3 m + 1 for b = m + 1)
// and goes with the one that takes a span away; a linear curve has one
// breakpoint per vertex. A point's usage: 2 when the curve cannot spare a
// vertex, 1 when it can, 3 on its last vertex, 0 when unused.
TEST(GD_CurveTest, BezierVertexEditsAndPointUsage)
{
    GdTestDetail d;
    GD_PrimBezierCurve *c = GD_PrimBezierCurve::build(&d, 7, 4, 0, 1);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->getPointUsage(c->getPoint(0)), 2);
    EXPECT_EQ(c->getPointUsage(d.appendPoint()), 0);
    const int afterAppend[] = {3, 3, 4};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c->appendVertex(nullptr), 7 + i);
        EXPECT_EQ(c->getBasis()->getLength(), afterAppend[i]);
    }
    EXPECT_FALSE(c->isDegenerate());
    EXPECT_EQ(c->insertVertex(nullptr, 11), -1);
    const int afterDelete[] = {4, 4, 3};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c->deleteVertex(unsigned(c->getVertexCount() - 1)), 0);
        EXPECT_EQ(c->getBasis()->getLength(), afterDelete[i]);
    }
    EXPECT_EQ(c->getVertexCount(), 7);
    EXPECT_FALSE(c->isDegenerate());

    GD_PrimBezierCurve *l = GD_PrimBezierCurve::build(&d, 2, 2, 0, 1);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->getBasis()->getLength(), 2);
    EXPECT_EQ(l->insertVertex(nullptr, 1), 1);
    EXPECT_EQ(l->getBasis()->getLength(), 3);
    EXPECT_EQ(l->getPointUsage(l->getPoint(0)), 1);
    l->GD_Face::deleteVertex(1u);
    l->GD_Face::deleteVertex(1u);
    EXPECT_EQ(l->getPointUsage(l->getPoint(0)), 3);
}
