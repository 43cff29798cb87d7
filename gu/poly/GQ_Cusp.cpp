// Cusping: the points along sharp and open edges are split so that every fan
// of polygons between two such edges gets a point of its own.

#include "gu/poly/GQ_Detail.h"

#include "geo/GB_Group.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "util/UT_Interrupt.h"

#include <cmath>
#include <vector>

namespace {

// The threshold on the dot product of two unit normals for an angle in
// degrees (1/180 taken as a float).
float
cuspThreshold(float angle)
{
    return float(std::cos(double(angle * 0.0055555557f) * 3.14159265358979323846));
}

// Doubles an edge that has a face on both sides: the copy e2 leaves the same
// point beside q (next counter-clockwise) and takes q's left face; q keeps
// its right face. The gap between them has no face.
GQ_QuarterEdge *
doubleEdge(GQ_Detail &gq, GQ_QuarterEdge *q)
{
    GQ_FaceRecord *left = q->leftFace();
    GQ_QuarterEdge *e2 = gq.appendEdge();
    e2->setOrg(q->org());
    e2->sym()->setOrg(q->sym()->org());
    GQ_QuarterEdge::splice(e2, q);
    GQ_QuarterEdge::splice(e2->sym(), q->sym()->oprev());
    q->setLeftFace(nullptr);
    e2->setLeftFace(left);
    e2->setRightFace(nullptr);
    e2->addFlags(GQ_EDGE_CUSP);
    e2->sym()->addFlags(GQ_EDGE_CUSP);
    if (left && left->firstEdge == q)
        left->firstEdge = e2;
    return e2;
}

} // namespace

void
GQ_Detail::cuspPoint(GQ_PointRecord *p)
{
    if (!p || !p->firstEdge)
        return;
    // Double every marked edge leaving p that has a face on both sides, so
    // that fans end wherever there is no face.
    std::vector<GQ_QuarterEdge *> ring;
    GQ_QuarterEdge *e = p->firstEdge;
    do {
        ring.push_back(e);
        e = e->onext();
    } while (e != p->firstEdge && ring.size() <= myEdges.size() * 2);
    for (GQ_QuarterEdge *q : ring)
        if ((q->flags() & GQ_EDGE_CUSP) && q->leftFace() && q->rightFace() && q->isLinked())
            doubleEdge(*this, q);

    // The gaps: edges whose left side has no face. Each fan runs from the
    // edge after one gap to the next gap's edge.
    std::vector<GQ_QuarterEdge *> gaps;
    e = p->firstEdge;
    size_t guard = 0;
    do {
        if (!e->leftFace())
            gaps.push_back(e);
        e = e->onext();
    } while (e != p->firstEdge && ++guard <= myEdges.size() * 2);
    if (gaps.size() < 2)
        return;
    // Peel off every fan but the last, each onto a point of its own:
    // splicing the first gap's edge with a later gap's edge cuts the fan
    // between them out of the ring.
    GQ_QuarterEdge *g0 = gaps[0];
    for (size_t k = 1; k < gaps.size(); k++) {
        GQ_QuarterEdge *start = g0->onext();
        GQ_QuarterEdge::splice(g0, gaps[k]);
        GQ_PointRecord *s = appendPoint(p);
        s->firstEdge = start;
        GQ_QuarterEdge *q = start;
        size_t n = 0;
        do {
            q->setOrg(s);
            if (GQ_FaceRecord *f = q->leftFace())
                replaceVertexPoint(f, p->point, s->point, 1);
            q = q->onext();
        } while (q != start && ++n <= myEdges.size() * 2);
    }
    p->firstEdge = g0;
}

void
GQ_Detail::cusp(float angle)
{
    GU_Poll intr(myInterrupt);
    if (!intr.opStart("Cusping Polygons")) {
        intr.opEnd();
        return;
    }
    float c = cuspThreshold(angle);
    for (auto &p : myPoints)
        if (p)
            p->counter = 0;
    bool stop = intr.opInterrupt() != 0;
    if (!stop)
        for (size_t i = myFaces.size(); i-- > 0;)
            if (myFaces[i])
                myFaces[i]->getNormal();
    for (size_t i = 0; !stop && i < myEdges.size(); i++) {
        if ((i & 255) == 0 && intr.opInterrupt()) {
            stop = true;
            break;
        }
        GQ_QuarterEdge *e = edge(int(i));
        if (!e || e->isBridge())
            continue;
        GQ_FaceRecord *l = e->leftFace(), *r = e->rightFace();
        GQ_PointRecord *o = e->org(), *d = e->dest();
        bool mark = false;
        if (e->isLinked() && l && r) {
            if (dot(r->getNormal(), l->getNormal()) < c) {
                mark = true;
                if (o)
                    o->counter++;
                if (d)
                    d->counter++;
            }
        } else if (!r) {
            mark = true;
            if (o)
                o->counter++;
        } else if (!l) {
            mark = true;
            if (d)
                d->counter++;
        }
        if (mark) {
            e->addFlags(GQ_EDGE_CUSP);
            e->sym()->addFlags(GQ_EDGE_CUSP);
        }
    }
    if (!stop) {
        for (size_t i = myPoints.size(); i-- > 0;) {
            if ((i & 255) == 0 && intr.opInterrupt())
                break;
            GQ_PointRecord *p = myPoints[i].get();
            if (p && p->counter > 1)
                cuspPoint(p);
        }
    }
    for (auto &b : myEdges)
        if (b) {
            b->q[0].clearFlags(GQ_EDGE_CUSP);
            b->q[2].clearFlags(GQ_EDGE_CUSP);
        }
    for (auto &p : myPoints)
        if (p)
            p->counter = 0;
    intr.opEnd();
}

void
GQ_Detail::createCuspGroup(float angle, GB_PrimitiveGroup *grp)
{
    GU_Poll intr(myInterrupt);
    if (!intr.opStart("Create Cusping Group")) {
        intr.opEnd();
        return;
    }
    float c = cuspThreshold(angle) + 1e-5f;
    unsigned counter = 0;
    bool stop = false;
    for (size_t i = myFaces.size(); i-- > 0 && !stop;) {
        if ((counter++ & 255) == 0 && intr.opInterrupt())
            stop = true;
        else if (myFaces[i])
            myFaces[i]->getNormal();
    }
    for (size_t i = 0; i < myEdges.size() && !stop; i++) {
        if ((counter++ & 255) == 0 && intr.opInterrupt())
            break;
        GQ_QuarterEdge *e = edge(int(i));
        if (!e || e->isBridge() || !e->isLinked())
            continue;
        GQ_FaceRecord *l = e->leftFace(), *r = e->rightFace();
        if (l && r && dot(r->getNormal(), l->getNormal()) < c) {
            grp->add(l->poly);
            grp->add(r->poly);
        }
    }
    intr.opEnd();
}
