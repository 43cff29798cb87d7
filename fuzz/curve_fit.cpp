// NURB curve fitting fed from synth data: any point count (bounded by the
// input), order, parameter kind, tolerance and coordinates (not finite
// ones included) must build, refuse or fail cleanly, and whatever is built
// must evaluate and take knot reduction, breakpoint moves and constraints.
#include "gu/GU_Detail.h"
#include "gu/GU_PrimNURBCurve.h"

#include "geo/GB_Basis.h"
#include "math/UT_MatrixF.h"
#include "math/UT_Vector3.h"
#include "math/UT_VectorF.h"
#include "util/UT_IntArray.h"
#include "util/UT_PtrArray.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Copies the bytes because p need not be aligned for a float. Any bit pattern may come out, NaN
// and infinity included; four bytes must be readable at p.
float fuzzFloat(const uint8_t *p)
{
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 8)
        return 0;
    // The order runs from -1 to 12, so values too low for any curve are tried as well.
    const int mode = data[0], order = int(data[1] % 14) - 1, closed = data[2] & 1;
    // Both come from one byte: 7 gives parameter kind 1 and average 1.
    const int paramType = data[3] % 3, average = (data[3] >> 2) & 1;
    const float tol = fuzzFloat(data + 4);
    data += 8;
    size -= 8;
    // Twelve bytes per point.
    const int n = int(size / 12);
    GU_Detail d;
    GU_PositionArray pos;
    UT_PtrArray pts;
    for (int i = 0; i < n; i++) {
        UT_Vector4 p(fuzzFloat(data + 12 * i), fuzzFloat(data + 12 * i + 4),
                     fuzzFloat(data + 12 * i + 8), 1);
        pos.append(p);
        GEO_Point *pt = d.appendPoint();
        pt->setPos(p);
        pts.append(pt);
    }
    // Cases 0 to 3 fill this curve; the other two have the detail make its own.
    auto *c = dynamic_cast<GU_PrimNURBCurve *>(d.appendPrimitive(GEOPRIMNURBCURVE));
    int ok = 0;
    switch (mode % 6) {
    case 0:
        ok = c->interpolate(pts, order, closed, paramType, average, nullptr);
        break;
    case 1:
        ok = c->interpolateNaturalPositions(pos, order, closed, paramType, nullptr);
        break;
    case 2:
        ok = c->approxGlobal(pos, order, closed, tol, 0, average);
        break;
    case 3: {
        // The bounds are inclusive, so there are n / 2 rows of three. The first half of the points
        // gives positions, the second half slopes: with n = 7, points 0 to 2 and 3 to 5, and point
        // 6 is unused.
        UT_MatrixF p(0, n / 2 - 1, 0, 2), s(0, n / 2 - 1, 0, 2);
        for (int i = 0; i < n / 2; i++)
            for (int q = 0; q < 3; q++) {
                p(i, q) = pos[unsigned(i)][q];
                s(i, q) = pos[unsigned(n / 2 + i)][q];
            }
        // With fewer than two points there are no rows, and the call is skipped.
        ok = n >= 2 && c->interpolateSlopes(p, s, order, closed, paramType, average);
        break;
    }
    case 4:
        ok = d.interpolatePoints(pts, GEOPRIMNURBCURVE, order, closed, paramType, 1) != nullptr;
        // The curve appended above stayed unfitted, so the steps below must not run on it.
        c = nullptr;
        break;
    default:
        ok = d.approximatePositions(pos, GEOPRIMNURBCURVE, order, closed, tol, 0.5f, 0) !=
             nullptr;
        c = nullptr;
        break;
    }
    if (!ok || !c || !c->getBasis() || c->getVertexCount() < 1)
        return 0;
    UT_Vector4 out;
    // Evaluates at 0, 0.25, 0.5, 0.75 and 1 of the domain, both ends included.
    for (int k = 0; k <= 4; k++)
        c->evaluateAt(c->getBasis()->unitToDomain(float(k) / 4.0f, 1), out, 0);
    UT_IntArray one;
    one.append(0);
    c->translateBreakpoints(one, UT_Vector3(0, 1, 0), nullptr);
    // Bounds 0 to 0 mean a single entry: one constraint in the middle of the domain, with a zero
    // delta.
    UT_VectorF params(0, 0), errors(0, 0);
    params(0) = c->getBasis()->unitToDomain(0.5f, 1);
    errors.zero();
    UT_MatrixF deltas(0, 0, 0, 2);
    deltas.zero();
    UT_IntArray rates;
    rates.append(0);
    c->modifyByConstraints(params, rates, deltas);
    if (!c->isClosed()) {
        // Three parameters, at the start, middle and end, each with a starting error of zero. The
        // curve arrives here already changed by the two edits above.
        UT_VectorF t(0, 2), e(0, 2);
        for (int i = 0; i <= 2; i++)
            t(i) = c->getBasis()->unitToDomain(float(i) / 2.0f, 1);
        e.zero();
        c->reduceKnots(t, e, tol, 1, nullptr);
    }
    return 0;
}
