// The steady clocks: the coarse clock that polled loops read against the
// fine one.
#include "sys/SYS_Time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

double
fineSeconds()
{
    struct timeval tv;
    EXPECT_EQ(SYSgetMonotonicTime(&tv), 0);
    return double(tv.tv_sec) + double(tv.tv_usec) * 1e-6;
}

// The coarse clock is the fine clock as of the last timer tick: never
// ahead of a fine reading taken after it, never more than a tick (a few
// milliseconds; 50 ms leaves room for a loaded machine) behind one taken
// before it, and it moves on with the time.
TEST(SYS_TimeTest, CoarseClockTrailsTheFineClockByLessThanATick)
{
    double worstLag = 0.0;
    for (int i = 0; i < 20000; ++i) {
        const double before = fineSeconds();
        const double coarse = SYSgetCoarseMonotonicSeconds();
        const double after = fineSeconds();
        // The fine clock's microseconds truncate: allow one of them.
        ASSERT_LE(coarse, after + 1e-6) << "reading " << i;
        if (before - coarse > worstLag)
            worstLag = before - coarse;
    }
    EXPECT_LT(worstLag, 0.05);
    const double start = SYSgetCoarseMonotonicSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_GE(SYSgetCoarseMonotonicSeconds() - start, 0.05);
}

} // namespace
