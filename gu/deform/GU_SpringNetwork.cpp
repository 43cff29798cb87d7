#include "gu/deform/GU_SpringNetwork.h"

#include <cmath>

#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "util/UT_Budget.h"

namespace {

enum : unsigned {
    FACE_TYPES = 0xF, // polygons, NURB and Bezier curves
    HULL_TYPES = 0xF0 // meshes, NURB and Bezier surfaces
};
static_assert(((GEOPRIMPOLY | GEOPRIMCURVES) & ~FACE_TYPES) == 0,
              "every face type lies in the face bits");
static_assert(((GEOPRIMMESH | GEOPRIMSPLINESURFS) & ~HULL_TYPES) == 0,
              "every hull type lies in the hull bits");

UT_Vector3 pointPos(const GEO_Point *p)
{
    const UT_Vector4 &v = p->getPos();
    return UT_Vector3(v.x(), v.y(), v.z());
}

UT_Vector3 pointVector(const GEO_Point *p, int offset)
{
    const float *f = p->getData().floatAt(offset);
    return UT_Vector3(f[0], f[1], f[2]);
}

float pointFloat(const GEO_Point *p, int offset)
{
    return *p->getData().floatAt(offset);
}

} // namespace

GU_SpringNetwork::GU_SpringNetwork()
{
    mySnapshot.setFlags(GU_DetailSnapshot::ALL);
}

GU_SpringNetwork::~GU_SpringNetwork()
{
    clear();
}

void GU_SpringNetwork::clear()
{
    myHeads.clear();
    mySprings.clear();
}

void GU_SpringNetwork::rebuild(const GU_Detail *detail, const GB_PrimitiveGroup *group,
                               int force, UT_FrameBudget *frame)
{
    if (!detail)
        return;
    // Empty holders: never built, or the last build was stopped.
    if (!force && !myHeads.empty() && !mySnapshot.hasChanged(*detail))
        return;
    clear();
    myHeads.assign(detail->points().entries(), -1);
    // A long trail makes millions of springs: the frame's budget is asked
    // after every 65536 springs made. A stopped build keeps no springs and
    // records nothing, so the next cook builds again.
    size_t askAt = 65536;
    const GEO_PrimList &prims = detail->primitives();
    for (const GEO_Primitive *prim = prims.head(group); prim; prim = prims.next(prim, group)) {
        addPrimitive(prim);
        if (frame && mySprings.size() >= askAt) {
            askAt = mySprings.size() + 65536;
            if (!frame->checkClock() && !frame->poll()) {
                clear();
                return;
            }
        }
    }
    mySnapshot.record(*detail);
}

void GU_SpringNetwork::addPair(const GEO_Point *p, const GEO_Point *q)
{
    const int a = p->getNum(), b = q->getNum();
    // A point past the list (a primitive added to another detail) holds
    // nothing: both springs of the pair need their holders.
    if (a < 0 || b < 0 || a >= pointCount() || b >= pointCount())
        return;
    UT_Vector3 d = pointPos(q) - pointPos(p);
    const float rest = float(d.length());
    mySprings.push_back(GU_Spring{myHeads[a], a, b, rest, UT_Vector3(0, 0, 0)});
    myHeads[a] = int(mySprings.size()) - 1;
    mySprings.push_back(GU_Spring{myHeads[b], b, a, rest, UT_Vector3(0, 0, 0)});
    myHeads[b] = int(mySprings.size()) - 1;
}

void GU_SpringNetwork::addPrimitive(const GEO_Primitive *prim)
{
    if (!prim)
        return;
    const unsigned type = prim->getTypeId();
    if (type & FACE_TYPES) {
        const GEO_Face *face = static_cast<const GEO_Face *>(prim);
        const int n = face->getVertexCount();
        if (n < 1)
            return;
        // A closed face of one vertex joins that point to itself: a pair of
        // zero length, which never pulls.
        if (face->isClosed())
            addPair(face->getVertex(n - 1).getPt(), face->getVertex(0).getPt());
        for (int i = 0; i + 1 < n; i++)
            addPair(face->getVertex(i).getPt(), face->getVertex(i + 1).getPt());
    } else if (type & HULL_TYPES) {
        const GEO_Hull *hull = static_cast<const GEO_Hull *>(prim);
        const int rows = int(hull->getNumRows()), cols = int(hull->getNumCols());
        // Along each column, consecutive rows (the closing pair first when
        // the rows wrap); then along each row, consecutive columns.
        for (int c = 0; c < cols; c++) {
            if (hull->isWrappedV() && rows > 0)
                addPair(hull->getVertex(rows - 1, c).getPt(), hull->getVertex(0, c).getPt());
            for (int r = 0; r + 1 < rows; r++)
                addPair(hull->getVertex(r, c).getPt(), hull->getVertex(r + 1, c).getPt());
        }
        for (int r = 0; r < rows; r++) {
            if (hull->isWrappedU() && cols > 0)
                addPair(hull->getVertex(r, cols - 1).getPt(), hull->getVertex(r, 0).getPt());
            for (int c = 0; c + 1 < cols; c++)
                addPair(hull->getVertex(r, c).getPt(), hull->getVertex(r, c + 1).getPt());
        }
    }
}

void GU_SpringNetwork::computeForces(const GU_Detail *detail, int mode, float restScale,
                                     int restScaleOffset, int velocityOffset, float dt)
{
    if (!detail)
        return;
    const GEO_PointList &points = detail->points();
    const int npts = int(points.entries());
    for (GU_Spring &s : mySprings) {
        // A network built from more points than the detail now has leaves
        // the springs past its end without force.
        if (s.a >= npts || s.b >= npts) {
            s.force = UT_Vector3(0, 0, 0);
            continue;
        }
        const GEO_Point *pa = points.entry(s.a);
        const GEO_Point *pb = points.entry(s.b);
        UT_Vector3 d;
        if (velocityOffset >= 0)
            d = (pointPos(pb) + pointVector(pb, velocityOffset) * dt) -
                (pointPos(pa) + pointVector(pa, velocityOffset) * dt);
        else
            d = pointPos(pb) - pointPos(pa);
        float scale = restScale;
        if (restScaleOffset >= 0) {
            const float va = pointFloat(pa, restScaleOffset);
            const float vb = pointFloat(pb, restScaleOffset);
            // A zero value would make the rest length infinite and the force
            // not a number: such a spring adds no force.
            if (va == 0.0f || vb == 0.0f) {
                s.force = UT_Vector3(0, 0, 0);
                continue;
            }
            scale = (1.0f / vb + 1.0f / va) * 0.5f;
        }
        const float len = float(d.normalize());
        float f;
        switch (mode) {
        case GU_SPRING_HOOKE:
            f = len - scale * s.restLength;
            break;
        case GU_SPRING_NORMALIZE:
            f = len - scale * s.restLength;
            if (s.restLength > 0.001f)
                f /= s.restLength;
            break;
        default:
            s.force = d;
            continue;
        }
        s.force = d * f;
        if (!std::isfinite(s.force.x()) || !std::isfinite(s.force.y()) ||
            !std::isfinite(s.force.z()))
            s.force = UT_Vector3(0, 0, 0);
    }
}

void GU_SpringNetwork::getForce(int pointNumber, UT_Vector3 &force, float scale) const
{
    force = UT_Vector3(0, 0, 0);
    for (int i = head(pointNumber); i >= 0; i = mySprings[i].next)
        force += mySprings[i].force;
    force *= scale;
}

void GU_SpringNetwork::getForce(const GEO_Point *point, UT_Vector3 &force, float scale,
                                int scaleOffset) const
{
    if (!point) {
        force = UT_Vector3(0, 0, 0);
        return;
    }
    getForce(point->getNum(), force, scaleOffset >= 0 ? pointFloat(point, scaleOffset) : scale);
}
