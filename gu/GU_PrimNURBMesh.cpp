#include "gu/GU_PrimNURBMesh.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Scratch.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Curve.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimNURBCurve.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

GU_PrimNURBMesh::GU_PrimNURBMesh(GEO_Detail *owner)
    : GEO_PrimNURBMesh(owner), GU_SplineSurface(this)
{
    if (auto *d = dynamic_cast<GU_Detail *>(owner))
        d->adjustMetaballCount(1);
}

GU_PrimNURBMesh::~GU_PrimNURBMesh()
{
    if (auto *d = dynamic_cast<GU_Detail *>(getDetail()))
        d->adjustMetaballCount(-1);
}

namespace {

// The uniform basis of one direction (knots from 0 in steps of 1, the end
// knots repeated when end-interpolated), or null when the order or the
// count is refused (the basis's own validity check decides the count).
// Made in own when given (a surface taken back remakes its own basis),
// else new.
GB_NURBBasis *
nsurfUniformBasis(int n, int order, int wrapped, int endInterp, GB_NURBBasis *own)
{
    if (order < 2 || order > GB_Basis::theMaxOrder || n < 1)
        return nullptr;
    long long count = (long long)n + order;
    if (wrapped)
        count += endInterp ? 1 : order - 1;
    if (count > GB_Detail::theMaxElements)
        return nullptr;
    const short ends = short(endInterp ? 1 : 0);
    if (own) {
        own->reassign(0.0f, 1.0f, int(count), order, ends);
        return own->checkValid(n, own->getLength(), wrapped ? 1 : 0) ? own : nullptr;
    }
    auto *b = new (std::nothrow) GB_NURBBasis(0.0f, 1.0f, int(count), order, ends);
    if (!b)
        return nullptr;
    if (!b->checkValid(n, b->getLength(), wrapped ? 1 : 0)) {
        delete b;
        return nullptr;
    }
    return b;
}

} // namespace

void
GUsetGridWraps(GEO_Hull *hull, int wrapU, int wrapV)
{
    if (wrapU)
        hull->GEO_Hull::wrapU();
    else
        hull->GEO_Hull::openU();
    if (wrapV)
        hull->GEO_Hull::wrapV();
    else
        hull->GEO_Hull::openV();
}

GU_PrimNURBMesh *
GU_PrimNURBMesh::build(GU_Detail *detail, int rows, int cols, int uOrder, int vOrder, int wrapU,
                       int wrapV, int endInterpU, int endInterpV, int surfaceType, int appendPoints,
                       UT_Interrupt *interrupt)
{
    // Sizes and orders come from synth parameters: refuse them before any
    // grid or point is made.
    if (!detail || uOrder < 2 || uOrder > GB_Basis::theMaxOrder || vOrder < 2 ||
        vOrder > GB_Basis::theMaxOrder || rows < 1 || cols < 1 ||
        (long long)rows * cols > GB_Detail::theMaxElements)
        return nullptr;
    // The bases need 2 order knots at least: n + k open, n + k + 1 wrapped
    // with end interpolation, n + 2k - 1 wrapped without. A count the
    // bases would refuse is refused before the grid is made.
    auto fits = [](int n, int k, int wrapped, int endInterp) {
        return !wrapped ? n >= k : endInterp ? n >= k - 1 : n >= 1;
    };
    if (!fits(cols, uOrder, wrapU, endInterpU) || !fits(rows, vOrder, wrapV, endInterpV))
        return nullptr;
    auto *s = dynamic_cast<GU_PrimNURBMesh *>(detail->appendPrimitive(GEOPRIMNURBSURF));
    if (!s)
        return nullptr;
    if (s->initSurface(rows, cols, uOrder, vOrder, wrapU, wrapV, endInterpU, endInterpV,
                       surfaceType, appendPoints, interrupt) != 0) {
        detail->deletePrimitive(s, appendPoints ? 1 : 0);
        return nullptr;
    }
    return s;
}

int
GU_PrimNURBMesh::initSurface(int rows, int cols, int uOrder, int vOrder, int wrapU, int wrapV,
                             int endInterpU, int endInterpV, int surfaceType, int appendPoints,
                             UT_Interrupt *interrupt)
{
    if (rows < 1 || cols < 1 || (long long)rows * cols > GB_Detail::theMaxElements)
        return -1;
    if (buildGrid(this, rows, cols, surfaceType, wrapU, wrapV, appendPoints, interrupt) != 0)
        return -1;
    // The surface's own wrap and open need its bases, which come below.
    GUsetGridWraps(this, wrapU, wrapV);
    GB_NURBBasis *ub = nsurfUniformBasis(cols, uOrder, wrapU, endInterpU, uNURB());
    if (!ub)
        return -1;
    if (ub != uNURB())
        setUBasis(ub);
    GB_NURBBasis *vb = nsurfUniformBasis(rows, vOrder, wrapV, endInterpV, vNURB());
    if (!vb)
        return -1;
    if (vb != vNURB())
        setVBasis(vb);
    return 0;
}

namespace {

// Opens one wrapped direction of hull for conversion (alongU: columns, else
// rows); seam adds the seam line. A Bezier surface keeps its counts whole:
// the seam line comes from its own unwrapping on the same points, and
// without one the closing span's interior lines go with the closing
// breakpoint. Only clearing the wrap would leave a line count that is not
// whole spans plus one, which no Bezier basis fits.
void
unwrapDirection(GEO_Hull &hull, GEO_PrimBezierMesh *bez, int alongU, bool seam, int vsize)
{
    if (bez) {
        if (alongU) {
            if (seam)
                bez->unwrapU(0);
            else
                bez->openU(0, 1);
        } else {
            if (seam)
                bez->unwrapV(0);
            else
                bez->openV(0, 1);
        }
        return;
    }
    if (alongU)
        hull.openU(0, 0);
    else
        hull.openV(0, 0);
    const unsigned last = alongU ? hull.getNumCols() : hull.getNumRows();
    if (!seam || !last)
        return;
    // The seam line sits on line 0's points, so no new points are made
    // for it.
    const int inserted = alongU ? hull.insertCol(last, 0) : hull.insertRow(last, 0);
    if (inserted < 0 || (alongU ? hull.getNumCols() : hull.getNumRows()) != last + 1)
        return;
    const unsigned across = alongU ? hull.getNumRows() : hull.getNumCols();
    for (unsigned k = 0; k < across; k++) {
        GEO_Vertex &dst = alongU ? hull(k, last) : hull(last, k);
        const GEO_Vertex &src = alongU ? hull(k, 0) : hull(0, k);
        dst.setPt(src.getPt());
        dst.copyAttributes(src, vsize);
    }
}

} // namespace

void
GUunwrapForConversion(GEO_Hull &hull, unsigned flags)
{
    if (flags & GU_PrimNURBMesh::GU_UNWRAP_NONE)
        return;
    GEO_Detail *gdp = hull.getDetail();
    int vsize = gdp ? gdp->vertexAttribs().getDataSize() : 0;
    auto *bez = dynamic_cast<GEO_PrimBezierMesh *>(&hull);
    if (!(flags & GU_PrimNURBMesh::GU_UNWRAP_KEEP_U) && hull.isWrappedU())
        unwrapDirection(hull, bez, 1, (flags & GU_PrimNURBMesh::GU_UNWRAP_SEAM_COL) != 0,
                        vsize);
    if (!(flags & GU_PrimNURBMesh::GU_UNWRAP_KEEP_V) && hull.isWrappedV())
        unwrapDirection(hull, bez, 0, (flags & GU_PrimNURBMesh::GU_UNWRAP_SEAM_ROW) != 0,
                        vsize);
}

int
GU_PrimNURBMesh::unwrapForConversion(unsigned flags)
{
    GUunwrapForConversion(*this, flags);
    return 0;
}

// -- Conversion
// ------------------------------------------------------------------------------

GEO_Primitive *
GUfinishSurfaceConversion(const GEO_Primitive &src, GEO_Primitive *made,
                          const GU_ConvertParms &parms)
{
    auto *hull = dynamic_cast<GEO_SplineSurface *>(made);
    auto *gu = made ? dynamic_cast<GU_SplineSurface *>(GUprimitive(made)) : nullptr;
    if (!hull || !gu)
        return made;
    hull->setConnectivity(parms.surfaceType);
    if (parms.orderU > hull->getUOrder())
        gu->raiseOrderU(parms.orderU);
    if (parms.orderV > hull->getVOrder())
        gu->raiseOrderV(parms.orderV);
    if (parms.keepGroups)
        GU_Primitive::joinSourceGroups(src, made);
    return made;
}

GEO_Primitive *
GUconvertBasisCopy(GEO_Primitive *copy, unsigned type, int uOrder, int vOrder)
{
    auto *hull = dynamic_cast<GEO_Hull *>(copy);
    GU_Primitive *gu = copy ? GUprimitive(copy) : nullptr;
    if (!hull || !gu)
        return nullptr;
    GU_ConvertParms parms;
    parms.toType = int(type);
    parms.orderU = uOrder;
    parms.orderV = vOrder;
    parms.surfaceType = hull->getConnectivity();
    GEO_Primitive *made = gu->convert(parms, nullptr);
    if (!made)
        copy->getDetail()->deletePrimitive(copy, 1);
    return made;
}

GEO_SplineSurface *
GUrebasingCopy(GEO_SplineSurface &src, unsigned type, int uOrder, int vOrder, int openU,
               int openV)
{
    if ((type != GEOPRIMNURBSURF && type != GEOPRIMBEZSURF) || uOrder < src.getUOrder() ||
        vOrder < src.getVOrder() || uOrder > GB_Basis::theMaxOrder ||
        vOrder > GB_Basis::theMaxOrder)
        return nullptr;
    auto *c = dynamic_cast<GEO_SplineSurface *>(src.copy(0));
    auto *gu = c ? dynamic_cast<GU_SplineSurface *>(GUprimitive(c)) : nullptr;
    if (!gu)
        return nullptr;
    if ((uOrder > c->getUOrder() && gu->raiseOrderU(uOrder) < 0) ||
        (vOrder > c->getVOrder() && gu->raiseOrderV(vOrder) < 0)) {
        src.getDetail()->deletePrimitive(c, 1);
        return nullptr;
    }
    // Opening keeps the shape: the last line of the open direction repeats
    // line 0 on new points.
    if (!openU && !src.isWrappedU())
        c->wrapU(1, 1);
    else if (openU && src.isWrappedU())
        c->unrollU(1);
    if (!openV && !src.isWrappedV())
        c->wrapV(1, 1);
    else if (openV && src.isWrappedV())
        c->unrollV(1);
    return c;
}

void
GUcopyPieceLines(GEO_Hull &piece, const GEO_Hull &src, int alongU, int first)
{
    GEO_Detail *gdp = piece.getDetail();
    int lines = int(alongU ? src.getNumCols() : src.getNumRows());
    for (unsigned r = 0; r < piece.getNumRows(); r++)
        for (unsigned c = 0; c < piece.getNumCols(); c++) {
            unsigned sr = alongU ? r : unsigned((first + int(r)) % lines);
            unsigned sc = alongU ? unsigned((first + int(c)) % lines) : c;
            gdp->copyVertex(&piece(r, c), &src(sr, sc), 0);
        }
}

GU_Detail *
GUisoparmDetail(const GEO_Primitive &surf, GU_Detail *detail, int &own)
{
    auto *mine = dynamic_cast<GU_Detail *>(surf.getDetail());
    GU_Detail *gdp = detail ? detail : mine;
    own = gdp == mine;
    return gdp;
}

GEO_Primitive *
GU_PrimNURBMesh::convertNew(GU_ConvertParms &parms)
{
    if (!(unsigned(parms.toType) & GEOPRIMBEZSURF))
        return GU_SplineSurface::convertNew(parms);
    GU_PrimBezierMesh *r = toBezier(parms.deletePointGroup, parms.deletePrimGroup);
    if (!r)
        return nullptr;
    return GUfinishSurfaceConversion(*this, r, parms);
}

namespace {

// Whether n control vertices and the knots make a clean clamped vector:
// n + order finite values, never decreasing, the first order of them equal
// and the last order equal (each end run exactly that long), no interior
// value repeated more than order - 1 times. Only then does every run of
// distinct values after the first start one Bezier segment.
bool
nsurfClamped(const GB_Basis &b, int n)
{
    const std::vector<float> &K = b.knots();
    const int k = b.getOrder(), len = int(K.size());
    if (k < 2 || len != n + k || n < k)
        return false;
    for (int i = 0; i < len; i++)
        if (!std::isfinite(K[size_t(i)]) || (i && K[size_t(i)] < K[size_t(i - 1)]))
            return false;
    if (K[size_t(k - 1)] != K[0] || K[size_t(k)] == K[0] ||
        K[size_t(len - k)] != K[size_t(len - 1)] || K[size_t(len - k - 1)] == K[size_t(len - 1)])
        return false;
    int run = 1;
    for (int i = k + 1; i < len - k; i++) {
        run = K[size_t(i)] == K[size_t(i - 1)] ? run + 1 : 1;
        if (run > k - 1)
            return false;
    }
    return true;
}

// The distinct knot values of a clamped knot vector: the breakpoints.
std::vector<float>
nsurfBreaks(const GB_Basis &b)
{
    std::vector<float> out;
    for (float x : b.knots())
        if (out.empty() || x != out.back())
            out.push_back(x);
    return out;
}

// Bezier decomposition of one clamped line of n control values (width
// floats each, stride floats apart) of degree p with knots U: every
// interior knot raised to multiplicity p by the textbook segment loop.
// The segments go to out (stride outStride), sharing their end values:
// segment s starts at out[s p].
void
nsurfDecomposeLine(const float *in, size_t inStride, int n, int p, const std::vector<float> &U,
                   int width, float *out, size_t outStride, std::vector<float> &alphas)
{
    auto at = [&](int i) { return in + size_t(i) * inStride; };
    auto dst = [&](int i) { return out + size_t(i) * outStride; };
    int m = n + p; // last knot index
    int a = p, b = p + 1, nb = 0;
    for (int i = 0; i <= p; i++)
        std::copy(at(i), at(i) + width, dst(i));
    alphas.resize(size_t(p) + 1);
    while (b < m) {
        int i = b;
        while (b < m && U[size_t(b + 1)] == U[size_t(b)])
            b++;
        int mult = b - i + 1;
        float *seg = dst(nb * p);
        if (mult < p) {
            double numer = double(U[size_t(b)]) - double(U[size_t(a)]);
            for (int j = p; j > mult; j--)
                alphas[size_t(j - mult - 1)] =
                    float(numer / (double(U[size_t(a + j)]) - double(U[size_t(a)])));
            int r = p - mult;
            for (int j = 1; j <= r; j++) {
                int save = r - j, s = mult + j;
                for (int k = p; k >= s; k--) {
                    float al = alphas[size_t(k - s)];
                    float *q = seg + size_t(k) * outStride;
                    const float *q1 = seg + size_t(k - 1) * outStride;
                    for (int w = 0; w < width; w++)
                        q[w] = al * q[w] + (1 - al) * q1[w];
                }
                // The next segment's leading values, kept beyond this
                // segment's last (which the next segment shares).
                if (b < m && save > 0)
                    std::copy(seg + size_t(p) * outStride, seg + size_t(p) * outStride + width,
                              seg + size_t(p + save) * outStride);
            }
        }
        nb++;
        if (b < m) {
            float *next = dst(nb * p);
            for (int j = p - mult; j <= p; j++)
                if (j > 0)
                    std::copy(at(b - p + j), at(b - p + j) + width, next + size_t(j) * outStride);
            a = b;
            b++;
        }
    }
}

} // namespace

GU_PrimBezierMesh *
GU_PrimNURBMesh::directBezier()
{
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    const GB_Basis *ub = getUBasis(), *vb = getVBasis();
    const int R = int(getNumRows()), C = int(getNumCols());
    const int ku = getUOrder(), kv = getVOrder();
    const std::vector<float> bu = nsurfBreaks(*ub), bv = nsurfBreaks(*vb);
    const long long cols = (long long)(bu.size() - 1) * (ku - 1) + 1;
    const long long rows = (long long)(bv.size() - 1) * (kv - 1) + 1;
    if (rows * cols > GB_Detail::theMaxElements || (long long)R * cols > GB_Detail::theMaxElements)
        return nullptr;
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    gdp->vertexAttribs().getFloatOffsets(vl);
    gdp->pointAttribs().getFloatOffsets(pl);
    const int np = pl.entries(), nv = vl.entries(), width = 4 + np + nv;
    const bool rational = isRational();
    // Homogeneous values of every control vertex: x w, y w, z w, w, then
    // the point and vertex floats times w.
    std::vector<float> grid(size_t(R) * size_t(C) * size_t(width));
    for (int r = 0; r < R; r++)
        for (int c = 0; c < C; c++) {
            const GEO_Vertex &v = (*this)(unsigned(r), unsigned(c));
            const GEO_Point *pt = v.getPt();
            UT_Vector4 P = pt ? pt->getPos() : UT_Vector4(0, 0, 0, 1);
            float w = rational ? P.w() : 1.0f;
            float *f = &grid[(size_t(r) * size_t(C) + size_t(c)) * size_t(width)];
            f[0] = P.x() * w;
            f[1] = P.y() * w;
            f[2] = P.z() * w;
            f[3] = P.w();
            for (int e = 0; e < np; e++)
                f[4 + e] = pt && pt->getData().data() ? *pt->getData().floatAt(pl(e)) * w : 0.0f;
            for (int e = 0; e < nv; e++)
                f[4 + np + e] = v.getData().data() ? *v.getData().floatAt(vl(e)) * w : 0.0f;
        }
    std::vector<float> alphas;
    // Along U, row by row; then along V, column by column.
    std::vector<float> mid(size_t(R) * size_t(cols) * size_t(width));
    for (int r = 0; r < R; r++)
        nsurfDecomposeLine(&grid[size_t(r) * size_t(C) * size_t(width)], size_t(width), C, ku - 1,
                           ub->knots(), width, &mid[size_t(r) * size_t(cols) * size_t(width)],
                           size_t(width), alphas);
    grid.clear();
    grid.shrink_to_fit();
    std::vector<float> fin(size_t(rows) * size_t(cols) * size_t(width));
    for (long long c = 0; c < cols; c++)
        nsurfDecomposeLine(&mid[size_t(c) * size_t(width)], size_t(cols) * size_t(width), R, kv - 1,
                           vb->knots(), width, &fin[size_t(c) * size_t(width)],
                           size_t(cols) * size_t(width), alphas);
    mid.clear();
    mid.shrink_to_fit();
    GU_PrimBezierMesh *b =
        GU_PrimBezierMesh::build(gdp, int(rows), int(cols), ku, kv, 0, 0, getConnectivity(), 1);
    if (!b)
        return nullptr;
    b->getUBasis()->knots() = bu;
    b->getVBasis()->knots() = bv;
    for (long long r = 0; r < rows; r++)
        for (long long c = 0; c < cols; c++) {
            const float *f = &fin[(size_t(r) * size_t(cols) + size_t(c)) * size_t(width)];
            GEO_Vertex &v = (*b)(unsigned(r), unsigned(c));
            GEO_Point *pt = v.getPt();
            if (!pt)
                continue;
            float w = rational ? f[3] : 1.0f;
            float inv = w != 0 ? 1.0f / w : 0.0f;
            pt->setPos(UT_Vector4(f[0] * inv, f[1] * inv, f[2] * inv, f[3]));
            if (np && pt->getData().data())
                for (int e = 0; e < np; e++)
                    *pt->getData().floatAt(pl(e)) = f[4 + e] * inv;
            if (nv && v.getData().data())
                for (int e = 0; e < nv; e++)
                    *v.getData().floatAt(vl(e)) = f[4 + np + e] * inv;
        }
    b->copyAttributes(*this);
    b->checkRational(1);
    if (hasProfiles())
        b->copyProfiles(*this, 0);
    return b;
}

GU_PrimBezierMesh *
GU_PrimNURBMesh::toBezier(GB_PointGroup *pointGroup, GB_PrimitiveGroup *primitiveGroup)
{
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    if (!gdp || !uNURB() || !vNURB())
        return nullptr;
    // An open surface with clamped knots decomposes directly into the new
    // surface's points: no working copy is needed, and no line of the grid
    // is rebuilt per breakpoint.
    if (!isWrappedU() && !isWrappedV() && nsurfClamped(*getUBasis(), int(getNumCols())) &&
        nsurfClamped(*getVBasis(), int(getNumRows())))
        return directBezier();
    auto *c = dynamic_cast<GU_PrimNURBMesh *>(copy(0));
    if (!c)
        return nullptr;
    if (c->clampU(pointGroup) < 0 || c->clampV(pointGroup) < 0 || !c->uNURB() || !c->vNURB()) {
        gdp->deletePrimitive(c, 1);
        return nullptr;
    }
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    gdp->vertexAttribs().getFloatOffsets(vl);
    gdp->pointAttribs().getFloatOffsets(pl);
    const GB_AttribOffsetList *vp = vl.entries() ? &vl : nullptr;
    const GB_AttribOffsetList *pp = pl.entries() ? &pl : nullptr;
    // Every breakpoint to multiplicity order - 1 turns each span into a
    // Bezier patch row (column). From the last so that the knots still to
    // be visited keep their values' places.
    for (int alongU = 1; alongU >= 0; alongU--) {
        std::vector<float> breaks;
        (alongU ? c->getUBasis() : c->getVBasis())->getBreakpoints(breaks);
        int k = alongU ? c->getUOrder() : c->getVOrder();
        for (size_t i = breaks.size(); i-- > 0;) {
            if (alongU)
                c->refineU(breaks[i], pp, vp, k - 1);
            else
                c->refineV(breaks[i], pp, vp, k - 1);
        }
    }
    GU_PrimBezierMesh *b =
        GU_PrimBezierMesh::build(gdp, int(c->getNumRows()), int(c->getNumCols()), getUOrder(),
                                 getVOrder(), isWrappedU(), isWrappedV(), getConnectivity(), 0);
    if (b) {
        for (int alongU = 1; alongU >= 0; alongU--) {
            GB_Basis *bb = alongU ? b->getUBasis() : b->getVBasis();
            const GB_Basis *cb = alongU ? c->getUBasis() : c->getVBasis();
            int k = alongU ? getUOrder() : getVOrder();
            for (int i = 0; i < bb->getLength(); i++) {
                int at = 1 + i * (k - 1);
                if (at < cb->getLength())
                    bb->setKnot(i, cb->getKnot(at));
            }
        }
        for (unsigned r = 0; r < c->getNumRows(); r++)
            for (unsigned col = 0; col < c->getNumCols(); col++)
                gdp->copyVertex(&(*b)(r, col), &(*c)(r, col), 1);
        b->copyAttributes(*c);
        b->checkRational(1);
        if (hasProfiles())
            b->copyProfiles(*this, 0);
    }
    if (primitiveGroup)
        primitiveGroup->add(c);
    else
        gdp->deletePrimitive(c, b ? 0 : 1);
    return b;
}

GEO_Primitive *
GU_PrimNURBMesh::convertBasis(unsigned type, int uOrder, int vOrder, int openU, int openV,
                              int endInterpU, int endInterpV)
{
    if (!uNURB() || !vNURB())
        return nullptr;
    auto *c =
        dynamic_cast<GU_PrimNURBMesh *>(GUrebasingCopy(*this, type, uOrder, vOrder, openU, openV));
    if (!c)
        return nullptr;
    if ((endInterpU != 0) != (getUEndInterpolation() != 0)) {
        if (endInterpU)
            c->clampU(nullptr);
        else if (type != GEOPRIMBEZSURF)
            c->unclampU();
    }
    if ((endInterpV != 0) != (getVEndInterpolation() != 0)) {
        if (endInterpV)
            c->clampV(nullptr);
        else if (type != GEOPRIMBEZSURF)
            c->unclampV();
    }
    return type == GEOPRIMBEZSURF ? GUconvertBasisCopy(c, type, uOrder, vOrder) : c;
}

// -- Breakpoints
// -------------------------------------------------------------------------------

int
GU_PrimNURBMesh::evaluateBreakpoint(int uIndex, int vIndex, UT_Vector4 &pos) const
{
    if (uIndex < 0 || vIndex < 0 || !getUBasis() || !getVBasis() ||
        uIndex >= getUBasis()->getNumBreakpoints() || vIndex >= getVBasis()->getNumBreakpoints())
        return -1;
    UT_Vector4 p;
    if (GEO_PrimNURBMesh::evaluateBreakpoint(uIndex, vIndex, p) < 0)
        return -1;
    pos = p;
    return 0;
}

// -- Isoparm curves, pieces and opening
// ---------------------------------------------------

GU_PrimNURBCurve *
GU_PrimNURBMesh::makeCurve(int alongU, int appendPoints, GU_Detail *detail)
{
    const GB_NURBBasis *b = alongU ? uNURB() : vNURB();
    return GUisoparmCurve<GU_PrimNURBCurve>(
        *this, alongU, b, detail, [&](GU_Detail *gdp, int n, int wrapped) {
            return GU_PrimNURBCurve::build(gdp, n, b->getOrder(), wrapped,
                                           b->getEndInterpolation(), appendPoints);
        });
}

GU_PrimNURBCurve *
GU_PrimNURBMesh::makeUCurve(int appendPoints, GU_Detail *detail)
{
    return makeCurve(1, appendPoints, detail);
}

GU_PrimNURBCurve *
GU_PrimNURBMesh::makeVCurve(int appendPoints, GU_Detail *detail)
{
    return makeCurve(0, appendPoints, detail);
}

int
GU_PrimNURBMesh::insertFull(int alongU, float x)
{
    GEO_Detail *gdp = getDetail();
    int k = alongU ? getUOrder() : getVOrder();
    if (!gdp || k < 2)
        return -1;
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    const GB_AttribOffsetList *list = GU_Curve::carriedAttributes(*gdp, vl, pl);
    int r;
    if (list)
        r = alongU ? refineU(x, *list, k - 1) : refineV(x, *list, k - 1);
    else
        r = alongU ? refineU(x, k - 1) : refineV(x, k - 1);
    return r < 0 ? -1 : 0;
}

int
GU_PrimNURBMesh::insertFullPair(int alongU, float x0, float x1)
{
    GEO_Detail *gdp = getDetail();
    int k = alongU ? getUOrder() : getVOrder();
    if (!gdp || k < 2)
        return -1;
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    const GB_AttribOffsetList *list = GU_Curve::carriedAttributes(*gdp, vl, pl);
    const float x[2] = {x0, x1};
    const bool vertexList = list && list->isVertexList();
    return refineMany(alongU, x, 2, list && !vertexList ? list : nullptr,
                      vertexList ? list : nullptr, k - 1) < 0
               ? -1
               : 0;
}

bool
GU_PrimNURBMesh::cutEnds(int alongU, float x0, float x1, int *k0, int *k1, GB_NURBBasis &piece)
{
    GB_NURBBasis *b = alongU ? uNURB() : vNURB();
    if (!b || !k0 || !k1 || !std::isfinite(x0) || !std::isfinite(x1))
        return false;
    constexpr float tol = 1e-5f;
    int at = 0;
    if (*k0 < 0 && *k1 < 0 && x0 <= x1 && !(alongU ? isWrappedU() : isWrappedV()) &&
        b->getKnotMultiplicity(x0, at) >= 0 && b->getKnotMultiplicity(x1, at) >= 0 &&
        insertFullPair(alongU, x0, x1) == 0) {
        // Both ends inside an open domain go in with one pass over the grid;
        // the later knot does not move the earlier one's index.
        *k0 = (alongU ? uNURB() : vNURB())->findKnot(x0, 1, tol);
        *k1 = (alongU ? uNURB() : vNURB())->findKnot(x1, 1, tol);
    }
    if (*k0 < 0 && insertFull(alongU, x0) == 0)
        *k0 = (alongU ? uNURB() : vNURB())->findKnot(x0, 1, tol);
    if (*k1 < 0 && insertFull(alongU, x1) == 0)
        *k1 = (alongU ? uNURB() : vNURB())->findKnot(x1, 1, tol);
    b = alongU ? uNURB() : vNURB();
    int k = b->getOrder();
    int lines = int(alongU ? getNumCols() : getNumRows());
    if (*k0 < 1 || *k1 < 0 || *k1 < *k0 || *k1 + k - 1 >= b->getLength() || lines < 1)
        return false;
    // The piece's knots: this surface's from *k0 - 1 to *k1 + k - 1, with
    // the ends repeated so that the piece is end-interpolated.
    const int n = *k1 - *k0 + 1;
    const std::vector<float> &K = b->knots();
    piece.reassign(K.data() + (*k0 - 1), *k1 - *k0 + k + 1, k, 1);
    std::vector<float> &N = piece.knots();
    N.front() = N[1];
    N.back() = N[N.size() - 2];
    return piece.checkValid(n, piece.getLength(), 0) != 0;
}

namespace {

// The basis a cut's piece is worked out in, lent by the surface's detail
// (a surface cut every cook then makes no heap call for it).
GB_NURBBasis &
pieceBasis(GEO_ScratchList<GB_NURBBasis> &held)
{
    if (held->empty())
        held->emplace_back(2, 2);
    return held->front();
}

} // namespace

GU_PrimNURBMesh *
GU_PrimNURBMesh::cut(int alongU, float x0, float x1, int *k0, int *k1, int create)
{
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    if (!gdp)
        return nullptr;
    GEO_ScratchList<GB_NURBBasis> held(&gdp->basisScratch());
    GB_NURBBasis &nb = pieceBasis(held);
    if (!cutEnds(alongU, x0, x1, k0, k1, nb) || !create)
        return nullptr;
    const int n = *k1 - *k0 + 1;
    const int k = nb.getOrder();
    // The kept surface of least storage: the pieces of a cut are made
    // largest first (a piece in U, then its pieces in V), see
    // GEO_Detail::appendReusedPrimitive.
    auto *s = dynamic_cast<GU_PrimNURBMesh *>(
        gdp->appendReusedPrimitive(GEOPRIMNURBSURF, GEO_REUSE_SMALLEST));
    if (!s)
        return nullptr;
    const GB_NURBBasis *other = alongU ? vNURB() : uNURB();
    int ok = alongU ? s->initSurface(int(getNumRows()), n, k, getVOrder(), 0, isWrappedV(), 1,
                                     getVEndInterpolation(), getConnectivity(), 1)
                    : s->initSurface(n, int(getNumCols()), getUOrder(), k, isWrappedU(), 0,
                                     getUEndInterpolation(), 1, getConnectivity(), 1);
    if (ok != 0) {
        gdp->deletePrimitive(s, 1);
        return nullptr;
    }
    GUcopyPieceLines(*s, *this, alongU, *k0 - 1);
    s->checkRational(1);
    s->copyAttributes(*this);
    if (alongU) {
        s->uNURB()->assignFrom(nb);
        s->vNURB()->copy(*other);
    } else {
        s->vNURB()->assignFrom(nb);
        s->uNURB()->copy(*other);
    }
    if (hasProfiles())
        s->copyProfiles(*this, 0);
    return s;
}

GU_PrimNURBMesh *
GU_PrimNURBMesh::cutU(float u0, float u1, int *k0, int *k1, int create)
{
    return cut(1, u0, u1, k0, k1, create);
}

GU_PrimNURBMesh *
GU_PrimNURBMesh::cutV(float v0, float v1, int *k0, int *k1, int create)
{
    return cut(0, v0, v1, k0, k1, create);
}

void
GU_PrimNURBMesh::openAt(int alongU, float x)
{
    if (!(alongU ? isWrappedU() : isWrappedV()) || !std::isfinite(x) || insertFull(alongU, x) < 0)
        return;
    const GB_NURBBasis *b = alongU ? uNURB() : vNURB();
    int k = b->findKnot(x, 1, 1e-5f);
    if (k < 0)
        return;
    int shift = b->getOrder() - k - 1;
    if (alongU) {
        cycleU(shift, 0);
        clampU(nullptr);
        unrollU(1);
    } else {
        cycleV(shift, 0);
        clampV(nullptr);
        unrollV(1);
    }
}

void
GU_PrimNURBMesh::openAtU(float u)
{
    openAt(1, u);
}

void
GU_PrimNURBMesh::openAtV(float v)
{
    openAt(0, v);
}
