// Sparse convolution noise and alligator noise.
//
// Every unit cell of space holds one impulse at a pseudo-random place with
// pseudo-random strengths (one for the scalar result and the x component,
// one each for y and z). An impulse reaches the points closer than 1 to it,
// weighted by the shared radial weight (1 + cos(pi d)) / 2 of its distance.
// Sparse noise sums those contributions over the 27 cells around p;
// alligator noise returns the largest contribution minus the second
// largest. Both patterns repeat every 512 cells along each axis.
#pragma once

#include "math/UT_Noise.h"
#include "math/UT_Vector3.h"

class UT_SparseNoise : public UT_NoiseGenerator {
public:
    // The tables start zeroed (no noise) until initTables builds them.
    UT_SparseNoise();
    ~UT_SparseNoise() override {}

    // Rebuilds the impulse positions and strengths from the seed: per
    // impulse six draws, position x, y, z, then strengths x, y, z.
    void initTables(int seed) override;
    // The three sums with strengthsX, strengthsY and strengthsZ.
    void noiseVector(const UT_Vector3 &p, UT_Vector3 &result) override;
    // The sum of the strengthsX contributions; unscaled (about +-2 occurs).
    float noiseScalar(const UT_Vector3 &p) override;

    // Table entry of the impulse of cell (x, y, z), 0 to 511.
    static int cellHash(int x, int y, int z)
    {
        const unsigned h = (0u - 5u * unsigned(x)) ^ (0u - 17u * unsigned(y)) ^
                           (0u - 65u * unsigned(z));
        return int(h & 511u);
    }

    const UT_Vector3 *getImpulses() const { return impulses; }
    const float *getStrengthsX() const { return strengthsX; }
    const float *getStrengthsY() const { return strengthsY; }
    const float *getStrengthsZ() const { return strengthsZ; }

protected:
    // Calls visit(weight, k) for every impulse within distance 1 of p, in
    // the fixed order of the 27 cells (x outermost, z innermost, each from
    // -1 to +1). Returns nothing; the order fixes the float sums.
    template <typename Visit> void forEachImpulse(const UT_Vector3 &p,
                                                  Visit &&visit) const;

    // Entries 512 and 513 are room only; they are never filled or read.
    UT_Vector3 impulses[514];
    float strengthsX[514];
    float strengthsY[514];
    float strengthsZ[514];
};

class UT_AlligatorNoise : public UT_SparseNoise {
public:
    UT_AlligatorNoise() {}
    ~UT_AlligatorNoise() override {}

    // Per component: the largest positive contribution minus the second
    // largest, in [0, 1).
    void noiseVector(const UT_Vector3 &p, UT_Vector3 &result) override;
    float noiseScalar(const UT_Vector3 &p) override;
};
