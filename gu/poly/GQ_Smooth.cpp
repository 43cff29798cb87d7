// Rewrites of the whole mesh: one polygon per boundary loop, the dual, and
// the corner-cutting smoothing.

#include "gu/poly/GQ_Detail.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Copies a primitive's attribute values onto another of the same detail.
void
copyPrimValues(GU_Detail &gdp, GEO_Primitive *dst, const GEO_Primitive *src)
{
    if (src)
        dst->getData().copy(src->getData(), gdp.primitiveAttribs().getDataSize());
}

// Calls f(offset, float count) once for every float and vector attribute
// of the dictionary (the float walk takes in the vectors).
template <typename F>
void
forEachFloatAttrib(const GB_AttributeDict &dict, F f)
{
    int off = 0;
    for (GB_Attribute *a = dict.firstFloat(off); a; a = dict.nextFloat(off, a))
        f(off, a->getSize() / 4);
}

} // namespace

void
GQ_Detail::removeSharedEdges()
{
    if (!myGdp)
        return;
    GB_PrimitiveGroupList &groups = myGdp->primitiveGroups();
    GB_PrimitiveGroup *del = groups.newWorkingGroup("_deletePoly", 1);
    GB_PrimitiveGroup *keep = groups.newWorkingGroup("_keepPoly", 1);
    if (!del || !keep)
        return;
    for (size_t i = 0; i < myEdges.size(); i++) {
        GQ_QuarterEdge *e = edge(int(i));
        if (!e || e->isBridge() || (e->flags() & GQ_VISITED) || !GQisBoundary(e))
            continue;
        if (!e->leftFace())
            e = e->sym();
        // A walk marks the quarter-edges it steps along, not their twins, so
        // an edge met from its faceless side may lead into a loop walked
        // already: walking it again would give the loop a second polygon.
        if (e->flags() & GQ_VISITED)
            continue;
        GEO_PrimPoly *np = GU_PrimPoly::build(myGdp, 0, 0, 0);
        if (!np)
            break;
        if (GQ_FaceRecord *l = e->leftFace())
            copyPrimValues(*myGdp, np, l->poly);
        keep->add(np);
        // Each step marks a quarter-edge, so the walk is bounded.
        GQ_QuarterEdge *q = e;
        size_t steps = 0;
        do {
            if (!q->isBridge() && q->org() && q->org()->point)
                np->appendVertex(q->org()->point);
            q->addFlags(GQ_VISITED);
            q = q->sym()->onext();
        } while (q != e && ++steps <= 2 * myEdges.size());
    }
    for (auto &f : myFaces)
        if (f && f->poly)
            del->add(f->poly);
    // The inside queries' ray tree goes with the records: it was built over
    // the polygons deleted below.
    clearRecords();
    releaseRayTree();
    myGdp->deletePrimitives(*del, 0);
    groups.destroyGroup(del);
    myGdp->removeUnusedPoints();
    if (GB_PrimitiveGroup *bridges = build(keep, 0.001f))
        myGdp->destroyPrimitiveGroup(bridges);
    groups.destroyGroup(keep);
}

void
GQ_Detail::dual()
{
    if (!myGdp)
        return;
    GB_PrimitiveGroupList &groups = myGdp->primitiveGroups();
    GB_PrimitiveGroup *del = groups.newWorkingGroup("__gq_dual_deletion", 1);
    GB_PrimitiveGroup *keep = groups.newWorkingGroup("__gq_keep_groups", 1);
    if (!del || !keep)
        return;
    std::vector<GEO_Point *> centre(myFaces.size(), nullptr);
    for (size_t i = 0; i < myFaces.size(); i++) {
        GQ_FaceRecord *f = myFaces[i].get();
        if (!f)
            continue;
        del->add(f->poly);
        int n = f->poly->getVertexCount();
        double x = 0, y = 0, z = 0;
        for (int v = 0; v < n; v++) {
            const UT_Vector4 &p = f->poly->getVertex(unsigned(v)).getPos();
            x += p.x();
            y += p.y();
            z += p.z();
        }
        GEO_Point *c = myGdp->appendPoint();
        if (n > 0)
            c->setPos(UT_Vector4(float(x / n), float(y / n), float(z / n), 1));
        centre[i] = c;
        f->index = int(i);
    }
    for (auto &p : myPoints) {
        if (!p || !p->firstEdge)
            continue;
        GEO_PrimPoly *np = GU_PrimPoly::build(myGdp, 0, 0, 0);
        if (!np)
            break;
        GQ_QuarterEdge *q = p->firstEdge;
        do {
            if (GQ_FaceRecord *f = q->leftFace())
                np->appendVertex(centre[size_t(f->index)]);
            q = q->onext();
        } while (q != p->firstEdge);
        (np->getVertexCount() >= 3 ? keep : del)->add(np);
    }
    clearRecords();
    releaseRayTree();
    myGdp->deletePrimitives(*del, 0);
    groups.destroyGroup(del);
    myGdp->removeUnusedPoints();
    if (GB_PrimitiveGroup *bridges = build(keep, 0.001f))
        myGdp->destroyPrimitiveGroup(bridges);
    groups.destroyGroup(keep);
}

// -- Smoothing -----------------------------------------------------------------

void
GQ_Detail::smoothVertexFace(GQ_PointRecord *p)
{
    if (!p->firstEdge || !myGdp)
        return;
    // The fans around p end at edges with no face on their left; at an
    // interior point every edge is doubled, so each fan is one face.
    std::vector<GQ_QuarterEdge *> gaps;
    GQ_QuarterEdge *e = p->firstEdge;
    size_t guard = 0;
    do {
        if (!e->leftFace())
            gaps.push_back(e);
        e = e->onext();
    } while (e != p->firstEdge && ++guard <= 2 * myEdges.size());
    size_t k = gaps.size();
    if (k < 2)
        return;
    // Fan j runs from first[j] to gaps[j]; fan 0 keeps p, so that p's own
    // point stays in use (as a corner) rather than left over in the detail
    // once every corner had a copy of it.
    std::vector<GQ_QuarterEdge *> first(k);
    std::vector<GQ_PointRecord *> corner(k);
    for (size_t j = 0; j < k; j++)
        first[(j + 1) % k] = gaps[j]->onext();
    corner[0] = p;
    GEO_PrimPoly *vp = GU_PrimPoly::build(myGdp, 0, 0, 0);
    if (!vp)
        return;
    int faces = 0;
    auto addFaceValues = [&](GQ_FaceRecord *f) {
        if (!f || !f->poly || !vp->getData().data())
            return;
        if (faces++ == 0)
            copyPrimValues(*myGdp, vp, f->poly);
        else
            forEachFloatAttrib(myGdp->primitiveAttribs(), [&](int off, int n) {
                for (int c = 0; c < n; c++)
                    vp->getData().floatAt(off)[c] += f->poly->getData().floatAt(off)[c];
            });
    };
    for (size_t j = 1; j < k; j++) {
        GQ_QuarterEdge::splice(gaps[0], gaps[j]);
        GQ_PointRecord *c = appendPoint(p);
        c->flags = GQ_POINT_REP;
        c->firstEdge = first[j];
        corner[j] = c;
        GQ_QuarterEdge *q = first[j];
        size_t n = 0;
        do {
            q->setOrg(c);
            if (GQ_FaceRecord *f = q->leftFace()) {
                replaceVertexPoint(f, p->point, c->point, 1);
                addFaceValues(f);
            }
            q = q->onext();
        } while (q != first[j] && ++n <= 2 * myEdges.size());
    }
    p->firstEdge = first[0];
    for (GQ_QuarterEdge *q = first[0];; q = q->onext()) {
        addFaceValues(q->leftFace());
        if (q == gaps[0])
            break;
    }
    if (faces > 1)
        forEachFloatAttrib(myGdp->primitiveAttribs(), [&](int off, int n) {
            for (int c = 0; c < n; c++)
                vp->getData().floatAt(off)[c] /= float(faces);
        });

    // The new face's sides join consecutive corners through the gaps.
    GQ_FaceRecord *vf = appendFace(vp);
    std::vector<GQ_QuarterEdge *> side(k);
    for (size_t j = 0; j < k; j++) {
        side[j] = appendEdge();
        side[j]->setOrg(corner[j]);
        side[j]->sym()->setOrg(corner[(j + 1) % k]);
        GQ_QuarterEdge::splice(side[j], gaps[j]);
    }
    for (size_t j = 0; j < k; j++)
        GQ_QuarterEdge::splice(side[j]->sym(), side[(j + 1) % k]);
    for (size_t j = 0; j < k; j++) {
        side[j]->setLeftFace(vf);
        side[j]->setRightFace(nullptr);
        vp->appendVertex(corner[j]->point);
    }
    vf->firstEdge = side[0];
}

void
GQ_Detail::smoothEdgeFace(GQ_QuarterEdge *q, GQ_FaceRecord *across)
{
    // The loop on q's left: the gap the doubling opened. Its values are the
    // average of the two polygons along the doubled edge.
    GEO_PrimPoly *np = GU_PrimPoly::build(myGdp, 0, 0, 0);
    if (!np)
        return;
    GQ_FaceRecord *r = q->rightFace();
    if (r && r->poly && np->getData().data()) {
        copyPrimValues(*myGdp, np, r->poly);
        forEachFloatAttrib(myGdp->primitiveAttribs(), [&](int off, int n) {
            for (int c = 0; c < n; c++) {
                float &v = np->getData().floatAt(off)[c];
                v *= 0.5f;
                if (across && across->poly)
                    v += 0.5f * across->poly->getData().floatAt(off)[c];
            }
        });
    }
    GQ_FaceRecord *nf = appendFace(np);
    GQ_QuarterEdge *e = q;
    size_t n = 0;
    do {
        if (e->org() && e->org()->point)
            np->appendVertex(e->org()->point);
        e->setLeftFace(nf);
        e = e->lnext();
    } while (e != q && ++n <= 2 * myEdges.size());
    nf->firstEdge = q;
}

void
GQ_Detail::smoothFaceCorners(GQ_FaceRecord *f, float a, float b)
{
    if (!f || !f->firstEdge)
        return;
    std::vector<GQ_PointRecord *> corners;
    GQ_QuarterEdge *e = f->firstEdge;
    do {
        corners.push_back(e->org());
        e = e->lnext();
    } while (e != f->firstEdge && corners.size() <= 2 * myEdges.size());
    size_t n = corners.size();
    for (GQ_PointRecord *c : corners)
        if (!c || !c->point)
            return;
    std::vector<double> w(n);
    double sum = 0;
    for (size_t k = 0; k < n; k++) {
        double u = (b * std::cos(2 * 3.14159265358979323846 * double(k) / double(n)) + 0.75) /
                   double(n);
        if (k == 0)
            u += 0.25;
        w[k] = std::pow(std::fabs(u), double(a));
        sum += w[k];
    }
    if (!(sum > 0))
        return;
    for (double &x : w)
        x /= sum;
    // Saved first: corners move from the old positions only.
    std::vector<UT_Vector4> pos(n);
    const GEO_PointAttribDict &dict = myGdp->pointAttribs();
    int size = dict.getAllocSize();
    std::vector<std::vector<char>> values(n);
    for (size_t j = 0; j < n; j++) {
        pos[j] = corners[j]->point->getPos();
        const char *d = corners[j]->point->getData().data();
        if (d && size > 0)
            values[j].assign(d, d + size);
    }
    for (size_t i = 0; i < n; i++) {
        if (!(corners[i]->flags & GQ_POINT_REP))
            continue;
        double p[4] = {0, 0, 0, 0};
        for (size_t j = 0; j < n; j++) {
            double wj = w[i > j ? i - j : j - i];
            for (int c = 0; c < 4; c++)
                p[c] += wj * pos[j](c);
        }
        corners[i]->point->setPos(UT_Vector4(float(p[0]), float(p[1]), float(p[2]), float(p[3])));
        char *dst = corners[i]->point->getData().data();
        if (!dst || size <= 0)
            continue;
        forEachFloatAttrib(dict, [&](int off, int count) {
            for (int c = 0; c < count; c++) {
                double s = 0;
                for (size_t j = 0; j < n; j++) {
                    if (values[j].empty())
                        continue;
                    float v;
                    std::memcpy(&v, values[j].data() + off + 4 * c, 4);
                    s += w[i > j ? i - j : j - i] * v;
                }
                float out = float(s);
                std::memcpy(dst + off + 4 * c, &out, 4);
            }
        });
    }
}

void
GQ_Detail::smooth(float a, float b, int iterations)
{
    if (!myGdp)
        return;
    for (int it = 0; it < iterations; it++) {
        for (auto &p : myPoints)
            if (p)
                p->flags = GQ_POINT_REP;
        size_t nEdges = myEdges.size();
        size_t nFaces = myFaces.size();
        std::vector<std::pair<GQ_QuarterEdge *, GQ_FaceRecord *>> doubled;
        for (size_t i = 0; i < nEdges; i++) {
            GQ_QuarterEdge *e = edge(int(i));
            if (!e)
                continue;
            if (GQisBoundary(e)) {
                if (GQ_PointRecord *o = e->org())
                    o->flags &= ~GQ_POINT_REP;
                if (GQ_PointRecord *d = e->dest())
                    d->flags &= ~GQ_POINT_REP;
                continue;
            }
            // e2 leaves e's destination beside sym(e) and takes e's right
            // face; the gap between them becomes the edge's new polygon.
            GQ_QuarterEdge *s = e->sym();
            GQ_FaceRecord *right = e->rightFace();
            GQ_QuarterEdge *e2 = appendEdge();
            e2->setOrg(s->org());
            e2->sym()->setOrg(e->org());
            GQ_QuarterEdge::splice(e2, s);
            GQ_QuarterEdge::splice(e2->sym(), e->oprev());
            s->setLeftFace(nullptr);
            e2->setLeftFace(right);
            e2->setRightFace(nullptr);
            if (right)
                right->firstEdge = e2;
            doubled.emplace_back(s, right);
        }
        size_t nPoints = myPoints.size();
        for (size_t i = 0; i < nPoints; i++) {
            GQ_PointRecord *p = myPoints[i].get();
            if (p && (p->flags & GQ_POINT_REP))
                smoothVertexFace(p);
        }
        for (auto &d : doubled)
            smoothEdgeFace(d.first, d.second);
        for (size_t i = 0; i < nFaces; i++)
            smoothFaceCorners(myFaces[i].get(), a, b);
        a = (1 - b) * a + b;
    }
}
