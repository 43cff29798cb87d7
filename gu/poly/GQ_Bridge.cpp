// Cutting bridged polygons apart: every loop joined to a polygon by a side
// walked there and back leaves it, as a polygon of its own when nothing lies
// on its other side.

#include "gu/poly/GQ_Detail.h"

#include "gu/poly/GQ_BridgeWork.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"

#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

// A side of a loop by its end points and its place in the loop, ordered by
// the points, then the place.
struct SideAt {
    const GEO_Point *from;
    const GEO_Point *to;
    size_t place;
    bool operator<(const SideAt &o) const
    {
        const std::less<const GEO_Point *> before;
        if (from != o.from)
            return before(from, o.from);
        if (to != o.to)
            return before(to, o.to);
        return place < o.place;
    }
};

} // namespace

int
GQ_Detail::splitFaceBridges(GQ_FaceRecord *face, int makeFaces)
{
    if (!face || !face->poly || !face->firstEdge || !myGdp)
        return 1;
    GQ_BridgeWork work = {myInterrupt, UTcookingBudget(myInterrupt)};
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
    // found; what stays is the loop without them. False when the work's
    // poll stopped it.
    auto takeLoops = [&work](std::vector<Side> &loop, std::vector<std::vector<Side>> &cut) {
        std::vector<SideAt> sides;
        for (;;) {
            const size_t n = loop.size();
            if (n < 4)
                return true;
            // The first bridge: the smallest k whose side (k, k+1) comes
            // back as a later side (m, m+1), m >= k + 2, and of those the
            // smallest m. The sides sorted by their end points and place
            // answer each k by one search, not a scan of the loop.
            sides.clear();
            for (size_t m = 0; m < n; m++)
                sides.push_back({loop[m].pt, loop[(m + 1) % n].pt, m});
            std::sort(sides.begin(), sides.end());
            size_t log = 1;
            while ((size_t(1) << log) < n)
                log++;
            if (!work.count(int64_t(n * (log + 2))))
                return false;
            size_t k = 0, m = n;
            for (; k + 2 < n; k++) {
                if ((k & 4095) == 4095 && !work.count(int64_t(4096 * log)))
                    return false;
                const SideAt back = {loop[k + 1].pt, loop[k].pt, k + 2};
                auto at = std::lower_bound(sides.begin(), sides.end(), back);
                if (at != sides.end() && at->from == back.from && at->to == back.to) {
                    m = at->place;
                    break;
                }
            }
            if (m == n)
                return true;
            // loop[k + 1 .. m - 1] is the loop behind the bridge (k, k+1),
            // which comes back as (m, m+1).
            cut.emplace_back(loop.begin() + long(k) + 1, loop.begin() + long(m));
            // The rest: up to k and from m + 2 on, without the copy of
            // loop[k] that ends the returning side (index 0 when it wraps).
            // loop[k] now starts the side that copy started.
            Side joined = loop[k];
            joined.openBeyond = loop[(m + 1) % n].openBeyond;
            std::vector<Side> rest(loop.begin() + (m + 1 == n ? 1 : 0),
                                   loop.begin() + long(k));
            rest.push_back(joined);
            rest.insert(rest.end(), loop.begin() + long(std::min(m + 2, n)), loop.end());
            loop = rest;
        }
    };
    std::vector<std::vector<Side>> cut;
    if (!takeLoops(loop, cut))
        return 0;
    // A loop taken out may hold bridges of its own (a hole bridged to
    // another hole): those loops come out of it in turn.
    for (size_t i = 0; i < cut.size(); i++) {
        std::vector<Side> piece = cut[i];
        if (!takeLoops(piece, cut))
            return 0;
        cut[i] = piece;
    }
    if (cut.empty())
        return 1;
    GEO_PrimPoly *poly = face->poly;
    // The loops leave the polygon by losing every vertex that refers to
    // one of their points: the vertices that stay keep their places and
    // their vertex values. All go in one pass: deleting them one by one
    // would move the vertices after each, a time that grows with the
    // loops' vertices times the rest's. The loops' points are looked up in
    // a sorted list of their own, so that the work follows the face, never
    // the detail's point count (a detail may hold a great many faces with
    // holes). A point the outline keeps as well (a hole touching it) would
    // lose the outline its vertex: such a polygon is made again from the
    // outline's points instead.
    std::vector<const GEO_Point *> gone;
    for (const auto &inner : cut)
        for (const Side &s : inner)
            gone.push_back(s.pt);
    std::sort(gone.begin(), gone.end());
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    auto isGone = [&gone](const GEO_Point *pt) {
        return pt && std::binary_search(gone.begin(), gone.end(), pt);
    };
    bool shared = false;
    for (const Side &s : loop)
        shared = shared || isGone(s.pt);
    if (shared) {
        poly->setSize(0);
        for (const Side &s : loop)
            poly->appendVertex(s.pt);
    } else {
        poly->deleteVerticesWhere([&](const GEO_Vertex &v) { return isGone(v.getPt()); });
        poly->removeRepeatedPoints();
    }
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
        np->removeRepeatedPoints();
        if (myGroup)
            myGroup->add(np);
        myBridgePieces.push_back(np);
    }
    (void)makeFaces;
    return 1;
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
                // A split the interrupt or the budget stopped leaves the
                // face and the rest as they are.
                if (!splitFaceBridges(f.get(), makeFaces))
                    return;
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
    GB_PrimitiveGroup *g = groups.newWorkingGroup("__gq_bridge_split", 1);
    if (!g)
        return;
    for (GEO_PrimPoly *p : all)
        g->add(p);
    clearRecords();
    if (GB_PrimitiveGroup *bridges = build(g, myFuseScale))
        myGdp->destroyPrimitiveGroup(bridges);
    groups.destroyGroup(g);
}
