// Double-precision 3x3 matrix: algebra, inversion, rotation builders, 2D
// homogeneous transforms, frames and the decomposition helpers.
#include "math/UT_DMatrix3.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <istream>
#include <utility>

#include "math/UT_DMatrix4.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Quaternion.h"
#include "math/UT_TransformOrder.h"
#include "math/UT_Vector3.h"

namespace {

const double kPi = 3.141592653589793;
const double kDegToRad = 0.017453292519943295;

// out = a·b; out may be a or b.
void multiply3(const UT_DMatrix3 &a, const UT_DMatrix3 &b, UT_DMatrix3 &out)
{
    // The sums go into r first: writing straight to out would overwrite elements of a or b that
    // later sums still read, and calls such as multiply3(*this, b, *this) rely on this.
    double r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out(i, j) = r[i][j];
}

// Expands along the top row; the middle term carries its minus sign by having its two products
// swapped. extractScales and extractAngles read a negative result as a mirror, and solve divides
// by it.
double determinant3(const UT_DMatrix3 &a)
{
    return a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) +
           a(0, 1) * (a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2)) +
           a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
}

// Used after divisions have been made: the inversions and solve reject a result holding an
// infinity or NaN instead of predicting which divisor is too small.
bool allFinite(const double *e, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(e[i]))
            return false;
    return true;
}

// Rounding can push a computed sine slightly past 1, and asin would then give NaN. A NaN argument
// fails both tests and is passed through.
double clampUnit(double u)
{
    if (u >= 1.0)
        return 1.0;
    if (u <= -1.0)
        return -1.0;
    return u;
}

// H(v) = 2·v·vᵀ - I, the half turn about the unit vector v.
UT_DMatrix3 halfTurn(const double v[3])
{
    // For v = (0, 0, 1) this is diag(-1, -1, 1): the axis stays and what lies across it is
    // reversed. With a v that is not of unit length the result is no rotation.
    UT_DMatrix3 h;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            h(i, j) = 2.0 * v[i] * v[j] - (i == j ? 1.0 : 0.0);
    return h;
}

// Normalises v when its squared length is positive and not exactly 1;
// returns the squared length.
double normalize3(double v[3])
{
    const double s = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // Zero and NaN lengths both fail s > 0 and leave v as it is. Callers recognise them from the
    // returned value, which is the squared length before the division.
    if (s > 0.0 && s != 1.0) {
        const double len = std::sqrt(s);
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
    return s;
}

// The 2D translation this·T(tx, ty): m[i][0] += m[i][2]·tx, m[i][1] +=
// m[i][2]·ty.
void translate2D(UT_DMatrix3 &a, double tx, double ty)
{
    // Points are row vectors, so T holds tx and ty in its bottom row. Column 2 is read but not
    // changed, which makes the in-place update correct. For an affine matrix, with third column
    // (0, 0, 1), just the bottom row moves.
    for (int i = 0; i < 3; ++i) {
        a(i, 0) += a(i, 2) * tx;
        a(i, 1) += a(i, 2) * ty;
    }
}

// The rotation code of a component code (2, 3, 4 -> X, Y, Z), 0 for
// translate and scale.
int axisCodeOf(int component)
{
    switch (component) {
    case UT_TransformOrder::ROTATE_X: return 1;
    case UT_TransformOrder::ROTATE_Y: return 2;
    case UT_TransformOrder::ROTATE_Z: return 4;
    default: return 0;
    }
}

double angleOf(int component, double rx, double ry, double rz)
{
    // Whatever is not an x or y rotation yields rz, so callers first drop the translate and scale
    // slots with axisCodeOf.
    return component == UT_TransformOrder::ROTATE_X   ? rx
           : component == UT_TransformOrder::ROTATE_Y ? ry
                                                      : rz;
}

// R = the rotations of the order in slot order, skipping angles whose
// magnitude is at most tol (tol < 0 skips only exact zeros).
UT_DMatrix3 orderRotation(double rx, double ry, double rz,
                          const UT_TransformOrder &order, double tol)
{
    UT_DMatrix3 r;
    r.identity();
    for (int slot = 0; slot < 5; ++slot) {
        const int code = axisCodeOf(order(slot));
        if (!code)
            continue;
        const double a = angleOf(order(slot), rx, ry, rz);
        if (tol < 0.0 ? a == 0.0 : std::fabs(a) <= tol)
            continue;
        // Each rotation is multiplied on the right, so for row vectors the rotation in the lowest
        // slot acts first.
        r.rotate(code, a);
    }
    return r;
}

// Reciprocal of a 2D scale for the inverse transform; tiny scales become
// ±1e8.
double inverseScale2D(double s)
{
    // The cap joins the reciprocal without a jump, as 1 / 1e-8 is 1e8. A scale of 0.5 gives 2,
    // while 1e-9 gives 1e8 rather than 1e9.
    if (s > 1e-8 || s < -1e-8)
        return 1.0 / s;
    return s > 0.0 ? 1e8 : -1e8;
}

} // namespace

// --- construction and algebra --------------------------------------------

UT_DMatrix3::UT_DMatrix3(const UT_Matrix3 &src)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = src(i, j);
}

// Takes the upper left 3x3 block; the translation row and the last column of the 4x4 matrix are
// dropped.
UT_DMatrix3::UT_DMatrix3(const UT_Matrix4 &src)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = src(i, j);
}

UT_DMatrix3::UT_DMatrix3(const UT_DMatrix4 &src)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = src(i, j);
}

// Elements are compared exactly, without a tolerance. Two NaNs in the same place count as equal,
// so a matrix holding NaN still equals its copy, in agreement with the shortcut for the same
// object.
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

UT_DMatrix3 &UT_DMatrix3::operator*=(const UT_DMatrix3 &b)
{
    multiply3(*this, b, *this);
    return *this;
}

UT_DMatrix3 &UT_DMatrix3::operator*=(const UT_Matrix3 &b)
{
    multiply3(*this, UT_DMatrix3(b), *this);
    return *this;
}

void UT_DMatrix3::transpose(UT_DMatrix3 &out) const
{
    // The copy allows out to be this matrix; otherwise writing element (0, 1) would destroy the
    // value still needed for (1, 0).
    const UT_DMatrix3 a(*this);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = a.m[j][i];
}

double UT_DMatrix3::coFactor(int row, int col) const
{
    if (row < 0 || row > 2 || col < 0 || col > 2)
        return 0.0;
    // r0 < r1 and c0 < c1 are the rows and columns left after removing row and col: row 1 leaves 0
    // and 2. The sign rule on the last line holds only for this ascending order.
    const int r0 = row == 0 ? 1 : 0, r1 = row == 2 ? 1 : 2;
    const int c0 = col == 0 ? 1 : 0, c1 = col == 2 ? 1 : 2;
    const double minor = m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0];
    return ((row + col) & 1) ? -minor : minor;
}

// With i equal to j this is a row's squared length; with two different rows it is zero when they
// are perpendicular. An index out of range also gives 0.
double UT_DMatrix3::rowDot(int i, int j) const
{
    if (i < 0 || i > 2 || j < 0 || j > 2)
        return 0.0;
    return m[i][0] * m[j][0] + m[i][1] * m[j][1] + m[i][2] * m[j][2];
}

// Gauss-Jordan elimination with full pivoting, done in place: the inverse grows in the storage
// that the reduced matrix gives up. Returns 1 for a singular matrix, and then the elements are
// left partly reduced, so a caller who still needs the original must keep a copy.
int UT_DMatrix3::invert()
{
    // ipiv marks the columns that have already supplied a pivot. indxr and indxc record where each
    // pass found its pivot, so that the row swaps can be paid back at the end.
    int ipiv[3] = {0, 0, 0};
    int indxr[3], indxc[3];
    for (int pass = 0; pass < 3; ++pass) {
        // Starting below zero lets a zero element become the candidate, so a remainder of zeros
        // reaches the zero test below. NaN never compares greater; if nothing but NaN remains, big
        // stays negative and the inversion fails.
        double big = -1.0;
        int irow = 0, icol = 0;
        for (int j = 0; j < 3; ++j) {
            if (ipiv[j] == 1)
                continue;
            for (int k = 0; k < 3; ++k) {
                if (ipiv[k] == 0) {
                    if (std::fabs(m[j][k]) > big) {
                        big = std::fabs(m[j][k]);
                        irow = j;
                        icol = k;
                    }
                } else if (ipiv[k] > 1) {
                    return 1;
                }
            }
        }
        if (big < 0.0 || m[irow][icol] == 0.0)
            return 1;
        ++ipiv[icol];
        // Brings the pivot onto the diagonal. A pivot at row 2, column 0 swaps rows 2 and 0, which
        // shows up in the inverse as swapped columns.
        if (irow != icol)
            for (int l = 0; l < 3; ++l)
                std::swap(m[irow][l], m[icol][l]);
        indxr[pass] = irow;
        indxc[pass] = icol;
        const double pivinv = 1.0 / m[icol][icol];
        // Storing 1 before the row is scaled leaves 1 / pivot in this place, which is the element
        // the inverse needs. Clearing m[ll][icol] before its row is reduced does the same for the
        // other rows, so no separate identity matrix is carried along.
        m[icol][icol] = 1.0;
        for (int l = 0; l < 3; ++l)
            m[icol][l] *= pivinv;
        for (int ll = 0; ll < 3; ++ll) {
            if (ll == icol)
                continue;
            const double d = m[ll][icol];
            m[ll][icol] = 0.0;
            for (int l = 0; l < 3; ++l)
                m[ll][l] -= m[icol][l] * d;
        }
    }
    // The columns are swapped back in the reverse order of the passes, because each later swap was
    // made on top of the earlier ones.
    for (int pass = 2; pass >= 0; --pass)
        if (indxr[pass] != indxc[pass])
            for (int k = 0; k < 3; ++k)
                std::swap(m[k][indxr[pass]], m[k][indxc[pass]]);
    // A pivot that underflows its reciprocal leaves infinities behind:
    // the matrix is singular for every practical purpose.
    return allFinite(data(), 9) ? 0 : 1;
}

// When out is a different matrix, this one stays intact, but a failure leaves out partly reduced.
int UT_DMatrix3::invert(UT_DMatrix3 &out) const
{
    if (&out != this)
        out = *this;
    return out.invert();
}

// Divides the transposed cofactors by the determinant. The result is built in r, so out may be
// this matrix and is written only on success. The limit on the determinant is absolute: a uniform
// scale of 0.001 has determinant 1e-9 and is refused here, while invert accepts it.
int UT_DMatrix3::invertByCofactors(UT_DMatrix3 &out) const
{
    const double det = m[0][0] * coFactor(0, 0) + m[0][1] * coFactor(0, 1) +
                       m[0][2] * coFactor(0, 2);
    // Written as a negated test so that a NaN determinant also fails.
    if (!(std::fabs(det) >= FLT_EPSILON))
        return 1;
    UT_DMatrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = coFactor(j, i) / det;
    if (!allFinite(r.data(), 9))
        return 1;
    out = r;
    return 0;
}

int UT_DMatrix3::invertByCofactors() { return invertByCofactors(*this); }

// Cramer's rule for M·v = (x, y, z) with v as a column: component c is the determinant with column
// c replaced by the right side, over the determinant of M. For diag(2, 4, 5) and (2, 8, 5) these
// are 40/40, 80/40 and 40/40, so v = (1, 2, 1). Returns 1 and leaves out alone when there is no
// finite solution.
int UT_DMatrix3::solve(double x, double y, double z, float out[3]) const
{
    const double det = determinant3(*this);
    if (det == 0.0)
        return 1;
    const double b[3] = {x, y, z};
    double r[3];
    for (int c = 0; c < 3; ++c) {
        UT_DMatrix3 a(*this);
        for (int i = 0; i < 3; ++i)
            a.m[i][c] = b[i];
        r[c] = determinant3(a) / det;
    }
    if (!allFinite(r, 3))
        return 1;
    out[0] = float(r[0]);
    out[1] = float(r[1]);
    out[2] = float(r[2]);
    return 0;
}

// --- rotations -----------------------------------------------------------

UT_DMatrix3 UT_DMatrix3::rotationMat(UT_Vector3 &axis, double angle,
                                     int normalizeAxis)
{
    // This normalises the caller's own vector. Without normalizeAxis the axis must already have
    // unit length for the result to be a rotation.
    if (normalizeAxis)
        axis.normalize();
    const double x = axis.x(), y = axis.y(), z = axis.z();
    const double c = std::cos(angle);
    const double s = std::sin(double(float(angle)));
    const double t = 1.0 - c;
    // The layout is for row vectors: a quarter turn about z has the first row (0, 1, 0), so it
    // carries the x axis onto the y axis.
    return UT_DMatrix3(x * x * t + c, x * y * t + z * s, x * z * t - y * s,
                       x * y * t - z * s, y * y * t + c, y * z * t + x * s,
                       x * z * t + y * s, y * z * t - x * s, z * z * t + c);
}

UT_DMatrix3 UT_DMatrix3::rotationMat(int axisCode, double angle)
{
    UT_DMatrix3 r;
    r.identity();
    const double c = std::cos(angle);
    const double s = std::sin(double(float(angle)));
    // The codes are 1, 2 and 4 for x, y and z, with the same turning sense as the version taking
    // an axis vector. Any other code, 3 included, returns the identity.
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

// Forms this·R, so for row vectors the rotation acts after what the matrix already does.
void UT_DMatrix3::rotate(UT_Vector3 &axis, double angle, int normalizeAxis)
{
    multiply3(*this, rotationMat(axis, angle, normalizeAxis), *this);
}

void UT_DMatrix3::rotate(int axisCode, double angle)
{
    multiply3(*this, rotationMat(axisCode, angle), *this);
}

void UT_DMatrix3::rotate(UT_Vector3 &axis, double angle, int normalizeAxis,
                         UT_DMatrix3 &out) const
{
    multiply3(*this, rotationMat(axis, angle, normalizeAxis), out);
}

void UT_DMatrix3::rotate(int axisCode, double angle, UT_DMatrix3 &out) const
{
    multiply3(*this, rotationMat(axisCode, angle), out);
}

// Forms R·this: the rotation acts before the matrix, so its axis is given in the space the matrix
// maps from.
void UT_DMatrix3::prerotate(UT_Vector3 &axis, double angle, int normalizeAxis)
{
    multiply3(rotationMat(axis, angle, normalizeAxis), *this, *this);
}

void UT_DMatrix3::prerotate(int axisCode, double angle)
{
    multiply3(rotationMat(axisCode, angle), *this, *this);
}

void UT_DMatrix3::prerotate(UT_Vector3 &axis, double angle, int normalizeAxis,
                            UT_DMatrix3 &out) const
{
    multiply3(rotationMat(axis, angle, normalizeAxis), *this, out);
}

void UT_DMatrix3::prerotate(int axisCode, double angle,
                            UT_DMatrix3 &out) const
{
    multiply3(rotationMat(axisCode, angle), *this, out);
}

// Angles are in radians. Each slot's rotation is appended in turn, so slot 0 acts first among
// them.
void UT_DMatrix3::rotate(double rx, double ry, double rz,
                         const UT_TransformOrder &order)
{
    for (int slot = 0; slot < 5; ++slot) {
        const int code = axisCodeOf(order(slot));
        if (!code)
            continue;
        const double a = angleOf(order(slot), rx, ry, rz);
        if (a != 0.0)
            rotate(code, a);
    }
}

void UT_DMatrix3::rotate(double rx, double ry, double rz,
                         const UT_TransformOrder &order,
                         UT_DMatrix3 &out) const
{
    // The angles are combined into one rotation first and applied with a single product, which
    // also allows out to be this matrix.
    multiply3(*this, orderRotation(rx, ry, rz, order, -1.0), out);
}

void UT_DMatrix3::prerotate(double rx, double ry, double rz,
                            const UT_TransformOrder &order)
{
    // The slots run backwards because each prerotate goes in front of the earlier ones. For the
    // order x, y, z the matrix becomes Rz·M, then Ry·Rz·M, then Rx·Ry·Rz·M, so x still acts first.
    for (int slot = 4; slot >= 0; --slot) {
        const int code = axisCodeOf(order(slot));
        if (!code)
            continue;
        const double a = angleOf(order(slot), rx, ry, rz);
        // Angles of at most 1e-5 radians are dropped here, whereas the form with out applies any
        // nonzero angle.
        if (std::fabs(a) > 1e-5)
            prerotate(code, a);
    }
}

void UT_DMatrix3::prerotate(double rx, double ry, double rz,
                            const UT_TransformOrder &order,
                            UT_DMatrix3 &out) const
{
    multiply3(orderRotation(rx, ry, rz, order, -1.0), *this, out);
}

// --- scale, translate, shear, frames --------------------------------------

void UT_DMatrix3::scale(double sx, double sy, double sz,
                        UT_DMatrix3 &out) const
{
    // Factors go to columns, so the scale acts after the matrix; prescale puts them on rows and
    // acts before it. Each element depends on itself alone, so out may be this matrix in both.
    const double s[3] = {sx, sy, sz};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = m[i][j] * s[j];
}

void UT_DMatrix3::prescale(double sx, double sy, double sz,
                           UT_DMatrix3 &out) const
{
    const double s[3] = {sx, sy, sz};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = m[i][j] * s[i];
}

void UT_DMatrix3::translate(double tx, double ty, UT_DMatrix3 &out) const
{
    out = *this;
    translate2D(out, tx, ty);
}

void UT_DMatrix3::pretranslate(double tx, double ty, UT_DMatrix3 &out) const
{
    // The offset is itself carried by the matrix, since it adds multiples of rows 0 and 1 to the
    // bottom row. With a matrix that scales by 2, pretranslate(1, 0) moves points by 2, where
    // translate(1, 0) moves them by 1.
    const UT_DMatrix3 a(*this);
    out = a;
    for (int j = 0; j < 3; ++j)
        out.m[2][j] = a.m[2][j] + tx * a.m[0][j] + ty * a.m[1][j];
}

// Appends a shear in which a point's x gains k times its y. The column that is read is not
// written, so the update needs no copy; the other two shears work alike, x gaining from z and y
// from z.
void UT_DMatrix3::shearXY(double k)
{
    for (int i = 0; i < 3; ++i)
        m[i][0] += k * m[i][1];
}

void UT_DMatrix3::shearXZ(double k)
{
    for (int i = 0; i < 3; ++i)
        m[i][0] += k * m[i][2];
}

void UT_DMatrix3::shearYZ(double k)
{
    for (int i = 0; i < 3; ++i)
        m[i][1] += k * m[i][2];
}

void UT_DMatrix3::stretch(UT_Vector3 &dir, double factor, int normalize)
{
    stretch(dir, factor, normalize, *this);
}

void UT_DMatrix3::stretch(UT_Vector3 &dir, double factor, int normalize,
                          UT_DMatrix3 &out) const
{
    if (normalize)
        dir.normalize();
    const double d[3] = {dir.x(), dir.y(), dir.z()};
    UT_DMatrix3 s;
    // Scales the part along d and keeps what lies across it: d = (1, 0, 0) with factor 3 gives
    // diag(3, 1, 1). The factor holds only for a unit d; one of length 2 would stretch by 1 + 2·4
    // = 9.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            s.m[i][j] = (i == j ? 1.0 : 0.0) + (factor - 1.0) * d[i] * d[j];
    multiply3(*this, s, out);
}

void UT_DMatrix3::alignFrames(UT_Vector3 &a1, UT_Vector3 &b1, UT_Vector3 &a2,
                              UT_Vector3 &b2, int normalize)
{
    alignFrames(a1, b1, a2, b2, normalize, *this);
}

void UT_DMatrix3::alignFrames(UT_Vector3 &a1, UT_Vector3 &b1, UT_Vector3 &a2,
                              UT_Vector3 &b2, int normalize,
                              UT_DMatrix3 &out) const
{
    if (normalize) {
        a1.normalize();
        b1.normalize();
        a2.normalize();
        b2.normalize();
    }
    // The third axis of each frame comes from its pair. The pairs must be perpendicular for a1 to
    // land on a2 and b1 on b2; normalize corrects lengths, not angles.
    UT_Vector3 z1 = cross(a1, b1);
    UT_Vector3 z2 = cross(a2, b2);
    z1.normalize();
    z2.normalize();
    UT_DMatrix3 c, w;
    // c takes a1, b1 and z1 as columns and turns a vector into its coordinates in the first frame;
    // w takes a2, b2 and z2 as rows and rebuilds a vector from such coordinates in the second.
    for (int i = 0; i < 3; ++i) {
        c.m[i][0] = a1[i];
        c.m[i][1] = b1[i];
        c.m[i][2] = z1[i];
        w.m[0][i] = a2[i];
        w.m[1][i] = b2[i];
        w.m[2][i] = z2[i];
    }
    multiply3(c, w, c);
    multiply3(*this, c, out);
}

void UT_DMatrix3::xform2D(const UT_TransformOrder &order, double tx,
                          double ty, double rz, double sx, double sy,
                          double px, double py, int inverse)
{
    double a = rz * kDegToRad;
    // The inverse of a product is the product of the inverses in reverse order, so each part is
    // inverted here and the loop below walks the slots from 4 down to 0.
    if (inverse) {
        tx = -tx;
        ty = -ty;
        a = -a;
        sx = inverseScale2D(sx);
        sy = inverseScale2D(sy);
    }
    // Moves the pivot to the origin, and the last step moves it back. The inverse uses the same
    // pair of moves unchanged, because inverting P⁻¹·X·P gives P⁻¹·X⁻¹·P.
    const bool pivot = px != 0.0 || py != 0.0;
    if (pivot)
        translate2D(*this, -px, -py);
    for (int n = 0; n < 5; ++n) {
        const int slot = inverse ? 4 - n : n;
        switch (order(slot)) {
        case UT_TransformOrder::TRANSLATE:
            if (tx != 0.0 || ty != 0.0)
                translate2D(*this, tx, ty);
            break;
        case UT_TransformOrder::SCALE:
            if (sx != 0.0 || sy != 0.0)
                for (int i = 0; i < 3; ++i) {
                    m[i][0] *= sx;
                    m[i][1] *= sy;
                }
            break;
        // Here rz only tells whether there is a turn; a holds it in radians, negated for the
        // inverse. Rotations about x and y have no meaning in the plane and fall to the default
        // case.
        case UT_TransformOrder::ROTATE_Z:
            if (rz != 0.0)
                rotate(4, a);
            break;
        default:
            break;
        }
    }
    if (pivot)
        translate2D(*this, px, py);
}

void UT_DMatrix3::xform2D(const UT_TransformOrder &order, double tx,
                          double ty, double rz, double sx, double sy,
                          double px, double py, int inverse,
                          UT_DMatrix3 &out) const
{
    out = *this;
    out.xform2D(order, tx, ty, rz, sx, sy, px, py, inverse);
}

// --- decomposition support ------------------------------------------------

void UT_DMatrix3::orthonormalize(UT_Vector3 *scales)
{
    double row2[3], col2[3];
    // er and ec add up how far the squared row and column lengths lie from 1: a single row of
    // squared length 1.0002 contributes 0.0002 to er.
    double er = 0.0, ec = 0.0;
    for (int i = 0; i < 3; ++i) {
        row2[i] = rowDot(i, i);
        col2[i] = m[0][i] * m[0][i] + m[1][i] * m[1][i] + m[2][i] * m[2][i];
        er += std::fabs(row2[i] - 1.0);
        ec += std::fabs(col2[i] - 1.0);
    }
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
        // p holds E, E² and so on up to E⁵ in turn; the product after the last term is not needed.
        for (int k = 0; k < 5; ++k) {
            for (int i = 0; i < 9; ++i)
                s.data()[i] += coef[k] * p.data()[i];
            if (k < 4)
                multiply3(p, e, p);
        }
        multiply3(s, *this, *this);
        // Only the angles between the rows decide whether another round is made. At least one
        // round runs and at most ten, and a NaN sum ends the loop too.
        const double test = std::fabs(rowDot(0, 1)) + std::fabs(rowDot(1, 2)) +
                            std::fabs(rowDot(0, 2));
        if (!(test > double(1e-4f)))
            break;
    }
}

// Gram-Schmidt on the rows in order: row 0 keeps its direction, row 1 loses its part along row 0,
// and row 2 its parts along both. The matrix is left as the rotation R, with the input equal to
// scale·shear·R. The rows must be linearly independent, as each remaining length is a divisor.
void UT_DMatrix3::extractScales(UT_Vector3 &scales, UT_Vector3 *shears)
{
    double *r0 = m[0], *r1 = m[1], *r2 = m[2];
    const double s0 = std::sqrt(rowDot(0, 0));
    for (int j = 0; j < 3; ++j)
        r0[j] /= s0;

    double xy = rowDot(1, 0);
    for (int j = 0; j < 3; ++j)
        r1[j] -= xy * r0[j];
    const double s1 = std::sqrt(rowDot(1, 1));
    for (int j = 0; j < 3; ++j)
        r1[j] /= s1;
    // The shear is stored relative to the row's own scale. Rows (2, 0, 0) and (3, 4, 0) give
    // scales 2 and 4 and xy = 3 / 4 = 0.75, and 4·(0.75, 1, 0) restores row 1.
    xy /= s1;

    double xz = rowDot(2, 0);
    for (int j = 0; j < 3; ++j)
        r2[j] -= xz * r0[j];
    double yz = rowDot(2, 1);
    for (int j = 0; j < 3; ++j)
        r2[j] -= yz * r1[j];
    const double s2 = std::sqrt(rowDot(2, 2));
    for (int j = 0; j < 3; ++j)
        r2[j] /= s2;
    xz /= s2;
    yz /= s2;

    double sc[3] = {s0, s1, s2};
    // Negating a 3x3 matrix flips the sign of its determinant, so negating scales and matrix
    // together turns a mirror into a rotation without changing their product. diag(1, 1, -1)
    // yields the scales (-1, -1, -1) and the rotation diag(-1, -1, 1). The shears are ratios and
    // stay.
    if (determinant3(*this) < 0.0) {
        for (int i = 0; i < 3; ++i)
            sc[i] = -sc[i];
        for (int i = 0; i < 9; ++i)
            data()[i] = -data()[i];
    }
    scales.assign(float(sc[0]), float(sc[1]), float(sc[2]));
    if (shears)
        shears->assign(float(xy), float(xz), float(yz));
}

int UT_DMatrix3::needsOrthonormalize() const
{
    const double tol = 1e-3;
    const double d = std::fabs(determinant3(*this)) - 1.0;
    // Written as negated in-range tests so that NaN counts as out of range.
    if (!(d >= -tol && d <= tol))
        return 1;
    // The determinant alone would not do: diag(2, 0.5, 1) has determinant 1, yet its first row has
    // squared length 4.
    for (int i = 0; i < 3; ++i) {
        const double l = rowDot(i, i) - 1.0;
        if (!(l >= -tol && l <= tol))
            return 1;
    }
    const double dots[3] = {rowDot(0, 1), rowDot(0, 2), rowDot(1, 2)};
    for (double x : dots)
        if (!(x >= -tol && x <= tol))
            return 1;
    return 0;
}

// Element (r, c) moves to (p[r], p[c]), which renames the axes in rows and columns alike. An index
// outside 0 to 2 leaves the matrix as it was. The three must differ, since a repeated one would
// leave some elements with their old values.
void UT_DMatrix3::permuteAxes(int p0, int p1, int p2)
{
    const int p[3] = {p0, p1, p2};
    for (int i = 0; i < 3; ++i)
        if (p[i] < 0 || p[i] > 2)
            return;
    const UT_DMatrix3 a(*this);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[p[r]][p[c]] = a.m[r][c];
}

// Returns 0 on success, 1 when the matrix is no rotation and repair is off, 2 for an unknown
// rotation order and 3 when no angles rebuild the matrix. angles, in radians, is written only on
// success. With repair set, scales and shears are removed from this matrix itself.
int UT_DMatrix3::extractAngles(UT_Vector3 &angles,
                               const UT_TransformOrder &order, int repair)
{
    if (needsOrthonormalize()) {
        if (!repair)
            return 1;
        UT_Vector3 scales;
        extractScales(scales, nullptr);
        // extractScales has left the rotation in this matrix. Passing 0 for repair limits the
        // recursion to one level.
        return extractAngles(angles, order, 0);
    }
    // A mirror passes the test above but no rotation rebuilds it.
    if (determinant3(*this) < 0.0)
        return 3;
    // Each row renames the axes so that the formulas for order 5 serve all six orders. The rows
    // for orders 0, 3 and 4 swap just two axes, which reverses handedness; that is why these
    // orders negate their angles at the end.
    static const int perm[6][3] = {{2, 1, 0}, {2, 0, 1}, {1, 2, 0},
                                   {0, 2, 1}, {1, 0, 2}, {0, 1, 2}};
    const int o = order.getRotOrder();
    if (o < 0 || o > 5)
        return 2;
    UT_DMatrix3 p(*this);
    p.permuteAxes(perm[o][0], perm[o][1], perm[o][2]);

    // After renaming, p stands for Rz(C)·Ry(B)·Rx(A), whose bottom row is (sin B, -cos B·sin A,
    // cos B·cos A). Hence c is the magnitude of cos B.
    const double a = p.m[2][2], b = p.m[2][1];
    const double c = std::sqrt(a * a + b * b);
    const double s = clampUnit(p.m[2][0]);
    // Giving cos B the sign of a keeps cos A from being negative, so A stays within a quarter turn
    // of zero and B covers the full circle.
    const double cp = a > 0.0 ? c : -c;
    double B = std::asin(s);
    if (cp < 0.0)
        B = kPi - B;
    double A, C;
    if (c >= FLT_EPSILON) {
        double u = b / c, v = a / c;
        if (cp >= 0.0)
            u = -u;
        else
            v = -v;
        A = std::asin(clampUnit(u));
        if (v < 0.0)
            A = kPi - A;
        // f works out to sin B·sin C, while p(1, 0) is -cos B·sin C. The sum tested next therefore
        // cancels for a true rotation, and a remainder above 0.01 means that the angles would not
        // rebuild the matrix.
        const double f = p.m[1][2] * v - p.m[1][1] * u;
        if (!(std::fabs(p.m[1][0] * s + f * cp) <= 0.01))
            return 3;
        // Combining both elements gives sin C·(cos²B + sin²B), so there is no division by a small
        // cos B. The next line computes cos C, whose sign selects the half circle.
        C = std::asin(clampUnit(-(p.m[1][0] * cp - f * s)));
        if (p.m[1][1] * v + p.m[1][2] * u < 0.0)
            C = kPi - C;
    } else {
        // With cos B near zero the turns A and C share one axis and only their combination is
        // determined. C is set to 0 and A takes the whole turn.
        if (!(std::fabs(p.m[1][0]) <= 0.01))
            return 3;
        A = std::asin(clampUnit(p.m[1][2]));
        if (p.m[1][1] < 0.0)
            A = kPi - A;
        C = 0.0;
    }
    double rx, ry, rz;
    // Undoes the renaming. Order 1 sent x to place 2, y to 0 and z to 1, so rx takes C, ry takes A
    // and rz takes B.
    switch (o) {
    case 0: rx = -C; ry = -B; rz = -A; break;
    case 1: rx = C; ry = A; rz = B; break;
    case 2: rx = B; ry = C; rz = A; break;
    case 3: rx = -A; ry = -C; rz = -B; break;
    case 4: rx = -B; ry = -A; rz = -C; break;
    default: rx = A; ry = B; rz = C; break;
    }
    angles.assign(float(rx), float(ry), float(rz));
    return 0;
}

int UT_DMatrix3::extractAngles(UT_Vector3 &angles,
                               const UT_TransformOrder &order) const
{
    // Repair changes the matrix it runs on, so a copy is used; this form accepts scaled and
    // sheared matrices while staying const.
    UT_DMatrix3 copy(*this);
    return copy.extractAngles(angles, order, 1);
}

// Checks the squared lengths of rows and columns to within 1e-5, but not whether the axes are
// perpendicular. NaN gives 0.
int UT_DMatrix3::isUnitAxes() const
{
    for (int i = 0; i < 3; ++i) {
        const double r = rowDot(i, i);
        const double c = m[0][i] * m[0][i] + m[1][i] * m[1][i] +
                         m[2][i] * m[2][i];
        if (!(std::fabs(r - 1.0) <= 1e-5) || !(std::fabs(c - 1.0) <= 1e-5))
            return 0;
    }
    return 1;
}

// --- frame builders -------------------------------------------------------

int UT_DMatrix3::rotationBetween(UT_Vector3 &from, UT_Vector3 &to,
                                 UT_DMatrix3 &result, int normalize)
{
    // The work is done in single precision and then widened, so the result carries float accuracy.
    // On failure result keeps its former value.
    UT_Matrix3 r;
    if (UT_Matrix3::rotationBetween(from, to, r, normalize))
        return 1;
    result = UT_DMatrix3(r);
    return 0;
}

void UT_DMatrix3::makeLookAt(const UT_Vector3 &from, const UT_Vector3 &to,
                             const UT_Vector3 &up, UT_DMatrix3 &result)
{
    // z points from the target back to the viewer, so the frame looks along its negative z axis.
    // Coinciding points give the identity.
    double z[3] = {double(from.x()) - to.x(), double(from.y()) - to.y(),
                   double(from.z()) - to.z()};
    if (!(normalize3(z) > 0.0)) {
        result.identity();
        return;
    }
    // Removes from up its part along z. If nothing remains, because up is zero or parallel to the
    // view direction, the result is the identity.
    const double d = up.x() * z[0] + up.y() * z[1] + up.z() * z[2];
    double y[3] = {up.x() - z[0] * d, up.y() - z[1] * d, up.z() - z[2] * d};
    if (!(normalize3(y) > 0.0)) {
        result.identity();
        return;
    }
    // The rows are the axes y × z, y and z; y and z are perpendicular unit vectors, so the cross
    // product needs no normalising.
    result = UT_DMatrix3(y[1] * z[2] - y[2] * z[1], y[2] * z[0] - y[0] * z[2],
                         y[0] * z[1] - y[1] * z[0], y[0], y[1], y[2], z[0],
                         z[1], z[2]);
}

void UT_DMatrix3::lookAt(const UT_Vector3 &from, const UT_Vector3 &to,
                         UT_DMatrix3 &result, double rollDegrees)
{
    const double d[3] = {double(to.x()) - from.x(), double(to.y()) - from.y(),
                         double(to.z()) - from.z()};
    // Roll about z, then pitch about x, then heading about y are appended in that order, and
    // together they carry the negative z axis onto the direction to the target. Coinciding points
    // leave just the roll.
    result.identity();
    if (rollDegrees != 0.0)
        result.rotate(4, rollDegrees * double(1.0f / 180.0f) * kPi);
    const double q = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (!(q > 0.0))
        return;
    const double a = std::asin(clampUnit(d[1] / std::sqrt(q)));
    if (a != 0.0)
        result.rotate(1, a);
    // For a target straight above or below, no heading can be derived, and roll and pitch are the
    // result.
    const double h = d[0] * d[0] + d[2] * d[2];
    if (!(h > 0.0))
        return;
    double b = std::asin(clampUnit(-d[0] / std::sqrt(h)));
    // asin covers only targets on the negative z side; for the others the angle is reflected into
    // the other half circle. The two cases keep b between -π and π: the direction (0, 0, 1) gives
    // -π.
    if (d[2] > 0.0)
        b = (b <= 0.0) ? -kPi - b : kPi - b;
    if (b != 0.0)
        result.rotate(2, b);
}

// Builds the frame with a as z axis and b, made perpendicular to a, as y axis. The caller's a and
// b are changed. Returns 1 on success and 0 with an identity result, the reverse of the status
// codes of invert and rotationBetween.
int UT_DMatrix3::frameFromVectors(UT_Vector3 &a, UT_Vector3 &b,
                                  UT_DMatrix3 &result, int normalize)
{
    if (normalize) {
        a.normalize();
        b.normalize();
    }
    // For unit vectors d is the cosine of their angle, so the limit excludes pairs within about
    // 0.8 degrees of parallel or opposite. Without normalize, the caller must pass unit vectors
    // for this to hold.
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
        b = UT_Vector3(float(b.x() - a.x() * d), float(b.y() - a.y() * d),
                       float(b.z() - a.z() * d));
        b.normalize();
    }
    const UT_Vector3 x = cross(b, a);
    result = UT_DMatrix3(x.x(), x.y(), x.z(), b.x(), b.y(), b.z(), a.x(),
                         a.y(), a.z());
    return 1;
}

void UT_DMatrix3::instanceRotation(UT_DMatrix3 &result, const UT_Vector3 &dir,
                                   double scale, const UT_Vector3 *up,
                                   const UT_Quaternion *rot)
{
    if (dir.isZero(1e-5f)) {
        result.identity();
    } else if (up && !up->isZero(1e-5f)) {
        // Looking from dir to the origin makes the z axis point along dir, the same aim as in the
        // branch without an up vector.
        makeLookAt(dir, UT_Vector3(0, 0, 0), *up, result);
    } else {
        double n[3] = {dir.x(), dir.y(), dir.z()};
        normalize3(n);
        // h lies halfway between n and the z axis. The half turn about z leaves z in place and the
        // one about h carries it onto n; together they make the shortest turn from z to n.
        double h[3] = {n[0], n[1], n[2] + 1.0};
        // When n points along negative z, h vanishes and gives no axis, so the half turn about y
        // is used.
        if (std::fabs(h[0]) < 1e-5 && std::fabs(h[1]) < 1e-5 &&
            std::fabs(h[2]) < 1e-5) {
            result = UT_DMatrix3(-1, 0, 0, 0, 1, 0, 0, 0, -1);
        } else {
            normalize3(h);
            const double z[3] = {0.0, 0.0, 1.0};
            multiply3(halfTurn(z), halfTurn(h), result);
        }
    }
    // The extra rotation is applied after the aiming one. The scale that follows multiplies each
    // element, in the identity case as well.
    if (rot) {
        UT_DMatrix3 r;
        rot->getRotationMatrix(r);
        multiply3(result, r, result);
    }
    for (int i = 0; i < 9; ++i)
        result.data()[i] *= scale;
}

// --- free operators -------------------------------------------------------

UT_DMatrix3 operator*(const UT_DMatrix3 &a, const UT_DMatrix3 &b)
{
    UT_DMatrix3 r;
    multiply3(a, b, r);
    return r;
}

UT_DMatrix3 operator+(const UT_DMatrix3 &a, const UT_DMatrix3 &b)
{
    UT_DMatrix3 r;
    for (int i = 0; i < 9; ++i)
        r.data()[i] = a.data()[i] + b.data()[i];
    return r;
}

UT_DMatrix3 operator-(const UT_DMatrix3 &a, const UT_DMatrix3 &b)
{
    UT_DMatrix3 r;
    for (int i = 0; i < 9; ++i)
        r.data()[i] = a.data()[i] - b.data()[i];
    return r;
}

// v[i] is added to the whole of row i, not to column i; the two subtractions with a vector follow
// the same layout.
UT_DMatrix3 operator+(const UT_DMatrix3 &a, const UT_Vector3 &v)
{
    UT_DMatrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r(i, j) = a(i, j) + v[i];
    return r;
}

UT_DMatrix3 operator-(const UT_DMatrix3 &a, const UT_Vector3 &v)
{
    UT_DMatrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r(i, j) = a(i, j) - v[i];
    return r;
}

UT_DMatrix3 operator-(const UT_Vector3 &v, const UT_DMatrix3 &a)
{
    UT_DMatrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r(i, j) = v[i] - a(i, j);
    return r;
}

UT_DMatrix3 operator+(const UT_DMatrix3 &a, double k)
{
    UT_DMatrix3 r;
    for (int i = 0; i < 9; ++i)
        r.data()[i] = a.data()[i] + k;
    return r;
}

UT_DMatrix3 operator-(double k, const UT_DMatrix3 &a)
{
    UT_DMatrix3 r;
    for (int i = 0; i < 9; ++i)
        r.data()[i] = k - a.data()[i];
    return r;
}

UT_DMatrix3 operator*(const UT_DMatrix3 &a, double k)
{
    UT_DMatrix3 r;
    for (int i = 0; i < 9; ++i)
        r.data()[i] = a.data()[i] * k;
    return r;
}

UT_DMatrix3 operator*(double k, const UT_DMatrix3 &a) { return a * k; }

// Divides k by each element separately; this is not k times the inverse, which invert provides.
UT_DMatrix3 operator/(double k, const UT_DMatrix3 &a)
{
    UT_DMatrix3 r;
    for (int i = 0; i < 9; ++i)
        r.data()[i] = k / a.data()[i];
    return r;
}

std::istream &operator>>(std::istream &is, UT_DMatrix3 &m)
{
    // The leading word is skipped without being stored, so that no length
    // limit is needed.
    is >> std::ws;
    // Stops in front of the white space after the word, or at the end of the input. The word must
    // be present: without it the first number would be skipped in its place.
    while (is) {
        const int c = is.peek();
        if (c == std::char_traits<char>::eof() || std::isspace(c))
            break;
        is.get();
    }
    // A value that cannot be read ends the loop, with the earlier elements already replaced; the
    // state of the returned stream tells the caller.
    for (int i = 0; i < 9 && is; ++i)
        is >> m.data()[i];
    return is;
}
