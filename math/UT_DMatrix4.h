// Double-precision 4x4 transform: node transforms of the object layer and
// the kinematics, built from translate, rotate, scale and pivot parameters
// in a transform order and taken apart again into those parameters.
//
// Sixteen doubles, row-major: element [r][c] is double 4r + c. Vectors are
// rows: a point p transforms as (p, 1)·M, rows 0 to 2 are the images of the
// unit axes and row 3 is the translation. A·B applies A first. Builders
// post-multiply (this = this·X, the new transform applied after the
// existing one) unless named pre-. Angles are radians, except in xform,
// which takes degrees.
#pragma once

#include <iosfwd>

#include "math/UT_MatrixFwd.h"

class UT_Vector3;
class UT_Vector4;
class UT_Matrix4;
class UT_Quaternion;
class UT_TransformOrder;

class UT_DMatrix4 {
public:
    // Leaves the elements unset.
    UT_DMatrix4() {}
    UT_DMatrix4(double m00, double m01, double m02, double m03, double m10,
                double m11, double m12, double m13, double m20, double m21,
                double m22, double m23, double m30, double m31, double m32,
                double m33)
    {
        m[0][0] = m00; m[0][1] = m01; m[0][2] = m02; m[0][3] = m03;
        m[1][0] = m10; m[1][1] = m11; m[1][2] = m12; m[1][3] = m13;
        m[2][0] = m20; m[2][1] = m21; m[2][2] = m22; m[2][3] = m23;
        m[3][0] = m30; m[3][1] = m31; m[3][2] = m32; m[3][3] = m33;
    }
    UT_DMatrix4(const UT_DMatrix4 &src) = default;
    UT_DMatrix4 &operator=(const UT_DMatrix4 &src) = default;
    // The 3x3 in the upper-left block; row 3 and column 3 become
    // (0, 0, 0, 1).
    explicit UT_DMatrix4(const UT_Matrix3 &src);
    explicit UT_DMatrix4(const UT_DMatrix3 &src);
    // The sixteen floats widened.
    explicit UT_DMatrix4(const UT_Matrix4 &src);

    // Row r, so that m[r][c] addresses an element; not range-checked.
    double *operator[](int r) { return m[r]; }
    const double *operator[](int r) const { return m[r]; }
    double &operator()(int r, int c) { return m[r][c]; }
    double operator()(int r, int c) const { return m[r][c]; }
    // The sixteen elements in row-major order.
    double *data() { return &m[0][0]; }
    const double *data() const { return &m[0][0]; }

    void identity()
    {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                m[i][j] = (i == j) ? 1.0 : 0.0;
    }

    // this = this·b; returns this.
    UT_DMatrix4 &operator*=(const UT_DMatrix4 &b);
    // this = b·this.
    void leftMult(const UT_DMatrix4 &b);

    void transpose(UT_DMatrix4 &out) const;
    // The determinant of the 3x3 minor without row and col, negated when
    // row + col is odd; 0 when either lies outside 0..3.
    double coFactor(int row, int col) const;

    // Inversions return 0 on success and 1 for a singular matrix.
    // Gauss-Jordan with full pivoting in place; singular only when a chosen
    // pivot is exactly 0 (the matrix is then left partly eliminated).
    int invert();
    // out = this, then out.invert().
    int invert(UT_DMatrix4 &out) const;
    // Adjugate over determinant; singular when |det| < FLT_EPSILON, and
    // then nothing is changed.
    int invertByCofactors();
    int invertByCofactors(UT_DMatrix4 &out) const;

    // Rotation about an arbitrary axis; with normalizeAxis the caller's
    // axis is normalised in place first.
    static UT_DMatrix4 rotationMat(UT_Vector3 &axis, double angle,
                                   int normalizeAxis);
    // Rotation about X (1), Y (2) or Z (4); other codes give the identity.
    static UT_DMatrix4 rotationMat(int axisCode, double angle);

    // this = this·R, and out = this·R.
    void rotate(UT_Vector3 &axis, double angle, int normalizeAxis);
    void rotate(int axisCode, double angle);
    void rotate(UT_Vector3 &axis, double angle, int normalizeAxis,
                UT_DMatrix4 &out) const;
    void rotate(int axisCode, double angle, UT_DMatrix4 &out) const;
    // this = R·this, and out = R·this.
    void prerotate(UT_Vector3 &axis, double angle, int normalizeAxis);
    void prerotate(int axisCode, double angle);
    void prerotate(UT_Vector3 &axis, double angle, int normalizeAxis,
                   UT_DMatrix4 &out) const;
    void prerotate(int axisCode, double angle, UT_DMatrix4 &out) const;

    // Three rotations in the order's rotation sequence. The in-place rotate
    // skips angles exactly 0; the out form and both prerotate forms skip
    // |angle| <= 1e-5. prerotate gives R·this.
    void rotate(double rx, double ry, double rz,
                const UT_TransformOrder &order);
    void rotate(double rx, double ry, double rz,
                const UT_TransformOrder &order, UT_DMatrix4 &out) const;
    void prerotate(double rx, double ry, double rz,
                   const UT_TransformOrder &order);
    void prerotate(double rx, double ry, double rz,
                   const UT_TransformOrder &order, UT_DMatrix4 &out) const;

    // out = this·diag(s) (column j times s[j]) and out = diag(s)·this (row
    // i times s[i]).
    void scale(double sx, double sy, double sz, double sw,
               UT_DMatrix4 &out) const;
    void prescale(double sx, double sy, double sz, double sw,
                  UT_DMatrix4 &out) const;

    // this = this·T(t): [i][j] += [i][3]·t[j] for every row i, j < 3.
    void translate(double tx, double ty, double tz);
    void translate(double tx, double ty, double tz, UT_DMatrix4 &out) const;
    // out = T(t)·this: row 3 += tx·row 0 + ty·row 1 + tz·row 2.
    void pretranslate(double tx, double ty, double tz,
                      UT_DMatrix4 &out) const;

    // this = this·(I + (factor - 1)·d·dᵀ) on the upper 3x3: a scale by
    // factor along d.
    void stretch(UT_Vector3 &dir, double factor, int normalize);
    void stretch(UT_Vector3 &dir, double factor, int normalize,
                 UT_DMatrix4 &out) const;

    // this = this·C·W, C with columns a1, b1, a1 × b1 and W with rows a2,
    // b2, a2 × b2 (the cross products normalised): a1 goes to a2 and b1 to
    // b2 for orthonormal frames. With normalize the four vectors are
    // normalised in place first.
    void alignFrames(UT_Vector3 &a1, UT_Vector3 &b1, UT_Vector3 &a2,
                     UT_Vector3 &b2, int normalize);
    void alignFrames(UT_Vector3 &a1, UT_Vector3 &b1, UT_Vector3 &a2,
                     UT_Vector3 &b2, int normalize, UT_DMatrix4 &out) const;

    // Post-multiplies the node transform T(-p)·C1·...·C5·T(p), the
    // components in the order's sequence; rotations are in degrees. With
    // inverse the inverse transform is added instead (a zero scale is
    // replaced by ±1e10).
    void xform(const UT_TransformOrder &order, double tx, double ty,
               double tz, double rx, double ry, double rz, double sx,
               double sy, double sz, double px, double py, double pz,
               int inverse);
    void xform(const UT_TransformOrder &order, double tx, double ty,
               double tz, double rx, double ry, double rz, double sx,
               double sy, double sz, double px, double py, double pz,
               int inverse, UT_DMatrix4 &out) const;
    // Post-multiplies the parts of the transform before (mask bit 1), at
    // (bit 2) or after (bit 4) the component letter which ('p', 'T', 'R',
    // 'S', 'P'). Angles in radians.
    void xformPart(const UT_TransformOrder &order, int mask, char which,
                   double tx, double ty, double tz, double rx, double ry,
                   double rz, double sx, double sy, double sz, double px,
                   double py, double pz);
    // The same over the three rotations, which one of 'X', 'Y', 'Z'.
    void rotatePart(const UT_TransformOrder &order, int mask, char which,
                    double rx, double ry, double rz);

    // Decomposes this into rotation (radians), scale, translation and
    // shears for the order (no pivot). Returns 0, or 1 when the rotation
    // cannot be extracted (t is then not written).
    int explode(const UT_TransformOrder &order, UT_Vector3 &r,
                UT_Vector3 &s, UT_Vector3 &t, UT_Vector3 *shears) const;
    // The same with t the translation that xform needs with that pivot.
    int explodeWithPivot(const UT_TransformOrder &order, UT_Vector3 &r,
                         UT_Vector3 &s, UT_Vector3 &t,
                         const UT_Vector3 &pivot, UT_Vector3 *shears) const;

    // The rotation part of a matrix that may hold scale and shear; the
    // identity when two or more axes are zero.
    void extractRotation(UT_Matrix3 &out) const;

    // The transform placing a copy at t: orientation from rot (times rot2)
    // or else from dir, up and rot2, times scale, then moved to t + offset.
    static void instanceTransform(UT_DMatrix4 &out, const UT_Vector3 &t,
                                  const UT_Vector3 &dir, double scale,
                                  const UT_Vector3 *up,
                                  const UT_Quaternion *rot2,
                                  const UT_Vector3 *offset,
                                  const UT_Quaternion *rot);

    static const char *className() { return "UT_DMatrix4"; }

    // Binary: the 11 bytes "UT_DMatrix4", then 16 big-endian doubles.
    // Text: one word (ignored), then 16 numbers. Row-major. Returns 0, or
    // -1 when the tag differs or the stream fails.
    int load(std::istream &is, int binary);

private:
    double m[4][4];
};

// Matrix product and element-wise sums.
UT_DMatrix4 operator*(const UT_DMatrix4 &a, const UT_DMatrix4 &b);
UT_DMatrix4 operator+(const UT_DMatrix4 &a, const UT_DMatrix4 &b);
UT_DMatrix4 operator-(const UT_DMatrix4 &a, const UT_DMatrix4 &b);
// v[i] combined with every element of row i (v - a gives v[i] - a[i][j]).
UT_DMatrix4 operator+(const UT_DMatrix4 &a, const UT_Vector4 &v);
UT_DMatrix4 operator+(const UT_Vector4 &v, const UT_DMatrix4 &a);
UT_DMatrix4 operator-(const UT_DMatrix4 &a, const UT_Vector4 &v);
UT_DMatrix4 operator-(const UT_Vector4 &v, const UT_DMatrix4 &a);
// k combined with every element; k / a has no guard against zeros.
UT_DMatrix4 operator+(const UT_DMatrix4 &a, double k);
UT_DMatrix4 operator-(double k, const UT_DMatrix4 &a);
UT_DMatrix4 operator*(const UT_DMatrix4 &a, double k);
UT_DMatrix4 operator/(double k, const UT_DMatrix4 &a);

// One whitespace-delimited word (ignored), then sixteen numbers in
// row-major order.
std::istream &operator>>(std::istream &is, UT_DMatrix4 &m);
