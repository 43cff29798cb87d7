// The two pixel depths seen from templated pixel loops: channel type, full
// value, the pixel array of a raster, and the channel conversions between
// depths (x 257 widening, high byte narrowing).
#pragma once

#include "img/IMG_Raster.h"
#include "math/UT_Pixel.h"

template <typename Px> struct COP_PixelTraits;

template <> struct COP_PixelTraits<UT_RGBA> {
    typedef unsigned char Channel;
    static constexpr unsigned FULL = 255;
    static UT_RGBA *pixels(const IMG_Raster &r) { return r.getRaster(); }
};

template <> struct COP_PixelTraits<UT_RGBA16> {
    typedef unsigned short Channel;
    static constexpr unsigned FULL = 65535;
    static UT_RGBA16 *pixels(const IMG_Raster &r) { return r.getRaster16(); }
};

// A channel value of depth From at depth To.
template <typename From, typename To> inline unsigned COPconvertChannel(unsigned c)
{
    if (COP_PixelTraits<From>::FULL == COP_PixelTraits<To>::FULL)
        return c;
    return COP_PixelTraits<To>::FULL == 65535u ? c * 257u : c >> 8;
}

// Calls f(In{}, Out{}) with the pixel types of in's and out's depths, so a
// loop templated on both depths is written once for all four pairs.
template <typename F> inline void COPforDepths(const IMG_Raster &in, const IMG_Raster &out, F &&f)
{
    const bool a = in.getDepth() != 0, b = out.getDepth() != 0;
    if (!a && !b)
        f(UT_RGBA{}, UT_RGBA{});
    else if (!a && b)
        f(UT_RGBA{}, UT_RGBA16{});
    else if (a && b)
        f(UT_RGBA16{}, UT_RGBA16{});
    else
        f(UT_RGBA16{}, UT_RGBA{});
}
