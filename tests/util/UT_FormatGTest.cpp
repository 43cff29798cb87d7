/*
 * Compares the number writer and reader with the C library's snprintf("%g") and atof, which serve
 * as the reference. Each direction is tried first on chosen edge values, then on 20000 generated
 * whole numbers. The generators have fixed seeds, so a failure repeats on the next run.
 */
#include "util/UT_FormatG.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace {

// Every value must come out as printf's "%g" writes it, the whole-number
// shortcut included, with the same result and the same cut of a short
// buffer.
TEST(UT_FormatGTest, WritesWhatPrintfWrites)
{
    // "%g" keeps six significant digits, so 999999 is written in full but 1e6 becomes "1e+06", and
    // 999999.5 rounds up to that same text. Negative zero must keep its sign as "-0".
    const double cases[] = {0.0, -0.0, 1.0, -1.0, 7.0, 42.0, 999999.0,
                            -999999.0, 1e6, -1e6, 1234567.0, 0.5, -2.5,
                            1e-5, 123456.5, 999999.5, 3.14159265,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::nan(""), 1e300, 5e-324, 100000.0};
    for (double v : cases) {
        for (size_t size : {size_t(64), size_t(4), size_t(1)}) {
            SCOPED_TRACE(testing::Message() << v << " in " << size);
            // The filler exposes a missing terminator. In 4 bytes 999999 leaves "999", yet the
            // answer is still the full length, 6.
            char ours[64] = "xxxxxxxxxxxxxxxx", theirs[64] = "xxxxxxxxxxxxxxxx";
            int a = UTformatG(ours, size, v);
            int b = std::snprintf(theirs, size, "%g", v);
            EXPECT_EQ(a, b);
            EXPECT_STREQ(ours, theirs);
        }
    }
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> whole(-2000000, 2000000);
    for (int i = 0; i < 20000; ++i) {
        double v = whole(gen);
        char ours[64], theirs[64];
        ASSERT_EQ(UTformatG(ours, sizeof(ours), v),
                  std::snprintf(theirs, sizeof(theirs), "%g", v));
        ASSERT_STREQ(ours, theirs) << v;
    }
}

// Reading must answer what atof answers, bit for bit, on both sides of the
// whole-number shortcut (15 digits, signs, anything after the digits).
TEST(UT_FormatGTest, ReadsWhatAtofReads)
{
    const char *cases[] = {"0", "-0", "+0", "7", "-7", "+42", "000123",
                           "999999999999999", "-999999999999999",
                           "9999999999999999", "12345678901234567890",
                           "", "-", "+", "--1", " 12", "12 ", "1.5", "1e3",
                           "3.", ".5", "0x10", "inf", "nan", "abc", "12abc",
                           "9007199254740993"};
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        double ours = UTatof(text), theirs = std::atof(text);
        // NaN never equals itself, so it needs its own check.
        if (std::isnan(theirs)) {
            EXPECT_TRUE(std::isnan(ours));
            continue;
        }
        EXPECT_EQ(ours, theirs);
        // 0.0 == -0.0 holds, so only the sign bit tells "-0" from "0".
        EXPECT_EQ(std::signbit(ours), std::signbit(theirs));
    }
    std::mt19937_64 gen(11);
    for (int i = 0; i < 20000; ++i) {
        // This spans -10^15 to 10^15 - 1, so all values but the lowest have at most 15 digits.
        long long v = (long long)(gen() % 2000000000000000ULL) - 1000000000000000LL;
        std::string text = std::to_string(v);
        ASSERT_EQ(UTatof(text.c_str()), std::atof(text.c_str())) << text;
    }
}

} // namespace
