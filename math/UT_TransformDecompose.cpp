// Taking transforms apart: scales and shears by Gram-Schmidt, Euler angles
// for each rotation order, angles continuous with a reference, and the full
// decomposition of a 4x4 matrix for a transform order.
#include <cfloat>
#include <cmath>

#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_TransformOrder.h"
#include "math/UT_Vector3.h"

namespace {

// π and 2π as the floats the angle routines use.
const double theFPi = double(3.1415927f);
const double theF2Pi = double(6.2831855f);
const double thePi = 3.141592653589793;

inline double
clamp1(double x)
{
    return x >= 1.0 ? 1.0 : (x <= -1.0 ? -1.0 : x);
}

// ±1 within a margin of 1e-5, so that angles near ±π/2 snap to ±π/2.
inline double
clamp9(double x)
{
    if (x >= 0.99999)
        return 1.0;
    if (x < -0.99999)
        return -1.0;
    return x;
}

inline int
signOf(double x)
{
    return x > 0 ? 1 : (x < 0 ? -1 : 0);
}

// fmod into [-π, π).
inline double
wrapPi(double x)
{
    double f = std::fmod(x, theF2Pi);
    if (f >= theFPi)
        f -= theF2Pi;
    else if (f < -theFPi)
        f += theF2Pi;
    return f;
}

inline double
dot3(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline void
cross3(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The angle in [-π/2, 3π/2] with sine s and a cosine of the sign of c (π
// being the float 3.1415927 on the far side, as in asin-based code: a sine
// of exactly 0 with a negative cosine gives that float).
inline double
sinCosAngle(double s, double c)
{
    if (!(c < 0))
        return std::atan2(s, std::fabs(c) > 0 ? c : 0.0);
    if (s == 0)
        return theFPi;
    double x = std::atan2(s, c);
    if (x < 0)
        x += 2 * thePi;
    return x;
}

// A row whose squared length is at most the smallest normal float has no
// direction: its scale is 0 and the row is rebuilt from the others.
inline bool
degenerate(double len2)
{
    return !(len2 > double(FLT_MIN));
}

// The unit vector of the coordinate axis least aligned with v, made
// perpendicular to the unit vector v.
void
perpendicular(const double v[3], double out[3])
{
    int k = 0;
    if (std::fabs(v[1]) < std::fabs(v[k]))
        k = 1;
    if (std::fabs(v[2]) < std::fabs(v[k]))
        k = 2;
    double e[3] = {0, 0, 0};
    e[k] = 1;
    const double d = dot3(e, v);
    for (int i = 0; i < 3; ++i)
        out[i] = e[i] - d * v[i];
    const double len = std::sqrt(dot3(out, out));
    for (int i = 0; i < 3; ++i)
        out[i] /= len;
}

// One of the two Euler triples of a rotation, for the axis triple (i, j, k),
// angles indexed by axis. The reference angles serve in gimbal lock.
void
eulerSolution(const UT_Matrix3 &M, int i, int j, int k, int n,
              const double ref[3], double out[3])
{
    const double sigma = ((i + 2) % 3 == k) ? -1.0 : 1.0;
    const double mik = M[i][k];
    double second = std::asin(clamp9(sigma * mik));
    if (n == 1)
        second = thePi - second;
    const float c2 = float(std::cos(second));
    double first, third;
    if (c2 >= -1e-5f && c2 <= 1e-5f) {
        second = (mik > 0) ? sigma * thePi * 0.5 : -sigma * thePi * 0.5;
        first = ref[i];
        if (mik > 0)
            third = double(UTangleFromSinCos(float(sigma * M[k][j]),
                                             M[j][j])) -
                    first;
        else
            third = double(UTangleFromSinCos(float(-sigma * M[k][j]),
                                             M[j][j])) +
                    first;
        if (n == 1)
            third -= thePi;
    } else {
        const double tau = ((j + 1) % 3 == k) ? 1.0 : -1.0;
        first = std::asin(clamp9(tau * M[j][k] / c2));
        int a = signOf(c2) * signOf(M[k][k]);
        int b = signOf(std::cos(first));
        if (a != 0 && b != 0 && a != b)
            first = thePi - first;
        const double rho = ((i + 1) % 3 == j) ? 1.0 : -1.0;
        third = std::asin(clamp9(rho * M[i][j] / c2));
        a = signOf(c2) * signOf(M[i][i]);
        b = signOf(std::cos(third));
        if (a != 0 && b != 0 && a != b)
            third = thePi - third;
    }
    out[i] = first;
    out[j] = second;
    out[k] = third;
}

// Moves each angle by whole turns toward its reference; returns the sum of
// the squared differences left.
double
moveNear(double angles[3], const double ref[3])
{
    double dist = 0;
    for (int a = 0; a < 3; ++a) {
        double f = std::fmod(angles[a], theF2Pi);
        const double g = std::fmod(ref[a], theF2Pi);
        if (f - g > theFPi)
            f -= theF2Pi;
        if (f - g < -theFPi)
            f += theF2Pi;
        const double d = f - g;
        angles[a] = ref[a] + d;
        dist += d * d;
    }
    return dist;
}

// The reciprocal of an extracted scale; a zero scale has none and gives 0,
// so that the degenerate axis contributes nothing.
inline double
pseudoInverse(double s)
{
    return (s != 0.0 && std::isfinite(1.0 / s)) ? 1.0 / s : 0.0;
}

} // namespace

float
UTangleFromSinCos(float s, float c)
{
    const double alpha = std::asin(clamp9(s));
    const double beta = std::acos(clamp9(c));
    if (std::fabs(wrapPi(alpha - beta)) <= 1e-5)
        return float(alpha);
    const double e = wrapPi(alpha - (theF2Pi - beta));
    if (e < -1e-5)
        return float(thePi - alpha);
    if (e <= 1e-5)
        return float(alpha);
    return float(thePi - alpha);
}

// --- UT_Matrix3 --------------------------------------------------------------

// The rules below serve both precisions: the float and the double matrix
// take transforms apart the same way.
namespace {


// Gram-Schmidt on the rows: the rows become a rotation R and the matrix
// reads S·Sh·R, S = diag(scales) and Sh the unit lower-triangular shear with
// [1][0] = xy, [2][0] = xz, [2][1] = yz. A reflection shows as three
// negative scales. A row with no length left (a flattened axis) gets scale
// 0 and shear 0, and its row of R is completed from the others, so the
// result is always a finite rotation.
template <typename T>
void
extractScalesOf(UT_Matrix3T<T> &M, UT_Vector3 &scales, UT_Vector3 *shears)
{
    double r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = M[i][j];
    bool bad[3] = {false, false, false};
    double s[3];

    // Gram-Schmidt on the rows. A row with no length left gets scale 0 and
    // is filled in below, so that the result is always a rotation.
    double len2 = dot3(r[0], r[0]);
    bad[0] = degenerate(len2);
    s[0] = bad[0] ? 0.0 : std::sqrt(len2);
    if (!bad[0])
        for (int j = 0; j < 3; ++j)
            r[0][j] /= s[0];
    else
        r[0][0] = r[0][1] = r[0][2] = 0;

    const double d01 = dot3(r[1], r[0]);
    for (int j = 0; j < 3; ++j)
        r[1][j] -= d01 * r[0][j];
    len2 = dot3(r[1], r[1]);
    bad[1] = degenerate(len2);
    s[1] = bad[1] ? 0.0 : std::sqrt(len2);
    if (!bad[1])
        for (int j = 0; j < 3; ++j)
            r[1][j] /= s[1];
    else
        r[1][0] = r[1][1] = r[1][2] = 0;

    const double d02 = dot3(r[2], r[0]);
    for (int j = 0; j < 3; ++j)
        r[2][j] -= d02 * r[0][j];
    const double d12 = dot3(r[2], r[1]);
    for (int j = 0; j < 3; ++j)
        r[2][j] -= d12 * r[1][j];
    len2 = dot3(r[2], r[2]);
    bad[2] = degenerate(len2);
    s[2] = bad[2] ? 0.0 : std::sqrt(len2);
    if (!bad[2])
        for (int j = 0; j < 3; ++j)
            r[2][j] /= s[2];
    else
        r[2][0] = r[2][1] = r[2][2] = 0;

    const int nbad = int(bad[0]) + int(bad[1]) + int(bad[2]);
    if (nbad == 3) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r[i][j] = (i == j) ? 1.0 : 0.0;
    } else if (nbad == 2) {
        const int g = !bad[0] ? 0 : (!bad[1] ? 1 : 2);
        const int a = (g + 1) % 3, b = (g + 2) % 3;
        perpendicular(r[g], r[a]);
        cross3(r[g], r[a], r[b]);
    } else if (nbad == 1) {
        const int k = bad[0] ? 0 : (bad[1] ? 1 : 2);
        cross3(r[(k + 1) % 3], r[(k + 2) % 3], r[k]);
    }

    if (shears) {
        shears->assign(bad[1] ? 0.0f : float(d01 / s[1]),
                       bad[2] ? 0.0f : float(d02 / s[2]),
                       bad[2] ? 0.0f : float(d12 / s[2]));
    }

    // A reflection moves into the signs of the three scales.
    double c[3];
    cross3(r[1], r[2], c);
    const double det = dot3(r[0], c);
    if (det < 0) {
        for (int i = 0; i < 3; ++i) {
            s[i] = -s[i];
            for (int j = 0; j < 3; ++j)
                r[i][j] = -r[i][j];
        }
    }
    scales.assign(float(s[0]), float(s[1]), float(s[2]));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            M[i][j] = T(r[i][j]);
}

template <typename T>
int
needsOrthonormalizeOf(const UT_Matrix3T<T> &M)
{
    const double tol = 0.001;
    auto outside = [tol](double x) { return x < -tol || x > tol; };
    if (outside(std::fabs(M.determinant()) - 1.0))
        return 1;
    for (int i = 0; i < 3; ++i)
        if (outside(M.rowDot(i, i) - 1.0))
            return 1;
    if (outside(M.rowDot(0, 1)) || outside(M.rowDot(0, 2)) ||
        outside(M.rowDot(1, 2)))
        return 1;
    // NaN fails every comparison above; it is not orthonormal either.
    for (int i = 0; i < 9; ++i)
        if (std::isnan(M.data()[i]))
            return 1;
    return 0;
}

template <typename T>
int
extractAnglesOf(UT_Matrix3T<T> &M, UT_Vector3 &angles,
                const UT_TransformOrder &order, int repair)
{
    // NaN or infinity cannot be repaired into a rotation.
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(M.data()[i]))
            return 1;
    if (needsOrthonormalizeOf(M)) {
        if (!repair)
            return 1;
        UT_Vector3 scales;
        extractScalesOf(M, scales, nullptr);
        if (needsOrthonormalizeOf(M))
            return 1;
    }

    static const signed char thePerm[6][3] = {
        {2, 1, 0}, {2, 0, 1}, {1, 2, 0}, {0, 2, 1}, {1, 0, 2}, {0, 1, 2}};
    const int o = order.getRotOrder();
    if (o < 0 || o > 5)
        return 2;
    // A mirror passes the rotation test above, but no rotation rebuilds
    // it: success would hand back the angles of another matrix.
    if (M.determinant() < 0)
        return 3;
    UT_Matrix3T<T> P(M);
    P.permuteAxes(thePerm[o][0], thePerm[o][1], thePerm[o][2]);

    // Each angle is found from its sine and the sign of its cosine: asin
    // of the sine, or π minus it when the cosine is negative, which puts
    // the angle in [-π/2, 3π/2]. atan2 of the two gives the same angle with
    // full precision where the sine is near ±1.
    const double a = P[2][2];
    const double b = P[2][1];
    const double c = std::sqrt(a * a + b * b);
    const double s = clamp1(P[2][0]);
    const double cp = (a > 0) ? c : -c;
    const double B = sinCosAngle(s, cp);

    double A, C;
    if (c >= double(FLT_EPSILON)) {
        double u = b / c, v = a / c;
        if (cp >= 0)
            u = -u;
        else
            v = -v;
        A = sinCosAngle(clamp1(u), v);
        const double f = P[1][2] * v - P[1][1] * u;
        if (std::fabs(P[1][0] * s + f * cp) > 0.01)
            return 3;
        C = sinCosAngle(clamp1(-(P[1][0] * cp - f * s)),
                        P[1][1] * v + P[1][2] * u);
    } else {
        // Gimbal lock: the first and last rotations turn about the same
        // axis; all of it goes into A.
        if (std::fabs(P[1][0]) > 0.01)
            return 3;
        A = sinCosAngle(clamp1(P[1][2]), P[1][1]);
        C = 0;
    }

    switch (o) {
    case 0: angles.assign(float(-C), float(-B), float(-A)); break;
    case 1: angles.assign(float(C), float(A), float(B)); break;
    case 2: angles.assign(float(B), float(C), float(A)); break;
    case 3: angles.assign(float(-A), float(-C), float(-B)); break;
    case 4: angles.assign(float(-B), float(-A), float(-C)); break;
    default: angles.assign(float(A), float(B), float(C)); break;
    }
    return 0;
}

// The translation t with t·A = v (A's transpose solved as a column
// system), in the precision of A. Returns 0, or 1 when A is singular.
int
solveRow(const UT_Matrix3 &a, const double v[3], double out[3])
{
    UT_Matrix3 at;
    a.transpose(at);
    UT_Vector3 t;
    if (at.solve(float(v[0]), float(v[1]), float(v[2]), t))
        return 1;
    for (int i = 0; i < 3; ++i)
        out[i] = t[i];
    return 0;
}

int
solveRow(const UT_DMatrix3 &a, const double v[3], double out[3])
{
    UT_DMatrix3 at;
    a.transpose(at);
    float t[3];
    if (at.solve(v[0], v[1], v[2], t))
        return 1;
    for (int i = 0; i < 3; ++i)
        out[i] = t[i];
    return 0;
}

} // namespace

template <>
void
UT_Matrix3::extractScales(UT_Vector3 &scales, UT_Vector3 *shears)
{
    extractScalesOf(*this, scales, shears);
}

template <>
void
UT_DMatrix3::extractScales(UT_Vector3 &scales, UT_Vector3 *shears)
{
    extractScalesOf(*this, scales, shears);
}

template <>
int
UT_Matrix3::needsOrthonormalize() const
{
    return needsOrthonormalizeOf(*this);
}

template <>
int
UT_DMatrix3::needsOrthonormalize() const
{
    return needsOrthonormalizeOf(*this);
}

template <>
int
UT_Matrix3::extractAngles(UT_Vector3 &angles, const UT_TransformOrder &order,
                          int repair)
{
    return extractAnglesOf(*this, angles, order, repair);
}

template <>
int
UT_DMatrix3::extractAngles(UT_Vector3 &angles, const UT_TransformOrder &order,
                           int repair)
{
    return extractAnglesOf(*this, angles, order, repair);
}

template <>
template <>
void
UT_Matrix3::extractAnglesNear<float, 0>(const UT_TransformOrder &order, float *rx,
                              float *ry, float *rz, float refx, float refy,
                              float refz) const
{
    static const signed char theAxes[6][3] = {
        {0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    const double ref[3] = {refx, refy, refz};
    const int o = order.getRotOrder();
    if (o < 0 || o > 5) {
        *rx = refx;
        *ry = refy;
        *rz = refz;
        return;
    }
    const int i = theAxes[o][0], j = theAxes[o][1], k = theAxes[o][2];

    double best[3], other[3];
    eulerSolution(*this, i, j, k, 0, ref, best);
    const double d0 = moveNear(best, ref);
    eulerSolution(*this, i, j, k, 1, ref, other);
    const double d1 = moveNear(other, ref);
    const double *pick = (d1 < d0) ? other : best;
    *rx = float(pick[0]);
    *ry = float(pick[1]);
    *rz = float(pick[2]);
}

// --- UT_Matrix4 --------------------------------------------------------------

namespace {

// translate, rotate (radians), scale and shears for the order, such that
// xform with the same order (angles in degrees) rebuilds the matrix.
// Returns 1 when the rotation cannot be extracted or the matrix holds NaN or
// infinity; a zero scale is not a failure: the flattened axis gets scale 0
// and the other values still rebuild the matrix.
template <typename T>
int
explodeOf(const UT_Matrix4T<T> &M, const UT_TransformOrder &order,
          UT_Vector3 &rotate, UT_Vector3 &scale, UT_Vector3 &translate,
          UT_Vector3 *shears)
{
    // A matrix holding NaN or infinity has no decomposition: it fails
    // rather than being repaired to the identity and reported as exploded.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!std::isfinite(M[i][j]))
                return 1;
    UT_Matrix3T<T> mat(M);
    const int code = order.getTRSOrder();
    const bool rotateFirst = (code == UT_TransformOrder::TRS ||
                              code == UT_TransformOrder::RTS ||
                              code == UT_TransformOrder::RST);
    UT_Vector3 sh(0, 0, 0);
    if (rotateFirst) {
        UT_Matrix3T<T> t;
        mat.transpose(t);
        extractScalesOf(t, scale, &sh);
        t.transpose(mat);
    } else {
        extractScalesOf(mat, scale, &sh);
    }
    if (shears)
        *shears = sh;
    const UT_Matrix3T<T> q(mat);

    if (extractAnglesOf(mat, rotate, order, 0))
        return 1;

    const double v[3] = {double(M[3][0]), double(M[3][1]), double(M[3][2])};
    switch (code) {
    case UT_TransformOrder::TRS:
    case UT_TransformOrder::TSR: {
        // Translate first: t·A = t3 with A the upper-left 3x3.
        double w[3];
        if (!solveRow(UT_Matrix3T<T>(M), v, w) && std::isfinite(float(w[0])) &&
            std::isfinite(float(w[1])) && std::isfinite(float(w[2]))) {
            translate.assign(float(w[0]), float(w[1]), float(w[2]));
            break;
        }
        // A zero scale makes A singular. Solve through the factors found
        // above instead, dropping the component along the flattened axis:
        // the result rebuilds the matrix exactly.
        if (code == UT_TransformOrder::TRS) {
            // A = R·Shᵀ·S (from the transposed extraction): t·R = w with
            // w·Shᵀ = t3·S⁻¹, solved by forward substitution.
            double z[3];
            for (int c = 0; c < 3; ++c)
                z[c] = v[c] * pseudoInverse(scale[c]);
            double u[3];
            u[0] = z[0];
            u[1] = z[1] - double(sh.x()) * u[0];
            u[2] = z[2] - double(sh.y()) * u[0] - double(sh.z()) * u[1];
            // t = u·Rᵀ.
            for (int c = 0; c < 3; ++c)
                w[c] = u[0] * double(q[c][0]) + u[1] * double(q[c][1]) +
                       u[2] * double(q[c][2]);
        } else {
            // A = S·Sh·R: t·S·Sh = t3·Rᵀ.
            double u[3];
            for (int c = 0; c < 3; ++c)
                u[c] = v[0] * double(q[c][0]) + v[1] * double(q[c][1]) +
                       v[2] * double(q[c][2]);
            double y[3];
            y[2] = u[2];
            y[1] = u[1] - double(sh.z()) * y[2];
            y[0] = u[0] - double(sh.x()) * y[1] - double(sh.y()) * y[2];
            for (int c = 0; c < 3; ++c)
                w[c] = y[c] * pseudoInverse(scale[c]);
        }
        translate.assign(float(w[0]), float(w[1]), float(w[2]));
        break;
    }
    case UT_TransformOrder::STR: {
        // t·R = t3 with R the pure rotation.
        double w[3];
        if (!solveRow(q, v, w))
            translate.assign(float(w[0]), float(w[1]), float(w[2]));
        break;
    }
    case UT_TransformOrder::RTS: {
        // t3 = t·S; a flattened axis has no translation left on it.
        float t[3];
        for (int c = 0; c < 3; ++c)
            t[c] = (scale[c] != 0.0f) ? float(v[c] / double(scale[c])) : 0.0f;
        translate.assign(t[0], t[1], t[2]);
        break;
    }
    default:
        translate.assign(float(v[0]), float(v[1]), float(v[2]));
        break;
    }
    return 0;
}

template <typename T>
int
explodeWithPivotOf(const UT_Matrix4T<T> &M, const UT_TransformOrder &order,
                   UT_Vector3 &rotate, UT_Vector3 &scale,
                   UT_Vector3 &translate, const UT_Vector3 &pivot,
                   UT_Vector3 *shears)
{
    if (explodeOf(M, order, rotate, scale, translate, shears))
        return 1;
    UT_TransformOrder r(order);
    r.reverse();
    const T isx = T(pseudoInverse(scale.x()));
    const T isy = T(pseudoInverse(scale.y()));
    const T isz = T(pseudoInverse(scale.z()));
    UT_Matrix4T<T> L;
    L.identity();
    L.xformPart(r, 4, 'T', 0, 0, 0, -T(rotate.x()), -T(rotate.y()),
                -T(rotate.z()), isx, isy, isz, T(pivot.x()), T(pivot.y()),
                T(pivot.z()));
    L *= M;
    L.xformPart(r, 1, 'T', 0, 0, 0, -T(rotate.x()), -T(rotate.y()),
                -T(rotate.z()), isx, isy, isz, T(pivot.x()), T(pivot.y()),
                T(pivot.z()));
    translate.assign(float(L[3][0]), float(L[3][1]), float(L[3][2]));
    return 0;
}

} // namespace

template <>
int
UT_Matrix4::explode(const UT_TransformOrder &order, UT_Vector3 &rotate,
                    UT_Vector3 &scale, UT_Vector3 &translate,
                    UT_Vector3 *shears) const
{
    return explodeOf(*this, order, rotate, scale, translate, shears);
}

template <>
int
UT_DMatrix4::explode(const UT_TransformOrder &order, UT_Vector3 &rotate,
                     UT_Vector3 &scale, UT_Vector3 &translate,
                     UT_Vector3 *shears) const
{
    return explodeOf(*this, order, rotate, scale, translate, shears);
}

template <>
int
UT_Matrix4::explodeWithPivot(const UT_TransformOrder &order,
                             UT_Vector3 &rotate, UT_Vector3 &scale,
                             UT_Vector3 &translate, const UT_Vector3 &pivot,
                             UT_Vector3 *shears) const
{
    return explodeWithPivotOf(*this, order, rotate, scale, translate, pivot,
                              shears);
}

template <>
int
UT_DMatrix4::explodeWithPivot(const UT_TransformOrder &order,
                              UT_Vector3 &rotate, UT_Vector3 &scale,
                              UT_Vector3 &translate, const UT_Vector3 &pivot,
                              UT_Vector3 *shears) const
{
    return explodeWithPivotOf(*this, order, rotate, scale, translate, pivot,
                              shears);
}
