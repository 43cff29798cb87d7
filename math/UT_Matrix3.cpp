#include "math/UT_Matrix3.h"

#include "math/UT_DMatrix3.h"
#include "math/UT_DMatrix4.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Quaternion.h"
#include "math/UT_Vector3.h"

#include <cfloat>
#include <cmath>
#include <iomanip>
#include <istream>

namespace {

const double kFltEpsilon = 1.1920928955078125e-7;
const double kPi = 3.141592653589793;

// Squared lengths at or below this cannot be normalised.
const double kNormalizeMin = 1.1754944e-38;

bool allFinite(const float *v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// out = a·b, accumulated in double; out may alias a or b.
void multiply3(const UT_Matrix3 &a, const UT_Matrix3 &b, UT_Matrix3 &out)
{
    float r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = float(double(a[i][0]) * b[0][j] +
                            double(a[i][1]) * b[1][j] +
                            double(a[i][2]) * b[2][j]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = r[i][j];
}

// H(v) = 2·v·vᵀ - I: the half turn about a unit v.
UT_Matrix3 halfTurn(const UT_Vector3 &v)
{
    UT_Matrix3 h;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            h[i][j] = float(2.0 * v[i] * v[j] - (i == j ? 1.0 : 0.0));
    return h;
}

// A vector that the normalisation rule can turn into a unit vector.
bool canNormalize(const UT_Vector3 &v)
{
    return v.length2() > kNormalizeMin;
}

// The matrix S = I + (factor - 1)·n·nᵀ.
UT_Matrix3 stretchMatrix(const UT_Vector3 &n, float factor)
{
    UT_Matrix3 s;
    const double f = double(factor) - 1.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            s[i][j] = float((i == j ? 1.0 : 0.0) + f * n[i] * n[j]);
    return s;
}

// Gauss-Jordan elimination with full pivoting on a 3x3 float matrix in
// place. Returns 1 when a chosen pivot is exactly 0, no candidate remains or
// a column is used twice.
int gaussJordan3(float a[3][3])
{
    int ipiv[3] = {0, 0, 0};
    int indxr[3], indxc[3];
    for (int pass = 0; pass < 3; ++pass) {
        float big = -1.0f;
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
        if (big < 0.0f)
            return 1;
        if (a[irow][icol] == 0.0f)
            return 1;
        ++ipiv[icol];
        indxr[pass] = irow;
        indxc[pass] = icol;
        if (irow != icol)
            for (int k = 0; k < 3; ++k) {
                float t = a[irow][k];
                a[irow][k] = a[icol][k];
                a[icol][k] = t;
            }
        const float p = 1.0f / a[icol][icol];
        a[icol][icol] = 1.0f;
        for (int k = 0; k < 3; ++k)
            a[icol][k] *= p;
        for (int l = 0; l < 3; ++l) {
            if (l == icol)
                continue;
            const float d = a[l][icol];
            a[l][icol] = 0.0f;
            for (int k = 0; k < 3; ++k)
                a[l][k] -= a[icol][k] * d;
        }
    }
    for (int pass = 2; pass >= 0; --pass) {
        if (indxr[pass] != indxc[pass])
            for (int k = 0; k < 3; ++k) {
                float t = a[k][indxr[pass]];
                a[k][indxr[pass]] = a[k][indxc[pass]];
                a[k][indxc[pass]] = t;
            }
    }
    return 0;
}

// Adjugate over determinant into r; 1 when |det| < FLT_EPSILON (or det is
// not a number) or the result does not fit in floats.
int cofactorInverse(const UT_Matrix3 &src, float r[3][3], bool roundInverse)
{
    const double det = src.determinant();
    if (!(std::fabs(det) >= kFltEpsilon))
        return 1;
    const double inv = roundInverse ? double(float(1.0 / det)) : 1.0 / det;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = float(src.coFactor(j, i) * inv);
    return allFinite(&r[0][0], 9) ? 0 : 1;
}

} // namespace

UT_Matrix3::UT_Matrix3(const UT_Matrix4 &src)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = src[i][j];
}

UT_Matrix3::UT_Matrix3(const UT_DMatrix4 &src)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = float(src[i][j]);
}

UT_Matrix3::UT_Matrix3(const UT_DMatrix3 &src)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = float(src[i][j]);
}

int UT_Matrix3::operator==(const UT_Matrix3 &b) const
{
    if (this == &b)
        return 1;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (m[i][j] != b.m[i][j])
                return 0;
    return 1;
}

double UT_Matrix3::rowDot(int i, int j) const
{
    if (i < 0 || j < 0 || i > 2 || j > 2)
        return 0.0;
    return double(m[i][0]) * m[j][0] + double(m[i][1]) * m[j][1] +
           double(m[i][2]) * m[j][2];
}

double UT_Matrix3::determinant() const
{
    const double a00 = m[0][0], a01 = m[0][1], a02 = m[0][2];
    const double a10 = m[1][0], a11 = m[1][1], a12 = m[1][2];
    const double a20 = m[2][0], a21 = m[2][1], a22 = m[2][2];
    return a00 * (a11 * a22 - a12 * a21) + a01 * (a12 * a20 - a10 * a22) +
           a02 * (a10 * a21 - a11 * a20);
}

double UT_Matrix3::coFactor(int row, int col) const
{
    if (row < 0 || col < 0 || row > 2 || col > 2)
        return 0.0;
    int r[2], c[2];
    for (int i = 0, n = 0; i < 3; ++i)
        if (i != row)
            r[n++] = i;
    for (int j = 0, n = 0; j < 3; ++j)
        if (j != col)
            c[n++] = j;
    const double minor = double(m[r[0]][c[0]]) * m[r[1]][c[1]] -
                         double(m[r[0]][c[1]]) * m[r[1]][c[0]];
    return ((row + col) & 1) ? -minor : minor;
}

void UT_Matrix3::transpose(UT_Matrix3 &out) const
{
    const UT_Matrix3 src(*this);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = src.m[j][i];
}

UT_Matrix3 &UT_Matrix3::operator*=(const UT_Matrix3 &b)
{
    multiply3(*this, b, *this);
    return *this;
}

int UT_Matrix3::invert()
{
    if (gaussJordan3(m))
        return 1;
    // A pivot that is tiny but not zero can overflow the inverse; such a
    // result is no inverse and is reported as singular.
    return allFinite(data(), 9) ? 0 : 1;
}

int UT_Matrix3::invert(UT_Matrix3 &out) const
{
    if (&out != this)
        out = *this;
    return out.invert();
}

int UT_Matrix3::cofactorInvert()
{
    float r[3][3];
    if (cofactorInverse(*this, r, false))
        return 1;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = r[i][j];
    return 0;
}

int UT_Matrix3::cofactorInvert(UT_Matrix3 &out) const
{
    float r[3][3];
    if (cofactorInverse(*this, r, true))
        return 1;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = r[i][j];
    return 0;
}

int UT_Matrix3::solve(float x, float y, float z, UT_Vector3 &out) const
{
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
    const float f[3] = {float(r[0]), float(r[1]), float(r[2])};
    if (!allFinite(f, 3))
        return 1;
    out.assign(f[0], f[1], f[2]);
    return 0;
}

UT_Matrix3 UT_Matrix3::rotationMat(UT_Vector3 &axis, float angle,
                                   int normalizeAxis)
{
    if (normalizeAxis)
        axis.normalize();
    const double c = std::cos(double(angle));
    const double s = std::sin(double(angle));
    const double t = 1.0 - c;
    const double x = axis.x(), y = axis.y(), z = axis.z();
    return UT_Matrix3(float(t * x * x + c), float(t * x * y + s * z),
                      float(t * x * z - s * y), float(t * x * y - s * z),
                      float(t * y * y + c), float(t * y * z + s * x),
                      float(t * x * z + s * y), float(t * y * z - s * x),
                      float(t * z * z + c));
}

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

void UT_Matrix3::rotate(UT_Vector3 &axis, float angle, int normalizeAxis)
{
    multiply3(*this, rotationMat(axis, angle, normalizeAxis), *this);
}

void UT_Matrix3::rotate(int axisCode, float angle)
{
    multiply3(*this, rotationMat(axisCode, angle), *this);
}

UT_Matrix3 UT_Matrix3::rotate(UT_Vector3 &axis, float angle,
                              int normalizeAxis) const
{
    UT_Matrix3 r;
    multiply3(*this, rotationMat(axis, angle, normalizeAxis), r);
    return r;
}

UT_Matrix3 UT_Matrix3::rotate(int axisCode, float angle) const
{
    UT_Matrix3 r;
    multiply3(*this, rotationMat(axisCode, angle), r);
    return r;
}

void UT_Matrix3::prerotate(UT_Vector3 &axis, float angle, int normalizeAxis)
{
    multiply3(rotationMat(axis, angle, normalizeAxis), *this, *this);
}

void UT_Matrix3::prerotate(int axisCode, float angle)
{
    multiply3(rotationMat(axisCode, angle), *this, *this);
}

UT_Matrix3 UT_Matrix3::prerotate(UT_Vector3 &axis, float angle,
                                 int normalizeAxis) const
{
    UT_Matrix3 r;
    multiply3(rotationMat(axis, angle, normalizeAxis), *this, r);
    return r;
}

UT_Matrix3 UT_Matrix3::prerotate(int axisCode, float angle) const
{
    UT_Matrix3 r;
    multiply3(rotationMat(axisCode, angle), *this, r);
    return r;
}

UT_Matrix3 UT_Matrix3::scale(float sx, float sy, float sz) const
{
    const float s[3] = {sx, sy, sz};
    UT_Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = float(double(m[i][j]) * s[j]);
    return r;
}

UT_Matrix3 UT_Matrix3::prescale(float sx, float sy, float sz) const
{
    const float s[3] = {sx, sy, sz};
    UT_Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = float(double(m[i][j]) * s[i]);
    return r;
}

void UT_Matrix3::stretch(UT_Vector3 &axis, float factor, int normalizeAxis)
{
    if (normalizeAxis)
        axis.normalize();
    multiply3(*this, stretchMatrix(axis, factor), *this);
}

UT_Matrix3 UT_Matrix3::stretch(UT_Vector3 &axis, float factor,
                               int normalizeAxis) const
{
    if (normalizeAxis)
        axis.normalize();
    UT_Matrix3 r;
    multiply3(*this, stretchMatrix(axis, factor), r);
    return r;
}

void UT_Matrix3::shearXY(float k)
{
    for (int i = 0; i < 3; ++i)
        m[i][0] = float(m[i][0] + double(k) * m[i][1]);
}

void UT_Matrix3::shearXZ(float k)
{
    for (int i = 0; i < 3; ++i)
        m[i][0] = float(m[i][0] + double(k) * m[i][2]);
}

void UT_Matrix3::shearYZ(float k)
{
    for (int i = 0; i < 3; ++i)
        m[i][1] = float(m[i][1] + double(k) * m[i][2]);
}

UT_Matrix3 UT_Matrix3::translate(float tx, float ty) const
{
    UT_Matrix3 r;
    for (int i = 0; i < 3; ++i) {
        r.m[i][0] = float(m[i][0] + double(tx) * m[i][2]);
        r.m[i][1] = float(m[i][1] + double(ty) * m[i][2]);
        r.m[i][2] = m[i][2];
    }
    return r;
}

UT_Matrix3 UT_Matrix3::pretranslate(float tx, float ty) const
{
    UT_Matrix3 r(*this);
    for (int j = 0; j < 3; ++j)
        r.m[2][j] = float(double(tx) * m[0][j] + double(ty) * m[1][j] +
                          double(m[2][j]));
    return r;
}

void UT_Matrix3::alignFrames(UT_Vector3 &a1, UT_Vector3 &b1, UT_Vector3 &a2,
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
    UT_Vector3 c2 = cross(a2, b2);
    c2.normalize();
    const UT_Matrix3 f1(a1.x(), b1.x(), c1.x(), a1.y(), b1.y(), c1.y(),
                        a1.z(), b1.z(), c1.z());
    const UT_Matrix3 f2(a2.x(), a2.y(), a2.z(), b2.x(), b2.y(), b2.z(),
                        c2.x(), c2.y(), c2.z());
    multiply3(*this, f1, *this);
    multiply3(*this, f2, *this);
}

UT_Matrix3 UT_Matrix3::alignFrames(UT_Vector3 &a1, UT_Vector3 &b1,
                                   UT_Vector3 &a2, UT_Vector3 &b2,
                                   int normalize) const
{
    UT_Matrix3 r(*this);
    r.alignFrames(a1, b1, a2, b2, normalize);
    return r;
}

int UT_Matrix3::rotationBetween(UT_Vector3 &from, UT_Vector3 &to,
                                UT_Matrix3 &out, int normalize)
{
    if (normalize) {
        from.normalize();
        to.normalize();
    }
    // A direction of no length turns nowhere.
    if (!canNormalize(from) || !canNormalize(to))
        return 1;
    UT_Vector3 h = from + to;
    if (h.isZero(1e-5f) || !canNormalize(h))
        return 1;
    h.normalize();
    multiply3(halfTurn(from), halfTurn(h), out);
    return 0;
}

UT_Matrix3 UT_Matrix3::rotationBetween(UT_Vector3 &from, UT_Vector3 &to,
                                       UT_Vector3 &half, int normalize)
{
    if (normalize) {
        from.normalize();
        to.normalize();
    }
    UT_Matrix3 r;
    r.identity();
    if (!canNormalize(from) || !canNormalize(to))
        return r;
    UT_Vector3 h = from + to;
    if (h.isZero(1e-5f) || !canNormalize(h))
        return r;
    h.normalize();
    half = h;
    multiply3(halfTurn(from), halfTurn(h), r);
    return r;
}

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
    UT_Vector3 y = up - z * d;
    if (!canNormalize(y)) {
        out.identity();
        return;
    }
    y.normalize();
    const UT_Vector3 x = cross(y, z);
    out = UT_Matrix3(x.x(), x.y(), x.z(), y.x(), y.y(), y.z(), z.x(), z.y(),
                     z.z());
}

static double clampUnit(double u)
{
    if (u >= 1.0)
        return 1.0;
    if (u <= -1.0)
        return -1.0;
    return u;
}

void UT_Matrix3::lookAt(const UT_Vector3 &from, const UT_Vector3 &to,
                        UT_Matrix3 &out, float rollDegrees)
{
    const UT_Vector3 d = to - from;
    out.identity();
    if (rollDegrees != 0.0f)
        out.rotate(4, float(double(rollDegrees * 0.0055555557f) * kPi));
    const double q = d.length2();
    if (!(q > 0.0))
        return;
    const float rx = float(std::asin(clampUnit(d.y() / std::sqrt(q))));
    if (rx != 0.0f)
        out.rotate(1, rx);
    const double h = double(d.x()) * d.x() + double(d.z()) * d.z();
    if (!(h > 0.0))
        return;
    float ry = float(std::asin(clampUnit(-d.x() / std::sqrt(h))));
    if (d.z() > 0.0f) {
        const float pi = 3.1415927f;
        ry = (ry <= 0.0f) ? -pi - ry : pi - ry;
    }
    if (ry != 0.0f)
        out.rotate(2, ry);
}

int UT_Matrix3::frameFromVectors(UT_Vector3 &a, UT_Vector3 &b,
                                 UT_Matrix3 &out, int normalize)
{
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
        b -= a * d;
        b.normalize();
    }
    const UT_Vector3 x = cross(b, a);
    out = UT_Matrix3(x.x(), x.y(), x.z(), b.x(), b.y(), b.z(), a.x(), a.y(),
                     a.z());
    return 1;
}

void UT_Matrix3::instanceRotation(UT_Matrix3 &out, const UT_Vector3 &N,
                                  float scale, const UT_Vector3 *up,
                                  const UT_Quaternion *rot)
{
    // A direction that is near zero (or not a number) gives no turn.
    if (N.isZero(1e-5f) || !canNormalize(N)) {
        out.identity();
    } else if (up && !up->isZero(1e-5f)) {
        makeLookAt(N, UT_Vector3(0, 0, 0), *up, out);
    } else {
        const UT_Vector3 z(0, 0, 1);
        UT_Vector3 n(N);
        n.normalize();
        UT_Vector3 h = z + n;
        if (h.isZero(1e-5f)) {
            out = UT_Matrix3(-1, 0, 0, 0, 1, 0, 0, 0, -1);
        } else {
            h.normalize();
            multiply3(halfTurn(z), halfTurn(h), out);
        }
    }
    if (rot) {
        UT_Matrix3 r;
        rot->getRotationMatrix(r);
        multiply3(out, r, out);
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = float(double(out.m[i][j]) * scale);
}

void UT_Matrix3::orthonormalize(UT_Vector3 *scales)
{
    double row2[3], col2[3];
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
        const double test = std::fabs(rowDot(0, 1)) +
                            std::fabs(rowDot(1, 2)) +
                            std::fabs(rowDot(0, 2));
        if (!(test > 0.0001))
            break;
    }
}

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

UT_Matrix3 operator*(const UT_Matrix3 &a, const UT_Matrix3 &b)
{
    UT_Matrix3 r;
    multiply3(a, b, r);
    return r;
}

UT_Matrix3 operator+(const UT_Matrix3 &a, const UT_Matrix3 &b)
{
    UT_Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = float(double(a[i][j]) + b[i][j]);
    return r;
}

UT_Matrix3 operator-(const UT_Matrix3 &a, const UT_Matrix3 &b)
{
    UT_Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = float(double(a[i][j]) - b[i][j]);
    return r;
}

UT_Matrix3 operator+(const UT_Matrix3 &a, const UT_Vector3 &v)
{
    UT_Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = float(double(a[i][j]) + v[i]);
    return r;
}

UT_Matrix3 operator+(const UT_Vector3 &v, const UT_Matrix3 &a)
{
    return a + v;
}

UT_Matrix3 operator-(const UT_Matrix3 &a, const UT_Vector3 &v)
{
    UT_Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = float(double(a[i][j]) - v[i]);
    return r;
}

UT_Matrix3 operator-(const UT_Vector3 &v, const UT_Matrix3 &a)
{
    UT_Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = float(double(v[i]) - a[i][j]);
    return r;
}

UT_Matrix3 operator+(const UT_Matrix3 &a, float k)
{
    UT_Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = float(double(a[i][j]) + k);
    return r;
}

UT_Matrix3 operator-(float k, const UT_Matrix3 &a)
{
    UT_Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = float(double(k) - a[i][j]);
    return r;
}

UT_Matrix3 operator*(const UT_Matrix3 &a, float k)
{
    UT_Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = float(double(a[i][j]) * k);
    return r;
}

UT_Matrix3 operator*(float k, const UT_Matrix3 &a)
{
    return a * k;
}

UT_Matrix3 operator/(float k, const UT_Matrix3 &a)
{
    UT_Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = float(double(k) / a[i][j]);
    return r;
}

std::istream &operator>>(std::istream &is, UT_Matrix3 &m)
{
    // The leading word is bounded; a longer word leaves its rest in the
    // stream, where it fails as a number.
    char word[256];
    is >> std::setw(sizeof(word)) >> word;
    for (int i = 0; i < 9 && is; ++i) {
        float v;
        if (is >> v)
            m.data()[i] = v;
    }
    return is;
}
