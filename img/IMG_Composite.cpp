// Compositing of one raster into another: the per-operation pixel
// functions of the four depth pairs, the clipping of the source against
// the destination, the dissolve pre-pass, field merging, and the banding
// of rows over the image worker threads.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "img/IMG_DissolveRow.h"
#include "img/IMG_Raster.h"
#include "img/IMG_RasterPrivate.h"
#include "img/IMG_RowKernels.h"
#include "util/UT_Env.h"
#include "util/UT_Interrupt.h"
#include "util/UT_ThreadSet.h"

namespace {

typedef unsigned char U8;
typedef unsigned short U16;

template <class T> struct Depth;
template <> struct Depth<U8> {
    static constexpr unsigned MAX = 255, BITS = 8, HALF = 128;
};
template <> struct Depth<U16> {
    static constexpr unsigned MAX = 65535, BITS = 16, HALF = 32768;
};

// A channel value of depth From brought to depth To.
template <class To, class From> inline unsigned conv(unsigned v)
{
    if (sizeof(To) == sizeof(From))
        return v;
    if (sizeof(To) == 1)
        return v >> 8;
    return v * 257u;
}

// Alpha of either depth at 16 bits, for comparisons across depths.
template <class T> inline unsigned wide(unsigned a)
{
    return sizeof(T) == 1 ? a * 257u : a;
}

} // namespace

// What a composite derives from its settings.
struct IMG_CompositeState {
    // Dissolve factor: the 24-bit fraction scales channels of both depths
    // (a 16-bit fraction of 65536 would take 1 off a full channel at 0
    // and at 1).
    int fadeV = 0;
    unsigned k24 = 0;
    // Emboss light record (the caller's) and what is derived from it.
    float light[11];
    float dir[3] = {0, 0, 0};
    int ambientInt = 0;
    float diffuse255 = 0, specular255 = 0;
    float power[256] = {};

    explicit IMG_CompositeState(const IMG_CompositeParams &params)
    {
        deriveFade(params.fade);
        for (int i = 0; i < 11; i++)
            light[i] = params.light[i];
        derive();
    }

    // The factor's 8-bit step V = nearest(f x 255) picks the engine;
    // within 0..255 the fraction is nearest(f x 16777215) of 16777215
    // (nearest(x) = floor(x + 0.5)), held within 0..16777215 so that a
    // factor a little above 1 whose step still rounds to 255 cannot fade
    // the destination by a negative amount.
    void deriveFade(float f)
    {
        const long long v = IMGtrunc(std::floor(double(f) * 255.0 + 0.5));
        fadeV = int(v < -(1LL << 30) ? -(1LL << 30) : v > (1LL << 30) ? (1LL << 30) : v);
        if (fadeV >= 0 && fadeV <= 255) {
            const long long k = IMGtrunc(std::floor(double(f) * 16777215.0 + 0.5));
            k24 = unsigned(k < 0 ? 0 : k > 16777215 ? 16777215 : k);
        }
    }

    void derive()
    {
        double len = std::sqrt(double(light[0]) * light[0] +
                               double(light[1]) * light[1] +
                               double(light[2]) * light[2]);
        for (int i = 0; i < 3; i++)
            dir[i] = len > 0 ? float(light[i] / len) : 0.0f;
        const long long amb = IMGtrunc(double(light[6]) * 255.0);
        ambientInt = int(amb < -(1LL << 30) ? -(1LL << 30) : amb > (1LL << 30) ? (1LL << 30) : amb);
        diffuse255 = light[7] * 255.0f;
        specular255 = light[8] * 255.0f;
    }
    void buildPower()
    {
        for (int i = 0; i < 256; i++)
            power[i] = std::pow(float(i) * (1.0f / 255.0f), light[9]);
    }
};

namespace {

// The image worker threads, made on first use. One set serves every
// cook: the lock makes it on first use and gives it to one job at a time,
// so cooks on several threads take turns on the workers.
std::unique_ptr<UT_ThreadSet> &threadSet()
{
    static std::unique_ptr<UT_ThreadSet> threads;
    return threads;
}

std::mutex &threadSetLock()
{
    static std::mutex lock;
    return lock;
}

// Pixel functions. Each runs over count pixels of four channels.

// --- over ---------------------------------------------------------------
// The 8-bit "over" runs on vector registers: d = s + d (65535 - 257 sa),
// rounded; at sa 255 that is s and at sa 0 with no colour it is d, the
// two shortcuts of the other depths.
void over88(void *dv, void *sv, int n, const IMG_CompositeState *)
{
    IMGoverRow88(static_cast<U8 *>(dv), static_cast<const U8 *>(sv), n);
}

void over816(void *dv, void *sv, int n, const IMG_CompositeState *)
{
    U8 *d = static_cast<U8 *>(dv);
    const U16 *s = static_cast<const U16 *>(sv);
    for (; n > 0; n--, d += 4, s += 4) {
        unsigned as = s[3];
        if (as >= 65407u) {
            for (int c = 0; c < 4; c++)
                d[c] = U8(s[c] >> 8);
            continue;
        }
        if (as == 0 && s[0] == 0 && s[1] == 0 && s[2] == 0)
            continue;
        unsigned k = 65535u - as;
        for (int c = 0; c < 4; c++) {
            unsigned v = (d[c] * k + ((unsigned(s[c]) + 1) << 8)) >> 16;
            d[c] = U8(v > 255 ? 255 : v);
        }
    }
}

void over1616(void *dv, void *sv, int n, const IMG_CompositeState *)
{
    U16 *d = static_cast<U16 *>(dv);
    const U16 *s = static_cast<const U16 *>(sv);
    for (; n > 0; n--, d += 4, s += 4) {
        unsigned as = s[3];
        if (as >= 65407u) {
            std::memcpy(d, s, 8);
            continue;
        }
        if (as == 0 && s[0] == 0 && s[1] == 0 && s[2] == 0)
            continue;
        unsigned k = 65535u - as;
        for (int c = 0; c < 4; c++) {
            unsigned t = ((d[c] * k) >> 2) + ((unsigned(s[c]) + 1) << 14);
            d[c] = U16(t > 0x3FFFFFFFu ? 65535u : t >> 14);
        }
    }
}

// An 8-bit source on a 16-bit destination: copied widened at full alpha,
// otherwise the destination times the source's 8-bit transparency in
// 24-bit fixed point with the source as its high byte, one unit up; a sum
// past 2^24 saturates.
void over168(void *dv, void *sv, int n, const IMG_CompositeState *)
{
    U16 *d = static_cast<U16 *>(dv);
    const U8 *s = static_cast<const U8 *>(sv);
    for (; n > 0; n--, d += 4, s += 4) {
        unsigned as = s[3];
        if (as == 255) {
            for (int c = 0; c < 4; c++)
                d[c] = U16(s[c] * 257u);
            continue;
        }
        if (as == 0 && s[0] == 0 && s[1] == 0 && s[2] == 0)
            continue;
        const unsigned k = 255u - as;
        for (int c = 0; c < 4; c++) {
            const unsigned t = d[c] * k + (unsigned(s[c]) << 16) + 256u;
            d[c] = U16(t > 0xFFFFFFu ? 65535u : t >> 8);
        }
    }
}

// --- under --------------------------------------------------------------
void under88(void *dv, void *sv, int n, const IMG_CompositeState *)
{
    U8 *d = static_cast<U8 *>(dv);
    const U8 *s = static_cast<const U8 *>(sv);
    for (; n > 0; n--, d += 4, s += 4) {
        unsigned ad = d[3];
        if (ad == 255)
            continue;
        unsigned k = 65535u - ad * 257u;
        for (int c = 0; c < 4; c++) {
            unsigned v = (s[c] * k + (unsigned(d[c]) << 16) + 32768u) >> 16;
            d[c] = U8(v > 255 ? 255 : v);
        }
    }
}

// A 16-bit source under an 8-bit destination: the source times the
// destination's 8-bit transparency, in 8-bit units, rounded.
void under816(void *dv, void *sv, int n, const IMG_CompositeState *)
{
    U8 *d = static_cast<U8 *>(dv);
    const U16 *s = static_cast<const U16 *>(sv);
    for (; n > 0; n--, d += 4, s += 4) {
        const unsigned ad = d[3];
        if (ad >= 255u)
            continue;
        const unsigned k = 255u - ad;
        for (int c = 0; c < 4; c++) {
            unsigned v = (s[c] * k + (unsigned(d[c]) << 16) + 32768u) >> 16;
            d[c] = U8(v > 255 ? 255 : v);
        }
    }
}

// 30-bit fixed point: the source's and the transparency's halves
// multiplied, the destination counted one unit up; a sum past 2^30
// saturates. A transparent black source leaves the destination as it is,
// as over does (the unit up would otherwise lift every channel by one).
void under1616(void *dv, void *sv, int n, const IMG_CompositeState *)
{
    U16 *d = static_cast<U16 *>(dv);
    const U16 *s = static_cast<const U16 *>(sv);
    for (; n > 0; n--, d += 4, s += 4) {
        const unsigned ad = d[3];
        if (ad >= 65535u || (s[0] | s[1] | s[2] | s[3]) == 0)
            continue;
        const unsigned long long k = 65535u - ad;
        for (int c = 0; c < 4; c++) {
            const unsigned long long t =
                (unsigned long long)(s[c] >> 1) * (k >> 1) +
                ((unsigned long long)(d[c] + 1u) << 14);
            d[c] = U16(t > 0x3FFFFFFFull ? 65535u : t >> 14);
        }
    }
}

// An 8-bit source under a 16-bit destination: 24-bit fixed point, the
// destination counted one unit up; a sum past 2^24 saturates. A
// transparent black source leaves the destination as it is: counted one
// unit up there too, every pixel with nothing under it would brighten by
// one each time.
void under168(void *dv, void *sv, int n, const IMG_CompositeState *)
{
    U16 *d = static_cast<U16 *>(dv);
    const U8 *s = static_cast<const U8 *>(sv);
    for (; n > 0; n--, d += 4, s += 4) {
        const unsigned ad = d[3];
        if (ad >= 65535u || (s[0] | s[1] | s[2] | s[3]) == 0)
            continue;
        const unsigned k = 65535u - ad;
        for (int c = 0; c < 4; c++) {
            const unsigned t = s[c] * k + ((unsigned(d[c]) + 1u) << 8);
            d[c] = U16(t > 0xFFFFFFu ? 65535u : t >> 8);
        }
    }
}

// --- atop ---------------------------------------------------------------
inline unsigned scaled88(unsigned p, unsigned a)
{
    if (a == 0)
        return 0;
    if (a >= 255)
        return p * 257u;
    return (p * a * 257u + 32768u) >> 8;
}

void atop88(void *dv, void *sv, int n, const IMG_CompositeState *)
{
    U8 *d = static_cast<U8 *>(dv);
    const U8 *s = static_cast<const U8 *>(sv);
    for (; n > 0; n--, d += 4, s += 4) {
        unsigned ad = d[3], ks = 255u - s[3];
        for (int c = 0; c < 4; c++) {
            unsigned v = scaled88(s[c], ad) + scaled88(d[c], ks);
            d[c] = U8((v > 65535u ? 65535u : v) >> 8);
        }
    }
}

// A 16-bit source atop an 8-bit destination, summed in 16-bit units:
// the source by the destination's 8-bit alpha, the destination by the
// source's 16-bit transparency.
void atop816(void *dv, void *sv, int n, const IMG_CompositeState *)
{
    U8 *d = static_cast<U8 *>(dv);
    const U16 *s = static_cast<const U16 *>(sv);
    for (; n > 0; n--, d += 4, s += 4) {
        const unsigned ad = d[3], k = 65535u - s[3];
        for (int c = 0; c < 4; c++) {
            const unsigned S = ad == 0 ? 0u : ad >= 255u ? unsigned(s[c])
                                                         : (s[c] * ad + 32768u) >> 8;
            const unsigned D = k == 0 ? 0u : k >= 65535u ? d[c] * 257u
                                                         : (d[c] * k + 32768u) >> 8;
            const unsigned v = S + D;
            d[c] = U8((v > 65535u ? 65535u : v) >> 8);
        }
    }
}

// The scaled products of the 16-bit atop in 30-bit fixed point: zero at
// factor 0, the channel's full 30-bit form at full factor.
inline unsigned long long scaled1616(unsigned long long p, unsigned f)
{
    if (f == 0)
        return 0;
    if (f >= 65535u)
        return (p << 14) | (p >> 2);
    return (p * f + 32768u) >> 2;
}

void atop1616(void *dv, void *sv, int n, const IMG_CompositeState *)
{
    U16 *d = static_cast<U16 *>(dv);
    const U16 *s = static_cast<const U16 *>(sv);
    for (; n > 0; n--, d += 4, s += 4) {
        const unsigned ad = d[3], k = 65535u - s[3];
        for (int c = 0; c < 4; c++) {
            const unsigned long long v = scaled1616(s[c], ad) + scaled1616(d[c], k);
            d[c] = U16((v > 0x3FFFFFFFull ? 0x3FFFFFFFull : v) >> 14);
        }
    }
}

// An 8-bit source atop a 16-bit destination, summed in 16-bit units: the
// source by the destination's 16-bit alpha, the destination by the
// source's 8-bit transparency.
void atop168(void *dv, void *sv, int n, const IMG_CompositeState *)
{
    U16 *d = static_cast<U16 *>(dv);
    const U8 *s = static_cast<const U8 *>(sv);
    for (; n > 0; n--, d += 4, s += 4) {
        const unsigned ad = d[3], k = 255u - s[3];
        for (int c = 0; c < 4; c++) {
            const unsigned S = ad == 0 ? 0u : ad >= 65535u ? s[c] * 257u
                                                           : (s[c] * ad + 128u) >> 8;
            const unsigned D = k == 0 ? 0u : k >= 255u ? unsigned(d[c])
                                                       : (d[c] * k + 128u) >> 8;
            const unsigned v = S + D;
            d[c] = U16(v > 65535u ? 65535u : v);
        }
    }
}

// --- the operations shared by all depth pairs -------------------------
template <class D, class S>
void destIn(void *dv, void *sv, int n, const IMG_CompositeState *)
{
    D *d = static_cast<D *>(dv);
    const S *s = static_cast<const S *>(sv);
    const unsigned amax = Depth<S>::MAX, bits = Depth<S>::BITS;
    for (; n > 0; n--, d += 4, s += 4) {
        unsigned long long as = s[3];
        if (as == amax)
            continue;
        if (as == 0) {
            d[0] = d[1] = d[2] = d[3] = 0;
            continue;
        }
        for (int c = 0; c < 4; c++)
            d[c] = D((d[c] * as + amax) >> bits);
    }
}

template <class D, class S, bool trunc>
void destOut(void *dv, void *sv, int n, const IMG_CompositeState *)
{
    D *d = static_cast<D *>(dv);
    const S *s = static_cast<const S *>(sv);
    const unsigned amax = Depth<S>::MAX, bits = Depth<S>::BITS;
    const unsigned half = trunc ? 0 : Depth<S>::HALF;
    for (; n > 0; n--, d += 4, s += 4) {
        unsigned long long as = s[3];
        if (as == 0)
            continue;
        if (as == amax) {
            d[0] = d[1] = d[2] = d[3] = 0;
            continue;
        }
        for (int c = 0; c < 4; c++)
            d[c] = D((d[c] * (amax - as) + half) >> bits);
    }
}

// The 8-bit pair rounds its factor through 16 bits.
void destOut88(void *dv, void *sv, int n, const IMG_CompositeState *)
{
    U8 *d = static_cast<U8 *>(dv);
    const U8 *s = static_cast<const U8 *>(sv);
    for (; n > 0; n--, d += 4, s += 4) {
        unsigned as = s[3];
        if (as == 0)
            continue;
        if (as == 255) {
            d[0] = d[1] = d[2] = d[3] = 0;
            continue;
        }
        unsigned k = 65535u - as * 257u;
        for (int c = 0; c < 4; c++)
            d[c] = U8((d[c] * k + 32768u) >> 16);
    }
}

// The 8-bit sum saturates byte by byte, sixteen bytes at a time.
void add88(void *dv, void *sv, int n, const IMG_CompositeState *)
{
    U8 *d = static_cast<U8 *>(dv);
    const U8 *s = static_cast<const U8 *>(sv);
    int i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n * 4; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i), _mm_adds_epu8(a, b));
    }
#endif
    for (; i < n * 4; i++) {
        const unsigned v = unsigned(d[i]) + s[i];
        d[i] = U8(v > 255u ? 255u : v);
    }
}

template <class D, class S>
void add(void *dv, void *sv, int n, const IMG_CompositeState *)
{
    D *d = static_cast<D *>(dv);
    const S *s = static_cast<const S *>(sv);
    for (int i = 0; i < n * 4; i++) {
        unsigned v = d[i] + conv<D, S>(s[i]);
        d[i] = D(v > Depth<D>::MAX ? Depth<D>::MAX : v);
    }
}

template <class D, class S>
void subtract(void *dv, void *sv, int n, const IMG_CompositeState *)
{
    D *d = static_cast<D *>(dv);
    const S *s = static_cast<const S *>(sv);
    for (int i = 0; i < n * 4; i++) {
        unsigned t = conv<D, S>(s[i]);
        d[i] = D(d[i] > t ? d[i] - t : 0);
    }
}

template <class D, class S>
void minus(void *dv, void *sv, int n, const IMG_CompositeState *)
{
    D *d = static_cast<D *>(dv);
    const S *s = static_cast<const S *>(sv);
    for (int i = 0; i < n * 4; i++) {
        unsigned t = conv<D, S>(s[i]);
        d[i] = D(t > d[i] ? t - d[i] : 0);
    }
}

template <class D, class S>
void difference(void *dv, void *sv, int n, const IMG_CompositeState *)
{
    D *d = static_cast<D *>(dv);
    const S *s = static_cast<const S *>(sv);
    for (int i = 0; i < n * 4; i++) {
        unsigned t = conv<D, S>(s[i]);
        d[i] = D(t > d[i] ? t - d[i] : d[i] - t);
    }
}

template <class D, class S>
void replace(void *dv, void *sv, int n, const IMG_CompositeState *)
{
    D *d = static_cast<D *>(dv);
    const S *s = static_cast<const S *>(sv);
    if (sizeof(D) == sizeof(S)) {
        std::memcpy(d, s, size_t(n) * 4 * sizeof(D));
        return;
    }
    for (int i = 0; i < n * 4; i++)
        d[i] = D(conv<D, S>(s[i]));
}

template <class D, class S>
void readBack(void *dv, void *sv, int n, const IMG_CompositeState *)
{
    const D *d = static_cast<const D *>(dv);
    S *s = static_cast<S *>(sv);
    for (int i = 0; i < n * 4; i++)
        s[i] = S(conv<S, D>(d[i]));
}

template <class D, class S>
void multiply(void *dv, void *sv, int n, const IMG_CompositeState *)
{
    D *d = static_cast<D *>(dv);
    const S *s = static_cast<const S *>(sv);
    const unsigned long long smax = Depth<S>::MAX, half = Depth<S>::HALF;
    for (int i = 0; i < n * 4; i++)
        d[i] = D((d[i] * (unsigned long long)s[i] + half) / smax);
}

template <class D, class S, bool higher>
void keepAlpha(void *dv, void *sv, int n, const IMG_CompositeState *)
{
    D *d = static_cast<D *>(dv);
    const S *s = static_cast<const S *>(sv);
    for (; n > 0; n--, d += 4, s += 4) {
        unsigned as = wide<S>(s[3]), ad = wide<D>(d[3]);
        if (higher ? as > ad : as < ad)
            for (int c = 0; c < 4; c++)
                d[c] = D(conv<D, S>(s[c]));
    }
}

// Source scaled by the destination alpha (inside) or by its complement
// (outside).
template <class D, class S, bool out>
void inside(void *dv, void *sv, int n, const IMG_CompositeState *)
{
    D *d = static_cast<D *>(dv);
    const S *s = static_cast<const S *>(sv);
    const unsigned amax = Depth<D>::MAX;
    for (; n > 0; n--, d += 4, s += 4) {
        unsigned ad = d[3];
        if (ad == (out ? 0u : amax)) {
            for (int c = 0; c < 4; c++)
                d[c] = D(conv<D, S>(s[c]));
            continue;
        }
        if (ad == (out ? amax : 0u)) {
            d[0] = d[1] = d[2] = d[3] = 0;
            continue;
        }
        unsigned long long f = out ? amax - ad : ad;
        for (int c = 0; c < 4; c++) {
            unsigned long long v;
            if (sizeof(D) == 1 && sizeof(S) == 1)
                v = (s[c] * f * 257u + 32768u) >> 16;
            else if (sizeof(S) == 2)
                v = (s[c] * f + 32768u) >> 16;
            else
                v = (s[c] * f + 128u) >> 8;
            d[c] = D(v);
        }
    }
}

// The 8-bit outside forms its complement through 16 bits.
void outside88(void *dv, void *sv, int n, const IMG_CompositeState *)
{
    U8 *d = static_cast<U8 *>(dv);
    const U8 *s = static_cast<const U8 *>(sv);
    for (; n > 0; n--, d += 4, s += 4) {
        unsigned ad = d[3];
        if (ad == 0) {
            std::memcpy(d, s, 4);
            continue;
        }
        if (ad == 255) {
            d[0] = d[1] = d[2] = d[3] = 0;
            continue;
        }
        unsigned k = 65535u - ad * 257u;
        for (int c = 0; c < 4; c++)
            d[c] = U8((s[c] * k + 32768u) >> 16);
    }
}

// Clamped to 0..max.
template <class D> inline D clampTo(long long v)
{
    return D(v < 0 ? 0 : v > (long long)Depth<D>::MAX ? Depth<D>::MAX : v);
}

template <class D, class S>
void dissolve(void *dv, void *sv, int n, const IMG_CompositeState *state)
{
    D *d = static_cast<D *>(dv);
    const S *s = static_cast<const S *>(sv);
    const IMG_CompositeState &st = *state;
    if (st.fadeV >= 0 && st.fadeV <= 255) {
        if (sizeof(S) == 1) {
            // An 8-bit channel times a 24-bit fraction fits 32 bits.
            const uint32_t k = st.k24;
            for (int i = 0; i < n * 4; i++) {
                const uint32_t t = (uint32_t(s[i]) * k + 8388608u) >> 24;
                const uint32_t v = d[i] + conv<D, S>(t);
                d[i] = D(v > Depth<D>::MAX ? Depth<D>::MAX : v);
            }
            return;
        }
        for (int i = 0; i < n * 4; i++) {
            const unsigned long long t =
                (s[i] * (unsigned long long)st.k24 + 8388608u) >> 24;
            unsigned v = d[i] + conv<D, S>(unsigned(t));
            d[i] = D(v > Depth<D>::MAX ? Depth<D>::MAX : v);
        }
        return;
    }
    // A factor beyond 0..1 extrapolates: the pre-pass scaled the
    // destination by 1 - f (clamped), the source adds f times itself, and
    // the sum is clamped to the channel range.
    const long long v = st.fadeV;
    for (int i = 0; i < n * 4; i++) {
        long long t = (long long)conv<D, S>(s[i]) * v;
        t = t >= 0 ? (t + 127) / 255 : -((-t + 127) / 255);
        d[i] = clampTo<D>(d[i] + t);
    }
}

// The 8-bit dissolve of the overlap: B faded and A added in one pass.
void dissolveFused88(void *dv, void *sv, int n,
                     const IMG_CompositeState *state)
{
    const IMG_CompositeState &st = *state;
    IMGdissolveRow8(static_cast<U8 *>(dv), static_cast<const U8 *>(sv),
                    size_t(n) * 4, 16777215u - st.k24, st.k24);
}

template <class D, class S>
void emboss(void *dv, void *sv, int n, const IMG_CompositeState *state)
{
    D *d = static_cast<D *>(dv);
    const unsigned char *s = static_cast<const unsigned char *>(sv);
    const IMG_CompositeState &st = *state;
    const float scale = st.light[10];
    for (; n > 0; n--, d += 4, s += 4 * sizeof(S)) {
        float gx, gy;
        if (sizeof(S) == 1) {
            gx = float(short(U16(s[0] | (s[1] << 8))));
            gy = float(short(U16(s[2] | (s[3] << 8))));
        } else {
            int ix, iy;
            std::memcpy(&ix, s, 4);
            std::memcpy(&iy, s + 4, 4);
            gx = float(ix) * (1.0f / 65536.0f);
            gy = float(iy) * (1.0f / 65536.0f);
        }
        // The slopes scaled by -1/32768; the light's cosine with the
        // normal (nx, ny, 1) divided by the normal's length.
        const float nx = gx * scale * (-1.0f / 32768.0f);
        const float ny = gy * scale * (-1.0f / 32768.0f);
        float dot = (st.dir[0] * nx + st.dir[1] * ny + st.dir[2]) /
                    std::sqrt(nx * nx + ny * ny + 1.0f);
        if (!(dot > 0.0f))
            dot = 0.0f;
        int idx = int(dot * 255.0f + 0.5f);
        if (idx > 255)
            idx = 255;
        float spec = st.power[idx] * st.specular255;
        long long factor = st.ambientInt + IMGtrunc(st.diffuse255 * dot);
        long long sp = IMGtrunc(spec);
        // Light records from a synth may hold anything: keep the products
        // within 64 bits.
        const long long lim = 1LL << 31;
        factor = factor < -lim ? -lim : factor > lim ? lim : factor;
        sp = sp < -lim ? -lim : sp > lim ? lim : sp;
        for (int c = 0; c < 3; c++) {
            long long v = sizeof(D) == 1
                              ? ((d[c] * factor) >> 8) + sp
                              : ((d[c] * factor + 128) >> 8) + sp * 257;
            d[c] = clampTo<D>(v);
        }
    }
}

struct FnSet {
    IMG_PixelFn f[4];
};

#define IMG_PAIRS(name)                                                      \
    {                                                                        \
        {                                                                    \
            name<U8, U8>, name<U8, U16>, name<U16, U16>, name<U16, U8>       \
        }                                                                    \
    }

bool pixelFunctions(int code, FnSet &out)
{
    switch (code) {
    case IMG_COMP_OVER:
        out = {{over88, over816, over1616, over168}};
        return true;
    case IMG_COMP_UNDER:
        out = {{under88, under816, under1616, under168}};
        return true;
    case IMG_COMP_ATOP:
        out = {{atop88, atop816, atop1616, atop168}};
        return true;
    case IMG_COMP_DEST_IN:
        out = IMG_PAIRS(destIn);
        return true;
    case IMG_COMP_DEST_OUT:
        out = {{destOut88, destOut<U8, U16, false>, destOut<U16, U16, false>,
                destOut<U16, U8, false>}};
        return true;
    case IMG_COMP_ADD:
        out = {{add88, add<U8, U16>, add<U16, U16>, add<U16, U8>}};
        return true;
    case IMG_COMP_SUBTRACT:
        out = IMG_PAIRS(subtract);
        return true;
    case IMG_COMP_DEST_OUT_TRUNC:
        out = {{destOut<U8, U8, true>, destOut<U8, U16, true>,
                destOut<U16, U16, true>, destOut<U16, U8, true>}};
        return true;
    case IMG_COMP_REPLACE:
    case IMG_COMP_FIELD_MERGE:
        out = IMG_PAIRS(replace);
        return true;
    case IMG_COMP_READ_BACK:
        out = IMG_PAIRS(readBack);
        return true;
    case IMG_COMP_DISSOLVE:
        out = IMG_PAIRS(dissolve);
        return true;
    case IMG_COMP_DIFFERENCE:
        out = IMG_PAIRS(difference);
        return true;
    case IMG_COMP_EMBOSS:
        out = IMG_PAIRS(emboss);
        return true;
    case IMG_COMP_MULTIPLY:
    case IMG_COMP_MULTIPLY_CLIP:
        out = IMG_PAIRS(multiply);
        return true;
    case IMG_COMP_KEEP_LOWER_ALPHA:
        out = {{keepAlpha<U8, U8, false>, keepAlpha<U8, U16, false>,
                keepAlpha<U16, U16, false>, keepAlpha<U16, U8, false>}};
        return true;
    case IMG_COMP_KEEP_HIGHER_ALPHA:
        out = {{keepAlpha<U8, U8, true>, keepAlpha<U8, U16, true>,
                keepAlpha<U16, U16, true>, keepAlpha<U16, U8, true>}};
        return true;
    case IMG_COMP_IN:
        out = {{inside<U8, U8, false>, inside<U8, U16, false>,
                inside<U16, U16, false>, inside<U16, U8, false>}};
        return true;
    case IMG_COMP_OUT:
        out = {{outside88, inside<U8, U16, true>, inside<U16, U16, true>,
                inside<U16, U8, true>}};
        return true;
    case IMG_COMP_MINUS:
        out = IMG_PAIRS(minus);
        return true;
    default:
        return false;
    }
}

void runCompositeJob(void *data)
{
    IMG_CompositeJob *job = static_cast<IMG_CompositeJob *>(data);
    char *d = job->dst;
    char *s = job->src;
    for (int r = 0; r < job->rows; r++) {
        job->fn(d, s, job->width, job->state);
        d += job->dstStride;
        s += job->srcStride;
    }
}

// opEnd for every opStart, whatever the answer.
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

} // namespace

void IMG_Raster::setOperation(int code)
{
    myCompositeOp = code;
    FnSet set;
    // A code without pixel functions of its own (4, 6, 9 and 10 without
    // the clip bit, or any code outside the table) is stored, and the
    // functions of the previous operation stay in force.
    if (pixelFunctions(code, set))
        for (int i = 0; i < 4; i++)
            myPixelFn[i] = set.f[i];
}

UT_ThreadSet *IMG_Raster::getThreadSet()
{
    std::lock_guard<std::mutex> hold(threadSetLock());
    std::unique_ptr<UT_ThreadSet> &threads = threadSet();
    if (!threads) {
        if (UTgetEnv("ZORB_THREAD_NOIMG"))
            threads.reset(new UT_ThreadSet(1, 1));
        else
            threads.reset(new UT_ThreadSet(0, 0));
    }
    return threads.get();
}

void IMG_Raster::resetCompositeStateForTest()
{
    std::lock_guard<std::mutex> hold(threadSetLock());
    threadSet().reset();
}

void IMG_Raster::runOnWorkers(void (*job)(void *), void *records,
                              long stride)
{
    IMGrunBands(getThreadSet(), job, records, stride);
}

void IMGrunBands(UT_ThreadSet *threads, void (*job)(void *), void *records,
                 long stride)
{
    std::lock_guard<std::mutex> hold(threadSetLock());
    threads->setJob(job);
    threads->setData(records, stride);
    threads->startAll();
    threads->wait(1);
}

void IMG_Raster::clearOutside()
{
    void *base = getPixels();
    if (!base)
        return;
    const int W = myWidth, H = myHeight, bpp = getBytesPerPixel();
    int x = myWorkX, y = myWorkY, w = myWorkW, h = myWorkH;
    // An empty or misplaced rectangle leaves nothing to keep.
    if (w < 0)
        w = 0;
    if (h < 0)
        h = 0;
    x = x < 0 ? 0 : x > W ? W : x;
    y = y < 0 ? 0 : y > H ? H : y;
    if (x + w > W)
        w = W - x;
    if (y + h > H)
        h = H - y;
    char *p = static_cast<char *>(base);
    const size_t row = size_t(W) * bpp;
    std::memset(p, 0, size_t(y) * row);
    for (int r = y; r < y + h; r++) {
        char *line = p + size_t(r) * row;
        std::memset(line, 0, size_t(x) * bpp);
        std::memset(line + size_t(x + w) * bpp, 0, size_t(W - x - w) * bpp);
    }
    std::memset(p + size_t(y + h) * row, 0, size_t(H - y - h) * row);
}

void IMG_Raster::composite(const IMG_Raster *src, short x, short y,
                           const IMG_CompositeParams &params)
{
    if (!src || !getPixels() || !src->getPixels())
        return;
    const int pair = myDepth == 0 ? (src->myDepth == 0 ? 0 : 1)
                                  : (src->myDepth == 0 ? 3 : 2);
    IMG_PixelFn fn = myPixelFn[pair];
    const int op = myCompositeOp;
    if (!fn)
        return;
    UT_ThreadSet *threads = getThreadSet();

    const int sbpp = src->getBytesPerPixel(), dbpp = getBytesPerPixel();
    const long sstride = long(src->myWidth) * sbpp;
    const long dstride = long(myWidth) * dbpp;
    char *sp = static_cast<char *>(src->getPixels()) +
               (long(src->myRegionY) * src->myWidth + src->myRegionX) * sbpp;
    int w = src->myRegionW, h = src->myRegionH;
    int dx = x + int(myRegionX), dy = y + int(myRegionY);
    if (dx < 0) {
        w += dx;
        sp += long(-dx) * sbpp;
        dx = 0;
    }
    if (dy < 0) {
        h += dy;
        sp += long(-dy) * sstride;
        dy = 0;
    }
    if (dx + w > myWidth)
        w = myWidth - dx;
    if (dy + h > myHeight)
        h = myHeight - dy;
    setWorkRect(short(dx), short(dy), short(w), short(h));
    if (dx >= myWidth || dy >= myHeight || w <= 0 || h <= 0)
        return;
    char *dp = static_cast<char *>(getPixels()) + long(dy) * dstride +
               long(dx) * dbpp;

    IMG_CompositeState st(params);
    if (op == IMG_COMP_FIELD_MERGE) {
        InterruptScope scope("Merge", params.interrupt);
        int count = 0;
        for (int r = h - 1; r >= 0; r -= 2, count++) {
            if ((count & 63) == 0 && scope.stop())
                break;
            fn(dp + long(r) * dstride, sp + long(r) * sstride, w, &st);
        }
        return;
    }

    InterruptScope scope("Composite", params.interrupt);
    if (!scope.ok)
        return;
    if (op == IMG_COMP_EMBOSS)
        st.buildPower();
    if (op == IMG_COMP_DISSOLVE) {
        // The whole destination fades first.
        const bool inRange = st.fadeV >= 0 && st.fadeV <= 255;
        const bool fused = inRange && myDepth == 0 && src->myDepth == 0;
        if (fused)
            fn = dissolveFused88;
        const unsigned long long k24 = 16777215u - st.k24;
        const long long kv = 255 - st.fadeV;
        const size_t rowCount = size_t(myWidth) * 4;
        for (int r = 0; r < myHeight; r++) {
            if ((r & 63) == 0 && r > 0 && scope.stop())
                return;
            if (myDepth == 0 && inRange) {
                // 8-bit channels: the products fit 32 bits. With an 8-bit
                // source the overlap fades as it is composited.
                U8 *c = reinterpret_cast<U8 *>(myRaster8 + size_t(r) * myWidth);
                const uint32_t k = uint32_t(k24);
                if (fused && r >= dy && r < dy + h) {
                    IMGfadeRow8(c, size_t(dx) * 4, k);
                    IMGfadeRow8(c + size_t(dx + w) * 4,
                                size_t(myWidth - dx - w) * 4, k);
                } else {
                    IMGfadeRow8(c, rowCount, k);
                }
            } else if (myDepth == 0) {
                U8 *c = reinterpret_cast<U8 *>(myRaster8 + size_t(r) * myWidth);
                for (size_t i = 0; i < rowCount; i++) {
                    if (inRange) {
                        c[i] = U8((c[i] * k24 + 8388608u) >> 24);
                    } else {
                        long long t = c[i] * kv;
                        t = t >= 0 ? (t + 127) / 255 : 0;
                        c[i] = clampTo<U8>(t);
                    }
                }
            } else {
                U16 *c = reinterpret_cast<U16 *>(myRaster16 +
                                                 size_t(r) * myWidth);
                for (size_t i = 0; i < rowCount; i++) {
                    if (inRange) {
                        c[i] = U16((c[i] * k24 + 8388608u) >> 24);
                    } else {
                        long long t = c[i] * kv;
                        t = t >= 0 ? (t + 127) / 255 : 0;
                        c[i] = clampTo<U16>(t);
                    }
                }
            }
        }
    }

    const int n = threads->getCount() > 0 ? threads->getCount() : 1;
    std::unique_ptr<IMG_CompositeJob[]> jobs(new IMG_CompositeJob[n]);
    for (int i = 0; i < n; i++) {
        int r0 = int(double(h) * i / n);
        int r1 = int(double(h) * (i + 1) / n);
        IMG_CompositeJob &job = jobs[i];
        job.dst = dp + long(r0) * dstride;
        job.src = sp + long(r0) * sstride;
        job.width = short(w);
        job.rows = short(r1 - r0);
        job.fn = fn;
        job.state = &st;
        job.dstStride = dstride;
        job.srcStride = sstride;
    }
    if (threads->getCount() > 0)
        IMGrunBands(threads, runCompositeJob, jobs.get(),
                    long(sizeof(IMG_CompositeJob)));
    else
        runCompositeJob(jobs.get());
    if (op & IMG_COMP_CLIP)
        clearOutside();
}
