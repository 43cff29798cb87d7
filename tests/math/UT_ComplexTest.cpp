/*
 * Checks UT_Complex arithmetic against std::complex in double precision, then pins scalar
 * operations, division by zero, and the clockwise angle that arg() and pow() share.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "math/UT_Complex.h"

namespace {

const double kPi = 3.141592653589793;

// A tol of 0 demands exact equality, since EXPECT_NEAR accepts a difference equal to its bound.
void expectZ(const UT_Complex &z, double re, double im, double tol = 1e-6)
{
    EXPECT_NEAR(z.real(), re, tol);
    EXPECT_NEAR(z.imag(), im, tol);
}

} // namespace

TEST(UT_ComplexTest, ArithmeticMatchesStdComplex)
{
    // Each pair is exact in float, so both sides start from the same numbers, and none is zero,
    // which keeps every quotient finite.
    const float values[][2] = {{1, 2}, {-3, 0.5f}, {0, -4}, {2.5f, 2.5f}};
    for (const auto &p : values)
        for (const auto &q : values)
        {
            UT_Complex z(p[0], p[1]), w(q[0], q[1]);
            std::complex<double> zs(p[0], p[1]), ws(q[0], q[1]);
            std::complex<double> sum = zs + ws, diff = zs - ws;
            std::complex<double> prod = zs * ws, quot = zs / ws;
            expectZ(z + w, sum.real(), sum.imag());
            expectZ(z - w, diff.real(), diff.imag());
            expectZ(z * w, prod.real(), prod.imag(), 1e-5);
            expectZ(z / w, quot.real(), quot.imag());
        }
}

TEST(UT_ComplexTest, ScalarsAndDefaults)
{
    UT_Complex z;
    expectZ(z, 0, 0, 0);
    z.set(3, -4);
    EXPECT_FLOAT_EQ(z.abs(), 5);
    expectZ(z + 1.f, 4, -4, 0);
    expectZ(z - 1.f, 2, -4, 0);
    expectZ(z * 2.f, 6, -8, 0);
    expectZ(z / 2.f, 1.5, -2, 0);

    // Division by zero follows float arithmetic.
    UT_Complex q = UT_Complex(1, 1) / UT_Complex(0, 0);
    // Infinity and NaN both pass here.
    EXPECT_FALSE(std::isfinite(q.real()));
}

TEST(UT_ComplexTest, ArgumentIsClockwise)
{
    EXPECT_NEAR(UT_Complex(0, 1).arg(), -kPi / 2, 1e-6);
    EXPECT_NEAR(UT_Complex(0, -1).arg(), kPi / 2, 1e-6);
    // atan2(-0, -1): the negated zero imaginary part gives -π.
    EXPECT_NEAR(UT_Complex(-1, 0).arg(), -kPi, 1e-6);

    // With i at angle -π/2, even the power 1 gives cos(-π/2) + i sin(-π/2) = -i, the conjugate of
    // the input.
    expectZ(UT_Complex(0, 1).pow(1), 0, -1);
    // |z|^p with the angle scaled by p, the angle measured clockwise.
    expectZ(UT_Complex(0, 2).pow(2), -4, 0, 1e-5);
    // |1+i| = 2^0.5, so its root is 2^0.25, and the angle -π/4 halves to -π/8.
    expectZ(UT_Complex(1, 1).pow(0.5f), std::pow(2.0, 0.25) * std::cos(-kPi / 8),
            std::pow(2.0, 0.25) * std::sin(-kPi / 8));
}
