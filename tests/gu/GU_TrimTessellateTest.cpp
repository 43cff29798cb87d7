#include "gu/GU_TrimTessellate.h"

#include "geo/GD_TrimLoop.h"
#include "geo/GD_TrimPiece.h"
#include "tests/gu/GU_TestSurfaces.h"
#include "tests/support/KvCookBudget.h"
#include "tests/support/KvSlowBuild.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Numbers grid points b * (cellsA + 1) + a and trim samples from -1 down,
// keeping where each trim sample lies and whether it is a loop point.
class CountingTessellator : public GU_TrimTessellator {
public:
    int made = 0;
    std::vector<float> uv;
    std::vector<int> loopPoint;
    std::vector<float> valuesA, valuesB; // the grid's values, for placing

    // The domain location of a sample.
    std::pair<float, float> where(int s) const
    {
        if (s < 0)
            return {uv[2 * size_t(~s)], uv[2 * size_t(~s) + 1]};
        const int w = getCellsA() + 1;
        return {valuesA[size_t(s % w)], valuesB[size_t(s / w)]};
    }
    void evaluateWindow(float, float, float, float, UT_Interrupt *) override {}
    int buildOver(const std::vector<float> &ba, const std::vector<float> &bb, int sa, int sb,
                  float lod = -1, UT_Interrupt *interrupt = nullptr)
    {
        valuesA = lattice(ba, sa);
        valuesB = lattice(bb, sb);
        return build(ba, bb, sa, sb, lod, interrupt);
    }

protected:
    int gridSample(int a, int b) override { return b * (getCellsA() + 1) + a; }
    int newSample(float u, float v) override { return newTrimSample(u, v, 0); }
    int newTrimSample(float u, float v, int loop) override
    {
        uv.push_back(u);
        uv.push_back(v);
        loopPoint.push_back(loop);
        return ~made++;
    }

private:
    static std::vector<float> lattice(const std::vector<float> &br, int steps)
    {
        std::vector<float> out;
        for (size_t i = 0; i + 1 < br.size(); i++)
            for (int s = 0; s < steps; s++)
                out.push_back(br[i] + (br[i + 1] - br[i]) * float(s) / float(steps));
        out.push_back(br.back());
        return out;
    }
};

// The area the strips and triangles cover (the strips alone unless
// withTriangles), by the shoelace formula over the samples' domain
// locations: signed (counter-clockwise positive) and unsigned.
void coveredArea(const CountingTessellator &t, GU_TrimStrips &s, double &sum, double &absSum,
                 bool withTriangles = true)
{
    sum = absSum = 0;
    auto tri = [&](int i, int j, int k) {
        const auto p = t.where(i), q = t.where(j), r = t.where(k);
        const double a = 0.5 * ((double(q.first) - p.first) * (double(r.second) - p.second) -
                                (double(r.first) - p.first) * (double(q.second) - p.second));
        sum += a;
        absSum += std::fabs(a);
    };
    s.reset();
    int i, j, k;
    while (withTriangles && s.nextTriangle(&i, &j, &k))
        tri(i, j, k);
    while (s.nextStrip()) {
        std::vector<int> pts;
        int a, b;
        while (s.nextStripPair(&a, &b)) {
            pts.push_back(a);
            pts.push_back(b);
        }
        // Pairs (lower, upper) along the strip: quads of two triangles.
        for (size_t m = 0; m + 3 < pts.size(); m += 2) {
            tri(pts[m], pts[m + 1], pts[m + 3]);
            tri(pts[m], pts[m + 3], pts[m + 2]);
        }
    }
}

struct TrimMemoryLimitGuard {
    ~TrimMemoryLimitGuard() { UT_MemoryBudget::setLimit(0); }
};

std::vector<float>
square(float u0, float v0, float u1, float v1, bool clockwise)
{
    return clockwise ? std::vector<float>{u0, v0, u0, v1, u1, v1, u1, v0}
                     : std::vector<float>{u0, v0, u1, v0, u1, v1, u0, v1};
}

} // namespace

TEST(GU_TrimTessellateTest, StripsCollectTrianglesAndPairs)
{
    GU_TrimStrips s;
    // A repeated closing point is dropped: one triangle.
    s.beginPolygon();
    for (GU_TessSample p : {GU_TessSample{0, 0, 1}, GU_TessSample{1, 0, 2},
                            GU_TessSample{1, 1e-6f, 7}, GU_TessSample{0, 1, 3},
                            GU_TessSample{0, 0, 4}})
        s.addPolygonPoint(p);
    s.endPolygon();
    // Two points make nothing; a cancelled polygon makes nothing.
    s.beginPolygon();
    s.addPolygonPoint({0, 0, 1});
    s.addPolygonPoint({1, 0, 2});
    s.endPolygon();
    s.beginPolygon();
    s.addPolygonPoint({0, 0, 1});
    s.cancelPolygon();
    // A square makes two triangles.
    s.beginPolygon();
    for (GU_TessSample p : {GU_TessSample{0, 0, 10}, GU_TessSample{1, 0, 11},
                            GU_TessSample{1, 1, 12}, GU_TessSample{0, 1, 13}})
        s.addPolygonPoint(p);
    s.endPolygon();
    s.beginStrip();
    s.addStripPair({0, 0, 5}, {1, 0, 6});
    s.addStripPair({0, 1, 8}, {1, 1, 9});
    s.endStrip();

    EXPECT_EQ(s.getTriangleCount(), 3);
    s.reset();
    int a, b, c;
    ASSERT_TRUE(s.nextTriangle(&a, &b, &c));
    EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{1, 2, 3}));
    int seen = 0;
    while (s.nextTriangle(&a, &b, &c))
        seen += (a >= 10) + (b >= 10) + (c >= 10);
    EXPECT_EQ(seen, 6);
    EXPECT_EQ(s.nextStripPair(&a, &b), 0);
    ASSERT_TRUE(s.nextStrip());
    ASSERT_TRUE(s.nextStripPair(&a, &b));
    EXPECT_EQ(a, 5);
    ASSERT_TRUE(s.nextStripPair(&a, &b));
    EXPECT_EQ(b, 9);
    EXPECT_FALSE(s.nextStripPair(&a, &b));
    EXPECT_FALSE(s.nextStrip());
    s.clear();
    EXPECT_EQ(s.getTriangleCount(), 0);
    EXPECT_EQ(s.getStripCount(), 0);
}

TEST(GU_TrimTessellateTest, MirroredStripsWindTheOtherWay)
{
    // Counter-clockwise outlines (a triangle, and a pentagon the convex
    // split cuts) and a strip of two cells: every triangle keeps the
    // outline's turn, or the other one when mirrored; the strip's pairs
    // come second first.
    const std::map<int, std::pair<float, float>> uv = {
        {1, {0, 0}}, {2, {1, 0}}, {3, {0, 1}}, {10, {0, 0}}, {11, {2, 0}},
        {12, {2, 1}}, {13, {1, 2}}, {14, {0, 1}}};
    auto area = [&](int a, int b, int c) {
        const auto &p = uv.at(a), &q = uv.at(b), &r = uv.at(c);
        return (q.first - p.first) * (r.second - p.second) -
               (r.first - p.first) * (q.second - p.second);
    };
    for (int mirrored : {0, 1}) {
        SCOPED_TRACE(mirrored ? "mirrored" : "as emitted");
        GU_TrimStrips s;
        s.setMirrored(mirrored);
        EXPECT_EQ(s.isMirrored(), mirrored);
        s.beginPolygon();
        for (int k : {1, 2, 3})
            s.addPolygonPoint({uv.at(k).first, uv.at(k).second, k});
        s.endPolygon();
        s.beginPolygon();
        for (int k : {10, 11, 12, 13, 14})
            s.addPolygonPoint({uv.at(k).first, uv.at(k).second, k});
        s.endPolygon();
        s.beginStrip();
        s.addStripPair({0, 0, 5}, {1, 0, 6});
        s.addStripPair({0, 1, 8}, {1, 1, 9});
        s.endStrip();
        s.reset();
        int a, b, c, triangles = 0;
        while (s.nextTriangle(&a, &b, &c)) {
            triangles++;
            EXPECT_EQ(area(a, b, c) > 0, !mirrored) << a << " " << b << " " << c;
        }
        EXPECT_EQ(triangles, 4);
        ASSERT_TRUE(s.nextStrip());
        std::vector<int> pairs;
        while (s.nextStripPair(&a, &b)) {
            pairs.push_back(a);
            pairs.push_back(b);
        }
        EXPECT_EQ(pairs, mirrored ? (std::vector<int>{6, 5, 9, 8}) : (std::vector<int>{5, 6, 8, 9}));
    }
}

// The scan-line edge record of a segment a -> b, worked by hand: the
// inverse of a.y - b.y (0 when level), b.x - a.x, the line constant
// -(a.x (a.y - b.y) + a.y (b.x - a.x)), 0, the smaller and larger y, and the
// scan lines floor(y + 0.5) of each.
TEST(GU_TrimTessellateTest, ScanEdgeRecord)
{
    struct Case {
        float a[2], b[2];
        float invDy, dx, constant, yMin, yMax;
        int firstLine, lastLine;
    } cases[] = {
        {{1, 0.2f}, {3, 4.6f}, 1 / (0.2f - 4.6f), 2, 4.0f, 0.2f, 4.6f, 0, 5},
        {{2, 3.6f}, {0, 1.5f}, 1 / 2.1f, -2, 3.0f, 1.5f, 3.6f, 2, 4},
        {{1, 0.2f}, {5, 0.2f}, 0, 4, -0.8f, 0.2f, 0.2f, 0, 0},
        {{0, 0.6f}, {1, 2.4f}, 1 / -1.8f, 1, -0.6f, 0.6f, 2.4f, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a[0] << "," << c.a[1] << " -> " << c.b[0] << ","
                                        << c.b[1]);
        GU_ScanEdge e;
        e.set(c.a, c.b);
        EXPECT_FLOAT_EQ(e.invDy, c.invDy);
        EXPECT_FLOAT_EQ(e.dx, c.dx);
        EXPECT_NEAR(e.constant, c.constant, 1e-5);
        EXPECT_EQ(e.unused, 0);
        EXPECT_FLOAT_EQ(e.yMin, c.yMin);
        EXPECT_FLOAT_EQ(e.yMax, c.yMax);
        EXPECT_EQ(e.firstLine, c.firstLine);
        EXPECT_EQ(e.lastLine, c.lastLine);
    }
}


// A trim loop of curved pieces is sampled into points set a least and a
// greatest step apart, both from the mean domain size s: with lod > 0 the
// step d = (s / lod) / ((cells A + cells B) / 2), the halving an integer
// division, giving d .. 2 d; otherwise 0.003 s .. 0.006 s. A circle of four
// cubic Bezier quarters: its consecutive loop points (in walk order) lie
// within the bounds, but for the few next to the quarters' ends and the
// closing one. The first grid has 1 + 2 cells (the halved sum is 1, not
// 1.5); the second 2 + 2, at a level where a greatest step of 3 d would let
// the walker take steps twice as long.
TEST(GU_TrimTessellateTest, LoopPointsAreSpacedByTheLevelOfDetail)
{
    auto circle = [](float cu, float cv, float r) {
        auto *l = new GD_TrimLoop;
        const float k = 0.5522847f * r;
        const float q[4][4][2] = {
            {{cu + r, cv}, {cu + r, cv + k}, {cu + k, cv + r}, {cu, cv + r}},
            {{cu, cv + r}, {cu - k, cv + r}, {cu - r, cv + k}, {cu - r, cv}},
            {{cu - r, cv}, {cu - r, cv - k}, {cu - k, cv - r}, {cu, cv - r}},
            {{cu, cv - r}, {cu + k, cv - r}, {cu + r, cv - k}, {cu + r, cv}}};
        for (int i = 0; i < 4; i++) {
            auto *piece = new GD_TrimBezierPiece;
            piece->setSize(4, float(i), 1.0f, 0);
            for (int j = 0; j < 4; j++)
                piece->points[size_t(j)] = UT_Vector3(q[i][j][0], q[i][j][1], 1);
            piece->computeBBox();
            l->appendPiece(piece);
        }
        l->close(0);
        return GU_TestLoopTree(l, GDdeleteLoopTree);
    };
    struct Case {
        const char *name;
        std::vector<float> breaksA, breaksB;
        int stepsA, stepsB;
        float lod, least, greatest;
    } cases[] = {
        {"level 100, 1 + 2 cells", {0, 1}, {0, 0.5f, 1}, 1, 1, 100, 0.01f, 0.02f},
        {"level 77, 2 + 2 cells", {0, 1}, {0, 1}, 2, 2, 77, 1 / 154.0f, 2 / 154.0f},
        {"no level", {0, 1}, {0, 1}, 4, 4, -1, 0.003f, 0.006f},
        {"no level, domain 2 by 1", {0, 2}, {0, 1}, 4, 4, -1, 0.0045f, 0.009f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const float cu = 0.5f * (c.breaksA.front() + c.breaksA.back());
        GU_TestLoopTree tree = circle(cu, 0.5f, 0.41f);
        CountingTessellator t;
        ASSERT_TRUE(t.setTrimLoops(tree.get(), c.breaksA.front(), c.breaksA.back(), 0, 1));
        ASSERT_TRUE(t.buildOver(c.breaksA, c.breaksB, c.stepsA, c.stepsB, c.lod));
        std::vector<std::pair<float, float>> pts;
        for (int i = 0; i < t.getNodeCount(); i++) {
            const GU_TrimTessellator::Node &n = t.getNode(i);
            if (n.kind == GU_TrimTessellator::NODE_LOOP && n.cell < 0)
                pts.push_back({n.u, n.v});
        }
        ASSERT_GE(pts.size(), 20u);
        size_t within = 0;
        for (size_t i = 1; i < pts.size(); i++) {
            const float d = std::hypot(pts[i].first - pts[i - 1].first,
                                       pts[i].second - pts[i - 1].second);
            within += d >= c.least * (1 - 1e-3f) && d <= c.greatest * (1 + 1e-3f);
        }
        EXPECT_GE(within + 8, pts.size() - 1) << within << " of " << pts.size() - 1;
    }
}

// The part of a unit domain a trimmed tessellation covers, at several grids,
// against the area of the trim loops clipped to the domain worked by plain
// polygon geometry (tests/gu/trim_clip_area_ref.py): a square hole, a disc, a
// disc across the domain's side, a hole inside one cell, an island inside
// one cell, and a loop across the domain (clipped, an open curve from one
// side to the other). Every triangle and strip winds counter-clockwise and
// none overlaps another (the signed and unsigned sums agree).
TEST(GU_TrimTessellateTest, CoveredAreaMatchesThePolygonReference)
{
    struct Case {
        const char *name;
        std::vector<std::vector<float>> loops; // the outer loop (if any) first
        bool outer;                             // loops[0] bounds the kept area
    };
    const std::vector<float> disc = GUtestCircle(0.5f, 0.5f, 0.3f, 64, false);
    const std::vector<float> side = GUtestCircle(1.0f, 0.5f, 0.3f, 64, false);
    const std::vector<float> star = GUtestStar(0.5f, 0.5f, 0.45f, 0.2f, 24);
    const Case cases[] = {
        {"square hole", {square(0.3f, 0.35f, 0.7f, 0.65f, true)}, false},
        {"disc", {disc}, true},
        {"disc across the side", {side}, true},
        {"hole in one cell", {square(0.52f, 0.53f, 0.58f, 0.61f, true)}, false},
        {"island in one cell", {square(0.52f, 0.53f, 0.58f, 0.61f, false)}, true},
        {"across the domain", {{-1, -1, 2, -1, 2, 0.4f, -1, 0.6f}}, true},
        {"star hole", {GUtestCircle(0.5f, 0.5f, 0.3f, 24, true)}, false},
        {"star", {star}, true},
    };
    std::ostringstream rec;
    for (const Case &c : cases) {
        std::string name = c.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        rec << "domain " << name << " 0 1 0 1\n";
        int parent = -1;
        if (!c.outer) {
            rec << "loop " << name << " -1 -1.5 -1.5 2.5 -1.5 2.5 2.5 -1.5 2.5\n";
            parent = 0;
        }
        for (const std::vector<float> &l : c.loops) {
            rec << "loop " << name << " " << parent;
            for (float x : l)
                rec << " " << x;
            rec << "\n";
        }
    }
    const auto ref = kvtest::runReference("tests/gu/trim_clip_area_ref.py", rec.str());
    ASSERT_FALSE(ref.empty());
    for (const Case &c : cases) {
        std::string name = c.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        ASSERT_TRUE(ref.count("area " + name)) << name;
        const double expected = ref.at("area " + name)[0];
        GU_TestLoopTree tree(nullptr, GDdeleteLoopTree);
        if (c.outer) {
            tree = GUtestRegion(&c.loops[0], {});
        } else {
            tree = GUtestRegion(nullptr, c.loops);
        }
        for (int steps : {1, 4, 7}) {
            SCOPED_TRACE(std::string(c.name) + ", steps " + std::to_string(steps));
            CountingTessellator t;
            ASSERT_TRUE(t.setTrimLoops(tree.get(), 0, 1, 0, 1));
            ASSERT_TRUE(t.buildOver({0, 1}, {0, 0.5f, 1}, steps, steps + 1));
            GU_TrimStrips s;
            t.attachStrips(&s);
            double sum, absSum;
            coveredArea(t, s, sum, absSum);
            // The loops are polylines sampled at their own corners and
            // walked along: the areas agree to rounding.
            EXPECT_NEAR(sum, expected, 1e-5);
            EXPECT_NEAR(absSum, expected, 1e-5);
        }
    }
}

// A band across the domain, 0.25 <= v <= 0.75, kept by a loop that runs
// round it well beyond both sides of the domain: clipped, two open curves
// cross the domain. Worked by hand: on 2 x 2 cells every cell is cut and
// its outline is a quadrilateral (two triangles); on 3 x 3 cells the middle
// row is whole (one strip of two pairs per column) and the six cells of the
// lower and upper rows are cut. Each clipped curve is walked in from
// beyond the side it starts on as well as out past its end: with only the
// leaving crossing, a cut cell's outline would have nothing to close on.
TEST(GU_TrimTessellateTest, ABandAcrossTheDomainWorkedByHand)
{
    const std::vector<float> band = {-1, 0.25f, 2, 0.25f, 2, 0.75f, -1, 0.75f};
    GU_TestLoopTree tree = GUtestRegion(&band, {});
    struct Case {
        int steps, triangles, strips, pairs;
    } cases[] = {{2, 8, 0, 0}, {3, 12, 3, 6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.steps);
        CountingTessellator t;
        ASSERT_TRUE(t.setTrimLoops(tree.get(), 0, 1, 0, 1));
        int clipped = 0;
        for (const GD_TrimLoop *l = t.getClippedLoops(); l; l = l->next, clipped++)
            EXPECT_FALSE(l->isClosed());
        EXPECT_EQ(clipped, 2);
        ASSERT_TRUE(t.buildOver({0, 1}, {0, 1}, c.steps, c.steps, 0.01f));
        GU_TrimStrips s;
        t.attachStrips(&s);
        EXPECT_EQ(s.getTriangleCount(), c.triangles);
        EXPECT_EQ(s.getStripCount(), c.strips);
        int pairs = 0, a, b;
        s.reset();
        while (s.nextStrip())
            while (s.nextStripPair(&a, &b))
                pairs++;
        EXPECT_EQ(pairs, c.pairs);
        for (int cb = 0; cb < c.steps; cb++)
            for (int ca = 0; ca < c.steps; ca++)
                EXPECT_EQ(t.getCellState(ca, cb), c.steps == 3 && cb == 1
                                                      ? GU_TrimTessellator::CELL_INSIDE
                                                      : GU_TrimTessellator::CELL_CUT)
                    << ca << "," << cb;
        double sum, absSum;
        coveredArea(t, s, sum, absSum);
        EXPECT_NEAR(sum, 0.5, 1e-6);
    }
}

// The nodes of a walk: the crossings lie on their grid edges in order of
// increasing parameter, both cells beside each crossed line are cut, the
// loop points get their samples before the crossings, and the wire lines
// and loops read them back. The band on 2 x 2 cells: the column u = 0.5
// runs from its grid point at v = 0 (outside: all its cells are cut, and
// the loops keep v = 0 out) through the crossing at v = 0.25, the grid
// point at 0.5, the crossing at 0.75 to the grid point at 1; the row
// v = 0.5 lies wholly inside and crosses nothing.
TEST(GU_TrimTessellateTest, CrossingsWireLinesAndLoops)
{
    const std::vector<float> band = {-1, 0.25f, 2, 0.25f, 2, 0.75f, -1, 0.75f};
    GU_TestLoopTree tree = GUtestRegion(&band, {});
    CountingTessellator t;
    ASSERT_TRUE(t.setTrimLoops(tree.get(), 0, 1, 0, 1));
    ASSERT_TRUE(t.buildOver({0, 1}, {0, 1}, 2, 2, 0.01f));
    // Loop points first, then the crossings.
    bool crossingSeen = false;
    for (size_t k = 0; k < t.loopPoint.size(); k++) {
        if (!t.loopPoint[k])
            crossingSeen = true;
        else
            EXPECT_FALSE(crossingSeen) << k;
    }
    EXPECT_TRUE(crossingSeen);
    // Every edge's crossings in order along the edge.
    const int edges = (t.getCellsB() + 1) * t.getCellsA() + (t.getCellsA() + 1) * t.getCellsB();
    int crossings = 0;
    for (int e = 0; e < edges; e++) {
        float last = -1;
        for (int i = t.firstCrossing(e); i >= 0; i = t.getNode(i).edgeNext, crossings++) {
            const GU_TrimTessellator::Node &n = t.getNode(i);
            const float p = n.kind == GU_TrimTessellator::NODE_CROSS_A ? n.v : n.u;
            EXPECT_GE(p, last);
            last = p;
        }
    }
    // Each curve crosses u = 0, 0.5 and 1.
    EXPECT_EQ(crossings, 6);

    struct Line {
        const char *name;
        int alongA, index, inside;
        std::vector<std::pair<int, float>> samples; // code, v or u of each
    } lines[] = {
        {"column u = 0.5", 1, 1, 0, {{1, 0.25f}, {1, 0.5f}, {2, 0.75f}, {1, 1}}},
        {"row v = 0.5", 0, 1, 1, {{1, 0.5f}, {1, 1}}},
    };
    for (const Line &l : lines) {
        SCOPED_TRACE(l.name);
        ASSERT_TRUE(l.alongA ? t.beginLineA(l.index) : t.beginLineB(l.index));
        int inside = -1;
        const int first = t.firstLineSample(&inside);
        EXPECT_EQ(inside, l.inside);
        EXPECT_EQ(l.alongA ? t.where(first).second : t.where(first).first, 0.0f);
        std::vector<std::pair<int, float>> got;
        int sample = 0;
        for (int code; (code = t.nextLineSample(&sample)) != 0;)
            got.push_back({code, l.alongA ? t.where(sample).second : t.where(sample).first});
        // The first crossing of the column is reported with code 2.
        if (l.alongA) {
            ASSERT_EQ(got.size(), 4u);
            EXPECT_EQ(got[0].first, 2);
            EXPECT_FLOAT_EQ(got[0].second, 0.25f);
            EXPECT_EQ(got[1].first, 1);
            EXPECT_FLOAT_EQ(got[1].second, 0.5f);
            EXPECT_EQ(got[2].first, 2);
            EXPECT_FLOAT_EQ(got[2].second, 0.75f);
            EXPECT_EQ(got[3].first, 1);
        } else {
            ASSERT_EQ(got.size(), 2u);
            EXPECT_EQ(got[0].first, 1);
            EXPECT_EQ(got[1].first, 1);
        }
    }
    // The two curves, without their points outside the domain: each the
    // crossings at u = 0, 0.5 and 1 and its own end point at u = 1 or its
    // start at u = 1.
    t.beginLoops();
    int loops = 0;
    while (t.nextLoop()) {
        loops++;
        int sample, n = 0;
        while (t.nextLoopSample(&sample)) {
            const auto p = t.where(sample);
            EXPECT_GE(p.first, -1e-5f);
            EXPECT_LE(p.first, 1.0f + 1e-5f);
            n++;
        }
        EXPECT_EQ(n, 4);
    }
    EXPECT_EQ(loops, 2);
}

// A loop lying in one cell crosses no grid line: the cell alone is cut and
// its outline goes round the hole (or is the island); the other cells are
// classified whole from their centres and drawn as strips.
TEST(GU_TrimTessellateTest, ALoopInsideOneCell)
{
    const std::vector<float> hole = GUtestCircle(1.5f, 1.5f, 0.2f, 16, true);
    const std::vector<float> island = GUtestCircle(1.5f, 1.5f, 0.2f, 16, false);
    struct Case {
        const char *name;
        GU_TestLoopTree tree;
        int outsideState, strips;
    };
    Case cases[] = {
        {"hole", GUtestRegion(nullptr, {hole}, 0, 3), GU_TrimTessellator::CELL_INSIDE, 4},
        {"island", GUtestRegion(&island, {}), GU_TrimTessellator::CELL_OUTSIDE, 0},
    };
    double holeArea = 0;
    for (size_t i = 0; i < 16; i++) {
        const size_t j = (i + 1) % 16;
        holeArea += 0.5 * (double(island[2 * i]) * island[2 * j + 1] -
                           double(island[2 * j]) * island[2 * i + 1]);
    }
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        CountingTessellator t;
        ASSERT_TRUE(t.setTrimLoops(c.tree.get(), 0, 3, 0, 3));
        ASSERT_TRUE(t.buildOver({0, 1, 2, 3}, {0, 1, 2, 3}, 1, 1));
        GU_TrimStrips s;
        t.attachStrips(&s);
        for (int b = 0; b < 3; b++)
            for (int a = 0; a < 3; a++)
                EXPECT_EQ(t.getCellState(a, b),
                          a == 1 && b == 1 ? GU_TrimTessellator::CELL_CUT : c.outsideState)
                    << a << "," << b;
        // Columns 0 and 2 whole; column 1 split round the cut cell.
        EXPECT_EQ(s.getStripCount(), c.strips);
        double sum, absSum;
        coveredArea(t, s, sum, absSum);
        const double expected = c.outsideState == GU_TrimTessellator::CELL_INSIDE ? 9 - holeArea
                                                                                  : holeArea;
        EXPECT_NEAR(sum, expected, 1e-5);
        EXPECT_NEAR(absSum, expected, 1e-5);
        // The wire loop is the hole's own points, without the joins, point
        // by point round the closed loop back to its first point: 16 and
        // the first again (drawn as a line through them, the ring closes).
        t.beginLoops();
        ASSERT_TRUE(t.nextLoop());
        std::vector<int> samples;
        for (int sample; t.nextLoopSample(&sample);)
            samples.push_back(sample);
        ASSERT_EQ(samples.size(), 17u);
        EXPECT_EQ(samples.front(), samples.back());
        const std::vector<float> &own =
            c.outsideState == GU_TrimTessellator::CELL_INSIDE ? hole : island;
        for (size_t k = 0; k < 16; k++) {
            const auto p = t.where(samples[k]);
            EXPECT_FLOAT_EQ(p.first, own[2 * k]) << k;
            EXPECT_FLOAT_EQ(p.second, own[2 * k + 1]) << k;
        }
        EXPECT_FALSE(t.nextLoop());
    }
}

// The fill that classifies a region of open cells asks the memory budget
// for its work stack. With no room left it fills nothing, and every open
// cell is classified by itself when met: a ring (an island with a hole)
// over 32 by 32 cells gives the same states either way. With no room the
// budget refuses the cut cells' outlines and the strips too, so only the
// run with room draws the ring.
// An open trim curve that stops inside the domain is led out of it: on to
// a point 1.0 beyond the domain side nearest its end, keeping the end's
// other coordinate, so that its last cell is cut and the outline of that
// cell has a crossing to close on. Worked by hand on 2 x 2 cells of
// [0, 1]^2.
TEST(GU_TrimTessellateTest, AnOpenCurveEndingInsideLeavesByTheNearerSide)
{
    struct Case {
        const char *what;
        std::vector<float> uv;  // the open curve, entering from outside
        float outU, outV;       // the point it is led out to
        int kind, edgeCol, edgeRow; // the crossing on the way out
        float crossU, crossV;
        int cellA, cellB;       // the cell it ends in
    } cases[] = {
        // Ends at (0.3, 0.25): nearest the side v = 0 (0.25 against 0.3).
        {"down through v = 0", {-1, 0.25f, 0.3f, 0.25f}, 0.3f, -1, 2, 0, 0, 0.3f, 0, 0, 0},
        // Ends at (0.8, 0.6): nearest the side u = 1 (0.2 against 0.4).
        {"right through u = 1", {0.8f, 2, 0.8f, 0.6f}, 2, 0.6f, 1, 2, 1, 1, 0.6f, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto *open = new GD_TrimLoop;
        for (size_t i = 0; i + 1 < c.uv.size(); i += 2)
            open->lineTo(c.uv[i], c.uv[i + 1]);
        GU_TestLoopTree tree(open, GDdeleteLoopTree);
        CountingTessellator t;
        ASSERT_TRUE(t.setTrimLoops(tree.get(), 0, 1, 0, 1));
        ASSERT_TRUE(t.buildOver({0, 1}, {0, 1}, 2, 2));
        bool ledOut = false;
        for (int i = 0; i < t.getNodeCount(); i++) {
            const GU_TrimTessellator::Node &n = t.getNode(i);
            if (n.kind == GU_TrimTessellator::NODE_OUTSIDE && n.next < 0) {
                EXPECT_FLOAT_EQ(n.u, c.outU);
                EXPECT_FLOAT_EQ(n.v, c.outV);
                ledOut = true;
            }
        }
        EXPECT_TRUE(ledOut);
        const int edge = c.kind == GU_TrimTessellator::NODE_CROSS_A ? t.edgeB(c.edgeCol, c.edgeRow)
                                                                  : t.edgeA(c.edgeRow, c.edgeCol);
        const int x = t.firstCrossing(edge);
        ASSERT_GE(x, 0);
        EXPECT_EQ(t.getNode(x).kind, c.kind);
        EXPECT_NEAR(t.getNode(x).u, c.crossU, 1e-5);
        EXPECT_NEAR(t.getNode(x).v, c.crossV, 1e-5);
        EXPECT_EQ(t.getCellState(c.cellA, c.cellB), GU_TrimTessellator::CELL_CUT);
    }
}

// Records the outlines the tessellator ends and cancels, with their points.
class OutlineRecorder : public GU_TessOutput {
public:
    std::vector<std::vector<GU_TessSample>> ended, cancelled;
    int strips = 0;
    void clear() override {}
    void beginPolygon() override { myPoints.clear(); }
    void endPolygon() override { ended.push_back(myPoints); }
    void cancelPolygon() override { cancelled.push_back(myPoints); }
    void addPolygonPoint(const GU_TessSample &s) override { myPoints.push_back(s); }
    void beginStrip() override { strips++; }
    void endStrip() override {}
    void addStripPair(const GU_TessSample &, const GU_TessSample &) override {}

private:
    std::vector<GU_TessSample> myPoints;
};

// A loop edge that passes about 1e-8 from a grid corner cuts a sliver of
// a few 1e-8 round off the upper right cell: that outline is cancelled (under
// 1e-7), every other one is ended, and the cell, its centre outside the
// kept triangle, gives no whole-cell strip either. Worked by hand on 2 x 2
// cells of [-1, 1]^2 with the corner at the origin.
TEST(GU_TrimTessellateTest, AnOutlineShorterThanTheLeastPerimeterIsCancelled)
{
    // Counter-clockwise: kept is the side of the edge B -> A towards C.
    const std::vector<float> triangle = {-3, -3, 1e-3f, -1e-3f + 1e-8f, -1e-3f, 1e-3f + 1e-8f};
    GU_TestLoopTree tree = GUtestRegion(&triangle, {});
    CountingTessellator t;
    ASSERT_TRUE(t.setTrimLoops(tree.get(), -1, 1, -1, 1));
    ASSERT_TRUE(t.buildOver({-1, 1}, {-1, 1}, 2, 2));
    ASSERT_EQ(t.getCellState(1, 1), GU_TrimTessellator::CELL_CUT);
    OutlineRecorder out;
    t.attachStrips(&out);
    auto perimeter = [](const std::vector<GU_TessSample> &p) {
        double len = 0;
        for (size_t i = 0; i < p.size(); i++) {
            const GU_TessSample &a = p[i], &b = p[(i + 1) % p.size()];
            len += std::hypot(double(b.u) - a.u, double(b.v) - a.v);
        }
        return len;
    };
    ASSERT_EQ(out.cancelled.size(), 1u);
    EXPECT_LT(perimeter(out.cancelled[0]), 1e-7);
    EXPECT_GT(perimeter(out.cancelled[0]), 0);
    for (const auto &p : out.ended)
        EXPECT_GE(perimeter(p), 1e-7);
    // Cells (0, 0), (1, 0) and (0, 1) are cut and outlined; (1, 1) draws
    // nothing, so no strip is made at all.
    EXPECT_EQ(out.ended.size(), 3u);
    EXPECT_EQ(out.strips, 0);
}

TEST(GU_TrimTessellateTest, CellsAreClassifiedWhenTheBudgetStopsTheFill)
{
    TrimMemoryLimitGuard guard;
    const std::vector<float> island = GUtestCircle(16, 16, 10.3f, 64, false);
    const std::vector<float> hole = GUtestCircle(16, 16, 3.3f, 64, true);
    GU_TestLoopTree tree = GUtestRegion(&island, {hole}, 0, 32);
    std::vector<float> breaks;
    for (int i = 0; i <= 32; i++)
        breaks.push_back(float(i));
    std::vector<int> states[2];
    double areas[2] = {0, 0};
    for (int tight = 0; tight < 2; tight++) {
        SCOPED_TRACE(tight);
        CountingTessellator t;
        ASSERT_TRUE(t.setTrimLoops(tree.get(), 0, 32, 0, 32));
        ASSERT_TRUE(t.buildOver(breaks, breaks, 1, 1));
        const int64_t held = UT_MemoryBudget::getHeld();
        // No byte left beyond what the grid holds.
        UT_MemoryBudget::setLimit(tight ? held : 0);
        UT_MemoryBudget::resetPeakHeld();
        GU_TrimStrips s;
        t.attachStrips(&s);
        if (tight) {
            EXPECT_LE(UT_MemoryBudget::getPeakHeld(), held);
        }
        UT_MemoryBudget::setLimit(0);
        for (int b = 0; b < 32; b++)
            for (int a = 0; a < 32; a++)
                states[tight].push_back(t.getCellState(a, b));
        double absSum;
        coveredArea(t, s, areas[tight], absSum, false);
    }
    EXPECT_EQ(states[1], states[0]);
    EXPECT_GT(areas[0], 100);
    EXPECT_LT(areas[1], areas[0]);
    // Cells near the centre lie in the hole, cells at the corners outside
    // the island, cells halfway out on the ring.
    auto state = [&](int a, int b) { return states[0][size_t(b * 32 + a)]; };
    EXPECT_EQ(state(16, 16), GU_TrimTessellator::CELL_OUTSIDE);
    EXPECT_EQ(state(0, 0), GU_TrimTessellator::CELL_OUTSIDE);
    EXPECT_EQ(state(23, 16), GU_TrimTessellator::CELL_INSIDE);
    EXPECT_EQ(std::count(states[0].begin(), states[0].end(), int(GU_TrimTessellator::CELL_UNKNOWN)),
              0);
}

// A loop running exactly along a grid line makes no crossings on that
// line; a loop wholly outside the domain or round all of it leaves nothing
// once clipped, and the centre then decides.
TEST(GU_TrimTessellateTest, LoopsAlongGridLinesAndLoopsTheDomainClipsAway)
{
    // Kept: 0.25 <= u <= 0.75 over the whole height; its sides run along
    // the grid lines u = 0.25 and 0.75 of a 4 x 4 grid.
    const std::vector<float> strip = {0.25f, -1, 0.75f, -1, 0.75f, 2, 0.25f, 2};
    GU_TestLoopTree tree = GUtestRegion(&strip, {});
    CountingTessellator t;
    ASSERT_TRUE(t.setTrimLoops(tree.get(), 0, 1, 0, 1));
    ASSERT_TRUE(t.buildOver({0, 1}, {0, 1}, 4, 4, 0.01f));
    for (int row = 0; row < 4; row++)
        for (int col : {1, 3})
            EXPECT_EQ(t.firstCrossing(t.edgeB(col, row)), -1) << col << "," << row;
    GU_TrimStrips s;
    t.attachStrips(&s);
    double sum, absSum;
    coveredArea(t, s, sum, absSum);
    EXPECT_NEAR(sum, 0.5, 1e-6);
    EXPECT_NEAR(absSum, 0.5, 1e-6);

    struct Case {
        const char *name;
        std::vector<float> loop;
        int inside;
    } cases[] = {
        {"round the domain", {-1, -1, 2, -1, 2, 2, -1, 2}, 1},
        {"beside the domain", {2, 0, 3, 0, 3, 1, 2, 1}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_TestLoopTree r = GUtestRegion(&c.loop, {});
        CountingTessellator u;
        EXPECT_FALSE(u.setTrimLoops(r.get(), 0, 1, 0, 1));
        EXPECT_EQ(u.isInside(0.5f, 0.5f), c.inside);
    }
    CountingTessellator none;
    EXPECT_FALSE(none.setTrimLoops(nullptr, 0, 1, 0, 1));
    EXPECT_EQ(none.isInside(0.5f, 0.5f), 1);
}

TEST(GU_TrimTessellateTest, RefusesBadGrids)
{
    CountingTessellator t;
    EXPECT_FALSE(t.build({0}, {0, 1}, 1, 1, -1));
    EXPECT_FALSE(t.build({0, 1}, {0, 1}, 0, 1, -1));
    EXPECT_FALSE(t.build({1, 0}, {0, 1}, 1, 1, -1));
    EXPECT_FALSE(t.build({0, NAN}, {0, 1}, 1, 1, -1));
    EXPECT_FALSE(t.build({0, 1}, {0, 1}, 1 << 20, 1 << 20, -1));
    EXPECT_TRUE(t.build({0, 1}, {0, 1}, 2, 2, -1));
}

namespace {

// A closed zigzag of teeth that cross the domain [0, 1]^2 from below to
// above and back, each tooth leaning over the cells of many columns.
std::vector<float>
crossingZigzag(int teeth)
{
    std::vector<float> uv;
    for (int i = 0; i < teeth; i++) {
        uv.push_back(float(i) / float(teeth));
        uv.push_back(-0.25f);
        uv.push_back((float(i) + 0.5f) / float(teeth));
        uv.push_back(1.25f);
    }
    uv.push_back(1.0f);
    uv.push_back(-0.5f);
    uv.push_back(0.0f);
    uv.push_back(-0.5f);
    return uv;
}

} // namespace

// A synth's trim loop that crosses the domain thousands of times cuts
// every cell of a fine grid many times over: the walked loops' nodes are
// asked of the memory budget as they grow. Refused, no grid is kept and
// the refusal says why; allowed, the bytes are held while the grid is and
// cover every node with the sample it makes.
TEST(GU_TrimTessellateTest, LoopsCrossingManyCellsAskTheMemoryBudget)
{
    TrimMemoryLimitGuard guard;
    // Clockwise teeth: a region that keeps the domain outside them.
    std::vector<float> zigzag = crossingZigzag(2000);
    GU_TestLoopTree tree = GUtestRegion(&zigzag, {});
    const int64_t start = UT_MemoryBudget::getHeld();
    {
        UT_MemoryBudget::setLimit(start + (4 << 20));
        CountingTessellator t;
        ASSERT_TRUE(t.setTrimLoops(tree.get(), 0, 1, 0, 1));
        // Clipped, about 4000 curves across 256 rows of cells: a million
        // crossings and more.
        EXPECT_FALSE(t.buildOver({0, 1}, {0, 1}, 256, 256));
        EXPECT_EQ(t.getCellsA(), 0);
        EXPECT_EQ(t.refusal().find("Trimmed surface: Not enough memory budget"), 0u)
            << t.refusal();
        EXPECT_EQ(UT_MemoryBudget::getHeld(), start);
        GU_TrimStrips s;
        t.attachStrips(&s);
        EXPECT_EQ(s.getStripCount() + s.getTriangleCount(), 0);
    }
    {
        UT_MemoryBudget::setLimit(start + (int64_t(4) << 30));
        CountingTessellator t;
        ASSERT_TRUE(t.setTrimLoops(tree.get(), 0, 1, 0, 1));
        ASSERT_TRUE(t.buildOver({0, 1}, {0, 1}, 256, 256));
        EXPECT_EQ(t.refusal(), "");
        EXPECT_GT(t.getNodeCount(), 256 * 4000);
        EXPECT_GE(UT_MemoryBudget::getHeld() - start,
                  int64_t(t.getNodeCount()) * int64_t(sizeof(GU_TrimTessellator::Node)));
        EXPECT_EQ(t.getCellState(128, 128), GU_TrimTessellator::CELL_CUT);
    }
    EXPECT_EQ(UT_MemoryBudget::getHeld(), start);
}

// A loop that crosses the grid line between two cells back and forth
// 2,000 times leaves 2,000 pieces of outline in each: the emission polls
// the interrupt as it goes, so that the drawer's budget ends the cells
// (which are then not drawn), and the walk polls it as well.
TEST(GU_TrimTessellateTest, ALoopCrossingACellThousandsOfTimesPolls)
{
    std::vector<float> comb = {0.9f, 0.1f};
    const int teeth = 2000;
    const float dv = 0.8f / teeth;
    for (int i = 0; i < teeth; i++) {
        comb.insert(comb.end(), {1.1f, 0.1f + (float(i) + 0.5f) * dv});
        comb.insert(comb.end(), {0.9f, 0.1f + float(i + 1) * dv});
    }
    comb.insert(comb.end(), {0.5f, 0.9f, 0.5f, 0.1f});
    GU_TestLoopTree tree = GUtestRegion(&comb, {});
    CountingTessellator t;
    ASSERT_TRUE(t.setTrimLoops(tree.get(), 0, 2, 0, 1));
    ASSERT_TRUE(t.buildOver({0, 1, 2}, {0, 1}, 1, 1, 0.001f));
    ASSERT_EQ(t.getCellState(0, 0), GU_TrimTessellator::CELL_CUT);
    ASSERT_EQ(t.getCellState(1, 0), GU_TrimTessellator::CELL_CUT);

    GU_TrimStrips whole;
    t.attachStrips(&whole);
    EXPECT_GT(whole.getTriangleCount(), teeth);

    GU_TrimStrips stopped;
    {
        KvCookBudget cook(0, 1e-9, 1.0);
        t.attachStrips(&stopped, &cook.interrupt);
        EXPECT_GT(cook.frame.getStops(), 0);
    }
    EXPECT_EQ(stopped.getTriangleCount(), 0);
    EXPECT_EQ(stopped.getStripCount(), 0);

    {
        KvCookBudget cook(0, 1e-9, 1.0);
        CountingTessellator u;
        ASSERT_TRUE(u.setTrimLoops(tree.get(), 0, 2, 0, 1));
        EXPECT_FALSE(u.buildOver({0, 1, 2}, {0, 1}, 64, 64, -1, &cook.interrupt));
        EXPECT_GT(cook.frame.getStops(), 0);
        EXPECT_EQ(u.getCellsA(), 0);
    }
}

// A cut cell's outline of 20,000 points (a synth's whole trim loop in one
// cell): the splitter's arrays and the triangles are asked of the memory
// budget before they grow. Refused, the outline gives no triangles and
// the strips say why; allowed, the n - 2 triangles of the split are held
// while kept and the splitter's long arrays are given back.
TEST(GU_TrimTessellateTest, ALongOutlineAsksTheMemoryBudgetForItsSplit)
{
    TrimMemoryLimitGuard guard;
    const int n = 20000;
    const std::vector<float> star = GUtestStar(0.5f, 0.5f, 0.2f, 0.45f, n);
    auto split = [&](GU_TrimStrips &s) {
        s.beginPolygon();
        for (int i = 0; i < n; i++)
            s.addPolygonPoint({star[size_t(2 * i)], star[size_t(2 * i + 1)], i});
        s.endPolygon();
    };
    const int64_t start = UT_MemoryBudget::getHeld();
    {
        UT_MemoryBudget::setLimit(start + (256 << 10));
        GU_TrimStrips s;
        split(s);
        EXPECT_EQ(s.getTriangleCount(), 0);
        EXPECT_EQ(s.refusal().find("Trimmed surface: Not enough memory budget"), 0u)
            << s.refusal();
        EXPECT_EQ(UT_MemoryBudget::getHeld(), start);
        s.clear();
        EXPECT_EQ(s.refusal(), "");
    }
    {
        UT_MemoryBudget::setLimit(start + (64 << 20));
        UT_MemoryBudget::resetPeakHeld();
        GU_TrimStrips s;
        split(s);
        EXPECT_EQ(s.refusal(), "");
        EXPECT_EQ(s.getTriangleCount(), n - 2);
        // About a hundred bytes a point were held for the split.
        EXPECT_GE(UT_MemoryBudget::getPeakHeld() - start, int64_t(n) * 50);
        const int64_t kept = UT_MemoryBudget::getHeld() - start;
        EXPECT_GE(kept, int64_t(3) * (n - 2) * int64_t(sizeof(int)));
        EXPECT_LE(kept, int64_t(3) * n * int64_t(sizeof(int)) + 1024);
    }
    EXPECT_EQ(UT_MemoryBudget::getHeld(), start);
}

// The loop walker's points follow the domain's size: a loop reaching far
// outside it would take hundreds of millions. A loop the walker gives more
// than 65,536 points is given up (it makes no node and cuts no cell); one
// of fewer is walked.
TEST(GU_TrimTessellateTest, ALoopOfTooManyPointsIsGivenUp)
{
    for (int points : {60000, 70000}) {
        SCOPED_TRACE(points);
        // Every point a sharp corner the walker keeps.
        const std::vector<float> star = GUtestStar(0.5f, 0.5f, 0.2f, 0.4f, points);
        GU_TestLoopTree tree = GUtestRegion(&star, {});
        CountingTessellator t;
        ASSERT_TRUE(t.setTrimLoops(tree.get(), 0, 1, 0, 1));
        ASSERT_TRUE(t.buildOver({0, 1}, {0, 1}, 4, 4));
        if (points < 65536) {
            EXPECT_GE(t.getNodeCount(), points);
            EXPECT_EQ(t.getCellState(1, 1), GU_TrimTessellator::CELL_CUT);
        } else {
            EXPECT_EQ(t.getNodeCount(), 0);
            EXPECT_EQ(t.getCellState(1, 1), GU_TrimTessellator::CELL_UNKNOWN);
        }
    }
}

// A synth's loop that goes up through the middle cell of 3 x 3 cells
// 16,000 times and comes back down through the right column: the middle
// cell has 16,000 crossings where the loop comes in on its lower side and
// as many where it leaves on its upper side. Each walk round the cell's
// boundary from a leaving crossing to the next one where a loop comes in
// passed every leaving crossing before it, some 10^8 steps per cell (two
// seconds); the emission stays well within a frame's budget of half a
// second now, and gives the same outlines.
TEST(GU_TrimTessellateTest, ALoopCrossingACellOneWayThousandsOfTimesEmitsInAFrame)
{
    const int k = 16000;
    const float e = 0.4f / float(k);
    std::vector<float> comb;
    for (int i = 0; i < k; i++) {
        const float u = 1 + (float(i) + 0.5f) / float(k), d = float(i) * e;
        comb.insert(comb.end(), {u, 0.5f - d, u, 2.5f + d, 2.5f + d, 2.5f + d, 2.5f + d, 0.5f - d});
    }
    GU_TestLoopTree tree = GUtestRegion(&comb, {}, 0, 3);
    CountingTessellator t;
    ASSERT_TRUE(t.setTrimLoops(tree.get(), 0, 3, 0, 3));
    ASSERT_TRUE(t.buildOver({0, 1, 2, 3}, {0, 1, 2, 3}, 1, 1));
    ASSERT_EQ(t.getCellState(1, 1), GU_TrimTessellator::CELL_CUT);
    ASSERT_GT(t.getNodeCount(), 4 * k);
    GU_TrimStrips s;
    {
        KvCookBudget cook(0, 0.5 * kvtest::slowBuildFactor(), 1.0);
        t.attachStrips(&s, &cook.interrupt);
        EXPECT_EQ(cook.frame.getStops(), 0);
    }
    GU_TrimStrips whole;
    t.attachStrips(&whole);
    EXPECT_EQ(s.getTriangleCount(), whole.getTriangleCount());
    EXPECT_GT(whole.getTriangleCount(), 0);
}

// A surface of a million inside cells around one small hole: each column
// of cells is a strip of two indices for each of its 1,025 grid lines,
// 16 MB in all. The strips are asked of the memory budget before they
// grow: refused, the strips stop there with the tessellation's refusal
// and hold no more than the budget gave; allowed, all of them are made and
// held while kept. A cleared strips object gives its bytes back.
TEST(GU_TrimTessellateTest, StripsOfManyInsideCellsAskTheMemoryBudget)
{
    TrimMemoryLimitGuard guard;
    const std::vector<float> hole = GUtestCircle(0.5f, 0.5f, 1e-4f, 8, true);
    GU_TestLoopTree tree = GUtestRegion(nullptr, {hole});
    const int cells = 1024;
    const int64_t start = UT_MemoryBudget::getHeld();
    struct Case {
        const char *name;
        int64_t limit;
        bool refused;
    } cases[] = {
        {"refused", int64_t(8) << 20, true},
        {"allowed", int64_t(64) << 20, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UT_MemoryBudget::setLimit(start + c.limit);
        CountingTessellator t;
        ASSERT_TRUE(t.setTrimLoops(tree.get(), 0, 1, 0, 1));
        ASSERT_TRUE(t.buildOver({0, 1}, {0, 1}, cells, cells));
        const int64_t grid = UT_MemoryBudget::getHeld() - start;
        UT_MemoryBudget::resetPeakHeld();
        GU_TrimStrips s;
        t.attachStrips(&s);
        EXPECT_LE(UT_MemoryBudget::getPeakHeld() - start, c.limit);
        if (c.refused) {
            EXPECT_EQ(s.refusal().find("Trimmed surface: Not enough memory budget"), 0u)
                << s.refusal();
            EXPECT_LT(s.getStripCount(), cells);
        } else {
            EXPECT_EQ(s.refusal(), "");
            // A strip per column; the two columns beside the centre line
            // are split round the hole's cells.
            EXPECT_EQ(s.getStripCount(), cells + 2);
            const int64_t pairs = int64_t(cells) * (cells + 1);
            EXPECT_GE(UT_MemoryBudget::getHeld() - start - grid,
                      pairs * 2 * int64_t(sizeof(int)));
        }
        // Every strip is whole: pairs for each grid line across its run.
        s.reset();
        while (s.nextStrip()) {
            int a, b, n = 0;
            while (s.nextStripPair(&a, &b))
                n++;
            EXPECT_GE(n, 2);
        }
        s.clear();
        EXPECT_EQ(s.refusal(), "");
        EXPECT_LE(UT_MemoryBudget::getHeld() - start - grid, int64_t(64) << 10);
    }
    EXPECT_EQ(UT_MemoryBudget::getHeld(), start);
}
