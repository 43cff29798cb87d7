#include "math/UT_PerlinNoise.h"

#include "math/UT_Floor.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Gradient noise at four points at once, one per lane, with the same
// operations in the same order as gradientNoise, so every lane gives the
// scalar result bit for bit. The floor is taken by truncation, which equals
// UTfloorFrac's only while |c + 1| < 2^23; when any lane is outside that
// range (or NaN) nothing is written and false is returned.
bool gradientNoise4(const int *perm, const UT_Vector3 *g, const float *xs,
                    const float *ys, const float *zs, float *out)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 limit = _mm_set1_ps(8388608.0f);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 vx = _mm_add_ps(_mm_loadu_ps(xs), one);
    const __m128 vy = _mm_add_ps(_mm_loadu_ps(ys), one);
    const __m128 vz = _mm_add_ps(_mm_loadu_ps(zs), one);
    const __m128 ok =
        _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(_mm_and_ps(vx, absMask), limit),
                              _mm_cmplt_ps(_mm_and_ps(vy, absMask), limit)),
                   _mm_cmplt_ps(_mm_and_ps(vz, absMask), limit));
    if (_mm_movemask_ps(ok) != 15)
        return false;

    // Per axis: the fraction t, the offsets t and t - 1, the Hermite
    // weight, and the cell indices floor - 1 and floor (masked to 0..255).
    struct Lanes {
        __m128 r0, r1, s;
        alignas(16) int b0[4];
        alignas(16) int b1[4];
    } ax[3];
    const __m128 v[3] = {vx, vy, vz};
    const __m128i mask = _mm_set1_epi32(255);
    for (int a = 0; a < 3; a++) {
        __m128i whole = _mm_cvttps_epi32(v[a]);
        __m128 fl = _mm_cvtepi32_ps(whole);
        const __m128 above = _mm_cmpgt_ps(fl, v[a]);
        fl = _mm_sub_ps(fl, _mm_and_ps(above, one));
        whole = _mm_add_epi32(whole, _mm_castps_si128(above));
        const __m128 t = _mm_sub_ps(v[a], fl);
        ax[a].r0 = t;
        ax[a].r1 = _mm_sub_ps(t, one);
        ax[a].s = _mm_mul_ps(
            _mm_mul_ps(t, t),
            _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(_mm_set1_ps(2.0f), t)));
        _mm_store_si128(reinterpret_cast<__m128i *>(ax[a].b0),
                        _mm_and_si128(_mm_sub_epi32(whole, _mm_set1_epi32(1)),
                                      mask));
        _mm_store_si128(reinterpret_cast<__m128i *>(ax[a].b1),
                        _mm_and_si128(whole, mask));
    }

    // Corner table indices per lane, as in hashCell.
    int idx[4][8];
    for (int l = 0; l < 4; l++) {
        const int i0 = perm[ax[0].b0[l]];
        const int j0 = perm[ax[0].b1[l]];
        const int b00 = perm[i0 + ax[1].b0[l]];
        const int b10 = perm[j0 + ax[1].b0[l]];
        const int b01 = perm[i0 + ax[1].b1[l]];
        const int b11 = perm[j0 + ax[1].b1[l]];
        const int z0 = ax[2].b0[l], z1 = ax[2].b1[l];
        idx[l][0] = b00 + z0;
        idx[l][1] = b10 + z0;
        idx[l][2] = b01 + z0;
        idx[l][3] = b11 + z0;
        idx[l][4] = b00 + z1;
        idx[l][5] = b10 + z1;
        idx[l][6] = b01 + z1;
        idx[l][7] = b11 + z1;
    }

    // Dot products of the corner gradients with the offsets. An index is
    // at most 510, so the four-float load of a gradient stays inside the
    // table of 514.
    __m128 u[8];
    for (int c = 0; c < 8; c++) {
        __m128 g0 = _mm_loadu_ps(g[idx[0][c]].data());
        __m128 g1 = _mm_loadu_ps(g[idx[1][c]].data());
        __m128 g2 = _mm_loadu_ps(g[idx[2][c]].data());
        __m128 g3 = _mm_loadu_ps(g[idx[3][c]].data());
        _MM_TRANSPOSE4_PS(g0, g1, g2, g3);
        const __m128 rx = (c & 1) ? ax[0].r1 : ax[0].r0;
        const __m128 ry = (c & 2) ? ax[1].r1 : ax[1].r0;
        const __m128 rz = (c & 4) ? ax[2].r1 : ax[2].r0;
        u[c] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(g0, rx), _mm_mul_ps(g1, ry)),
                          _mm_mul_ps(g2, rz));
    }
    auto lerp4 = [](__m128 w, __m128 a, __m128 b) {
        return _mm_add_ps(a, _mm_mul_ps(w, _mm_sub_ps(b, a)));
    };
    const __m128 a0 = lerp4(ax[0].s, u[0], u[1]);
    const __m128 b0 = lerp4(ax[0].s, u[2], u[3]);
    const __m128 nearV = lerp4(ax[1].s, a0, b0);
    const __m128 a1 = lerp4(ax[0].s, u[4], u[5]);
    const __m128 b1 = lerp4(ax[0].s, u[6], u[7]);
    const __m128 farV = lerp4(ax[1].s, a1, b1);
    _mm_storeu_ps(out, _mm_mul_ps(lerp4(ax[2].s, nearV, farV),
                                  _mm_set1_ps(1.5f)));
    return true;
}
#endif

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
#if defined(__SSE2__)
    // Up to 16 values: the octaves run four to a group, one per lane, and
    // are then added in order as in the scalar loop.
    if (octaves < 16) {
        const unsigned count = octaves + 1;
        const unsigned padded = (count + 3u) & ~3u;
        float xs[16], ys[16], zs[16], vals[16];
        xs[0] = p.x();
        ys[0] = p.y();
        zs[0] = p.z();
        for (unsigned k = 1; k < count; k++) {
            xs[k] = xs[k - 1] + xs[k - 1];
            ys[k] = ys[k - 1] + ys[k - 1];
            zs[k] = zs[k - 1] + zs[k - 1];
        }
        for (unsigned k = count; k < padded; k++)
            xs[k] = ys[k] = zs[k] = 0.0f;
        for (unsigned k = 0; k < count; k += 4) {
            if (!gradientNoise4(permutation, gradientsA, xs + k, ys + k,
                                zs + k, vals + k)) {
                for (unsigned j = k; j < k + 4 && j < count; j++) {
                    Cell c;
                    hashCell(permutation, UT_Vector3(xs[j], ys[j], zs[j]), c);
                    vals[j] = gradientNoise(gradientsA, c);
                }
            }
        }
        float f = vals[0];
        float a = roughness;
        for (unsigned k = 1; k < count; k++) {
            f = f + a * vals[k];
            a = a * roughness;
        }
        return f;
    }
#endif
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
