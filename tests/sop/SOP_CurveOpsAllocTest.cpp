// Curve operators whose parameters move with the frame: once warm, a
// frame's cook allocates nothing. A grid with point normals crept over a
// NURB path (the normals carried over keep their unit length), and a
// joint between two circles along a path whose tangents change.
#include <cmath>

#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "tests/sop/SopGenRef.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/sop/SopWarmAllocs.h"
#include "tests/support/KvAllocCounter.h"

namespace {

using SOP_CurveOpsAllocTest = soptest::SopFixture;

TEST_F(SOP_CurveOpsAllocTest, WarmFramesOfAMovingCreepAllocateNothing)
{
    // Under a sanitizer, which owns malloc, the rest is checked all the
    // same.
#ifdef KV_NO_MALLOC_COUNT
    const bool counts = false;
#else
    const bool counts = true;
#endif
    SOP_Node *src = make("grid"), *facet = make("facet"), *path = make("grid"),
             *creep = make("creep");
    src->setInt("type", 1, 0, 0); // mesh
    src->setInt("rows", 30, 0, 0);
    src->setInt("cols", 30, 0, 0);
    facet->setInput(0, src);
    facet->setInt("postnml", 1, 0, 0);
    path->setInt("type", 2, 0, 0); // NURB surface
    creep->setInput(0, facet);
    creep->setInput(1, path);
    ASSERT_TRUE(sopgentest::setExpression(creep, "t", 0, "$T*0.1"));
    const long counted = soptest::warmCookAllocations(creep, 8, [&](GU_Detail *d) {
        ASSERT_NE(d, nullptr) << errors(creep);
        ASSERT_EQ(d->numPoints(), 900u);
        const int n = d->findNormalAttribute(GEO_POINT_DICT);
        ASSERT_GE(n, 0);
        for (unsigned i = 0; i < d->numPoints(); i += 97) {
            const float *v = d->point(i)->getData().floatAt(n);
            EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1.0, 1e-5) << i;
        }
    });
    if (counts) {
        EXPECT_EQ(counted, 0);
    }
}

TEST_F(SOP_CurveOpsAllocTest, WarmFramesOfAMovingJointAllocateNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#endif
    SOP_Node *a = make("circle"), *b = make("circle"), *turn = make("xform"),
             *both = make("merge"), *joint = make("joint");
    a->setInt("type", 0, 0, 0); // circle primitives
    b->setInt("type", 0, 0, 0);
    turn->setInput(0, b);
    turn->setFloat("t", 3, 0, 0);
    turn->setFloat("r", 60, 1, 0);
    both->setInput(0, a);
    both->setInput(1, turn);
    joint->setInput(0, both);
    joint->setInt("preserve1", 1, 0, 0);
    joint->setInt("preserve2", 1, 0, 0);
    ASSERT_TRUE(sopgentest::setExpression(joint, "lrscale", 0, "1 + 0.1*sin($T*90)"));
    const long counted = soptest::warmCookAllocations(joint, 8, [&](GU_Detail *d) {
        ASSERT_NE(d, nullptr) << errors(joint);
        // Both circles and the four in-between ones of the operator's
        // default.
        EXPECT_EQ(d->numPrimitives(), 6u);
    });
    EXPECT_EQ(counted, 0);
}

} // namespace
