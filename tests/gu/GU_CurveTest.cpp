#include "gu/GU_Curve.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GD_TrimLoop.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_ConvertParms.h"
#include "gu/cache/GU_CurveCache.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimPoly.h"
#include "gu/ray/GU_RayIntersect.h"
#include "math/UT_MatrixF.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include "tests/gu/GU_TestCurves.h"
#include "tests/gu/GuPollWatch.h"
#include "tests/gu/GuThreadErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace gu_curve_test {


// An open uniform end-interpolated cubic through the given control points.
GU_PrimNURBCurve *
nurbOf(GU_Detail &d, const std::vector<UT_Vector3> &pts, int closed = 0)
{
    GU_PrimNURBCurve *c = GU_PrimNURBCurve::build(&d, int(pts.size()), 4, closed, 1, 1);
    GUplaceCurvePoints(c, pts);
    return c;
}

const std::vector<UT_Vector3> theWave = {{0, 0, 0}, {1, 1, 0}, {2, -1, 0}, {3, 1, 0},
                                          {4, -1, 0}, {5, 1, 0}, {6, 0, 0}};

int
groupNamed(const GU_Detail &d, const char *prefix)
{
    int n = 0;
    for (GB_Group *g = d.primitiveGroups().head(); g; g = GB_GroupList::following(g))
        if (std::string(g->getName()).rfind(prefix, 0) == 0)
            n++;
    return n;
}

} // namespace gu_curve_test

using namespace gu_curve_test;

TEST(GU_CurveTest, NormalsOfTheVertexLoop)
{
    GU_Detail d;
    int nOff = d.addNormalAttribute(GEO_POINT_DICT);
    ASSERT_GE(nOff, 0);
    // One vertex: the edge to itself adds nothing.
    GU_PrimNURBCurve *one = GU_PrimNURBCurve::build(&d, 2, 2, 0, 0, 1);
    ASSERT_NE(one, nullptr);
    one->setSize(1);
    one->getVertex(0).getPt()->setPos(UT_Vector4(3, 4, 5, 1));
    one->accumulateNormal(nOff);
    const float *n1 = one->getVertex(0).getPt()->getData().floatAt(nOff);
    EXPECT_EQ(n1[0], 0.0f);
    EXPECT_EQ(n1[1], 0.0f);
    EXPECT_EQ(n1[2], 0.0f);

    // A square traced counter-clockwise in z = 0, open but taken as a loop,
    // its last vertex back on the first point: every point gains the unit
    // normal once per vertex, so the shared one twice.
    GU_PrimNURBCurve *sq = nurbOf(d, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}});
    sq->getVertex(4).setPt(sq->getVertex(0).getPt());
    sq->accumulateNormal(nOff);
    UT_Vector3 expect;
    sq->GU_Curve::computeNormal(expect);
    // The sums as written, (a.y + b.y)(b.x - a.x) counter-clockwise, give -z.
    EXPECT_NEAR(expect.z(), -1.0f, 1e-6f);
    for (int i = 0; i < 4; i++) {
        const float *n = sq->getVertex(unsigned(i)).getPt()->getData().floatAt(nOff);
        EXPECT_NEAR(n[2], i == 0 ? -2.0f : -1.0f, 1e-6f);
        EXPECT_NEAR(n[0], 0, 1e-6f);
    }
}

TEST(GU_CurveTest, PointNoticesReachTheRightCache)
{
    GU_Detail d;
    d.setCacheFlags(GU_FLAG_CACHES_ON);
    GU_PrimNURBCurve *c = nurbOf(d, theWave);
    // Vertex 6 shares vertex 0's point: a notice for it refreshes only the
    // highest vertex's span (the last one).
    c->getVertex(6).setPt(c->getVertex(0).getPt());
    GU_CacheRequest req;
    req.lod = 2;
    c->buildDisplayCache(req);
    ASSERT_NE(c->getDisplayCache(), nullptr);
    EXPECT_NE(d.cacheFlags() & GU_FLAG_HAS_CACHES, 0u);
    int all = c->curveCache()->getLastEvaluatedSpans();
    EXPECT_EQ(all, 4);
    c->notifyPoint(GU_CACHE_DISPLAY, c->getVertex(0).getPt());
    EXPECT_EQ(c->getDisplayCache(), nullptr);
    c->buildDisplayCache(req);
    EXPECT_EQ(c->curveCache()->getLastEvaluatedSpans(), 1);

    // An empty group leaves the display cache alone but still dirties the
    // ray cache.
    c->buildRayCache();
    ASSERT_NE(c->getRayCache(), nullptr);
    GB_PointGroup *empty = static_cast<GB_PointGroup *>(d.pointGroups().newGroup("none", 0));
    c->notifyPointGroup(GU_CACHE_ALL, empty);
    EXPECT_NE(c->getDisplayCache(), nullptr);
    EXPECT_EQ(c->getRayCache(), nullptr);

    // Kept caches hand out the one tree, rebuilt after an invalidation.
    int created = -1;
    GU_RayIntersect *t1 = c->getRayIntersector(&created);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(c->getRayIntersector(&created), t1);
    c->GU_Curve::notify(GU_CACHE_RAY);
    EXPECT_EQ(c->getRayCache(), nullptr);
    EXPECT_NE(c->getRayIntersector(&created), nullptr);
    EXPECT_EQ(created, 0);
    c->freeCaches();
    EXPECT_FALSE(c->hasDisplayCache());
    EXPECT_FALSE(c->hasRayCache());

    // Without kept caches every call makes a tree the caller deletes.
    d.setCacheFlags(0);
    GU_RayIntersect *a = c->getRayIntersector(&created);
    EXPECT_EQ(created, 1);
    EXPECT_FALSE(c->hasRayCache());
    delete a;
}

TEST(GU_CurveTest, SampleCountsAndRayTreeSamples)
{
    GU_Detail d;
    // count = (n - 1) x lod x 12 + n truncated, at least 3, n the knots
    // minus the order (NURB) or the breakpoints (Bezier, knots 0, 1, 2 ...);
    // a closed curve has one fewer and u1 steps back by (u1 - u0) / count.
    struct Case {
        int bezier, nverts, order, closed;
        float lod;
        int count;
        float u0, u1;
    } cases[] = {
        {0, 7, 4, 0, 1.0f, 6 * 12 + 7, 0, 4}, // knots 0 0 0 0 1 2 3 4 4 4 4: n = 7
        {0, 7, 4, 0, 0.3f, 28, 0, 4},         // 6 x 3.6 + 7 = 28.6
        {0, 4, 4, 0, 0.0f, 4, 0, 1},
        {1, 4, 4, 0, 0.0f, 3, 0, 1},          // two breakpoints: at least 3
        {1, 7, 4, 0, 0.25f, 9, 0, 2},         // three breakpoints: 2 x 3 + 3
        {1, 3, 4, 1, 0.0f, 2, 0, 0.5f},       // closed: 3 - 1, 1 - 1 / 2
        {1, 6, 4, 1, 0.5f, 14, 0, 2 - 2 / 14.0f}, // 2 x 6 + 3 = 15, then 14
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << (k.bezier ? "Bezier " : "NURB ") << k.nverts
                                        << (k.closed ? " closed" : " open") << " lod " << k.lod);
        GU_Curve *c = k.bezier ? static_cast<GU_Curve *>(
                                     GU_PrimBezierCurve::build(&d, k.nverts, k.order, k.closed, 1))
                               : GU_PrimNURBCurve::build(&d, k.nverts, k.order, k.closed, 1, 1);
        ASSERT_NE(c, nullptr);
        float u0 = -1, u1 = -1;
        int count = 0;
        ASSERT_EQ(c->sampleCount(k.lod, u0, u1, count), 0);
        EXPECT_EQ(count, k.count);
        EXPECT_FLOAT_EQ(u0, k.u0);
        EXPECT_FLOAT_EQ(u1, k.u1);
    }
    GU_PrimNURBCurve *c = nurbOf(d, theWave);
    std::vector<UT_Vector4> out;
    GU_CurveLod lod;
    lod.useDivisions = 1;
    lod.divisions = 3;
    ASSERT_EQ(c->sampleForRayTree(lod, out), 0);
    // Four spans, four samples each, plus the end point.
    ASSERT_EQ(out.size(), 17u);
    UT_Vector4 end;
    c->evaluateAt(4.0f, end);
    EXPECT_NEAR(out.back().x(), end.x(), 1e-5f);
    // A level of detail from a synth that would need gigabytes fails.
    lod.useDivisions = 0;
    lod.lod = 1e12f;
    EXPECT_EQ(c->sampleForRayTree(lod, out), -1);
    lod.lod = std::nanf("");
    EXPECT_EQ(c->sampleForRayTree(lod, out), -1);
    float u0, u1;
    int count;
    EXPECT_EQ(c->sampleCount(1e12f, u0, u1, count), -1);
}

// The room check reads only the knot indices; a knot that is not a number
// fails the evaluation itself, and the caller's array keeps its count.
TEST(GU_CurveTest, FailedRayTreeSamplingKeepsTheCount)
{
    GU_Detail d;
    GU_PrimNURBCurve *c = nurbOf(d, theWave);
    GU_CurveLod lod;
    lod.useDivisions = 1;
    lod.divisions = 3;
    std::vector<UT_Vector4> sampled;
    ASSERT_EQ(c->sampleForRayTree(lod, sampled), 0);
    ASSERT_EQ(sampled.size(), 17u);
    int first, last;
    c->getBasis()->getValidInterval(first, last);
    c->getBasis()->setKnot(first, std::nanf(""));
    const struct {
        const char *name;
        size_t size;
    } cases[] = {{"empty", 0}, {"shorter than the room", 17}, {"one entry", 1}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<UT_Vector4> out(k.size, UT_Vector4(7, 7, 7, 1));
        EXPECT_EQ(c->sampleForRayTree(lod, out), -1);
        EXPECT_EQ(out.size(), k.size);
    }
}

TEST(GU_CurveTest, RaiseOrderCarriesFloatsOnly)
{
    GU_Detail d;
    int ioff = d.addAttribute("id", 4, GB_ATTRIB_INT, nullptr, GEO_POINT_DICT);
    ASSERT_GE(ioff, 0);
    GU_PrimNURBCurve *c = nurbOf(d, {{0, 0, 0}, {1, 2, 0}, {2, 2, 0}, {3, 0, 0}});
    UT_Vector4 before, after;
    c->evaluateAt(0.4f, before);
    ASSERT_EQ(c->GU_Curve::raiseOrder(6), 0);
    EXPECT_EQ(c->getOrder(), 6);
    c->evaluateAt(0.4f, after);
    EXPECT_NEAR(before.x(), after.x(), 1e-5f);
    EXPECT_NEAR(before.y(), after.y(), 1e-5f);

    // A float point attribute rides along the raise.
    GU_Detail e;
    int t = e.addAttribute("t", 4, GB_ATTRIB_FLOAT, nullptr, GEO_POINT_DICT);
    GU_PrimBezierCurve *b = GU_PrimBezierCurve::build(&e, 4, 4, 0, 1);
    GUplaceCurvePoints(b, {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}});
    for (int i = 0; i < 4; i++)
        *b->getVertex(unsigned(i)).getPt()->getData().floatAt(t) = float(i);
    ASSERT_EQ(b->GU_Curve::raiseOrder(5), 0);
    ASSERT_EQ(b->getVertexCount(), 5);
    // Linear values stay linear: 0, 0.75, 1.5, 2.25, 3.
    for (int i = 0; i < 5; i++)
        EXPECT_NEAR(*b->getVertex(unsigned(i)).getPt()->getData().floatAt(t), 0.75f * i, 1e-5f);
}

// The wave's end-interpolated uniform cubic has the knots 0 0 0 0 1 2 3 4
// 4 4 4, so its Greville abscissae (the mean of knots i + 1 .. i + 3) are
// 0, 1/3, 1, 2, 3, 11/3 and 4. Positions and the carried point value
// w = i * i there are those of scipy.interpolate.BSpline over the same
// knots and control values.
TEST(GU_CurveTest, GrevillePolygonAndFaceSetup)
{
    const struct {
        float u, x, y, w;
    } greville[] = {
        {0.0f, 0.0f, 0.0f, 0.0f},
        {0.3333333f, 0.8487654f, 0.4382716f, 1.151235f},
        {1.0f, 1.916667f, -0.1666667f, 4.083333f},
        {2.0f, 3.0f, 0.3333333f, 9.333333f},
        {3.0f, 4.083333f, -0.1666667f, 17.08333f},
        {3.666667f, 5.151235f, 0.4382716f, 26.96605f},
        {4.0f, 6.0f, 0.0f, 36.0f},
    };
    for (int carry : {0, 1}) {
        SCOPED_TRACE(carry ? "with a float point value" : "positions alone");
        GU_Detail d;
        int w = -1;
        if (carry) {
            w = d.addAttribute("w", 4, GB_ATTRIB_FLOAT, nullptr, GEO_POINT_DICT);
            ASSERT_GE(w, 0);
        }
        GU_PrimNURBCurve *c = nurbOf(d, theWave);
        for (int i = 0; carry && i < 7; i++)
            *c->getVertex(unsigned(i)).getPt()->getData().floatAt(w) = float(i * i);
        GEO_PrimPoly *p = c->buildGrevillePolygon(&d);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->getVertexCount(), 7);
        EXPECT_FALSE(p->isClosed());
        for (int i = 0; i < 7; i++) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(c->getBasis()->getGreville(i, 1), greville[i].u, 1e-5f);
            const GEO_Point *pt = p->getVertex(unsigned(i)).getPt();
            ASSERT_NE(pt, nullptr);
            // Each vertex of the polygon has a point of its own.
            EXPECT_NE(pt, c->getVertex(unsigned(i)).getPt());
            EXPECT_NEAR(pt->getPos().x(), greville[i].x, 1e-5f);
            EXPECT_NEAR(pt->getPos().y(), greville[i].y, 1e-5f);
            if (carry) {
                EXPECT_NEAR(*pt->getData().floatAt(w), greville[i].w, 1e-4f);
            }
        }
    }
    // A closed curve gives a closed polygon, one vertex per curve vertex.
    GU_Detail d;
    GU_PrimNURBCurve *ring = nurbOf(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 1);
    ASSERT_NE(ring, nullptr);
    GEO_PrimPoly *closedPoly = ring->buildGrevillePolygon(&d);
    ASSERT_NE(closedPoly, nullptr);
    EXPECT_TRUE(closedPoly->isClosed());
    EXPECT_EQ(closedPoly->getVertexCount(), ring->getVertexCount());
    unsigned before = d.numPoints();
    GU_PrimNURBCurve *f = static_cast<GU_PrimNURBCurve *>(d.appendPrimitive(GEOPRIMNURBCURVE));
    EXPECT_EQ(GU_Curve::setupFace(f, 3, 1, 1), 0);
    EXPECT_EQ(f->getVertexCount(), 3);
    EXPECT_TRUE(f->isClosed());
    EXPECT_EQ(d.numPoints(), before + 3);
    EXPECT_EQ(GU_Curve::setupFace(f, -1, 0, 0), -1);
}

TEST(GU_CurveTest, AkimaTangentsTable)
{
    auto tangents = [](const std::vector<UT_Vector3> &pts, int cols) {
        int n = int(pts.size()) - 1;
        UT_MatrixF P(0, n, 0, 2), T(0, n, 0, cols - 1);
        for (int i = 0; i <= n; i++)
            for (int c = 0; c < 3; c++)
                P(i, c) = pts[size_t(i)][c];
        GU_Curve::computeAkimaTangents(P, T);
        std::vector<std::vector<float>> out;
        for (int i = 0; i <= n; i++) {
            std::vector<float> r;
            for (int c = 0; c < cols; c++)
                r.push_back(T(i, c));
            out.push_back(r);
        }
        return out;
    };
    // Three collinear points: along the line everywhere (n = 2 takes the
    // end steps only).
    for (auto &r : tangents({{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}, 3)) {
        EXPECT_NEAR(r[0], std::sqrt(0.5f), 1e-6f);
        EXPECT_NEAR(r[1], std::sqrt(0.5f), 1e-6f);
    }
    // A right-angle corner with straight legs, two-sided: the corner keeps
    // the arriving (+x) and leaving (+y) directions.
    auto t = tangents({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}}, 6);
    EXPECT_NEAR(t[2][0], 0, 1e-6f);
    EXPECT_NEAR(t[2][1], 1, 1e-6f);
    EXPECT_NEAR(t[2][3], 1, 1e-6f);
    EXPECT_NEAR(t[2][4], 0, 1e-6f);
    // Away from the corner both sides agree.
    EXPECT_NEAR(t[0][0], t[0][3], 1e-6f);
    // A skew polyline: every row weighs its chords by the cross products
    // of the neighbouring pairs, the ends by the extrapolated chords
    // (reference: a transcription of the rule in plain Python).
    auto skew = tangents({{0, 0, 0}, {1, 0.5f, 0}, {2.5f, 0.2f, 0.3f}, {3, 1.5f, 0.1f},
                          {4.2f, 1.0f, -0.4f}, {5, 2, 0}},
                         3);
    const float want[6][3] = {{0.6350006f, 0.7620008f, -0.1270001f},
                              {0.9775390f, 0.1930811f, 0.0844824f},
                              {0.9668617f, 0.2341432f, 0.1017619f},
                              {0.8738895f, 0.3263386f, -0.3603059f},
                              {0.9640790f, 0.2631612f, -0.0360262f},
                              {0.2947060f, 0.8595592f, 0.4175002f}};
    for (int i = 0; i < 6; i++)
        for (int c = 0; c < 3; c++) {
            SCOPED_TRACE(i * 3 + c);
            EXPECT_NEAR(skew[size_t(i)][size_t(c)], want[i][c], 2e-6f);
        }
    // Only columns up to index 5 ask for two tangents: a wider matrix gets
    // one tangent per row and keeps its other columns.
    {
        UT_MatrixF P(0, 4, 0, 2), W(0, 4, 0, 7);
        const float pts[5][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}};
        for (int i = 0; i < 5; i++) {
            P(i, 0) = pts[i][0];
            P(i, 1) = pts[i][1];
            P(i, 2) = 0;
            for (int c = 3; c < 8; c++)
                W(i, c) = 7;
        }
        GU_Curve::computeAkimaTangents(P, W);
        for (int i = 0; i < 5; i++)
            for (int c = 3; c < 8; c++) {
                SCOPED_TRACE(i * 8 + c);
                EXPECT_EQ(W(i, c), 7.0f);
            }
        // One-sided at the corner: alpha 0.5 between +x and +y.
        EXPECT_NEAR(W(2, 0), std::sqrt(0.5f), 1e-6f);
        EXPECT_NEAR(W(2, 1), std::sqrt(0.5f), 1e-6f);
    }
    // Repeated points give a zero chord; no NaN reaches a tangent.
    for (auto &r : tangents({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, 3))
        for (float v : r)
            EXPECT_TRUE(std::isfinite(v));
}

TEST(GU_CurveTest, LocalCubicSpeedOfZeroSegments)
{
    UT_MatrixF P(0, 1, 0, 2), T(0, 1, 0, 2);
    P.zero();
    T.zero();
    T(0, 0) = 1;
    T(1, 0) = 1;
    // A zero-length segment gets magnitude 0, not 0 / 0.
    EXPECT_EQ(GU_Curve::localCubicSpeed(P, T, 0), 0.0f);
    // Straight, spacing 3, tangents along it: alpha = h.
    P(1, 0) = 3;
    EXPECT_NEAR(GU_Curve::localCubicSpeed(P, T, 0), 3.0f, 1e-5f);
    // Zero tangents: alpha = 1.5 |d| (the larger root of 16 a^2 = 36 d^2).
    T.zero();
    EXPECT_NEAR(GU_Curve::localCubicSpeed(P, T, 0), 4.5f, 1e-5f);
}

// -- Conversion -------------------------------------------------------------------------

TEST(GU_CurveTest, PolygonConversions)
{
    GU_Detail d;
    GU_PrimBezierCurve *b = GU_PrimBezierCurve::build(&d, 7, 4, 0, 1);
    GUplaceCurvePoints(b, theWave);
    GU_ConvertParms parms;
    parms.toType = GEOPRIMPOLY;
    // Level of detail 0 (no count): nothing, even for the hull.
    parms.lodU.lod = 0;
    EXPECT_EQ(b->convertNew(parms), nullptr);
    parms.hull = 1;
    EXPECT_EQ(b->convertNew(parms), nullptr);
    // The hull: exactly the curve's vertices, whatever the level of detail.
    parms.lodU.lod = 7;
    auto *hull = dynamic_cast<GEO_PrimPoly *>(b->convertNew(parms));
    ASSERT_NE(hull, nullptr);
    ASSERT_EQ(hull->getVertexCount(), 7);
    EXPECT_NE(hull->getVertex(3).getPt(), b->getVertex(3).getPt());
    EXPECT_EQ(hull->getVertex(3).getPos().x(), 3.0f);
    // Sampling: 3 divisions a span, two spans, plus the end.
    parms.hull = 0;
    parms.useDivisions = 1;
    parms.lodU.divisions = 3;
    auto *poly = dynamic_cast<GEO_PrimPoly *>(b->convertNew(parms));
    ASSERT_NE(poly, nullptr);
    ASSERT_EQ(poly->getVertexCount(), 9);
    for (int i = 0; i < 9; i++) {
        UT_Vector4 e;
        b->evaluateAt(float(i) / 4.0f, e);
        EXPECT_NEAR(poly->getVertex(unsigned(i)).getPos().y(), e.y(), 1e-5f);
    }
    // A level of detail from a synth that would reserve gigabytes fails.
    parms.lodU.divisions = 1 << 30;
    EXPECT_EQ(b->convertNew(parms), nullptr);
}

// The samples of a polygon conversion are weighed against the memory
// budget before any is made. The fixture is a synth's: an end-interpolated
// cubic of five vertices (two spans) at level of detail 47364, which asks
// (568368 + 1) x 2 + 1 samples, each a point of its own; it used to make
// them all, and every later operation on the detail then walked a million
// points. With 16 MB to spare the conversion is refused with the budget's
// message and leaves nothing behind; the data held never pass the limit. A
// level that asks more samples than one conversion may make (four million)
// is refused with a message of its own. The same curve at level 1
// ((12 + 1) x 2 + 1 samples) still converts.
TEST(GU_CurveTest, PolygonConversionIsWeighedAgainstTheMemoryBudget)
{
    struct Case {
        const char *name;
        float lod;
        int vertices;     // 0: refused
        const char *said; // the refusal
    } cases[] = {
        {"a synth's level of detail", 47364.0f, 0, "Curve: Not enough memory budget"},
        {"more than one conversion makes", 1e6f, 0,
         "Curve: the level of detail asks more samples than a conversion may make (4194304)."},
        {"infinity", INFINITY, 0, "asks more samples"},
        {"level 1", 1.0f, 13 * 2 + 1, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GU_PrimNURBCurve *curve =
            nurbOf(d, {{0, 0, 0}, {0, 1, 0.5f}, {2, 0, 0}, {3, 1, 1}, {4, 0, 2}});
        const unsigned points = d.numPoints(), prims = d.numPrimitives();
        UTgetErrorManager()->clearErrors();
        const int64_t held = UT_MemoryBudget::getHeld(), room = int64_t(16) << 20;
        UT_MemoryBudget::setLimit(held + room);
        UT_MemoryBudget::resetPeakHeld();
        GU_ConvertParms parms;
        parms.toType = GEOPRIMPOLY;
        parms.lodU.lod = c.lod;
        auto *poly = dynamic_cast<GEO_PrimPoly *>(curve->convertNew(parms));
        EXPECT_LE(UT_MemoryBudget::getPeakHeld(), held + room);
        UT_MemoryBudget::setLimit(0);
        const std::string text = gutest::threadErrorTexts();
        if (c.vertices == 0) {
            EXPECT_EQ(poly, nullptr);
            EXPECT_EQ(d.numPoints(), points);
            EXPECT_EQ(d.numPrimitives(), prims);
            EXPECT_NE(text.find(c.said), std::string::npos) << text;
        } else {
            ASSERT_NE(poly, nullptr);
            EXPECT_EQ(poly->getVertexCount(), c.vertices);
            EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0) << text;
        }
        UTgetErrorManager()->clearErrors();
    }
}

// A polygon conversion polls the caller's interrupt, through which a cook's
// frame budget stops it: a user's stop or a used-up frame ends it with no
// polygon and no point left behind; an interrupt that is not raised changes
// nothing (three divisions a span of two spans: nine vertices).
TEST(GU_CurveTest, PolygonConversionStopsAtTheInterrupt)
{
    struct Case {
        const char *name;
        int stop; // 0 none, 1 raised by the user, 2 the frame's budget used up
    } cases[] = {{"not raised", 0}, {"raised", 1}, {"frame budget used up", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GU_PrimBezierCurve *b = GU_PrimBezierCurve::build(&d, 7, 4, 0, 1);
        GUplaceCurvePoints(b, theWave);
        const unsigned points = d.numPoints(), prims = d.numPrimitives();
        UT_Interrupt own;
        gutest::UsedUpFrame frame;
        GU_ConvertParms parms;
        parms.toType = GEOPRIMPOLY;
        parms.useDivisions = 1;
        parms.lodU.divisions = 3;
        parms.interrupt = c.stop == 2 ? &frame.interrupt : &own;
        own.setEnabled(1, 0);
        ASSERT_TRUE(own.opStart("Cooking"));
        if (c.stop == 1)
            own.interrupt(0);
        auto *made = dynamic_cast<GEO_PrimPoly *>(b->convertNew(parms));
        own.opEnd();
        if (c.stop == 0) {
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->getVertexCount(), 9);
        } else {
            EXPECT_EQ(made, nullptr);
            EXPECT_EQ(d.numPoints(), points);
            EXPECT_EQ(d.numPrimitives(), prims);
        }
    }
}

// Point values go onto the polygon's points, vertex values onto its
// vertices; the dictionaries are laid out differently, so values read
// through the other dictionary's offsets would be wrong or out of bounds.
TEST(GU_CurveTest, PolygonConversionCarriesPointOrVertexValues)
{
    for (int vertexDict : {0, 1}) {
        SCOPED_TRACE(vertexDict ? "vertex" : "point");
        GU_Detail d;
        const float zero[3] = {0, 0, 0};
        const int dict = vertexDict ? GEO_VERTEX_DICT : GEO_POINT_DICT;
        d.addAttribute("pad", 12, GB_ATTRIB_FLOAT, zero, dict);
        int t = d.addAttribute("t", 4, GB_ATTRIB_FLOAT, zero, dict);
        GU_PrimNURBCurve *c = nurbOf(d, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
        auto value = [&](GEO_Vertex &v) -> float * {
            return vertexDict ? v.getData().floatAt(t) : v.getPt()->getData().floatAt(t);
        };
        for (int i = 0; i < 4; i++)
            *value(c->getVertex(unsigned(i))) = float(i);
        GU_ConvertParms parms;
        parms.toType = GEOPRIMPOLY;
        parms.useDivisions = 1;
        parms.lodU.divisions = 5;
        auto *poly = dynamic_cast<GEO_PrimPoly *>(c->convertNew(parms));
        ASSERT_NE(poly, nullptr);
        ASSERT_EQ(poly->getVertexCount(), 7);
        // Evenly spaced control points: value = 3 x parameter = x.
        for (int i = 0; i < 7; i++) {
            GEO_Vertex &v = poly->getVertex(unsigned(i));
            EXPECT_NEAR(*value(v), v.getPt()->getPos().x(), 1e-5f);
        }
    }
}

// A Bezier curve with point or vertex values becomes a polygon through
// its curve points, the values carried like the positions: the cubic of
// control points (0, 0), (1, 3), (3, 3), (4, 0) with values 0, 1, 2, 3 is
// x = 3t + 3t^2 - 2t^3, y = 9t (1 - t) with value 3t (by hand).
TEST(GU_CurveTest, BezierPolygonConversionFollowsTheCurveWithItsValues)
{
    for (int vertexDict : {0, 1}) {
        SCOPED_TRACE(vertexDict ? "vertex" : "point");
        GU_Detail d;
        const float zero[3] = {0, 0, 0};
        const int dict = vertexDict ? GEO_VERTEX_DICT : GEO_POINT_DICT;
        int t = d.addAttribute("t", 4, GB_ATTRIB_FLOAT, zero, dict);
        GU_PrimBezierCurve *c = GU_PrimBezierCurve::build(&d, 4, 4, 0, 1);
        GUplaceCurvePoints(c, {{0, 0, 0}, {1, 3, 0}, {3, 3, 0}, {4, 0, 0}});
        auto value = [&](GEO_Vertex &v) -> float * {
            return vertexDict ? v.getData().floatAt(t) : v.getPt()->getData().floatAt(t);
        };
        for (int i = 0; i < 4; i++)
            *value(c->getVertex(unsigned(i))) = float(i);
        GU_ConvertParms parms;
        parms.toType = GEOPRIMPOLY;
        parms.useDivisions = 1;
        for (int divisions : {3, 7}) {
            SCOPED_TRACE(divisions);
            parms.lodU.divisions = divisions;
            auto *poly = dynamic_cast<GEO_PrimPoly *>(c->convertNew(parms));
            ASSERT_NE(poly, nullptr);
            const int n = divisions + 2;
            ASSERT_EQ(poly->getVertexCount(), n);
            for (int i = 0; i < n; i++) {
                const float u = float(i) / float(n - 1);
                GEO_Vertex &v = poly->getVertex(unsigned(i));
                EXPECT_NEAR(v.getPt()->getPos().x(), 3 * u + 3 * u * u - 2 * u * u * u, 1e-5f);
                EXPECT_NEAR(v.getPt()->getPos().y(), 9 * u * (1 - u), 1e-5f);
                EXPECT_NEAR(*value(v), 3 * u, 1e-5f);
            }
        }
    }
}

// A closed curve in a group converted to its hull with the group kept: a
// closed polygon of the curve's vertices in the curve's group, the curve's
// points named used and the curve in the delete group.
TEST(GU_CurveTest, HullConversionKeepsGroupsAndNamesWhatGoes)
{
    GU_Detail d;
    GU_PrimNURBCurve *c = nurbOf(d, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {-1, 1, 0}}, 1);
    GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("g");
    g->add(c);
    GB_PointGroup *used = d.pointGroups().newGroup("used");
    GU_ConvertParms parms;
    parms.toType = GEOPRIMPOLY;
    parms.hull = 1;
    parms.keepGroups = 1;
    auto *poly = dynamic_cast<GEO_PrimPoly *>(c->convert(parms, used));
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(poly->getVertexCount(), 5);
    EXPECT_TRUE(poly->isClosed());
    EXPECT_TRUE(g->contains(poly));
    EXPECT_EQ(used->entries(), 5);
    for (int i = 0; i < 5; i++)
        EXPECT_TRUE(used->contains(c->getVertex(unsigned(i)).getPt()));
    ASSERT_NE(parms.deletePrimGroup, nullptr);
    EXPECT_TRUE(parms.deletePrimGroup->contains(c));
    EXPECT_FALSE(parms.deletePrimGroup->contains(poly));
}

TEST(GU_CurveTest, OwnTypeAndFallbacks)
{
    GU_Detail d;
    GU_PrimNURBCurve *c = nurbOf(d, theWave);
    unsigned prims = d.numPrimitives();
    GU_ConvertParms same;
    same.toType = GEOPRIMNURBCURVE;
    same.orderU = 3;
    // A lower order: the curve itself, unchanged, nothing to delete.
    EXPECT_EQ(c->convert(same, nullptr), c);
    EXPECT_EQ(c->getOrder(), 4);
    EXPECT_EQ(same.deletePrimGroup, nullptr);
    EXPECT_EQ(d.numPrimitives(), prims);
    // convertNew copies on new points at the higher order.
    same.orderU = 5;
    GEO_Primitive *copy = c->convertNew(same);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<GEO_Curve *>(copy)->getOrder(), 5);
    EXPECT_NE(copy->getVertex(0).getPt(), c->getVertex(0).getPt());
    EXPECT_EQ(c->getOrder(), 4);

    // A closed curve out of plane asked for a trimmed NURB surface or a
    // polygon: the patch gives up and the polygon fallback runs.
    GU_PrimNURBCurve *bent = nurbOf(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}}, 1);
    GU_ConvertParms surf;
    surf.toType = GEOPRIMNURBSURF | GEOPRIMPOLY;
    surf.trim = 1;
    GEO_Primitive *r = bent->convert(surf, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getTypeId(), unsigned(GEOPRIMPOLY));
    ASSERT_NE(surf.deletePrimGroup, nullptr);
    EXPECT_TRUE(surf.deletePrimGroup->contains(bent));
    // Untrimmed, the curve bounds a Coons patch; its cut pieces are gone.
    GU_ConvertParms only;
    only.toType = GEOPRIMNURBSURF;
    GEO_Primitive *patch = bent->convert(only, nullptr);
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->getTypeId(), unsigned(GEOPRIMNURBSURF));
    EXPECT_EQ(groupNamed(d, "__gu_surf_cuts__"), 0);
}

TEST(GU_CurveTest, PlaneAxesOfTheTrimmedPatch)
{
    struct Case {
        UT_Vector3 n;
        int c, a, b;
    } cases[] = {
        {UT_Vector3(1, 0, 0), 0, 1, 2},   // a plane x = const: (y, z)
        {UT_Vector3(0, -1, 0), 1, 0, 2},
        {UT_Vector3(0, 0.6f, 0.6f), 2, 0, 1}, // z wins a tie with y
        {UT_Vector3(0.6f, 0.6f, 0), 1, 0, 2}, // y wins a tie with x
        {UT_Vector3(0.7f, 0.1f, 0.1f), 0, 1, 2},
    };
    for (const Case &k : cases) {
        int a = -1, b = -1;
        EXPECT_EQ(GU_Curve::planeAxes(k.n, a, b), k.c);
        EXPECT_EQ(a, k.a);
        EXPECT_EQ(b, k.b);
    }
}

TEST(GU_CurveTest, ClosedPlanarCurvesBecomeTrimmedPatches)
{
    // A closed cubic in the plane x = 3: the patch lies in (y, z), faces
    // the curve's way and is trimmed by it; the surface bit picks its type.
    for (unsigned type : {unsigned(GEOPRIMNURBSURF), unsigned(GEOPRIMBEZSURF)}) {
        SCOPED_TRACE(type);
        GU_Detail d;
        GU_PrimNURBCurve *c =
            nurbOf(d, {{3, 0, 0}, {3, 2, 0}, {3, 3, 2}, {3, 1, 3}, {3, -1, 1}}, 1);
        GU_ConvertParms parms;
        parms.toType = int(type);
        parms.trim = 1;
        auto *s = dynamic_cast<GEO_SplineSurface *>(c->convertNew(parms));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getTypeId(), type);
        for (unsigned r = 0; r < 2; r++)
            for (unsigned k = 0; k < 2; k++)
                EXPECT_FLOAT_EQ((*s)(r, k).getPt()->getPos().x(), 3.0f);
        UT_Vector3 cn = c->GEO_Curve::computeNormal(), sn = s->computeNormal();
        EXPECT_GT(cn.x() * sn.x(), 0);
        ASSERT_TRUE(s->hasProfiles());
        EXPECT_EQ(s->getProfiles()->numProfileCurves(), 1u);
        EXPECT_EQ(s->getProfiles()->getNumTrimRegions(), 1);
    }
}

TEST(GU_CurveTest, TrimmedPatchCornersWidenTheCurveBounds)
{
    // A closed cubic on a tilted plane whose dominant normal axis is c,
    // written c = 0.5 a + 0.25 b + 1 over the two in-plane axes (a, b):
    // (x, y) when c is z, (x, z) when c is y, (y, z) when c is x. The
    // patch spans a and b over the control points' bounds (a in [0, 2],
    // b in [0, 1.5]) widened by a thousandth of their extent, its corners
    // on the plane, so a slip between the axes moves a corner off it.
    const struct {
        int c, a, b;
    } planes[] = {{2, 0, 1}, {1, 0, 2}, {0, 1, 2}};
    for (const auto &pl : planes) {
        SCOPED_TRACE(::testing::Message() << "dominant axis " << pl.c);
        auto onPlane = [&](float a, float b) {
            UT_Vector3 p;
            p[pl.a] = a;
            p[pl.b] = b;
            p[pl.c] = 0.5f * a + 0.25f * b + 1;
            return p;
        };
        GU_Detail d;
        GU_PrimNURBCurve *c = nurbOf(d, {onPlane(0, 0), onPlane(2, 0), onPlane(2, 1),
                                         onPlane(1, 1.5f), onPlane(0, 1.5f)},
                                     1);
        GU_ConvertParms parms;
        parms.toType = GEOPRIMNURBSURF;
        parms.trim = 1;
        // The patch's own order: no raising afterwards.
        parms.orderU = parms.orderV = 2;
        auto *s = dynamic_cast<GEO_SplineSurface *>(c->convertNew(parms));
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->getNumRows(), 2u);
        ASSERT_EQ(s->getNumCols(), 2u);
        std::vector<UT_Vector3> want = {onPlane(-0.002f, -0.0015f), onPlane(2.002f, -0.0015f),
                                        onPlane(-0.002f, 1.5015f), onPlane(2.002f, 1.5015f)};
        // The patch may have been reversed to face the curve's way: each
        // corner once, in any place.
        for (const UT_Vector3 &w : want) {
            SCOPED_TRACE(::testing::Message() << w.x() << " " << w.y() << " " << w.z());
            int found = 0;
            for (unsigned r = 0; r < 2; r++)
                for (unsigned k = 0; k < 2; k++) {
                    const UT_Vector4 &p = (*s)(r, k).getPos();
                    if (std::fabs(p.x() - w.x()) < 1e-4f && std::fabs(p.y() - w.y()) < 1e-4f &&
                        std::fabs(p.z() - w.z()) < 1e-4f)
                        found++;
                }
            EXPECT_EQ(found, 1);
        }
    }
}

// Every kind of result joins the source's primitive groups only with the
// keep-groups flag, and the polygons and surfaces made from a curve take
// its primitive values: losing either would drop a user's grouping or
// attributes on conversion.
TEST(GU_CurveTest, ConversionsCarryGroupsAndPrimitiveValues)
{
    const struct {
        const char *what;
        int toType, hull, trim;
        unsigned type;
        bool values;  // the result takes the curve's primitive values
    } cases[] = {
        {"sampled polygon", GEOPRIMPOLY, 0, 0, unsigned(GEOPRIMPOLY), true},
        {"hull polygon", GEOPRIMPOLY, 1, 0, unsigned(GEOPRIMPOLY), true},
        {"copy", GEOPRIMNURBCURVE, 0, 0, unsigned(GEOPRIMNURBCURVE), false},
        {"trimmed plane", GEOPRIMNURBSURF, 0, 1, unsigned(GEOPRIMNURBSURF), true},
        {"boundary patch", GEOPRIMNURBSURF, 0, 0, unsigned(GEOPRIMNURBSURF), true},
    };
    for (const auto &k : cases) {
        for (int keep : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << k.what << (keep ? " keeping" : " dropping")
                                              << " groups");
            GU_Detail d;
            const float zero = 0;
            const int id = d.addAttribute("id", 4, GB_ATTRIB_FLOAT, &zero, GEO_PRIMITIVE_DICT);
            GU_PrimNURBCurve *c =
                nurbOf(d, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {-1, 1, 0}}, 1);
            *c->getData().floatAt(id) = 7;
            GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("g");
            g->add(c);
            GU_ConvertParms parms;
            parms.toType = k.toType;
            parms.hull = k.hull;
            parms.trim = k.trim;
            parms.keepGroups = keep;
            GEO_Primitive *r = c->convertNew(parms);
            ASSERT_NE(r, nullptr);
            ASSERT_NE(r, c);
            EXPECT_EQ(r->getTypeId(), k.type);
            EXPECT_EQ(g->contains(r), keep != 0);
            if (k.values) {
                EXPECT_EQ(*r->getData().floatAt(id), 7.0f);
            }
        }
    }
}

// A closed curve whose points lie on one line has no face normal: every
// point passes the plane test (n . p + d is 0 for n = 0), and placing the
// patch's corners would divide by the normal's zero component, giving
// corners at NaN. The trimmed patch is refused instead, so no surface of
// NaN positions enters the detail; a polygon is still made when one is
// also wanted.
TEST(GU_CurveTest, ACurveWithoutNormalMakesNoTrimmedPatch)
{
    GU_Detail d;
    GU_PrimNURBCurve *c =
        nurbOf(d, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {1.5f, 1.5f, 1.5f}}, 1);
    UT_Vector3 n = c->GEO_Curve::computeNormal();
    ASSERT_EQ(n.x() * n.x() + n.y() * n.y() + n.z() * n.z(), 0.0f);
    const unsigned before = d.numPrimitives();
    GU_ConvertParms surf;
    surf.toType = GEOPRIMNURBSURF;
    surf.trim = 1;
    EXPECT_EQ(c->convertNew(surf), nullptr);
    EXPECT_EQ(d.numPrimitives(), before);
    GU_ConvertParms either;
    either.toType = GEOPRIMNURBSURF | GEOPRIMPOLY;
    either.trim = 1;
    GEO_Primitive *r = c->convertNew(either);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getTypeId(), unsigned(GEOPRIMPOLY));
}

// The trimmed patch keeps what its outline encloses, whichever way the
// curve runs and whichever axis its plane faces: the outline is projected
// on the plane's two axes ((x, y) for z = const, (x, z) for y = const,
// (y, z) for x = const) and stored so that the trim loop runs
// counter-clockwise.
TEST(GU_CurveTest, TrimmedPatchKeepsTheInsideOfEitherOrientation)
{
    // The square's corners in the plane's own two coordinates.
    const float sq[4][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    for (int axis : {2, 1, 0}) {
        for (int clockwise : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "plane axis " << axis
                                            << (clockwise ? " clockwise" : " counter-clockwise"));
            std::vector<UT_Vector3> pts;
            for (int k = 0; k < 4; k++) {
                const float *q = sq[clockwise ? 3 - k : k];
                UT_Vector3 p(3, 3, 3);
                p[axis == 0 ? 1 : 0] = q[0];
                p[axis == 2 ? 1 : 2] = q[1];
                pts.push_back(p);
            }
            GU_Detail d;
            GU_PrimNURBCurve *c = nurbOf(d, pts, 1);
            GU_ConvertParms parms;
            parms.toType = GEOPRIMNURBSURF;
            parms.trim = 1;
            parms.orderU = parms.orderV = 2;
            auto *s = dynamic_cast<GEO_SplineSurface *>(c->convertNew(parms));
            ASSERT_NE(s, nullptr);
            ASSERT_TRUE(s->hasProfiles());
            std::unique_ptr<GD_TrimLoop> tree(s->profiles(0)->buildLoopTree(0));
            ASSERT_TRUE(tree);
            float u0, u1, v0, v1;
            s->getUDomain(u0, u1);
            s->getVDomain(v0, v1);
            EXPECT_TRUE(tree->isInsideTree(0.5f * (u0 + u1), 0.5f * (v0 + v1), 0));
            // In the domain's margin, beside the outline's extreme point.
            EXPECT_FALSE(tree->isInsideTree(0.5f * (u0 + u1), v0 + 0.0005f * (v1 - v0), 0));
            EXPECT_FALSE(tree->isInsideTree(u0 + 0.0005f * (u1 - u0), 0.5f * (v0 + v1), 0));
        }
    }
}

// A curve bounds its Coons patch in pieces cut at fixed unit parameters:
// an open one in three, at 0.33 and 0.66 (not thirds), a closed one in four
// quarters. The patch's corners are the curve's points there (and at the
// ends), each once; the pieces and the cut group are gone.
TEST(GU_CurveTest, CoonsPatchIsCutAtTheFixedUnitParameters)
{
    const struct {
        const char *what;
        std::vector<UT_Vector3> points;
        int closed;
        float units[4];
    } cases[] = {
        {"open", {{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {4, 1, 2}, {5, -1, 0}}, 0, {0, 0.33f, 0.66f, 1}},
        {"closed", {{0, 0, 0}, {2, 0, 1}, {3, 2, 0}, {1, 3, 1}, {-1, 2, 0}, {-1, 1, 1}}, 1,
         {0, 0.25f, 0.5f, 0.75f}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        GU_Detail d;
        GU_PrimNURBCurve *c = nurbOf(d, k.points, k.closed);
        const unsigned before = d.numPrimitives();
        UT_Vector4 at[4];
        for (int i = 0; i < 4; i++)
            ASSERT_EQ(c->evaluate(at[i], k.units[i], 0, 0, 0), 0);
        GU_ConvertParms parms;
        parms.toType = GEOPRIMNURBSURF;
        auto *s = dynamic_cast<GEO_Hull *>(c->convertNew(parms));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(d.numPrimitives(), before + 1);
        EXPECT_EQ(groupNamed(d, "__gu_surf_cuts__"), 0);
        std::vector<UT_Vector4> corners;
        for (unsigned r : {0u, s->getNumRows() - 1})
            for (unsigned j : {0u, s->getNumCols() - 1})
                corners.push_back((*s)(r, j).getPos());
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE(k.units[i]);
            int found = 0;
            for (const UT_Vector4 &p : corners)
                found += std::fabs(p.x() - at[i].x()) < 1e-4f &&
                         std::fabs(p.y() - at[i].y()) < 1e-4f &&
                         std::fabs(p.z() - at[i].z()) < 1e-4f;
            EXPECT_EQ(found, 1) << at[i].x() << " " << at[i].y() << " " << at[i].z();
        }
    }
}
