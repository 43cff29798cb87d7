// Symmetric 4x4 quadric that sums squared plane distances. Stores the upper
// triangle row by row: q00, q01, q02, q03, q11, q12, q13, q22, q23, q33.
#pragma once

class UT_Quadric {
public:
    // All ten coefficients 0.
    UT_Quadric();

    // Q = (a, b, c, d)ᵀ·(a, b, c, d).
    void setFromPlane(float a, float b, float c, float d);
    void setFromPlane(const float plane[4]);
    // Q += (a, b, c, d)ᵀ·(a, b, c, d).
    void addPlane(float a, float b, float c, float d);
    void zero();
    // Q += other, and Q *= k, coefficient by coefficient.
    UT_Quadric &operator+=(const UT_Quadric &other);
    UT_Quadric &operator*=(float k);

    // vᵀ·Q·v.
    double evaluate(const float v[4]) const;
    // The same for v = (p, 1): the sum of the squared distances of p from
    // the accumulated planes.
    double evaluatePoint(const float p[3]) const;

    // Coefficient k of the stored upper triangle (0 to 9).
    float coefficient(int k) const { return myQ[k]; }

private:
    float myQ[10];
};
