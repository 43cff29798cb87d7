// The heap a region's loop build takes when a curve has many pieces the
// crossing index cannot place.
#include "GdTestDetail.h"

#include "geo/GD_TrimRegion.h"
#include "tests/support/KvAllocCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// A curve of NaN or infinite points (as a file may hold) has pieces whose
// boxes the crossing index cannot place, and every joined piece is then a
// candidate for the check of that curve's crossings. Listed again for each
// such piece, the candidates grew as the product of the two counts: here
// 25 million entries, one request of over 200 MB. Listed once, the largest
// request is the index's own grid and the chain (a few MB at most).
TEST(GD_TrimRegionAllocTest, PiecesOffTheIndexListEachJoinedPieceOnce)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns the heap functions";
#else
    ASSERT_TRUE(kvtest::allocationCounterWorks());
    const float nan = std::nanf(""), inf = HUGE_VALF;
    struct Case {
        const char *name;
        // The second curve's points, repeated.
        std::vector<float> xy;
    };
    const Case cases[] = {{"NaN points", {nan, nan}},
                          {"points out at infinity in turn", {0.5f, 0.005f, inf, 0.005f}},
                          {"a NaN x", {nan, 0.005f}}};
    const int n = 5000;
    const float box[4] = {-1, 2, -1, 2};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GdTestDetail d;
        GD_TrimRegion *r = d.newTrimRegion(0);
        // A stroke of n pieces, then a curve of n pieces none of which the
        // index can place.
        std::vector<float> first, off;
        for (int i = 0; i <= n; i++) {
            first.push_back(float(i) / n);
            first.push_back(i % 2 ? 0.01f : 0.0f);
            off.push_back(c.xy[size_t(2 * i) % c.xy.size()]);
            off.push_back(c.xy[size_t(2 * i + 1) % c.xy.size()]);
        }
        r->appendCurve(gdPoly(d, first, 0), 0, float(n));
        r->appendCurve(gdPoly(d, off, 0), 0, float(n));
        GD_TrimLoop *l = nullptr;
        kvtest::allocationLargest = 0;
        kvtest::threadHeapCalls([&] { l = r->getLoops(box, 1e-4f, 1); });
        ASSERT_TRUE(l);
        EXPECT_LT(kvtest::allocationLargest, 8ul << 20);
    }
#endif
}
