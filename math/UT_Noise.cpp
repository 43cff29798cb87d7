/*
 * Turns a seed and a type code into repeatable noise, summed over octaves and shaped by an
 * exponent. Each UT_Noise owns one generator, replaced through UTnewNoiseGenerator and seeded
 * through initTables, and both turbulence calls draw their samples from it. The radial weight
 * table and its filled flag are shared by the whole process: the table exists empty before main,
 * and the first UT_Noise fills it before building its own generator.
 */
#include "math/UT_Noise.h"

#include "math/UT_FunctionTable.h"
#include "math/UT_KernelNoise.h"
#include "math/UT_PerlinNoise.h"
#include "math/UT_SparseNoise.h"

#include <cmath>

// Entry n is the reciprocal of 1 + 1/2 + ... + 1/2^n, the sum of the octave weights at roughness
// 0.5. For n = 2 that is 1 / 1.75 = 0.571429.
const float UTnoiseOctaveNorm[16] = {
    1.0f,      0.666667f, 0.571429f, 0.533333f, 0.516129f, 0.507937f,
    0.503937f, 0.501961f, 0.500978f, 0.500489f, 0.500244f, 0.500122f,
    0.500061f, 0.500031f, 0.500015f, 0.500008f};

namespace {

const int theRadialCount = 512;
// Must stay the last index of UTnoiseOctaveNorm, since the clamped octave count indexes that
// array.
const unsigned theMaxOctaves = 15;

// Created empty on first reference; filled once by the first UT_Noise.
UT_FunctionTable &radialTable()
{
    static UT_FunctionTable table(theRadialCount, nullptr);
    return table;
}

// Touch the table during static initialisation so it exists before main.
const UT_FunctionTable &theRadialTableAtStartup = radialTable();

bool theRadialFilled = false;

// Falls from 1 at x = 0 to 0 at x = 1; x = 0.25 gives d = 0.5, a cosine of 0 and the weight 0.5.
float radialWeight(float x)
{
    // Squared distances a rounding step below 0 must not produce NaN.
    const double d = x > 0.0f ? std::sqrt(double(x)) : 0.0;
    return float((std::cos(d * 3.14159265358979323846) + 1.0) * 0.5);
}

// Sign-keeping power: f^e for f >= 0, -((-f)^e) below.
inline float signedPow(float f, float e)
{
    // std::pow gives NaN for a negative base with a fractional exponent, so the sign is taken off
    // first: -0.25 with e = 0.5 gives -0.5.
    return f >= 0.0f ? std::pow(f, e) : -std::pow(-f, e);
}

} // namespace

const UT_FunctionTable &UTgetNoiseRadialTable() { return radialTable(); }

void UTfillNoiseRadialTable()
{
    if (theRadialFilled)
        return;
    radialTable().fill(radialWeight);
    theRadialFilled = true;
}

bool UTnoiseRadialTableFilled() { return theRadialFilled; }

UT_NoiseGenerator *UTnewNoiseGenerator(int code)
{
    switch (code) {
    case UT_NOISE_PERLIN:
        return new UT_PerlinNoise;
    case UT_NOISE_VALUE:
        return new UT_ValueNoise;
    case UT_NOISE_SPARSE:
        return new UT_SparseNoise;
    case UT_NOISE_ALLIGATOR:
        return new UT_AlligatorNoise;
    case UT_NOISE_KERNEL:
        return new UT_KernelNoise;
    default:
        return nullptr;
    }
}

UT_Noise::UT_Noise(int s) : seed(s), type(UT_NOISE_VALUE)
{
    UTfillNoiseRadialTable();
    generator = std::make_unique<UT_PerlinNoise>();
    generator->initTables(seed);
}

UT_Noise::~UT_Noise() = default;

void UT_Noise::setSeed(int s)
{
    seed = s;
    generator->initTables(seed);
}

void UT_Noise::setType(int code)
{
    if (code == type)
        return;
    // The cast turns negative codes into large values, so one comparison rejects both sides of
    // 0..4.
    if (unsigned(code) > 4u)
        return;
    std::unique_ptr<UT_NoiseGenerator> g(UTnewNoiseGenerator(code));
    if (!g)
        return; // generator not available: keep the current one
    generator = std::move(g);
    type = code;
    // The new generator's tables come from seed 0 until they are rebuilt here from the stored
    // seed.
    generator->initTables(seed);
}

float UT_NoiseGenerator::octaveSum(const UT_Vector3 &p, unsigned octaves,
                                    float roughness)
{
    float f = noiseScalar(p);
    UT_Vector3 q = p;
    float a = roughness;
    for (unsigned k = 0; k < octaves; k++) {
        // Two octaves at roughness 0.5 give noise(p) + 0.5 noise(2p) + 0.25 noise(4p).
        q.assign(q.x() + q.x(), q.y() + q.y(), q.z() + q.z());
        f = f + a * noiseScalar(q);
        a = a * roughness;
    }
    return f;
}

float UT_Noise::turbulence(const UT_Vector3 &p, unsigned octaves,
                           float roughness, float exponent)
{
    float f;
    if (octaves > 0) {
        const unsigned n = octaves < theMaxOctaves ? octaves : theMaxOctaves;
        f = generator->octaveSum(p, n, roughness) * UTnoiseOctaveNorm[n];
    } else {
        f = generator->noiseScalar(p);
    }
    if (exponent != 1.0f)
        f = signedPow(f, exponent);
    return f;
}

void UT_Noise::turbulence(const UT_Vector3 &p, unsigned octaves,
                          UT_Vector3 &result, float roughness, float exponent)
{
    generator->noiseVector(p, result);
    if (octaves > 0) {
        const unsigned n = octaves < theMaxOctaves ? octaves : theMaxOctaves;
        // p is read again after result was written, so the two must not be the same object.
        UT_Vector3 q = p;
        UT_Vector3 v;
        float a = roughness;
        for (unsigned k = 0; k < n; k++) {
            q.assign(q.x() + q.x(), q.y() + q.y(), q.z() + q.z());
            generator->noiseVector(q, v);
            result.assign(result.x() + a * v.x(), result.y() + a * v.y(),
                          result.z() + a * v.z());
            a = a * roughness;
        }
        const float s = UTnoiseOctaveNorm[n];
        result.assign(result.x() * s, result.y() * s, result.z() * s);
    }
    if (exponent != 1.0f)
        result.assign(signedPow(result.x(), exponent),
                      signedPow(result.y(), exponent),
                      signedPow(result.z(), exponent));
}
