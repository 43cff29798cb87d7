// The polygonizer's warm sweeps into a detail that keeps its elements
// allocate nothing: the caller keeps the layers, the functions are not
// copied.
#include "gu/GU_Detail.h"
#include "gu/meta/GU_Polygonizer.h"
#include "math/UT_BoundingBox.h"
#include "tests/support/KvAllocCounter.h"

#include <gtest/gtest.h>

#include <functional>

TEST(GU_PolygonizerAllocTest, WarmSweepsAllocateNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#endif
    // A function that carries more than a few words, as an operator's does.
    const float centre[6] = {0.1f, -0.05f, 0.02f, 1.0f, 0, 0};
    auto sphere = [centre](const UT_Vector3 &p) {
        const float x = p.x() - centre[0], y = p.y() - centre[1], z = p.z() - centre[2];
        return x * x + y * y + z * z - centre[3] + centre[4] * centre[5];
    };
    const std::function<float(const UT_Vector3 &)> field = sphere;
    GU_Detail d;
    GU_Polygonizer::Kept layers;
    const UT_BoundingBox box(-1.5f, -1.5f, -1.5f, 1.5f, 1.5f, 1.5f);
    long counted = 0;
    for (int run = 0; run < 6; run++) {
        d.stashAll();
        if (run >= 3) {
            kvtest::allocationCount = 0;
            kvtest::allocationCounting = true;
        }
        GUpolygonize(d, field, box, 24, 25, 26, &layers, nullptr);
        kvtest::allocationCounting = false;
        if (run >= 3)
            counted += kvtest::allocationCount;
        d.destroyStashed();
        ASSERT_GT(d.numPrimitives(), 0u);
    }
    EXPECT_EQ(counted, 0);
}
