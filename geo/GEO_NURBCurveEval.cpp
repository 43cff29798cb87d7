// Evaluation of NURB curves: the basis functions at a parameter, bulk
// sampling (the spline curves' forward differencing inside knot spans),
// breakpoints and the search for the parameter of a nearby point.
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimNURBCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The row width of the derivative tables: row d starts at d * NE_W whatever the curve's order, so
// callers must size and index their tables with it.
const int NE_W = GB_Basis::theMaxOrder;
const float NE_TOL = 1e-5f;

} // namespace

// Writes the du-th derivatives of the k basis functions that act at u, and sets first to the
// control vertex that values[0] belongs to. For order 4 and span 5, first is 2 and the values
// belong to vertices 2 to 5. On -1 first is left unset.
int
GEO_PrimNURBCurve::computeBasis(float u, float *values, int &first, int du, int hint) const
{
    const GB_NURBBasis *b = nurb();
    if (!b || du < 0 || du >= NE_W)
        return -1;
    int k = b->getOrder(), n = b->getLength();
    if (n < 2 * k)
        return -1;
    // Outside the valid range (beyond the tolerance) there is no span.
    if (!(u >= b->getKnot(k - 1) - NE_TOL && u <= b->getKnot(n - k) + NE_TOL))
        return -1;
    int span = b->findSpanHinted(u, hint);
    if (span < k - 1 || span > n - k - 1)
        return -1;
    b->evalBasis(u, span, du, values);
    first = span - k + 1;
    return 0;
}

// Stacks computeBasis results for derivatives 0 to du, so table needs (du + 1) * NE_W floats. Each
// row is cleared first, which leaves zeros past the curve's order.
int
GEO_PrimNURBCurve::computeBasisRates(float u, float *table, int &first, int du, int hint) const
{
    if (du < 0 || du >= NE_W)
        return -1;
    for (int d = 0; d <= du; d++) {
        for (int j = 0; j < NE_W; j++)
            table[d * NE_W + j] = 0;
        if (computeBasis(u, table + d * NE_W, first, d, hint) < 0)
            return -1;
    }
    return 0;
}

int
GEO_PrimNURBCurve::evaluateUniform(float u0, float u1, int count, UT_Vector4 *out, int du) const
{
    return sampleUniform(u0, u1, count, out, nullptr, nullptr, du);
}

int
GEO_PrimNURBCurve::evaluateUniformWithAttributes(float u0, float u1, int count, UT_Vector4 *out,
                                                 GB_AttributeData *values,
                                                 const GB_AttribOffsetList &list, int du) const
{
    return sampleUniform(u0, u1, count, out, values, &list, du);
}

int
GEO_PrimNURBCurve::evaluateSamples(int startKnot, int endKnot, int divisions, UT_Vector4 *out,
                                   int du) const
{
    return sampleSpans(startKnot, endKnot, divisions, out, nullptr, nullptr, du);
}

int
GEO_PrimNURBCurve::evaluateSamplesWithAttributes(int startKnot, int endKnot, int divisions,
                                                 UT_Vector4 *out, GB_AttributeData *values,
                                                 const GB_AttribOffsetList &list, int du) const
{
    return sampleSpans(startKnot, endKnot, divisions, out, values, &list, du);
}

// index counts positions in the list from getBreakpoints, not in the knot vector.
int
GEO_PrimNURBCurve::evaluateBreakpoint(int index, UT_Vector4 &out) const
{
    const GB_NURBBasis *b = nurb();
    if (!b || index < 0)
        return -1;
    std::vector<float> bp;
    b->getBreakpoints(bp);
    if (index >= int(bp.size()))
        return -1;
    return evaluateOne(bp[size_t(index)], out, nullptr, nullptr, 0, -1);
}

// Newton's method on the distance along the curve, starting from the u passed in and updating it
// in place. A failed evaluation or a zero denominator leaves u at the last value reached.
void
GEO_PrimNURBCurve::findParameter(const UT_Vector4 &point, float &u, float eps1, float eps2,
                                 int maxIterations) const
{
    const GB_NURBBasis *b = nurb();
    if (!b || maxIterations <= 0)
        return;
    int a, e;
    b->getValidInterval(a, e);
    if (a < 0 || e >= b->getLength())
        return;
    float lo = b->getKnot(a), hi = b->getKnot(e);
    auto dot = [](const UT_Vector4 &x, const UT_Vector4 &y) {
        return x.x() * y.x() + x.y() * y.y() + x.z() * y.z();
    };
    for (int it = 0; it < maxIterations; it++) {
        UT_Vector4 C, C1, C2;
        if (evaluateOne(u, C, nullptr, nullptr, 0, -1) < 0 ||
            evaluateOne(u, C1, nullptr, nullptr, 1, -1) < 0 ||
            evaluateOne(u, C2, nullptr, nullptr, 2, -1) < 0)
            return;
        UT_Vector4 D(C.x() - point.x(), C.y() - point.y(), C.z() - point.z(), 0);
        float dl = std::sqrt(dot(D, D)), cl = std::sqrt(dot(C1, C1));
        // Comes before the cosine test, which divides by dl.
        if (dl < eps1)
            return;
        if (cl > 0 && std::fabs(dot(C1, D)) / (cl * dl) < eps2)
            return;
        float den = dot(C2, D) + cl * cl;
        if (den == 0)
            return;
        // For the line C = (u, 0, 0), a point at x = 3 and u = 1, the product is -2 and den is 1,
        // so next is 3 at once.
        float next = u - dot(C1, D) / den;
        float moved = std::fabs(u - next) * cl;
        // Closed curves come round; open ones stop at their ends.
        if (next < lo)
            next = isClosed() ? hi - (lo - next) : lo;
        else if (next > hi)
            next = isClosed() ? lo + (next - hi) : hi;
        // One trip round may not be enough for a large step: on a closed 0..4, 9 comes back as 5
        // and is then held at 4.
        next = std::min(std::max(next, lo), hi);
        u = next;
        if (moved < eps1)
            return;
    }
}
