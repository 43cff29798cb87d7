#include "math/UT_Matrix3.h"

#include "tests/math/MatrixGolden.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Quaternion.h"
#include "math/UT_Vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace {

const float kPi = 3.14159265358979f;

UT_Matrix3 fromValues(const double *v)
{
    return UT_Matrix3(float(v[0]), float(v[1]), float(v[2]), float(v[3]),
                      float(v[4]), float(v[5]), float(v[6]), float(v[7]),
                      float(v[8]));
}

UT_Matrix3 diag(float a, float b, float c)
{
    return UT_Matrix3(a, 0, 0, 0, b, 0, 0, 0, c);
}

UT_Matrix3 ident()
{
    UT_Matrix3 m;
    m.identity();
    return m;
}

::testing::AssertionResult near3(const UT_Matrix3 &a, const UT_Matrix3 &b,
                                 double tol)
{
    return kvtest::nearMatrix<3>(a, b, tol);
}

using kvtest::nearVec;

bool isRotation(const UT_Matrix3 &m, double tol)
{
    UT_Matrix3 t;
    m.transpose(t);
    return near3(m * t, ident(), tol) &&
           std::fabs(m.determinant() - 1.0) <= tol;
}

} // namespace

// Products, determinants, cofactors, inverses and solves of random
// well-conditioned matrices against numpy.
TEST(UT_Matrix3Test, AlgebraAgreesWithNumpy)
{
    const auto recs = kvtest::loadMatrixGolden("M3");
    ASSERT_EQ(recs.size(), 25u);
    for (const auto &r : recs) {
        const double *v = r.v.data();
        const UT_Matrix3 a = fromValues(v), b = fromValues(v + 9);
        const UT_Matrix3 prod = fromValues(v + 18);
        const double det = v[27];
        const UT_Matrix3 inv = fromValues(v + 28);

        EXPECT_TRUE(near3(a * b, prod, 2e-6));
        UT_Matrix3 c(a);
        c *= b;
        EXPECT_TRUE(c == a * b);

        EXPECT_NEAR(a.determinant(), det, 1e-8 * (1 + std::fabs(det)));
        double cofDet = 0;
        for (int j = 0; j < 3; ++j)
            cofDet += a[1][j] * a.coFactor(1, j);
        EXPECT_NEAR(cofDet, a.determinant(), 1e-12);

        UT_Matrix3 gj(a), cf(a), out;
        EXPECT_EQ(gj.invert(), 0);
        EXPECT_TRUE(near3(gj, inv, 2e-4));
        EXPECT_EQ(cf.cofactorInvert(), 0);
        EXPECT_TRUE(near3(cf, inv, 2e-4));
        EXPECT_EQ(a.invert(out), 0);
        EXPECT_TRUE(out == gj);
        EXPECT_EQ(a.cofactorInvert(out), 0);
        EXPECT_TRUE(near3(out, inv, 2e-4));

        UT_Vector3 x(9, 9, 9);
        ASSERT_EQ(a.solve(float(v[37]), float(v[38]), float(v[39]), x), 0);
        EXPECT_TRUE(nearVec(x, UT_Vector3(float(v[40]), float(v[41]),
                                          float(v[42])),
                            1e-4));
        // In row-vector terms the solution satisfies x·Mᵀ = b.
        UT_Matrix3 at;
        a.transpose(at);
        EXPECT_TRUE(nearVec(x * at, UT_Vector3(float(v[37]), float(v[38]),
                                               float(v[39])),
                            1e-4));
    }
}

TEST(UT_Matrix3Test, AlgebraElementAccessorsAndComparisons)
{
    const UT_Matrix3 a(1, 2, 3, 4, 5, 6, 7, 8, 10);
    EXPECT_EQ(a[1][2], 6.0f);
    EXPECT_EQ(a(2, 0), 7.0f);
    EXPECT_EQ(a.data()[5], 6.0f);
    EXPECT_DOUBLE_EQ(a.rowDot(0, 2), 7 + 16 + 30);
    EXPECT_EQ(a.rowDot(3, 0), 0.0);
    EXPECT_EQ(a.rowDot(0, -1), 0.0);
    EXPECT_EQ(a.coFactor(3, 0), 0.0);
    EXPECT_EQ(a.coFactor(0, -1), 0.0);
    EXPECT_DOUBLE_EQ(a.coFactor(0, 1), -(4 * 10 - 6 * 7));
    EXPECT_DOUBLE_EQ(a.determinant(), -3.0);

    UT_Matrix3 t;
    a.transpose(t);
    EXPECT_EQ(t[0][1], 4.0f);
    t = a;
    t.transpose(t);
    EXPECT_EQ(t[2][0], 3.0f);
    EXPECT_EQ(t[0][2], 7.0f);

    // A matrix holding a NaN still equals itself as an object, but not an
    // element-wise copy.
    UT_Matrix3 n(a);
    n[1][1] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(n == n);
    const UT_Matrix3 copy(n);
    EXPECT_FALSE(n == copy);
    EXPECT_TRUE(UT_Matrix3(1, 0, 0, 0, 1, 0, 0, 0, 1) == ident());
}

TEST(UT_Matrix3Test, AlgebraElementWiseArithmetic)
{
    const UT_Matrix3 a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const UT_Matrix3 b(9, 8, 7, 6, 5, 4, 3, 2, 1);
    const UT_Vector3 v(10, 20, 30);
    EXPECT_TRUE(a + b == UT_Matrix3(10, 10, 10, 10, 10, 10, 10, 10, 10));
    EXPECT_TRUE(a - b == UT_Matrix3(-8, -6, -4, -2, 0, 2, 4, 6, 8));
    // A vector combines component i with every element of row i.
    EXPECT_TRUE(a + v == UT_Matrix3(11, 12, 13, 24, 25, 26, 37, 38, 39));
    EXPECT_TRUE(v + a == a + v);
    EXPECT_TRUE(a - v == UT_Matrix3(-9, -8, -7, -16, -15, -14, -23, -22, -21));
    EXPECT_TRUE(v - a == UT_Matrix3(9, 8, 7, 16, 15, 14, 23, 22, 21));
    EXPECT_TRUE(a + 1.0f == UT_Matrix3(2, 3, 4, 5, 6, 7, 8, 9, 10));
    EXPECT_TRUE(10.0f - a == UT_Matrix3(9, 8, 7, 6, 5, 4, 3, 2, 1));
    EXPECT_TRUE(a * 2.0f == UT_Matrix3(2, 4, 6, 8, 10, 12, 14, 16, 18));
    EXPECT_TRUE(2.0f * a == a * 2.0f);
    // No guard: a zero element gives an infinity.
    const UT_Matrix3 q = 2.0f / UT_Matrix3(1, 2, 4, 8, 0.5f, 0.25f, 1, 1, 0);
    EXPECT_EQ(q[1][2], 8.0f);
    EXPECT_EQ(q[0][2], 0.5f);
    EXPECT_TRUE(std::isinf(q[2][2]));
}

// Each inversion's singularity rule and the state it leaves behind.
TEST(UT_Matrix3Test, InverseSingularityRules)
{
    // Gauss-Jordan has no tolerance; the cofactor form refuses a small
    // determinant.
    UT_Matrix3 m = diag(1e-20f, 1, 1);
    EXPECT_EQ(m.invert(), 0);
    EXPECT_TRUE(near3(m, diag(1e20f, 1, 1), 0));
    m = diag(1e-20f, 1, 1);
    EXPECT_EQ(m.cofactorInvert(), 1);
    EXPECT_TRUE(m == diag(1e-20f, 1, 1));
    UT_Matrix3 out = diag(7, 7, 7);
    EXPECT_EQ(diag(1e-20f, 1, 1).cofactorInvert(out), 1);
    EXPECT_TRUE(out == diag(7, 7, 7));

    struct Case {
        const char *name;
        UT_Matrix3 m;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case singular[] = {
        {"zero row", UT_Matrix3(1, 2, 3, 0, 0, 0, 4, 5, 6)},
        {"equal rows", UT_Matrix3(1, 2, 3, 1, 2, 3, 0, 0, 1)},
        {"all zero", UT_Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0)},
        // Departures from "singular only for an exact zero pivot" (and, for
        // the cofactor form and solve, only for a small or zero
        // determinant): these inverses would hold infinities or NaNs, and
        // returning them with 0 would report a failure as success to a
        // caller that then transforms by them.
        {"denormal pivot", diag(1e-40f, 1, 1)},
        {"not a number", UT_Matrix3(1, 0, 0, 0, nan, 0, 0, 0, 1)},
    };
    for (const Case &c : singular) {
        SCOPED_TRACE(c.name);
        UT_Matrix3 g(c.m);
        EXPECT_EQ(g.invert(), 1);
        UT_Matrix3 f(c.m);
        EXPECT_EQ(f.cofactorInvert(), 1);
        EXPECT_TRUE(f == c.m || c.m[1][1] != c.m[1][1]);
        UT_Vector3 x(5, 6, 7);
        EXPECT_EQ(c.m.solve(1, 2, 3, x), 1);
        EXPECT_TRUE(x == UT_Vector3(5, 6, 7));
    }

    // invert (out) with out being this inverts in place.
    UT_Matrix3 self(2, 0, 0, 0, 4, 0, 0, 0, 8);
    EXPECT_EQ(self.invert(self), 0);
    EXPECT_TRUE(self == diag(0.5f, 0.25f, 0.125f));
}

TEST(UT_Matrix3Test, InversePivotingHandlesZeroDiagonal)
{
    // A permutation with a scale: every diagonal element is zero, so only
    // full pivoting finds the inverse.
    const UT_Matrix3 p(0, 2, 0, 0, 0, 4, 8, 0, 0);
    UT_Matrix3 inv;
    ASSERT_EQ(p.invert(inv), 0);
    EXPECT_TRUE(near3(p * inv, ident(), 1e-7));
    EXPECT_TRUE(near3(inv, UT_Matrix3(0, 0, 0.125f, 0.5f, 0, 0, 0, 0.25f, 0),
                      0));
}

// Single-axis rotations: the axis codes, the right-hand rule with row
// vectors, and agreement with the arbitrary-axis form.
TEST(UT_Matrix3Test, RotationAxisCodesAndSense)
{
    struct Case {
        int code;
        UT_Vector3 axis, in, out;
    };
    const Case cases[] = {
        {4, UT_Vector3(0, 0, 1), UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0)},
        {1, UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0), UT_Vector3(0, 0, 1)},
        {2, UT_Vector3(0, 1, 0), UT_Vector3(0, 0, 1), UT_Vector3(1, 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const UT_Matrix3 r = UT_Matrix3::rotationMat(c.code, kPi / 2);
        EXPECT_TRUE(nearVec(c.in * r, c.out, 1e-6));
        UT_Vector3 axis(c.axis);
        for (float angle : {0.3f, -2.0f, 5.5f})
            EXPECT_TRUE(near3(UT_Matrix3::rotationMat(axis, angle, 0),
                              UT_Matrix3::rotationMat(c.code, angle), 1e-7));
    }

    // Normalising the axis happens in the caller's vector.
    UT_Vector3 axis(0, 0, 2);
    const UT_Matrix3 r = UT_Matrix3::rotationMat(axis, 0.7f, 1);
    EXPECT_TRUE(axis == UT_Vector3(0, 0, 1));
    EXPECT_TRUE(near3(r, UT_Matrix3::rotationMat(4, 0.7f), 1e-7));
}

TEST(UT_Matrix3Test, RotationArbitraryAxisAgreesWithScipy)
{
    const auto recs = kvtest::loadMatrixGolden("ROT");
    ASSERT_EQ(recs.size(), 25u);
    for (const auto &rec : recs) {
        UT_Vector3 axis(float(rec.v[0]), float(rec.v[1]), float(rec.v[2]));
        const float angle = float(rec.v[3]);
        const UT_Matrix3 expect = fromValues(rec.v.data() + 4);
        EXPECT_TRUE(near3(UT_Matrix3::rotationMat(axis, angle, 1), expect,
                          1e-6));
        // A scaled axis gives the same rotation once normalised.
        UT_Vector3 longAxis = 3.0f * axis;
        EXPECT_TRUE(near3(UT_Matrix3::rotationMat(longAxis, angle, 1),
                          expect, 1e-6));
    }
}

TEST(UT_Matrix3Test, RotationPostAndPreMultiplication)
{
    const UT_Matrix3 a(1, 2, 3, -1, 0.5f, 2, 0.25f, 4, -3);
    const UT_Matrix3 rz = UT_Matrix3::rotationMat(4, 0.4f);
    UT_Vector3 axis(1, 2, 2);
    const UT_Matrix3 ra = UT_Matrix3::rotationMat(axis, -1.1f, 1);

    UT_Matrix3 m(a);
    m.rotate(4, 0.4f);
    EXPECT_TRUE(near3(m, a * rz, 1e-6));
    m.rotate(4, -0.4f);
    EXPECT_TRUE(near3(m, a, 1e-5));
    m = a;
    m.prerotate(4, 0.4f);
    EXPECT_TRUE(near3(m, rz * a, 1e-6));
    m = a;
    m.rotate(axis, -1.1f, 0);
    EXPECT_TRUE(near3(m, a * ra, 1e-6));
    m = a;
    m.prerotate(axis, -1.1f, 0);
    EXPECT_TRUE(near3(m, ra * a, 1e-6));

    // The const forms return the product and leave the matrix alone.
    const UT_Matrix3 &ca = a;
    EXPECT_TRUE(near3(ca.rotate(4, 0.4f), a * rz, 1e-6));
    EXPECT_TRUE(near3(ca.prerotate(4, 0.4f), rz * a, 1e-6));
    EXPECT_TRUE(near3(ca.rotate(axis, -1.1f, 0), a * ra, 1e-6));
    EXPECT_TRUE(near3(ca.prerotate(axis, -1.1f, 0), ra * a, 1e-6));
    EXPECT_TRUE(ca == UT_Matrix3(1, 2, 3, -1, 0.5f, 2, 0.25f, 4, -3));
}

TEST(UT_Matrix3Test, BuildersScaleStretchShear)
{
    const UT_Matrix3 a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_TRUE(a.scale(2, 3, 4) ==
                UT_Matrix3(2, 6, 12, 8, 15, 24, 14, 24, 36));
    EXPECT_TRUE(a.prescale(2, 3, 4) ==
                UT_Matrix3(2, 4, 6, 12, 15, 18, 28, 32, 36));

    // Stretch scales along the axis and leaves perpendicular directions.
    UT_Vector3 x(3, 0, 0);
    UT_Matrix3 s = ident();
    s.stretch(x, 2, 1);
    EXPECT_TRUE(x == UT_Vector3(1, 0, 0));
    EXPECT_TRUE(s == diag(2, 1, 1));
    UT_Vector3 d(1, 1, 0);
    const UT_Matrix3 base = UT_Matrix3::rotationMat(4, 0.5f);
    const UT_Matrix3 sd = base.stretch(d, 3, 1);
    EXPECT_TRUE(base == UT_Matrix3::rotationMat(4, 0.5f));
    // Applied after base: undo base, then check the stretch alone.
    UT_Matrix3 inv;
    ASSERT_EQ(base.invert(inv), 0);
    const UT_Matrix3 only = inv * sd;
    EXPECT_TRUE(nearVec(UT_Vector3(1, 1, 0) * only, UT_Vector3(3, 3, 0),
                        1e-6));
    EXPECT_TRUE(nearVec(UT_Vector3(1, -1, 5) * only, UT_Vector3(1, -1, 5),
                        1e-6));

    // Shears add k·y to x, k·z to x and k·z to y.
    const UT_Vector3 p(1, 2, 3);
    UT_Matrix3 h = ident();
    h.shearXY(0.5f);
    EXPECT_TRUE(p * h == UT_Vector3(2, 2, 3));
    h = ident();
    h.shearXZ(0.5f);
    EXPECT_TRUE(p * h == UT_Vector3(2.5f, 2, 3));
    h = ident();
    h.shearYZ(0.5f);
    EXPECT_TRUE(p * h == UT_Vector3(1, 3.5f, 3));
    h = ident();
    h.shearXY(2);
    EXPECT_TRUE(h == UT_Matrix3(1, 0, 0, 2, 1, 0, 0, 0, 1));
}

TEST(UT_Matrix3Test, BuildersTwoDimensionalTranslation)
{
    // As a 2D transform: rotate by 90 degrees, then translate; and the
    // translation applied first.
    const UT_Matrix3 r = UT_Matrix3::rotationMat(4, kPi / 2);
    const UT_Vector3 p(1, 0, 1);
    EXPECT_TRUE(nearVec(p * r.translate(5, 7), UT_Vector3(5, 8, 1), 1e-6));
    EXPECT_TRUE(nearVec(p * r.pretranslate(5, 7), UT_Vector3(-7, 6, 1),
                        1e-6));
    const UT_Matrix3 a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_TRUE(a.translate(1, 2) ==
                UT_Matrix3(4, 8, 3, 10, 17, 6, 16, 26, 9));
    EXPECT_TRUE(a.pretranslate(1, 2) ==
                UT_Matrix3(1, 2, 3, 4, 5, 6, 16, 20, 24));
}

TEST(UT_Matrix3Test, FramesAlignFramesCarriesFrameOntoFrame)
{
    UT_Vector3 a1(1, 1, 0), b1(-1, 1, 0), a2(0, 0, 2), b2(0, 3, 0);
    UT_Matrix3 m = ident();
    m.alignFrames(a1, b1, a2, b2, 1);
    EXPECT_TRUE(a2 == UT_Vector3(0, 0, 1));
    EXPECT_TRUE(isRotation(m, 1e-6));
    EXPECT_TRUE(nearVec(a1 * m, a2, 1e-6));
    EXPECT_TRUE(nearVec(b1 * m, b2, 1e-6));
    EXPECT_TRUE(nearVec(cross(a1, b1) * m, cross(a2, b2), 1e-6));
    // The const form post-multiplies a copy.
    const UT_Matrix3 base = UT_Matrix3::rotationMat(1, 0.3f);
    const UT_Matrix3 c = base.alignFrames(a1, b1, a2, b2, 0);
    EXPECT_TRUE(near3(c, base * m, 1e-6));

    // The second vectors are taken as they are, not made perpendicular to
    // the first: with b1 at 45 degrees to a1 and the standard frame as the
    // target, the result is F1 itself, columns a1, b1 and a1 × b1 (worked
    // by hand), which is no rotation.
    UT_Vector3 x1(1, 0, 0), y1(1, 1, 0), x2(1, 0, 0), y2(0, 1, 0);
    UT_Matrix3 f = ident();
    f.alignFrames(x1, y1, x2, y2, 1);
    const float h = 0.70710677f;
    EXPECT_TRUE(near3(f, UT_Matrix3(1, h, 0, 0, h, 0, 0, 0, 1), 1e-7));
}

TEST(UT_Matrix3Test, FramesRotationBetween)
{
    UT_Vector3 from(1, 0, 0), to(0, 1, 0);
    UT_Matrix3 out;
    EXPECT_EQ(UT_Matrix3::rotationBetween(from, to, out, 0), 0);
    EXPECT_TRUE(near3(out, UT_Matrix3(0, 1, 0, -1, 0, 0, 0, 0, 1), 1e-7));

    // Directions that give no rotation leave out unchanged. For a direction
    // of no length the half-turn product is a reflection, not a rotation:
    // returned as success it would mirror whatever the caller turns.
    struct Case {
        UT_Vector3 from, to;
    };
    const Case refused[] = {
        {UT_Vector3(1, 0, 0), UT_Vector3(-1, 0, 0)},
        {UT_Vector3(0, 2, 0), UT_Vector3(0, -5, 0)},
        {UT_Vector3(0, 0, 0), UT_Vector3(0, 1, 0)},
        {UT_Vector3(1, 0, 0), UT_Vector3(0, 0, 0)},
    };
    for (const Case &c : refused) {
        UT_Vector3 f(c.from), t(c.to);
        out = diag(3, 3, 3);
        EXPECT_EQ(UT_Matrix3::rotationBetween(f, t, out, 1), 1);
        EXPECT_TRUE(out == diag(3, 3, 3));
    }

    // Unnormalised inputs, normalised in place; the result is a rotation
    // carrying one direction onto the other.
    const UT_Vector3 dirs[] = {UT_Vector3(1, 2, 3), UT_Vector3(-4, 0.5f, 2),
                               UT_Vector3(0, 0, -1), UT_Vector3(3, -3, 1)};
    for (const UT_Vector3 &f0 : dirs)
        for (const UT_Vector3 &t0 : dirs) {
            UT_Vector3 f(f0), t(t0);
            ASSERT_EQ(UT_Matrix3::rotationBetween(f, t, out, 1), 0);
            EXPECT_NEAR(f.length2(), 1.0, 1e-6);
            EXPECT_TRUE(isRotation(out, 2e-6));
            EXPECT_TRUE(nearVec(f * out, t, 2e-6));
            // The turn is about from × to, which it leaves in place.
            const UT_Vector3 about = cross(f, t);
            EXPECT_TRUE(nearVec(about * out, about, 2e-6));
            UT_Vector3 half(0, 0, 0);
            const UT_Matrix3 byValue =
                UT_Matrix3::rotationBetween(f, t, half, 0);
            EXPECT_TRUE(byValue == out);
            UT_Vector3 bisector = f + t;
            bisector.normalize();
            EXPECT_TRUE(nearVec(half, bisector, 1e-7));
        }
    UT_Vector3 f(0, 1, 0), t(0, -1, 0), half(4, 4, 4);
    EXPECT_TRUE(UT_Matrix3::rotationBetween(f, t, half, 0) == ident());
    EXPECT_TRUE(half == UT_Vector3(0, 0, 0));

    // Directions of no length are not refused by value: the product of
    // the two half turns (2 f fT - I)(2 h hT - I), h the unit bisector.
    struct Degenerate {
        UT_Vector3 from, to;
        UT_Matrix3 want;
    };
    const Degenerate degenerate[] = {
        {UT_Vector3(0, 0, 0), UT_Vector3(0, 1, 0), diag(1, -1, 1)},
        {UT_Vector3(2, 0, 0), UT_Vector3(0, 0, 0), diag(7, 1, 1)},
    };
    for (const Degenerate &c : degenerate) {
        UT_Vector3 df(c.from), dt(c.to), dh;
        EXPECT_TRUE(UT_Matrix3::rotationBetween(df, dt, dh, 0) == c.want);
    }
}

TEST(UT_Matrix3Test, FramesMakeLookAt)
{
    UT_Matrix3 out;
    UT_Matrix3::makeLookAt(UT_Vector3(1, 2, 3), UT_Vector3(1, 2, 3),
                           UT_Vector3(0, 1, 0), out);
    EXPECT_TRUE(out == ident());
    UT_Matrix3::makeLookAt(UT_Vector3(0, 0, 1), UT_Vector3(0, 0, 0),
                           UT_Vector3(0, 1, 0), out);
    EXPECT_TRUE(out == ident());
    // Up along the viewing line leaves no frame.
    UT_Matrix3::makeLookAt(UT_Vector3(0, 0, 1), UT_Vector3(0, 0, 0),
                           UT_Vector3(0, 0, 3), out);
    EXPECT_TRUE(out == ident());
    // A departure: a direction too short to normalise (squared length at
    // most FLT_MIN, but not 0) would, as written, be used unnormalised and
    // give rows of length 1e-20, no rotation at all (and a frame whose
    // inverse overflows); it gives the identity like a zero length.
    UT_Matrix3::makeLookAt(UT_Vector3(1e-20f, 0, 0), UT_Vector3(0, 0, 0),
                           UT_Vector3(0, 1, 0), out);
    EXPECT_TRUE(out == ident());

    const UT_Vector3 from(1, 2, 3), to(-2, 0.5f, 4), up(0.2f, 1, 0.1f);
    UT_Matrix3::makeLookAt(from, to, up, out);
    EXPECT_TRUE(isRotation(out, 1e-6));
    UT_Vector3 z = from - to;
    z.normalize();
    EXPECT_TRUE(nearVec(UT_Vector3(0, 0, 1) * out, z, 1e-6));
    // Row 1 lies in the plane of up and z, on the side of up.
    const UT_Vector3 y(out[1][0], out[1][1], out[1][2]);
    EXPECT_NEAR(cross(up, z).dot(y), 0, 1e-6);
    EXPECT_GT(y.dot(up), 0);
}

TEST(UT_Matrix3Test, FramesLookAt)
{
    struct Case {
        UT_Vector3 to;
        float roll;
        UT_Matrix3 expect;
    };
    const Case cases[] = {
        {UT_Vector3(0, 0, -5), 0, ident()},
        {UT_Vector3(5, 0, 0), 0, UT_Matrix3(0, 0, 1, 0, 1, 0, -1, 0, 0)},
        {UT_Vector3(0, 0, 0), 0, ident()},
        {UT_Vector3(0, 0, -1), 90, UT_Matrix3(0, 1, 0, -1, 0, 0, 0, 0, 1)},
        // Rz(30 degrees)·Rx(asin(1/√3))·Ry(-3π/4): d.z > 0 turns ry =
        // asin(-1/√2) into -π - ry (numpy, from the steps as written).
        {UT_Vector3(1, 1, 1), 30,
         UT_Matrix3(-0.81649658f, 0.4082483f, 0.40824828f, 0, 0.70710678f,
                    -0.70710679f, -0.57735027f, -0.57735027f, -0.57735027f)},
    };
    for (const Case &c : cases) {
        UT_Matrix3 out;
        UT_Matrix3::lookAt(UT_Vector3(0, 0, 0), c.to, out, c.roll);
        EXPECT_TRUE(near3(out, c.expect, 1e-6));
    }

    // The viewing axis -Z turns toward to - from, wherever that points.
    const UT_Vector3 from(1, -2, 0.5f);
    const UT_Vector3 targets[] = {UT_Vector3(4, 1, 7), UT_Vector3(-3, 2, 6),
                                  UT_Vector3(-5, -6, -1), UT_Vector3(1, 5, 0.5f),
                                  UT_Vector3(2, -2, 9)};
    for (const UT_Vector3 &to : targets) {
        for (float roll : {0.0f, 30.0f, -170.0f}) {
            UT_Matrix3 out;
            UT_Matrix3::lookAt(from, to, out, roll);
            UT_Vector3 d = to - from;
            d.normalize();
            EXPECT_TRUE(isRotation(out, 1e-6));
            EXPECT_TRUE(nearVec(UT_Vector3(0, 0, -1) * out, d, 2e-6));
        }
    }
}

TEST(UT_Matrix3Test, FramesFrameFromVectors)
{
    UT_Vector3 a(0, 0, 1), b(0, 1, 1);
    UT_Matrix3 out;
    EXPECT_EQ(UT_Matrix3::frameFromVectors(a, b, out, 1), 1);
    EXPECT_TRUE(nearVec(b, UT_Vector3(0, 1, 0), 1e-7));
    EXPECT_TRUE(near3(out, ident(), 1e-7));

    struct Case {
        UT_Vector3 a, b;
    };
    const Case parallel[] = {
        {UT_Vector3(0, 0, 1), UT_Vector3(0, 0, 1)},
        {UT_Vector3(1, 2, 3), UT_Vector3(-2, -4, -6)},
        // A departure: a vector of no length has a dot product of 0, and
        // as written would give rows (0, b, 0) with the answer 1, a frame
        // reported as made that spans nothing; it is refused like parallel
        // vectors.
        {UT_Vector3(0, 0, 0), UT_Vector3(0, 1, 0)},
        {UT_Vector3(1, 0, 0), UT_Vector3(0, 0, 0)},
    };
    for (const Case &c : parallel) {
        UT_Vector3 pa(c.a), pb(c.b);
        out = diag(2, 2, 2);
        EXPECT_EQ(UT_Matrix3::frameFromVectors(pa, pb, out, 1), 0);
        EXPECT_TRUE(out == ident());
    }

    UT_Vector3 ga(1, 2, -1), gb(3, 0, 1);
    ASSERT_EQ(UT_Matrix3::frameFromVectors(ga, gb, out, 1), 1);
    EXPECT_TRUE(isRotation(out, 1e-6));
    EXPECT_TRUE(nearVec(UT_Vector3(0, 0, 1) * out, ga, 1e-7));
    // Row 1 is b made perpendicular to a, as left in the caller's vector.
    EXPECT_TRUE(nearVec(UT_Vector3(0, 1, 0) * out, gb, 1e-7));
    EXPECT_NEAR(ga.dot(gb), 0, 1e-7);
}

TEST(UT_Matrix3Test, FramesInstanceRotation)
{
    UT_Matrix3 out;
    UT_Matrix3::instanceRotation(out, UT_Vector3(0, 0, -1), 1, nullptr,
                                 nullptr);
    EXPECT_TRUE(out == diag(-1, 1, -1));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A departure for the NaN direction: it is not near zero as written,
    // and would fill every element with NaN, which a copy's transform then
    // spreads to all its points; it gives no turn like a zero direction.
    for (const UT_Vector3 &none :
         {UT_Vector3(0, 0, 0), UT_Vector3(9e-6f, -9e-6f, 0),
          UT_Vector3(nan, 1, 0)}) {
        UT_Matrix3::instanceRotation(out, none, 1, nullptr, nullptr);
        EXPECT_TRUE(out == ident());
    }
    UT_Matrix3::instanceRotation(out, UT_Vector3(0, 0, 4), 2, nullptr,
                                 nullptr);
    EXPECT_TRUE(near3(out, diag(2, 2, 2), 1e-6));

    // +Z turns toward N, the result scaled.
    const UT_Vector3 N(1, -2, 0.5f);
    UT_Vector3 n(N);
    n.normalize();
    UT_Matrix3::instanceRotation(out, N, 1, nullptr, nullptr);
    EXPECT_TRUE(isRotation(out, 1e-6));
    EXPECT_TRUE(nearVec(UT_Vector3(0, 0, 1) * out, n, 1e-6));
    // The two half turns turn about Z × N: that axis stays where it is
    // (any other rotation carrying +Z onto N moves it).
    const UT_Vector3 axisOfTurn = cross(UT_Vector3(0, 0, 1), n);
    EXPECT_TRUE(nearVec(axisOfTurn * out, axisOfTurn, 1e-6));
    UT_Matrix3 scaled;
    UT_Matrix3::instanceRotation(scaled, N, 3, nullptr, nullptr);
    EXPECT_TRUE(near3(scaled, out * 3.0f, 1e-6));

    // With an up vector: the look-at frame along N; a zero up is ignored.
    const UT_Vector3 up(0, 1, 0), zeroUp(0, 0, 0);
    UT_Matrix3 look;
    UT_Matrix3::makeLookAt(N, UT_Vector3(0, 0, 0), up, look);
    UT_Matrix3::instanceRotation(out, N, 1, &up, nullptr);
    EXPECT_TRUE(out == look);
    UT_Matrix3::instanceRotation(scaled, N, 1, &zeroUp, nullptr);
    EXPECT_TRUE(nearVec(UT_Vector3(0, 0, 1) * scaled, n, 1e-6));

    // A quaternion rotation is applied after the orientation.
    UT_Vector3 zAxis(0, 0, 1);
    const UT_Quaternion quarter(90.0f, zAxis, 0);
    UT_Matrix3 q;
    quarter.getRotationMatrix(q);
    UT_Matrix3 base;
    UT_Matrix3::instanceRotation(base, N, 2, nullptr, nullptr);
    UT_Matrix3::instanceRotation(out, N, 2, nullptr, &quarter);
    EXPECT_TRUE(near3(out, base * q, 1e-6));
}

TEST(UT_Matrix3Test, OrthonormalIsUnitAxes)
{
    EXPECT_EQ(ident().isUnitAxes(), 1);
    EXPECT_EQ(UT_Matrix3::rotationMat(2, 0.8f).isUnitAxes(), 1);
    // Unit rows but column 0 is too long.
    EXPECT_EQ(UT_Matrix3(1, 0, 0, 0.6f, 0.8f, 0, 0, 0, 1).isUnitAxes(), 0);
    EXPECT_EQ(diag(1, 1.0001f, 1).isUnitAxes(), 0);
    EXPECT_EQ(diag(1, 1.000004f, 1).isUnitAxes(), 1);
}

TEST(UT_Matrix3Test, OrthonormalOrthonormalize)
{
    // A rotation scaled by 1.00004: the scale step divides each column by
    // its squared length, the iteration then restores unit rows.
    UT_Vector3 axis(1, 2, 3);
    const UT_Matrix3 rot = UT_Matrix3::rotationMat(axis, 0.9f, 1);
    UT_Matrix3 m = rot * 1.00004f;
    UT_Vector3 scales(0, 0, 0);
    m.orthonormalize(&scales);
    EXPECT_TRUE(nearVec(scales, UT_Vector3(1.00008f, 1.00008f, 1.00008f),
                        2e-6));
    EXPECT_TRUE(near3(m, rot, 2e-6));

    // The scale step takes the side with the smaller error: a rotation
    // about Z by 45 degrees whose columns are scaled by 1.0001 and 0.9999
    // has rows of unit length (row error about 5e-8) but a column error of
    // 4e-4, so the squared row lengths (1, 1, 1) are stored and divided
    // out, not the column ones (1.0002, 0.9998, 1). The iteration then
    // brings back the rotation, the orthonormal factor of M = R·D (a numpy
    // transcription of the steps gives R to the float).
    const UT_Matrix3 rz = UT_Matrix3::rotationMat(4, kPi / 4);
    m = rz * diag(1.0001f, 0.9999f, 1);
    scales.assign(9, 9, 9);
    m.orthonormalize(&scales);
    EXPECT_TRUE(nearVec(scales, UT_Vector3(1, 1, 1), 1e-6));
    EXPECT_TRUE(near3(m, rz, 1e-6));

    // diag(2, 2, 2) is too far for the scale step; one round multiplies by
    // the series value p and the zero row products end the iteration.
    m = diag(2, 2, 2);
    scales.assign(9, 9, 9);
    m.orthonormalize(&scales);
    EXPECT_TRUE(scales == UT_Vector3(9, 9, 9));
    const float p = -43.21484375f;
    EXPECT_TRUE(m == diag(2 * p, 2 * p, 2 * p));

    // A slightly sheared rotation comes back orthonormal. A departure: the
    // series factor P = (I + E)^(-1/2), E = M·Mᵀ - I, is applied as P·M,
    // not M·P as written. E measures the rows, so (P·M)(P·M)ᵀ = I, while
    // M·P is orthonormal only when E commutes with M: for this sheared
    // matrix ten rounds of M·P leave an element of M·Mᵀ - I near 1 (a
    // numpy transcription of the written steps), a plainly wrong result
    // for a routine meant to orthonormalise.
    m = rot;
    m.shearXY(0.01f);
    m.orthonormalize(nullptr);
    EXPECT_TRUE(isRotation(m, 1e-5));
    EXPECT_TRUE(near3(m, rot, 0.01));
}

TEST(UT_Matrix3Test, StreamsReadsWordThenNineFloats)
{
    UT_Matrix3 m;
    std::istringstream good("UT_Matrix3 1 2 3 4 5 6 7 8 9.5 tail");
    EXPECT_TRUE(static_cast<bool>(good >> m));
    EXPECT_TRUE(m == UT_Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9.5f));
    EXPECT_STREQ(UT_Matrix3::className(), "UT_Matrix3");

    // A failed read keeps the elements read before it, and leaves the rest.
    m = diag(7, 7, 7);
    std::istringstream bad("anything 1 2 3 oops 5 6 7 8 9");
    EXPECT_FALSE(static_cast<bool>(bad >> m));
    EXPECT_TRUE(m == UT_Matrix3(1, 2, 3, 0, 7, 0, 0, 0, 7));

    // An overlong first word does not overrun; its rest fails as a number.
    m = diag(7, 7, 7);
    std::istringstream longWord(std::string(5000, 'w') + " 1 2 3 4 5 6 7 8 9");
    EXPECT_FALSE(static_cast<bool>(longWord >> m));
    EXPECT_TRUE(m == diag(7, 7, 7));
}

TEST(UT_Matrix3Test, ConversionUpperLeftBlockOfMatrix4)
{
    const UT_Matrix4 m4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                        16);
    const UT_Matrix3 m3(m4);
    EXPECT_TRUE(m3 == UT_Matrix3(1, 2, 3, 5, 6, 7, 9, 10, 11));
}

TEST(UT_Matrix3Test, ConversionDoubleMatricesRoundToFloat)
{
    const double third = 1.0 / 3.0;
    const UT_DMatrix3 d3(third, 2, 3, 4, 5, 6, 7, 8, 1e300);
    const UT_Matrix3 a(d3);
    EXPECT_EQ(a[0][0], float(third));
    EXPECT_EQ(a[1][2], 6.0f);
    EXPECT_TRUE(std::isinf(a[2][2]));
    const UT_DMatrix4 d4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                         third);
    EXPECT_TRUE(UT_Matrix3(d4) == UT_Matrix3(1, 2, 3, 5, 6, 7, 9, 10, 11));
}
