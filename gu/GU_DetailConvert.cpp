// Converting the primitives of a detail to another type: the driver with
// its working groups and batched deletions, grids of quadrilaterals turned
// into one hull, and the per-primitive pass.

#include "gu/GU_Detail.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "geo/GEO_PrimMesh.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_Primitive.h"
#include "util/UT_Interrupt.h"

namespace {

// Converted primitives between two flushes of the delete groups.
const int theBatchSize = 8192;

// A name of the form prefix%x suffix with the lowest counter not yet taken
// in the list.
std::string
freeName(const GB_GroupList &list, const char *prefix)
{
    char buf[64];
    for (unsigned i = 0;; i++) {
        std::snprintf(buf, sizeof(buf), "%s%x__", prefix, i);
        if (!list.find(buf))
            return buf;
    }
}

// The first four points of a polygon, or false when it has fewer vertices.
bool
quadPoints(const GEO_PrimPoly *p, const GEO_Point *q[4])
{
    if (!p || p->getVertexCount() < 4)
        return false;
    for (unsigned i = 0; i < 4; i++)
        q[i] = p->getVertex(i).getPt();
    return true;
}

} // namespace

GB_PointGroup *
GU_ConvertParms::getDeletePointGroup(GU_Detail *detail)
{
    if (!detail || deletePointGroup)
        return deletePointGroup;
    GB_PointGroupList &list = detail->pointGroups();
    deletePointGroup = list.newGroup(freeName(list, "__gu_convert_delpts").c_str(), 0);
    return deletePointGroup;
}

GB_PrimitiveGroup *
GU_ConvertParms::getDeletePrimGroup(GU_Detail *detail)
{
    if (!detail || deletePrimGroup)
        return deletePrimGroup;
    GB_PrimitiveGroupList &list = detail->primitiveGroups();
    deletePrimGroup = list.newGroup(freeName(list, "__gu_convert_delprims").c_str(), 0);
    return deletePrimGroup;
}

void
GU_Detail::convert(GU_ConvertParms &parms)
{
    convertPrimitives(parms, 0);
}

void
GU_Detail::convertNew(GU_ConvertParms &parms)
{
    convertPrimitives(parms, 1);
}

void
GU_Detail::convertPrimitives(GU_ConvertParms &parms, int keepSources)
{
    if (parms.toType == -1)
        return;
    GU_Poll intr(parms.interrupt);
    GB_PrimitiveGroup *all = nullptr;
    GB_PointGroup *delPoints = nullptr;
    GB_PrimitiveGroup *delPrims = nullptr;
    if (intr.opStart("Converting gdp")) {
        parms.deletePointGroup = nullptr;
        parms.deletePrimGroup = nullptr;
        delPoints = parms.getDeletePointGroup(this);
        delPrims = parms.getDeletePrimGroup(this);
        if (!parms.group) {
            all = primitiveGroups().newGroup("__gu_convert_all__", 1);
            primitiveGroups().fillGroup(*all);
            parms.group = all;
        }
        while (setupHull(parms, keepSources)) {
        }
        convertMetaballs(parms, keepSources);

        // Sources are deleted in batches so the primitive list is compacted
        // once per batch. An interrupt still flushes what was converted, so
        // no source is left beside its conversion.
        auto flush = [&]() {
            deletePrimitives(*delPrims, 0);
            primitiveGroups().clearGroup(*delPrims);
            removeUnusedPoints(delPoints);
            pointGroups().clearGroup(*delPoints);
        };
        GB_PrimitiveGroup *group = parms.group;
        GB_ElementList &prims = primitiveList();
        GB_Element *last = prims.tail(group);
        int converted = 0;
        int visited = 0;
        for (GB_Element *e = prims.head(group); e;) {
            GB_Element *next = e == last ? nullptr : prims.next(e, group);
            if (++visited % 33 == 0 && intr.opInterrupt()) {
                flush();
                break;
            }
            GEO_Primitive *prim = static_cast<GEO_Primitive *>(e);
            GU_Primitive *gu = GUprimitive(prim);
            if (gu && (prim->getTypeId() & parms.fromTypes) && !prim->isDegenerate()) {
                if (keepSources) {
                    gu->convertNew(parms);
                } else {
                    gu->convert(parms, delPoints);
                    converted++;
                }
            }
            if (converted > theBatchSize || !next) {
                flush();
                converted = 0;
            }
            e = next;
        }
        parms.deletePointGroup = nullptr;
        parms.deletePrimGroup = nullptr;
    }
    intr.opEnd();
    if (all) {
        primitiveGroups().destroyGroup(all);
        parms.group = nullptr;
    }
    if (delPrims)
        destroyPrimitiveGroup(delPrims);
    if (delPoints)
        destroyPointGroup(delPoints);
}

GEO_PrimPoly *
GU_Detail::findPolygonWithEdge(GU_Detail *detail, const GB_PrimitiveGroup *group,
                               const GEO_Point *a, const GEO_Point *b, const GEO_Point *notC,
                               const GEO_Point *notD, UT_Interrupt *interrupt)
{
    if (!detail)
        return nullptr;
    GU_Poll intr(interrupt);
    GEO_PrimPoly *found = nullptr;
    unsigned steps = 0;
    if (intr.opStart("Searching polygons")) {
        const GB_ElementList &prims = detail->primitiveList();
        for (GB_Element *e = prims.head(group); e; e = prims.next(e, group)) {
            if ((++steps & 255u) == 0 && intr.opInterrupt())
                break;
            GEO_Primitive *prim = static_cast<GEO_Primitive *>(e);
            if (prim->getTypeId() != GEOPRIMPOLY)
                continue;
            bool hasA = false, hasB = false, bad = false;
            int n = prim->getVertexCount();
            for (int i = 0; i < n && !bad; i++) {
                const GEO_Point *p = prim->getVertex(unsigned(i)).getPt();
                if ((++steps & 255u) == 0 && intr.opInterrupt()) {
                    bad = true;
                    steps = ~0u;
                    break;
                }
                hasA = hasA || p == a;
                hasB = hasB || p == b;
                bad = (notC && p == notC) || (notD && p == notD);
            }
            if (steps == ~0u)
                break;
            if (!bad && hasA && hasB) {
                found = static_cast<GEO_PrimPoly *>(prim);
                break;
            }
        }
    }
    intr.opEnd();
    return found;
}

int
GU_Detail::setupHull(GU_ConvertParms &parms, int keepSources)
{
    // One hull type at a time: a mesh, a NURB or a Bezier surface.
    const unsigned hullType = unsigned(parms.toType);
    if (!(parms.fromTypes & GEOPRIMPOLY) || !parms.group ||
        (hullType != GEOPRIMMESH && hullType != GEOPRIMNURBSURF && hullType != GEOPRIMBEZSURF))
        return 0;
    GB_PrimitiveGroup *group = parms.group;
    GB_PrimitiveGroupList &groups = primitiveGroups();
    GB_ElementList &prims = primitiveList();
    int members = 0;
    for (GB_Element *e = prims.head(group); e; e = prims.next(e, group)) {
        if (static_cast<GEO_Primitive *>(e)->getTypeId() != GEOPRIMPOLY)
            return 0;
        members++;
    }
    if (members < 2)
        return 0;

    pointAttribs().destroyAttribute("internalN", 12, GB_ATTRIB_FLOAT);

    GU_Poll intr(parms.interrupt);
    unsigned polls = 0;
    bool stopped = false;
    auto poll = [&]() {
        if (!stopped && (++polls & 255u) == 0 && intr.opInterrupt())
            stopped = true;
        return stopped;
    };

    GB_PrimitiveGroup *work = groups.newGroup("__setupHull_group__", 1);
    groups.copyGroup(*work, *group);

    // The polygons of the group that use each point, so that finding the
    // polygon across an edge looks at a handful of candidates instead of
    // the whole group. An ordered group is searched in its own order.
    // Kept as one flat array: the users of point k are
    // users[first[k] .. first[k + 1]).
    std::vector<GEO_PrimPoly *> users;
    std::vector<unsigned> first;
    bool indexed = !work->isOrdered();
    if (indexed) {
        first.assign(size_t(numPoints()) + 1, 0);
        for (int pass = 0; pass < 2; pass++) {
            for (GB_Element *e = prims.head(group); e; e = prims.next(e, group)) {
                auto *p = static_cast<GEO_PrimPoly *>(e);
                for (int i = 0; i < p->getVertexCount(); i++) {
                    const GEO_Point *pt = p->getVertex(unsigned(i)).getPt();
                    if (!pt)
                        continue;
                    size_t k = size_t(pt->getNum());
                    if (pass == 0)
                        first[k + 1]++;
                    else
                        users[first[k]++] = p;
                }
            }
            if (pass == 0) {
                for (size_t k = 1; k < first.size(); k++)
                    first[k] += first[k - 1];
                users.resize(first.back());
            } else {
                // Filling moved every start to the next point's start.
                for (size_t k = first.size() - 1; k > 0; k--)
                    first[k] = first[k - 1];
                first[0] = 0;
            }
        }
    }
    auto uses = [](const GEO_PrimPoly *p, const GEO_Point *pt) {
        for (int i = 0; i < p->getVertexCount(); i++)
            if (p->getVertex(unsigned(i)).getPt() == pt)
                return true;
        return false;
    };
    auto across = [&](GEO_PrimPoly *p, int a, int b, int c, int d) -> GEO_PrimPoly * {
        const GEO_Point *q[4];
        if (!quadPoints(p, q))
            return nullptr;
        if (!indexed)
            return findPolygonWithEdge(this, work, q[a], q[b], q[c], q[d], parms.interrupt);
        if (!q[a] || poll())
            return nullptr;
        // The first in group order is the lowest-numbered candidate.
        GEO_PrimPoly *best = nullptr;
        size_t k = size_t(q[a]->getNum());
        for (size_t j = first[k]; j < first[k + 1]; j++) {
            GEO_PrimPoly *cand = users[j];
            if (!work->contains(cand) || (best && best->getNum() < cand->getNum()))
                continue;
            if (uses(cand, q[b]) && !(q[c] && uses(cand, q[c])) && !(q[d] && uses(cand, q[d])))
                best = cand;
        }
        return best;
    };
    auto point = [](GEO_PrimPoly *p, int i) { return p->getVertex(unsigned(i)).getPt(); };

    bool failed = false;
    // Walks from start across the edge (a, b) of each polygon, taking the
    // polygons out of the work group, and answers the last one reached.
    auto walk = [&](GEO_PrimPoly *start, int a, int b, int c, int d,
                    std::set<GEO_PrimPoly *> &met) {
        GEO_PrimPoly *cur = start;
        for (;;) {
            if (cur->getVertexCount() < 4 || poll()) {
                failed = true;
                return cur;
            }
            work->remove(cur);
            met.insert(cur);
            if (point(cur, a) == point(cur, b))
                return cur;
            GEO_PrimPoly *next = across(cur, a, b, c, d);
            if (!next)
                return cur;
            cur = next;
        }
    };

    GEO_PrimPoly *s = static_cast<GEO_PrimPoly *>(prims.head(work));
    std::set<GEO_PrimPoly *> rowMet, colMet;
    GEO_PrimPoly *e1 = walk(s, 0, 1, 2, 3, rowMet);
    GEO_PrimPoly *e2 = failed ? s : walk(s, 2, 3, 0, 1, rowMet);
    GEO_PrimPoly *f1 = failed ? s : walk(e1, 1, 2, 0, 3, colMet);
    GEO_PrimPoly *f2 = failed ? s : walk(e1, 3, 0, 1, 2, colMet);
    if (failed) {
        groups.destroyGroup(work);
        return 0;
    }
    int rows = int(rowMet.size());
    int cols = int(colMet.size());
    bool wrapU = point(e1, 1) == point(e2, 2) && point(e1, 0) == point(e2, 3);
    bool wrapV = point(f1, 1) == point(f2, 0) && point(f1, 2) == point(f2, 3);
    int R = wrapU ? rows - 1 : rows;
    int C = wrapV ? cols - 1 : cols;
    if (R < 1 || C < 1) {
        groups.destroyGroup(work);
        return 0;
    }

    // The grid of points: C + 1 rows of R + 1 entries.
    std::vector<std::vector<GEO_Point *>> grid(size_t(C + 1),
                                               std::vector<GEO_Point *>(size_t(R + 1), nullptr));
    groups.copyGroup(*work, *group);
    GB_PrimitiveGroup *used = groups.newGroup("_gu_convert_usedpolys_", 1);
    auto walkRow = [&](GEO_PrimPoly *start, int r, bool closing) {
        work->remove(start);
        GEO_PrimPoly *cur = start;
        for (int c = 0; c <= R && cur; c++) {
            if (poll() || cur->getVertexCount() < 4) {
                failed = true;
                return;
            }
            used->add(cur);
            if (!closing) {
                if (r < C)
                    grid[size_t(r)][size_t(c)] = point(cur, c < R ? 1 : 2);
                else
                    grid[size_t(r)][size_t(c)] = point(cur, c < R ? 0 : 3);
            }
            if (c < R - 1)
                cur = across(cur, 2, 3, 0, 1);
        }
        if (wrapU && cur) {
            if (GEO_PrimPoly *shut = across(cur, 2, 3, 0, 1))
                used->add(shut);
        }
    };
    GEO_PrimPoly *rowStart = f1;
    for (int r = 0; r <= C && !failed; r++) {
        walkRow(rowStart, r, false);
        if (r < C - 1 && rowStart)
            rowStart = across(rowStart, 0, 3, 1, 2);
        if (!rowStart)
            failed = true;
    }
    if (!failed && wrapV) {
        if (GEO_PrimPoly *shut = across(rowStart, 0, 3, 1, 2))
            walkRow(shut, C, true);
    }
    groups.destroyGroup(work);
    for (auto &row : grid)
        for (GEO_Point *p : row)
            failed = failed || !p;
    if (failed) {
        groups.destroyGroup(used);
        return 0;
    }

    // The hull, on new points. A spline surface's counts must suit its
    // orders (a wrapped direction without end interpolation); when they do
    // not, the polygons go to the per-primitive pass.
    GEO_Hull *mesh = nullptr;
    const int orderU = parms.linear ? 2 : parms.orderU, orderV = parms.linear ? 2 : parms.orderV;
    if (hullType == GEOPRIMNURBSURF) {
        mesh = GU_PrimNURBMesh::build(this, C + 1, R + 1, orderU, orderV, wrapU, wrapV, !wrapU,
                                      !wrapV, parms.surfaceType, 0);
    } else if (hullType == GEOPRIMBEZSURF) {
        mesh = GU_PrimBezierMesh::build(this, C + 1, R + 1, orderU, orderV, wrapU, wrapV,
                                        parms.surfaceType, 0);
    } else {
        mesh = static_cast<GEO_PrimMesh *>(appendPrimitive(GEOPRIMMESH));
        if (mesh && mesh->setSize(C + 1, R + 1) < 0) {
            deletePrimitive(mesh, 0);
            mesh = nullptr;
        }
        if (mesh) {
            mesh->setConnectivity(parms.surfaceType);
            if (wrapU)
                mesh->wrapU();
            if (wrapV)
                mesh->wrapV();
        }
    }
    if (!mesh) {
        groups.destroyGroup(used);
        return 0;
    }
    int pointBytes = pointAttribs().getDataSize();
    bool interrupted = false;
    if (intr.opStart("Converting polygon")) {
        unsigned n = 0;
        for (int r = 0; r <= C && !interrupted; r++)
            for (int c = 0; c <= R; c++) {
                if ((++n & 255u) == 0 && intr.opInterrupt()) {
                    interrupted = true;
                    break;
                }
                const GEO_Point *src = grid[size_t(r)][size_t(c)];
                GEO_Point *p = appendPoint();
                p->setPos(src->getPos());
                if (pointBytes > 0)
                    p->getData().copy(src->getData(), pointBytes);
                (*mesh)(unsigned(r), unsigned(c)).setPt(p);
            }
    } else {
        interrupted = true;
    }
    intr.opEnd();
    // Vertices left without a point by an interrupt take the grid's point.
    for (int r = 0; r <= C; r++)
        for (int c = 0; c <= R; c++)
            if (!(*mesh)(unsigned(r), unsigned(c)).getPt())
                (*mesh)(unsigned(r), unsigned(c)).setPt(grid[size_t(r)][size_t(c)]);

    if (!interrupted) {
        if (auto *spline = dynamic_cast<GEO_SplineSurface *>(mesh)) {
            spline->checkRational(1);
            if (auto *g = dynamic_cast<GU_SplineSurface *>(GUprimitive(mesh))) {
                if (parms.orderU > spline->getUOrder())
                    g->raiseOrderU(parms.orderU);
                if (parms.orderV > spline->getVOrder())
                    g->raiseOrderV(parms.orderV);
            }
        }
        if (parms.keepGroups) {
            for (GB_Group *g = groups.head(); g; g = GB_GroupList::following(g)) {
                if (g == used || g == group)
                    continue;
                for (GB_Element *e = prims.head(used); e; e = prims.next(e, used))
                    if (g->contains(e)) {
                        g->add(mesh);
                        break;
                    }
            }
        }
        group->remove(mesh);
        used->remove(mesh);
        if (!keepSources) {
            deletePrimitives(*used, 1);
        }
    }
    for (GB_Element *e = prims.head(used); e; e = prims.next(e, used))
        group->remove(e);
    groups.destroyGroup(used);
    return 1;
}

int
GU_Detail::convertMetaballs(GU_ConvertParms &, int)
{
    // Metaball surfaces come from the metaball clusters and the implicit
    // surface polygoniser, which belong to a later layer: nothing is
    // converted and the metaballs stay in the group for the per-primitive
    // pass, whose metaball conversion answers null for now.
    return -1;
}
