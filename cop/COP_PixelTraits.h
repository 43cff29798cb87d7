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
