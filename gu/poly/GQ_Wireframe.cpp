// Wireframe: a tube along every edge of the structure and every side of the
// open polygons and a rod along every particle's velocity, with a sphere at
// every joint when corners are round.

#include "gu/poly/GQ_Detail.h"

#include "geo/GB_Group.h"
#include "geo/GEO_PrimPart.h"
#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "util/UT_Interrupt.h"

#include <cmath>

GEO_Primitive *
GQ_Detail::addJointSphere(GU_Detail *gdp, float radius, GEO_Point *pt)
{
    auto *s = dynamic_cast<GEO_PrimSphere *>(gdp->appendPrimitive(GEOPRIMSPHERE));
    if (!s)
        return nullptr;
    s->getVertex(0).setPt(pt);
    s->setAxes(UT_Vector3(radius, 0, 0), UT_Vector3(0, radius, 0), UT_Vector3(0, 0, radius));
    return s;
}

GEO_Primitive *
GQ_Detail::addEdgeTube(GU_Detail *gdp, float radius, int endCaps, GEO_Point *start,
                       const UT_Vector4 &end, int copyAttributes)
{
    auto *t = dynamic_cast<GEO_PrimTube *>(gdp->appendPrimitive(GEOPRIMTUBE));
    if (!t)
        return nullptr;
    // The unit tube runs along its y axis from -0.5 to 0.5 with radius 1:
    // its y axis is the edge, x and z span the radius across it.
    const UT_Vector4 &a = start->getPos();
    UT_Vector3 d(end.x() - a.x(), end.y() - a.y(), end.z() - a.z());
    UT_Vector3 n = d;
    double l = std::sqrt(n.length2());
    if (l > 0)
        n *= float(1.0 / l);
    else
        n = UT_Vector3(0, 1, 0);
    UT_Vector3 other = std::fabs(n.x()) < 0.9f ? UT_Vector3(1, 0, 0) : UT_Vector3(0, 1, 0);
    UT_Vector3 u = cross(other, n);
    u *= float(1.0 / std::sqrt(u.length2()));
    UT_Vector3 w = cross(n, u);
    u *= radius;
    w *= radius;
    t->setAxes(u, d, w);
    t->setClosed(endCaps);
    GEO_Point *c = copyAttributes ? gdp->appendPoint(a, start->getData(), 0) : gdp->appendPoint();
    c->setPos(UT_Vector4(0.5f * (a.x() + end.x()), 0.5f * (a.y() + end.y()),
                         0.5f * (a.z() + end.z()), 1));
    t->getVertex(0).setPt(c);
    return t;
}

void
GQ_Detail::makeWireframe(float radius, int roundCorners, int endCaps)
{
    if (!myGdp)
        return;
    GU_Poll intr(myInterrupt);
    if (!intr.opStart("Making Wireframe")) {
        intr.opEnd();
        return;
    }
    bool stop = false;
    if (roundCorners)
        for (size_t i = 0; i < myPoints.size() && !stop; i++) {
            if ((i & 255) == 0 && intr.opInterrupt())
                stop = true;
            else if (myPoints[i] && myPoints[i]->point)
                addJointSphere(myGdp, radius, myPoints[i]->point);
        }
    for (size_t i = 0; i < myEdges.size() && !stop; i++) {
        if ((i & 255) == 0 && intr.opInterrupt()) {
            stop = true;
            break;
        }
        GQ_QuarterEdge *e = edge(int(i));
        if (!e)
            continue;
        GQ_PointRecord *o = e->org(), *d = e->lnext()->org();
        if (o && d && o->point && d->point)
            addEdgeTube(myGdp, radius, endCaps, o->point, d->point->getPos(), 0);
    }
    // Open polygons and particle systems of the detail (of the current
    // group when there is one).
    int velocity = myGdp->findVelocityAttribute(0);
    unsigned count = myGdp->numPrimitives();
    for (unsigned i = 0; i < count && !stop; i++) {
        if ((i & 255) == 0 && intr.opInterrupt())
            break;
        GEO_Primitive *prim = myGdp->primitive(i);
        if (myGroup && !myGroup->contains(prim))
            continue;
        if (prim->getTypeId() == GEOPRIMPART) {
            // A rod from each particle back along its velocity, for the
            // render types drawn as spheres, circles, lines and tubes.
            auto *part = static_cast<GEO_PrimPart *>(prim);
            if (velocity < 0 || (part->getRenderAttribs().type & 4))
                continue;
            float scale = part->getRenderAttribs().blur;
            for (GEO_Particle *p = part->headLive(); p; p = p->next()) {
                GEO_Point *pt = p->getPt();
                if (!pt)
                    continue;
                const UT_Vector4 &pos = pt->getPos();
                const float *v = pt->getData().floatAt(velocity);
                UT_Vector4 start(pos.x() - scale * v[0], pos.y() - scale * v[1],
                                 pos.z() - scale * v[2], pos.w());
                addEdgeTube(myGdp, radius, endCaps, pt, start, 1);
                if (roundCorners) {
                    GEO_Point *end = myGdp->appendPoint(
                        UT_Vector4(start.x(), start.y(), start.z(), 1), pt->getData(), 0);
                    addJointSphere(myGdp, radius, end);
                }
            }
            continue;
        }
        if (prim->getTypeId() != GEOPRIMPOLY)
            continue;
        auto *poly = static_cast<GEO_PrimPoly *>(prim);
        if (poly->isClosed() || poly->getVertexCount() < 1)
            continue;
        auto sphere = [&](GEO_Point *pt) {
            if (roundCorners && pt && !recordOf(pt))
                addJointSphere(myGdp, radius, pt);
        };
        sphere(poly->getVertex(0).getPt());
        for (int v = 1; v < poly->getVertexCount(); v++) {
            GEO_Point *pt = poly->getVertex(unsigned(v)).getPt();
            sphere(pt);
            GEO_Point *prev = poly->getVertex(unsigned(v - 1)).getPt();
            if (prev && pt)
                addEdgeTube(myGdp, radius, endCaps, prev, pt->getPos(), 0);
        }
    }
    intr.opEnd();
}
