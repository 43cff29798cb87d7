// Editing the geometry through the edge selection: dissolving edges,
// copying them as segments, moving their points, strips across them and
// their extraction into a detail of their own.
#include "gu/select/GU_EdgeSelection.h"

#include "geo/GEO_PointRef.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_Primitive.h"
#include "gu/GU_SkinParms.h"
#include "math/UT_Matrix4.h"
#include "util/UT_BitArray.h"
#include "util/UT_IntArray.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

bool
edgeIsPolygon(const GEO_Primitive *p)
{
    return p->getTypeId() == GEOPRIMPOLY;
}

// The sides of a face as (vertex i, vertex i + 1), with the closing side of
// a closed face last.
int
edgeSideCount(const GEO_Face *f)
{
    int n = f->getVertexCount();
    return f->isClosed() ? n : std::max(n - 1, 0);
}

const GEO_Point *
edgeSidePoint(const GEO_Face *f, int side, int end)
{
    int n = f->getVertexCount();
    return f->getVertex(unsigned((side + end) % n)).getPt();
}

// An edge as its two points, the lower address first, for hashing.
using EdgeKey = std::pair<const GEO_Point *, const GEO_Point *>;

EdgeKey
edgeKey(const GEO_Point *a, const GEO_Point *b)
{
    return a < b ? EdgeKey(a, b) : EdgeKey(b, a);
}

struct EdgeKeyHash {
    size_t operator()(const EdgeKey &k) const
    {
        return std::hash<const void *>()(k.first) * 31u ^ std::hash<const void *>()(k.second);
    }
};

using EdgeKeySet = std::unordered_set<EdgeKey, EdgeKeyHash>;

// Marks the sides of f equal to one of the edges; the number marked. The
// edges are looked up by their points, so that a face of many sides with
// many of them selected costs their sum, not their product.
int
edgeMarkSides(const GEO_Face *f, const std::vector<GU_EdgeEnds> &edges, UT_BitArray &bits)
{
    int ns = edgeSideCount(f), marked = 0;
    bits.resize(ns);
    bits.setAll(0);
    EdgeKeySet wanted;
    wanted.reserve(edges.size());
    for (const GU_EdgeEnds &e : edges)
        wanted.insert(edgeKey(e.p0(), e.p1()));
    for (int s = 0; s < ns; s++)
        if (wanted.count(edgeKey(edgeSidePoint(f, s, 0), edgeSidePoint(f, s, 1)))) {
            bits.setBit(s, 1);
            marked++;
        }
    return marked;
}

// Closes an open polygon whose first and last vertices share a point.
void
edgeCloseIfEndsMeet(GEO_PrimPoly *p)
{
    int n = p->getVertexCount();
    if (!p->isClosed() && n > 2 &&
        p->getVertex(0).getPt() == p->getVertex(unsigned(n - 1)).getPt()) {
        p->deleteVertex(unsigned(n - 1));
        p->close();
    }
}

// Closes an open spline curve whose first and last vertices share a point.
// A clamped curve (every Bezier curve, an end-interpolated NURB curve) keeps
// its knots: closed, it comes back to its first vertex where the removed
// last one was, so it traces the same shape (m spans of an open Bezier
// curve and of a closed one have the same breakpoints; an open clamped NURB
// curve of n + 1 vertices has the knot count of a closed end-interpolated
// one of n). An unclamped NURB curve is closed the curve's own way.
void
edgeCloseCurveIfEndsMeet(GEO_Face *c)
{
    int n = c->getVertexCount();
    if (c->isClosed() || n < 3 ||
        c->getVertex(0).getPt() != c->getVertex(unsigned(n - 1)).getPt())
        return;
    auto *nurb = dynamic_cast<GEO_PrimNURBCurve *>(c);
    if (nurb && !nurb->getEndInterpolation()) {
        c->deleteVertex(unsigned(n - 1));
        c->close();
        return;
    }
    c->GEO_Face::deleteVertex(unsigned(n - 1));
    c->GEO_Face::close();
}

// The edges split into runs in which each edge shares a point with another
// of its run: the runs in the order of their first edges, each run's edges
// in their given order. The runs join through the points the edges share,
// so that the work grows with the edge count, not with its square or cube.
std::vector<std::vector<GU_EdgeEnds>>
edgeChains(const std::vector<GU_EdgeEnds> &edges)
{
    std::vector<size_t> parent(edges.size());
    for (size_t i = 0; i < edges.size(); i++)
        parent[i] = i;
    auto root = [&](size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    // The first edge seen at each point; a later edge there joins its run.
    std::unordered_map<const GEO_Point *, size_t> at;
    at.reserve(edges.size() * 2);
    for (size_t i = 0; i < edges.size(); i++)
        for (const GEO_Point *p : {edges[i].p0(), edges[i].p1()}) {
            auto found = at.emplace(p, i);
            if (found.second)
                continue;
            size_t a = root(found.first->second), b = root(i);
            // The lower index roots the run, so that runs keep the order
            // of their first edges.
            if (a != b)
                parent[std::max(a, b)] = std::min(a, b);
        }
    std::vector<std::vector<GU_EdgeEnds>> out;
    std::vector<size_t> slot(edges.size(), size_t(-1));
    for (size_t i = 0; i < edges.size(); i++) {
        size_t r = root(i);
        if (slot[r] == size_t(-1)) {
            slot[r] = out.size();
            out.emplace_back();
        }
        out[slot[r]].push_back(edges[i]);
    }
    return out;
}

struct EdgePairEntry {
    GEO_PrimPoly *a;
    GEO_PrimPoly *b;
    std::vector<GU_EdgeEnds> edges;
};

} // namespace

// Which ends of two open faces meet: 0 none, 1 a's last at b's first, 2 a's
// last at b's last, 3 a's first at b's last, 4 a's first at b's first.
int
GU_EdgeSelection::matchEnds(const GEO_Face *a, const GEO_Face *b)
{
    int na = a->getVertexCount(), nb = b->getVertexCount();
    if (!na || !nb)
        return 0;
    const GEO_Point *a0 = a->getVertex(0).getPt(), *a1 = a->getVertex(unsigned(na - 1)).getPt();
    const GEO_Point *b0 = b->getVertex(0).getPt(), *b1 = b->getVertex(unsigned(nb - 1)).getPt();
    if (a1 == b0)
        return 1;
    if (a1 == b1)
        return 2;
    if (a0 == b1)
        return 3;
    if (a0 == b0)
        return 4;
    return 0;
}

// Appends b's vertices to a at the matching end (the shared one once),
// copying vertex values.
void
GU_EdgeSelection::joinFaces(GU_Detail *d, GEO_PrimPoly *a, GEO_PrimPoly *b, int how)
{
    int nb = b->getVertexCount();
    auto copyIn = [&](int from, unsigned where) {
        unsigned idx = a->insertVertex(b->getVertex(unsigned(from)).getPt(), where);
        d->copyVertex(&a->getVertex(idx), &b->getVertex(unsigned(from)), 1);
    };
    switch (how) {
    case 1:
        for (int k = 1; k < nb; k++)
            copyIn(k, unsigned(a->getVertexCount()));
        break;
    case 2:
        for (int k = nb - 2; k >= 0; k--)
            copyIn(k, unsigned(a->getVertexCount()));
        break;
    case 3:
        for (int k = nb - 2, at = 0; k >= 0; k--)
            copyIn(k, unsigned(at));
        break;
    case 4:
        for (int k = 1; k < nb; k++)
            copyIn(k, 0);
        break;
    default:
        return;
    }
}

GEO_PrimPoly *
GU_EdgeSelection::dissolvePolygonPair(
    GEO_PrimPoly *a, GEO_PrimPoly *b, const std::vector<GU_EdgeEnds> &chain,
    const GB_AttribOffsetList &attrs,
    const std::function<void(GEO_Primitive *, GEO_PrimPoly *)> &repoint)
{
    GU_Detail *d = getDetail();
    UT_BitArray ma, mb;
    int na = edgeMarkSides(a, chain, ma), nb = edgeMarkSides(b, chain, mb);
    int wholeA = na == edgeSideCount(a), wholeB = nb == edgeSideCount(b);
    if (wholeA && wholeB) {
        // Nothing of either is left to merge.
        repoint(a, nullptr);
        repoint(b, nullptr);
        d->deletePrimitive(a, 0);
        d->deletePrimitive(b, 0);
        return nullptr;
    }
    GEO_PrimPoly *keep = wholeA ? b : a;
    // The merged polygon's values average the two.
    if (attrs.entries() && a->getData().data() && b->getData().data())
        keep->getData().lerp(a->getData(), b->getData(), attrs, 0.5f);
    std::vector<GEO_PrimPoly *> rest;
    for (GEO_PrimPoly *p : {a, b}) {
        if (p == a ? wholeA : wholeB)
            continue;
        unsigned before = d->numPrimitives();
        static_cast<GU_PrimPoly *>(p)->deleteEdges(p == a ? ma : mb, nullptr);
        if (p != keep)
            rest.push_back(p);
        for (unsigned k = before; k < d->numPrimitives(); k++)
            rest.push_back(static_cast<GEO_PrimPoly *>(d->primitive(k)));
    }
    // The open pieces join onto the kept polygon where ends meet.
    for (bool joined = true; joined && !rest.empty();) {
        joined = false;
        for (size_t k = 0; k < rest.size() && !joined; k++) {
            int how = matchEnds(keep, rest[k]);
            if (!how)
                continue;
            joinFaces(d, keep, rest[k], how);
            GEO_PrimPoly *gone = rest[k];
            rest.erase(rest.begin() + long(k));
            repoint(gone, keep);
            d->deletePrimitive(gone, 0);
            joined = true;
        }
    }
    edgeCloseIfEndsMeet(keep);
    for (GEO_PrimPoly *p : {a, b})
        if (p != keep && (p == a ? wholeA : wholeB)) {
            repoint(p, keep);
            d->deletePrimitive(p, 0);
        }
    return keep;
}

int
GU_EdgeSelection::deletePrimitiveEdges(
    std::vector<std::pair<GEO_Primitive *, std::vector<GU_EdgeEnds>>> &order,
    std::vector<GU_EdgeEnds> &staying)
{
    GU_Detail *d = getDetail();
    int result = 0;
    for (auto &[prim, edges] : order) {
        int r = -1;
        unsigned type = prim->getTypeId();
        if (type == GEOPRIMPOLY) {
            auto *poly = static_cast<GU_PrimPoly *>(prim);
            UT_BitArray marks;
            int ns = edgeSideCount(poly);
            int nm = ns ? edgeMarkSides(poly, edges, marks) : 0;
            if (!ns || nm == ns) {
                r = -2;
            } else {
                r = poly->deleteEdges(marks, nullptr);
                if (r != -2)
                    edgeCloseIfEndsMeet(poly);
            }
        } else if (type == GEOPRIMMESH || type == GEOPRIMNURBSURF ||
                   type == GEOPRIMBEZSURF) {
            UT_LinkList list;
            for (const GU_EdgeEnds &e : edges)
                list.append(new GEO_Edge(e.p0(), e.p1()));
            UT_BitArray out;
            out.resize(int(edges.size()));
            out.setAll(1);
            if (type == GEOPRIMMESH)
                r = static_cast<GU_PrimMesh *>(prim)->cutAlongEdges(list, out);
            else if (type == GEOPRIMNURBSURF)
                r = static_cast<GU_PrimNURBMesh *>(prim)->deleteEdges(list, out);
            else
                r = static_cast<GU_PrimBezierMesh *>(prim)->deleteEdges(list, out);
            list.clear();
        } else if (type == GEOPRIMNURBCURVE || type == GEOPRIMBEZCURVE) {
            auto *face = static_cast<GEO_Face *>(prim);
            UT_BitArray marks;
            int ns = edgeSideCount(face);
            int nm = ns ? edgeMarkSides(face, edges, marks) : 0;
            if (!ns || nm == ns) {
                r = -2;
            } else {
                // One mark per side; the curve turns those of the
                // sides it keeps negative.
                UT_IntArray sideMarks;
                for (int k = 0; k < ns; k++)
                    sideMarks.append(marks.getBit(k) ? k + 1 : 0);
                // The sides' points, read before the curve changes.
                std::vector<GU_EdgeEnds> sides;
                for (int k = 0; k < ns; k++)
                    sides.push_back(GU_EdgeEnds{const_cast<GEO_Point *>(edgeSidePoint(face, k, 0)),
                                                const_cast<GEO_Point *>(edgeSidePoint(face, k, 1))});
                if (type == GEOPRIMNURBCURVE)
                    r = static_cast<GU_PrimNURBCurve *>(prim)->deleteEdges(marks, &sideMarks);
                else
                    r = static_cast<GU_PrimBezierCurve *>(prim)->deleteEdges(marks, &sideMarks);
                for (int k = 0; k < ns && k < int(sideMarks.count()); k++)
                    if (sideMarks[unsigned(k)] < 0)
                        staying.push_back(sides[size_t(k)]);
                if (r != -2)
                    edgeCloseCurveIfEndsMeet(face);
            }
        }
        // Any other type cannot remove edges: r stays -1.
        if (r == -2)
            d->deletePrimitive(prim, 0);
        else if (r == -1)
            result = -1;
        else if (d->primitiveCachesEnabled())
            if (GU_Primitive *g = GUprimitive(prim))
                g->notify(3);
    }
    return result;
}

// -- Deleting ----------------------------------------------------------------------

int
GU_EdgeSelection::deleteSelected()
{
    if (!myEdges.entries())
        return -1;
    GU_Detail *d = getDetail();
    GB_PointGroup *closure = static_cast<GB_PointGroup *>(updatePointClosure());
    int result = 0;
    // Selected edges on sides that a curve keeps stay selected.
    std::vector<GU_EdgeEnds> staying;
    if (!closure->isEmpty()) {
        updatePrimClosure();
        // The primitives referring to each point, in primitive order.
        GEO_PointRefTable table(*d, static_cast<const GB_Group *>(nullptr));
        std::vector<EdgePairEntry> pairs;
        // The pair entry of each two polygons (lower numbered first).
        std::map<std::pair<GEO_PrimPoly *, GEO_PrimPoly *>, size_t> pairOf;
        std::map<GEO_Primitive *, std::vector<GU_EdgeEnds>> single;
        // How many primitive references each point has: an edge's
        // primitives are looked for from its point with fewer, so that the
        // spokes of a fan do not each walk every primitive at its hub.
        std::vector<unsigned> refCount(d->numPoints(), 0);
        for (unsigned n = 0; n < d->numPoints(); n++)
            for (GB_PointRef *r = table(int(n)); r; r = r->next)
                refCount[n]++;
        // The sides of the polygons of many vertices met so far, so that
        // many selected sides of one such polygon are not each looked for
        // along all of it.
        std::unordered_map<const GEO_Primitive *, EdgeKeySet> sidesOf;
        auto hasSide = [&](const GEO_Primitive *p, const GEO_Point *a, const GEO_Point *b) {
            const auto *f = static_cast<const GEO_Face *>(p);
            if (f->getVertexCount() <= 16)
                return p->hasEdgeBetween(a, b) != 0;
            auto it = sidesOf.find(p);
            if (it == sidesOf.end()) {
                it = sidesOf.emplace(p, EdgeKeySet()).first;
                const int ns = edgeSideCount(f);
                it->second.reserve(size_t(ns));
                for (int k = 0; k < ns; k++)
                    it->second.insert(edgeKey(edgeSidePoint(f, k, 0), edgeSidePoint(f, k, 1)));
            }
            return it->second.count(edgeKey(a, b)) != 0;
        };
        for (GEO_Edge *e = head(); e; e = following(e)) {
            if (!e->p0() || !e->p1())
                continue;
            // The primitives that use both points. A polygon counts only
            // when the two are one of its sides: one that holds them apart
            // has no such side to dissolve, and pairing it would leave the
            // polygon that does share the side opened instead of merged.
            GEO_Point *from = e->p0(), *to = e->p1();
            const unsigned n0 = unsigned(from->getNum()), n1 = unsigned(to->getNum());
            if (n0 < refCount.size() && n1 < refCount.size() && refCount[n1] < refCount[n0])
                std::swap(from, to);
            std::vector<GEO_Primitive *> on;
            for (GB_PointRef *r = table(from->getNum()); r; r = r->next) {
                auto *p = static_cast<GEO_Primitive *>(r->prim);
                // A primitive using the point twice is listed twice in a row.
                if (!on.empty() && on.back() == p)
                    continue;
                if (edgeIsPolygon(p) ? hasSide(p, from, to) : p->usesPoint(to) != 0)
                    on.push_back(p);
            }
            std::vector<GEO_PrimPoly *> polys;
            for (GEO_Primitive *p : on) {
                if (!edgeIsPolygon(p))
                    single[p].push_back(GU_EdgeEnds{e->p0(), e->p1()});
                else if (polys.size() < 2)
                    polys.push_back(static_cast<GEO_PrimPoly *>(p));
                else
                    single[p].push_back(GU_EdgeEnds{e->p0(), e->p1()});
            }
            if (polys.size() == 1) {
                single[polys[0]].push_back(GU_EdgeEnds{e->p0(), e->p1()});
            } else if (polys.size() == 2) {
                if (polys[1]->getNum() < polys[0]->getNum())
                    std::swap(polys[0], polys[1]);
                auto found = pairOf.emplace(std::make_pair(polys[0], polys[1]), pairs.size());
                if (found.second)
                    pairs.push_back({polys[0], polys[1], {GU_EdgeEnds{e->p0(), e->p1()}}});
                else
                    pairs[found.first->second].edges.push_back(GU_EdgeEnds{e->p0(), e->p1()});
            }
        }
        sidesOf.clear();
        // The pair entries naming each polygon, so that a polygon used up
        // is replaced in its own entries only.
        std::unordered_map<GEO_Primitive *, std::vector<size_t>> entriesOf;
        for (size_t k = 0; k < pairs.size(); k++) {
            entriesOf[pairs[k].a].push_back(k);
            entriesOf[pairs[k].b].push_back(k);
        }

        // Polygon pairs, last to first: each connected run of shared edges
        // dissolves, the two polygons becoming one.
        GB_AttribOffsetList attrs(GB_DICT_PRIMITIVE, 0);
        d->primitiveAttribs().getFloatOffsets(attrs);
        // The entries after upto are done with and are not read again. The
        // shorter list joins the longer one, so that a polygon growing by
        // many merges does not copy its lists at each.
        auto replaceEverywhere = [&](GEO_Primitive *from, GEO_PrimPoly *to, size_t upto) {
            auto users = entriesOf.find(from);
            if (users != entriesOf.end()) {
                std::vector<size_t> moved = std::move(users->second);
                entriesOf.erase(users);
                std::vector<size_t> kept;
                for (size_t k : moved) {
                    if (k >= upto)
                        continue;
                    EdgePairEntry &x = pairs[k];
                    if (x.a == from)
                        x.a = to;
                    if (x.b == from)
                        x.b = to;
                    kept.push_back(k);
                }
                if (to && !kept.empty()) {
                    std::vector<size_t> &dst = entriesOf[to];
                    if (dst.size() < kept.size())
                        dst.swap(kept);
                    dst.insert(dst.end(), kept.begin(), kept.end());
                }
            }
            auto it = single.find(from);
            if (it != single.end()) {
                std::vector<GU_EdgeEnds> moved = std::move(it->second);
                single.erase(it);
                if (to) {
                    auto &dst = single[to];
                    if (dst.size() < moved.size())
                        dst.swap(moved);
                    dst.insert(dst.end(), moved.begin(), moved.end());
                }
            }
        };
        for (size_t i = pairs.size(); i-- > 0;) {
            EdgePairEntry entry = pairs[i];
            for (const std::vector<GU_EdgeEnds> &chain : edgeChains(entry.edges)) {
                GEO_PrimPoly *a = entry.a, *b = entry.b;
                if (!a || !b)
                    break;
                if (a == b) {
                    auto &dst = single[a];
                    dst.insert(dst.end(), chain.begin(), chain.end());
                    continue;
                }
                GEO_PrimPoly *merged = dissolvePolygonPair(
                    a, b, chain, attrs,
                    [&](GEO_Primitive *from, GEO_PrimPoly *to) { replaceEverywhere(from, to, i); });
                if (!merged) {
                    entry.a = entry.b = nullptr;
                    break;
                }
                entry.a = entry.b = merged;
            }
        }

        // The edges that lie on one primitive: opened or cut there.
        std::vector<std::pair<GEO_Primitive *, std::vector<GU_EdgeEnds>>> order(single.begin(),
                                                                             single.end());
        std::sort(order.begin(), order.end(), [](const auto &l, const auto &r) {
            return l.first->getNum() > r.first->getNum();
        });
        if (deletePrimitiveEdges(order, staying) < 0)
            result = -1;
    }
    // Every deleted edge leaves the selection before its points may go.
    if (staying.empty()) {
        destroyAll();
    } else {
        // An edge is its two points in either order.
        auto key = [](const GEO_Point *a, const GEO_Point *b) {
            return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
        };
        std::set<std::pair<const GEO_Point *, const GEO_Point *>> keep;
        for (const GU_EdgeEnds &k : staying)
            keep.insert(key(k.p0(), k.p1()));
        for (GEO_Edge *e = head(); e;) {
            GEO_Edge *n = following(e);
            if (!keep.count(key(e->p0(), e->p1())))
                destroyNode(e);
            e = n;
        }
    }
    d->removeUnusedPoints(closure);
    if (closure->isEmpty())
        clear();
    updateClosures();
    savePositions();
    return result;
}

// -- Copying and moving ----------------------------------------------------------

int
GU_EdgeSelection::copySelected(int copies, const UT_Vector3 *offset, const char *)
{
    if (!myEdges.entries() || copies < 1)
        return -1;
    GU_Detail *d = getDetail();
    unsigned firstNew = d->numPrimitives();
    std::vector<std::pair<UT_Vector4, UT_Vector4>> ends;
    for (GEO_Edge *e = head(); e; e = following(e))
        if (e->p0() && e->p1())
            ends.emplace_back(e->p0()->getPos(), e->p1()->getPos());
    UT_Vector3 running(0.0f, 0.0f, 0.0f);
    for (int k = 0; k < copies; k++) {
        if (k && offset)
            running += *offset;
        for (auto &[a, b] : ends) {
            GEO_PrimPoly *seg = GU_PrimPoly::build(d, 2, 1, 1);
            if (!seg)
                return -1;
            for (int v = 0; v < 2; v++) {
                UT_Vector4 p = v ? b : a;
                p.x() += running.x();
                p.y() += running.y();
                p.z() += running.z();
                seg->getVertex(unsigned(v)).getPt()->setPos(p);
            }
        }
    }
    clear();
    for (unsigned i = firstNew; i < d->numPrimitives(); i++)
        select(d->primitive(i), 0);
    updateClosures();
    return 0;
}

void
GU_EdgeSelection::transform(const UT_Matrix4 &xform, int flag)
{
    if (!myEdges.entries())
        return;
    GB_PointGroup *pts = findPointGroup();
    if (!pts)
        return;
    getDetail()->transformPoints(xform, pts, 0, flag, 0, 1);
    notifyPointsMoved(pts, findPrimGroup());
}

void
GU_EdgeSelection::translate(const UT_Vector3 &delta)
{
    if (!myEdges.entries())
        return;
    GB_PointGroup *pts = findPointGroup();
    if (!pts)
        return;
    getDetail()->translatePoints(delta, pts);
    notifyPointsMoved(pts, findPrimGroup());
}

// -- New geometry across the edges ------------------------------------------------

namespace {

float
edgeDist(const GEO_Point *a, const GEO_Point *b)
{
    const UT_Vector4 &p = a->getPos(), &q = b->getPos();
    float dx = p.x() - q.x(), dy = p.y() - q.y(), dz = p.z() - q.z();
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

int
GU_EdgeSelection::buildSurface(GU_SkinNetworkParms &parms, const GU_CapParms &,
                               GEO_Primitive *&result, const GU_Selection *)
{
    int rows = myEdges.entries();
    if (!rows)
        return -1;
    for (GEO_Edge *e = head(); e; e = following(e))
        if (!e->p0() || !e->p1())
            return -1;
    GU_PrimMesh *mesh =
        GU_PrimMesh::build(getDetail(), rows, 2, parms.surfType, 0, parms.vWrap == 1, 0);
    if (!mesh)
        return -1;
    int r = 0;
    GEO_Edge *prev = nullptr;
    for (GEO_Edge *e = head(); e; e = following(e), r++) {
        // An edge lying crosswise to the one before is turned around.
        if (prev && edgeDist(e->p0(), prev->p1()) + edgeDist(e->p1(), prev->p0()) <
                        edgeDist(e->p0(), prev->p0()) + edgeDist(e->p1(), prev->p1()))
            e->set(e->p1(), e->p0());
        (*mesh)(unsigned(r), 0).setPt(e->p0());
        (*mesh)(unsigned(r), 1).setPt(e->p1());
        prev = e;
    }
    result = mesh;
    return 0;
}

int
GU_EdgeSelection::extrude(const GU_SelectionExtrudeParms &p)
{
    // Two columns at least: the column steps divide by divisions - 1.
    if (p.divisions < 2)
        return -1;
    GU_Detail *d = getDetail();
    UT_Vector3 S = p.direction * p.distance;
    GB_PrimitiveGroup *made =
        p.convertToPolygons ? d->primitiveGroups().newWorkingGroup("__gu_extrude_newprims__", 1) : nullptr;
    int size = d->pointAttribs().getAllocSize();
    for (GEO_Edge *e = head(); e; e = following(e)) {
        if (!e->p0() || !e->p1())
            continue;
        GU_PrimMesh *mesh = GU_PrimMesh::build(d, 2, p.divisions, GEO_HULL_QUAD, 0, 0, 1);
        if (!mesh)
            break;
        const UT_Vector4 &A = e->p0()->getPos(), &B = e->p1()->getPos();
        UT_Vector3 ev(B.x() - A.x(), B.y() - A.y(), B.z() - A.z());
        double len = std::sqrt(ev.length2());
        UT_Vector3 u = ev;
        if (u.length2() > double(FLT_MIN) && u.length2() != 1.0)
            u.normalize();
        u *= p.valueD;
        // The inset stops at half the edge with flag G; an inset of 0
        // needs no limit.
        float s = 1.0f;
        if (p.flagG && p.valueD != 0.0f) {
            float f = float(len * 0.5 / double(p.valueD));
            if (f < 1.0f)
                s = f;
        }
        for (int row = 0; row < 2; row++) {
            GEO_Point *start = row ? e->p1() : e->p0();
            const UT_Vector4 &sp = start->getPos();
            UT_Vector3 inward = u * (row ? -s : s);
            UT_Vector3 full = inward + S;
            for (int k = 0; k < p.divisions; k++) {
                GEO_Point *np = (*mesh)(unsigned(row), unsigned(k)).getPt();
                if (size > 0 && np->getData().data() && start->getData().data())
                    np->getData().copy(start->getData(), size);
                float t = float(k) / float(p.divisions - 1);
                np->setPos(UT_Vector4(sp.x() + t * full.x(), sp.y() + t * full.y(),
                                      sp.z() + t * full.z(), sp.w()));
            }
        }
        if (made)
            made->add(mesh);
    }
    if (made) {
        GU_ConvertParms parms;
        parms.fromTypes = GEOPRIMMESH;
        parms.toType = GEOPRIMPOLY;
        parms.group = made;
        d->convert(parms);
        d->destroyPrimitiveGroup(made);
    }
    return 0;
}

std::unique_ptr<GU_Detail>
GU_EdgeSelection::extractDetail()
{
    updateClosures();
    GB_PointGroup *pts = findPointGroup();
    GB_PrimitiveGroup *prims = findPrimGroup();
    if (!pts || pts->isEmpty() || !prims)
        return nullptr;
    GU_Detail *d = getDetail();
    auto out = std::make_unique<GU_Detail>();
    out->mergePoints(*d, nullptr, 0);
    for (GEO_Primitive *prim = d->primitives().head(prims); prim;
         prim = d->primitives().next(prim, prims)) {
        std::vector<GEO_PrimPoly *> made;
        for (GEO_Edge *e = head(); e; e = following(e)) {
            if (!e->p0() || !e->p1() || !prim->hasEdge(*e))
                continue;
            GEO_Point *a = out->point(unsigned(e->p0()->getNum()));
            GEO_Point *b = out->point(unsigned(e->p1()->getNum()));
            bool taken = false;
            for (GEO_PrimPoly *poly : made) {
                // A closed outline takes no more edges: one added at its
                // first or last point would cut across it.
                if (poly->isClosed())
                    continue;
                unsigned n = unsigned(poly->getVertexCount());
                GEO_Point *f = poly->getVertex(0).getPt(), *l = poly->getVertex(n - 1).getPt();
                if (((f == a && l == b) || (f == b && l == a)) && f != l) {
                    poly->close();
                } else if (l == a) {
                    poly->appendVertex(b);
                } else if (l == b) {
                    poly->appendVertex(a);
                } else if (f == a) {
                    poly->insertVertex(b, 0);
                } else if (f == b) {
                    poly->insertVertex(a, 0);
                } else {
                    continue;
                }
                taken = true;
                break;
            }
            if (!taken) {
                GEO_PrimPoly *seg = GU_PrimPoly::build(out.get(), 2, 1, 0);
                seg->getVertex(0).setPt(a);
                seg->getVertex(1).setPt(b);
                made.push_back(seg);
            }
        }
    }
    out->removeUnusedPoints();
    return out;
}
