#include "math/UT_Quaternion.h"

#include <cmath>

#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"

namespace {

// Near-zero bound for squared norms and dot-product differences.
const double theTol = 1e-5;
const double thePi = 3.141592653589793;

// Above this magnitude the angle is reduced by fmod before the whole-turn
// loop, so that the loop ends for every input (a float this large cannot
// change by 360 anyway).
const float theLoopLimit = 36000.0f;

// sin x for x in [0, pi] by its odd series folded at pi/2 (terms up to
// x^19, error below 3e-16); the library's sin elsewhere. Interpolation
// weights need two sines per call and are rounded to float afterwards, so
// the series changes a weight by at most one float step, and rarely.
inline double
sinHalfTurn(double x)
{
    if (!(x >= 0.0 && x <= thePi))
        return std::sin(x);
    // Folded without a branch: which half x lies in is not predictable.
    const double r = thePi - x;
    const double y = x < r ? x : r;
    const double y2 = y * y;
    const double y4 = y2 * y2;
    const double y8 = y4 * y4;
    // Coefficients -1/3!, 1/5!, ..., -1/19!, in pairs for a short chain.
    const double a0 = -1.0 / 6.0 + y2 * (1.0 / 120.0);
    const double a1 = -1.0 / 5040.0 + y2 * (1.0 / 362880.0);
    const double a2 = -1.0 / 39916800.0 + y2 * (1.0 / 6227020800.0);
    const double a3 = -1.0 / 1307674368000.0 + y2 * (1.0 / 355687428096000.0);
    const double a4 = -1.0 / 121645100408832000.0;
    const double p = (a0 + y4 * a1) + y8 * ((a2 + y4 * a3) + y8 * a4);
    return y + y * (y2 * p);
}

// sinHalfTurn of a and of b, into sa and sb. Where the vector extensions
// exist and both lie in [0, pi], the two series run side by side in the two
// lanes of one register: each lane does the scalar operations in the same
// order, so the bits are sinHalfTurn's.
inline void
sinHalfTurn2(double a, double b, double &sa, double &sb)
{
#if defined(__GNUC__) || defined(__clang__)
    typedef double Double2 __attribute__((vector_size(16)));
    if (a >= 0.0 && a <= thePi && b >= 0.0 && b <= thePi) {
        const Double2 x = {a, b};
        const Double2 pi = {thePi, thePi};
        const Double2 r = pi - x;
        const Double2 y = x < r ? x : r;
        const Double2 y2 = y * y;
        const Double2 y4 = y2 * y2;
        const Double2 y8 = y4 * y4;
        const Double2 c0 = {-1.0 / 6.0, -1.0 / 6.0};
        const Double2 c1 = {1.0 / 120.0, 1.0 / 120.0};
        const Double2 c2 = {-1.0 / 5040.0, -1.0 / 5040.0};
        const Double2 c3 = {1.0 / 362880.0, 1.0 / 362880.0};
        const Double2 c4 = {-1.0 / 39916800.0, -1.0 / 39916800.0};
        const Double2 c5 = {1.0 / 6227020800.0, 1.0 / 6227020800.0};
        const Double2 c6 = {-1.0 / 1307674368000.0, -1.0 / 1307674368000.0};
        const Double2 c7 = {1.0 / 355687428096000.0,
                            1.0 / 355687428096000.0};
        const Double2 c8 = {-1.0 / 121645100408832000.0,
                            -1.0 / 121645100408832000.0};
        const Double2 a0 = c0 + y2 * c1;
        const Double2 a1 = c2 + y2 * c3;
        const Double2 a2 = c4 + y2 * c5;
        const Double2 a3 = c6 + y2 * c7;
        const Double2 p = (a0 + y4 * a1) + y8 * ((a2 + y4 * a3) + y8 * c8);
        const Double2 v = y + y * (y2 * p);
        sa = v[0];
        sb = v[1];
        return;
    }
#endif
    sa = sinHalfTurn(a);
    sb = sinHalfTurn(b);
}

// The Hamilton product p·q in double precision.
inline void
hamilton(double px, double py, double pz, double pw, double qx, double qy,
         double qz, double qw, double out[4])
{
    out[0] = pw * qx + qw * px + (py * qz - pz * qy);
    out[1] = pw * qy + qw * py + (pz * qx - px * qz);
    out[2] = pw * qz + qw * pz + (px * qy - py * qx);
    out[3] = pw * qw - (px * qx + py * qy + pz * qz);
}

// The nine elements of the row-vector rotation matrix of (x, y, z, w) with
// the factor s = 2/n (s = 0 gives the identity).
inline void
rotationRows(double x, double y, double z, double w, double s, double r[9])
{
    r[0] = 1.0 - s * (y * y + z * z);
    r[1] = s * (x * y + z * w);
    r[2] = s * (x * z - y * w);
    r[3] = s * (x * y - z * w);
    r[4] = 1.0 - s * (x * x + z * z);
    r[5] = s * (y * z + x * w);
    r[6] = s * (x * z + y * w);
    r[7] = s * (y * z - x * w);
    r[8] = 1.0 - s * (x * x + y * y);
}

// The quaternion of a row-vector rotation matrix given as nine doubles.
void
fromRows(const double m[3][3], float out[4])
{
    double q[4];
    const double tr = m[0][0] + m[1][1] + m[2][2];
    if (tr >= -theTol) {
        double s = std::sqrt(tr + 1.0);
        q[3] = s * 0.5;
        s = 0.5 / s;
        q[0] = (m[1][2] - m[2][1]) * s;
        q[1] = (m[2][0] - m[0][2]) * s;
        q[2] = (m[0][1] - m[1][0]) * s;
    } else {
        int i = (m[0][0] >= m[1][1]) ? 0 : 1;
        if (m[i][i] < m[2][2])
            i = 2;
        const int j = (i + 1) % 3;
        const int k = (j + 1) % 3;
        double s = std::sqrt(m[i][i] - (m[j][j] + m[k][k]) + 1.0);
        q[i] = s * 0.5;
        s = 0.5 / s;
        q[3] = (m[j][k] - m[k][j]) * s;
        q[j] = (m[i][j] + m[j][i]) * s;
        q[k] = (m[i][k] + m[k][i]) * s;
    }
    for (int c = 0; c < 4; ++c)
        out[c] = float(q[c]);
}

} // namespace

void
UT_Quaternion::updateFromAngleAxis(float angleDegrees, UT_Vector3 &axis,
                                   int normalizeAxis)
{
    float angle = angleDegrees;
    if (!std::isfinite(angle)) {
        // No rotation can be meant; give the identity rather than NaNs.
        angle = 0.0f;
    } else if (angle > theLoopLimit || angle < -theLoopLimit) {
        // fmod is exact; a whole number of turns ends at 360 (positive) or
        // 0 (negative, not -0) as the loop below would.
        const float r = std::fmod(angle, 360.0f);
        angle = r != 0.0f ? r : angle > 0.0f ? 360.0f : 0.0f;
    }
    while (angle > 360.0f)
        angle -= 360.0f;
    while (angle < 0.0f)
        angle += 360.0f;

    const float h = angle * 0.0055555557f * 3.14159265f * 0.5f;
    if (normalizeAxis)
        axis.normalize();
    const float s = float(std::sin(double(h)));
    vec[0] = axis.x() * s;
    vec[1] = axis.y() * s;
    vec[2] = axis.z() * s;
    vec[3] = float(std::cos(double(h)));
}

void
UT_Quaternion::updateFromRotationMatrix(const UT_Matrix3 &m)
{
    double d[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            d[r][c] = m[r][c];
    fromRows(d, vec);
}

void
UT_Quaternion::updateFromRotationMatrix(const UT_DMatrix3 &m)
{
    double d[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            d[r][c] = m[r][c];
    fromRows(d, vec);
}

void
UT_Quaternion::getRotationMatrix(UT_DMatrix3 &out) const
{
    const double n = norm2();
    if (n >= -theTol && n <= theTol) {
        out.identity();
        return;
    }
    double r[9];
    rotationRows(vec[0], vec[1], vec[2], vec[3], 2.0 / n, r);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = r[3 * i + j];
}

void
UT_Quaternion::getRotationMatrix(UT_Matrix3 &out) const
{
    const double n = norm2();
    if (n >= -theTol && n <= theTol) {
        out.identity();
        return;
    }
    double r[9];
    rotationRows(vec[0], vec[1], vec[2], vec[3], 2.0 / n, r);
    float *o = out.data();
    for (int i = 0; i < 9; ++i)
        o[i] = float(r[i]);
}

void
UT_Quaternion::getTransformMatrix(UT_Matrix4 &out) const
{
    const double n = norm2();
    const double s = (n <= 0.0) ? 0.0 : 2.0 / n;
    double r[9];
    rotationRows(vec[0], vec[1], vec[2], vec[3], s, r);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out[i][j] = float(r[3 * i + j]);
        out[i][3] = 0.0f;
    }
    out[3][0] = 0.0f;
    out[3][1] = 0.0f;
    out[3][2] = 0.0f;
    out[3][3] = 1.0f;
}

void
UT_Quaternion::fromTwoVectors(const UT_Vector3 &a, const UT_Vector3 &b)
{
    const float d = float(a.dot(b));
    if (double(d) - 1.0 >= -theTol) {
        identity();
        return;
    }
    if (double(d) + 1.0 > theTol) {
        const float theta = float(std::acos(double(d)));
        if (theta != 3.1415927f) {
            if (theta == 0.0f) {
                identity();
                return;
            }
            UT_Vector3 axis;
            axis.cross(a, b);
            const double len2 = axis.length2();
            axis.normalize();
            if (!(len2 > UT_VECTOR_NORMALIZE_MIN)) {
                // A zero (or parallel) direction has no axis to turn about.
                identity();
                return;
            }
            const double h = 0.5 * double(theta);
            const float s = float(std::sin(h));
            vec[0] = axis.x() * s;
            vec[1] = axis.y() * s;
            vec[2] = axis.z() * s;
            vec[3] = float(std::cos(h));
            return;
        }
    }

    // Opposite directions: a half turn about an axis perpendicular to a.
    auto small = [](float c) { return c >= -1e-5f && c <= 1e-5f; };
    const float ax = a.x(), ay = a.y(), az = a.z();
    UT_Vector3 axis(0, 0, 0);
    bool last = false;
    if (!small(ax) && !small(ay)) {
        axis.assign(-ay, ax, 0);
    } else if (small(ax) || small(az)) {
        if (small(ay) || small(az))
            last = true;
        else
            axis.assign(0, -az, ay);
    } else {
        axis.assign(-az, 0, ax);
    }
    if (last) {
        if (small(ax) && small(az)) {
            if (small(ay)) {
                identity();
                return;
            }
            axis.assign(1, 0, 0);
        } else {
            axis.assign(0, 1, 0);
        }
    }
    axis.normalize();
    assign(axis.x(), axis.y(), axis.z(), 0.0f);
}

UT_Quaternion &
UT_Quaternion::operator*=(const UT_Quaternion &q)
{
    double r[4];
    hamilton(vec[0], vec[1], vec[2], vec[3], q.vec[0], q.vec[1], q.vec[2],
             q.vec[3], r);
    for (int c = 0; c < 4; ++c)
        vec[c] = float(r[c]);
    return *this;
}

UT_Quaternion &
UT_Quaternion::operator/=(const UT_Quaternion &q)
{
    const double n = q.norm2();
    double r[4];
    hamilton(vec[0], vec[1], vec[2], vec[3], -q.vec[0] / n, -q.vec[1] / n,
             -q.vec[2] / n, q.vec[3] / n, r);
    for (int c = 0; c < 4; ++c)
        vec[c] = float(r[c]);
    return *this;
}

UT_Quaternion
operator*(const UT_Quaternion &a, const UT_Quaternion &b)
{
    UT_Quaternion r(a);
    r *= b;
    return r;
}

UT_Quaternion
operator/(const UT_Quaternion &a, const UT_Quaternion &b)
{
    const double n = b.norm2();
    double r[4];
    hamilton(-b.x() / n, -b.y() / n, -b.z() / n, b.w() / n, a.x(), a.y(),
             a.z(), a.w(), r);
    return UT_Quaternion(float(r[0]), float(r[1]), float(r[2]), float(r[3]));
}

void
UT_Quaternion::power(float t)
{
    // A unit quaternion has |w| ≤ 1; rounding (or a caller's non-unit
    // quaternion) must not turn the angle into NaN.
    double w = vec[3];
    if (w > 1.0)
        w = 1.0;
    else if (w < -1.0)
        w = -1.0;
    const double alpha = std::acos(w);
    const double sa = std::sin(alpha);
    vec[3] = float(std::cos(alpha * t));
    if (sa < -theTol || sa > theTol) {
        const double k = std::sin(alpha * t) / sa;
        vec[0] = float(vec[0] * k);
        vec[1] = float(vec[1] * k);
        vec[2] = float(vec[2] * k);
    }
}

void
UT_Quaternion::interpolate(UT_Quaternion &out, const UT_Quaternion &q1,
                           float t, float keep) const
{
    const double u = 1.0 - (1.0 - double(keep)) * t;
    const double d = dot(q1);
    double s0, s1;
    if (std::fabs(d + 1.0) < theTol || d < -1.0) {
        // Opposite: the path runs through the quaternion perpendicular to
        // this one.
        const double half = 0.5 * thePi;
        s0 = std::sin(u * half);
        s1 = std::sin(double(t) * half);
        const double p[4] = {-vec[1], vec[0], -vec[3], vec[2]};
        float r[4];
        for (int c = 0; c < 4; ++c)
            r[c] = float(s0 * vec[c] + s1 * p[c]);
        out.assign(r[0], r[1], r[2], r[3]);
        return;
    }
    if (std::fabs(d - 1.0) < theTol || d > 1.0) {
        // Nearly equal (or, for non-unit input, beyond): blend linearly.
        s0 = u;
        s1 = t;
    } else {
        const double omega = std::acos(d);
        // sin ω from the dot product itself: one sine fewer, and exact
        // enough in double for every d that reaches this branch.
        const double inv = 1.0 / std::sqrt((1.0 - d) * (1.0 + d));
        sinHalfTurn2(u * omega, double(t) * omega, s0, s1);
        s0 = s0 * inv;
        s1 = s1 * inv;
    }
    float r[4];
    for (int c = 0; c < 4; ++c)
        r[c] = float(s0 * vec[c] + s1 * q1.vec[c]);
    out.assign(r[0], r[1], r[2], r[3]);
}

void
UT_Quaternion::assignCrossDot(const UT_Quaternion &a, const UT_Quaternion &b)
{
    const double ax = a.vec[0], ay = a.vec[1], az = a.vec[2];
    const double bx = b.vec[0], by = b.vec[1], bz = b.vec[2];
    const float x = float(ay * bz - az * by);
    const float y = float(az * bx - ax * bz);
    const float z = float(ax * by - ay * bx);
    const float w = float(ax * bx + ay * by + az * bz);
    assign(x, y, z, w);
}
