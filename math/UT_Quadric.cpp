/*
 * Sums planes into a packed symmetric matrix and evaluates its quadratic form; addPlane and
 * evaluate walk the ten coefficients in the same order, so they must change together.
 */
#include "math/UT_Quadric.h"

UT_Quadric::UT_Quadric() { zero(); }

void UT_Quadric::zero()
{
    for (float &q : myQ)
        q = 0.0f;
}

void UT_Quadric::setFromPlane(float a, float b, float c, float d)
{
    zero();
    addPlane(a, b, c, d);
}

void UT_Quadric::setFromPlane(const float plane[4])
{
    setFromPlane(plane[0], plane[1], plane[2], plane[3]);
}

void UT_Quadric::addPlane(float a, float b, float c, float d)
{
    // Products of two floats are exact in double, so rounding starts at the sum.
    const double p[4] = {a, b, c, d};
    int k = 0;
    for (int i = 0; i < 4; i++)
        for (int j = i; j < 4; j++, k++)
            myQ[k] = float(myQ[k] + p[i] * p[j]);
}

UT_Quadric &UT_Quadric::operator+=(const UT_Quadric &other)
{
    for (int k = 0; k < 10; k++)
        myQ[k] += other.myQ[k];
    return *this;
}

UT_Quadric &UT_Quadric::operator*=(float k)
{
    for (float &q : myQ)
        q *= k;
    return *this;
}

double UT_Quadric::evaluate(const float v[4]) const
{
    // Diagonal terms once, off-diagonal terms twice (Q is symmetric).
    double sum = 0.0;
    int k = 0;
    for (int i = 0; i < 4; i++)
        for (int j = i; j < 4; j++, k++)
        {
            double t = double(myQ[k]) * v[i] * v[j];
            sum += i == j ? t : 2.0 * t;
        }
    return sum;
}

// Terms are true squared distances only when (a, b, c) has unit length: plane (0, 0, 1, -2) at p =
// (0, 0, 5) gives 25 - 20 + 4 = 9.
double UT_Quadric::evaluatePoint(const float p[3]) const
{
    const float v[4] = {p[0], p[1], p[2], 1.0f};
    return evaluate(v);
}
