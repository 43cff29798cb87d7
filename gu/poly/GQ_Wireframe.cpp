// Wireframe: a tube along every edge of the structure and every side of the
// open polygons and a rod along every particle's velocity, with a sphere at
// every joint when corners are round.

#include "gu/poly/GQ_Detail.h"

#include "geo/GB_Group.h"
#include "geo/GEO_PrimPart.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "util/UT_Interrupt.h"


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
            else
                pointSphere(myPoints[i].get(), radius);
        }
    for (size_t i = 0; i < myEdges.size() && !stop; i++) {
        if ((i & 255) == 0 && intr.opInterrupt()) {
            stop = true;
            break;
        }
        edgeTube(edge(int(i)), radius, endCaps);
    }
    // Open polygons and particle systems of the detail (of the current
    // group when there is one). Their vertices and particles are polled
    // as well, so that one large polygon or system can be stopped.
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
            unsigned n = 0;
            for (GEO_Particle *p = part->headLive(); p; p = p->next(), n++) {
                if ((n & 255) == 0 && intr.opInterrupt()) {
                    stop = true;
                    break;
                }
                GEO_Point *pt = p->getPt();
                if (!pt)
                    continue;
                const UT_Vector4 &pos = pt->getPos();
                const float *v = pt->getData().floatAt(velocity);
                UT_Vector4 start(pos.x() - scale * v[0], pos.y() - scale * v[1],
                                 pos.z() - scale * v[2], pos.w());
                GU_Detail::addEdgeTube(myGdp, radius, endCaps, pt, start, 1);
                if (roundCorners) {
                    GEO_Point *end = myGdp->appendPoint(
                        UT_Vector4(start.x(), start.y(), start.z(), 1), pt->getData(), 0);
                    GU_Detail::addJointSphere(myGdp, radius, end);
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
                GU_Detail::addJointSphere(myGdp, radius, pt);
        };
        sphere(poly->getVertex(0).getPt());
        for (int v = 1; v < poly->getVertexCount(); v++) {
            if ((v & 255) == 0 && intr.opInterrupt()) {
                stop = true;
                break;
            }
            GEO_Point *pt = poly->getVertex(unsigned(v)).getPt();
            sphere(pt);
            GEO_Point *prev = poly->getVertex(unsigned(v - 1)).getPt();
            if (prev && pt)
                GU_Detail::addEdgeTube(myGdp, radius, endCaps, prev, pt->getPos(), 0);
        }
    }
    intr.opEnd();
}

GEO_Primitive *
GQ_Detail::edgeTube(GQ_QuarterEdge *e, float radius, int endCaps)
{
    if (!e || !myGdp)
        return nullptr;
    GQ_PointRecord *o = e->org(), *d = e->lnext() ? e->lnext()->org() : nullptr;
    if (!o || !d || !o->point || !d->point)
        return nullptr;
    return GU_Detail::addEdgeTube(myGdp, radius, endCaps, o->point, d->point->getPos(), 0);
}

GEO_Primitive *
GQ_Detail::pointSphere(GQ_PointRecord *rec, float radius)
{
    if (!rec || !rec->point || !myGdp)
        return nullptr;
    return GU_Detail::addJointSphere(myGdp, radius, rec->point);
}
