// Shape-keeping edits of Bezier surfaces: breakpoint insertion by de
// Casteljau subdivision, refinement to a column or row count and order
// raising; and respacing the breakpoints from the control grid.
//
// Every edit reads the control values of a line into local homogeneous
// copies, computes the new values there and writes them back divided by
// their weights, so the points are never left homogeneous.
#include "geo/GB_Group.h"
#include "geo/GEO_CarriedValues.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimBezierMesh.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const float BR_TOL = 1e-5f;

// A control value: the homogeneous position and copies of the point and
// vertex attribute blocks, their listed floats multiplied by the weight.
using BrValue = GEO_ControlValue;

// What the values carry: the listed point and vertex floats, the block
// sizes and whether positions are weighted.
struct BrCarry {
    const GB_AttribOffsetList *pl = nullptr;
    const GB_AttribOffsetList *vl = nullptr;
    int psize = 0, vsize = 0;
    int rational = 0;
};

void brRead(const GEO_Vertex &vx, const BrCarry &k, BrValue &out)
{
    const GEO_Point *pt = vx.getPt();
    UT_Vector4 P = pt ? pt->getPos() : UT_Vector4(0, 0, 0, 1);
    float w = k.rational ? P.w() : 1;
    out.p = k.rational ? UT_Vector4(P.x() * w, P.y() * w, P.z() * w, w) : P;
    if (k.pl && pt && pt->getData().data() && k.psize > 0) {
        out.pa.reallocate(k.psize);
        out.pa.copy(pt->getData(), k.psize);
        if (k.rational)
            out.pa.scaleFloats(w, *k.pl);
    } else {
        // A record lent again may hold a block of the last edit.
        out.pa.freeData();
    }
    if (k.vl && vx.getData().data() && k.vsize > 0) {
        out.va.reallocate(k.vsize);
        out.va.copy(vx.getData(), k.vsize);
        if (k.rational)
            out.va.scaleFloats(w, *k.vl);
    } else {
        out.va.freeData();
    }
}

void brCopy(BrValue &dst, const BrValue &src, const BrCarry &k)
{
    dst.p = src.p;
    if (src.pa.data()) {
        dst.pa.reallocate(k.psize);
        dst.pa.copy(src.pa, k.psize);
    } else {
        dst.pa.freeData();
    }
    if (src.va.data()) {
        dst.va.reallocate(k.vsize);
        dst.va.copy(src.va, k.vsize);
    } else {
        dst.va.freeData();
    }
}

// a = (1 - t) a + t b.
void brLerp(BrValue &a, const BrValue &b, float t, const BrCarry &k)
{
    for (int c = 0; c < 4; c++)
        a.p[c] = (1 - t) * a.p[c] + t * b.p[c];
    if (k.pl && a.pa.data() && b.pa.data()) {
        a.pa.scaleFloats(1 - t, *k.pl);
        a.pa.addScaled(b.pa, *k.pl, t);
    }
    if (k.vl && a.va.data() && b.va.data()) {
        a.va.scaleFloats(1 - t, *k.vl);
        a.va.addScaled(b.va, *k.vl, t);
    }
}

void brWrite(GEO_Vertex &vx, const BrValue &v, const BrCarry &k)
{
    GEO_Point *pt = vx.getPt();
    if (!pt)
        return;
    float w = v.p.w();
    int divide = k.rational && w != 0;
    UT_Vector4 P = v.p;
    if (divide)
        P.assign(P.x() / w, P.y() / w, P.z() / w, w);
    pt->setPos(P);
    if (k.pl && v.pa.data() && pt->getData().data()) {
        pt->copyValuesFrom(v.pa, k.psize);
        if (divide)
            pt->getData().divideFloats(w, *k.pl);
    }
    if (k.vl && v.va.data() && vx.getData().data()) {
        vx.copyValuesFrom(v.va, k.vsize);
        if (divide)
            vx.getData().divideFloats(w, *k.vl);
    }
}

BrCarry brCarry(const GEO_Detail *d, const GB_AttribOffsetList *pl,
                const GB_AttribOffsetList *vl, int rational)
{
    BrCarry k;
    k.rational = rational;
    if (d && pl && pl->entries()) {
        k.pl = pl;
        k.psize = d->pointAttribs().getDataSize();
    }
    if (d && vl && vl->entries()) {
        k.vl = vl;
        k.vsize = d->vertexAttribs().getDataSize();
    }
    return k;
}

// The detail's float vertex attributes, or when there are none its float
// point attributes; null when it has neither.
const GB_AttribOffsetList *brChooseList(const GEO_Detail *d, GB_AttribOffsetList &vl,
                                        GB_AttribOffsetList &pl)
{
    vl.clear();
    pl.clear();
    if (!d)
        return nullptr;
    d->vertexAttribs().getFloatOffsets(vl);
    if (vl.entries())
        return &vl;
    d->pointAttribs().getFloatOffsets(pl);
    return pl.entries() ? &pl : nullptr;
}

} // namespace

// -- Subdivision --------------------------------------------------------------------------------

int
GEO_PrimBezierMesh::subdivide(int alongU, float u, const GB_AttribOffsetList *pointAttribs,
                              const GB_AttribOffsetList *vertexAttribs)
{
    GB_BezierBasis *b = basis(alongU);
    if (!b || b->getLength() < 2 || isDegenerate())
        return -1;
    int B = b->getLength();
    if (!(u >= b->getKnot(0) - BR_TOL && u <= b->getKnot(B - 1) + BR_TOL))
        return -1;
    for (int i = 0; i < B; i++)
        if (std::fabs(u - b->getKnot(i)) <= BR_TOL)
            return -1;
    int i = b->findSegment(u);
    if (i < 0 || i >= B - 1)
        return -1;
    float t = (u - b->getKnot(i)) / (b->getKnot(i + 1) - b->getKnot(i));
    int d = b->getOrder() - 1, h = d / 2, f = d * i;
    unsigned lines = lineCount(alongU);
    int n = int(lineLength(alongU));
    const GEO_CarriedValues carried(getDetail(), pointAttribs, vertexAttribs);
    BrCarry k = brCarry(getDetail(), carried.points(), carried.vertices(), myRational);
    // The span's old values, read before the grid changes, and the
    // triangle of one line with its two halves, in lists the detail lends.
    GEO_Detail *gdp = getDetail();
    GEO_ScratchLender<BrValue> *lender = gdp ? &gdp->controlScratch() : nullptr;
    GEO_ScratchList<BrValue> heldOld(lender), heldTri(lender), heldL(lender), heldR(lender);
    std::vector<BrValue> &old = GEOscratchRecords(heldOld, size_t(lines) * size_t(d + 1));
    for (unsigned r = 0; r < lines; r++)
        for (int j = 0; j <= d; j++)
            brRead(lineVertex(alongU, r, unsigned((f + j) % n)), k,
                   old[size_t(r) * size_t(d + 1) + size_t(j)]);
    auto insert = [&](unsigned at, int count) {
        for (int c = 0; c < count; c++)
            if ((alongU ? GEO_Hull::insertCol(at, 1) : GEO_Hull::insertRow(at, 1)) < 0)
                return false;
        return true;
    };
    if (lines) {
        bool ok = d % 2 ? insert(unsigned(f + h + 1), d)
                        : insert(unsigned(f + h), h) && insert(unsigned(f + d + 1), h);
        if (!ok)
            return -1;
    }
    int m = int(lineLength(alongU));
    std::vector<BrValue> &tri = GEOscratchRecords(heldTri, size_t(d + 1));
    std::vector<BrValue> &L = GEOscratchRecords(heldL, size_t(d + 1));
    std::vector<BrValue> &R = GEOscratchRecords(heldR, size_t(d + 1));
    for (unsigned r = 0; r < lines; r++) {
        for (int j = 0; j <= d; j++)
            brCopy(tri[size_t(j)], old[size_t(r) * size_t(d + 1) + size_t(j)], k);
        brCopy(L[0], tri[0], k);
        brCopy(R[0], tri[size_t(d)], k);
        for (int level = 1; level <= d; level++) {
            for (int j = 0; j + level <= d; j++)
                brLerp(tri[size_t(j)], tri[size_t(j + 1)], t, k);
            brCopy(L[size_t(level)], tri[0], k);
            brCopy(R[size_t(level)], tri[size_t(d - level)], k);
        }
        // Left half: L0 .. Ld at f .. f + d; right half: R(d - 1) .. R0
        // (R0 the old last value) at f + d + 1 .. f + 2d.
        for (int j = 1; j <= d; j++)
            brWrite(lineVertex(alongU, r, unsigned((f + j) % m)), L[size_t(j)], k);
        for (int j = 1; j < d; j++)
            brWrite(lineVertex(alongU, r, unsigned((f + d + j) % m)), R[size_t(d - j)], k);
    }
    b->knots().insert(b->knots().begin() + i + 1, u);
    shapeChanged();
    return i + 1;
}

int
GEO_PrimBezierMesh::refineU(float u, int)
{
    return subdivide(1, u, nullptr, nullptr);
}

int
GEO_PrimBezierMesh::refineU(float u, const GB_AttribOffsetList *pointAttribs,
                            const GB_AttribOffsetList *vertexAttribs, int)
{
    return subdivide(1, u, pointAttribs, vertexAttribs);
}

int
GEO_PrimBezierMesh::refineU(float u, const GB_AttribOffsetList &list, int)
{
    return list.isVertexList() ? subdivide(1, u, nullptr, &list) : subdivide(1, u, &list, nullptr);
}

int
GEO_PrimBezierMesh::refineV(float v, int)
{
    return subdivide(0, v, nullptr, nullptr);
}

int
GEO_PrimBezierMesh::refineV(float v, const GB_AttribOffsetList *pointAttribs,
                            const GB_AttribOffsetList *vertexAttribs, int)
{
    return subdivide(0, v, pointAttribs, vertexAttribs);
}

int
GEO_PrimBezierMesh::refineV(float v, const GB_AttribOffsetList &list, int)
{
    return list.isVertexList() ? subdivide(0, v, nullptr, &list) : subdivide(0, v, &list, nullptr);
}

// -- Refinement to a count ------------------------------------------------------------------------

int
GEO_PrimBezierMesh::refineLines(int alongU, int count, int first, int last)
{
    GB_BezierBasis *b = basis(alongU);
    if (!b)
        return -1;
    int n = int(lineLength(alongU)), add;
    if (count < 0) {
        add = -count;
    } else {
        if (count == n)
            return 0;
        if (count < n)
            return -1;
        add = count - n;
    }
    int d = b->getOrder() - 1;
    if (d < 1 || add % d)
        return -1;
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    const GB_AttribOffsetList *list = brChooseList(getDetail(), vl, pl);
    if (first < 0)
        first = 0;
    if (last < 0)
        last = b->getLength() - 1;
    for (int s = 0; s < add / d; s++) {
        b = basis(alongU);
        if (last >= b->getLength())
            last = b->getLength() - 1;
        int i = b->findWidestSpan(first, last);
        if (i < 0 || i + 1 >= b->getLength())
            return -1;
        last++;
        float mid = (b->getKnot(i) + b->getKnot(i + 1)) * 0.5f;
        int r = !list ? subdivide(alongU, mid, nullptr, nullptr)
                      : (list->isVertexList() ? subdivide(alongU, mid, nullptr, list)
                                              : subdivide(alongU, mid, list, nullptr));
        if (r < 0)
            return -1;
    }
    return 0;
}

int
GEO_PrimBezierMesh::refineColumns(int cols, int first, int last)
{
    return refineLines(1, cols, first, last);
}

int
GEO_PrimBezierMesh::refineRows(int rows, int first, int last)
{
    return refineLines(0, rows, first, last);
}

// -- Order raising ---------------------------------------------------------------------------------

int
GEO_PrimBezierMesh::elevate(int alongU, int order, const GB_AttribOffsetList *attribs)
{
    GB_BezierBasis *b = basis(alongU);
    if (!b || order < b->getOrder())
        return -1;
    int target = std::min(order, int(GB_Basis::theMaxOrder));
    if (b->getOrder() >= target)
        return 0;
    // A single line (not wrapped) has no span to raise: only the order
    // grows, one step at a time up to the target.
    if (int(lineLength(alongU)) + isWrapped(alongU) == 1) {
        b->setOrder(target);
        shapeChanged();
        return 0;
    }
    // Any other grid that breaks the counting rule has spans whose lines
    // are missing; raising them would write past the grid.
    if (isDegenerate())
        return -1;
    const GEO_CarriedValues carried(getDetail(), attribs);
    BrCarry k = brCarry(getDetail(), carried.points(), carried.vertices(), myRational);
    int wrapped = isWrapped(alongU);
    unsigned lines = lineCount(alongU);
    while (b->getOrder() < target) {
        int p = b->getOrder(), d = p - 1;
        int n = int(lineLength(alongU));
        int spans = b->getLength() - 1;
        if (n + wrapped == 1 || spans < 1)
            break;
        // Every span's values raised by one degree: (d + 2) values per span,
        // the spans sharing their ends.
        int m = spans * (d + 1) + (wrapped ? 0 : 1);
        std::unique_ptr<BrValue[]> next(new BrValue[size_t(lines) * size_t(m)]);
        std::unique_ptr<BrValue[]> P(new BrValue[size_t(d + 1)]);
        for (unsigned r = 0; r < lines; r++) {
            BrValue *out = &next[size_t(r) * size_t(m)];
            for (int s = 0; s < spans; s++) {
                for (int j = 0; j <= d; j++)
                    brRead(lineVertex(alongU, r, unsigned((s * d + j) % n)), k, P[size_t(j)]);
                int o = s * (d + 1);
                brCopy(out[o], P[0], k);
                for (int j = 1; j <= d; j++) {
                    // Q(j) = (j / p) P(j - 1) + (1 - j / p) P(j).
                    BrValue &q = out[o + j];
                    brCopy(q, P[size_t(j)], k);
                    brLerp(q, P[size_t(j - 1)], float(j) / float(p), k);
                }
                if (o + d + 1 < m)
                    brCopy(out[o + d + 1], P[size_t(d)], k);
            }
        }
        // One new line per span, inserted inside the span so that the
        // breakpoint lines keep their points.
        for (int s = 0; s < spans; s++) {
            unsigned at = unsigned(s * (d + 1) + d);
            if ((alongU ? GEO_Hull::insertCol(at, 1) : GEO_Hull::insertRow(at, 1)) < 0)
                return -1;
        }
        int size = getDetail() ? getDetail()->vertexAttribs().getDataSize() : 0;
        for (unsigned r = 0; r < lines; r++)
            for (int j = 0; j < m; j++) {
                GEO_Vertex &vx = lineVertex(alongU, r, unsigned(j));
                if (j % (d + 1) == d && size > 0) {
                    // A new vertex starts from the values of the one after it.
                    const GEO_Vertex &src = lineVertex(alongU, r, unsigned((j + 1) % m));
                    vx.copyAttributes(src, size);
                }
                brWrite(vx, next[size_t(r) * size_t(m) + size_t(j)], k);
            }
        b->setOrder(p + 1);
    }
    shapeChanged();
    return 0;
}

int
GEO_PrimBezierMesh::elevateUOrder(int order)
{
    return elevate(1, order, nullptr);
}

int
GEO_PrimBezierMesh::elevateUOrder(int order, const GB_AttribOffsetList &attribs)
{
    return elevate(1, order, &attribs);
}

int
GEO_PrimBezierMesh::elevateVOrder(int order)
{
    return elevate(0, order, nullptr);
}

int
GEO_PrimBezierMesh::elevateVOrder(int order, const GB_AttribOffsetList &attribs)
{
    return elevate(0, order, &attribs);
}

// -- Respacing ---------------------------------------------------------------------------------------

void
GEO_PrimBezierMesh::reparameterize(int alongU, int kind)
{
    GB_BezierBasis *b = basis(alongU);
    if (!b || b->getLength() < 2 || kind < 0 || kind > 2)
        return;
    int B = b->getLength();
    float start = b->getKnot(0), length = b->getKnot(B - 1) - start;
    if (kind == 0) {
        b->setUniformKnots(start, 1.0f);
    } else {
        int n = int(lineLength(alongU)), C = n + isWrapped(alongU);
        unsigned lines = lineCount(alongU);
        if (!lines || n < 1)
            return;
        std::vector<float> measure(size_t(std::max(C, 1)), 0.0f);
        float total = 0;
        for (int c = 1; c < C; c++) {
            UT_Vector3 D(0, 0, 0);
            for (unsigned r = 0; r < lines; r++) {
                const UT_Vector4 &a = lineVertex(alongU, r, unsigned(c % n)).getPos();
                const UT_Vector4 &p = lineVertex(alongU, r, unsigned(c - 1)).getPos();
                D += UT_Vector3(a.x() - p.x(), a.y() - p.y(), a.z() - p.z());
            }
            D *= 1.0f / float(lines);
            float len = std::sqrt(D.x() * D.x() + D.y() * D.y() + D.z() * D.z());
            measure[size_t(c)] = kind == 1 ? len : std::sqrt(len);
            total += measure[size_t(c)];
        }
        if (std::fabs(total) <= BR_TOL)
            return;
        int d = b->getOrder() - 1;
        for (int j = 1; j <= B - 2; j++) {
            float sum = 0;
            for (int c = (j - 1) * d + 1; c <= j * d && c < C; c++)
                sum += measure[size_t(c)];
            b->setKnot(j, b->getKnot(j - 1) + sum / total);
        }
        b->setKnot(B - 1, b->getKnot(0) + 1.0f);
    }
    b->mapKnots(b->knots(), length, &start);
    shapeChanged();
}

void
GEO_PrimBezierMesh::reparameterizeU(int kind)
{
    reparameterize(1, kind);
}

void
GEO_PrimBezierMesh::reparameterizeV(int kind)
{
    reparameterize(0, kind);
}
