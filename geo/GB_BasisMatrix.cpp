#include "geo/GB_BasisMatrix.h"
#include "geo/GB_Attribute.h"

#include <cstring>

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

// The shared differencing storage (one thread uses it at a time).
struct Scratch {
    UT_Vector4 d[N * N];
    UT_Vector4 e[N];
    GB_AttributeData dAttr[N * N];
    GB_AttributeData eAttr[N];
    // The record sizes the two sets of blocks were last grown to: the
    // curves and the surfaces share dAttr, so both grow it whole (growing
    // only the curves' first N would let a surface's smaller size shrink
    // them under a curve's counter).
    int dSize = 0;
    int eSize = 0;
    float d3[N][3];
};

// Kept per thread between evaluations.
Scratch &scratch()
{
    static thread_local Scratch s;
    return s;
}

void growBlocks(GB_AttributeData *blocks, int n, int &have, int size)
{
    if (size <= have)
        return;
    for (int i = 0; i < n; i++)
        blocks[i].reallocate(size);
    have = size;
}

void copyBlock(GB_AttributeData &dst, const GB_AttributeData &src, int size)
{
    if (size > 0 && dst.data() && src.data())
        std::memcpy(dst.data(), src.data(), size_t(size));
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
    if (orderU != myOrderU || stepU != myStepU) {
        rebuild(myU, orderU < 0 ? 0 : orderU, stepU);
        myOrderU = orderU;
        myStepU = stepU;
    }
    // A V order of 0 or below leaves V as it is (curve callers); order 1 is
    // a single V term (a constant along V), which must not reuse the
    // matrix of an earlier call.
    if (orderV >= 1 && (orderV != myOrderV || stepV != myStepV)) {
        rebuild(myV, orderV, stepV);
        myOrderV = orderV;
        myStepV = stepV;
    }
}

void
GB_BasisMatrix::forwardDifference(int count, int first, const float *c, UT_Vector3 *out) const
{
    // A count below 2 still writes the first point, as does an order
    // below 1 (the point alone).
    int p = myOrderU < 1 ? 1 : myOrderU;
    float (*d)[3] = scratch().d3;
    for (int a = 0; a < 3; a++)
        d[0][a] = c[a];
    for (int k = 1; k < p; k++)
        for (int a = 0; a < 3; a++) {
            float s = 0;
            for (int j = k; j < p; j++)
                s += myU[k][j] * c[3 * j + a];
            d[k][a] = s;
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
    UT_Vector4 *d = scratch().d;
    d[0] = rates[0];
    if (p == 4) {
        for (int a = 0; a < 4; a++) {
            d[1][a] = myU[1][1] * rates[1][a] + myU[1][2] * rates[2][a] + myU[1][3] * rates[3][a];
            d[2][a] = myU[2][2] * rates[2][a] + myU[2][3] * rates[3][a];
            d[3][a] = myU[3][3] * rates[3][a];
        }
    } else {
        for (int i = 1; i < p; i++)
            for (int a = 0; a < 4; a++) {
                float s = myU[i][i] * rates[i][a];
                for (int k = i + 1; k < p; k++)
                    s += myU[i][k] * rates[k][a];
                d[i][a] = s;
            }
    }
    out[start] = d[0];
    for (int s = 1; s < n; s++) {
        for (int j = 1; j < p; j++)
            d[j - 1] += d[j];
        out[start + s] = d[0];
    }
}

void
GB_BasisMatrix::evalCurveAttribs(int n, int start, const UT_Vector4 *rates, UT_Vector4 *out,
                                 const GB_AttributeData *ra, GB_AttributeData *oa,
                                 const GB_AttribOffsetList &offsets, int size) const
{
    // At least the first sample is written, as by evalCurve.
    int p = myOrderU < 1 ? 1 : myOrderU;
    Scratch &sc = scratch();
    growBlocks(sc.dAttr, N * N, sc.dSize, size);
    copyBlock(sc.dAttr[0], ra[0], size);
    for (int i = 1; i < p; i++) {
        copyBlock(sc.dAttr[i], ra[i], size);
        sc.dAttr[i].scaleFloats(myU[i][i], offsets);
        for (int k = i + 1; k < p; k++)
            sc.dAttr[i].addScaled(ra[k], offsets, myU[i][k]);
    }
    evalCurve(1, 0, rates, sc.e);
    UT_Vector4 *d = sc.d;
    // evalCurve above set up d; write the samples with their values.
    out[start] = d[0];
    copyBlock(oa[start], sc.dAttr[0], size);
    for (int s = 1; s < n; s++) {
        for (int j = 1; j < p; j++) {
            d[j - 1] += d[j];
            sc.dAttr[j - 1].add(sc.dAttr[j], offsets);
        }
        out[start + s] = d[0];
        copyBlock(oa[start + s], sc.dAttr[0], size);
    }
}

void
GB_BasisMatrix::evalSurface(int nu, int nv, int row0, int col0, int rowStride,
                            const UT_Vector4 *rates, UT_Vector4 *out) const
{
    int p = myOrderU < 1 ? 1 : myOrderU;
    int q = myOrderV < 1 ? 1 : myOrderV;
    Scratch &sc = scratch();
    UT_Vector4 *d = sc.d;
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
    UT_Vector4 *e = sc.e;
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
    int p = myOrderU < 1 ? 1 : myOrderU;
    int q = myOrderV < 1 ? 1 : myOrderV;
    Scratch &sc = scratch();
    growBlocks(sc.dAttr, N * N, sc.dSize, size);
    growBlocks(sc.eAttr, N, sc.eSize, size);
    UT_Vector4 *d = sc.d;
    for (int j = 0; j < q; j++)
        for (int i = 0; i < p; i++) {
            UT_Vector4 s(0, 0, 0, 0);
            GB_AttributeData &blk = sc.dAttr[j * N + i];
            // Bytes outside the listed floats are those of the first rate's
            // block, as in the curve form.
            copyBlock(blk, ra[0], size);
            blk.setFloats(0.0f, offsets);
            for (int l = j; l < q; l++)
                for (int k = i; k < p; k++) {
                    float w = myU[i][k] * myV[j][l];
                    const UT_Vector4 &r = rates[k * N + l];
                    for (int a = 0; a < 4; a++)
                        s[a] += w * r[a];
                    blk.addScaled(ra[k * N + l], offsets, w);
                }
            d[j * N + i] = s;
        }
    UT_Vector4 *e = sc.e;
    for (int b = 0; b < nv; b++) {
        for (int m = 0; m < p; m++) {
            e[m] = d[m];
            copyBlock(sc.eAttr[m], sc.dAttr[m], size);
        }
        for (int a = 0; a < nu; a++) {
            int at = (row0 + a) * rowStride + col0 + b;
            out[at] = e[0];
            copyBlock(oa[at], sc.eAttr[0], size);
            for (int m = 0; m + 1 < p; m++) {
                e[m] += e[m + 1];
                sc.eAttr[m].add(sc.eAttr[m + 1], offsets);
            }
        }
        if (b + 1 < nv)
            for (int j = 1; j < q; j++)
                for (int i = 0; i < p; i++) {
                    d[(j - 1) * N + i] += d[j * N + i];
                    sc.dAttr[(j - 1) * N + i].add(sc.dAttr[j * N + i], offsets);
                }
    }
}
