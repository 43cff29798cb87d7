/*
 * Tests UT_FunctionTable, which samples a function at evenly spaced points over 0 to 1, and
 * UTswapBytes, which reverses the bytes of each array element in place. The table cases run
 * through construction with a function and through a later fill.
 */
#include "math/UT_FunctionTable.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

float square(float x) { return x * x; }
float power(float p, float x) { return p * x; }

} // namespace

TEST(UT_FunctionTableTest, CountsAndSamples)
{
    struct Case {
        int asked, count;
    } cases[] = {{0, 10}, {1, 10}, {9, 10}, {10, 10}, {512, 512}, {-5, 10}};
    // Requests below 10, including zero and negative ones, give a table of 10; 512 is kept as
    // asked.
    for (const Case &c : cases) {
        UT_FunctionTable t(c.asked, square);
        ASSERT_NE(t.getSamples(), nullptr);
        EXPECT_EQ(t.getCount(), c.count);
        EXPECT_EQ(t.getCountF(), float(c.count));
        EXPECT_EQ(t.getParam(), 1.0f);
        EXPECT_EQ(t.getSamples()[0], 0.0f);
        // Index count is valid and holds the sample at 1, so a table has count + 1 entries.
        EXPECT_NEAR(t.getSamples()[c.count], 1.0f, 1e-5);
        // Multiplying by the reciprocal, not dividing, gives the rounding that the exact
        // comparison needs.
        float x = float(c.count / 2) * (1.0f / float(c.count));
        EXPECT_EQ(t.getSamples()[c.count / 2], x * x);
    }

    UT_FunctionTable two(3.0f, 20, power);
    EXPECT_EQ(two.getParam(), 3.0f);
    EXPECT_NEAR(two.getSamples()[20], 3.0f, 1e-5);

    UT_FunctionTable later(16, static_cast<UT_FunctionTable::Function1>(0));
    later.fill(square);
    EXPECT_NEAR(later.getSamples()[16], 1.0f, 1e-5);
    EXPECT_EQ(later.getSamples()[4], 0.0625f);
    UT_FunctionTable laterTwo(2.0f, 16,
                              static_cast<UT_FunctionTable::Function2>(0));
    // The parameter stored at construction reaches the later fill: 2 * 8/16 = 1.
    laterTwo.fill(power);
    EXPECT_NEAR(laterTwo.getSamples()[8], 1.0f, 1e-6);
}

TEST(UT_SwapBytesTest, EveryWidth)
{
    // Bytes are copied in and compared with memcmp, so the expected patterns hold on either host
    // byte order.
    unsigned char b4[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    unsigned int u4[2];
    std::memcpy(u4, b4, 8);
    UTswapBytes(u4, 2);
    const unsigned char want4[8] = {0x44, 0x33, 0x22, 0x11,
                                    0x88, 0x77, 0x66, 0x55};
    EXPECT_EQ(std::memcmp(u4, want4, 8), 0);
    UTswapBytes(u4, 2);
    EXPECT_EQ(std::memcmp(u4, b4, 8), 0);

    float f4[2];
    std::memcpy(f4, b4, 8);
    UTswapBytes(f4, 1); // only the first element
    EXPECT_EQ(std::memcmp(f4, want4, 4), 0);
    EXPECT_EQ(std::memcmp(reinterpret_cast<unsigned char *>(f4) + 4, b4 + 4, 4),
              0);

    unsigned short u2[2];
    std::memcpy(u2, b4, 4);
    UTswapBytes(u2, 2);
    const unsigned char want2[4] = {0x22, 0x11, 0x44, 0x33};
    EXPECT_EQ(std::memcmp(u2, want2, 4), 0);

    const unsigned char want8[8] = {0x88, 0x77, 0x66, 0x55,
                                    0x44, 0x33, 0x22, 0x11};
    double d;
    unsigned long long u8;
    std::memcpy(&d, b4, 8);
    std::memcpy(&u8, b4, 8);
    UTswapBytes(&d, 1);
    UTswapBytes(&u8, 1);
    EXPECT_EQ(std::memcmp(&d, want8, 8), 0);
    EXPECT_EQ(std::memcmp(&u8, want8, 8), 0);
    UTswapBytes(&u8, 0);
    EXPECT_EQ(std::memcmp(&u8, want8, 8), 0);
}
