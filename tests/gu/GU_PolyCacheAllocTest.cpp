// Polygons split again after they moved: the piece cache of a polygon and
// the trim tessellator's polygon fill reuse the convex splitter's arrays
// kept by their caller, so once those have grown a warm split allocates
// nothing, and gives the pieces a split with arrays of its own gives.
#include "gu/cache/GU_CurveCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_TrimTessellate.h"
#include "math/UT_PolygonSource.h"
#include "tests/support/KvAllocCounter.h"

namespace {

// A closed polygon of 2 * arms vertices with points of its own.
GEO_Primitive *pcStar(GU_Detail &d, int arms)
{
    return GU_PrimPoly::build(&d, 2 * arms, 0, 1);
}

// Its vertices on a star of `arms` arms (concave) in the x-y plane, turned
// by `angle` about z.
void pcPlaceStar(GEO_Primitive *p, int arms, double angle)
{
    for (int i = 0; i < 2 * arms; i++) {
        const double a = angle + M_PI * i / arms;
        const double r = (i % 2) ? 0.4 : 1.0;
        p->getVertex(unsigned(i)).getPt()->setPos(
            UT_Vector4(float(r * std::cos(a)), float(r * std::sin(a)), 0, 1));
    }
}

TEST(GU_PolyCacheAllocTest, MovedPolygonsSplitWithoutAllocating)
{
    GU_Detail d;
    const int arms = 9;
    GEO_Primitive *star = pcStar(d, arms);
    UT_PolygonScratch scratch;
    GU_PolyCache kept, fresh;
    GU_DisplayCacheParms warm, own;
    warm.primitive = own.primitive = star;
    warm.maxSides = own.maxSides = 4;
    warm.convexScratch = &scratch;

    long counted = 0;
    for (int run = 0; run < 8; run++) {
        SCOPED_TRACE(run);
        pcPlaceStar(star, arms, 0.1 * run);
        // Arrays of its own: the pieces the kept arrays must give.
        fresh.markDirty();
        fresh.update(own);
        ASSERT_NE(fresh.getPieces(), nullptr);

        kept.markDirty();
#ifndef KV_NO_MALLOC_COUNT
        if (run >= 3) {
            kvtest::allocationCount = 0;
            kvtest::allocationCounting = true;
        }
#endif
        kept.update(warm);
#ifndef KV_NO_MALLOC_COUNT
        kvtest::allocationCounting = false;
        if (run >= 3)
            counted += kvtest::allocationCount;
#endif
        ASSERT_NE(kept.getPieces(), nullptr);
        EXPECT_EQ(kept.getPieces()->words(), fresh.getPieces()->words());
    }
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#endif
    EXPECT_EQ(counted, 0);
}

TEST(GU_PolyCacheAllocTest, TrimPolygonFillsAllocateNothingWhenWarm)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#endif
    // A concave cell outline in (u, v), refilled as the tessellator refills
    // it after every change of the surface.
    const float outline[][2] = {{0, 0}, {1, 0}, {1, 1}, {0.6f, 0.4f},
                                {0.3f, 1}, {0, 0.7f}};
    GU_TrimStrips strips;
    long counted = 0;
    int triangles = -1;
    for (int run = 0; run < 6; run++) {
        strips.clear();
        if (run >= 3) {
            kvtest::allocationCount = 0;
            kvtest::allocationCounting = true;
        }
        strips.beginPolygon();
        for (int i = 0; i < 6; i++)
            strips.addPolygonPoint({outline[i][0], outline[i][1], i});
        strips.endPolygon();
        kvtest::allocationCounting = false;
        if (run >= 3)
            counted += kvtest::allocationCount;
        if (triangles < 0)
            triangles = strips.getTriangleCount();
        EXPECT_EQ(strips.getTriangleCount(), triangles);
    }
    // Six corners, one of them reflex: four triangles.
    EXPECT_EQ(triangles, 4);
    EXPECT_EQ(counted, 0);
}

} // namespace
