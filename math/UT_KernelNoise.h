// Radial-kernel lattice noise: a pseudo-random vector at every lattice
// point, weighted by the shared radial weight (1 + cos(pi d)) / 2 of its
// distance and summed over the 8 corners of the point's cell. The pattern
// repeats every 512 cells along each axis.
#pragma once

#include "math/UT_Noise.h"
#include "math/UT_Vector3.h"

class UT_KernelNoise : public UT_NoiseGenerator {
public:
    // The values start zeroed (no noise) until initTables builds them.
    UT_KernelNoise();
    ~UT_KernelNoise() override {}

    // Rebuilds the 512 lattice vectors from the seed: each component 2u - 1,
    // the three redrawn together while the vector is shorter than 1, so
    // every vector kept has length at least 1 (not normalised).
    void initTables(int seed) override;
    // The weighted sum of the corner vectors.
    void noiseVector(const UT_Vector3 &p, UT_Vector3 &result) override;
    // The weighted sum of the corner vectors' x components.
    float noiseScalar(const UT_Vector3 &p) override;

    // Table entry of the value used by lattice point (x, y, z), computed
    // from (x - 1, y - 1, z - 1) as the pattern requires; 0 to 511.
    static int latticeHash(int x, int y, int z)
    {
        const unsigned hx = (unsigned(x) - 1u) ^ ~4u;
        const unsigned hy = (unsigned(y) - 1u) ^ ~16u;
        const unsigned hz = (unsigned(z) - 1u) ^ ~64u;
        return int((hz * hy * hx) & 511u);
    }

    const UT_Vector3 *getValues() const { return values; }

private:
    // Entries 512 and 513 are room only; they are never filled or read.
    UT_Vector3 values[514];
};
