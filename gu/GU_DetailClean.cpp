// Clean-up services of the detail: repeated vertices, degenerate polygons,
// and the point sort along an axis that the fusing uses.

#include "gu/GU_Detail.h"
#include "gu/GU_Sort.h"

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
    GUsortPointsByAxis(points, axis);
}

// Only faces in grp (every face when it is null) are treated. The result counts the vertices
// reported by the exact pass and the tolerance pass; primitives dropped by the final degenerate
// sweep are not included.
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
    // This waits until the loop is over, because deleting primitives inside it would disturb the
    // index being walked.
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
        // An offset this short has no dependable direction once normalized, so it is left out of
        // the parallel test.
        if (std::fabs(d.x()) < 1e-5f && std::fabs(d.y()) < 1e-5f && std::fabs(d.z()) < 1e-5f)
            continue;
        d.normalize();
        // The first usable direction becomes the reference. Taking the absolute dot product lets
        // opposite directions count as parallel: (1,0,0) and (-1,0,0) give 1, a difference of 0,
        // and stay flat, while (1,0,0) and (0,1,0) give 0, a difference of 1, and prove an area.
        // The 0.001 margin allows roughly 2.6 degrees.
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
    // Candidates are collected first and deleted afterwards, so primitive numbers stay stable
    // during the scan.
    std::vector<GEO_Primitive *> doomed;
    for (unsigned i = 0; i < numPrimitives(); i++) {
        GEO_Primitive *prim = primitive(i);
        if (prim->getTypeId() != GEOPRIMPOLY || (grp && !grp->contains(prim)))
            continue;
        const GEO_PrimPoly &p = *static_cast<const GEO_PrimPoly *>(prim);
        // With closedOnly set, open polygons survive even when they are straight lines.
        if (closedOnly && !p.isClosed())
            continue;
        if (gqFlatPolygon(p))
            doomed.push_back(prim);
    }
    for (GEO_Primitive *prim : doomed)
        deletePrimitive(prim, 1);
    return int(doomed.size());
}
