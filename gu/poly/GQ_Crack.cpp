// Closing the cracks that open between subdivided polygons and the
// unsubdivided polygons beside them: the border points are pulled onto the
// straight edges or fused, or the cracks are filled with triangles.

#include "gu/poly/GQ_Detail.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimPoly.h"
#include "util/UT_Interrupt.h"

#include <cmath>
#include <cstring>
#include <unordered_set>

namespace {

UT_Vector3
crackPos(const GEO_Point *p)
{
    return UT_Vector3(p->getPos().x(), p->getPos().y(), p->getPos().z());
}

// The first polygon of the group with a side between a and b (either
// order), with the indices of a and b in it.
GEO_PrimPoly *
crackPolygon(GU_Detail &gdp, const GB_PrimitiveGroup *grp, GEO_Point *a, GEO_Point *b, int &ia,
             int &ib)
{
    for (unsigned i = 0; grp && i < gdp.numPrimitives(); i++) {
        GEO_Primitive *prim = gdp.primitive(i);
        if (!grp->contains(prim) || prim->getTypeId() != GEOPRIMPOLY)
            continue;
        GEO_PrimPoly *p = static_cast<GEO_PrimPoly *>(prim);
        int i0, i1;
        if (!p->findEdge(a, b, i0, i1))
            continue;
        if (p->getVertex(unsigned(i0)).getPt() == a) {
            ia = i0;
            ib = i1;
        } else {
            ia = i1;
            ib = i0;
        }
        return p;
    }
    return nullptr;
}

} // namespace

GEO_PrimPoly *
GQ_Detail::buildTriangle(GU_Detail *gdp, GEO_Point *a, GEO_Point *b, GEO_Point *c, int forward,
                         const GEO_Primitive *source)
{
    GEO_PrimPoly *t = GU_PrimPoly::build(gdp, 3, 0, 0);
    if (!t)
        return nullptr;
    GEO_Point *pts[3] = {a, b, c};
    for (int k = 0; k < 3; k++)
        t->getVertex(unsigned(k)).setPt(pts[forward ? k : 2 - k]);
    if (source)
        t->getData().copy(source->getData(), gdp->primitiveAttribs().getDataSize());
    return t;
}

GEO_Point *
GQ_Detail::makeCentroidPoint(GU_Detail *gdp, const GEO_PrimPoly *poly)
{
    int n = poly->getVertexCount();
    if (n < 1)
        return nullptr;
    const GEO_Point *first = poly->getVertex(0).getPt();
    GEO_Point *c = gdp->appendPoint(first->getPos(), const_cast<GEO_Point *>(first)->getData(), 0);
    double p[4] = {0, 0, 0, 0};
    for (int v = 0; v < n; v++) {
        const UT_Vector4 &q = poly->getVertex(unsigned(v)).getPos();
        for (int k = 0; k < 4; k++)
            p[k] += q(k);
        if (v > 0 && c->getData().data())
            c->getData().addFloats(poly->getVertex(unsigned(v)).getPt()->getData(),
                                   gdp->pointAttribs().head());
    }
    c->setPos(UT_Vector4(float(p[0] / n), float(p[1] / n), float(p[2] / n), float(p[3] / n)));
    if (c->getData().data())
        c->getData().scaleAllFloats(gdp->pointAttribs().head(), 1.0f / float(n));
    return c;
}

void
GQ_Detail::splitCrackPolygons(GB_PrimitiveGroup *grp, const std::vector<GQ_PointRecord *> &pairs)
{
    std::vector<GEO_Primitive *> made, doomed;
    // Every polygon of the group is tested against every border pair: the
    // pass is polled as it goes, and a stop keeps what was split so far.
    GU_Poll intr(myInterrupt);
    for (unsigned i = 0; i < myGdp->numPrimitives(); i++) {
        if ((i & 255u) == 0 && intr.opInterrupt())
            break;
        GEO_Primitive *prim = myGdp->primitive(i);
        if (!grp->contains(prim))
            continue;
        if (prim->getTypeId() != GEOPRIMPOLY) {
            grp->remove(prim);
            continue;
        }
        GEO_PrimPoly *p = static_cast<GEO_PrimPoly *>(prim);
        int borders = 0;
        for (size_t k = pairs.size() / 2; k-- > 0;) {
            int i0, i1;
            borders += p->findEdge(pairs[2 * k]->point, pairs[2 * k + 1]->point, i0, i1) != 0;
        }
        if (borders == 0) {
            grp->remove(prim);
        } else if (borders > 1) {
            GEO_Point *c = makeCentroidPoint(myGdp, p);
            int n = p->getVertexCount();
            for (int v = 0; v < n && c; v++)
                made.push_back(buildTriangle(myGdp, c, p->getVertex(unsigned((v + n - 1) % n)).getPt(),
                                             p->getVertex(unsigned(v)).getPt(), 1, p));
            grp->remove(prim);
            doomed.push_back(prim);
        }
    }
    for (GEO_Primitive *d : doomed)
        myGdp->deletePrimitive(d, 0);
    for (GEO_Primitive *t : made)
        if (t)
            grp->add(t);
}

GQ_QuarterEdge *
GQ_Detail::findBorderStart(GQ_PointRecord *a, GQ_PointRecord *b, int &straight) const
{
    straight = 0;
    UT_Vector3 posA = a->pos();
    UT_Vector3 dir = b->pos() - posA;
    GQ_QuarterEdge *best = nullptr;
    double bestScore = 0;
    for (size_t i = myEdges.size(); i-- > 0;) {
        GQ_QuarterEdge *e = edge(int(i));
        if (!e || !e->isOpen())
            continue;
        if (e->org() != a)
            e = e->sym();
        if (e->org() != a)
            continue;
        GQ_PointRecord *d = e->dest();
        if (!d || !d->point)
            continue;
        UT_Vector3 dv = d->pos() - posA;
        double l = std::sqrt(dv.length2());
        if (!(l > 0))
            continue;
        double score = dot(dir, dv) / l;
        if (!best || score > bestScore) {
            best = e;
            bestScore = score;
        }
    }
    if (best && std::fabs(bestScore - std::sqrt(dir.length2())) < 1e-5)
        straight = 1;
    return best;
}

void
GQ_Detail::projectOntoBorder(const std::vector<GEO_Point *> &chain, const GEO_Point *a,
                             const GEO_Point *b, std::vector<UT_Vector4> &proj)
{
    const UT_Vector3 posA = crackPos(a), dir = crackPos(b) - posA;
    const double dd = dir.length2();
    proj.clear();
    for (const GEO_Point *p : chain) {
        // A and B on one spot leave no line: the points project onto A.
        const double t = dd > 0 ? dot(crackPos(p) - posA, dir) / dd : 0.0;
        proj.push_back(UT_Vector4(posA.x() + float(t) * dir.x(), posA.y() + float(t) * dir.y(),
                                  posA.z() + float(t) * dir.z(), 1));
    }
}

void
GQ_Detail::pullBorderPoints(const std::vector<GEO_Point *> &chain,
                            const std::vector<UT_Vector4> &proj, float bias)
{
    for (size_t k = 0; k < chain.size() && k < proj.size(); k++) {
        const UT_Vector4 &q = proj[k];
        const UT_Vector4 &o = chain[k]->getPos();
        chain[k]->setPos(UT_Vector4(q.x() + (o.x() - q.x()) * bias, q.y() + (o.y() - q.y()) * bias,
                                    q.z() + (o.z() - q.z()) * bias, q.w() + (o.w() - q.w()) * bias));
    }
}

void
GQ_Detail::makeProjectedPoints(const std::vector<GEO_Point *> &chain, GEO_Point *a, GEO_Point *b,
                               std::vector<UT_Vector4> &proj, std::vector<GEO_Point *> &out)
{
    out.clear();
    projectOntoBorder(chain, a, b, proj);
    for (size_t k = 0; k < chain.size(); k++)
        out.push_back(myGdp->appendPoint(proj[k], chain[k]->getData(), 0));
}

GEO_PrimPoly *
GQ_Detail::insertBorderPoints(const std::vector<GEO_Point *> &chain, GEO_Point *a, GEO_Point *b,
                              GB_PrimitiveGroup *grp, GEO_Point **outA, GEO_Point **outB)
{
    int ia, ib;
    GEO_PrimPoly *p = crackPolygon(*myGdp, grp, a, b, ia, ib);
    if (!p)
        return nullptr;
    int n = p->getVertexCount();
    bool forward = (ia + 1) % n == ib;
    if (outA)
        *outA = p->getVertex(unsigned(forward ? (ia + n - 1) % n : (ia + 1) % n)).getPt();
    if (outB)
        *outB = p->getVertex(unsigned(forward ? (ib + 1) % n : (ib + n - 1) % n)).getPt();
    // Insert after the first of the two in the polygon's order.
    int after = forward ? ia : ib;
    unsigned at = unsigned(after + 1);
    for (size_t k = 0; k < chain.size(); k++) {
        GEO_Point *pt = forward ? chain[k] : chain[chain.size() - 1 - k];
        p->insertVertex(pt, at++);
    }
    return p;
}

void
GQ_Detail::triangulateCrackPolygon(GEO_PrimPoly *poly, const std::vector<GEO_Point *> &chain,
                                   GB_PrimitiveGroup *grp, GEO_Point *a, GEO_Point *b,
                                   GEO_Point *outA, GEO_Point *outB, int forward)
{
    if (!poly || !outA || !outB || chain.empty())
        return;
    size_t m = chain.size();
    size_t h = m / 2 + 1;
    GEO_Point *prev = a, *split = chain[std::min(h, m) - 1];
    std::vector<GEO_PrimPoly *> made;
    for (size_t i = 1; i <= m; i++) {
        made.push_back(buildTriangle(myGdp, prev, chain[i - 1], i <= h ? outA : outB, forward, poly));
        prev = chain[i - 1];
    }
    made.push_back(buildTriangle(myGdp, chain[m - 1], b, outB, forward, poly));
    if (outA != outB) {
        // The split point, outA, the polygon's corners on the far side
        // between outA and outB, and outB. A polygon running B to A has
        // them after outA in its own order; one running A to B has A and
        // the border points there, and its far corners before outA.
        GEO_PrimPoly *t = buildTriangle(myGdp, split, outA, outB, 1, poly);
        int n = poly->getVertexCount();
        int ia = poly->findVertex(outA), ib = poly->findVertex(outB);
        if (t && ia >= 0 && ib >= 0) {
            bool runsAB = poly->findVertex(a) >= 0 &&
                          (poly->findVertex(a) + 1) % n ==
                              poly->findVertex(chain[0]);
            int stepDir = runsAB ? -1 : 1;
            unsigned at = 2;
            for (int k = (ia + stepDir + n) % n, guard = 0; k != ib && guard < n;
                 k = (k + stepDir + n) % n, guard++)
                t->insertVertex(poly->getVertex(unsigned(k)).getPt(), at++);
        }
        made.push_back(t);
    }
    // Every piece faces the way the polygon it replaces faced: the walk's
    // orientation flag gives that for a neighbour whose side runs B to A,
    // and a neighbour running A to B is turned here.
    const UT_Vector3 facing = poly->computeNormal();
    for (GEO_PrimPoly *t : made)
        if (t && dot(t->computeNormal(), facing) < 0)
            t->reverse();
    for (GEO_PrimPoly *t : made)
        if (t && grp)
            grp->add(t);
    if (grp)
        grp->remove(poly);
    myGdp->deletePrimitive(poly, 0);
}

void
GQ_Detail::fillCrack(const std::vector<GEO_Point *> &s, const std::vector<GEO_Point *> &c,
                     const GEO_Primitive *source, int forward)
{
    if (s.empty() || c.empty())
        return;
    if (s.size() == 1) {
        for (size_t i = 0; i + 1 < c.size(); i++)
            buildTriangle(myGdp, s[0], c[i], c[i + 1], forward, source);
        return;
    }
    // The strip takes a point of each chain in turn: both must be as long.
    if (s.size() != c.size())
        return;
    size_t si = 1, ci = 0;
    GEO_Point *r0 = s[0], *r1 = c[0];
    for (;;) {
        if (si >= s.size())
            break;
        GEO_Point *r2 = s[si++];
        buildTriangle(myGdp, r0, r1, r2, forward, source);
        r0 = r1;
        r1 = r2;
        if (++ci >= c.size())
            break;
        r2 = c[ci];
        buildTriangle(myGdp, r0, r1, r2, !forward, source);
        r0 = r1;
        r1 = r2;
    }
}

void
GQ_Detail::collapseBorderChain(const std::vector<GEO_Point *> &chain, GEO_Point *a, GEO_Point *b,
                               GB_PointGroup *fuse)
{
    // The points are fused by the caller once every chain has moved: fusing
    // deletes points that the structure's records still refer to.
    size_t m = chain.size();
    for (size_t k = 0; k < m; k++) {
        chain[k]->setPos((k < m / 2 ? a : b)->getPos());
        fuse->add(chain[k]);
    }
    fuse->add(a);
    fuse->add(b);
}

void
GQ_Detail::closeCracks(std::vector<GQ_PointRecord *> &pairs, GB_PrimitiveGroup *nonSub,
                       const GQ_SubdivideParms &parms)
{
    if (!myGdp || !nonSub)
        return;
    float bias = parms.bias > 0.99999f ? 1.0f : (parms.bias < 1e-5f ? 0.0f : parms.bias);
    bool divide = parms.surroundPolys == 1 || parms.surroundPolys == 2;
    bool tri = parms.surroundPolys == 2;
    if (tri)
        splitCrackPolygons(nonSub, pairs);
    GU_Poll intr(myInterrupt);
    const size_t bound = myEdges.size() + 1;
    std::vector<UT_Vector4> proj;
    GB_PointGroup *fuse = myGdp->pointGroups().newWorkingGroup("__gqsubdivboundgrp__", 1);
    if (!fuse)
        return;
    for (size_t k = pairs.size() / 2; k-- > 0;) {
        // Every pair searches the whole edge array for its start, so the
        // pass grows with pairs times edges: it is polled at every pair,
        // also the straight and the skipped ones, so that the user or the
        // cook's budget can end it.
        if (intr.opInterrupt())
            break;
        GQ_PointRecord *ra = pairs[2 * k], *rb = pairs[2 * k + 1];
        if (!ra || !rb || !ra->point || !rb->point)
            continue;
        GEO_Point *a = ra->point, *b = rb->point;
        int straight = 0;
        GQ_QuarterEdge *start = findBorderStart(ra, rb, straight);
        if (!start)
            continue;
        // The chain M1..Mk: a walk along the open edges from a to b, at most
        // as long as the edge count.
        int forward = start->lnext()->isOpen() ? 1 : 0;
        std::vector<GEO_Point *> chain;
        GQ_QuarterEdge *cur = start;
        for (size_t n = 0; n < bound; n++) {
            GQ_PointRecord *d = cur->dest();
            if (!d || d == rb || !d->point)
                break;
            chain.push_back(d->point);
            cur = forward ? cur->lnext() : cur->sym()->onext();
        }
        GEO_Point *outA = nullptr, *outB = nullptr;
        if (straight) {
            if (divide) {
                GEO_PrimPoly *p = insertBorderPoints(chain, a, b, nonSub, &outA, &outB);
                if (tri)
                    triangulateCrackPolygon(p, chain, nonSub, a, b, outA, outB, forward);
            }
            continue;
        }
        GEO_PrimPoly *poly = nullptr;
        std::vector<GEO_Point *> straightPts;
        if (divide) {
            if (parms.pullCracks) {
                projectOntoBorder(chain, a, b, proj);
                pullBorderPoints(chain, proj, bias);
                poly = insertBorderPoints(chain, a, b, nonSub, &outA, &outB);
                if (tri)
                    triangulateCrackPolygon(poly, chain, nonSub, a, b, outA, outB, forward);
            } else if (parms.stitchCracks) {
                makeProjectedPoints(chain, a, b, proj, straightPts);
                poly = insertBorderPoints(straightPts, a, b, nonSub, &outA, &outB);
            }
        }
        if (parms.pullCracks && !divide)
            collapseBorderChain(chain, a, b, fuse);
        if (parms.stitchCracks) {
            int ia, ib;
            if (!divide)
                poly = crackPolygon(*myGdp, nonSub, a, b, ia, ib);
            if (poly) {
                std::vector<GEO_Point *> s{a};
                s.insert(s.end(), straightPts.begin(), straightPts.end());
                std::vector<GEO_Point *> c = chain;
                c.push_back(b);
                fillCrack(s, c, poly, forward);
                if (tri)
                    triangulateCrackPolygon(poly, straightPts, nonSub, a, b, outA, outB, forward);
            }
        }
    }
    if (!myGdp->pointGroups().isEmpty(*fuse)) {
        myGdp->consolidatePoints(0.0f, fuse, 0, 0, myInterrupt);
        // The points fused into A and B (and any the fusing left unused)
        // have left the detail: their records lose them. A and B stay, and
        // so do their records' points. Fusing makes no points, so a record
        // whose point is still listed holds a live one.
        std::unordered_set<const GEO_Point *> live;
        live.reserve(myGdp->numPoints());
        for (unsigned i = 0; i < myGdp->numPoints(); i++)
            live.insert(myGdp->point(i));
        for (auto &p : myPoints)
            if (p && p->point && !live.count(p->point))
                p->point = nullptr;
    }
    myGdp->destroyPointGroup(fuse);
}
