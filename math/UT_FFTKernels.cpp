/*
 * Computes one-dimensional complex transforms of power-of-two length on separate real and
 * imaginary arrays, by decimation in frequency. The constructor lays out a list of stages, their
 * twiddles and a bit-reversal table; runStages then walks that list, picking a plain, SSE2 or AVX2
 * form of each butterfly. The stages work in place and leave bit-reversed order, which run hands
 * back as it is, while runInto joins the last stage with reordering and scaling into separate
 * outputs. Vector forms take whole registers and pass what remains to a narrower form, so the
 * forms must agree on twiddle layout and output order.
 */
#include "math/UT_FFTKernels.h"

#include <algorithm>
#include <cmath>

#if (defined(__GNUC__) || defined(__clang__)) && \
    (defined(__x86_64__) || defined(__i386__))
// The vector code relies on GCC and Clang extensions (the cpu builtins and the target attribute);
// elsewhere only the plain forms are built.
#define UT_FFT_X86 1
#include <immintrin.h>
#endif

namespace {

// The order of the values matters: limitSimdLevel clamps them as numbers, and tests against
// FFT_PLAIN let AVX2 processors use the SSE2 forms too.
enum FFTLevel { FFT_PLAIN = 0, FFT_SSE2 = 1, FFT_AVX2 = 2 };

int processorFFTLevel()
{
#ifdef UT_FFT_X86
    static const int level = [] {
        // Prepares the feature data the next calls read, even if this is reached very early in
        // program start-up.
        __builtin_cpu_init();
        // Tested widest first, because a processor with AVX2 reports SSE2 as well.
        if (__builtin_cpu_supports("avx2"))
            return int(FFT_AVX2);
        if (__builtin_cpu_supports("sse2"))
            return int(FFT_SSE2);
        return int(FFT_PLAIN);
    }();
    return level;
#else
    return FFT_PLAIN;
#endif
}

// The processor's best form, asked once.
int bestFFTLevel()
{
    static const int level = processorFFTLevel();
    return level;
}

// The twiddle arrays of a radix-4 stage with quarter q, from base.
struct Quarter {
    // Six consecutive runs of q floats: cosines then sines of W^j, then of W^2j, then of W^3j, the
    // order in which the constructor appends them. With q = 4, w2i starts at base + 12 and w3i at
    // base + 20. The pointers are borrowed from the twiddle vector.
    const float *w1r, *w1i, *w2r, *w2i, *w3r, *w3i;
    Quarter(const float *base, int q)
        : w1r(base), w1i(base + q), w2r(base + 2 * q), w2i(base + 3 * q),
          w3r(base + 4 * q), w3i(base + 5 * q)
    {
    }
};

// --- Plain forms ----------------------------------------------------------

// Radix-2 decimation-in-frequency over positions from .. h - 1 of one
// block: y[j] = a + c, y[j + h] = (a - c) W^j.
void radix2Plain(float *re, float *im, const float *wr, const float *wi,
                 int from, int h)
{
    // The start index lets a vector form hand over its leftover positions; j also indexes the
    // twiddles, so the pointers stay those of the whole block. When from equals h nothing is done.
    for (int j = from; j < h; j++) {
        // All four inputs are read before any store, since the results go back to the same places.
        const float ar = re[j], ai = im[j], cr = re[j + h], ci = im[j + h];
        const float dr = ar - cr, di = ai - ci;
        re[j] = ar + cr;
        im[j] = ai + ci;
        re[j + h] = dr * wr[j] - di * wi[j];
        im[j + h] = dr * wi[j] + di * wr[j];
    }
}

// Radix-4 over positions from .. q - 1 of one block of 4q: with
// t0 = a + c, t1 = a - c, t2 = b + d, t3 = b - d, the outputs are
// t0 + t2, (t0 - t2) W^2j, (t1 + i t3) W^j and (t1 - i t3) W^3j.
void radix4Plain(float *re, float *im, const Quarter &w, int from, int q)
{
    // The four quarters of the block are the a, b, c and d of the formulas.
    float *r0 = re, *r1 = re + q, *r2 = re + 2 * q, *r3 = re + 3 * q;
    float *i0 = im, *i1 = im + q, *i2 = im + 2 * q, *i3 = im + 3 * q;
    for (int j = from; j < q; j++) {
        const float t0r = r0[j] + r2[j], t0i = i0[j] + i2[j];
        const float t1r = r0[j] - r2[j], t1i = i0[j] - i2[j];
        const float t2r = r1[j] + r3[j], t2i = i1[j] + i3[j];
        const float t3r = r1[j] - r3[j], t3i = i1[j] - i3[j];
        const float sr = t0r - t2r, si = t0i - t2i;
        // Multiplying t3 by i gives (-t3i, t3r), hence the crossed real and imaginary parts. The
        // sign follows the positive exponent of the forward transform; swapping u and v would
        // reverse its direction.
        const float ur = t1r - t3i, ui = t1i + t3r;
        const float vr = t1r + t3i, vi = t1i - t3r;
        r0[j] = t0r + t2r;
        i0[j] = t0i + t2i;
        // The W^2j output goes to the second quarter and the W^j output to the third. This makes
        // one radix-4 stage order its results as two radix-2 stages would, so a plain bit reversal
        // sorts the final result, also when a radix-2 stage came first.
        r1[j] = sr * w.w2r[j] - si * w.w2i[j];
        i1[j] = sr * w.w2i[j] + si * w.w2r[j];
        r2[j] = ur * w.w1r[j] - ui * w.w1i[j];
        i2[j] = ur * w.w1i[j] + ui * w.w1r[j];
        r3[j] = vr * w.w3r[j] - vi * w.w3i[j];
        i3[j] = vr * w.w3i[j] + vi * w.w3r[j];
    }
}

// The last radix-4 stage (blocks of 4, every twiddle 1): no products.
void last4Plain(float *re, float *im, size_t from, size_t n)
{
    // The start must be a multiple of 4. Real samples 1, 2, 3, 4 give t0 = 4, t1 = -2, t2 = 6 and
    // t3 = -2, so the block becomes 10, -2, -2 - 2i, -2 + 2i: frequencies 0, 2, 1 and 3 in that
    // order.
    for (size_t b = from; b < n; b += 4) {
        float *r = re + b, *i = im + b;
        const float t0r = r[0] + r[2], t0i = i[0] + i[2];
        const float t1r = r[0] - r[2], t1i = i[0] - i[2];
        const float t2r = r[1] + r[3], t2i = i[1] + i[3];
        const float t3r = r[1] - r[3], t3i = i[1] - i[3];
        r[0] = t0r + t2r;
        i[0] = t0i + t2i;
        r[1] = t0r - t2r;
        i[1] = t0i - t2i;
        r[2] = t1r - t3i;
        i[2] = t1i + t3r;
        r[3] = t1r + t3i;
        i[3] = t1i - t3r;
    }
}

// The last stage fused with the reordering: output k = t n/4 + r (t the
// top two bits) is element reversal(t) of the block at reversal(r), so the
// block of each r gives the outputs r, r + n/4, r + n/2 and r + 3n/4.
void last4IntoPlain(const float *re, const float *im, const int *rev,
                    size_t from, size_t n, float *outRe, float *outIm,
                    float scaleRe, float scaleIm)
{
    const size_t n4 = n / 4;
    for (size_t r = from; r < n4; r++) {
        // As r is below n/4 its top two bits are zero, so the reversal is a multiple of 4 and
        // starts a block. For n = 16 and r = 1 the block starts at 8 and feeds outputs 1, 5, 9 and
        // 13. The outputs must not overlap the inputs, as blocks not yet read would be
        // overwritten.
        const float *br = re + rev[r], *bi = im + rev[r];
        const float t0r = br[0] + br[2], t0i = bi[0] + bi[2];
        const float t1r = br[0] - br[2], t1i = bi[0] - bi[2];
        const float t2r = br[1] + br[3], t2i = bi[1] + bi[3];
        const float t3r = br[1] - br[3], t3i = bi[1] - bi[3];
        outRe[r] = scaleRe * (t0r + t2r);
        outRe[r + n4] = scaleRe * (t1r - t3i);
        outRe[r + 2 * n4] = scaleRe * (t0r - t2r);
        outRe[r + 3 * n4] = scaleRe * (t1r + t3i);
        // A null outIm drops only the imaginary results; the imaginary inputs are still needed for
        // the real ones.
        if (outIm) {
            outIm[r] = scaleIm * (t0i + t2i);
            outIm[r + n4] = scaleIm * (t1i + t3r);
            outIm[r + 2 * n4] = scaleIm * (t0i - t2i);
            outIm[r + 3 * n4] = scaleIm * (t1i - t3r);
        }
    }
}

#ifdef UT_FFT_X86

// --- SSE2 -------------------------------------------------------------------

void radix2Sse2(float *re, float *im, const float *wr, const float *wi, int h)
{
    int j = 0;
    // The unaligned loads and stores accept arrays at any float address, such as lines inside the
    // planes of UT_FFT2D.
    for (; j + 4 <= h; j += 4) {
        const __m128 ar = _mm_loadu_ps(re + j), ai = _mm_loadu_ps(im + j);
        const __m128 cr = _mm_loadu_ps(re + j + h), ci = _mm_loadu_ps(im + j + h);
        const __m128 dr = _mm_sub_ps(ar, cr), di = _mm_sub_ps(ai, ci);
        const __m128 vr = _mm_loadu_ps(wr + j), vi = _mm_loadu_ps(wi + j);
        _mm_storeu_ps(re + j, _mm_add_ps(ar, cr));
        _mm_storeu_ps(im + j, _mm_add_ps(ai, ci));
        _mm_storeu_ps(re + j + h,
                      _mm_sub_ps(_mm_mul_ps(dr, vr), _mm_mul_ps(di, vi)));
        _mm_storeu_ps(im + j + h,
                      _mm_add_ps(_mm_mul_ps(dr, vi), _mm_mul_ps(di, vr)));
    }
    // Does the whole job when h is below 4, and nothing when h is a multiple of 4.
    radix2Plain(re, im, wr, wi, j, h);
}

// Stores the complex product (xr + i xi)(vr + i vi) for four positions. The values arrive in
// registers, so r and i may be the places they were loaded from.
inline void mulStoreSse2(float *r, float *i, __m128 xr, __m128 xi,
                         const float *wr, const float *wi)
{
    const __m128 vr = _mm_loadu_ps(wr), vi = _mm_loadu_ps(wi);
    _mm_storeu_ps(r, _mm_sub_ps(_mm_mul_ps(xr, vr), _mm_mul_ps(xi, vi)));
    _mm_storeu_ps(i, _mm_add_ps(_mm_mul_ps(xr, vi), _mm_mul_ps(xi, vr)));
}

void radix4Sse2(float *re, float *im, const Quarter &w, int from, int q)
{
    float *r0 = re, *r1 = re + q, *r2 = re + 2 * q, *r3 = re + 3 * q;
    float *i0 = im, *i1 = im + q, *i2 = im + 2 * q, *i3 = im + 3 * q;
    // Starting at from lets the AVX2 form pass on its remainder. Quarters in the stage list are 4,
    // 16, 64 and so on, so from a start that is a multiple of 4 the plain call at the end finds
    // nothing left.
    int j = from;
    for (; j + 4 <= q; j += 4) {
        const __m128 a_r = _mm_loadu_ps(r0 + j), a_i = _mm_loadu_ps(i0 + j);
        const __m128 b_r = _mm_loadu_ps(r1 + j), b_i = _mm_loadu_ps(i1 + j);
        const __m128 c_r = _mm_loadu_ps(r2 + j), c_i = _mm_loadu_ps(i2 + j);
        const __m128 d_r = _mm_loadu_ps(r3 + j), d_i = _mm_loadu_ps(i3 + j);
        const __m128 t0r = _mm_add_ps(a_r, c_r), t0i = _mm_add_ps(a_i, c_i);
        const __m128 t1r = _mm_sub_ps(a_r, c_r), t1i = _mm_sub_ps(a_i, c_i);
        const __m128 t2r = _mm_add_ps(b_r, d_r), t2i = _mm_add_ps(b_i, d_i);
        const __m128 t3r = _mm_sub_ps(b_r, d_r), t3i = _mm_sub_ps(b_i, d_i);
        _mm_storeu_ps(r0 + j, _mm_add_ps(t0r, t2r));
        _mm_storeu_ps(i0 + j, _mm_add_ps(t0i, t2i));
        mulStoreSse2(r1 + j, i1 + j, _mm_sub_ps(t0r, t2r), _mm_sub_ps(t0i, t2i),
                     w.w2r + j, w.w2i + j);
        mulStoreSse2(r2 + j, i2 + j, _mm_sub_ps(t1r, t3i), _mm_add_ps(t1i, t3r),
                     w.w1r + j, w.w1i + j);
        mulStoreSse2(r3 + j, i3 + j, _mm_add_ps(t1r, t3i), _mm_sub_ps(t1i, t3r),
                     w.w3r + j, w.w3i + j);
    }
    radix4Plain(re, im, w, j, q);
}

// Four blocks of 4 at a time: transposed so that each register holds one
// position of the four blocks, then back.
void last4Sse2(float *re, float *im, size_t n)
{
    // Sixteen floats are four blocks. Only transforms of 4 or 8 points leave blocks for the plain
    // form; larger sizes are multiples of 16.
    size_t b = 0;
    for (; b + 16 <= n; b += 16) {
        __m128 r0 = _mm_loadu_ps(re + b), r1 = _mm_loadu_ps(re + b + 4);
        __m128 r2 = _mm_loadu_ps(re + b + 8), r3 = _mm_loadu_ps(re + b + 12);
        __m128 i0 = _mm_loadu_ps(im + b), i1 = _mm_loadu_ps(im + b + 4);
        __m128 i2 = _mm_loadu_ps(im + b + 8), i3 = _mm_loadu_ps(im + b + 12);
        // A butterfly combines positions of one block, which lie side by side in one register.
        // After the transpose r0 holds element 0 of all four blocks, r1 element 1, and so on, so
        // whole registers can be added.
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _MM_TRANSPOSE4_PS(i0, i1, i2, i3);
        const __m128 t0r = _mm_add_ps(r0, r2), t0i = _mm_add_ps(i0, i2);
        const __m128 t1r = _mm_sub_ps(r0, r2), t1i = _mm_sub_ps(i0, i2);
        const __m128 t2r = _mm_add_ps(r1, r3), t2i = _mm_add_ps(i1, i3);
        const __m128 t3r = _mm_sub_ps(r1, r3), t3i = _mm_sub_ps(i1, i3);
        r0 = _mm_add_ps(t0r, t2r);
        i0 = _mm_add_ps(t0i, t2i);
        r1 = _mm_sub_ps(t0r, t2r);
        i1 = _mm_sub_ps(t0i, t2i);
        r2 = _mm_sub_ps(t1r, t3i);
        i2 = _mm_add_ps(t1i, t3r);
        r3 = _mm_add_ps(t1r, t3i);
        i3 = _mm_sub_ps(t1i, t3r);
        // The same transpose undoes itself, putting each block's four results together again in
        // place.
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _MM_TRANSPOSE4_PS(i0, i1, i2, i3);
        _mm_storeu_ps(re + b, r0);
        _mm_storeu_ps(re + b + 4, r1);
        _mm_storeu_ps(re + b + 8, r2);
        _mm_storeu_ps(re + b + 12, r3);
        _mm_storeu_ps(im + b, i0);
        _mm_storeu_ps(im + b + 4, i1);
        _mm_storeu_ps(im + b + 8, i2);
        _mm_storeu_ps(im + b + 12, i3);
    }
    last4Plain(re, im, b, n);
}

// The fused last stage four values of r at a time: the four blocks are
// loaded and transposed, and each output register is four consecutive
// outputs.
void last4IntoSse2(const float *re, const float *im, const int *rev,
                   size_t n, float *outRe, float *outIm, float scaleRe,
                   float scaleIm)
{
    // Transforms of 4 and 8 points have n/4 of 1 and 2, too few for a register, and go wholly to
    // the plain form.
    const size_t n4 = n / 4;
    const __m128 sr = _mm_set1_ps(scaleRe), si = _mm_set1_ps(scaleIm);
    size_t r = 0;
    for (; r + 4 <= n4; r += 4) {
        // The four blocks lie apart in the input, since their positions are reversals of
        // consecutive r. For n = 16 and r = 0 they start at 0, 8, 4 and 12.
        __m128 a = _mm_loadu_ps(re + rev[r]), b = _mm_loadu_ps(re + rev[r + 1]);
        __m128 c = _mm_loadu_ps(re + rev[r + 2]), d = _mm_loadu_ps(re + rev[r + 3]);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        __m128 e = _mm_loadu_ps(im + rev[r]), f = _mm_loadu_ps(im + rev[r + 1]);
        __m128 g = _mm_loadu_ps(im + rev[r + 2]), h = _mm_loadu_ps(im + rev[r + 3]);
        _MM_TRANSPOSE4_PS(e, f, g, h);
        const __m128 t0r = _mm_add_ps(a, c), t0i = _mm_add_ps(e, g);
        const __m128 t1r = _mm_sub_ps(a, c), t1i = _mm_sub_ps(e, g);
        const __m128 t2r = _mm_add_ps(b, d), t2i = _mm_add_ps(f, h);
        const __m128 t3r = _mm_sub_ps(b, d), t3i = _mm_sub_ps(f, h);
        // No transpose back is needed: lane l belongs to r + l, so a register already holds
        // neighbouring outputs.
        _mm_storeu_ps(outRe + r, _mm_mul_ps(sr, _mm_add_ps(t0r, t2r)));
        _mm_storeu_ps(outRe + r + n4, _mm_mul_ps(sr, _mm_sub_ps(t1r, t3i)));
        _mm_storeu_ps(outRe + r + 2 * n4, _mm_mul_ps(sr, _mm_sub_ps(t0r, t2r)));
        _mm_storeu_ps(outRe + r + 3 * n4, _mm_mul_ps(sr, _mm_add_ps(t1r, t3i)));
        if (outIm) {
            _mm_storeu_ps(outIm + r, _mm_mul_ps(si, _mm_add_ps(t0i, t2i)));
            _mm_storeu_ps(outIm + r + n4, _mm_mul_ps(si, _mm_add_ps(t1i, t3r)));
            _mm_storeu_ps(outIm + r + 2 * n4, _mm_mul_ps(si, _mm_sub_ps(t0i, t2i)));
            _mm_storeu_ps(outIm + r + 3 * n4, _mm_mul_ps(si, _mm_sub_ps(t1i, t3r)));
        }
    }
    // Continues at the first r not yet done, with the same scales.
    last4IntoPlain(re, im, rev, r, n, outRe, outIm, scaleRe, scaleIm);
}

// --- AVX2 -------------------------------------------------------------------

__attribute__((target("avx2"))) void radix2Avx2(float *re, float *im,
                                                 const float *wr,
                                                 const float *wi, int h)
{
    // The target attribute lets this function use AVX2 while the rest of the file is built without
    // it, so it may be called only after the processor check has chosen that level.
    int j = 0;
    for (; j + 8 <= h; j += 8) {
        const __m256 ar = _mm256_loadu_ps(re + j), ai = _mm256_loadu_ps(im + j);
        const __m256 cr = _mm256_loadu_ps(re + j + h);
        const __m256 ci = _mm256_loadu_ps(im + j + h);
        const __m256 dr = _mm256_sub_ps(ar, cr), di = _mm256_sub_ps(ai, ci);
        const __m256 vr = _mm256_loadu_ps(wr + j), vi = _mm256_loadu_ps(wi + j);
        _mm256_storeu_ps(re + j, _mm256_add_ps(ar, cr));
        _mm256_storeu_ps(im + j, _mm256_add_ps(ai, ci));
        _mm256_storeu_ps(re + j + h, _mm256_sub_ps(_mm256_mul_ps(dr, vr),
                                                   _mm256_mul_ps(di, vi)));
        _mm256_storeu_ps(im + j + h, _mm256_add_ps(_mm256_mul_ps(dr, vi),
                                                   _mm256_mul_ps(di, vr)));
    }
    // The remainder goes straight to the plain form: an 8-point transform has h = 4 and does its
    // radix-2 stage there, while from 16 positions on nothing remains.
    radix2Plain(re, im, wr, wi, j, h);
}

// The eight-wide counterpart of mulStoreSse2. It carries the same target attribute as its callers,
// which is what allows it to be inlined into them.
__attribute__((target("avx2"))) inline void
mulStoreAvx2(float *r, float *i, __m256 xr, __m256 xi, const float *wr,
             const float *wi)
{
    const __m256 vr = _mm256_loadu_ps(wr), vi = _mm256_loadu_ps(wi);
    _mm256_storeu_ps(r, _mm256_sub_ps(_mm256_mul_ps(xr, vr),
                                      _mm256_mul_ps(xi, vi)));
    _mm256_storeu_ps(i, _mm256_add_ps(_mm256_mul_ps(xr, vi),
                                      _mm256_mul_ps(xi, vr)));
}

__attribute__((target("avx2"))) void radix4Avx2(float *re, float *im,
                                                 const Quarter &w, int q)
{
    float *r0 = re, *r1 = re + q, *r2 = re + 2 * q, *r3 = re + 3 * q;
    float *i0 = im, *i1 = im + q, *i2 = im + 2 * q, *i3 = im + 3 * q;
    // Quarters of 4 are too short for one pass of eight and are sent to radix16Avx2 by runStages,
    // so the quarters arriving here are 16 or more and the SSE2 call below has nothing left to do.
    int j = 0;
    for (; j + 8 <= q; j += 8) {
        const __m256 a_r = _mm256_loadu_ps(r0 + j), a_i = _mm256_loadu_ps(i0 + j);
        const __m256 b_r = _mm256_loadu_ps(r1 + j), b_i = _mm256_loadu_ps(i1 + j);
        const __m256 c_r = _mm256_loadu_ps(r2 + j), c_i = _mm256_loadu_ps(i2 + j);
        const __m256 d_r = _mm256_loadu_ps(r3 + j), d_i = _mm256_loadu_ps(i3 + j);
        const __m256 t0r = _mm256_add_ps(a_r, c_r), t0i = _mm256_add_ps(a_i, c_i);
        const __m256 t1r = _mm256_sub_ps(a_r, c_r), t1i = _mm256_sub_ps(a_i, c_i);
        const __m256 t2r = _mm256_add_ps(b_r, d_r), t2i = _mm256_add_ps(b_i, d_i);
        const __m256 t3r = _mm256_sub_ps(b_r, d_r), t3i = _mm256_sub_ps(b_i, d_i);
        _mm256_storeu_ps(r0 + j, _mm256_add_ps(t0r, t2r));
        _mm256_storeu_ps(i0 + j, _mm256_add_ps(t0i, t2i));
        mulStoreAvx2(r1 + j, i1 + j, _mm256_sub_ps(t0r, t2r),
                     _mm256_sub_ps(t0i, t2i), w.w2r + j, w.w2i + j);
        mulStoreAvx2(r2 + j, i2 + j, _mm256_sub_ps(t1r, t3i),
                     _mm256_add_ps(t1i, t3r), w.w1r + j, w.w1i + j);
        mulStoreAvx2(r3 + j, i3 + j, _mm256_add_ps(t1r, t3i),
                     _mm256_sub_ps(t1i, t3r), w.w3r + j, w.w3i + j);
    }
    radix4Sse2(re, im, w, j, q);
}

// The stage of length 16 (quarters of 4) over two blocks per register:
// the low half of each register holds a block, the high half the next.
__attribute__((target("avx2"))) inline __m256 loadTwo(const float *lo,
                                                       const float *hi)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(lo)),
                                _mm_loadu_ps(hi), 1);
}

// The reverse of loadTwo: the low half goes to the first block, the high half to the second.
__attribute__((target("avx2"))) inline void storeTwo(float *lo, float *hi,
                                                      __m256 v)
{
    _mm_storeu_ps(lo, _mm256_castps256_ps128(v));
    _mm_storeu_ps(hi, _mm256_extractf128_ps(v, 1));
}

__attribute__((target("avx2"))) inline void
mulStoreTwo(float *r, float *i, __m256 xr, __m256 xi, const float *wr,
            const float *wi)
{
    // Both blocks are at the same positions within their stage, so the four twiddles are repeated
    // in each half. The broadcast has no alignment requirement, despite the pointer cast.
    const __m256 vr = _mm256_broadcast_ps(reinterpret_cast<const __m128 *>(wr));
    const __m256 vi = _mm256_broadcast_ps(reinterpret_cast<const __m128 *>(wi));
    // The second block starts 16 floats after the first, so r and i must point into the first
    // block of a pair.
    storeTwo(r, r + 16, _mm256_sub_ps(_mm256_mul_ps(xr, vr), _mm256_mul_ps(xi, vi)));
    storeTwo(i, i + 16, _mm256_add_ps(_mm256_mul_ps(xr, vi), _mm256_mul_ps(xi, vr)));
}

__attribute__((target("avx2"))) void radix16Avx2(float *re, float *im,
                                                  const Quarter &w, size_t n)
{
    size_t b = 0;
    // One pass takes two blocks of 16. A 64-point transform makes two passes here; a 16-point one
    // has a single block, which the SSE2 loop below takes.
    for (; b + 32 <= n; b += 32) {
        float *r = re + b, *i = im + b;
        // Offsets 0, 4, 8 and 12 are the quarters of the first block, and 16, 20, 24 and 28 those
        // of the second.
        const __m256 a_r = loadTwo(r, r + 16), a_i = loadTwo(i, i + 16);
        const __m256 b_r = loadTwo(r + 4, r + 20), b_i = loadTwo(i + 4, i + 20);
        const __m256 c_r = loadTwo(r + 8, r + 24), c_i = loadTwo(i + 8, i + 24);
        const __m256 d_r = loadTwo(r + 12, r + 28), d_i = loadTwo(i + 12, i + 28);
        const __m256 t0r = _mm256_add_ps(a_r, c_r), t0i = _mm256_add_ps(a_i, c_i);
        const __m256 t1r = _mm256_sub_ps(a_r, c_r), t1i = _mm256_sub_ps(a_i, c_i);
        const __m256 t2r = _mm256_add_ps(b_r, d_r), t2i = _mm256_add_ps(b_i, d_i);
        const __m256 t3r = _mm256_sub_ps(b_r, d_r), t3i = _mm256_sub_ps(b_i, d_i);
        storeTwo(r, r + 16, _mm256_add_ps(t0r, t2r));
        storeTwo(i, i + 16, _mm256_add_ps(t0i, t2i));
        mulStoreTwo(r + 4, i + 4, _mm256_sub_ps(t0r, t2r), _mm256_sub_ps(t0i, t2i),
                    w.w2r, w.w2i);
        mulStoreTwo(r + 8, i + 8, _mm256_sub_ps(t1r, t3i), _mm256_add_ps(t1i, t3r),
                    w.w1r, w.w1i);
        mulStoreTwo(r + 12, i + 12, _mm256_add_ps(t1r, t3i), _mm256_sub_ps(t1i, t3r),
                    w.w3r, w.w3i);
    }
    for (; b < n; b += 16)
        radix4Sse2(re + b, im + b, w, 0, 4);
}

#endif

} // namespace

int UT_FFTKernels::limitSimdLevel(int level)
{
    // Negative levels become plain, and a request above the processor's best is cut to it: 2 on a
    // processor with only SSE2 gives 1. The processor's level is the bound, not the current one,
    // so a lowered level can be raised again.
    myLevel = std::max(0, std::min(level, bestFFTLevel()));
    return myLevel;
}

UT_FFTKernels::UT_FFTKernels(int log2Size) : myLog2Size(log2Size), myLevel(bestFFTLevel())
{
    // An exponent out of range falls back to a transform of one point. The bound of 30 keeps the
    // length within an int, which 2^31 would exceed.
    if (log2Size < 0 || log2Size > 30)
        myLog2Size = log2Size = 0;
    const size_t n = size_t(1) << log2Size;
    // Angles are worked out in double, each from its own index, and rounded to float only when
    // stored, so errors do not build up along a table.
    const double twoPi = 6.283185307179586476925286766559;
    size_t offset = 0;
    int L = int(n);
    // The halving leaves a power of four, so the radix-4 stages end exactly at length 4. With
    // log2Size = 5 the stages are 32 (radix-2), 16 and 4; with log2Size = 1 the radix-2 stage is
    // the only one.
    if (log2Size & 1) {
        // An odd power of two: one radix-2 stage first.
        myStages.push_back({L, offset});
        const int h = L / 2;
        // Cosines first, then sines: runStages finds the sines at tw + h.
        for (int part = 0; part < 2; part++)
            for (int j = 0; j < h; j++) {
                const double a = twoPi * j / L;
                myTwiddles.push_back(float(part == 0 ? std::cos(a) : std::sin(a)));
            }
        offset += size_t(L);
        L /= 2;
    }
    for (; L >= 4; L /= 4) {
        myStages.push_back({L, offset});
        // The stage is recorded before leaving, because runInto looks for a final length of 4 and
        // drops it from the count.
        if (L == 4)
            break; // every twiddle of the last stage is 1
        const int q = L / 4;
        for (int k = 1; k <= 3; k++)
            for (int part = 0; part < 2; part++)
                for (int j = 0; j < q; j++) {
                    const double a = twoPi * double(k) * j / L;
                    myTwiddles.push_back(
                        float(part == 0 ? std::cos(a) : std::sin(a)));
                }
        // Must match what was just appended, as later stages find their twiddles by this offset.
        // With log2Size = 6 the stage of 64 takes 96 floats, the stage of 16 starts at 96, and the
        // last one at 120 without reading any.
        offset += size_t(6) * q;
    }
    // Reversals built up from halves: rev(2k) = rev(k) / 2 and
    // rev(2k + 1) = rev(2k) + n / 2.
    myReversal.assign(n, 0);
    // Entry k >> 1 is smaller than k and so already filled. For n = 8, k = 3 takes entry 1, which
    // is 4, halves it to 2 and adds 4 for the odd bit: 6, or 011 turned into 110.
    for (size_t k = 1; k < n; k++)
        myReversal[k] = (myReversal[k >> 1] >> 1) | ((k & 1) ? int(n >> 1) : 0);
}

void UT_FFTKernels::run(float *re, float *im) const
{
    // The result stays in bit-reversed order: position p holds the frequency myReversal[p].
    runStages(re, im, myStages.size());
}

void UT_FFTKernels::runInto(float *re, float *im, float *outRe, float *outIm,
                            float scaleRe, float scaleIm) const
{
    const size_t n = size_t(1) << myLog2Size;
    // With one point the stage list is empty, which has to be tested before back() is called; with
    // two points the only stage has length 2.
    if (myStages.empty() || myStages.back().length != 4) {
        // Too small for a last radix-4 stage (1 or 2 points).
        run(re, im);
        for (size_t k = 0; k < n; k++) {
            // The reversal is its own inverse, so reading from the reversed position sorts the
            // result.
            outRe[k] = scaleRe * re[myReversal[k]];
            if (outIm)
                outIm[k] = scaleIm * im[myReversal[k]];
        }
        return;
    }
    // Stops before the last stage, which the fused form below carries out. The input arrays are
    // used as work space and do not keep their contents.
    runStages(re, im, myStages.size() - 1);
#ifdef UT_FFT_X86
    // AVX2 processors take the SSE2 form too: a block of four floats fills exactly one of its
    // registers.
    if (myLevel != FFT_PLAIN) {
        last4IntoSse2(re, im, myReversal.data(), n, outRe, outIm, scaleRe,
                      scaleIm);
        return;
    }
#endif
    last4IntoPlain(re, im, myReversal.data(), 0, n, outRe, outIm, scaleRe,
                   scaleIm);
}

void UT_FFTKernels::runStages(float *re, float *im, size_t count) const
{
    const size_t n = size_t(1) << myLog2Size;
    const int level = myLevel;
    for (size_t s = 0; s < count; s++) {        const Stage &st = myStages[s];
        const float *tw = myTwiddles.data() + st.twiddle;
        // The stage record does not say which radix it is; only the first stage of an odd power of
        // two is radix-2.
        const bool radix2 = s == 0 && (myLog2Size & 1);
        if (radix2) {
            const int h = st.length / 2;
#ifdef UT_FFT_X86
            // No loop over blocks is needed, as the first stage spans the whole transform as one
            // block.
            if (level == FFT_AVX2)
                radix2Avx2(re, im, tw, tw + h, h);
            else if (level == FFT_SSE2)
                radix2Sse2(re, im, tw, tw + h, h);
            else
#endif
                radix2Plain(re, im, tw, tw + h, 0, h);
            continue;
        }
        // Handled apart because this stage has no twiddles in the table, so tw must not be read
        // for it.
        if (st.length == 4) {
#ifdef UT_FFT_X86
            if (level != FFT_PLAIN)
                last4Sse2(re, im, n);
            else
#endif
                last4Plain(re, im, 0, n);
            continue;
        }
        const int q = st.length / 4;
        const Quarter w(tw, q);
#ifdef UT_FFT_X86
        // Taken ahead of the block loop because it walks all n points itself, two blocks at a
        // time.
        if (q == 4 && level == FFT_AVX2) {
            radix16Avx2(re, im, w, n);
            continue;
        }
#endif
        // The blocks of a stage share one set of twiddles. For n = 64 the stage of length 16 runs
        // at 0, 16, 32 and 48.
        for (size_t b = 0; b < n; b += size_t(st.length)) {
#ifdef UT_FFT_X86
            if (level == FFT_AVX2)
                radix4Avx2(re + b, im + b, w, q);
            else if (level == FFT_SSE2)
                radix4Sse2(re + b, im + b, w, 0, q);
            else
#endif
                radix4Plain(re + b, im + b, w, 0, q);
        }
    }
}
