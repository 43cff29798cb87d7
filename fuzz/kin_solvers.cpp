// The bone-chain solvers on chains and targets taken from the input: every
// solve ends, and a chain of finite lengths and angles solved for a finite
// target answers finite angles.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzBytes.h"
#include "kin/KIN_Solver.h"

namespace {

// A finite value in [-range, range] from the next two bytes, or, when the
// first knob byte asks for it, the raw float (NaN and infinities included).
float value(FuzzReader &in, float range, bool raw)
{
    if (raw)
        return in.number();
    const uint16_t v = in.take<uint16_t>();
    return (float(v) / 65535.0f * 2 - 1) * range;
}

bool finiteChain(const KIN_Chain &c)
{
    for (int i = 0; i < c.getBoneCount(); ++i) {
        const KIN_Bone *b = c.getBone(i);
        if (!std::isfinite(b->rx) || !std::isfinite(b->ry) || !std::isfinite(b->rz))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzReader in{{data, size}};
    const uint8_t knobs = in.byte();
    const bool raw = (knobs & 0x80) != 0;
    const int n = 1 + in.byte() % 10;
    KIN_Chain chain;
    chain.setBoneCount(n);
    for (int i = 0; i < n; ++i) {
        const float length = std::fabs(value(in, 10, raw));
        const UT_Vector3 r(value(in, 360, raw), value(in, 360, raw), value(in, 360, raw));
        chain.setBone(i, length, r, std::fabs(value(in, 1, raw)), i);
        if (in.byte() & 1) {
            const float xr[2] = {value(in, 180, raw), value(in, 180, raw)};
            const float yr[2] = {value(in, 180, raw), value(in, 180, raw)};
            const float d[2] = {value(in, 90, raw), value(in, 90, raw)};
            const float ro[2] = {value(in, 2, raw), value(in, 2, raw)};
            chain.setLimits(i, std::make_unique<KIN_BoneLimits>(xr, yr, d, ro));
        }
    }
    static const char *const solvers[] = {"inverse", "constraint", "curve", "rest", "none"};
    KIN_SolveRequest req;
    KIN_Chain out;
    // A few solves in a row: the cached solver and its pose cache are used.
    for (int k = 0; k < 3; ++k) {
        const char *name = solvers[(knobs + k * (knobs >> 4)) % 5];
        req.inverse.target = UT_Vector3(value(in, 40, raw), value(in, 40, raw), value(in, 40, raw));
        req.inverse.twistAffector =
            UT_Vector3(value(in, 40, raw), value(in, 40, raw), value(in, 40, raw));
        req.inverse.twist = value(in, 360, raw);
        req.inverse.dampen = std::fabs(value(in, 1, raw));
        req.inverse.hasTwistAffector = in.byte() & 1;
        req.constraint.target = req.inverse.target;
        req.constraint.tolerance = 0.0001f;
        req.curve.points.clear();
        const int np = in.byte() % 8;
        for (int p = 0; p < np; ++p)
            req.curve.points.emplace_back(value(in, 40, raw), value(in, 40, raw),
                                          value(in, 40, raw));
        req.curve.closed = in.byte() & 1;
        chain.solve(name, req, out);
        if (!raw && !finiteChain(out))
            std::abort();
    }
    return 0;
}
