// Sampling of NURB surfaces by forward differencing: inside one knot span
// of each direction the surface is a polynomial, so a block of samples
// there follows from the rates of change at its first sample by additions
// only. Small requests are evaluated directly.
//
// Rational surfaces are differenced on the homogeneous values (x w, y w,
// z w, w) gathered from the control points without changing them, and
// each sample is divided by its own weight sum; their rates of change are
// evaluated directly, by the quotient rule.
#include "geo/GB_BasisMatrix.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimNURBMesh.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

const int NS_W = GB_Basis::theMaxOrder;
const float NS_TOL = 1e-5f;

// The count of one block along a direction: the samples x + i h that lie
// strictly before e, at least one; last gets the block's last value.
int nsBlockCount(float x, float e, float h, float &last)
{
    // In double, so that no quotient reaches past the int range.
    double q = (double(e) - double(x)) / double(h);
    int n = q >= 1 ? int(std::min(q, 1e9)) : 0;
    if (n < 1) {
        last = x;
        return 1;
    }
    if (x + float(n) * h < e) {
        last = x + float(n) * h;
        return n + 1;
    }
    last = x + float(n) * h - h;
    return n;
}

int nsWrap(int i, int n, int wrapped)
{
    return wrapped && n > 0 ? ((i % n) + n) % n : i;
}

} // namespace

int
GEO_PrimNURBMesh::evaluateSampleBlock(const GEO_SampleBlock &b) const
{
    const GB_NURBBasis *ub = uNURB(), *vb = vNURB();
    int k = getUOrder(), l = getVOrder();
    const GEO_Detail *detail = getDetail();
    if (!ub || !vb || size_t(b.nu) * b.nv < 2 || (myRational && (b.du || b.dv)) || b.du < 0 ||
        b.dv < 0 || b.du >= k || b.dv >= l || (b.list && (!detail || !b.values)))
        return evaluateBlockDirectly(b);
    // The rates (du + i, dv + j) at the first sample; a direction with a
    // single sample needs none of its own rates.
    int nU = b.nu > 1 ? k - b.du : 1, nV = b.nv > 1 ? l - b.dv : 1;
    float tu[NS_W * NS_W], tv[NS_W * NS_W];
    int fr, fc;
    if (computeBasisTables(b.u0, b.v0, tu, tv, fr, fc, b.du + nU - 1, b.dv + nV - 1, b.uSpan,
                           b.vSpan) < 0)
        return -1;
    UT_Vector4 rates[NS_W * NS_W];
    for (int i = 0; i < nU; i++)
        for (int j = 0; j < nV; j++)
            rates[i * NS_W + j].assign(0, 0, 0, 0);
    int size = 0;
    std::unique_ptr<GB_AttributeData[]> ra;
    if (b.list) {
        size = b.list->isVertexList() ? detail->vertexAttribs().getDataSize()
                                      : detail->pointAttribs().getDataSize();
        ra.reset(new GB_AttributeData[NS_W * NS_W]);
        const GB_AttributeData &own = b.values[b.first];
        for (int i = 0; i < nU; i++)
            for (int j = 0; j < nV; j++) {
                GB_AttributeData &blk = ra[i * NS_W + j];
                blk.reallocate(size);
                if (size > 0) {
                    std::memset(blk.data(), 0, size_t(size));
                    if (own.data())
                        blk.copy(own, size);
                    blk.setFloats(0, *b.list);
                }
            }
    }
    int rows = int(getNumRows()), cols = int(getNumCols());
    int vertexList = b.list && b.list->isVertexList();
    for (int r = 0; r < l; r++)
        for (int c = 0; c < k; c++) {
            int row = nsWrap(fr + r, rows, isWrappedV()), col = nsWrap(fc + c, cols, isWrappedU());
            if (row < 0 || row >= rows || col < 0 || col >= cols)
                continue;
            const GEO_Vertex &vx = (*this)(unsigned(row), unsigned(col));
            UT_Vector4 P = vx.getPt() ? vx.getPt()->getPos() : UT_Vector4(0, 0, 0, 1);
            float w = 1;
            if (myRational) {
                w = P.w();
                P.assign(P.x() * w, P.y() * w, P.z() * w, w);
            }
            const GB_AttributeData *src = nullptr;
            if (b.list && vx.getPt()) {
                src = vertexList ? &vx.getData() : &vx.getPt()->getData();
                if (!src->data())
                    src = nullptr;
            }
            for (int i = 0; i < nU; i++) {
                float a = tu[(b.du + i) * NS_W + c];
                if (a == 0)
                    continue;
                for (int j = 0; j < nV; j++) {
                    float coef = a * tv[(b.dv + j) * NS_W + r];
                    UT_Vector4 &R = rates[i * NS_W + j];
                    for (int q = 0; q < 4; q++)
                        R[q] += coef * P[q];
                    if (src)
                        ra[i * NS_W + j].addScaled(*src, *b.list, coef * w);
                }
            }
        }
    GB_BasisMatrix m;
    m.compute(nU, b.hu, nV, b.hv);
    UT_Vector4 *out = b.out + b.first;
    int stride = int(b.stride);
    if (b.list)
        m.evalSurfaceAttribs(int(b.nu), int(b.nv), 0, 0, stride, rates, out, ra.get(),
                             b.values + b.first, *b.list, size);
    else
        m.evalSurface(int(b.nu), int(b.nv), 0, 0, stride, rates, out);
    if (myRational)
        for (unsigned r = 0; r < b.nu; r++)
            for (unsigned c = 0; c < b.nv; c++) {
                size_t at = size_t(r) * b.stride + c;
                if (b.list)
                    divideByWeightWithAttributes(out + at, b.values + b.first + at, *b.list, 1);
                else
                    divideByWeight(out + at, 1);
            }
    return 0;
}

int
GEO_PrimNURBMesh::evaluateGrid(float uFrom, float uTo, unsigned nu, float vFrom, float vTo,
                               unsigned nv, const GEO_SampleTarget &t) const
{
    const GB_NURBBasis *ub = uNURB(), *vb = vNURB();
    auto direct = [&]() {
        return t.list ? GEO_SplineSurface::evaluateMesh(uFrom, uTo, nu, vFrom, vTo, nv, t.out,
                                                        t.values, *t.list, t.du, t.dv)
                      : GEO_SplineSurface::evaluateMesh(uFrom, uTo, nu, vFrom, vTo, nv, t.out,
                                                        t.du, t.dv);
    };
    if (!ub || !vb || !nu || !nv)
        return direct();
    int k = ub->getOrder(), l = vb->getOrder();
    long long mU = ub->getLength(), mV = vb->getLength();
    long long work = (mU - 2 * k + 2) * (mV - 2 * l + 2) * k * l;
    // Small requests, rational rates of change (quotient rule), reversed
    // or degenerate ranges and out-of-domain ends are evaluated directly.
    float u0, u1, v0, v1;
    getUDomain(u0, u1);
    getVDomain(v0, v1);
    if ((long long)nu * nv <= work || (myRational && (t.du || t.dv)) || nu < 2 || nv < 2 ||
        t.du + 1 >= k || t.dv + 1 >= l || !(uTo > uFrom) || !(vTo > vFrom) ||
        uTo > u1 + NS_TOL || vTo > v1 + NS_TOL || uFrom < u0 - NS_TOL || vFrom < v0 - NS_TOL)
        return direct();
    uFrom = std::max(uFrom, u0);
    vFrom = std::max(vFrom, v0);
    float hu = (uTo - uFrom) / float(nu - 1), hv = (vTo - vFrom) / float(nv - 1);
    GEO_SampleBlock blk;
    blk.out = t.out;
    blk.values = t.values;
    blk.list = t.list;
    blk.du = t.du;
    blk.dv = t.dv;
    blk.hu = hu;
    blk.hv = hv;
    blk.stride = nv;
    unsigned row = 0;
    float u = uFrom;
    int uHint = -1, uSpan = -1, vSpan = -1;
    while (row < nu) {
        uSpan = ub->findSpanHinted(u, uHint);
        if (uSpan < 0)
            return -1;
        float e = std::min(ub->getKnot(uSpan + 1), uTo);
        float uLast;
        int rows = std::min(nsBlockCount(u, e, hu, uLast), int(nu - row));
        unsigned col = 0;
        float v = vFrom;
        int vHint = -1;
        while (col < nv) {
            vSpan = vb->findSpanHinted(v, vHint);
            if (vSpan < 0)
                return -1;
            float ve = std::min(vb->getKnot(vSpan + 1), vTo);
            float vLast;
            int cols = std::min(nsBlockCount(v, ve, hv, vLast), int(nv - col));
            blk.u0 = u, blk.nu = unsigned(rows), blk.uSpan = uSpan;
            blk.v0 = v, blk.nv = unsigned(cols), blk.vSpan = vSpan;
            blk.first = size_t(row) * nv + col;
            if (evaluateSampleBlock(blk) < 0)
                return -1;
            col += unsigned(cols);
            v = vLast + hv;
            vHint = vSpan;
        }
        row += unsigned(rows);
        u = uLast + hu;
        uHint = uSpan;
    }
    // The last sample exactly at the far corner.
    blk.u0 = uTo, blk.nu = 1, blk.uSpan = uSpan;
    blk.v0 = vTo, blk.nv = 1, blk.vSpan = vSpan;
    blk.first = size_t(nu) * nv - 1;
    return evaluateBlockDirectly(blk) < 0 ? -1 : 0;
}

int
GEO_PrimNURBMesh::evaluateMesh(float uFrom, float uTo, unsigned nu, float vFrom, float vTo,
                               unsigned nv, UT_Vector4 *out, int du, int dv) const
{
    return evaluateGrid(uFrom, uTo, nu, vFrom, vTo, nv, {out, nullptr, nullptr, du, dv});
}

int
GEO_PrimNURBMesh::evaluateMesh(float uFrom, float uTo, unsigned nu, float vFrom, float vTo,
                               unsigned nv, UT_Vector4 *out, GB_AttributeData *values,
                               const GB_AttribOffsetList &list, int du, int dv) const
{
    return evaluateGrid(uFrom, uTo, nu, vFrom, vTo, nv, {out, values, &list, du, dv});
}

// -- Iso-curves and lattices ------------------------------------------------------------------------

int
GEO_PrimNURBMesh::differenceIsoparms(int alongU, unsigned divisions, int single) const
{
    // A curve asked for on its own is always differenced; a set of them
    // once a span holds more samples than the order.
    return single || divisions > unsigned(alongU ? getUOrder() : getVOrder());
}

int
GEO_PrimNURBMesh::differenceLattice(unsigned uDivisions, unsigned vDivisions) const
{
    return (long long)uDivisions * vDivisions > (long long)getUOrder() * getVOrder();
}
