// 3x3 matrix of floats (UT_Matrix3) or doubles (UT_DMatrix3): the rotation
// and scale part of a transform, rotations and frames of the kinematics,
// the working matrix of transform decomposition (scale and shear
// extraction, Euler angles) and the 2D homogeneous transform of texture and
// image space (rows 0 and 1 the axes, row 2 the translation).
//
// Nine elements, row-major: element [r][c] is element 3r + c. Vectors are
// rows, v' = v·M, so the rows are the images of the unit axes and A·B
// applies A first. A 2D point (x, y) maps as (x, y, 1)·M. Arithmetic
// accumulates in double precision and rounds each stored element to the
// element type. Angles are radians except in xform2D and the roll of
// lookAt, which take degrees.
//
// Where the two instances keep their own rules (rounding of angles,
// thresholds, the inversion by cofactors, the decomposition), the member
// is specialised and its comment says how each behaves.
#pragma once

#include <iosfwd>

#include "math/UT_MatrixFwd.h"
#include "math/UT_MatrixCommon.h"

class UT_Vector3;
class UT_Quaternion;
class UT_TransformOrder;

template <typename T>
class UT_Matrix3T : public UT_MatrixBuilders<UT_Matrix3T<T>, T> {
public:
    using value_type = T;

    // Leaves the elements unset.
    UT_Matrix3T() {}
    UT_Matrix3T(T m00, T m01, T m02, T m10, T m11, T m12, T m20, T m21,
                T m22)
    {
        m[0][0] = m00; m[0][1] = m01; m[0][2] = m02;
        m[1][0] = m10; m[1][1] = m11; m[1][2] = m12;
        m[2][0] = m20; m[2][1] = m21; m[2][2] = m22;
    }
    UT_Matrix3T(const UT_Matrix3T &src) = default;
    UT_Matrix3T &operator=(const UT_Matrix3T &src) = default;
    // The other precision's nine elements, rounded or widened.
    explicit UT_Matrix3T(const UT_Matrix3T<UT_OtherReal<T>> &src);
    // The upper-left 3x3 block.
    explicit UT_Matrix3T(const UT_Matrix4T<float> &src);
    explicit UT_Matrix3T(const UT_Matrix4T<double> &src);

    // Row r, so that m[r][c] addresses an element; not range-checked.
    T *operator[](int r) { return m[r]; }
    const T *operator[](int r) const { return m[r]; }
    T &operator()(int r, int c) { return m[r][c]; }
    T operator()(int r, int c) const { return m[r][c]; }
    // The nine elements in row-major order.
    T *data() { return &m[0][0]; }
    const T *data() const { return &m[0][0]; }

    void identity()
    {
        m[0][0] = 1; m[0][1] = 0; m[0][2] = 0;
        m[1][0] = 0; m[1][1] = 1; m[1][2] = 0;
        m[2][0] = 0; m[2][1] = 0; m[2][2] = 1;
    }

    // 1 for the same object or when the nine elements are equal. Floats
    // compare exactly (a NaN never equals); in doubles NaN elements in the
    // same places count as equal.
    int operator==(const UT_Matrix3T &b) const;
    int operator!=(const UT_Matrix3T &b) const { return !(*this == b); }

    // Dot product of rows i and j; 0 when i or j lies outside 0..2.
    double rowDot(int i, int j) const;
    double determinant() const;
    // The signed cofactor of [row][col]; 0 when row or col is outside 0..2.
    double coFactor(int row, int col) const;
    void transpose(UT_Matrix3T &out) const;

    // this = this·b; returns this.
    UT_Matrix3T &operator*=(const UT_Matrix3T &b);
    // out = a·b; out may be a or b.
    static void multiply(const UT_Matrix3T &a, const UT_Matrix3T &b, UT_Matrix3T &out);
    // this = this·b with the float matrix widened.
    template <typename U = T, UT_OnlyFor<U, double> = 0>
    UT_Matrix3T &operator*=(const UT_Matrix3T<float> &b)
    {
        return *this *= UT_Matrix3T(b);
    }

    // Inversions return 0 on success and 1 for a singular matrix.
    // Gauss-Jordan with full pivoting, in place; singular only when a chosen
    // pivot is exactly 0 (the matrix is then left partly eliminated) or the
    // result is not finite.
    int invert();
    // The same into out (out may be this).
    int invert(UT_Matrix3T &out) const;
    // Adjugate over determinant; singular when |det| < FLT_EPSILON or the
    // result does not fit in floats, and then nothing is changed. The form
    // with out rounds 1/det to float before scaling.
    template <typename U = T, UT_OnlyFor<U, float> = 0>
    int cofactorInvert();
    template <typename U = T, UT_OnlyFor<U, float> = 0>
    int cofactorInvert(UT_Matrix3T &out) const;
    // Adjugate over determinant (the determinant expanded along row 0);
    // singular when |det| < FLT_EPSILON or the result is not finite, and
    // then nothing is changed.
    template <typename U = T, UT_OnlyFor<U, double> = 0>
    int invertByCofactors();
    template <typename U = T, UT_OnlyFor<U, double> = 0>
    int invertByCofactors(UT_Matrix3T &out) const;

    // Solves M·out = (x, y, z) as a column system (out·Mᵀ = (x, y, z)) by
    // Cramer's rule. Returns 1 and leaves out unchanged when the
    // determinant is exactly 0 (or NaN) or the solution is not finite in
    // floats, else 0.
    template <typename U = T, UT_OnlyFor<U, float> = 0>
    int solve(float x, float y, float z, UT_Vector3 &out) const;
    // The same in doubles; out is left unchanged when the determinant is
    // exactly 0 or the solution is not finite in doubles.
    template <typename U = T, UT_OnlyFor<U, double> = 0>
    int solve(double x, double y, double z, float out[3]) const;

    // Rotation about an arbitrary axis; with normalizeAxis the caller's axis
    // is normalised in place first.
    static UT_Matrix3T rotationMat(UT_Vector3 &axis, T angle,
                                   int normalizeAxis);
    // Rotation about X (1), Y (2) or Z (4); other codes give the identity.
    // Floats round cosine and sine to float; doubles take the sine of the
    // angle rounded to float.
    static UT_Matrix3T rotationMat(int axisCode, T angle);

    // The single-axis and three-angle rotate and prerotate, and the out and
    // value forms of stretch and alignFrames, come from UT_MatrixBuilders.
    using UT_MatrixBuilders<UT_Matrix3T, T>::rotate;
    using UT_MatrixBuilders<UT_Matrix3T, T>::prerotate;
    using UT_MatrixBuilders<UT_Matrix3T, T>::stretch;
    using UT_MatrixBuilders<UT_Matrix3T, T>::alignFrames;

    // this·R and R·this into out (and this·R as a new matrix), R the
    // three-angle rotate of the order applied to the identity (angles that
    // are exactly 0 skipped).
    void rotate(T rx, T ry, T rz, const UT_TransformOrder &order,
                UT_Matrix3T &out) const;
    UT_Matrix3T rotate(T rx, T ry, T rz,
                       const UT_TransformOrder &order) const
    {
        UT_Matrix3T r;
        rotate(rx, ry, rz, order, r);
        return r;
    }
    void prerotate(T rx, T ry, T rz, const UT_TransformOrder &order,
                   UT_Matrix3T &out) const;

    // this·diag(sx, sy, sz) (column j times s[j]) and diag(sx, sy, sz)·this
    // (row i times s[i]).
    void scale(T sx, T sy, T sz, UT_Matrix3T &out) const;
    void prescale(T sx, T sy, T sz, UT_Matrix3T &out) const;
    UT_Matrix3T scale(T sx, T sy, T sz) const
    {
        UT_Matrix3T r;
        scale(sx, sy, sz, r);
        return r;
    }
    UT_Matrix3T prescale(T sx, T sy, T sz) const
    {
        UT_Matrix3T r;
        prescale(sx, sy, sz, r);
        return r;
    }

    // this = this·(I + (factor - 1)·n·nᵀ): a scale by factor along the axis
    // n that leaves perpendicular directions alone. With normalizeAxis the
    // caller's axis is normalised in place first.
    void stretch(UT_Vector3 &axis, T factor, int normalizeAxis);

    // this = this·S, S the identity with [1][0], [2][0] or [2][1] = k: add
    // k·y to x, k·z to x, k·z to y.
    void shearXY(T k);
    void shearXZ(T k);
    void shearYZ(T k);

    // 2D homogeneous translation: this·T and T·this, T the identity with
    // row 2 = (tx, ty, 1).
    void translate(T tx, T ty, UT_Matrix3T &out) const;
    void pretranslate(T tx, T ty, UT_Matrix3T &out) const;
    UT_Matrix3T translate(T tx, T ty) const
    {
        UT_Matrix3T r;
        translate(tx, ty, r);
        return r;
    }
    UT_Matrix3T pretranslate(T tx, T ty) const
    {
        UT_Matrix3T r;
        pretranslate(tx, ty, r);
        return r;
    }

    // this = this·F1·F2, F1 with columns a1, b1, a1 × b1 and F2 with rows
    // a2, b2, a2 × b2 (the cross products normalised): for orthonormal
    // frames it carries a1 to a2 and b1 to b2. With normalize the four
    // vectors are normalised in place first. Floats multiply by F1 and
    // then by F2; doubles by the product F1·F2.
    void alignFrames(UT_Vector3 &a1, UT_Vector3 &b1, UT_Vector3 &a2,
                     UT_Vector3 &b2, int normalize);

    // The 2D transform of translate (tx, ty), rotation r in degrees about Z
    // and scale (sx, sy) about the pivot (px, py), post-multiplied in the
    // order's sequence (its X and Y rotations are ignored); inverse builds
    // the inverse transform.
    void xform2D(const UT_TransformOrder &order, T tx, T ty, T r, T sx,
                 T sy, T px, T py, int inverse);
    void xform2D(const UT_TransformOrder &order, T tx, T ty, T r, T sx,
                 T sy, T px, T py, int inverse, UT_Matrix3T &out) const;
    UT_Matrix3T xform2D(const UT_TransformOrder &order, T tx, T ty, T r,
                        T sx, T sy, T px, T py, int inverse) const
    {
        UT_Matrix3T out;
        xform2D(order, tx, ty, r, sx, sy, px, py, inverse, out);
        return out;
    }

    // The rotation about from × to that carries from onto to. Returns 1 and
    // leaves out unchanged for opposite directions or directions of no
    // length, else 0.
    static int rotationBetween(UT_Vector3 &from, UT_Vector3 &to,
                               UT_Matrix3T &out, int normalize);
    // The same returned by value, with the unit bisector stored in half,
    // and without refusing directions of no length. Opposite directions
    // give the identity, half then holding from + to.
    template <typename U = T, UT_OnlyFor<U, float> = 0>
    static UT_Matrix3T rotationBetween(UT_Vector3 &from, UT_Vector3 &to,
                                       UT_Vector3 &half, int normalize);
    // Rows (y × z, y, z): z the unit vector from to toward from, y the up
    // vector made perpendicular to it. Zero lengths give the identity.
    static void makeLookAt(const UT_Vector3 &from, const UT_Vector3 &to,
                           const UT_Vector3 &up, UT_Matrix3T &out);
    // A viewing rotation whose -Z axis turns toward to - from, after a roll
    // about Z given in degrees.
    static void lookAt(const UT_Vector3 &from, const UT_Vector3 &to,
                       UT_Matrix3T &out, T rollDegrees);
    // Rows (b × a, b, a) with b made perpendicular to a (in the caller's
    // vector). Returns 1, or 0 and the identity for nearly parallel vectors.
    static int frameFromVectors(UT_Vector3 &a, UT_Vector3 &b,
                                UT_Matrix3T &out, int normalize);
    // Orientation of a copy placed along N: the rotation turning +Z toward
    // N (or a look-at frame with up), times the rotation of rot, times
    // scale.
    static void instanceRotation(UT_Matrix3T &out, const UT_Vector3 &N,
                                 T scale, const UT_Vector3 *up,
                                 const UT_Quaternion *rot);

    // Pulls a nearly orthonormal matrix onto the nearest orthonormal one.
    // When it is within a small error of unit axes, the scales found are
    // stored into *scales (when given) and divided out first.
    void orthonormalize(UT_Vector3 *scales);
    // 1 when the squared length of every row and column lies within 1e-5
    // of 1 (no orthogonality test).
    int isUnitAxes() const;

    static const char *className()
    {
        return std::is_same<T, float>::value ? "UT_Matrix3" : "UT_DMatrix3";
    }

    // Decomposition into scales, shears and Euler angles. extractScales
    // runs Gram-Schmidt on the rows: this becomes a rotation, scales
    // receive the row lengths and shears (when given) the xy, xz and yz
    // shear factors; a mirror moves into the signs of all three scales.
    void extractScales(UT_Vector3 &scales, UT_Vector3 *shears);
    // 0 when this is a rotation (or a mirrored one) within 1e-3, else 1.
    int needsOrthonormalize() const;
    // new[p(r)][p(c)] = old[r][c] with p = (p0, p1, p2); nothing when an
    // index lies outside 0..2.
    void permuteAxes(int p0, int p1, int p2);
    // Euler angles (radians) that rotate(rx, ry, rz, order) turns into this
    // matrix. Returns 0; 1 when this is not a rotation and repair is 0 (with
    // repair, this matrix is first reduced to its rotation); 2 for a
    // rotation order outside 0..5; 3 when the matrix is not consistent with
    // a rotation. angles is written only on success.
    int extractAngles(UT_Vector3 &angles, const UT_TransformOrder &order,
                      int repair);
    // The same on a copy, with repair.
    int extractAngles(UT_Vector3 &angles,
                      const UT_TransformOrder &order) const;
    // Of the two Euler solutions, the one nearest the reference angles.
    template <typename U = T, UT_OnlyFor<U, float> = 0>
    void extractAnglesNear(const UT_TransformOrder &order, float *rx,
                           float *ry, float *rz, float refx, float refy,
                           float refz) const;

private:
    T m[3][3];
};

// The members each precision defines in its own way, declared for every
// user of the instances.
#define UT_MATRIX3_OWN_RULES(T)                                               \
    template <>                                                               \
    int UT_Matrix3T<T>::operator==(const UT_Matrix3T &b) const;               \
    template <>                                                               \
    UT_Matrix3T<T> UT_Matrix3T<T>::rotationMat(UT_Vector3 &axis, T angle,     \
                                               int normalizeAxis);            \
    template <>                                                               \
    UT_Matrix3T<T> UT_Matrix3T<T>::rotationMat(int axisCode, T angle);        \
    template <>                                                               \
    void UT_Matrix3T<T>::pretranslate(T tx, T ty, UT_Matrix3T &out) const;    \
    template <>                                                               \
    void UT_Matrix3T<T>::alignFrames(UT_Vector3 &a1, UT_Vector3 &b1,          \
                                     UT_Vector3 &a2, UT_Vector3 &b2,          \
                                     int normalize);                          \
    template <>                                                               \
    int UT_Matrix3T<T>::rotationBetween(UT_Vector3 &from, UT_Vector3 &to,     \
                                        UT_Matrix3T &out, int normalize);     \
    template <>                                                               \
    void UT_Matrix3T<T>::makeLookAt(const UT_Vector3 &from,                   \
                                    const UT_Vector3 &to,                     \
                                    const UT_Vector3 &up, UT_Matrix3T &out);  \
    template <>                                                               \
    void UT_Matrix3T<T>::lookAt(const UT_Vector3 &from, const UT_Vector3 &to, \
                                UT_Matrix3T &out, T rollDegrees);             \
    template <>                                                               \
    int UT_Matrix3T<T>::frameFromVectors(UT_Vector3 &a, UT_Vector3 &b,        \
                                         UT_Matrix3T &out, int normalize);    \
    template <>                                                               \
    void UT_Matrix3T<T>::instanceRotation(                                    \
        UT_Matrix3T &out, const UT_Vector3 &N, T scale, const UT_Vector3 *up, \
        const UT_Quaternion *rot);                                            \
    template <>                                                               \
    void UT_Matrix3T<T>::orthonormalize(UT_Vector3 *scales);                  \
    template <>                                                               \
    int UT_Matrix3T<T>::isUnitAxes() const;                                   \
    template <>                                                               \
    void UT_Matrix3T<T>::extractScales(UT_Vector3 &scales,                    \
                                       UT_Vector3 *shears);                   \
    template <>                                                               \
    int UT_Matrix3T<T>::needsOrthonormalize() const;                          \
    template <>                                                               \
    int UT_Matrix3T<T>::extractAngles(UT_Vector3 &angles,                     \
                                      const UT_TransformOrder &order,         \
                                      int repair);
UT_MATRIX3_OWN_RULES(float)
UT_MATRIX3_OWN_RULES(double)
#undef UT_MATRIX3_OWN_RULES

template <> template <> int UT_Matrix3T<float>::cofactorInvert<float, 0>();
template <>
template <>
int UT_Matrix3T<float>::cofactorInvert<float, 0>(UT_Matrix3T &out) const;
template <>
template <>
int UT_Matrix3T<float>::solve<float, 0>(float x, float y, float z,
                                        UT_Vector3 &out) const;
template <>
template <>
UT_Matrix3T<float>
UT_Matrix3T<float>::rotationBetween<float, 0>(UT_Vector3 &from, UT_Vector3 &to,
                                              UT_Vector3 &half, int normalize);
template <>
template <>
void UT_Matrix3T<float>::extractAnglesNear<float, 0>(
    const UT_TransformOrder &order, float *rx, float *ry, float *rz,
    float refx, float refy, float refz) const;

template <> template <> int UT_Matrix3T<double>::invertByCofactors<double, 0>();
template <>
template <>
int UT_Matrix3T<double>::invertByCofactors<double, 0>(UT_Matrix3T &out) const;
template <>
template <>
int UT_Matrix3T<double>::solve<double, 0>(double x, double y, double z,
                                          float out[3]) const;

extern template class UT_Matrix3T<float>;
extern template class UT_Matrix3T<double>;
