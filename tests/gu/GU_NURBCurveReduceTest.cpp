// Knot removal and knot reduction of the utility layer's NURB curve, and
// the detail's unique points that the removal relies on.
#include "GU_CurveFitSupport.h"

#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "math/UT_VectorF.h"
#include "util/UT_Interrupt.h"
#include "util/UT_PtrArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace gufit;

// Points along a wave at n + 1 parameters in [0, 1].
void waveData(int n, float amplitude, GU_PositionArray &pos, UT_VectorF &t)
{
    t.init(0, n);
    for (int i = 0; i <= n; i++) {
        float u = float(i) / float(n);
        t(i) = u;
        pos.append(UT_Vector4(4 * u, amplitude * std::sin(6.0f * u), 0, 1));
    }
}

float distanceAt(const GEO_PrimNURBCurve &c, float u, const UT_Vector4 &p)
{
    UT_Vector4 q;
    c.evaluateAt(u, q, 0);
    float dx = q.x() - p.x(), dy = q.y() - p.y(), dz = q.z() - p.z();
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

TEST(GU_NURBCurveReduceTest, EveryDataPointStaysWithinItsBound)
{
    // A cubic through data at their own parameters is reduced; afterwards
    // each data point lies no farther from the curve than the bound the
    // reduction charged to it, and no bound exceeds the tolerance.
    for (float tol : {1e-4f, 1e-3f, 1e-2f}) {
        SCOPED_TRACE(testing::Message() << "tol " << tol);
        GU_Detail d;
        GU_PositionArray pos;
        UT_VectorF t(0, 0);
        waveData(60, 0.5f, pos, t);
        auto *c = dynamic_cast<GU_PrimNURBCurve *>(d.appendPrimitive(GEOPRIMNURBCURVE));
        ASSERT_EQ(c->interpolatePositions(pos, 4, 0, 0, 1, &t), 1);
        UT_VectorF errors(0, 60);
        errors.zero();
        int before = c->getVertexCount();
        int removed = c->reduceKnots(t, errors, tol, 0, nullptr);
        EXPECT_GT(removed, 0);
        EXPECT_EQ(c->getVertexCount(), before - removed);
        for (int j = 0; j <= 60; j++) {
            EXPECT_LE(errors(j), tol) << j;
            EXPECT_LE(distanceAt(*c, t(j), pos[unsigned(j)]), errors(j) + 2e-5f) << j;
        }
        // The removed control points' points went with them.
        EXPECT_EQ(d.numPoints(), unsigned(c->getVertexCount()));
    }
}

TEST(GU_NURBCurveReduceTest, RemovalCountsAndMultiplicities)
{
    struct Case {
        const char *what;
        std::vector<float> knots;
        int order, minRemove;
        float tol;
        int wantRemoved;
    } cases[] = {
        {"no interior knot removes nothing", {0, 0, 0, 0, 1, 1, 1, 1}, 4, 0, 1e9f, 0},
        {"minRemove forces two removals even at tolerance 0",
         {0, 0, 0, 0, 1, 2, 3, 4, 5, 5, 5, 5}, 4, 2, 0, 2},
        {"a double knot goes in two steps", {0, 0, 0, 0, 1, 1, 2, 2, 2, 2}, 4, 0, 1e9f, 2},
        {"any tolerance lets every knot go", {0, 0, 1, 2, 3, 3}, 2, 0, 1e9f, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        int V = int(c.knots.size()) - c.order;
        std::vector<UT_Vector4> pts;
        for (int i = 0; i < V; i++)
            pts.emplace_back(float(i), float((i * 7) % 3), 0.0f, 1.0f);
        GU_PrimNURBCurve *curve = makeCurve(d, pts, c.knots, c.order);
        float end = c.knots.back();
        UT_VectorF t(0, 20), errors(0, 20);
        for (int j = 0; j <= 20; j++)
            t(j) = end * float(j) / 20.0f;
        errors.zero();
        EXPECT_EQ(curve->reduceKnots(t, errors, c.tol, c.minRemove, nullptr), c.wantRemoved);
        EXPECT_EQ(curve->getVertexCount(), V - c.wantRemoved);
        EXPECT_EQ(curve->getBasis()->getLength(), int(c.knots.size()) - c.wantRemoved);
    }
}

// The reduction ranks knots by the curve's own removal error: a knot
// inserted into a curve (which leaves the shape as it was) can go again
// at no cost and is the one removed at a tolerance that keeps the others.
TEST(GU_NURBCurveReduceTest, AnInsertedKnotIsTheOneThatGoes)
{
    GU_Detail d;
    const std::vector<float> knots = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
    GU_PrimNURBCurve *curve = makeCurve(
        d, {{0, 0, 0, 1}, {1, 2, 0, 1}, {2, -1, 0, 1}, {3, 2, 0, 1}, {4, 0, 1, 1}, {5, 1, 0, 1}},
        knots, 4);
    ASSERT_GE(curve->insertKnot(1.5f, 1), 0);
    ASSERT_EQ(curve->getBasis()->getLength(), 11);
    EXPECT_LT(curve->knotRemovalError(5, 1), 1e-5f);
    EXPECT_GT(curve->knotRemovalError(4, 1), 0.1f);
    EXPECT_GT(curve->knotRemovalError(6, 1), 0.1f);
    UT_VectorF t(0, 30), errors(0, 30);
    for (int j = 0; j <= 30; j++)
        t(j) = 3.0f * float(j) / 30.0f;
    errors.zero();
    EXPECT_EQ(curve->reduceKnots(t, errors, 1e-5f, 0, nullptr), 1);
    EXPECT_EQ(curve->getBasis()->knots(), knots);
}

TEST(GU_NURBCurveReduceTest, CollinearPolylineShrinksToItsEnds)
{
    GU_Detail d;
    std::vector<UT_Vector4> pts;
    std::vector<float> knots{0, 0};
    for (int i = 0; i <= 10; i++) {
        pts.emplace_back(float(i), 2.0f * float(i), 0.0f, 1.0f);
        if (i > 0 && i < 10)
            knots.push_back(float(i) / 10.0f);
    }
    knots.push_back(1);
    knots.push_back(1);
    GU_PrimNURBCurve *c = makeCurve(d, pts, knots, 2);
    UT_VectorF t(0, 10), errors(0, 10);
    for (int j = 0; j <= 10; j++)
        t(j) = float(j) / 10.0f;
    errors.zero();
    GB_PointGroup *freed = d.pointGroups().newGroup("freed");
    EXPECT_EQ(c->reduceKnots(t, errors, 1e-3f, 0, freed), 9);
    ASSERT_EQ(c->getVertexCount(), 2);
    EXPECT_EQ(c->getVertex(1).getPos().x(), 10.0f);
    // The caller's group keeps the freed points.
    EXPECT_EQ(freed->entries(), 9);
    EXPECT_EQ(d.numPoints(), 11u);
}

// Input the reduction cannot take is refused (-1) and changes nothing: a
// tolerance that is not a number (every comparison with it is false, so
// every knot would go whatever it cost), an errors array shorter than the
// data (it would be written past its end) and parameters out of order (the
// data in a removal's reach is found by a search over ascending ones). An
// infinite tolerance is a tolerance: every interior knot goes.
TEST(GU_NURBCurveReduceTest, BadInputChangesNothing)
{
    struct Case {
        const char *what;
        float tol;
        int errorsHigh;
        bool descending;
        int wantResult, wantVertices;
    } cases[] = {
        {"NaN tolerance", NAN, 3, false, -1, 6},
        {"errors shorter than the data", 1.0f, 1, false, -1, 6},
        {"parameters out of order", 1.0f, 3, true, -1, 6},
        {"infinite tolerance", INFINITY, 3, false, 2, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        std::vector<UT_Vector4> pts;
        for (int i = 0; i < 6; i++)
            pts.emplace_back(float(i), float((i * 7) % 3), 0.0f, 1.0f);
        GU_PrimNURBCurve *curve = makeCurve(d, pts, {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, 4);
        UT_VectorF t(0, 3), errors(0, c.errorsHigh);
        for (int j = 0; j <= 3; j++)
            t(j) = float(j);
        if (c.descending)
            t(2) = 0.5f;
        errors.zero();
        EXPECT_EQ(curve->reduceKnots(t, errors, c.tol, 0, nullptr), c.wantResult);
        EXPECT_EQ(curve->getVertexCount(), c.wantVertices);
    }
}

TEST(GU_NURBCurveReduceTest, RemovalWithUniquePointsLeavesSharedPrimitivesAlone)
{
    for (int unique : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "unique " << unique);
        GU_Detail d;
        std::vector<UT_Vector4> pts;
        for (int i = 0; i < 6; i++)
            pts.emplace_back(float(i), float(i % 2), 0.0f, 1.0f);
        GU_PrimNURBCurve *c = makeCurve(d, pts, {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, 4);
        auto *poly = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
        for (int i = 0; i < 6; i++)
            poly->appendVertex(d.point(unsigned(i)));
        std::vector<UT_Vector4> before;
        for (int i = 0; i < 6; i++)
            before.push_back(poly->getVertex(unsigned(i)).getPos());
        EXPECT_EQ(c->removeKnot(4, 1, 1, -1.0f, nullptr, unique), 1);
        EXPECT_EQ(c->getVertexCount(), 5);
        int moved = 0;
        for (int i = 0; i < 6; i++) {
            const UT_Vector4 &p = poly->getVertex(unsigned(i)).getPos();
            moved += p.x() != before[size_t(i)].x() || p.y() != before[size_t(i)].y();
        }
        if (unique)
            EXPECT_EQ(moved, 0);
        else
            EXPECT_GT(moved, 0);
    }
}

TEST(GU_NURBCurveReduceTest, UniquePointsGivesEveryVertexItsOwnPoint)
{
    GU_Detail d;
    d.box(0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, UTgetInterrupt());
    ASSERT_EQ(d.numPoints(), 8u);
    d.uniquePoints(nullptr, 0, nullptr);
    EXPECT_EQ(d.numPoints(), 24u);
    // Each corner's copies stay where the corner was.
    for (unsigned p = 0; p < d.numPrimitives(); p++) {
        const GEO_Primitive *prim = d.primitive(p);
        for (int v = 0; v < prim->getVertexCount(); v++)
            for (int q = 0; q < 3; q++) {
                float x = prim->getVertex(unsigned(v)).getPos()(q);
                EXPECT_TRUE(x == 0.0f || x == 1.0f);
            }
    }

    // Only marked points, and the mark goes.
    GU_Detail m;
    m.box(0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, UTgetInterrupt());
    int zero = 0;
    int off = m.addAttribute("_unique_", 4, GB_ATTRIB_INT, &zero, GEO_POINT_DICT);
    *m.point(0)->getData().intAt(off) = 1;
    m.uniquePoints(nullptr, 1, nullptr);
    EXPECT_EQ(m.numPoints(), 8u + 2u);
    EXPECT_LT(m.findAttribute("_unique_", 4, GB_ATTRIB_INT, GEO_POINT_DICT), 0);
}

namespace {

// A random open curve of the given order: n control points in the unit
// cube, interior knots drawn in (0, 1) with some repeated up to order - 1
// times, and data points near the curve at ascending random parameters
// (the ends included). errors starts at each data point's distance from
// the curve.
struct RandomReduction {
    GU_Detail d;
    GU_PrimNURBCurve *curve = nullptr;
    GU_PositionArray data;
    UT_VectorF t{0, 0};
    UT_VectorF errors{0, 0};

    RandomReduction(unsigned seed, int order, int n, int D, float noise)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<float> knots(size_t(order), 0.0f);
        std::vector<float> inner;
        while (int(inner.size()) < n - order) {
            float u = 0.02f + 0.96f * unit(rng);
            int copies = unit(rng) < 0.2f ? 1 + int(unit(rng) * float(order - 1)) : 1;
            copies = std::max(1, std::min({copies, order - 1, n - order - int(inner.size())}));
            inner.insert(inner.end(), size_t(copies), u);
        }
        std::sort(inner.begin(), inner.end());
        knots.insert(knots.end(), inner.begin(), inner.end());
        knots.insert(knots.end(), size_t(order), 1.0f);
        std::vector<UT_Vector4> pts;
        for (int i = 0; i < n; i++)
            pts.emplace_back(unit(rng), unit(rng), unit(rng), 1.0f);
        curve = makeCurve(d, pts, knots, order);
        std::vector<float> u(static_cast<size_t>(D));
        for (float &x : u)
            x = unit(rng);
        std::sort(u.begin(), u.end());
        u.front() = 0;
        u.back() = 1;
        t.init(0, D - 1);
        errors.init(0, D - 1);
        for (int j = 0; j < D; j++) {
            t(j) = u[size_t(j)];
            UT_Vector4 p = eval(*curve, t(j));
            for (int q = 0; q < 3; q++)
                p[q] += noise * (unit(rng) - 0.5f);
            data.append(p);
            errors(j) = distanceAt(*curve, t(j), p);
        }
    }

    // The largest amount by which a data point lies farther from the curve
    // than the bound charged to it.
    float worstExcess() const
    {
        float worst = -1e30f;
        for (int j = t.getLow(); j <= t.getHigh(); j++)
            worst = std::max(worst, distanceAt(*curve, t(j), data[unsigned(j)]) - errors(j));
        return worst;
    }
};

} // namespace

TEST(GU_NURBCurveReduceTest, ChargedBoundsCoverTheRealDeviationAfterEveryRemoval)
{
    // Random curves and knot vectors of orders 2 to 5. Removing one knot at
    // a time (a negative tolerance makes only the forced removal), every
    // data point's distance from the reduced curve, by evaluation, stays
    // within the bound accumulated for it; then a whole reduction to a
    // tolerance keeps every data point within it. Charging one basis
    // function times the removal bound broke the bound on most of these
    // curves within a few removals (points ended outside the tolerance the
    // reduction reported), so each removal charges the measured deviation.
    // Two causes: when degree + multiplicity is odd the removal keeps the
    // right-hand estimate of the joined control point, so the one control
    // point that moves is r - (p + s + 1) / 2 (by alpha of that function),
    // one function left of the one charged by (1 - alpha); and a datum a
    // hair below a knot (closer than the span search's snap) is evaluated
    // on the span above it, where the moved function's polynomial is not
    // zero although the datum lies outside its support.
    for (int order = 2; order <= 5; order++)
        for (unsigned seed = 1; seed <= 6; seed++) {
            SCOPED_TRACE(testing::Message() << "order " << order << " seed " << seed);
            RandomReduction one(seed * 7919u + unsigned(order), order, 24, 150, 0.01f);
            int removals = 0;
            for (;;) {
                int before = one.curve->getVertexCount();
                int removed = one.curve->reduceKnots(one.t, one.errors, -1.0f, 1, nullptr);
                ASSERT_GE(removed, 0);
                if (removed == 0)
                    break;
                removals++;
                ASSERT_EQ(one.curve->getVertexCount(), before - 1);
                const float excess = one.worstExcess();
                EXPECT_LE(excess, 2e-5f) << "after removal " << removals;
                if (excess > 2e-5f)
                    break;
            }
            EXPECT_GT(removals, 0);

            for (float tol : {0.02f, 0.1f}) {
                SCOPED_TRACE(testing::Message() << "tol " << tol);
                RandomReduction all(seed * 7919u + unsigned(order), order, 24, 150, 0.01f);
                ASSERT_GE(all.curve->reduceKnots(all.t, all.errors, tol, 0, nullptr), 0);
                EXPECT_LE(all.worstExcess(), 2e-5f);
                for (int j = 0; j < 150; j++)
                    ASSERT_LE(all.errors(j), tol) << j;
            }
        }
}

// The range records after one removal, worked by hand from the supports of
// the basis functions before and after it (data at 0, 0.1, ..., 1; the
// basis passed in is the one after the removal). Records before the removed
// function whose support now reaches farther right take the later data; a
// record after it is now the function one index lower, whose support starts
// at the knot of that lower index, so its first data index is searched
// below that knot. Searching below knot c instead (one function too far
// right) leaves the range short: "cubic" record 4 would keep 3..10 and
// record 5 would go to 6..10, "quadratic" record 4 to 6..10, and those data
// points would be charged nothing for a removal that moves the curve there.
TEST(GU_NURBCurveReduceTest, RangesFollowTheSupportsAfterARemoval)
{
    struct Case {
        const char *name;
        int order, removed, knot, multiplicity;
        std::vector<float> knotsAfter;
        std::vector<GU_NURBRange> before, after;
    };
    const Case cases[] = {
        // Knot 0.5 (index 5) of 0,0,0,0,.25,.5,.75,1,1,1,1 goes: function 3.
        {"cubic", 4, 3, 5, 1, {0, 0, 0, 0, 0.25f, 0.75f, 1, 1, 1, 1},
         {{0, 2}, {0, 5}, {0, 7}, {0, 10}, {3, 10}, {5, 10}, {8, 10}},
         {{0, 2}, {0, 7}, {0, 10}, {-1, 10}, {0, 10}, {3, 10}, {8, 10}}},
        // Knot 0.5 (index 4) of 0,0,0,.25,.5,.75,1,1,1 goes: function 3.
        {"quadratic", 3, 3, 4, 1, {0, 0, 0, 0.25f, 0.75f, 1, 1, 1},
         {{0, 2}, {0, 5}, {0, 7}, {3, 10}, {5, 10}, {8, 10}},
         {{0, 2}, {0, 7}, {0, 10}, {-1, 10}, {3, 10}, {8, 10}}},
    };
    UT_VectorF params(0, 10);
    for (int j = 0; j <= 10; j++)
        params(j) = float(j) / 10.0f;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GB_NURBBasis basis(c.knotsAfter.data(), int(c.knotsAfter.size()), c.order);
        std::vector<GU_NURBRange> ranges = c.before;
        GU_PrimNURBCurve::updateRanges(&basis, params, ranges.data(), int(ranges.size()) - 1,
                                       c.removed, c.knot, c.multiplicity);
        for (size_t q = 0; q < ranges.size(); q++) {
            SCOPED_TRACE(testing::Message() << "record " << q);
            EXPECT_EQ(ranges[q].first, c.after[q].first);
            if (c.after[q].first >= 0) {
                EXPECT_EQ(ranges[q].last, c.after[q].last);
            }
        }
    }
}
