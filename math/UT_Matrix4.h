// Float 4x4 transform: object transforms, viewing and projection set-ups,
// instancing of copies on points and deformers.
//
// Sixteen floats, row-major: element [r][c] is float 4r + c. Vectors are
// rows: a point p transforms as (p, 1)·M, rows 0 to 2 are the images of the
// unit axes, row 3 is the translation and column 3 is (0, 0, 0, 1) for an
// affine matrix. A·B applies A first. Builders post-multiply (this =
// this·X) unless named pre-. Rotations are right-handed; single-axis codes
// are 1 = X, 2 = Y, 4 = Z. Arithmetic accumulates in double precision and
// rounds each stored element to float. Angles are radians, except xform,
// which takes degrees.
#pragma once

#include <iosfwd>

#include "math/UT_MatrixFwd.h"

class UT_Vector3;
class UT_Vector4;
class UT_DMatrix4;
class UT_Quaternion;
class UT_TransformOrder;

class UT_Matrix4 {
public:
    // Leaves the elements unset.
    UT_Matrix4() {}
    UT_Matrix4(float m00, float m01, float m02, float m03, float m10,
               float m11, float m12, float m13, float m20, float m21,
               float m22, float m23, float m30, float m31, float m32,
               float m33)
    {
        m[0][0] = m00; m[0][1] = m01; m[0][2] = m02; m[0][3] = m03;
        m[1][0] = m10; m[1][1] = m11; m[1][2] = m12; m[1][3] = m13;
        m[2][0] = m20; m[2][1] = m21; m[2][2] = m22; m[2][3] = m23;
        m[3][0] = m30; m[3][1] = m31; m[3][2] = m32; m[3][3] = m33;
    }
    UT_Matrix4(const UT_Matrix4 &src) = default;
    UT_Matrix4 &operator=(const UT_Matrix4 &src) = default;
    // Each double rounded to float.
    UT_Matrix4 &operator=(const UT_DMatrix4 &src);
    // The 3x3 in the upper-left block; row 3 and column 3 become
    // (0, 0, 0, 1).
    UT_Matrix4 &operator=(const UT_Matrix3 &src);
    UT_Matrix4 &operator=(const UT_DMatrix3 &src);

    // Row r, so that m[r][c] addresses an element; not range-checked.
    float *operator[](int r) { return m[r]; }
    const float *operator[](int r) const { return m[r]; }
    float &operator()(int r, int c) { return m[r][c]; }
    float operator()(int r, int c) const { return m[r][c]; }
    // The sixteen elements in row-major order.
    float *data() { return &m[0][0]; }
    const float *data() const { return &m[0][0]; }

    void identity()
    {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                m[i][j] = (i == j) ? 1.0f : 0.0f;
    }
    static void makeIdentity(UT_Matrix4 &out) { out.identity(); }

    // 1 when the sixteen floats are exactly equal.
    int operator==(const UT_Matrix4 &b) const;
    int operator!=(const UT_Matrix4 &b) const { return !(*this == b); }

    // this = this·b; returns this.
    UT_Matrix4 &operator*=(const UT_Matrix4 &b);
    // this = b·this.
    void leftMult(const UT_Matrix4 &b);
    // this[i][j] += k·a[i]·b[j].
    void addOuterProduct(float k, const UT_Vector4 &a, const UT_Vector4 &b);
    void transpose(UT_Matrix4 &out) const;
    // The signed cofactor of [row][col] (0 when either lies outside 0..3).
    double coFactor(int row, int col) const;

    // Inversions return 0 on success and 1 for a singular matrix.
    // Gauss-Jordan with full pivoting in float, in place; singular when a
    // pivot's magnitude is at most tol (the matrix is then left partly
    // eliminated).
    int invert(float tol = 0.0f);
    // Copies this into out (unless out is this), then out.invert(0).
    int invert(UT_Matrix4 &out) const;
    // The same elimination on a double copy, singular only for a pivot of
    // exactly 0; the double result (or partial result) is rounded back.
    int invertDouble();
    int invertDouble(UT_Matrix4 &out) const;
    // Adjugate over determinant; singular when |det| < FLT_EPSILON, and
    // then nothing is changed.
    int cofactorInvert();
    int cofactorInvert(UT_Matrix4 &out) const;

    // Rotation about an arbitrary axis; with normalizeAxis the caller's
    // axis is normalised in place first.
    static UT_Matrix4 rotationMat(UT_Vector3 &axis, float angle,
                                  int normalizeAxis);
    // Rotation about X (1), Y (2) or Z (4).
    static UT_Matrix4 rotationMat(int axisCode, float angle);

    // this = this·R.
    void rotate(UT_Vector3 &axis, float angle, int normalizeAxis);
    void rotate(int axisCode, float angle);
    // this·R as a new matrix.
    UT_Matrix4 rotate(UT_Vector3 &axis, float angle, int normalizeAxis) const;
    UT_Matrix4 rotate(int axisCode, float angle) const;
    // this = R·this.
    void prerotate(UT_Vector3 &axis, float angle, int normalizeAxis);
    void prerotate(int axisCode, float angle);
    // R·this as a new matrix.
    UT_Matrix4 prerotate(UT_Vector3 &axis, float angle,
                         int normalizeAxis) const;
    UT_Matrix4 prerotate(int axisCode, float angle) const;

    // this = this·T: for every row i, [i][j] += [i][3]·t[j] (j = 0, 1, 2).
    void translate(float tx, float ty, float tz);
    // this·T as a new matrix.
    UT_Matrix4 translate(float tx, float ty, float tz) const;
    // T·this as a new matrix: row 3 becomes tx·row0 + ty·row1 + tz·row2 +
    // row3.
    UT_Matrix4 pretranslate(float tx, float ty, float tz) const;
    // this·diag(s) (column j times s[j]) and diag(s)·this (row i times s[i])
    // as new matrices.
    UT_Matrix4 scale(float sx, float sy, float sz, float sw = 1.0f) const;
    UT_Matrix4 prescale(float sx, float sy, float sz, float sw = 1.0f) const;
    // this = this·S, S = I + (factor - 1)·n·nᵀ in the upper-left 3x3: a
    // scale by factor along the axis n that leaves perpendicular directions
    // alone.
    void stretch(UT_Vector3 &axis, float factor, int normalizeAxis);
    UT_Matrix4 stretch(UT_Vector3 &axis, float factor,
                       int normalizeAxis) const;

    // this = this·F1·F2, F1 with columns a1, b1, a1 × b1 and F2 with rows
    // a2, b2, a2 × b2 (the cross products normalised): for orthonormal
    // frames the added transform carries a1 to a2 and b1 to b2. With
    // normalize the four vectors are normalised in place first.
    void alignFrames(UT_Vector3 &a1, UT_Vector3 &b1, UT_Vector3 &a2,
                     UT_Vector3 &b2, int normalize);
    UT_Matrix4 alignFrames(UT_Vector3 &a1, UT_Vector3 &b1, UT_Vector3 &a2,
                           UT_Vector3 &b2, int normalize) const;

    // The rotation part of a matrix that may hold scale and shear; the
    // identity when two or more axes are zero.
    void extractRotation(UT_Matrix3 &out) const;

    // The transform placing a copy of an object at the point P: orientation
    // from orient (times rot) or else from N, up and rot, scaled by pscale,
    // then moved to P + trans.
    static void instance(UT_Matrix4 &out, const UT_Vector3 &P,
                         const UT_Vector3 &N, float pscale,
                         const UT_Vector3 *up, const UT_Quaternion *rot,
                         const UT_Vector3 *trans,
                         const UT_Quaternion *orient);

    static const char *className() { return "UT_Matrix4"; }

    // Binary: the 10 bytes "UT_Matrix4", then 16 big-endian floats. ASCII:
    // one word (ignored), then 16 floats. Row-major. Returns 0, or -1 when
    // the tag differs or the stream fails; elements read before a failure
    // stay.
    int load(std::istream &is, int binary);

    // Composition in a transform order (angles in radians; xform in
    // degrees) and decomposition into translate, rotate, scale and shear.
    // These are defined with UT_TransformOrder.
    void rotate(float rx, float ry, float rz, const UT_TransformOrder &order);
    UT_Matrix4 rotate(float rx, float ry, float rz,
                      const UT_TransformOrder &order) const;
    void prerotate(float rx, float ry, float rz,
                   const UT_TransformOrder &order);
    void xform(const UT_TransformOrder &order, float tx, float ty, float tz,
               float rx, float ry, float rz, float sx, float sy, float sz,
               float px, float py, float pz, int inverse);
    UT_Matrix4 xform(const UT_TransformOrder &order, float tx, float ty,
                     float tz, float rx, float ry, float rz, float sx,
                     float sy, float sz, float px, float py, float pz,
                     int inverse) const;
    void xformPart(const UT_TransformOrder &order, int mask, char letter,
                   float tx, float ty, float tz, float rx, float ry, float rz,
                   float sx, float sy, float sz, float px, float py,
                   float pz);
    void rotatePart(const UT_TransformOrder &order, int mask,
                    char axisLetter, float rx, float ry, float rz);
    int explode(const UT_TransformOrder &order, UT_Vector3 &rotate,
                UT_Vector3 &scale, UT_Vector3 &translate,
                UT_Vector3 *shears) const;
    int explodeWithPivot(const UT_TransformOrder &order, UT_Vector3 &rotate,
                         UT_Vector3 &scale, UT_Vector3 &translate,
                         const UT_Vector3 &pivot, UT_Vector3 *shears) const;

private:
    float m[4][4];
};

// Matrix products and element-wise arithmetic; every element accumulated
// in double and rounded to float.
UT_Matrix4 operator*(const UT_Matrix4 &a, const UT_Matrix4 &b);
UT_Matrix4 operator+(const UT_Matrix4 &a, const UT_Matrix4 &b);
UT_Matrix4 operator-(const UT_Matrix4 &a, const UT_Matrix4 &b);
// v[i] combined with every element of row i.
UT_Matrix4 operator+(const UT_Matrix4 &a, const UT_Vector4 &v);
UT_Matrix4 operator+(const UT_Vector4 &v, const UT_Matrix4 &a);
UT_Matrix4 operator-(const UT_Matrix4 &a, const UT_Vector4 &v);
UT_Matrix4 operator-(const UT_Vector4 &v, const UT_Matrix4 &a);
// k combined with every element; k / a has no guard against zeros.
UT_Matrix4 operator+(const UT_Matrix4 &a, float k);
UT_Matrix4 operator+(float k, const UT_Matrix4 &a);
UT_Matrix4 operator-(float k, const UT_Matrix4 &a);
UT_Matrix4 operator*(const UT_Matrix4 &a, float k);
UT_Matrix4 operator*(float k, const UT_Matrix4 &a);
UT_Matrix4 operator/(float k, const UT_Matrix4 &a);

// One whitespace-delimited word (ignored), then sixteen floats in
// row-major order.
std::istream &operator>>(std::istream &is, UT_Matrix4 &m);
