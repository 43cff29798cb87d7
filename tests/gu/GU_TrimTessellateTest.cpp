#include "gu/GU_TrimTessellate.h"

#include <gtest/gtest.h>

#include <cmath>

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
