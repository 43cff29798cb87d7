#include "math/UT_Pixel.h"

#include <cmath>
#include <cstdint>

#include "util/UT_Color.h"

namespace {

// While on, RGBA pixels count as premultiplied by alpha in the HSV
// conversions.
unsigned char thePremultiplied = 1;
// The hue of the last coloured RGB-to-HSV conversion, handed to greys.
// Each thread's conversions have their own: images converted on two
// threads at once keep the hues of their own pixels.
thread_local unsigned short theLastHue = 0;

const long long theHueOne = 32767; // one sector of the six-sector hue

// Converts x to an integer in 0..hi, truncating; NaN gives 0.
unsigned short toChannel(double x, double hi)
{
    if (!(x > 0.0))
        return 0;
    if (x >= hi)
        return static_cast<unsigned short>(hi);
    return static_cast<unsigned short>(x);
}

// Truncates toward zero and saturates at the int range; NaN gives 0.
long long truncSaturate(double x)
{
    if (x != x)
        return 0;
    if (x >= 2147483647.0)
        return 2147483647LL;
    if (x <= -2147483648.0)
        return -2147483648LL;
    return static_cast<long long>(x);
}

int saturateInt(long long x)
{
    if (x > 2147483647LL)
        return 2147483647;
    if (x < -2147483647LL - 1)
        return -2147483647 - 1;
    return int(x);
}

} // namespace

UT_RGBA &UT_RGBA::operator=(const UT_RGBA16 &o)
{
    r = static_cast<unsigned char>(o.r >> 8);
    g = static_cast<unsigned char>(o.g >> 8);
    b = static_cast<unsigned char>(o.b >> 8);
    a = static_cast<unsigned char>(o.a >> 8);
    return *this;
}

UT_RGBA16 &UT_RGBA16::operator=(const UT_RGBA &o)
{
    r = static_cast<unsigned short>(o.r * 257);
    g = static_cast<unsigned short>(o.g * 257);
    b = static_cast<unsigned short>(o.b * 257);
    a = static_cast<unsigned short>(o.a * 257);
    return *this;
}

int UTsetHSVPremultiplied(int on)
{
    int previous = thePremultiplied;
    thePremultiplied = on != 0;
    return previous;
}

void UT_HSVA16::setFromRGBA(const UT_RGBA16 &c)
{
    long long r = c.r, g = c.g, b = c.b;
    const long long alpha = c.a;
    if (thePremultiplied && alpha >= 1 && alpha <= 65534 && r <= alpha &&
        g <= alpha && b <= alpha) {
        r = r * 65535 / alpha;
        g = g * 65535 / alpha;
        b = b * 65535 / alpha;
    }
    long long mx = r > g ? r : g;
    if (b > mx)
        mx = b;
    long long mn = r < g ? r : g;
    if (b < mn)
        mn = b;
    const long long d = mx - mn;

    // The channels are at most 65535 here, so every product below fits 32
    // unsigned bits: the divisions are done in 32 bits, and only the one
    // the sector needs (the quotients are those of the 64-bit forms).
    const uint32_t ud = static_cast<uint32_t>(d);
    const uint32_t umx = static_cast<uint32_t>(mx);
    s = static_cast<unsigned short>(mx ? ud * uint32_t(theHueOne) / umx : 0);
    v = static_cast<unsigned short>(mx);
    a = c.a;
    if (d == 0) {
        h = theLastHue;
        return;
    }
    auto part = [&](long long x) -> long long {
        return static_cast<uint32_t>(mx - x) * uint32_t(theHueOne) / ud;
    };
    long long h6;
    if (r == mx)
        h6 = g == mn ? 5 * theHueOne + part(b) : theHueOne - part(g);
    else if (g == mx)
        h6 = b == mn ? theHueOne + part(r) : 3 * theHueOne - part(b);
    else
        h6 = r == mn ? 3 * theHueOne + part(g) : 5 * theHueOne - part(r);
    h = static_cast<unsigned short>(h6 / 6);
    theLastHue = h;
}

void UT_HSVA16::setFromRGBA(const UT_RGBA &c)
{
    UT_RGBA16 wide;
    wide = c;
    setFromRGBA(wide);
}

void UT_HSVA16::getRGBA16(UT_RGBA16 &out) const
{
    // Saturation and hue beyond their 15-bit scales (only possible from
    // damaged data) are brought into range so every sector is one of six.
    // Every product below is at most 32767 x 65535 plus a rounding half:
    // 32 unsigned bits hold them exactly, and the divisions by the hue
    // scale are cheaper there than in 64 bits.
    const uint32_t one = uint32_t(theHueOne);
    const uint32_t sat = s > one ? one : s;
    const uint32_t val = v;
    long long r, g, b;
    if (sat == 0) {
        r = g = b = val;
    } else {
        const uint32_t h6 = (uint32_t(h) % one) * 6;
        const uint32_t f = h6 % one;
        const uint32_t sector = h6 / one;
        const uint32_t p = ((one - sat) * val + 16384) >> 15;
        const uint32_t q = ((one - ((f * sat + 16384) >> 15)) * val + 16384) >> 15;
        const uint32_t t =
            ((one - (((one - f) * sat + 16384) >> 15)) * val + 16384) >> 15;
        // The sector picks which of val, q, p and t each channel takes;
        // a table rather than a switch, whose branch a picture's varied
        // hues would mispredict at every pixel.
        static const unsigned char pick[6][3] = {{0, 3, 2}, {1, 0, 2},
                                                 {2, 0, 3}, {2, 1, 0},
                                                 {3, 2, 0}, {0, 2, 1}};
        const uint32_t levels[4] = {val, q, p, t};
        const unsigned char *at = pick[sector];
        r = levels[at[0]];
        g = levels[at[1]];
        b = levels[at[2]];
    }
    const long long alpha = a;
    if (thePremultiplied && alpha > 0 && alpha < 65535) {
        r = (r * alpha + 65535) >> 16;
        g = (g * alpha + 65535) >> 16;
        b = (b * alpha + 65535) >> 16;
    }
    out.r = static_cast<unsigned short>(r);
    out.g = static_cast<unsigned short>(g);
    out.b = static_cast<unsigned short>(b);
    out.a = a;
}

void UT_HSVA16::getRGBA(UT_RGBA &out) const
{
    UT_RGBA16 wide;
    getRGBA16(wide);
    out = wide;
}

void UT_HSVA16::setFromColor(const UT_Color &c)
{
    float hue, sat, val;
    c.getHSV(&hue, &sat, &val);
    h = toChannel(double(hue) * 32767.0 / 360.0 + 0.5, 32767.0);
    s = toChannel(double(sat) * 32767.0 + 0.5, 32767.0);
    v = toChannel(double(val) * 65535.0 + 0.5, 65535.0);
    a = 65535;
}

void UT_IntPixel::setFromRGBA16(const UT_RGBA16 &c)
{
    a = c.a;
    b = c.b;
    g = c.g;
    r = c.r;
}

void UT_IntPixel::scale(float f)
{
    a = int(truncSaturate(double(a) * f));
    b = int(truncSaturate(double(b) * f));
    g = int(truncSaturate(double(g) * f));
    r = int(truncSaturate(double(r) * f));
}

void UT_IntPixel::addOffset(float f)
{
    const long long t = truncSaturate(f * -65535.0f);
    a = saturateInt(a - t);
    b = saturateInt(b - t);
    g = saturateInt(g - t);
    r = saturateInt(r - t);
}
