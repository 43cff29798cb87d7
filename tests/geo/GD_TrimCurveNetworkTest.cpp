#include "GdTestDetail.h"

#include "geo/GD_Curve.h"
#include "geo/GD_TrimCurveNetwork.h"
#include "geo/GD_TrimRegion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// An open polyline primitive and its loop.
std::pair<GD_Primitive *, GD_TrimLoop *> gdCurve(GD_Detail &d, std::vector<float> xy)
{
    GD_PrimPoly *p = gdPoly(d, xy, 0);
    return {p, p->makeTrimLoop(0, float(xy.size() / 2 - 1))};
}

} // namespace

TEST(GD_TrimCurveNetworkTest, EnclosedAreas)
{
    struct Case {
        const char *name;
        std::vector<std::vector<float>> curves;
        std::vector<int> answers;
        double area;
    } cases[] = {
        {"lens", {{0, 0, 1, 1, 2, 0}, {-1, 0.5f, 3, 0.5f}}, {0, 1}, 0.25},
        {"lens walked against the line", {{0, 0, 1, 1, 2, 0}, {3, 0.5f, -1, 0.5f}}, {0, 1}, 0.25},
        {"triangle", {{-1, 0, 5, 0}, {0, -1, 3, 2}, {4, -1, 1, 2}}, {0, 0, 1}, 1.0},
        {"no crossing", {{0, 0, 1, 0}, {0, 1, 1, 1}}, {0, 0}, 0},
        // The last line crosses a short curve beyond the square: the search
        // starts on that tail, and the cycle it closes leaves it out. A
        // curve added once the area is known answers 0.
        {"square with a tail",
         {{-1, 0, 3, 0},
          {2, -1, 2, 3},
          {3, 2, -1, 2},
          {-0.5f, 2.5f, 0.5f, 2.5f},
          {0, 3, 0, -1},
          {-2, 1, 4, 1}},
         {0, 0, 0, 0, 1, 0},
         4.0},
    };
    for (const Case &c : cases) {
        for (int orientation : {0, 1}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(orientation ? "clockwise" : "counter-clockwise");
            GdTestDetail d(-10, -10, 10, 10);
            GD_TrimCurveNetwork net(orientation, 1e-4f);
            for (size_t i = 0; i < c.curves.size(); i++) {
                auto pl = gdCurve(d, c.curves[i]);
                EXPECT_EQ(net.addCurve(pl.first, pl.second), c.answers[i]);
            }
            std::unique_ptr<GD_TrimLoop> r(net.getResultLoop());
            if (c.area == 0) {
                EXPECT_EQ(r, nullptr);
                continue;
            }
            ASSERT_TRUE(r);
            EXPECT_TRUE(r->isClosed());
            EXPECT_NEAR(std::fabs(gdLoopArea(*r)), c.area, 1e-3 * c.area);
            // The region made from the cycle encloses the same area. Its stretches
            // follow the cycle's direction of travel: the triangle's cycle runs
            // one line backwards, and stretches ordered by their own parameters
            // would not join, leaving a region that encloses nothing.
            GD_TrimRegion *reg = d.newTrimRegion(0);
            EXPECT_EQ(net.buildRegion(d.myDomain, reg), 0);
            GD_TrimLoop *rl = reg->getLoops(d.myDomain, 1e-4f, 1);
            ASSERT_TRUE(rl);
            // The region runs with the network's orientation.
            EXPECT_EQ(rl->isClockwise() ? 1 : 0, orientation);
            EXPECT_NEAR(std::fabs(gdLoopArea(*rl)), c.area, 1e-3 * c.area);
        }
    }
}

TEST(GD_TrimCurveNetworkTest, ClosedCurvesAndTheBoundary)
{
    GdTestDetail d;
    GD_TrimCurveNetwork net(0, 1e-4f);
    GD_PrimPoly *sq = gdPoly(d, {0.2f, 0.2f, 0.8f, 0.2f, 0.8f, 0.8f, 0.2f, 0.8f}, 1);
    EXPECT_EQ(net.addCurve(sq, sq->makeTrimLoop(0, 4)), 1);
    std::unique_ptr<GD_TrimLoop> r(net.getResultLoop());
    ASSERT_TRUE(r);
    EXPECT_NEAR(gdLoopArea(*r), 0.36, 1e-5);
    // One curve across the domain closes along the boundary.
    GD_TrimCurveNetwork across(0, 1e-4f);
    auto pl = gdCurve(d, {0, 0.4f, 1, 0.4f});
    EXPECT_EQ(across.addCurve(pl.first, pl.second), 0);
    const float box[4] = {0, 1, 0, 1};
    GD_TrimRegion *reg = d.newTrimRegion(1);
    EXPECT_EQ(across.buildRegion(box, reg), 0);
    GD_TrimLoop *l = reg->getLoops(box, 1e-4f, 1);
    ASSERT_TRUE(l);
    EXPECT_TRUE(l->isClosed());
    EXPECT_NEAR(std::fabs(gdLoopArea(*l)), 0.6, 0.01);
    // Curves that enclose nothing and meet the boundary once, more than
    // twice, or not at all.
    struct Case {
        const char *name;
        std::vector<std::vector<float>> curves;
        int answer;
    } cases[] = {
        {"once", {{0, 0.4f, 0.5f, 0.4f}}, 2},
        {"two across", {{0, 0.4f, 1, 0.4f}, {0, 0.6f, 1, 0.6f}}, 2},
        {"three times", {{-0.1f, 0.2f, 0.5f, 0.4f, -0.1f, 0.6f, 0.5f, 0.8f}}, 2},
        {"inside", {{0.2f, 0.2f, 0.4f, 0.2f}, {0.2f, 0.4f, 0.4f, 0.4f}}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GD_TrimCurveNetwork net(0, 1e-4f);
        for (const std::vector<float> &xy : c.curves) {
            auto p = gdCurve(d, xy);
            EXPECT_EQ(net.addCurve(p.first, p.second), 0);
        }
        GD_TrimRegion *none = d.newTrimRegion(1);
        EXPECT_EQ(net.buildRegion(box, none), c.answer);
        EXPECT_EQ(none->numCurves(), 0);
    }
}

TEST(GD_TrimCurveNetworkTest, BoundaryClosesCurvesThatMeetItOnceEach)
{
    // Two curves meet the boundary once each. Crossing each other, they
    // close through that crossing; otherwise the boundary joins them like a
    // crossing and the cycle runs through a third curve crossing both. Each
    // curve takes part over its stretch between the boundary and the
    // crossings (polyline parameters count segments).
    struct Stretch {
        int curve;
        float lo, hi;
    };
    struct Case {
        const char *name;
        std::vector<std::vector<float>> curves;
        std::vector<Stretch> want;
    } cases[] = {
        {"through their crossing",
         {{0, 0.5f, 0.6f, 0.5f}, {0.5f, 0.6f, 0.5f, 0}},
         {{0, 0, 0.5f / 0.6f}, {1, 0.1f / 0.6f, 1}}},
        {"through a third curve",
         {{0, 0.5f, 0.6f, 0.5f}, {0.5f, 0.6f, 0.5f, 0.2f}, {0.6f, 0.3f, 0.3f, 0.3f, 0.3f, 0}},
         {{0, 0, 0.5f / 0.6f}, {1, 0.25f, 0.75f}, {2, 1.0f / 3.0f, 2}}},
    };
    const float box[4] = {0, 1, 0, 1};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GdTestDetail d;
        GD_TrimCurveNetwork net(0, 1e-4f);
        std::vector<GD_Primitive *> prims;
        for (const std::vector<float> &xy : c.curves) {
            auto pl = gdCurve(d, xy);
            prims.push_back(pl.first);
            EXPECT_EQ(net.addCurve(pl.first, pl.second), 0);
        }
        GD_TrimRegion *reg = d.newTrimRegion(0);
        ASSERT_EQ(net.buildRegion(box, reg), 0);
        ASSERT_EQ(reg->numCurves(), int(c.want.size()));
        for (const Stretch &w : c.want) {
            int seen = 0;
            for (int k = 0; k < reg->numCurves(); k++) {
                const GD_TrimCurveRef &r = reg->curve(k);
                if (r.prim != prims[size_t(w.curve)])
                    continue;
                seen++;
                EXPECT_NEAR(std::min(r.u0, r.u1), w.lo, 1e-3);
                EXPECT_NEAR(std::max(r.u0, r.u1), w.hi, 1e-3);
            }
            EXPECT_EQ(seen, 1) << w.curve;
        }
    }
}

// A closed curve's region runs with the network's orientation whatever the
// spacing of its vertices: the curve's own direction decides whether its
// reference is turned. Here a counter-clockwise square comes back up its
// left side through many vertices on an inward bulge, so that evenly spaced
// parameters fall almost all on the bulge (whose points alone run
// clockwise) and miss three corners.
TEST(GD_TrimCurveNetworkTest, ClosedCurveRegionFollowsTheCurvesDirection)
{
    std::vector<float> xy = {0, 0, 1, 0, 1, 1, 0, 1};
    const int bulge = 96;
    for (int i = 1; i <= bulge; i++) {
        const float y = 1.0f - float(i) / float(bulge + 1);
        xy.push_back(0.8f * y * (1 - y));
        xy.push_back(y);
    }
    // Area of the square less the bulge's: 1 - 0.8 / 6.
    const double area = 1.0 - 0.8 / 6.0;
    for (int orientation : {0, 1}) {
        SCOPED_TRACE(orientation ? "clockwise" : "counter-clockwise");
        GdTestDetail d(-10, -10, 10, 10);
        GD_PrimPoly *p = gdPoly(d, xy, 1);
        GD_TrimLoop *loop = p->makeTrimLoop(0, float(xy.size() / 2));
        ASSERT_TRUE(loop);
        ASSERT_FALSE(loop->isClockwise());
        GD_TrimCurveNetwork net(orientation, 1e-4f);
        EXPECT_EQ(net.addCurve(p, loop), 1);
        GD_TrimRegion *reg = d.newTrimRegion(0);
        ASSERT_EQ(net.buildRegion(d.myDomain, reg), 0);
        GD_TrimLoop *rl = reg->getLoops(d.myDomain, 1e-4f, 1);
        ASSERT_TRUE(rl);
        EXPECT_EQ(rl->isClockwise() ? 1 : 0, orientation);
        EXPECT_NEAR(gdLoopArea(*rl), orientation ? -area : area, 1e-2);
    }
}

// Straight cutting lines added one by one, against a transcription of the
// network's search (crossings as nodes, breadth first from the newest node,
// the first closed cycle; tests/geo/trim_network_ref.py, seeds 1-9): the
// answer of every addition and the area of the cycle found, as a loop and
// as a region in both orientations.
TEST(GD_TrimCurveNetworkTest, RandomLinesAgainstTheSearchReference)
{
    struct Case {
        std::vector<std::vector<float>> lines;
        std::vector<int> answers;
        double area;
    } cases[] = {
        {{{3.44, -2.85, -3.81, 1.28}, {3.69, -2.04, -3.68, -2.91}, {-0.86, -0.16, 0.48, -2.05}, {-0.21, -3.71, -0.08, 2.75}, {1.77, -1.71, -0.06, 3.94}, {0.15, 2.91, 3.05, 3.16}, {-3.87, -2.99, -1.74, 1.66}}, {0, 0, 0, 1, 0, 0, 0}, 2.103881}, // 4 corners
        {{{3.95, 1.65, -0.5, -2.54}, {-2.52, 2.42, -3.46, -2.29}, {0.44, 1.28, 1.96, -1.76}, {0.57, -3.05, -0.81, 0.99}, {-3.92, -3.27, 1.48, -0.08}}, {0, 0, 0, 0, 1}, 1.133183}, // 4 corners
        {{{0.55, -1.79, 0.66, 0.75}, {-0.88, -0.98, 2.77, 0.73}, {1.46, 1.16, -3.56, -2.3}, {0.95, -3.21, 0.11, 2.54}, {-1.02, -0.73, -0.35, -3.49}, {-3.97, 0.52, 0.53, -3.66}}, {0, 0, 0, 1, 0, 0}, 0.137209}, // 4 corners
        {{{3.17, 1.97, -3.66, 2.67}, {2.15, 0.78, -3.67, -3.35}, {-3.94, 0.43, 0.78, -3.19}, {2.68, -0.73, -2.89, 0.69}, {-1.89, -2.28, -2.31, 2.3}, {-3.21, -2.11, -2.89, 1.33}, {1.42, -0.57, -2.77, -3.84}, {3.43, 0.82, -3.52, 1.1}}, {0, 0, 0, 0, 1, 0, 0, 0}, 3.277010}, // 4 corners
        {{{3.27, 2.95, 2.2, 3.59}, {-0.47, -3.56, 0.11, 1.96}, {-0.5, -1.63, 0.72, -1.43}, {3.79, -0.82, 3.74, 1.54}, {3.91, 0.48, -0.81, 2.02}, {-2.23, -3.86, 3.95, -0.05}}, {0, 0, 0, 0, 0, 1}, 9.900255}, // 5 corners
        {{{1.48, -3.69, -3.96, 0.83}, {-0.66, 1.04, -2.88, 3.09}, {-0.86, 2.33, 3.03, -1.79}, {-2.43, -0.81, 0.23, 3.83}, {-0.48, -2.64, 2.42, 3.01}}, {0, 0, 0, 0, 1}, 7.533178}, // 5 corners
        {{{0.92, 2.66, -3.83, -1.64}, {3.06, 0.37, -0.85, -3.83}, {1.99, -1.93, -3.38, 3.98}, {-1.63, -1.27, -0.07, 0.23}, {1.82, -3.06, -2.18, 1.83}, {0.1, -2.36, 3.14, 0.83}}, {0, 0, 0, 0, 1, 0}, 2.430402}, // 5 corners
        {{{-1.92, -3.25, 0.84, -1.92}, {-2.59, -2.07, 0.57, -0.25}, {-0.93, -3.06, -2.25, 0.91}, {-0.8, -2.54, 2.54, 0.37}, {-1.24, 3.77, 0.3, -2.78}, {-0.17, -1.88, 2.76, 2.23}, {-3.4, -2.9, 1.39, 0.03}, {-1.5, -0.09, -2.89, -0.25}}, {0, 0, 0, 0, 1, 0, 0, 0}, 2.082573}, // 5 corners
    };
    int k = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(k++);
        for (int orientation : {0, 1}) {
            SCOPED_TRACE(orientation);
            GdTestDetail d(-10, -10, 10, 10);
            GD_TrimCurveNetwork net(orientation, 1e-4f);
            for (size_t i = 0; i < c.lines.size(); i++) {
                auto pl = gdCurve(d, c.lines[i]);
                EXPECT_EQ(net.addCurve(pl.first, pl.second), c.answers[i]) << "line " << i;
            }
            std::unique_ptr<GD_TrimLoop> r(net.getResultLoop());
            ASSERT_TRUE(r);
            EXPECT_NEAR(std::fabs(gdLoopArea(*r)), c.area, 1e-3 * c.area);
            GD_TrimRegion *reg = d.newTrimRegion(0);
            ASSERT_EQ(net.buildRegion(d.myDomain, reg), 0);
            GD_TrimLoop *rl = reg->getLoops(d.myDomain, 1e-4f, 1);
            ASSERT_TRUE(rl);
            EXPECT_EQ(rl->isClockwise() ? 1 : 0, orientation);
            EXPECT_NEAR(gdLoopArea(*rl), orientation ? -c.area : c.area, 1e-3 * c.area);
        }
    }
}

// Curves whose spans' boxes all meet without crossing (the parabola from
// (0, 0) to (1, 1) as cubic spans run back and forth, each curve 3e-4
// above the one before, past the network's reach): every new curve's
// search split-and-solved every span pair with every earlier curve, some
// 100 microseconds a pair, with no bound (16 curves of 32 spans: 13
// seconds). The searches share a tree build's work budget; the curves never
// cross, so every one is answered 0 whether its search looked or not.
TEST(GD_TrimCurveNetworkTest, CurvesWhoseCurvedSpansAllMeetAreAddedWithinTheWorkBudget)
{
    const int spans = 32, curves = 16;
    GdTestDetail d;
    GD_TrimCurveNetwork network(0, 1e-4f);
    for (int c = 0; c < curves; c++) {
        SCOPED_TRACE(c);
        const float cx[4] = {0, 1.0f / 3, 2.0f / 3, 1};
        const float cy[4] = {0, 1.0f / 3 + 0.2f / 3, 2.0f / 3 + 0.2f / 3, 1};
        const int n = 3 * spans + 1;
        GD_PrimBezierCurve *b = GD_PrimBezierCurve::build(&d, n, 4, 0, 1);
        ASSERT_TRUE(b);
        for (int i = 0; i < n; i++) {
            const int k = i % 6, j = k <= 3 ? k : 6 - k; // 0 1 2 3 2 1 0 ...
            b->getPoint(unsigned(i))->setPos(UT_Vector3(cx[j], cy[j] + 3e-4f * float(c), 1));
        }
        EXPECT_EQ(network.addCurve(b, b->makeTrimLoop(0, float(spans))), 0);
    }
    // The searches stopped at the shared budget, within one pair of
    // spans' charge past it: a pair charged as one look would leave it
    // unspent and every pair of every two curves solved.
    EXPECT_GT(network.work().spent, network.work().budget);
    EXPECT_LE(network.work().spent, network.work().budget + GD_TrimLoop::theCurvedPairWork);
    EXPECT_EQ(network.getState(), -1);
}

// Polylines whose straight edges' boxes all meet the boxes of the other
// polylines' edges (zigzags from u 0 to 1, each 1e-3 above the one
// before, never crossing): every new curve compared each of its edges with
// every edge of every earlier curve, charged nothing since no piece is
// curved (32 curves of 4000 edges: some 8e9 comparisons, many seconds).
// The comparisons are charged against the shared budget as a tree build
// charges a pair of loops; the curves never cross, so every one is
// answered 0 whether its search looked or not.
TEST(GD_TrimCurveNetworkTest, PolylinesWhoseEdgesAllMeetAreAddedWithinTheWorkBudget)
{
    const int edges = 4000, curves = 32;
    GdTestDetail d;
    GD_TrimCurveNetwork network(0, 1e-4f);
    for (int c = 0; c < curves; c++) {
        SCOPED_TRACE(c);
        std::vector<float> xy;
        for (int i = 0; i <= edges; i++) {
            xy.push_back(float(i) / float(edges));
            xy.push_back((i % 2 ? 0.5f : 0.0f) + 1e-3f * float(c));
        }
        auto curve = gdCurve(d, xy);
        ASSERT_TRUE(curve.second);
        EXPECT_EQ(network.addCurve(curve.first, curve.second), 0);
    }
    // The comparisons of the first two curves' edges are charged before
    // they are made, and already spend the shared budget: charged nothing,
    // every edge of every curve would be compared with every earlier one's.
    EXPECT_GT(network.work().spent, network.work().budget);
    EXPECT_EQ(network.getState(), -1);
}

// A lens between a curved curve and a line: the parabola y = 2x - 2x^2
// (a quadratic Bezier span through (0, 0), (0.5, 1), (1, 0)) cut by
// y = 0.25, added in both orders and with the line run both ways. Its
// area is the integral of 2x - 2x^2 - 0.25 between the crossings (scipy's
// quad: 0.11785113).
TEST(GD_TrimCurveNetworkTest, LensOfACurvedCurveAndALine)
{
    const double area = 0.11785113;
    for (int lineFirst : {0, 1})
        for (int backwards : {0, 1})
            for (int orientation : {0, 1}) {
                SCOPED_TRACE(::testing::Message() << "line first " << lineFirst << " backwards "
                                                  << backwards << " orientation " << orientation);
                GdTestDetail d(-10, -10, 10, 10);
                GD_PrimBezierCurve *b = GD_PrimBezierCurve::build(&d, 3, 3, 0, 1);
                ASSERT_TRUE(b);
                const float px[3] = {0, 0.5f, 1}, py[3] = {0, 1, 0};
                for (unsigned i = 0; i < 3; i++)
                    b->getPoint(i)->setPos(UT_Vector3(px[i], py[i], 1));
                auto line = gdCurve(d, backwards ? std::vector<float>{2, 0.25f, -1, 0.25f}
                                                 : std::vector<float>{-1, 0.25f, 2, 0.25f});
                GD_TrimCurveNetwork net(orientation, 1e-4f);
                if (lineFirst) {
                    EXPECT_EQ(net.addCurve(line.first, line.second), 0);
                    EXPECT_EQ(net.addCurve(b, b->makeTrimLoop(0, 1)), 1);
                } else {
                    EXPECT_EQ(net.addCurve(b, b->makeTrimLoop(0, 1)), 0);
                    EXPECT_EQ(net.addCurve(line.first, line.second), 1);
                }
                std::unique_ptr<GD_TrimLoop> r(net.getResultLoop());
                ASSERT_TRUE(r);
                EXPECT_TRUE(r->isClosed());
                EXPECT_NEAR(std::fabs(gdLoopArea(*r)), area, 2e-3 * area);
                GD_TrimRegion *reg = d.newTrimRegion(0);
                ASSERT_EQ(net.buildRegion(d.myDomain, reg), 0);
                EXPECT_EQ(reg->numCurves(), 2);
                GD_TrimLoop *rl = reg->getLoops(d.myDomain, 1e-4f, 1);
                ASSERT_TRUE(rl);
                EXPECT_EQ(rl->isClockwise() ? 1 : 0, orientation);
                EXPECT_NEAR(gdLoopArea(*rl), orientation ? -area : area, 2e-3 * area);
            }
}
