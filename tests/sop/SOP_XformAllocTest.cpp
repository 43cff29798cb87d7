// A mesh grid turned by two transforms one after the other, the last one
// shown (a drawing gave its output normals): once warm, a frame's cook of
// the chain allocates nothing, the transforms taking only point values
// and turning the drawing's normals with the points.
#include <cmath>

#include "geo/GB_Attribute.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "tests/sop/SopGenRef.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvAllocCounter.h"

namespace {

using SOP_XformAllocTest = soptest::SopFixture;

TEST_F(SOP_XformAllocTest, WarmFramesOfATurnedMeshAllocateNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#endif
    SOP_Node *grid = make("grid"), *lift = make("xform"), *turn = make("xform");
    grid->setInt("type", 1, 0, 0); // mesh
    grid->setInt("rows", 30, 0, 0);
    grid->setInt("cols", 30, 0, 0);
    lift->setInput(0, grid);
    ASSERT_TRUE(sopgentest::setExpression(lift, "t", 1, "sin($T*90)"));
    turn->setInput(0, lift);
    ASSERT_TRUE(sopgentest::setExpression(turn, "r", 1, "$T*200"));
    long counted = 0;
    float first = 0;
    for (int frame = 0; frame < 8; frame++) {
        OP_Context at(float(frame) / 24.0f);
        if (frame >= 3) {
            kvtest::allocationCount = 0;
            kvtest::allocationCounting = true;
        }
        GU_Detail *d = turn->getCookedGeo(at);
        kvtest::allocationCounting = false;
        if (frame >= 3)
            counted += kvtest::allocationCount;
        ASSERT_NE(d, nullptr) << errors(turn);
        ASSERT_EQ(d->numPoints(), 900u);
        // The drawing's normals, as a view showing the output adds them.
        if (d->findAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT) < 0)
            d->computeNormals(1, nullptr, nullptr);
        // The frames do move the mesh.
        const float x = d->point(17)->getPos().x();
        if (frame == 0)
            first = x;
        else
            EXPECT_NE(x, first);
    }
    EXPECT_EQ(counted, 0);
}

} // namespace
