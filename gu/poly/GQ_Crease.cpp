// Crease weights of the edges: set from polygons or attributes, stored back
// into vertices, and extracted as curves.

#include "gu/poly/GQ_Detail.h"

#include "geo/GB_Group.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"

#include <cmath>

namespace {

// Weights that are not finite count as no crease: an infinite or NaN
// weight would carry into every point the subdivision makes from it.
float
finiteWeight(float w)
{
    return std::isfinite(w) ? w : 0.0f;
}

// The sides of a polygon as (first vertex, second vertex) index pairs: for
// a closed polygon the closing side comes first.
template <typename F>
void
forEachSide(const GEO_PrimPoly *poly, F f)
{
    int n = poly->getVertexCount();
    // With no vertices a closed polygon would yield the pair (-1, 0), and callers cast these
    // indices to unsigned. A closed triangle gives (2, 0), (0, 1), (1, 2); the same polygon left
    // open gives only the last two.
    if (n < 2)
        return;
    if (poly->isClosed())
        f(n - 1, 0);
    for (int i = 0; i + 1 < n; i++)
        f(i, i + 1);
}

} // namespace

// Overwrites whatever the edge held, so a weight can be lowered here, whereas creaseFace and
// creaseFromAttributes only raise it. Points with no edge between them change no weight.
void
GQ_Detail::setCreaseWeight(const GEO_Point *a, const GEO_Point *b, float w)
{
    ensureWeights();
    if (GQ_QuarterEdge *e = findEdgeBetween(a, b))
        weightOf(e) = finiteWeight(w);
}

float
GQ_Detail::getCreaseWeight(const GEO_Point *a, const GEO_Point *b) const
{
    // Being const, this reads the table as it stands instead of calling ensureWeights: a missing
    // table, a missing edge and an edge past the table's end all read as 0.
    if (myCreaseWeights.empty())
        return 0;
    GQ_QuarterEdge *e = findEdgeBetween(a, b);
    if (!e || e->edgeIndex() >= myCreaseWeights.size())
        return 0;
    return myCreaseWeights[e->edgeIndex()];
}

void
GQ_Detail::creaseFace(GEO_PrimPoly *poly, float w)
{
    ensureWeights();
    if (!poly)
        return;
    w = finiteWeight(w);
    forEachSide(poly, [&](int a, int b) {
        GQ_QuarterEdge *e = findEdgeBetween(poly->getVertex(unsigned(a)).getPt(),
                                     poly->getVertex(unsigned(b)).getPt());
        // The larger weight wins on an edge shared by several polygons, whatever their order: 2
        // followed by 1 leaves 2.
        if (e && weightOf(e) <= w)
            weightOf(e) = w;
    });
}

// A given vertex offset vo takes precedence over the primitive offset po. With both negative the
// attribute is looked up by name, on vertices first and then on primitives.
void
GQ_Detail::creaseFromAttributes(GEO_PrimPoly *poly, int vo, int po)
{
    if (!poly)
        return;
    if (vo < 0 && po >= 0) {
        creaseFace(poly, *poly->getData().floatAt(po));
        return;
    }
    if (vo < 0) {
        GEO_Detail *d = poly->getDetail();
        if (!d)
            return;
        vo = d->findAttribute("creaseweight", 4, GB_ATTRIB_FLOAT, GEO_VERTEX_DICT);
        if (vo < 0) {
            int off = d->findAttribute("creaseweight", 4, GB_ATTRIB_FLOAT, GEO_PRIMITIVE_DICT);
            if (off >= 0)
                creaseFace(poly, *poly->getData().floatAt(off));
            return;
        }
    }
    ensureWeights();
    // A side takes its weight from its first vertex, so in an open polygon the last vertex's value
    // is not read.
    forEachSide(poly, [&](int a, int b) {
        const GEO_Vertex &va = poly->getVertex(unsigned(a));
        GQ_QuarterEdge *e = findEdgeBetween(va.getPt(), poly->getVertex(unsigned(b)).getPt());
        if (!e || !va.getData().data())
            return;
        float w = finiteWeight(*va.getData().floatAt(vo));
        if (weightOf(e) < w)
            weightOf(e) = w;
    });
}

// Writes by the same rule that creaseFromAttributes reads: each side's weight goes to its first
// vertex. The attribute is not created when absent, and the last vertex of an open polygon keeps
// its old value.
void
GQ_Detail::storeCreaseWeights()
{
    if (!myGdp)
        return;
    int vo = myGdp->findAttribute("creaseweight", 4, GB_ATTRIB_FLOAT, GEO_VERTEX_DICT);
    if (vo < 0)
        return;
    ensureWeights();
    for (auto &f : myFaces) {
        if (!f || !f->poly)
            continue;
        GEO_PrimPoly *poly = f->poly;
        forEachSide(poly, [&](int a, int b) {
            GEO_Vertex &va = poly->getVertex(unsigned(a));
            GQ_QuarterEdge *e = findEdgeBetween(va.getPt(), poly->getVertex(unsigned(b)).getPt());
            if (e && va.getData().data())
                *va.getData().floatAt(vo) = weightOf(e);
        });
    }
}

// Each unvisited edge with a nonzero weight seeds one curve, which is then extended from both of
// its ends through edges of matching weight.
void
GQ_Detail::makeCreaseCurves(GB_PrimitiveGroup *grp)
{
    if (!myGdp)
        return;
    ensureWeights();
    float zero = 0;
    int po = myGdp->findAttribute("creaseweight", 4, GB_ATTRIB_FLOAT, GEO_PRIMITIVE_DICT);
    if (po < 0)
        po = myGdp->addAttribute("creaseweight", 4, GB_ATTRIB_FLOAT, &zero, GEO_PRIMITIVE_DICT);
    for (auto &b : myEdges)
        if (b)
            b->q[0].clearFlags(GQ_VISITED);
    // The next edge of a chain at p: unvisited, of the same weight.
    auto next = [&](GQ_PointRecord *p, float w) -> GQ_QuarterEdge * {
        if (!p || !p->firstEdge)
            return nullptr;
        GQ_QuarterEdge *q = p->firstEdge;
        do {
            GQ_QuarterEdge *base = q->primal();
            // The comparison is with the seed's weight, not the previous edge's, so small
            // differences cannot add up along a chain. Where several edges match, the first in
            // ring order continues this curve and the others are left for later ones.
            if (!(base->flags() & GQ_VISITED) && std::fabs(weightOf(q) - w) < 1e-5f)
                return q;
            q = q->onext();
        } while (q != p->firstEdge);
        return nullptr;
    };
    for (size_t i = 0; i < myEdges.size(); i++) {
        GQ_QuarterEdge *e = edge(int(i));
        if (!e || (e->flags() & GQ_VISITED))
            continue;
        // The seed is marked before the walks, or next() could hand it back at either end.
        e->addFlags(GQ_VISITED);
        float w = weightOf(e);
        if (w >= -1e-5f && w <= 1e-5f)
            continue;
        GEO_PrimPoly *poly = GU_PrimPoly::build(myGdp, 0, 1, 0);
        if (!poly)
            return;
        if (grp)
            grp->add(poly);
        if (po >= 0 && poly->getData().data())
            *poly->getData().floatAt(po) = w;
        // Each step marks an edge, so a chain is at most the edge count long.
        GQ_PointRecord *p = e->org();
        // Walks back from the seed's origin, putting points in front. On a loop A-B-C seeded by
        // A-B this walk takes every edge and gives B, C, A; the second then appends B, so the
        // curve ends on the point it began with.
        while (p && p->point) {
            poly->insertVertex(p->point, 0);
            GQ_QuarterEdge *q = next(p, w);
            if (!q)
                break;
            q->primal()->addFlags(GQ_VISITED);
            p = q->dest();
        }
        p = e->dest();
        while (p && p->point) {
            poly->appendVertex(p->point);
            GQ_QuarterEdge *q = next(p, w);
            if (!q)
                break;
            q->primal()->addFlags(GQ_VISITED);
            p = q->dest();
        }
    }
}

// Returns 1 when every edge other than a bridge is linked and has a face on both sides, which also
// holds when there are no edges.
int
GQ_Detail::isClosedManifold()
{
    for (size_t i = 0; i < myEdges.size(); i++) {
        GQ_QuarterEdge *e = edge(int(i));
        if (!e || e->isBridge())
            continue;
        if (!e->isLinked() || !e->leftFace() || !e->rightFace())
            return 0;
    }
    return 1;
}
