// The 2D edge table of a lasso: the rows and crossings of the square
// (0,0)-(10,10), its lookups, horizontal edges and the empty table; and the
// deletion of polygons that enclose no area.
#include <gtest/gtest.h>

#include <vector>

#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/select/GU_EdgeTable2D.h"
#include "gu/GU_PrimPoly.h"

namespace {

TEST(GU_EdgeTable2DTest, SquareRowsAndLookups)
{
    GU_EdgeTable2D t({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    ASSERT_FALSE(t.isEmpty());
    EXPECT_EQ(t.lowestRow(), 0);
    EXPECT_EQ(t.highestRow(), 10);
    for (int r = 0; r <= 10; r++) {
        SCOPED_TRACE(r);
        // The horizontal sides give no crossings; row 10 has none.
        EXPECT_EQ(t.rowCrossings(r), r < 10 ? std::vector<int>({0, 10}) : std::vector<int>());
    }
    struct Case {
        float x, y;
        int inside;
    } cases[] = {
        {5, 5, 1},  {10, 5, 1}, // a crossing equal to the column lies to its right
        {0, 5, 0},  {11, 5, 0}, {5, 10, 0}, {5, 11, 0},
        {5, -1, 0}, {4.6f, 0.4f, 1}, {-0.4f, 5, 0}, {5, 9.4f, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(t.isInside(UT_Vector2(c.x, c.y)), c.inside);
    }
    // Two points make no outline: every lookup answers 0.
    GU_EdgeTable2D empty({{0, 0}, {10, 10}});
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.lowestRow(), 1);
    EXPECT_EQ(empty.highestRow(), 0);
    EXPECT_EQ(empty.isInside(UT_Vector2(5, 5)), 0);
    // Outlines whose crossings could not be held as ints make no table.
    for (float far : {1e30f, -1e30f}) {
        SCOPED_TRACE(far);
        GU_EdgeTable2D wide({{0, 0}, {far, 5}, {0, 10}});
        EXPECT_TRUE(wide.isEmpty());
        EXPECT_EQ(wide.isInside(UT_Vector2(1, 5)), 0);
    }
}

// A concave outline with fractional corners: rows with four crossings, the
// lowest row below the first point (-0.4 rounds to 0, -2.6 would round to
// -3), and lookups on both sides of the notch. Rows and answers come from a
// line-by-line Python transcription of the scan (crossing x = -(b y + c) / a
// at y = row + 0.5, rounding floor(v + 0.5)).
TEST(GU_EdgeTable2DTest, ConcaveOutlineRowsAndLookups)
{
    GU_EdgeTable2D t({{0.2f, 0.3f}, {9.7f, -0.4f}, {9.6f, 8.8f}, {6.4f, 8.6f},
                      {6.1f, 3.2f}, {3.3f, 3.6f}, {3.1f, 8.4f}, {-0.6f, 8.9f}});
    EXPECT_EQ(t.lowestRow(), 0);
    EXPECT_EQ(t.highestRow(), 9);
    const std::vector<int> rows[] = {
        {0, 10}, {0, 10}, {0, 10}, {0, 4, 6, 10}, {0, 3, 6, 10},
        {0, 3, 6, 10}, {0, 3, 6, 10}, {0, 3, 6, 10}, {-1, 2, 6, 10}, {},
    };
    for (int r = 0; r <= 9; r++) {
        SCOPED_TRACE(r);
        EXPECT_EQ(t.rowCrossings(r), rows[r]);
    }
    struct Case {
        float x, y;
        int inside;
    } cases[] = {
        {1.5f, 6, 1},    {4.7f, 6, 0},  {8, 6, 1},         {6.4f, 6.2f, 0},
        {3.4f, 6.1f, 1}, {5, 2, 1},     {-0.5f, 8.6f, 0},  {9.6f, 4.4f, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(t.isInside(UT_Vector2(c.x, c.y)), c.inside);
    }
}

TEST(GU_EdgeTable2DTest, DegeneratePolygonsAreDeleted)
{
    struct Case {
        const char *what;
        std::vector<std::vector<float>> pts;
        int closed;
        int closedOnly;
        int deleted;
    } cases[] = {
        {"collinear", {{0, 0, 0}, {1, 1, 0}, {3, 3, 0}, {2, 2, 0}}, 1, 0, 1},
        {"all within 1e-5 of the first", {{0, 0, 0}, {5e-6f, 0, 0}, {0, 5e-6f, 0}}, 1, 0, 1},
        {"thin triangle", {{0, 0, 0}, {10, 0, 0}, {5, 0.5f, 0}}, 1, 0, 0},
        // Sides within 0.001 of parallel in cosine count as collinear.
        {"sliver", {{0, 0, 0}, {10, 0, 0}, {5, 0.01f, 0}}, 1, 0, 1},
        {"open collinear, closed only", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0, 1, 0},
        {"open collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, int(c.pts.size()), !c.closed, 1);
        for (size_t i = 0; i < c.pts.size(); i++)
            p->getVertex(unsigned(i)).getPt()->setPos(
                UT_Vector4(c.pts[i][0], c.pts[i][1], c.pts[i][2], 1));
        EXPECT_EQ(d.deleteDegeneratePolygons(nullptr, c.closedOnly), c.deleted);
        EXPECT_EQ(d.numPrimitives(), unsigned(1 - c.deleted));
        // The points go with the polygons that used them.
        EXPECT_EQ(d.numPoints(), c.deleted ? 0u : unsigned(c.pts.size()));
    }
}

} // namespace
