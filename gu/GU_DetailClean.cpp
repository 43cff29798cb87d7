// Clean-up services of the detail: repeated vertices, degenerate polygons,
// fusing of coincident points, and the point sort along an axis that the
// fusing uses.

#include "gu/GU_Detail.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_PrimPoly.h"
#include "math/UT_BoundingBox.h"
#include "util/UT_PtrArray.h"

#include <algorithm>
#include <cmath>
#include <vector>

void
GUsortPointsAlongAxis(UT_PtrArray &points, int axis)
{
    if (axis < 0 || axis > 2)
        axis = 0;
    GEO_Point **b = reinterpret_cast<GEO_Point **>(points.data());
    std::sort(b, b + points.count(), [axis](const GEO_Point *p, const GEO_Point *q) {
        float a = p->getPos()(axis), c = q->getPos()(axis);
        if (a != c)
            return a < c;
        return p->getNum() < q->getNum();
    });
}

int
GU_Detail::removeRepeatedVertices(const GB_PrimitiveGroup *grp, int checkPositions, float tol)
{
    int removed = 0;
    for (unsigned i = 0; i < numPrimitives(); i++) {
        GEO_Primitive *prim = primitive(i);
        if (grp && !grp->contains(prim))
            continue;
        if (!(prim->getTypeId() & (GEOPRIMPOLY | GEOPRIMNURBCURVE | GEOPRIMBEZCURVE)))
            continue;
        GEO_Face *face = dynamic_cast<GEO_Face *>(prim);
        if (!face)
            continue;
        removed += face->removeRepeatedPoints();
        if (checkPositions)
            removed += face->removeRepeatedPointsTol(tol);
    }
    removeDegeneratePrimitives(grp, 0);
    return removed;
}

namespace {

// A polygon that encloses no area: its own degeneracy test, every point
// within 1e-5 of the first, or every direction from the first distinct
// point parallel to the first such direction.
bool
gqFlatPolygon(const GEO_PrimPoly &p)
{
    if (p.isDegenerate())
        return true;
    int n = p.getVertexCount();
    const GEO_Point *p0 = p.getVertex(0).getPt();
    if (!p0)
        return true;
    UT_Vector3 o(p0->getPos().x(), p0->getPos().y(), p0->getPos().z());
    bool haveDir = false;
    UT_Vector3 d1(0, 0, 0);
    for (int i = 1; i < n; i++) {
        const GEO_Point *pt = p.getVertex(unsigned(i)).getPt();
        if (!pt || pt == p0)
            continue;
        UT_Vector3 d(pt->getPos().x() - o.x(), pt->getPos().y() - o.y(),
                     pt->getPos().z() - o.z());
        if (std::fabs(d.x()) < 1e-5f && std::fabs(d.y()) < 1e-5f && std::fabs(d.z()) < 1e-5f)
            continue;
        d.normalize();
        if (!haveDir) {
            d1 = d;
            haveDir = true;
        } else if (std::fabs(std::fabs(float(dot(d1, d))) - 1.0f) >= 0.001f) {
            return false;
        }
    }
    return true;
}

} // namespace

int
GU_Detail::deleteDegeneratePolygons(const GB_PrimitiveGroup *grp, int closedOnly)
{
    std::vector<GEO_Primitive *> doomed;
    for (unsigned i = 0; i < numPrimitives(); i++) {
        GEO_Primitive *prim = primitive(i);
        if (prim->getTypeId() != GEOPRIMPOLY || (grp && !grp->contains(prim)))
            continue;
        const GEO_PrimPoly &p = *static_cast<const GEO_PrimPoly *>(prim);
        if (closedOnly && !p.isClosed())
            continue;
        if (gqFlatPolygon(p))
            doomed.push_back(prim);
    }
    for (GEO_Primitive *prim : doomed)
        deletePrimitive(prim, 1);
    return int(doomed.size());
}

int
GU_Detail::consolidatePoints(float distance, const GB_PointGroup *grp, int markUnique)
{
    UT_PtrArray cands;
    for (unsigned i = 0; i < numPoints(); i++)
        if (!grp || grp->contains(point(i)))
            cands.append(point(i));
    if (!cands.count())
        return 0;
    UT_BoundingBox box;
    box.initBounds(static_cast<GEO_Point *>(cands[0])->getPos());
    for (unsigned i = 1; i < cands.count(); i++)
        box.enlargeBounds(static_cast<GEO_Point *>(cands[i])->getPos());
    float ex = box.xmax - box.xmin, ey = box.ymax - box.ymin, ez = box.zmax - box.zmin;
    int axis = (ex >= ey && ex >= ez) ? 0 : (ey >= ez ? 1 : 2);
    int a1 = axis == 0 ? 1 : 0;
    int a2 = axis == 2 ? 1 : 2;
    GUsortPointsAlongAxis(cands, axis);

    int markOff = -1;
    if (markUnique) {
        int zero = 0;
        markOff = addAttribute("_unique_", 4, GB_ATTRIB_INT, &zero, GEO_POINT_DICT);
    }
    // survivor[n]: the point the vertices of point n move to.
    std::vector<GEO_Point *> survivor(numPoints(), nullptr);
    std::vector<char> gone(cands.count(), 0);
    int total = 0;
    for (unsigned i = 0; i < cands.count(); i++) {
        if (gone[i])
            continue;
        GEO_Point *p = static_cast<GEO_Point *>(cands[i]);
        std::vector<GEO_Point *> cluster{p};
        for (unsigned j = i + 1; j < cands.count(); j++) {
            if (gone[j])
                continue;
            GEO_Point *q = static_cast<GEO_Point *>(cands[j]);
            if (q->getPos()(axis) - p->getPos()(axis) > distance)
                break;
            float d1 = q->getPos()(a1) - p->getPos()(a1);
            float d2 = q->getPos()(a2) - p->getPos()(a2);
            if (std::fabs(d1) <= distance && std::fabs(d2) <= distance) {
                cluster.push_back(q);
                gone[j] = 1;
            }
        }
        if (cluster.size() < 2)
            continue;
        GEO_Point *keep = *std::min_element(
            cluster.begin(), cluster.end(),
            [](const GEO_Point *a, const GEO_Point *b) { return a->getNum() < b->getNum(); });
        for (GEO_Point *q : cluster)
            if (q != keep) {
                survivor[size_t(q->getNum())] = keep;
                keep->getData().addFloats(q->getData(), pointAttribs().head());
            }
        float w = 1.0f / float(cluster.size());
        // The survivor's float and vector values become the average.
        if (keep->getData().data())
            keep->getData().scaleAllFloats(pointAttribs().head(), w);
        if (markOff >= 0)
            *keep->getData().intAt(markOff) = 1;
        total += int(cluster.size());
    }
    for (unsigned i = 0; i < numPrimitives(); i++) {
        GEO_Primitive *prim = primitive(i);
        for (int v = 0; v < prim->getVertexCount(); v++) {
            GEO_Vertex &vx = prim->getVertex(unsigned(v));
            GEO_Point *pt = vx.getPt();
            if (pt && pt->getNum() >= 0 && size_t(pt->getNum()) < survivor.size() &&
                survivor[size_t(pt->getNum())])
                vx.setPt(survivor[size_t(pt->getNum())]);
        }
    }
    removeDegeneratePrimitives(nullptr, 0);
    removeUnusedPoints();
    return total;
}
