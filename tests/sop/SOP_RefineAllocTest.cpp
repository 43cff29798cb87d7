// Refine with bounds that move with the frame: once warm, a frame's cook
// allocates nothing, on NURB and Bezier surfaces and curves.
#include "sop/SOP_Refine.h"

#include <string>

#include "gu/GU_Detail.h"
#include "op/OP_Context.h"
#include "tests/sop/SopGenRef.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/sop/SopWarmAllocs.h"
#include "tests/support/KvAllocCounter.h"

namespace {

using SOP_RefineAllocTest = soptest::SopFixture;

TEST_F(SOP_RefineAllocTest, WarmFramesOfMovingBoundsAllocateNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#endif
    // Refine and Subdivide, the operations that edit the primitives in
    // place: a U range of three positions and one V position, moving.
    for (const soptest::WarmSource &s : soptest::theSplineSources) {
        for (int operation : {SOP_REFINE_REFINE, SOP_REFINE_SUBDIVIDE}) {
            SCOPED_TRACE(std::string(s.what) + (operation ? ", subdivided" : ", refined"));
            SOP_Node *src = make(s.op), *refine = make("refine");
            src->setInt("type", s.type, 0, 0);
            refine->setInput(0, src);
            refine->setInt("stdswitcher", operation, 0, 0);
            refine->setInt("secondu", 1, 0, 0);
            refine->setInt("divsu", 3, 0, 0);
            refine->setInt("firstv", 1, 0, 0);
            ASSERT_TRUE(sopgentest::setExpression(refine, "domainu1", 0, "0.1 + $T*0.05"));
            ASSERT_TRUE(sopgentest::setExpression(refine, "domainv1", 0, "0.6 - $T*0.05"));
            OP_Context start(0);
            GU_Detail *in = src->getCookedGeo(start);
            ASSERT_NE(in, nullptr);
            const unsigned inputPoints = in->numPoints();
            const long counted = soptest::warmCookAllocations(refine, 8, [&](GU_Detail *d) {
                ASSERT_NE(d, nullptr) << errors(refine);
                // Every cook inserts into the copy of the input.
                EXPECT_GT(d->numPoints(), inputPoints);
            });
            EXPECT_EQ(counted, 0);
        }
    }
}

} // namespace
