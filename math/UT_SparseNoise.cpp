/*
 * Evaluates two kinds of noise from one shared table of impulses scattered through space.
 * initTables must run first, because it fills the positions and strengths that every evaluation
 * reads. A single walk over the cells around the point finds the impulses in reach and hands each
 * one's weight and table index to a callback. The sparse methods add up weight times strength in
 * that callback, while the alligator methods rank the same products and return the gap between the
 * top two.
 */
#include "math/UT_SparseNoise.h"

#include "math/UT_Floor.h"
#include "math/UT_FunctionTable.h"

UT_SparseNoise::UT_SparseNoise()
{
    for (int i = 0; i < 514; i++) {
        impulses[i].assign(0.0f, 0.0f, 0.0f);
        strengthsX[i] = strengthsY[i] = strengthsZ[i] = 0.0f;
    }
}

void UT_SparseNoise::initTables(int seed)
{
    // A generator used on its own still finds the weights in place.
    UTfillNoiseRadialTable();
    unsigned state = unsigned(seed);
    for (int i = 0; i < 512; i++) {
        // Each draw has its own statement because C++ leaves the evaluation order of call
        // arguments open; drawn inside assign, a seed could give different tables on different
        // compilers.
        const float px = UTnoiseDraw(state);
        const float py = UTnoiseDraw(state);
        const float pz = UTnoiseDraw(state);
        impulses[i].assign(px, py, pz);
        strengthsX[i] = 2.0f * UTnoiseDraw(state) - 1.0f;
        strengthsY[i] = 2.0f * UTnoiseDraw(state) - 1.0f;
        strengthsZ[i] = 2.0f * UTnoiseDraw(state) - 1.0f;
    }
}

template <typename Visit>
void UT_SparseNoise::forEachImpulse(const UT_Vector3 &p, Visit &&visit) const
{
    const UT_FunctionTable &table = UTgetNoiseRadialTable();
    const float *samples = table.getSamples();
    const float countF = table.getCountF();
    // With no samples nothing is visited, so the sums and gaps stay 0.
    if (!samples)
        return;

    float fx = p.x(), fy = p.y(), fz = p.z();
    int cx, cy, cz;
    UTfloorFrac(fx, cx);
    UTfloorFrac(fy, cy);
    UTfloorFrac(fz, cz);

    // Neighbouring cell coordinates wrap like the hash does, so cells at
    // the ends of the int range need no overflow.
    for (int a = -1; a <= 1; a++) {
        const int x = int(unsigned(cx) + unsigned(a));
        // Offset of p from the neighbour cell's corner: with fx = 0.25 and a = -1 it is 1.25, so
        // an impulse at 0.5 in that cell lies 0.75 away along x.
        const float ox = fx - float(a);
        for (int b = -1; b <= 1; b++) {
            const int y = int(unsigned(cy) + unsigned(b));
            const float oy = fy - float(b);
            for (int c = -1; c <= 1; c++) {
                const int z = int(unsigned(cz) + unsigned(c));
                const int k = cellHash(x, y, z);
                const UT_Vector3 &q = impulses[k];
                const float dx = ox - q.x();
                float d2 = dx * dx;
                // The squared distance can only grow as axes are added, so leaving early loses no
                // impulse. The negated test also skips NaN, which keeps it out of the table
                // lookup.
                if (!(d2 < 1.0f))
                    continue;
                const float dy = oy - q.y();
                d2 = d2 + dy * dy;
                if (!(d2 < 1.0f))
                    continue;
                const float dz = (fz - float(c)) - q.z();
                d2 = d2 + dz * dz;
                if (!(d2 < 1.0f))
                    continue;
                visit(UTnoiseRadialWeight(samples, countF, d2), k);
            }
        }
    }
}

float UT_SparseNoise::noiseScalar(const UT_Vector3 &p)
{
    float sum = 0.0f;
    forEachImpulse(p, [&](float w, int k) { sum += w * strengthsX[k]; });
    return sum;
}

void UT_SparseNoise::noiseVector(const UT_Vector3 &p, UT_Vector3 &result)
{
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    forEachImpulse(p, [&](float w, int k) {
        sx += w * strengthsX[k];
        sy += w * strengthsY[k];
        sz += w * strengthsZ[k];
    });
    // Written after the walk has finished with p, so p and result may be the same object.
    result.assign(sx, sy, sz);
}

namespace {

// Keeps the largest and second largest of the values offered, both
// starting at 0, so negative values never count.
struct TopTwo {
    float m1 = 0.0f;
    float m2 = 0.0f;
    void offer(float v)
    {
        // Offers of 0.5, 0.8 and 0.6 leave m1 = 0.8 and m2 = 0.6. An equal value lands in m2,
        // making the gap 0.
        if (v > m1) {
            m2 = m1;
            m1 = v;
        } else if (v > m2) {
            m2 = v;
        }
    }
    float gap() const { return m1 - m2; }
};

} // namespace

float UT_AlligatorNoise::noiseScalar(const UT_Vector3 &p)
{
    TopTwo t;
    forEachImpulse(p, [&](float w, int k) { t.offer(w * strengthsX[k]); });
    return t.gap();
}

void UT_AlligatorNoise::noiseVector(const UT_Vector3 &p, UT_Vector3 &result)
{
    // Each component ranks separately, so its top two may come from different impulses than
    // another's.
    TopTwo tx, ty, tz;
    forEachImpulse(p, [&](float w, int k) {
        tx.offer(w * strengthsX[k]);
        ty.offer(w * strengthsY[k]);
        tz.offer(w * strengthsZ[k]);
    });
    result.assign(tx.gap(), ty.gap(), tz.gap());
}
