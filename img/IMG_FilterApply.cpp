// The filter entry points of the image operators: point operations,
// field lines and the neighbourhood filters by type code, convolution by
// a kernel image or an integer kernel, the per-frequency gain filter and
// the alpha span map.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "img/IMG_AlphaDistance.h"
#include "img/IMG_AlphaSpans.h"
#include "img/IMG_ConvolveRaster.h"
#include "img/IMG_Raster.h"
#include "img/IMG_RasterPrivate.h"
#include "img/IMG_Resampler.h"
#include "img/IMG_RowKernels.h"
#include "math/UT_FFT2D.h"
#include "util/UT_Interrupt.h"

namespace {

// The operation of one call on the interrupt its caller passed; without
// one (null) the call runs unpolled.
struct InterruptScope {
    UT_Interrupt *boss;
    int ok;
    InterruptScope(const char *label, UT_Interrupt *interrupt)
        : boss(interrupt), ok(!boss || boss->opStart(label))
    {
    }
    ~InterruptScope()
    {
        if (boss)
            boss->opEnd();
    }
    bool stop() const { return boss && boss->opInterrupt(); }
};

struct ChromaKey {
    long long h1 = 0, h2 = 32767;
    long long sMin = 0, sMax = 32767;
    long long lMin = 0, lMax = 65535;
    long long softH = 0, softS = 0, softL = 0;
    int generateAlpha = 0;
};

// A table of gamma or posterize over the channel values of one depth,
// tagged by operation and value.
template <class C> struct PointTable {
    std::vector<C> table;
    int tag = -1;
    float value = 0;
};


// What one applyFilter call works with.
struct PointState {
    int mask = 15;
    long long V = 0, K = 0, V16 = 0;
    bool vInRange = false, v16InRange = false;
    const unsigned char *table8 = nullptr;
    const unsigned short *table16 = nullptr;
    int swap[4] = {0, 1, 2, 3};
    ChromaKey key;
};

// The key of the caller's settings, each value clipped to its range.
ChromaKey chromaKey(const IMG_ChromaKey &in)
{
    auto clip = [](long long v, long long max) {
        return v < 0 ? 0 : v > max ? max : v;
    };
    ChromaKey k;
    k.h1 = clip(in.low[0], 32767);
    k.h2 = clip(in.high[0], 32767);
    k.sMin = clip(std::min(in.low[1], in.high[1]), 32767);
    k.sMax = clip(std::max(in.low[1], in.high[1]), 32767);
    k.lMin = clip(std::min(in.low[2], in.high[2]), 65535);
    k.lMax = clip(std::max(in.low[2], in.high[2]), 65535);
    k.softH = clip(in.softness[0], 32767);
    k.softS = clip(in.softness[1], 32767);
    k.softL = clip(in.softness[2], 65535);
    k.generateAlpha = in.generateAlpha;
    return k;
}

long long nearest(double x)
{
    double v = std::floor(x + 0.5);
    // Held within 2^31 so channel products stay in 64 bits.
    if (!(v > -2147483648.0))
        return v != v ? 0 : -2147483648LL;
    if (v > 2147483648.0)
        return 2147483648LL;
    return (long long)v;
}

// Gamma table entry for i of max.
long long gammaEntry(long long i, long long max, float value)
{
    double v = std::pow(double(i) / double(max), 1.0 / double(value)) *
                   double(max) + 0.5;
    if (!(v >= 0))
        return v != v ? 0 : 0;
    return v >= double(max) ? max : (long long)v;
}

long long posterEntry(long long i, long long levels, long long n)
{
    if (n < 2)
        return levels / 2;
    long long v = ((n * i) / levels * (levels - 1)) / n + (levels / n) / 2;
    return v > levels - 1 ? levels - 1 : v;
}

long long posterLevels(float value, long long limit)
{
    if (!(value >= 2.0f))
        return value >= 1.0f ? 1 : 0;
    if (value >= float(limit))
        return limit;
    return (long long)value;
}

// The table of type and value for channels of type C. Each thread keeps
// the last of each depth, so a warm cook builds none.
template <class C> const C *pointTable(int type, float value)
{
    thread_local PointTable<C> t;
    if (t.tag != type || !(t.value == value)) {
        const long long levels = (long long)(C(~C(0))) + 1;
        t.table.resize(size_t(levels));
        const long long n = posterLevels(value, levels);
        for (long long i = 0; i < levels; i++)
            t.table[size_t(i)] = C(type == IMG_FILTER_GAMMA ? gammaEntry(i, levels - 1, value)
                                                            : posterEntry(i, levels, n));
        t.tag = type;
        t.value = value;
    }
    return t.table.data();
}

// Circular distance from hue a up to hue b along the 32767 circle.
long long around(long long from, long long to)
{
    long long d = (to - from) % 32767;
    return d < 0 ? d + 32767 : d;
}

void keyPixel(unsigned short *p, const ChromaKey &k)
{
    const long long r = p[0], g = p[1], b = p[2];
    auto leave = [&]() {
        if (k.generateAlpha)
            p[3] = 65535;
    };
    long long dl = 0, ds = 0, dh = 0;
    // A distance leaves the pixel at or beyond its softness only when it
    // is not 0: inside a range of softness 0 the pixel is still keyed.
    if (!(k.lMin == 0 && k.lMax == 65535)) {
        long long lum = (76 * r + 151 * g + 29 * b) >> 8;
        dl = lum < k.lMin ? k.lMin - lum : lum > k.lMax ? lum - k.lMax : 0;
        if (dl > 0 && dl >= k.softL)
            return leave();
    }
    UT_HSVA16 hsv;
    hsv.setFromRGBA(UT_RGBA16{p[0], p[1], p[2], p[3]});
    const long long s = hsv.s, h = hsv.h;
    ds = s < k.sMin ? k.sMin - s : s > k.sMax ? s - k.sMax : 0;
    if (ds > 0 && ds >= k.softS)
        return leave();
    if (s > 0 && !(k.h1 == 0 && k.h2 == 32767)) {
        if (k.h2 >= k.h1) {
            if (h < k.h1 || h > k.h2)
                dh = std::min(around(h, k.h1), around(k.h2, h));
        } else if (!(h >= k.h1 || h <= k.h2)) {
            dh = std::min(k.h1 - h, h - k.h2);
        }
        if (dh > 0 && dh >= k.softH)
            return leave();
    }
    if (dh && k.softH) {
        dh = (dh << 15) / k.softH;
        dh = (dh << 1) | (dh >> 14);
    }
    if (ds && k.softS) {
        ds = (ds << 15) / k.softS;
        ds = (ds << 1) | (ds >> 14);
    }
    if (dl && k.softL) {
        dl = (dl << 16) / k.softL;
        dl = dl | (dl >> 16);
    }
    const long long m = std::max(dh, std::max(ds, dl));
    if (m >= 65535)
        return leave();
    if (m == 0) {
        p[0] = p[1] = p[2] = p[3] = 0;
        return;
    }
    const long long f = m + 1;
    for (int c = 0; c < 3; c++)
        p[c] = (unsigned short)((p[c] * f) >> 16);
    p[3] = (unsigned short)(k.generateAlpha ? m : (p[3] * f) >> 16);
}

template <class C> constexpr long long maxOf()
{
    return sizeof(C) == 1 ? 255 : 65535;
}

template <class C> C clampC(long long v)
{
    return C(v < 0 ? 0 : v > maxOf<C>() ? maxOf<C>() : v);
}

// The point operations on one row, one loop a type, so that the type is
// decided once a row and the loops stay simple enough to vectorise.
template <class C> void tableRow(C *__restrict p, int w, int mask,
                                 const C *__restrict table)
{
    if (mask == 15 && sizeof(C) == 1) {
        // A pixel a word: four lookups and one store.
        for (int i = 0; i < w; i++) {
            uint32_t v;
            std::memcpy(&v, p + 4 * i, 4);
            v = uint32_t(table[v & 255]) | uint32_t(table[(v >> 8) & 255]) << 8 |
                uint32_t(table[(v >> 16) & 255]) << 16 |
                uint32_t(table[v >> 24]) << 24;
            std::memcpy(p + 4 * i, &v, 4);
        }
        return;
    }
    if (mask == 15) {
        for (int i = 0; i < w * 4; i++)
            p[i] = table[p[i]];
        return;
    }
    for (int i = 0; i < w; i++, p += 4)
        for (int c = 0; c < 4; c++)
            if (mask & (1 << c))
                p[c] = table[p[c]];
}

template <class C>
void monoRow(C *__restrict p, int w, const PointState &st)
{
    const bool deep = sizeof(C) == 2;
    const unsigned long long K = st.K, V16 = st.V16;
    if (!deep && st.V == 255) {
        // The grey in the three colour bytes, alpha kept: four pixels a
        // step, then a pixel a word.
        int i = 0;
#if defined(__SSE2__)
        const __m128i weights = _mm_setr_epi16(76, 151, 29, 0, 76, 151, 29, 0);
        const __m128i zero = _mm_setzero_si128();
        const __m128i alphaBits = _mm_set1_epi32(int(0xFF000000u));
        for (; i + 4 <= w; i += 4) {
            unsigned char *q = reinterpret_cast<unsigned char *>(p) + 4 * i;
            const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
            const __m128 lo = _mm_castsi128_ps(
                _mm_madd_epi16(_mm_unpacklo_epi8(px, zero), weights));
            const __m128 hi = _mm_castsi128_ps(
                _mm_madd_epi16(_mm_unpackhi_epi8(px, zero), weights));
            const __m128i rg = _mm_castps_si128(
                _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128i b = _mm_castps_si128(
                _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
            const __m128i lum = _mm_srli_epi32(_mm_add_epi32(rg, b), 8);
            const __m128i grey = _mm_or_si128(
                lum, _mm_or_si128(_mm_slli_epi32(lum, 8), _mm_slli_epi32(lum, 16)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(q),
                             _mm_or_si128(grey, _mm_and_si128(px, alphaBits)));
        }
#endif
        for (; i < w; i++) {
            uint32_t v;
            std::memcpy(&v, p + 4 * i, 4);
            const uint32_t lum = (76u * (v & 255) + 151u * ((v >> 8) & 255) +
                                  29u * ((v >> 16) & 255)) >> 8;
            v = (v & 0xFF000000u) | lum * 0x010101u;
            std::memcpy(p + 4 * i, &v, 4);
        }
        return;
    }
    for (int i = 0; i < w; i++, p += 4) {
        // 16-bit channels round their luminance to nearest; 8-bit ones
        // truncate it.
        const unsigned long long lum =
            (76ull * p[0] + 151ull * p[1] + 29ull * p[2] + (deep ? 128ull : 0ull)) >> 8;
        for (int c = 0; c < 3; c++) {
            if (!deep)
                p[c] = C((p[c] * (16777215ull - K) + K * lum + 8388608ull) >>
                         24);
            else if (V16 == 65535)
                p[c] = C(lum);
            else
                p[c] = C((p[c] * (65535ull - V16) + V16 * lum + 32768ull) >>
                         16);
        }
    }
}

template <class C>
void rowFunction(int type, C *p, int w, const PointState &st)
{
    const int mask = st.mask;
    const bool deep = sizeof(C) == 2;
    if (type == IMG_FILTER_GAMMA || type == IMG_FILTER_POSTERIZE) {
        if (deep)
            tableRow(reinterpret_cast<unsigned short *>(p), w, mask,
                     st.table16);
        else
            tableRow(reinterpret_cast<unsigned char *>(p), w, mask,
                     st.table8);
        return;
    }
    if (type == IMG_FILTER_MONO) {
        monoRow(p, w, st);
        return;
    }
    for (int i = 0; i < w; i++, p += 4) {
        switch (type) {
        case IMG_FILTER_BRIGHT:
            for (int c = 0; c < 4; c++) {
                if (!(mask & (1 << c)))
                    continue;
                long long v = p[c];
                // 16-bit channels scale by V16 / 65536; at V16 = 65535 that
                // would take one from every channel above half scale, so
                // an amount of 1 keeps the channel. Beyond 0..1 both
                // depths scale by the 8-bit amount.
                if (!deep && st.vInRange)
                    p[c] = C((v * st.K + 8388608) >> 24);
                else if (deep && st.v16InRange)
                    p[c] = st.V16 == 65535 ? C(v) : C((v * st.V16 + 32768) >> 16);
                else
                    p[c] = clampC<C>((v * st.V + 128) / 255);
            }
            break;
        case IMG_FILTER_SWAP: {
            const long long src[8] = {
                p[0], p[1], p[2], p[3], 0, maxOf<C>(),
                (76LL * p[0] + 151LL * p[1] + 29LL * p[2]) >> 8, 0};
            for (int c = 0; c < 4; c++)
                p[c] = C(src[st.swap[c]]);
            break;
        }
        case IMG_FILTER_CHROMAKEY:
            if (deep) {
                keyPixel(reinterpret_cast<unsigned short *>(p), st.key);
            } else {
                unsigned short wide[4];
                for (int c = 0; c < 4; c++)
                    wide[c] = (unsigned short)(p[c] * 257);
                keyPixel(wide, st.key);
                for (int c = 0; c < 4; c++)
                    p[c] = C(wide[c] >> 8);
            }
            break;
        default:
            break;
        }
    }
}

template <class C>
void fieldLines(C *base, int stride, int x, int y, int w, int h, int type,
                float value)
{
    const bool interpolate = IMGtrunc(value) != 0;
    for (int r = y + h - (type == IMG_FILTER_FIELD_LAST ? 1 : 2); r >= y;
         r -= 2) {
        C *row = base + (size_t(r) * stride + x) * 4;
        if (!interpolate) {
            std::memset(row, 0, size_t(w) * 4 * sizeof(C));
            continue;
        }
        const C *above = r + 1 < y + h ? row + size_t(stride) * 4 : 0;
        const C *below = r - 1 >= y ? row - size_t(stride) * 4 : 0;
        if (above && below) {
            for (int i = 0; i < w * 4; i++)
                row[i] = C((unsigned(above[i]) + below[i] + 1) >> 1);
        } else if (above || below) {
            std::memcpy(row, above ? above : below, size_t(w) * 4 * sizeof(C));
        }
    }
}

} // namespace

void IMG_Raster::applyFilter(int type, float value, short x, short y,
                             short w, short h, const IMG_FilterParams &params)
{
    int rx = x, ry = y, rw = w, rh = h;
    if (!IMGclipFilterRect(*this, rx, ry, rw, rh) || !getPixels())
        return;
    switch (type) {
    case IMG_FILTER_BLUR:
        blur(value, IMGgetSimdLevel(), params.interrupt);
        return;
    case IMG_FILTER_SHARPEN:
        sharpen(value, params.interrupt);
        return;
    case IMG_FILTER_EDGES:
        edgeDetect(value, params.edge, params.interrupt);
        return;
    case IMG_FILTER_GRADIENT:
        gradient(value, params.edge, params.interrupt);
        return;
    default:
        break;
    }
    PointState st;
    st.mask = myChannelMask;
    // The mix strength of the monochrome filter is limited to 0..1; every
    // point operation rounds its value to the nearest 8- or 16-bit step.
    if (type == IMG_FILTER_MONO)
        value = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    st.V = nearest(double(value) * 255.0);
    st.V16 = nearest(double(value) * 65535.0);
    st.vInRange = st.V >= 0 && st.V <= 255;
    st.K = st.vInRange ? st.V * 65793 : 0;
    st.v16InRange = st.V16 >= 0 && st.V16 <= 65535;

    if (type == IMG_FILTER_FIELD_SKIP_LAST || type == IMG_FILTER_FIELD_LAST) {
        if (myDepth == 1)
            fieldLines(&myRaster16->r, myWidth, rx, ry, rw, rh, type, value);
        else
            fieldLines(&myRaster8->r, myWidth, rx, ry, rw, rh, type, value);
        return;
    }
    switch (type) {
    case IMG_FILTER_BRIGHT:
    case IMG_FILTER_MONO:
        break;
    case IMG_FILTER_CHROMAKEY:
        st.key = chromaKey(params.key);
        break;
    case IMG_FILTER_GAMMA:
    case IMG_FILTER_POSTERIZE:
        if (myDepth == 1)
            st.table16 = pointTable<unsigned short>(type, value);
        else
            st.table8 = pointTable<unsigned char>(type, value);
        break;
    case IMG_FILTER_SWAP: {
        const long long code = IMGtrunc(value);
        for (int i = 0; i < 4; i++)
            st.swap[i] = int((code >> (3 * i)) & 7);
        break;
    }
    default:
        return;
    }
    InterruptScope scope("Filter", params.interrupt);
    if (!scope.ok)
        return;
    for (int j = 0; j < rh; j++) {
        if ((j & 63) == 0 && j > 0 && scope.stop())
            break;
        const size_t at = size_t(ry + j) * myWidth + rx;
        if (myDepth == 1)
            rowFunction(type, reinterpret_cast<unsigned short *>(myRaster16 + at), rw, st);
        else
            rowFunction(type, reinterpret_cast<unsigned char *>(myRaster8 + at), rw, st);
    }
}

namespace {

// sums += the kw weights of one kernel row times the source row, each
// output pixel's window of columns clamped to the row.
template <class C>
void addWeightedRow(const C *src, const double *weights, int kw, int W, double *sums)
{
    const int hx = kw / 2;
    for (int i = 0; i < kw; i++) {
        const double *w4 = weights + size_t(i) * 4;
        for (int x = 0; x < W; x++) {
            int sx = x + i - hx;
            sx = sx < 0 ? 0 : sx >= W ? W - 1 : sx;
            const C *s4 = src + size_t(sx) * 4;
            double *o = sums + size_t(x) * 4;
            o[0] += w4[0] * double(s4[0]);
            o[1] += w4[1] * double(s4[1]);
            o[2] += w4[2] * double(s4[2]);
            o[3] += w4[3] * double(s4[3]);
        }
    }
}

} // namespace

void IMG_Raster::convolve(const IMG_Raster *kernel, float scale, float offset,
                          UT_Interrupt *interrupt)
{
    if (!kernel || !getPixels() || !kernel->getPixels())
        return;
    int kw = kernel->getXres(), kh = kernel->getYres();
    if (kw < 1 || kh < 1 || (kw == 1 && kh == 1) || myWidth < 1 ||
        myHeight < 1)
        return;
    // The kernel at 16 bits.
    std::vector<long long> k(size_t(kw) * kh * 4);
    for (size_t i = 0; i < size_t(kw) * kh; i++)
        for (int c = 0; c < 4; c++)
            k[i * 4 + c] = kernel->getDepth() == 1
                               ? (&kernel->getRaster16()[i].r)[c]
                               : (&kernel->getRaster()[i].r)[c] * 257LL;
    // Even sizes become odd: halves at the ends, means between.
    if (kw % 2 == 0) {
        std::vector<long long> n(size_t(kw + 1) * kh * 4);
        for (int j = 0; j < kh; j++)
            for (int i = 0; i <= kw; i++)
                for (int c = 0; c < 4; c++) {
                    long long a = i > 0 ? k[(size_t(j) * kw + i - 1) * 4 + c] : 0;
                    long long b = i < kw ? k[(size_t(j) * kw + i) * 4 + c] : 0;
                    n[(size_t(j) * (kw + 1) + i) * 4 + c] = (a + b) / 2;
                }
        k.swap(n);
        kw++;
    }
    if (kh % 2 == 0) {
        std::vector<long long> n(size_t(kw) * (kh + 1) * 4);
        for (int j = 0; j <= kh; j++)
            for (int i = 0; i < kw; i++)
                for (int c = 0; c < 4; c++) {
                    long long a = j > 0 ? k[(size_t(j - 1) * kw + i) * 4 + c] : 0;
                    long long b = j < kh ? k[(size_t(j) * kw + i) * 4 + c] : 0;
                    n[(size_t(j) * kw + i) * 4 + c] = (a + b) / 2;
                }
        k.swap(n);
        kh++;
    }
    double divisor[4] = {0, 0, 0, 0};
    std::vector<double> wgt(k.size());
    const long long off = IMGtrunc(double(offset) * 65535.0);
    for (size_t i = 0; i < k.size(); i++) {
        divisor[i % 4] += double(k[i]);
        wgt[i] = double(IMGtrunc(double(k[i]) * scale) + off);
    }
    // The integer form where every channel's sums fit 32 bits.
    {
        std::vector<long long> iw(k.size());
        long long idiv[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < k.size(); i++) {
            idiv[i % 4] += k[i];
            iw[i] = IMGtrunc(double(k[i]) * scale) + off;
        }
        InterruptScope scope("Convolve", interrupt);
        if (!scope.ok)
            return;
        if (IMGconvolveInteger(*this, iw.data(), idiv, kw, kh, myChannelMask,
                               scope.boss))
            return;
    }
    const int W = myWidth, H = myHeight, hy = kh / 2;
    const bool deep = myDepth == 1;
    const double max = deep ? 65535.0 : 255.0;
    // Source rows: the sliding window of kh rows centred on the output row,
    // the edge rows repeated; the rows at and before the output row are
    // copies taken before the row is overwritten.
    const size_t rowLen = size_t(W) * 4;
    const size_t rowBytes = rowLen * (deep ? 2 : 1);
    unsigned char *pixels = static_cast<unsigned char *>(getPixels());
    IMG_RowWindow rows(hy, kh, pixels, pixels + size_t(H - 1) * rowBytes, int(rowBytes),
                       int(rowBytes));
    InterruptScope scope("Convolve", interrupt);
    if (!scope.ok)
        return;
    const int mask = myChannelMask;
    std::vector<double> sums(rowLen);
    for (int y = 0; y < H; y++) {
        if (scope.stop())
            break;
        if (y > 0)
            rows.advance();
        std::fill(sums.begin(), sums.end(), 0.0);
        for (int j = 0; j < kh; j++) {
            const void *row = rows.getRow(j);
            const double *w = &wgt[size_t(j) * kw * 4];
            if (deep)
                addWeightedRow(static_cast<const unsigned short *>(row), w, kw, W, sums.data());
            else
                addWeightedRow(static_cast<const unsigned char *>(row), w, kw, W, sums.data());
        }
        for (int x = 0; x < W; x++)
            for (int c = 0; c < 4; c++) {
                if (!(mask & (1 << c)) || divisor[c] == 0)
                    continue;
                double v = sums[size_t(x) * 4 + c];
                const double top = max * divisor[c];
                v = v < 0 ? 0 : v > top ? top : v;
                const size_t at = size_t(y) * rowLen + size_t(x) * 4 + c;
                if (deep)
                    (&myRaster16->r)[at] = (unsigned short)(v / divisor[c]);
                else
                    (&myRaster8->r)[at] = (unsigned char)(v / divisor[c]);
            }
    }
}

namespace {

// One output row where the sums need 64 bits: the plain loop of the row
// kernels on long long sums.
template <class C>
void convolveWideRow(const int *const *rows, const IMG_ConvTap *taps,
                     int ntaps, int w, int shift, int mask, C *out)
{
    const long long max = sizeof(C) == 1 ? 255 : 65535;
    for (int i = 0; i < w * 4; i++) {
        if (!(mask & (1 << (i & 3))))
            continue;
        long long acc = 0;
        for (int t = 0; t < ntaps; t++)
            acc += (long long)taps[t].weight *
                   rows[taps[t].row][taps[t].offset + i];
        long long v = acc >> shift;
        v = v < 0 ? 0 : v > max ? max : v;
        out[i] = C(v);
    }
}

// The integer convolution: the window rows (edge pixels repeated) are
// widened to ints once, in a ring of kh rows filled before the rows are
// overwritten, and each output row is summed over the non-zero kernel
// entries, shifted, clamped and stored: by the row kernels where every
// sum fits in an int (narrow), else on 64 bits. The energy sums are only
// taken when the energy is kept. The row kernels run at level.
template <class C>
void convolveRows(C *pix, int W, int H, const int *kernel, int kw, int kh,
                  int shift, int mask, int keepEnergy, bool narrow,
                  IMG_SimdLevel level, UT_Interrupt *boss)
{
    const long long max = sizeof(C) == 1 ? 255 : 65535;
    std::vector<IMG_ConvTap> taps;
    for (int j = 0; j < kh; j++)
        for (int i = 0; i < kw; i++)
            if (kernel[size_t(j) * kw + i] != 0)
                taps.push_back({j, i * 4, kernel[size_t(j) * kw + i]});
    const int bx = kw / 2, by = kh / 2, PW = W + kw - 1;
    std::vector<int> ring(size_t(kh) * PW * 4);
    auto load = [&](int src, int *to) {
        src = src < 0 ? 0 : src >= H ? H - 1 : src;
        const C *row = pix + size_t(src) * W * 4;
        if (sizeof(C) == 1)
            IMGwidenRow8(reinterpret_cast<const unsigned char *>(row), W, bx,
                         kw - 1 - bx, to, level);
        else
            IMGwidenRow16(reinterpret_cast<const unsigned short *>(row), W,
                          bx, kw - 1 - bx, to, level);
    };
    for (int j = 0; j < kh; j++)
        load(j - by, &ring[size_t(j) * PW * 4]);
    double e0[4] = {0, 0, 0, 0}, e1[4] = {0, 0, 0, 0};
    if (keepEnergy)
        for (size_t i = 0; i < size_t(W) * H * 4; i++) {
            const double v = double(pix[i]);
            e0[i & 3] += v * v;
        }
    std::vector<const int *> rows(static_cast<size_t>(kh));
    long long done = 0;
    for (int y = 0; y < H; y++) {
        done += W;
        if (done >= 65536) {
            done = 0;
            if (boss && boss->opInterrupt())
                return;
        }
        // The window of row y holds rows y - by .. y - by + kh - 1: the
        // slot of the row that left takes the last one (y + by only when
        // the height is odd).
        if (y > 0)
            load(y - by + kh - 1, &ring[size_t((y + kh - 1) % kh) * PW * 4]);
        for (int j = 0; j < kh; j++)
            rows[size_t(j)] = &ring[size_t((y + j) % kh) * PW * 4];
        C *out = pix + size_t(y) * W * 4;
        if (!narrow)
            convolveWideRow(rows.data(), taps.data(), int(taps.size()), W,
                            shift, mask, out);
        else if (sizeof(C) == 1)
            IMGconvolveRow8(rows.data(), taps.data(), int(taps.size()), W,
                            shift, mask,
                            reinterpret_cast<unsigned char *>(out), level);
        else
            IMGconvolveRow16(rows.data(), taps.data(), int(taps.size()), W,
                             shift, mask,
                             reinterpret_cast<unsigned short *>(out), level);
        if (keepEnergy)
            for (size_t x = 0; x < size_t(W) * 4; x++)
                if (mask & (1 << int(x & 3)))
                    e1[x & 3] += double(out[x]) * double(out[x]);
    }
    if (!keepEnergy)
        return;
    // Keeping the energy needs some energy left to scale.
    double f[4];
    for (int c = 0; c < 4; c++)
        f[c] = e1[c] > 0 ? std::sqrt(e0[c] / e1[c]) : 1.0;
    for (size_t i = 0; i < size_t(W) * H * 4; i++) {
        const int c = int(i & 3);
        if (!(mask & (1 << c)) || !(e1[c] > 0))
            continue;
        const double v = double(pix[i]) * f[c];
        pix[i] = C(v >= double(max) ? max : (long long)v);
    }
}

} // namespace

void IMG_Raster::convolveKernel(const int *kernel, int kw, int kh, int shift,
                                const char *label, int keepEnergy,
                                IMG_SimdLevel level, UT_Interrupt *interrupt)
{
    if (!kernel || kw < 1 || kh < 1 || !getPixels() || myWidth < 1 ||
        myHeight < 1)
        return;
    if (shift < 0)
        shift = 0;
    if (shift > 62)
        shift = 62;
    // 32-bit sums where the kernel cannot overflow them.
    double reach = 0;
    for (size_t i = 0; i < size_t(kw) * kh; i++)
        reach += std::fabs(double(kernel[i]));
    const bool narrow = reach * (myDepth == 1 ? 65535.0 : 255.0) < 2147483647.0;
    InterruptScope scope(label ? label : "Convolve", interrupt);
    if (!scope.ok)
        return;
    if (myDepth == 1)
        convolveRows(&myRaster16->r, myWidth, myHeight, kernel, kw, kh, shift,
                     myChannelMask, keepEnergy, narrow, level, scope.boss);
    else
        convolveRows(&myRaster8->r, myWidth, myHeight, kernel, kw, kh, shift,
                     myChannelMask, keepEnergy, narrow, level, scope.boss);
}

int IMG_Raster::getSpectrumSize() const
{
    int big = std::max<int>(myWidth, myHeight), n = 2;
    while (n < big)
        n *= 2;
    return n > 4096 ? 0 : n;
}

namespace {

// A filtered value stored into a channel: limited to 0..max, rounded.
long long spectrumValue(float v, long long max)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= float(max))
        return max;
    return (long long)std::floor(v + 0.5f);
}

// Channel a of every pixel into the real plane and channel b (none: b < 0)
// into the imaginary plane, rows of n with the padding columns zero; the
// padding rows are the transform's to clear.
template <class C>
void spectrumLoad(const C *p, int W, int H, int a, int b, UT_FFT2D &t)
{
    const size_t N = size_t(t.getSize());
    for (int y = 0; y < H; y++) {
        float *re = t.getReal() + size_t(y) * N, *im = t.getImag() + size_t(y) * N;
        const C *row = p + size_t(y) * size_t(W) * 4;
        for (int x = 0; x < W; x++) {
            re[x] = float(row[size_t(x) * 4 + size_t(a)]);
            im[x] = b < 0 ? 0.0f : float(row[size_t(x) * 4 + size_t(b)]);
        }
        std::fill(re + W, re + N, 0.0f);
        std::fill(im + W, im + N, 0.0f);
    }
}

template <class C>
void spectrumStore(C *p, int W, int H, int a, int b, long long max,
                   UT_FFT2D &t)
{
    const size_t N = size_t(t.getSize());
    for (int y = 0; y < H; y++) {
        const float *re = t.getReal() + size_t(y) * N;
        const float *im = t.getImag() + size_t(y) * N;
        C *row = p + size_t(y) * size_t(W) * 4;
        for (int x = 0; x < W; x++) {
            row[size_t(x) * 4 + size_t(a)] = C(spectrumValue(re[x], max));
            if (b >= 0)
                row[size_t(x) * 4 + size_t(b)] = C(spectrumValue(im[x], max));
        }
    }
}

} // namespace

void IMG_Raster::filterSpectrum(const float *gains, UT_Interrupt *interrupt,
                                UT_FFT2D *transform)
{
    const int n = getSpectrumSize();
    const int W = myWidth, H = myHeight;
    if (!gains || !getPixels() || n == 0 || W < 1 || H < 1)
        return;
    int channels[4], count = 0;
    for (int c = 0; c < 4; c++)
        if (myChannelMask & (1 << c))
            channels[count++] = c;
    if (count == 0)
        return;
    InterruptScope scope("Filtering", interrupt);
    if (!scope.ok)
        return;
    UT_FFT2D own;
    UT_FFT2D &t = transform ? *transform : own;
    if (!t.setSize(n))
        return;
    const bool deep = myDepth == 1;
    const long long max = deep ? 65535 : 255;
    // The channels two at a time: the real and the imaginary parts of one
    // transform. Only the image's rows are transformed forward and back.
    for (int k = 0; k < count; k += 2) {
        const int a = channels[k], b = k + 1 < count ? channels[k + 1] : -1;
        if (deep)
            spectrumLoad(&myRaster16->r, W, H, a, b, t);
        else
            spectrumLoad(&myRaster8->r, W, H, a, b, t);
        if (!t.filter(gains, H, H, scope.boss))
            return;
        if (deep)
            spectrumStore(&myRaster16->r, W, H, a, b, max, t);
        else
            spectrumStore(&myRaster8->r, W, H, a, b, max, t);
    }
}

// IMG_AlphaSpans

IMG_AlphaSpans::IMG_AlphaSpans(const IMG_Raster *raster, int lo, int hi)
    : myRaster(raster), myLo(lo), myHi(hi)
{
    if (!raster || !raster->getPixels())
        return;
    const int W = raster->getXres(), H = raster->getYres();
    if (W < 1 || H < 1)
        return;
    myWidth = W;
    myFirst.assign(size_t(H) + 1, 0);
    const bool deep = raster->getDepth() == 1;
    for (int y = 0; y < H; y++) {
        myFirst[size_t(y)] = myRuns.size();
        int start = -1;
        const size_t base = size_t(y) * size_t(W);
        for (int x = 0; x <= W; x++) {
            bool in = false;
            if (x < W) {
                const int a = deep ? raster->getRaster16()[base + size_t(x)].a
                                   : raster->getRaster()[base + size_t(x)].a;
                in = a >= lo && a <= hi;
            }
            if (in && start < 0)
                start = x;
            else if (!in && start >= 0) {
                myRuns.push_back({start, x - 1});
                start = -1;
            }
        }
    }
    myFirst[size_t(H)] = myRuns.size();
}

IMG_AlphaSpans::~IMG_AlphaSpans() = default;

double IMG_AlphaSpans::searchBytes(int w, int h)
{
    const double W = std::max(w, 0), H = std::max(h, 0);
    // At most a run for every second pixel, the rows' first runs, the
    // distance map and a row of its answers.
    return (W + 1) * H / 2 * sizeof(std::pair<int, int>) +
           (H + 1) * sizeof(size_t) + IMG_AlphaDistance::scratchBytes(w, h) +
           3 * W * sizeof(int32_t);
}

bool IMG_AlphaSpans::prepareSearch(int radius)
{
    myNearRadius = -1;
    myNearRow = -1;
    if (myFirst.empty() || !myRaster || radius < 0)
        return false;
    if (!myNear)
        myNear.reset(new IMG_AlphaDistance());
    if (!myNear->init(myRaster, myLo, myHi, radius))
        return false;
    myNearD2.assign(size_t(myWidth), IMG_AlphaDistance::NONE);
    myNearDx.assign(size_t(myWidth), 0);
    myNearDy.assign(size_t(myWidth), 0);
    myNearRadius = radius;
    return true;
}

const int32_t *IMG_AlphaSpans::nearRow(int y)
{
    if (y != myNearRow) {
        myNear->row(y, myNearD2.data(), myNearDx.data(), myNearDy.data());
        myNearRow = y;
    }
    return myNearD2.data();
}

int IMG_AlphaSpans::nearestInRow(int row, int x, int *outX) const
{
    if (row < 0 || row >= getHeight())
        return 0;
    const auto *first = myRuns.data() + myFirst[size_t(row)];
    const auto *last = myRuns.data() + myFirst[size_t(row) + 1];
    if (first == last)
        return 0;
    // The first run that does not end left of x, and the one before it.
    const auto *run = std::lower_bound(
        first, last, x,
        [](const std::pair<int, int> &r, int v) { return r.second < v; });
    int best;
    if (run == last)
        best = (run - 1)->second;
    else if (run->first <= x)
        best = x;
    else if (run == first)
        best = run->first;
    else {
        const long long right = (long long)run->first - x;
        const long long left = (long long)x - (run - 1)->second;
        best = left <= right ? (run - 1)->second : run->first;
    }
    if (outX)
        *outX = best;
    return 1;
}

float IMG_AlphaSpans::distance(int dx, int dy) const
{
    if (myTableSize > 0 && dx < myTableSize && dy < myTableSize)
        return myTable[size_t(dy) * myTableSize + dx];
    return std::sqrt(float(dx) * float(dx) + float(dy) * float(dy));
}

int IMG_AlphaSpans::findNearest(int x, int y, float maxDist, int *outX,
                                int *outY, float *outDist, float minDist)
{
    if (!(maxDist > 0.0f))
        return 0;
    // With the distance map the best distance is known before the search:
    // only the pixels at that distance remain to be told apart. (Below
    // 4096 the squares are exact floats, so the map and the search measure
    // alike.)
    const bool mapped = myNearRadius >= 0 && myNearRadius < 4096 &&
                        minDist < 0.0f && maxDist <= float(myNearRadius) &&
                        x >= 0 && x < myWidth && y >= 0 && y < getHeight();
    if (mapped) {
        const int32_t d2 = nearRow(y)[x];
        if (d2 == IMG_AlphaDistance::NONE)
            return 0;
        if (d2 == 0) {
            // The point itself: nothing is nearer, and no other row is
            // searched.
            if (outX)
                *outX = x;
            if (outY)
                *outY = y;
            if (outDist)
                *outDist = 0.0f;
            return 1;
        }
    }
    // Distances beyond the raster never matter; the table stays small.
    const double limit = double(getHeight()) + 65536.0;
    const int R = int(std::min(double(maxDist) + 2.0, limit));
    const int tableSize = std::min(R, 1024);
    if (tableSize != myTableSize) {
        myTable.assign(size_t(tableSize) * tableSize, 0.0f);
        for (int dy = 0; dy < tableSize; dy++)
            for (int dx = 0; dx < tableSize; dx++)
                myTable[size_t(dy) * tableSize + dx] =
                    std::sqrt(float(dx * dx + dy * dy));
        myTableSize = tableSize;
    }
    float best = maxDist;
    if (mapped) {
        const float d = distance(std::abs(myNearDx[size_t(x)]),
                                 std::abs(myNearDy[size_t(x)]));
        if (d > maxDist)
            return 0;
        // The last pixel at that distance the outward search would meet is
        // the first met searching inward: rows from the farthest offset
        // the distance allows, y + off before y - off.
        for (int off = std::min(int(d), R); off >= 0; off--) {
            for (int side = off ? 1 : 0; side >= 0; side--) {
                const int row = side ? y + off : y - off;
                int nx;
                if (!nearestInRow(row, x, &nx))
                    continue;
                const long long ax = std::llabs((long long)nx - x);
                if (ax >= R || off >= R || distance(int(ax), off) != d)
                    continue;
                if (outX)
                    *outX = nx;
                if (outY)
                    *outY = row;
                if (outDist)
                    *outDist = d;
                return 1;
            }
        }
        best = d;
    }
    // Rows beyond the raster have no runs.
    const int H = getHeight();
    int found = 0;
    for (int off = 0; off <= R && float(off) <= best; off++) {
        if (y - off < 0 && y + off >= H)
            break;
        for (int side = 0; side < (off ? 2 : 1); side++) {
            const int row = side ? y + off : y - off;
            int nx;
            if (!nearestInRow(row, x, &nx))
                continue;
            const long long ax = std::llabs((long long)nx - x);
            if (ax >= R || off >= R)
                continue;
            const float d = distance(int(ax), off);
            if (d <= best && d > minDist) {
                best = d;
                found = 1;
                if (outX)
                    *outX = nx;
                if (outY)
                    *outY = row;
                if (outDist)
                    *outDist = d;
            }
        }
    }
    return found;
}
