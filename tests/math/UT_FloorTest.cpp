// The bit-pattern floor functions against the C library over every float.
#include "math/UT_Floor.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

float fromBits(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof(f));
    return f;
}

uint32_t toBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

// Same value and, for zeros, the same sign.
bool sameFloat(float a, float b)
{
    return a == b && std::signbit(a) == std::signbit(b);
}

// The fraction and integer part that the split functions define: both are
// taken of y = x + 1 rounded to float, the integer shifted back by 1.
void referenceSplit(float x, float &frac, int &i)
{
    const float y = x + 1.0f;
    if (std::isinf(y)) {
        frac = 0.0f;
        i = y > 0 ? INT_MAX : INT_MIN;
        return;
    }
    const float fl = std::floor(y);
    frac = y - fl;
    if (fl >= 2147483648.0f)
        i = INT_MAX;
    else if (fl > -2147483648.0f)
        i = int(fl) - 1;
    else
        i = INT_MIN;
}

} // namespace

namespace {

// Mismatch counts of one range of bit patterns, with the first pattern
// that failed each check.
struct Mismatches {
    uint64_t floorBad = 0, ceilBad = 0, fracBad = 0, splitBad = 0,
             splitFloatBad = 0;
    uint32_t firstFloor = 0, firstCeil = 0, firstFrac = 0, firstSplit = 0;
};

void checkPatterns(uint64_t lo, uint64_t hi, Mismatches &m)
{
    for (uint64_t n = lo; n < hi; ++n) {
        const uint32_t u = uint32_t(n);
        const float x = fromBits(u);
        if (std::isnan(x))
            continue;

        if (!sameFloat(UTfloor(x), std::floor(x)) && !m.floorBad++)
            m.firstFloor = u;

        // A zero ceiling is always +0.0, where the library keeps the sign
        // of a negative x above -1: only the sign of that zero may differ.
        const float c = UTceil(x), rc = std::ceil(x);
        const bool ceilOk =
            c == rc && (rc != 0.0f ? std::signbit(c) == std::signbit(rc)
                                   : !std::signbit(c));
        if (!ceilOk && !m.ceilBad++)
            m.firstCeil = u;

        float rf;
        int ri;
        referenceSplit(x, rf, ri);
        if (!sameFloat(UTfrac(x), rf) && !m.fracBad++)
            m.firstFrac = u;

        float f = x;
        int i = 12345;
        UTfloorFrac(f, i);
        if ((!sameFloat(f, rf) || i != ri) && !m.splitBad++)
            m.firstSplit = u;

        float g = x, gi = 0.0f;
        UTfloorFrac(g, gi);
        if (!sameFloat(g, rf) || gi != std::floor(x + 1.0f) - 1.0f)
            ++m.splitFloatBad;
    }
}

} // namespace

TEST(UT_FloorTest, EveryFloatAgreesWithTheLibrary)
{
    const int nThreads = 8;
    const uint64_t total = 0x100000000ull, step = total / nThreads;
    std::vector<Mismatches> parts(nThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < nThreads; ++t)
        threads.emplace_back(checkPatterns, step * t, step * (t + 1),
                             std::ref(parts[t]));
    for (std::thread &t : threads)
        t.join();
    for (const Mismatches &m : parts) {
        EXPECT_EQ(m.floorBad, 0u) << "first 0x" << std::hex << m.firstFloor;
        EXPECT_EQ(m.ceilBad, 0u) << "first 0x" << std::hex << m.firstCeil;
        EXPECT_EQ(m.fracBad, 0u) << "first 0x" << std::hex << m.firstFrac;
        EXPECT_EQ(m.splitBad, 0u) << "first 0x" << std::hex << m.firstSplit;
        EXPECT_EQ(m.splitFloatBad, 0u);
    }
}

TEST(UT_FloorTest, NamedValues)
{
    struct Case {
        float x, floor, ceil;
    };
    const Case cases[] = {
        {2.5f, 2.0f, 3.0f},      {-2.5f, -3.0f, -2.0f},
        {-2.0f, -2.0f, -2.0f},   {-0.5f, -1.0f, 0.0f},
        {-0.3f, -1.0f, 0.0f},    {0.25f, 0.0f, 1.0f},
        {1e10f, 1e10f, 1e10f},   {-0.0f, -0.0f, 0.0f},
        {0.5f, 0.0f, 1.0f},      {2.25f, 2.0f, 3.0f},
        {8388607.5f, 8388607.0f, 8388608.0f},
        {-8388607.5f, -8388608.0f, -8388607.0f},
        {1e-45f, 0.0f, 1.0f},    {-1e-45f, -1.0f, 0.0f},
        {INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(sameFloat(UTfloor(c.x), c.floor)) << c.x;
        EXPECT_TRUE(sameFloat(UTceil(c.x), c.ceil)) << c.x;
    }
    // Negative values above -1 give +0.0 from the ceiling.
    EXPECT_FALSE(std::signbit(UTceil(-0.5f)));
    EXPECT_FALSE(std::signbit(UTceil(-0.0f)));
    // NaN passes through the floor and ceiling.
    EXPECT_TRUE(std::isnan(UTfloor(NAN)));
    EXPECT_TRUE(std::isnan(UTceil(-NAN)));
}

TEST(UT_FloorTest, SplitIntoCellAndFraction)
{
    struct Case {
        float x;
        int i;
        float frac;
    };
    const Case cases[] = {
        {3.75f, 3, 0.75f},   {-0.25f, -1, 0.75f}, {-1e-9f, 0, 0.0f},
        {1e-9f, 0, 0.0f},    {0.0f, 0, 0.0f},     {-1.0f, -1, 0.0f},
        {-3.5f, -4, 0.5f},   {5.0f, 5, 0.0f},
        // Largest magnitude that still rounds to cell 0 with no fraction.
        {2.9802322e-8f, 0, 0.0f}, {-2.9802322e-8f, 0, 0.0f},
        // Beyond the int range the cell saturates instead of overflowing:
        // converting such a float to int is undefined behaviour.
        {1e20f, INT_MAX, 0.0f}, {-1e20f, INT_MIN, 0.0f},
        // An infinite y minus its own floor would be inf - inf = NaN, which
        // a noise kernel would carry into every value it blends; the split
        // gives the fraction 0 that UTfrac gives for the same y.
        {INFINITY, INT_MAX, 0.0f}, {-INFINITY, INT_MIN, 0.0f},
    };
    for (const Case &c : cases) {
        float f = c.x;
        int i = 99;
        UTfloorFrac(f, i);
        EXPECT_EQ(i, c.i) << c.x;
        EXPECT_TRUE(sameFloat(f, c.frac)) << c.x << " gave " << f;
        EXPECT_TRUE(sameFloat(UTfrac(c.x), c.frac)) << c.x;

        float g = c.x, gi = 0.0f;
        UTfloorFrac(g, gi);
        EXPECT_TRUE(sameFloat(g, c.frac)) << c.x;
    }
    // NaN gives a defined cell and no fraction, for the same reasons: the
    // conversion of NaN to int is undefined, and a NaN fraction would
    // poison the kernel's result.
    float f = NAN;
    int i = 0;
    UTfloorFrac(f, i);
    EXPECT_EQ(i, INT_MIN);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(UTfrac(NAN), 0.0f);
    EXPECT_EQ(toBits(UTfrac(-0.25f)), toBits(0.75f));
}
