// Ray crossings of a trim piece, decided by clipping and splitting: the
// splits work in the curves themselves, so deciding a piece costs the same
// few heap calls of its work list however often it splits.
#include "geo/GD_ClipCurve.h"
#include "geo/GD_TrimPiece.h"
#include "tests/support/KvAllocCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

volatile bool &theCounting = kvtest::allocationCounting;
volatile long &theAllocations = kvtest::allocationCount;

struct Crossing {
    const char *name;
    std::vector<float> xy;
    int answer; // the parity of the roots of y(t) in [0, 1] with x(t) > 0 (numpy)
};

// Tight tolerances make the pieces split many times.
const Crossing theCrossings[] = {
    {"degree 6 looping, none",
     {-1.04f, -0.39f, -1.61f, 1.87f, -1.14f, 0.69f, -0.8f, 1.5f, 0.65f, -1.47f, 1.38f, 1.78f,
      1.62f, 0.28f},
     0},
    {"degree 6, two crossings",
     {1.59f, 0.97f, 0.32f, -0.29f, 1.51f, -0.35f, 1.69f, -1.73f, -0.28f, 0.08f, 1.8f, -1, 1.22f,
      0.71f},
     0},
    {"degree 5, one crossing",
     {0.21f, 1.98f, 1.17f, 0.49f, 1.96f, -1.14f, -1.36f, 0.45f, -1.82f, -1.86f, 0.06f, -0.14f},
     1},
};

} // namespace

TEST(GD_ClipCurveTest, SplittingAllocatesNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns the heap functions";
#endif
    ASSERT_TRUE(kvtest::allocationCounterWorks());

    for (const Crossing &c : theCrossings) {
        SCOPED_TRACE(c.name);
        GD_TrimBezierPiece p;
        p.setSize(unsigned(c.xy.size() / 2), 0, 1, 0);
        for (size_t i = 0; i < c.xy.size() / 2; i++)
            p.points[i] = UT_Vector3(c.xy[2 * i], c.xy[2 * i + 1], 1);
        p.computeBBox();
        const float origin[2] = {0, 0};
        for (float tol : {1e-2f, 1e-6f}) {
            theAllocations = 0;
            theCounting = true;
            const int answer = GD_ClipCurve::countCrossings(p, origin, tol);
            theCounting = false;
            EXPECT_EQ(answer, c.answer) << "tol " << tol;
            // The work list's own blocks, whatever the tolerance.
            EXPECT_LE(theAllocations, 4) << "tol " << tol;
        }
    }
}
