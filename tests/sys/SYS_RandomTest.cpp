#include "sys/SYS_Random.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(SYS_RandomTest, HashKeysDifferBetweenDraws)
{
    // Two 128-bit draws agree with odds 2^-128: equal keys mean a fixed
    // source, which would let content predict the hash.
    uint64_t a[2] = {0, 0}, b[2] = {0, 0};
    SYSrandomHashKey(a);
    SYSrandomHashKey(b);
    EXPECT_FALSE(a[0] == b[0] && a[1] == b[1]);
    EXPECT_FALSE(a[0] == 0 && a[1] == 0);

    unsigned char bytes[64] = {};
    ASSERT_TRUE(SYSrandomBytes(bytes, sizeof(bytes)));
    int zeros = 0;
    for (unsigned char c : bytes)
        zeros += c == 0;
    EXPECT_LT(zeros, 16);
}

} // namespace
