/*
 * Evaluates the complex operations in double and rounds to float once per part, so that squares
 * and products of large or tiny floats neither overflow nor vanish midway.
 */
#include "math/UT_Complex.h"

#include <cmath>

float UT_Complex::abs() const
{
    return float(std::sqrt(double(myRe) * myRe + double(myIm) * myIm));
}

float UT_Complex::arg() const
{
    // Negating a zero imaginary part gives -0, so (-1, 0) yields -π rather than π.
    return float(std::atan2(-double(myIm), double(myRe)));
}

UT_Complex UT_Complex::pow(float p) const
{
    double r = std::pow(std::sqrt(double(myRe) * myRe + double(myIm) * myIm),
                        double(p));
    double theta = std::atan2(-double(myIm), double(myRe));
    return UT_Complex(float(r * std::cos(p * theta)),
                      float(r * std::sin(p * theta)));
}

UT_Complex operator*(const UT_Complex &z, const UT_Complex &w)
{
    double a = z.real(), b = z.imag(), c = w.real(), d = w.imag();
    return UT_Complex(float(a * c - b * d), float(b * c + a * d));
}

UT_Complex operator/(const UT_Complex &z, const UT_Complex &w)
{
    double a = z.real(), b = z.imag(), c = w.real(), d = w.imag();
    // A divisor part of 1e-30 squares to 1e-60, which a float would flush to zero.
    double den = c * c + d * d;
    return UT_Complex(float((c * a + d * b) / den),
                      float((c * b - d * a) / den));
}
