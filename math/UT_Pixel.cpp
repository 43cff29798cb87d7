#include "math/UT_Pixel.h"

#include <cmath>

#include "util/UT_Color.h"

namespace {

// While on, RGBA pixels count as premultiplied by alpha in the HSV
// conversions.
unsigned char thePremultiplied = 1;
// The hue of the last coloured RGB-to-HSV conversion, handed to greys.
unsigned short theLastHue = 0;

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

    s = static_cast<unsigned short>(mx ? d * theHueOne / mx : 0);
    v = static_cast<unsigned short>(mx);
    a = c.a;
    if (d == 0) {
        h = theLastHue;
        return;
    }
    const long long rc = (mx - r) * theHueOne / d;
    const long long gc = (mx - g) * theHueOne / d;
    const long long bc = (mx - b) * theHueOne / d;
    long long h6;
    if (r == mx)
        h6 = g == mn ? 5 * theHueOne + bc : theHueOne - gc;
    else if (g == mx)
        h6 = b == mn ? theHueOne + rc : 3 * theHueOne - bc;
    else
        h6 = r == mn ? 3 * theHueOne + gc : 5 * theHueOne - rc;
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
    const long long sat = s > theHueOne ? theHueOne : s;
    const long long val = v;
    long long r, g, b;
    if (sat == 0) {
        r = g = b = val;
    } else {
        const long long h6 = (h % theHueOne) * 6;
        const long long f = h6 % theHueOne;
        const long long sector = h6 / theHueOne;
        const long long p = ((theHueOne - sat) * val + 16384) >> 15;
        const long long q =
            ((theHueOne - ((f * sat + 16384) >> 15)) * val + 16384) >> 15;
        const long long t =
            ((theHueOne - (((theHueOne - f) * sat + 16384) >> 15)) * val +
             16384) >>
            15;
        switch (sector) {
        case 0: r = val; g = t; b = p; break;
        case 1: r = q; g = val; b = p; break;
        case 2: r = p; g = val; b = t; break;
        case 3: r = p; g = q; b = val; break;
        case 4: r = t; g = p; b = val; break;
        default: r = val; g = p; b = q; break;
        }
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
