// Evaluation of NURB curves: the basis functions at a parameter, bulk
// sampling by forward differencing inside knot spans, breakpoints and the
// search for the parameter of a nearby point.
//
// Rational curves are differenced on the homogeneous values (x w, y w,
// z w, w) gathered from the control points without changing them, and
// every sample is divided by its own weight sum; their rates of change
// are evaluated one by one, by the quotient rule.
#include "geo/GB_BasisMatrix.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimNURBCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const int NE_W = GB_Basis::theMaxOrder;
const float NE_TOL = 1e-5f;

} // namespace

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
GEO_PrimNURBCurve::evaluateOne(float u, UT_Vector4 &out, GB_AttributeData *values,
                               const GB_AttribOffsetList *list, int du, int hint) const
{
    float N[NE_W];
    int first;
    if (computeBasis(u, N, first, 0, hint) < 0) {
        out.assign(0, 0, 0, 0);
        return -1;
    }
    if (list && values)
        return evaluateAtWithAttributes(u, out, *values, *list, du) < 0 ? -1 : 0;
    return evaluateAt(u, out, du, hint) < 0 ? -1 : 0;
}

int
GEO_PrimNURBCurve::differenceRun(float u, float h, int n, int span, UT_Vector4 *out,
                                 GB_AttributeData *values, const GB_AttribOffsetList *list,
                                 int at, int du) const
{
    int k = getOrder();
    int nU = n > 1 ? k - du : 1;
    float table[NE_W * NE_W];
    int first;
    if (computeBasisRates(u, table, first, du + nU - 1, span) < 0)
        return -1;
    const GEO_Detail *detail = getDetail();
    int size = 0;
    std::unique_ptr<GB_AttributeData[]> ra;
    if (list) {
        size = list->isVertexList() ? detail->vertexAttribs().getDataSize()
                                    : detail->pointAttribs().getDataSize();
        ra.reset(new GB_AttributeData[NE_W]);
        for (int i = 0; i < nU; i++) {
            ra[i].reallocate(size);
            if (size > 0) {
                std::memset(ra[i].data(), 0, size_t(size));
                if (values[at].data())
                    ra[i].copy(values[at], size);
                ra[i].setFloats(0, *list);
            }
        }
    }
    UT_Vector4 rates[NE_W];
    for (int i = 0; i < nU; i++)
        rates[i].assign(0, 0, 0, 0);
    int nv = getVertexCount(), rational = isRational();
    int vertexList = list && list->isVertexList();
    for (int j = 0; j < k; j++) {
        int vi = first + j;
        if (isClosed() && nv)
            vi = ((vi % nv) + nv) % nv;
        if (vi < 0 || vi >= nv)
            continue;
        const GEO_Vertex &v = rec(unsigned(vi));
        UT_Vector4 P = v.getPt() ? v.getPt()->getPos() : UT_Vector4(0, 0, 0, 1);
        float w = 1;
        if (rational) {
            w = P.w();
            P.assign(P.x() * w, P.y() * w, P.z() * w, w);
        }
        const GB_AttributeData *src = nullptr;
        if (list && v.getPt()) {
            src = vertexList ? &v.getData() : &v.getPt()->getData();
            if (!src->data())
                src = nullptr;
        }
        for (int i = 0; i < nU; i++) {
            float c = table[(du + i) * NE_W + j];
            for (int q = 0; q < 4; q++)
                rates[i][q] += c * P[q];
            if (src)
                ra[i].addScaled(*src, *list, c * w);
        }
    }
    GB_BasisMatrix m;
    m.compute(nU, h);
    if (list)
        m.evalCurveAttribs(n, at, rates, out, ra.get(), values, *list, size);
    else
        m.evalCurve(n, at, rates, out);
    if (rational) {
        if (list)
            dehomogenizeSamples(out + at, values + at, *list, n);
        else
            dehomogenizeSamples(out + at, n);
    }
    return 0;
}

int
GEO_PrimNURBCurve::sampleUniform(float u0, float u1, int count, UT_Vector4 *out,
                                 GB_AttributeData *values, const GB_AttribOffsetList *list,
                                 int du) const
{
    const GB_NURBBasis *b = nurb();
    if (count < 1)
        return 0;
    int k = getOrder();
    long long m = b ? b->getLength() : 0;
    // Few samples per span, rational rates of change (quotient rule) and
    // reversed or empty ranges are evaluated one by one.
    if (!b || (long long)count <= (m - 2 * k + 2) * k || (isRational() && du) || du < 0 ||
        du >= k || count < 2 || !(u1 > u0)) {
        return list ? GEO_Curve::evaluateUniformWithAttributes(u0, u1, count, out, values, *list,
                                                              du)
                    : GEO_Curve::evaluateUniform(u0, u1, count, out, du);
    }
    u0 = std::max(u0, b->getKnot(k - 1));
    float step = u1 - u0 == 0 ? 1.0f : (u1 - u0) / float(count - 1);
    // Ranges too wide for float steps are evaluated one by one.
    if (!std::isfinite(step) || !(step > 0) || !std::isfinite(u0))
        return list ? GEO_Curve::evaluateUniformWithAttributes(u0, u1, count, out, values, *list,
                                                              du)
                    : GEO_Curve::evaluateUniform(u0, u1, count, out, du);
    int i = 0, span = -1;
    float u = u0;
    while (i < count) {
        span = b->findSpanHinted(u, span);
        if (span < 0)
            return -1;
        float e = std::min(b->getKnot(span + 1), u1);
        // In double, so that no quotient reaches past the int range.
        double q = (double(e) - double(u)) / double(step);
        int c = q >= 1 ? int(std::min(q, double(count))) : 0;
        if (c < 1) {
            if (evaluateOne(u, out[i], values ? &values[i] : nullptr, list, du, span) < 0)
                return -1;
            i++;
            u += step;
            continue;
        }
        float v = u + float(c) * step;
        if (v >= e)
            v -= step;
        else
            c++;
        // Never past the last sample.
        c = std::min(c, count - i);
        if (differenceRun(u, step, c, span, out, values, list, i, du) < 0)
            return -1;
        i += c;
        u = v + step;
    }
    return evaluateOne(u1, out[count - 1], values ? &values[count - 1] : nullptr, list, du,
                       span);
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
GEO_PrimNURBCurve::evaluateWhole(int count, UT_Vector4 *out, int du) const
{
    float a, b;
    if (!nurb() || !getDomain(a, b))
        return -1;
    return evaluateUniform(a, b, count, out, du);
}

int
GEO_PrimNURBCurve::sampleSpans(int startKnot, int endKnot, int divisions, UT_Vector4 *out,
                               GB_AttributeData *values, const GB_AttribOffsetList *list,
                               int du) const
{
    const GB_NURBBasis *b = nurb();
    if (!b || startKnot < 0 || endKnot >= b->getLength() || startKnot > endKnot ||
        divisions < 0 || du < 0)
        return -1;
    int k = getOrder();
    int differenced = divisions > k && !(isRational() && du) && du < k;
    const std::vector<float> &K = b->knots();
    float a = K[size_t(startKnot)], e = K[size_t(endKnot)];
    int written = 0, i = startKnot;
    int per = divisions + 1;
    while (a < e) {
        int next = i + 1;
        while (next <= endKnot && K[size_t(next)] == a)
            next++;
        if (next > endKnot)
            break;
        float step = (K[size_t(next)] - a) / float(per);
        if (differenced) {
            if (differenceRun(a, step, per, next - 1, out, values, list, written, du) < 0)
                return -1;
        } else {
            for (int j = 0; j < per; j++)
                if (evaluateOne(a + float(j) * step, out[written + j],
                                values ? &values[written + j] : nullptr, list, du, next - 1) < 0)
                    return -1;
        }
        written += per;
        a = K[size_t(next)];
        i = next;
    }
    int s, vend;
    b->getValidInterval(s, vend);
    if (!(isClosed() && endKnot >= vend)) {
        if (evaluateOne(K[size_t(i)], out[written], values ? &values[written] : nullptr, list, du,
                        i - 1) < 0)
            return -1;
        written++;
    }
    return written;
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
        if (dl < eps1)
            return;
        if (cl > 0 && std::fabs(dot(C1, D)) / (cl * dl) < eps2)
            return;
        float den = dot(C2, D) + cl * cl;
        if (den == 0)
            return;
        float next = u - dot(C1, D) / den;
        float moved = std::fabs(u - next) * cl;
        // Closed curves come round; open ones stop at their ends.
        if (next < lo)
            next = isClosed() ? hi - (lo - next) : lo;
        else if (next > hi)
            next = isClosed() ? lo + (next - hi) : hi;
        next = std::min(std::max(next, lo), hi);
        u = next;
        if (moved < eps1)
            return;
    }
}
