// Double 3x3 matrices: algebra and solves against numpy, rotations against
// scipy, decomposition round trips, 2D transforms and frame builders.
#include "math/UT_Matrix3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "tests/math/DMatrixGolden.h"
#include "math/UT_Quaternion.h"
#include "math/UT_TransformOrder.h"
#include "math/UT_Vector3.h"

namespace {

const double kPi = 3.141592653589793;

// Reads nine consecutive doubles row by row, so the pointer must have at least nine values after
// it; the golden records are cut into matrices by passing the address of each block's first value.
UT_DMatrix3 fromValues(const double *v)
{
    return UT_DMatrix3(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

// Returns a fresh object, so the forms that write to an out matrix can be called on the temporary,
// while the in-place forms need a named copy.
UT_DMatrix3 identity3()
{
    UT_DMatrix3 m;
    m.identity();
    return m;
}

::testing::AssertionResult near(const UT_DMatrix3 &a, const UT_DMatrix3 &b,
                                double tol)
{
    // The test is written as a negated <= so that NaN fails: any comparison with NaN is false, and
    // a plain > would let it pass. A tolerance of 0 demands equal elements, and two infinities of
    // the same sign fail too, since their difference is NaN.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!(std::fabs(a(i, j) - b(i, j)) <= tol))
                return ::testing::AssertionFailure()
                       << "[" << i << "][" << j << "] " << a(i, j) << " vs "
                       << b(i, j);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult nearVec(const UT_Vector3 &a, double x, double y,
                                   double z, double tol)
{
    // The components are floats widened to double, so a tolerance of 0 works only for expected
    // values a float holds exactly, such as 9 or -3; 0.3 needs some slack.
    const double w[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a[i] - w[i]) <= tol))
            return ::testing::AssertionFailure()
                   << "component " << i << ": " << a[i] << " vs " << w[i];
    return ::testing::AssertionSuccess();
}

// A matrix with no symmetry, so that products in the wrong order show.
UT_DMatrix3 skewed()
{
    // The determinant is 1·16 + 2·4.5 + 0.5·1.25 = 25.625. No element is zero, which the
    // element-wise 6.0 / a below relies on, and the elements are exact in binary, so simple sums
    // can be compared with EXPECT_EQ.
    return UT_DMatrix3(1, 2, 0.5, -1, 3, 2, 0.25, -2, 4);
}

} // namespace

// Each record holds a at 0, b at 9, a·b at 18, the inverse of a at 27, a right-hand side at 36 and
// its solution at 39, so it needs at least 42 values.
TEST(UT_DMatrix3Test, AlgebraMatchesNumpy)
{
    const auto recs = kvtest::loadDMatrixGolden("D3");
    // Without this stop an empty table would run the loop zero times and the test would pass
    // having compared nothing.
    ASSERT_FALSE(recs.empty()) << "golden table missing";
    for (const auto &r : recs) {
        const UT_DMatrix3 a = fromValues(&r[0]), b = fromValues(&r[9]);
        const UT_DMatrix3 ab = fromValues(&r[18]), inv = fromValues(&r[27]);
        EXPECT_TRUE(near(a * b, ab, 1e-13));
        UT_DMatrix3 c(a);
        c *= b;
        EXPECT_TRUE(near(c, ab, 1e-13));
        c = a;
        c *= UT_Matrix3(b); // float operand widened
        // The expected product takes b through the same rounding to float, so the match can be
        // exact; against ab it would be off by single-precision error.
        EXPECT_TRUE(near(c, a * UT_DMatrix3(UT_Matrix3(b)), 0.0));

        UT_DMatrix3 g(a), out;
        ASSERT_EQ(g.invert(), 0);
        EXPECT_TRUE(near(g, inv, 1e-12));
        ASSERT_EQ(a.invert(out), 0);
        EXPECT_TRUE(near(out, inv, 1e-12));
        ASSERT_EQ(a.invertByCofactors(out), 0);
        EXPECT_TRUE(near(out, inv, 1e-12));

        float x[3] = {0, 0, 0};
        ASSERT_EQ(a.solve(r[36], r[37], r[38], x), 0);
        // The solution comes back in floats, so the bound grows with the expected value: for 100
        // it is 1e-6 · 101, about 1e-4.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(x[i], r[39 + i], 1e-6 * (1 + std::fabs(r[39 + i])));
    }
}

TEST(UT_DMatrix3Test, SingularAndNearSingular)
{
    // Rank 2: both inversions report it; the cofactor form leaves the
    // matrix alone.
    const UT_DMatrix3 rank2(1, 2, 3, 2, 4, 6, 0, 1, 1);
    UT_DMatrix3 m(rank2);
    EXPECT_EQ(m.invert(), 1);
    // The in-place elimination may have changed m before it gave up, so m is restored before the
    // cofactor form is checked for leaving it alone.
    m = rank2;
    EXPECT_EQ(m.invertByCofactors(), 1);
    EXPECT_TRUE(m == rank2);

    // No tolerance in Gauss-Jordan; the cofactor form refuses |det| < eps.
    const UT_DMatrix3 tiny(1e-20, 0, 0, 0, 1, 0, 0, 0, 1);
    m = tiny;
    ASSERT_EQ(m.invert(), 0);
    // The determinant is only 1e-20, yet the pivot's reciprocal 1e20 is an ordinary double, so
    // elimination succeeds where the cofactor form refuses.
    EXPECT_DOUBLE_EQ(m(0, 0), 1e20);
    m = tiny;
    EXPECT_EQ(m.invertByCofactors(), 1);
    EXPECT_TRUE(m == tiny);

    // A pivot whose reciprocal overflows would leave infinities: reported
    // as singular, not as success.
    m = UT_DMatrix3(1e-320, 0, 0, 0, 1, 0, 0, 0, 1);
    // 1e-320 is a subnormal double; its reciprocal would be 1e320, beyond the largest double of
    // about 1.8e308.
    EXPECT_EQ(m.invert(), 1);

    // The 7, 8, 9 are markers that show x is not written on failure. The right-hand side (1, 2, 3)
    // fits the dependent rows, so solutions exist but are not unique, and the status is still 1.
    float x[3] = {7, 8, 9};
    EXPECT_EQ(rank2.solve(1, 2, 3, x), 1);
    EXPECT_EQ(x[0], 7);
    EXPECT_EQ(x[2], 9);
}

TEST(UT_DMatrix3Test, ElementHelpersAndOperators)
{
    const UT_DMatrix3 a = skewed();
    // Cofactors expand the determinant along any row; out of range is 0.
    double det0 = 0, det2 = 0;
    for (int j = 0; j < 3; ++j) {
        det0 += a(0, j) * a.coFactor(0, j);
        // Row 2 gives 0.25·2.5 + (-2)·(-2.5) + 4·5 = 25.625, the same as row 0, which holds only
        // if coFactor includes the alternating sign.
        det2 += a(2, j) * a.coFactor(2, j);
    }
    EXPECT_NEAR(det0, det2, 1e-12);
    EXPECT_NEAR(det0, 25.625, 1e-12);
    EXPECT_EQ(a.coFactor(3, 0), 0.0);
    EXPECT_EQ(a.coFactor(0, -1), 0.0);
    EXPECT_EQ(a.rowDot(0, 1), 1 * -1 + 2 * 3 + 0.5 * 2);
    EXPECT_EQ(a.rowDot(3, 0), 0.0);

    UT_DMatrix3 t;
    a.transpose(t);
    EXPECT_EQ(t(0, 2), a(2, 0));
    UT_DMatrix3 self(a);
    // Source and destination are the same object here, so an element must not be overwritten
    // before its mirror element has been read; t, filled from a separate matrix, is the reference.
    self.transpose(self);
    EXPECT_TRUE(self == t);

    // NaN in the same place compares equal; any other difference does not.
    UT_DMatrix3 n1(a), n2(a);
    n1(1, 1) = n2(1, 1) = NAN;
    EXPECT_TRUE(n1 == n2);
    // The NaN pair is still in place, so this shows that a matching NaN does not hide a difference
    // elsewhere.
    n2(0, 0) = 5;
    EXPECT_FALSE(n1 == n2);

    const UT_Vector3 v(1, 2, 3);
    // The vector component is chosen by row and applied across that row's columns: pv(1, 2) is 2 +
    // v[1] = 4.
    const UT_DMatrix3 pv = a + v, mv = a - v, vm = v - a;
    const UT_DMatrix3 ps = a + 2.0, sm = 2.0 - a, ms = a * 3.0, sm2 = 3.0 * a,
                      dv = 6.0 / a, sum = a + a, dif = a - a;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(pv(i, j), a(i, j) + v[i]);
            EXPECT_EQ(mv(i, j), a(i, j) - v[i]);
            EXPECT_EQ(vm(i, j), v[i] - a(i, j));
            EXPECT_EQ(ps(i, j), a(i, j) + 2);
            EXPECT_EQ(sm(i, j), 2 - a(i, j));
            EXPECT_EQ(ms(i, j), a(i, j) * 3);
            EXPECT_EQ(sm2(i, j), a(i, j) * 3);
            // Division of a scalar by a matrix works element by element and is not a multiple of
            // the inverse: dv(0, 2) is 6 / 0.5 = 12.
            EXPECT_EQ(dv(i, j), 6 / a(i, j));
            EXPECT_EQ(sum(i, j), 2 * a(i, j));
            EXPECT_EQ(dif(i, j), 0);
        }

    std::istringstream in("UT_DMatrix3 1 2 3 4 5 6 7 8 9.5");
    UT_DMatrix3 r;
    in >> r;
    // The text ends right after 9.5, which sets end-of-file but not the fail state, so fail() is
    // the right question here and good() would not be.
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(r(0, 0), 1);
    EXPECT_EQ(r(2, 2), 9.5);
}

TEST(UT_DMatrix3Test, RotationsMatchScipy)
{
    const auto axes = kvtest::loadDMatrixGolden("AXIS");
    ASSERT_FALSE(axes.empty());
    for (const auto &r : axes) {
        // The axis is narrowed to float, which limits the agreement with the golden matrix to
        // about single precision, hence 1e-7 where the angle-only forms below reach 1e-14.
        UT_Vector3 axis{float(r[0]), float(r[1]), float(r[2])};
        EXPECT_TRUE(near(UT_DMatrix3::rotationMat(axis, r[3], 0),
                         fromValues(&r[4]), 1e-7));
    }

    const auto eul = kvtest::loadDMatrixGolden("EULER");
    ASSERT_FALSE(eul.empty());
    for (const auto &r : eul) {
        const UT_TransformOrder order{UT_TransformOrder::TRS, int(r[0])};
        const UT_DMatrix3 want = fromValues(&r[4]);
        // Starting from the identity, post- and pre-multiplication give the same result, so all
        // four forms share one expected matrix.
        UT_DMatrix3 m = identity3(), out;
        m.rotate(r[1], r[2], r[3], order);
        EXPECT_TRUE(near(m, want, 1e-14)) << "rotation order " << r[0];
        identity3().rotate(r[1], r[2], r[3], order, out);
        EXPECT_TRUE(near(out, want, 1e-14));
        m = identity3();
        m.prerotate(r[1], r[2], r[3], order);
        EXPECT_TRUE(near(m, want, 1e-14));
        identity3().prerotate(r[1], r[2], r[3], order, out);
        EXPECT_TRUE(near(out, want, 1e-14));

        // On a non-identity matrix the post and pre forms differ by side.
        const UT_DMatrix3 a = skewed();
        m = a;
        m.rotate(r[1], r[2], r[3], order);
        EXPECT_TRUE(near(m, a * want, 1e-13));
        m = a;
        m.prerotate(r[1], r[2], r[3], order);
        EXPECT_TRUE(near(m, want * a, 1e-13));
    }

    // Single-axis forms: post = this·R, pre = R·this, in place and out.
    const UT_DMatrix3 a = skewed();
    const UT_DMatrix3 rz = UT_DMatrix3::rotationMat(4, 0.3);
    // Code 4 turns about z, and with row vectors the positive sine sits at (0, 1). The bound
    // leaves room for an angle rounded to single precision, as 0.3f is about 1.2e-8 away from 0.3.
    EXPECT_NEAR(rz(0, 1), std::sin(0.3), 2e-8);
    UT_DMatrix3 m(a), out;
    m.rotate(4, 0.3);
    EXPECT_TRUE(near(m, a * rz, 0));
    a.prerotate(4, 0.3, out);
    EXPECT_TRUE(near(out, rz * a, 0));
    UT_Vector3 axis(0, 0, 2);
    a.rotate(axis, 0.3, 1, out);
    EXPECT_TRUE(nearVec(axis, 0, 0, 1, 0)); // normalised in place
    EXPECT_TRUE(near(out, a * rz, 1e-15));
}

TEST(UT_DMatrix3Test, SmallAngleSkipRules)
{
    // Exactly 0 is skipped everywhere; 1e-6 is applied by rotate (both
    // forms) and the out form of prerotate, skipped by in-place prerotate.
    const UT_TransformOrder order;
    const UT_DMatrix3 a = skewed();
    // This matrix differs from the identity by about 1e-6, so with a tolerance of 0 a skipped
    // rotation cannot pass for an applied one. The other two angles are 0, so the order plays no
    // part.
    const UT_DMatrix3 tiny = UT_DMatrix3::rotationMat(1, 1e-6);
    UT_DMatrix3 m(a), out;
    m.rotate(1e-6, 0, 0, order);
    EXPECT_TRUE(near(m, a * tiny, 0));
    a.rotate(1e-6, 0, 0, order, out);
    EXPECT_TRUE(near(out, a * tiny, 0));
    a.prerotate(1e-6, 0, 0, order, out);
    EXPECT_TRUE(near(out, tiny * a, 0));
    m = a;
    m.prerotate(1e-6, 0, 0, order);
    EXPECT_TRUE(m == a);
}

TEST(UT_DMatrix3Test, EulerRoundTripForEveryOrder)
{
    unsigned int seed = 7;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        // Unsigned arithmetic wraps, so the fixed seed gives a repeatable sequence. Sixteen bits
        // of the state are mapped onto -pi to pi: 0 gives -pi and 65535 gives pi.
        return ((seed >> 8) & 0xFFFF) / 65535.0 * 2 * kPi - kPi;
    };
    for (int ro = 0; ro < 6; ++ro) {
        const UT_TransformOrder order(UT_TransformOrder::RST, ro);
        UT_Vector3 ang;
        UT_DMatrix3 id = identity3();
        ASSERT_EQ(id.extractAngles(ang, order, 0), 0);
        EXPECT_TRUE(nearVec(ang, 0, 0, 0, 1e-12));

        for (int n = 0; n < 40; ++n) {
            // Braced initialisers are evaluated left to right, so the draws have a fixed order.
            // The special cases overwrite values already drawn and leave the later sequence
            // unchanged.
            double r[3] = {next(), next(), next()};
            if (n == 0)
                r[1] = kPi / 2; // gimbal lock for orders with y in the middle
            // With all three angles at -pi/2 the middle one is at gimbal lock whichever axis the
            // order puts there, so this case covers all six orders.
            if (n == 1)
                r[0] = r[1] = r[2] = -kPi / 2;
            UT_DMatrix3 m = identity3();
            m.rotate(r[0], r[1], r[2], order);
            ASSERT_EQ(m.extractAngles(ang, order, 0), 0)
                << "order " << ro << " case " << n;
            // Matrices are compared rather than angles, because different angle triples can build
            // the same rotation, above all at gimbal lock where only a combination of the outer
            // two is determined.
            UT_DMatrix3 back = identity3();
            back.rotate(double(ang.x()), double(ang.y()), double(ang.z()),
                        order);
            // Angles come back as floats.
            EXPECT_TRUE(near(back, m, 1e-5)) << "order " << ro << " case "
                                             << n;
        }
    }
}

TEST(UT_DMatrix3Test, EulerStatusAndRepair)
{
    const UT_TransformOrder order(UT_TransformOrder::RST,
                                  UT_TransformOrder::ZXY);
    UT_DMatrix3 rot = identity3();
    rot.rotate(0.3, -0.7, 1.1, order);

    UT_DMatrix3 bad(rot);
    for (int j = 0; j < 3; ++j)
        bad(1, j) *= 2; // one row doubled
    EXPECT_EQ(bad.needsOrthonormalize(), 1);
    // The nines are markers: they can only survive if the failing call writes nothing.
    UT_Vector3 ang(9, 9, 9);
    UT_DMatrix3 copy(bad);
    EXPECT_EQ(copy.extractAngles(ang, order, 0), 1);
    EXPECT_TRUE(nearVec(ang, 9, 9, 9, 0)); // not written on failure
    EXPECT_TRUE(copy == bad);
    EXPECT_EQ(bad.extractAngles(ang, order), 0); // const form repairs a copy
    EXPECT_TRUE(nearVec(ang, 0.3, -0.7, 1.1, 1e-6));
    // With the last argument 1 the matrix may be repaired, so copy itself changes. The angles can
    // be compared directly because the middle one for this order, x = 0.3, lies within ±pi/2.
    ASSERT_EQ(copy.extractAngles(ang, order, 1), 0);
    EXPECT_TRUE(nearVec(ang, 0.3, -0.7, 1.1, 1e-6));
    EXPECT_TRUE(near(copy, rot, 1e-7)); // repaired in place

    // NaN never passes as a rotation.
    UT_DMatrix3 nan(rot);
    nan(0, 0) = NAN;
    EXPECT_EQ(nan.needsOrthonormalize(), 1);
    EXPECT_EQ(nan.extractAngles(ang, order, 0), 1);

    // A mirror passes the rotation test, but no angles rebuild it: status 3,
    // where a success would hand back the angles of another matrix.
    UT_DMatrix3 mirror(-1, 0, 0, 0, 1, 0, 0, 0, 1);
    // The rows have unit length and are perpendicular, and this check looks no further: the
    // determinant of -1 goes unnoticed until the angles are extracted.
    EXPECT_EQ(mirror.needsOrthonormalize(), 0);
    EXPECT_EQ(mirror.extractAngles(ang, order, 0), 3);
}

TEST(UT_DMatrix3Test, ScalesAndShears)
{
    UT_DMatrix3 m(2, 0, 0, 0, 3, 0, 0, 0, -4);
    UT_Vector3 s, sh;
    m.extractScales(s, &sh);
    // The determinant is negative, so all three scales come out negative. Dividing the rows by -2,
    // -3 and -4 leaves diag(-1, -1, 1), a proper half turn about z, instead of a mirror.
    EXPECT_TRUE(nearVec(s, -2, -3, -4, 0));
    EXPECT_TRUE(near(m, UT_DMatrix3(-1, 0, 0, 0, -1, 0, 0, 0, 1), 0));
    EXPECT_EQ(m.needsOrthonormalize(), 0);

    // M = S·Sh·R with known scales, shears and rotation comes apart again.
    UT_DMatrix3 built = identity3();
    built.shearXY(0.5);
    built.shearXZ(-0.25);
    built.shearYZ(0.75);
    EXPECT_EQ(built(1, 0), 0.5);
    // The entry stays exactly -0.25: called in this sequence, the shears do not mix a product 0.5
    // · 0.75 into it.
    EXPECT_EQ(built(2, 0), -0.25);
    EXPECT_EQ(built(2, 1), 0.75);
    UT_DMatrix3 sc;
    built.prescale(2, 3, 4, sc);
    UT_DMatrix3 rot = identity3();
    rot.rotate(0.4, 0.2, -0.9, UT_TransformOrder());
    built = sc * rot;
    built.extractScales(s, &sh);
    EXPECT_TRUE(nearVec(s, 2, 3, 4, 1e-6));
    // The shears come back free of scale: sc(1, 0) is 3 · 0.5 = 1.5, yet 0.5 is reported. The
    // matrix is left holding the rotation alone, which the next check uses.
    EXPECT_TRUE(nearVec(sh, 0.5, -0.25, 0.75, 1e-6));
    EXPECT_TRUE(near(built, rot, 1e-7));
}

TEST(UT_DMatrix3Test, OrthonormalizeAndAxisTests)
{
    UT_DMatrix3 rot = identity3();
    rot.rotate(0.5, 1.0, -0.3, UT_TransformOrder());
    UT_DMatrix3 m = rot * 1.00004;
    UT_Vector3 s(0, 0, 0);
    m.orthonormalize(&s);
    // The reported value matches the squared row length, not the length: 1.00004² is about
    // 1.00008, and the tolerance of 1e-6 tells the two apart.
    EXPECT_TRUE(nearVec(s, 1.00008, 1.00008, 1.00008, 1e-6));
    EXPECT_TRUE(near(m, rot, 1e-7));

    // A skewed matrix converges onto an orthonormal one: the correction
    // multiplies from the left, since with it on the right the iteration
    // diverges for a skewed matrix.
    m = rot;
    m(0, 1) += 0.05;
    m(2, 0) -= 0.05;
    m.orthonormalize(nullptr);
    EXPECT_EQ(m.needsOrthonormalize(), 0);
    EXPECT_LE(std::fabs(m.rowDot(0, 1)) + std::fabs(m.rowDot(1, 2)) +
                  std::fabs(m.rowDot(0, 2)),
              1e-4);

    // Far from unit axes the scale step is skipped (scales not written)
    // and the series overshoots: one round, then the zero row products
    // stop it.
    m = UT_DMatrix3(2, 0, 0, 0, 2, 0, 0, 0, 2);
    s.assign(7, 7, 7);
    m.orthonormalize(&s);
    EXPECT_TRUE(nearVec(s, 7, 7, 7, 0));
    // The factor equals the series for 1/sqrt(1 + x) cut off after the fifth power, at x = 2² - 1
    // = 3: 1 - 1.5 + 3.375 - 8.4375 + 22.1484375 - 59.80078125 = -43.21484375. The series
    // converges only for |x| < 1, hence the overshoot. A change in the number of terms changes
    // this value.
    EXPECT_TRUE(near(m, identity3() * (2 * -43.21484375), 0));

    struct Case {
        UT_DMatrix3 m;
        int unitAxes, needs;
    };
    // The two tests have different tolerances: a row of length 1.0004 already fails isUnitAxes but
    // needs no orthonormalizing, while 1.002 fails both. The second case has rows of unit length
    // that are not perpendicular, with a product of 0.6, and the mirror passes both.
    const Case cases[] = {
        {identity3(), 1, 0},
        {UT_DMatrix3(1, 0, 0, 0.6, 0.8, 0, 0, 0, 1), 0, 1},
        {UT_DMatrix3(-1, 0, 0, 0, 1, 0, 0, 0, 1), 1, 0},
        {UT_DMatrix3(1.0004, 0, 0, 0, 1, 0, 0, 0, 1), 0, 0},
        {UT_DMatrix3(1.002, 0, 0, 0, 1, 0, 0, 0, 1), 0, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.m.isUnitAxes(), c.unitAxes);
        EXPECT_EQ(c.m.needsOrthonormalize(), c.needs);
    }

    // Relabelling axes: new[p(r)][p(c)] = old[r][c].
    UT_DMatrix3 p(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // Old axis 0 becomes 2, 1 becomes 0 and 2 becomes 1, so old[1][2] = 6 moves to new[0][1] and
    // old[0][0] = 1 to new[2][2].
    p.permuteAxes(2, 0, 1);
    EXPECT_TRUE(near(p, UT_DMatrix3(5, 6, 4, 8, 9, 7, 2, 3, 1), 0));
}

TEST(UT_DMatrix3Test, Transform2D)
{
    const UT_TransformOrder trs(UT_TransformOrder::TRS, UT_TransformOrder::XYZ);
    UT_Vector3 origin(0, 0, 1);
    UT_DMatrix3 m = identity3();
    // Points are row vectors (x, y, 1) with the translation in row 2, and the angle is in degrees,
    // unlike the radians of rotate. The move to (1, 0) comes first and the quarter turn carries it
    // to (0, 1); the other way round it would end at (1, 0).
    m.xform2D(trs, 1, 0, 90, 1, 1, 0, 0, 0);
    EXPECT_TRUE(nearVec(origin * m, 0, 1, 1, 1e-7));

    // Inverse gives the inverse with pivot, every order.
    for (int o = 0; o < 6; ++o) {
        const UT_TransformOrder order(o, UT_TransformOrder::XYZ);
        UT_DMatrix3 f = identity3(), i = identity3();
        f.xform2D(order, 2, -3, 30, 2, 0.5, 1, 2, 0);
        identity3().xform2D(order, 2, -3, 30, 2, 0.5, 1, 2, 1, i);
        EXPECT_TRUE(near(f * i, identity3(), 1e-6)) << "order " << o;
    }

    // The pivot stays put under rotation and scale alone.
    m = identity3();
    m.xform2D(trs, 0, 0, 45, 3, 2, 1, 2, 0);
    EXPECT_TRUE(nearVec(UT_Vector3(1, 2, 1) * m, 1, 2, 1, 1e-6));

    // Zero scales are skipped; an inverse tiny scale becomes -1e8 / 1e8.
    m = identity3();
    m.xform2D(trs, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(near(m, identity3(), 0));
    m = identity3();
    // The true reciprocal of 1e-9 is 1e9, so the second result shows the cap at work; the zero
    // scale lands on the negative side.
    m.xform2D(trs, 0, 0, 0, 0, 1e-9, 0, 0, 1);
    EXPECT_EQ(m(0, 0), -1e8);
    EXPECT_EQ(m(1, 1), 1e8);

    // 2D translation helpers.
    const UT_DMatrix3 a = skewed();
    UT_DMatrix3 t2 = identity3(), out;
    t2(2, 0) = 3;
    t2(2, 1) = -2;
    // Column 2 of a is not (0, 0, 1), so the translation reaches every row: out(0, 0) is 1 + 0.5·3
    // = 2.5. Adding the offsets to row 2 alone would not match.
    a.translate(3, -2, out);
    EXPECT_TRUE(near(out, a * t2, 1e-15));
    a.pretranslate(3, -2, out);
    EXPECT_TRUE(near(out, t2 * a, 1e-15));
    // The post form scales columns and the pre form scales rows, which only a matrix that is not
    // diagonal can tell apart.
    a.scale(2, 3, 4, out);
    EXPECT_TRUE(near(out, a * UT_DMatrix3(2, 0, 0, 0, 3, 0, 0, 0, 4), 0));
    a.prescale(2, 3, 4, out);
    EXPECT_TRUE(near(out, UT_DMatrix3(2, 0, 0, 0, 3, 0, 0, 0, 4) * a, 0));
}

TEST(UT_DMatrix3Test, StretchAndAlign)
{
    UT_Vector3 dir(1, 1, 0);
    UT_DMatrix3 m = identity3();
    // The direction is normalised in place, so the factor 3 applies along the unit vector; the
    // three vectors checked below show that anything perpendicular to it keeps its length.
    m.stretch(dir, 3, 1);
    const float h = float(std::sqrt(0.5));
    EXPECT_TRUE(nearVec(dir, h, h, 0, 1e-7));
    EXPECT_TRUE(nearVec(UT_Vector3(1, 1, 0) * m, 3, 3, 0, 1e-6));
    EXPECT_TRUE(nearVec(UT_Vector3(1, -1, 0) * m, 1, -1, 0, 1e-6));
    EXPECT_TRUE(nearVec(UT_Vector3(0, 0, 1) * m, 0, 0, 1, 1e-6));

    UT_Vector3 a1(1, 0, 0), b1(0, 1, 0), a2(0, 0, 1), b2(1, 0, 0);
    UT_DMatrix3 out;
    // The first pair of directions is carried onto the second, x to z and y to x. The third axis
    // follows from the cross product: z = x × y goes to z × x = y.
    identity3().alignFrames(a1, b1, a2, b2, 1, out);
    EXPECT_TRUE(nearVec(UT_Vector3(1, 0, 0) * out, 0, 0, 1, 1e-7));
    EXPECT_TRUE(nearVec(UT_Vector3(0, 1, 0) * out, 1, 0, 0, 1e-7));
    EXPECT_TRUE(nearVec(UT_Vector3(0, 0, 1) * out, 0, 1, 0, 1e-7));
}

TEST(UT_DMatrix3Test, FrameBuilders)
{
    UT_DMatrix3 r = skewed();
    UT_Vector3 from(1, 0, 0), to(0, 1, 0);
    ASSERT_EQ(UT_DMatrix3::rotationBetween(from, to, r, 1), 0);
    EXPECT_TRUE(near(r, UT_DMatrix3(0, 1, 0, -1, 0, 0, 0, 0, 1), 1e-7));
    UT_Vector3 opp(-1, 0, 0);
    const UT_DMatrix3 before(r);
    // Opposite vectors leave the rotation axis undetermined, so the call reports 1 and does not
    // touch r.
    EXPECT_EQ(UT_DMatrix3::rotationBetween(from, opp, r, 1), 1);
    EXPECT_TRUE(r == before);

    // Equal points give no viewing direction, and the result falls back to the identity.
    UT_DMatrix3::makeLookAt(UT_Vector3(1, 1, 1), UT_Vector3(1, 1, 1),
                            UT_Vector3(0, 1, 0), r);
    EXPECT_TRUE(near(r, identity3(), 0));
    UT_DMatrix3::makeLookAt(UT_Vector3(0, 0, 1), UT_Vector3(0, 0, 0),
                            UT_Vector3(0, 1, 0), r);
    EXPECT_TRUE(near(r, identity3(), 0));
    UT_DMatrix3::makeLookAt(UT_Vector3(0, 0, 1), UT_Vector3(0, 0, 0),
                            UT_Vector3(0, 0, 5), r); // up along the view
    EXPECT_TRUE(near(r, identity3(), 0));
    UT_DMatrix3::makeLookAt(UT_Vector3(3, 0, 0), UT_Vector3(0, 0, 0),
                            UT_Vector3(0, 2, 0), r);
    // Row 2 points from the target back to the eye, (1, 0, 0); row 1 is the up vector at unit
    // length; row 0 is row 1 × row 2 = (0, 0, -1).
    EXPECT_TRUE(near(r, UT_DMatrix3(0, 0, -1, 0, 1, 0, 1, 0, 0), 1e-15));

    UT_DMatrix3::lookAt(UT_Vector3(0, 0, 0), UT_Vector3(0, 0, -5), r, 0);
    EXPECT_TRUE(near(r, identity3(), 0));
    UT_DMatrix3::lookAt(UT_Vector3(0, 0, 0), UT_Vector3(5, 0, 0), r, 0);
    EXPECT_TRUE(near(r, UT_DMatrix3(0, 0, 1, 0, 1, 0, -1, 0, 0), 1e-7));
    // The view axis -Z turns toward the target, whatever the roll.
    const UT_Vector3 target(1, 2, 3);
    UT_DMatrix3::lookAt(UT_Vector3(0, 0, 0), target, r, 30);
    // Roll turns about the view axis itself, so the image of -Z does not depend on the 30.
    const UT_Vector3 view = UT_Vector3(0, 0, -1) * r;
    const double len = target.length();
    EXPECT_TRUE(nearVec(view, 1 / len, 2 / len, 3 / len, 1e-6));

    UT_Vector3 a(0, 0, 1), b(0, 1, 1);
    // Here 1 means success and 0 failure, the reverse of rotationBetween. The part of b along a is
    // removed and the rest normalised in place, so (0, 1, 1) becomes (0, 1, 0).
    ASSERT_EQ(UT_DMatrix3::frameFromVectors(a, b, r, 1), 1);
    EXPECT_TRUE(nearVec(b, 0, 1, 0, 1e-7));
    EXPECT_TRUE(near(r, identity3(), 1e-7));
    UT_Vector3 c(a);
    // A second vector parallel to the first, or zero as below, spans no plane: the result is 0,
    // and r is set to the identity rather than left as it was.
    EXPECT_EQ(UT_DMatrix3::frameFromVectors(a, c, r, 1), 0);
    EXPECT_TRUE(near(r, identity3(), 0));
    UT_Vector3 zero(0, 0, 0);
    EXPECT_EQ(UT_DMatrix3::frameFromVectors(a, zero, r, 1), 0);

    // The direction is exactly opposite to +Z, where a shortest turn has no unique axis; the
    // result is a half turn about y.
    UT_DMatrix3::instanceRotation(r, UT_Vector3(0, 0, -1), 1, nullptr,
                                  nullptr);
    EXPECT_TRUE(near(r, UT_DMatrix3(-1, 0, 0, 0, 1, 0, 0, 0, -1), 0));
    UT_DMatrix3::instanceRotation(r, UT_Vector3(0, 0, 0), 1, nullptr,
                                  nullptr);
    EXPECT_TRUE(near(r, identity3(), 0));
    // +Z turns onto the direction, the whole scaled.
    UT_DMatrix3::instanceRotation(r, UT_Vector3(0, 3, 4), 2, nullptr,
                                  nullptr);
    // Only the scale sets the size, not the length 5 of the direction: 2 · (0, 0.6, 0.8) = (0,
    // 1.2, 1.6). Each row then has squared length 4.
    EXPECT_TRUE(nearVec(UT_Vector3(0, 0, 1) * r, 0, 1.2, 1.6, 1e-6));
    EXPECT_NEAR(r.rowDot(0, 0), 4, 1e-6);
    // With up: a look-at frame whose row 2 lies along the direction.
    const UT_Vector3 up(0, 1, 0);
    UT_DMatrix3::instanceRotation(r, UT_Vector3(2, 0, 0), 1, &up, nullptr);
    EXPECT_TRUE(near(r, UT_DMatrix3(0, 0, -1, 0, 1, 0, 1, 0, 0), 1e-7));
    // A quaternion post-multiplies its rotation.
    UT_Vector3 zAxis(0, 0, 1);
    const UT_Quaternion q(90, zAxis, 1);
    // The direction is +Z already, so the base rotation is the identity and the result shows the
    // quaternion's quarter turn about z alone.
    UT_DMatrix3::instanceRotation(r, UT_Vector3(0, 0, 1), 1, nullptr, &q);
    EXPECT_TRUE(nearVec(UT_Vector3(1, 0, 0) * r, 0, 1, 0, 1e-6));
}
