#include "gu/GU_TrimTessellate.h"
#include "tests/gu/GU_TestSurfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"
#include "tests/support/KvCookBudget.h"

namespace {

// Numbers grid points b * (cellsA + 1) + a and trim samples from -1 down.
class CountingTessellator : public GU_TrimTessellator {
public:
    int made = 0;

protected:
    int gridSample(int a, int b) override { return b * (getCellsA() + 1) + a; }
    int newSample(float, float) override { return ~made++; }
};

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

TEST(GU_TrimTessellateTest, CellStatesAroundAHoleInOneCell)
{
    // A small hole inside cell (1, 1) of a 3 x 3 grid: that cell is cut,
    // the others are whole and drawn as strips of grid samples.
    GU_TrimPolyRegion region;
    std::vector<float> hole;
    for (int i = 0; i < 16; i++) {
        double t = -2 * M_PI * i / 16;
        hole.push_back(float(1.5 + 0.2 * std::cos(t)));
        hole.push_back(float(1.5 + 0.2 * std::sin(t)));
    }
    ASSERT_TRUE(region.addLoop(hole.data(), 16));
    EXPECT_TRUE(region.isInside(0.2f, 0.2f));
    EXPECT_FALSE(region.isInside(1.5f, 1.5f));
    CountingTessellator t;
    ASSERT_TRUE(t.setTrimLoops(&region, 0, 3, 0, 3));
    ASSERT_TRUE(t.build({0, 1, 2, 3}, {0, 1, 2, 3}, 1, 1, -1));
    GU_TrimStrips s;
    t.attachStrips(&s);
    for (int b = 0; b < 3; b++)
        for (int a = 0; a < 3; a++)
            EXPECT_EQ(t.getCellState(a, b),
                      a == 1 && b == 1 ? GU_TrimTessellator::CELL_CUT
                                       : GU_TrimTessellator::CELL_INSIDE)
                << a << "," << b;
    // Column 0 and 2 whole; column 1 split around the cut cell.
    EXPECT_EQ(s.getStripCount(), 4);
    EXPECT_GE(t.made, 16);
    EXPECT_GE(s.getTriangleCount(), 16);
}

TEST(GU_TrimTessellateTest, RefusesBadGridsAndLoops)
{
    CountingTessellator t;
    EXPECT_FALSE(t.build({0}, {0, 1}, 1, 1, -1));
    EXPECT_FALSE(t.build({0, 1}, {0, 1}, 0, 1, -1));
    EXPECT_FALSE(t.build({1, 0}, {0, 1}, 1, 1, -1));
    EXPECT_FALSE(t.build({0, 1}, {0, 1}, 1 << 20, 1 << 20, -1));
    EXPECT_TRUE(t.build({0, 1}, {0, 1}, 2, 2, -1));
    GU_TrimPolyRegion r;
    const float two[4] = {0, 0, 1, 1};
    EXPECT_FALSE(r.addLoop(two, 2));
    const float bad[6] = {0, 0, NAN, 1, 1, 0};
    EXPECT_FALSE(r.addLoop(bad, 3));
    EXPECT_EQ(r.getLoopCount(), 0);
}

TEST(GU_TrimTessellateTest, ScanEdgeRecord)
{
    GU_ScanEdge e;
    const float a[2] = {1, 0.2f}, b[2] = {3, 4.6f};
    e.set(a, b);
    EXPECT_FLOAT_EQ(e.invDy, 1.0f / (0.2f - 4.6f));
    EXPECT_FLOAT_EQ(e.dx, 2);
    EXPECT_FLOAT_EQ(e.constant, -(1 * (0.2f - 4.6f) + 0.2f * 2));
    EXPECT_EQ(e.firstLine, 0);
    EXPECT_EQ(e.lastLine, 5);
    const float c[2] = {5, 0.2f};
    e.set(a, c);
    EXPECT_EQ(e.invDy, 0);
}

TEST(GU_TrimTessellateTest, WireLinesAndLoops)
{
    // A hole of radius 0.5 about (1.5, 1.5) in a 6 x 6 grid over [0, 3]^2:
    // line A = 3 (u = 1.5) crosses it twice, lines at u = 0, 0.5 and 3 miss
    // it; every line has its 7 grid points.
    GU_TrimPolyRegion region;
    std::vector<float> hole;
    for (int i = 0; i < 32; i++) {
        double t = -2 * M_PI * i / 32;
        hole.push_back(float(1.5 + 0.5 * std::cos(t)));
        hole.push_back(float(1.5 + 0.5 * std::sin(t)));
    }
    region.addLoop(hole.data(), 32);
    CountingTessellator t;
    t.setTrimLoops(&region, 0, 3, 0, 3);
    ASSERT_TRUE(t.build({0, 1, 2, 3}, {0, 1, 2, 3}, 2, 2, -1));
    struct Case {
        int index;
        int crossings;
    } cases[] = {{0, 0}, {3, 2}, {1, 0}, {6, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        ASSERT_TRUE(t.beginLineA(c.index));
        int inside = -1;
        int first = t.firstLineSample(&inside);
        EXPECT_EQ(first, c.index);
        EXPECT_EQ(inside, 1);
        int s, r, changes = 0, grid = 1;
        while ((r = t.nextLineSample(&s)) != 0) {
            if (r == 2) {
                changes++;
                EXPECT_LT(s, 0);
            } else {
                grid++;
            }
        }
        EXPECT_EQ(changes, c.crossings);
        EXPECT_EQ(grid, 7);
    }
    EXPECT_FALSE(t.beginLineB(7));
    t.beginLoops();
    ASSERT_TRUE(t.nextLoop());
    int s, n = 0;
    while (t.nextLoopSample(&s))
        n++;
    EXPECT_GE(n, 32);
    EXPECT_FALSE(t.nextLoop());
}

TEST(GU_TrimTessellateTest, CellsALoopOnlyTouchesAreDrawnWholeAsStrips)
{
    // A triangular hole in cell (1, 1) of a 3 x 3 grid with one corner on
    // grid point (1, 1): the three cells meeting it there are cut but
    // traced by no outline, so each is drawn whole as a strip of its two
    // grid lines, and only cell (1, 1) gives triangles.
    GU_TrimPolyRegion region;
    const float hole[6] = {1, 1, 1.2f, 1.8f, 1.8f, 1.2f};
    ASSERT_TRUE(region.addLoop(hole, 3));
    CountingTessellator t;
    ASSERT_TRUE(t.setTrimLoops(&region, 0, 3, 0, 3));
    ASSERT_TRUE(t.build({0, 1, 2, 3}, {0, 1, 2, 3}, 1, 1, -1));
    GU_TrimStrips s;
    t.attachStrips(&s);
    for (auto [a, b] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}})
        EXPECT_EQ(t.getCellState(a, b), GU_TrimTessellator::CELL_CUT) << a << "," << b;
    // Strips in emission order: column 0 gives (0, 0), (0, 1) and the run
    // (0, 2); column 1 gives (1, 0) and (1, 2); column 2 one run.
    const std::vector<std::vector<int>> expected = {
        {0, 1, 4, 5}, {4, 5, 8, 9}, {8, 9, 12, 13}, {1, 2, 5, 6}, {9, 10, 13, 14},
        {2, 3, 6, 7, 10, 11, 14, 15}};
    std::vector<std::vector<int>> got;
    s.reset();
    while (s.nextStrip()) {
        got.emplace_back();
        int a, b;
        while (s.nextStripPair(&a, &b)) {
            got.back().push_back(a);
            got.back().push_back(b);
        }
    }
    EXPECT_EQ(got, expected);
    // Cell (1, 1) goes round the hole in triangles.
    EXPECT_GE(s.getTriangleCount(), 3);
}

namespace {

// Keeps the domain location of every sample: grid point (a, b) on the
// breakpoints given, trim samples as made.
class PlacingTessellator : public GU_TrimTessellator {
public:
    std::vector<float> breaks;
    std::vector<std::pair<float, float>> trims;
    std::pair<float, float> at(int sample) const
    {
        if (sample < 0)
            return trims[size_t(~sample)];
        const int n = getCellsA() + 1;
        return {breaks[size_t(sample % n)], breaks[size_t(sample / n)]};
    }

protected:
    int gridSample(int a, int b) override { return b * (getCellsA() + 1) + a; }
    int newSample(float u, float v) override
    {
        trims.emplace_back(u, v);
        return ~int(trims.size() - 1);
    }
};

} // namespace

// Trimmed to keep the outside of a hole, a surface's region is its domain
// run round along the domain's own sides with the hole inside it. Over
// one cell the domain loop is the cell's outline and the hole lies
// wholly in it; over more cells it runs along the grid's outer lines and
// the hole cuts the middle cells. Every way the triangles and strips wind
// alike, none lies in the hole, and together they cover the domain less
// the hole (the shoelace areas of the two loops). The hole's corners keep
// off the grid lines.
TEST(GU_TrimTessellateTest, AHoleInsideTheDomainsOwnLoopIsLeftOutAtEveryGrid)
{
    std::vector<float> hole;
    const int n = 24;
    for (int i = 0; i < n; i++) {
        const double t = -2 * M_PI * i / n;
        hole.push_back(float(0.5 + 0.29 * std::cos(t)));
        hole.push_back(float(0.45 + 0.29 * std::sin(t)));
    }
    double holeArea = 0;
    for (int i = 0; i < n; i++) {
        const int j = (i + 1) % n;
        holeArea += 0.5 * (double(hole[size_t(2 * i)]) * hole[size_t(2 * j + 1)] -
                           double(hole[size_t(2 * j)]) * hole[size_t(2 * i + 1)]);
    }
    const float domain[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    GU_TrimPolyRegion region;
    ASSERT_TRUE(region.addLoop(domain, 4));
    ASSERT_TRUE(region.addLoop(hole.data(), n));
    auto inHole = [&](double u, double v) {
        return std::hypot(u - 0.5, v - 0.45) < 0.29 * std::cos(M_PI / n) - 1e-4;
    };
    for (int steps : {1, 2, 3, 5}) {
        SCOPED_TRACE(testing::Message() << steps << " x " << steps << " cells");
        PlacingTessellator t;
        for (int k = 0; k <= steps; k++)
            t.breaks.push_back(float(k) / float(steps));
        ASSERT_TRUE(t.setTrimLoops(&region, 0, 1, 0, 1));
        ASSERT_TRUE(t.build({0, 1}, {0, 1}, steps, steps, -1));
        GU_TrimStrips s;
        t.attachStrips(&s);
        double area = 0;
        int forward = 0, backward = 0, inside = 0;
        auto triangle = [&](int a, int b, int c) {
            const auto p = t.at(a), q = t.at(b), r = t.at(c);
            const double twice = double(q.first - p.first) * (r.second - p.second) -
                                 double(r.first - p.first) * (q.second - p.second);
            area += 0.5 * twice;
            forward += twice > 1e-12;
            backward += twice < -1e-12;
            inside += inHole((p.first + q.first + r.first) / 3.0,
                             (p.second + q.second + r.second) / 3.0);
        };
        s.reset();
        int a, b, c;
        while (s.nextTriangle(&a, &b, &c))
            triangle(a, b, c);
        while (s.nextStrip()) {
            std::vector<int> pts;
            while (s.nextStripPair(&a, &b)) {
                pts.push_back(a);
                pts.push_back(b);
            }
            // A strip's triangles turn alternately: every other one is
            // taken reversed, as drawing takes them.
            for (size_t k = 2; k < pts.size(); k++)
                if (k % 2 == 0)
                    triangle(pts[k - 2], pts[k - 1], pts[k]);
                else
                    triangle(pts[k - 1], pts[k - 2], pts[k]);
        }
        EXPECT_GT(forward, 0);
        EXPECT_EQ(backward, 0);
        EXPECT_EQ(inside, 0);
        EXPECT_NEAR(area, 1.0 + holeArea, 1e-5);
    }
}

namespace {

// Distance from point (x, y) to the segment from (ax, ay) to (bx, by).
double
pointSegmentDistance(double x, double y, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0;
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

// Distance from the rectangle [u0, u1] x [v0, v1] to a segment: 0 when the
// segment has a point inside, else the least of the distances from the
// segment's ends to the rectangle and from its corners to the segment.
double
rectSegmentDistance(double u0, double u1, double v0, double v1, double ax, double ay, double bx,
                    double by)
{
    auto inside = [&](double x, double y) { return x >= u0 && x <= u1 && y >= v0 && y <= v1; };
    auto toRect = [&](double x, double y) {
        const double cx = std::max(u0, std::min(u1, x)), cy = std::max(v0, std::min(v1, y));
        return std::hypot(x - cx, y - cy);
    };
    if (inside(ax, ay) || inside(bx, by))
        return 0;
    // A crossing of any side.
    const double sides[4][4] = {{u0, v0, u1, v0}, {u1, v0, u1, v1}, {u1, v1, u0, v1},
                                {u0, v1, u0, v0}};
    auto cross = [](double px, double py, double qx, double qy, double rx, double ry) {
        return (qx - px) * (ry - py) - (qy - py) * (rx - px);
    };
    for (const auto &s : sides) {
        const double d1 = cross(ax, ay, bx, by, s[0], s[1]), d2 = cross(ax, ay, bx, by, s[2], s[3]);
        const double d3 = cross(s[0], s[1], s[2], s[3], ax, ay),
                     d4 = cross(s[0], s[1], s[2], s[3], bx, by);
        if (d1 * d2 < 0 && d3 * d4 < 0)
            return 0;
    }
    double d = std::min(toRect(ax, ay), toRect(bx, by));
    for (const auto &s : sides)
        d = std::min(d, pointSegmentDistance(s[0], s[1], ax, ay, bx, by));
    return d;
}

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

struct TrimMemoryLimitGuard {
    ~TrimMemoryLimitGuard() { UT_MemoryBudget::setLimit(0); }
};

} // namespace

// The cut cells are those the loops pass through: a cell farther than
// rounding from every segment is not cut, one holding a point of a
// segment well inside it is. Loops cross the grid at every slant.
TEST(GU_TrimTessellateTest, CutCellsAreTheCellsTheLoopsCross)
{
    struct Case {
        const char *name;
        std::vector<float> loop;
        int steps;
    };
    std::vector<float> star;
    for (int i = 0; i < 40; i++) {
        const double t = 2 * M_PI * i / 40, r = i % 2 ? 0.15 : 0.48;
        star.push_back(float(0.5 + r * std::cos(t)));
        star.push_back(float(0.5 + r * std::sin(t)));
    }
    const Case cases[] = {{"star", star, 24},
                          {"zigzag across the domain", crossingZigzag(7), 16},
                          {"thin sliver", {0.05f, 0.1f, 0.95f, 0.11f, 0.06f, 0.12f}, 32},
                          {"square on grid lines", {0.25f, 0.25f, 0.75f, 0.25f, 0.75f, 0.75f,
                                                     0.25f, 0.75f},
                           8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_TrimPolyRegion region;
        ASSERT_TRUE(region.addLoop(c.loop.data(), int(c.loop.size() / 2)));
        CountingTessellator t;
        ASSERT_TRUE(t.setTrimLoops(&region, 0, 1, 0, 1));
        ASSERT_TRUE(t.build({0, 1}, {0, 1}, c.steps, c.steps, -1));
        const size_t n = c.loop.size() / 2;
        const double w = 1.0 / c.steps;
        int cut = 0;
        for (int a = 0; a < c.steps; a++)
            for (int b = 0; b < c.steps; b++) {
                const double u0 = a * w, u1 = (a + 1) * w, v0 = b * w, v1 = (b + 1) * w;
                double d = 1e9, deep = 0;
                for (size_t k = 0; k < n; k++) {
                    const size_t j = (k + 1) % n;
                    const double ax = c.loop[2 * k], ay = c.loop[2 * k + 1];
                    const double bx = c.loop[2 * j], by = c.loop[2 * j + 1];
                    d = std::min(d, rectSegmentDistance(u0, u1, v0, v1, ax, ay, bx, by));
                    // How deep inside the cell the segment reaches.
                    for (int s = 0; s <= 400; s++) {
                        const double x = ax + (bx - ax) * s / 400.0, y = ay + (by - ay) * s / 400.0;
                        deep = std::max(deep, std::min({x - u0, u1 - x, y - v0, v1 - y}));
                    }
                }
                const int state = t.getCellState(a, b);
                if (d > 1e-4) {
                    EXPECT_NE(state, GU_TrimTessellator::CELL_CUT) << a << "," << b;
                }
                if (deep > 1e-4) {
                    EXPECT_EQ(state, GU_TrimTessellator::CELL_CUT) << a << "," << b;
                }
                cut += state == GU_TrimTessellator::CELL_CUT;
            }
        EXPECT_GT(cut, 0);
    }
}

// A synth's trim loop that crosses the domain thousands of times cuts
// every cell of a fine grid many times over: the cut cells' lists are
// asked of the memory budget as they grow. Refused, no grid is kept and
// the refusal says why; allowed, the bytes are held while the grid is.
TEST(GU_TrimTessellateTest, LoopsCrossingManyCellsAskTheMemoryBudget)
{
    TrimMemoryLimitGuard guard;
    GU_TrimPolyRegion region;
    const std::vector<float> zigzag = crossingZigzag(4000);
    ASSERT_TRUE(region.addLoop(zigzag.data(), int(zigzag.size() / 2)));
    const int64_t start = UT_MemoryBudget::getHeld();
    {
        UT_MemoryBudget::setLimit(start + (8 << 20));
        CountingTessellator t;
        ASSERT_TRUE(t.setTrimLoops(&region, 0, 1, 0, 1));
        // 8000 segments across 256 rows of cells: about two million
        // entries, over 30 MB.
        EXPECT_FALSE(t.build({0, 1}, {0, 1}, 256, 256, -1));
        EXPECT_EQ(t.getCellsA(), 0);
        EXPECT_EQ(t.refusal().find("Trimmed surface: Not enough memory budget"), 0u)
            << t.refusal();
        EXPECT_EQ(UT_MemoryBudget::getHeld(), start);
        GU_TrimStrips s;
        t.attachStrips(&s);
        EXPECT_EQ(s.getStripCount() + s.getTriangleCount(), 0);
    }
    {
        // The lists and the trim samples they can make (each loop point
        // and two a cell's entry): the better part of a gigabyte, asked
        // in doubling steps.
        UT_MemoryBudget::setLimit(start + (int64_t(4) << 30));
        CountingTessellator t;
        ASSERT_TRUE(t.setTrimLoops(&region, 0, 1, 0, 1));
        ASSERT_TRUE(t.build({0, 1}, {0, 1}, 256, 256, -1));
        EXPECT_EQ(t.refusal(), "");
        // Every cell the teeth cross is cut: each of the 256 rows of cells
        // is crossed by all 8000 segments.
        EXPECT_GT(UT_MemoryBudget::getHeld() - start, int64_t(256) * 8000 * 8);
        EXPECT_EQ(t.getCellState(128, 128), GU_TrimTessellator::CELL_CUT);
    }
    EXPECT_EQ(UT_MemoryBudget::getHeld(), start);
}

// A loop that crosses the grid line between two cells back and forth
// 2,000 times leaves 2,000 chains in each: joining them looks through
// every chain at each step, and polls the interrupt as it goes, so that
// the drawer's budget ends the cells (which are then not drawn).
TEST(GU_TrimTessellateTest, ALoopCrossingACellThousandsOfTimesPollsWhileItsChainsJoin)
{
    GU_TrimPolyRegion region;
    std::vector<float> comb = {0.9f, 0.1f};
    const int teeth = 2000;
    const float dv = 0.8f / teeth;
    for (int i = 0; i < teeth; i++) {
        comb.insert(comb.end(), {1.1f, 0.1f + (float(i) + 0.5f) * dv});
        comb.insert(comb.end(), {0.9f, 0.1f + float(i + 1) * dv});
    }
    comb.insert(comb.end(), {0.5f, 0.9f, 0.5f, 0.1f});
    ASSERT_TRUE(region.addLoop(comb.data(), int(comb.size() / 2)));
    CountingTessellator t;
    ASSERT_TRUE(t.setTrimLoops(&region, 0, 2, 0, 1));
    ASSERT_TRUE(t.build({0, 1, 2}, {0, 1}, 1, 1, -1));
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

namespace {

// Keeps a given number of bytes for each trim sample, as a surface cache
// keeps its position, normal and attributes.
class KeepingTessellator : public CountingTessellator {
protected:
    size_t trimSampleBytes() const override { return 200; }
};

} // namespace

// The trim samples a tessellation makes (the cut cells' outlines, the wire
// lines' crossings and the loops' points) are charged to the memory budget
// with the lists that make them, when the grid is built: drawing every
// cell, every wire line and every loop afterwards holds no more than the
// build did, and what is held covers the samples made (their map's nodes
// and what the receiver keeps). Hostile loops: a comb crossing a cell's
// side thousands of times, teeth leaning over many columns, loops along
// grid lines and through grid points, loops crossing each other, and a
// loop of many points in one cell.
TEST(GU_TrimTessellateTest, TheTrimSamplesAreChargedWithTheGrid)
{
    std::vector<float> comb = {0.9f, 0.1f};
    for (int i = 0; i < 2000; i++) {
        comb.insert(comb.end(), {1.1f, 0.1f + (float(i) + 0.5f) * 0.0004f});
        comb.insert(comb.end(), {0.9f, 0.1f + float(i + 1) * 0.0004f});
    }
    comb.insert(comb.end(), {0.5f, 0.9f, 0.5f, 0.1f});
    // Along the grid lines u = 0.5 and v = 0.5 and through grid points.
    const std::vector<float> onLines = {0.5f, 0.25f, 1.5f, 0.25f, 1.5f, 0.5f,
                                        0.5f, 0.5f,  0.5f, 0.75f, 0.25f, 0.75f};
    std::vector<float> diamond, star, dense;
    for (int i = 0; i < 64; i++) {
        const double a = 2 * M_PI * i / 64;
        diamond.push_back(float(1.0 + 0.9 * std::cos(a)));
        diamond.push_back(float(0.5 + 0.45 * std::sin(a)));
        const double r = i % 2 ? 0.1 : 0.45;
        star.push_back(float(1.0 + 2 * r * std::cos(a)));
        star.push_back(float(0.5 + r * std::sin(a)));
    }
    for (int i = 0; i < 20000; i++) {
        const double a = 2 * M_PI * i / 20000;
        dense.push_back(float(0.3 + 0.05 * std::cos(a)));
        dense.push_back(float(0.3 + 0.05 * std::sin(a)));
    }
    std::vector<float> zigzag = crossingZigzag(200);
    for (size_t k = 0; k < zigzag.size(); k += 2)
        zigzag[k] *= 2;
    struct Case {
        const char *what;
        std::vector<std::vector<float>> loops;
        int steps;
    } cases[] = {
        {"comb across a cell side", {comb}, 1},
        {"teeth over many columns", {zigzag}, 64},
        {"along grid lines", {onLines}, 4},
        {"crossing loops", {diamond, star}, 16},
        {"many points in one cell", {dense}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_TrimPolyRegion region;
        for (const std::vector<float> &l : c.loops)
            ASSERT_TRUE(region.addLoop(l.data(), int(l.size() / 2)));
        const int64_t start = UT_MemoryBudget::getHeld();
        {
            KeepingTessellator t;
            ASSERT_TRUE(t.setTrimLoops(&region, 0, 2, 0, 1));
            ASSERT_TRUE(t.build({0, 1, 2}, {0, 1}, c.steps, c.steps, -1));
            const int64_t built = UT_MemoryBudget::getHeld() - start;
            GU_TrimStrips strips;
            t.attachStrips(&strips);
            for (int a = 0; a <= t.getCellsA(); a++)
                ASSERT_TRUE(t.beginLineA(a));
            for (int b = 0; b <= t.getCellsB(); b++)
                ASSERT_TRUE(t.beginLineB(b));
            t.beginLoops();
            int sample;
            while (t.nextLoop())
                while (t.nextLoopSample(&sample)) {
                }
            const int64_t held = UT_MemoryBudget::getHeld() - start -
                                 int64_t(strips.getTriangleCount()) * 3 * int64_t(sizeof(int));
            EXPECT_GT(t.made, 0);
            // 64 bytes a node of the map, 200 kept by the receiver.
            EXPECT_GE(built, int64_t(t.made) * (64 + 200)) << t.made << " samples";
            EXPECT_LE(held, built + 64 * 1024) << t.made << " samples";
        }
        EXPECT_EQ(UT_MemoryBudget::getHeld(), start);
    }
}
