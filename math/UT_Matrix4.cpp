// 4x4 transforms of floats and doubles: algebra, inversion, rotation
// builders, instancing and the stored form. Members whose arithmetic is the
// same in both precisions are written once; the others are specialised per
// element type below. The composition in a transform order and the
// decomposition of the float form live with UT_TransformOrder.
#include "math/UT_Matrix4.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <istream>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "math/UT_GaussJordan.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Quaternion.h"
#include "math/UT_TransformOrder.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"
#include "util/UT_Endian.h"

namespace {

const double kFltEpsilon = 1.1920928955078125e-7;
const double kNormalizeMin = 1.1754944e-38;

template <typename T>
bool allFinite(const T *v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// Kernels for processors with the second 256-bit vector extension, chosen
// at run time: four double lanes per register instead of two. Each lane
// performs the operations of the two-lane kernels (UT_VectorMatrix.h) in the
// same order, and the build never fuses multiplies and adds, so the bits are
// the same.
#if (defined(__GNUC__) || defined(__clang__)) && \
    (defined(__x86_64__) || defined(__i386__))
#define UT_MATRIX4_AVX2 1

bool haveAvx2()
{
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return have;
}

bool haveAvx512()
{
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0 &&
               __builtin_cpu_supports("avx512vl") != 0;
    }();
    return have;
}

// out = a·b: the four columns of a row of out in the four lanes of one
// register. All of b and each row of a are read before that row of out is
// written, so out may be a or b.
__attribute__((target("avx2"))) void
matrixTimesMatrix4Avx2(const float *a, const float *b, float *out)
{
    const __m256d b0 = _mm256_cvtps_pd(_mm_loadu_ps(b));
    const __m256d b1 = _mm256_cvtps_pd(_mm_loadu_ps(b + 4));
    const __m256d b2 = _mm256_cvtps_pd(_mm_loadu_ps(b + 8));
    const __m256d b3 = _mm256_cvtps_pd(_mm_loadu_ps(b + 12));
    for (int i = 0; i < 4; ++i, a += 4, out += 4) {
        const __m256d r = _mm256_cvtps_pd(_mm_loadu_ps(a));
        const __m256d x = _mm256_permute4x64_pd(r, 0x00);
        const __m256d y = _mm256_permute4x64_pd(r, 0x55);
        const __m256d z = _mm256_permute4x64_pd(r, 0xAA);
        const __m256d w = _mm256_permute4x64_pd(r, 0xFF);
        __m256d s = _mm256_add_pd(_mm256_mul_pd(x, b0), _mm256_mul_pd(y, b1));
        s = _mm256_add_pd(s, _mm256_mul_pd(z, b2));
        s = _mm256_add_pd(s, _mm256_mul_pd(w, b3));
        _mm_storeu_ps(out, _mm256_cvtpd_ps(s));
    }
}

// One column of four points: x·m0 + y·m1, then + z·m2, then + m3, as the
// two-lane kernel sums a column.
__attribute__((target("avx2"))) inline __m128
pointColumn(__m256d x, __m256d y, __m256d z, const double *c)
{
    __m256d s = _mm256_add_pd(_mm256_mul_pd(x, _mm256_set1_pd(c[0])),
                              _mm256_mul_pd(y, _mm256_set1_pd(c[1])));
    s = _mm256_add_pd(s, _mm256_mul_pd(z, _mm256_set1_pd(c[2])));
    s = _mm256_add_pd(s, _mm256_set1_pd(c[3]));
    return _mm256_cvtpd_ps(s);
}

// UTpointsTimesMatrix4 four points at a time: the twelve floats of four
// points are split into their x, y and z components, each widened into
// the four lanes of one register, so that a column of the result takes
// three products and three sums for all four points; the columns are
// then interleaved back into points. Four points are read before they are
// written, so out may be v itself.
__attribute__((target("avx2"))) void
pointsTimesMatrix4Avx2(const float *v, float *out, unsigned long n,
                       const float *m)
{
    // Column j of the matrix's first three columns, widened: m[0][j],
    // m[1][j], m[2][j], m[3][j].
    double col[3][4];
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i)
            col[j][i] = m[4 * i + j];
    unsigned long i = 0;
    for (; i + 4 <= n; i += 4, v += 12, out += 12) {
        // p0 = x0 y0 z0 x1, p1 = y1 z1 x2 y2, p2 = z2 x3 y3 z3.
        const __m128 p0 = _mm_loadu_ps(v);
        const __m128 p1 = _mm_loadu_ps(v + 4);
        const __m128 p2 = _mm_loadu_ps(v + 8);
        // x2 y2 x3 y3
        const __m128 hi = _mm_shuffle_ps(p1, p2, _MM_SHUFFLE(2, 1, 3, 2));
        const __m128 xs = _mm_shuffle_ps(p0, hi, _MM_SHUFFLE(2, 0, 3, 0));
        const __m128 y01 = _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(0, 0, 1, 1));
        const __m128 ys = _mm_shuffle_ps(y01, hi, _MM_SHUFFLE(3, 1, 2, 0));
        const __m128 z01 = _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(1, 1, 2, 2));
        const __m128 zs = _mm_shuffle_ps(z01, p2, _MM_SHUFFLE(3, 0, 2, 0));
        const __m256d x = _mm256_cvtps_pd(xs);
        const __m256d y = _mm256_cvtps_pd(ys);
        const __m256d z = _mm256_cvtps_pd(zs);
        const __m128 ox = pointColumn(x, y, z, col[0]);
        const __m128 oy = pointColumn(x, y, z, col[1]);
        const __m128 oz = pointColumn(x, y, z, col[2]);
        // Back to x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3.
        const __m128 a0 = _mm_shuffle_ps(ox, oy, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 a1 = _mm_shuffle_ps(oz, ox, _MM_SHUFFLE(1, 1, 0, 0));
        const __m128 b0 = _mm_shuffle_ps(oy, oz, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 b1 = _mm_shuffle_ps(ox, oy, _MM_SHUFFLE(2, 2, 2, 2));
        const __m128 c0 = _mm_shuffle_ps(oz, ox, _MM_SHUFFLE(3, 3, 2, 2));
        const __m128 c1 = _mm_shuffle_ps(oy, oz, _MM_SHUFFLE(3, 3, 3, 3));
        _mm_storeu_ps(out, _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(out + 4, _mm_shuffle_ps(b0, b1, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(out + 8, _mm_shuffle_ps(c0, c1, _MM_SHUFFLE(2, 0, 2, 0)));
    }
    if (i < n)
        UTpointsTimesMatrix4(v, out, n - i, m);
}
#endif

// out = a·b, accumulated in double; out may alias a or b (the kernel
// reads all of b, and each row of a, before it writes that row of out).
void multiply4(const UT_Matrix4 &a, const UT_Matrix4 &b, UT_Matrix4 &out)
{
#ifdef UT_MATRIX4_AVX2
    if (haveAvx2()) {
        matrixTimesMatrix4Avx2(a.data(), b.data(), out.data());
        return;
    }
#endif
    UTmatrixTimesMatrix4(a.data(), b.data(), out.data());
}

void multiply4(const UT_DMatrix4 &a, const UT_DMatrix4 &b, UT_DMatrix4 &out)
{
    double r[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i][j] = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) +
                      a(i, 2) * b(2, j) + a(i, 3) * b(3, j);
    std::memcpy(static_cast<void *>(&out), r, sizeof(r));
}

// Gauss-Jordan elimination with full pivoting in place. The first largest
// remaining element in row-major order is the pivot; the matrix is singular
// when no candidate remains (every one is not a number) or the pivot's
// magnitude is at most tol.
//
// A pivot's column is used up, and so is the row it is swapped into (the
// row of the same index), so the candidates of each pass are the elements
// whose row and column both lie in the set of unused indices: that set is
// kept as an ascending list, and the search goes over it without tests.
template <typename T>
int gaussJordan4(T a[4][4], T tol)
{
    int left[4] = {0, 1, 2, 3};
    int indxr[4], indxc[4];
    for (int pass = 0; pass < 4; ++pass) {
        const int n = 4 - pass;
        T big = T(-1);
        int irow = 0, icol = 0;
        for (int jj = 0; jj < n; ++jj) {
            const int j = left[jj];
            for (int kk = 0; kk < n; ++kk) {
                const int k = left[kk];
                const T v = std::fabs(a[j][k]);
                const bool take = v > big;
                big = take ? v : big;
                irow = take ? j : irow;
                icol = take ? k : icol;
            }
        }
        if (big < T(0))
            return 1;
        if (std::fabs(a[irow][icol]) <= tol)
            return 1;
        // Drops icol from the unused indices, keeping their order.
        for (int kk = 0, out = 0; kk < n; ++kk)
            if (left[kk] != icol)
                left[out++] = left[kk];
        indxr[pass] = irow;
        indxc[pass] = icol;
        UTgaussJordanEliminate(a, irow, icol);
    }
    UTgaussJordanUnscramble(a, indxr, indxc);
    return 0;
}

#if defined(__GNUC__) || defined(__clang__)
typedef float UT_GJFloat4 __attribute__((vector_size(16)));
typedef int UT_GJInt4 __attribute__((vector_size(16)));

// The elimination of floats with each row in one vector register: the
// same operations on every element, in the same order, as the scalar form
// (the pivot row scaled after its pivot is set to 1, every other row
// with its pivot column set to +0 then reduced by the pivot row times its
// old pivot-column element), so the bits and the partial state of a
// singular matrix are the same. Rows are only ever written whole, so no
// read waits on a partly written row.
int gaussJordan4Lanes(float a[4][4], float tol)
{
    UT_GJFloat4 rows[4];
    std::memcpy(rows, a, sizeof(rows));
    int left[4] = {0, 1, 2, 3};
    int indxr[4], indxc[4];
    int status = 0;
    const UT_GJInt4 lanes = {0, 1, 2, 3};
    const UT_GJFloat4 ones = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int pass = 0; pass < 4; ++pass) {
        const int n = 4 - pass;
        float big = -1.0f;
        int irow = 0, icol = 0;
        for (int jj = 0; jj < n; ++jj) {
            const int j = left[jj];
            for (int kk = 0; kk < n; ++kk) {
                const int k = left[kk];
                const float v = std::fabs(rows[j][k]);
                const bool take = v > big;
                big = take ? v : big;
                irow = take ? j : irow;
                icol = take ? k : icol;
            }
        }
        if (big < 0.0f || std::fabs(rows[irow][icol]) <= tol) {
            status = 1;
            break;
        }
        for (int kk = 0, out = 0; kk < n; ++kk)
            if (left[kk] != icol)
                left[out++] = left[kk];
        indxr[pass] = irow;
        indxc[pass] = icol;
        if (irow != icol) {
            const UT_GJFloat4 t = rows[irow];
            rows[irow] = rows[icol];
            rows[icol] = t;
        }
        const UT_GJInt4 at = lanes == icol;
        const float p = 1.0f / rows[icol][icol];
        UT_GJFloat4 pivot = (UT_GJFloat4)(((UT_GJInt4)rows[icol] & ~at) |
                                          ((UT_GJInt4)ones & at));
        pivot = pivot * p;
        for (int l = 0; l < 4; ++l) {
            const float d = rows[l][icol];
            const UT_GJFloat4 r = (UT_GJFloat4)((UT_GJInt4)rows[l] & ~at);
            rows[l] = r - pivot * d;
        }
        rows[icol] = pivot;
    }
    std::memcpy(a, rows, sizeof(rows));
    if (status)
        return 1;
    for (int pass = 3; pass >= 0; --pass) {
        if (indxr[pass] != indxc[pass])
            for (int k = 0; k < 4; ++k) {
                float t = a[k][indxr[pass]];
                a[k][indxr[pass]] = a[k][indxc[pass]];
                a[k][indxc[pass]] = t;
            }
    }
    return 0;
}

#ifdef UT_MATRIX4_AVX2
// g++ 12 warns about the deliberately undefined pass-through operand inside
// its own 512-bit intrinsics.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The elimination of floats with the whole matrix in one 16-lane register,
// for processors with the 512-bit vector extension. It gives the bits of
// the four-lane form (and so of the scalar elimination): the same pivots,
// and on every element the same operations in the same order.
//
// Pivot search: each candidate becomes a 64-bit key, 0x7f800000 minus its
// magnitude bits in the high half (a larger magnitude gives a smaller key;
// a non-number gives a key of 2^31 or more, and a used row or column
// all ones) over its row-major index in the low half, so the smallest key
// is the first largest magnitude, found in four min steps with no branch.
// The matrix is singular when that key is 2^31 or more (no candidate but
// non-numbers) or its magnitude is at most tol.
//
// Rows are never swapped: each physical row carries the index of the row it
// stands for (the label), kept in the keys' low halves so that ties still
// go to the first element in the order of the swapped matrix. Used rows
// and columns are a lane mask. One permutation at the end, built as the
// passes go, puts the rows in order and undoes the column swaps.
//
// Reciprocals: 1/x of every candidate is divided while the search runs;
// the pivot's is then picked out, the very value 1/pivot.
struct Avx512Lanes {
    __m512i lane, three, twelve, colOf, rowBase;
    __m512 ones;
};

// When both factors are not numbers, x86 returns the first one. The
// four-lane form's product d·pivot comes out of the compiler with d first;
// written out here, it keeps that order, which the compiler may swap in an
// ordinary product.
__attribute__((target("avx512f,avx512vl"))) inline __m512 mulInOrder(__m512 a,
                                                            __m512 b)
{
    __m512 r;
    asm("vmulps %2, %1, %0" : "=v"(r) : "v"(a), "v"(b));
    return r;
}

// One elimination with the pivot at lane idx (in bits 0..3 of every lane):
// the pivot row scaled by the reciprocal with its pivot set to 1 first,
// every other row with its pivot column set to +0, then reduced by the
// scaled pivot row times its old pivot-column element.
__attribute__((target("avx512f,avx512vl"))) inline __m512
eliminateAvx512(const Avx512Lanes &c, __m512 z, __m512 recips, __m512i idx)
{
    const __mmask16 atCol = _mm512_cmpeq_epi32_mask(
        c.colOf, _mm512_and_si512(idx, c.three));
    const __mmask16 atRow = _mm512_cmpeq_epi32_mask(
        c.rowBase, _mm512_and_si512(idx, c.twelve));
    const __m512 p = _mm512_permutexvar_ps(idx, recips);
    // Every row: the pivot row (index bits 2..3 from idx, 0..1 the lane's
    // column); the row's own pivot-column element (2..3 the lane's row, 0..1
    // from idx). 0xD8 selects the second operand where the third is set.
    const __m512 pivotRow = _mm512_permutexvar_ps(
        _mm512_ternarylogic_epi32(c.colOf, idx, c.twelve, 0xD8), z);
    const __m512 d = _mm512_permutexvar_ps(
        _mm512_ternarylogic_epi32(c.rowBase, idx, c.three, 0xD8), z);
    // 1·p is p, so setting the pivot to 1 and scaling equals scaling and
    // setting it to p.
    const __m512 pivot =
        _mm512_mask_mov_ps(_mm512_mul_ps(p, pivotRow), atCol, p);
    const __m512 u = _mm512_sub_ps(
        _mm512_maskz_mov_ps(__mmask16(~atCol), z), mulInOrder(d, pivot));
    return _mm512_mask_mov_ps(u, atRow, pivot);
}

__attribute__((target("avx512f,avx512vl"))) int
gaussJordan4Avx512(float a[4][4], float tol, bool finiteOnly)
{
    Avx512Lanes c;
    c.lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                               14, 15);
    c.three = _mm512_set1_epi32(3);
    c.twelve = _mm512_set1_epi32(12);
    c.colOf = _mm512_and_si512(c.lane, c.three);
    c.rowBase = _mm512_and_si512(c.lane, c.twelve);
    c.ones = _mm512_set1_ps(1.0f);
    const __m512i magnitude = _mm512_set1_epi32(0x7fffffff);
    const __m512i infBits = _mm512_set1_epi32(0x7f800000);
    const __m512i allOnes = _mm512_set1_epi32(-1);
    const __m512i labelRow = _mm512_set1_epi32(0xC0);
    const __m512i labelCol = _mm512_set1_epi32(0x30);

    // Row by row, so that a caller's recent row stores reach the loads.
    const __m256 top = _mm256_insertf128_ps(
        _mm256_castps128_ps256(_mm_loadu_ps(a[0])), _mm_loadu_ps(a[1]), 1);
    const __m256 bottom = _mm256_insertf128_ps(
        _mm256_castps128_ps256(_mm_loadu_ps(a[2])), _mm_loadu_ps(a[3]), 1);
    __m512 z = _mm512_castpd_ps(_mm512_insertf64x4(
        _mm512_castpd256_pd512(_mm256_castps_pd(top)),
        _mm256_castps_pd(bottom), 1));
    // Low key half: the index the element has in the swapped matrix
    // (bits 6..7 its row, 4..5 its column) over its lane (bits 0..3).
    __m512i label = _mm512_or_si512(_mm512_slli_epi32(c.lane, 4), c.lane);
    __mmask16 candidates = 0xFFFF;
    // Lane 4r + k of order: the lane of the result's element [r][k], the
    // physical row that holds row r (bits 2..3) and the column that column
    // k comes from (bits 0..1). The column swaps undone from the last pass
    // back equal, pass by pass, trading the two column numbers wherever
    // they occur.
    __m512i order = c.lane;
    int status = 0;
    for (int pass = 0; pass < 3; ++pass) {
        const __m512 recips = _mm512_maskz_div_ps(candidates, c.ones, z);
        const __m512i mag =
            _mm512_and_si512(_mm512_castps_si512(z), magnitude);
        const __m512i b =
            _mm512_mask_sub_epi32(allOnes, candidates, infBits, mag);
        // Halving the register each step: the narrower moves are quicker
        // than shuffles across the whole register.
        const __m512i m8 = _mm512_min_epu64(_mm512_unpacklo_epi32(label, b),
                                            _mm512_unpackhi_epi32(label, b));
        const __m256i m4 =
            _mm256_min_epu64(_mm512_castsi512_si256(m8),
                             _mm512_extracti64x4_epi64(m8, 1));
        __m128i m = _mm_min_epu64(_mm256_castsi256_si128(m4),
                                  _mm256_extracti128_si256(m4, 1));
        m = _mm_min_epu64(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
        const uint64_t key = uint64_t(_mm_cvtsi128_si64(m));
        const uint32_t high = uint32_t(key >> 32);
        const uint32_t bigBits = 0x7f800000u - high;
        float big;
        std::memcpy(&big, &bigBits, sizeof(big));
        if (int32_t(high) < 0 || big <= tol) {
            status = 1;
            break;
        }
        const __m512i idx = _mm512_broadcastd_epi32(m);
        z = eliminateAvx512(c, z, recips, idx);
        // The pivot's physical row and its column are used up.
        const __mmask16 used = _kor_mask16(
            _mm512_cmpeq_epi32_mask(c.colOf, _mm512_and_si512(idx, c.three)),
            _mm512_cmpeq_epi32_mask(c.rowBase,
                                    _mm512_and_si512(idx, c.twelve)));
        candidates = _kandn_mask16(used, candidates);
        // The swap of the pass's two rows: their labels trade places.
        const __m512i lr = _mm512_and_si512(idx, labelRow);
        const __m512i lc = _mm512_slli_epi32(_mm512_and_si512(idx, labelCol), 2);
        const __m512i own = _mm512_and_si512(label, labelRow);
        const __mmask16 moved =
            _kor_mask16(_mm512_cmpeq_epi32_mask(own, lr),
                        _mm512_cmpeq_epi32_mask(own, lc));
        const __m512i trade = _mm512_xor_si512(lr, lc);
        label = _mm512_mask_xor_epi32(label, moved, label, trade);
        // The same two rows trade their physical rows in order, and the two
        // column numbers trade places.
        const __m512i r4 = _mm512_srli_epi32(lr, 4), c4 = _mm512_srli_epi32(lc, 4);
        const __mmask16 rows = _kor_mask16(
            _mm512_cmpeq_epi32_mask(c.rowBase, r4),
            _mm512_cmpeq_epi32_mask(c.rowBase, c4));
        order = _mm512_permutexvar_epi32(
            _mm512_mask_xor_epi32(c.lane, rows, c.lane,
                                  _mm512_srli_epi32(trade, 4)),
            order);
        const __m512i col = _mm512_and_si512(order, c.three);
        const __mmask16 cols = _kor_mask16(
            _mm512_cmpeq_epi32_mask(col, _mm512_srli_epi32(r4, 2)),
            _mm512_cmpeq_epi32_mask(col, _mm512_srli_epi32(c4, 2)));
        order = _mm512_mask_xor_epi32(order, cols, order,
                                      _mm512_srli_epi32(trade, 6));
    }
    if (!status) {
        // One candidate is left, on the diagonal of the swapped matrix: no
        // search and no swap.
        const int last = __builtin_ctz(unsigned(_cvtmask16_u32(candidates)));
        const __m512i idx = _mm512_set1_epi32(last);
        const float v = _mm512_cvtss_f32(_mm512_permutexvar_ps(idx, z));
        if (std::isnan(v) || std::fabs(v) <= tol)
            status = 1;
        else
            z = eliminateAvx512(
                c, z, _mm512_maskz_div_ps(candidates, c.ones, z), idx);
    }
    // A singular matrix keeps its columns.
    if (status)
        order = _mm512_ternarylogic_epi32(c.colOf, order, c.twelve, 0xD8);
    z = _mm512_permutexvar_ps(order, z);
    _mm512_storeu_ps(&a[0][0], z);
    if (status || !finiteOnly)
        return status;
    // Tested here, in the register: reading the elements back just after the
    // 64-byte store would wait for it to leave the store queue.
    return _mm512_cmpeq_epi32_mask(
               _mm512_and_si512(_mm512_castps_si512(z), infBits),
               infBits)
               ? 1
               : 0;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

template <>
int gaussJordan4<float>(float a[4][4], float tol)
{
#ifdef UT_MATRIX4_AVX2
    if (haveAvx512())
        return gaussJordan4Avx512(a, tol, false);
#endif
    return gaussJordan4Lanes(a, tol);
}
#endif

// The elimination, then 1 when an element of the result is not finite.
template <typename T>
int invert4(T a[4][4], T tol)
{
    if (gaussJordan4<T>(a, tol))
        return 1;
    return allFinite(&a[0][0], 16) ? 0 : 1;
}

#ifdef UT_MATRIX4_AVX2
template <>
int invert4<float>(float a[4][4], float tol)
{
    if (haveAvx512())
        return gaussJordan4Avx512(a, tol, true);
    if (gaussJordan4Lanes(a, tol))
        return 1;
    return allFinite(&a[0][0], 16) ? 0 : 1;
}
#endif

// The signed cofactor of [row][col] of a (row and col within 0..3).
inline double cofactorOf(const double a[4][4], int row, int col)
{
    static const int others[4][3] = {
        {1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
    const int *r = others[row];
    const int *c = others[col];
    const double *r0 = a[r[0]], *r1 = a[r[1]], *r2 = a[r[2]];
    const double minor =
        r0[c[0]] * (r1[c[1]] * r2[c[2]] - r1[c[2]] * r2[c[1]]) +
        r0[c[1]] * (r1[c[2]] * r2[c[0]] - r1[c[0]] * r2[c[2]]) +
        r0[c[2]] * (r1[c[0]] * r2[c[1]] - r1[c[1]] * r2[c[0]]);
    return ((row + col) & 1) ? -minor : minor;
}

// out = the 3x3 src in the upper-left block, (0, 0, 0, 1) as row 3 and
// column 3.
template <typename T, typename S>
void embed(UT_Matrix4T<T> &out, const UT_Matrix3T<S> &src)
{
    out.identity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = T(src[i][j]);
}

template <typename T>
void widen(const UT_Matrix4T<T> &src, double a[4][4])
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            a[i][j] = src[i][j];
}

bool canNormalize(const UT_Vector3 &v)
{
    return v.length2() > kNormalizeMin;
}

// R = the rotations of the order in slot order, skipping angles within
// 1e-5 of zero (a float is above 1e-5f exactly when it is above 1e-5).
template <typename T>
UT_Matrix4T<T> orderRotation(T rx, T ry, T rz, const UT_TransformOrder &order)
{
    UT_Matrix4T<T> r;
    r.identity();
    for (int slot = 0; slot < 5; ++slot) {
        T a = 0;
        const int axis = UTrotationOf(order(slot), rx, ry, rz, a);
        if (axis && std::fabs(a) > 1e-5)
            r.rotate(axis, a);
    }
    return r;
}

// Multiplies the first three elements of every row by the scales: this =
// this·diag(sx, sy, sz, 1).
template <typename T>
void scaleColumns(UT_Matrix4T<T> &a, T sx, T sy, T sz)
{
    for (int i = 0; i < 4; ++i) {
        a[i][0] *= sx;
        a[i][1] *= sy;
        a[i][2] *= sz;
    }
}

// Reciprocal of a scale for the inverse transform; scales too close to
// zero become large instead of overflowing: within 1e-8 and ±1e8 for
// floats, within 1e-10 and ±1e10 for doubles.
template <typename T>
struct InverseScaleLimits;
template <>
struct InverseScaleLimits<float> {
    static constexpr float tiny = 1e-8f, large = 1e8f;
};
template <>
struct InverseScaleLimits<double> {
    static constexpr double tiny = 1e-10, large = 1e10;
};

template <typename T>
T inverseScale(T s)
{
    const T tiny = InverseScaleLimits<T>::tiny;
    if (s > tiny || s < -tiny)
        return T(1) / s;
    return s > T(0) ? InverseScaleLimits<T>::large
                    : -InverseScaleLimits<T>::large;
}

// The mask bit of one step of a partial builder: 1 before the step named by
// letter, 2 at it and 4 after it.
int partBit(char ch, char letter, bool &seen)
{
    if (ch == letter) {
        seen = true;
        return 2;
    }
    return seen ? 4 : 1;
}

// Letter strings of the partial builders: p = minus the pivot, T, R (the
// three rotations), S, P = plus the pivot; and the rotation letters of each
// rotation order.
const char *const theTRSLetters[6] = {"pTRSP", "pTSRP", "pRTSP",
                                      "pRSTP", "pSTRP", "pSRTP"};
const char *const theBadTRSLetters = "TpRPS";
const char *const theRotLetters[6] = {"XYZ", "XZY", "YXZ",
                                      "YZX", "ZXY", "ZYX"};

} // namespace

// --- conversions and algebra ------------------------------------------------

template <typename T>
UT_Matrix4T<T>::UT_Matrix4T(const UT_Matrix4T<UT_OtherReal<T>> &src)
{
    *this = src;
}

template <typename T>
UT_Matrix4T<T> &
UT_Matrix4T<T>::operator=(const UT_Matrix4T<UT_OtherReal<T>> &src)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = T(src[i][j]);
    return *this;
}

template <typename T>
UT_Matrix4T<T>::UT_Matrix4T(const UT_Matrix3T<float> &src)
{
    *this = src;
}

template <typename T>
UT_Matrix4T<T>::UT_Matrix4T(const UT_Matrix3T<double> &src)
{
    *this = src;
}

template <typename T>
UT_Matrix4T<T> &UT_Matrix4T<T>::operator=(const UT_Matrix3T<float> &src)
{
    embed(*this, src);
    return *this;
}

template <typename T>
UT_Matrix4T<T> &UT_Matrix4T<T>::operator=(const UT_Matrix3T<double> &src)
{
    embed(*this, src);
    return *this;
}

template <typename T>
void UT_Matrix4T<T>::multiply(const UT_Matrix4T &a, const UT_Matrix4T &b,
                              UT_Matrix4T &out)
{
    multiply4(a, b, out);
}

static_assert(std::is_standard_layout<UT_Vector3>::value &&
                  sizeof(UT_Vector3) == 3 * sizeof(float),
              "UT_Vector3 must hold exactly its three floats");

namespace {

void transformPoints4(const UT_Matrix4 &m, const UT_Vector3 *in,
                      UT_Vector3 *out, unsigned long n)
{
    if (!n)
        return;
#ifdef UT_MATRIX4_AVX2
    if (haveAvx2()) {
        pointsTimesMatrix4Avx2(in->data(), out->data(), n, m.data());
        return;
    }
#endif
    UTpointsTimesMatrix4(in->data(), out->data(), n, m.data());
}

void transformPoints4(const UT_DMatrix4 &m, const UT_Vector3 *in,
                      UT_Vector3 *out, unsigned long n)
{
    for (unsigned long i = 0; i < n; ++i)
        in[i].multiply(out[i], m);
}

} // namespace

template <typename T>
void UT_Matrix4T<T>::transformPoints(const UT_Vector3 *in, UT_Vector3 *out,
                                     unsigned long n) const
{
    transformPoints4(*this, in, out, n);
}

template <typename T>
UT_Matrix4T<T> &UT_Matrix4T<T>::operator*=(const UT_Matrix4T &b)
{
    multiply4(*this, b, *this);
    return *this;
}

template <typename T>
void UT_Matrix4T<T>::leftMult(const UT_Matrix4T &b)
{
    multiply4(b, *this, *this);
}

template <typename T>
void UT_Matrix4T<T>::addOuterProduct(T k, const UT_Vector4 &a,
                                     const UT_Vector4 &b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = T(m[i][j] + double(k) * a[i] * b[j]);
}

template <typename T>
void UT_Matrix4T<T>::transpose(UT_Matrix4T &out) const
{
    const UT_Matrix4T src(*this);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i][j] = src.m[j][i];
}

template <typename T>
double UT_Matrix4T<T>::coFactor(int row, int col) const
{
    if (row < 0 || col < 0 || row > 3 || col > 3)
        return 0.0;
    double a[4][4];
    widen(*this, a);
    return cofactorOf(a, row, col);
}

int UTeliminate4(float *m, float tol, bool wide)
{
    float a[4][4];
    std::memcpy(a, m, sizeof(a));
    int status;
#if defined(__GNUC__) || defined(__clang__)
    status = wide ? gaussJordan4<float>(a, tol) : gaussJordan4Lanes(a, tol);
#else
    (void)wide;
    status = gaussJordan4<float>(a, tol);
#endif
    std::memcpy(m, a, sizeof(a));
    return status;
}

// --- inversion ----------------------------------------------------------------

template <typename T>
int UT_Matrix4T<T>::invert(T tol)
{
    // A tiny pivot (or a non-number among the elements) leaves infinities or
    // non-numbers behind: that is no inverse.
    return invert4<T>(m, tol);
}

template <typename T>
int UT_Matrix4T<T>::invert(UT_Matrix4T &out) const
{
    if (&out != this)
        out = *this;
    return out.invert(T(0));
}

template <typename T>
int UT_Matrix4T<T>::invertDouble()
{
    double a[4][4];
    widen(*this, a);
    const int status = gaussJordan4<double>(a, 0.0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = T(a[i][j]);
    if (status)
        return 1;
    // An inverse too large for the element type is no inverse.
    return allFinite(data(), 16) ? 0 : 1;
}

template <typename T>
int UT_Matrix4T<T>::invertDouble(UT_Matrix4T &out) const
{
    if (&out != this)
        out = *this;
    return out.invertDouble();
}

template <typename T>
int UT_Matrix4T<T>::adjugateInverse(UT_Matrix4T &out) const
{
    double a[4][4], cof[4][4];
    widen(*this, a);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            cof[i][j] = cofactorOf(a, i, j);
    const double det = m[0][0] * cof[0][0] + m[0][1] * cof[0][1] +
                       m[0][2] * cof[0][2] + m[0][3] * cof[0][3];
    if (!(std::fabs(det) >= kFltEpsilon))
        return 1;
    T r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[4 * i + j] = T(cof[j][i] / det);
    if (!allFinite(r, 16))
        return 1;
    std::memcpy(out.data(), r, sizeof(r));
    return 0;
}

// --- rotations ----------------------------------------------------------------

template <typename T>
UT_Matrix4T<T> UT_Matrix4T<T>::rotationMat(UT_Vector3 &axis, T angle,
                                           int normalizeAxis)
{
    return UT_Matrix4T(
        UT_Matrix3T<T>::rotationMat(axis, angle, normalizeAxis));
}

template <typename T>
UT_Matrix4T<T> UT_Matrix4T<T>::rotationMat(int axisCode, T angle)
{
    return UT_Matrix4T(UT_Matrix3T<T>::rotationMat(axisCode, angle));
}

template <typename T>
void UT_Matrix4T<T>::rotate(T rx, T ry, T rz, const UT_TransformOrder &order,
                            UT_Matrix4T &out) const
{
    multiply4(*this, orderRotation(rx, ry, rz, order), out);
}

template <typename T>
void UT_Matrix4T<T>::prerotate(T rx, T ry, T rz,
                               const UT_TransformOrder &order,
                               UT_Matrix4T &out) const
{
    multiply4(orderRotation(rx, ry, rz, order), *this, out);
}

// --- translate, scale, stretch, frames --------------------------------------

template <typename T>
void UT_Matrix4T<T>::translate(T tx, T ty, T tz)
{
    const double t[3] = {tx, ty, tz};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = T(m[i][j] + double(m[i][3]) * t[j]);
}

template <typename T>
void UT_Matrix4T<T>::translate(T tx, T ty, T tz, UT_Matrix4T &out) const
{
    out = *this;
    out.translate(tx, ty, tz);
}

template <>
void UT_Matrix4::pretranslate(float tx, float ty, float tz,
                              UT_Matrix4 &out) const
{
    const UT_Matrix4 a(*this);
    out = a;
    for (int j = 0; j < 4; ++j)
        out.m[3][j] = float(double(tx) * a.m[0][j] + double(ty) * a.m[1][j] +
                            double(tz) * a.m[2][j] + double(a.m[3][j]));
}

template <>
void UT_DMatrix4::pretranslate(double tx, double ty, double tz,
                               UT_DMatrix4 &out) const
{
    const UT_DMatrix4 a(*this);
    out = a;
    for (int j = 0; j < 4; ++j)
        out.m[3][j] = a.m[3][j] + tx * a.m[0][j] + ty * a.m[1][j] +
                      tz * a.m[2][j];
}

template <typename T>
void UT_Matrix4T<T>::scale(T sx, T sy, T sz, T sw, UT_Matrix4T &out) const
{
    const T s[4] = {sx, sy, sz, sw};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i][j] = T(double(m[i][j]) * s[j]);
}

template <typename T>
void UT_Matrix4T<T>::prescale(T sx, T sy, T sz, T sw, UT_Matrix4T &out) const
{
    const T s[4] = {sx, sy, sz, sw};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i][j] = T(double(m[i][j]) * s[i]);
}

// Floats build the stretch straight in 4x4; doubles through the 3x3
// stretch of the identity.
template <>
void UT_Matrix4::stretch(UT_Vector3 &axis, float factor, int normalizeAxis)
{
    if (normalizeAxis)
        axis.normalize();
    const double f = double(factor) - 1.0;
    UT_Matrix4 s;
    s.identity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            s.m[i][j] = float((i == j ? 1.0 : 0.0) + f * axis[i] * axis[j]);
    multiply4(*this, s, *this);
}

template <>
void UT_DMatrix4::stretch(UT_Vector3 &dir, double factor, int normalize)
{
    UT_DMatrix3 s;
    s.identity();
    s.stretch(dir, factor, normalize);
    multiply4(*this, UT_DMatrix4(s), *this);
}

template <>
void UT_Matrix4::alignFrames(UT_Vector3 &a1, UT_Vector3 &b1, UT_Vector3 &a2,
                             UT_Vector3 &b2, int normalize)
{
    UT_Vector3 c1, c2;
    UTframeNormals(a1, b1, a2, b2, normalize, c1, c2);
    const UT_Matrix4 f1(a1.x(), b1.x(), c1.x(), 0, a1.y(), b1.y(), c1.y(), 0,
                        a1.z(), b1.z(), c1.z(), 0, 0, 0, 0, 1);
    multiply4(*this, f1, *this);
    const UT_Matrix4 f2(a2.x(), a2.y(), a2.z(), 0, b2.x(), b2.y(), b2.z(), 0,
                        c2.x(), c2.y(), c2.z(), 0, 0, 0, 0, 1);
    multiply4(*this, f2, *this);
}

template <>
void UT_DMatrix4::alignFrames(UT_Vector3 &a1, UT_Vector3 &b1, UT_Vector3 &a2,
                              UT_Vector3 &b2, int normalize)
{
    UT_DMatrix3 f;
    f.identity();
    f.alignFrames(a1, b1, a2, b2, normalize);
    multiply4(*this, UT_DMatrix4(f), *this);
}

// --- transform building --------------------------------------------------------

template <typename T>
void UT_Matrix4T<T>::xform(const UT_TransformOrder &order, T tx, T ty, T tz,
                           T rx, T ry, T rz, T sx, T sy, T sz, T px, T py,
                           T pz, int inverse)
{
    T k = UTdegToRad<T>;
    if (inverse) {
        tx = -tx;
        ty = -ty;
        tz = -tz;
        k = -k;
        sx = inverseScale(sx);
        sy = inverseScale(sy);
        sz = inverseScale(sz);
    }
    const T ax = rx * k, ay = ry * k, az = rz * k;
    const bool pivot = px != T(0) || py != T(0) || pz != T(0);
    if (pivot)
        translate(-px, -py, -pz);
    for (int step = 0; step < 5; ++step) {
        const int slot = inverse ? 4 - step : step;
        switch (order(slot)) {
        case UT_TransformOrder::TRANSLATE:
            if (tx != T(0) || ty != T(0) || tz != T(0))
                translate(tx, ty, tz);
            break;
        case UT_TransformOrder::SCALE:
            // All three exactly zero means "no scale given".
            if (sx != T(0) || sy != T(0) || sz != T(0))
                scaleColumns(*this, sx, sy, sz);
            break;
        case UT_TransformOrder::ROTATE_X:
            if (rx != T(0))
                rotate(1, ax);
            break;
        case UT_TransformOrder::ROTATE_Y:
            if (ry != T(0))
                rotate(2, ay);
            break;
        case UT_TransformOrder::ROTATE_Z:
            if (rz != T(0))
                rotate(4, az);
            break;
        default:
            break;
        }
    }
    if (pivot)
        translate(px, py, pz);
}

template <typename T>
void UT_Matrix4T<T>::xform(const UT_TransformOrder &order, T tx, T ty, T tz,
                           T rx, T ry, T rz, T sx, T sy, T sz, T px, T py,
                           T pz, int inverse, UT_Matrix4T &out) const
{
    out = *this;
    out.xform(order, tx, ty, tz, rx, ry, rz, sx, sy, sz, px, py, pz, inverse);
}

template <typename T>
void UT_Matrix4T<T>::xformPart(const UT_TransformOrder &order, int mask,
                               char letter, T tx, T ty, T tz, T rx, T ry,
                               T rz, T sx, T sy, T sz, T px, T py, T pz)
{
    const int trs = order.getTRSOrder();
    const char *letters =
        (trs >= 0 && trs <= 5) ? theTRSLetters[trs] : theBadTRSLetters;
    bool seen = false;
    for (int i = 0; i < 5; ++i) {
        const char ch = letters[i];
        if (!(mask & partBit(ch, letter, seen)))
            continue;
        switch (ch) {
        case 'p': translate(-px, -py, -pz); break;
        case 'P': translate(px, py, pz); break;
        case 'T': translate(tx, ty, tz); break;
        case 'S': scaleColumns(*this, sx, sy, sz); break;
        case 'R': rotate(rx, ry, rz, order); break;
        default: break;
        }
    }
}

template <typename T>
void UT_Matrix4T<T>::rotatePart(const UT_TransformOrder &order, int mask,
                                char axisLetter, T rx, T ry, T rz)
{
    const int ro = order.getRotOrder();
    const char *letters =
        (ro >= 0 && ro <= 5) ? theRotLetters[ro] : theRotLetters[0];
    bool seen = false;
    for (int i = 0; i < 3; ++i) {
        const char ch = letters[i];
        if (!(mask & partBit(ch, axisLetter, seen)))
            continue;
        const int code = UT_TransformOrder::ROTATE_X + (ch - 'X');
        for (int slot = 0; slot < 5; ++slot) {
            if (order(slot) != code)
                continue;
            T a = 0;
            const int axis = UTrotationOf(code, rx, ry, rz, a);
            if (a != T(0))
                rotate(axis, a);
        }
    }
}

// explode and explodeWithPivot of both precisions are defined with the
// other decomposition routines.

// --- rotation part and instancing ---------------------------------------------

template <>
void UT_Matrix4::extractRotation(UT_Matrix3 &out) const
{
    const UT_Vector3 zero(0, 0, 0);
    UT_Vector3 x(m[0][0], m[0][1], m[0][2]);
    UT_Vector3 y(m[1][0], m[1][1], m[1][2]);
    UT_Vector3 z(m[2][0], m[2][1], m[2][2]);
    x.normalize();
    y.normalize();
    z.normalize();
    out.identity();
    int count = 0;
    if (x == zero) {
        // Rebuilt from the other two axes, which need not be perpendicular.
        x = cross(y, z);
        x.normalize();
        count = 1;
    }
    if (y == zero) {
        y = cross(z, x);
        y.normalize();
        count += 1;
    } else if (canNormalize(x)) {
        const double k = y.dot(x) / x.dot(x);
        y = UT_Vector3(float(y.x() - x.x() * k), float(y.y() - x.y() * k),
                       float(y.z() - x.z() * k));
        y.normalize();
    }
    if (z == zero)
        count += 1;
    // Two missing axes, or axes that collapse onto one line, leave no
    // rotation to extract.
    if (count > 1 || !canNormalize(x) || !canNormalize(y))
        return;
    UT_Vector3 w = cross(x, y);
    w.normalize();
    out = UT_Matrix3(x.x(), x.y(), x.z(), y.x(), y.y(), y.z(), w.x(), w.y(),
                     w.z());
}

template <>
void UT_DMatrix4::extractRotation(UT_Matrix3 &out) const
{
    const UT_Vector3 origin = UT_Vector3(0, 0, 0) * *this;
    UT_Vector3 x = UT_Vector3(1, 0, 0) * *this - origin;
    UT_Vector3 y = UT_Vector3(0, 1, 0) * *this - origin;
    UT_Vector3 z = UT_Vector3(0, 0, 1) * *this - origin;
    x.normalize();
    y.normalize();
    z.normalize();
    out.identity();
    const UT_Vector3 zero(0, 0, 0);
    int missing = 0;
    if (x == zero) {
        x = cross(y, z);
        x.normalize();
        ++missing;
    }
    if (y == zero) {
        y = cross(z, x);
        y.normalize();
        ++missing;
    } else if (x.length2() > 0.0) {
        const double k = y.dot(x) / x.dot(x);
        y = UT_Vector3(float(y.x() - x.x() * k), float(y.y() - x.y() * k),
                       float(y.z() - x.z() * k));
        y.normalize();
    }
    if (z == zero)
        ++missing;
    // Two missing axes, or axes that collapse onto one line, leave no
    // rotation to extract.
    if (missing > 1 || !(x.length2() > 0.0) || !(y.length2() > 0.0))
        return;
    UT_Vector3 wx(1, 0, 0), wy(0, 1, 0);
    out.alignFrames(wx, wy, x, y, 0);
}

template <>
template <>
void UT_Matrix4::instance<float, 0>(UT_Matrix4 &out, const UT_Vector3 &P,
                                    const UT_Vector3 &N, float pscale,
                                    const UT_Vector3 *up,
                                    const UT_Quaternion *rot,
                                    const UT_Vector3 *trans,
                                    const UT_Quaternion *orient)
{
    const UT_Vector3 t = trans ? *trans : UT_Vector3(0, 0, 0);
    UT_Matrix3 r;
    const double n2 = orient ? orient->norm2() : 0.0;
    if (orient && (n2 < -1e-5 || n2 > 1e-5)) {
        orient->getRotationMatrix(r);
        if (rot) {
            UT_Matrix3 q;
            rot->getRotationMatrix(q);
            r *= q;
        }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r[i][j] = float(double(r[i][j]) * pscale);
    } else {
        UT_Matrix3::instanceRotation(r, N, pscale, up, rot);
    }
    out = r;
    out.m[3][0] = P.x() + t.x();
    out.m[3][1] = P.y() + t.y();
    out.m[3][2] = P.z() + t.z();
}

template <>
template <>
void UT_DMatrix4::instanceTransform<double, 0>(
    UT_DMatrix4 &out, const UT_Vector3 &t, const UT_Vector3 &dir,
    double scale, const UT_Vector3 *up, const UT_Quaternion *rot2,
    const UT_Vector3 *offset, const UT_Quaternion *rot)
{
    UT_DMatrix3 o;
    const double n2 = rot ? rot->norm2() : 0.0;
    if (rot && (n2 < -1e-5 || n2 > 1e-5)) {
        rot->getRotationMatrix(o);
        if (rot2) {
            UT_DMatrix3 r2;
            rot2->getRotationMatrix(r2);
            o *= r2;
        }
        for (int i = 0; i < 9; ++i)
            o.data()[i] *= scale;
    } else {
        UT_DMatrix3::instanceRotation(o, dir, scale, up, rot2);
    }
    static const UT_Vector3 zeroOffset(0, 0, 0);
    const UT_Vector3 &off = offset ? *offset : zeroOffset;
    out = UT_DMatrix4(o);
    out.m[3][0] = double(t.x()) + off.x();
    out.m[3][1] = double(t.y()) + off.y();
    out.m[3][2] = double(t.z()) + off.z();
}

// --- stored form ----------------------------------------------------------------

template <>
int UT_Matrix4::load(std::istream &is, int binary)
{
    if (!binary) {
        is >> *this;
        return (is.rdstate() != std::ios::goodbit) ? -1 : 0;
    }
    char tag[10];
    is.read(tag, sizeof(tag));
    if (!is || std::memcmp(tag, "UT_Matrix4", sizeof(tag)) != 0)
        return -1;
    float *e = data();
    for (int i = 0; i < 16; ++i) {
        float v;
        if (!UTread(is, &v, 1))
            return -1;
        e[i] = v;
    }
    return 0;
}

template <>
int UT_DMatrix4::load(std::istream &is, int binary)
{
    if (!binary) {
        is >> *this;
        return (is.rdstate() != std::ios::goodbit) ? -1 : 0;
    }
    static const char tag[] = "UT_DMatrix4";
    char word[sizeof(tag) - 1];
    is.read(word, sizeof(word));
    if (!is || std::memcmp(word, tag, sizeof(word)) != 0)
        return -1;
    double v[16];
    if (!UTread(is, v, 16))
        return -1;
    std::memcpy(m, v, sizeof(v));
    return 0;
}

template class UT_Matrix4T<float>;
template class UT_Matrix4T<double>;
