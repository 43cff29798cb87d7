#include "img/IMG_ConvolveRaster.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "img/IMG_Raster.h"
#include "img/IMG_Resampler.h"
#include "img/IMG_SimdLevel.h"
#include "util/UT_Interrupt.h"

namespace {

// Values of a row summed over the taps at a time.
const int theChunk = 512;
// The most taps of the integer form (their spread weights: 2 MB).
const size_t theMostTaps = 1024;

// The quotients of m sums in place: each clamped to 0 .. top, then
// trunc((v + 1/2) x reciprocal).
typedef void (*QuotientFn)(int32_t *v, const int32_t *top, const double *r,
                           int m);

void quotientsPlain(int32_t *v, const int32_t *top, const double *r, int m)
{
    for (int x = 0; x < m; x++) {
        const int32_t c = v[x] < 0 ? 0 : v[x] > top[x] ? top[x] : v[x];
        v[x] = int32_t((double(c) + 0.5) * r[x]);
    }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void
quotientsAvx2(int32_t *v, const int32_t *top, const double *r, int m)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256d half = _mm256_set1_pd(0.5);
    int x = 0;
    for (; x + 8 <= m; x += 8) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(v + x));
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(top + x));
        a = _mm256_min_epi32(_mm256_max_epi32(a, zero), t);
        const __m256d lo = _mm256_mul_pd(
            _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(a)), half),
            _mm256_loadu_pd(r + x));
        const __m256d hi = _mm256_mul_pd(
            _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(a, 1)), half),
            _mm256_loadu_pd(r + x + 4));
        const __m256i q = _mm256_set_m128i(_mm256_cvttpd_epi32(hi), _mm256_cvttpd_epi32(lo));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(v + x), q);
    }
    quotientsPlain(v + x, top + x, r + x, m - x);
}
#endif

template <class C>
__attribute__((always_inline)) inline void
convolveInts(C *pix, int W, int H, const std::vector<int32_t> &weights,
             const long long *div, int kw, int kh, int active,
             UT_Interrupt *boss, QuotientFn quotients)
{
    const int hx = kw / 2, hy = kh / 2, PW = W + kw - 1;
    const int32_t max = sizeof(C) == 1 ? 255 : 65535;
    std::vector<int32_t> ring(size_t(kh) * PW * 4), acc(size_t(W) * 4);
    // The source rows come through the sliding window of kh rows centred
    // on the output row (the first and last rows repeated at the edges,
    // the rows already overwritten kept as copies); each is widened to ints
    // once, its edge pixels repeated hx times each side, into a ring.
    const int rowBytes = int(size_t(W) * 4 * sizeof(C));
    IMG_RowWindow window(hy, kh, pix, pix + size_t(H - 1) * W * 4, rowBytes,
                         rowBytes);
    auto load = [&](int index, int32_t *to) {
        const C *row = static_cast<const C *>(window.getRow(index));
        int32_t *mid = to + size_t(hx) * 4;
        for (int i = 0; i < W * 4; i++)
            mid[i] = row[i];
        for (int x = 0; x < hx; x++)
            for (int c = 0; c < 4; c++) {
                to[size_t(x) * 4 + c] = row[c];
                mid[size_t(W + x) * 4 + c] = row[size_t(W - 1) * 4 + c];
            }
    };
    for (int j = 0; j < kh; j++)
        load(j, &ring[size_t(j) * PW * 4]);
    // The taps that weigh anything, each with its four weights repeated
    // along a chunk (chunks start on whole pixels).
    std::vector<int32_t> w(weights), zeros(theChunk, 0);
    for (int c = 0; c < 4; c++)
        if (!(active & (1 << c)))
            w[size_t(hy * kw + hx) * 4 + size_t(c)] = 1;
    std::vector<int> taps;
    std::vector<int32_t> spread(size_t(kw) * kh * theChunk);
    for (int t = 0; t < kw * kh; t++) {
        if (w[size_t(t) * 4] || w[size_t(t) * 4 + 1] || w[size_t(t) * 4 + 2] ||
            w[size_t(t) * 4 + 3])
            taps.push_back(t);
        for (int x = 0; x < theChunk; x++)
            spread[size_t(t) * theChunk + size_t(x)] = w[size_t(t) * 4 + size_t(x & 3)];
    }
    // The channel pattern along a chunk: the largest sum and the
    // divisor's reciprocal. A channel left out is the centre tap alone over 1: it
    // keeps its values.
    std::vector<int32_t> tops(theChunk);
    std::vector<double> rr(theChunk);
    for (int j = 0; j < theChunk; j++) {
        const int c = j & 3;
        const int32_t d = (active & (1 << c)) ? int32_t(div[c]) : 1;
        tops[size_t(j)] = max * d;
        rr[size_t(j)] = 1.0 / double(d);
    }
    for (int y = 0; y < H; y++) {
        // Polled before every output row: the rows done stay filtered.
        if (boss && boss->opInterrupt())
            return;
        // The window of row y holds rows y - hy .. y + hy: its last row
        // is the one new to the ring.
        if (y > 0) {
            window.advance();
            load(kh - 1, &ring[size_t((y + kh - 1) % kh) * PW * 4]);
        }
        // Sums over the taps a chunk of the row at a time, so the chunk's
        // sums stay in the nearest cache while every tap adds to them.
        int32_t *sum = acc.data();
        const int n = W * 4;
        for (int x0 = 0; x0 < n; x0 += theChunk) {
            const int x1 = std::min(n, x0 + theChunk);
            std::fill(sum + x0, sum + x1, 0);
            // Three taps a pass: a third of the passes over the sums.
            const int32_t *src[3], *wt[3];
            size_t t = 0;
            for (; t < taps.size(); t += 3) {
                const size_t m = std::min<size_t>(3, taps.size() - t);
                for (size_t k = 0; k < 3; k++) {
                    // A missing third tap weighs the row's first with 0.
                    const int tap = taps[t + (k < m ? k : 0)];
                    const int j = tap / kw, i = tap % kw;
                    src[k] = &ring[size_t((y + j) % kh) * PW * 4 + size_t(i) * 4];
                    wt[k] = (k < m ? &spread[size_t(tap) * theChunk] : zeros.data()) - x0;
                }
                const int32_t *s0 = src[0], *s1 = src[1], *s2 = src[2];
                const int32_t *w0 = wt[0], *w1 = wt[1], *w2 = wt[2];
                for (int x = x0; x < x1; x++)
                    sum[x] += w0[x] * s0[x] + w1[x] * s1[x] + w2[x] * s2[x];
            }
        }
        // The quotients floor(v / d) of the sums clamped to 0 .. max x d:
        // (v + 1/2) / d lies at least 1 / 2d from any whole number, far
        // more than the rounding of the double product, so truncating it
        // gives the quotient exactly.
        C *out = pix + size_t(y) * W * 4;
        for (int x0 = 0; x0 < n; x0 += theChunk) {
            const int m = std::min(n - x0, theChunk);
            int32_t *v0 = sum + x0;
            quotients(v0, tops.data(), rr.data(), m);
        }
        for (int x = 0; x < n; x++)
            out[x] = C(sum[x]);
    }
}

template <class C>
void convolvePlain(C *pix, int W, int H, const std::vector<int32_t> &w,
                   const long long *div, int kw, int kh, int active,
                   UT_Interrupt *boss)
{
    convolveInts(pix, W, H, w, div, kw, kh, active, boss, quotientsPlain);
}

#if defined(__x86_64__) || defined(__i386__)
// The same loops compiled for AVX2 (eight 32-bit products at once), used
// where the processor has it.
template <class C>
__attribute__((target("avx2"))) void
convolveAvx2(C *pix, int W, int H, const std::vector<int32_t> &w,
             const long long *div, int kw, int kh, int active,
             UT_Interrupt *boss)
{
    convolveInts(pix, W, H, w, div, kw, kh, active, boss, quotientsAvx2);
}
#endif

template <class C>
void convolveBest(C *pix, int W, int H, const std::vector<int32_t> &w,
                  const long long *div, int kw, int kh, int active,
                  UT_Interrupt *boss)
{
#if defined(__x86_64__) || defined(__i386__)
    if (IMGgetSimdLevel() == IMG_SIMD_AVX2) {
        convolveAvx2(pix, W, H, w, div, kw, kh, active, boss);
        return;
    }
#endif
    convolvePlain(pix, W, H, w, div, kw, kh, active, boss);
}

} // namespace

bool IMGconvolveInteger(IMG_Raster &r, const long long *weights,
                        const long long divisor[4], int kw, int kh, int mask,
                        UT_Interrupt *boss)
{
    const int W = r.getXres(), H = r.getYres();
    if (!r.getPixels() || W < 1 || H < 1 || kw < 1 || kh < 1)
        return false;
    const long long max = r.getDepth() == 1 ? 65535 : 255;
    const size_t taps = size_t(kw) * size_t(kh);
    // Each tap keeps a chunk of spread weights: large kernels take the
    // general form.
    if (taps > theMostTaps)
        return false;
    std::vector<int32_t> w(taps * 4, 0);
    long long div[4] = {0, 0, 0, 0};
    int active = 0;
    for (int c = 0; c < 4; c++) {
        if (!(mask & (1 << c)) || divisor[c] == 0)
            continue;
        // The channel's sums and divisor over their common divisor: the
        // quotients stay the same.
        long long g = std::llabs(divisor[c]);
        for (size_t t = 0; t < taps; t++)
            g = std::gcd(g, std::llabs(weights[t * 4 + size_t(c)]));
        if (g == 0)
            g = 1;
        double bound = 0;
        for (size_t t = 0; t < taps; t++)
            bound += double(std::llabs(weights[t * 4 + size_t(c)] / g));
        // The sums, and the divisor times max + 1 (the quotient's check),
        // within 32 bits.
        if (bound * double(max) >= 2147483647.0 ||
            double(std::llabs(divisor[c] / g)) * double(max + 1) >= 2147483647.0)
            return false;
        for (size_t t = 0; t < taps; t++)
            w[t * 4 + size_t(c)] = int32_t(weights[t * 4 + size_t(c)] / g);
        div[c] = divisor[c] / g;
        active |= 1 << c;
    }
    if (!active)
        return true;
    if (r.getDepth() == 1)
        convolveBest(reinterpret_cast<unsigned short *>(r.getRaster16()), W, H, w, div, kw, kh, active, boss);
    else
        convolveBest(reinterpret_cast<unsigned char *>(r.getRaster()), W, H, w, div, kw, kh, active, boss);
    return true;
}
