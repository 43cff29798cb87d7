/*
 * Computes noise by hashing the lattice corners around a sample, reading a gradient for each
 * corner from shared random tables and blending the gradient dot products with smooth weights. The
 * public overloads pack their arguments into an array and call scalar or vector, which make sure
 * the tables exist, split the axes with setupAxis and pass them to evaluate. Vector noise reuses
 * the hashes and weights of scalar noise and reads three tables instead of one. The tables are the
 * shared state: they are filled once under a once flag and only read after that.
 */
#include "math/UT_LatticeNoise.h"

#include <atomic>
#include <mutex>

#include "math/UT_Floor.h"
#include "math/UT_Noise.h"

namespace {

// Tables A, B and C. Static storage: they live for the whole program and
// their building cannot fail.
float theTables[3][UT_LATTICE_TABLE_SIZE];
// Set with release order once the tables are full and read with acquire order, so a thread that
// sees true also sees the finished entries and can skip call_once.
std::atomic<bool> theBuilt(false);
std::once_flag theBuildOnce;

void buildTables()
{
    unsigned state = 62768u;
    const float scale = 1.1f;
    // Each draw advances the state, so the downward direction and the table size both decide which
    // draw lands where. A draw of 0.75 is stored as (0.75 - 0.5) * 1.1 = 0.275.
    for (int k = UT_LATTICE_TABLE_SIZE - 1; k >= 0; --k) {
        // The draw order B, C, A is part of the pattern.
        theTables[1][k] = (UTnoiseDraw(state) - 0.5f) * scale;
        theTables[2][k] = (UTnoiseDraw(state) - 0.5f) * scale;
        theTables[0][k] = (UTnoiseDraw(state) - 0.5f) * scale;
    }
    // Must stay after the loop: setting it earlier would let other threads read entries that are
    // not written yet.
    theBuilt.store(true, std::memory_order_release);
}

inline void ensureTables()
{
    if (!theBuilt.load(std::memory_order_acquire))
        UTlatticeNoiseInit();
}

// One axis of the cell around the sample: the fraction, the smooth weight
// of the upper lattice point, and the lower and upper lattice coordinates
// used for hashing.
struct Axis {
    float f;
    float s;
    unsigned lo;
    unsigned hi;
};

// Example without a period: v = 2.25 gives f = 0.25, s = 2.5 * 0.0625 = 0.15625, lo = 2 and hi =
// 3. With period 3, lo stays 2 and hi wraps to 0.
inline void setupAxis(float v, int period, Axis &a)
{
    int c;
    UTfloorFrac(v, c);
    a.f = v;
    a.s = (3.0f - 2.0f * v) * v * v;
    if (period > 0) {
        // The remainder keeps the sign of c, so c = -1 with period 4 gives -1, which is moved up
        // to 3; hi then becomes 0.
        int w = c % period;
        if (w < 0)
            w += period;
        a.lo = unsigned(w);
        a.hi = unsigned((w + 1) % period);
    } else {
        // Unsigned, so that the cell above the largest int wraps instead of
        // overflowing.
        a.lo = unsigned(c);
        a.hi = unsigned(c) + 1u;
    }
}

// Hash multipliers of each axis for 2D, 3D and 4D lattices.
const unsigned theMul2[2] = {541u, unsigned(-4017)};
const unsigned theMul3[3] = {541u, unsigned(-4017), unsigned(-4065)};
const unsigned theMul4[4] = {541u, unsigned(-3249), unsigned(-4065), 369u};

// Sum over the 2^dim corners of gradient . offset times the product of the
// axis weights, for `count` tables starting at table A; writes count sums,
// each plus 0.5.
void evaluate(int dim, const Axis *axes, int count, float *result)
{
    unsigned hv[4][2];
    if (dim == 1) {
        hv[0][0] = 1549u * axes[0].lo - 3233u;
        hv[0][1] = 1549u * axes[0].hi - 3233u;
    } else {
        const unsigned *mul =
            dim == 2 ? theMul2 : (dim == 3 ? theMul3 : theMul4);
        for (int a = 0; a < dim; ++a) {
            hv[a][0] = mul[a] * axes[a].lo;
            hv[a][1] = mul[a] * axes[a].hi;
        }
    }

    float sums[3] = {0.0f, 0.0f, 0.0f};
    const int corners = 1 << dim;
    // Bit a of corner picks the upper lattice point on axis a. In 3D, corner 5 is upper in x,
    // lower in y and upper in z.
    for (int corner = 0; corner < corners; ++corner) {
        unsigned h = 0;
        float weight = 1.0f;
        float off[4];
        for (int a = 0; a < dim; ++a) {
            const int bit = (corner >> a) & 1;
            h ^= hv[a][bit];
            if (bit) {
                weight *= axes[a].s;
                off[a] = axes[a].f - 1.0f;
            } else {
                weight *= 1.0f - axes[a].s;
                off[a] = axes[a].f;
            }
        }
        // The mask keeps 13 bits, so k is at most 8191 and a 4D gradient reads up to entry 8194,
        // inside the 8200 stored.
        const unsigned k = h & 8191u;
        for (int t = 0; t < count; ++t) {
            const float *g = theTables[t] + k;
            float dot = g[0] * off[0];
            for (int a = 1; a < dim; ++a)
                dot += g[a] * off[a];
            sums[t] += dot * weight;
        }
    }
    // At a lattice point the one corner with weight has zero offset, so the sums are 0 and the
    // result is exactly 0.5.
    for (int t = 0; t < count; ++t)
        result[t] = sums[t] + 0.5f;
}

float scalar(int dim, const float *p, const int *periods)
{
    ensureTables();
    Axis axes[4];
    for (int a = 0; a < dim; ++a)
        setupAxis(p[a], periods ? periods[a] : 0, axes[a]);
    float r;
    evaluate(dim, axes, 1, &r);
    return r;
}

// Passes count 3, so the x component equals what scalar returns for the same point and periods.
void vector(UT_Vector3 &result, int dim, const float *p, const int *periods)
{
    ensureTables();
    Axis axes[4];
    for (int a = 0; a < dim; ++a)
        setupAxis(p[a], periods ? periods[a] : 0, axes[a]);
    float r[3];
    evaluate(dim, axes, 3, r);
    result.assign(r[0], r[1], r[2]);
}

} // namespace

// Threads that arrive during the build wait in call_once until it is done.
void UTlatticeNoiseInit()
{
    std::call_once(theBuildOnce, buildTables);
}

const float *UTlatticeNoiseTable(int which)
{
    ensureTables();
    return which >= 0 && which < 3 ? theTables[which] : nullptr;
}

float UTlatticeNoise(float x) { return scalar(1, &x, nullptr); }

float UTlatticeNoise(float x, float y)
{
    const float p[2] = {x, y};
    return scalar(2, p, nullptr);
}

float UTlatticeNoise(const float p[2]) { return scalar(2, p, nullptr); }

float UTlatticeNoise(const UT_Vector3 &p)
{
    const float q[3] = {p.x(), p.y(), p.z()};
    return scalar(3, q, nullptr);
}

float UTlatticeNoise(const UT_Vector4 &p)
{
    const float q[4] = {p.x(), p.y(), p.z(), p.w()};
    return scalar(4, q, nullptr);
}

void UTlatticeNoiseVector(UT_Vector3 &result, float x)
{
    vector(result, 1, &x, nullptr);
}

void UTlatticeNoiseVector(UT_Vector3 &result, float x, float y)
{
    const float p[2] = {x, y};
    vector(result, 2, p, nullptr);
}

void UTlatticeNoiseVector(UT_Vector3 &result, const float p[2])
{
    vector(result, 2, p, nullptr);
}

// The point is copied before result is written, so both may be the same vector.
void UTlatticeNoiseVector(UT_Vector3 &result, const UT_Vector3 &p)
{
    const float q[3] = {p.x(), p.y(), p.z()};
    vector(result, 3, q, nullptr);
}

void UTlatticeNoiseVector(UT_Vector3 &result, const UT_Vector4 &p)
{
    const float q[4] = {p.x(), p.y(), p.z(), p.w()};
    vector(result, 4, q, nullptr);
}

float UTlatticeNoisePeriodic(float x, int period)
{
    return scalar(1, &x, &period);
}

float UTlatticeNoisePeriodic(float x, float y, int px, int py)
{
    const float p[2] = {x, y};
    const int per[2] = {px, py};
    return scalar(2, p, per);
}

float UTlatticeNoisePeriodic(const float p[2], const int periods[2])
{
    return scalar(2, p, periods);
}

float UTlatticeNoisePeriodic(const UT_Vector3 &p, const int periods[3])
{
    const float q[3] = {p.x(), p.y(), p.z()};
    return scalar(3, q, periods);
}

float UTlatticeNoisePeriodic(const UT_Vector4 &p, const int periods[4])
{
    const float q[4] = {p.x(), p.y(), p.z(), p.w()};
    return scalar(4, q, periods);
}

void UTlatticeNoiseVectorPeriodic(UT_Vector3 &result, float x, int period)
{
    vector(result, 1, &x, &period);
}

void UTlatticeNoiseVectorPeriodic(UT_Vector3 &result, float x, float y,
                                  int px, int py)
{
    const float p[2] = {x, y};
    const int per[2] = {px, py};
    vector(result, 2, p, per);
}

void UTlatticeNoiseVectorPeriodic(UT_Vector3 &result, const float p[2],
                                  const int periods[2])
{
    vector(result, 2, p, periods);
}

void UTlatticeNoiseVectorPeriodic(UT_Vector3 &result, const UT_Vector3 &p,
                                  const int periods[3])
{
    const float q[3] = {p.x(), p.y(), p.z()};
    vector(result, 3, q, periods);
}

void UTlatticeNoiseVectorPeriodic(UT_Vector3 &result, const UT_Vector4 &p,
                                  const int periods[4])
{
    const float q[4] = {p.x(), p.y(), p.z(), p.w()};
    vector(result, 4, q, periods);
}
