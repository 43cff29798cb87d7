// Complex number of two floats, used to evaluate frequency responses.
// Operators return new values. The argument is measured clockwise:
// arg() = atan2(-im, re).
#pragma once

class UT_Complex {
public:
    UT_Complex() : myRe(0.0f), myIm(0.0f) {}
    UT_Complex(float re, float im) : myRe(re), myIm(im) {}
    UT_Complex(const UT_Complex &z) = default;
    UT_Complex &operator=(const UT_Complex &z) = default;

    void set(float re, float im)
    {
        myRe = re;
        myIm = im;
    }
    float real() const { return myRe; }
    float imag() const { return myIm; }

    // sqrt(re² + im²).
    float abs() const;
    // atan2(-im, re): the angle measured clockwise.
    float arg() const;
    // abs()^p·(cos(p·θ), sin(p·θ)) with θ = arg().
    UT_Complex pow(float p) const;

private:
    float myRe;
    float myIm;
};

// z ± s changes the real part only; z·s and z/s scale both parts.
inline UT_Complex operator+(const UT_Complex &z, float s)
{
    return UT_Complex(z.real() + s, z.imag());
}
inline UT_Complex operator-(const UT_Complex &z, float s)
{
    return UT_Complex(z.real() - s, z.imag());
}
inline UT_Complex operator*(const UT_Complex &z, float s)
{
    return UT_Complex(z.real() * s, z.imag() * s);
}
inline UT_Complex operator/(const UT_Complex &z, float s)
{
    return UT_Complex(z.real() / s, z.imag() / s);
}
inline UT_Complex operator+(const UT_Complex &z, const UT_Complex &w)
{
    return UT_Complex(z.real() + w.real(), z.imag() + w.imag());
}
inline UT_Complex operator-(const UT_Complex &z, const UT_Complex &w)
{
    return UT_Complex(z.real() - w.real(), z.imag() - w.imag());
}
// (a·c - b·d, b·c + a·d) for z = (a, b), w = (c, d).
UT_Complex operator*(const UT_Complex &z, const UT_Complex &w);
// ((c·a + d·b)/(c² + d²), (c·b - d·a)/(c² + d²)); w = 0 gives non-finite
// parts.
UT_Complex operator/(const UT_Complex &z, const UT_Complex &w);
