// Bulk evaluation of spline curves: evenly spaced samples and samples per
// knot span. Inside a knot span (a Bezier segment, or a NURB knot
// interval) the curve is one polynomial, so once enough samples fall on a
// span its rates of change at the span's first sample are turned into
// forward differences and every further sample costs additions only; with
// few samples per span each one is evaluated on its own.
//
// Rational curves are differenced on the homogeneous values (x w, y w,
// z w, w) gathered from the control points without changing them, and every
// sample, whichever way it was made, is divided by its own weight sum;
// their rates of change are evaluated one by one, by the quotient rule.
#include "geo/GB_BasisMatrix.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_Detail.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const int CS_W = GB_Basis::theMaxOrder;

} // namespace

int
GEO_Curve::evaluateWhole(int count, UT_Vector4 *out, int du) const
{
    float a, b;
    if (!myBasis || !getDomain(a, b))
        return -1;
    return evaluateUniform(a, b, count, out, du);
}

int
GEO_Curve::differenceRun(float u, float h, int n, int span, UT_Vector4 *out,
                         GB_AttributeData *values, const GB_AttribOffsetList *list, int at,
                         int du) const
{
    int k = getOrder();
    int nU = n > 1 ? k - du : 1;
    float table[CS_W * CS_W];
    int first;
    if (computeBasisRates(u, table, first, du + nU - 1, span) < 0)
        return -1;
    const GEO_Detail *detail = getDetail();
    int size = 0;
    if (list)
        size = list->isVertexList() ? detail->vertexAttribs().getDataSize()
                                    : detail->pointAttribs().getDataSize();
    // The value sources of the span's control vertices and their weights
    // per rate: the rates of the listed floats are summed from them as the
    // differencing takes them (a batch at a time, on the stack), so that
    // no value block holds the rates.
    const GB_AttributeData *sources[CS_W];
    float weights[CS_W * CS_W];
    UT_Vector4 rates[CS_W];
    for (int i = 0; i < nU; i++)
        rates[i].assign(0, 0, 0, 0);
    int nv = getVertexCount(), rational = isRational();
    int vertexList = list && list->isVertexList();
    for (int j = 0; j < k; j++) {
        sources[j] = nullptr;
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
        if (list && v.getPt()) {
            sources[j] = vertexList ? &v.getData() : &v.getPt()->getData();
            if (!sources[j]->data())
                sources[j] = nullptr;
        }
        for (int i = 0; i < nU; i++) {
            float c = table[(du + i) * CS_W + j];
            for (int q = 0; q < 4; q++)
                rates[i][q] += c * P[q];
            weights[i * CS_W + j] = c * w;
        }
    }
    // The rates are taken in the basis's own parameter: the step too.
    GB_BasisMatrix m;
    m.compute(nU, h * rateScale(span));
    if (list && size > 0) {
        // The bytes outside the list are those of the run's first block as
        // it came in (zeros when it has none): it is the first written.
        m.evalCurveValues(
            n, rates, out + at, *list,
            [&](int i, int o) {
                float x = 0;
                for (int j = 0; j < k; j++)
                    if (sources[j])
                        x += weights[i * CS_W + j] * *sources[j]->floatAt(o);
                return x;
            },
            values + at, values[at], size);
    } else {
        m.evalCurve(n, at, rates, out);
    }
    if (rational) {
        if (list)
            dehomogenizeSamples(out + at, values + at, *list, n);
        else
            dehomogenizeSamples(out + at, n);
    }
    return 0;
}

int
GEO_Curve::evaluateOne(float u, UT_Vector4 &out, GB_AttributeData *values,
                       const GB_AttribOffsetList *list, int du, int hint) const
{
    // The rational rates of change come from the quotient rule; everything
    // else is the one-sample run, so that a rational sample has the same
    // weight sum as the differenced ones.
    if (isRational() && du) {
        float N[CS_W];
        int first;
        if (computeBasis(u, N, first, du, hint) < 0) {
            out.assign(0, 0, 0, 0);
            return -1;
        }
        if (list && values)
            return evaluateAtWithAttributes(u, out, *values, *list, du) < 0 ? -1 : 0;
        return evaluateAt(u, out, du, hint) < 0 ? -1 : 0;
    }
    if (differenceRun(u, 1.0f, 1, hint, &out, values, list, 0, du) < 0) {
        out.assign(0, 0, 0, 0);
        return -1;
    }
    return 0;
}

int
GEO_Curve::sampleOneByOne(float u0, float u1, int count, UT_Vector4 *out,
                          GB_AttributeData *values, const GB_AttribOffsetList *list,
                          int du) const
{
    return list ? GEO_Curve::evaluateUniformWithAttributes(u0, u1, count, out, values, *list, du)
                : GEO_Curve::evaluateUniform(u0, u1, count, out, du);
}

int
GEO_Curve::sampleUniform(float u0, float u1, int count, UT_Vector4 *out,
                         GB_AttributeData *values, const GB_AttribOffsetList *list, int du) const
{
    const GB_Basis *b = myBasis.get();
    if (count < 1)
        return 0;
    int k = getOrder();
    int s0 = 0, s1 = -1;
    if (b)
        b->getValidInterval(s0, s1);
    // Up to order samples per breakpoint, rational rates of change
    // (quotient rule) and reversed or empty ranges are evaluated one by
    // one.
    if (!b || s1 < s0 || s1 >= b->getLength() ||
        (long long)count <= (long long)(s1 - s0 + 1) * k || (isRational() && du) || du < 0 ||
        du >= k || count < 2)
        return sampleOneByOne(u0, u1, count, out, values, list, du);
    float from = std::max(u0, b->getKnot(s0));
    if (!(u1 > from))
        return sampleOneByOne(u0, u1, count, out, values, list, du);
    u0 = from;
    float step = (u1 - u0) / float(count - 1);
    // Ranges too wide for float steps are evaluated one by one.
    if (!std::isfinite(step) || !(step > 0) || !std::isfinite(u0))
        return sampleOneByOne(u0, u1, count, out, values, list, du);
    const int len = b->getLength();
    int i = 0, span = -1;
    float u = u0;
    while (i < count) {
        span = b->findSpanHinted(u, span);
        if (span < 0)
            return -1;
        float e = span + 1 < len ? std::min(b->getKnot(span + 1), u1) : u1;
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
GEO_Curve::sampleSpans(int startKnot, int endKnot, int divisions, UT_Vector4 *out,
                       GB_AttributeData *values, const GB_AttribOffsetList *list, int du) const
{
    const GB_Basis *b = myBasis.get();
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
                        spansEndHint(endKnot, i)) < 0)
            return -1;
        written++;
    }
    return written;
}
