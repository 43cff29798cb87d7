#include "math/UT_Matrix4.h"

#include "math/UT_Matrix3.h"
#include "math/UT_DMatrix4.h"
#include "util/UT_Endian.h"
#include "math/UT_Quaternion.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

#include <cmath>
#include <cstring>
#include <iomanip>
#include <istream>

namespace {

const double kFltEpsilon = 1.1920928955078125e-7;
const double kNormalizeMin = 1.1754944e-38;

bool allFinite(const float *v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// out = a·b, accumulated in double; out may alias a or b.
void multiply4(const UT_Matrix4 &a, const UT_Matrix4 &b, UT_Matrix4 &out)
{
    // Row i of the product is row i of a times b; the rows go to a local
    // block first, so that out may be a or b.
    const float *pa = a.data();
    const float *pb = b.data();
    float r[16];
    for (int i = 0; i < 4; ++i)
        UTrowTimesMatrix4<false>(pa + 4 * i, pb, r + 4 * i);
    std::memcpy(out.data(), r, sizeof(r));
}

// The 4x4 matrix with the 3x3 r in its upper-left block and (0, 0, 0, 1) as
// row 3 and column 3.
UT_Matrix4 embed(const UT_Matrix3 &r)
{
    return UT_Matrix4(r[0][0], r[0][1], r[0][2], 0, r[1][0], r[1][1],
                      r[1][2], 0, r[2][0], r[2][1], r[2][2], 0, 0, 0, 0, 1);
}

// Gauss-Jordan elimination with full pivoting in place. The first largest
// remaining element in row-major order is the pivot; the matrix is singular
// when no candidate remains, a column is used twice or the pivot's
// magnitude is at most tol.
template <typename T>
int gaussJordan4(T a[4][4], T tol)
{
    int ipiv[4] = {0, 0, 0, 0};
    int indxr[4], indxc[4];
    for (int pass = 0; pass < 4; ++pass) {
        T big = T(-1);
        int irow = 0, icol = 0;
        for (int j = 0; j < 4; ++j) {
            if (ipiv[j] == 1)
                continue;
            for (int k = 0; k < 4; ++k) {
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
        if (std::fabs(a[irow][icol]) <= tol)
            return 1;
        ++ipiv[icol];
        indxr[pass] = irow;
        indxc[pass] = icol;
        if (irow != icol)
            for (int k = 0; k < 4; ++k) {
                T t = a[irow][k];
                a[irow][k] = a[icol][k];
                a[icol][k] = t;
            }
        const T p = T(1) / a[icol][icol];
        a[icol][icol] = T(1);
        for (int k = 0; k < 4; ++k)
            a[icol][k] *= p;
        for (int l = 0; l < 4; ++l) {
            if (l == icol)
                continue;
            const T d = a[l][icol];
            a[l][icol] = T(0);
            for (int k = 0; k < 4; ++k)
                a[l][k] -= a[icol][k] * d;
        }
    }
    for (int pass = 3; pass >= 0; --pass) {
        if (indxr[pass] != indxc[pass])
            for (int k = 0; k < 4; ++k) {
                T t = a[k][indxr[pass]];
                a[k][indxr[pass]] = a[k][indxc[pass]];
                a[k][indxc[pass]] = t;
            }
    }
    return 0;
}

// The signed cofactor of [row][col] of a (row and col within 0..3).
inline double cofactorOf(const double a[4][4], int row, int col)
{
    static const int others[4][3] = {
        {1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
    const int *r = others[row];
    const int *c = others[col];
    const double *r0 = a[r[0]], *r1 = a[r[1]], *r2 = a[r[2]];
    const double minor =
        r0[c[0]] * (r1[c[1]] * r2[c[2]] - r1[c[2]] * r2[c[1]]) +
        r0[c[1]] * (r1[c[2]] * r2[c[0]] - r1[c[0]] * r2[c[2]]) +
        r0[c[2]] * (r1[c[0]] * r2[c[1]] - r1[c[1]] * r2[c[0]]);
    return ((row + col) & 1) ? -minor : minor;
}

bool canNormalize(const UT_Vector3 &v)
{
    return v.length2() > kNormalizeMin;
}

} // namespace

UT_Matrix4 &UT_Matrix4::operator=(const UT_DMatrix4 &src)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = float(src[i][j]);
    return *this;
}

UT_Matrix4 &UT_Matrix4::operator=(const UT_DMatrix3 &src)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = (i < 3 && j < 3) ? float(src[i][j])
                                       : (i == j ? 1.0f : 0.0f);
    return *this;
}

UT_Matrix4 &UT_Matrix4::operator=(const UT_Matrix3 &src)
{
    *this = embed(src);
    return *this;
}

int UT_Matrix4::operator==(const UT_Matrix4 &b) const
{
    if (this == &b)
        return 1;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m[i][j] != b.m[i][j])
                return 0;
    return 1;
}

UT_Matrix4 &UT_Matrix4::operator*=(const UT_Matrix4 &b)
{
    multiply4(*this, b, *this);
    return *this;
}

void UT_Matrix4::leftMult(const UT_Matrix4 &b)
{
    multiply4(b, *this, *this);
}

void UT_Matrix4::addOuterProduct(float k, const UT_Vector4 &a,
                                 const UT_Vector4 &b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = float(m[i][j] + double(k) * a[i] * b[j]);
}

void UT_Matrix4::transpose(UT_Matrix4 &out) const
{
    const UT_Matrix4 src(*this);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i][j] = src.m[j][i];
}

double UT_Matrix4::coFactor(int row, int col) const
{
    if (row < 0 || col < 0 || row > 3 || col > 3)
        return 0.0;
    double a[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            a[i][j] = m[i][j];
    return cofactorOf(a, row, col);
}

int UT_Matrix4::invert(float tol)
{
    if (gaussJordan4<float>(m, tol))
        return 1;
    // A tiny pivot (or a non-number among the elements) leaves infinities or
    // non-numbers behind: that is no inverse.
    return allFinite(data(), 16) ? 0 : 1;
}

int UT_Matrix4::invert(UT_Matrix4 &out) const
{
    if (&out != this)
        out = *this;
    return out.invert(0.0f);
}

int UT_Matrix4::invertDouble()
{
    double a[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            a[i][j] = m[i][j];
    const int status = gaussJordan4<double>(a, 0.0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = float(a[i][j]);
    if (status)
        return 1;
    // An inverse too large for floats is no inverse.
    return allFinite(data(), 16) ? 0 : 1;
}

int UT_Matrix4::invertDouble(UT_Matrix4 &out) const
{
    if (&out != this)
        out = *this;
    return out.invertDouble();
}

int UT_Matrix4::cofactorInvert()
{
    return cofactorInvert(*this);
}

int UT_Matrix4::cofactorInvert(UT_Matrix4 &out) const
{
    double a[4][4], cof[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            a[i][j] = m[i][j];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            cof[i][j] = cofactorOf(a, i, j);
    const double det = m[0][0] * cof[0][0] + m[0][1] * cof[0][1] +
                       m[0][2] * cof[0][2] + m[0][3] * cof[0][3];
    if (!(std::fabs(det) >= kFltEpsilon))
        return 1;
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[4 * i + j] = float(cof[j][i] / det);
    if (!allFinite(r, 16))
        return 1;
    std::memcpy(out.data(), r, sizeof(r));
    return 0;
}

UT_Matrix4 UT_Matrix4::rotationMat(UT_Vector3 &axis, float angle,
                                   int normalizeAxis)
{
    return embed(UT_Matrix3::rotationMat(axis, angle, normalizeAxis));
}

UT_Matrix4 UT_Matrix4::rotationMat(int axisCode, float angle)
{
    return embed(UT_Matrix3::rotationMat(axisCode, angle));
}

void UT_Matrix4::rotate(UT_Vector3 &axis, float angle, int normalizeAxis)
{
    multiply4(*this, rotationMat(axis, angle, normalizeAxis), *this);
}

void UT_Matrix4::rotate(int axisCode, float angle)
{
    multiply4(*this, rotationMat(axisCode, angle), *this);
}

UT_Matrix4 UT_Matrix4::rotate(UT_Vector3 &axis, float angle,
                              int normalizeAxis) const
{
    UT_Matrix4 r;
    multiply4(*this, rotationMat(axis, angle, normalizeAxis), r);
    return r;
}

UT_Matrix4 UT_Matrix4::rotate(int axisCode, float angle) const
{
    UT_Matrix4 r;
    multiply4(*this, rotationMat(axisCode, angle), r);
    return r;
}

void UT_Matrix4::prerotate(UT_Vector3 &axis, float angle, int normalizeAxis)
{
    multiply4(rotationMat(axis, angle, normalizeAxis), *this, *this);
}

void UT_Matrix4::prerotate(int axisCode, float angle)
{
    multiply4(rotationMat(axisCode, angle), *this, *this);
}

UT_Matrix4 UT_Matrix4::prerotate(UT_Vector3 &axis, float angle,
                                 int normalizeAxis) const
{
    UT_Matrix4 r;
    multiply4(rotationMat(axis, angle, normalizeAxis), *this, r);
    return r;
}

UT_Matrix4 UT_Matrix4::prerotate(int axisCode, float angle) const
{
    UT_Matrix4 r;
    multiply4(rotationMat(axisCode, angle), *this, r);
    return r;
}

void UT_Matrix4::translate(float tx, float ty, float tz)
{
    const double t[3] = {tx, ty, tz};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = float(m[i][j] + double(m[i][3]) * t[j]);
}

UT_Matrix4 UT_Matrix4::translate(float tx, float ty, float tz) const
{
    UT_Matrix4 r(*this);
    r.translate(tx, ty, tz);
    return r;
}

UT_Matrix4 UT_Matrix4::pretranslate(float tx, float ty, float tz) const
{
    UT_Matrix4 r(*this);
    for (int j = 0; j < 4; ++j)
        r.m[3][j] = float(double(tx) * m[0][j] + double(ty) * m[1][j] +
                          double(tz) * m[2][j] + double(m[3][j]));
    return r;
}

UT_Matrix4 UT_Matrix4::scale(float sx, float sy, float sz, float sw) const
{
    const float s[4] = {sx, sy, sz, sw};
    UT_Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = float(double(m[i][j]) * s[j]);
    return r;
}

UT_Matrix4 UT_Matrix4::prescale(float sx, float sy, float sz, float sw) const
{
    const float s[4] = {sx, sy, sz, sw};
    UT_Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = float(double(m[i][j]) * s[i]);
    return r;
}

void UT_Matrix4::stretch(UT_Vector3 &axis, float factor, int normalizeAxis)
{
    if (normalizeAxis)
        axis.normalize();
    const double f = double(factor) - 1.0;
    UT_Matrix4 s;
    s.identity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            s.m[i][j] = float((i == j ? 1.0 : 0.0) + f * axis[i] * axis[j]);
    multiply4(*this, s, *this);
}

UT_Matrix4 UT_Matrix4::stretch(UT_Vector3 &axis, float factor,
                               int normalizeAxis) const
{
    UT_Matrix4 r(*this);
    r.stretch(axis, factor, normalizeAxis);
    return r;
}

void UT_Matrix4::alignFrames(UT_Vector3 &a1, UT_Vector3 &b1, UT_Vector3 &a2,
                             UT_Vector3 &b2, int normalize)
{
    if (normalize) {
        a1.normalize();
        b1.normalize();
        a2.normalize();
        b2.normalize();
    }
    UT_Vector3 c1 = cross(a1, b1);
    c1.normalize();
    const UT_Matrix4 f1(a1.x(), b1.x(), c1.x(), 0, a1.y(), b1.y(), c1.y(), 0,
                        a1.z(), b1.z(), c1.z(), 0, 0, 0, 0, 1);
    multiply4(*this, f1, *this);
    UT_Vector3 c2 = cross(a2, b2);
    c2.normalize();
    const UT_Matrix4 f2(a2.x(), a2.y(), a2.z(), 0, b2.x(), b2.y(), b2.z(), 0,
                        c2.x(), c2.y(), c2.z(), 0, 0, 0, 0, 1);
    multiply4(*this, f2, *this);
}

UT_Matrix4 UT_Matrix4::alignFrames(UT_Vector3 &a1, UT_Vector3 &b1,
                                   UT_Vector3 &a2, UT_Vector3 &b2,
                                   int normalize) const
{
    UT_Matrix4 r(*this);
    r.alignFrames(a1, b1, a2, b2, normalize);
    return r;
}

void UT_Matrix4::extractRotation(UT_Matrix3 &out) const
{
    const UT_Vector3 zero(0, 0, 0);
    UT_Vector3 x(m[0][0], m[0][1], m[0][2]);
    UT_Vector3 y(m[1][0], m[1][1], m[1][2]);
    UT_Vector3 z(m[2][0], m[2][1], m[2][2]);
    x.normalize();
    y.normalize();
    z.normalize();
    out.identity();
    int count = 0;
    if (x == zero) {
        // Rebuilt from the other two axes, which need not be perpendicular.
        x = cross(y, z);
        x.normalize();
        count = 1;
    }
    if (y == zero) {
        y = cross(z, x);
        y.normalize();
        count += 1;
    } else if (canNormalize(x)) {
        const double k = y.dot(x) / x.dot(x);
        y = UT_Vector3(float(y.x() - x.x() * k), float(y.y() - x.y() * k),
                       float(y.z() - x.z() * k));
        y.normalize();
    }
    if (z == zero)
        count += 1;
    // Two missing axes, or axes that collapse onto one line, leave no
    // rotation to extract.
    if (count > 1 || !canNormalize(x) || !canNormalize(y))
        return;
    UT_Vector3 w = cross(x, y);
    w.normalize();
    out = UT_Matrix3(x.x(), x.y(), x.z(), y.x(), y.y(), y.z(), w.x(), w.y(),
                     w.z());
}

void UT_Matrix4::instance(UT_Matrix4 &out, const UT_Vector3 &P,
                          const UT_Vector3 &N, float pscale,
                          const UT_Vector3 *up, const UT_Quaternion *rot,
                          const UT_Vector3 *trans,
                          const UT_Quaternion *orient)
{
    const UT_Vector3 t = trans ? *trans : UT_Vector3(0, 0, 0);
    UT_Matrix3 r;
    const double n2 = orient ? orient->norm2() : 0.0;
    if (orient && (n2 < -1e-5 || n2 > 1e-5)) {
        orient->getRotationMatrix(r);
        if (rot) {
            UT_Matrix3 q;
            rot->getRotationMatrix(q);
            r *= q;
        }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r[i][j] = float(double(r[i][j]) * pscale);
    } else {
        UT_Matrix3::instanceRotation(r, N, pscale, up, rot);
    }
    out = embed(r);
    out.m[3][0] = P.x() + t.x();
    out.m[3][1] = P.y() + t.y();
    out.m[3][2] = P.z() + t.z();
}

int UT_Matrix4::load(std::istream &is, int binary)
{
    if (!binary) {
        is >> *this;
        return (is.rdstate() != std::ios::goodbit) ? -1 : 0;
    }
    char tag[10];
    is.read(tag, sizeof(tag));
    if (!is || std::memcmp(tag, "UT_Matrix4", sizeof(tag)) != 0)
        return -1;
    float *e = data();
    for (int i = 0; i < 16; ++i) {
        float v;
        if (!UTread(is, &v, 1))
            return -1;
        e[i] = v;
    }
    return 0;
}

UT_Matrix4 operator*(const UT_Matrix4 &a, const UT_Matrix4 &b)
{
    UT_Matrix4 r;
    multiply4(a, b, r);
    return r;
}

UT_Matrix4 operator+(const UT_Matrix4 &a, const UT_Matrix4 &b)
{
    UT_Matrix4 r;
    for (int i = 0; i < 16; ++i)
        r.data()[i] = float(double(a.data()[i]) + b.data()[i]);
    return r;
}

UT_Matrix4 operator-(const UT_Matrix4 &a, const UT_Matrix4 &b)
{
    UT_Matrix4 r;
    for (int i = 0; i < 16; ++i)
        r.data()[i] = float(double(a.data()[i]) - b.data()[i]);
    return r;
}

UT_Matrix4 operator+(const UT_Matrix4 &a, const UT_Vector4 &v)
{
    UT_Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i][j] = float(double(a[i][j]) + v[i]);
    return r;
}

UT_Matrix4 operator+(const UT_Vector4 &v, const UT_Matrix4 &a)
{
    return a + v;
}

UT_Matrix4 operator-(const UT_Matrix4 &a, const UT_Vector4 &v)
{
    UT_Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i][j] = float(double(a[i][j]) - v[i]);
    return r;
}

UT_Matrix4 operator-(const UT_Vector4 &v, const UT_Matrix4 &a)
{
    UT_Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i][j] = float(double(v[i]) - a[i][j]);
    return r;
}

UT_Matrix4 operator+(const UT_Matrix4 &a, float k)
{
    UT_Matrix4 r;
    for (int i = 0; i < 16; ++i)
        r.data()[i] = float(double(a.data()[i]) + k);
    return r;
}

UT_Matrix4 operator+(float k, const UT_Matrix4 &a)
{
    return a + k;
}

UT_Matrix4 operator-(float k, const UT_Matrix4 &a)
{
    UT_Matrix4 r;
    for (int i = 0; i < 16; ++i)
        r.data()[i] = float(double(k) - a.data()[i]);
    return r;
}

UT_Matrix4 operator*(const UT_Matrix4 &a, float k)
{
    UT_Matrix4 r;
    for (int i = 0; i < 16; ++i)
        r.data()[i] = float(double(a.data()[i]) * k);
    return r;
}

UT_Matrix4 operator*(float k, const UT_Matrix4 &a)
{
    return a * k;
}

UT_Matrix4 operator/(float k, const UT_Matrix4 &a)
{
    UT_Matrix4 r;
    for (int i = 0; i < 16; ++i)
        r.data()[i] = float(double(k) / a.data()[i]);
    return r;
}

std::istream &operator>>(std::istream &is, UT_Matrix4 &m)
{
    // The leading word is bounded; a longer word leaves its rest in the
    // stream, where it fails as a number.
    char word[256];
    is >> std::setw(sizeof(word)) >> word;
    for (int i = 0; i < 16 && is; ++i) {
        float v;
        if (is >> v)
            m.data()[i] = v;
    }
    return is;
}
