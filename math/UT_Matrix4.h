// 4x4 transform of floats (UT_Matrix4) or doubles (UT_DMatrix4): object
// transforms, viewing and projection set-ups, instancing of copies on
// points, and the node transforms of the object layer and the kinematics,
// built from translate, rotate, scale and pivot parameters in a transform
// order and taken apart again into those parameters.
//
// Sixteen elements, row-major: element [r][c] is element 4r + c. Vectors
// are rows: a point p transforms as (p, 1)·M, rows 0 to 2 are the images of
// the unit axes, row 3 is the translation and column 3 is (0, 0, 0, 1) for
// an affine matrix. A·B applies A first. Builders post-multiply (this =
// this·X, the new transform applied after the existing one) unless named
// pre-. Rotations are right-handed; single-axis codes are 1 = X, 2 = Y,
// 4 = Z. Arithmetic accumulates in double precision and rounds each stored
// element to the element type. Angles are radians, except in xform, which
// takes degrees.
//
// Where the two instances keep their own rules (thresholds, rounding, the
// stored form, the decomposition), the member is specialised and its
// comment says how each behaves.
#pragma once

#include <iosfwd>

#include "math/UT_MatrixFwd.h"
#include "math/UT_MatrixCommon.h"

class UT_Vector3;
class UT_Vector4;
class UT_Quaternion;
class UT_TransformOrder;

template <typename T>
class UT_Matrix4T : public UT_MatrixBuilders<UT_Matrix4T<T>, T> {
public:
    using value_type = T;

    // Leaves the elements unset.
    UT_Matrix4T() {}
    UT_Matrix4T(T m00, T m01, T m02, T m03, T m10, T m11, T m12, T m13,
                T m20, T m21, T m22, T m23, T m30, T m31, T m32, T m33)
    {
        m[0][0] = m00; m[0][1] = m01; m[0][2] = m02; m[0][3] = m03;
        m[1][0] = m10; m[1][1] = m11; m[1][2] = m12; m[1][3] = m13;
        m[2][0] = m20; m[2][1] = m21; m[2][2] = m22; m[2][3] = m23;
        m[3][0] = m30; m[3][1] = m31; m[3][2] = m32; m[3][3] = m33;
    }
    UT_Matrix4T(const UT_Matrix4T &src) = default;
    UT_Matrix4T &operator=(const UT_Matrix4T &src) = default;
    // The other precision's sixteen elements, rounded or widened.
    explicit UT_Matrix4T(const UT_Matrix4T<UT_OtherReal<T>> &src);
    UT_Matrix4T &operator=(const UT_Matrix4T<UT_OtherReal<T>> &src);
    // The 3x3 in the upper-left block; row 3 and column 3 become
    // (0, 0, 0, 1).
    explicit UT_Matrix4T(const UT_Matrix3T<float> &src);
    explicit UT_Matrix4T(const UT_Matrix3T<double> &src);
    UT_Matrix4T &operator=(const UT_Matrix3T<float> &src);
    UT_Matrix4T &operator=(const UT_Matrix3T<double> &src);

    // Row r, so that m[r][c] addresses an element; not range-checked.
    T *operator[](int r) { return m[r]; }
    const T *operator[](int r) const { return m[r]; }
    T &operator()(int r, int c) { return m[r][c]; }
    T operator()(int r, int c) const { return m[r][c]; }
    // The sixteen elements in row-major order.
    T *data() { return &m[0][0]; }
    const T *data() const { return &m[0][0]; }

    void identity()
    {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                m[i][j] = (i == j) ? T(1) : T(0);
    }
    static void makeIdentity(UT_Matrix4T &out) { out.identity(); }

    // 1 for the same object or when the sixteen floats are exactly equal.
    template <typename U = T, UT_OnlyFor<U, float> = 0>
    int operator==(const UT_Matrix4T &b) const
    {
        if (this == &b)
            return 1;
        for (int i = 0; i < 16; ++i)
            if (data()[i] != b.data()[i])
                return 0;
        return 1;
    }
    template <typename U = T, UT_OnlyFor<U, float> = 0>
    int operator!=(const UT_Matrix4T &b) const
    {
        return !(*this == b);
    }

    // out[i] = in[i]·this as points (the translation added) for n points,
    // each with the bits of in[i].multiply(out[i], *this). The matrix is
    // read once before the first point: out may be in itself, but neither
    // may overlap the matrix.
    void transformPoints(const UT_Vector3 *in, UT_Vector3 *out,
                         unsigned long n) const;

    // this = this·b; returns this.
    UT_Matrix4T &operator*=(const UT_Matrix4T &b);
    // out = a·b; out may be a or b.
    static void multiply(const UT_Matrix4T &a, const UT_Matrix4T &b, UT_Matrix4T &out);
    // this = b·this.
    void leftMult(const UT_Matrix4T &b);
    // this[i][j] += k·a[i]·b[j].
    void addOuterProduct(T k, const UT_Vector4 &a, const UT_Vector4 &b);
    void transpose(UT_Matrix4T &out) const;
    // The signed cofactor of [row][col] (0 when either lies outside 0..3).
    double coFactor(int row, int col) const;

    // Inversions return 0 on success and 1 for a singular matrix.
    // Gauss-Jordan with full pivoting in the element type, in place;
    // singular when a pivot's magnitude is at most tol (the matrix is then
    // left partly eliminated) or the result is not finite.
    int invert(T tol = T(0));
    // Copies this into out (unless out is this), then out.invert(0).
    int invert(UT_Matrix4T &out) const;
    // The same elimination on a double copy, singular only for a pivot of
    // exactly 0; the double result (or partial result) is stored back.
    int invertDouble();
    int invertDouble(UT_Matrix4T &out) const;
    // Adjugate over determinant (expanded along row 0); singular when
    // |det| < FLT_EPSILON or the result is not finite, and then nothing is
    // changed. Floats name it cofactorInvert, doubles invertByCofactors.
    template <typename U = T, UT_OnlyFor<U, float> = 0>
    int cofactorInvert()
    {
        return adjugateInverse(*this);
    }
    template <typename U = T, UT_OnlyFor<U, float> = 0>
    int cofactorInvert(UT_Matrix4T &out) const
    {
        return adjugateInverse(out);
    }
    template <typename U = T, UT_OnlyFor<U, double> = 0>
    int invertByCofactors()
    {
        return adjugateInverse(*this);
    }
    template <typename U = T, UT_OnlyFor<U, double> = 0>
    int invertByCofactors(UT_Matrix4T &out) const
    {
        return adjugateInverse(out);
    }

    // Rotation about an arbitrary axis; with normalizeAxis the caller's
    // axis is normalised in place first.
    static UT_Matrix4T rotationMat(UT_Vector3 &axis, T angle,
                                   int normalizeAxis);
    // Rotation about X (1), Y (2) or Z (4); other codes give the identity.
    static UT_Matrix4T rotationMat(int axisCode, T angle);

    // The single-axis and three-angle rotate and prerotate, and the out and
    // value forms of stretch and alignFrames, come from UT_MatrixBuilders.
    using UT_MatrixBuilders<UT_Matrix4T, T>::rotate;
    using UT_MatrixBuilders<UT_Matrix4T, T>::prerotate;
    using UT_MatrixBuilders<UT_Matrix4T, T>::stretch;
    using UT_MatrixBuilders<UT_Matrix4T, T>::alignFrames;

    // this = this·T: for every row i, [i][j] += [i][3]·t[j] (j = 0, 1, 2);
    // out = this·T; this·T as a new matrix.
    void translate(T tx, T ty, T tz);
    void translate(T tx, T ty, T tz, UT_Matrix4T &out) const;
    UT_Matrix4T translate(T tx, T ty, T tz) const
    {
        UT_Matrix4T r;
        translate(tx, ty, tz, r);
        return r;
    }
    // T·this: row 3 becomes tx·row0 + ty·row1 + tz·row2 + row3 (floats add
    // row 3 last, doubles first).
    void pretranslate(T tx, T ty, T tz, UT_Matrix4T &out) const;
    UT_Matrix4T pretranslate(T tx, T ty, T tz) const
    {
        UT_Matrix4T r;
        pretranslate(tx, ty, tz, r);
        return r;
    }
    // this·diag(s) (column j times s[j]) and diag(s)·this (row i times
    // s[i]).
    void scale(T sx, T sy, T sz, T sw, UT_Matrix4T &out) const;
    void prescale(T sx, T sy, T sz, T sw, UT_Matrix4T &out) const;
    UT_Matrix4T scale(T sx, T sy, T sz, T sw = T(1)) const
    {
        UT_Matrix4T r;
        scale(sx, sy, sz, sw, r);
        return r;
    }
    UT_Matrix4T prescale(T sx, T sy, T sz, T sw = T(1)) const
    {
        UT_Matrix4T r;
        prescale(sx, sy, sz, sw, r);
        return r;
    }
    // this = this·S, S = I + (factor - 1)·n·nᵀ in the upper-left 3x3: a
    // scale by factor along the axis n that leaves perpendicular directions
    // alone. With normalizeAxis the caller's axis is normalised first.
    void stretch(UT_Vector3 &axis, T factor, int normalizeAxis);

    // this = this·F1·F2, F1 with columns a1, b1, a1 × b1 and F2 with rows
    // a2, b2, a2 × b2 (the cross products normalised): for orthonormal
    // frames the added transform carries a1 to a2 and b1 to b2. With
    // normalize the four vectors are normalised in place first. Floats
    // multiply by F1 and then by F2; doubles by the 3x3 product F1·F2.
    void alignFrames(UT_Vector3 &a1, UT_Vector3 &b1, UT_Vector3 &a2,
                     UT_Vector3 &b2, int normalize);

    // The rotation part of a matrix that may hold scale and shear; the
    // identity when two or more axes are zero.
    void extractRotation(UT_Matrix3 &out) const;

    // The transform placing a copy of an object at the point P: orientation
    // from orient (times rot) or else from N, up and rot, scaled by pscale,
    // then moved to P + trans.
    template <typename U = T, UT_OnlyFor<U, float> = 0>
    static void instance(UT_Matrix4T &out, const UT_Vector3 &P,
                         const UT_Vector3 &N, float pscale,
                         const UT_Vector3 *up, const UT_Quaternion *rot,
                         const UT_Vector3 *trans,
                         const UT_Quaternion *orient);
    // The transform placing a copy at t: orientation from rot (times rot2)
    // or else from dir, up and rot2, times scale, then moved to t + offset.
    template <typename U = T, UT_OnlyFor<U, double> = 0>
    static void instanceTransform(UT_Matrix4T &out, const UT_Vector3 &t,
                                  const UT_Vector3 &dir, double scale,
                                  const UT_Vector3 *up,
                                  const UT_Quaternion *rot2,
                                  const UT_Vector3 *offset,
                                  const UT_Quaternion *rot);

    static const char *className()
    {
        return std::is_same<T, float>::value ? "UT_Matrix4" : "UT_DMatrix4";
    }

    // Binary: the class name ("UT_Matrix4", 10 bytes, or "UT_DMatrix4", 11
    // bytes), then 16 big-endian elements. ASCII: one word (ignored), then
    // 16 numbers. Row-major. Returns 0, or -1 when the tag differs or the
    // stream fails; floats read before a failure stay, doubles are stored
    // only when all sixteen were read.
    int load(std::istream &is, int binary);

    // this·R and R·this into out (and this·R as a new matrix), R the
    // rotations of the order with angles within 1e-5 of 0 skipped.
    void rotate(T rx, T ry, T rz, const UT_TransformOrder &order,
                UT_Matrix4T &out) const;
    UT_Matrix4T rotate(T rx, T ry, T rz,
                       const UT_TransformOrder &order) const
    {
        UT_Matrix4T r;
        rotate(rx, ry, rz, order, r);
        return r;
    }
    void prerotate(T rx, T ry, T rz, const UT_TransformOrder &order,
                   UT_Matrix4T &out) const;

    // Post-multiplies the node transform T(-p)·C1·...·C5·T(p), the
    // components in the order's sequence; rotations are in degrees. With
    // inverse the inverse transform is added instead (a zero scale is
    // replaced by ±1e8 in floats, ±1e10 in doubles).
    void xform(const UT_TransformOrder &order, T tx, T ty, T tz, T rx, T ry,
               T rz, T sx, T sy, T sz, T px, T py, T pz, int inverse);
    void xform(const UT_TransformOrder &order, T tx, T ty, T tz, T rx, T ry,
               T rz, T sx, T sy, T sz, T px, T py, T pz, int inverse,
               UT_Matrix4T &out) const;
    UT_Matrix4T xform(const UT_TransformOrder &order, T tx, T ty, T tz, T rx,
                      T ry, T rz, T sx, T sy, T sz, T px, T py, T pz,
                      int inverse) const
    {
        UT_Matrix4T r;
        xform(order, tx, ty, tz, rx, ry, rz, sx, sy, sz, px, py, pz, inverse,
              r);
        return r;
    }
    // Post-multiplies the parts of the transform before (mask bit 1), at
    // (bit 2) or after (bit 4) the component letter ('p', 'T', 'R', 'S',
    // 'P'). Angles in radians.
    void xformPart(const UT_TransformOrder &order, int mask, char letter,
                   T tx, T ty, T tz, T rx, T ry, T rz, T sx, T sy, T sz,
                   T px, T py, T pz);
    // The same over the three rotations, the letter one of 'X', 'Y', 'Z'.
    void rotatePart(const UT_TransformOrder &order, int mask, char axisLetter,
                    T rx, T ry, T rz);
    // Decomposes this into rotation (radians), scale, translation and
    // shears for the order (no pivot). Returns 0, or 1 when the rotation
    // cannot be extracted.
    int explode(const UT_TransformOrder &order, UT_Vector3 &rotate,
                UT_Vector3 &scale, UT_Vector3 &translate,
                UT_Vector3 *shears) const;
    // The same with the translation that xform needs with that pivot.
    int explodeWithPivot(const UT_TransformOrder &order, UT_Vector3 &rotate,
                         UT_Vector3 &scale, UT_Vector3 &translate,
                         const UT_Vector3 &pivot, UT_Vector3 *shears) const;

private:
    // The adjugate over the determinant into out; see cofactorInvert.
    int adjugateInverse(UT_Matrix4T &out) const;

    T m[4][4];
};

// The members each precision defines in its own way, declared for every
// user of the instances.
#define UT_MATRIX4_OWN_RULES(T)                                               \
    template <>                                                               \
    void UT_Matrix4T<T>::stretch(UT_Vector3 &axis, T factor,                  \
                                 int normalizeAxis);                          \
    template <>                                                               \
    void UT_Matrix4T<T>::pretranslate(T tx, T ty, T tz, UT_Matrix4T &out)     \
        const;                                                                \
    template <>                                                               \
    void UT_Matrix4T<T>::alignFrames(UT_Vector3 &a1, UT_Vector3 &b1,          \
                                     UT_Vector3 &a2, UT_Vector3 &b2,          \
                                     int normalize);                          \
    template <>                                                               \
    void UT_Matrix4T<T>::extractRotation(UT_Matrix3 &out) const;              \
    template <>                                                               \
    int UT_Matrix4T<T>::load(std::istream &is, int binary);                   \
    template <>                                                               \
    int UT_Matrix4T<T>::explode(const UT_TransformOrder &order,               \
                                UT_Vector3 &rotate, UT_Vector3 &scale,        \
                                UT_Vector3 &translate, UT_Vector3 *shears)    \
        const;                                                                \
    template <>                                                               \
    int UT_Matrix4T<T>::explodeWithPivot(                                     \
        const UT_TransformOrder &order, UT_Vector3 &rotate,                   \
        UT_Vector3 &scale, UT_Vector3 &translate, const UT_Vector3 &pivot,    \
        UT_Vector3 *shears) const;
UT_MATRIX4_OWN_RULES(float)
UT_MATRIX4_OWN_RULES(double)
#undef UT_MATRIX4_OWN_RULES

template <>
template <>
void UT_Matrix4T<float>::instance<float, 0>(
    UT_Matrix4T &out, const UT_Vector3 &P, const UT_Vector3 &N, float pscale,
    const UT_Vector3 *up, const UT_Quaternion *rot, const UT_Vector3 *trans,
    const UT_Quaternion *orient);

template <>
template <>
void UT_Matrix4T<double>::instanceTransform<double, 0>(
    UT_Matrix4T &out, const UT_Vector3 &t, const UT_Vector3 &dir,
    double scale, const UT_Vector3 *up, const UT_Quaternion *rot2,
    const UT_Vector3 *offset, const UT_Quaternion *rot);

extern template class UT_Matrix4T<float>;
extern template class UT_Matrix4T<double>;

// The float elimination behind UT_Matrix4::invert(tol), in place on sixteen
// row-major floats: 0, or 1 for a singular matrix, left as the elimination
// stopped (invert's test for non-finite results is not part of it). With
// wide it runs as invert does, on the 16-lane kernel where the processor
// has 512-bit vectors; without, always on the four-lane form. Both give the
// same bits, which the tests check on this processor.
int UTeliminate4(float *m, float tol, bool wide);
