#include "geo/GEO_Profiles.h"
#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GD_PrimPoly.h"
#include "geo/GD_TrimLoop.h"
#include "geo/GD_TrimRegion.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_SplineSurface.h"

#include "math/UT_BoundingBox.h"
#include "math/UT_Matrix3.h"

#include <memory>
#include <vector>

void
GEO_Profiles::getDomain(float &umin, float &vmin, float &umax, float &vmax) const
{
    umin = vmin = umax = vmax = 0;
    const GB_Basis *u = mySurface ? mySurface->getUBasis() : nullptr;
    const GB_Basis *v = mySurface ? mySurface->getVBasis() : nullptr;
    auto range = [](const GB_Basis *b, float &lo, float &hi) {
        if (!b || !b->getLength())
            return;
        int k0, k1;
        b->getValidInterval(k0, k1);
        k0 = std::max(0, std::min(k0, b->getLength() - 1));
        k1 = std::max(0, std::min(k1, b->getLength() - 1));
        lo = b->getKnot(k0);
        hi = b->getKnot(k1);
    };
    range(u, umin, umax);
    range(v, vmin, vmax);
}

GD_TrimLoop *
GEO_Profiles::buildLoopTree(int skipTree, UT_Interrupt *interrupt)
{
    float box[4];
    getDomainBox(box);
    GD_TrimLoop *loops = getTrimLoops(box, 1e-4f);
    if (!loops)
        return nullptr;
    GD_TrimLoop *tree = loops->buildTreeIf(skipTree, getTrimLevel(), interrupt);
    // Every loop of the tree, not only the root, names the profiles it
    // lies in: a nested loop (a hole) handed on alone finds its surface
    // through them. The walk is iterative, as every walk over a tree.
    std::vector<GD_TrimLoop *> work;
    if (tree)
        work.push_back(tree);
    while (!work.empty()) {
        GD_TrimLoop *l = work.back();
        work.pop_back();
        l->owner = this;
        if (l->next)
            work.push_back(l->next);
        if (l->child)
            work.push_back(l->child);
    }
    return tree;
}

int
GEO_Profiles::getMaxTrimLevel()
{
    float box[4];
    getDomainBox(box);
    std::unique_ptr<GD_TrimLoop> loops(getTrimLoops(box, 1e-4f));
    return loops ? loops->getMaxLevel() : 0;
}

int
GEO_Profiles::getOuterOrientation()
{
    float box[4];
    getDomainBox(box);
    std::unique_ptr<GD_TrimLoop> loops(getTrimLoops(box, 1e-4f));
    return loops ? loops->getOuterOrientation() : -1;
}

void
GEO_Profiles::mirrorU()
{
    float u0 = 0, u1 = 0;
    if (mySurface)
        mySurface->getUDomain(u0, u1);
    UT_Matrix3 m;
    m.identity();
    m(0, 0) = -1;
    m(2, 0) = u0 + u1;
    transform(m);
    for (int i = getNumTrimRegions(); i-- > 0;)
        getTrimRegion(unsigned(i))->reverse();
}

void
GEO_Profiles::mirrorV()
{
    float v0 = 0, v1 = 0;
    if (mySurface)
        mySurface->getVDomain(v0, v1);
    UT_Matrix3 m;
    m.identity();
    m(1, 1) = -1;
    m(2, 1) = v0 + v1;
    transform(m);
    for (int i = getNumTrimRegions(); i-- > 0;)
        getTrimRegion(unsigned(i))->reverse();
}

int
GEO_Profiles::addOpenLine(const UT_Vector3 &a, const UT_Vector3 &b)
{
    GD_PrimPoly *p = GD_PrimPoly::build(this, 2, 0, 1);
    if (!p)
        return -1;
    p->getPoint(0)->setPos(a);
    p->getPoint(1)->setPos(b);
    return 0;
}

// ---------------------------------------------------------------------------
// Profiles from 3D curves

struct GEO_Profiles::Mapping {
    float uStart = 0, uEnd = 0, vStart = 0, vEnd = 0;
    // With linear clear: uniform copies of the surface's bases spread over
    // its domain (au, av), and the chord-length bases refitted per point
    // (bu, bv). Null when the mapping is linear.
    std::unique_ptr<GB_Basis> au, av, bu, bv;
};

namespace {

// A basis of the kind, knot count and order of src with uniform knots whose
// whole vector runs from lo to hi; null when src has no kind we make.
std::unique_ptr<GB_Basis> geoUniformBasis(const GB_Basis &src, float lo, float hi)
{
    std::unique_ptr<GB_Basis> b(GBnewBasis(src.getType()));
    if (!b || b->copy(src, 0) < 0)
        return nullptr;
    b->respaceKnots(1.0f);
    std::vector<float> mapped;
    b->mapKnots(mapped, hi - lo, &lo);
    if (mapped.size() == size_t(b->getLength()))
        b->knots() = mapped;
    return b;
}

} // namespace

int
GEO_Profiles::setupMapping(float uLow, float uHigh, float vLow, float vHigh, int linear,
                           Mapping &m) const
{
    if (uLow == uHigh || vLow == vHigh)
        return -1;
    float umin, vmin, umax, vmax;
    getDomain(umin, vmin, umax, vmax);
    m.uStart = umin + (umax - umin) * uLow;
    m.uEnd = umin + (umax - umin) * uHigh;
    m.vStart = vmin + (vmax - vmin) * vLow;
    m.vEnd = vmin + (vmax - vmin) * vHigh;
    if (linear)
        return 0;
    const GB_Basis *ub = mySurface ? mySurface->getUBasis() : nullptr;
    const GB_Basis *vb = mySurface ? mySurface->getVBasis() : nullptr;
    if (!ub || !vb)
        return -1;
    m.au = geoUniformBasis(*ub, umin, umax);
    m.av = geoUniformBasis(*vb, vmin, vmax);
    m.bu.reset(GBnewBasis(ub->getType()));
    m.bv.reset(GBnewBasis(vb->getType()));
    if (!m.au || !m.av || !m.bu || !m.bv)
        return -1;
    return 0;
}

namespace {

int geoAxisIndex(int axis)
{
    return axis == GEO_AXIS_Y ? 1 : axis == GEO_AXIS_Z ? 2 : 0;
}

} // namespace

void
GEO_Profiles::mapPoints(GD_Face &prim, const GEO_Face *curve, int uAxis, int vAxis,
                        const UT_BoundingBox &box, const Mapping &m)
{
    const int ua = geoAxisIndex(uAxis), va = geoAxisIndex(vAxis);
    const float lo[3] = {box.xmin, box.ymin, box.zmin};
    const float hi[3] = {box.xmax, box.ymax, box.zmax};
    float uStart = m.uStart, vStart = m.vStart;
    float eu = hi[ua] - lo[ua], ev = hi[va] - lo[va];
    // A flat extent maps every point to the middle of the range.
    float fu = eu < 1e-20f ? 0 : 1 / eu, fv = ev < 1e-20f ? 0 : 1 / ev;
    if (eu < 1e-20f)
        uStart += 0.5f * (m.uEnd - m.uStart);
    if (ev < 1e-20f)
        vStart += 0.5f * (m.vEnd - m.vStart);
    for (int i = 0; i < prim.getVertexCount(); i++) {
        GD_Point *p = prim.getPoint(unsigned(i));
        if (!p)
            continue;
        float P[3];
        if (curve && i < curve->getVertexCount()) {
            const UT_Vector4 &q = curve->getVertex(unsigned(i)).getPos();
            P[0] = q.x(), P[1] = q.y(), P[2] = q.z();
        } else {
            P[0] = p->x, P[1] = p->y, P[2] = 0;
        }
        float x = (P[ua] - lo[ua]) * fu * (m.uEnd - m.uStart) + uStart;
        float y = (P[va] - lo[va]) * fv * (m.vEnd - m.vStart) + vStart;
        if (m.au) {
            // Onto the surface's own parameterisation: the fraction of a
            // uniform knot span becomes the same fraction of the matching
            // span of the chord-length knots of the iso-curves through the
            // point. A basis that cannot be rebuilt keeps its knots, and a
            // value that cannot be carried (knot counts that differ, a
            // value outside the valid range) stays as it is.
            mySurface->chordKnotsU(y, *m.bu);
            mySurface->chordKnotsV(x, *m.bv);
            m.au->mapParameter(*m.bu, x, -1);
            m.av->mapParameter(*m.bv, y, -1);
        }
        p->x = x;
        p->y = y;
    }
}

GD_Primitive *
GEO_Profiles::addProfile(const GEO_Face &curve, int uAxis, int vAxis, float uLow, float uHigh,
                         float vLow, float vHigh, int linear, const UT_BoundingBox *box)
{
    Mapping m;
    if (setupMapping(uLow, uHigh, vLow, vHigh, linear, m) < 0)
        return nullptr;
    auto *prim = static_cast<GD_Face *>(curve.buildTrimCurve(this, 0));
    if (!prim)
        return nullptr;
    UT_BoundingBox b;
    if (box)
        b = *box;
    else
        curve.getBBox(&b);
    mapPoints(*prim, &curve, uAxis, vAxis, b, m);
    return prim;
}

int
GEO_Profiles::addProfilesFromGroup(const GEO_Detail &gdp, const GB_PrimitiveGroup *group,
                                   int uAxis, int vAxis, float uLow, float uHigh, float vLow,
                                   float vHigh, int linear)
{
    Mapping m;
    if (setupMapping(uLow, uHigh, vLow, vHigh, linear, m) < 0)
        return -1;
    std::vector<const GEO_Face *> faces;
    UT_BoundingBox all;
    for (unsigned i = 0; i < gdp.numPrimitives(); i++) {
        const GEO_Primitive *p = gdp.primitive(i);
        if (group && !group->contains(p))
            continue;
        if (!(p->getTypeId() & (GEOPRIMPOLY | GEOPRIMNURBCURVE | GEOPRIMBEZCURVE)))
            continue;
        auto *f = static_cast<const GEO_Face *>(p);
        UT_BoundingBox b;
        f->getBBox(&b);
        if (faces.empty())
            all = b;
        else
            all.enlargeBounds(b);
        faces.push_back(f);
    }
    int n = 0;
    for (const GEO_Face *f : faces)
        if (addProfile(*f, uAxis, vAxis, uLow, uHigh, vLow, vHigh, linear, &all))
            n++;
    return n;
}

GD_Primitive *
GEO_Profiles::copyCurveAsProfile(const GEO_Face &curve, int uAxis, int vAxis)
{
    auto *prim = static_cast<GD_Face *>(curve.buildTrimCurve(this, 1));
    if (!prim || (uAxis == GEO_AXIS_X && vAxis == GEO_AXIS_Y))
        return prim;
    for (int i = 0; i < prim->getVertexCount() && i < curve.getVertexCount(); i++) {
        const UT_Vector4 &q = curve.getVertex(unsigned(i)).getPos();
        GD_Point *p = prim->getPoint(unsigned(i));
        const float P[3] = {q.x(), q.y(), q.z()};
        p->x = P[geoAxisIndex(uAxis)];
        p->y = P[geoAxisIndex(vAxis)];
    }
    return prim;
}

int
GEO_Profiles::mapProfile(int index, float uLow, float uHigh, float vLow, float vHigh, int linear)
{
    if (index < 0 || unsigned(index) >= numPrimitives())
        return -1;
    GD_Primitive *p = primitive(unsigned(index));
    if (!(p->getTypeId() & GD_PRIMALL))
        return -1;
    Mapping m;
    if (setupMapping(uLow, uHigh, vLow, vHigh, linear, m) < 0)
        return -1;
    UT_BoundingBox b;
    p->getBBox(&b);
    // The primitive's box spans (x, y, w); x and y are the axes.
    mapPoints(*static_cast<GD_Face *>(p), nullptr, GEO_AXIS_X, GEO_AXIS_Y, b, m);
    return 0;
}
