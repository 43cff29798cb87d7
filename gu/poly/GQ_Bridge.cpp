// Cutting bridged polygons apart: every loop joined to a polygon by a side
// walked there and back leaves it, as a polygon of its own when nothing lies
// on its other side.

#include "gu/poly/GQ_Detail.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"

#include <algorithm>
#include <vector>

void
GQ_Detail::splitFaceBridges(GQ_FaceRecord *face, int makeFaces)
{
    if (!face || !face->poly || !face->firstEdge || !myGdp)
        return;
    // The loops behind the bridges, found on the face's side records: each
    // bridge side (a, b) walked back later as (b, a) encloses the loop
    // between them.
    struct Side {
        GEO_Point *pt;
        bool openBeyond; // no face on the other side of this side
    };
    std::vector<Side> loop;
    GQ_QuarterEdge *e = face->firstEdge;
    size_t guard = 0;
    do {
        if (e->org() && e->org()->point)
            loop.push_back({e->org()->point, !e->isBridge() && !e->rightFace()});
        e = e->lnext();
    } while (e != face->firstEdge && ++guard <= 2 * myEdges.size());
    // Takes every loop behind a bridge out of loop into cut, in the order
    // found; what stays is the loop without them.
    auto takeLoops = [](std::vector<Side> &loop, std::vector<std::vector<Side>> &cut) {
        bool found = true;
        while (found && loop.size() >= 4) {
            found = false;
            size_t n = loop.size();
            for (size_t k = 0; k < n && !found; k++)
                for (size_t m = k + 2; m < n && !found; m++) {
                    if (loop[k].pt != loop[(m + 1) % n].pt || loop[(k + 1) % n].pt != loop[m].pt)
                        continue;
                    // loop[k + 1 .. m - 1] is the loop behind the bridge (k, k+1),
                    // which comes back as (m, m+1).
                    cut.emplace_back(loop.begin() + long(k) + 1, loop.begin() + long(m));
                    // The rest: up to k and from m + 2 on, without the copy of
                    // loop[k] that ends the returning side (index 0 when it
                    // wraps). loop[k] now starts the side that copy started.
                    Side joined = loop[k];
                    joined.openBeyond = loop[(m + 1) % n].openBeyond;
                    std::vector<Side> rest(loop.begin() + (m + 1 == n ? 1 : 0),
                                           loop.begin() + long(k));
                    rest.push_back(joined);
                    rest.insert(rest.end(), loop.begin() + long(std::min(m + 2, n)), loop.end());
                    loop = rest;
                    found = true;
                }
        }
    };
    std::vector<std::vector<Side>> cut;
    takeLoops(loop, cut);
    // A loop taken out may hold bridges of its own (a hole bridged to
    // another hole): those loops come out of it in turn.
    for (size_t i = 0; i < cut.size(); i++) {
        std::vector<Side> piece = cut[i];
        takeLoops(piece, cut);
        cut[i] = piece;
    }
    if (cut.empty())
        return;
    GEO_PrimPoly *poly = face->poly;
    poly->setSize(0);
    for (const Side &s : loop)
        poly->appendVertex(s.pt);
    for (const auto &inner : cut) {
        if (inner.size() < 3)
            continue;
        // A new polygon when nothing lies beyond the loop's first side (the
        // side after the bridge).
        if (!inner[0].openBeyond)
            continue;
        GEO_PrimPoly *np = GU_PrimPoly::build(myGdp, 0, 0, 0);
        if (!np)
            continue;
        np->getData().copy(poly->getData(), myGdp->primitiveAttribs().getDataSize());
        for (const Side &s : inner)
            np->appendVertex(s.pt);
        if (myGroup)
            myGroup->add(np);
        myBridgePieces.push_back(np);
    }
    (void)makeFaces;
}

void
GQ_Detail::splitBridges(int makeFaces)
{
    if (!myGdp)
        return;
    myBridgePieces.clear();
    std::vector<GEO_PrimPoly *> all;
    bool any = false;
    for (auto &f : myFaces)
        if (f && f->poly) {
            all.push_back(f->poly);
            if (f->flags & GQ_BRIDGE) {
                splitFaceBridges(f.get(), makeFaces);
                f->flags &= ~GQ_BRIDGE;
                any = true;
            }
        }
    if (!any || !makeFaces)
        return;
    // The structure is made again over the polygons it held and the new
    // ones, so that every loop is a face of its own.
    all.insert(all.end(), myBridgePieces.begin(), myBridgePieces.end());
    GB_PrimitiveGroupList &groups = myGdp->primitiveGroups();
    GB_PrimitiveGroup *g = groups.newGroup("__gq_bridge_split", 1);
    if (!g)
        return;
    for (GEO_PrimPoly *p : all)
        g->add(p);
    clearRecords();
    if (GB_PrimitiveGroup *bridges = build(g, myFuseScale))
        myGdp->destroyPrimitiveGroup(bridges);
    groups.destroyGroup(g);
}
