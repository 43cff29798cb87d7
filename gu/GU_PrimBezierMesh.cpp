#include "gu/GU_PrimBezierMesh.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GEO_Point.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Curve.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimNURBMesh.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

GU_PrimBezierMesh::GU_PrimBezierMesh(GEO_Detail *owner)
    : GEO_PrimBezierMesh(owner), GU_SplineSurface(this)
{
    if (auto *d = dynamic_cast<GU_Detail *>(owner))
        d->adjustMetaballCount(1);
}

GU_PrimBezierMesh::~GU_PrimBezierMesh()
{
    if (auto *d = dynamic_cast<GU_Detail *>(getDetail()))
        d->adjustMetaballCount(-1);
}

int
GU_PrimBezierMesh::breakpointCount(int n, int k, int closed)
{
    // Order 1 has no spans (the count would divide by k - 1 = 0). Order 0
    // counts as linear but its spans divide by -1, so that it always gets
    // the two breakpoints of one straight span. A negative order counts
    // the same way; its basis becomes a cubic one, so that only the
    // columns of one cubic span pass the basis check. Above the highest
    // order the count can never match the cubic basis those orders turn
    // into, so they are refused here already.
    if (k == 1 || k > GB_Basis::theMaxOrder || n < 1)
        return -1;
    // Orders 0 and below divide by k - 1 <= -1, which leaves at most 1 and
    // so the two breakpoints; counted without the division, the lowest
    // order does not overflow k - 1.
    if (k <= 0)
        return (n < 2 && !closed) ? -1 : 2;
    int d = k - 1;
    if (k <= 2) {
        if (n < 2 && !closed)
            return -1;
        return std::max(2, n / d + (closed ? 1 : 0));
    }
    if (n % d != (closed ? 0 : 1))
        return -1;
    int e = n >= 3 ? 1 : 0;
    return std::max(2, n / d + e);
}

namespace {

// The uniform basis of breaks breakpoints from 0 in steps of 1, made in own
// when it is a Bezier basis, else in a new basis that made holds (null
// when memory is out).
GB_Basis *
uniformBezier(GB_Basis *own, std::unique_ptr<GB_BezierBasis> &made, int breaks, int order)
{
    if (auto *b = dynamic_cast<GB_BezierBasis *>(own)) {
        b->reassign(0.0f, 1.0f, breaks, order);
        return b;
    }
    made.reset(new (std::nothrow) GB_BezierBasis(0.0f, 1.0f, breaks, order));
    return made.get();
}

} // namespace

GU_PrimBezierMesh *
GU_PrimBezierMesh::build(GU_Detail *detail, int rows, int cols, int uOrder, int vOrder, int wrapU,
                         int wrapV, int surfaceType, int appendPoints,
                         UT_Interrupt *interrupt)
{
    // Sizes and orders come from synth parameters: refuse them before any
    // grid or point is made.
    if (!detail || breakpointCount(cols, uOrder, wrapU) < 0 ||
        breakpointCount(rows, vOrder, wrapV) < 0 ||
        (long long)rows * cols > GB_Detail::theMaxElements)
        return nullptr;
    auto *s = dynamic_cast<GU_PrimBezierMesh *>(detail->appendPrimitive(GEOPRIMBEZSURF));
    if (!s)
        return nullptr;
    if (s->initSurface(rows, cols, uOrder, vOrder, wrapU, wrapV, surfaceType, appendPoints,
                       interrupt) != 0) {
        detail->deletePrimitive(s, appendPoints ? 1 : 0);
        return nullptr;
    }
    return s;
}

int
GU_PrimBezierMesh::initSurface(int rows, int cols, int uOrder, int vOrder, int wrapU, int wrapV,
                               int surfaceType, int appendPoints, UT_Interrupt *interrupt)
{
    int bu = breakpointCount(cols, uOrder, wrapU);
    int bv = breakpointCount(rows, vOrder, wrapV);
    if (bu < 0 || bv < 0 || (long long)rows * cols > GB_Detail::theMaxElements)
        return -1;
    // Order 0 makes linear bases. Both directions are checked before either
    // basis is remade, so that a refused size leaves the surface's bases as
    // they were (the check reads only the order, which the empty bases
    // here turn into the one the real bases get).
    const int ku = uOrder ? uOrder : 2, kv = vOrder ? vOrder : 2;
    if (!GB_BezierBasis(0.0f, 1.0f, 0, ku).checkValid(cols, bu, wrapU ? 1 : 0) ||
        !GB_BezierBasis(0.0f, 1.0f, 0, kv).checkValid(rows, bv, wrapV ? 1 : 0))
        return -1;
    // A surface taken back from its detail's kept ones remakes the bases it
    // has; else they are new.
    std::unique_ptr<GB_BezierBasis> newU, newV;
    GB_Basis *ub = uniformBezier(getUBasis(), newU, bu, ku);
    GB_Basis *vb = uniformBezier(getVBasis(), newV, bv, kv);
    if (!ub || !vb || !ub->checkValid(cols, bu, wrapU ? 1 : 0) ||
        !vb->checkValid(rows, bv, wrapV ? 1 : 0))
        return -1;
    if (buildGrid(this, rows, cols, surfaceType, wrapU, wrapV, appendPoints, interrupt) != 0)
        return -1;
    // The surface's own wrap and open need its bases, which come below.
    GUsetGridWraps(this, wrapU, wrapV);
    if (newU)
        setUBasis(newU.release());
    if (newV)
        setVBasis(newV.release());
    return 0;
}

int
GU_PrimBezierMesh::unwrapForConversion(unsigned flags)
{
    GUunwrapForConversion(*this, flags);
    return 0;
}

// -- Conversion
// ------------------------------------------------------------------------------

GEO_Primitive *
GU_PrimBezierMesh::convertNew(GU_ConvertParms &parms)
{
    if (!(unsigned(parms.toType) & GEOPRIMNURBSURF))
        return GU_SplineSurface::convertNew(parms);
    GU_PrimNURBMesh *r = toNURB();
    if (!r)
        return nullptr;
    return GUfinishSurfaceConversion(*this, r, parms);
}

GU_PrimNURBMesh *
GU_PrimBezierMesh::toNURB()
{
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    const GB_Basis *ub = getUBasis(), *vb = getVBasis();
    if (!gdp || !ub || !vb || isDegenerate())
        return nullptr;
    int ku = getUOrder(), kv = getVOrder();
    int rows = int(getNumRows()), cols = int(getNumCols());
    int sU = (cols - (isWrappedU() ? 0 : 1)) / (ku - 1);
    int sV = (rows - (isWrappedV() ? 0 : 1)) / (kv - 1);
    if (sU + 1 > ub->getLength() || sV + 1 > vb->getLength())
        return nullptr;
    GU_PrimNURBMesh *n = GU_PrimNURBMesh::build(gdp, rows, cols, ku, kv, isWrappedU(), isWrappedV(),
                                                1, 1, getConnectivity(), 1);
    if (!n)
        return nullptr;
    // Breakpoint i fills knots 1 + i (k - 1) to (i + 1)(k - 1); the two end
    // knots repeat the end breakpoints.
    auto fill = [](GB_Basis *nb, const GB_Basis *bb, int k, int spans) {
        int len = nb->getLength();
        for (int i = 0; i <= spans; i++)
            for (int j = 1 + i * (k - 1); j <= (i + 1) * (k - 1) && j < len; j++)
                nb->setKnot(j, bb->getKnot(i));
        nb->setKnot(0, bb->getKnot(0));
        nb->setKnot(len - 1, bb->getKnot(spans));
    };
    fill(n->getUBasis(), ub, ku, sU);
    fill(n->getVBasis(), vb, kv, sV);
    for (unsigned r = 0; r < unsigned(rows); r++)
        for (unsigned c = 0; c < unsigned(cols); c++)
            gdp->copyVertex(&(*n)(r, c), &(*this)(r, c), 0);
    n->copyAttributes(*this);
    n->checkRational(1);
    if (hasProfiles())
        n->copyProfiles(*this, 0);
    return n;
}

GEO_Primitive *
GU_PrimBezierMesh::convertBasis(unsigned type, int uOrder, int vOrder, int openU, int openV, int,
                                int)
{
    if (!getUBasis() || !getVBasis())
        return nullptr;
    GEO_SplineSurface *c = GUrebasingCopy(*this, type, uOrder, vOrder, openU, openV);
    if (!c)
        return nullptr;
    return type == GEOPRIMNURBSURF ? GUconvertBasisCopy(c, type, uOrder, vOrder) : c;
}

// -- Isoparm curves, pieces and opening
// ---------------------------------------------------

GU_PrimBezierCurve *
GU_PrimBezierMesh::makeCurve(int alongU, int appendPoints, GU_Detail *detail)
{
    const GB_Basis *b = alongU ? getUBasis() : getVBasis();
    return GUisoparmCurve<GU_PrimBezierCurve>(
        *this, alongU, b, detail, [&](GU_Detail *gdp, int n, int wrapped) {
            return GU_PrimBezierCurve::build(gdp, n, b->getOrder(), wrapped, appendPoints);
        });
}

GU_PrimBezierCurve *
GU_PrimBezierMesh::makeUCurve(int appendPoints, GU_Detail *detail)
{
    return makeCurve(1, appendPoints, detail);
}

GU_PrimBezierCurve *
GU_PrimBezierMesh::makeVCurve(int appendPoints, GU_Detail *detail)
{
    return makeCurve(0, appendPoints, detail);
}

int
GU_PrimBezierMesh::breakpointLine(int alongU, float x)
{
    GEO_Detail *gdp = getDetail();
    const GB_Basis *b = alongU ? getUBasis() : getVBasis();
    if (!gdp || !b || !std::isfinite(x))
        return -1;
    GB_AttribOffsetList vl(GB_DICT_VERTEX, 0), pl(GB_DICT_POINT, 0);
    // A parameter already on a breakpoint is refused by the refinement and
    // found below all the same.
    if (const GB_AttribOffsetList *list = GU_Curve::carriedAttributes(*gdp, vl, pl))
        alongU ? refineU(x, *list) : refineV(x, *list);
    else
        alongU ? refineU(x) : refineV(x);
    b = alongU ? getUBasis() : getVBasis();
    int i = b->findKnot(x, 0, 1e-5f);
    return i < 0 ? -1 : i * (b->getOrder() - 1);
}

GU_PrimBezierMesh *
GU_PrimBezierMesh::cut(int alongU, float x0, float x1, int *k0, int *k1, int create)
{
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    if (!gdp || !k0 || !k1 || !getUBasis() || !getVBasis())
        return nullptr;
    if (*k0 < 0)
        *k0 = breakpointLine(alongU, x0);
    if (*k1 < 0)
        *k1 = breakpointLine(alongU, x1);
    const GB_Basis *b = alongU ? getUBasis() : getVBasis();
    int k = b->getOrder(), lines = int(alongU ? getNumCols() : getNumRows());
    // Both ends on breakpoints (whole spans), the far one at most the
    // closing line of a wrapped direction.
    if (*k0 < 0 || *k1 < 0 || !create || *k1 <= *k0 || *k0 % (k - 1) || *k1 % (k - 1) ||
        *k1 > lines)
        return nullptr;
    int n = *k1 - *k0 + 1;
    auto *s = dynamic_cast<GU_PrimBezierMesh *>(gdp->appendReusedPrimitive(GEOPRIMBEZSURF));
    if (!s)
        return nullptr;
    int ok = alongU ? s->initSurface(int(getNumRows()), n, k, getVOrder(), 0, isWrappedV(),
                                     getConnectivity(), 1)
                    : s->initSurface(n, int(getNumCols()), getUOrder(), k, isWrappedU(), 0,
                                     getConnectivity(), 1);
    if (ok != 0) {
        gdp->deletePrimitive(s, 1);
        return nullptr;
    }
    GUcopyPieceLines(*s, *this, alongU, *k0);
    // The piece's breakpoints are this surface's between the two cuts; the
    // other direction keeps this surface's.
    GB_Basis *sb = alongU ? s->getUBasis() : s->getVBasis();
    for (int i = 0; i < sb->getLength(); i++)
        sb->setKnot(i, b->getKnot(*k0 / (k - 1) + i));
    (alongU ? s->getVBasis() : s->getUBasis())->copy(*(alongU ? getVBasis() : getUBasis()));
    s->checkRational(1);
    s->copyAttributes(*this);
    if (hasProfiles())
        s->copyProfiles(*this, 0);
    return s;
}

GU_PrimBezierMesh *
GU_PrimBezierMesh::cutU(float u0, float u1, int *k0, int *k1, int create)
{
    return cut(1, u0, u1, k0, k1, create);
}

GU_PrimBezierMesh *
GU_PrimBezierMesh::cutV(float v0, float v1, int *k0, int *k1, int create)
{
    return cut(0, v0, v1, k0, k1, create);
}

void
GU_PrimBezierMesh::openAt(int alongU, float x)
{
    if (!(alongU ? isWrappedU() : isWrappedV()))
        return;
    int line = breakpointLine(alongU, x);
    if (line < 0)
        return;
    GB_Basis *b = alongU ? getUBasis() : getVBasis();
    int k = b->getOrder(), j = line / (k - 1), B = b->getLength();
    // Lines and breakpoints turn together: x becomes breakpoint 0 and the
    // breakpoints before it come round a period later.
    std::vector<float> &K = b->knots();
    float period = K[size_t(B - 1)] - K[0];
    std::vector<float> rotated;
    for (int i = j; i < B; i++)
        rotated.push_back(K[size_t(i)]);
    for (int i = 1; i <= j; i++)
        rotated.push_back(K[size_t(i)] + period);
    K = rotated;
    if (alongU)
        GEO_Hull::cycleU(-line, 0);
    else
        GEO_Hull::cycleV(-line, 0);
    if (alongU)
        unwrapU(1);
    else
        unwrapV(1);
}

void
GU_PrimBezierMesh::openAtU(float u)
{
    openAt(1, u);
}

void
GU_PrimBezierMesh::openAtV(float v)
{
    openAt(0, v);
}

// -- Patches
// ---------------------------------------------------------------------------------

int
GU_PrimBezierMesh::splitIntoPatches(int force, int appendPoints, GB_PrimitiveGroup *group)
{
    auto *gdp = dynamic_cast<GU_Detail *>(getDetail());
    const GB_Basis *ub = getUBasis(), *vb = getVBasis();
    if (!gdp || !ub || !vb || isDegenerate())
        return 0;
    int BU = ub->getLength(), BV = vb->getLength();
    if (BU <= 2 && BV <= 2 && !force)
        return 0;
    int ku = getUOrder(), kv = getVOrder();
    int rows = int(getNumRows()), cols = int(getNumCols());
    // A closed direction of one span stays closed in its patch.
    int keepU = isWrappedU() && BU == 2, keepV = isWrappedV() && BV == 2;
    int made = 0;
    for (int j = 0; j + 1 < BV; j++)
        for (int i = 0; i + 1 < BU; i++) {
            GU_PrimBezierMesh *p =
                GU_PrimBezierMesh::build(gdp, keepV ? kv - 1 : kv, keepU ? ku - 1 : ku, ku, kv,
                                         keepU, keepV, getConnectivity(), appendPoints);
            if (!p)
                return -1;
            if (group)
                group->add(p);
            p->copyAttributes(*this);
            p->getUBasis()->setKnot(0, ub->getKnot(i));
            p->getUBasis()->setKnot(1, ub->getKnot(i + 1));
            p->getVBasis()->setKnot(0, vb->getKnot(j));
            p->getVBasis()->setKnot(1, vb->getKnot(j + 1));
            for (unsigned r = 0; r < p->getNumRows(); r++)
                for (unsigned c = 0; c < p->getNumCols(); c++) {
                    unsigned sr = unsigned((j * (kv - 1) + int(r)) % rows);
                    unsigned sc = unsigned((i * (ku - 1) + int(c)) % cols);
                    gdp->copyVertex(&(*p)(r, c), &(*this)(sr, sc), 0);
                }
            p->checkRational(1);
            made++;
        }
    return made;
}
