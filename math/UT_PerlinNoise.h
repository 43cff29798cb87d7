// Gradient noise (type code 0) and value noise (type code 2) on a lattice
// of 256 cells per axis: pseudo-random unit gradients picked through a
// shuffled permutation, Hermite smoothing 3t^2 - 2t^3, trilinear blending,
// scaled by 1.5. Both repeat every 256 units along each axis.
#pragma once

#include "math/UT_Noise.h"

class UT_PerlinNoise : public UT_NoiseGenerator {
public:
    UT_PerlinNoise();
    ~UT_PerlinNoise() override {}

    void initTables(int seed) override;
    // Components from gradientsA, gradientsB and gradientsC.
    void noiseVector(const UT_Vector3 &p, UT_Vector3 &result) override;
    // Gradient noise with gradientsA.
    float noiseScalar(const UT_Vector3 &p) override;
    // The octave loop with the gradient kernel inline.
    float octaveSum(const UT_Vector3 &p, unsigned octaves,
                    float roughness) override;

    // Entries 0..255 drawn from the seed; 256..513 repeat entries 0..257.
    const UT_Vector3 *getGradientsA() const { return gradientsA; }
    const UT_Vector3 *getGradientsB() const { return gradientsB; }
    const UT_Vector3 *getGradientsC() const { return gradientsC; }
    const int *getPermutation() const { return permutation; }

    enum { TABLE_SIZE = 514 };

protected:
    UT_Vector3 gradientsA[TABLE_SIZE];
    UT_Vector3 gradientsB[TABLE_SIZE];
    UT_Vector3 gradientsC[TABLE_SIZE];
    int permutation[TABLE_SIZE];
};

// Value noise: the lattice value is the mean of the gradient's components.
class UT_ValueNoise : public UT_PerlinNoise {
public:
    void noiseVector(const UT_Vector3 &p, UT_Vector3 &result) override;
    float noiseScalar(const UT_Vector3 &p) override;
    float octaveSum(const UT_Vector3 &p, unsigned octaves,
                    float roughness) override;
};
