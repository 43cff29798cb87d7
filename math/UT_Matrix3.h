// Float 3x3 matrix: the rotation and scale part of a transform, the 2D
// homogeneous transform of texture and image space (rows 0 and 1 the axes,
// row 2 the translation) and the working matrix of Euler decomposition.
//
// Nine floats, row-major: element [r][c] is float 3r + c. Vectors are rows,
// v' = v·M, so the rows are the images of the unit axes and A·B applies A
// first. A 2D point (x, y) maps as (x, y, 1)·M. Arithmetic accumulates in
// double precision and rounds each stored element to float. Angles are
// radians except the roll of lookAt, which is in degrees.
#pragma once

#include <iosfwd>

class UT_Vector3;
class UT_Matrix4;
class UT_DMatrix3;
class UT_DMatrix4;
class UT_Quaternion;
class UT_TransformOrder;

class UT_Matrix3 {
public:
    // Leaves the elements unset.
    UT_Matrix3() {}
    UT_Matrix3(float m00, float m01, float m02, float m10, float m11,
               float m12, float m20, float m21, float m22)
    {
        m[0][0] = m00; m[0][1] = m01; m[0][2] = m02;
        m[1][0] = m10; m[1][1] = m11; m[1][2] = m12;
        m[2][0] = m20; m[2][1] = m21; m[2][2] = m22;
    }
    UT_Matrix3(const UT_Matrix3 &src) = default;
    UT_Matrix3 &operator=(const UT_Matrix3 &src) = default;
    // The upper-left 3x3 block; doubles are rounded to float.
    explicit UT_Matrix3(const UT_Matrix4 &src);
    explicit UT_Matrix3(const UT_DMatrix4 &src);
    explicit UT_Matrix3(const UT_DMatrix3 &src);

    // Row r, so that m[r][c] addresses an element; not range-checked.
    float *operator[](int r) { return m[r]; }
    const float *operator[](int r) const { return m[r]; }
    float &operator()(int r, int c) { return m[r][c]; }
    float operator()(int r, int c) const { return m[r][c]; }
    // The nine elements in row-major order.
    float *data() { return &m[0][0]; }
    const float *data() const { return &m[0][0]; }

    void identity()
    {
        m[0][0] = 1; m[0][1] = 0; m[0][2] = 0;
        m[1][0] = 0; m[1][1] = 1; m[1][2] = 0;
        m[2][0] = 0; m[2][1] = 0; m[2][2] = 1;
    }

    // 1 when the nine floats are exactly equal.
    int operator==(const UT_Matrix3 &b) const;
    int operator!=(const UT_Matrix3 &b) const { return !(*this == b); }

    // Dot product of rows i and j; 0 when i or j is above 2.
    double rowDot(int i, int j) const;
    double determinant() const;
    // The signed cofactor of [row][col]; 0 when row or col is outside 0..2.
    double coFactor(int row, int col) const;
    void transpose(UT_Matrix3 &out) const;

    // this = this·b.
    UT_Matrix3 &operator*=(const UT_Matrix3 &b);

    // Inversions return 0 on success and 1 for a singular matrix.
    // Gauss-Jordan with full pivoting, in place; singular only when a chosen
    // pivot is exactly 0 (the matrix is then left partly eliminated).
    int invert();
    // The same into out (out may be this).
    int invert(UT_Matrix3 &out) const;
    // Adjugate over determinant; singular when |det| < FLT_EPSILON, and
    // then nothing is changed.
    int cofactorInvert();
    int cofactorInvert(UT_Matrix3 &out) const;

    // Solves M·out = (x, y, z) as a column system (out·Mᵀ = (x, y, z)) by
    // Cramer's rule. Returns 1 and leaves out unchanged when the
    // determinant is exactly 0, else 0.
    int solve(float x, float y, float z, UT_Vector3 &out) const;

    // Rotation about an arbitrary axis; with normalizeAxis the caller's axis
    // is normalised in place first.
    static UT_Matrix3 rotationMat(UT_Vector3 &axis, float angle,
                                  int normalizeAxis);
    // Rotation about X (1), Y (2) or Z (4).
    static UT_Matrix3 rotationMat(int axisCode, float angle);

    // this = this·R.
    void rotate(UT_Vector3 &axis, float angle, int normalizeAxis);
    void rotate(int axisCode, float angle);
    // this·R as a new matrix.
    UT_Matrix3 rotate(UT_Vector3 &axis, float angle, int normalizeAxis) const;
    UT_Matrix3 rotate(int axisCode, float angle) const;
    // this = R·this.
    void prerotate(UT_Vector3 &axis, float angle, int normalizeAxis);
    void prerotate(int axisCode, float angle);
    // R·this as a new matrix.
    UT_Matrix3 prerotate(UT_Vector3 &axis, float angle,
                         int normalizeAxis) const;
    UT_Matrix3 prerotate(int axisCode, float angle) const;

    // this·diag(sx, sy, sz) and diag(sx, sy, sz)·this as new matrices.
    UT_Matrix3 scale(float sx, float sy, float sz) const;
    UT_Matrix3 prescale(float sx, float sy, float sz) const;

    // this = this·(I + (factor - 1)·n·nᵀ): a scale by factor along the axis
    // n that leaves perpendicular directions alone.
    void stretch(UT_Vector3 &axis, float factor, int normalizeAxis);
    UT_Matrix3 stretch(UT_Vector3 &axis, float factor,
                       int normalizeAxis) const;

    // this = this·S, S the identity with [1][0], [2][0] or [2][1] = k: add
    // k·y to x, k·z to x, k·z to y.
    void shearXY(float k);
    void shearXZ(float k);
    void shearYZ(float k);

    // 2D homogeneous translation: this·T and T·this as new matrices, T the
    // identity with row 2 = (tx, ty, 1).
    UT_Matrix3 translate(float tx, float ty) const;
    UT_Matrix3 pretranslate(float tx, float ty) const;

    // this = this·F1·F2, F1 with columns a1, b1, a1 × b1 and F2 with rows
    // a2, b2, a2 × b2 (the cross products normalised): for orthonormal
    // frames it carries a1 to a2 and b1 to b2. With normalize the four
    // vectors are normalised in place first.
    void alignFrames(UT_Vector3 &a1, UT_Vector3 &b1, UT_Vector3 &a2,
                     UT_Vector3 &b2, int normalize);
    UT_Matrix3 alignFrames(UT_Vector3 &a1, UT_Vector3 &b1, UT_Vector3 &a2,
                           UT_Vector3 &b2, int normalize) const;

    // The rotation about from × to that carries from onto to. Returns 1 and
    // leaves out unchanged for opposite directions, else 0.
    static int rotationBetween(UT_Vector3 &from, UT_Vector3 &to,
                               UT_Matrix3 &out, int normalize);
    // The same returned by value, with the unit bisector stored in half.
    // Opposite directions give the identity and leave half unchanged.
    static UT_Matrix3 rotationBetween(UT_Vector3 &from, UT_Vector3 &to,
                                      UT_Vector3 &half, int normalize);
    // Rows (y × z, y, z): z the unit vector from to toward from, y the up
    // vector made perpendicular to it. Zero lengths give the identity.
    static void makeLookAt(const UT_Vector3 &from, const UT_Vector3 &to,
                           const UT_Vector3 &up, UT_Matrix3 &out);
    // A viewing rotation whose -Z axis turns toward to - from, after a roll
    // about Z given in degrees.
    static void lookAt(const UT_Vector3 &from, const UT_Vector3 &to,
                       UT_Matrix3 &out, float rollDegrees);
    // Rows (b × a, b, a) with b made perpendicular to a (in the caller's
    // vector). Returns 1, or 0 and the identity for nearly parallel vectors.
    static int frameFromVectors(UT_Vector3 &a, UT_Vector3 &b,
                                UT_Matrix3 &out, int normalize);
    // Orientation of a copy placed along N: the rotation turning +Z toward
    // N (or a look-at frame with up), times the rotation of rot, times
    // scale.
    static void instanceRotation(UT_Matrix3 &out, const UT_Vector3 &N,
                                 float scale, const UT_Vector3 *up,
                                 const UT_Quaternion *rot);

    // Pulls a nearly orthonormal matrix onto the nearest orthonormal one.
    // When it is within a small error of unit axes, the scales found are
    // stored into *scales (when given) and divided out first.
    void orthonormalize(UT_Vector3 *scales);
    // 1 when the squared length of every row and column lies within 1e-5
    // of 1 (no orthogonality test).
    int isUnitAxes() const;

    static const char *className() { return "UT_Matrix3"; }

    // Composition in a transform order (angles in radians; xform2D in
    // degrees) and decomposition into scales, shears and Euler angles.
    // These are defined with UT_TransformOrder.
    void rotate(float rx, float ry, float rz, const UT_TransformOrder &order);
    UT_Matrix3 rotate(float rx, float ry, float rz,
                      const UT_TransformOrder &order) const;
    void prerotate(float rx, float ry, float rz,
                   const UT_TransformOrder &order);
    void xform2D(const UT_TransformOrder &order, float tx, float ty, float r,
                 float sx, float sy, float px, float py, int inverse);
    UT_Matrix3 xform2D(const UT_TransformOrder &order, float tx, float ty,
                       float r, float sx, float sy, float px, float py,
                       int inverse) const;
    void extractScales(UT_Vector3 &scales, UT_Vector3 *shears);
    int needsOrthonormalize() const;
    void permuteAxes(int p0, int p1, int p2);
    int extractAngles(UT_Vector3 &angles, const UT_TransformOrder &order,
                      int repair);
    int extractAngles(UT_Vector3 &angles,
                      const UT_TransformOrder &order) const;
    void extractAnglesNear(const UT_TransformOrder &order, float *rx,
                           float *ry, float *rz, float refx, float refy,
                           float refz) const;

private:
    float m[3][3];
};

// Element-wise and matrix products; every element accumulated in double
// and rounded to float.
UT_Matrix3 operator*(const UT_Matrix3 &a, const UT_Matrix3 &b);
UT_Matrix3 operator+(const UT_Matrix3 &a, const UT_Matrix3 &b);
UT_Matrix3 operator-(const UT_Matrix3 &a, const UT_Matrix3 &b);
// v[i] combined with every element of row i.
UT_Matrix3 operator+(const UT_Matrix3 &a, const UT_Vector3 &v);
UT_Matrix3 operator+(const UT_Vector3 &v, const UT_Matrix3 &a);
UT_Matrix3 operator-(const UT_Matrix3 &a, const UT_Vector3 &v);
UT_Matrix3 operator-(const UT_Vector3 &v, const UT_Matrix3 &a);
// k combined with every element; k / a has no guard against zeros.
UT_Matrix3 operator+(const UT_Matrix3 &a, float k);
UT_Matrix3 operator-(float k, const UT_Matrix3 &a);
UT_Matrix3 operator*(const UT_Matrix3 &a, float k);
UT_Matrix3 operator*(float k, const UT_Matrix3 &a);
UT_Matrix3 operator/(float k, const UT_Matrix3 &a);

// One whitespace-delimited word (ignored), then nine floats in row-major
// order.
std::istream &operator>>(std::istream &is, UT_Matrix3 &m);
