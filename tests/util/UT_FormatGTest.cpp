#include "util/UT_FormatG.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

namespace {

// Every value must come out as printf's "%g" writes it, the whole-number
// shortcut included, with the same result and the same cut of a short
// buffer.
TEST(UT_FormatGTest, WritesWhatPrintfWrites)
{
    const double cases[] = {0.0, -0.0, 1.0, -1.0, 7.0, 42.0, 999999.0,
                            -999999.0, 1e6, -1e6, 1234567.0, 0.5, -2.5,
                            1e-5, 123456.5, 999999.5, 3.14159265,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::nan(""), 1e300, 5e-324, 100000.0};
    for (double v : cases) {
        for (size_t size : {size_t(64), size_t(4), size_t(1)}) {
            SCOPED_TRACE(testing::Message() << v << " in " << size);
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

} // namespace
