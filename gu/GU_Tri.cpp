/*
 * Builds triangle fans and strips, converts them to separate triangle polygons and adds their
 * normals to their points. The shared template's convert calls the kind's convertNew and disposes
 * of the source only when that returned a triangle. Conversion and normals walk the vertices
 * alike, one triangle for each vertex from the third on, and the strip code must use the same
 * turning rule in both so that normals agree with the polygons made.
 */
#include "gu/GU_Tri.h"

#include "geo/GEO_Point.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/ray/GU_RayTree.h"

template <typename GEO>
GU_Detail *
GU_TriPrimitive<GEO>::guDetail() const
{
    // Null when the owning detail is not a GU_Detail; both convertNew methods test for this.
    return dynamic_cast<GU_Detail *>(this->getDetail());
}

template <typename GEO>
GEO_Primitive *
GU_TriPrimitive<GEO>::convert(GU_ConvertParms &parms, GB_PointGroup *usedPoints)
{
    GEO_Primitive *made = convertNew(parms);
    if (!made)
        return nullptr;
    // The points are recorded while this primitive still exists, as the deletion below may end it.
    if (usedPoints)
        this->addPointRefToGroup(*usedPoints);
    if (GB_PrimitiveGroup *del = parms.getDeletePrimGroup(nullptr))
        del->add(this);
    else
        this->getDetail()->deletePrimitive(this, usedPoints ? 0 : 1);
    // Nothing of this object may be read from here on, because it may already be deleted.
    return made;
}

template <typename GEO>
int
GU_TriPrimitive<GEO>::intersectRay(const UT_Vector3 &org, const UT_Vector3 &dir, float tmax,
                                   float, float *dist, UT_Vector3 *pos, UT_Vector3 *nml, int,
                                   float *, float *, int)
{
    return boxPick(*this, org, dir, tmax, dist, pos, nml);
}

template <typename GEO>
GU_RayIntersect *
GU_TriPrimitive<GEO>::getRayIntersector(int *created)
{
    return cachedRayIntersector(guDetail(), created);
}

template <typename GEO>
void
GU_TriPrimitive<GEO>::addTriangleNormal(GEO_Point *pa, GEO_Point *pb, GEO_Point *pc,
                                        int offset, int flip)
{
    if (!pa || !pb || !pc || offset < 0)
        return;
    GEO_Point *pts[3] = {pa, pb, pc};
    UT_Vector3 n(0, 0, 0);
    // Sums over the three edges, using x, y and z only. The sign is such that (0,0,0), (1,0,0),
    // (0,1,0) gives (0,0,-1): a triangle running counterclockwise towards the viewer has its
    // normal pointing away.
    for (int k = 0; k < 3; k++) {
        const UT_Vector4 &a = pts[k]->getPos(), &b = pts[(k + 1) % 3]->getPos();
        n.x() += (b.y() - a.y()) * (b.z() + a.z());
        n.y() += (a.x() + b.x()) * (b.z() - a.z());
        n.z() += (a.y() + b.y()) * (b.x() - a.x());
    }
    if (flip)
        n = -n;
    // Scaled before it is added, so large and small triangles weigh the same in a point's sum.
    normalizeUnlessTiny(n);
    addToPointSums(pts, 3, offset, n);
}

// The template's bodies are defined in this source, so each kind used elsewhere has to be
// instantiated here; a further kind needs its own line.
template class GU_TriPrimitive<GEO_PrimTriFan>;
template class GU_TriPrimitive<GEO_PrimTriStrip>;

namespace {

template <typename T>
T *
buildTri(GU_Detail *gdp, unsigned type, int npoints, int appendPoints)
{
    // The count is checked before anything is appended, so a refused size leaves the detail
    // unchanged. Zero is accepted.
    if (!gdp || npoints < 0 || npoints > GB_Detail::theMaxElements)
        return nullptr;
    auto *t = dynamic_cast<T *>(gdp->appendPrimitive(type));
    if (!t)
        return nullptr;
    t->setSize(unsigned(npoints));
    // Without appendPoints no points are assigned here, and the caller has to set them.
    if (appendPoints)
        for (int i = 0; i < npoints; i++)
            t->getVertex(unsigned(i)).setPt(gdp->appendPoint());
    return t;
}

// A new point with the position and point values of the vertex's point.
GEO_Point *
copyOfVertexPoint(GU_Detail &gdp, const GEO_Vertex &v)
{
    GEO_Point *np = gdp.appendPoint();
    const GEO_Point *src = v.getPt();
    if (np && src) {
        np->setPos(src->getPos());
        np->getData().copy(src->getData(), gdp.pointAttribs().getDataSize());
    }
    return np;
}

} // namespace

GU_PrimTriFan *
GU_PrimTriFan::build(GU_Detail *gdp, int npoints, int appendPoints)
{
    return buildTri<GU_PrimTriFan>(gdp, GEOPRIMTRIFAN, npoints, appendPoints);
}

GU_PrimTriStrip *
GU_PrimTriStrip::build(GU_Detail *gdp, int npoints, int appendPoints)
{
    return buildTri<GU_PrimTriStrip>(gdp, GEOPRIMTRISTRIP, npoints, appendPoints);
}

GEO_Primitive *
GU_PrimTriFan::convertNew(GU_ConvertParms &parms)
{
    GU_Detail *gdp = guDetail();
    int n = getVertexCount();
    if (!gdp || n < 3 || parms.toType != int(GEOPRIMPOLY))
        return nullptr;
    int vsize = gdp->vertexAttribs().getDataSize();
    // The hub and the previous rim point are carried from triangle to triangle, so neighbours
    // share their points: a fan of 6 vertices becomes 4 triangles on 6 new points, not 12.
    GEO_Point *p0 = copyOfVertexPoint(*gdp, getVertex(0));
    GEO_Point *prev = copyOfVertexPoint(*gdp, getVertex(1));
    GEO_Primitive *last = nullptr;
    for (int i = 2; i < n; i++) {
        GEO_PrimPoly *tri = GU_PrimPoly::build(gdp, 3, 0, 0);
        if (!tri)
            break;
        GEO_Point *pi = copyOfVertexPoint(*gdp, getVertex(unsigned(i)));
        GEO_Point *pts[3] = {p0, prev, pi};
        // The source vertex numbers in the order of pts, so that each corner takes the vertex
        // values that belong to its point.
        const int from[3] = {0, i - 1, i};
        for (int k = 0; k < 3; k++) {
            tri->getVertex(unsigned(k)).setPt(pts[k]);
            tri->getVertex(unsigned(k)).copyAttributes(getVertex(unsigned(from[k])), vsize);
        }
        if (parms.keepGroups)
            joinSourceGroups(*this, tri);
        prev = pi;
        last = tri;
    }
    return last;
}

GEO_Primitive *
GU_PrimTriStrip::convertNew(GU_ConvertParms &parms)
{
    GU_Detail *gdp = guDetail();
    int n = getVertexCount();
    if (!gdp || n < 3 || parms.toType != int(GEOPRIMPOLY))
        return nullptr;
    GEO_Primitive *last = nullptr;
    for (int i = 2; i < n; i++) {
        const GEO_Point *a = getVertex(unsigned(i - 2)).getPt();
        const GEO_Point *b = getVertex(unsigned(i - 1)).getPt();
        const GEO_Point *c = getVertex(unsigned(i)).getPt();
        // Compares points by identity, so different points at one position still make a triangle.
        // The index moves on regardless, which keeps the turning of later triangles right.
        if (a == b || b == c || a == c)
            continue;
        GEO_PrimPoly *tri = GU_PrimPoly::build(gdp, 3, 0, 0);
        if (!tri)
            break;
        tri->copyAttributes(*this);
        if (parms.keepGroups)
            joinSourceGroups(*this, tri);
        // Even triangles are turned so that all of them face alike.
        const int odd[3] = {i - 2, i - 1, i}, even[3] = {i - 2, i, i - 1};
        // Vertices 0 to 4 give (0,2,1), (1,2,3) and (2,4,3). Neighbours run along their shared
        // edge in opposite directions, 2 to 1 and then 1 to 2, which is what makes them face
        // alike.
        const int *from = (i & 1) ? odd : even;
        for (int k = 0; k < 3; k++)
            gdp->copyVertex(&tri->getVertex(unsigned(k)), &getVertex(unsigned(from[k])), 1);
        last = tri;
    }
    return last;
}

void
GU_PrimTriFan::accumulateNormal(int offset)
{
    int n = getVertexCount();
    for (int i = 2; i < n; i++)
        addTriangleNormal(getVertex(0).getPt(), getVertex(unsigned(i - 1)).getPt(),
                          getVertex(unsigned(i)).getPt(), offset, 0);
}

void
GU_PrimTriStrip::accumulateNormal(int offset)
{
    int n = getVertexCount();
    for (int i = 2; i < n; i++) {
        GEO_Point *a = getVertex(unsigned(i - 2)).getPt();
        GEO_Point *b = getVertex(unsigned(i - 1)).getPt();
        GEO_Point *c = getVertex(unsigned(i)).getPt();
        if (a == b || b == c || a == c)
            continue;
        // Negating the normal has the same effect as swapping two corners, so even triangles match
        // the turned ones of convertNew.
        addTriangleNormal(a, b, c, offset, (i & 1) == 0);
    }
}
