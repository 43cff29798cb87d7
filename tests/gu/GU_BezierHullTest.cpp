// Bezier span and patch hulls: evaluation against Bernstein sums, splits and
// clips, the span extractor against the surface's own basis evaluation,
// and the ray, curve and distance searches on shapes whose answers are
// known in closed form.
#include "geo/GB_Basis.h"
#include "gu/ray/GU_BezierHull.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimSplineSurface.h"
#include "gu/ray/GU_RayInfo.h"
#include "gu/ray/GU_RayTree.h"
#include "math/UT_MatrixF.h"
#include "util/UT_Interrupt.h"
#include "util/UT_Rand.h"
#include "tests/support/KvTestSupport.h"
#include "geo/GEO_SplineSurface.h"
#include "GU_CurveFitSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <sstream>
#include <vector>

namespace {

double
bernstein(int n, int i, double t)
{
    double c = 1;
    for (int k = 1; k <= i; k++)
        c = c * (n - i + k) / k;
    return c * std::pow(t, i) * std::pow(1 - t, n - i);
}

// The Euclidean point of a homogeneous Bezier curve by its Bernstein sum.
UT_Vector3
bernsteinCurve(const std::vector<UT_Vector4> &p, double t)
{
    int n = int(p.size()) - 1;
    double x = 0, y = 0, z = 0, w = 0;
    for (int i = 0; i <= n; i++) {
        double b = bernstein(n, i, t);
        x += b * p[size_t(i)].x();
        y += b * p[size_t(i)].y();
        z += b * p[size_t(i)].z();
        w += b * p[size_t(i)].w();
    }
    return UT_Vector3(float(x / w), float(y / w), float(z / w));
}

UT_Vector3
bernsteinPatch(const GU_PatchHull &h, double s, double t)
{
    double x = 0, y = 0, z = 0, w = 0;
    for (int r = 0; r < h.rows; r++)
        for (int c = 0; c < h.cols; c++) {
            double b = bernstein(h.cols - 1, c, s) * bernstein(h.rows - 1, r, t);
            const UT_Vector4 &p = h.points(r, c);
            x += b * p.x();
            y += b * p.y();
            z += b * p.z();
            w += b * p.w();
        }
    return UT_Vector3(float(x / w), float(y / w), float(z / w));
}

void
expectNear(const UT_Vector3 &a, const UT_Vector3 &b, float tol)
{
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(a[i], b[i], tol) << "axis " << i;
}

GU_CurveHull
curveOf(const std::vector<UT_Vector4> &pts, int rational = 0)
{
    GU_CurveHull h;
    h.setSize(int(pts.size()), 0, 1, rational);
    h.cvs = pts;
    h.computeBounds();
    return h;
}

// A bicubic graph patch over [0, 1]²: x = s, y = t, z from the heights.
void
graphPatch(GU_PatchHull &h, const float z[4][4], float weight = 1)
{
    h.setPatch(4, 4, 0, 1, 0, 1, weight != 1);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            h.point(r, c) = UT_Vector4(c / 3.0f * weight, r / 3.0f * weight, z[r][c] * weight,
                                       weight);
    h.computeBounds();
}

const float theHeights[4][4] = {
    {0.0f, 0.3f, -0.2f, 0.1f},
    {0.2f, 0.8f, 0.5f, -0.1f},
    {-0.1f, 0.6f, 0.9f, 0.3f},
    {0.0f, -0.2f, 0.4f, 0.2f},
};

// A rational Bezier surface of 2 × 3 bicubic patches (7 × 10 vertices)
// over x 0 .. 9, y 0 .. 6.
GU_PrimBezierMesh *
rationalBezierSurface(GU_Detail &d)
{
    GU_PrimBezierMesh *m = GU_PrimBezierMesh::build(&d, 7, 10, 4, 4);
    if (!m)
        return nullptr;
    for (int r = 0; r < 7; r++)
        for (int c = 0; c < 10; c++)
            (*m)(unsigned(r), unsigned(c)).getPt()->getPos() =
                UT_Vector4(float(c), float(r), 0.5f * std::sin(0.9f * float(r + c)),
                           1 + 0.25f * float((r + 2 * c) % 3));
    m->checkRational(1);
    return m;
}

} // namespace

TEST(GU_BezierHullTest, CurveHullSplitsClipsAndEvaluates)
{
    // The straight span from (0,0,0) to (2,0,0) halves at (1,0,0).
    GU_CurveHull line = curveOf({{0, 0, 0, 1}, {2, 0, 0, 1}});
    line.uStart = 3;
    line.uLength = 4;
    GU_CurveHull l, r;
    line.split(l, r, 0);
    EXPECT_FLOAT_EQ(l.cvs[1].x(), 1);
    EXPECT_FLOAT_EQ(r.cvs[0].x(), 1);
    EXPECT_FLOAT_EQ(r.cvs[1].x(), 2);
    EXPECT_FLOAT_EQ(l.uStart, 3);
    EXPECT_FLOAT_EQ(l.uLength, 2);
    EXPECT_FLOAT_EQ(r.uStart, 5);

    // A single point's box is ±0.001.
    GU_CurveHull dot = curveOf({{0, 0, 0, 1}});
    EXPECT_FLOAT_EQ(dot.box.lo[0], -0.001f);
    EXPECT_FLOAT_EQ(dot.box.hi[2], 0.001f);

    // A polynomial span evaluates its stored (x, y, z) as they stand, so its
    // box is taken from them as they stand too: dividing by stored weights
    // other than 1 would give a box that misses the curve it must enclose
    // (weights 2 would halve it) and rays would pass the span by. Only a
    // rational span's points are divided by their weights.
    GU_CurveHull heavy = curveOf({{0, 0, 0, 2}, {4, 2, 0, 2}});
    EXPECT_FLOAT_EQ(heavy.box.hi[0], 4 + 4 * 0.001f + 0.001f);
    EXPECT_FLOAT_EQ(heavy.box.hi[1], 2 + 2 * 0.001f + 0.001f);
    for (float t : {0.0f, 0.5f, 1.0f}) {
        UT_Vector3 P;
        heavy.evaluatePoint(t, P);
        EXPECT_TRUE(heavy.box.contains(P)) << "t " << t;
    }
    GU_CurveHull heavyRational = curveOf({{0, 0, 0, 2}, {4, 2, 0, 2}}, 1);
    EXPECT_FLOAT_EQ(heavyRational.box.hi[0], 2 + 2 * 0.001f + 0.001f);

    // clip(-1, 2) then clip(1/3, 2/3) gives the points back.
    std::vector<UT_Vector4> cubic = {{0, 0, 0, 1}, {1, 2, 0, 1}, {3, -1, 1, 1}, {4, 1, 0, 1}};
    GU_CurveHull c = curveOf(cubic);
    c.clip(-1, 2);
    c.clip(1.0f / 3, 2.0f / 3);
    for (size_t i = 0; i < cubic.size(); i++)
        for (int a = 0; a < 4; a++)
            EXPECT_NEAR(c.cvs[i][a], cubic[i][a], 1e-4f);

    // Positions against Bernstein sums and rates against central
    // differences; weights 2 (points stored times 2) evaluate as weights 1;
    // a proper rational span against its Bernstein quotient.
    std::vector<UT_Vector4> twice;
    for (const UT_Vector4 &p : cubic)
        twice.push_back(p * 2.0f);
    std::vector<UT_Vector4> rat = {{0, 0, 0, 1}, {2, 4, 0, 2}, {1.5f, -0.5f, 0.5f, 0.5f},
                                   {4, 1, 0, 1}};
    struct Case {
        const char *name;
        std::vector<UT_Vector4> pts;
        int rational;
        std::vector<UT_Vector4> ref;
    } cases[] = {
        {"polynomial", cubic, 0, cubic},
        {"weights two", twice, 1, cubic},
        {"rational", rat, 1, rat},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        GU_CurveHull h = curveOf(k.pts, k.rational);
        for (float t : {0.0f, 0.2f, 0.5f, 0.9f, 1.0f}) {
            UT_Vector3 P, D1, D2;
            h.evaluate(t, P, D1, D2);
            expectNear(P, bernsteinCurve(k.ref, t), 1e-5f);
            const double e = 1e-3;
            UT_Vector3 a = bernsteinCurve(k.ref, t - e), b = bernsteinCurve(k.ref, t + e);
            UT_Vector3 m = bernsteinCurve(k.ref, t);
            expectNear(D1, (b - a) * float(1 / (2 * e)), 2e-2f);
            expectNear(D2, (b - 2.0f * m + a) * float(1 / (e * e)), 0.5f);
        }
    }
}

// Halves and clipped spans trace the original span over their part of it
// (Bernstein sums of the original at the mapped parameter); the halves'
// boxes hold the margin; an empty or reversed interval leaves the points.
TEST(GU_BezierHullTest, CurveHullPiecesFollowTheOriginalSpan)
{
    const std::vector<UT_Vector4> rat = {
        {0, 0, 0, 1}, {2, 4, 0, 2}, {1.5f, -0.5f, 0.5f, 0.5f}, {4, 1, 0, 1}};
    GU_CurveHull whole = curveOf(rat, 1);
    GU_CurveHull l, r;
    whole.split(l, r, 0.25f);
    struct Piece {
        const char *name;
        float a, b;
    } pieces[] = {{"clip inside", 0.2f, 0.7f}, {"clip past both ends", -0.5f, 1.5f},
                  {"clip from 0", 0.0f, 0.4f}, {"clip to 1", 0.6f, 1.0f}};
    for (const Piece &k : pieces) {
        SCOPED_TRACE(k.name);
        GU_CurveHull c = curveOf(rat, 1);
        c.clip(k.a, k.b);
        for (float s : {0.0f, 0.3f, 1.0f}) {
            UT_Vector3 P;
            c.evaluatePoint(s, P);
            expectNear(P, bernsteinCurve(rat, k.a + s * (k.b - k.a)), 1e-4f);
        }
    }
    for (float s : {0.0f, 0.4f, 1.0f}) {
        SCOPED_TRACE(s);
        UT_Vector3 P;
        l.evaluatePoint(s, P);
        expectNear(P, bernsteinCurve(rat, 0.5 * s), 1e-5f);
        r.evaluatePoint(s, P);
        expectNear(P, bernsteinCurve(rat, 0.5 + 0.5 * s), 1e-5f);
    }
    // The halves' boxes: their points divided by their weights, grown by
    // 0.001 of the extent plus 0.001, then by the margin (worked in Python
    // from de Casteljau halves of the points above).
    struct Box {
        const GU_CurveHull *half;
        UT_Vector3 lo, hi;
    } boxes[] = {
        {&l, {-0.2525263f, -0.2523636f, -0.2511579f}, {1.7788421f, 1.6160000f, 0.4090526f}},
        {&r, {1.2728421f, 0.0814561f, -0.2513333f}, {4.2534737f, 1.4624035f, 0.5846667f}},
    };
    for (const Box &k : boxes) {
        SCOPED_TRACE(k.half == &l ? "left" : "right");
        for (int a = 0; a < 3; a++) {
            EXPECT_NEAR(k.half->box.lo[a], k.lo[a], 1e-5f);
            EXPECT_NEAR(k.half->box.hi[a], k.hi[a], 1e-5f);
        }
    }
    // A span that is not rational evaluates to its points' first three
    // components whatever weights they store, so its box holds those
    // points undivided: a box of x / w would miss the span.
    GU_CurveHull heavy = curveOf({{0, 0, 0, 2}, {4, 2, -2, 2}});
    EXPECT_NEAR(heavy.box.hi[0], 4 + 0.001f * 4 + 0.001f, 1e-5f);
    EXPECT_NEAR(heavy.box.lo[2], -2 - 0.001f * 2 - 0.001f, 1e-5f);
    for (float a : {0.5f, 0.6f}) {
        SCOPED_TRACE(a);
        GU_CurveHull c = curveOf(rat, 1);
        c.clip(a, 0.5f);
        for (size_t i = 0; i < rat.size(); i++)
            EXPECT_EQ(c.cvs[i], rat[i]);
    }
}

// The rational span of the table above and the graph patch against numpy
// (tests/gu/bezier_hull_ref.py, its output pasted): positions and exact
// first and second rates of change of the rational quotient.
TEST(GU_BezierHullTest, RationalSpanAndPatchMatchNumpy)
{
    struct Row {
        float t;
        UT_Vector3 p, d1, d2;
    } rows[] = {
        {0.2f, {0.7065868f, 1.1197605f, 0.0359281f}, {2.453924f, 2.197103f, 0.299849f},
         {-3.19387f, -18.87962f, 0.91398f}},
        {0.5f, {1.5263158f, 1.2105263f, 0.1578947f}, {3.656510f, -1.063712f, 0.465374f},
         {10.11926f, -6.80216f, -0.18195f}},
        {0.9f, {3.6824959f, 0.7901712f, 0.1341800f}, {4.708022f, 1.094727f, -1.108082f},
         {-26.11065f, 20.98177f, -5.94571f}},
    };
    GU_CurveHull h = curveOf({{0, 0, 0, 1}, {2, 4, 0, 2}, {1.5f, -0.5f, 0.5f, 0.5f}, {4, 1, 0, 1}},
                             1);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.t);
        UT_Vector3 P, D1, D2;
        h.evaluate(r.t, P, D1, D2);
        expectNear(P, r.p, 1e-5f);
        expectNear(D1, r.d1, 1e-4f);
        expectNear(D2, r.d2, 1e-3f);
    }
    GU_PatchHull g;
    graphPatch(g, theHeights);
    struct Cell {
        float s, t, z;
    } cells[] = {{0.1f, 0.3f, 0.1965367f}, {0.5f, 0.7f, 0.3892375f}, {0.8f, 0.0f, 0.0032f}};
    for (const Cell &c : cells) {
        UT_Vector3 p;
        g.evaluate(c.s, c.t, p);
        EXPECT_NEAR(p.z(), c.z, 1e-6f);
    }
}

TEST(GU_BezierHullTest, PatchHullEvaluatesAndSplitsIntoQuarters)
{
    GU_PatchHull h;
    graphPatch(h, theHeights);
    GU_PatchHull w2;
    graphPatch(w2, theHeights, 2);
    // A bilinear hull is the bilinear interpolation of its corners.
    GU_PatchHull bl;
    bl.setPatch(2, 2, 0, 1, 0, 1, 0);
    bl.point(0, 0) = UT_Vector4(0, 0, 0, 1);
    bl.point(0, 1) = UT_Vector4(1, 0, 1, 1);
    bl.point(1, 0) = UT_Vector4(0, 1, 0, 1);
    bl.point(1, 1) = UT_Vector4(1, 1, 3, 1);
    bl.computeBounds();
    UT_Vector3 S, Ss, St, Sst, Sss, Stt;
    bl.evaluatePartials(0.25f, 0.5f, S, Ss, St, Sst, Sss, Stt);
    expectNear(S, UT_Vector3(0.25f, 0.5f, 0.25f * 0.5f + 0.25f * 0.5f * 3 + 0), 1e-6f);
    EXPECT_FLOAT_EQ(float(Sss.length2()), 0);
    EXPECT_FLOAT_EQ(float(Stt.length2()), 0);
    EXPECT_NEAR(Sst.z(), 2, 1e-6f);

    for (float s : {0.1f, 0.5f, 0.8f})
        for (float t : {0.0f, 0.3f, 0.7f}) {
            UT_Vector3 p, q;
            h.evaluate(s, t, p);
            expectNear(p, bernsteinPatch(h, s, t), 1e-5f);
            w2.evaluate(s, t, q);
            expectNear(q, p, 1e-5f);
            // Partials against central differences of the Bernstein sum.
            h.evaluatePartials(s, t, S, Ss, St, Sst, Sss, Stt);
            UT_Vector3 a, b;
            w2.evaluatePartials(s, t, a, b, St, Sst, Sss, Stt);
            expectNear(b, Ss, 1e-4f);
            const double e = 1e-3;
            expectNear(Ss, (bernsteinPatch(h, s + e, t) - bernsteinPatch(h, s - e, t)) *
                               float(1 / (2 * e)),
                       2e-2f);
        }
    // The box of a rational patch holds the divided points.
    EXPECT_NEAR(w2.box.hi[0], 1, 1e-6f);

    // Child 0 at (s, t) is the parent at (s/2, 1/2 + t/2), and so on.
    ASSERT_TRUE(h.makeChildren(false));
    struct Quarter {
        int child;
        float s0, t0;
    } quarters[] = {{0, 0, 0.5f}, {1, 0, 0}, {2, 0.5f, 0.5f}, {3, 0.5f, 0}};
    for (const Quarter &q : quarters) {
        SCOPED_TRACE(q.child);
        const GU_PatchHull &c = *h.children[q.child];
        EXPECT_FLOAT_EQ(c.uStart, q.s0);
        EXPECT_FLOAT_EQ(c.vStart, q.t0);
        for (float s : {0.0f, 0.4f, 1.0f})
            for (float t : {0.2f, 1.0f}) {
                UT_Vector3 a, b;
                c.evaluate(s, t, a);
                h.evaluate(q.s0 + s / 2, q.t0 + t / 2, b);
                expectNear(a, b, 1e-5f);
            }
    }
    // An empty node is left alone by split.
    GU_PatchHull empty, k[4];
    empty.split(k[0], k[1], k[2], k[3]);
    EXPECT_EQ(k[0].rows, 0);
    EXPECT_FALSE(empty.makeChildren(true));
}

TEST(GU_BezierHullTest, SpanExtractorCutsBasesIntoBezierSpans)
{
    // One line of six points along the extraction direction.
    std::vector<UT_Vector4> P = {{0, 0, 0, 1}, {1, 3, 0, 1}, {2, -1, 1, 1},
                                 {4, 2, 0, 1}, {5, 0, 2, 1}, {7, 1, 0, 1}};
    auto run = [&](const GB_Basis &basis, int count, std::vector<GU_PointMatrix> &spans,
                   std::vector<std::pair<float, float>> &ranges) {
        GU_PointMatrix src;
        src.reshape(1, count);
        for (int j = 0; j < count; j++)
            src(0, j) = P[size_t(j)];
        GU_SpanExtractor ex;
        ex.source = GU_PointGrid{&src, 0};
        if (!ex.init(basis, 0))
            return 0;
        int guard = 0;
        for (int last = 0; !last && guard < 100; guard++) {
            GU_PointMatrix out;
            float a, b;
            last = ex.next(out, &a, &b);
            spans.push_back(out);
            ranges.emplace_back(a, b);
        }
        return 1;
    };
    {
        SCOPED_TRACE("clamped cubic");
        const float k[] = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
        GB_NURBBasis basis(k, 10, 4);
        std::vector<GU_PointMatrix> spans;
        std::vector<std::pair<float, float>> ranges;
        ASSERT_TRUE(run(basis, 6, spans, ranges));
        ASSERT_EQ(spans.size(), 3u);
        EXPECT_EQ(ranges[0], std::make_pair(0.0f, 1.0f));
        EXPECT_EQ(ranges[2], std::make_pair(2.0f, 3.0f));
        UT_Vector4 want[4] = {P[0], P[1], (P[1] + P[2]) * 0.5f,
                              P[1] * 0.25f + P[2] * (7.0f / 12) + P[3] * (1.0f / 6)};
        for (int j = 0; j < 4; j++)
            for (int a = 0; a < 4; a++)
                EXPECT_NEAR(spans[0](0, j)[a], want[j][a], 1e-5f) << j;
        // Consecutive spans share their end points.
        for (int a = 0; a < 4; a++)
            EXPECT_FLOAT_EQ(spans[0](0, 3)[a], spans[1](0, 0)[a]);
    }
    {
        SCOPED_TRACE("uniform cubic");
        const float k[] = {0, 1, 2, 3, 4, 5, 6, 7};
        GB_NURBBasis basis(k, 8, 4, 0);
        std::vector<GU_PointMatrix> spans;
        std::vector<std::pair<float, float>> ranges;
        ASSERT_TRUE(run(basis, 4, spans, ranges));
        ASSERT_EQ(spans.size(), 1u);
        EXPECT_EQ(ranges[0], std::make_pair(3.0f, 4.0f));
        UT_Vector4 want[4] = {(P[0] + 4.0f * P[1] + P[2]) * (1.0f / 6),
                              (2.0f * P[1] + P[2]) * (1.0f / 3), (P[1] + 2.0f * P[2]) * (1.0f / 3),
                              (P[1] + 4.0f * P[2] + P[3]) * (1.0f / 6)};
        for (int j = 0; j < 4; j++)
            for (int a = 0; a < 4; a++)
                EXPECT_NEAR(spans[0](0, j)[a], want[j][a], 1e-5f) << j;
    }
    {
        SCOPED_TRACE("corner knot of multiplicity 3");
        const float k[] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2};
        GB_NURBBasis basis(k, 11, 4);
        std::vector<GU_PointMatrix> spans;
        std::vector<std::pair<float, float>> ranges;
        // Seven points: P0..P5 and P0 again.
        P.push_back(P[0]);
        ASSERT_TRUE(run(basis, 7, spans, ranges));
        P.pop_back();
        ASSERT_EQ(spans.size(), 2u);
        for (int a = 0; a < 4; a++) {
            EXPECT_FLOAT_EQ(spans[0](0, 3)[a], P[3][a]);
            EXPECT_FLOAT_EQ(spans[1](0, 1)[a], P[4][a]);
        }
    }
    {
        SCOPED_TRACE("multiplicity above the degree is refused");
        const float k[] = {0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2};
        GB_NURBBasis basis(k, 13, 4);
        std::vector<GU_PointMatrix> spans;
        std::vector<std::pair<float, float>> ranges;
        P.resize(9, P[0]);
        EXPECT_FALSE(run(basis, 9, spans, ranges));
        P.resize(6);
    }
    {
        SCOPED_TRACE("decreasing knots are refused");
        const float k[] = {0, 0, 0, 0, 2, 1, 3, 3, 3, 3};
        GB_NURBBasis basis(k, 10, 4);
        std::vector<GU_PointMatrix> spans;
        std::vector<std::pair<float, float>> ranges;
        EXPECT_FALSE(run(basis, 6, spans, ranges));
    }
}

// The first pass makes rational points homogeneous as it reads them, the
// second takes them as they are; a source index past the point count wraps
// to the start.
TEST(GU_BezierHullTest, SpanExtractorHomogenisesOnceAndWrapsTheSource)
{
    const std::vector<UT_Vector4> P = {{1, 2, 3, 2}, {-1, 0, 4, 0.5f}, {2, 2, 0, 1},
                                       {0, -3, 1, 4}};
    auto extract = [](const GB_Basis &basis, const std::vector<UT_Vector4> &pts, int pass,
                      std::vector<GU_PointMatrix> &spans) {
        const int count = int(pts.size());
        GU_PointMatrix src;
        if (pass)
            src.reshape(count, 1);
        else
            src.reshape(1, count);
        for (int j = 0; j < count; j++)
            (pass ? src(j, 0) : src(0, j)) = pts[size_t(j)];
        GU_SpanExtractor ex;
        ex.source = GU_PointGrid{&src, pass};
        if (!ex.init(basis, pass))
            return false;
        GU_PointMatrix out;
        for (int last = 0, guard = 0; !last && guard < 20; guard++) {
            float a, b;
            last = ex.next(out, &a, &b);
            spans.push_back(out);
        }
        return true;
    };
    const float bezier[] = {0, 0, 0, 0, 1, 1, 1, 1};
    GB_NURBBasis single(bezier, 8, 4);
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass ? "second pass" : "first pass");
        std::vector<GU_PointMatrix> spans;
        ASSERT_TRUE(extract(single, P, pass, spans));
        ASSERT_EQ(spans.size(), 1u);
        for (int j = 0; j < 4; j++) {
            const UT_Vector4 &p = P[size_t(j)];
            const float s = pass ? 1.0f : p.w();
            const UT_Vector4 want(p.x() * s, p.y() * s, p.z() * s, p.w());
            const UT_Vector4 got = pass ? spans[0](j, 0) : spans[0](0, j);
            for (int a = 0; a < 4; a++)
                EXPECT_FLOAT_EQ(got[a], want[a]) << "point " << j;
        }
    }
    {
        SCOPED_TRACE("wrapped source");
        // Uniform cubic knots 0 .. 8 need five points; the fifth read is P0
        // again, so the second span is the uniform segment of P1 P2 P3 P0.
        std::vector<UT_Vector4> Q;
        for (const UT_Vector4 &p : P)
            Q.emplace_back(p.x(), p.y(), p.z(), 1.0f);
        const float k[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
        GB_NURBBasis uniform(k, 9, 4, 0);
        std::vector<GU_PointMatrix> spans;
        ASSERT_TRUE(extract(uniform, Q, 0, spans));
        ASSERT_EQ(spans.size(), 2u);
        const UT_Vector4 want[4] = {(Q[1] + 4.0f * Q[2] + Q[3]) * (1.0f / 6),
                                    (2.0f * Q[2] + Q[3]) * (1.0f / 3),
                                    (Q[2] + 2.0f * Q[3]) * (1.0f / 3),
                                    (Q[2] + 4.0f * Q[3] + Q[0]) * (1.0f / 6)};
        for (int j = 0; j < 4; j++)
            for (int a = 0; a < 4; a++)
                EXPECT_NEAR(spans[1](0, j)[a], want[j][a], 1e-5f) << j;
    }
}

// Bases whose first span does not start at a clamped end: a start knot of
// lower multiplicity than the degree is inserted up to it, one of higher
// multiplicity skips the leading points; and a quadratic with a double
// interior knot. Spans and points from a transcription of the extraction
// steps, checked there against the spline's own values (scipy).
TEST(GU_BezierHullTest, SpanExtractorStartsAtTheFirstSpanOfAnyBasis)
{
    auto point = [](int j) {
        return UT_Vector4(float((j * j) % 7) - 1, float(j) * 0.5f + 1, float((j * 3) % 5), 1);
    };
    struct Span {
        float start, end;
        std::vector<UT_Vector4> points;
    };
    struct Case {
        const char *what;
        std::vector<float> knots;
        int order, count;
        std::vector<Span> want;
    } cases[] = {
        {"unclamped start",
         {0, 0, 1, 2, 3, 4, 4, 4, 4},
         4,
         5,
         {{2, 3, {{1 / 3.0f, 1.5f, 13 / 6.0f, 1}, {1, 5 / 3.0f, 7 / 3.0f, 1},
                  {2, 11 / 6.0f, 5 / 3.0f, 1}, {2, 49 / 24.0f, 25 / 12.0f, 1}}},
          {3, 4, {{2, 49 / 24.0f, 25 / 12.0f, 1}, {2, 2.25f, 2.5f, 1}, {1, 2.5f, 4, 1},
                  {1, 3, 2, 1}}}}},
        {"start knot of multiplicity above the order",
         {0, 0, 0, 0, 0, 1, 2, 2, 2, 2},
         4,
         6,
         {{0, 1, {{0, 1.5f, 3, 1}, {3, 2, 1, 1}, {2, 2.25f, 2.5f, 1}, {1.5f, 2.5f, 2.75f, 1}}},
          {1, 2, {{1.5f, 2.5f, 2.75f, 1}, {1, 2.75f, 3, 1}, {1, 3, 2, 1}, {3, 3.5f, 0, 1}}}}},
        {"quadratic with a double interior knot",
         {0, 0, 0, 1, 1, 2, 3, 3, 3},
         3,
         6,
         {{0, 1, {{-1, 1, 0, 1}, {0, 1.5f, 3, 1}, {3, 2, 1, 1}}},
          {1, 2, {{3, 2, 1, 1}, {1, 2.5f, 4, 1}, {1, 2.75f, 3, 1}}},
          {2, 3, {{1, 2.75f, 3, 1}, {1, 3, 2, 1}, {3, 3.5f, 0, 1}}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GB_NURBBasis basis(c.knots.data(), int(c.knots.size()), c.order, 0);
        GU_PointMatrix src;
        src.reshape(1, c.count);
        for (int j = 0; j < c.count; j++)
            src(0, j) = point(j);
        GU_SpanExtractor ex;
        ex.source = GU_PointGrid{&src, 0};
        ASSERT_TRUE(ex.init(basis, 0));
        GU_PointMatrix out;
        size_t s = 0;
        for (int last = 0; !last && s < c.want.size(); s++) {
            float a = -1, b = -1;
            last = ex.next(out, &a, &b);
            const Span &w = c.want[s];
            EXPECT_EQ(last, s + 1 == c.want.size() ? 1 : 0) << "span " << s;
            EXPECT_FLOAT_EQ(a, w.start) << "span " << s;
            EXPECT_FLOAT_EQ(b, w.end) << "span " << s;
            for (int j = 0; j < c.order; j++)
                for (int k = 0; k < 4; k++)
                    EXPECT_NEAR(out(0, j)[k], w.points[size_t(j)][k], 1e-5f)
                        << "span " << s << " point " << j;
        }
        EXPECT_EQ(s, c.want.size());
    }
}

// A grid of several lines gives each line the spans that line alone gives,
// whether the lines are the matrix's rows or (transposed, the second pass
// of a surface) its columns.
TEST(GU_BezierHullTest, SpanExtractorWorksEveryLineOfAGridAlike)
{
    const int lines = 3, count = 7;
    // A cubic with a double interior knot: spans of one and of two
    // points each.
    const float k[] = {0, 0, 0, 0, 1, 2, 2, 3, 3, 3, 3};
    GB_NURBBasis basis(k, 11, 4);
    auto point = [](int i, int j) {
        return UT_Vector4(float(j) + 0.25f * float(i), float((j * 7 + i * 3) % 5) - 2.0f,
                          0.5f * float(i * j) - 1.0f, 1.0f);
    };
    auto extract = [&](GU_PointMatrix &src, int transposed, int pass,
                       std::vector<GU_PointMatrix> &spans) {
        GU_SpanExtractor ex;
        ex.source = GU_PointGrid{&src, transposed};
        if (!ex.init(basis, pass))
            return false;
        GU_PointMatrix out;
        for (int last = 0, guard = 0; !last && guard < 20; guard++) {
            float a, b;
            last = ex.next(out, &a, &b);
            spans.push_back(out);
        }
        return true;
    };
    // Each line alone, as a matrix of one row.
    std::vector<std::vector<GU_PointMatrix>> alone(lines);
    for (int i = 0; i < lines; i++) {
        GU_PointMatrix one;
        one.reshape(1, count);
        for (int j = 0; j < count; j++)
            one(0, j) = point(i, j);
        ASSERT_TRUE(extract(one, 0, 0, alone[size_t(i)]));
        ASSERT_EQ(alone[size_t(i)].size(), 3u);
    }
    for (int transposed = 0; transposed < 2; transposed++) {
        SCOPED_TRACE(transposed ? "lines in columns" : "lines in rows");
        GU_PointMatrix grid;
        if (transposed)
            grid.reshape(count, lines);
        else
            grid.reshape(lines, count);
        for (int i = 0; i < lines; i++)
            for (int j = 0; j < count; j++)
                (transposed ? grid(j, i) : grid(i, j)) = point(i, j);
        std::vector<GU_PointMatrix> spans;
        ASSERT_TRUE(extract(grid, transposed, transposed, spans));
        ASSERT_EQ(spans.size(), 3u);
        for (size_t s = 0; s < spans.size(); s++) {
            const GU_PointMatrix &out = spans[s];
            ASSERT_EQ(out.rows(), transposed ? 4 : lines);
            ASSERT_EQ(out.cols(), transposed ? lines : 4);
            for (int i = 0; i < lines; i++)
                for (int j = 0; j < 4; j++)
                    for (int a = 0; a < 4; a++)
                        EXPECT_EQ((transposed ? out(j, i) : out(i, j))[a],
                                  alone[size_t(i)][s](0, j)[a])
                            << "span " << s << " line " << i << " point " << j;
        }
    }
}

TEST(GU_BezierHullTest, NURBSurfacePatchesMatchTheSurfaceAndAreHitByRays)
{
    // A rational bicubic surface of 6 × 5 vertices (3 × 2 spans) with
    // uneven heights and weights: its cut patches evaluate to the surface's
    // own basis evaluation, and a tree over it hits where the surface is.
    GU_Detail d;
    GU_PrimNURBMesh *m = GU_PrimNURBMesh::build(&d, 5, 6, 4, 4);
    ASSERT_NE(m, nullptr);
    for (int r = 0; r < 5; r++)
        for (int c = 0; c < 6; c++) {
            float w = 1 + 0.3f * float((r * 7 + c * 3) % 4) / 3;
            float z = 0.4f * std::sin(float(r) * 1.3f + float(c) * 0.7f);
            (*m)(unsigned(r), unsigned(c)).getPt()->getPos() =
                UT_Vector4(float(c), float(r), z, w);
        }
    m->checkRational(1);
    ASSERT_TRUE(m->isRational());
    GU_RayTree tree(&d, m, 0);
    ASSERT_EQ(tree.leafCount(), 6);
    GU_SplineCacheSurface view(m);
    int hits = 0;
    for (float x : {0.3f, 1.7f, 2.5f, 4.1f})
        for (float y : {0.2f, 1.9f, 3.3f}) {
            SCOPED_TRACE(x * 100 + y);
            GU_RayInfo info;
            info.init(1e18f, 0, GU_FIND_NEAREST, 1e-3f);
            UT_Vector3 org(x, y, 5);
            if (!tree.sendRay(org, UT_Vector3(0, 0, -1), info) || !info.myHasHit)
                continue;
            hits++;
            UT_Vector4 P;
            ASSERT_GE(view.evaluate(info.myU, info.myV, P), 0);
            EXPECT_NEAR(P.x(), x, 2e-3f);
            EXPECT_NEAR(P.y(), y, 2e-3f);
            EXPECT_NEAR(P.z(), 5 - info.myT, 2e-3f);
        }
    EXPECT_EQ(hits, 12);
    GU_RayInfo miss;
    miss.init(1e18f, 0, GU_FIND_NEAREST, 1e-3f);
    EXPECT_EQ(tree.sendRay(UT_Vector3(5.5f, 2, 5), UT_Vector3(0, 0, -1), miss) &&
                  miss.myHasHit,
              false);
}

namespace {

// A bilinear patch over the unit square with corner heights 0, 0.2, -0.1
// and 0.4: its centre lies at the corners' mean height, 0.125.
void bilinearPatch(GU_PatchHull &bl)
{
    bl.setPatch(2, 2, 0, 1, 0, 1, 0);
    bl.point(0, 0) = UT_Vector4(0, 0, 0, 1);
    bl.point(0, 1) = UT_Vector4(1, 0, 0.2f, 1);
    bl.point(1, 0) = UT_Vector4(0, 1, -0.1f, 1);
    bl.point(1, 1) = UT_Vector4(1, 1, 0.4f, 1);
    bl.computeBounds();
}

} // namespace

TEST(GU_BezierHullTest, RaysMeetPatchesWhereTheGraphIs)
{
    GU_PatchHull h;
    graphPatch(h, theHeights);
    struct Case {
        const char *name;
        float x, y;
        int mode;
        bool hit;
    } cases[] = {
        {"inside", 0.37f, 0.61f, GU_FIND_NEAREST, true},
        {"near a corner", 0.02f, 0.97f, GU_FIND_NEAREST, true},
        {"collect all", 0.7f, 0.2f, GU_FIND_ALL, true},
        {"outside", 1.2f, 0.5f, GU_FIND_NEAREST, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_RayInfo info;
        info.init(1e18f, 0, c.mode, 1e-4f);
        int n = h.sendRay(UT_Vector3(c.x, c.y, 3), UT_Vector3(0, 0, -1), info, 4);
        EXPECT_EQ(n > 0, c.hit);
        if (!c.hit)
            continue;
        float z = bernsteinPatch(h, c.x, c.y).z();
        EXPECT_NEAR(3 - info.myT, z, 1e-4f);
        EXPECT_NEAR(info.myU, c.x, 1e-4f);
        EXPECT_NEAR(info.myV, c.y, 1e-4f);
    }
    // A segment through a bilinear patch hits once. The segment query
    // solves on the patch's implicit form, which the patch then holds (a
    // subdivision alone never makes it).
    for (int segment = 0; segment < 2; segment++) {
        SCOPED_TRACE(segment);
        GU_PatchHull bl;
        bilinearPatch(bl);
        GU_RayInfo info;
        info.init(4, 0, GU_FIND_ALL, 1e-4f, 1, segment);
        int n = segment ? bl.sendRaySegment(UT_Vector3(0.5f, 0.5f, 2), UT_Vector3(0, 0, -1), info)
                        : bl.sendRay(UT_Vector3(0.5f, 0.5f, 2), UT_Vector3(0, 0, -1), info, 4);
        ASSERT_EQ(n, 1);
        ASSERT_NE(info.hitList(), nullptr);
        ASSERT_EQ(info.hitList()->size(), 1u);
        EXPECT_NEAR((*info.hitList())[0].t, 2 - 0.125f, 1e-4f);
        EXPECT_EQ(bl.implicitMatrix(0) != nullptr, segment == 1);
    }
}

// A segment query first clips the ray's whole line against the patch's
// box: the entry and exit are the parameters at which the line crosses the
// box's faces, so a line that crosses no face (no direction at all, or one
// that passes beside the box) is a miss however close its origin lies.
TEST(GU_BezierHullTest, SegmentRaysStartFromTheLineThroughTheBox)
{
    GU_PatchHull bl;
    bilinearPatch(bl);
    struct Case {
        const char *name;
        UT_Vector3 org, dir;
        int hits;
        float t;
    } cases[] = {
        {"down through the centre", UT_Vector3(0.5f, 0.5f, 2), UT_Vector3(0, 0, -1), 1,
         2 - 0.125f},
        {"from below, origin behind the box", UT_Vector3(0.5f, 0.5f, -3),
         UT_Vector3(0, 0, 2), 1, (3 + 0.125f) / 2},
        {"no direction, origin on the patch", UT_Vector3(0.5f, 0.5f, 0.125f),
         UT_Vector3(0, 0, 0), 0, 0},
        {"beside the box", UT_Vector3(1.5f, 0.5f, 2), UT_Vector3(0, 0, -1), 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_RayInfo info;
        info.init(4, 0, GU_FIND_ALL, 1e-4f, 1, 1);
        EXPECT_EQ(bl.sendRaySegment(c.org, c.dir, info), c.hits);
        if (!c.hits)
            continue;
        ASSERT_NE(info.hitList(), nullptr);
        ASSERT_EQ(info.hitList()->size(), 1u);
        EXPECT_NEAR((*info.hitList())[0].t, c.t, 1e-4f);
    }
}

// The patch descent, checked on small patches worked by hand: a flat unit
// square at height z (columns along u = x, rows along v = y) and a trough
// z = (1 - 2x)^2, which a ray along x at height 0.25 crosses at x = 0.25
// and x = 0.75.
namespace {

void flatPatch(GU_PatchHull &h, float z)
{
    h.setPatch(2, 2, 0, 1, 0, 1, 0);
    h.point(0, 0) = UT_Vector4(0, 0, z, 1);
    h.point(0, 1) = UT_Vector4(1, 0, z, 1);
    h.point(1, 0) = UT_Vector4(0, 1, z, 1);
    h.point(1, 1) = UT_Vector4(1, 1, z, 1);
    h.computeBounds();
}

void troughPatch(GU_PatchHull &h)
{
    h.setPatch(3, 2, 0, 1, 0, 1, 0);
    for (int r = 0; r < 2; r++) {
        h.point(r, 0) = UT_Vector4(0, float(r), 1, 1);
        h.point(r, 1) = UT_Vector4(0.5f, float(r), -1, 1);
        h.point(r, 2) = UT_Vector4(1, float(r), 1, 1);
    }
    h.computeBounds();
}

} // namespace

TEST(GU_BezierHullTest, PatchRayDescentAndSolve)
{
    const float tol = 0.01f;
    // An origin inside the box grown by the tolerance enters at 0.
    {
        GU_PatchHull h;
        flatPatch(h, 0);
        float t = -1;
        EXPECT_EQ(h.boxHit(UT_Vector3(0.5f, 0.5f, 0.005f), UT_Vector3(0, 0, 1), 10, tol, &t), 1);
        EXPECT_EQ(t, 0);
        EXPECT_EQ(h.boxHit(UT_Vector3(0.5f, 0.5f, 0.02f), UT_Vector3(0, 0, 1), 10, tol, &t), 0);
        // From outside it is the box's ray test, met at 0 <= t < tmax: the
        // top face of the box grown by 0.5 lies exactly 1 below (0.5, 0.5,
        // 1.5).
        const UT_Vector3 above(0.5f, 0.5f, 1.5f), down(0, 0, -1);
        EXPECT_EQ(h.boxHit(above, down, 1, 0.5f, &t), 0);
        EXPECT_EQ(h.boxHit(above, down, 1.5f, 0.5f, &t), 1);
        EXPECT_EQ(t, 1);
        EXPECT_EQ(h.boxHit(above, UT_Vector3(1, 0, 0), 10, 0.5f, &t), 0);
    }
    struct Case {
        const char *name;
        UT_Vector3 org, dir;
        int level;
        int hits;
        float t, d2;
        bool split;
    } cases[] = {
        // Beside the edge x = 1 by 0.005: the solve ends on the edge and
        // the squared miss goes to the record.
        {"passes within the tolerance", UT_Vector3(1.005f, 0.5f, 1), UT_Vector3(0, 0, -1), 4, 1,
         1, 0.005f * 0.005f, true},
        {"passes beyond the tolerance", UT_Vector3(1.02f, 0.5f, 1), UT_Vector3(0, 0, -1), 4, 0, 0,
         0, false},
        // Level 0 solves the node itself, whatever its size.
        {"level 0 solves without splitting", UT_Vector3(0.3f, 0.6f, 1), UT_Vector3(0, 0, -1), 0,
         1, 1, 0, false},
        {"level 4 splits a large node", UT_Vector3(0.3f, 0.6f, 1), UT_Vector3(0, 0, -1), 4, 1, 1,
         0, true},
        // Along the patch, 0.005 above it, off the start values: the
        // Jacobian is singular.
        {"parallel, level 0", UT_Vector3(-1, 0.3f, 0.005f), UT_Vector3(1, 0, 0), 0, 0, 0, 0,
         false},
        {"parallel, level 4", UT_Vector3(-1, 0.3f, 0.005f), UT_Vector3(1, 0, 0), 4, 0, 0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_PatchHull h;
        flatPatch(h, 0);
        GU_RayInfo info;
        info.init(1e18f, 0, GU_FIND_NEAREST, tol);
        EXPECT_EQ(h.sendRay(c.org, c.dir, info, c.level, 0), c.hits);
        EXPECT_EQ(h.hasChildren(), c.split);
        if (!c.hits)
            continue;
        EXPECT_NEAR(info.myT, c.t, 1e-5f);
        EXPECT_NEAR(info.myD, c.d2, 1e-7f);
        EXPECT_NE(info.myLastPatch, nullptr);
    }

    // Nearest visits the children nearest first, every other mode farthest
    // first: the every-hit list of the trough comes out far crossing first.
    struct Order {
        int mode;
        std::vector<float> ts;
    } orders[] = {
        {GU_FIND_NEAREST, {1.25f}},
        {GU_FIND_FARTHEST, {1.75f}},
        {GU_FIND_ALL, {1.75f, 1.25f}},
    };
    for (const Order &o : orders) {
        SCOPED_TRACE(o.mode);
        GU_PatchHull h;
        troughPatch(h);
        GU_RayInfo info;
        info.init(1e18f, 0, o.mode, 1e-4f);
        EXPECT_EQ(h.sendRay(UT_Vector3(-1, 0.5f, 0.25f), UT_Vector3(1, 0, 0), info, 4, 0), 1);
        if (o.mode == GU_FIND_ALL) {
            ASSERT_NE(info.hitList(), nullptr);
            ASSERT_EQ(info.hitList()->size(), o.ts.size());
            for (size_t i = 0; i < o.ts.size(); i++)
                EXPECT_NEAR((*info.hitList())[i].t, o.ts[i], 1e-4f) << i;
        } else {
            EXPECT_NEAR(info.myT, o.ts[0], 1e-4f);
        }
    }
}

// The Newton start of a patch: the ray meets the bilinear patch through
// the four corner points (first row first column, first row last column,
// last row last column, last row first column, divided by w when rational);
// the distance and both quad parameters are clamped into [0, 1]. A 3 x 2
// patch over x in [0, 2], y in [0, 1] (inner points lifted, which the
// corners ignore): s runs along x / 2, r along y.
TEST(GU_BezierHullTest, PatchRayStartComesFromTheCornerQuad)
{
    struct Case {
        const char *name;
        int rational;
        UT_Vector3 org;
        float t, s, r;
    } cases[] = {
        {"inside", 0, UT_Vector3(1.0f, 0.2f, 0.8f), 0.8f, 0.5f, 0.2f},
        {"far above: distance clamped", 0, UT_Vector3(1.5f, 0.7f, 5), 1, 0.75f, 0.7f},
        {"beside: parameters clamped", 0, UT_Vector3(3, -0.5f, 0.25f), 0.25f, 1, 0},
        {"rational corners divided by w", 1, UT_Vector3(1.0f, 0.2f, 0.8f), 0.8f, 0.5f, 0.2f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_PatchHull h;
        h.setPatch(3, 2, 0, 1, 0, 1, c.rational);
        const float w = c.rational ? 4.0f : 1.0f;
        for (int row = 0; row < 2; row++)
            for (int col = 0; col < 3; col++) {
                const float z = col == 1 ? 0.7f : 0.0f;
                h.point(row, col) = UT_Vector4(col * w, row * w, z * w, w);
            }
        h.computeBounds();
        float t = -1, s = -1, r = -1;
        h.rayStart(c.org, UT_Vector3(0, 0, -1), &t, &s, &r);
        EXPECT_NEAR(t, c.t, 1e-5f);
        EXPECT_NEAR(s, c.s, 1e-5f);
        EXPECT_NEAR(r, c.r, 1e-5f);
    }
}

// One nearest or farthest query over two patches in segment mode, the far
// patch (z = -1) first: each segment search narrows the record's limits to
// its own segment, and putting them back as they were would drop the bound
// that the first hit set, so the second patch's hit would replace a
// farthest hit by a nearer one. The accepted hit's bound stays.
TEST(GU_BezierHullTest, SegmentQueriesKeepTheBoundOfTheirHit)
{
    struct Case {
        int mode;
        float t;
    } cases[] = {{GU_FIND_NEAREST, 2}, {GU_FIND_FARTHEST, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        GU_PatchHull low, high;
        flatPatch(low, -1);
        flatPatch(high, 0);
        GU_RayInfo info;
        info.init(10, 0, c.mode, 1e-4f, 1, 1);
        const UT_Vector3 org(0.5f, 0.5f, 2), dir(0, 0, -1);
        EXPECT_EQ(low.sendRaySegment(org, dir, info), 1);
        high.sendRaySegment(org, dir, info);
        EXPECT_NEAR(info.myT, c.t, 1e-4f);
    }
}

TEST(GU_BezierHullTest, CurveRaysAndCrossings)
{
    const float tau = 0.01f;
    GU_CurveHull line = curveOf({{0, 0, 0, 1}, {2, 0, 0, 1}});
    struct Case {
        const char *name;
        float offset;
        int hits;
    } cases[] = {{"within tau", 0.99f * tau, 1}, {"at 1.01 tau", 1.01f * tau, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_RayInfo info;
        info.init(1e18f, 0, GU_FIND_NEAREST, tau);
        GU_CurveHull h = line;
        h.box.expand(0, tau);
        EXPECT_EQ(h.sendRay(UT_Vector3(0.7f, c.offset, 1), UT_Vector3(0, 0, -1), info, 4) > 0,
                  c.hits > 0);
        if (c.hits) {
            EXPECT_NEAR(info.myU, 0.35f, 1e-4f);
        }
    }
    // Crossing straight spans: the crossing, at once.
    GU_CurveHull other = curveOf({{1.5f, -1, 0, 1}, {1.5f, 1, 0, 1}});
    GU_RayInfo info;
    info.init(1e18f, 0, GU_FIND_ALL, tau);
    EXPECT_GE(line.intersectCurve(other, info, 0), 1);
    ASSERT_NE(info.hitList(), nullptr);
    EXPECT_NEAR((*info.hitList())[0].t, 0.75f, 1e-6f);
    EXPECT_NEAR((*info.hitList())[0].u, 0.5f, 1e-6f);
    // A cubic crossing the line twice, searched with depth 4.
    GU_CurveHull arch = curveOf({{0.2f, -1, 0, 1}, {0.6f, 2, 0, 1}, {1.4f, 2, 0, 1},
                                 {1.8f, -1, 0, 1}});
    GU_RayInfo all;
    all.init(1e18f, 0, GU_FIND_ALL, tau);
    line.intersectCurve(arch, all, 4);
    ASSERT_NE(all.hitList(), nullptr);
    std::vector<float> xs;
    for (const GU_RayHit &hit : *all.hitList()) {
        UT_Vector3 p;
        arch.evaluatePoint(hit.u, p);
        EXPECT_NEAR(p.y(), 0, tau);
        xs.push_back(2 * hit.t);
    }
    // y(t) = -1 + 9t - 9t² is zero at t = (3 ± √5)/6.
    for (double t : {(3 - std::sqrt(5.0)) / 6, (3 + std::sqrt(5.0)) / 6}) {
        UT_Vector3 p = bernsteinCurve(arch.cvs, t);
        bool found = false;
        for (float x : xs)
            found |= std::fabs(x - p.x()) < 1e-3f;
        EXPECT_TRUE(found) << p.x();
    }
}

// The residual on the parabola C(t) = (2t, 4t(1 - t), 0) against the ray
// from (1, 0, 5) down z, worked by hand at t = 0.25: w⊥ = (-0.5, 0.75, 0),
// D1 = (2, 2, 0), D2 = (0, -8, 0), so f = D1·w⊥ = 0.5 and
// df = D2·w⊥ + D1·D1 - (D·D1)² = -6 + 8 - 0 = 2. The ray distance of
// (1, 2, 3) from the origin along z is 3.
TEST(GU_BezierHullTest, RaySolveResidualAndDistance)
{
    GU_CurveHull arc = curveOf({{0, 0, 0, 1}, {1, 2, 0, 1}, {2, 0, 0, 1}});
    GU_RayCurveContext ctx{&arc, UT_Vector3(1, 0, 5), UT_Vector3(0, 0, -1)};
    float f = 0, df = 0;
    GUrayCurveResidual(0.25f, &f, &df, &ctx);
    EXPECT_NEAR(f, 0.5f, 1e-5f);
    EXPECT_NEAR(df, 2.0f, 1e-5f);
    float s = 0;
    GUrayDistance(UT_Vector3(1, 2, 3), UT_Vector3(0, 0, 0), UT_Vector3(0, 0, 1), &s);
    EXPECT_FLOAT_EQ(s, 3);
}

// One straight span (0, 0, 0)-(2, 0, 0) shot down z. Beyond the far limit
// the approach is measured from the ray point at the limit, so it counts
// while that point lies within the tolerance (hit reported at the limit);
// a ray whose distance to the span only grows along it has no stationary
// point and gives nothing even though the span's end lies within the
// tolerance of the ray.
TEST(GU_BezierHullTest, CurveRayFarLimitAndMonotoneSpans)
{
    const float tau = 0.01f;
    struct Case {
        const char *name;
        float x, far;
        int depth, hits;
        float t;
    } cases[] = {
        {"crossing, no limit", 0.7f, 1e18f, 4, 1, 1.0f},
        {"far limit half a tolerance short", 0.7f, 1 - 0.5f * tau, 4, 1, 1 - 0.5f * tau},
        {"far limit two tolerances short", 0.7f, 1 - 2 * tau, 4, 0, 0},
        {"past the end, depth 0", -0.5f * tau, 1e18f, 0, 0, 0},
        {"past the end, depth 4", -0.5f * tau, 1e18f, 4, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_CurveHull h = curveOf({{0, 0, 0, 1}, {2, 0, 0, 1}});
        h.box.expand(0, tau);
        GU_RayInfo info;
        info.init(c.far, 0, GU_FIND_NEAREST, tau);
        EXPECT_EQ(h.sendRay(UT_Vector3(c.x, 0, 1), UT_Vector3(0, 0, -1), info, c.depth), c.hits);
        if (c.hits) {
            EXPECT_NEAR(info.myT, c.t, 1e-5f);
            EXPECT_NEAR(info.myU, c.x / 2, 1e-4f);
        }
    }
}

// A ray starting inside the hull box is solved without the box test: from
// (0.72, 0, 0.005), just above the span (0.6, 0, 0)-(0.8, 0, 0), down z with
// a far limit of 0.001, short of where the ray leaves the box, the approach
// at t = 0.6 is measured from the point at the limit, 0.004 above the span
// (plus what the solve's accuracy of 0.01 in t leaves along it). And a cubic the ray
// line passes through twice, searched at depth 4, gives a hit from each of
// the two sub-spans: the arch y(t) = -1 + 9t - 9t² is zero at t = (3 ± √5)/6,
// where x + 1 is 1.37058827 and 2.62941173 (worked in Python from the
// Bernstein form); its top at t = 0.5 is a stationary point 1.25 away and
// does not count.
TEST(GU_BezierHullTest, CurveRayFromInsideTheBoxAndTwoApproaches)
{
    const float tau = 0.01f;
    for (int depth : {0, 4}) {
        SCOPED_TRACE(depth);
        GU_CurveHull h = curveOf({{0.6f, 0, 0, 1}, {0.8f, 0, 0, 1}});
        h.box.expand(0, tau);
        GU_RayInfo info;
        info.init(0.001f, 0, GU_FIND_NEAREST, tau);
        EXPECT_EQ(h.sendRay(UT_Vector3(0.72f, 0, 0.005f), UT_Vector3(0, 0, -1), info, depth), 1);
        EXPECT_NEAR(info.myT, 0.001f, 1e-6f);
        EXPECT_NEAR(info.myU, 0.6f, 0.01f);
        EXPECT_GE(info.myD, 0.004f * 0.004f * 0.999f);
        EXPECT_LE(info.myD, 0.004f * 0.004f + 0.002f * 0.002f);
    }
    GU_CurveHull arch;
    arch.setSize(4, 2, 0.5f, 0); // parameters 2 to 2.5
    arch.cvs = {{0.2f, -1, 0, 1}, {0.6f, 2, 0, 1}, {1.4f, 2, 0, 1}, {1.8f, -1, 0, 1}};
    arch.computeBounds();
    arch.box.expand(0, tau);
    GU_RayInfo all;
    all.init(1e18f, 0, GU_FIND_ALL, tau);
    ASSERT_EQ(arch.sendRay(UT_Vector3(-1, 0, 0), UT_Vector3(1, 0, 0), all, 4), 2);
    ASSERT_NE(all.hitList(), nullptr);
    ASSERT_EQ(all.hitList()->size(), 2u);
    std::vector<GU_RayHit> hits = *all.hitList();
    std::sort(hits.begin(), hits.end(),
              [](const GU_RayHit &a, const GU_RayHit &b) { return a.t < b.t; });
    const double t[2] = {0.12732200375003502, 0.872677996249965};
    const double s[2] = {1.3705882730000591, 2.629411726999941};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(hits[size_t(i)].t, s[i], 1e-4);
        EXPECT_NEAR(hits[size_t(i)].u, 2 + 0.5 * t[i], 1e-4);
    }
}

// Straight spans meet without iterating, from the chords' closest points
// (or the middles when parallel); a crossing outside the record's limits is
// dropped; boxes that only touch are still examined. Values worked by hand.
TEST(GU_BezierHullTest, StraightSpanPairs)
{
    const float tau = 0.01f;
    struct Case {
        const char *name;
        std::vector<UT_Vector4> self, other;
        float uStart, uLength, tmin, tmax;
        int hits;
        float t, u, d2;
    } cases[] = {
        {"parallel within tau: the middles", {{0, 0, 0, 1}, {2, 0, 0, 1}},
         {{0, 0.005f, 0, 1}, {2, 0.005f, 0, 1}}, 0, 1, 0, 1e18f, 1, 0.5f, 0.5f, 2.5e-5f},
        {"parallel past tau", {{0, 0, 0, 1}, {2, 0, 0, 1}}, {{0, 0.02f, 0, 1}, {2, 0.02f, 0, 1}},
         0, 1, 0, 1e18f, 0, 0, 0, 0},
        {"crossing on this span's domain 2..6", {{0, 0, 0, 1}, {2, 0, 0, 1}},
         {{0.5f, -1, 0, 1}, {0.5f, 1, 0, 1}}, 2, 4, 0, 1e18f, 1, 3, 0.5f, 0},
        {"crossing above the upper limit", {{0, 0, 0, 1}, {2, 0, 0, 1}},
         {{0.5f, -1, 0, 1}, {0.5f, 1, 0, 1}}, 2, 4, 0, 2.9f, 0, 0, 0, 0},
        {"crossing below the lower limit", {{0, 0, 0, 1}, {2, 0, 0, 1}},
         {{0.5f, -1, 0, 1}, {0.5f, 1, 0, 1}}, 2, 4, 3.1f, 1e18f, 0, 0, 0, 0},
        {"boxes touching at a corner", {{0, 0, 0, 1}, {1, 0, 0, 1}},
         {{1, 0, 0, 1}, {1, 1, 0, 1}}, 0, 1, 0, 1e18f, 1, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_CurveHull self = curveOf(c.self), other = curveOf(c.other);
        self.uStart = c.uStart;
        self.uLength = c.uLength;
        // The leaves' boxes carry the tolerance.
        self.box.expand(0, tau);
        other.box.expand(0, tau);
        GU_RayInfo info;
        info.init(c.tmax, c.tmin, GU_FIND_ALL, tau);
        EXPECT_EQ(self.intersectCurve(other, info, 0), c.hits);
        if (!c.hits)
            continue;
        ASSERT_NE(info.hitList(), nullptr);
        ASSERT_EQ(info.hitList()->size(), 1u);
        const GU_RayHit &h = (*info.hitList())[0];
        EXPECT_NEAR(h.t, c.t, 1e-6f);
        EXPECT_NEAR(h.u, c.u, 1e-6f);
        EXPECT_NEAR(h.d, c.d2, 1e-9f);
    }
    // Touching boxes without any tolerance margin: still examined.
    GU_CurveHull a = curveOf({{0, 0, 0, 1}, {1, 0, 0, 1}}), b = curveOf({{1, 0, 0, 1}, {1, 1, 0, 1}});
    GU_RayInfo info;
    info.init(1e18f, 0, GU_FIND_ALL, tau);
    EXPECT_EQ(a.intersectCurve(b, info, 0), 1);
}

// The leaf solve on curved spans, depth 0, against curve_pair_ref.py (the
// start values and Newton's method written from their rules): the start
// from the middles when the chords meet far off (the two arches then settle
// on the pair of middles, too far apart to count, though they cross), from
// the clamped chord point otherwise, a rational span, and a skew pair that
// passes within the tolerance.
TEST(GU_BezierHullTest, CurvedSpanPairsMatchTranscription)
{
    std::string text;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 -B '" + kvtest::sourceDir() +
                                     "/tests/gu/curve_pair_ref.py'",
                                 &text),
              0);
    std::istringstream lines(text);
    std::string line;
    int cases = 0;
    auto points = [](const std::string &s) {
        std::istringstream in(s);
        int n = 0;
        in >> n;
        std::vector<UT_Vector4> p(static_cast<size_t>(n));
        for (UT_Vector4 &v : p)
            in >> v.x() >> v.y() >> v.z() >> v.w();
        return p;
    };
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string s; std::getline(fields, s, '|');)
            f.push_back(s);
        ASSERT_EQ(f.size(), 5u) << line;
        SCOPED_TRACE(f[0]);
        std::vector<UT_Vector4> sp = points(f[1]), op = points(f[2]);
        int rational = 0;
        for (const UT_Vector4 &v : sp)
            rational |= v.w() != 1;
        GU_CurveHull self = curveOf(sp, rational), other = curveOf(op);
        float us, ul, os, ol, tau, t, u, d2;
        int hits;
        std::istringstream(f[3]) >> us >> ul >> os >> ol >> tau;
        std::istringstream(f[4]) >> hits >> t >> u >> d2;
        self.uStart = us;
        self.uLength = ul;
        other.uStart = os;
        other.uLength = ol;
        self.box.expand(0, tau);
        other.box.expand(0, tau);
        GU_RayInfo info;
        info.init(1e18f, -1e18f, GU_FIND_ALL, tau);
        EXPECT_EQ(self.intersectCurve(other, info, 0), hits);
        cases++;
        if (!hits)
            continue;
        ASSERT_NE(info.hitList(), nullptr);
        ASSERT_EQ(info.hitList()->size(), 1u);
        const GU_RayHit &h = (*info.hitList())[0];
        EXPECT_NEAR(h.t, t, 2e-4f);
        EXPECT_NEAR(h.u, u, 2e-4f);
        EXPECT_NEAR(h.d, d2, 1e-6f);
    }
    EXPECT_EQ(cases, 5);
}

// The distance record's two updates: the bound falls only for a strictly
// smaller distance (an equal one keeps the pair found first), and the found
// pair is written without touching the bound.
TEST(GU_BezierHullTest, DistanceRecordLowersItsBoundOnlyForSmallerDistances)
{
    struct Case {
        float d2;
        int improved;
        float best;
    } cases[] = {{2.0f, 0, 1.0f}, {1.0f, 0, 1.0f}, {0.25f, 1, 0.25f}, {NAN, 0, 1.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.d2);
        GU_RayMinInfo m;
        m.init(1.0f);
        EXPECT_EQ(m.improve(c.d2), c.improved);
        EXPECT_EQ(m.best, c.best);
    }
    GU_RayMinInfo m;
    m.init(4.0f);
    m.setFound(0.5f, 1.25f, 0.0f, 3.5f, 0.0f);
    EXPECT_EQ(m.best, 4.0f);
    EXPECT_EQ(m.d2, 0.5f);
    EXPECT_EQ(m.u1, 1.25f);
    EXPECT_EQ(m.u2, 3.5f);
    EXPECT_EQ(m.v1, 0.0f);
    EXPECT_EQ(m.v2, 0.0f);
}

TEST(GU_BezierHullTest, NearestPointsOnCurvesAndPatches)
{
    // The point nearest (1, 1, 0) on the arch y = 2·(…): its foot is where
    // the chord is perpendicular to the tangent.
    GU_CurveHull arch = curveOf({{0, 0, 0, 1}, {1, 2, 0, 1}, {2, 0, 0, 1}});
    GU_RayMinInfo m;
    m.init(100);
    EXPECT_EQ(arch.nearestPoint(UT_Vector3(1, 3, 0), m, 4), 1);
    EXPECT_NEAR(m.u1, 0.5f, 1e-4f);
    EXPECT_NEAR(m.d2, 4, 1e-4f);
    // Farther than the bound: unchanged.
    GU_RayMinInfo far;
    far.init(0.5f);
    EXPECT_EQ(arch.nearestPoint(UT_Vector3(1, 3, 0), far, 4), 0);
    EXPECT_FLOAT_EQ(far.best, 0.5f);
    // Crossing straight spans: distance 0 at the crossing.
    GU_CurveHull a = curveOf({{0, 0, 0, 1}, {2, 0, 0, 1}});
    GU_CurveHull b = curveOf({{0.5f, -1, 1, 1}, {0.5f, 1, 1, 1}});
    GU_RayMinInfo pair;
    pair.init(100);
    pair.refine = 1;
    EXPECT_EQ(a.nearestPair(b, pair, 4), 1);
    EXPECT_NEAR(pair.d2, 1, 1e-4f);
    EXPECT_NEAR(pair.u1, 0.25f, 1e-3f);
    EXPECT_NEAR(pair.u2, 0.5f, 1e-3f);

    // Points above the graph patch: the foot's chord is normal to the
    // surface, and no sampled surface point is nearer. The last point lies
    // beyond the border x = 1: its nearest point is on that border, where
    // the gradient has no root, so Newton's clamped answer alone would be
    // farther than the border's nearest; the leaf settles such an answer
    // along the border with the bounded minimiser (the point the search
    // exists to find), which this sampled bound checks.
    GU_PatchHull h;
    graphPatch(h, theHeights);
    for (UT_Vector3 p : {UT_Vector3(0.3f, 0.4f, 1), UT_Vector3(0.8f, 0.1f, -0.6f),
                         UT_Vector3(1.4f, 0.5f, 0.2f)}) {
        SCOPED_TRACE(p.x());
        float u = -1, v = -1, d2 = -1;
        ASSERT_EQ(h.closestPoint(p, &u, &v, &d2, 10), 1);
        float best = 1e9f;
        for (int i = 0; i <= 100; i++)
            for (int j = 0; j <= 100; j++)
                best = std::min(best, float((bernsteinPatch(h, i / 100.0, j / 100.0) - p).length2()));
        EXPECT_LE(d2, best + 1e-5f);
        EXPECT_NEAR(float((bernsteinPatch(h, u, v) - p).length2()), d2, 1e-5f);
    }
    float u = 7, v = 7, d2 = 7;
    EXPECT_EQ(h.closestPoint(UT_Vector3(0.5f, 0.5f, 30), &u, &v, &d2, 1), 0);
    EXPECT_EQ(u, 7);
}

// Points against the straight span (0,0,0)-(2,0,0), worked by hand: the
// residual C'·(C - p) = 2·(2t - px) changes sign only when the foot lies
// inside the span; a point past either end has a residual of one sign over
// every sub-span, so no leaf finds a root and the record stays as it was.
TEST(GU_BezierHullTest, NearestPointOnlyAtInteriorFeet)
{
    struct Case {
        UT_Vector3 p;
        int found;
        float u, d2;
    } cases[] = {{UT_Vector3(0.5f, 1, 0), 1, 0.25f, 1},
                 {UT_Vector3(1.5f, 0, 2), 1, 0.75f, 4},
                 {UT_Vector3(-1, 1, 0), 0, 0, 0},
                 {UT_Vector3(3, 0, 1), 0, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.p.x());
        GU_CurveHull line = curveOf({{0, 0, 0, 1}, {2, 0, 0, 1}});
        GU_RayMinInfo m;
        m.init(100);
        m.setFound(50, 9, 0, 0, 0);
        EXPECT_EQ(line.nearestPoint(c.p, m, 4), c.found);
        if (c.found) {
            EXPECT_NEAR(m.u1, c.u, 1e-2f);
            EXPECT_NEAR(m.d2, c.d2, 1e-3f);
            EXPECT_EQ(m.best, m.d2);
        } else {
            EXPECT_EQ(m.best, 100);
            EXPECT_EQ(m.d2, 50);
            EXPECT_EQ(m.u1, 9);
        }
    }
}

// A point of a Bezier span by de Casteljau's steps, for the references.
UT_Vector3 bezierAt(std::vector<UT_Vector4> pts, double t)
{
    for (size_t n = pts.size(); n > 1; n--)
        for (size_t i = 0; i + 1 < n; i++)
            for (int k = 0; k < 3; k++)
                pts[i](k) = float((1 - t) * pts[i](k) + t * pts[i + 1](k));
    return UT_Vector3(pts[0](0), pts[0](1), pts[0](2));
}

// Without the refine flag the leaves take the chords' pair and the outermost
// call polishes it once: the pair it reports is at least as near as the
// leaf's, and its distance is the one of its own parameters. Keeping the
// leaf's chord distance beside the polished parameters would report a
// distance those parameters do not give (1.0548 for a pair 1.0486 apart).
// Parallel chords are measured at their midpoints.
TEST(GU_BezierHullTest, CurvePairsPolishedOnceKeepTheirDistanceTrue)
{
    const std::vector<UT_Vector4> a = {{0, 0, 0, 1}, {1, 2, 0.5f, 1}, {2, -1, 0, 1}, {3, 1, 0.2f, 1}};
    const std::vector<UT_Vector4> b = {{0.2f, 2, 1, 1}, {1.5f, 0, 1.4f, 1}, {2.2f, 2.5f, 0.9f, 1},
                                       {3.1f, 0.5f, 1.1f, 1}};
    GU_CurveHull ca = curveOf(a), cb = curveOf(b);
    GU_RayMinInfo m;
    m.init(1e6f);
    m.refine = 0;
    ASSERT_EQ(ca.nearestPair(cb, m, 4), 1);
    const double own = (bezierAt(a, m.u1) - bezierAt(b, m.u2)).length2();
    EXPECT_NEAR(m.d2, own, 1e-5);
    EXPECT_EQ(m.best, m.d2);
    // The nearest pair on a fine grid of both spans.
    double best = 1e18;
    for (int i = 0; i <= 400; i++)
        for (int j = 0; j <= 400; j++)
            best = std::min(best, double((bezierAt(a, i / 400.0) - bezierAt(b, j / 400.0)).length2()));
    EXPECT_LE(m.d2, best + 2e-3);

    GU_CurveHull p = curveOf({{0, 0, 0, 1}, {2, 0, 0, 1}});
    GU_CurveHull q = curveOf({{0, 1, 0, 1}, {2, 1, 0, 1}});
    GU_RayMinInfo par;
    par.init(100);
    par.refine = 0;
    ASSERT_EQ(p.nearestPair(q, par, 0), 1);
    EXPECT_FLOAT_EQ(par.u1, 0.5f);
    EXPECT_FLOAT_EQ(par.u2, 0.5f);
    EXPECT_NEAR(par.d2, 1, 1e-6);
}

// A leaf without the refine flag measures the pair at the mutually closest
// points of the two chords, clamped just inside the spans. Hand values: for
// a = (0,0,0)-(2,0,0) and b = (0.5,-1,1)-(0.5,1,1), c = da x db = (0,0,4),
// ((b0 - a0) x db) . c / c.c = 4 / 16 and ((b0 - a0) x da) . c / c.c = 8 / 16.
// Parameters are written in the curves' own terms (uStart + x * uLength).
TEST(GU_BezierHullTest, CurvePairLeavesStartFromTheChords)
{
    struct Case {
        const char *name;
        std::vector<UT_Vector4> a, b;
        float u1, u2, d2;
    } cases[] = {
        {"skew", {{0, 0, 0, 1}, {2, 0, 0, 1}}, {{0.5f, -1, 1, 1}, {0.5f, 1, 1, 1}}, 2.25f, 4.5f, 1},
        {"crossing", {{0, 0, 0, 1}, {2, 0, 0, 1}}, {{1, -1, 0, 1}, {1, 1, 0, 1}}, 2.5f, 4.5f, 0},
        // The lines meet at x1 = 3 beyond the span: clamped to 0.99999.
        {"clamped", {{0, 0, 0, 1}, {1, 0, 0, 1}}, {{3, -1, 0, 1}, {3, 1, 0, 1}}, 2 + 0.99999f, 4.5f,
         2.00001f * 2.00001f},
        // Rational end points are divided by their weights first.
        {"weighted", {{0, 0, 0, 2}, {4, 0, 0, 2}}, {{1, -2, 2, 2}, {1, 2, 2, 2}}, 2.25f, 4.5f, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_CurveHull a = curveOf(c.a, c.a[0].w() != 1), b = curveOf(c.b, c.b[0].w() != 1);
        a.uStart = 2;
        b.uStart = 4;
        GU_RayMinInfo m;
        m.init(100);
        m.refine = 0;
        ASSERT_EQ(a.nearestPair(b, m, 0), 1);
        EXPECT_NEAR(m.u1, c.u1, 1e-5f);
        EXPECT_NEAR(m.u2, c.u2, 1e-5f);
        EXPECT_NEAR(m.d2, c.d2, 1e-4f);
        EXPECT_EQ(m.best, m.d2);
    }
}

// Split pairs are visited nearest box first, ties in the order (A0, B0),
// (A1, B0), (A0, B1), (A1, B1), and the loop ends at the first pair not
// below the bound. Two parallel spans one apart: all four half pairs have
// box distance 1, so only (A0, B0) is solved, at its midpoints 0.25, 0.25.
// With the bound at 1 already, no pair is visited at all.
TEST(GU_BezierHullTest, CurvePairHalvesAreVisitedNearestFirstUntilTheBound)
{
    GU_CurveHull a = curveOf({{0, 0, 0, 1}, {2, 0, 0, 1}});
    GU_CurveHull b = curveOf({{0, 1, 0, 1}, {2, 1, 0, 1}});
    GU_RayMinInfo m;
    m.init(100);
    m.refine = 1;
    ASSERT_EQ(a.nearestPair(b, m, 1), 1);
    EXPECT_FLOAT_EQ(m.u1, 0.25f);
    EXPECT_FLOAT_EQ(m.u2, 0.25f);
    EXPECT_NEAR(m.d2, 1, 1e-6f);

    GU_RayMinInfo bound;
    bound.init(1.0f);
    bound.refine = 1;
    bound.setFound(7, 9, 0, 9, 0);
    EXPECT_EQ(a.nearestPair(b, bound, 1, 1), 0);
    EXPECT_EQ(bound.d2, 7);
    EXPECT_EQ(bound.u1, 9);
    EXPECT_EQ(bound.best, 1);
}

TEST(GU_BezierHullTest, NearestPairReachesReleasedNodesThroughTheirChildren)
{
    // A flat patch over [-1, 2]² and the graph patch lifted by 2 above it:
    // the nearest pair is the graph's lowest point and its foot. The first
    // search splits both trees and releases the inner nodes' points; a
    // second search against a released node must still find the pair,
    // through that node's children.
    GU_PatchHull a, b;
    a.setPatch(2, 2, 0, 1, 0, 1, 0);
    a.point(0, 0) = UT_Vector4(-1, -1, 0, 1);
    a.point(0, 1) = UT_Vector4(2, -1, 0, 1);
    a.point(1, 0) = UT_Vector4(-1, 2, 0, 1);
    a.point(1, 1) = UT_Vector4(2, 2, 0, 1);
    a.computeBounds();
    float lifted[4][4];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            lifted[r][c] = theHeights[r][c] + 2;
    graphPatch(b, lifted);
    float lowest = 1e9f;
    for (int i = 0; i <= 200; i++)
        for (int j = 0; j <= 200; j++)
            lowest = std::min(lowest, bernsteinPatch(b, i / 200.0, j / 200.0).z());
    GU_RayMinInfo m;
    m.init(100);
    m.refine = 1;
    ASSERT_EQ(a.nearestPair(b, m, 4), 1);
    EXPECT_NEAR(std::sqrt(m.d2), lowest, 2e-3f);
    ASSERT_TRUE(b.hasChildren());
    // The quarter under the lowest point was split again: its points are
    // gone.
    GU_PatchHull *split = nullptr;
    for (auto &c : b.children)
        if (c->hasChildren() && (!split || c->box.lo[2] < split->box.lo[2]))
            split = c.get();
    ASSERT_NE(split, nullptr);
    GU_PatchHull &released = *split;
    ASSERT_TRUE(released.points.empty());
    GU_PatchHull fresh;
    fresh.setPatch(2, 2, 0, 1, 0, 1, 0);
    for (int i = 0; i < 4; i++)
        fresh.point(i / 2, i % 2) = a.point(i / 2, i % 2);
    fresh.computeBounds();
    GU_RayMinInfo again;
    again.init(100);
    again.refine = 1;
    EXPECT_EQ(fresh.nearestPair(released, again, 0), 1);
    float lowestQuarter = 1e9f;
    for (int i = 0; i <= 100; i++)
        for (int j = 0; j <= 100; j++)
            lowestQuarter = std::min(
                lowestQuarter, bernsteinPatch(b, released.uStart + i / 200.0,
                                              released.vStart + j / 200.0)
                                   .z());
    EXPECT_NEAR(std::sqrt(again.d2), lowestQuarter, 5e-3f);
}

// The polls a patch pair search may make before the user asks it to stop.
int thePairPollsLeft = 0;

void
raiseAfterPolls(UT_Interrupt *me, int code, const char *)
{
    if (code == UT_INTERRUPT_POLL && thePairPollsLeft-- == 0)
        me->interrupt(0);
}

// A plane at height 0.3 over [-1, 2]² and the graph patch, which crosses
// that height: the pair search of two patches that meet.
void
planeAt(GU_PatchHull &h, float z)
{
    h.setPatch(2, 2, 0, 1, 0, 1, 0);
    h.point(0, 0) = UT_Vector4(-1, -1, z, 1);
    h.point(0, 1) = UT_Vector4(2, -1, z, 1);
    h.point(1, 0) = UT_Vector4(-1, 2, z, 1);
    h.point(1, 1) = UT_Vector4(2, 2, z, 1);
    h.computeBounds();
}

TEST(GU_BezierHullTest, PatchPairsMeetAtCentresOrRefinedAndStopWhenInterrupted)
{
    // Refined: two patches that meet give a pair about 0 apart, a point
    // common to both (the plane's point lies on the graph).
    {
        GU_PatchHull plane, graph;
        planeAt(plane, 0.3f);
        graphPatch(graph, theHeights);
        GU_RayMinInfo m;
        m.init(100);
        m.refine = 1;
        ASSERT_EQ(plane.nearestPair(graph, m, 4), 1);
        EXPECT_LT(m.d2, 1e-6f);
        const UT_Vector3 a = bernsteinPatch(plane, m.u1, m.v1);
        const UT_Vector3 b = bernsteinPatch(graph, m.u2, m.v2);
        EXPECT_LT(float((a - b).length2()), 1e-5f);
        EXPECT_NEAR(b.z(), 0.3f, 2e-3f);
    }
    // Without the refine flag the leaves are compared at their centres:
    // at level 0 the two patches' own centres; at level 4 the centres of
    // cells 1/16 wide, so every parameter is an odd multiple of 1/32 and
    // the distance is the one of those parameters.
    {
        GU_PatchHull plane, graph;
        planeAt(plane, 1.5f);
        graphPatch(graph, theHeights);
        GU_RayMinInfo m;
        m.init(100);
        ASSERT_EQ(plane.nearestPair(graph, m, 0), 1);
        EXPECT_FLOAT_EQ(m.u1, 0.5f);
        EXPECT_FLOAT_EQ(m.v2, 0.5f);
        EXPECT_NEAR(m.d2,
                    float((bernsteinPatch(plane, 0.5, 0.5) - bernsteinPatch(graph, 0.5, 0.5))
                              .length2()),
                    1e-5f);
        GU_PatchHull plane4, graph4;
        planeAt(plane4, 1.5f);
        graphPatch(graph4, theHeights);
        GU_RayMinInfo deep;
        deep.init(100);
        ASSERT_EQ(plane4.nearestPair(graph4, deep, 4), 1);
        for (float x : {deep.u1, deep.v1, deep.u2, deep.v2}) {
            SCOPED_TRACE(x);
            const float k = x * 32;
            EXPECT_NEAR(k, std::round(k), 1e-3f);
            EXPECT_EQ(int(std::lround(k)) % 2, 1);
        }
        EXPECT_NEAR(deep.d2,
                    float((bernsteinPatch(plane4, deep.u1, deep.v1) -
                           bernsteinPatch(graph4, deep.u2, deep.v2))
                              .length2()),
                    1e-5f);
    }
    // An interrupt at any depth of the recursion ends the search with -1
    // at the top: at the first poll, the second (one level down) and the
    // middle and last polls of the whole search, counted on a search that
    // is not interrupted.
    auto search = [](int pollsBefore, int *polls) {
        GU_PatchHull plane, graph;
        planeAt(plane, 0.3f);
        graphPatch(graph, theHeights);
        UT_Interrupt own;
        own.setEnabled(1, 0);
        own.setCallback(raiseAfterPolls);
        EXPECT_EQ(own.opStart("pair"), 1);
        thePairPollsLeft = pollsBefore;
        GU_RayMinInfo m;
        m.init(100);
        m.refine = 1;
        m.interrupt = &own;
        const int result = plane.nearestPair(graph, m, 4);
        own.opEnd();
        if (polls)
            *polls = pollsBefore - thePairPollsLeft;
        return result;
    };
    int total = 0;
    ASSERT_EQ(search(1 << 30, &total), 1);
    ASSERT_GT(total, 4);
    for (int polls : {0, 1, total / 2, total - 1}) {
        SCOPED_TRACE(polls);
        EXPECT_EQ(search(polls, nullptr), -1);
    }
}

TEST(GU_BezierHullTest, SplineSurfaceRaysAreExactWhenAccurate)
{
    // A bicubic NURB surface of 5 × 5 vertices, curved in z.
    GU_Detail d;
    GU_PrimNURBMesh *m = GU_PrimNURBMesh::build(&d, 5, 5, 4, 4);
    ASSERT_NE(m, nullptr);
    for (int r = 0; r < 5; r++)
        for (int c = 0; c < 5; c++)
            (*m)(unsigned(r), unsigned(c)).getPt()->getPos() =
                UT_Vector4(float(c), float(r), 0.3f * std::cos(float(r * c)), 1);
    GU_SplineSurface surf(m);
    UT_Vector3 org(1.3f, 2.6f, 4), dir(0, 0, -1);
    float t = 0, u = -1, v = -1;
    UT_Vector3 pos, nml;
    // Accurate 0: the bounding box's top face.
    ASSERT_EQ(surf.intersectRay(org, dir, 100, 0.01f, &t, &pos, &nml, 0), 1);
    EXPECT_NEAR(nml.z(), 1, 1e-6f);
    // Accurate: on the surface, normal along Su × Sv.
    ASSERT_EQ(surf.intersectRay(org, dir, 100, 0.001f, &t, &pos, &nml, 1, &u, &v), 1);
    UT_Vector4 p, su, sv;
    m->evaluateSpline(u, v, p);
    m->evaluateSpline(u, v, su, 1, 0);
    m->evaluateSpline(u, v, sv, 0, 1);
    EXPECT_NEAR(p.x(), 1.3f, 1e-3f);
    EXPECT_NEAR(p.y(), 2.6f, 1e-3f);
    EXPECT_NEAR(4 - t, p.z(), 1e-3f);
    UT_Vector3 n = cross(UT_Vector3(su.x(), su.y(), su.z()), UT_Vector3(sv.x(), sv.y(), sv.z()));
    expectNear(nml, n, 1e-3f * float(n.length()));
    // A ray along the surface's edge x = 4, 0.005 outside: missed at the
    // tight tolerance, met at 0.01.
    UT_Vector3 beside(4.005f, -1, 0), along(0, 1, 0);
    UT_Vector4 edge;
    m->evaluateSpline(1, 0.5f, edge);
    beside.z() = edge.z();
    GU_RayInfo tight;
    tight.init(100, 0, GU_FIND_NEAREST, 0.003f);
    EXPECT_EQ(surf.rayQuery(beside, along, tight) > 0 && tight.myHasHit, false);
    GU_RayInfo loose;
    loose.init(100, 0, GU_FIND_NEAREST, 0.01f);
    EXPECT_GT(surf.rayQuery(beside, along, loose), 0);
    EXPECT_TRUE(loose.myHasHit);
}

namespace {

// det(X·M_X + Y·M_Y + Z·M_Z + W·M_W) of a form of size 1 or 2, with the
// scale of its entries (for a relative test).
double
pencilDet(const GU_PatchHull &h, const UT_Vector3 &p, double *scale)
{
    int r = h.implicitMatrix(0)->rows();
    double m[2][2] = {{0, 0}, {0, 0}};
    *scale = 0;
    for (int i = 0; i < r; i++)
        for (int j = 0; j < r; j++) {
            double v = 0;
            for (int k = 0; k < 4; k++)
                v += (k < 3 ? p[k] : 1.0f) * (*h.implicitMatrix(k))(i + 1, j + 1);
            m[i][j] = v;
            *scale = std::max(*scale, std::fabs(v));
        }
    if (r == 1)
        return m[0][0];
    *scale = *scale * *scale;
    return m[0][0] * m[1][1] - m[0][1] * m[1][0];
}

} // namespace

TEST(GU_BezierHullTest, ImplicitFormVanishesOnThePatch)
{
    struct Case {
        const char *name;
        float z[4];   // corner heights (0,0), (1,0), (0,1), (1,1)
        int fullRank;
        int size;
    } cases[] = {
        {"saddle", {0, 0, 0, 1}, 1, 2},
        {"tilted saddle", {0.2f, -0.4f, 0.5f, 1.3f}, 1, 2},
        {"plane", {0.5f, 0.5f, 0.5f, 0.5f}, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_PatchHull h;
        h.setPatch(2, 2, 0, 1, 0, 1, 0);
        h.point(0, 0) = UT_Vector4(0, 0, c.z[0], 1);
        h.point(0, 1) = UT_Vector4(1, 0, c.z[1], 1);
        h.point(1, 0) = UT_Vector4(0, 1, c.z[2], 1);
        h.point(1, 1) = UT_Vector4(1, 1.2f, c.z[3], 1);
        h.computeBounds();
        ASSERT_EQ(h.computeImplicit(), 1);
        EXPECT_EQ(h.fullRank, c.fullRank);
        ASSERT_EQ(h.implicitMatrix(0)->rows(), c.size);
        // The largest infinity norm is the size.
        float most = 0;
        for (int k = 0; k < 4; k++) {
            const UT_MatrixF &m = *h.implicitMatrix(k);
            for (int i = 1; i <= c.size; i++) {
                float sum = 0;
                for (int j = 1; j <= c.size; j++)
                    sum += std::fabs(m(i, j));
                most = std::max(most, sum);
            }
        }
        EXPECT_NEAR(most, float(c.size), 1e-4f);
        for (float s : {0.1f, 0.5f, 0.9f})
            for (float t : {0.2f, 0.7f}) {
                UT_Vector3 on;
                h.evaluate(s, t, on);
                double scale;
                double det = pencilDet(h, on, &scale);
                EXPECT_LT(std::fabs(det), 1e-4 * std::max(scale, 1e-6)) << s << " " << t;
                double off = pencilDet(h, on + UT_Vector3(0, 0, 0.3f), &scale);
                EXPECT_GT(std::fabs(off), 1e-3) << s << " " << t;
            }
        // Computed once; new bounds ask again.
        EXPECT_EQ(h.implicitReady, 1);
        h.computeBounds();
        EXPECT_EQ(h.implicitReady, 0);
    }
    // A degree above 10, and a patch collapsed to the origin, have no form.
    GU_PatchHull high;
    high.setPatch(12, 2, 0, 1, 0, 1, 0);
    for (int c = 0; c < 12; c++) {
        high.point(0, c) = UT_Vector4(float(c), 0, 0, 1);
        high.point(1, c) = UT_Vector4(float(c), 1, 1, 1);
    }
    EXPECT_EQ(high.computeImplicit(), 0);
    GU_PatchHull zero;
    zero.setPatch(3, 3, 0, 1, 0, 1, 0);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            zero.point(r, c) = UT_Vector4(0, 0, 0, 0);
    EXPECT_EQ(zero.computeImplicit(), 0);
}

TEST(GU_BezierHullTest, ScaledCoefficientsWeighEachPointByItsBinomials)
{
    // Binomials worked by hand (Pascal's triangle); the table ends at 10.
    struct Bin { int d, k; float c; } bins[] = {
        {0, 0, 1}, {2, 1, 2}, {3, 2, 3}, {7, 3, 35}, {10, 5, 252}, {10, 10, 1},
        {4, 5, 0}, {11, 1, 0}, {3, -1, 0}};
    for (const Bin &b : bins) {
        SCOPED_TRACE(std::to_string(b.d) + " " + std::to_string(b.k));
        EXPECT_EQ(GUhullBinomial(b.d, b.k), b.c);
    }
    // m = 2 (rows), n = 3 (columns): C(2, i) = 1 2 1 and C(3, j) = 1 3 3 1.
    GU_PatchHull h;
    h.setPatch(4, 3, 0, 1, 0, 1, 1);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 4; j++)
            h.point(i, j) = UT_Vector4(float(j), float(i), float(i + j), 0.5f + i);
    const float cm[] = {1, 2, 1}, cn[] = {1, 3, 3, 1};
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        UT_MatrixF out;
        h.scaledCoefficients(out, k);
        ASSERT_EQ(out.rows(), 3);
        ASSERT_EQ(out.columns(), 4);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 4; j++) {
                const float p[4] = {float(j), float(i), float(i + j), 0.5f + i};
                EXPECT_EQ(out(i + 1, j + 1), cm[i] * cn[j] * p[k]) << i << " " << j;
            }
    }
}

TEST(GU_BezierHullTest, MakingTheImplicitFormSeedsTheGeneratorWithOne)
{
    // The first two draws of drand48 after srand48(1), from the generator's
    // published constants (x' = 0x5DEECE66D x + 0xB mod 2^48, seed 1 gives
    // x = 0x1330E).
    const double first = 0.041630344771878214, second = 0.45449244472862915;
    GU_PatchHull h;
    h.setPatch(2, 2, 0, 1, 0, 1, 0);
    h.point(0, 0) = UT_Vector4(0, 0, 0, 1);
    h.point(0, 1) = UT_Vector4(1, 0, 0, 1);
    h.point(1, 0) = UT_Vector4(0, 1, 0, 1);
    h.point(1, 1) = UT_Vector4(1, 1, 1, 1);
    h.computeBounds();
    UTsrand48(77);
    UTdrand48();
    ASSERT_EQ(h.computeImplicit(), 1);
    EXPECT_DOUBLE_EQ(UTdrand48(), first);
    // A form already made does no work and leaves the generator alone.
    h.computeImplicit();
    EXPECT_DOUBLE_EQ(UTdrand48(), second);
    h.computeBounds();
    ASSERT_EQ(h.computeImplicit(), 1);
    EXPECT_DOUBLE_EQ(UTdrand48(), first);
}

TEST(GU_BezierHullTest, RaysAndClosestPointsAgreeWithOpenCascade)
{
    // The surface of tests/references/ref_bezier_hulls.cpp: 7 × 7 poles,
    // clamped uniform cubic knots 0 .. 4 both ways.
    GU_Detail d;
    GU_PrimNURBMesh *m = GU_PrimNURBMesh::build(&d, 7, 7, 4, 4);
    ASSERT_NE(m, nullptr);
    for (int r = 0; r < 7; r++)
        for (int c = 0; c < 7; c++) {
            float z = 0.3f * std::sin(0.7f * float(c)) * std::cos(0.5f * float(r));
            (*m)(unsigned(r), unsigned(c)).getPt()->getPos() = UT_Vector4(float(c), float(r), z, 1);
        }
    const float k[] = {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4};
    m->setUBasis(new GB_NURBBasis(k, 11, 4));
    m->setVBasis(new GB_NURBBasis(k, 11, 4));
    GU_RayTree tree(&d, m, 0);
    const std::string fixture = "tests/references/fixtures/bezier_hulls.txt";
    auto rays = kvtest::loadTaggedRecords(fixture, "ray");
    auto nears = kvtest::loadTaggedRecords(fixture, "near");
    ASSERT_EQ(rays.size(), 24u);
    ASSERT_EQ(nears.size(), 24u);
    int interior = 0;
    for (size_t i = 0; i < rays.size(); i++) {
        const std::vector<double> &ray = rays[i];
        SCOPED_TRACE(i);
        UT_Vector3 org = UT_Vector3(float(ray[0]), float(ray[1]), float(ray[2]));
        UT_Vector3 dir = UT_Vector3(float(ray[3]), float(ray[4]), float(ray[5]));
        dir *= float(1 / dir.length());
        GU_RayInfo info;
        info.init(1e18f, 0, GU_FIND_NEAREST, 1e-4f);
        int n = tree.sendRay(org, dir, info);
        if (ray[6] < 0) {
            EXPECT_FALSE(n > 0 && info.myHasHit);
            continue;
        }
        ASSERT_GT(n, 0);
        EXPECT_NEAR(info.myT, ray[6], 1e-4);
    }
    for (size_t i = 0; i < nears.size(); i++) {
        const std::vector<double> &p = nears[i];
        SCOPED_TRACE(i);
        GU_RayMinInfo mi;
        mi.init(1e6f, 1e-14f);
        mi.refine = 1;
        ASSERT_GT(tree.minimumPoint(UT_Vector3(float(p[0]), float(p[1]), float(p[2])), mi), 0);
        // The projection finds the stationary points of the distance; where
        // the nearest point lies on the surface's border (no stationary
        // point) ours is nearer than its answer, and on the border.
        double ours = std::sqrt(mi.d2);
        bool border = mi.u1 < 1e-4f || mi.u1 > 4 - 1e-4f || mi.v1 < 1e-4f || mi.v1 > 4 - 1e-4f;
        if (border && ours < p[3]) {
            continue;
        }
        EXPECT_NEAR(ours, p[3], 1e-5);
        interior++;
    }
    EXPECT_GE(interior, 12);
    // Nearest pairs of two cubic spans against the extrema of the curves;
    // a pair at an end of either span may be nearer than every stationary
    // pair the extrema report.
    auto pairs = kvtest::loadTaggedRecords(fixture, "pair");
    ASSERT_EQ(pairs.size(), 8u);
    int compared = 0;
    for (size_t i = 0; i < pairs.size(); i++) {
        const std::vector<double> &q = pairs[i];
        SCOPED_TRACE(i);
        std::vector<UT_Vector4> a, b;
        for (int k = 0; k < 4; k++) {
            a.emplace_back(float(q[3 * k]), float(q[3 * k + 1]), float(q[3 * k + 2]), 1.0f);
            b.emplace_back(float(q[12 + 3 * k]), float(q[13 + 3 * k]), float(q[14 + 3 * k]), 1.0f);
        }
        GU_CurveHull ca = curveOf(a), cb = curveOf(b);
        GU_RayMinInfo mi;
        mi.init(1e6f);
        mi.refine = 1;
        ASSERT_EQ(ca.nearestPair(cb, mi, 4), 1);
        double ours = std::sqrt(mi.d2);
        bool atEnd = mi.u1 < 1e-4f || mi.u1 > 1 - 1e-4f || mi.u2 < 1e-4f || mi.u2 > 1 - 1e-4f;
        if (q[24] < 0 || (atEnd && ours < q[24]))
            continue;
        EXPECT_NEAR(ours, q[24], 1e-4);
        compared++;
    }
    EXPECT_GE(compared, 6);
}

TEST(GU_BezierHullTest, BezierSurfacePatchesComeFromTheirControlPoints)
{
    // A Bezier surface of 2 × 3 bicubic patches (7 × 10 vertices), rational:
    // rays through the tree meet it where its own evaluation puts it.
    GU_Detail d;
    GU_PrimBezierMesh *m = rationalBezierSurface(d);
    ASSERT_TRUE(m && m->isRational());
    GU_RayTree tree(&d, m, 0);
    ASSERT_EQ(tree.leafCount(), 6);
    EXPECT_EQ(tree.leaf(0)->kind(), GU_RayLeafKind::BezierSurface);
    int hits = 0;
    for (float x : {0.4f, 2.9f, 5.5f, 8.6f})
        for (float y : {0.3f, 3.1f, 5.7f}) {
            SCOPED_TRACE(x * 100 + y);
            GU_RayInfo info;
            info.init(1e18f, 0, GU_FIND_NEAREST, 1e-3f);
            if (tree.sendRay(UT_Vector3(x, y, 5), UT_Vector3(0, 0, -1), info) <= 0)
                continue;
            hits++;
            UT_Vector4 P;
            ASSERT_GE(m->evaluateSpline(info.myU, info.myV, P), 0);
            EXPECT_NEAR(P.x(), x, 2e-3f);
            EXPECT_NEAR(P.y(), y, 2e-3f);
            EXPECT_NEAR(P.z(), 5 - info.myT, 2e-3f);
        }
    EXPECT_EQ(hits, 12);
}

TEST(GU_BezierHullTest, SurfaceHitsCarryTheSurfaceNormal)
{
    // A NURB surface over the knot domain [0, 4]² and a rational Bezier
    // surface of 2 × 3 patches; every ray down onto them reports the point
    // and the normal that scipy's evaluation of the surface gives at the
    // hit's (u, v) (tests/gu/surface_normal_ref.py). The hit's (u, v)
    // already lies in the surface's knot domain (a patch's intervals are
    // its breakpoints), so the normal is evaluated there as it stands:
    // mapping it once more as if it were a unit parameter would clamp it to
    // [0, 1] and take the normal of another place on a domain like [0, 4].
    GU_Detail d;
    GU_PrimNURBMesh *nurb = GU_PrimNURBMesh::build(&d, 7, 7, 4, 4);
    GU_PrimBezierMesh *bez = rationalBezierSurface(d);
    ASSERT_TRUE(nurb && bez && bez->isRational());
    for (int r = 0; r < 7; r++)
        for (int c = 0; c < 7; c++)
            (*nurb)(unsigned(r), unsigned(c)).getPt()->getPos() = UT_Vector4(
                float(c), float(r), 0.6f * std::sin(0.7f * float(c)) * std::cos(0.5f * float(r)),
                1);
    const float k[] = {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4};
    nurb->setUBasis(new GB_NURBBasis(k, 11, 4));
    nurb->setVBasis(new GB_NURBBasis(k, 11, 4));
    // The full knot vectors of a basis: a Bezier basis's breakpoints are
    // knots of multiplicity order - 1 inside and order at the ends.
    auto knots = [](const GB_Basis &b, bool bezier) {
        std::ostringstream os;
        const int n = b.getLength(), o = b.getOrder();
        for (int i = 0; i < n; i++) {
            const int times = !bezier ? 1 : (i == 0 || i == n - 1) ? o : o - 1;
            for (int j = 0; j < times; j++)
                os << b.getKnot(i) << " ";
        }
        return os.str();
    };
    struct Case {
        const char *name;
        GEO_SplineSurface *surf;
        bool bezier;
        float xMax, yMax;
    } cases[] = {{"nurb", nurb, false, 6, 6}, {"bezier", bez, true, 9, 6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_RayTree tree(&d, c.surf, 0);
        struct Hit {
            float t, u, v;
            UT_Vector3 n;
        };
        std::vector<Hit> hits;
        for (float fx : {0.13f, 0.41f, 0.77f})
            for (float fy : {0.22f, 0.58f, 0.91f}) {
                GU_RayInfo info;
                info.init(1e18f, 0, GU_FIND_NEAREST, 1e-4f);
                ASSERT_GT(tree.sendRay(UT_Vector3(fx * c.xMax, fy * c.yMax, 5),
                                       UT_Vector3(0, 0, -1), info),
                          0);
                hits.push_back({info.myT, info.myU, info.myV, info.myNml});
            }
        std::ostringstream req;
        req.precision(9);
        req << c.surf->getUBasis()->getOrder() << " " << c.surf->getVBasis()->getOrder() << " "
            << c.surf->getNumRows() << " " << c.surf->getNumCols() << "\n"
            << knots(*c.surf->getUBasis(), c.bezier) << "\n"
            << knots(*c.surf->getVBasis(), c.bezier) << "\n";
        for (unsigned r = 0; r < c.surf->getNumRows(); r++)
            for (unsigned col = 0; col < c.surf->getNumCols(); col++) {
                const UT_Vector4 &p = (*c.surf)(r, col).getPos();
                req << p.x() << " " << p.y() << " " << p.z() << " " << p.w() << "\n";
            }
        req << hits.size() << "\n";
        for (const Hit &h : hits)
            req << h.u << " " << h.v << "\n";
        const auto ref = gufit::runReference(req.str(), "surface_normal_ref.py");
        ASSERT_EQ(ref.size(), hits.size());
        for (size_t i = 0; i < ref.size(); i++) {
            SCOPED_TRACE(i);
            const std::vector<double> &q = ref[i];
            const Hit &h = hits[i];
            // The hit lies on the surface where the ray meets it ...
            EXPECT_NEAR(5 - h.t, q[2], 2e-3);
            // ... and its normal is the surface's there, up to its sense.
            const double len = h.n.length();
            ASSERT_GT(len, 0.0);
            const double dot = (h.n.x() * q[3] + h.n.y() * q[4] + h.n.z() * q[5]) / len;
            EXPECT_NEAR(std::fabs(dot), 1.0, 1e-4);
        }
    }
}

namespace {

// A matrix of rows × cols whose point (r, c) is marked with x = 10 r + c + 1.
void
markedMatrix(GU_PointMatrix &m, int rows, int cols)
{
    ASSERT_TRUE(m.reshape(rows, cols));
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            m(r, c) = UT_Vector4(float(10 * r + c + 1), 0, 0, 1);
}

} // namespace

TEST(GU_BezierHullTest, PointMatrixResizesMakesRowsAndGrows)
{
    // Each case's shape worked by hand from the matrix's rules: the rows,
    // each row's count and storage, the column count given to new rows,
    // the row array's capacity, and the marks of points that must remain
    // (0 for a point that new storage holds, (0, 0, 0, 1)).
    struct Mark {
        int r, c;
        float x;
    };
    struct Case {
        const char *name;
        std::function<void(GU_PointMatrix &)> steps;
        std::vector<int> counts, storage;
        int columnCount, rowCapacity;
        std::vector<Mark> marks;
    };
    const Case cases[] = {
        {"resize cuts rows and columns, keeping the rest",
         [](GU_PointMatrix &m) {
             markedMatrix(m, 3, 4);
             m.resize(2, 2);
         },
         {2, 2}, {2, 2}, 2, 2, {{0, 0, 1}, {0, 1, 2}, {1, 0, 11}, {1, 1, 12}}},
        {"resize to more columns gives storage, not points",
         [](GU_PointMatrix &m) {
             markedMatrix(m, 3, 4);
             m.resize(3, 6);
         },
         {4, 4, 4}, {6, 6, 6}, 6, 3, {{0, 3, 4}, {2, 0, 21}, {2, 3, 24}}},
        {"resize to more rows makes none",
         [](GU_PointMatrix &m) {
             markedMatrix(m, 2, 2);
             m.resize(5, 2);
         },
         {2, 2}, {2, 2}, 2, 5, {{1, 1, 12}}},
        {"resize to 0 rows empties the matrix",
         [](GU_PointMatrix &m) {
             markedMatrix(m, 2, 3);
             m.resize(0, 3);
         },
         {}, {}, 0, 0, {}},
        {"resize on an empty matrix only sets the capacities",
         [](GU_PointMatrix &m) { m.resize(3, 4); }, {}, {}, 4, 3, {}},
        {"makeRows with index at first replaces that slot",
         [](GU_PointMatrix &m) {
             markedMatrix(m, 3, 3);
             EXPECT_EQ(m.makeRows(1, 1, 2), 1);
         },
         {3, 2, 3}, {3, 3, 3}, 3, 3, {{0, 2, 3}, {1, 0, 0}, {1, 1, 0}, {2, 2, 23}}},
        {"makeRows past first renews every slot from first on",
         [](GU_PointMatrix &m) {
             markedMatrix(m, 3, 3);
             EXPECT_EQ(m.makeRows(5, 1, 7), 5);
         },
         {3, 3, 3}, {3, 3, 3}, 3, 3, {{0, 1, 2}, {1, 0, 0}, {2, 2, 0}}},
        {"makeRows past first on a matrix without rows makes none",
         [](GU_PointMatrix &m) {
             m.resize(4, 2);
             EXPECT_EQ(m.makeRows(2, 0, 0), 2);
         },
         {}, {}, 2, 4, {}},
        {"getOrGrow on an empty matrix makes every row up to it",
         [](GU_PointMatrix &m) {
             UT_Vector4 *p = m.getOrGrow(2, 1);
             ASSERT_NE(p, nullptr);
             *p = UT_Vector4(99, 0, 0, 1);
         },
         {2, 2, 2}, {2, 2, 2}, 2, 3, {{0, 0, 0}, {2, 0, 0}, {2, 1, 99}}},
        {"getOrGrow past row 0's points extends every row",
         [](GU_PointMatrix &m) {
             markedMatrix(m, 2, 2);
             UT_Vector4 *p = m.getOrGrow(1, 4);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->x(), 0.0f);
         },
         {5, 5}, {5, 5}, 5, 2, {{0, 0, 1}, {0, 1, 2}, {1, 1, 12}, {0, 4, 0}, {1, 2, 0}}},
        {"getOrGrow past the last row adds rows as long as row 0",
         [](GU_PointMatrix &m) {
             markedMatrix(m, 2, 3);
             UT_Vector4 *p = m.getOrGrow(3, 0);
             ASSERT_NE(p, nullptr);
         },
         {3, 3, 3, 3}, {3, 3, 3, 3}, 3, 4, {{1, 2, 13}, {3, 2, 0}}},
        {"getOrGrow growing both ways: every row reaches the column",
         [](GU_PointMatrix &m) {
             markedMatrix(m, 1, 2);
             UT_Vector4 *p = m.getOrGrow(2, 3);
             ASSERT_NE(p, nullptr);
         },
         {4, 4, 4}, {4, 4, 4}, 4, 3, {{0, 1, 2}, {0, 3, 0}, {2, 3, 0}}},
        {"getOrGrow within the matrix changes nothing",
         [](GU_PointMatrix &m) {
             markedMatrix(m, 2, 3);
             UT_Vector4 *p = m.getOrGrow(1, 2);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->x(), 13.0f);
         },
         {3, 3}, {3, 3}, 3, 2, {{1, 2, 13}}},
        {"a negative or too large index is refused and changes nothing",
         [](GU_PointMatrix &m) {
             markedMatrix(m, 2, 3);
             EXPECT_EQ(m.getOrGrow(-1, 0), nullptr);
             EXPECT_EQ(m.getOrGrow(0, GU_ROWMATRIX_MAX_INDEX), nullptr);
             EXPECT_EQ(m.getOrGrow(GU_ROWMATRIX_MAX_INDEX, 0), nullptr);
             EXPECT_EQ(m.makeRows(-1, 0, 0), -1);
             EXPECT_EQ(m.makeRows(GU_ROWMATRIX_MAX_INDEX, 0, 0), -1);
             GU_PointMatrix big;
             EXPECT_FALSE(big.reshape(GU_ROWMATRIX_MAX_INDEX + 1, 2));
             EXPECT_TRUE(big.empty());
         },
         {3, 3}, {3, 3}, 3, 2, {{0, 0, 1}, {1, 2, 13}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_PointMatrix m;
        c.steps(m);
        ASSERT_EQ(m.rows(), int(c.counts.size()));
        EXPECT_EQ(m.cols(), c.counts.empty() ? 0 : c.counts[0]);
        EXPECT_EQ(m.columnCount(), c.columnCount);
        EXPECT_EQ(m.rowCapacity(), c.rowCapacity);
        for (int r = 0; r < m.rows(); r++) {
            SCOPED_TRACE(r);
            EXPECT_EQ(m.row(r).count, c.counts[size_t(r)]);
            EXPECT_EQ(int(m.row(r).data.size()), c.storage[size_t(r)]);
        }
        for (const Mark &k : c.marks) {
            SCOPED_TRACE(10 * k.r + k.c);
            EXPECT_EQ(m(k.r, k.c).x(), k.x);
            EXPECT_EQ(m(k.r, k.c).w(), 1.0f);
        }
        // A copy holds the same rows and points of its own.
        GU_PointMatrix copy(m);
        ASSERT_EQ(copy.rows(), m.rows());
        for (int r = 0; r < m.rows(); r++)
            for (int k = 0; k < m.row(r).count; k++)
                EXPECT_EQ(copy(r, k).x(), m(r, k).x());
        if (copy.rows() && copy.cols()) {
            copy(0, 0) = UT_Vector4(-5, 0, 0, 1);
            EXPECT_NE(m(0, 0).x(), -5.0f);
        }
    }
}

// A rational patch with unequal weights: the position and its first and
// second partials through the quotient rule, against the derivatives of
// the Bernstein form (sympy, notes' patch_ref.py transcription).
// Values from tests/gu/rational_patch_ref.py: the exact derivatives of the
// patch's rational Bernstein quotient.
TEST(GU_BezierHullTest, RationalPatchPartialsMatchTheBernsteinForm)
{
    const float pts[2][3][4] = {{{0, 0, 0, 1}, {1, 0, 1, 2}, {2, 0, 0, 1}},
                                {{0, 1, 1, 1}, {1, 1, 2, 0.5f}, {2, 1, 0, 3}}};
    GU_PatchHull h;
    h.setPatch(3, 2, 0, 1, 0, 1, 1);
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 3; c++) {
            const float *p = pts[r][c];
            h.point(r, c) = UT_Vector4(p[0] * p[3], p[1] * p[3], p[2] * p[3], p[3]);
        }
    h.computeBounds();
    UT_Vector3 S, Ss, St, Sst, Sss, Stt, P;
    h.evaluatePartials(0.3f, 0.6f, S, Ss, St, Sst, Sss, Stt);
    h.evaluate(0.3f, 0.6f, P);
    expectNear(S, UT_Vector3(0.74608696f, 0.50608696f, 0.76695652f), 1e-5f);
    expectNear(P, S, 1e-6f);
    expectNear(Ss, UT_Vector3(2.5418526f, 0.0653308f, -0.2900567f), 1e-4f);
    expectNear(St, UT_Vector3(0.0571645f, 1.0415123f, 0.3609830f), 1e-4f);
    expectNear(Sst, UT_Vector3(1.9983496f, -0.0033139f, -2.2776625f), 1e-4f);
    expectNear(Sss, UT_Vector3(-1.0079461f, 2.1593885f, -4.7563672f), 1e-4f);
    expectNear(Stt, UT_Vector3(0.0447374f, 0.8150966f, 0.2825084f), 1e-4f);
    // The box holds the divided control points.
    EXPECT_FLOAT_EQ(h.box.hi[2], 2.0f);
    EXPECT_FLOAT_EQ(h.box.lo[2], 0.0f);
}

// Clipping to a local interval in u or v keeps the patch's shape over that
// interval: the clipped patch at (s, t) is the original's Bernstein form at
// the matching point; the interval and box stay. An empty interval changes
// nothing.
TEST(GU_BezierHullTest, ClippedPatchesFollowTheOriginalOverTheirInterval)
{
    auto make = [](GU_PatchHull &h) {
        // 4 u points (cubic) by 3 v rows (quadratic), rational.
        h.setPatch(4, 3, 0, 1, 0, 1, 1);
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 4; c++) {
                const float w = 1.0f + 0.25f * float((r + 2 * c) % 3);
                h.point(r, c) = UT_Vector4(float(c) * w, float(r) * w,
                                           float((r * c) % 4 - 1) * w, w);
            }
        h.computeBounds();
    };
    struct Case {
        const char *name;
        bool u;
        float a, b;
    } cases[] = {
        {"u inside", true, 0.2f, 0.7f}, {"u from 0", true, 0.0f, 0.4f},
        {"u to 1", true, 0.35f, 1.0f},  {"v inside", false, 0.1f, 0.6f},
        {"v to 1", false, 0.5f, 1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_PatchHull h, original;
        make(h);
        make(original);
        const GU_RayBox box = h.box;
        if (c.u)
            h.clipU(c.a, c.b);
        else
            h.clipV(c.a, c.b);
        EXPECT_FLOAT_EQ(h.uLength, 1.0f);
        EXPECT_FLOAT_EQ(h.vStart, 0.0f);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(h.box.lo[k], box.lo[k]);
            EXPECT_EQ(h.box.hi[k], box.hi[k]);
        }
        for (float s : {0.0f, 0.3f, 1.0f})
            for (float t : {0.0f, 0.6f, 1.0f}) {
                const double m = c.a + double(c.u ? s : t) * (c.b - c.a);
                const UT_Vector3 want =
                    c.u ? bernsteinPatch(original, m, t) : bernsteinPatch(original, s, m);
                UT_Vector3 got;
                h.evaluate(s, t, got);
                expectNear(got, want, 1e-5f);
            }
    }
    GU_PatchHull h, original;
    make(h);
    make(original);
    h.clipU(0.5f, 0.5f);
    h.clipV(0.6f, 0.2f);
    for (int r = 0; r < 3; r++)
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(h.points(r, k), original.points(r, k));
}

// Iso curves of a rational patch are the patch's own points along the line
// (checked against the Bernstein sum), carry the other direction's interval
// and the rational flag; a degree-1 evaluation has the chord as its rate and
// no second rate; children with equal keys come out 2, 0, 1, 3.
TEST(GU_BezierHullTest, IsoCurvesLineOrderAndChordRates)
{
    GU_PatchHull h;
    h.setPatch(4, 3, 0.5f, 2.0f, -1.0f, 0.5f, 1);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++) {
            const float w = 1.0f + 0.5f * float((2 * r + c) % 3);
            h.point(r, c) = UT_Vector4(float(c) * w, float(r * r) * w, float(c - r) * w, w);
        }
    h.computeBounds();
    for (float a : {0.0f, 0.35f, 1.0f}) {
        SCOPED_TRACE(a);
        GU_CurveHull cu, cv;
        h.isoCurveU(cu, a);
        h.isoCurveV(cv, a);
        ASSERT_EQ(cu.cvs.size(), 3u);
        ASSERT_EQ(cv.cvs.size(), 4u);
        EXPECT_FLOAT_EQ(cu.uStart, -1.0f);
        EXPECT_FLOAT_EQ(cu.uLength, 0.5f);
        EXPECT_FLOAT_EQ(cv.uStart, 0.5f);
        EXPECT_FLOAT_EQ(cv.uLength, 2.0f);
        EXPECT_EQ(cu.rational, 1);
        EXPECT_EQ(cv.rational, 1);
        for (float b : {0.0f, 0.6f, 1.0f}) {
            expectNear(bernsteinCurve(cu.cvs, b), bernsteinPatch(h, a, b), 1e-5f);
            expectNear(bernsteinCurve(cv.cvs, b), bernsteinPatch(h, b, a), 1e-5f);
        }
    }

    // Degree 1 by hand: P = 0.75 P0 + 0.25 P1, d1 = P1 - P0, d2 = 0.
    const UT_Vector4 line[2] = {UT_Vector4(1, 2, 3, 1), UT_Vector4(5, -2, 3, 3)};
    UT_Vector4 p, d1, d2;
    GUevalBezier(0.25f, line, 2, p, &d1, &d2);
    EXPECT_EQ(p, UT_Vector4(2, 1, 3, 1.5f));
    EXPECT_EQ(d1, UT_Vector4(4, -4, 0, 2));
    EXPECT_EQ(d2, UT_Vector4(0, 0, 0, 0));

    // Insertion by ascending key, child 2 then 0, 1, 3; ties keep that order.
    struct Case {
        const char *name;
        float keys[4];
        int order[4];
    } cases[] = {
        {"all equal", {1, 1, 1, 1}, {2, 0, 1, 3}},
        {"ascending by index", {0, 1, 2, 3}, {0, 1, 2, 3}},
        {"child 0 below child 2", {0.5f, 2, 1, 2}, {0, 2, 1, 3}},
        {"child 3 first", {1, 1, 1, 0}, {3, 2, 0, 1}},
        {"child 1 ties child 2", {3, 2, 2, 5}, {2, 1, 0, 3}},
    };
    ASSERT_TRUE(h.makeChildren(false));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 4; i++)
            h.children[i]->key = c.keys[i];
        GU_PatchHull *order[4];
        h.sortChildren(order);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(order[i], h.children[c.order[i]].get()) << i;
    }
}
