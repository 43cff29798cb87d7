#include "gu/GU_PrimBezierMesh.h"

#include "geo/GB_Basis.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"

#include <gtest/gtest.h>

#include <vector>

TEST(GU_PrimBezierMeshTest, BuildBreakpoints)
{
    struct Case {
        int cols, order, wrap;
        std::vector<float> breaks; // empty: refused
    } cases[] = {
        {7, 4, 0, {0, 1, 2}},
        {6, 4, 0, {}},
        {6, 4, 1, {0, 1, 2}},
        {4, 4, 0, {0, 1}},
        {3, 4, 1, {0, 1}},
        {1, 2, 0, {}},
        {1, 2, 1, {0, 1}},
        {3, 2, 0, {0, 1, 2}},
        {3, 2, 1, {0, 1, 2, 3}},
        {5, 3, 0, {0, 1, 2}},
        {2, 3, 1, {0, 1}},
        {1, 3, 0, {}},
        // Order 1 has no spans; orders above 11 are refused too.
        {4, 1, 0, {}},
        {4, 12, 0, {}},
        {0, 4, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "cols " << c.cols << " order " << c.order << " wrap " << c.wrap);
        GU_Detail d;
        GU_PrimBezierMesh *s = GU_PrimBezierMesh::build(&d, 4, c.cols, c.order, 4, c.wrap, 0);
        if (c.breaks.empty()) {
            EXPECT_EQ(s, nullptr);
            EXPECT_EQ(d.numPrimitives(), 0u);
            EXPECT_EQ(d.numPoints(), 0u);
            EXPECT_EQ(d.metaballCount(), 0);
            continue;
        }
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getUBasis()->knots(), c.breaks);
        EXPECT_EQ(s->getUOrder(), c.order);
        EXPECT_EQ(s->isWrappedU(), c.wrap);
        EXPECT_EQ(s->getVBasis()->getLength(), 2);
        EXPECT_EQ(int(s->getNumCols()), c.cols);
        EXPECT_EQ(d.numPoints(), 4u * unsigned(c.cols));
        EXPECT_EQ(d.metaballCount(), 1);
    }
}

TEST(GU_PrimBezierMeshTest, BreakpointCountRefusesOrderOne)
{
    EXPECT_EQ(GU_PrimBezierMesh::breakpointCount(4, 1, 0), -1);
    EXPECT_EQ(GU_PrimBezierMesh::breakpointCount(4, 1, 1), -1);
    GU_Detail d;
    auto *s = dynamic_cast<GU_PrimBezierMesh *>(d.appendPrimitive(GEOPRIMBEZSURF));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->initSurface(4, 4, 1, 4, 0, 0, 4, 1), -1);
    // Refused before the grid changes.
    EXPECT_EQ(s->getNumRows(), 0u);
    EXPECT_EQ(d.numPoints(), 0u);
}
