// Group builders over the structure: polygons and points of the open
// boundaries, and the points within a number of edges of a point.

#include "gu/poly/GQ_Detail.h"

#include "geo/GB_Group.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Poll.h"
#include "util/UT_IntArray.h"
#include "util/UT_Interrupt.h"

#include <deque>
#include <utility>
#include <vector>

void
GQ_Detail::boundaryPolygonGroup(GB_PrimitiveGroup *grp)
{
    GU_Poll intr(myInterrupt);
    if (!intr.opStart("Create Boundary Polygon Group")) {
        intr.opEnd();
        return;
    }
    for (auto &b : myEdges)
        if (b)
            b->q[0].clearFlags(GQ_VISITED);
    unsigned counter = 0;
    for (size_t i = myEdges.size(); i-- > 0;) {
        if ((counter++ & 511) == 0 && intr.opInterrupt())
            break;
        GQ_QuarterEdge *e = edge(int(i));
        if (!e || (e->flags() & (GQ_BRIDGE | GQ_VISITED)) || !GQisBoundary(e))
            continue;
        if (!e->leftFace())
            e = e->sym();
        if (GQ_FaceRecord *f = e->leftFace())
            grp->add(f->poly);
    }
    intr.opEnd();
}

void
GQ_Detail::boundaryPointGroup(GB_PointGroup *grp, UT_IntArray *loopEnds)
{
    GU_Poll intr(myInterrupt);
    if (!intr.opStart("Create Boundary Point Group")) {
        intr.opEnd();
        return;
    }
    if (loopEnds)
        loopEnds->clear();
    for (auto &b : myEdges)
        if (b) {
            b->q[0].addFlags(GQ_VISITED);
            b->q[2].addFlags(GQ_VISITED);
        }
    unsigned counter = 0;
    int remaining = 0;
    GQ_QuarterEdge *start = nullptr;
    bool stop = false;
    for (size_t i = myEdges.size(); i-- > 0;) {
        if ((counter++ & 511) == 0 && intr.opInterrupt()) {
            stop = true;
            break;
        }
        GQ_QuarterEdge *e = edge(int(i));
        if (!e || !GQisBoundary(e))
            continue;
        e->clearFlags(GQ_VISITED);
        e->sym()->clearFlags(GQ_VISITED);
        remaining++;
        start = e;
    }
    int index = -1, loops = 0;
    // Every edge at or above this index has been visited: the walk only
    // adds visits, so the search for the next loop's start goes on from
    // where the last one stopped, and all of them together pass over the
    // edges once.
    size_t unvisitedBelow = myEdges.size();
    GQ_QuarterEdge *q = stop ? nullptr : start;
    // Every step visits one boundary edge, so the walk ends after at most
    // that many steps.
    while (q) {
        if ((counter++ & 511) == 0 && intr.opInterrupt())
            break;
        GQ_PointRecord *o = q->org();
        if (o && o->point) {
            grp->add(o->point, 1);
            index++;
        }
        q->addFlags(GQ_VISITED);
        q->sym()->addFlags(GQ_VISITED);
        if (--remaining <= 0)
            break;
        GQ_QuarterEdge *ln = q->lnext();
        GQ_QuarterEdge *c = ln->onext();
        GQ_QuarterEdge *found = nullptr;
        for (;;) {
            if (!(c->flags() & GQ_VISITED)) {
                found = c;
                break;
            }
            if (c == ln)
                break;
            c = c->onext();
        }
        if (!found) {
            if (loopEnds)
                (*loopEnds)(unsigned(loops)) = index;
            loops++;
            for (; unvisitedBelow > 0; unvisitedBelow--) {
                GQ_QuarterEdge *e = edge(int(unvisitedBelow - 1));
                if (e && !(e->flags() & GQ_VISITED)) {
                    found = e;
                    break;
                }
            }
        }
        q = found;
    }
    if (loopEnds && index >= 0)
        (*loopEnds)(unsigned(loops)) = index;
    intr.opEnd();
}

void
GQ_Detail::groupNeighbourPoints(GEO_Point *start, int depth, GB_PointGroup *grp)
{
    std::vector<GQ_PointRecord *> seeds;
    if (GQ_PointRecord *r = recordOf(start))
        seeds.push_back(r);
    growPointGroup(seeds, depth, grp);
}

void
GQ_Detail::groupNeighbourPoints(const GB_PointGroup &from, int depth, GB_PointGroup *grp)
{
    std::vector<GQ_PointRecord *> seeds;
    for (auto &p : myPoints)
        if (p && p->point && from.contains(p->point))
            seeds.push_back(p.get());
    growPointGroup(seeds, depth, grp);
}

void
GQ_Detail::growPointGroup(const std::vector<GQ_PointRecord *> &seeds, int depth,
                          GB_PointGroup *grp)
{
    if (!grp)
        return;
    for (auto &p : myPoints)
        if (p)
            p->flags &= ~GQ_VISITED;
    // One breadth-first walk from every seed at once: each point is reached
    // once, at its fewest edges from the nearest seed, so the union of the
    // seeds' neighbourhoods costs one pass however many seeds there are.
    std::deque<std::pair<GQ_PointRecord *, int>> queue;
    for (GQ_PointRecord *r : seeds) {
        if (!r->firstEdge || (r->flags & GQ_VISITED))
            continue;
        r->flags |= GQ_VISITED;
        if (r->point)
            grp->add(r->point);
        queue.emplace_back(r, 0);
    }
    GU_Poll intr(myInterrupt);
    unsigned counter = 0;
    while (!queue.empty()) {
        if ((counter++ & 4095) == 0 && intr.opInterrupt())
            break;
        GQ_PointRecord *r = queue.front().first;
        int d = queue.front().second;
        queue.pop_front();
        if (d >= depth || !r->firstEdge)
            continue;
        GQ_QuarterEdge *q = r->firstEdge;
        do {
            GQ_QuarterEdge *s = q->sym();
            GQ_QuarterEdge *t = s;
            do {
                GQ_PointRecord *o = t->org();
                if (o && !(o->flags & GQ_VISITED)) {
                    o->flags |= GQ_VISITED;
                    if (o->point)
                        grp->add(o->point);
                    queue.emplace_back(o, d + 1);
                }
                t = t->onext();
            } while (t != s);
            q = q->onext();
        } while (q != r->firstEdge);
    }
    for (auto &p : myPoints)
        if (p)
            p->flags &= ~GQ_VISITED;
}
