// What the small matrix templates (UT_Matrix3T, UT_Matrix4T) share across
// both sizes and both precisions: the builders written in terms of each
// size's own members, products, element-wise arithmetic and text input.
// Included by their headers.
#pragma once

#include <iosfwd>
#include <type_traits>

#include "math/UT_MatrixFwd.h"
#include "math/UT_TransformOrder.h"

class UT_Vector3;
class UT_Vector4;

// The size (3 or 4) of a small matrix type and the vector type of its rows.
// Other types have no members, which keeps the operators below to
// matrices.
template <typename M>
struct UT_MatrixTraits {};
template <typename T>
struct UT_MatrixTraits<UT_Matrix3T<T>> {
    static constexpr int size = 3;
    using Row = UT_Vector3;
};
template <typename T>
struct UT_MatrixTraits<UT_Matrix4T<T>> {
    static constexpr int size = 4;
    using Row = UT_Vector4;
};

template <typename M, typename R = M>
using UT_IfMatrix = std::enable_if_t<(UT_MatrixTraits<M>::size > 0), R>;

// The builders of a small matrix type M with elements T that are written in
// terms of its own members. Single-axis rotations use M::rotationMat and
// the product: rotate gives this = this·R, out = this·R or this·R as a new
// matrix; prerotate the same with R·this. With normalizeAxis the caller's
// axis is normalised in place first. Rotation codes: 1 = X, 2 = Y, 4 = Z.
template <typename M, typename T>
class UT_MatrixBuilders {
public:
    void rotate(UT_Vector3 &axis, T angle, int normalizeAxis)
    {
        self() *= M::rotationMat(axis, angle, normalizeAxis);
    }
    void rotate(int axisCode, T angle)
    {
        self() *= M::rotationMat(axisCode, angle);
    }
    void rotate(UT_Vector3 &axis, T angle, int normalizeAxis, M &out) const
    {
        out = self() * M::rotationMat(axis, angle, normalizeAxis);
    }
    void rotate(int axisCode, T angle, M &out) const
    {
        out = self() * M::rotationMat(axisCode, angle);
    }
    M rotate(UT_Vector3 &axis, T angle, int normalizeAxis) const
    {
        return self() * M::rotationMat(axis, angle, normalizeAxis);
    }
    M rotate(int axisCode, T angle) const
    {
        return self() * M::rotationMat(axisCode, angle);
    }

    void prerotate(UT_Vector3 &axis, T angle, int normalizeAxis)
    {
        self() = M::rotationMat(axis, angle, normalizeAxis) * self();
    }
    void prerotate(int axisCode, T angle)
    {
        self() = M::rotationMat(axisCode, angle) * self();
    }
    void prerotate(UT_Vector3 &axis, T angle, int normalizeAxis,
                   M &out) const
    {
        out = M::rotationMat(axis, angle, normalizeAxis) * self();
    }
    void prerotate(int axisCode, T angle, M &out) const
    {
        out = M::rotationMat(axisCode, angle) * self();
    }
    M prerotate(UT_Vector3 &axis, T angle, int normalizeAxis) const
    {
        return M::rotationMat(axis, angle, normalizeAxis) * self();
    }
    M prerotate(int axisCode, T angle) const
    {
        return M::rotationMat(axisCode, angle) * self();
    }

    // Three rotations in the order's rotation sequence: rotate skips angles
    // that are exactly 0; prerotate visits the components from last to
    // first and pre-multiplies, skipping angles within 1e-5 of 0 (a float
    // is above 1e-5f exactly when it is above 1e-5).
    void rotate(T rx, T ry, T rz, const UT_TransformOrder &order)
    {
        for (int slot = 0; slot < 5; ++slot) {
            T a = 0;
            const int axis = UTrotationOf(order(slot), rx, ry, rz, a);
            if (axis && a != T(0))
                rotate(axis, a);
        }
    }
    void prerotate(T rx, T ry, T rz, const UT_TransformOrder &order)
    {
        for (int slot = 4; slot >= 0; --slot) {
            T a = 0;
            const int axis = UTrotationOf(order(slot), rx, ry, rz, a);
            if (axis && (a > T(1e-5) || a < T(-1e-5)))
                prerotate(axis, a);
        }
    }

    // The in-place stretch and alignFrames of M into out, or as a new
    // matrix.
    void stretch(UT_Vector3 &axis, T factor, int normalizeAxis,
                 M &out) const
    {
        out = self();
        out.stretch(axis, factor, normalizeAxis);
    }
    M stretch(UT_Vector3 &axis, T factor, int normalizeAxis) const
    {
        M r(self());
        r.stretch(axis, factor, normalizeAxis);
        return r;
    }
    void alignFrames(UT_Vector3 &a1, UT_Vector3 &b1, UT_Vector3 &a2,
                     UT_Vector3 &b2, int normalize, M &out) const
    {
        out = self();
        out.alignFrames(a1, b1, a2, b2, normalize);
    }
    M alignFrames(UT_Vector3 &a1, UT_Vector3 &b1, UT_Vector3 &a2,
                  UT_Vector3 &b2, int normalize) const
    {
        M r(self());
        r.alignFrames(a1, b1, a2, b2, normalize);
        return r;
    }

private:
    M &self() { return static_cast<M &>(*this); }
    const M &self() const { return static_cast<const M &>(*this); }
};

// The third axes of the two frames of alignFrames: with normalize the
// four vectors are normalised in place first; then c1 = a1 × b1 and c2 =
// a2 × b2, each normalised.
void UTframeNormals(UT_Vector3 &a1, UT_Vector3 &b1, UT_Vector3 &a2,
                    UT_Vector3 &b2, int normalize, UT_Vector3 &c1,
                    UT_Vector3 &c2);

// r[i] = f(a[i] in double, i) for every element in row-major order, rounded
// to the element type.
template <typename M, typename F>
inline M UTmatrixMap(const M &a, F f)
{
    using T = typename M::value_type;
    constexpr int n = UT_MatrixTraits<M>::size * UT_MatrixTraits<M>::size;
    M r;
    for (int i = 0; i < n; ++i)
        r.data()[i] = T(f(double(a.data()[i]), i));
    return r;
}

// The matrix product a·b.
template <typename M>
inline UT_IfMatrix<M> operator*(const M &a, const M &b)
{
    M r;
    M::multiply(a, b, r);
    return r;
}

// Element-wise sums; every element accumulated in double and rounded to the
// element type.
template <typename M>
inline UT_IfMatrix<M> operator+(const M &a, const M &b)
{
    return UTmatrixMap(a, [&](double x, int i) { return x + b.data()[i]; });
}

template <typename M>
inline UT_IfMatrix<M> operator-(const M &a, const M &b)
{
    return UTmatrixMap(a, [&](double x, int i) { return x - b.data()[i]; });
}

// v[i] combined with every element of row i (v - a gives v[i] - a[i][j]).
template <typename M>
inline UT_IfMatrix<M> operator+(const M &a,
                                const typename UT_MatrixTraits<M>::Row &v)
{
    constexpr int n = UT_MatrixTraits<M>::size;
    return UTmatrixMap(a, [&](double x, int i) { return x + v[i / n]; });
}

template <typename M>
inline UT_IfMatrix<M> operator+(const typename UT_MatrixTraits<M>::Row &v,
                                const M &a)
{
    return a + v;
}

template <typename M>
inline UT_IfMatrix<M> operator-(const M &a,
                                const typename UT_MatrixTraits<M>::Row &v)
{
    constexpr int n = UT_MatrixTraits<M>::size;
    return UTmatrixMap(a, [&](double x, int i) { return x - v[i / n]; });
}

template <typename M>
inline UT_IfMatrix<M> operator-(const typename UT_MatrixTraits<M>::Row &v,
                                const M &a)
{
    constexpr int n = UT_MatrixTraits<M>::size;
    return UTmatrixMap(
        a, [&](double x, int i) { return double(v[i / n]) - x; });
}

// k combined with every element; k / a has no guard against zeros.
template <typename M>
inline UT_IfMatrix<M> operator+(const M &a, typename M::value_type k)
{
    return UTmatrixMap(a, [k](double x, int) { return x + k; });
}

template <typename M>
inline UT_IfMatrix<M> operator+(typename M::value_type k, const M &a)
{
    return a + k;
}

template <typename M>
inline UT_IfMatrix<M> operator-(typename M::value_type k, const M &a)
{
    return UTmatrixMap(a, [k](double x, int) { return double(k) - x; });
}

template <typename M>
inline UT_IfMatrix<M> operator*(const M &a, typename M::value_type k)
{
    return UTmatrixMap(a, [k](double x, int) { return x * k; });
}

template <typename M>
inline UT_IfMatrix<M> operator*(typename M::value_type k, const M &a)
{
    return a * k;
}

template <typename M>
inline UT_IfMatrix<M> operator/(typename M::value_type k, const M &a)
{
    return UTmatrixMap(a, [k](double x, int) { return double(k) / x; });
}

// One whitespace-delimited word (ignored), then n numbers in row-major
// order into e. Floats bound the word at 255 characters (a longer word
// leaves its rest in the stream, where it fails as a number) and keep an
// element whose number fails; doubles skip the whole word and read
// straight into the elements.
std::istream &UTreadMatrixText(std::istream &is, float *e, int n);
std::istream &UTreadMatrixText(std::istream &is, double *e, int n);

template <typename M>
inline UT_IfMatrix<M, std::istream &> operator>>(std::istream &is, M &m)
{
    constexpr int n = UT_MatrixTraits<M>::size;
    return UTreadMatrixText(is, m.data(), n * n);
}
