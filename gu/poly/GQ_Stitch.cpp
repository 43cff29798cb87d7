// Stitching: boundary edges are collected into chains cut at corners, and
// every pair of chains within a tolerance of each other is made to meet by
// snapping points or by inserting points into the polygons beside them.

#include "gu/poly/GQ_Detail.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_Primitive.h"
#include "util/UT_Interrupt.h"

#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

GQ_StitchParms::GQ_StitchParms() = default;

namespace {

UT_Vector3
stitchPos(const GEO_Point *p)
{
    return UT_Vector3(p->getPos().x(), p->getPos().y(), p->getPos().z());
}

// Normalised when the squared length is a usable normal and not 1; the
// length before.
double
stitchNormalise(UT_Vector3 &d)
{
    double l2 = d.length2();
    double l = std::sqrt(l2);
    if (l2 > 1.17549435e-38 && l2 != 1.0)
        d *= float(1.0 / l);
    return l;
}

// The closest point of face to p within maxDist through the primitive's own
// distance query (its cached tree of edge runs): 1 with the distance and u
// (the leaving vertex's index plus the fraction along its edge), else 0.
// The query's 0 and -1 (interrupted) both count as not found.
int
stitchClosest(GEO_PrimPoly *face, const UT_Vector3 &p, float maxDist, float &dist, float &u)
{
    GU_Primitive *gu = GUprimitive(face);
    return gu && gu->minimumDistanceToPoint(p, maxDist, &dist, &u, nullptr, 1) > 0;
}

void
stitchFreeCaches(GEO_PrimPoly *face)
{
    if (GU_Primitive *gu = GUprimitive(face))
        gu->freeCaches();
}

// After chains i and j were snapped together their points moved (and the
// points fused into them took their place in every polygon), so every
// chain on one of those points holds a tree of positions that no longer
// hold: those trees are dropped, the pair's own among them, and are built
// afresh by the next query that needs them. moved is scratch for the
// points.
void
dropMovedChainTrees(std::vector<GQ_StitchChain> &chains, size_t i, size_t j,
                    std::unordered_set<const GEO_Point *> &moved)
{
    moved.clear();
    for (size_t c : {i, j})
        for (int v = 0; v < chains[c].poly->getVertexCount(); v++)
            moved.insert(chains[c].poly->getVertex(unsigned(v)).getPt());
    for (size_t k = 0; k < chains.size(); k++) {
        GEO_PrimPoly *poly = chains[k].poly;
        bool touched = k == i || k == j;
        for (int v = 0; !touched && v < poly->getVertexCount(); v++)
            touched = moved.count(poly->getVertex(unsigned(v)).getPt()) != 0;
        if (touched)
            stitchFreeCaches(poly);
    }
}

} // namespace

int
GQ_Detail::projectBoundary(GEO_PrimPoly *x, GEO_PrimPoly *y, std::vector<float> &params,
                           float tolerance)
{
    for (int i = 0; i < x->getVertexCount(); i++) {
        float dist = 0, u = 0;
        if (!stitchClosest(y, stitchPos(x->getVertex(unsigned(i)).getPt()), tolerance, dist, u))
            return 0;
        params.push_back(u);
    }
    return 1;
}

void
GQ_Detail::insertBoundaryPoints(GU_Detail *gdp, GEO_PrimPoly *x, const std::vector<float> &params,
                                const std::vector<GEO_PrimPoly *> &polysY,
                                GB_PrimitiveGroup *changed)
{
    for (int i = 0; i < x->getVertexCount() && size_t(i) < params.size(); i++) {
        size_t k = size_t(std::max(0.0f, params[size_t(i)]));
        if (k >= polysY.size() || !polysY[k])
            continue;
        GEO_PrimPoly *poly = polysY[k];
        UT_Vector3 pos = stitchPos(x->getVertex(unsigned(i)).getPt());
        float dist = 0, u = 0;
        if (!stitchClosest(poly, pos, 1e17f, dist, u))
            continue;
        if (std::fabs(u - std::round(u)) <= 1e-5f && dist < 1e-8f)
            continue;
        int index = int(std::floor(u + 1e-5f)) + 1;
        index = std::min(index, poly->getVertexCount());
        GEO_Point *pt = gdp->appendPoint();
        pt->setPos(UT_Vector4(pos.x(), pos.y(), pos.z(), 1));
        poly->insertVertex(pt, unsigned(index));
        // Its tree no longer holds all of its edges: the next point that
        // lands on this polygon must see the one just inserted.
        stitchFreeCaches(poly);
        if (changed)
            changed->add(poly);
    }
}

std::vector<std::vector<char>>
GQ_Detail::sampleBoundaryAttributes(GU_Detail *gdp, GEO_PrimPoly *x,
                                    const std::vector<float> &params, UT_Interrupt *interrupt)
{
    std::vector<std::vector<char>> out;
    const GEO_PointAttribDict &dict = gdp->pointAttribs();
    int size = dict.getAllocSize();
    if (size <= 0 || params.empty() || GU_Poll(interrupt).opInterrupt())
        return out;
    int n = x->getVertexCount();
    for (float t : params) {
        int k = std::min(std::max(int(std::floor(t)), 0), n - 1);
        float f = t - float(k);
        const char *a = x->getVertex(unsigned(k)).getPt()->getData().data();
        std::vector<char> block(size_t(size), 0);
        if (a)
            std::memcpy(block.data(), a, size_t(size));
        const char *b = k + 1 < n ? x->getVertex(unsigned(k + 1)).getPt()->getData().data() : nullptr;
        auto mix = [&](int off, int bytes) {
            for (int c = 0; c < bytes / 4; c++) {
                float va, vb = 0;
                std::memcpy(&va, block.data() + off + 4 * c, 4);
                if (b)
                    std::memcpy(&vb, b + off + 4 * c, 4);
                float v = va * (1 - f) + (b ? f * vb : 0.0f);
                std::memcpy(block.data() + off + 4 * c, &v, 4);
            }
        };
        // The float walk takes in the vector attributes too: each is mixed
        // once.
        int off = 0;
        for (GB_Attribute *at = dict.firstFloat(off); at; at = dict.nextFloat(off, at))
            mix(off, at->getSize());
        out.push_back(std::move(block));
    }
    return out;
}

void
GQ_Detail::snapBoundary(GU_Detail *gdp, GEO_PrimPoly *x, GEO_PrimPoly *y,
                        const std::vector<std::vector<char>> &values,
                        const std::vector<float> &params, GB_PointGroup *cons,
                        UT_Interrupt *interrupt)
{
    if (GU_Poll(interrupt).opInterrupt())
        return;
    int last = y->getVertexCount() - 1;
    if (last < 0)
        return;
    for (int i = 0; i < x->getVertexCount() && size_t(i) < params.size(); i++) {
        int k = std::min(std::max(int(std::floor(params[size_t(i)] + 0.5f)), 0), last);
        GEO_Point *pt = x->getVertex(unsigned(i)).getPt();
        pt->setPos(y->getVertex(unsigned(k)).getPos());
        if (size_t(k) < values.size() && pt->getData().data() && !values[size_t(k)].empty())
            std::memcpy(pt->getData().data(), values[size_t(k)].data(), values[size_t(k)].size());
        if (cons)
            cons->add(pt);
    }
    if (cons)
        gdp->consolidatePoints(1e-6f, cons, 0, 0, interrupt);
}

int
GQ_Detail::stitchBoundaries(GEO_PrimPoly *a, std::vector<GEO_PrimPoly *> &polysA, GEO_PrimPoly *b,
                            std::vector<GEO_PrimPoly *> &polysB, GB_PrimitiveGroup *changed,
                            float tolerance, int snapPoints, int consolidate)
{
    std::vector<float> pa, pb;
    if (!projectBoundary(a, b, pa, tolerance) || !projectBoundary(b, a, pb, tolerance))
        return 0;
    if (!snapPoints) {
        insertBoundaryPoints(myGdp, a, pa, polysB, changed);
        insertBoundaryPoints(myGdp, b, pb, polysA, changed);
        return 1;
    }
    GB_PointGroup *cons =
        consolidate ? myGdp->pointGroups().newWorkingGroup("__gq_cons_points", 1) : nullptr;
    bool aFirst = a->getVertexCount() > b->getVertexCount();
    GEO_PrimPoly *x = aFirst ? a : b, *y = aFirst ? b : a;
    std::vector<float> &px = aFirst ? pa : pb, &py = aFirst ? pb : pa;
    auto values = sampleBoundaryAttributes(myGdp, x, py, myInterrupt);
    if (cons)
        myGdp->pointGroups().clearGroup(*cons);
    snapBoundary(myGdp, x, y, values, px, cons, myInterrupt);
    // The points of x moved: both trees are dropped so that the second
    // projection sees where they are now.
    stitchFreeCaches(a);
    stitchFreeCaches(b);
    px.clear();
    py.clear();
    projectBoundary(y, x, py, tolerance);
    projectBoundary(x, y, px, tolerance);
    values = sampleBoundaryAttributes(myGdp, y, px, myInterrupt);
    if (cons)
        myGdp->pointGroups().clearGroup(*cons);
    snapBoundary(myGdp, y, x, values, py, cons, myInterrupt);
    stitchFreeCaches(y);
    for (auto *list : {&polysA, &polysB})
        for (GEO_PrimPoly *p : *list)
            if (p && changed)
                changed->add(p);
    if (cons) {
        if (myGdp->cachedGroup() == cons)
            myGdp->setCachedGroup(nullptr);
        myGdp->destroyPointGroup(cons);
    }
    return 1;
}

void
GQ_Detail::collectChains(const GQ_StitchParms &parms, GB_PrimitiveGroup *del,
                         std::vector<GQ_StitchChain> &chains)
{
    float cosAngle = float(std::cos(parms.cornerAngle * 0.01745277777777778));
    auto newChain = [&]() -> GQ_StitchChain * {
        GEO_PrimPoly *p = GU_PrimPoly::build(myGdp, 0, 1, 0);
        if (!p)
            return nullptr;
        del->add(p);
        chains.push_back({p, {}});
        return &chains.back();
    };
    auto hasPoint = [](GQ_QuarterEdge *e) { return e->org() && e->org()->point; };

    GU_Poll intr(myInterrupt);
    // Every walk step marks an edge, so a loop is at most twice the edge
    // count long.
    const size_t bound = 2 * myEdges.size() + 2;
    if (intr.opStart("Finding Boundaries")) {
        for (size_t i = 0; i < myEdges.size(); i++) {
            if ((i & 2047) == 0 && intr.opInterrupt())
                break;
            GQ_QuarterEdge *start = edge(int(i));
            if (!start || start->isBridge() || (start->flags() & GQ_VISITED) || !start->isOpen())
                continue;
            if (!start->leftFace())
                start = start->sym();
            if (start->flags() & GQ_VISITED)
                continue;
            bool corners = parms.findCorners != 0;
            UT_Vector3 incoming(0, 0, 0);
            if (corners) {
                GQ_QuarterEdge *e = start;
                UT_Vector3 prev(0, 0, 0);
                bool havePrev = false, found = false;
                size_t n = 0;
                do {
                    if (!e->isBridge() && hasPoint(e)) {
                        UT_Vector3 pos = stitchPos(e->org()->point);
                        if (!havePrev) {
                            prev = pos;
                            havePrev = true;
                        } else {
                            UT_Vector3 d = pos - prev;
                            if (stitchNormalise(d) > 0.0001) {
                                start = e;
                                incoming = d;
                                found = true;
                                break;
                            }
                            prev = pos;
                        }
                    }
                    e = e->sym()->onext();
                } while (e != start && ++n <= bound);
                corners = found;
            }
            size_t firstIndex = chains.size();
            GQ_StitchChain *cur = newChain();
            if (!cur)
                break;
            GQ_QuarterEdge *e = start;
            size_t n = 0;
            bool corner = false;
            do {
                GQ_QuarterEdge *next = e->sym()->onext();
                if (e->isBridge() || !hasPoint(e)) {
                    e->addFlags(GQ_VISITED);
                    e->sym()->addFlags(GQ_VISITED);
                    e = next;
                    continue;
                }
                GEO_Point *pt = e->org()->point;
                cur->poly->appendVertex(pt);
                if (corners && hasPoint(next)) {
                    corner = false;
                    UT_Vector3 d2 = stitchPos(next->org()->point) - stitchPos(pt);
                    if (stitchNormalise(d2) < 0.0001)
                        d2 = incoming;
                    corner = dot(d2, incoming) < cosAngle;
                    incoming = d2;
                }
                GQ_FaceRecord *lf = e->leftFace();
                cur->polys.push_back(lf ? lf->poly : nullptr);
                if ((parms.cornerPoints && parms.cornerPoints->contains(pt)) || corner) {
                    GEO_PrimPoly *same = cur->polys.back();
                    cur = newChain();
                    if (!cur)
                        break;
                    cur->polys.push_back(same);
                    cur->poly->appendVertex(pt);
                }
                e->addFlags(GQ_VISITED);
                e->sym()->addFlags(GQ_VISITED);
                e = next;
            } while (e != start && ++n <= bound);
            if (!cur)
                break;
            if (chains.size() - 1 == firstIndex) {
                GQ_FaceRecord *lf = start->leftFace();
                if (hasPoint(start)) {
                    cur->polys.push_back(lf ? lf->poly : nullptr);
                    cur->poly->appendVertex(start->org()->point);
                }
            } else {
                GQ_StitchChain &first = chains[firstIndex];
                GQ_StitchChain &last = chains.back();
                for (int v = 0; v < first.poly->getVertexCount(); v++) {
                    last.poly->appendVertex(first.poly->getVertex(unsigned(v)).getPt());
                    last.polys.push_back(size_t(v) < first.polys.size() ? first.polys[size_t(v)]
                                                                       : nullptr);
                }
                chains.erase(chains.begin() + long(firstIndex));
            }
        }
    }
    intr.opEnd();
}

void
GQ_Detail::stitch(const GQ_StitchParms &parms)
{
    if (!myGdp)
        return;
    GB_PrimitiveGroupList &groups = myGdp->primitiveGroups();
    GB_PrimitiveGroup *del = groups.newWorkingGroup("__gq_delete_group", 0);
    GB_PrimitiveGroup *changed = groups.newWorkingGroup("__gq_changed_group", 0);
    if (!del || !changed)
        return;
    std::vector<GQ_StitchChain> chains;
    collectChains(parms, del, chains);
    GU_Poll intr(myInterrupt);

    // Chains of fewer than two points join nothing.
    for (size_t i = chains.size(); i-- > 0;)
        if (chains[i].poly->getVertexCount() < 2)
            chains.erase(chains.begin() + long(i));

    if (intr.opStart("Stitching Edges")) {
        // Every pair of chains is tried, so the pass grows with the square
        // of the chain count: it is polled as it goes, so that the user or
        // the cook's budget can end it on geometry of many separate holes.
        unsigned pairs = 0;
        bool stop = false;
        std::unordered_set<const GEO_Point *> moved;
        for (size_t i = 0; i < chains.size() && !stop; i++)
            for (size_t j = i + 1; j < chains.size(); j++) {
                if ((pairs++ & 255u) == 0 && intr.opInterrupt()) {
                    stop = true;
                    break;
                }
                if (stitchBoundaries(chains[i].poly, chains[i].polys, chains[j].poly,
                                     chains[j].polys, changed, parms.tolerance,
                                     parms.snapPoints, parms.consolidate) &&
                    parms.snapPoints)
                    dropMovedChainTrees(chains, i, j, moved);
            }
    }
    intr.opEnd();
    if (parms.consolidate)
        myGdp->removeRepeatedVertices(changed, 1, 0.0f);
    myGdp->deletePrimitives(*del, 1);
    groups.destroyGroup(del);
    groups.destroyGroup(changed);
}
