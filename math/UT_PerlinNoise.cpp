#include "math/UT_PerlinNoise.h"

#include "math/UT_Floor.h"

#include <cmath>

namespace {

const int theCells = 256;

// One axis of the lattice split: the two cell indices (masked to 0..255),
// the offsets from the two cell sides and the Hermite weight.
struct Axis {
    int b0, b1;
    float r0, r1, s;
};

__attribute__((always_inline)) inline void splitAxis(float c, Axis &a)
{
    float t = c;
    int i;
    UTfloorFrac(t, i);
    // Unsigned arithmetic: i + 1 must wrap, not overflow, at INT_MAX.
    a.b0 = int(unsigned(i) & 255u);
    a.b1 = int((unsigned(i) + 1u) & 255u);
    a.r0 = t;
    a.r1 = t - 1.0f;
    a.s = t * t * (3.0f - 2.0f * t);
}

inline float lerp(float w, float a, float b) { return a + w * (b - a); }

// Table indices of the eight cell corners, ordered (x, y, z) =
// 000, 100, 010, 110, 001, 101, 011, 111.
struct Cell {
    Axis x, y, z;
    int idx[8];
};

__attribute__((always_inline)) inline void hashCell(const int *perm, const UT_Vector3 &p, Cell &c)
{
    splitAxis(p.x(), c.x);
    splitAxis(p.y(), c.y);
    splitAxis(p.z(), c.z);
    const int i0 = perm[c.x.b0];
    const int j0 = perm[c.x.b1];
    const int b00 = perm[i0 + c.y.b0];
    const int b10 = perm[j0 + c.y.b0];
    const int b01 = perm[i0 + c.y.b1];
    const int b11 = perm[j0 + c.y.b1];
    c.idx[0] = b00 + c.z.b0;
    c.idx[1] = b10 + c.z.b0;
    c.idx[2] = b01 + c.z.b0;
    c.idx[3] = b11 + c.z.b0;
    c.idx[4] = b00 + c.z.b1;
    c.idx[5] = b10 + c.z.b1;
    c.idx[6] = b01 + c.z.b1;
    c.idx[7] = b11 + c.z.b1;
}

inline float dotAt(const UT_Vector3 &g, float rx, float ry, float rz)
{
    return g.x() * rx + g.y() * ry + g.z() * rz;
}

__attribute__((always_inline)) inline float gradientNoise(const UT_Vector3 *g, const Cell &c)
{
    const float rx0 = c.x.r0, rx1 = c.x.r1;
    const float ry0 = c.y.r0, ry1 = c.y.r1;
    const float rz0 = c.z.r0, rz1 = c.z.r1;

    float u = dotAt(g[c.idx[0]], rx0, ry0, rz0);
    float v = dotAt(g[c.idx[1]], rx1, ry0, rz0);
    const float a0 = lerp(c.x.s, u, v);
    u = dotAt(g[c.idx[2]], rx0, ry1, rz0);
    v = dotAt(g[c.idx[3]], rx1, ry1, rz0);
    const float b0 = lerp(c.x.s, u, v);
    const float near = lerp(c.y.s, a0, b0);

    u = dotAt(g[c.idx[4]], rx0, ry0, rz1);
    v = dotAt(g[c.idx[5]], rx1, ry0, rz1);
    const float a1 = lerp(c.x.s, u, v);
    u = dotAt(g[c.idx[6]], rx0, ry1, rz1);
    v = dotAt(g[c.idx[7]], rx1, ry1, rz1);
    const float b1 = lerp(c.x.s, u, v);
    const float far = lerp(c.y.s, a1, b1);

    return lerp(c.z.s, near, far) * 1.5f;
}

inline float latticeValue(const UT_Vector3 &g)
{
    return (g.x() + g.y() + g.z()) * 0.33333334f;
}

__attribute__((always_inline)) inline float valueNoise(const UT_Vector3 *g, const Cell &c)
{
    const float a0 = lerp(c.x.s, latticeValue(g[c.idx[0]]),
                          latticeValue(g[c.idx[1]]));
    const float b0 = lerp(c.x.s, latticeValue(g[c.idx[2]]),
                          latticeValue(g[c.idx[3]]));
    const float near = lerp(c.y.s, a0, b0);
    const float a1 = lerp(c.x.s, latticeValue(g[c.idx[4]]),
                          latticeValue(g[c.idx[5]]));
    const float b1 = lerp(c.x.s, latticeValue(g[c.idx[6]]),
                          latticeValue(g[c.idx[7]]));
    const float far = lerp(c.y.s, a1, b1);
    return lerp(c.z.s, near, far) * 1.5f;
}

// The octave sum of UT_NoiseGenerator::octaveSum with the kernel inline.
template <float (*Kernel)(const UT_Vector3 *, const Cell &)>
inline float sumOctaves(const int *perm, const UT_Vector3 *g,
                        const UT_Vector3 &p, unsigned octaves, float roughness)
{
    Cell c;
    hashCell(perm, p, c);
    float f = Kernel(g, c);
    float qx = p.x(), qy = p.y(), qz = p.z();
    float a = roughness;
    for (unsigned k = 0; k < octaves; k++) {
        qx = qx + qx;
        qy = qy + qy;
        qz = qz + qz;
        hashCell(perm, UT_Vector3(qx, qy, qz), c);
        f = f + a * Kernel(g, c);
        a = a * roughness;
    }
    return f;
}

// A random unit vector: components 2 (0.5 - u) drawn until the point lies
// in the unit ball, then normalised. The all-zero point (which cannot be
// normalised) is rejected like points outside the ball.
void drawGradient(unsigned &state, UT_Vector3 &g)
{
    for (;;) {
        const float x = 2.0f * (0.5f - UTnoiseDraw(state));
        const float y = 2.0f * (0.5f - UTnoiseDraw(state));
        const float z = 2.0f * (0.5f - UTnoiseDraw(state));
        const double len2 = double(x) * x + double(y) * y + double(z) * z;
        if (len2 > 1.0 || len2 == 0.0)
            continue;
        const double len = std::sqrt(len2);
        g.assign(float(x / len), float(y / len), float(z / len));
        return;
    }
}

} // namespace

UT_PerlinNoise::UT_PerlinNoise() { initTables(0); }

void UT_PerlinNoise::initTables(int seed)
{
    unsigned state = unsigned(seed);
    for (int i = 0; i < theCells; i++) {
        drawGradient(state, gradientsA[i]);
        drawGradient(state, gradientsB[i]);
        drawGradient(state, gradientsC[i]);
        permutation[i] = i;
    }
    for (int k = theCells - 1; k > 0; k--) {
        const int j = int(UTnoiseDraw(state) * float(theCells));
        const int t = permutation[k];
        permutation[k] = permutation[j];
        permutation[j] = t;
    }
    for (int k = 0; k < TABLE_SIZE - theCells; k++) {
        gradientsA[theCells + k] = gradientsA[k];
        gradientsB[theCells + k] = gradientsB[k];
        gradientsC[theCells + k] = gradientsC[k];
        permutation[theCells + k] = permutation[k];
    }
}

float UT_PerlinNoise::noiseScalar(const UT_Vector3 &p)
{
    Cell c;
    hashCell(permutation, p, c);
    return gradientNoise(gradientsA, c);
}

float UT_PerlinNoise::octaveSum(const UT_Vector3 &p, unsigned octaves,
                                float roughness)
{
    return sumOctaves<gradientNoise>(permutation, gradientsA, p, octaves,
                                     roughness);
}

void UT_PerlinNoise::noiseVector(const UT_Vector3 &p, UT_Vector3 &result)
{
    Cell c;
    hashCell(permutation, p, c);
    result.assign(gradientNoise(gradientsA, c), gradientNoise(gradientsB, c),
                  gradientNoise(gradientsC, c));
}

float UT_ValueNoise::noiseScalar(const UT_Vector3 &p)
{
    Cell c;
    hashCell(permutation, p, c);
    return valueNoise(gradientsA, c);
}

float UT_ValueNoise::octaveSum(const UT_Vector3 &p, unsigned octaves,
                               float roughness)
{
    return sumOctaves<valueNoise>(permutation, gradientsA, p, octaves,
                                  roughness);
}

void UT_ValueNoise::noiseVector(const UT_Vector3 &p, UT_Vector3 &result)
{
    Cell c;
    hashCell(permutation, p, c);
    result.assign(valueNoise(gradientsA, c), valueNoise(gradientsB, c),
                  valueNoise(gradientsC, c));
}
