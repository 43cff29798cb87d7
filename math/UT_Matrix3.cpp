// 3x3 matrices of floats and doubles: algebra, inversion, rotation
// builders, 2D homogeneous transforms, frames and the decomposition
// helpers. Members whose arithmetic is the same in both precisions are
// written once; the others are specialised per element type below.
#include "math/UT_Matrix3.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <iomanip>
#include <istream>

#include "math/UT_GaussJordan.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Quaternion.h"
#include "math/UT_TransformOrder.h"
#include "math/UT_Vector3.h"

namespace {

// Smallest determinant magnitude that cofactorInverse accepts, held as a double because the
// determinant is computed in double.
const double kFltEpsilon = 1.1920928955078125e-7;
const double kPi = 3.141592653589793;

// Squared lengths at or below this cannot be normalised.
const double kNormalizeMin = 1.1754944e-38;

template <typename T>
bool allFinite(const T *v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// out = a·b, accumulated in double; out may alias a or b.
template <typename T>
void multiply3(const UT_Matrix3T<T> &a, const UT_Matrix3T<T> &b,
               UT_Matrix3T<T> &out)
{
    // The products are collected here first, because writing straight into out would overwrite
    // elements of a or b that later sums still need.
    T r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = T(double(a[i][0]) * b[0][j] + double(a[i][1]) * b[1][j] +
                        double(a[i][2]) * b[2][j]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = r[i][j];
}

// H(v) = 2·v·vᵀ - I in doubles: the half turn about a unit v of three
// doubles. The float half turn is UT_Vector3::halfTurnMatrix.
UT_DMatrix3 halfTurnDouble(const double v[3])
{
    UT_DMatrix3 h;
    // For v = (0, 0, 1) the result is diag(-1, -1, 1): the part along v stays and the part across
    // it changes sign. A v that is not of unit length gives no rotation.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            h[i][j] = 2.0 * v[i] * v[j] - (i == j ? 1.0 : 0.0);
    return h;
}

// out = H(a)·H(b), the rotation about a × b that carries a onto b when b
// is the unit bisector of a and the target: the product of the two half
// turns of UT_Vector3::halfTurnMatrix.
void halfTurnProduct(const UT_Vector3 &a, const UT_Vector3 &b,
                     UT_Matrix3 &out)
{
    // Working on copies keeps the caller's vectors unchanged whatever halfTurnMatrix does to its
    // object.
    UT_Vector3 va(a), vb(b);
    UT_Matrix3 ha, hb;
    va.halfTurnMatrix(ha, 0);
    vb.halfTurnMatrix(hb, 0);
    multiply3(ha, hb, out);
}

// A vector that the normalisation rule can turn into a unit vector.
bool canNormalize(const UT_Vector3 &v)
{
    // A squared length that is not a number fails this comparison too, so callers need no separate
    // test for it.
    return v.length2() > kNormalizeMin;
}

// The last steps of instanceRotation: out = out·R(rot) when rot is given,
// then every element times scale.
template <typename T>
void turnAndScale(UT_Matrix3T<T> &out, const UT_Quaternion *rot, T scale)
{
    // Points are row vectors here, so a factor on the right acts after what is already in out: the
    // instance is first turned to its direction, then by rot, then scaled.
    if (rot) {
        UT_Matrix3T<T> r;
        rot->getRotationMatrix(r);
        multiply3(out, r, out);
    }
    for (int i = 0; i < 9; ++i)
        out.data()[i] = T(double(out.data()[i]) * scale);
}

// Normalises v when its squared length is positive and not exactly 1;
// returns the squared length.
double normalize3(double v[3])
{
    // A zero vector is left as it is and returns 0, and a NaN is returned as NaN. Callers test
    // !(result > 0.0), which catches both cases at once.
    const double s = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (s > 0.0 && s != 1.0) {
        const double len = std::sqrt(s);
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
    return s;
}

// Rounding can push a quotient such as d / sqrt(d * d) slightly past 1, where asin would return
// NaN. A NaN argument passes through unchanged.
double clampUnit(double u)
{
    if (u >= 1.0)
        return 1.0;
    if (u <= -1.0)
        return -1.0;
    return u;
}

// The matrix S = I + (factor - 1)·n·nᵀ.
template <typename T>
UT_Matrix3T<T> stretchMatrix(const UT_Vector3 &n, T factor)
{
    // Scales by factor along n and leaves directions across n alone, provided n has unit length.
    // With n = (1, 0, 0) and factor 3 the result is diag(3, 1, 1).
    UT_Matrix3T<T> s;
    const double f = double(factor) - 1.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            s[i][j] = T((i == j ? 1.0 : 0.0) + f * n[i] * n[j]);
    return s;
}

// Gauss-Jordan elimination with full pivoting on a 3x3 matrix in place, in
// the element type. Returns 1 when a chosen pivot is exactly 0, no
// candidate remains or a column is used twice.
template <typename T>
int gaussJordan3(T a[3][3])
{
    // ipiv marks the columns that have already supplied a pivot. The passes work directly on a, so
    // a return of 1 from the second or third pass leaves a partly eliminated.
    int ipiv[3] = {0, 0, 0};
    int indxr[3], indxc[3];
    for (int pass = 0; pass < 3; ++pass) {
        // Starting below zero lets an element of 0 become the candidate, which the pivot test
        // below then rejects. NaN elements lose the comparison, so if the remaining ones are all
        // NaN, big stays negative and the matrix is reported as singular.
        T big = T(-1);
        int irow = 0, icol = 0;
        for (int j = 0; j < 3; ++j) {
            if (ipiv[j] == 1)
                continue;
            for (int k = 0; k < 3; ++k) {
                if (ipiv[k] == 0) {
                    if (std::fabs(a[j][k]) > big) {
                        big = std::fabs(a[j][k]);
                        irow = j;
                        icol = k;
                    }
                } else if (ipiv[k] > 1) {
                    return 1;
                }
            }
        }
        if (big < T(0))
            return 1;
        if (a[irow][icol] == T(0))
            return 1;
        ++ipiv[icol];
        // The pivot positions are kept per pass because the unscrambling step after the loop needs
        // all three.
        indxr[pass] = irow;
        indxc[pass] = icol;
        UTgaussJordanEliminate(a, irow, icol);
    }
    UTgaussJordanUnscramble(a, indxr, indxc);
    return 0;
}

// Adjugate over determinant into r; 1 when |det| < FLT_EPSILON (or det is
// not a number) or the result does not fit in floats.
int cofactorInverse(const UT_Matrix3 &src, float r[3][3], bool roundInverse)
{
    // The limit is absolute, so it depends on the scale of the matrix. A uniform scale of 0.005
    // has determinant 1.25e-7 and is inverted, while 0.004 has 6.4e-8 and counts as singular.
    const double det = src.determinant();
    if (!(std::fabs(det) >= kFltEpsilon))
        return 1;
    // Rounding the reciprocal to float before the products changes the last bits of the result.
    // The in-place caller passes false and the one with an output matrix passes true, so the two
    // can differ slightly.
    const double inv = roundInverse ? double(float(1.0 / det)) : 1.0 / det;
    // The swapped indices (j, i) transpose the cofactors, which turns them into the adjugate.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = float(src.coFactor(j, i) * inv);
    return allFinite(&r[0][0], 9) ? 0 : 1;
}

// The 2D translation this·T(tx, ty): m[i][0] += m[i][2]·tx, m[i][1] +=
// m[i][2]·ty.
template <typename T>
void translate2D(UT_Matrix3T<T> &a, T tx, T ty)
{
    // Column 2 is read but not written, so the update can run in place. A row (5, 6, 1) moved by
    // (10, 20) becomes (15, 26, 1), while a row with 0 in column 2 does not move.
    for (int i = 0; i < 3; ++i) {
        a[i][0] = T(a[i][0] + double(tx) * a[i][2]);
        a[i][1] = T(a[i][1] + double(ty) * a[i][2]);
    }
}

// Reciprocal of a 2D scale for the inverse transform; scales within 1e-8
// of zero become ±1e8.
template <typename T>
T inverseScale2D(T s)
{
    // A scale of 4 gives 0.25. The cut-off bounds the magnitude at about 1e8 instead of dividing
    // by zero; a scale of exactly 0 is not above 0 and so gives -1e8.
    if (s > T(1e-8) || s < T(-1e-8))
        return T(1) / s;
    return s > T(0) ? T(1e8) : T(-1e8);
}

} // namespace

// --- conversions and algebra ----------------------------------------------

template <typename T>
UT_Matrix3T<T>::UT_Matrix3T(const UT_Matrix3T<UT_OtherReal<T>> &src)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = T(src[i][j]);
}

// Takes the upper left 3x3 block; row 3 and column 3 of the larger matrix, and with them its
// translation, are dropped.
template <typename T>
UT_Matrix3T<T>::UT_Matrix3T(const UT_Matrix4T<float> &src)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = T(src[i][j]);
}

template <typename T>
UT_Matrix3T<T>::UT_Matrix3T(const UT_Matrix4T<double> &src)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = T(src[i][j]);
}

template <>
int UT_Matrix3::operator==(const UT_Matrix3 &b) const
{
    // The address test comes first, so a matrix that holds a NaN equals itself but not a copy of
    // itself.
    if (this == &b)
        return 1;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (m[i][j] != b.m[i][j])
                return 0;
    return 1;
}

// Unlike the float version, NaN elements at the same position count as equal here, so a copy of a
// matrix with NaNs still compares equal.
template <>
int UT_DMatrix3::operator==(const UT_DMatrix3 &b) const
{
    if (this == &b)
        return 1;
    for (int i = 0; i < 9; ++i) {
        const double x = data()[i], y = b.data()[i];
        if (!(x == y || (std::isnan(x) && std::isnan(y))))
            return 0;
    }
    return 1;
}

template <typename T>
double UT_Matrix3T<T>::rowDot(int i, int j) const
{
    // Indices outside 0 to 2 give 0 instead of reading past the matrix, so a result of 0 does not
    // by itself prove that two rows are perpendicular.
    if (i < 0 || j < 0 || i > 2 || j > 2)
        return 0.0;
    return double(m[i][0]) * m[j][0] + double(m[i][1]) * m[j][1] +
           double(m[i][2]) * m[j][2];
}

template <typename T>
double UT_Matrix3T<T>::determinant() const
{
    const double a00 = m[0][0], a01 = m[0][1], a02 = m[0][2];
    const double a10 = m[1][0], a11 = m[1][1], a12 = m[1][2];
    const double a20 = m[2][0], a21 = m[2][1], a22 = m[2][2];
    // Expansion along row 0. The middle minor is written with its terms swapped, which builds in
    // its minus sign, so all three products are added.
    return a00 * (a11 * a22 - a12 * a21) + a01 * (a12 * a20 - a10 * a22) +
           a02 * (a10 * a21 - a11 * a20);
}

template <typename T>
double UT_Matrix3T<T>::coFactor(int row, int col) const
{
    if (row < 0 || col < 0 || row > 2 || col > 2)
        return 0.0;
    // Picks the two remaining rows and columns in ascending order, which the sign rule below
    // relies on. For coFactor(1, 0) the rows are 0 and 2, the columns 1 and 2, and since 1 + 0 is
    // odd the minor is negated.
    const int r0 = row == 0 ? 1 : 0, r1 = row == 2 ? 1 : 2;
    const int c0 = col == 0 ? 1 : 0, c1 = col == 2 ? 1 : 2;
    const double minor = double(m[r0][c0]) * m[r1][c1] -
                         double(m[r0][c1]) * m[r1][c0];
    return ((row + col) & 1) ? -minor : minor;
}

template <typename T>
void UT_Matrix3T<T>::transpose(UT_Matrix3T &out) const
{
    // The copy allows out to be this matrix; without it the first swapped elements would be read
    // again after being overwritten.
    const UT_Matrix3T src(*this);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = src.m[j][i];
}

template <typename T>
void UT_Matrix3T<T>::multiply(const UT_Matrix3T &a, const UT_Matrix3T &b,
                              UT_Matrix3T &out)
{
    multiply3(a, b, out);
}

template <typename T>
UT_Matrix3T<T> &UT_Matrix3T<T>::operator*=(const UT_Matrix3T &b)
{
    multiply3(*this, b, *this);
    return *this;
}

// --- inversion and solving -------------------------------------------------

template <typename T>
int UT_Matrix3T<T>::invert()
{
    // The elimination works on m itself, so after a return of 1 the matrix may no longer hold its
    // old values. Callers that need them can use a form that writes to another matrix.
    if (gaussJordan3(m))
        return 1;
    // A pivot that is tiny but not zero can overflow the inverse; such a
    // result is no inverse and is reported as singular.
    return allFinite(data(), 9) ? 0 : 1;
}

template <typename T>
int UT_Matrix3T<T>::invert(UT_Matrix3T &out) const
{
    // The source is copied and the copy inverted, so this matrix keeps its values unless it is
    // also out. On failure out may hold a half-finished elimination.
    if (&out != this)
        out = *this;
    return out.invert();
}

template <>
template <>
int UT_Matrix3::cofactorInvert<float, 0>()
{
    // The inverse is built aside and copied back on success, so a singular matrix stays as it was.
    // This differs from invert, which may change the matrix before it fails.
    float r[3][3];
    if (cofactorInverse(*this, r, false))
        return 1;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = r[i][j];
    return 0;
}

template <>
template <>
int UT_Matrix3::cofactorInvert<float, 0>(UT_Matrix3 &out) const
{
    // The separate buffer lets out be this matrix and leaves out untouched when 1 is returned.
    float r[3][3];
    if (cofactorInverse(*this, r, true))
        return 1;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = r[i][j];
    return 0;
}

template <>
template <>
int UT_DMatrix3::invertByCofactors<double, 0>(UT_DMatrix3 &out) const
{
    const double det = m[0][0] * coFactor(0, 0) + m[0][1] * coFactor(0, 1) +
                       m[0][2] * coFactor(0, 2);
    // Written as a negated comparison so that a NaN determinant also counts as singular. The float
    // limit is used here too, although the arithmetic is in double.
    if (!(std::fabs(det) >= FLT_EPSILON))
        return 1;
    // The cofactors of this matrix are still read while the result is filled, so r must be
    // separate: the in-place form below passes this same matrix as out.
    UT_DMatrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = coFactor(j, i) / det;
    if (!allFinite(r.data(), 9))
        return 1;
    out = r;
    return 0;
}

template <>
template <>
int UT_DMatrix3::invertByCofactors<double, 0>()
{
    return invertByCofactors(*this);
}

template <>
template <>
int UT_Matrix3::solve<float, 0>(float x, float y, float z,
                                UT_Vector3 &out) const
{
    // Solves M·out = (x, y, z) with the unknowns as a column vector. Only a determinant of exactly
    // 0 or NaN is refused here; a tiny one goes on and is judged by whether the result is finite.
    const double det = determinant();
    if (det == 0.0 || std::isnan(det))
        return 1;
    const double b[3] = {x, y, z};
    double r[3];
    for (int c = 0; c < 3; ++c) {
        // Cramer's rule: column c of M replaced by b.
        double a[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                a[i][j] = (j == c) ? b[i] : double(m[i][j]);
        const double d =
            a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) +
            a[0][1] * (a[1][2] * a[2][0] - a[1][0] * a[2][2]) +
            a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        r[c] = d / det;
    }
    // The check is made on the narrowed values, since a quotient that is finite in double can
    // still be too large for float. out is written after the check, so a failure leaves it alone.
    const float f[3] = {float(r[0]), float(r[1]), float(r[2])};
    if (!allFinite(f, 3))
        return 1;
    out.assign(f[0], f[1], f[2]);
    return 0;
}

template <>
template <>
int UT_DMatrix3::solve<double, 0>(double x, double y, double z,
                                  float out[3]) const
{
    // A NaN determinant passes the test for 0, but it makes the quotients NaN and the finite check
    // below then returns 1.
    const double det = determinant();
    if (det == 0.0)
        return 1;
    const double b[3] = {x, y, z};
    double r[3];
    for (int c = 0; c < 3; ++c) {
        // Starts from a fresh copy for each unknown, because replacing column c must not carry
        // over to the next one.
        UT_DMatrix3 a(*this);
        for (int i = 0; i < 3; ++i)
            a.m[i][c] = b[i];
        r[c] = a.determinant() / det;
    }
    if (!allFinite(r, 3))
        return 1;
    out[0] = float(r[0]);
    out[1] = float(r[1]);
    out[2] = float(r[2]);
    return 0;
}

// --- rotations -------------------------------------------------------------

template <>
UT_Matrix3 UT_Matrix3::rotationMat(UT_Vector3 &axis, float angle,
                                   int normalizeAxis)
{
    // Normalising changes the caller's axis. With normalizeAxis 0 the axis must already have unit
    // length, or the formula below does not give a rotation.
    if (normalizeAxis)
        axis.normalize();
    const double c = std::cos(double(angle));
    const double s = std::sin(double(angle));
    const double t = 1.0 - c;
    const double x = axis.x(), y = axis.y(), z = axis.z();
    // The layout is for row vectors. A quarter turn about (0, 0, 1) has c = 0, s = 1 and t = 1, so
    // row 0 is (0, 1, 0) and the x axis is carried to the y axis.
    return UT_Matrix3(float(t * x * x + c), float(t * x * y + s * z),
                      float(t * x * z - s * y), float(t * x * y - s * z),
                      float(t * y * y + c), float(t * y * z + s * x),
                      float(t * x * z + s * y), float(t * y * z - s * x),
                      float(t * z * z + c));
}

template <>
UT_DMatrix3 UT_DMatrix3::rotationMat(UT_Vector3 &axis, double angle,
                                     int normalizeAxis)
{
    if (normalizeAxis)
        axis.normalize();
    const double x = axis.x(), y = axis.y(), z = axis.z();
    const double c = std::cos(angle);
    const double s = std::sin(double(float(angle)));
    const double t = 1.0 - c;
    return UT_DMatrix3(x * x * t + c, x * y * t + z * s, x * z * t - y * s,
                       x * y * t - z * s, y * y * t + c, y * z * t + x * s,
                       x * z * t + y * s, y * z * t - x * s, z * z * t + c);
}

// The axis codes are 1, 2 and 4 for X, Y and Z, not 0 to 2. The sign layout matches the general
// axis form: code 4 with a quarter turn gives the rows (0, 1, 0), (-1, 0, 0) and (0, 0, 1).
template <>
UT_Matrix3 UT_Matrix3::rotationMat(int axisCode, float angle)
{
    const float c = float(std::cos(double(angle)));
    const float s = float(std::sin(double(angle)));
    switch (axisCode) {
    case 1:
        return UT_Matrix3(1, 0, 0, 0, c, s, 0, -s, c);
    case 2:
        return UT_Matrix3(c, 0, -s, 0, 1, 0, s, 0, c);
    case 4:
        return UT_Matrix3(c, s, 0, -s, c, 0, 0, 0, 1);
    default:
        // Not an axis code: no rotation.
        return UT_Matrix3(1, 0, 0, 0, 1, 0, 0, 0, 1);
    }
}

template <>
UT_DMatrix3 UT_DMatrix3::rotationMat(int axisCode, double angle)
{
    // Starts from the identity so that a case fills in just the four entries of its plane, and an
    // unknown code returns no rotation.
    UT_DMatrix3 r;
    r.identity();
    const double c = std::cos(angle);
    const double s = std::sin(double(float(angle)));
    switch (axisCode) {
    case 1:
        r.m[1][1] = c; r.m[1][2] = s;
        r.m[2][1] = -s; r.m[2][2] = c;
        break;
    case 2:
        r.m[0][0] = c; r.m[0][2] = -s;
        r.m[2][0] = s; r.m[2][2] = c;
        break;
    case 4:
        r.m[0][0] = c; r.m[0][1] = s;
        r.m[1][0] = -s; r.m[1][1] = c;
        break;
    default:
        break;
    }
    return r;
}

template <typename T>
void UT_Matrix3T<T>::rotate(T rx, T ry, T rz, const UT_TransformOrder &order,
                            UT_Matrix3T &out) const
{
    // The rotation is built alone from the identity and then multiplied on the right, so it acts
    // after this matrix. Since multiply3 buffers its result, out may be this matrix.
    UT_Matrix3T r;
    r.identity();
    r.rotate(rx, ry, rz, order);
    multiply3(*this, r, out);
}

template <typename T>
void UT_Matrix3T<T>::prerotate(T rx, T ry, T rz,
                               const UT_TransformOrder &order,
                               UT_Matrix3T &out) const
{
    // Same rotation as in rotate, but multiplied on the left, so row vectors meet it before this
    // matrix.
    UT_Matrix3T r;
    r.identity();
    r.rotate(rx, ry, rz, order);
    multiply3(r, *this, out);
}

// --- scale, translate, shear, frames ---------------------------------------

template <typename T>
void UT_Matrix3T<T>::scale(T sx, T sy, T sz, UT_Matrix3T &out) const
{
    const T s[3] = {sx, sy, sz};
    // Multiplies columns, which equals this·S: the scale acts after the matrix. Each result
    // element depends on the same source element alone, so out may be this matrix.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = T(double(m[i][j]) * s[j]);
}

template <typename T>
void UT_Matrix3T<T>::prescale(T sx, T sy, T sz, UT_Matrix3T &out) const
{
    const T s[3] = {sx, sy, sz};
    // Multiplies rows, which equals S·this: the scale acts before the matrix. With (2, 3, 4), row
    // 1 is multiplied by 3, where scale would multiply column 1.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = T(double(m[i][j]) * s[i]);
}

template <typename T>
void UT_Matrix3T<T>::stretch(UT_Vector3 &axis, T factor, int normalizeAxis)
{
    // This writes to the caller's axis. Without it the axis must have unit length, because
    // stretchMatrix uses its components as they are.
    if (normalizeAxis)
        axis.normalize();
    multiply3(*this, stretchMatrix(axis, factor), *this);
}

template <typename T>
void UT_Matrix3T<T>::shearXY(T k)
{
    // Adds k times column 1 to column 0, so a row vector (x, y, z) becomes (x + k·y, y, z). With k
    // = 0.5, (1, 2, 0) goes to (2, 2, 0).
    for (int i = 0; i < 3; ++i)
        m[i][0] = T(m[i][0] + double(k) * m[i][1]);
}

template <typename T>
void UT_Matrix3T<T>::shearXZ(T k)
{
    // As shearXY, with z driving the change: x becomes x + k·z and the other two columns stay.
    for (int i = 0; i < 3; ++i)
        m[i][0] = T(m[i][0] + double(k) * m[i][2]);
}

template <typename T>
void UT_Matrix3T<T>::shearYZ(T k)
{
    // Here y becomes y + k·z. Column 2 is read but not changed, so the order of the rows does not
    // matter.
    for (int i = 0; i < 3; ++i)
        m[i][1] = T(m[i][1] + double(k) * m[i][2]);
}

template <typename T>
void UT_Matrix3T<T>::translate(T tx, T ty, UT_Matrix3T &out) const
{
    // Row i of the result depends on row i alone, so out may be this.
    for (int i = 0; i < 3; ++i) {
        out.m[i][0] = T(m[i][0] + double(tx) * m[i][2]);
        out.m[i][1] = T(m[i][1] + double(ty) * m[i][2]);
        out.m[i][2] = m[i][2];
    }
}

// Row 2 of T·this: floats add the translated rows to row 2 last, doubles
// first.
template <>
void UT_Matrix3::pretranslate(float tx, float ty, UT_Matrix3 &out) const
{
    // Row 2 of the result mixes all three source rows, so the copy is needed when out is this
    // matrix. Rows 0 and 1 are passed on unchanged.
    const UT_Matrix3 a(*this);
    out = a;
    for (int j = 0; j < 3; ++j)
        out.m[2][j] = float(double(tx) * a.m[0][j] + double(ty) * a.m[1][j] +
                            double(a.m[2][j]));
}

template <>
void UT_DMatrix3::pretranslate(double tx, double ty, UT_DMatrix3 &out) const
{
    const UT_DMatrix3 a(*this);
    out = a;
    for (int j = 0; j < 3; ++j)
        out.m[2][j] = a.m[2][j] + tx * a.m[0][j] + ty * a.m[1][j];
}

void UTframeNormals(UT_Vector3 &a1, UT_Vector3 &b1, UT_Vector3 &a2,
                    UT_Vector3 &b2, int normalize, UT_Vector3 &c1,
                    UT_Vector3 &c2)
{
    // These calls change the caller's vectors, and both alignFrames versions then build their
    // matrices from the changed values.
    if (normalize) {
        a1.normalize();
        b1.normalize();
        a2.normalize();
        b2.normalize();
    }
    // Each normal is a × b in that order for both frames, which gives them the same handedness;
    // swapping one pair would turn the alignment into a reflection.
    c1 = cross(a1, b1);
    c1.normalize();
    c2 = cross(a2, b2);
    c2.normalize();
}

template <>
void UT_Matrix3::alignFrames(UT_Vector3 &a1, UT_Vector3 &b1, UT_Vector3 &a2,
                             UT_Vector3 &b2, int normalize)
{
    UT_Vector3 c1, c2;
    UTframeNormals(a1, b1, a2, b2, normalize, c1, c2);
    // The first frame is stored as columns and the second as rows. For perpendicular unit a1 and
    // b1, the row vector a1 times f1 is (1, 0, 0), and that times f2 is a2; b1 reaches b2 and c1
    // reaches c2 in the same way.
    const UT_Matrix3 f1(a1.x(), b1.x(), c1.x(), a1.y(), b1.y(), c1.y(),
                        a1.z(), b1.z(), c1.z());
    const UT_Matrix3 f2(a2.x(), a2.y(), a2.z(), b2.x(), b2.y(), b2.z(),
                        c2.x(), c2.y(), c2.z());
    multiply3(*this, f1, *this);
    multiply3(*this, f2, *this);
}

template <>
void UT_DMatrix3::alignFrames(UT_Vector3 &a1, UT_Vector3 &b1, UT_Vector3 &a2,
                              UT_Vector3 &b2, int normalize)
{
    UT_Vector3 z1, z2;
    UTframeNormals(a1, b1, a2, b2, normalize, z1, z2);
    // Multiplies the two frames together first and applies the product to this matrix once, where
    // the float version applies them one after the other and rounds in between.
    UT_DMatrix3 c, w;
    for (int i = 0; i < 3; ++i) {
        c.m[i][0] = a1[i];
        c.m[i][1] = b1[i];
        c.m[i][2] = z1[i];
        w.m[0][i] = a2[i];
        w.m[1][i] = b2[i];
        w.m[2][i] = z2[i];
    }
    multiply3(c, w, c);
    multiply3(*this, c, *this);
}

template <typename T>
void UT_Matrix3T<T>::xform2D(const UT_TransformOrder &order, T tx, T ty, T r,
                             T sx, T sy, T px, T py, int inverse)
{
    T k = UTdegToRad<T>;
    // The inverse uses opposite offsets, the opposite angle and reciprocal scales, and the loop
    // below also visits the order's slots backwards. Both halves are needed: undoing scale then
    // translate means translating back before scaling back.
    if (inverse) {
        tx = -tx;
        ty = -ty;
        k = -k;
        sx = inverseScale2D(sx);
        sy = inverseScale2D(sy);
    }
    // r is in degrees; k holds the conversion factor, already negated for the inverse.
    const T a = r * k;
    // Moves the pivot to the origin before the steps and back after them. The inverse uses the
    // same two moves in the same order, because inverting T(-p)·A·T(p) gives T(-p)·A⁻¹·T(p).
    const bool pivot = px != T(0) || py != T(0);
    if (pivot)
        translate2D(*this, -px, -py);
    for (int step = 0; step < 5; ++step) {
        // An order has five slots. Forward steps visit 0, 1, 2, 3, 4 and the inverse visits 4, 3,
        // 2, 1, 0.
        const int slot = inverse ? 4 - step : step;
        switch (order(slot)) {
        case UT_TransformOrder::TRANSLATE:
            if (tx != T(0) || ty != T(0))
                translate2D(*this, tx, ty);
            break;
        case UT_TransformOrder::SCALE:
            // Factors that are both 0 skip the step, so a forward scale of (0, 0) means no scale.
            // A single 0 still flattens its axis.
            if (sx != T(0) || sy != T(0)) {
                for (int i = 0; i < 3; ++i) {
                    m[i][0] *= sx;
                    m[i][1] *= sy;
                }
            }
            break;
        case UT_TransformOrder::ROTATE_Z:
            // Code 4 turns about Z, the axis that leaves column 2, the homogeneous weight,
            // unchanged.
            if (r != T(0))
                rotate(4, a);
            break;
        default:
            // Rotations about X and Y have no meaning in the plane.
            break;
        }
    }
    if (pivot)
        translate2D(*this, px, py);
}

template <typename T>
void UT_Matrix3T<T>::xform2D(const UT_TransformOrder &order, T tx, T ty, T r,
                             T sx, T sy, T px, T py, int inverse,
                             UT_Matrix3T &out) const
{
    // Copies first and then transforms the copy in place, so this matrix is unchanged unless it is
    // also out.
    out = *this;
    out.xform2D(order, tx, ty, r, sx, sy, px, py, inverse);
}

// --- frame builders ----------------------------------------------------------

template <>
int UT_Matrix3::rotationBetween(UT_Vector3 &from, UT_Vector3 &to,
                                UT_Matrix3 &out, int normalize)
{
    // Normalising writes to the caller's vectors. Without it both must already have unit length,
    // because the product of half turns is a rotation only then.
    if (normalize) {
        from.normalize();
        to.normalize();
    }
    // A direction of no length turns nowhere: the half-turn product would
    // be a reflection (determinant -1), returned as if it were the rotation,
    // so it is reported like opposite directions and out is left alone.
    if (!canNormalize(from) || !canNormalize(to))
        return 1;
    // The sum of two unit vectors points along their bisector. For x and y it is (1, 1, 0),
    // normalised to about (0.707, 0.707, 0), and the two half turns make a quarter turn about z.
    // Opposite directions sum to about zero and leave the axis undefined, so 1 is returned.
    UT_Vector3 h = from + to;
    if (h.isZero(1e-5f) || !canNormalize(h))
        return 1;
    h.normalize();
    halfTurnProduct(from, h, out);
    return 0;
}

template <>
int UT_DMatrix3::rotationBetween(UT_Vector3 &from, UT_Vector3 &to,
                                 UT_DMatrix3 &result, int normalize)
{
    // The rotation is computed in float and then widened, so the result has float precision. On
    // failure result is not written.
    UT_Matrix3 r;
    if (UT_Matrix3::rotationBetween(from, to, r, normalize))
        return 1;
    result = UT_DMatrix3(r);
    return 0;
}

template <>
template <>
UT_Matrix3 UT_Matrix3::rotationBetween<float, 0>(UT_Vector3 &from,
                                                 UT_Vector3 &to,
                                                 UT_Vector3 &half,
                                                 int normalize)
{
    if (normalize) {
        from.normalize();
        to.normalize();
    }
    UT_Matrix3 r;
    r.identity();
    // No length check on from and to: directions that are not of unit
    // length give the product of the two half turns, which is then no
    // rotation.
    UT_Vector3 h = from + to;
    // half is set before the early return, so for opposite directions the caller gets the raw,
    // nearly zero sum along with an identity matrix. Otherwise it is replaced below by the unit
    // bisector.
    half = h;
    if (h.isZero(1e-5f) || !canNormalize(h))
        return r;
    h.normalize();
    half = h;
    halfTurnProduct(from, h, r);
    return r;
}

template <>
void UT_Matrix3::makeLookAt(const UT_Vector3 &from, const UT_Vector3 &to,
                            const UT_Vector3 &up, UT_Matrix3 &out)
{
    // A direction too short to normalise gives no frame.
    UT_Vector3 z = from - to;
    if (!canNormalize(z)) {
        out.identity();
        return;
    }
    z.normalize();
    const float d = float(up.dot(z));
    // Removes the part of up that lies along z, so up need not be perpendicular to the view. An up
    // parallel to the view leaves nothing to normalise and gives the identity.
    UT_Vector3 y = up - z * d;
    if (!canNormalize(y)) {
        out.identity();
        return;
    }
    y.normalize();
    // y × z completes a right-handed frame with the axes as rows, so row 2 points from the target
    // back to the viewer. From (0, 0, 5) to the origin with up (0, 1, 0), the result is the
    // identity.
    const UT_Vector3 x = cross(y, z);
    out = UT_Matrix3(x.x(), x.y(), x.z(), y.x(), y.y(), y.z(), z.x(), z.y(),
                     z.z());
}

template <>
void UT_DMatrix3::makeLookAt(const UT_Vector3 &from, const UT_Vector3 &to,
                             const UT_Vector3 &up, UT_DMatrix3 &result)
{
    double z[3] = {double(from.x()) - to.x(), double(from.y()) - to.y(),
                   double(from.z()) - to.z()};
    // normalize3 accepts any positive squared length, so very short directions that the float
    // version turns away still give a frame here. The negated test also sends a NaN to the
    // identity.
    if (!(normalize3(z) > 0.0)) {
        result.identity();
        return;
    }
    const double d = up.x() * z[0] + up.y() * z[1] + up.z() * z[2];
    double y[3] = {up.x() - z[0] * d, up.y() - z[1] * d, up.z() - z[2] * d};
    if (!(normalize3(y) > 0.0)) {
        result.identity();
        return;
    }
    result = UT_DMatrix3(y[1] * z[2] - y[2] * z[1], y[2] * z[0] - y[0] * z[2],
                         y[0] * z[1] - y[1] * z[0], y[0], y[1], y[2], z[0],
                         z[1], z[2]);
}

template <>
void UT_Matrix3::lookAt(const UT_Vector3 &from, const UT_Vector3 &to,
                        UT_Matrix3 &out, float rollDegrees)
{
    const UT_Vector3 d = to - from;
    // Builds the turn from up to three rotations, roll about Z, pitch about X and yaw about Y,
    // which together carry the -z axis onto the direction to the target. The roll must come first
    // because it turns about the axis that the other two then aim.
    out.identity();
    if (rollDegrees != 0.0f)
        out.rotate(4, float(double(rollDegrees * 0.0055555557f) * kPi));
    const double q = d.length2();
    // When the two points coincide there is no direction to aim at, so just the roll remains.
    if (!(q > 0.0))
        return;
    const float rx = float(std::asin(clampUnit(d.y() / std::sqrt(q))));
    if (rx != 0.0f)
        out.rotate(1, rx);
    const double h = double(d.x()) * d.x() + double(d.z()) * d.z();
    // A target straight above or below has no horizontal part. The yaw is then undefined, and the
    // pitch alone already aims at it.
    if (!(h > 0.0))
        return;
    float ry = float(std::asin(clampUnit(-d.x() / std::sqrt(h))));
    // asin covers just the half circle where the target lies towards -z, so a target with positive
    // z needs the mirrored angle. For d = (1, 0, 1), asin gives -45 degrees and this makes it
    // -135.
    if (d.z() > 0.0f) {
        const float pi = 3.1415927f;
        ry = (ry <= 0.0f) ? -pi - ry : pi - ry;
    }
    if (ry != 0.0f)
        out.rotate(2, ry);
}

template <>
void UT_DMatrix3::lookAt(const UT_Vector3 &from, const UT_Vector3 &to,
                         UT_DMatrix3 &result, double rollDegrees)
{
    // Subtracts in double, so the difference of two far points close to each other keeps more
    // digits than a float subtraction. The rotations follow the order of the float version.
    const double d[3] = {double(to.x()) - from.x(), double(to.y()) - from.y(),
                         double(to.z()) - from.z()};
    result.identity();
    if (rollDegrees != 0.0)
        result.rotate(4, rollDegrees * double(1.0f / 180.0f) * kPi);
    const double q = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (!(q > 0.0))
        return;
    const double a = std::asin(clampUnit(d[1] / std::sqrt(q)));
    if (a != 0.0)
        result.rotate(1, a);
    const double h = d[0] * d[0] + d[2] * d[2];
    if (!(h > 0.0))
        return;
    double b = std::asin(clampUnit(-d[0] / std::sqrt(h)));
    // Same change of half circle as in the float version: an angle of 0 with the target straight
    // along +z becomes -pi, a half turn.
    if (d[2] > 0.0)
        b = (b <= 0.0) ? -kPi - b : kPi - b;
    if (b != 0.0)
        result.rotate(2, b);
}

template <>
int UT_Matrix3::frameFromVectors(UT_Vector3 &a, UT_Vector3 &b,
                                 UT_Matrix3 &out, int normalize)
{
    // Unlike the inversion functions, this returns 1 on success and 0 on failure. Both a and b can
    // be changed: by the normalisation, and b again when it is made perpendicular to a.
    if (normalize) {
        a.normalize();
        b.normalize();
    }
    const float d = float(a.dot(b));
    // Nearly parallel vectors, vectors of no length and non-numbers span no
    // frame.
    if (!(d >= -0.9999f && d <= 0.9999f) || !canNormalize(a) ||
        !canNormalize(b)) {
        out.identity();
        return 0;
    }
    if (d != 0.0f) {
        // Subtracts the part of b along a, so a keeps its direction and b gives way. This assumes
        // that a has unit length.
        b -= a * d;
        b.normalize();
    }
    // With b as the y row and a as the z row, b × a gives the x row of a right-handed frame.
    const UT_Vector3 x = cross(b, a);
    out = UT_Matrix3(x.x(), x.y(), x.z(), b.x(), b.y(), b.z(), a.x(), a.y(),
                     a.z());
    return 1;
}

template <>
int UT_DMatrix3::frameFromVectors(UT_Vector3 &a, UT_Vector3 &b,
                                  UT_DMatrix3 &result, int normalize)
{
    if (normalize) {
        a.normalize();
        b.normalize();
    }
    const double d = a.dot(b);
    const double lim = double(0.9999f);
    // Nearly parallel vectors, vectors of no length and non-numbers span
    // no frame.
    if (!(d >= -lim && d <= lim) || a.length2() == 0.0 ||
        b.length2() == 0.0) {
        result.identity();
        return 0;
    }
    if (d != 0.0) {
        // The projection is worked out in double and narrowed once per component, since b itself
        // holds floats.
        b = UT_Vector3(float(b.x() - a.x() * d), float(b.y() - a.y() * d),
                       float(b.z() - a.z() * d));
        b.normalize();
    }
    const UT_Vector3 x = cross(b, a);
    result = UT_DMatrix3(x.x(), x.y(), x.z(), b.x(), b.y(), b.z(), a.x(),
                         a.y(), a.z());
    return 1;
}

template <>
void UT_Matrix3::instanceRotation(UT_Matrix3 &out, const UT_Vector3 &N,
                                  float scale, const UT_Vector3 *up,
                                  const UT_Quaternion *rot)
{
    // A direction that is near zero (or not a number) gives no turn.
    if (N.isZero(1e-5f) || !canNormalize(N)) {
        out.identity();
    } else if (up && !up->isZero(1e-5f)) {
        // With the origin as the target, the z row of the look-at frame is N itself, normalised,
        // so the z axis is carried to N and up fixes the turn about it.
        makeLookAt(N, UT_Vector3(0, 0, 0), *up, out);
    } else {
        const UT_Vector3 z(0, 0, 1);
        UT_Vector3 n(N);
        n.normalize();
        UT_Vector3 h = z + n;
        // N points along -z, where the bisector vanishes and every axis across z would serve. A
        // half turn about y is used, which still carries z to -z.
        if (h.isZero(1e-5f)) {
            out = UT_Matrix3(-1, 0, 0, 0, 1, 0, 0, 0, -1);
        } else {
            h.normalize();
            halfTurnProduct(z, h, out);
        }
    }
    turnAndScale(out, rot, scale);
}

template <>
void UT_DMatrix3::instanceRotation(UT_DMatrix3 &result, const UT_Vector3 &dir,
                                   double scale, const UT_Vector3 *up,
                                   const UT_Quaternion *rot)
{
    if (dir.isZero(1e-5f)) {
        result.identity();
    } else if (up && !up->isZero(1e-5f)) {
        makeLookAt(dir, UT_Vector3(0, 0, 0), *up, result);
    } else {
        double n[3] = {dir.x(), dir.y(), dir.z()};
        normalize3(n);
        // The z axis plus the unit direction, so h lies along their bisector as in the float
        // version.
        double h[3] = {n[0], n[1], n[2] + 1.0};
        if (std::fabs(h[0]) < 1e-5 && std::fabs(h[1]) < 1e-5 &&
            std::fabs(h[2]) < 1e-5) {
            result = UT_DMatrix3(-1, 0, 0, 0, 1, 0, 0, 0, -1);
        } else {
            normalize3(h);
            const double z[3] = {0.0, 0.0, 1.0};
            // The first factor is the half turn about z and the second the one about the bisector;
            // in this order the row vector z is kept by the first and carried onto the direction
            // by the second.
            multiply3(halfTurnDouble(z), halfTurnDouble(h), result);
        }
    }
    turnAndScale(result, rot, scale);
}

// --- decomposition support ---------------------------------------------------

template <>
void UT_Matrix3::orthonormalize(UT_Vector3 *scales)
{
    double row2[3], col2[3];
    // er and ec add up how far the squared row and column lengths are from 1. A total er of 0.0003
    // or more skips the next step, and scales is then not written, so callers should give it a
    // value beforehand.
    double er = 0.0, ec = 0.0;
    for (int i = 0; i < 3; ++i) {
        row2[i] = rowDot(i, i);
        col2[i] = double(m[0][i]) * m[0][i] + double(m[1][i]) * m[1][i] +
                  double(m[2][i]) * m[2][i];
        er += std::fabs(row2[i] - 1.0);
        ec += std::fabs(col2[i] - 1.0);
    }
    if (er < 0.0003) {
        if (ec <= er) {
            if (scales)
                scales->assign(float(col2[0]), float(col2[1]),
                               float(col2[2]));
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    m[i][j] = float(m[i][j] / col2[j]);
        } else {
            if (scales)
                scales->assign(float(row2[0]), float(row2[1]),
                               float(row2[2]));
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    m[i][j] = float(m[i][j] / row2[i]);
        }
    }

    // Polar iteration M = (I + E)^(-1/2)·M, E = M·Mᵀ - I, with the series
    // of the inverse square root taken to degree 5. The factor goes on the
    // left because E measures the rows: (P·M)·(P·M)ᵀ = P·(I + E)·P = I for
    // the exact P, while M·P would only converge when E commutes with M.
    static const double coef[6] = {1.0,          -0.5,         0.375,
                                   -0.3125,      0.2734375,    -0.24609375};
    for (int round = 0; round < 10; ++round) {
        double e[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                e[i][j] = rowDot(i, j) - (i == j ? 1.0 : 0.0);
        double p[3][3], pw[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                pw[i][j] = (i == j) ? 1.0 : 0.0;
                p[i][j] = pw[i][j];
            }
        // pw holds E to the power k and p the sum so far. The product goes through next because a
        // row of pw is still being read while its new values are formed.
        for (int k = 1; k < 6; ++k) {
            double next[3][3];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    next[i][j] = pw[i][0] * e[0][j] + pw[i][1] * e[1][j] +
                                 pw[i][2] * e[2][j];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    pw[i][j] = next[i][j];
                    p[i][j] += coef[k] * pw[i][j];
                }
        }
        float r[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r[i][j] = float(p[i][0] * m[0][j] + p[i][1] * m[1][j] +
                                p[i][2] * m[2][j]);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m[i][j] = r[i][j];
        // Looks at the angles between rows, not at their lengths. It comes after the update, so at
        // least one round is done, and the negated test also stops the loop when values have
        // become NaN.
        const double test = std::fabs(rowDot(0, 1)) +
                            std::fabs(rowDot(1, 2)) +
                            std::fabs(rowDot(0, 2));
        if (!(test > 0.0001))
            break;
    }
}

template <>
void UT_DMatrix3::orthonormalize(UT_Vector3 *scales)
{
    double row2[3], col2[3];
    double er = 0.0, ec = 0.0;
    for (int i = 0; i < 3; ++i) {
        row2[i] = rowDot(i, i);
        col2[i] = m[0][i] * m[0][i] + m[1][i] * m[1][i] + m[2][i] * m[2][i];
        er += std::fabs(row2[i] - 1.0);
        ec += std::fabs(col2[i] - 1.0);
    }
    // As in the float version, this step and the writing of scales depend on er being small, and
    // the smaller of the two errors decides between columns and rows.
    if (er < double(3e-4f)) {
        if (ec <= er) {
            if (scales)
                scales->assign(float(col2[0]), float(col2[1]),
                               float(col2[2]));
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    m[i][j] /= col2[j];
        } else {
            if (scales)
                scales->assign(float(row2[0]), float(row2[1]),
                               float(row2[2]));
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    m[i][j] /= row2[i];
        }
    }
    // Polar iteration: M becomes (I + E)^(-1/2)·M with E = M·Mᵀ - I, the
    // inverse square root by its binomial series up to E⁵. The factor goes
    // on the left: (S·M)·(S·M)ᵀ = S·(I + E)·S = I to the order of the
    // series, whereas M·S only converges when M commutes with Mᵀ and
    // diverges for a skewed matrix.
    for (int round = 0; round < 10; ++round) {
        // e is computed from the current matrix in each round, since the previous round's E no
        // longer describes it.
        UT_DMatrix3 e, mt;
        transpose(mt);
        multiply3(*this, mt, e);
        for (int i = 0; i < 3; ++i)
            e.m[i][i] -= 1.0;
        static const double coef[5] = {-0.5, 3.0 / 8.0, -5.0 / 16.0,
                                       35.0 / 128.0, -63.0 / 256.0};
        UT_DMatrix3 p, s;
        p = e;
        s.identity();
        for (int k = 0; k < 5; ++k) {
            for (int i = 0; i < 9; ++i)
                s.data()[i] += coef[k] * p.data()[i];
            // p is E to the power k + 1 at this point; after the fifth term no higher power is
            // needed, so the last product is skipped.
            if (k < 4)
                multiply3(p, e, p);
        }
        multiply3(s, *this, *this);
        const double test = std::fabs(rowDot(0, 1)) + std::fabs(rowDot(1, 2)) +
                            std::fabs(rowDot(0, 2));
        if (!(test > double(1e-4f)))
            break;
    }
}

// extractScales, needsOrthonormalize and extractAngles of both precisions
// are defined with the other decomposition routines.
template <typename T>
void UT_Matrix3T<T>::permuteAxes(int p0, int p1, int p2)
{
    // All three indices are checked before anything is written, so an index out of range leaves
    // the matrix unchanged. They should also differ: a repeated index writes some elements twice
    // and leaves others with their old values.
    const int p[3] = {p0, p1, p2};
    for (int i = 0; i < 3; ++i)
        if (p[i] < 0 || p[i] > 2)
            return;
    const UT_Matrix3T old(*this);
    // Rows and columns move together. With (1, 2, 0), element (0, 1) goes to (1, 2) and element
    // (2, 2) to (0, 0), so a diagonal matrix stays diagonal.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[p[r]][p[c]] = old.m[r][c];
}


template <typename T>
int UT_Matrix3T<T>::extractAngles(UT_Vector3 &angles,
                                  const UT_TransformOrder &order) const
{
    // The form with three arguments is called on a copy, so whatever it does to its matrix does
    // not reach this const one.
    UT_Matrix3T copy(*this);
    return copy.extractAngles(angles, order, 1);
}

// Tests the squared lengths of rows and columns, not the angles between them, so 1 alone does not
// prove that the matrix is a rotation. A reflection such as diag(1, 1, -1) also passes.
template <>
int UT_Matrix3::isUnitAxes() const
{
    for (int i = 0; i < 3; ++i) {
        const double r = rowDot(i, i);
        const double c = double(m[0][i]) * m[0][i] +
                         double(m[1][i]) * m[1][i] +
                         double(m[2][i]) * m[2][i];
        if (!(r >= 1.0 - 1e-5 && r <= 1.0 + 1e-5))
            return 0;
        if (!(c >= 1.0 - 1e-5 && c <= 1.0 + 1e-5))
            return 0;
    }
    return 1;
}

template <>
int UT_DMatrix3::isUnitAxes() const
{
    for (int i = 0; i < 3; ++i) {
        const double r = rowDot(i, i);
        const double c = m[0][i] * m[0][i] + m[1][i] * m[1][i] +
                         m[2][i] * m[2][i];
        // The comparisons are negated so that a NaN length makes the answer 0.
        if (!(std::fabs(r - 1.0) <= 1e-5) || !(std::fabs(c - 1.0) <= 1e-5))
            return 0;
    }
    return 1;
}

// --- text input ---------------------------------------------------------------

std::istream &UTreadMatrixText(std::istream &is, float *e, int n)
{
    // The leading word is bounded; a longer word leaves its rest in the
    // stream, where it fails as a number.
    char word[256];
    is >> std::setw(sizeof(word)) >> word;
    for (int i = 0; i < n && is; ++i) {
        // The value is stored after a successful read, so when a number is missing or malformed,
        // that element and those after it keep their old values. The caller has to test the stream
        // to notice it.
        float v;
        if (is >> v)
            e[i] = v;
    }
    return is;
}

std::istream &UTreadMatrixText(std::istream &is, double *e, int n)
{
    // The leading word is skipped without being stored, so that no length
    // limit is needed.
    is >> std::ws;
    while (is) {
        // peek returns the character as a non-negative int or the end marker, so once the end has
        // been ruled out the value can go to isspace directly.
        const int c = is.peek();
        if (c == std::char_traits<char>::eof() || std::isspace(c))
            break;
        is.get();
    }
    // Reads straight into the array. Unlike the float version, text that is not a number sets the
    // element to 0, as the standard library does for a failed conversion, and ends the loop.
    for (int i = 0; i < n && is; ++i)
        is >> e[i];
    return is;
}

// These must stay below the member definitions: an explicit instantiation emits the members
// defined up to this point, and other source files link against them.
template class UT_Matrix3T<float>;
template class UT_Matrix3T<double>;
