#include "gu/GU_Primitive.h"

#include "geo/GEO_Detail.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/ray/GU_RayIntersect.h"
#include "gu/ray/GU_RayTree.h"
#include "math/UT_BoundingBox.h"

#include <cfloat>
#include <cmath>

void
GU_Primitive::joinSourceGroups(const GEO_Primitive &src, GEO_Primitive *made)
{
    // The detail's group copy, so that every converter keeps groups alike:
    // the result joins every group of its source, working groups included.
    auto *gdp = made ? dynamic_cast<GU_Detail *>(src.getDetail()) : nullptr;
    if (!gdp)
        return;
    gdp->copyPrimitiveGroups(src, *made);
    gdp->copyGroupsHook(src, *made);
}

int
GU_Primitive::boxPick(const GEO_Primitive &prim, const UT_Vector3 &org, const UT_Vector3 &dir,
                      float tmax, float *dist, UT_Vector3 *pos, UT_Vector3 *nml)
{
    UT_BoundingBox box;
    prim.getBBox(&box);
    float t = 0;
    int hit = box.intersectRay(org, dir, tmax, &t, nml);
    if (hit) {
        if (dist)
            *dist = t;
        if (pos)
            *pos = org + t * dir;
    }
    return hit;
}

void
GU_Primitive::clip(UT_Vector3 &normal, float distance, int normalize, GEO_Primitive *prim,
                   GB_PrimitiveGroup *deleteGroup)
{
    if (!prim)
        return;
    if (normalize)
        normalizeUnlessTiny(normal);
    UT_BoundingBox box;
    prim->getBBox(&box);
    const float xs[2] = {box.xmin, box.xmax};
    const float ys[2] = {box.ymin, box.ymax};
    const float zs[2] = {box.zmin, box.zmax};
    for (int i = 0; i < 8; i++) {
        float side = normal.x() * xs[i & 1] + normal.y() * ys[(i >> 1) & 1] +
                     normal.z() * zs[(i >> 2) & 1] + distance;
        if (side < 0) {
            // A primitive the plane reaches is removed whole.
            if (deleteGroup)
                deleteGroup->add(prim);
            else
                prim->getDetail()->deletePrimitive(prim, 1);
            return;
        }
    }
}

int
GU_Primitive::intersectSurface(GU_Primitive *, GU_CurveNetwork &, float, float, int, int,
                               UT_Interrupt *)
{
    return 0;
}

int
GU_Primitive::intersect(GU_Primitive &, std::vector<UT_Vector4> &, std::vector<UT_Vector4> &,
                        float, UT_Interrupt *)
{
    return -1;
}

namespace {

// The tree the distance queries use: a polygon's own tree of edge runs,
// any other primitive's ray intersector. A polygon's face tree has no leaf
// that measures distance (an open polyline has no leaf at all), so the
// pair query takes the edge runs too.
GU_RayIntersect *
distanceIntersector(GU_Primitive &prim, int *created)
{
    GEO_Primitive *gp = prim.getPrimitive();
    if (auto *poly = gp ? dynamic_cast<GU_PrimPoly *>(gp) : nullptr)
        return poly->getPolyRayIntersector(created);
    return prim.getRayIntersector(created);
}

} // namespace

int
GU_Primitive::minimumDistance(GU_Primitive *other, float maxDist, float *dist, float *uThis,
                              float *vThis, float *uOther, float *vOther, int refine)
{
    if (other == this) {
        if (dist)
            *dist = 0;
        return 1;
    }
    if (!other)
        return 0;
    int createdThis = 0, createdOther = 0;
    GU_RayIntersect *a = distanceIntersector(*this, &createdThis);
    GU_RayIntersect *b = distanceIntersector(*other, &createdOther);
    // A failed tree reports its error; the pair then has no answer.
    GU_RayTree *ta = GUbuiltRayTree(a), *tb = ta ? GUbuiltRayTree(b) : nullptr;
    int found = 0;
    if (ta && tb) {
        GU_RayMinInfo info;
        info.init(maxDist * maxDist, 1e-12f);
        info.refine = refine;
        // The record starts with the limit and zero parameters; it is
        // copied out whether or not a pair was found, so a search that
        // finds nothing reports the limit.
        info.d2 = maxDist * maxDist;
        found = ta->minimumDistance(*tb, info) > 0 ? 1 : 0;
        if (dist)
            *dist = std::sqrt(info.d2);
        if (uThis)
            *uThis = info.u1;
        if (vThis)
            *vThis = info.v1;
        if (uOther)
            *uOther = info.u2;
        if (vOther)
            *vOther = info.v2;
    }
    if (createdThis)
        delete a;
    if (createdOther)
        delete b;
    return found;
}

int
GU_Primitive::minimumDistanceToPoint(const UT_Vector3 &p, float maxDist, float *dist, float *u,
                                     float *v, int refine, GU_RayIntersect *tree)
{
    int created = 0;
    if (!tree)
        tree = distanceIntersector(*this, &created);
    int found = 0;
    if (GU_RayTree *t = GUbuiltRayTree(tree)) {
        GU_RayMinInfo info;
        info.init(maxDist * maxDist, 0);
        info.refine = refine;
        if (t->minimumPoint(p, info) > 0) {
            found = 1;
            if (dist)
                *dist = std::sqrt(info.d2);
            if (u)
                *u = info.u1;
            if (v)
                *v = info.v1;
        }
    }
    if (created)
        delete tree;
    return found;
}

GU_RayIntersect *
GU_Primitive::cachedRayIntersector(GU_Detail *gdp, int *created)
{
    if (created)
        *created = 0;
    if (gdp && gdp->primitiveCachesEnabled())
        buildRayCache();
    if (GU_RayIntersect *cached = getRayCache())
        return cached;
    if (created)
        *created = 1;
    return newRayIntersector(0);
}

GU_RayIntersect *
GU_Primitive::newRayIntersector(int polyEdges)
{
    GEO_Primitive *prim = getPrimitive();
    if (!prim)
        return nullptr;
    return new GU_RayTree(dynamic_cast<GU_Detail *>(prim->getDetail()), prim, polyEdges);
}

GU_Primitive *
GUprimitive(GEO_Primitive *prim)
{
    // Only GU_Primitive derives from the geometry base's interface class
    // in this library, so the interface a primitive hands out is one.
    return prim ? static_cast<GU_Primitive *>(prim->castToGUPrimitive()) : nullptr;
}
