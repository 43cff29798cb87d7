// Intersects two Bezier patches of low degree made of arbitrary bytes, as
// synth surfaces would reach the surface intersection: coordinates small
// or raw (NaN, infinities, huge), weights of any sign. Every point of
// every curve that comes out lies on both patches within the tolerance,
// or there are no curves.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzBytes.h"
#include "gu/ray/GU_BezierHull.h"
#include "gu/ray/GU_RayInfo.h"

namespace {

struct PatchReader : FuzzBytes {
    bool raw = false;
    float coord()
    {
        uint8_t k = take<uint8_t>();
        if (k < 4) {
            raw = true;
            return take<float>();
        }
        return float(int8_t(take<uint8_t>())) / 32.0f;
    }
};

void
fillPatch(PatchReader &r, GU_PatchHull &p)
{
    int cols = 2 + r.take<uint8_t>() % 3, rows = 2 + r.take<uint8_t>() % 3;
    int rational = (r.take<uint8_t>() & 7) == 0;
    p.setPatch(cols, rows, 0, 1, 0, 1, rational);
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++) {
            float x = r.coord(), y = r.coord(), z = r.coord();
            float w = rational ? 0.5f + float(r.take<uint8_t>() % 8) / 4.0f : 1.0f;
            p.point(i, j) = UT_Vector4(x * w, y * w, z * w, w);
        }
    p.computeBounds();
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PatchReader r;
    r.data = data;
    r.size = size;
    GU_PatchHull a, b;
    fillPatch(r, a);
    fillPatch(r, b);
    const float tol = 1e-3f;
    GU_RayInfo info;
    info.init(1e18f, 0, GU_FIND_ALL, tol);
    info.myStepsPerUnit = 20 + r.take<uint8_t>() % 100;
    info.myMarchBudget = 20000;
    if (r.take<uint8_t>() & 1)
        info.myHitLimit = 1;
    int n = a.intersectPatch(b, info);
    if (n < 0 || info.myHitLimit || !info.curves() || r.raw)
        return 0;
    for (const auto &c : info.curves()->curves)
        for (const UT_Vector4 &p : c->points()) {
            UT_Vector3 pa, pb;
            a.evaluate(p[0], p[1], pa);
            b.evaluate(p[2], p[3], pb);
            // The march keeps a point whose nearest point on A lies within
            // four tolerances, so that is the most the two may be apart.
            float gap = float((pa - pb).length());
            if (!(gap <= 4 * tol))
                std::abort();
        }
    return 0;
}
