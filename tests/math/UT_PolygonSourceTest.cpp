#include "math/UT_PolygonSource.h"

#include "tests/support/KvCookBudget.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Pt {
    double x, y;
};

// A polygon held in memory that records the pieces it is given.
class TestSource : public UT_PolygonSource {
public:
    explicit TestSource(std::vector<Pt> p) : pts(std::move(p)) {}

    int pointCount() override { return int(pts.size()); }
    void getPoint(int i, float *x, float *y) override
    {
        *x = float(pts[size_t(i)].x);
        *y = float(pts[size_t(i)].y);
    }
    void beginPolygon(int count, int isLast) override
    {
        EXPECT_FALSE(open);
        open = true;
        declared.push_back(count);
        lastFlags.push_back(isLast);
        pieces.emplace_back();
    }
    void addVertex(int i) override
    {
        ASSERT_TRUE(open);
        ASSERT_GE(i, 0);
        ASSERT_LT(i, int(pts.size()));
        pieces.back().push_back(i);
    }
    void endPolygon() override
    {
        EXPECT_TRUE(open);
        open = false;
    }

    std::vector<Pt> pts;
    std::vector<std::vector<int>> pieces;
    std::vector<int> declared, lastFlags;
    bool open = false;
};

double signedArea(const std::vector<Pt> &p)
{
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Pt &u = p[i], &v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a / 2;
}

std::vector<Pt> pieceOf(const TestSource &s, const std::vector<int> &idx)
{
    std::vector<Pt> out;
    for (int i : idx)
        out.push_back(s.pts[size_t(i)]);
    return out;
}

// Even-odd test, with points on an edge counted as inside.
bool insideOrOn(const std::vector<Pt> &poly, Pt c)
{
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Pt &a = poly[i], &b = poly[j];
        double cr = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (std::fabs(cr) < 1e-9 && c.x >= std::min(a.x, b.x) - 1e-9 &&
            c.x <= std::max(a.x, b.x) + 1e-9 &&
            c.y >= std::min(a.y, b.y) - 1e-9 && c.y <= std::max(a.y, b.y) + 1e-9)
            return true;
        if ((a.y > c.y) != (b.y > c.y) &&
            c.x < (b.x - a.x) * (c.y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

// Pieces are convex, have at most maxSides vertices, keep the polygon's
// orientation, lie inside it, and their areas add up to its area (so they
// neither overlap nor leave gaps). holeArea is subtracted for bridged holes.
void checkSplit(const TestSource &s, int maxSides, double polygonArea,
                const std::vector<std::vector<Pt>> &holes = {})
{
    ASSERT_FALSE(s.pieces.empty());
    double sum = 0;
    double orient = polygonArea > 0 ? 1 : -1;
    for (size_t k = 0; k < s.pieces.size(); ++k) {
        const std::vector<int> &idx = s.pieces[k];
        EXPECT_EQ(int(idx.size()), s.declared[k]);
        // Only the last piece can carry the flag; it may lack it when the
        // ranges left after it held only dropped slivers.
        if (k + 1 < s.pieces.size()) {
            EXPECT_EQ(s.lastFlags[k], 0);
        }
        EXPECT_GE(idx.size(), 3u);
        EXPECT_LE(int(idx.size()), std::max(maxSides, 3));
        std::vector<Pt> p = pieceOf(s, idx);
        for (size_t i = 0; i < p.size(); ++i) {
            const Pt &a = p[i], &b = p[(i + 1) % p.size()],
                     &c = p[(i + 2) % p.size()];
            double cr = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
            EXPECT_GE(cr * orient, -1e-9) << "piece " << k << " is not convex";
        }
        double a = signedArea(p);
        EXPECT_GE(a * orient, -1e-9);
        sum += a;
        // Inside: the centroid and edge midpoints lie in the polygon and
        // outside every hole.
        Pt cen = {0, 0};
        for (const Pt &q : p) {
            cen.x += q.x / double(p.size());
            cen.y += q.y / double(p.size());
        }
        if (std::fabs(a) > 1e-9) {
            EXPECT_TRUE(insideOrOn(s.pts, cen)) << "piece " << k;
            for (const std::vector<Pt> &h : holes)
                EXPECT_FALSE(insideOrOn(h, cen)) << "piece " << k << " in hole";
        }
    }
    EXPECT_NEAR(sum, polygonArea, 1e-6 * std::max(1.0, std::fabs(polygonArea)));
}

double orient3(const Pt &a, const Pt &b, const Pt &c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool onSegment(const Pt &a, const Pt &b, const Pt &c)
{
    return orient3(a, b, c) == 0 && c.x >= std::min(a.x, b.x) &&
           c.x <= std::max(a.x, b.x) && c.y >= std::min(a.y, b.y) &&
           c.y <= std::max(a.y, b.y);
}

// No two non-adjacent edges meet and no vertex touches another edge.
bool isSimple(const std::vector<Pt> &p)
{
    size_t n = p.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            const Pt &a = p[i], &b = p[(i + 1) % n];
            const Pt &c = p[j], &d = p[(j + 1) % n];
            bool adjacent = j == i + 1 || (i == 0 && j == n - 1);
            if (adjacent) {
                // Adjacent edges may only share their common vertex.
                const Pt &far = (j == i + 1) ? d : c;
                const Pt &mid = (j == i + 1) ? c : a;
                const Pt &other = (j == i + 1) ? a : b;
                if (orient3(other, mid, far) == 0 &&
                    ((far.x - mid.x) * (other.x - mid.x) +
                     (far.y - mid.y) * (other.y - mid.y)) > 0)
                    return false;
                continue;
            }
            double d1 = orient3(a, b, c), d2 = orient3(a, b, d);
            double d3 = orient3(c, d, a), d4 = orient3(c, d, b);
            if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) &&
                ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
                return false;
            if (onSegment(a, b, c) || onSegment(a, b, d) ||
                onSegment(c, d, a) || onSegment(c, d, b))
                return false;
        }
    return true;
}

std::vector<Pt> regular(int n, double r)
{
    std::vector<Pt> p;
    for (int i = 0; i < n; ++i)
        p.push_back({r * std::cos(2 * M_PI * i / n), r * std::sin(2 * M_PI * i / n)});
    return p;
}

std::vector<Pt> star(int spikes, double r0, double r1)
{
    std::vector<Pt> p;
    for (int i = 0; i < 2 * spikes; ++i) {
        double r = (i % 2) ? r1 : r0, a = M_PI * i / spikes + 0.1;
        p.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return p;
}

std::vector<Pt> reversed(std::vector<Pt> p)
{
    return std::vector<Pt>(p.rbegin(), p.rend());
}

// The points as the splitter reads them: rounded to floats.
std::vector<Pt> inFloats(std::vector<Pt> p)
{
    for (Pt &q : p)
        q = {double(float(q.x)), double(float(q.y))};
    return p;
}

// A star of 9 arms with each of its notch points doubled (27 points): every
// reflex corner is an exact repeat in a row.
std::vector<Pt> starWithDoubledNotches()
{
    std::vector<Pt> p;
    for (const Pt &q : inFloats(star(9, 1, 3))) {
        p.push_back(q);
        if (std::hypot(q.x, q.y) < 2)
            p.push_back(q);
    }
    return p;
}

} // namespace

TEST(UT_PolygonSourceTest, ConvexPolygonsNeedNoSplitUnlessTooLarge)
{
    TestSource tri({{0, 0}, {1, 0}, {0, 1}});
    UTconvexPolygon(tri, 3, nullptr);
    EXPECT_TRUE(tri.pieces.empty());
    EXPECT_EQ(UTpolygonNeedsConvexing(tri), 0);

    std::vector<Pt> quad = {{0, 0}, {2, 0}, {2, 1}, {0, 1}};
    TestSource q5(quad);
    UTconvexPolygon(q5, 5, nullptr);
    EXPECT_TRUE(q5.pieces.empty());

    TestSource q4(quad);
    UTconvexPolygon(q4, 4, nullptr);
    ASSERT_EQ(q4.pieces.size(), 1u);
    EXPECT_EQ(q4.pieces[0].size(), 4u);
    checkSplit(q4, 4, 2.0);

    TestSource pent(regular(5, 1));
    UTconvexPolygon(pent, 3, nullptr);
    EXPECT_EQ(pent.pieces.size(), 3u);
    checkSplit(pent, 3, signedArea(pent.pts));

    // Growth fills pieces up to the limit on a large convex polygon.
    struct Case {
        int maxSides, pieces;
    } cases[] = {{3, 38}, {4, 19}, {8, 7}, {20, 3}};
    for (const Case &c : cases) {
        TestSource s(regular(40, 10));
        UTconvexPolygon(s, c.maxSides, nullptr);
        EXPECT_EQ(int(s.pieces.size()), c.pieces) << c.maxSides;
        checkSplit(s, c.maxSides, signedArea(s.pts));
    }

    // maxSides below 3 counts as 3.
    TestSource pent0(regular(5, 1));
    UTconvexPolygon(pent0, 0, nullptr);
    EXPECT_EQ(pent0.pieces.size(), 3u);
}

TEST(UT_PolygonSourceTest, NeedsConvexing)
{
    struct Case {
        std::vector<Pt> pts;
        int expect;
    } cases[] = {
        {{{0, 0}, {1, 0}, {0, 1}}, 0},
        {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0},
        {regular(12, 3), 0},
        {reversed(regular(7, 3)), 0},
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 0},               // collinear
        {{{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}}, 1},       // reflex vertex
        {reversed({{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}}), 1},
        {star(5, 1, 3), 1},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        TestSource s(cases[i].pts);
        EXPECT_EQ(UTpolygonNeedsConvexing(s), cases[i].expect) << i;
        EXPECT_NE(s.points == nullptr, s.pts.size() >= 4) << i;
    }
}

namespace {

// A circle of n points about (cx, cy), its coordinates worked in floats as
// a generator in floats works them, turns times round.
std::vector<Pt> floatCircle(int n, float r, float cx = 0, float cy = 0, int turns = 1)
{
    std::vector<Pt> p;
    for (int i = 0; i < n; ++i) {
        const float a = float(2 * M_PI * turns * i / n);
        p.push_back({double(cx + r * std::cos(a)), double(cy + r * std::sin(a))});
    }
    return p;
}

// The unit circle of n points with its arc from angle 0 to t mirrored
// across that arc's chord: a dent as deep as the arc bulges, made of points
// each of which lies within rounding of its neighbours' line.
std::vector<Pt> dentedCircle(int n, double t)
{
    std::vector<Pt> p;
    const double mx = std::cos(t / 2), my = std::sin(t / 2); // the chord's normal
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        double x = std::cos(a), y = std::sin(a);
        if (a < t) {
            const double out = x * mx + y * my - std::cos(t / 2);
            x -= 2 * out * mx;
            y -= 2 * out * my;
        }
        p.push_back({double(float(x)), double(float(y))});
    }
    return p;
}

} // namespace

// A polygon sampled in floats from a convex shape turns both ways here and
// there by rounding alone; it is convex within rounding. An outline with a
// real reflex corner, a fine dent whose points each lie within rounding of
// their neighbours' line, one that winds round more than once, a turn
// straight back, a point not finite or no area is not.
TEST(UT_PolygonSourceTest, ConvexWithinRoundingOfFloats)
{
    std::vector<Pt> spike = {{0, 0}, {4, 0}, {4, 6}, {4, 4}, {0, 4}};
    std::vector<Pt> notched = floatCircle(20000, 1);
    notched[0] = {0.2, 0};
    std::vector<Pt> nan = floatCircle(70000, 1);
    nan[50].x = std::numeric_limits<double>::quiet_NaN();
    std::vector<Pt> pentagram;
    for (int i = 0; i < 5; ++i)
        pentagram.push_back({std::cos(4 * M_PI * i / 5), std::sin(4 * M_PI * i / 5)});
    std::vector<Pt> doubled = {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}};
    struct Case {
        const char *what;
        std::vector<Pt> pts;
        int concave; // the exact test's answer
        int within;
    } cases[] = {
        {"circle of 70,000", floatCircle(70000, 1), 1, 1},
        {"circle of 60,000, small", floatCircle(60000, 0.02f), 1, 1},
        {"circle of 70,000, far out", floatCircle(70000, 5, 100, -30), 1, 1},
        {"circle of 70,000, clockwise", reversed(floatCircle(70000, 1)), 1, 1},
        {"circle of 1,000,000", floatCircle(1000000, 1), 1, 1},
        {"square with repeated corners", doubled, 0, 1},
        {"regular 12-gon", regular(12, 3), 0, 1},
        {"dent of 0.6 radians", dentedCircle(70000, 0.6), 1, 0},
        {"dent of 0.01 radians", dentedCircle(70000, 0.01), 1, 0},
        {"notched circle", notched, 1, 0},
        {"star", star(5, 1, 3), 1, 0},
        {"circle wound twice", floatCircle(70000, 1, 0, 0, 2), 1, 0},
        {"pentagram", pentagram, 0, 0},
        {"two loops through the leftmost point",
         {{0, 0}, {2, -1}, {3, 0}, {2, 1}, {0, 0}, {1, -0.5}, {1.5, 0}, {1, 0.5}}, 0, 0},
        {"turn straight back", spike, 1, 0},
        {"point not finite", nan, 1, 0},
        {"collinear there and back", {{0, 0}, {1, 0}, {2, 0}, {1, 0}}, 0, 0},
        {"one point", {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestSource s(c.pts);
        EXPECT_EQ(UTpolygonNeedsConvexing(s), c.concave);
        EXPECT_EQ(UTisPolygonRangeConvexWithinRounding(s, 1, s.scratch().count), c.within);
    }
}

TEST(UT_PolygonSourceTest, ConcavePolygonsSplitIntoConvexPieces)
{
    std::vector<Pt> lshape = {{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}};
    std::vector<Pt> comb;
    for (int i = 0; i < 6; ++i) {
        comb.push_back({double(2 * i), 0});
        comb.push_back({double(2 * i) + 1, 0});
    }
    for (int i = 5; i >= 0; --i) {
        comb.push_back({double(2 * i) + 1, 5});
        comb.push_back({double(2 * i) + 0.5, 1});
        comb.push_back({double(2 * i), 5});
    }
    std::vector<Pt> spiral;
    for (int i = 0; i < 40; ++i) {
        double a = 0.3 * i, r = 1 + 0.25 * i;
        spiral.push_back({r * std::cos(a), r * std::sin(a)});
    }
    for (int i = 39; i >= 0; --i) {
        double a = 0.3 * i, r = 0.6 + 0.25 * i;
        spiral.push_back({r * std::cos(a), r * std::sin(a)});
    }
    std::vector<Pt> shapes[] = {lshape, reversed(lshape), star(5, 1, 3),
                                star(17, 2, 5), comb, reversed(comb), spiral,
                                regular(40, 10)};
    for (size_t i = 0; i < sizeof(shapes) / sizeof(shapes[0]); ++i)
        for (int maxSides : {3, 4, 5, 8, 100}) {
            SCOPED_TRACE(::testing::Message() << "shape " << i << " maxSides " << maxSides);
            TestSource s(shapes[i]);
            int concave = UTpolygonNeedsConvexing(s);
            UTconvexPolygon(s, maxSides, nullptr);
            if (maxSides > int(shapes[i].size()) && !concave) {
                EXPECT_TRUE(s.pieces.empty());
                continue;
            }
            checkSplit(s, maxSides, signedArea(shapes[i]));
            EXPECT_EQ(s.lastFlags.back(), 1);
        }
}

TEST(UT_PolygonSourceTest, RandomStarShapedPolygons)
{
    // Star-shaped polygons with random radii, some on a coarse grid so that
    // collinear and axis-aligned runs appear.
    unsigned state = 12345;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        return double((state >> 8) & 0xffff) / 65536.0;
    };
    int checked = 0;
    for (int trial = 0; trial < 300; ++trial) {
        int n = 4 + trial % 37;
        bool grid = trial % 3 == 0;
        std::vector<Pt> p;
        for (int i = 0; i < n; ++i) {
            double a = 2 * M_PI * (i + 0.3 * next()) / n;
            double r = 1 + 9 * next();
            Pt q = {r * std::cos(a), r * std::sin(a)};
            if (grid) {
                q.x = std::round(q.x);
                q.y = std::round(q.y);
            }
            if (!p.empty() && q.x == p.back().x && q.y == p.back().y)
                continue;
            p.push_back(q);
        }
        if (trial % 2)
            p = reversed(p);
        int maxSides = 3 + trial % 6;
        SCOPED_TRACE(::testing::Message() << "trial " << trial);
        TestSource s(p);
        int concave = UTpolygonNeedsConvexing(s);
        UTconvexPolygon(s, maxSides, nullptr);
        if (!concave && int(p.size()) < maxSides) {
            EXPECT_TRUE(s.pieces.empty());
            continue;
        }
        if (!isSimple(p)) {
            // Rounding made it self-touching: only the bounds are promised.
            for (const std::vector<int> &piece : s.pieces)
                EXPECT_LE(int(piece.size()), maxSides);
            continue;
        }
        ++checked;
        checkSplit(s, maxSides, signedArea(p));
    }
    EXPECT_GT(checked, 200);
}

TEST(UT_PolygonSourceTest, ConcurrentSplitsMatchOneThread)
{
    // Two cooks splitting different polygons at once each get the pieces
    // one thread alone gets: the working arrays belong to the call.
    struct Job {
        std::vector<Pt> pts;
        int maxSides;
        std::vector<std::vector<int>> expected;
        int mismatches = 0;
    };
    Job jobs[2] = {{star(40, 1, 3), 3, {}, 0}, {star(90, 2, 5), 5, {}, 0}};
    for (Job &j : jobs) {
        TestSource s(j.pts);
        UTconvexPolygon(s, j.maxSides, nullptr);
        j.expected = s.pieces;
        ASSERT_FALSE(j.expected.empty());
    }
    std::vector<std::thread> threads;
    for (Job &j : jobs)
        threads.emplace_back([&j]() {
            UT_PolygonScratch kept;
            for (int round = 0; round < 300; ++round) {
                TestSource s(j.pts);
                // Every other round on a scratch kept across rounds.
                if (round & 1)
                    s.setScratch(&kept);
                UTconvexPolygon(s, j.maxSides, nullptr);
                if (s.pieces != j.expected)
                    j.mismatches++;
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(jobs[0].mismatches, 0);
    EXPECT_EQ(jobs[1].mismatches, 0);
}

TEST(UT_PolygonSourceTest, CollinearAnchorIsDropped)
{
    // The leftmost point (0, 4) is repeated: the first copy lies on the line
    // of its neighbours and is removed before any split.
    std::vector<Pt> p = {{0, 0}, {4, 0}, {4, 4}, {2, 2.5}, {0, 4}, {0, 4}};
    for (int maxSides : {3, 4}) {
        TestSource s(p);
        UTconvexPolygon(s, maxSides, nullptr);
        checkSplit(s, maxSides, signedArea(p));
        for (const std::vector<int> &piece : s.pieces)
            for (int v : piece)
                EXPECT_NE(v, 4);
    }
}

TEST(UT_PolygonSourceTest, CollinearTrianglesDroppedWithThreeSides)
{
    // A square with extra points along its bottom edge: splitting into
    // triangles must not emit zero-area slivers.
    std::vector<Pt> p = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 3}, {1.5, 1}, {0, 3}};
    TestSource s(p);
    UTconvexPolygon(s, 3, nullptr);
    checkSplit(s, 3, signedArea(p));
    for (const std::vector<int> &piece : s.pieces)
        EXPECT_GT(std::fabs(signedArea(pieceOf(s, piece))), 1e-9);
}

TEST(UT_PolygonSourceTest, BridgedHoleIsNotCovered)
{
    // Outer square 0..10 counter-clockwise, joined at (0, 5) by a bridge to
    // a clockwise hole square 4..6.
    std::vector<Pt> hole = {{4, 4}, {6, 4}, {6, 6}, {4, 6}};
    std::vector<Pt> p = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5},
                         {4, 5}, {4, 6}, {6, 6}, {6, 4}, {4, 4}, {4, 5}, {0, 5}};
    for (int maxSides : {3, 4, 6}) {
        SCOPED_TRACE(maxSides);
        TestSource s(p);
        UTconvexPolygon(s, maxSides, nullptr);
        checkSplit(s, maxSides, 100.0 - 4.0, {hole});
    }
}

TEST(UT_PolygonSourceTest, DegeneratePolygonsEnd)
{
    std::vector<Pt> cases[] = {
        {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}},             // collinear
        {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}},     // one point
        {{0, 0}, {0, 0}, {2, 0}, {2, 0}, {2, 2}, {2, 2}, {1, 3}, {0, 2}, {0, 2}},
        {{0, 0}, {4, 0}, {0, 0}, {4, 0}, {2, 3}},             // folded
        {{0, 0}, {2, 0}, {1, 0}, {3, 0}, {3, 1}, {0, 1}, {1, 1}},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        for (int maxSides : {3, 4, 10}) {
            TestSource s(cases[i]);
            UTconvexPolygon(s, maxSides, nullptr);
            for (size_t k = 0; k < s.pieces.size(); ++k)
                EXPECT_LE(int(s.pieces[k].size()), std::max(3, maxSides)) << i;
        }
    // Pieces of a polygon with repeated points still cover its area.
    TestSource rep(cases[2]);
    UTconvexPolygon(rep, 3, nullptr);
    checkSplit(rep, 3, signedArea(cases[2]));
}

TEST(UT_PolygonSourceTest, OrientationAndScratchGrowth)
{
    TestSource small({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    UTloadPolygonPoints(small);
    EXPECT_EQ(UTorientation(small, 1, 2, 3), 1);
    EXPECT_EQ(UTorientation(small, 3, 2, 1), -1);
    EXPECT_EQ(small.points[1].index, 1);
    EXPECT_EQ(small.points[4].index, 4);

    // A larger polygon after a small one grows a scratch the caller keeps,
    // and a small one after it still splits as on a fresh scratch.
    UT_PolygonScratch kept;
    std::vector<Pt> big = star(300, 5, 9);
    TestSource s(big);
    s.setScratch(&kept);
    UTconvexPolygon(s, 3, nullptr);
    checkSplit(s, 3, signedArea(big));
    EXPECT_EQ(s.pieces.size(), big.size() - 2);
    EXPECT_EQ(UTorientation(s, 1, 1, 1), 0);

    TestSource fresh(star(8, 1, 3)), reused(star(8, 1, 3));
    reused.setScratch(&kept);
    UTconvexPolygon(fresh, 3, nullptr);
    UTconvexPolygon(reused, 3, nullptr);
    EXPECT_EQ(reused.pieces, fresh.pieces);
}

namespace {

// Interrupts the running split on the caller's interrupt when its first
// piece ends, and records the label of the operation it runs in.
class InterruptingSource : public TestSource {
public:
    InterruptingSource(std::vector<Pt> p, UT_Interrupt *i)
        : TestSource(std::move(p)), intr(i)
    {
    }
    void beginPolygon(int count, int isLast) override
    {
        const char *l = intr->getActiveLabel();
        label = l ? l : "";
        TestSource::beginPolygon(count, isLast);
    }
    void endPolygon() override
    {
        TestSource::endPolygon();
        intr->interrupt(0);
    }
    UT_Interrupt *intr;
    std::string label;
};

// Counts the operations opened on the process's interrupt.
int &processOps()
{
    static int count = 0;
    return count;
}

void countProcessOps(UT_Interrupt *, int code, const char *)
{
    if (code == UT_INTERRUPT_START || code == UT_INTERRUPT_PUSH)
        processOps()++;
}

} // namespace

// The links of coincident copies, made from cells, against the rule
// walked point by point over every later point: exact copies, pairs and
// triples, points just inside and just outside 1e-8 apart (across cell
// borders too), copies at large coordinates, points that are not finite,
// and a long outline of bridged holes.
TEST(UT_PolygonSourceTest, CoincidentCopiesAreLinkedByTheRule)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char *name;
        std::vector<std::pair<float, float>> pts;
    };
    std::vector<Case> cases = {
        {"pairs and triples",
         {{0, 0}, {1, 0}, {0, 0}, {1, 1}, {0, 0}, {1, 0}, {0.5f, 0.5f}, {1, 1}}},
        {"within and past 1e-8",
         {{0.001f, 0.001f}, {0.001f + 9e-9f, 0.001f}, {0.001f + 1.2e-8f, 0.001f},
          {0.001f - 9e-9f, 0.001f + 9e-9f}, {0.001f, 0.001f - 1.1e-8f}}},
        {"across cell borders", {{5e-9f, 0}, {1.4e-8f, 0}, {-4e-9f, 0}, {2.3e-8f, 0}, {-1.3e-8f, 0}}},
        {"large coordinates",
         {{3e7f, -2e9f}, {3e7f, -2e9f}, {std::nextafter(3e7f, 4e7f), -2e9f}, {-3e7f, 1e20f},
          {-3e7f, 1e20f}, {1e6f, 1e6f}, {std::nextafter(1e6f, 0.0f), 1e6f}}},
        {"not finite", {{inf, 0}, {inf, 0}, {nan, nan}, {nan, nan}, {0, -inf}, {0, 0}, {0, 0}}},
    };
    // A square with 300 small square holes, each bridged from and back to
    // the outline's corner.
    Case holes{"bridged holes", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    for (int h = 0; h < 300; h++) {
        const float x = 0.1f + 0.0025f * float(h), y = 0.5f;
        for (auto q : {std::make_pair(x, y), {x, y + 0.001f}, {x + 0.001f, y + 0.001f},
                       {x + 0.001f, y}, {x, y}})
            holes.pts.push_back(q);
        holes.pts.push_back({0, 1});
    }
    cases.push_back(holes);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int n = int(c.pts.size());
        UT_PolygonScratch w;
        w.points.resize(size_t(n) + 1);
        for (int i = 1; i <= n; i++)
            w.points[size_t(i)] = {c.pts[size_t(i) - 1].first, c.pts[size_t(i) - 1].second, 0, i};
        std::vector<UT_PolygonPoint> want = w.points;
        for (int i = 1; i <= n; i++) {
            if (want[size_t(i)].link)
                continue;
            for (int j = i + 1; j <= n; j++) {
                const double dx = double(want[size_t(j)].x) - double(want[size_t(i)].x);
                const double dy = double(want[size_t(j)].y) - double(want[size_t(i)].y);
                if (std::fabs(dx) < 1e-8 && std::fabs(dy) < 1e-8) {
                    want[size_t(j)].link = i;
                    want[size_t(i)].link = j;
                    break;
                }
            }
        }
        UTlinkCoincidentPoints(w, n);
        int linked = 0;
        for (int i = 1; i <= n; i++) {
            EXPECT_EQ(w.points[size_t(i)].link, want[size_t(i)].link) << "point " << i;
            linked += want[size_t(i)].link != 0;
        }
        EXPECT_GT(linked, 0);
    }
}

// Points near one another without being copies: two runs of points
// 1.5e-8 apart in x (all on one line, which the split drops at once), in neighbouring cells of the copy search, each point
// followed by one of the other run. Each point's copy is the next point of
// its own run; the search of the neighbouring cell stops there, so the
// work follows the points (it passed over the whole other run for every
// point: 200,000 points took some 10^10 visits, seconds with no poll). The
// work is counted against the cook's budget as the split's is.
TEST(UT_PolygonSourceTest, CopiesAmongNearPointsAreFoundInFewSteps)
{
    const int n = 200000;
    std::vector<Pt> pts;
    for (int i = 0; i < n; ++i)
        pts.push_back({i % 2 ? 1.5e-8 : 0.0, 0.0});
    KvCookBudget cook(0, 0);
    TestSource s(pts);
    UTconvexPolygon(s, 100, &cook.interrupt);
    EXPECT_EQ(cook.frame.getStops(), 0);
    // Some 150 visits a point (nine cells searched), 64 visits to an
    // evaluation.
    EXPECT_LT(cook.frame.getEvaluations(), 4 * int64_t(n));
    // Each point is linked to the next of its run, in pairs: 1-3, 5-7, ...
    const UT_PolygonPoint *p = s.points;
    ASSERT_NE(p, nullptr);
    for (int i : {1, 2, 5, 6, n - 3, n - 2}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p[i].link, i + 2);
        EXPECT_EQ(p[i + 2].link, i);
    }
}

// A circle of 50,000 points rounded to whole numbers (radius 250: runs of
// repeats and turns both ways everywhere), split into pieces of at most
// 100 sides. Once its left part is cut away, what is left is closed by a
// long diagonal, and every chain that holds it has a box as tall as the
// circle, taking in the arcs near the diagonal's ends: each step of each
// chain tested all of them against the chain, some 42 million of the
// frame's evaluations, so that the frame's budget of 20 million stopped
// the split every time. The rows of the box are searched only across the
// extent the chain's edges reach there: under 2 million.
TEST(UT_PolygonSourceTest, ARoundedCircleSplitsWithinAFramesBudget)
{
    std::vector<Pt> pts;
    const int n = 50000;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        pts.push_back({std::round(250 * std::cos(a)), std::round(250 * std::sin(a))});
    }
    KvCookBudget cook(UT_FrameBudget::DEFAULT_EVALUATIONS, 0);
    TestSource s(pts);
    UTconvexPolygon(s, 100, &cook.interrupt);
    EXPECT_EQ(cook.frame.getStops(), 0);
    EXPECT_LT(cook.frame.getEvaluations(), UT_FrameBudget::DEFAULT_EVALUATIONS / 4);
    checkSplit(s, 100, signedArea(pts));
}

TEST(UT_PolygonSourceTest, InterruptStopsTheSplit)
{
    // The split polls the interrupt it is given, never the process's.
    processOps() = 0;
    UTgetInterrupt()->setEnabled(1, 0);
    UTgetInterrupt()->setCallback(countProcessOps);
    UT_Interrupt mine;
    UT_Interrupt *intr = &mine;
    intr->setEnabled(1, 0);
    InterruptingSource s(star(8, 1, 3), intr);
    UTconvexPolygon(s, 3, intr);
    EXPECT_EQ(s.pieces.size(), 1u);
    EXPECT_EQ(s.label, "Convexing polygons");
    EXPECT_EQ(intr->getDepth(), 0);

    // A split started inside an interrupted operation emits nothing and
    // leaves the depth as it was.
    ASSERT_TRUE(intr->opStart("outer"));
    intr->interrupt(0);
    TestSource t(star(8, 1, 3));
    UTconvexPolygon(t, 3, intr);
    EXPECT_TRUE(t.pieces.empty());
    EXPECT_EQ(intr->getDepth(), 1);
    intr->opEnd();

    TestSource u(star(8, 1, 3));
    UTconvexPolygon(u, 3, intr);
    checkSplit(u, 3, signedArea(u.pts));
    EXPECT_EQ(processOps(), 0);
    UTgetInterrupt()->setCallback(nullptr);
    UTgetInterrupt()->setEnabled(0, 0);
}

// A unit square with a round hole of many sides, bridged from the hole's
// leftmost point to the outline's corner as the trim tessellator joins
// holes: no piece covers the hole, for holes of several sizes and places.
TEST(UT_PolygonSourceTest, BridgedRoundHoleIsNotCovered)
{
    struct Case {
        double cx, cy, r;
        int sides;
    } cases[] = {{0.5, 0.5, 0.25, 32}, {0.5, 0.5, 0.2, 24}, {0.3, 0.6, 0.05, 16},
                 {0.5, 0.5, 0.45, 64}};
    for (const Case &c : cases) {
        std::vector<Pt> hole;
        for (int i = 0; i < c.sides; i++) {
            // Clockwise, starting at the leftmost point.
            double a = M_PI - 2 * M_PI * i / c.sides;
            hole.push_back({c.cx + c.r * std::cos(a), c.cy + c.r * std::sin(a)});
        }
        // Bridged to the top left corner at the outline's end, and to the
        // bottom left corner at its start.
        std::vector<Pt> p = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const Pt &h : hole)
            p.push_back(h);
        p.push_back(hole[0]);
        p.push_back({0, 1});
        std::vector<Pt> q = {{0, 0}};
        for (const Pt &h : hole)
            q.push_back(h);
        q.push_back(hole[0]);
        q.push_back({0, 0});
        q.push_back({1, 0});
        q.push_back({1, 1});
        q.push_back({0, 1});
        for (int maxSides : {3, 4, 8}) {
            SCOPED_TRACE(testing::Message() << "r " << c.r << " sides " << c.sides << " max "
                                            << maxSides << " from the start");
            TestSource s(q);
            UTconvexPolygon(s, maxSides, nullptr);
            checkSplit(s, maxSides, 1.0 + signedArea(hole), {hole});
        }
        for (int maxSides : {3, 4, 8}) {
            SCOPED_TRACE(testing::Message() << "r " << c.r << " sides " << c.sides << " max "
                                            << maxSides);
            TestSource s(p);
            UTconvexPolygon(s, maxSides, nullptr);
            checkSplit(s, maxSides, 1.0 + signedArea(hole), {hole});
        }
    }
}

// The pieces, their order, their vertex order and their last-piece flags,
// against a transcription of the split's steps (tests/math/convex_split_ref.py,
// which rewrites each range in place as the description does): outlines
// where cutting linked ranges and searching them through a grid could part
// from it are collinear runs, repeated points, bridged holes, both turning
// directions and starting points, and long outlines whose cuts leave the
// larger side on either end. Every outline is split with the grid from 48
// points (the default) and from 4 (every range of 4 points or more).
TEST(UT_PolygonSourceTest, PiecesMatchTheStepByStepSplit)
{
    std::vector<Pt> collinear; // a square with runs along its sides, notched
    for (int i = 0; i < 8; ++i)
        collinear.push_back({double(i), 0});
    for (int i = 0; i < 8; ++i)
        collinear.push_back({8, double(i)});
    collinear.push_back({8, 8});
    collinear.push_back({4, 3});
    for (int i = 0; i < 8; ++i)
        collinear.push_back({double(8 - i) * 0.5, 8});
    for (int i = 0; i < 8; ++i)
        collinear.push_back({0, double(8 - i)});
    // Every third point doubled (tips and notches both).
    std::vector<Pt> repeated = star(9, 1, 3);
    for (long i = 15; i >= 0; i -= 3)
        repeated.insert(repeated.begin() + i, repeated[size_t(i)]);
    // A square with two square holes bridged from its corner, and a star
    // with a round hole bridged from its first point.
    std::vector<Pt> holes = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (double hx : {2.0, 6.0}) {
        for (Pt q : std::vector<Pt>{{hx, 4}, {hx, 6}, {hx + 2, 6}, {hx + 2, 4}, {hx, 4}})
            holes.push_back(q);
        holes.push_back({0, 10});
    }
    std::vector<Pt> ring = star(20, 0.6, 1);
    const Pt join = ring[0];
    for (int i = 0; i <= 16; ++i)
        ring.push_back({0.3 * std::cos(-2 * M_PI * i / 16), 0.3 * std::sin(-2 * M_PI * i / 16)});
    ring.push_back(join);
    std::vector<Pt> comb;
    for (int i = 0; i < 12; ++i) {
        comb.push_back({double(2 * i), 0});
        comb.push_back({double(2 * i) + 1, 0});
    }
    for (int i = 11; i >= 0; --i) {
        comb.push_back({double(2 * i) + 1, 5});
        comb.push_back({double(2 * i) + 0.5, 1});
        comb.push_back({double(2 * i), 5});
    }
    std::vector<Pt> grid; // random points on a coarse grid: self-crossing
    unsigned state = 777;
    for (int i = 0; i < 60; ++i) {
        state = state * 1103515245u + 12345u;
        const double x = double((state >> 12) % 9);
        state = state * 1103515245u + 12345u;
        grid.push_back({x, double((state >> 12) % 9)});
    }
    auto rotated = [](std::vector<Pt> p, size_t k) {
        std::vector<Pt> q(p.begin() + long(k % p.size()), p.end());
        q.insert(q.end(), p.begin(), p.begin() + long(k % p.size()));
        return q;
    };
    std::vector<Pt> tripled = {{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 4}, {0, 4}};
    struct Case {
        const char *what;
        std::vector<Pt> pts;
        bool mayEmitNothing = false;
    } cases[] = {
        {"star", star(60, 1, 3)},
        {"clockwise star", reversed(star(60, 1, 3))},
        {"star from another point", rotated(star(45, 2, 5), 17)},
        {"collinear runs", collinear},
        {"collinear runs, clockwise", reversed(collinear)},
        {"repeated points", repeated},
        {"bridged square holes", holes},
        {"bridged round hole", ring},
        {"bridged round hole, clockwise", reversed(ring)},
        {"comb", comb},
        {"comb, clockwise", reversed(comb)},
        {"points on a grid", grid},
        {"star with doubled notches", starWithDoubledNotches()},
        {"star with doubled notches, clockwise", reversed(starWithDoubledNotches())},
        {"square with a doubled corner", {{0, 0}, {2, 0}, {2, 2}, {2, 2}, {0, 2}}, true},
        {"reflex corner three times", tripled},
        {"reflex corner three times, from within the run", rotated(tripled, 4)},
        {"one point repeated", std::vector<Pt>(7, Pt{1, 1}), true},
        {"reflex corner doubled, the chain able to go round",
         {{0, 4}, {-1, -3}, {1, -3}, {1, -3}, {3, -4}}},
    };
    const int sides[] = {3, 4, 8, 100};
    std::ostringstream records;
    char buf[64];
    for (size_t k = 0; k < sizeof(cases) / sizeof(cases[0]); ++k)
        for (int maxSides : sides) {
            records << "poly " << k << "_" << maxSides << " " << maxSides;
            for (const Pt &q : cases[k].pts) {
                std::snprintf(buf, sizeof(buf), " %.9g %.9g", double(float(q.x)),
                              double(float(q.y)));
                records << buf;
            }
            records << "\n";
        }
    const auto ref = kvtest::runReference("tests/math/convex_split_ref.py", records.str());
    ASSERT_FALSE(ref.empty());
    for (size_t k = 0; k < sizeof(cases) / sizeof(cases[0]); ++k)
        for (int maxSides : sides)
            for (int gridFrom : {48, 4}) {
                SCOPED_TRACE(testing::Message() << cases[k].what << ", maxSides " << maxSides
                                                << ", grid from " << gridFrom);
                const auto it = ref.find("pieces " + std::to_string(k) + "_" +
                                         std::to_string(maxSides));
                ASSERT_NE(it, ref.end());
                UT_PolygonScratch w;
                w.gridFrom = gridFrom;
                TestSource s(cases[k].pts);
                s.setScratch(&w);
                UTconvexPolygon(s, maxSides, nullptr);
                std::vector<double> got = {double(s.pieces.size())};
                for (size_t i = 0; i < s.pieces.size(); ++i) {
                    got.push_back(s.declared[i]);
                    got.push_back(s.lastFlags[i]);
                    for (int v : s.pieces[i])
                        got.push_back(v);
                }
                EXPECT_EQ(got, it->second);
                if (!cases[k].mayEmitNothing) {
                    EXPECT_GT(s.pieces.size(), 0u);
                }
            }
}

namespace {

// Whether the points, each exact repeat of the point before it left out,
// turn one way only.
bool turnsOneWay(const std::vector<Pt> &piece)
{
    std::vector<Pt> d;
    for (size_t i = 0; i < piece.size(); ++i) {
        const Pt &q = piece[i], &before = piece[(i + piece.size() - 1) % piece.size()];
        if (q.x != before.x || q.y != before.y)
            d.push_back(q);
    }
    bool positive = false, negative = false;
    for (size_t i = 0; i < d.size(); ++i) {
        const double t = orient3(d[i], d[(i + 1) % d.size()], d[(i + 2) % d.size()]);
        positive = positive || t > 0;
        negative = negative || t < 0;
    }
    return !(positive && negative);
}

} // namespace

// An exact repeat of a point in a row makes no turn of its own: an outline
// whose reflex corners are all repeats still turns both ways, and is split
// into pieces that turn one way (checked past their repeats) and tile it; a
// convex outline with a repeat stays whole. Taking the turn at a repeat
// as it comes (zero) would pass such an outline as convex: a star with
// doubled notches was emitted as nothing, and a rounded toothed circle as
// pieces that turn both ways.
TEST(UT_PolygonSourceTest, RepeatedPointsMakeNoTurnOfTheirOwn)
{
    const std::vector<Pt> tripled = {{0, 0}, {4, 0}, {4, 1}, {1, 1},
                                     {1, 1}, {1, 1}, {1, 4}, {0, 4}};
    // A toothed circle of 400 points rounded to whole numbers: runs of
    // repeats, some of them at its reflex corners.
    std::vector<Pt> rounded;
    for (int i = 0; i < 400; ++i) {
        const double a = 2 * M_PI * i / 400, r = (i / 10) % 2 ? 10 : 6;
        rounded.push_back({std::round(r * std::cos(a)), std::round(r * std::sin(a))});
    }
    struct Case {
        const char *what;
        std::vector<Pt> pts;
        int concave;
    } cases[] = {
        {"star with doubled notches", starWithDoubledNotches(), 1},
        {"star with doubled notches, clockwise", reversed(starWithDoubledNotches()), 1},
        {"square with a doubled corner", {{0, 0}, {2, 0}, {2, 2}, {2, 2}, {0, 2}}, 0},
        {"square with its first corner doubled across the ends",
         {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}, 0},
        {"reflex corner three times", tripled, 1},
        {"reflex corner three times, across the ends",
         {{1, 1}, {1, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 1}}, 1},
        {"one point repeated", std::vector<Pt>(7, Pt{1, 1}), 0},
        // Past the doubled corner every turn of the chain is taken, so a
        // chain that took a repeat's zero turn as a turn would close on
        // the whole outline.
        {"reflex corner doubled, the chain able to go round",
         {{0, 4}, {-1, -3}, {1, -3}, {1, -3}, {3, -4}}, 1},
        {"toothed circle rounded to whole numbers", rounded, 1},
    };
    for (const Case &c : cases)
        for (int maxSides : {3, 4, 5, 8, 100}) {
            SCOPED_TRACE(testing::Message() << c.what << ", maxSides " << maxSides);
            TestSource s(c.pts);
            EXPECT_EQ(UTpolygonNeedsConvexing(s), c.concave);
            UTconvexPolygon(s, maxSides, nullptr);
            const double area = signedArea(c.pts);
            if (!c.concave && int(c.pts.size()) < maxSides) {
                EXPECT_TRUE(s.pieces.empty());
                continue;
            }
            if (area == 0) {
                // Nothing to tile: whatever is emitted has no area either.
                for (const std::vector<int> &piece : s.pieces)
                    EXPECT_EQ(signedArea(pieceOf(s, piece)), 0);
                continue;
            }
            checkSplit(s, maxSides, area);
            for (size_t k = 0; k < s.pieces.size(); ++k)
                EXPECT_TRUE(turnsOneWay(pieceOf(s, s.pieces[k]))) << "piece " << k;
        }
    // The square with a doubled corner, one side short of the pieces' most:
    // one piece, all five points.
    TestSource square({{0, 0}, {2, 0}, {2, 2}, {2, 2}, {0, 2}});
    UTconvexPolygon(square, 5, nullptr);
    ASSERT_EQ(square.pieces.size(), 1u);
    EXPECT_EQ(square.pieces[0], (std::vector<int>{0, 1, 2, 3, 4}));
}
