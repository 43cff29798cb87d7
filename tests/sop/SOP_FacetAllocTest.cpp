// A tube whose height is animated, faceted (normals after) and sorted (points
// by x): once warm, a frame's cook of the chain allocates nothing, the facet
// and the sort copying only the values of their inputs.
#include <algorithm>

#include "gu/GU_Detail.h"
#include "tests/sop/SopGenRef.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvAllocCounter.h"

namespace {

using SOP_FacetAllocTest = soptest::SopFixture;

TEST_F(SOP_FacetAllocTest, WarmFramesOfTubeFacetSortAllocateNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#endif
    SOP_Node *tube = make("tube"), *facet = make("facet"), *sort = make("sort");
    tube->setInt("type", 1, 0, 0);
    tube->setInt("rows", 21, 0, 0);
    tube->setInt("cols", 20, 0, 0);
    ASSERT_TRUE(sopgentest::setExpression(tube, "height", 0, "2+0.5*sin($T*90)"));
    facet->setInput(0, tube);
    facet->setInt("postnml", 1, 0, 0);
    sort->setInput(0, facet);
    sort->setInt("ptsort", 2, 0, 0);
    long counted = 0;
    float first = 0;
    for (int frame = 0; frame < 8; frame++) {
        OP_Context at(float(frame) / 24.0f);
        if (frame >= 3) {
            kvtest::allocationCount = 0;
            kvtest::allocationCounting = true;
        }
        GU_Detail *d = sort->getCookedGeo(at);
        kvtest::allocationCounting = false;
        if (frame >= 3)
            counted += kvtest::allocationCount;
        ASSERT_NE(d, nullptr) << errors(sort);
        ASSERT_EQ(d->numPoints(), 21u * 20u);
        // The frames do move the tube.
        float top = -1e9f;
        for (unsigned i = 0; i < d->numPoints(); i++)
            top = std::max(top, d->point(i)->getPos().y());
        if (frame == 0)
            first = top;
        else
            EXPECT_NE(top, first);
    }
    EXPECT_EQ(counted, 0);
}

} // namespace
