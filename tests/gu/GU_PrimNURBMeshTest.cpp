#include "gu/GU_PrimNURBMesh.h"

#include "geo/GB_Basis.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"

#include <gtest/gtest.h>

TEST(GU_PrimNURBMeshTest, BuildKnotCounts)
{
    struct Case {
        int cols, order, wrap, endInterp;
        int knots; // -1: refused
    } cases[] = {
        {5, 4, 1, 0, 12}, {5, 4, 1, 1, 10}, {5, 4, 0, 1, 9}, {5, 4, 0, 0, 9},
        {2, 2, 0, 1, 4},  {11, 11, 0, 1, 22},
        // Too few vertices for the order: the basis needs 2k knots.
        {1, 4, 0, 1, -1}, {2, 4, 1, 1, -1},
        // Orders outside 2..11 and empty grids.
        {5, 1, 0, 1, -1}, {5, 12, 0, 1, -1}, {0, 4, 0, 1, -1}, {-3, 4, 0, 1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "cols " << c.cols << " order " << c.order
                                          << " wrap " << c.wrap << " interp " << c.endInterp);
        GU_Detail d;
        GU_PrimNURBMesh *s =
            GU_PrimNURBMesh::build(&d, 4, c.cols, c.order, 4, c.wrap, 0, c.endInterp, 1, 4, 1);
        if (c.knots < 0) {
            EXPECT_EQ(s, nullptr);
            EXPECT_EQ(d.numPrimitives(), 0u);
            EXPECT_EQ(d.numPoints(), 0u);
            EXPECT_EQ(d.metaballCount(), 0);
            continue;
        }
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getUBasis()->getLength(), c.knots);
        EXPECT_EQ(s->uNURB()->getEndInterpolation(), c.endInterp);
        EXPECT_EQ(s->isWrappedU(), c.wrap);
        EXPECT_EQ(s->getVBasis()->getLength(), 8);
        EXPECT_EQ(int(s->getNumCols()), c.cols);
        EXPECT_EQ(s->getNumRows(), 4u);
        EXPECT_EQ(d.numPoints(), 4u * unsigned(c.cols));
        EXPECT_FALSE(s->isDegenerate());
        EXPECT_EQ(s->castToGUPrimitive()->getPrimitive(), static_cast<GEO_Primitive *>(s));
    }
}

TEST(GU_PrimNURBMeshTest, RefusedBuildLeavesExistingGeometryAlone)
{
    GU_Detail d;
    ASSERT_NE(GU_PrimNURBMesh::build(&d, 4, 4, 4, 4), nullptr);
    ASSERT_EQ(d.numPoints(), 16u);
    // Rows fit, the wrapped V count does not: the grid is made first and
    // must go again with its points.
    EXPECT_EQ(GU_PrimNURBMesh::build(&d, 2, 6, 4, 4, 0, 1, 1, 1, 4, 1), nullptr);
    EXPECT_EQ(d.numPrimitives(), 1u);
    EXPECT_EQ(d.numPoints(), 16u);
    EXPECT_EQ(d.metaballCount(), 1);
    // Without appendPoints no point is made either way.
    GU_PrimNURBMesh *bare = GU_PrimNURBMesh::build(&d, 3, 3, 3, 3, 0, 0, 1, 1, 4, 0);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(d.numPoints(), 16u);
    EXPECT_EQ(bare->getVertex(0, 0).getPt(), nullptr);
    // A grid beyond the element limit is refused before anything is made.
    EXPECT_EQ(GU_PrimNURBMesh::build(&d, 1 << 16, 1 << 16, 4, 4), nullptr);
    EXPECT_EQ(d.numPrimitives(), 2u);
}

TEST(GU_PrimNURBMeshTest, SurfacesCountWithTheMetaballsAndTheFactoryMakesThisClass)
{
    GU_Detail d;
    GEO_Primitive *p = d.appendPrimitive(GEOPRIMNURBSURF);
    ASSERT_NE(dynamic_cast<GU_PrimNURBMesh *>(p), nullptr);
    EXPECT_EQ(d.metaballCount(), 1);
    GU_PrimNURBMesh::build(&d, 4, 4, 4, 4);
    EXPECT_EQ(d.metaballCount(), 2);
    d.deletePrimitive(p, 0);
    EXPECT_EQ(d.metaballCount(), 1);
    d.clear();
    EXPECT_EQ(d.metaballCount(), 0);
}
