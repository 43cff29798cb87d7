#include "math/UT_KernelNoise.h"

#include "math/UT_Floor.h"
#include "math/UT_FunctionTable.h"

UT_KernelNoise::UT_KernelNoise()
{
    for (int i = 0; i < 514; i++)
        values[i].assign(0.0f, 0.0f, 0.0f);
}

void UT_KernelNoise::initTables(int seed)
{
    // A generator used on its own still finds the weights in place.
    UTfillNoiseRadialTable();
    unsigned state = unsigned(seed);
    for (int i = 0; i < 512; i++) {
        float x, y, z;
        // Keeps the vectors outside the unit ball. Three quarters or so of
        // the cube lies outside it, so the loop ends after a few draws.
        do {
            x = 2.0f * UTnoiseDraw(state) - 1.0f;
            y = 2.0f * UTnoiseDraw(state) - 1.0f;
            z = 2.0f * UTnoiseDraw(state) - 1.0f;
        } while (x * x + y * y + z * z < 1.0f);
        values[i].assign(x, y, z);
    }
}

namespace {

// Calls visit(weight, value) for each corner of p's cell closer than 1 to
// p, corners in the order i, j, k from 0 to 1 with k innermost.
template <typename Visit>
void forEachCorner(const UT_Vector3 *values, const UT_Vector3 &p,
                   Visit &&visit)
{
    const UT_FunctionTable &table = UTgetNoiseRadialTable();
    const float *samples = table.getSamples();
    const float countF = table.getCountF();
    if (!samples)
        return;

    float fx = p.x(), fy = p.y(), fz = p.z();
    int cx, cy, cz;
    UTfloorFrac(fx, cx);
    UTfloorFrac(fy, cy);
    UTfloorFrac(fz, cz);
    for (int i = 0; i <= 1; i++) {
        const float dx = float(i) - fx;
        const float dx2 = dx * dx;
        if (!(dx2 < 1.0f))
            continue;
        const int x = int(unsigned(cx) + unsigned(i));
        for (int j = 0; j <= 1; j++) {
            const float dy = float(j) - fy;
            const float dxy2 = dx2 + dy * dy;
            if (!(dxy2 < 1.0f))
                continue;
            const int y = int(unsigned(cy) + unsigned(j));
            for (int k = 0; k <= 1; k++) {
                const float dz = float(k) - fz;
                const float d2 = dxy2 + dz * dz;
                if (!(d2 < 1.0f))
                    continue;
                const int z = int(unsigned(cz) + unsigned(k));
                visit(UTnoiseRadialWeight(samples, countF, d2),
                      values[UT_KernelNoise::latticeHash(x, y, z)]);
            }
        }
    }
}

} // namespace

float UT_KernelNoise::noiseScalar(const UT_Vector3 &p)
{
    float sum = 0.0f;
    forEachCorner(values, p,
                  [&](float w, const UT_Vector3 &v) { sum += w * v.x(); });
    return sum;
}

void UT_KernelNoise::noiseVector(const UT_Vector3 &p, UT_Vector3 &result)
{
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    forEachCorner(values, p, [&](float w, const UT_Vector3 &v) {
        sx += w * v.x();
        sy += w * v.y();
        sz += w * v.z();
    });
    result.assign(sx, sy, sz);
}
