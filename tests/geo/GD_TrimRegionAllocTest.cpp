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
    const int n = 5000;
    const float box[4] = {-1, 2, -1, 2};
    for (const GdOffIndexCase &c : gdOffIndexCases()) {
        SCOPED_TRACE(c.name);
        GdTestDetail d;
        GD_TrimRegion *r = d.newTrimRegion(0);
        gdAppendOffIndexCurves(d, *r, c, n);
        GD_TrimLoop *l = nullptr;
        kvtest::allocationLargest = 0;
        kvtest::threadHeapCalls([&] { l = r->getLoops(box, 1e-4f, 1); });
        ASSERT_TRUE(l);
        EXPECT_LT(kvtest::allocationLargest, 8ul << 20);
    }
#endif
}
