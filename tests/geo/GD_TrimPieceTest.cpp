#include "GdTestDetail.h"

#include "geo/GD_ClipCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

GD_TrimBezierPiece *gdPiece(std::vector<float> xy, float u0 = 0, float len = 1)
{
    auto *p = new GD_TrimBezierPiece;
    p->setSize(unsigned(xy.size() / 2), u0, len, 0);
    for (size_t i = 0; i < xy.size() / 2; i++)
        p->points[i] = UT_Vector3(xy[2 * i], xy[2 * i + 1], 1);
    p->computeBBox();
    return p;
}

} // namespace

TEST(GD_TrimPieceTest, AxisHits)
{
    std::unique_ptr<GD_TrimBezierPiece> p(gdPiece({0, 0, 2, 0}, 3, 2));
    GD_TrimHitArray hits;
    EXPECT_EQ(p->intersectAxis(1, 0, hits, 1e-3f, 4), 1);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_FLOAT_EQ(hits[0].t, 4.0f);
    EXPECT_FLOAT_EQ(hits[0].s, 0.0f);
    EXPECT_EQ(hits[0].err, 0.0f);
    EXPECT_EQ(p->intersectAxis(5, 0, hits, 1e-3f, 4), 0);
    // A cubic arch of height 0.75 is crossed twice by y = 0.5: y(t) =
    // 3t(1 - t), so t = (3 -+ sqrt 3) / 6, and x(t) = 3t^2 - 2t^3 there
    // (numpy). The piece runs over u 1 .. 3, so a hit's t is 1 + 2 lambda.
    std::unique_ptr<GD_TrimBezierPiece> arch(gdPiece({0, 0, 0, 1, 1, 1, 1, 0}, 1, 2));
    hits.clear();
    ASSERT_EQ(arch->intersectAxis(0.5f, 1, hits, 1e-4f, 4), 2);
    std::sort(hits.begin(), hits.end(),
              [](const GD_TrimHit &a, const GD_TrimHit &b) { return a.t < b.t; });
    const float wantLambda[2] = {0.21132487f, 0.78867513f};
    const float wantX[2] = {0.11509982f, 0.88490018f};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(hits[size_t(i)].t, 1 + 2 * wantLambda[i], 2e-4);
        EXPECT_NEAR(hits[size_t(i)].s, wantX[i], 1e-4);
        EXPECT_LE(hits[size_t(i)].err, 1e-8f);
    }
}

// A piece of more control points than the construction table holds (no
// trim primitive makes one: their orders stop at 11) is refused by the
// split rather than read past the table.
TEST(GD_TrimPieceTest, SplitRefusesMorePointsThanTheTableHolds)
{
    std::vector<float> xy;
    for (int i = 0; i < GD_TrimPiece::theMaxPoints + 1; i++) {
        xy.push_back(float(i));
        xy.push_back(0);
    }
    std::unique_ptr<GD_TrimBezierPiece> p(gdPiece(xy));
    GD_TrimBezierPiece left, right;
    left.setSize(unsigned(p->numPoints()), 0, 0, 0);
    right.setSize(unsigned(p->numPoints()), 0, 0, 0);
    EXPECT_EQ(p->split(&left, &right, 0.5f, 0), 0);
    EXPECT_EQ(p->splitHalf(&left, &right, 0), 0);
}

// Hits of two pieces: where they cross, and where they only come within
// the tolerance of each other (the nearest points, error their squared
// distance). Halves of the recursive search that meet near one place may
// each report it, so a place can be found more than once; every hit lies
// there. The cubic arch y = 3t(1 - t) (control points 0, 0 .. 2, 0)
// meets y = 0.5 at t = (3 - sqrt 3) / 6, x = 0.3745; the arch of height
// 0.75 peaks at t = 0.5 (by hand).
TEST(GD_TrimPieceTest, PieceHits)
{
    const std::vector<float> arch = {0, 0, 1 / 3.0f, 1, 2 / 3.0f, 1, 1, 0};
    auto level = [](float y) { return std::vector<float>{0, y, 1, y}; };
    struct Case {
        const char *name;
        std::vector<float> a, b;
        int hits; // 0, or 1 for one place (found once or more)
        float t, s, err;
    } cases[] = {
        {"crossing diagonals", {0, 0, 2, 2}, {0, 2, 2, 0}, 1, 0.5f, 0.5f, 0},
        {"parallel", {0, 0, 2, 0}, {0, 1, 2, 1}, 0, 0, 0, 0},
        {"cubic and line", {0, 0, 0.5f, 1, 1.5f, 1, 2, 0}, {0, 0.5f, 1, 0.5f}, 1, 0.211325f,
         0.374537f, 0},
        {"touching at half the tolerance", arch, level(0.75f + 0.5e-3f), 1, 0.5f, 0.5f, 0.25e-6f},
        {"touching at 0.9 of the tolerance", arch, level(0.75f + 0.9e-3f), 1, 0.5f, 0.5f,
         0.81e-6f},
        {"apart by 1.5 tolerances", arch, level(0.75f + 1.5e-3f), 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GD_TrimBezierPiece> a(gdPiece(c.a)), b(gdPiece(c.b));
        GD_TrimHitArray hits;
        const int n = a->intersect(*b, hits, 1e-3f);
        EXPECT_EQ(n, int(hits.size()));
        if (!c.hits) {
            EXPECT_EQ(n, 0);
            continue;
        }
        ASSERT_GE(n, 1);
        float best = 1;
        for (const GD_TrimHit &h : hits) {
            EXPECT_NEAR(h.t, c.t, 1e-3);
            EXPECT_NEAR(h.s, c.s, 1e-3);
            EXPECT_LE(h.err, 1e-6f);
            best = std::min(best, h.err);
        }
        EXPECT_NEAR(best, c.err, 2e-8);
    }
}

TEST(GD_TrimPieceTest, Extraction)
{
    auto *poly = new GD_TrimPolyPiece;
    poly->setSize(0, 0, 2, 0);
    poly->appendPoint(0, 0);
    poly->appendPoint(1, 0);
    poly->appendPoint(1, 1);
    poly->computeBBox();
    std::unique_ptr<GD_TrimPiece> keep(poly);
    std::unique_ptr<GD_TrimPiece> mid(poly->extract(0.5f, 1.5f));
    ASSERT_TRUE(mid);
    ASSERT_EQ(mid->numPoints(), 3);
    EXPECT_FLOAT_EQ(mid->points[0].x(), 0.5f);
    EXPECT_FLOAT_EQ(mid->points[1].x(), 1.0f);
    EXPECT_FLOAT_EQ(mid->points[2].y(), 0.5f);
    EXPECT_EQ(poly->extract(0.5f, 0.500001f), nullptr);

    std::unique_ptr<GD_TrimBezierPiece> cubic(gdPiece({0, 0, 1, 2, 3, 2, 4, 0}, 0, 1));
    std::unique_ptr<GD_TrimPiece> all(cubic->extract(0, 1));
    for (int i = 0; i < 4; i++)
        EXPECT_FLOAT_EQ(all->points[size_t(i)].x(), cubic->points[size_t(i)].x());
    // A middle part evaluates like the original at the same parameter.
    std::unique_ptr<GD_TrimPiece> part(cubic->extract(0.25f, 0.75f));
    UT_Vector2 a, b;
    part->evaluateAt(0.4f, a);
    cubic->evaluateAt(0.4f, b);
    EXPECT_NEAR(a.x(), b.x(), 1e-5);
    EXPECT_NEAR(a.y(), b.y(), 1e-5);
}

TEST(GD_TrimPieceTest, RayCrossings)
{
    struct Case {
        const char *name;
        std::vector<float> piece;
        float x, y;
        int answer;
    } cases[] = {
        {"segment right of the point", {1, -1, 1, 1}, 0, 0, 1},
        {"segment left of the point", {1, -1, 1, 1}, 2, 0, 0},
        {"point on the segment", {1, -1, 1, 1}, 1, 0, -1},
        {"cubic above the ray", {0, 1, 1, 2, 2, 2, 3, 1}, 0, 0, 0},
        {"cubic dipping through twice", {1, 1, 2, -1, 3, -1, 4, 1}, 0, 0, 0},
        {"cubic ending below", {1, 1, 2, -1, 3, 1, 4, -1}, 0, 0, 1},
        // Pieces of degree 2 to 6 around the point whose control polygons
        // reach every quadrant, so that clipping and splitting decide; the
        // answers are the parities of the real roots of y(t) in [0, 1]
        // with x(t) > 0 (numpy).
        {"degree 5, one crossing",
         {0.21f, 1.98f, 1.17f, 0.49f, 1.96f, -1.14f, -1.36f, 0.45f, -1.82f, -1.86f, 0.06f, -0.14f},
         0, 0, 1},
        {"degree 6, none",
         {0.04f, 1.39f, 0.56f, 0.97f, -1.63f, 0.16f, 0.03f, 1.49f, -0.55f, 0.39f, -1.76f, -0.45f,
          -0.71f, -1.4f},
         0, 0, 0},
        {"cubic, none", {-0.48f, 1.91f, 0.36f, 0.42f, 0.55f, 0.71f, -1.4f, -0.24f}, 0, 0, 0},
        {"degree 6 looping, none",
         {-1.04f, -0.39f, -1.61f, 1.87f, -1.14f, 0.69f, -0.8f, 1.5f, 0.65f, -1.47f, 1.38f, 1.78f,
          1.62f, 0.28f},
         0, 0, 0},
        {"cubic, one crossing", {-1.23f, 1.71f, 0.21f, -1.28f, 1.54f, 0.57f, 0.28f, -0.49f}, 0, 0, 1},
        {"quartic, none",
         {1.01f, -1.9f, -0.51f, -1.88f, -1.51f, 1.87f, 0.63f, -0.29f, 0.09f, 1.49f}, 0, 0, 0},
        {"quartic crossing left of the point",
         {-1.98f, 1.01f, 1.24f, -1.45f, -0.32f, 1.26f, -1.94f, 0.51f, 1.17f, 0.05f}, 0, 0, 0},
        {"degree 6, one crossing",
         {0.9f, -1.09f, -1.21f, -0.55f, -1.28f, -0.62f, 1.79f, 0.29f, -0.64f, -0.91f, 1.81f, -0.22f,
          1.92f, 0.06f},
         0, 0, 1},
        {"degree 6, two crossings",
         {1.59f, 0.97f, 0.32f, -0.29f, 1.51f, -0.35f, 1.69f, -1.73f, -0.28f, 0.08f, 1.8f, -1, 1.22f,
          0.71f},
         0, 0, 0},
        {"quartic, two crossings",
         {0.42f, -0.08f, 0.38f, 0.64f, -0.77f, 1.85f, -0.14f, 0.51f, 0.54f, -1.26f}, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GD_TrimBezierPiece> p(gdPiece(c.piece));
        const float pt[2] = {c.x, c.y};
        EXPECT_EQ(GD_ClipCurve::countCrossings(*p, pt, 1e-4f), c.answer);
    }
}

TEST(GD_TrimPieceTest, RationalRayCrossings)
{
    // The quadratic from (1, 0) over (1, 1) to (0, 1) in homogeneous
    // control points (x w, y w, w): a quarter of the unit circle with the
    // middle weight sqrt(1/2), pulled towards (1, 1) with weight 3. The
    // answers are the parities of the crossings of the sampled curve
    // x(t) / w(t), y(t) / w(t) (numpy) with the ray from the point.
    struct Case {
        float weight, x, y;
        int answer;
    } cases[] = {
        {0.70710678f, 0.5f, 0.5f, 1},  {0.70710678f, 0.9f, 0.5f, 0},
        {0.70710678f, -0.5f, 0.5f, 1}, {0.70710678f, 0.5f, 1.2f, 0},
        {0.70710678f, 0.85f, 0.6f, 0}, {3, 0.9f, 0.5f, 1},
        {3, 0.85f, 0.6f, 1},           {3, 0.5f, 1.2f, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "weight " << c.weight << " at " << c.x << ", "
                                          << c.y);
        GD_TrimBezierPiece p;
        p.setSize(3, 0, 1, 1);
        p.points[0] = UT_Vector3(1, 0, 1);
        p.points[1] = UT_Vector3(c.weight, c.weight, c.weight);
        p.points[2] = UT_Vector3(0, 1, 1);
        p.computeBBox();
        const float pt[2] = {c.x, c.y};
        EXPECT_EQ(GD_ClipCurve::countCrossings(p, pt, 1e-4f), c.answer);
    }
}

// A rational quadratic quarter circle (weights 1, 1/sqrt 2, 1, stored
// homogeneous): every point lies on the unit circle, the middle one at
// 45 degrees, and the quotient-rule rates of change match central
// differences of the positions.
TEST(GD_TrimPieceTest, RationalEvaluationByTheQuotientRule)
{
    const float w = float(M_SQRT1_2);
    GD_TrimBezierPiece q;
    q.setSize(3, 0, 1, 1);
    q.points[0] = UT_Vector3(1, 0, 1);
    q.points[1] = UT_Vector3(w, w, w);
    q.points[2] = UT_Vector3(0, 1, 1);
    q.computeBBox();
    EXPECT_FLOAT_EQ(q.box[1], 1.0f); // the box of the dehomogenised points
    UT_Vector2 p;
    q.evaluate(0.5f, p);
    EXPECT_NEAR(p.x(), M_SQRT1_2, 1e-6);
    EXPECT_NEAR(p.y(), M_SQRT1_2, 1e-6);
    const double h = 1e-3;
    for (float t : {0.1f, 0.37f, 0.8f}) {
        SCOPED_TRACE(t);
        UT_Vector2 d1, d2, lo, hi, mid;
        q.evaluateRates(t, p, d1, d2);
        EXPECT_NEAR(std::hypot(p.x(), p.y()), 1.0, 1e-6);
        q.evaluate(float(t - h), lo);
        q.evaluate(float(t + h), hi);
        q.evaluate(t, mid);
        EXPECT_NEAR(d1.x(), (hi.x() - lo.x()) / (2 * h), 2e-3);
        EXPECT_NEAR(d1.y(), (hi.y() - lo.y()) / (2 * h), 2e-3);
        EXPECT_NEAR(d2.x(), (hi.x() - 2 * mid.x() + lo.x()) / (h * h), 0.2);
        EXPECT_NEAR(d2.y(), (hi.y() - 2 * mid.y() + lo.y()) / (h * h), 0.2);
    }
}

// Straightness is an absolute cross-product test on the dehomogenised
// points: a collinear cubic keeps only its ends, as stored.
TEST(GD_TrimPieceTest, CollapseIfStraight)
{
    struct Case {
        const char *name;
        std::vector<float> xy;
        int straight;
        int after;
    } cases[] = {
        {"collinear cubic", {0, 0, 1, 1, 2, 2, 3, 3}, 1, 2},
        {"within 1e-5", {0, 0, 1, 0.000003f, 2, 0, 3, 0}, 1, 2},
        {"off the chord", {0, 0, 1, 0.00001f, 2, 0, 3, 0}, 0, 4},
        {"two points", {0, 0, 5, 1}, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GD_TrimBezierPiece> p(gdPiece(c.xy));
        EXPECT_EQ(p->collapseIfStraight(), c.straight);
        ASSERT_EQ(p->numPoints(), c.after);
        EXPECT_EQ(p->points.back().x(), c.xy[c.xy.size() - 2]);
    }
}

// A rational piece turned back into a Bezier curve traces the piece over
// the piece's own parameter interval. The piece holds its control points
// homogeneous (x w, y w, w) while a curve's point holds x and y apart from
// its weight, so the conversion divides by w: copying the stored triples
// as they stand would give a curve through other points (every point but
// those of weight 1 scaled by its weight).
TEST(GD_TrimPieceTest, RationalPieceBecomesTheSameCurve)
{
    const float w = float(M_SQRT1_2);
    GD_TrimBezierPiece q;
    q.setSize(3, 2, 0.5f, 1);
    q.points[0] = UT_Vector3(1, 0, 1);
    q.points[1] = UT_Vector3(w, w, w);
    q.points[2] = UT_Vector3(0, 1, 1);
    q.computeBBox();
    GdTestDetail d;
    auto *prim = dynamic_cast<GD_Curve *>(q.makePrimitive(&d));
    ASSERT_TRUE(prim);
    for (float u : {2.0f, 2.1f, 2.25f, 2.4f, 2.5f}) {
        SCOPED_TRACE(u);
        UT_Vector2 want;
        q.evaluateAt(u, want);
        UT_Vector3 got;
        ASSERT_EQ(prim->evaluate(u, got), 0);
        EXPECT_NEAR(got.x(), want.x(), 1e-5);
        EXPECT_NEAR(got.y(), want.y(), 1e-5);
    }
}

// A polyline of n points reads segment i at s = t (n - 1), its fraction
// taken from the unclamped s so that t outside 0 .. 1 runs on along the end
// segments; the first rate is the segment's difference, not scaled by
// n - 1, and the second is zero. Axis lines meet each segment whose box
// reaches them, one hit a segment, at the segment's own parameters (h =
// length / (n - 1)); a line through the corner meets both segments.
// Worked by hand on (0, 0), (2, 0), (2, 4) over u 0 .. 2.
TEST(GD_TrimPieceTest, PolylineEvaluationAndHits)
{
    GD_TrimPolyPiece poly;
    poly.setSize(0, 0, 2, 0);
    poly.appendPoint(0, 0);
    poly.appendPoint(2, 0);
    poly.appendPoint(2, 4);
    poly.computeBBox();
    EXPECT_EQ(poly.getKind(), 1);
    EXPECT_FLOAT_EQ(poly.getLength(), 6.0f);
    struct Eval {
        float t, x, y, dx, dy;
    } evals[] = {
        {0.25f, 1, 0, 2, 0}, {0.5f, 2, 0, 0, 4},  {0.75f, 2, 2, 0, 4},
        {1, 2, 4, 0, 4},     {1.25f, 2, 6, 0, 4}, {-0.25f, -1, 0, 2, 0},
    };
    for (const Eval &e : evals) {
        SCOPED_TRACE(e.t);
        UT_Vector2 p, d1, d2(9, 9);
        poly.evaluateRates(e.t, p, d1, d2);
        EXPECT_FLOAT_EQ(p.x(), e.x);
        EXPECT_FLOAT_EQ(p.y(), e.y);
        EXPECT_FLOAT_EQ(d1.x(), e.dx);
        EXPECT_FLOAT_EQ(d1.y(), e.dy);
        EXPECT_EQ(d2.x(), 0.0f);
        EXPECT_EQ(d2.y(), 0.0f);
    }
    struct Axis {
        const char *name;
        float c;
        int axis;
        std::vector<GD_TrimHit> hits;
    } lines[] = {
        {"x = 1 crosses the first segment", 1, 0, {{0.5f, 0, 0, 0}}},
        {"y = 1 crosses the second", 1, 1, {{1.25f, 2, 0, 0}}},
        {"x = 2 runs through the corner and along the second", 2, 0,
         {{1, 0, 0, 0}, {1.5f, 2, 0, 0}}},
        {"y = 5 is beyond the box", 5, 1, {}},
    };
    for (const Axis &a : lines) {
        SCOPED_TRACE(a.name);
        GD_TrimHitArray hits;
        EXPECT_EQ(poly.intersectAxis(a.c, a.axis, hits, 1e-3f, 0), int(a.hits.size()));
        ASSERT_EQ(hits.size(), a.hits.size());
        for (size_t i = 0; i < hits.size(); i++) {
            EXPECT_FLOAT_EQ(hits[i].t, a.hits[i].t) << i;
            EXPECT_FLOAT_EQ(hits[i].s, a.hits[i].s) << i;
            EXPECT_EQ(hits[i].err, 0.0f) << i;
        }
    }
    // A line piece over u 10 .. 14 meets the second segment at its
    // quarter (u 1.25) and at its own middle (u 12), from either side.
    std::unique_ptr<GD_TrimBezierPiece> line(gdPiece({0, 1, 4, 1}, 10, 4));
    GD_TrimHitArray hits;
    ASSERT_EQ(poly.intersect(*line, hits, 1e-3f), 1);
    EXPECT_FLOAT_EQ(hits[0].t, 1.25f);
    EXPECT_FLOAT_EQ(hits[0].s, 12.0f);
    hits.clear();
    ASSERT_EQ(line->intersect(poly, hits, 1e-3f), 1);
    EXPECT_FLOAT_EQ(hits[0].t, 12.0f);
    EXPECT_FLOAT_EQ(hits[0].s, 1.25f);
}

// Splitting runs de Casteljau's construction at the local parameter: the
// left part takes the first point of every row, the right part the last
// point of every row from the last row back; each takes its share of the
// loop parameters and a box widened by the pad. An output of another
// point count refuses the split; two null outputs succeed doing nothing.
// The cubic (0, 0), (1, 3), (3, 3), (4, 0) over u 2 .. 6 split at u 3
// (t 0.25), worked with numpy.
TEST(GD_TrimPieceTest, SplitTakesTheEdgesOfTheConstruction)
{
    std::unique_ptr<GD_TrimBezierPiece> cubic(gdPiece({0, 0, 1, 3, 3, 3, 4, 0}, 2, 4));
    GD_TrimBezierPiece left, right;
    left.setSize(4, 0, 0, 0);
    right.setSize(4, 0, 0, 0);
    ASSERT_EQ(cubic->split(&left, &right, 3, 0.1f), 1);
    const float wantLeft[4][2] = {{0, 0}, {0.25f, 0.75f}, {0.5625f, 1.3125f}, {0.90625f, 1.6875f}};
    const float wantRight[4][2] = {
        {0.90625f, 1.6875f}, {1.9375f, 2.8125f}, {3.25f, 2.25f}, {4, 0}};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(left.points[size_t(i)].x(), wantLeft[i][0]);
        EXPECT_FLOAT_EQ(left.points[size_t(i)].y(), wantLeft[i][1]);
        EXPECT_FLOAT_EQ(right.points[size_t(i)].x(), wantRight[i][0]);
        EXPECT_FLOAT_EQ(right.points[size_t(i)].y(), wantRight[i][1]);
    }
    EXPECT_FLOAT_EQ(left.u0, 2);
    EXPECT_FLOAT_EQ(left.length, 1);
    EXPECT_FLOAT_EQ(right.u0, 3);
    EXPECT_FLOAT_EQ(right.length, 3);
    const float leftBox[4] = {-0.1f, 1.00625f, -0.1f, 1.7875f};
    const float rightBox[4] = {0.80625f, 4.1f, -0.1f, 2.9125f};
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(left.box[k], leftBox[k], 1e-6) << k;
        EXPECT_NEAR(right.box[k], rightBox[k], 1e-6) << k;
    }
    GD_TrimBezierPiece three;
    three.setSize(3, 0, 0, 0);
    EXPECT_EQ(cubic->split(&three, nullptr, 3, 0), 0);
    EXPECT_EQ(cubic->split(nullptr, &three, 3, 0), 0);
    EXPECT_EQ(cubic->split(nullptr, nullptr, 3, 0), 1);
    // The piece may be its own output: its right part from u 3 on.
    ASSERT_EQ(cubic->split(nullptr, cubic.get(), 3, 0), 1);
    EXPECT_FLOAT_EQ(cubic->points[1].x(), 1.9375f);
    EXPECT_FLOAT_EQ(cubic->u0, 3);
    EXPECT_FLOAT_EQ(cubic->length, 3);
}
