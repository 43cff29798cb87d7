// Texture sampling: the lookup functions a texture map holds (plain,
// area, ramp and bump lookups, each one function per filtering and
// channel combination) and the map's depth and environment lookups.
//
// Coordinates are wrapped per axis (repeat, clamp or decal). Whatever a
// coordinate holds (NaN or huge values included) it lands on a texel of
// the image: indices are clamped after the wrap.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "img/IMG_Raster.h"
#include "img/IMG_TextureCache.h"
#include "math/UT_Ramp.h"

namespace {

// Upper end of a clamped or decal coordinate, just below 1 so that scaling by the image size stays
// inside the last texel: 256 * 0.99999 is 255.997, which truncates to 255.
const float LAST = 0.99999f;

// Wraps c by mode; false when a decal coordinate lies outside.
inline bool wrap(int mode, float &c)
{
    // Mode 1 clamps, mode 2 is decal and any other value repeats. A NaN passes through all three
    // modes with the answer true, so the callers rely on index() to turn it into a texel.
    switch (mode) {
    case 1:
        if (c > LAST)
            c = LAST;
        else if (c < 0.0f)
            c = 0.0f;
        return true;
    case 2:
        return !(c < 0.0f || c > LAST);
    default: {
        // Adding 1 and taking the fraction leaves 0 .. 1 for either sign: -0.25 gives 0.75 - 0 =
        // 0.75, and 1.25 gives 2.25 - 2 = 0.25.
        float v = c + 1.0f;
        c = v - std::floor(v);
        return true;
    }
    }
}

// The same fold as the default mode of wrap(), for the bump lookups, which do not consult the
// map's wrap modes.
inline float repeat(float c)
{
    float v = c + 1.0f;
    return v - std::floor(v);
}

// Truncation of f, held within 0 .. size - 1 (NaN gives 0).
inline int index(float f, int size)
{
    // The negated comparison is also true for NaN, whose conversion to int would be undefined.
    if (!(f >= 0.0f))
        return 0;
    // Tested before the conversion, so that infinity or a value beyond int's range never reaches
    // the cast.
    if (f >= float(size - 1))
        return size - 1;
    return int(f);
}

// Bilinear position along one axis: the lower texel, the upper one and
// the fraction between them.
inline void bilinearAxis(float c, int size, int &i0, int &i1, float &f)
{
    // Scaled by size - 1, so 0 falls on the first texel and 1 on the last: with size 5 and c =
    // 0.3, p is 1.2, giving i0 = 1, i1 = 2 and f = 0.2.
    float p = float(size - 1) * c;
    i0 = index(p, size);
    f = p - float(i0);
    // When index() had to clamp p, or p is NaN, the difference is no fraction; 0 then selects the
    // lower texel alone instead of extrapolating.
    if (!(f >= 0.0f) || f > 1.0f)
        f = 0.0f;
    // The last texel is its own upper neighbour, so filtering does not read past the row and does
    // not blend across the seam of a repeating image.
    i1 = i0 + 1 < size ? i0 + 1 : i0;
}

// Leaves the components in pixel units, 0 .. 255 or 0 .. 65535; the lookups scale them once at the
// end.
template <class P> inline void readTexel(const P *pix, float out[4])
{
    out[0] = float(pix->r);
    out[1] = float(pix->g);
    out[2] = float(pix->b);
    out[3] = float(pix->a);
}

template <class P>
inline void nearestT(const P *base, int w, int h, float s, float t,
                     float out[4])
{
    // Scaled by the full size, unlike the bilinear position, so that each texel covers an equal
    // share: with w = 4, s = 0.6 gives 2.4 and texel 2.
    int x = index(float(w) * s, w), y = index(float(h) * t, h);
    readTexel(base + size_t(y) * w + x, out);
}

template <class P>
inline void bilinearT(const P *base, int w, int h, float s, float t,
                      float out[4])
{
    // Reads the four surrounding texels, blends each row along s, then blends the two rows along
    // t.
    int x0, x1, y0, y1;
    float fx, fy;
    bilinearAxis(s, w, x0, x1, fx);
    bilinearAxis(t, h, y0, y1, fy);
    float a[4], b[4], c[4], d[4];
    readTexel(base + size_t(y0) * w + x0, a);
    readTexel(base + size_t(y0) * w + x1, b);
    readTexel(base + size_t(y1) * w + x0, c);
    readTexel(base + size_t(y1) * w + x1, d);
    for (int k = 0; k < 4; k++) {
        float top = a[k] + (b[k] - a[k]) * fx;
        float bottom = c[k] + (d[k] - c[k]) * fx;
        out[k] = top + (bottom - top) * fy;
    }
}

// The texel in pixel units.
template <bool bilinear>
inline void texel(const IMG_Raster *img, float s, float t, float out[4])
{
    const int w = img->getXres(), h = img->getYres();
    if (img->getDepth() == 1) {
        if (bilinear)
            bilinearT(img->getRaster16(), w, h, s, t, out);
        else
            nearestT(img->getRaster16(), w, h, s, t, out);
    } else {
        if (bilinear)
            bilinearT(img->getRaster(), w, h, s, t, out);
        else
            nearestT(img->getRaster(), w, h, s, t, out);
    }
}

// Must hold before index() is used: a side of 0 would let it answer -1.
inline bool usable(const IMG_Raster *img)
{
    return img && img->getPixels() && img->getXres() > 0 &&
           img->getYres() > 0;
}

// The three-channel form leaves rgba[3] as the caller had it, except outside a decal, where all
// four border components are written.
template <bool bilinear, int channels>
void plainLookup(IMG_TextureMap *map, IMG_TextureEntry *entry, float s,
                 float t, float rgba[4])
{
    IMG_Raster *img = entry ? entry->getImage(map) : 0;
    if (!usable(img)) {
        for (int k = 0; k < channels; k++)
            rgba[k] = 0.0f;
        return;
    }
    if (!wrap(map->getSWrap(), s) || !wrap(map->getTWrap(), t)) {
        for (int k = 0; k < 4; k++)
            rgba[k] = map->getBorder()[k];
        return;
    }
    float c[4];
    texel<bilinear>(img, s, t, c);
    // One multiplication brings either depth to 0 .. 1: 65535 * 1.525902e-5 and 255 * 0.003921568
    // are both 1 up to rounding.
    const float scale = img->getDepth() == 1 ? 1.525902e-5f : 0.003921568f;
    for (int k = 0; k < channels; k++)
        rgba[k] = c[k] * scale;
}

// The jitter generator: one state for the whole process, 0 at start.
// Lookups on several threads read and write it without ordering, so that
// they may draw one value twice or skip one, which changes only the
// jitter pattern; the word is atomic so that those accesses are defined.
std::atomic<uint32_t> theJitter{0};

// Steps a linear congruential generator, whose unsigned product wraps modulo 2^32, and turns the
// low 23 bits of the state into a float in 0 .. 1, 1 excluded.
inline float jitter()
{
    const uint32_t state =
        theJitter.load(std::memory_order_relaxed) * 1664525u + 1013904223u;
    theJitter.store(state, std::memory_order_relaxed);
    // The 23 bits become the mantissa of a float whose exponent is that of 1.0, which gives 1 .. 2
    // before the subtraction. From state 0 the first draw is about 0.8668.
    uint32_t bits = 0x3F800000u | (state & 0x7FFFFFu);
    float f;
    std::memcpy(&f, &bits, 4);
    return f - 1.0f;
}

// Strata per side for a sample count; a count below 1 takes one sample.
inline int strata(int samples, float &step)
{
    // The stratum widths 1 / n, indexed by n; entry 0 only fills the place, as n starts at 1.
    static const float steps[9] = {1.0f,      1.0f,      0.5f,
                                   0.333333f, 0.25f,     0.2f,
                                   0.166667f, 0.142857f, 0.125f};
    // Picks the n whose square is near the wanted count: 10 samples give n = 3 and so 9 lookups.
    // The side stops at 8, so an area lookup takes at most 64 samples.
    int n;
    if (samples <= 2)
        n = 1;
    else if (samples <= 6)
        n = 2;
    else if (samples <= 12)
        n = 3;
    else if (samples <= 20)
        n = 4;
    else if (samples <= 30)
        n = 5;
    else if (samples <= 42)
        n = 6;
    else if (samples <= 49)
        n = 7;
    else
        n = 8;
    step = steps[n];
    return n;
}

inline bool allOutside(const float c[4])
{
    bool below = true, above = true;
    for (int i = 0; i < 4; i++) {
        // Negated so that a NaN corner clears both flags and the area is sampled instead of taken
        // as border.
        if (!(c[i] < 0.0f))
            below = false;
        if (!(c[i] > LAST))
            above = false;
    }
    return below || above;
}

// Bilinear point of the quad at (a, b). Corners 0, 1, 2, 3 sit at (0,0), (0,1), (1,0), (1,1), so
// they must come row by row; corners listed around the outline would fold the quad.
inline float corner(const float c[4], float a, float b)
{
    float ca = c[0] + (c[2] - c[0]) * a;
    float cb = c[1] + (c[3] - c[1]) * a;
    return ca + (cb - ca) * b;
}

// Averages n x n jittered samples spread over the quad that the four (s, t) corners span. Each
// sample is wrapped by itself, so a quad may reach over the image's edge.
template <bool bilinear, int channels>
void areaLookup(IMG_TextureMap *map, IMG_TextureEntry *entry,
                const float s[4], const float t[4], int samples,
                float rgba[4])
{
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0.0f;
    float step;
    const int n = strata(samples, step);
    IMG_Raster *img = entry ? entry->getImage(map) : 0;
    if (!usable(img))
        return;
    // An area wholly beyond one end of a decal axis is answered with the border directly, without
    // drawing jitter.
    if ((map->getSWrap() == 2 && allOutside(s)) ||
        (map->getTWrap() == 2 && allOutside(t))) {
        for (int k = 0; k < 4; k++)
            rgba[k] = map->getBorder()[k];
        return;
    }
    // getImage has brought the map's pixel-unit border up to date.
    const float pixelScale = map->getPixelScale();
    const float *border = map->getPixelBorder();
    for (int j = 0; j < n; j++) {
        for (int i = 0; i < n; i++) {
            // One random point per stratum: with n = 2, i = 1 and a jitter of 0.5, a is 0.75. The
            // draws go a before b, row by row, and changing that order changes the pattern that
            // follows a reset.
            float a = (float(i) + jitter()) * step;
            float b = (float(j) + jitter()) * step;
            float ss = corner(s, a, b), tt = corner(t, a, b);
            if (!wrap(map->getSWrap(), ss) || !wrap(map->getTWrap(), tt)) {
                // The border is added in pixel units like the texels, because the factor after the
                // loop scales the whole sum.
                for (int k = 0; k < channels; k++)
                    rgba[k] += border[k];
                continue;
            }
            float c[4];
            texel<bilinear>(img, ss, tt, c);
            for (int k = 0; k < channels; k++)
                rgba[k] += c[k];
        }
    }
    const float f = pixelScale / float(n * n);
    for (int k = 0; k < channels; k++)
        rgba[k] *= f;
}

// A ramp runs along s only; t is accepted to fit the signature shared with the picture lookups.
template <int interpolate>
void rampLookup(IMG_TextureMap *map, IMG_TextureEntry *entry, float s, float,
                float rgba[4])
{
    UT_Ramp *ramp = entry ? entry->getRamp(map) : 0;
    // No ramp or a NaN coordinate gives zeros, while a coordinate outside a decal gives the
    // border. The ramp is tested first, so wrap() is not reached without one.
    if (!ramp || !wrap(map->getSWrap(), s) || s != s) {
        for (int k = 0; k < 4; k++)
            rgba[k] = ramp && s == s ? map->getBorder()[k] : 0.0f;
        return;
    }
    ramp->lookup(s, rgba, interpolate);
}

template <int interpolate>
void rampArea(IMG_TextureMap *map, IMG_TextureEntry *entry, const float s[4],
              const float *, int samples, float rgba[4])
{
    UT_Ramp *ramp = entry ? entry->getRamp(map) : 0;
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0.0f;
    if (!ramp)
        return;
    float lo = s[0], hi = s[0];
    for (int i = 1; i < 4; i++) {
        // fmin and fmax skip a NaN operand, so one bad corner drops out of the interval; the test
        // after the loop stops only when all four corners are NaN.
        lo = std::fmin(lo, s[i]);
        hi = std::fmax(hi, s[i]);
    }
    if (lo != lo || hi != hi)
        return;
    float step;
    const int n = strata(samples, step);
    // The interval goes to the ramp unwrapped, with the strata per side as its count: 16 samples
    // ask for 4.
    if (interpolate)
        ramp->lookupAverage(lo, hi, rgba, n);
    else
        ramp->lookupAverageNearest(lo, hi, rgba, n);
}

// Slopes of a gradient image at a texel.
inline void gradientPair(const IMG_Raster *g, int x, int y, float &ds,
                         float &dt)
{
    // A texel's bytes hold two signed integers, dt first and ds second: 32-bit ones in a 16-bit
    // image, 16-bit ones in an 8-bit image. The factors bring full range to about 1, so a stored
    // 16384 in an 8-bit image is a slope near 0.5.
    const int w = g->getXres();
    if (g->getDepth() == 1) {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(
            g->getRaster16() + size_t(y) * w + x);
        int32_t first, second;
        std::memcpy(&first, p, 4);
        std::memcpy(&second, p + 4, 4);
        ds = float(second) * 4.656612e-10f;
        dt = float(first) * 4.656612e-10f;
    } else {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(
            g->getRaster() + size_t(y) * w + x);
        // Put together low byte first, whatever the machine's byte order.
        int16_t first = int16_t(uint16_t(p[0] | (p[1] << 8)));
        int16_t second = int16_t(uint16_t(p[2] | (p[3] << 8)));
        ds = float(second) * 3.05185e-5f;
        dt = float(first) * 3.05185e-5f;
    }
}

// The scalar of one channel of a texel (channel 1..5).
inline float channelValue(const IMG_Raster *img, int x, int y, int channel)
{
    const size_t i = size_t(y) * img->getXres() + x;
    unsigned r, g, b, a;
    if (img->getDepth() == 1) {
        const UT_RGBA16 &p = img->getRaster16()[i];
        r = p.r, g = p.g, b = p.b, a = p.a;
    } else {
        const UT_RGBA &p = img->getRaster()[i];
        r = p.r, g = p.g, b = p.b, a = p.a;
    }
    switch (channel) {
    case 1:
        return float(r * 128.0);
    case 2:
        return float(g * 128.0);
    case 3:
        return float(b * 128.0);
    case 4:
        return float(a * 128.0);
    default:
        // The weights sum to 128, the factor of the single channels, so white in an 8-bit image
        // gives 255 * 128 = 32640 for channel 5 as for the others.
        return float(38.0 * r + 75.0 * g + 15.0 * b);
    }
}

inline void channelSlopes(const IMG_Raster *img, int x, int y, int channel,
                          float &ds, float &dt)
{
    const int w = img->getXres(), h = img->getYres();
    // Undoes the factor 128 and the depth's range, so a step from black to white between
    // neighbours is a slope of about 1 at either depth.
    const float k = img->getDepth() == 1 ? 1.1920927e-7f : 3.05185e-5f;
    // Forward differences whose neighbour wraps to the first texel, in keeping with the repeat of
    // the bump coordinates. An image one texel wide or high has slope 0 along that axis.
    const int x1 = x + 1 < w ? x + 1 : 0, y1 = y + 1 < h ? y + 1 : 0;
    const float v = channelValue(img, x, y, channel);
    ds = (channelValue(img, x1, y, channel) - v) * k;
    dt = (channelValue(img, x, y1, channel) - v) * k;
}

template <bool bilinear, bool byChannel>
void bumpLookup(IMG_TextureMap *map, IMG_TextureEntry *entry, float s,
                float t, float *ds, float *dt, int channel)
{
    *ds = *dt = 0.0f;
    // Every early return leaves the zero slopes set above, a flat surface. The channel is checked
    // only in the form that uses it.
    if (!entry || (byChannel && (channel < 1 || channel > 5)))
        return;
    // Channel slopes are differences taken in the colour image; the other form reads a picture
    // whose texels already hold gradients.
    IMG_Raster *img = byChannel ? entry->getImage(map)
                                : entry->getBumpImage(map);
    if (!usable(img))
        return;
    s = repeat(s);
    t = repeat(t);
    const int w = img->getXres(), h = img->getYres();
    auto at = [&](int x, int y, float &a, float &b) {
        if (byChannel)
            channelSlopes(img, x, y, channel, a, b);
        else
            gradientPair(img, x, y, a, b);
    };
    if (!bilinear) {
        at(index(float(w) * s, w), index(float(h) * t, h), *ds, *dt);
        return;
    }
    int x0, x1, y0, y1;
    float fx, fy;
    bilinearAxis(s, w, x0, x1, fx);
    bilinearAxis(t, h, y0, y1, fy);
    float s00, t00, s10, t10, s01, t01, s11, t11;
    at(x0, y0, s00, t00);
    at(x1, y0, s10, t10);
    at(x0, y1, s01, t01);
    at(x1, y1, s11, t11);
    // The slopes of the four texels are blended, not their heights, so a bilinear channel lookup
    // also reads the neighbours of those texels.
    float top = s00 + (s10 - s00) * fx, bottom = s01 + (s11 - s01) * fx;
    *ds = top + (bottom - top) * fy;
    top = t00 + (t10 - t00) * fx;
    bottom = t01 + (t11 - t01) * fx;
    *dt = top + (bottom - top) * fy;
}

// Latitude and longitude mapping with y as the pole. At scales of 1, (0, 0, 1) gives the centre
// (0.5, 0.5), and (1, 0, 0) gives s = 0.75.
inline void envCoords(const float dir[3], float sScale, float tScale,
                      float &s, float &t)
{
    const double x = dir[0], y = dir[1], z = dir[2];
    double q = x * x + y * y + z * z;
    // A vector of almost no length is left undivided, which avoids a division by zero.
    double len = (q == 1.0 || q < 1e-10) ? 1.0 : std::sqrt(q);
    double sy = y / len;
    // Rounding in the division can take the ratio slightly past 1, where asin would answer NaN.
    if (sy > 1.0)
        sy = 1.0;
    else if (sy < -1.0)
        sy = -1.0;
    s = float(sScale * std::atan2(x, z) * 0.5 * 0.3183098861837907 + 0.5);
    t = float(tScale * std::asin(sy) * 0.3183098861837907 + 0.5);
}

} // namespace

// Restarts the sequence, so that area lookups made in the same order on one thread repeat exactly.
void IMGtexResetJitter()
{
    theJitter.store(0, std::memory_order_relaxed);
}

// The named functions from here on fix the template arguments, so that a map can hold its lookups
// as plain function pointers.
void IMGtexLookupNearest(IMG_TextureMap *m, IMG_TextureEntry *e, float s,
                         float t, float rgba[4])
{
    plainLookup<false, 3>(m, e, s, t, rgba);
}

void IMGtexLookupBilinear(IMG_TextureMap *m, IMG_TextureEntry *e, float s,
                          float t, float rgba[4])
{
    plainLookup<true, 3>(m, e, s, t, rgba);
}

void IMGtexLookupNearestRGBA(IMG_TextureMap *m, IMG_TextureEntry *e, float s,
                             float t, float rgba[4])
{
    plainLookup<false, 4>(m, e, s, t, rgba);
}

void IMGtexLookupBilinearRGBA(IMG_TextureMap *m, IMG_TextureEntry *e,
                              float s, float t, float rgba[4])
{
    plainLookup<true, 4>(m, e, s, t, rgba);
}

void IMGtexRampLookupNearest(IMG_TextureMap *m, IMG_TextureEntry *e, float s,
                             float t, float rgba[4])
{
    rampLookup<0>(m, e, s, t, rgba);
}

void IMGtexRampLookup(IMG_TextureMap *m, IMG_TextureEntry *e, float s,
                      float t, float rgba[4])
{
    rampLookup<1>(m, e, s, t, rgba);
}

void IMGtexAreaNearest(IMG_TextureMap *m, IMG_TextureEntry *e,
                       const float s[4], const float t[4], int n,
                       float rgba[4])
{
    areaLookup<false, 3>(m, e, s, t, n, rgba);
}

void IMGtexAreaBilinear(IMG_TextureMap *m, IMG_TextureEntry *e,
                        const float s[4], const float t[4], int n,
                        float rgba[4])
{
    areaLookup<true, 3>(m, e, s, t, n, rgba);
}

void IMGtexAreaNearestRGBA(IMG_TextureMap *m, IMG_TextureEntry *e,
                           const float s[4], const float t[4], int n,
                           float rgba[4])
{
    areaLookup<false, 4>(m, e, s, t, n, rgba);
}

void IMGtexAreaBilinearRGBA(IMG_TextureMap *m, IMG_TextureEntry *e,
                            const float s[4], const float t[4], int n,
                            float rgba[4])
{
    areaLookup<true, 4>(m, e, s, t, n, rgba);
}

void IMGtexRampAreaNearest(IMG_TextureMap *m, IMG_TextureEntry *e,
                           const float s[4], const float t[4], int n,
                           float rgba[4])
{
    rampArea<0>(m, e, s, t, n, rgba);
}

void IMGtexRampArea(IMG_TextureMap *m, IMG_TextureEntry *e, const float s[4],
                    const float t[4], int n, float rgba[4])
{
    rampArea<1>(m, e, s, t, n, rgba);
}

// Both gradient forms ignore the channel c; it keeps the signature equal to that of the channel
// forms.
void IMGtexBumpNearest(IMG_TextureMap *m, IMG_TextureEntry *e, float s,
                       float t, float *ds, float *dt, int c)
{
    bumpLookup<false, false>(m, e, s, t, ds, dt, c);
}

void IMGtexBumpBilinear(IMG_TextureMap *m, IMG_TextureEntry *e, float s,
                        float t, float *ds, float *dt, int c)
{
    bumpLookup<true, false>(m, e, s, t, ds, dt, c);
}

void IMGtexBumpChannelNearest(IMG_TextureMap *m, IMG_TextureEntry *e, float s,
                              float t, float *ds, float *dt, int c)
{
    bumpLookup<false, true>(m, e, s, t, ds, dt, c);
}

void IMGtexBumpChannelBilinear(IMG_TextureMap *m, IMG_TextureEntry *e,
                               float s, float t, float *ds, float *dt, int c)
{
    bumpLookup<true, true>(m, e, s, t, ds, dt, c);
}

float IMG_TextureMap::lookupDepth(float s, float t, float outside)
{
    // Coordinates are not wrapped here; the negated test sends NaN to the outside value too.
    if (!(s >= 0.0f && s < 1.0f && t >= 0.0f && t < 1.0f))
        return outside;
    IMG_Raster *d = getDepthImage();
    // The far value 1e18 is also what getDepthImage stores in its one-pixel replacement, so a
    // missing depth picture reads the same by either way.
    if (!usable(d) || d->getDepth() != 0)
        return 1e18f;
    const int w = d->getXres(), h = d->getYres();
    const int x = index(float(w) * s, w), y = index(float(h) * t, h);
    float v;
    // The four bytes of a texel are one float's bits, copied without conversion.
    std::memcpy(&v, d->getRaster() + size_t(y) * w + x, 4);
    return v;
}

void IMG_TextureMap::lookupEnvironment(const float dir[3], float rgba[4],
                                       float sScale, float tScale)
{
    float s, t;
    envCoords(dir, sScale, tScale, s, t);
    // This is the map's function pointer, so the filtering and the ramp choice of setFiltering
    // apply here too.
    lookup(this, myEntry, s, t, rgba);
}

void IMG_TextureMap::lookupEnvironmentArea(const float dir[4][3],
                                           float rgba[4], int samples,
                                           float sScale, float tScale)
{
    float s[4], t[4];
    for (int i = 0; i < 4; i++)
        envCoords(dir[i], sScale, tScale, s[i], t[i]);
    // Brings corners across the seam to the side of corner 0: with s[0] = 0.98, a corner at 0.03
    // becomes 1.03, which a repeating map wraps back. Left alone, the quad would stretch over
    // almost the whole image.
    for (int i = 1; i < 4; i++) {
        if (s[i] - s[0] > 0.9f)
            s[i] -= 1.0f;
        else if (s[i] - s[0] < -0.9f)
            s[i] += 1.0f;
    }
    areaLookup(this, myEntry, s, t, samples, rgba);
}
