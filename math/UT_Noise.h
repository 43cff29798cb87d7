// Seeded solid-noise source: one object holds a seed and one of five noise
// generators over 3D space, and answers scalar or vector noise at a point,
// optionally summed over octaves (turbulence).
//
// Every noise table of the system is built from the random sequence
// UTnoiseNext / UTnoiseDraw below, so that equal seeds give equal patterns
// in every run and on every machine.
#pragma once

#include "math/UT_Vector3.h"

#include <memory>

class UT_FunctionTable;

enum UT_NoiseType {
    UT_NOISE_PERLIN = 0,    // gradient noise (UT_PerlinNoise)
    UT_NOISE_SPARSE = 1,    // sparse convolution noise (UT_SparseNoise)
    UT_NOISE_VALUE = 2,     // value noise (UT_ValueNoise)
    UT_NOISE_KERNEL = 3,    // radial-kernel lattice noise (UT_KernelNoise)
    UT_NOISE_ALLIGATOR = 4  // alligator noise (UT_AlligatorNoise)
};

// Abstract base of the generators. A generator keeps its random tables
// inline and owns nothing else.
class UT_NoiseGenerator {
public:
    virtual ~UT_NoiseGenerator() {}

    // Rebuild every table of the generator from the seed.
    virtual void initTables(int seed) = 0;
    // Vector noise at p.
    virtual void noiseVector(const UT_Vector3 &p, UT_Vector3 &result) = 0;
    // Scalar noise at p.
    virtual float noiseScalar(const UT_Vector3 &p) = 0;
    // The unnormalised octave sum of UT_Noise::turbulence: noiseScalar(p)
    // plus, for k = 1..octaves, roughness^k times noiseScalar at p doubled k
    // times, added in that order. Generators may override it to run the
    // loop without a call per octave; the result must stay the same.
    virtual float octaveSum(const UT_Vector3 &p, unsigned octaves,
                            float roughness);
};

class UT_Noise {
public:
    // Fills the shared radial weight table on first use, then builds a
    // gradient-noise generator from the seed. The recorded type is 2 (not
    // 0), so a following setType(2) keeps the gradient generator.
    explicit UT_Noise(int seed);
    ~UT_Noise();

    UT_Noise(const UT_Noise &) = delete;
    UT_Noise &operator=(const UT_Noise &) = delete;

    // Store the seed and rebuild the current generator's tables.
    void setSeed(int seed);
    // Switch to the generator of a type code 0..4 and build its tables from
    // the stored seed. The recorded code does nothing; codes outside 0..4
    // keep the current type and generator.
    void setType(int code);

    int getSeed() const { return seed; }
    int getType() const { return type; }
    UT_NoiseGenerator *getGenerator() const { return generator.get(); }

    // Scalar noise at p plus `octaves` octaves (at most 15 are used), each
    // at twice the frequency and `roughness` times the weight of the one
    // before, scaled by the normalisation for that octave count; then, when
    // exponent is not 1, raised to the exponent keeping the sign.
    float turbulence(const UT_Vector3 &p, unsigned octaves,
                     float roughness = 0.5f, float exponent = 1.0f);
    // The vector counterpart, per component.
    void turbulence(const UT_Vector3 &p, unsigned octaves, UT_Vector3 &result,
                    float roughness = 0.5f, float exponent = 1.0f);

private:
    int seed;
    int type;
    std::unique_ptr<UT_NoiseGenerator> generator; // never null
};

// Creates the generator of a type code 0..4 (tables built from seed 0); null
// for any other code.
UT_NoiseGenerator *UTnewNoiseGenerator(int code);

// The next state of the 32-bit linear congruential sequence:
// state * 1664525 + 1013904223 modulo 2^32.
inline unsigned UTnoiseNext(unsigned state)
{
    return state * 1664525u + 1013904223u;
}

// Advance the state and return its low 23 bits as a float in [0, 1).
inline float UTnoiseDraw(unsigned &state)
{
    state = UTnoiseNext(state);
    return float(state & 0x7FFFFFu) * (1.0f / 8388608.0f);
}

// Octave normalisation: entry n is 2^n / (2^(n+1) - 1) to six decimals.
extern const float UTnoiseOctaveNorm[16];

// The process-wide radial weight table: 512 intervals (513 samples) of
// w(x) = (cos(sqrt(x) * pi) + 1) / 2, x a squared distance. It exists (empty)
// from before main and is filled by the first UT_Noise constructed; also
// filled by UTfillNoiseRadialTable.
const UT_FunctionTable &UTgetNoiseRadialTable();
// Fill the table unless already filled (the UT_Noise constructor does it).
void UTfillNoiseRadialTable();
bool UTnoiseRadialTableFilled();

// Radial weight of a squared distance d2 in [0, 1), interpolated linearly
// between the samples (samples = the table's getSamples(), countF its
// getCountF()). Values outside [0, 1) are clamped to the end samples.
inline float UTnoiseRadialWeight(const float *samples, float countF, float d2)
{
    if (!(d2 > 0.0f))
        return samples[0];
    const float t = d2 * countF;
    if (!(t < countF))
        return samples[int(countF)];
    const int i = int(t);
    const float f = t - float(i);
    return (1.0f - f) * samples[i] + f * samples[i + 1];
}
