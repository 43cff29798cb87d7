// Inline kernels of the float vector-by-matrix products, on raw row-major
// floats so that UT_Vector3.h and UT_Vector4.h can use them with matrices
// they only forward-declare.
//
// Every product v[i]·M[i][j] of two floats is exact in double; the terms of
// a component are added in double in index order (the translation last)
// and the sum is rounded to float once. Two result columns are computed at
// a time in the two double lanes of a vector register; each lane performs
// exactly the scalar operations, in the same order, so the bits are those
// of the plain scalar loop (the build never fuses multiplies and adds).
// Every input is read before the first output is written, so the output
// may be the input vector or lie inside the matrix.
#pragma once

#include "math/UT_MatrixFwd.h"

// The matrices hold nothing but their row-major floats (UT_VectorMatrix.cpp
// checks the layout), so a matrix's address is that of element [0][0]; this
// works while the matrix classes are only declared.
inline const float *UTmatrixElements(const UT_Matrix3 &m)
{
    return reinterpret_cast<const float *>(&m);
}
inline const float *UTmatrixElements(const UT_Matrix4 &m)
{
    return reinterpret_cast<const float *>(&m);
}

#if defined(__GNUC__) || defined(__clang__)

typedef double UT_Double2 __attribute__((vector_size(16)));
typedef float UT_Float2 __attribute__((vector_size(8)));
typedef float UT_Float4 __attribute__((vector_size(16)));
typedef long long UT_Int64x2 __attribute__((vector_size(16)));

// p[0] and p[1] widened to doubles, with one 8-byte load and one
// conversion where the compiler can be led to it.
inline UT_Double2 UTloadFloat2(const float *p)
{
#if defined(__SSE2__) && !defined(__clang__)
    long long bits;
    __builtin_memcpy(&bits, p, sizeof(bits));
    const UT_Int64x2 t = {bits, 0};
    return __builtin_ia32_cvtps2pd(reinterpret_cast<UT_Float4>(t));
#else
    UT_Float2 f;
    __builtin_memcpy(&f, p, sizeof(f));
    return __builtin_convertvector(f, UT_Double2);
#endif
}

// d rounded to two floats stored at p[0] and p[1].
inline void UTstoreFloat2(float *p, UT_Double2 d)
{
#if defined(__SSE2__) && !defined(__clang__)
    // The two floats land in the low 8 bytes of the register; storing them
    // as one 8-byte lane spares a move.
    const UT_Float4 f = __builtin_ia32_cvtpd2ps(d);
    const double bits = reinterpret_cast<UT_Double2>(f)[0];
    __builtin_memcpy(p, &bits, sizeof(bits));
#else
    const UT_Float2 f = __builtin_convertvector(d, UT_Float2);
    __builtin_memcpy(p, &f, sizeof(f));
#endif
}

// out = v·M over the first three rows of a matrix with `cols` columns
// (3 or 4), plus row 3 when point is set; three result components. With
// four columns the third column is computed in a lane pair beside the
// fourth (whose sum is dropped), so that every matrix load is one 8-byte
// load and conversion; a 3x3 matrix has no fourth column and its third
// column is summed alone.
template <int cols, bool point>
inline void UTrowTimesMatrix3(const float *v, const float *m, float *out)
{
    const UT_Double2 xy = UTloadFloat2(v);
    const double x = xy[0], y = xy[1], z = v[2];
    const UT_Double2 xx = {x, x}, yy = {y, y}, zz = {z, z};
    UT_Double2 lo = xx * UTloadFloat2(m) + yy * UTloadFloat2(m + cols);
    lo = lo + zz * UTloadFloat2(m + 2 * cols);
    if (point)
        lo = lo + UTloadFloat2(m + 3 * cols);
    double c2;
    if (cols == 4) {
        UT_Double2 hi = xx * UTloadFloat2(m + 2) + yy * UTloadFloat2(m + 6);
        hi = hi + zz * UTloadFloat2(m + 10);
        if (point)
            hi = hi + UTloadFloat2(m + 14);
        c2 = hi[0];
    } else {
        c2 = x * double(m[2]) + y * double(m[cols + 2]);
        c2 = c2 + z * double(m[2 * cols + 2]);
        if (point)
            c2 = c2 + double(m[3 * cols + 2]);
    }
    UTstoreFloat2(out, lo);
    out[2] = float(c2);
}

// out[i] = v[i]·M as points (row 3 added) for n points of three floats,
// with the bits of UTrowTimesMatrix3<4, true> per point. The matrix is read
// and widened once, before the first point, and two points go through each
// round: their first two columns in a lane pair each, their third columns
// side by side in a third. out may be v itself; neither may overlap m.
inline void UTpointsTimesMatrix4(const float *v, float *out,
                                 unsigned long n, const float *m)
{
    const UT_Double2 r0 = UTloadFloat2(m), r1 = UTloadFloat2(m + 4);
    const UT_Double2 r2 = UTloadFloat2(m + 8), r3 = UTloadFloat2(m + 12);
    const double c0 = m[2], c1 = m[6], c2 = m[10], c3 = m[14];
    const UT_Double2 k0 = {c0, c0}, k1 = {c1, c1}, k2 = {c2, c2},
                     k3 = {c3, c3};
    unsigned long i = 0;
    for (; i + 2 <= n; i += 2, v += 6, out += 6) {
        const UT_Double2 xy0 = UTloadFloat2(v), xy1 = UTloadFloat2(v + 3);
        const double z0 = v[2], z1 = v[5];
        const UT_Double2 xx0 = {xy0[0], xy0[0]}, yy0 = {xy0[1], xy0[1]};
        const UT_Double2 xx1 = {xy1[0], xy1[0]}, yy1 = {xy1[1], xy1[1]};
        const UT_Double2 zz0 = {z0, z0}, zz1 = {z1, z1};
        const UT_Double2 xs = {xy0[0], xy1[0]}, ys = {xy0[1], xy1[1]};
        const UT_Double2 zs = {z0, z1};
        UT_Double2 a = xx0 * r0 + yy0 * r1;
        UT_Double2 b = xx1 * r0 + yy1 * r1;
        UT_Double2 c = xs * k0 + ys * k1;
        a = a + zz0 * r2;
        b = b + zz1 * r2;
        c = c + zs * k2;
        a = a + r3;
        b = b + r3;
        c = c + k3;
        UTstoreFloat2(out, a);
        out[2] = float(c[0]);
        UTstoreFloat2(out + 3, b);
        out[5] = float(c[1]);
    }
    if (i < n)
        UTrowTimesMatrix3<4, true>(v, m, out);
}

// out = v·M for four components and a 4x4 matrix. With fromZero each sum
// starts from +0 (as the vector product does), so a component whose four
// terms are all -0 comes out as +0; otherwise it starts from the first term
// (as the rows of a matrix product do).
template <bool fromZero>
inline void UTrowTimesMatrix4(const float *v, const float *m, float *out)
{
    const UT_Double2 xy = UTloadFloat2(v), zw = UTloadFloat2(v + 2);
    const double x = xy[0], y = xy[1], z = zw[0], w = zw[1];
    const UT_Double2 xx = {x, x}, yy = {y, y}, zz = {z, z}, ww = {w, w};
    UT_Double2 lo = xx * UTloadFloat2(m);
    UT_Double2 hi = xx * UTloadFloat2(m + 2);
    if (fromZero) {
        const UT_Double2 zero = {0.0, 0.0};
        lo = zero + lo;
        hi = zero + hi;
    }
    lo = lo + yy * UTloadFloat2(m + 4);
    hi = hi + yy * UTloadFloat2(m + 6);
    lo = lo + zz * UTloadFloat2(m + 8);
    hi = hi + zz * UTloadFloat2(m + 10);
    lo = lo + ww * UTloadFloat2(m + 12);
    hi = hi + ww * UTloadFloat2(m + 14);
    UTstoreFloat2(out, lo);
    UTstoreFloat2(out + 2, hi);
}

// out = a·b for two 4x4 matrices (rows of out as UTrowTimesMatrix4<false>
// computes them), with b widened once for the four rows. out may be a or b:
// all of b, and each row of a, are read before that row of out is
// written.
inline void UTmatrixTimesMatrix4(const float *a, const float *b, float *out)
{
    const UT_Double2 b0 = UTloadFloat2(b), b1 = UTloadFloat2(b + 2);
    const UT_Double2 b2 = UTloadFloat2(b + 4), b3 = UTloadFloat2(b + 6);
    const UT_Double2 b4 = UTloadFloat2(b + 8), b5 = UTloadFloat2(b + 10);
    const UT_Double2 b6 = UTloadFloat2(b + 12), b7 = UTloadFloat2(b + 14);
    for (int i = 0; i < 4; ++i, a += 4, out += 4) {
        const UT_Double2 xy = UTloadFloat2(a), zw = UTloadFloat2(a + 2);
        const UT_Double2 xx = {xy[0], xy[0]}, yy = {xy[1], xy[1]};
        const UT_Double2 zz = {zw[0], zw[0]}, ww = {zw[1], zw[1]};
        UT_Double2 lo = xx * b0;
        UT_Double2 hi = xx * b1;
        lo = lo + yy * b2;
        hi = hi + yy * b3;
        lo = lo + zz * b4;
        hi = hi + zz * b5;
        lo = lo + ww * b6;
        hi = hi + ww * b7;
        UTstoreFloat2(out, lo);
        UTstoreFloat2(out + 2, hi);
    }
}

#else

// Portable form with the same operations in the same order.
template <int cols, bool point>
inline void UTrowTimesMatrix3(const float *v, const float *m, float *out)
{
    const double x = v[0], y = v[1], z = v[2];
    double r[3];
    for (int j = 0; j < 3; ++j) {
        double s = x * double(m[j]) + y * double(m[cols + j]);
        s = s + z * double(m[2 * cols + j]);
        if (point)
            s = s + double(m[3 * cols + j]);
        r[j] = s;
    }
    for (int j = 0; j < 3; ++j)
        out[j] = float(r[j]);
}

inline void UTpointsTimesMatrix4(const float *v, float *out,
                                 unsigned long n, const float *m)
{
    float c[16];
    for (int k = 0; k < 16; ++k)
        c[k] = m[k];
    for (unsigned long i = 0; i < n; ++i)
        UTrowTimesMatrix3<4, true>(v + 3 * i, c, out + 3 * i);
}

template <bool fromZero>
inline void UTrowTimesMatrix4(const float *v, const float *m, float *out)
{
    const double x = v[0], y = v[1], z = v[2], w = v[3];
    double r[4];
    for (int j = 0; j < 4; ++j) {
        double s = x * double(m[j]);
        if (fromZero)
            s = 0.0 + s;
        s = s + y * double(m[4 + j]);
        s = s + z * double(m[8 + j]);
        r[j] = s + w * double(m[12 + j]);
    }
    for (int j = 0; j < 4; ++j)
        out[j] = float(r[j]);
}

inline void UTmatrixTimesMatrix4(const float *a, const float *b, float *out)
{
    float c[16], r[16];
    for (int k = 0; k < 16; ++k)
        c[k] = b[k];
    for (int i = 0; i < 4; ++i)
        UTrowTimesMatrix4<false>(a + 4 * i, c, r + 4 * i);
    for (int k = 0; k < 16; ++k)
        out[k] = r[k];
}

#endif
