#include "gu/GU_Primitive.h"

#include "geo/GEO_Detail.h"
#include "gu/GU_Detail.h"
#include "gu/GU_RayIntersect.h"
#include "math/UT_BoundingBox.h"

#include <cfloat>
#include <cmath>

void
GU_Primitive::normalizeUnlessTiny(UT_Vector3 &v)
{
    float s = v.x() * v.x() + v.y() * v.y() + v.z() * v.z();
    if (s > FLT_MIN && s != 1.0f) {
        float k = 1.0f / std::sqrt(s);
        v.x() *= k;
        v.y() *= k;
        v.z() *= k;
    }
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
GU_Primitive::intersect(GU_Primitive &, std::vector<UT_Vector4> &, std::vector<UT_Vector4> &,
                        float)
{
    return -1;
}

int
GU_Primitive::minimumDistance(GU_Primitive *other, float, float *dist, float *, float *,
                              float *, float *, int)
{
    if (other == this) {
        if (dist)
            *dist = 0;
        return 1;
    }
    if (!other)
        return 0;
    int createdThis = 0, createdOther = 0;
    GU_RayIntersect *a = getRayIntersector(&createdThis);
    GU_RayIntersect *b = other->getRayIntersector(&createdOther);
    // The closest-pair search between two trees belongs to the ray-casting
    // library; without it no pair is found and the results stay as the
    // caller set them.
    int found = 0;
    if (createdThis)
        delete a;
    if (createdOther)
        delete b;
    return found;
}

int
GU_Primitive::minimumDistanceToPoint(const UT_Vector3 &, float, float *, float *, float *, int)
{
    int created = 0;
    GU_RayIntersect *tree = getRayIntersector(&created);
    // The nearest-location query of a tree belongs to the ray-casting
    // library; without it nothing is found and nothing is written.
    int found = 0;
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
    return getRayCache();
}
