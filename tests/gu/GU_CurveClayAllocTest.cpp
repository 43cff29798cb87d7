// The heap a curve clay's refinement takes on a surface far longer in one
// direction than in the other.
#include "gu/spline/GU_CurveClay.h"

#include <gtest/gtest.h>

#include <vector>

#include "geo/GB_Basis.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_Profiles.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimSplineSurface.h"
#include "tests/geo/GdTestDetail.h"
#include "tests/support/KvAllocCounter.h"

// The radius (and so the spacing of the insertions, a fifth of it at
// refinement 1) follows the shorter direction, 7 units; the u direction
// runs 7e5. A profile along u over 3e5 of it then asks for some 1.3
// million values in u (3e5 / 0.225), a 5 MB list, only for the cap of
// insertions to drop all of them.
// The list is known to be too long before it is made, so the refinement
// takes no such request, and inserts nothing in u either way: the surface
// keeps its 10 columns.
TEST(GU_CurveClayAllocTest, RefinementMakesNoListTooLongToInsert)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns the heap functions";
#else
    ASSERT_TRUE(kvtest::allocationCounterWorks());
    const int n = 10;
    const float stretch = 1e5f;
    GU_Detail detail;
    auto *mesh = dynamic_cast<GEO_PrimNURBMesh *>(detail.appendPrimitive(GEOPRIMNURBSURF));
    ASSERT_TRUE(mesh);
    ASSERT_GE(GU_SplineSurface::buildGrid(mesh, n, n, GEO_HULL_QUAD, 0, 0, 1), 0);
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++)
            (*mesh)(unsigned(r), unsigned(c)).getPt()->setPos(UT_Vector4(float(c), float(r), 0, 1));
    std::vector<float> v = {0, 0, 0, 0}, u;
    for (int i = 1; i < n - 3; i++)
        v.push_back(float(i));
    for (int i = 0; i < 4; i++)
        v.push_back(float(n - 3));
    for (float k : v)
        u.push_back(k * stretch);
    mesh->setUBasis(new GB_NURBBasis(u.data(), int(u.size()), 4));
    mesh->setVBasis(new GB_NURBBasis(v.data(), int(v.size()), 4));
    gdPoly(*mesh->profiles(1), {2 * stretch, 2, 5 * stretch, 2}, 0);

    GU_CurveClayParms p;
    p.projType = 2;
    p.deformType = 1;
    p.deformDir = UT_Vector3(0, 0, 1);
    p.deformLen = 1;
    p.sharp = 0.5f;
    p.refine = 1;
    kvtest::allocationLargest = 0;
    kvtest::threadHeapCalls([&] { detail.curveClay(p); });
    EXPECT_LT(kvtest::allocationLargest, 1ul << 20);
    EXPECT_EQ(mesh->getNumCols(), unsigned(n));
    EXPECT_GT(mesh->getNumRows(), unsigned(n));
#endif
}
