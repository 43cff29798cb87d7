#include "geo/GB_BasisMatrix.h"
#include "geo/GB_Attribute.h"
#include "math/UT_Vector4.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace {

const int N = GB_BasisMatrix::MAX_ORDER;

struct CoefficientTable {
    float f[N][N];
    CoefficientTable()
    {
        // Stirling numbers of the second kind S(j, k), then k! S(j, k) / j!.
        double s[N][N] = {};
        s[0][0] = 1;
        for (int j = 1; j < N; j++)
            for (int k = 1; k <= j; k++)
                s[j][k] = k * s[j - 1][k] + s[j - 1][k - 1];
        std::memset(f, 0, sizeof(f));
        f[0][0] = 1;
        double fact[N];
        fact[0] = 1;
        for (int i = 1; i < N; i++)
            fact[i] = fact[i - 1] * i;
        for (int k = 1; k < N; k++)
            for (int j = k; j < N; j++)
                f[k][j] = float(fact[k] * s[j][k] / fact[j]);
    }
};

const CoefficientTable &table()
{
    static const CoefficientTable t;
    return t;
}

// The listed float at offset of a block (0 for a block without values).
float floatOf(const GB_AttributeData &b, int offset)
{
    return b.data() ? *b.floatAt(offset) : 0.0f;
}

// Samples 1 .. n-1 of a span from its differences, for a small order
// known here: the differences stay in registers from one sample to the
// next.
template <int P>
void stepSpan(int n, const UT_Vector4 *from, UT_Vector4 *out)
{
    UT_Vector4 d[P];
    for (int i = 0; i < P; i++)
        d[i] = from[i];
    for (int s = 1; s < n; s++) {
        for (int j = 1; j < P; j++)
            d[j - 1] += d[j];
        out[s] = d[0];
    }
}

inline int clampOrder(int p)
{
    return p > N ? N : p;
}

} // namespace

float
GB_BasisMatrix::coefficient(int k, int j)
{
    if (k < 0 || j < 0 || k >= N || j >= N)
        return 0;
    return table().f[k][j];
}

GB_BasisMatrix::GB_BasisMatrix(int orderU, float stepU, int orderV, float stepV)
    : myOrderU(-1), myOrderV(-1), myStepU(0), myStepV(0)
{
    std::memset(myU, 0, sizeof(myU));
    std::memset(myV, 0, sizeof(myV));
    compute(orderU, stepU, orderV, stepV);
}

void
GB_BasisMatrix::rebuild(float m[N][N], int p, float h)
{
    for (int k = 0; k < p; k++)
        for (int j = 0; j < p; j++)
            m[k][j] = 0;
    if (p > 0)
        m[0][0] = 1;
    if (p == 4) {
        float h2 = h * h, h3 = h2 * h;
        m[1][1] = h;
        m[1][2] = h2 / 2;
        m[1][3] = h3 / 6;
        m[2][2] = h2;
        m[2][3] = h3;
        m[3][3] = h3;
        return;
    }
    const CoefficientTable &t = table();
    float hj = 1;
    for (int j = 1; j < p; j++) {
        hj *= h;
        for (int k = 1; k <= j; k++)
            m[k][j] = t.f[k][j] * hj;
    }
}

void
GB_BasisMatrix::compute(int orderU, float stepU, int orderV, float stepV)
{
    orderU = clampOrder(orderU);
    orderV = clampOrder(orderV);
    if (orderU != myOrderU || stepU != myStepU)
        rebuild(myU, orderU < 0 ? 0 : orderU, stepU);
    // A V order of 0 or below keeps the V matrix as it is (curve callers).
    // Order 1 writes only its single entry M(0, 0) = 1, so that a matrix
    // never built for V still gives a patch constant along V instead of
    // one scaled by the zeroed entry; every other V entry stays as it was.
    if (orderV >= 1 && (orderV != myOrderV || stepV != myStepV))
        rebuild(myV, orderV, stepV);
    // The orders and steps asked for are stored whether or not a matrix was
    // rebuilt: they say what the matrices now stand for.
    myOrderU = orderU;
    myStepU = stepU;
    myOrderV = orderV;
    myStepV = stepV;
}

void
GB_BasisMatrix::forwardDifference(int count, int first, const float *c, UT_Vector3 *out) const
{
    // A count below 2 still writes the first point, as does an order
    // below 1 (the point alone).
    const int p = myOrderU < 1 ? 1 : myOrderU;
    float d[N][3];
    for (int a = 0; a < 3; a++)
        d[0][a] = c[a];
    if (p == 4) {
        // The cubic span, the common one, written out.
        for (int a = 0; a < 3; a++) {
            d[1][a] = myU[1][1] * c[3 + a] + myU[1][2] * c[6 + a] + myU[1][3] * c[9 + a];
            d[2][a] = myU[2][2] * c[6 + a] + myU[2][3] * c[9 + a];
            d[3][a] = myU[3][3] * c[9 + a];
        }
    } else {
        for (int k = 1; k < p; k++)
            for (int a = 0; a < 3; a++) {
                float s = 0;
                for (int j = k; j < p; j++)
                    s += myU[k][j] * c[3 * j + a];
                d[k][a] = s;
            }
    }
    out[first].assign(d[0][0], d[0][1], d[0][2]);
    for (int i = 1; i < count; i++) {
        for (int j = 1; j < p; j++)
            for (int a = 0; a < 3; a++)
                d[j - 1][a] += d[j][a];
        out[first + i].assign(d[0][0], d[0][1], d[0][2]);
    }
}

void
GB_BasisMatrix::evalCurve(int n, int start, const UT_Vector4 *rates, UT_Vector4 *out) const
{
    // At least the first sample is written, whatever n is.
    int p = myOrderU < 1 ? 1 : myOrderU;
    UT_Vector4 d[N];
    startCurve(p, rates, d);
    out[start] = d[0];
    switch (p) {
    case 1:
        stepSpan<1>(n, d, out + start);
        break;
    case 2:
        stepSpan<2>(n, d, out + start);
        break;
    case 3:
        stepSpan<3>(n, d, out + start);
        break;
    case 4:
        stepSpan<4>(n, d, out + start);
        break;
    default:
        for (int s = 1; s < n; s++) {
            for (int j = 1; j < p; j++)
                d[j - 1] += d[j];
            out[start + s] = d[0];
        }
    }
}

void
GB_BasisMatrix::startCurve(int p, const UT_Vector4 *rates, UT_Vector4 *d) const
{
    d[0] = rates[0];
    if (p == 4) {
        for (int a = 0; a < 4; a++) {
            d[1][a] = myU[1][1] * rates[1][a] + myU[1][2] * rates[2][a] + myU[1][3] * rates[3][a];
            d[2][a] = myU[2][2] * rates[2][a] + myU[2][3] * rates[3][a];
            d[3][a] = myU[3][3] * rates[3][a];
        }
        return;
    }
    for (int i = 1; i < p; i++)
        for (int a = 0; a < 4; a++) {
            float s = myU[i][i] * rates[i][a];
            for (int k = i + 1; k < p; k++)
                s += myU[i][k] * rates[k][a];
            d[i][a] = s;
        }
}

void
GB_BasisMatrix::startFloats(int p, int m, float d[][FLOAT_BATCH]) const
{
    // Row i only reads the rates of rows above it, which are still rates.
    for (int i = 1; i < p; i++)
        for (int f = 0; f < m; f++) {
            float s = d[i][f] * myU[i][i];
            for (int k = i + 1; k < p; k++)
                s += myU[i][k] * d[k][f];
            d[i][f] = s;
        }
}

void
GB_BasisMatrix::evalCurveAttribs(int n, int start, const UT_Vector4 *rates, UT_Vector4 *out,
                                 const GB_AttributeData *ra, GB_AttributeData *oa,
                                 const GB_AttribOffsetList &offsets, int size) const
{
    // At least the first sample is written, as by evalCurve; every
    // sample's bytes outside the listed floats are the first rate's.
    if (size <= 0) {
        evalCurve(n, start, rates, out);
        return;
    }
    evalCurveValues(
        n, rates, out + start, offsets, [ra](int i, int o) { return floatOf(ra[i], o); },
        oa + start, ra[0], size);
}

void
GB_BasisMatrix::startSurface(int p, int q, const UT_Vector4 *rates, UT_Vector4 *d) const
{
    for (int j = 0; j < q; j++)
        for (int i = 0; i < p; i++) {
            UT_Vector4 s(0, 0, 0, 0);
            for (int l = j; l < q; l++)
                for (int k = i; k < p; k++) {
                    float w = myU[i][k] * myV[j][l];
                    const UT_Vector4 &r = rates[k * N + l];
                    for (int a = 0; a < 4; a++)
                        s[a] += w * r[a];
                }
            d[j * N + i] = s;
        }
}

void
GB_BasisMatrix::evalSurface(int nu, int nv, int row0, int col0, int rowStride,
                            const UT_Vector4 *rates, UT_Vector4 *out) const
{
    int p = myOrderU < 1 ? 1 : myOrderU;
    int q = myOrderV < 1 ? 1 : myOrderV;
    UT_Vector4 d[N * N];
    startSurface(p, q, rates, d);
    UT_Vector4 e[N];
    for (int b = 0; b < nv; b++) {
        for (int m = 0; m < p; m++)
            e[m] = d[m];
        for (int a = 0; a < nu; a++) {
            out[(row0 + a) * rowStride + col0 + b] = e[0];
            for (int m = 0; m + 1 < p; m++)
                e[m] += e[m + 1];
        }
        if (b + 1 < nv)
            for (int j = 1; j < q; j++)
                for (int i = 0; i < p; i++)
                    d[(j - 1) * N + i] += d[j * N + i];
    }
}

void
GB_BasisMatrix::evalSurfaceAttribs(int nu, int nv, int row0, int col0, int rowStride,
                                   const UT_Vector4 *rates, UT_Vector4 *out,
                                   const GB_AttributeData *ra, GB_AttributeData *oa,
                                   const GB_AttribOffsetList &offsets, int size) const
{
    if (size <= 0) {
        evalSurface(nu, nv, row0, col0, rowStride, rates, out);
        return;
    }
    int p = myOrderU < 1 ? 1 : myOrderU;
    int q = myOrderV < 1 ? 1 : myOrderV;
    // Bytes outside the listed floats are those of the first rate's block,
    // as in the curve form; the listed floats take the positions' steps,
    // B floats at a time with their differences on the stack. The first
    // batch also steps the positions and lays down the other bytes.
    const int B = 8;
    UT_Vector4 pd[N * N];
    startSurface(p, q, rates, pd);
    float d[N * N][B], e[N][B];
    const int *offs = offsets.data();
    int first = 0;
    do {
        const int m = std::min(B, offsets.entries() - first);
        const int *off = offs + first;
        const GB_AttributeData *from = first ? nullptr : &ra[0];
        for (int j = 0; j < q; j++)
            for (int i = 0; i < p; i++)
                for (int f = 0; f < m; f++) {
                    float s = 0.0f;
                    for (int l = j; l < q; l++)
                        for (int k = i; k < p; k++)
                            s += myU[i][k] * myV[j][l] * floatOf(ra[k * N + l], off[f]);
                    d[j * N + i][f] = s;
                }
        for (int b = 0; b < nv; b++) {
            for (int mm = 0; mm < p; mm++)
                for (int f = 0; f < m; f++)
                    e[mm][f] = d[mm][f];
            // One column of samples; for the small orders the order is
            // known to the compiler, which keeps the position differences
            // in registers from one sample to the next (an order of 0
            // stands for one known only here).
            auto column = [&](auto order) {
                const int P = decltype(order)::value ? int(decltype(order)::value) : p;
                UT_Vector4 r[decltype(order)::value ? decltype(order)::value : N];
                // Later blocks of values carry no positions: their
                // differences start at zero and are never read.
                for (int mm = 0; mm < P; mm++)
                    r[mm] = first ? UT_Vector4(0.0f, 0.0f, 0.0f, 0.0f) : pd[mm];
                for (int a = 0; a < nu; a++) {
                    const int at = (row0 + a) * rowStride + col0 + b;
                    if (!first)
                        out[at] = r[0];
                    storeFloats(oa[at], from, size, off, m, e[0]);
                    for (int mm = 0; mm + 1 < P; mm++) {
                        if (!first)
                            r[mm] += r[mm + 1];
                        for (int f = 0; f < m; f++)
                            e[mm][f] += e[mm + 1][f];
                    }
                }
            };
            switch (p) {
            case 1:
                column(std::integral_constant<int, 1>());
                break;
            case 2:
                column(std::integral_constant<int, 2>());
                break;
            case 3:
                column(std::integral_constant<int, 3>());
                break;
            case 4:
                column(std::integral_constant<int, 4>());
                break;
            default:
                column(std::integral_constant<int, 0>());
            }
            if (b + 1 < nv)
                for (int j = 1; j < q; j++)
                    for (int i = 0; i < p; i++) {
                        if (!first)
                            pd[(j - 1) * N + i] += pd[j * N + i];
                        for (int f = 0; f < m; f++)
                            d[(j - 1) * N + i][f] += d[j * N + i][f];
                    }
        }
        first += B;
    } while (first < offsets.entries());
}
