// Gordon surfaces through a network of u and v curves: the skin through
// the u curves plus the skin through the v curves minus the tensor surface
// through the points where the two families cross.
#include "gu/spline/GU_Skin.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_GridParams.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_PrimNURBCurve.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/spline/GU_NURBSurfaceFitting.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_Primitive.h"
#include "math/UT_VectorF.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const float GORDON_HIT_TOL = 0.01f;
const float GORDON_FAR = 1e17f;
// Hit distances closer than this are equal.
const float GORDON_EQUAL_HIT = 1e-5f;

std::vector<GEO_Face *> gordonFaces(const GEO_Detail &gdp, const GB_PrimitiveGroup *group)
{
    std::vector<GEO_Face *> out;
    const GEO_PrimList &list = gdp.primitives();
    for (GB_Element *e = list.head(group); e; e = list.next(e, group)) {
        auto *p = static_cast<GEO_Primitive *>(e);
        if (p->getTypeId() & 0x0f)
            if (auto *f = dynamic_cast<GEO_Face *>(p))
                out.push_back(f);
    }
    return out;
}

void gordonDelete(GU_Detail &gdp, const std::vector<GEO_Primitive *> &prims)
{
    GB_PrimitiveGroup *doomed = gdp.primitiveGroups().newWorkingGroup("__gu_gordon_doomed__", 1);
    if (!doomed)
        return;
    for (GEO_Primitive *p : prims)
        if (p)
            doomed->add(p);
    if (doomed->entries() > 0)
        gdp.deletePrimitives(*doomed, 1);
    gdp.primitiveGroups().destroyGroup(doomed);
}

void gordonValidRange(const GEO_Face *f, float &lo, float &hi)
{
    const auto *c = dynamic_cast<const GEO_Curve *>(f);
    const GB_Basis *b = c ? c->getBasis() : nullptr;
    if (!b) {
        lo = 0.0f;
        hi = float(f->getVertexCount() - 1 + (f->isClosed() ? 1 : 0));
        return;
    }
    int s = 0, e = 0;
    b->getValidInterval(s, e);
    lo = b->getKnot(s);
    hi = b->getKnot(e);
}

float gordonDist2(const UT_Vector4 &p, const UT_Vector4 &q)
{
    const float dx = p.x() - q.x(), dy = p.y() - q.y(), dz = p.z() - q.z();
    return dx * dx + dy * dy + dz * dz;
}

UT_Vector4 gordonAt(const GEO_Face *f, float t)
{
    UT_Vector4 p(0, 0, 0, 1);
    f->evaluateAt(t, p, 0);
    return p;
}

// The parameter of f within [lo, hi] nearest to p: a golden-section search
// of the distance.
float gordonProject(const GEO_Face *f, const UT_Vector4 &p, float lo, float hi)
{
    const float g = 0.381966f;
    float a = lo, b = hi;
    float x1 = a + g * (b - a), x2 = b - g * (b - a);
    float f1 = gordonDist2(gordonAt(f, x1), p), f2 = gordonDist2(gordonAt(f, x2), p);
    for (int it = 0; it < 60 && b - a > 1e-7f; it++) {
        if (f1 < f2) {
            b = x2;
            x2 = x1;
            f2 = f1;
            x1 = a + g * (b - a);
            f1 = gordonDist2(gordonAt(f, x1), p);
        } else {
            a = x1;
            x1 = x2;
            f1 = f2;
            x2 = b - g * (b - a);
            f2 = gordonDist2(gordonAt(f, x2), p);
        }
    }
    return 0.5f * (a + b);
}

// The closest points of two faces (real parameters): the nearest pair of
// samples, refined by alternating projections within a sample step.
bool gordonClosest(const GEO_Face *a, const GEO_Face *b, float &ta, float &tb)
{
    const int samples = 128;
    float a0, a1, b0, b1;
    gordonValidRange(a, a0, a1);
    gordonValidRange(b, b0, b1);
    if (!(a1 >= a0) || !(b1 >= b0))
        return false;
    std::vector<UT_Vector4> pa(samples + 1), pb(samples + 1);
    for (int i = 0; i <= samples; i++) {
        pa[size_t(i)] = gordonAt(a, a0 + (a1 - a0) * float(i) / float(samples));
        pb[size_t(i)] = gordonAt(b, b0 + (b1 - b0) * float(i) / float(samples));
    }
    int bi = 0, bj = 0;
    float best = gordonDist2(pa[0], pb[0]);
    for (int i = 0; i <= samples; i++)
        for (int j = 0; j <= samples; j++) {
            const float d = gordonDist2(pa[size_t(i)], pb[size_t(j)]);
            if (d < best) {
                best = d;
                bi = i;
                bj = j;
            }
        }
    const float sa = (a1 - a0) / float(samples), sb = (b1 - b0) / float(samples);
    ta = a0 + sa * float(bi);
    tb = b0 + sb * float(bj);
    for (int it = 0; it < 8; it++) {
        tb = gordonProject(b, gordonAt(a, ta), std::max(b0, tb - sb), std::min(b1, tb + sb));
        ta = gordonProject(a, gordonAt(b, tb), std::max(a0, ta - sa), std::min(a1, ta + sa));
    }
    return std::isfinite(ta) && std::isfinite(tb);
}

// The parameters of the crossing of a and b on each: the nearest hit of
// the intersection query, else the closest points. False when the query
// reports an error (its trees could not be made, or a pair of their
// leaves cannot be intersected): the network has no crossing there.
// Hits equally near (a curve running along a polygon edge from a corner
// meets it all the way) are told apart by the family order: side < 0 takes
// the earliest point of b, side > 0 the latest, 0 the first listed. When
// the closest-point query gives no answer the closest points are searched
// here.
bool gordonCross(GEO_Face *a, GEO_Face *b, int closest, int side, float &ta, float &tb)
{
    GU_Primitive *ga = GUprimitive(a), *gb = GUprimitive(b);
    if (!ga || !gb)
        return false;
    auto finite = [](float u, float v) { return std::isfinite(u) && std::isfinite(v); };
    std::vector<UT_Vector4> ha, hb;
    const int n = ga->intersect(*gb, ha, hb, GORDON_HIT_TOL);
    if (n < 0)
        return false;
    if (n > 0 && !ha.empty() && ha.size() == hb.size()) {
        size_t best = 0;
        for (size_t i = 1; i < ha.size(); i++)
            if (ha[i].w() < ha[best].w())
                best = i;
        const float nearest = ha[best].w();
        for (size_t i = 0; i < ha.size() && side != 0; i++)
            if (ha[i].w() <= nearest + GORDON_EQUAL_HIT &&
                (side < 0 ? hb[i].x() < hb[best].x() : hb[i].x() > hb[best].x()))
                best = i;
        if (side == 0)
            for (size_t i = 0; i < best; i++)
                if (ha[i].w() <= nearest + GORDON_EQUAL_HIT) {
                    best = i;
                    break;
                }
        ta = ha[best].x();
        tb = hb[best].x();
        if (finite(ta, tb))
            return true;
        return gordonClosest(a, b, ta, tb);
    }
    float dist = 0.0f, u = 0.0f, v = 0.0f;
    if (ga->minimumDistance(gb, GORDON_FAR, &dist, &u, nullptr, &v, nullptr, closest) &&
        finite(u, v)) {
        ta = u;
        tb = v;
        return true;
    }
    return gordonClosest(a, b, ta, tb);
}

// Maps params onto 0..1 over [lo, hi]; a closed family starts at 0 and
// wraps negative values; the ends are pinned to 0 and 1.
void gordonNormalise(UT_VectorF &p, float lo, float hi, int closed)
{
    const int n = p.getHigh() - p.getLow() + 1;
    const float scale = hi > lo ? 1.0f / (hi - lo) : 0.0f;
    for (int i = 0; i < n; i++)
        p(i) = (p(i) - lo) * scale;
    if (closed) {
        const float first = p(0);
        for (int i = 0; i < n; i++) {
            p(i) -= first;
            if (p(i) < 0.0f)
                p(i) += 1.0f;
        }
    }
    p(n - 1) = 1.0f;
    p(0) = 0.0f;
}

// The detail's float point values, which the Gordon surface carries the way
// it carries positions: the crossings take the average of the two curves'
// values there, and the sum of the skins less the tensor surface is formed
// for the values as for x, y, z and w. Two value blocks hold the curves'
// values at one crossing.
struct GordonValues {
    GB_AttribOffsetList list{GB_DICT_POINT, 0};
    GB_AttributeData onU, onV;

    explicit GordonValues(const GEO_Detail &gdp)
    {
        if (gdp.pointAttribs().getFloatOffsets(list) > 0) {
            onU.reallocate(gdp.pointAttribs().getAllocSize());
            onV.reallocate(gdp.pointAttribs().getAllocSize());
        }
    }
    bool any() const { return list.entries() > 0; }
    // The point halfway between u at tU and v at tV, with the mean of the
    // two curves' values there.
    UT_Vector4 crossing(const GEO_Face *u, float tU, const GEO_Face *v, float tV, GEO_Point *pt)
    {
        UT_Vector4 a(0, 0, 0, 1), b(0, 0, 0, 1);
        if (!any() || !pt->getData().data()) {
            u->evaluateAt(tU, a, 0);
            v->evaluateAt(tV, b, 0);
        } else {
            u->evaluateAtWithAttributes(tU, a, onU, list, 0);
            v->evaluateAtWithAttributes(tV, b, onV, list, 0);
            pt->getData().lerp(onU, onV, list, 0.5f);
        }
        return (a + b) * 0.5f;
    }
    // dst = x + y - dst over the values.
    void booleanSum(GEO_Point *dst, const GEO_Point *x, const GEO_Point *y) const
    {
        GB_AttributeData &d = dst->getData();
        if (!any() || !d.data() || !x->getData().data() || !y->getData().data())
            return;
        d.scaleFloats(-1.0f, list);
        d.add(x->getData(), list);
        d.add(y->getData(), list);
    }
    // dst = (x + y) / 2 over the values.
    void mean(GEO_Point *dst, const GEO_Point *x, const GEO_Point *y) const
    {
        if (any() && dst->getData().data() && x->getData().data() && y->getData().data())
            dst->getData().lerp(x->getData(), y->getData(), list, 0.5f);
    }
};


// Knot alignment of one family: every curve reaches its crossings (its
// row of table) at the section parameters targets of the other family. A
// closed curve is first re-seamed at its first crossing, so that its row
// of crossings increases over one period ending a period after the first.
// Clears aligned when a curve cannot be aligned (and then does nothing).
void alignGordonFamily(std::vector<GEO_Face *> &curves, std::vector<std::vector<float>> &table,
                       const UT_VectorF &targets, int closed, bool &aligned)
{
    for (size_t c = 0; c < curves.size() && aligned; c++) {
        auto *curve = dynamic_cast<GU_PrimNURBCurve *>(curves[c]);
        if (!curve || !curve->getBasis())
            continue;
        std::vector<float> row = table[c];
        float a = 0.0f, b = 0.0f;
        gordonValidRange(curve, a, b);
        if (!closed) {
            // Crossings found within the query's tolerance of
            // an end are the end: warped past it, the curves
            // of the family would no longer share a domain.
            if (std::fabs(row.front() - a) < GORDON_HIT_TOL)
                row.front() = a;
            if (std::fabs(row.back() - b) < GORDON_HIT_TOL)
                row.back() = b;
        } else {
            if (std::fabs(row[0] - b) < GORDON_HIT_TOL)
                row[0] = a;
            const float first = row[0];
            row.push_back(b + first - a);
            // The closed curve stays closed and now starts (and is
            // end-interpolated) at its first crossing.
            if (std::fabs(first - a) >= GORDON_HIT_TOL)
                curve->rotateToParameter(first);
            for (size_t k = 1; k + 1 < row.size(); k++)
                if (row[k] < first)
                    row[k] += b - a;
        }
        const GB_Basis *basis = curve->getBasis();
        const int n = int(row.size());
        if (targets.getHigh() - targets.getLow() + 1 != n) {
            aligned = false;
            break;
        }
        UT_VectorF from(0, n - 1), to(0, n - 1);
        for (int k = 0; k < n; k++) {
            // The nearest knot within 1e-4 stands for the crossing.
            float x = row[size_t(k)], near = 1e-4f;
            for (int q = 0; q < basis->getLength(); q++) {
                const float d = std::fabs(basis->getKnot(q) - row[size_t(k)]);
                if (d <= near) {
                    near = d;
                    x = basis->getKnot(q);
                }
            }
            from(k) = x;
            to(k) = targets(targets.getLow() + k);
        }
        if (curve->reparameterize(from, to, GORDON_HIT_TOL) < 0)
            aligned = false;
    }
}

// The Gordon surface of NURB networks: the two skins (unified with the
// tensor surface's bases) less the tensor surface, written over st; false
// when the three meshes cannot share their bases.
bool sumGordonSkins(GU_Detail &gdp, GEO_PrimNURBMesh *su, GEO_PrimNURBMesh *sv,
                    GEO_PrimNURBMesh *st)
{
    GB_PrimitiveGroup *skins = gdp.primitiveGroups().newWorkingGroup("__gu_gordon_skins__", 1);
    bool ok = skins != nullptr;
    if (ok) {
        for (GEO_PrimNURBMesh *s : {su, sv, st})
            skins->add(s, 1);
        ok = GEO_PrimNURBMesh::unifyUBases(gdp, skins) >= 0 &&
             GEO_PrimNURBMesh::unifyVBases(gdp, skins) >= 0;
        gdp.primitiveGroups().destroyGroup(skins);
    }
    ok = ok && su->getNumRows() == st->getNumRows() && sv->getNumRows() == st->getNumRows() &&
         su->getNumCols() == st->getNumCols() && sv->getNumCols() == st->getNumCols();
    if (!ok)
        return false;
    const GordonValues values(gdp);
    for (unsigned r = 0; r < st->getNumRows(); r++)
        for (unsigned c = 0; c < st->getNumCols(); c++) {
            GEO_Point *pt = st->getVertex(r, c).getPt();
            const GEO_Point *a = su->getVertex(r, c).getPt(), *b = sv->getVertex(r, c).getPt();
            pt->setPos(a->getPos() + b->getPos() - pt->getPos());
            values.booleanSum(pt, a, b);
        }
    return true;
}

// The Gordon surface of polygon networks: the two mesh skins refined to
// one size and averaged into hu, on new points (the skins share the
// copies' points); false when the sizes cannot be matched.
bool averageGordonSkins(GU_Detail &gdp, GEO_Hull *hu, GEO_Hull *hv)
{
    if (hu->getNumRows() < hv->getNumRows())
        hu->refineRows(int(hv->getNumRows()), -1, -1);
    else if (hv->getNumRows() < hu->getNumRows())
        hv->refineRows(int(hu->getNumRows()), -1, -1);
    if (hu->getNumCols() < hv->getNumCols())
        hu->refineColumns(int(hv->getNumCols()), -1, -1);
    else if (hv->getNumCols() < hu->getNumCols())
        hv->refineColumns(int(hu->getNumCols()), -1, -1);
    if (hu->getNumRows() != hv->getNumRows() || hu->getNumCols() != hv->getNumCols())
        return false;
    // The skins share the copies' points: the average goes to new points.
    const GordonValues values(gdp);
    for (unsigned r = 0; r < hu->getNumRows(); r++)
        for (unsigned c = 0; c < hu->getNumCols(); c++) {
            GEO_Point *pt = gdp.appendPoint();
            const GEO_Point *a = hu->getVertex(r, c).getPt(), *b = hv->getVertex(r, c).getPt();
            pt->setPos((a->getPos() + b->getPos()) * 0.5f);
            values.mean(pt, a, b);
            hu->getVertex(r, c).setPt(pt);
        }
    return true;
}

} // namespace

GEO_Face *
GU_Detail::buildEndCurve(GB_PrimitiveGroup *other, GEO_Face *single, GB_PrimitiveGroup *group,
                         UT_Interrupt *interrupt)
{
    const std::vector<GEO_Face *> others = gordonFaces(*this, other);
    const int n = int(others.size());
    if (n < 1)
        return nullptr;
    GEO_PrimPoly *poly = GU_PrimPoly::build(this, n, single->isClosed() ? 0 : 1, 1);
    if (!poly)
        return nullptr;
    {
        UT_Interrupt *intr = interrupt;
        if (intr && !intr->opStart("Building End Curve")) {
            intr->opEnd();
            return nullptr;
        }
        const int size = pointAttribs().getDataSize();
        for (int k = 0; k < n; k++) {
            const GEO_Point *src =
                others[size_t(k)]->getVertex(unsigned(others[size_t(k)]->getVertexCount() - 1))
                    .getPt();
            GEO_Point *dst = poly->getVertex(unsigned(k)).getPt();
            dst->setPos(src->getPos());
            if (size > 0 && src->getData().data() && dst->getData().data())
                dst->getData().copy(src->getData(), size);
        }
        if (intr) {
            const bool stop = intr->opInterrupt() != 0;
            intr->opEnd();
            if (stop)
                return nullptr;
        }
    }
    if (single->getTypeId() == GEOPRIMNURBCURVE) {
        const auto *c = dynamic_cast<const GEO_Curve *>(single);
        const int order = c && c->getBasis() ? c->getBasis()->getOrder() : 4;
        GU_Primitive *made = interpolateFace(poly, GEOPRIMNURBCURVE, order, 1, 1);
        gordonDelete(*this, {poly});
        auto *curve = made ? dynamic_cast<GEO_Face *>(made->getPrimitive()) : nullptr;
        if (!curve)
            return nullptr;
        group->add(curve, 1);
        GEO_PrimNURBCurve::makeCompatible(*this, group);
        return curve;
    }
    const int a = single->getVertexCount(), b = poly->getVertexCount();
    if (a < b)
        single->refineToCount(b, -1, -1);
    else if (b < a)
        poly->refineToCount(a, -1, -1);
    group->add(poly, 1);
    return poly;
}

GEO_Primitive *
GU_Detail::gordonSurface(int surfType, int closest, GB_PrimitiveGroup *uGroup,
                         GB_PrimitiveGroup *vGroup, int align, UT_Interrupt *interrupt)
{
    const std::vector<GEO_Face *> uIn = gordonFaces(*this, uGroup);
    const std::vector<GEO_Face *> vIn = gordonFaces(*this, vGroup);
    int nU = int(uIn.size()), nV = int(vIn.size());
    if (nU == 0 || nV == 0)
        return nullptr;
    for (const std::vector<GEO_Face *> *fam : {&uIn, &vIn})
        for (GEO_Face *f : *fam)
            if (!GUskinBasisUsable(f)) {
                UTaddError("GU", GU_SKIN_ERR_TYPES);
                return nullptr;
            }
    if (nU <= 2 && nV <= 2)
        return coonsSurface(surfType, uIn[0], vIn[0], nU > 1 ? uIn[1] : nullptr,
                            nV > 1 ? vIn[1] : nullptr, interrupt);
    if (1LL * nU * nV > GU_SKIN_MAX_VERTICES) {
        UTaddError("GU", GU_SKIN_ERR_BUILD);
        return nullptr;
    }

    UT_Interrupt *intr = interrupt;
    if (intr && !intr->opStart("Generating Skin")) {
        intr->opEnd();
        return nullptr;
    }
    GB_PrimitiveGroup *uf = primitiveGroups().newWorkingGroup("__gu_gordon_ufaces__", 1);
    GB_PrimitiveGroup *vf = primitiveGroups().newWorkingGroup("__gu_gordon_vfaces__", 1);
    GEO_Primitive *skinU = nullptr, *skinV = nullptr, *tensor = nullptr;
    GEO_Primitive *result = nullptr;
    bool toBezier = false;
    // Set once the Gordon surface itself is made: only then does a Bezier
    // network's result go back to Bezier. A failure after the tensor
    // surface exists leaves that NURB surface as it is.
    bool made = false;
    auto finish = [&]() {
        if (intr)
            intr->opEnd();
        std::vector<GEO_Primitive *> doomed;
        for (GB_PrimitiveGroup *g : {uf, vf})
            if (g)
                for (GB_Element *e = primitives().head(g); e; e = primitives().next(e, g))
                    doomed.push_back(static_cast<GEO_Primitive *>(e));
        for (GEO_Primitive *p : {skinU, skinV, tensor})
            if (p && p != result)
                doomed.push_back(p);
        for (GB_PrimitiveGroup *g : {uf, vf})
            if (g)
                primitiveGroups().destroyGroup(g);
        gordonDelete(*this, doomed);
        if (result && made && toBezier) {
            GU_ConvertParms cp;
            cp.toType = GEOPRIMBEZSURF;
            cp.surfaceType = surfType;
            if (GU_Primitive *g = GUprimitive(result))
                if (GEO_Primitive *bez = g->convert(cp, nullptr))
                    result = bez;
        }
        return result;
    };
    auto interrupted = [&]() { return intr && intr->opInterrupt(); };
    if (!uf || !vf)
        return finish();

    // A NURB curve anywhere makes a NURB network; otherwise a Bezier curve
    // makes one too, and only then does the result go back to Bezier.
    bool anyNurb = false, anyBezier = false;
    for (const std::vector<GEO_Face *> *fam : {&uIn, &vIn})
        for (GEO_Face *f : *fam) {
            anyNurb = anyNurb || f->getTypeId() == GEOPRIMNURBCURVE;
            anyBezier = anyBezier || f->getTypeId() == GEOPRIMBEZCURVE;
        }
    const int type = anyNurb || anyBezier ? GEOPRIMNURBCURVE : GEOPRIMPOLY;
    toBezier = !anyNurb && anyBezier;
    int asked = type;
    if (makeFaceGroupsCompatible(uGroup, vGroup, uf, vf, 0, 0, 1,
                                 type == GEOPRIMNURBCURVE ? &asked : nullptr,
                                 type == GEOPRIMPOLY, interrupt) < 0) {
        UTaddError("GU", GU_SKIN_ERR_TYPES);
        return finish();
    }
    uf->setOrdered(1);
    vf->setOrdered(1);
    std::vector<GEO_Face *> us = gordonFaces(*this, uf), vs = gordonFaces(*this, vf);
    if (us.empty() || vs.empty()) {
        UTaddError("GU", GU_SKIN_ERR_TYPES);
        return finish();
    }
    GEO_Face *firstU = us[0], *firstV = vs[0];
    if (nU == 1) {
        if (!buildEndCurve(vf, firstU, uf, interrupt))
            return finish();
    } else if (nV == 1) {
        if (!buildEndCurve(uf, firstV, vf, interrupt))
            return finish();
    }
    us = gordonFaces(*this, uf);
    vs = gordonFaces(*this, vf);
    firstU = us[0];
    firstV = vs[0];
    nU = int(us.size());
    nV = int(vs.size());
    int uClosed = 1, vClosed = 1;
    for (GEO_Face *f : uIn)
        uClosed &= f->isClosed() ? 1 : 0;
    for (GEO_Face *f : vIn)
        vClosed &= f->isClosed() ? 1 : 0;
    if (interrupted()) {
        return finish();
    }
    auto order = [](const GEO_Face *f) {
        const auto *c = dynamic_cast<const GEO_Curve *>(f);
        return c && c->getBasis() ? c->getBasis()->getOrder() : 2;
    };

    UT_VectorF uParams(0, nV - 1 + uClosed), vParams(0, nU - 1 + vClosed);
    if (firstU->getTypeId() != GEOPRIMPOLY) {
        // The crossings: one point halfway between the two curves at each.
        GEO_PointGrid grid{unsigned(nU), unsigned(nV)};
        std::vector<GEO_Point *> crossings;
        float uMin = 1e15f, uMax = -1e15f, vMin = 1e15f, vMax = -1e15f;
        gordonValidRange(us[0], uMin, uMax);
        gordonValidRange(vs[0], vMin, vMax);
        bool failed = false;
        GordonValues values(*this);
        // The parameter on u_i where v_j crosses it, and on v_j where u_i
        // does.
        std::vector<std::vector<float>> uTable(static_cast<size_t>(nU),
                                               std::vector<float>(static_cast<size_t>(nV)));
        std::vector<std::vector<float>> vTable(static_cast<size_t>(nV),
                                               std::vector<float>(static_cast<size_t>(nU)));
        for (int i = 0; i < nU && !failed; i++)
            for (int j = 0; j < nV; j++) {
                float tU = 0.0f, tV = 0.0f;
                const int side = i == 0 ? -1 : i == nU - 1 ? 1 : 0;
                if (!gordonCross(us[size_t(i)], vs[size_t(j)], closest, side, tU, tV)) {
                    failed = true;
                    break;
                }
                GEO_Point *pt = appendPoint();
                pt->setPos(values.crossing(us[size_t(i)], tU, vs[size_t(j)], tV, pt));
                crossings.push_back(pt);
                grid.set(unsigned(i), unsigned(j), pt);
                uTable[size_t(i)][size_t(j)] = tU;
                vTable[size_t(j)][size_t(i)] = tV;
                if (i == 0)
                    uParams(j) = tU;
                if (j == 0)
                    vParams(i) = tV;
            }
        if (failed || interrupted()) {
            for (int k = int(crossings.size()) - 1; k >= 0; k--)
                deletePoint(crossings[size_t(k)]->getNum(), 0);
            return finish();
        }
        if (uClosed)
            uParams(nV) = uMax;
        if (vClosed)
            vParams(nU) = vMax;
        gordonNormalise(uParams, uMin, uMax, uClosed);
        gordonNormalise(vParams, vMin, vMax, vClosed);
        // Knot alignment: every curve reaches its crossings at the section
        // parameters of the other family. A closed curve is first re-seamed
        // at its first crossing, so that its row of crossings increases
        // over one period ending a period after the first.
        if (align) {
            bool aligned = true;
            alignGordonFamily(us, uTable, uParams, uClosed, aligned);
            alignGordonFamily(vs, vTable, vParams, vClosed, aligned);
            if (!aligned) {
                for (int k = int(crossings.size()) - 1; k >= 0; k--)
                    deletePoint(crossings[size_t(k)]->getNum(), 0);
                UTaddError("GU", GU_SKIN_ERR_SINGULAR);
                return finish();
            }
        }

        UT_VectorF tu(0, nV - 1), tv(0, nU - 1);
        for (int j = 0; j < nV; j++)
            tu(j) = uParams(j);
        for (int i = 0; i < nU; i++)
            tv(i) = vParams(i);
        // The fitting front end: a system that cannot be solved through the
        // section parameters is tried once more with uniform ones, and a
        // fit that fails again is reported there.
        GU_Primitive *fitted = interpolateGrid(grid, GEOPRIMNURBSURF, order(firstU),
                                               order(firstV), uClosed, vClosed, surfType, 1, 1,
                                               1, 1, &tu, &tv, interrupt);
        auto *t = fitted ? dynamic_cast<GU_PrimNURBMesh *>(fitted->getPrimitive()) : nullptr;
        for (int k = int(crossings.size()) - 1; k >= 0; k--)
            deletePoint(crossings[size_t(k)]->getNum(), 0);
        if (!t) {
            if (fitted)
                gordonDelete(*this, {fitted->getPrimitive()});
            return finish();
        }
        tensor = t;
        // From here on a failure leaves the tensor surface as the result.
        result = tensor;
        if (interrupted())
            return finish();
        if (GEO_PrimNURBCurve::makeCompatible(*this, uf) < 0 ||
            GEO_PrimNURBCurve::makeCompatible(*this, vf) < 0) {
            UTaddError("GU", GU_SKIN_ERR_TYPES);
            UTaddWarning("GU", GU_SKIN_ERR_BUILD);
            return finish();
        }
        us = gordonFaces(*this, uf);
        vs = gordonFaces(*this, vf);
        firstU = us[0];
        firstV = vs[0];
    } else {
        for (int j = 0; j < nV + uClosed; j++)
            uParams(j) = float(j) / float(std::max(1, nV - 1 + uClosed));
        for (int i = 0; i < nU + vClosed; i++)
            vParams(i) = float(i) / float(std::max(1, nU - 1 + vClosed));
    }

    // The two skins, the v skin turned so that its rows and columns match.
    skinU = skinPrimitives(uf, surfType, order(firstV), vClosed, 1, nU, &vParams, interrupt);
    if (skinU && !interrupted())
        skinV = skinPrimitives(vf, surfType, order(firstU), uClosed, 1, nV, &uParams, interrupt);
    auto *hu = dynamic_cast<GEO_Hull *>(skinU);
    auto *hv = dynamic_cast<GEO_Hull *>(skinV);
    if (!hu || !hv || interrupted()) {
        if (tensor)
            UTaddWarning("GU", GU_SKIN_ERR_BUILD);
        return finish();
    }
    hv->transpose();

    if (tensor) {
        auto *su = dynamic_cast<GEO_PrimNURBMesh *>(skinU);
        auto *sv = dynamic_cast<GEO_PrimNURBMesh *>(skinV);
        auto *st = dynamic_cast<GEO_PrimNURBMesh *>(tensor);
        if (!su || !sv || !st) {
            UTaddWarning("GU", GU_SKIN_ERR_BUILD);
            return finish();
        }
        for (GEO_PrimNURBMesh *s : {su, sv, st}) {
            if (vClosed)
                s->clampV();
            if (uClosed)
                s->clampU();
        }
        if (!sumGordonSkins(*this, su, sv, st)) {
            UTaddWarning("GU", GU_SKIN_ERR_BUILD);
            return finish();
        }
        result = st;
        made = true;
        return finish();
    }

    // Polygon networks: the average of the two mesh skins.
    if (averageGordonSkins(*this, hu, hv)) {
        result = skinU;
        made = true;
    }
    return finish();
}
