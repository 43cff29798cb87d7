/*
 * Runs the inner loops for rows of four-channel pixels of 8 or 16 bits: widening to ints with
 * repeated edge pixels, weighted convolution of the widened rows, compositing, and a recursive
 * blur that goes forward and then back. The exported functions pass three forms of a kernel to
 * choose, which picks one for the requested level. Apart from widening, the AVX2 row kernels hand
 * their leftover pixels to the SSE2 form, and that hands its own to the plain form, so one row may
 * pass through all three. Their arithmetic must therefore agree bit for bit, and a change to one
 * form belongs in the others too. The blur over whole lines has just an AVX2 form and returns
 * false when it cannot run. The processor level is the only state kept here; the running values of
 * the blur belong to the caller.
 */
#include "img/IMG_RowKernels.h"

#include <cstdint>
#include <cstring>

#if (defined(__GNUC__) || defined(__clang__)) && \
    (defined(__x86_64__) || defined(__i386__))
// The vector forms rely on GCC and Clang features, the target attribute and the __builtin_cpu
// functions, so the compiler is tested as well as the processor family.
#define IMG_ROW_X86 1
#include <immintrin.h>
#endif

namespace {

// --- Plain forms: the reference every vector form matches -----------------

void widenPlain8(const unsigned char *row, int w, int *to)
{
    for (int i = 0; i < w * 4; i++)
        to[i] = row[i];
}

void widenPlain16(const unsigned short *row, int w, int *to)
{
    for (int i = 0; i < w * 4; i++)
        to[i] = row[i];
}

// The sum of pixel channel i (an int index into the window rows).
inline int tapSum(const int *const *rows, const IMG_ConvTap *taps, int ntaps,
                  int i)
{
    // The sum is held in 32 bits, as in the vector forms, so the weights times the largest sample
    // must fit in an int. A tap's offset counts ints, not pixels: 4 reaches the next pixel, while
    // 1 would mix in a neighbouring channel.
    int acc = 0;
    for (int t = 0; t < ntaps; t++)
        acc += taps[t].weight * rows[taps[t].row][taps[t].offset + i];
    return acc;
}

// Handles pixels from .. w - 1, with from counted in pixels. A vector form passes the first pixel
// it did not reach and leaves rows and out as they are, since the indices stay relative to the
// start of the row.
template <class C>
void convolvePlain(const int *const *rows, const IMG_ConvTap *taps,
                   int ntaps, int from, int w, int shift, int mask, C *out)
{
    const long long max = sizeof(C) == 1 ? 255 : 65535;
    for (int i = from * 4; i < w * 4; i++) {
        // Channels outside the mask keep what out already holds: mask 7 writes channels 0 to 2 and
        // leaves channel 3 alone.
        if (!(mask & (1 << (i & 3))))
            continue;
        // The shift rounds down and no rounding term is added here. With shift 8 a sum of 70000
        // gives 273, clamped to 255 for bytes, and a sum of -300 gives -2, clamped to 0.
        long long v = (long long)tapSum(rows, taps, ntaps, i) >> shift;
        v = v < 0 ? 0 : v > max ? max : v;
        out[i] = C(v);
    }
}

// Puts s over d in place, with channel 3 as the alpha of s. The colours of s are added without
// being scaled by alpha, so they must already be multiplied by it.
void overPlain(unsigned char *d, const unsigned char *s, int n)
{
    for (; n > 0; n--, d += 4, s += 4) {
        // The factor 257 stretches alpha from 0..255 to 0..65535. Alpha 255 gives k = 0 and d
        // becomes s; alpha 0 gives k = 65535, and the rounding term brings d back exactly: 200 *
        // 65535 + 32768 shifted right by 16 is 200.
        const unsigned k = 65535u - s[3] * 257u;
        for (int c = 0; c < 4; c++) {
            const unsigned v = (d[c] * k + (unsigned(s[c]) << 16) + 32768u) >> 16;
            // The sum passes 255 when a colour of s is larger than its alpha allows, so it is
            // clamped rather than left to wrap.
            d[c] = (unsigned char)(v > 255 ? 255 : v);
        }
    }
}

// One step of a recursive filter: p weighs the new value and q the previous one, in 1/65536 units.
// With p = 16384 and q = 49152, an input of 100 after 200 gives 11468800 >> 16 = 175. As long as p
// + q is at most 65536, even 16-bit samples fit the unsigned sum and the result needs no clamp.
template <class C>
void blurStepPlain(const C *in, const C *prev, unsigned p, unsigned q,
                   size_t count, C *out)
{
    for (size_t i = 0; i < count; i++)
        out[i] = C((unsigned(in[i]) * p + unsigned(prev[i]) * q) >> 16);
}

// The backward half of the blur. The filter state lives in run, one entry per channel value, and
// carries over from call to call, so the calls depend on their order. On entry out must hold the
// values to average with, such as the forward result.
template <class C>
void blurBackPlain(const C *in, unsigned *run, unsigned p, unsigned q,
                   size_t count, C *out)
{
    for (size_t i = 0; i < count; i++) {
        run[i] = (unsigned(in[i]) * p + run[i] * q) >> 16;
        // The mean rounds halves up: 100 and 103 give 204 >> 1 = 102.
        out[i] = C((unsigned(out[i]) + run[i] + 1) >> 1);
    }
}

#ifdef IMG_ROW_X86

// Bytes of the channels in mask set, for four pixels.
inline uint32_t maskWord(int mask)
{
    // Channel 0 lands in the lowest byte, which is first in memory on x86. Mask 5, channels 0 and
    // 2, gives 0x00FF00FF, and repeating the word covers a whole register of pixels.
    uint32_t m = 0;
    for (int c = 0; c < 4; c++)
        if (mask & (1 << c))
            m |= 0xFFu << (8 * c);
    return m;
}

// The same selection for one pixel of 16-bit channels: mask 8 sets just the top 16 bits.
inline uint64_t maskQuad16(int mask)
{
    uint64_t m = 0;
    for (int c = 0; c < 4; c++)
        if (mask & (1 << c))
            m |= uint64_t(0xFFFF) << (16 * c);
    return m;
}

// --- SSE2 ------------------------------------------------------------------

inline __m128i mullo32Sse2(__m128i a, __m128i b)
{
    // SSE2 has no 32-bit multiply that keeps the low halves, so lanes 0 and 2 are multiplied as
    // they stand and lanes 1 and 3 after a shift by four bytes. The low 32 bits of a product are
    // the same for signed and unsigned factors, so negative weights work too.
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_si128(a, 4), _mm_srli_si128(b, 4));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// Signed ints clamped to 0..65535 and packed to unsigned 16 bits.
inline __m128i packU16Sse2(__m128i a, __m128i b)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi32(65535);
    const __m128i bias = _mm_set1_epi32(32768);
    // The clamp comes before the bias is subtracted, because a very negative int would wrap around
    // in that subtraction and come out as a large value.
    a = _mm_and_si128(a, _mm_cmpgt_epi32(a, zero));
    b = _mm_and_si128(b, _mm_cmpgt_epi32(b, zero));
    const __m128i ga = _mm_cmpgt_epi32(a, top), gb = _mm_cmpgt_epi32(b, top);
    a = _mm_or_si128(_mm_andnot_si128(ga, a), _mm_and_si128(ga, top));
    b = _mm_or_si128(_mm_andnot_si128(gb, b), _mm_and_si128(gb, top));
    // SSE2 packs ints to 16 bits with signed saturation only. Moving 0..65535 down to
    // -32768..32767 makes every value fit, and flipping the top bit moves it back: 65535 becomes
    // 32767, then 0xFFFF.
    const __m128i packed =
        _mm_packs_epi32(_mm_sub_epi32(a, bias), _mm_sub_epi32(b, bias));
    return _mm_xor_si128(packed, _mm_set1_epi16(short(0x8000)));
}

inline __m128i tapsSse2(const int *const *rows, const IMG_ConvTap *taps,
                        int ntaps, int i)
{
    // Sums the four channels of one pixel at once; i is an int index, as in tapSum.
    __m128i acc = _mm_setzero_si128();
    for (int t = 0; t < ntaps; t++) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(
            rows[taps[t].row] + taps[t].offset + i));
        acc = _mm_add_epi32(acc, mullo32Sse2(v, _mm_set1_epi32(taps[t].weight)));
    }
    return acc;
}

inline __m128i blendSse2(__m128i oldV, __m128i newV, __m128i m)
{
    // Takes newV where the bits of m are set and oldV elsewhere, so m must hold whole channels of
    // ones or zeros.
    return _mm_or_si128(_mm_and_si128(m, newV), _mm_andnot_si128(m, oldV));
}

// Pixels from .. w - 1 of the row.
void convolve8Sse2(const int *const *rows, const IMG_ConvTap *taps,
                   int ntaps, int from, int w, int shift, int mask,
                   unsigned char *out)
{
    const __m128i cnt = _mm_cvtsi32_si128(shift);
    const __m128i m = _mm_set1_epi32(int(maskWord(mask)));
    int x = from;
    // Blocks run only while four whole pixels remain, so nothing at or beyond pixel w is written,
    // and no window value is read that the plain form would not read for the same pixels.
    for (; x + 4 <= w; x += 4) {
        const int i = x * 4;
        // Each sum holds one pixel. The shift must be arithmetic: with shift 8 a sum of -256 gives
        // -1, which packs to 0, while a logical shift would give a huge positive value that packs
        // to 255.
        __m128i a0 = _mm_sra_epi32(tapsSse2(rows, taps, ntaps, i), cnt);
        __m128i a1 = _mm_sra_epi32(tapsSse2(rows, taps, ntaps, i + 4), cnt);
        __m128i a2 = _mm_sra_epi32(tapsSse2(rows, taps, ntaps, i + 8), cnt);
        __m128i a3 = _mm_sra_epi32(tapsSse2(rows, taps, ntaps, i + 12), cnt);
        // Signed saturation to 16 bits, then unsigned to 8: a clamp to
        // 0..255.
        const __m128i v = _mm_packus_epi16(_mm_packs_epi32(a0, a1),
                                           _mm_packs_epi32(a2, a3));
        __m128i *dst = reinterpret_cast<__m128i *>(out + i);
        // The old pixels are loaded and stored back in the channels outside the mask, so out must
        // be readable and no other thread may write those channels meanwhile.
        _mm_storeu_si128(dst, blendSse2(_mm_loadu_si128(dst), v, m));
    }
    convolvePlain(rows, taps, ntaps, x, w, shift, mask, out);
}

void convolve16Sse2(const int *const *rows, const IMG_ConvTap *taps,
                    int ntaps, int from, int w, int shift, int mask,
                    unsigned short *out)
{
    const __m128i cnt = _mm_cvtsi32_si128(shift);
    const __m128i m = _mm_set1_epi64x((long long)maskQuad16(mask));
    int x = from;
    for (; x + 2 <= w; x += 2) {
        const int i = x * 4;
        __m128i a0 = _mm_sra_epi32(tapsSse2(rows, taps, ntaps, i), cnt);
        __m128i a1 = _mm_sra_epi32(tapsSse2(rows, taps, ntaps, i + 4), cnt);
        const __m128i v = packU16Sse2(a0, a1);
        __m128i *dst = reinterpret_cast<__m128i *>(out + i);
        _mm_storeu_si128(dst, blendSse2(_mm_loadu_si128(dst), v, m));
    }
    // At most one pixel is left here, as each block covers two.
    convolvePlain(rows, taps, ntaps, x, w, shift, mask, out);
}

void widen8Sse2(const unsigned char *row, int w, int *to)
{
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 16 <= w * 4; i += 16) {
        const __m128i b =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i));
        // Interleaving with zero bytes and then with zero words is a zero extension on a
        // little-endian machine: byte 200 becomes the word 0x00C8 and then the int 0x000000C8.
        const __m128i lo = _mm_unpacklo_epi8(b, zero);
        const __m128i hi = _mm_unpackhi_epi8(b, zero);
        __m128i *d = reinterpret_cast<__m128i *>(to + i);
        _mm_storeu_si128(d, _mm_unpacklo_epi16(lo, zero));
        _mm_storeu_si128(d + 1, _mm_unpackhi_epi16(lo, zero));
        _mm_storeu_si128(d + 2, _mm_unpacklo_epi16(hi, zero));
        _mm_storeu_si128(d + 3, _mm_unpackhi_epi16(hi, zero));
    }
    // A block is four pixels, so up to twelve values remain for this loop.
    for (; i < w * 4; i++)
        to[i] = row[i];
}

void widen16Sse2(const unsigned short *row, int w, int *to)
{
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 8 <= w * 4; i += 8) {
        const __m128i b =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i));
        __m128i *d = reinterpret_cast<__m128i *>(to + i);
        _mm_storeu_si128(d, _mm_unpacklo_epi16(b, zero));
        _mm_storeu_si128(d + 1, _mm_unpackhi_epi16(b, zero));
    }
    for (; i < w * 4; i++)
        to[i] = row[i];
}

// d = ((d k + 32768) >> 16) + s on 16-bit lanes, k = 65535 - 257 sa: the
// rounded high half of d k is its high product plus the top bit of its
// low product.
inline __m128i over16Sse2(__m128i d, __m128i s)
{
    // Copies word 3 of each pixel, its alpha, into all four words of that pixel; the two shuffles
    // treat the low and the high pixel separately.
    const __m128i a =
        _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    // With alpha below 256, a | a << 8 equals 257 a, and inverting the bits subtracts it from
    // 65535, so k needs no multiplication: alpha 128 gives 0x8080 and k = 0x7F7F, which is 32639.
    const __m128i k = _mm_xor_si128(_mm_or_si128(a, _mm_slli_epi16(a, 8)),
                                    _mm_set1_epi16(-1));
    const __m128i lo = _mm_mullo_epi16(d, k);
    const __m128i hi = _mm_mulhi_epu16(d, k);
    // The lanes cannot overflow: for d = 255 and k = 65535 the high half is 254 and the rounding
    // adds 1, so with s the sum is at most 510. The unsigned pack in the caller then clamps it to
    // 255, as overPlain does.
    return _mm_add_epi16(_mm_add_epi16(hi, _mm_srli_epi16(lo, 15)), s);
}

void overSse2(unsigned char *d, const unsigned char *s, int n)
{
    const __m128i zero = _mm_setzero_si128();
    int x = 0;
    // A count of zero or less skips this loop and the one in overPlain, so d stays untouched.
    for (; x + 4 <= n; x += 4) {
        __m128i *dp = reinterpret_cast<__m128i *>(d + size_t(x) * 4);
        const __m128i dv = _mm_loadu_si128(dp);
        const __m128i sv = _mm_loadu_si128(
            reinterpret_cast<const __m128i *>(s + size_t(x) * 4));
        const __m128i lo = over16Sse2(_mm_unpacklo_epi8(dv, zero),
                                      _mm_unpacklo_epi8(sv, zero));
        const __m128i hi = over16Sse2(_mm_unpackhi_epi8(dv, zero),
                                      _mm_unpackhi_epi8(sv, zero));
        _mm_storeu_si128(dp, _mm_packus_epi16(lo, hi));
    }
    overPlain(d + size_t(x) * 4, s + size_t(x) * 4, n - x);
}

// Four channel values of either type as ints.
inline __m128i load4Sse2(const unsigned char *p)
{
    // The copy reads exactly four bytes, so it neither needs alignment nor runs past the end of a
    // row.
    int32_t v;
    std::memcpy(&v, p, 4);
    const __m128i z = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), z), z);
}

inline __m128i load4Sse2(const unsigned short *p)
{
    return _mm_unpacklo_epi16(
        _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)),
        _mm_setzero_si128());
}

// The low 8 or 16 bits of four ints, stored.
inline void store4Sse2(unsigned char *p, __m128i v)
{
    // Masking first makes the packs drop the high bits, as the cast to C does in the plain forms,
    // instead of saturating: 300 is stored as 44, not 255.
    v = _mm_and_si128(v, _mm_set1_epi32(0xFF));
    const __m128i h = _mm_packs_epi32(v, v);
    const __m128i b = _mm_packus_epi16(h, h);
    const int32_t w = _mm_cvtsi128_si32(b);
    std::memcpy(p, &w, 4);
}

inline void store4Sse2(unsigned short *p, __m128i v)
{
    // The same bias as in packU16Sse2 works around the signed pack, but here the value is cut to
    // its low 16 bits rather than clamped.
    v = _mm_sub_epi32(_mm_and_si128(v, _mm_set1_epi32(0xFFFF)),
                      _mm_set1_epi32(32768));
    const __m128i b =
        _mm_xor_si128(_mm_packs_epi32(v, v), _mm_set1_epi16(short(0x8000)));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), b);
}

template <class C>
void blurStepSse2(const C *in, const C *prev, unsigned p, unsigned q,
                  size_t count, C *out)
{
    const __m128i vp = _mm_set1_epi32(int(p)), vq = _mm_set1_epi32(int(q));
    size_t i = 0;
    // The count is in channel values, not pixels, so a block of four need not begin at a pixel for
    // the arithmetic to hold.
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_add_epi32(mullo32Sse2(load4Sse2(in + i), vp),
                                        mullo32Sse2(load4Sse2(prev + i), vq));
        store4Sse2(out + i, _mm_srli_epi32(s, 16));
    }
    // The plain form starts at index 0, so here the pointers move on by i, unlike in the
    // convolutions, which pass a starting pixel.
    blurStepPlain(in + i, prev + i, p, q, count - i, out + i);
}

template <class C>
void blurBackSse2(const C *in, unsigned *run, unsigned p, unsigned q,
                  size_t count, C *out)
{
    const __m128i vp = _mm_set1_epi32(int(p)), vq = _mm_set1_epi32(int(q));
    const __m128i one = _mm_set1_epi32(1);
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i *rp = reinterpret_cast<__m128i *>(run + i);
        // The shift has to be logical. With 16-bit samples the sum can go beyond 2^31, and an
        // arithmetic shift would fill the upper half of r with ones, which would then stay in run
        // and spoil the average below.
        const __m128i r = _mm_srli_epi32(
            _mm_add_epi32(mullo32Sse2(load4Sse2(in + i), vp),
                          mullo32Sse2(_mm_loadu_si128(rp), vq)),
            16);
        // The whole ints go back to run, since the next call continues from them; only out is
        // narrowed.
        _mm_storeu_si128(rp, r);
        const __m128i o = _mm_srli_epi32(
            _mm_add_epi32(_mm_add_epi32(load4Sse2(out + i), r), one), 1);
        store4Sse2(out + i, o);
    }
    blurBackPlain(in + i, run + i, p, q, count - i, out + i);
}

// --- AVX2 ------------------------------------------------------------------

__attribute__((target("avx2"))) inline __m256i
tapsAvx2(const int *const *rows, const IMG_ConvTap *taps, int ntaps, int i)
{
    // The target attribute lets this function use AVX2 while the rest of the file is built for the
    // general processor, so it may run only after the AVX2 level has been chosen. Each load covers
    // two pixels, one in each 128-bit lane.
    __m256i acc = _mm256_setzero_si256();
    for (int t = 0; t < ntaps; t++) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(
            rows[taps[t].row] + taps[t].offset + i));
        acc = _mm256_add_epi32(
            acc, _mm256_mullo_epi32(v, _mm256_set1_epi32(taps[t].weight)));
    }
    return acc;
}

__attribute__((target("avx2"))) inline __m256i blendAvx2(__m256i oldV,
                                                          __m256i newV,
                                                          __m256i m)
{
    return _mm256_or_si256(_mm256_and_si256(m, newV),
                           _mm256_andnot_si256(m, oldV));
}

__attribute__((target("avx2"))) void
convolve8Avx2(const int *const *rows, const IMG_ConvTap *taps, int ntaps,
              int from, int w, int shift, int mask, unsigned char *out)
{
    const __m128i cnt = _mm_cvtsi32_si128(shift);
    const __m256i m = _mm256_set1_epi32(int(maskWord(mask)));
    // Undoes the lane order of the packs: position 1 takes element 4, where pixel 1 lies, position
    // 2 takes element 1, where pixel 2 lies, and so on.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int x = from;
    for (; x + 8 <= w; x += 8) {
        const int i = x * 4;
        const __m256i a0 = _mm256_sra_epi32(tapsAvx2(rows, taps, ntaps, i), cnt);
        const __m256i a1 = _mm256_sra_epi32(tapsAvx2(rows, taps, ntaps, i + 8), cnt);
        const __m256i a2 = _mm256_sra_epi32(tapsAvx2(rows, taps, ntaps, i + 16), cnt);
        const __m256i a3 = _mm256_sra_epi32(tapsAvx2(rows, taps, ntaps, i + 24), cnt);
        // Lanes hold pixels (0 2 4 6 | 1 3 5 7) after the two packs.
        __m256i v = _mm256_packus_epi16(_mm256_packs_epi32(a0, a1),
                                        _mm256_packs_epi32(a2, a3));
        v = _mm256_permutevar8x32_epi32(v, order);
        __m256i *dst = reinterpret_cast<__m256i *>(out + i);
        _mm256_storeu_si256(dst, blendAvx2(_mm256_loadu_si256(dst), v, m));
    }
    // Up to seven pixels remain. For w = 15 the loop above does eight, the SSE2 form four and the
    // plain form the last three.
    convolve8Sse2(rows, taps, ntaps, x, w, shift, mask, out);
}

__attribute__((target("avx2"))) void
convolve16Avx2(const int *const *rows, const IMG_ConvTap *taps, int ntaps,
               int from, int w, int shift, int mask, unsigned short *out)
{
    const __m128i cnt = _mm_cvtsi32_si128(shift);
    const __m256i m = _mm256_set1_epi64x((long long)maskQuad16(mask));
    const __m256i zero = _mm256_setzero_si256();
    int x = from;
    for (; x + 4 <= w; x += 4) {
        const int i = x * 4;
        const __m256i a0 = _mm256_max_epi32(
            _mm256_sra_epi32(tapsAvx2(rows, taps, ntaps, i), cnt), zero);
        const __m256i a1 = _mm256_max_epi32(
            _mm256_sra_epi32(tapsAvx2(rows, taps, ntaps, i + 8), cnt), zero);
        // Lanes hold pixels (0 2 | 1 3) after the pack.
        __m256i v = _mm256_packus_epi32(a0, a1);
        // Swapping the two middle 64-bit pixels turns 0 2 1 3 into 0 1 2 3. This must come before
        // the blend, because the old pixels in dst are in row order.
        v = _mm256_permute4x64_epi64(v, _MM_SHUFFLE(3, 1, 2, 0));
        __m256i *dst = reinterpret_cast<__m256i *>(out + i);
        _mm256_storeu_si256(dst, blendAvx2(_mm256_loadu_si256(dst), v, m));
    }
    convolve16Sse2(rows, taps, ntaps, x, w, shift, mask, out);
}

__attribute__((target("avx2"))) void widen8Avx2(const unsigned char *row,
                                                 int w, int *to)
{
    int i = 0;
    for (; i + 8 <= w * 4; i += 8) {
        // Loads only the eight bytes that are widened; a full 16-byte load could read past the end
        // of the row.
        const __m128i b =
            _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + i),
                            _mm256_cvtepu8_epi32(b));
    }
    for (; i < w * 4; i++)
        to[i] = row[i];
}

__attribute__((target("avx2"))) void widen16Avx2(const unsigned short *row,
                                                  int w, int *to)
{
    int i = 0;
    for (; i + 8 <= w * 4; i += 8) {
        const __m128i b =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + i),
                            _mm256_cvtepu16_epi32(b));
    }
    for (; i < w * 4; i++)
        to[i] = row[i];
}

__attribute__((target("avx2"))) inline __m256i over16Avx2(__m256i d,
                                                           __m256i s)
{
    // The same steps as over16Sse2 on four pixels: both shuffles work within each 128-bit lane, so
    // every pixel still gets its own alpha.
    const __m256i a =
        _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
    const __m256i k =
        _mm256_xor_si256(_mm256_or_si256(a, _mm256_slli_epi16(a, 8)),
                         _mm256_set1_epi16(-1));
    const __m256i lo = _mm256_mullo_epi16(d, k);
    const __m256i hi = _mm256_mulhi_epu16(d, k);
    return _mm256_add_epi16(_mm256_add_epi16(hi, _mm256_srli_epi16(lo, 15)),
                            s);
}

__attribute__((target("avx2"))) void overAvx2(unsigned char *d,
                                               const unsigned char *s, int n)
{
    const __m256i zero = _mm256_setzero_si256();
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        __m256i *dp = reinterpret_cast<__m256i *>(d + size_t(x) * 4);
        const __m256i dv = _mm256_loadu_si256(dp);
        const __m256i sv = _mm256_loadu_si256(
            reinterpret_cast<const __m256i *>(s + size_t(x) * 4));
        // Unpacking and packing stay within each 128-bit lane, so the
        // pixels come back in their order.
        const __m256i lo = over16Avx2(_mm256_unpacklo_epi8(dv, zero),
                                      _mm256_unpacklo_epi8(sv, zero));
        const __m256i hi = over16Avx2(_mm256_unpackhi_epi8(dv, zero),
                                      _mm256_unpackhi_epi8(sv, zero));
        _mm256_storeu_si256(dp, _mm256_packus_epi16(lo, hi));
    }
    overSse2(d + size_t(x) * 4, s + size_t(x) * 4, n - x);
}

__attribute__((target("avx2"))) inline __m256i load8Avx2(const unsigned char *p)
{
    return _mm256_cvtepu8_epi32(
        _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
}

__attribute__((target("avx2"))) inline __m256i load8Avx2(const unsigned short *p)
{
    return _mm256_cvtepu16_epi32(
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
}

__attribute__((target("avx2"))) inline void store8Avx2(unsigned char *p,
                                                        __m256i v)
{
    // Cuts to the low byte first, as store4Sse2 does, so that the packs cannot saturate. Packing
    // the two 128-bit halves against each other keeps the eight values in order without a
    // permutation.
    v = _mm256_and_si256(v, _mm256_set1_epi32(0xFF));
    const __m128i w = _mm_packus_epi32(_mm256_castsi256_si128(v),
                                       _mm256_extracti128_si256(v, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_packus_epi16(w, w));
}

__attribute__((target("avx2"))) inline void store8Avx2(unsigned short *p,
                                                        __m256i v)
{
    v = _mm256_and_si256(v, _mm256_set1_epi32(0xFFFF));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p),
                     _mm_packus_epi32(_mm256_castsi256_si128(v),
                                      _mm256_extracti128_si256(v, 1)));
}

template <class C>
__attribute__((target("avx2"))) void
blurStepAvx2(const C *in, const C *prev, unsigned p, unsigned q, size_t count,
             C *out)
{
    const __m256i vp = _mm256_set1_epi32(int(p)), vq = _mm256_set1_epi32(int(q));
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s =
            _mm256_add_epi32(_mm256_mullo_epi32(load8Avx2(in + i), vp),
                             _mm256_mullo_epi32(load8Avx2(prev + i), vq));
        store8Avx2(out + i, _mm256_srli_epi32(s, 16));
    }
    // At most seven values remain, and the SSE2 form takes four of them if it can. The pointers
    // must advance together so that in, prev and out stay on the same channel values.
    blurStepSse2(in + i, prev + i, p, q, count - i, out + i);
}

template <class C>
__attribute__((target("avx2"))) void
blurBackAvx2(const C *in, unsigned *run, unsigned p, unsigned q, size_t count,
             C *out)
{
    const __m256i vp = _mm256_set1_epi32(int(p)), vq = _mm256_set1_epi32(int(q));
    const __m256i one = _mm256_set1_epi32(1);
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i *rp = reinterpret_cast<__m256i *>(run + i);
        // As in the SSE2 form, the logical shift keeps r within the sample range, and r is stored
        // at full width because run feeds the next call.
        const __m256i r = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(load8Avx2(in + i), vp),
                             _mm256_mullo_epi32(_mm256_loadu_si256(rp), vq)),
            16);
        _mm256_storeu_si256(rp, r);
        const __m256i o = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_add_epi32(load8Avx2(out + i), r), one), 1);
        store8Avx2(out + i, o);
    }
    blurBackSse2(in + i, run + i, p, q, count - i, out + i);
}

// Pixel k of two lines as eight ints (line a in the low half).
__attribute__((target("avx2"))) inline __m256i pairAvx2(const unsigned char *a,
                                                         const unsigned char *b)
{
    // Reads one pixel of each line and no more, so the last pixel of a line can be loaded this
    // way. Line a fills the low lane and line b the high lane.
    int32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return _mm256_cvtepu8_epi32(_mm_set_epi32(0, 0, y, x));
}

__attribute__((target("avx2"))) inline __m256i pairAvx2(const unsigned short *a,
                                                         const unsigned short *b)
{
    long long x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    return _mm256_cvtepu16_epi32(_mm_set_epi64x(y, x));
}

// The low bits of the eight ints back to pixel k of the two lines.
__attribute__((target("avx2"))) inline void storePairAvx2(unsigned char *a,
                                                          unsigned char *b,
                                                          __m256i v)
{
    v = _mm256_and_si256(v, _mm256_set1_epi32(0xFF));
    // Packs work within a lane, so packing v with itself leaves the pixel of line a at the bottom
    // of the low lane and that of line b at the bottom of the high lane, ready to be extracted.
    v = _mm256_packus_epi32(v, v);
    v = _mm256_packus_epi16(v, v);
    const int32_t x = _mm_cvtsi128_si32(_mm256_castsi256_si128(v));
    const int32_t y = _mm_cvtsi128_si32(_mm256_extracti128_si256(v, 1));
    std::memcpy(a, &x, 4);
    std::memcpy(b, &y, 4);
}

__attribute__((target("avx2"))) inline void storePairAvx2(unsigned short *a,
                                                          unsigned short *b,
                                                          __m256i v)
{
    v = _mm256_and_si256(v, _mm256_set1_epi32(0xFFFF));
    v = _mm256_packus_epi32(v, v);
    const long long x = _mm_cvtsi128_si64(_mm256_castsi256_si128(v));
    const long long y = _mm_cvtsi128_si64(_mm256_extracti128_si256(v, 1));
    std::memcpy(a, &x, 8);
    std::memcpy(b, &y, 8);
}

// Eight lines as four independent pairs, so that the four chains of
// multiplications overlap.
template <class C>
__attribute__((target("avx2"))) void blurLinesAvx2(C *base, long stride,
                                                   int n, unsigned p,
                                                   unsigned q, int mask,
                                                   C *saved)
{
    // Filters along each line what blurStepPlain and blurBackPlain filter across rows. The lines
    // are stride pixels apart and must not overlap, and n must be at least 1, since the seeds
    // below read the last pixel at len - 4. The buffer saved needs 7 * gap + len elements: for 100
    // byte pixels, 7 * 464 + 400 = 3648.
    const size_t len = size_t(n) * 4;
    // The saved lines lie a cache line more than their length apart, so
    // that pixel k of the eight copies does not share one cache set (the
    // image's own lines often do: a row of 4096 pixels is 16 KB).
    const size_t gap = len + 64 / sizeof(C);
    C *line[8];
    const C *orig[8];
    for (int l = 0; l < 8; l++) {
        line[l] = base + size_t(l) * size_t(stride) * 4;
        // The originals are copied first because the forward pass overwrites the lines, while the
        // backward pass must start from the unfiltered pixels.
        std::memcpy(saved + gap * l, line[l], len * sizeof(C));
        orig[l] = saved + gap * l;
    }
    const __m256i vp = _mm256_set1_epi32(int(p)), vq = _mm256_set1_epi32(int(q));
    const __m256i one = _mm256_set1_epi32(1);
    __m256i m = _mm256_setzero_si256();
    {
        // One int of all ones or zeros per lane, with the four channels repeated for the second
        // line of the pair: mask 7 clears lanes 3 and 7.
        alignas(32) int32_t bits[8];
        for (int i = 0; i < 8; i++)
            bits[i] = (mask & (1 << (i & 3))) ? -1 : 0;
        m = _mm256_load_si256(reinterpret_cast<const __m256i *>(bits));
    }
    __m256i prev[4], run[4];
    for (int g = 0; g < 4; g++) {
        // The forward state starts from the first pixel and the backward state from the last, so
        // the edges do not fade towards zero.
        prev[g] = pairAvx2(orig[2 * g], orig[2 * g + 1]);
        run[g] = pairAvx2(orig[2 * g] + len - 4, orig[2 * g + 1] + len - 4);
    }
    // Begins at 1 because pixel 0 is the seed itself and already stands in the line as its forward
    // result.
    for (int k = 1; k < n; k++) {
        const size_t at = size_t(k) * 4;
        for (int g = 0; g < 4; g++) {
            const __m256i o = pairAvx2(orig[2 * g] + at, orig[2 * g + 1] + at);
            prev[g] = _mm256_srli_epi32(
                _mm256_add_epi32(_mm256_mullo_epi32(o, vp),
                                 _mm256_mullo_epi32(prev[g], vq)),
                16);
            // The filter runs over all four channels, but those outside the mask are written back
            // with their original values.
            const __m256i v = _mm256_or_si256(_mm256_and_si256(m, prev[g]),
                                              _mm256_andnot_si256(m, o));
            storePairAvx2(line[2 * g] + at, line[2 * g + 1] + at, v);
        }
    }
    // Begins with the last pixel although it is the seed, since that pixel still needs its
    // average. When p + q is 65536 the state is unchanged there; a line of one pixel then comes
    // out as it went in.
    for (int k = n - 1; k >= 0; k--) {
        const size_t at = size_t(k) * 4;
        for (int g = 0; g < 4; g++) {
            const __m256i o = pairAvx2(orig[2 * g] + at, orig[2 * g + 1] + at);
            run[g] = _mm256_srli_epi32(
                _mm256_add_epi32(_mm256_mullo_epi32(o, vp),
                                 _mm256_mullo_epi32(run[g], vq)),
                16);
            // The line now holds the forward result, which is averaged with the backward state
            // here. It must be read before the store below replaces it.
            const __m256i cur = pairAvx2(line[2 * g] + at, line[2 * g + 1] + at);
            const __m256i avg = _mm256_srli_epi32(
                _mm256_add_epi32(_mm256_add_epi32(cur, run[g]), one), 1);
            const __m256i v = _mm256_or_si256(_mm256_and_si256(m, avg),
                                              _mm256_andnot_si256(m, o));
            storePairAvx2(line[2 * g] + at, line[2 * g + 1] + at, v);
        }
    }
}

IMG_SimdLevel processorLevel()
{
    // Fills in the processor data that the tests below read, in case this runs during static
    // initialization before the runtime has done so.
    __builtin_cpu_init();
    // The widest level is tested first, since a processor with AVX2 also reports SSE2.
    if (__builtin_cpu_supports("avx2"))
        return IMG_SIMD_AVX2;
    if (__builtin_cpu_supports("sse2"))
        return IMG_SIMD_SSE2;
    return IMG_SIMD_NONE;
}

#else

// With no vector forms compiled in, no level above the plain one is reported.
IMG_SimdLevel processorLevel() { return IMG_SIMD_NONE; }

#endif

// The form of a kernel for level, lowered to what the processor offers.
template <class Fn> Fn choose(IMG_SimdLevel level, Fn avx2, Fn sse2, Fn plain)
{
#ifdef IMG_ROW_X86
    // A caller may ask for any level; lowering it here keeps an AVX2 form from running on a
    // processor without it, where it would stop on an illegal instruction. Fn is deduced from all
    // three arguments, so the forms of a kernel must have exactly the same signature.
    level = IMGusableSimdLevel(level);
    if (level == IMG_SIMD_AVX2)
        return avx2;
    if (level == IMG_SIMD_SSE2)
        return sse2;
#else
    (void)level;
    (void)avx2;
    (void)sse2;
#endif
    return plain;
}

#ifndef IMG_ROW_X86
// Without vector forms every level runs the plain loops.
#define convolve8Avx2 convolvePlain<unsigned char>
// The convolution names stand for functions without template arguments, so their replacements name
// the channel type themselves.
#define convolve8Sse2 convolvePlain<unsigned char>
#define convolve16Avx2 convolvePlain<unsigned short>
#define convolve16Sse2 convolvePlain<unsigned short>
#define widen8Avx2 widenPlain8
#define widen8Sse2 widenPlain8
#define widen16Avx2 widenPlain16
#define widen16Sse2 widenPlain16
#define overAvx2 overPlain
#define overSse2 overPlain
// The blur kernels are templates in every form and the callers write the channel type after the
// name, so only the name is replaced.
#define blurStepAvx2 blurStepPlain
#define blurStepSse2 blurStepPlain
#define blurBackAvx2 blurBackPlain
#define blurBackSse2 blurBackPlain
#endif

// The padding pixels of a window row around its body.
template <class C>
void padRow(const C *row, int w, int padLeft, int padRight, int *to)
{
    // Repeats the first pixel on the left and the last one on the right, so that taps reaching
    // over an edge see the edge pixel. The row must hold at least one pixel, because w - 1 is used
    // as an index.
    for (int i = 0; i < padLeft; i++)
        for (int c = 0; c < 4; c++)
            to[i * 4 + c] = row[c];
    int *tail = to + (size_t(padLeft) + size_t(w)) * 4;
    for (int i = 0; i < padRight; i++)
        for (int c = 0; c < 4; c++)
            tail[i * 4 + c] = row[size_t(w - 1) * 4 + c];
}

} // namespace

IMG_SimdLevel IMGgetSimdLevel()
{
    // A fact of the processor: asked once, the same for every thread.
    static const IMG_SimdLevel best = processorLevel();
    return best;
}

// The buffer to must hold (padLeft + w + padRight) * 4 ints: for w = 5 with two pixels on each
// side that is 36, and the body starts at int 8. The padding and the body do not overlap, so the
// order of the two steps does not matter.
void IMGwidenRow8(const unsigned char *row, int w, int padLeft, int padRight,
                  int *to, IMG_SimdLevel level)
{
    padRow(row, w, padLeft, padRight, to);
    choose(level, widen8Avx2, widen8Sse2, widenPlain8)(
        row, w, to + size_t(padLeft) * 4);
}

void IMGwidenRow16(const unsigned short *row, int w, int padLeft,
                   int padRight, int *to, IMG_SimdLevel level)
{
    padRow(row, w, padLeft, padRight, to);
    choose(level, widen16Avx2, widen16Sse2, widenPlain16)(
        row, w, to + size_t(padLeft) * 4);
}

// The rows must already be widened to ints, with enough padding that each tap's offset stays
// inside its row for every pixel from 0 to w - 1. Since channels outside the mask are kept, out
// has to hold valid values before the call.
void IMGconvolveRow8(const int *const *rows, const IMG_ConvTap *taps,
                     int ntaps, int w, int shift, int mask,
                     unsigned char *out, IMG_SimdLevel level)
{
    choose(level, convolve8Avx2, convolve8Sse2, convolvePlain<unsigned char>)(
        rows, taps, ntaps, 0, w, shift, mask, out);
}

void IMGconvolveRow16(const int *const *rows, const IMG_ConvTap *taps,
                      int ntaps, int w, int shift, int mask,
                      unsigned short *out, IMG_SimdLevel level)
{
    choose(level, convolve16Avx2, convolve16Sse2,
           convolvePlain<unsigned short>)(rows, taps, ntaps, 0, w, shift,
                                          mask, out);
}

void IMGoverRow88(unsigned char *d, const unsigned char *s, int n,
                  IMG_SimdLevel level)
{
    choose(level, overAvx2, overSse2, overPlain)(d, s, n);
}

// Here count is the number of channel values, four times the pixels of a row. The inputs of a
// block are loaded before its results are stored, so out may be the same row as in or prev, but
// not one that overlaps them at a shift.
void IMGblurStep8(const unsigned char *in, const unsigned char *prev,
                  unsigned p, unsigned q, size_t count, unsigned char *out,
                  IMG_SimdLevel level)
{
    choose(level, blurStepAvx2<unsigned char>, blurStepSse2<unsigned char>,
           blurStepPlain<unsigned char>)(in, prev, p, q, count, out);
}

void IMGblurStep16(const unsigned short *in, const unsigned short *prev,
                   unsigned p, unsigned q, size_t count, unsigned short *out,
                   IMG_SimdLevel level)
{
    choose(level, blurStepAvx2<unsigned short>, blurStepSse2<unsigned short>,
           blurStepPlain<unsigned short>)(in, prev, p, q, count, out);
}

// The caller gives run its starting values, count of them in the scale of the samples, and passes
// the same array for each following row; out is both read and written.
void IMGblurBack8(const unsigned char *in, unsigned *run, unsigned p,
                  unsigned q, size_t count, unsigned char *out,
                  IMG_SimdLevel level)
{
    choose(level, blurBackAvx2<unsigned char>, blurBackSse2<unsigned char>,
           blurBackPlain<unsigned char>)(in, run, p, q, count, out);
}

void IMGblurBack16(const unsigned short *in, unsigned *run, unsigned p,
                   unsigned q, size_t count, unsigned short *out,
                   IMG_SimdLevel level)
{
    choose(level, blurBackAvx2<unsigned short>, blurBackSse2<unsigned short>,
           blurBackPlain<unsigned short>)(in, run, p, q, count, out);
}

// Filters eight lines in place and returns true, or returns false with nothing changed when AVX2
// is not usable or n is not positive; the caller then has to filter the lines another way. The
// buffer saved needs 7 * (4 n + 64) + 4 n bytes.
bool IMGblurLines8(unsigned char *base, long stride, int n, unsigned p,
                   unsigned q, int mask, unsigned char *saved,
                   IMG_SimdLevel level)
{
#ifdef IMG_ROW_X86
    if (IMGusableSimdLevel(level) == IMG_SIMD_AVX2 && n > 0) {
        blurLinesAvx2(base, stride, n, p, q, mask, saved);
        return true;
    }
#endif
    (void)base, (void)stride, (void)n, (void)p, (void)q, (void)mask, (void)saved;
    (void)level;
    return false;
}

// As for bytes, but the gap between saved lines is 32 elements, so saved needs 7 * (4 n + 32) + 4
// n values of 16 bits.
bool IMGblurLines16(unsigned short *base, long stride, int n, unsigned p,
                    unsigned q, int mask, unsigned short *saved,
                    IMG_SimdLevel level)
{
#ifdef IMG_ROW_X86
    if (IMGusableSimdLevel(level) == IMG_SIMD_AVX2 && n > 0) {
        blurLinesAvx2(base, stride, n, p, q, mask, saved);
        return true;
    }
#endif
    (void)base, (void)stride, (void)n, (void)p, (void)q, (void)mask, (void)saved;
    (void)level;
    return false;
}
