// FFT convolutions through a kept plan: the same samples as a call without
// one, bit for bit, whatever the plan convolved before (another kernel,
// power or length), and no heap call once warm.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "tests/support/KvAllocCounter.h"

namespace {

std::vector<float> wobble(int n, float seed)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        v[size_t(i)] = std::sin(float(i) * 0.37f + seed) * 3.0f +
                       std::cos(float(i) * 0.05f * seed);
    return v;
}

// The samples of a track of data convolved with kernel, with plan or
// without (null).
std::vector<float> convolved(const std::vector<float> &data,
                             const std::vector<float> &kernel, float power,
                             CL_ConvolvePlan *plan)
{
    CL_Clip clip(int(data.size()));
    CL_Track *t = clip.addTrack("t");
    std::copy(data.begin(), data.end(), t->getData());
    const int L = int(kernel.size());
    const int ok = plan ? t->fftConvolve(kernel.data(), L, power, *plan, nullptr)
                        : t->fftConvolve(kernel.data(), L, power, nullptr);
    EXPECT_EQ(ok, 1);
    return std::vector<float>(t->getData(), t->getData() + t->getLength());
}

TEST(CL_ConvolvePlanTest, KeptPlanGivesTheSamplesOfACallWithoutOne)
{
    struct Case {
        const char *what;
        int samples, taps;
        float seed, power;
    };
    // One plan runs every case in order: each reuses or replaces what the
    // one before left.
    const Case cases[] = {{"first", 3000, 100, 1.0f, 1.0f},
                          {"same kernel again", 3000, 100, 1.0f, 1.0f},
                          {"same length, other taps", 3000, 100, 2.0f, 1.0f},
                          {"squared", 3000, 100, 2.0f, 2.0f},
                          {"same size, more taps: shorter blocks", 3000, 150, 1.5f, 1.0f},
                          {"longer kernel, other size", 5000, 700, 0.5f, 1.0f},
                          {"shorter track", 200, 20, 0.5f, 1.0f},
                          {"back to the first", 3000, 100, 1.0f, 1.0f}};
    CL_ConvolvePlan plan;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> data = wobble(c.samples, 0.3f),
                                 kernel = wobble(c.taps, c.seed);
        EXPECT_EQ(convolved(data, kernel, c.power, &plan),
                  convolved(data, kernel, c.power, nullptr));
    }
}

TEST(CL_ConvolvePlanTest, WarmCallAllocatesNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "heap calls are not counted under a sanitizer";
#else
    const std::vector<float> data = wobble(20000, 0.3f), kernel = wobble(300, 1.0f);
    CL_Clip clip(int(data.size()));
    CL_Track *t = clip.addTrack("t");
    CL_ConvolvePlan plan;
    for (int round = 0; round < 2; round++) {
        std::copy(data.begin(), data.end(), t->getData());
        ASSERT_EQ(t->fftConvolve(kernel.data(), 300, 1.0f, plan, nullptr), 1);
    }
    const std::vector<float> warm(t->getData(), t->getData() + t->getLength());
    std::copy(data.begin(), data.end(), t->getData());
    kvtest::allocationCount = 0;
    kvtest::allocationCounting = true;
    const int ok = t->fftConvolve(kernel.data(), 300, 1.0f, plan, nullptr);
    kvtest::allocationCounting = false;
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(kvtest::allocationCount, 0);
    EXPECT_EQ(std::vector<float>(t->getData(), t->getData() + t->getLength()), warm);
#endif
}

} // namespace
