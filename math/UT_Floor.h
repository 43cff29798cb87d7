// Float floor, ceiling and fraction by bit manipulation.
//
// The noise kernels and the geometry code split every lattice coordinate
// into its integer cell and the position inside the cell. These functions
// do it on the IEEE single-precision bit pattern with one table look-up, so
// the inner loops need neither the library floor nor a float-to-int
// conversion for the floor itself.
//
// The table holds, for every sign and biased exponent e (bits 23 to 31 of
// the pattern), the bits that survive truncation toward zero: none for
// e <= 126 (|x| < 1), sign, exponent and the top e - 127 mantissa bits for
// e from 127 to 149, every bit for e >= 150 (already a whole number,
// infinity or NaN).
#pragma once

#include <climits>
#include <cmath>
#include <cstring>

extern const unsigned int UTfloorMaskTable[512];

namespace UT_FloorDetail {

inline unsigned int bits(float x)
{
    unsigned int u;
    std::memcpy(&u, &x, sizeof(u));
    return u;
}

inline float fromBits(unsigned int u)
{
    float x;
    std::memcpy(&x, &u, sizeof(x));
    return x;
}

// The biased exponent of a bit pattern.
inline unsigned int exponent(unsigned int u) { return (u >> 23) & 0xFFu; }

// Floor by the mask rule without branches: the truncated value (keeping
// the sign, so that -0.0 stays -0.0 and (-1, 0) truncates to -0.0), less 1
// when a negative value had fraction bits.
inline float maskFloor(unsigned int u)
{
    const unsigned int mask = UTfloorMaskTable[u >> 23];
    const unsigned int t = u & (mask | 0x80000000u);
    const unsigned int cut = u & ~mask & 0x7FFFFFFFu;
    const unsigned int less = (u >> 31) & (cut != 0u);
    return fromBits(t) - fromBits(0x3F800000u & (0u - less));
}

// The int value of a whole float fl, minus 1. Values outside the int range
// (and NaN) saturate instead of overflowing.
inline int wholeMinusOne(float fl)
{
    if (std::fabs(fl) < 2147483648.0f)
        return int(fl) - 1;
    return fl > 0.0f ? INT_MAX : INT_MIN;
}

} // namespace UT_FloorDetail

// The largest whole number not greater than x. Negative whole numbers,
// -0.0, infinities and NaN come back unchanged.
inline float UTfloor(float x)
{
    return UT_FloorDetail::maskFloor(UT_FloorDetail::bits(x));
}

// The smallest whole number not less than x. A negative x is truncated
// toward zero, so that values in (-1, 0] give +0.0.
inline float UTceil(float x)
{
    using namespace UT_FloorDetail;
    const unsigned int u = bits(x);
    const unsigned int mask = UTfloorMaskTable[u >> 23];
    const unsigned int cut = u & ~mask & 0x7FFFFFFFu;
    const unsigned int more = ((u >> 31) ^ 1u) & (cut != 0u);
    return fromBits(u & mask) + fromBits(0x3F800000u & (0u - more));
}

// The fraction of x in [0, 1), computed on y = x + 1 rounded to float: the
// shift makes inputs within half a unit of 1 of zero give 0. A y of 2^23
// or more (whole numbers, infinities, NaN) gives 0.
inline float UTfrac(float x)
{
    using namespace UT_FloorDetail;
    const float y = x + 1.0f;
    const unsigned int u = bits(y);
    return exponent(u) >= 150 ? 0.0f : y - maskFloor(u);
}

namespace UT_FloorDetail {

// The floor of y = x + 1 for the split functions: -1 or 0 for |y| < 1 by
// sign, y itself from 2^23 up, else the mask rule. Stores y - floor into x
// (0 from 2^23 up, so that infinities give a zero fraction, not NaN).
inline float splitFloor(float &x)
{
    const float y = x + 1.0f;
    const unsigned int u = bits(y);
    const float fl = maskFloor(u);
    x = exponent(u) >= 150 ? 0.0f : y - fl;
    return fl;
}

} // namespace UT_FloorDetail

// i = the floor of x and x = its fraction, both computed on x + 1 (see
// UTfrac): every x with |x| <= 2^-25 gives i = 0 and fraction 0. A floor
// outside the int range saturates to INT_MIN or INT_MAX (NaN gives
// INT_MIN).
inline void UTfloorFrac(float &x, int &i)
{
    const float fl = UT_FloorDetail::splitFloor(x);
    i = UT_FloorDetail::wholeMinusOne(fl);
}

// The same with the integer part stored as a float.
inline void UTfloorFrac(float &x, float &i)
{
    const float fl = UT_FloorDetail::splitFloor(x);
    i = fl - 1.0f;
}

// x truncated toward zero as an int, for numbers that come from parameters
// and expressions: values beyond the int range saturate and NaN gives 0,
// so no such value reaches an undefined conversion.
inline int UTtruncInt(double x)
{
    if (!(x == x))
        return 0;
    if (x >= 2147483647.0)
        return INT_MAX;
    if (x <= -2147483648.0)
        return INT_MIN;
    return int(x);
}
