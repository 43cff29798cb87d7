// The capacities a growable array of the 5-slot family passes through, for
// the tests of the number and record arrays.
#pragma once

#include <gtest/gtest.h>

#include <vector>

namespace uttest {

// Records a changed capacity.
inline void
noteCapacity(std::vector<unsigned> &caps, unsigned capacity)
{
    if (caps.empty() || caps.back() != capacity)
        caps.push_back(capacity);
}

// The capacities of a million appends (5, 10, ..., 255, then 382 and at
// least half as much again each time) and of a million writes past the end
// through auto-extending access (1, 2, ..., 254, then 381 and geometric).
inline void
expectGeometricGrowth(const std::vector<unsigned> &appended,
                      const std::vector<unsigned> &extended)
{
    ASSERT_GE(appended.size(), 52u);
    for (unsigned k = 0; k < 51; ++k)
        ASSERT_EQ(appended[k], 5 * (k + 1)) << k;
    EXPECT_EQ(appended[51], 382u);
    for (size_t k = 52; k < appended.size(); ++k)
        ASSERT_GE(appended[k], appended[k - 1] + appended[k - 1] / 2) << k;
    EXPECT_LE(appended.size(), 90u);
    ASSERT_GE(extended.size(), 255u);
    for (unsigned k = 0; k < 254; ++k)
        ASSERT_EQ(extended[k], k + 1) << k;
    EXPECT_EQ(extended[254], 381u);
    EXPECT_LE(extended.size(), 300u);
}

} // namespace uttest
