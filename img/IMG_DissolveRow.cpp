/*
 * Fades a row of 8-bit channels in place, or mixes a second row into it, with integer arithmetic.
 * The two public functions choose a path by SIMD level: the AVX2 loops take 32 channels at a time
 * and leave the rest to the plain loops, which otherwise do the whole row. Both paths must round
 * and clamp alike, so a change to one belongs in the other.
 */
#include "img/IMG_DissolveRow.h"

#include <immintrin.h>

#include "img/IMG_SimdLevel.h"

namespace {

// An 8-bit channel times a fraction below 2^24 fits 32 bits.
inline uint32_t imgFade(uint32_t v, uint32_t k)
{
    // Adding half of 2^24 rounds to nearest, halves up: with k = 8388608, v = 200 gives 100 and v
    // = 201 gives 101.
    return (v * k + 8388608u) >> 24;
}

void fadePlain(unsigned char *row, size_t count, uint32_t keep)
{
    for (size_t i = 0; i < count; i++)
        row[i] = (unsigned char)imgFade(row[i], keep);
}

void dissolvePlain(unsigned char *d, const unsigned char *s, size_t count,
                   uint32_t keep, uint32_t take)
{
    for (size_t i = 0; i < count; i++) {
        // Each product is rounded on its own, so the sum can pass 255 even when keep + take is
        // 2^24: 255 at two halves gives 128 + 128 = 256.
        const uint32_t v = imgFade(d[i], keep) + imgFade(s[i], take);
        d[i] = (unsigned char)(v > 255 ? 255 : v);
    }
}

// Eight channels at p widened to 32 bits, faded.
__attribute__((target("avx2"))) inline __m256i
fadeAvx2(const unsigned char *p, __m256i k, __m256i half)
{
    const __m256i v = _mm256_cvtepu8_epi32(
        _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
    // The shift must be logical: from v = 128 up the sum can set bit 31, which an arithmetic shift
    // would spread as a sign.
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(v, k), half),
                             24);
}

// Four groups of eight 32-bit results (each at most 510) packed back to
// 32 bytes in order, held at 255.
__attribute__((target("avx2"))) inline __m256i
packAvx2(__m256i a, __m256i b, __m256i c, __m256i e)
{
    const __m256i ab = _mm256_packus_epi32(a, b);
    const __m256i ce = _mm256_packus_epi32(c, e);
    const __m256i bytes = _mm256_packus_epi16(ab, ce);
    // The packs work within each 128-bit half, leaving groups of four bytes in the order a b c e a
    // b c e; this brings the two groups of each source together.
    return _mm256_permutevar8x32_epi32(bytes,
                                       _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

__attribute__((target("avx2"))) void
fadeAvx2Row(unsigned char *row, size_t count, uint32_t keep)
{
    const __m256i k = _mm256_set1_epi32(int(keep));
    const __m256i half = _mm256_set1_epi32(8388608);
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i out =
            packAvx2(fadeAvx2(row + i, k, half), fadeAvx2(row + i + 8, k, half),
                     fadeAvx2(row + i + 16, k, half),
                     fadeAvx2(row + i + 24, k, half));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(row + i), out);
    }
    fadePlain(row + i, count - i, keep);
}

__attribute__((target("avx2"))) void
dissolveAvx2Row(unsigned char *d, const unsigned char *s, size_t count,
                uint32_t keep, uint32_t take)
{
    const __m256i kd = _mm256_set1_epi32(int(keep));
    const __m256i ks = _mm256_set1_epi32(int(take));
    const __m256i half = _mm256_set1_epi32(8388608);
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        __m256i g[4];
        for (int j = 0; j < 4; j++)
            g[j] = _mm256_add_epi32(fadeAvx2(d + i + 8 * j, kd, half),
                                    fadeAvx2(s + i + 8 * j, ks, half));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + i),
                            packAvx2(g[0], g[1], g[2], g[3]));
    }
    // For count = 70 the loop covers 64 channels and this call the last 6.
    dissolvePlain(d + i, s + i, count - i, keep, take);
}

} // namespace

void IMGfadeRow8(unsigned char *row, size_t count, uint32_t keep,
                 IMG_SimdLevel level)
{
    if (IMGusableSimdLevel(level) >= IMG_SIMD_AVX2)
        fadeAvx2Row(row, count, keep);
    else
        fadePlain(row, count, keep);
}

void IMGdissolveRow8(unsigned char *d, const unsigned char *s, size_t count,
                     uint32_t keep, uint32_t take, IMG_SimdLevel level)
{
    if (IMGusableSimdLevel(level) >= IMG_SIMD_AVX2)
        dissolveAvx2Row(d, s, count, keep, take);
    else
        dissolvePlain(d, s, count, keep, take);
}
