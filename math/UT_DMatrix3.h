// Double-precision 3x3 matrix: rotations and frames of the kinematics, the
// working matrix of transform decomposition (scale and shear extraction,
// Euler angles, the translation solve) and a 2D homogeneous transform.
//
// Nine doubles, row-major: element [r][c] is double 3r + c. Vectors are
// rows, v' = v·M, so the rows are the images of the unit axes and A·B
// applies A first. As a 2D transform a point (x, y) maps as (x, y, 1)·M and
// row 2 is the translation. Angles are radians except in xform2D and the
// roll of lookAt, which take degrees.
#pragma once

#include <iosfwd>

class UT_Vector3;
class UT_Matrix3;
class UT_Matrix4;
class UT_DMatrix4;
class UT_Quaternion;
class UT_TransformOrder;

class UT_DMatrix3 {
public:
    // Leaves the elements unset.
    UT_DMatrix3() {}
    UT_DMatrix3(double m00, double m01, double m02, double m10, double m11,
                double m12, double m20, double m21, double m22)
    {
        m[0][0] = m00; m[0][1] = m01; m[0][2] = m02;
        m[1][0] = m10; m[1][1] = m11; m[1][2] = m12;
        m[2][0] = m20; m[2][1] = m21; m[2][2] = m22;
    }
    UT_DMatrix3(const UT_DMatrix3 &src) = default;
    UT_DMatrix3 &operator=(const UT_DMatrix3 &src) = default;
    // The nine floats widened.
    explicit UT_DMatrix3(const UT_Matrix3 &src);
    // The upper-left 3x3 block.
    explicit UT_DMatrix3(const UT_Matrix4 &src);
    explicit UT_DMatrix3(const UT_DMatrix4 &src);

    // Row r, so that m[r][c] addresses an element; not range-checked.
    double *operator[](int r) { return m[r]; }
    const double *operator[](int r) const { return m[r]; }
    double &operator()(int r, int c) { return m[r][c]; }
    double operator()(int r, int c) const { return m[r][c]; }
    // The nine elements in row-major order.
    double *data() { return &m[0][0]; }
    const double *data() const { return &m[0][0]; }

    void identity()
    {
        m[0][0] = 1; m[0][1] = 0; m[0][2] = 0;
        m[1][0] = 0; m[1][1] = 1; m[1][2] = 0;
        m[2][0] = 0; m[2][1] = 0; m[2][2] = 1;
    }

    // 1 for the same object or when all nine elements compare equal; NaN
    // elements in the same places count as equal.
    int operator==(const UT_DMatrix3 &b) const;
    int operator!=(const UT_DMatrix3 &b) const { return !(*this == b); }

    // this = this·b; returns this.
    UT_DMatrix3 &operator*=(const UT_DMatrix3 &b);
    UT_DMatrix3 &operator*=(const UT_Matrix3 &b);

    void transpose(UT_DMatrix3 &out) const;
    // The signed 2x2 minor of [row][col]; 0 when either lies outside 0..2.
    double coFactor(int row, int col) const;
    // Dot product of rows i and j; 0 when either index exceeds 2.
    double rowDot(int i, int j) const;

    // Inversions return 0 on success and 1 for a singular matrix.
    // Gauss-Jordan with full pivoting in place; singular only when a chosen
    // pivot is exactly 0 (the matrix is then left partly eliminated).
    int invert();
    // Copies this into out (unless out is this), then out.invert().
    int invert(UT_DMatrix3 &out) const;
    // Adjugate over determinant; singular when |det| < FLT_EPSILON, and
    // then nothing is changed.
    int invertByCofactors();
    int invertByCofactors(UT_DMatrix3 &out) const;

    // Solves M·out = (x, y, z) as a column system by Cramer's rule, so that
    // out·Mᵀ = (x, y, z). Returns 1 and leaves out unchanged when the
    // determinant is exactly 0 (or the solution is not finite), else 0.
    int solve(double x, double y, double z, float out[3]) const;

    // Rotation about an arbitrary axis; with normalizeAxis the caller's
    // axis is normalised in place first.
    static UT_DMatrix3 rotationMat(UT_Vector3 &axis, double angle,
                                   int normalizeAxis);
    // Rotation about X (1), Y (2) or Z (4); other codes give the identity.
    static UT_DMatrix3 rotationMat(int axisCode, double angle);

    // this = this·R, and out = this·R.
    void rotate(UT_Vector3 &axis, double angle, int normalizeAxis);
    void rotate(int axisCode, double angle);
    void rotate(UT_Vector3 &axis, double angle, int normalizeAxis,
                UT_DMatrix3 &out) const;
    void rotate(int axisCode, double angle, UT_DMatrix3 &out) const;
    // this = R·this, and out = R·this.
    void prerotate(UT_Vector3 &axis, double angle, int normalizeAxis);
    void prerotate(int axisCode, double angle);
    void prerotate(UT_Vector3 &axis, double angle, int normalizeAxis,
                   UT_DMatrix3 &out) const;
    void prerotate(int axisCode, double angle, UT_DMatrix3 &out) const;

    // Three rotations in the order's rotation sequence. rotate skips angles
    // that are exactly 0 (both forms); prerotate visits the components
    // from last to first and pre-multiplies, skipping |angle| <= 1e-5, and
    // its out form gives R·this skipping only angles exactly 0.
    void rotate(double rx, double ry, double rz,
                const UT_TransformOrder &order);
    void rotate(double rx, double ry, double rz,
                const UT_TransformOrder &order, UT_DMatrix3 &out) const;
    void prerotate(double rx, double ry, double rz,
                   const UT_TransformOrder &order);
    void prerotate(double rx, double ry, double rz,
                   const UT_TransformOrder &order, UT_DMatrix3 &out) const;

    // out = this·diag(s) (column j times s[j]) and out = diag(s)·this (row
    // i times s[i]).
    void scale(double sx, double sy, double sz, UT_DMatrix3 &out) const;
    void prescale(double sx, double sy, double sz, UT_DMatrix3 &out) const;

    // 2D translation: out = this·T and out = T·this, T the identity with
    // row 2 = (tx, ty, 1).
    void translate(double tx, double ty, UT_DMatrix3 &out) const;
    void pretranslate(double tx, double ty, UT_DMatrix3 &out) const;

    // this = this·S, S the identity with [1][0], [2][0] or [2][1] = k.
    void shearXY(double k);
    void shearXZ(double k);
    void shearYZ(double k);

    // this = this·(I + (factor - 1)·d·dᵀ): a scale by factor along d.
    void stretch(UT_Vector3 &dir, double factor, int normalize);
    void stretch(UT_Vector3 &dir, double factor, int normalize,
                 UT_DMatrix3 &out) const;

    // this = this·C·W, C with columns a1, b1, a1 × b1 and W with rows a2,
    // b2, a2 × b2 (the cross products normalised): a1 goes to a2 and b1 to
    // b2 for orthonormal frames. With normalize the four vectors are
    // normalised in place first.
    void alignFrames(UT_Vector3 &a1, UT_Vector3 &b1, UT_Vector3 &a2,
                     UT_Vector3 &b2, int normalize);
    void alignFrames(UT_Vector3 &a1, UT_Vector3 &b1, UT_Vector3 &a2,
                     UT_Vector3 &b2, int normalize, UT_DMatrix3 &out) const;

    // The 2D transform of translate (tx, ty), rotation rz in degrees about
    // Z and scale (sx, sy) about the pivot (px, py), post-multiplied in the
    // order's sequence (its X and Y rotations are ignored); inverse builds
    // the inverse transform.
    void xform2D(const UT_TransformOrder &order, double tx, double ty,
                 double rz, double sx, double sy, double px, double py,
                 int inverse);
    void xform2D(const UT_TransformOrder &order, double tx, double ty,
                 double rz, double sx, double sy, double px, double py,
                 int inverse, UT_DMatrix3 &out) const;

    // Pulls a nearly orthonormal matrix onto the nearest orthonormal one.
    // When it is within a small error of unit axes, the squared axis
    // lengths are stored into *scales (when given) and divided out first.
    void orthonormalize(UT_Vector3 *scales);
    // Gram-Schmidt on the rows: this becomes a rotation, scales receive the
    // row lengths and shears (when given) the xy, xz and yz shear factors.
    // A mirror moves into the signs of all three scales.
    void extractScales(UT_Vector3 &scales, UT_Vector3 *shears);
    // 0 when this is a rotation (or a mirrored one) within 1e-3, else 1.
    int needsOrthonormalize() const;
    // new[p(r)][p(c)] = old[r][c] with p = (p0, p1, p2).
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
    // 1 when every row and column has a squared length within 1e-5 of 1.
    int isUnitAxes() const;

    // The rotation turning from onto to. Returns 1 and leaves result
    // unchanged for opposite directions, else 0.
    static int rotationBetween(UT_Vector3 &from, UT_Vector3 &to,
                               UT_DMatrix3 &result, int normalize);
    // Rows (y × z, y, z): z the unit vector from to toward from, y the up
    // vector made perpendicular to it. Zero lengths give the identity.
    static void makeLookAt(const UT_Vector3 &from, const UT_Vector3 &to,
                           const UT_Vector3 &up, UT_DMatrix3 &result);
    // A viewing rotation whose -Z axis turns toward to - from, after a roll
    // about Z given in degrees.
    static void lookAt(const UT_Vector3 &from, const UT_Vector3 &to,
                       UT_DMatrix3 &result, double rollDegrees);
    // Rows (b × a, b, a) with b made perpendicular to a (in the caller's
    // vector). Returns 1, or 0 and the identity for nearly parallel vectors.
    static int frameFromVectors(UT_Vector3 &a, UT_Vector3 &b,
                                UT_DMatrix3 &result, int normalize);
    // Orientation of a copy placed along dir: the rotation turning +Z
    // toward dir (or a look-at frame with up), times the rotation of rot,
    // times scale.
    static void instanceRotation(UT_DMatrix3 &result, const UT_Vector3 &dir,
                                 double scale, const UT_Vector3 *up,
                                 const UT_Quaternion *rot);

    static const char *className() { return "UT_DMatrix3"; }

private:
    double m[3][3];
};

// Matrix product and element-wise sums.
UT_DMatrix3 operator*(const UT_DMatrix3 &a, const UT_DMatrix3 &b);
UT_DMatrix3 operator+(const UT_DMatrix3 &a, const UT_DMatrix3 &b);
UT_DMatrix3 operator-(const UT_DMatrix3 &a, const UT_DMatrix3 &b);
// v[i] combined with every element of row i (v - a gives v[i] - a[i][j]).
UT_DMatrix3 operator+(const UT_DMatrix3 &a, const UT_Vector3 &v);
UT_DMatrix3 operator-(const UT_DMatrix3 &a, const UT_Vector3 &v);
UT_DMatrix3 operator-(const UT_Vector3 &v, const UT_DMatrix3 &a);
// k combined with every element; k / a has no guard against zeros.
UT_DMatrix3 operator+(const UT_DMatrix3 &a, double k);
UT_DMatrix3 operator-(double k, const UT_DMatrix3 &a);
UT_DMatrix3 operator*(const UT_DMatrix3 &a, double k);
UT_DMatrix3 operator*(double k, const UT_DMatrix3 &a);
UT_DMatrix3 operator/(double k, const UT_DMatrix3 &a);

// One whitespace-delimited word (ignored), then nine numbers in row-major
// order.
std::istream &operator>>(std::istream &is, UT_DMatrix3 &m);
