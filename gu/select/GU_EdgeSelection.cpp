/*
 * Holds the selected edges as an ordered list of nodes plus a hash index from point pair to node;
 * appendNode, destroyNode and destroyAll keep the two in step. Primitives, points and breakpoints
 * are first broken down into point pairs, which then go through the edge forms of select, deselect
 * and toggle. Those small edits leave the point and primitive closures alone, so their caller has
 * to run updateClosures afterwards, while operations such as selectAll, load, selectPicked and
 * step do it themselves. Index keys are point addresses, so the edges must be dropped when the
 * detail's contents are replaced.
 */
#include "gu/select/GU_EdgeSelection.h"

#include "geo/GB_Read.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/select/GU_BreakpointSelection.h"
#include "gu/GU_Detail.h"
#include "gu/select/GU_EdgeTable2D.h"
#include "gu/select/GU_PointSelection.h"
#include "gu/select/GU_PrimSelection.h"
#include "gu/select/GU_SelectionKeep.h"
#include "math/UT_BoundingBox.h"

#include <istream>
#include <memory>

namespace {

// Drops the fourth component without dividing by it.
UT_Vector3
edgePos3(const GEO_Point *p)
{
    const UT_Vector4 &v = p->getPos();
    return UT_Vector3(v.x(), v.y(), v.z());
}

// Collects a primitive's edges (forEachEdge's callback).
int
collectEdgeOf(GEO_Point *a, GEO_Point *b, void *data)
{
    // Appends without clearing, so allEdges can gather several primitives into one vector.
    static_cast<std::vector<GU_EdgeEnds> *>(data)->push_back(GU_EdgeEnds{a, b});
    return 0;
}

// Returns the edges as values, a snapshot that stays valid while the caller changes the
// selection's list. A null primitive gives an empty vector.
std::vector<GU_EdgeEnds>
edgesOfPrim(GEO_Primitive *prim)
{
    std::vector<GU_EdgeEnds> out;
    if (prim)
        prim->forEachEdge(collectEdgeOf, &out);
    return out;
}

// forEachPoint takes a plain function and one data pointer, so the selection and the mode travel
// together in this struct. It lives on the caller's stack for the length of the walk and does not
// own sel.
struct EdgeVisit {
    GU_EdgeSelection *sel;
    int mode; // 0 select, 1 deselect, 2 toggle
};

int
edgeVisitBreakpointPoint(void *data, GEO_Point *pt)
{
    auto *v = static_cast<EdgeVisit *>(data);
    switch (v->mode) {
    case 0:
        return v->sel->select(pt, 0);
    case 1:
        return v->sel->deselect(pt, 0);
    default:
        return v->sel->toggle(pt, 0);
    }
}

} // namespace

GU_EdgeSelection::GU_EdgeSelection(GU_Detail *detail, const char *name)
    : GU_Selection(detail, name)
{
    emptiedPointClosure();
    emptiedPrimClosure();
}

// The edge between points 4 and 7 of the source becomes the edge between points 4 and 7 of detail,
// so both details must number their points alike. A missing end stays missing, and the list order
// is kept.
GU_EdgeSelection::GU_EdgeSelection(GU_Detail *detail, const GU_EdgeSelection &src)
    : GU_Selection(detail, src)
{
    for (GEO_Edge *e = src.head(); e; e = following(e))
        appendNode(new GEO_Edge(e->p0() ? detail->point(unsigned(e->p0()->getNum())) : nullptr,
                                e->p1() ? detail->point(unsigned(e->p1()->getNum())) : nullptr));
}

GU_EdgeSelection::~GU_EdgeSelection()
{
    destroyAll();
}

std::unique_ptr<GU_Selection>
GU_EdgeSelection::clone(GU_Detail &forDetail) const
{
    return std::make_unique<GU_EdgeSelection>(&forDetail, *this);
}

// -- The list -------------------------------------------------------------------

void
GU_EdgeSelection::appendNode(GEO_Edge *node)
{
    myEdges.append(node);
    if (node->p0() && node->p1())
        myIndex.emplace(keyOf(node->p0(), node->p1()), node);
}

// A list may hold a second node for the same pair, since load appends without a lookup, and
// emplace leaves the index on the first one. The entry is therefore erased only when it names this
// very node. The key is taken from the node's points, so this has to happen before the node is
// deleted.
void
GU_EdgeSelection::destroyNode(GEO_Edge *node)
{
    auto it = myIndex.find(keyOf(node->p0(), node->p1()));
    if (it != myIndex.end() && it->second == node)
        myIndex.erase(it);
    myEdges.destroy(node);
}

void
GU_EdgeSelection::destroyAll()
{
    myIndex.clear();
    myEdges.clear();
    myEdges.deleteReusable();
}

// A negative n changes nothing. Growing appends nodes without points, which the index does not
// hold; shrinking takes nodes from the tail, so the edges added first survive. The closures are
// not refreshed here.
int
GU_EdgeSelection::resize(int n)
{
    int old = myEdges.entries();
    if (n < 0 || n == old)
        return old;
    if (n == 0) {
        destroyAll();
        return old;
    }
    while (myEdges.entries() < n)
        appendNode(new GEO_Edge());
    while (myEdges.entries() > n)
        destroyNode(static_cast<GEO_Edge *>(myEdges.tail()));
    return old;
}

// With both points present this is one hash lookup that ignores direction, so 7-4 finds a node
// stored as 4-7. An edge lacking a point is not indexed and needs the walk below, which accepts
// the node itself or an equal one. The node returned still belongs to the list.
GEO_Edge *
GU_EdgeSelection::findEdge(const GEO_Edge &e) const
{
    if (e.p0() && e.p1()) {
        auto it = myIndex.find(keyOf(e.p0(), e.p1()));
        return it == myIndex.end() ? nullptr : it->second;
    }
    for (GEO_Edge *n = head(); n; n = following(n))
        if (n == &e || *n == e)
            return n;
    return nullptr;
}

// -- Conversions ---------------------------------------------------------------

GU_Selection &
GU_EdgeSelection::assign(const GU_PointSelection &other)
{
    destroyAll();
    selectClosurePoints(other);
    return *this;
}

GU_Selection &
GU_EdgeSelection::assign(const GU_BreakpointSelection &other)
{
    destroyAll();
    selectClosurePoints(other);
    return *this;
}

GU_Selection &
GU_EdgeSelection::assign(const GU_PrimSelection &other)
{
    destroyAll();
    selectClosurePrims(other);
    return *this;
}

GU_Selection &
GU_EdgeSelection::assign(const GU_EdgeSelection &other)
{
    // The same edges, on this selection's detail.
    if (&other == this)
        return *this;
    // The list is emptied before other is read, so without the test above assigning a selection to
    // itself would lose its edges.
    destroyAll();
    GU_Detail *d = getDetail();
    for (GEO_Edge *e = other.head(); e; e = following(e)) {
        GEO_Point *a = e->p0() ? d->point(unsigned(e->p0()->getNum())) : nullptr;
        GEO_Point *b = e->p1() ? d->point(unsigned(e->p1()->getNum())) : nullptr;
        // Only complete edges are tested for duplicates; one with a missing end is copied as it
        // is, which keeps the count of such nodes.
        if (!a || !b || !findEdge(GEO_Edge(a, b)))
            appendNode(new GEO_Edge(a, b));
    }
    updateClosures();
    return *this;
}

// -- Membership -------------------------------------------------------------------

int
GU_EdgeSelection::select(const GEO_Edge &e, int)
{
    // An edge already held in either direction is refused, which keeps one node for each index
    // entry.
    if (findEdge(e))
        return 0;
    appendNode(new GEO_Edge(e.p0(), e.p1()));
    return 1;
}

int
GU_EdgeSelection::deselect(const GEO_Edge &e, int)
{
    GEO_Edge *n = findEdge(e);
    if (!n)
        return 0;
    destroyNode(n);
    return 1;
}

// One of the two branches always runs, so the result is always 1. The points arrive by value, so
// toggle may be given a node of this list even though that node is deleted here.
int
GU_EdgeSelection::toggleEdge(GEO_Point *a, GEO_Point *b)
{
    GEO_Edge e(a, b);
    if (GEO_Edge *n = findEdge(e))
        destroyNode(n);
    else
        appendNode(new GEO_Edge(a, b));
    return 1;
}

int
GU_EdgeSelection::toggle(const GEO_Edge &e, int)
{
    return toggleEdge(e.p0(), e.p1());
}

namespace {

// The edges of the primitives using pt that end at pt.
std::vector<GU_EdgeEnds>
edgesAtPoint(GU_Detail *d, GEO_Point *pt)
{
    std::vector<GU_EdgeEnds> out;
    if (!pt)
        return out;
    // Tests every primitive of the detail, so the cost follows the detail's size. For a closed
    // quad 1-2-3-4 and point 2, the edges 1-2 and 2-3 are kept, while 3-4 and 4-1 are dropped
    // although the quad uses the point.
    for (unsigned i = 0; i < d->numPrimitives(); i++) {
        GEO_Primitive *prim = d->primitive(i);
        if (!prim->usesPoint(pt))
            continue;
        for (const GU_EdgeEnds &e : edgesOfPrim(prim))
            if (e.p0() == pt || e.p1() == pt)
                out.push_back(e);
    }
    return out;
}

} // namespace

// The |= evaluates its right side each time, so every edge is processed even after one has
// reported a change; a short-circuiting || would stop there. Each pair turns into a temporary
// GEO_Edge for the call.
int
GU_EdgeSelection::applyEdges(const std::vector<GU_EdgeEnds> &edges, int mode)
{
    int any = 0;
    for (const GU_EdgeEnds &e : edges)
        switch (mode) {
        case 0: any |= select(e, 0); break;
        case 1: any |= deselect(e, 0); break;
        default: any |= toggle(e, 0); break;
        }
    return any;
}

int
GU_EdgeSelection::select(GEO_Primitive *prim, int)
{
    return applyEdges(edgesOfPrim(prim), 0);
}

int
GU_EdgeSelection::deselect(GEO_Primitive *prim, int)
{
    return applyEdges(edgesOfPrim(prim), 1);
}

int
GU_EdgeSelection::toggle(GEO_Primitive *prim, int)
{
    applyEdges(edgesOfPrim(prim), 2);
    return 1;
}

int
GU_EdgeSelection::select(GEO_Point *pt, int)
{
    return applyEdges(edgesAtPoint(getDetail(), pt), 0);
}

int
GU_EdgeSelection::deselect(GEO_Point *pt, int)
{
    return applyEdges(edgesAtPoint(getDetail(), pt), 1);
}

int
GU_EdgeSelection::toggle(GEO_Point *pt, int)
{
    return applyEdges(edgesAtPoint(getDetail(), pt), 2);
}

// Selects the edges that end at each point the breakpoint visits, by way of the point form of
// select. The comparison reduces the walk's result to 0 or 1.
int
GU_EdgeSelection::select(const GEO_Breakpoint &b, int)
{
    EdgeVisit v{this, 0};
    return b.forEachPoint(&v, edgeVisitBreakpointPoint) != 0;
}

int
GU_EdgeSelection::deselect(const GEO_Breakpoint &b, int)
{
    EdgeVisit v{this, 1};
    return b.forEachPoint(&v, edgeVisitBreakpointPoint) != 0;
}

int
GU_EdgeSelection::toggle(const GEO_Breakpoint &b, int)
{
    EdgeVisit v{this, 2};
    return b.forEachPoint(&v, edgeVisitBreakpointPoint) != 0;
}

int
GU_EdgeSelection::deselectLast()
{
    auto *last = static_cast<GEO_Edge *>(myEdges.tail());
    // The lookup gets a temporary with the tail's points rather than the node itself, because
    // deselect deletes that node while it still holds its argument by reference.
    return last ? deselect(GEO_Edge(last->p0(), last->p1()), 0) : 0;
}

// Adds to what is already selected. An edge shared by two polygons is met twice but added once,
// since select finds the first node. The closures are refreshed once at the end, and only if
// something was added.
int
GU_EdgeSelection::selectAll()
{
    GU_Detail *d = getDetail();
    int any = 0;
    for (unsigned i = 0; i < d->numPrimitives(); i++)
        any |= select(d->primitive(i), 0);
    if (any)
        updateClosures();
    return any;
}

int
GU_EdgeSelection::toggleAll()
{
    if (!myEdges.entries())
        return selectAll();
    // The old edges stay aside while the list fills with the others.
    UT_LinkList old;
    // The nodes move to old and their index to oldIndex, leaving both members empty. If myIndex
    // kept its entries, it would point at nodes that are no longer in the list. With edges A, B,
    // C, D in the detail and A, B selected, oldIndex rejects A and B, and C and D are added.
    old.steal(myEdges);
    std::unordered_map<Key, GEO_Edge *, KeyHash> oldIndex;
    oldIndex.swap(myIndex);
    GU_Detail *d = getDetail();
    for (unsigned i = 0; i < d->numPrimitives(); i++)
        for (const GU_EdgeEnds &e : edgesOfPrim(d->primitive(i)))
            if (!oldIndex.count(keyOf(e.p0(), e.p1())))
                select(e, 0);
    old.clear();
    updateClosures();
    return 1;
}

// -- Closures ------------------------------------------------------------------

GB_Group *
GU_EdgeSelection::updatePointClosure()
{
    GU_Detail *d = getDetail();
    GU_KeptMembers &mine = kept().points;
    GB_PointGroup *closure = getPointClosure();
    GB_ElementList &pts = d->pointList();
    // Membership can be kept by number only if each point sits at its own number. Otherwise the
    // group is cleared and refilled from the edges, and the kept numbers are dropped because they
    // no longer describe what the group holds.
    if (!endsNumbered()) {
        d->pointGroups().clearGroup(*closure);
        for (GEO_Edge *e = head(); e; e = following(e)) {
            closure->add(e->p0());
            closure->add(e->p1());
        }
        mine.drop();
        return closure;
    }
    // Only the points that join or leave the closure are written: after a
    // pick, the work follows the selection's size, not the detail's.
    mine.resume(*closure, d->pointGroups(), *d);
    // Edges 4-7 and 7-9 ask for point 7 twice, so want has to accept repeats. All wanted numbers
    // must be given between resume and commit, as commit settles the group from them.
    for (GEO_Edge *e = head(); e; e = following(e))
        for (const GEO_Point *p : {e->p0(), e->p1()})
            if (p)
                mine.want(unsigned(p->getNum()));
    mine.commit(*closure, pts);
    mine.note(closure, *d);
    return closure;
}

GB_Group *
GU_EdgeSelection::updatePrimClosure()
{
    GU_Detail *d = getDetail();
    // kept() also creates myKeep, which the test below dereferences, so this line has to stay
    // ahead of it.
    GU_KeptMembers &mine = kept().prims;
    GB_PrimitiveGroup *closure = getPrimClosure();
    GB_ElementList &prims = d->primitiveList();
    // The map from points to primitives is brought up to date only when the ends are numbered,
    // because it is read by point number. If either check fails, the closure is rebuilt from
    // nothing.
    if (!endsNumbered() || !myKeep->users.update(*d)) {
        d->primitiveGroups().clearGroup(*closure);
        mine.drop();
        if (!myEdges.entries())
            return closure;
        // The primitives using an end of a selected edge: the ends are
        // marked in a scratch group first.
        GB_PointGroup *ends = d->pointGroups().newWorkingGroup("__gu_edge_ends__", 1);
        for (GEO_Edge *e = head(); e; e = following(e)) {
            ends->add(e->p0());
            ends->add(e->p1());
        }
        addPrimsUsingPoints(*closure, *ends);
        // The scratch group lives in the detail's own table, so it is destroyed before returning.
        d->destroyPointGroup(ends);
        return closure;
    }
    // The users of the edges' points, found in the map; only the
    // primitives that join or leave the closure are written.
    mine.resume(*closure, d->primitiveGroups(), *d);
    const GU_PointPrimMap &users = myKeep->users;
    // Each point's users are a half-open range of primitive numbers. If point 4 is used by
    // primitives 0 and 2 and point 7 by 2 and 3, the edge 4-7 puts 0, 2 and 3 in the closure.
    for (GEO_Edge *e = head(); e; e = following(e))
        for (const GEO_Point *p : {e->p0(), e->p1()})
            if (p)
                for (const unsigned *u = users.begin(unsigned(p->getNum())),
                                    *end = users.end(unsigned(p->getNum()));
                     u != end; ++u)
                    mine.want(*u);
    mine.commit(*closure, prims);
    mine.note(closure, *d);
    return closure;
}

GU_SelectionKeep &
GU_EdgeSelection::kept()
{
    if (!myKeep)
        myKeep = std::make_unique<GU_SelectionKeep>();
    return *myKeep;
}

// A point fails if its number is negative or if the list holds another element in that place. The
// sign is tested first, since the cast would turn -1 into a huge index. Missing ends are skipped,
// and an empty selection passes.
int
GU_EdgeSelection::endsNumbered() const
{
    const GB_ElementList &pts = getDetail()->pointList();
    for (GEO_Edge *e = head(); e; e = following(e))
        for (const GEO_Point *p : {e->p0(), e->p1()})
            if (p && (p->getNum() < 0 || pts.entry(unsigned(p->getNum())) != p))
                return 0;
    return 1;
}

// An edge kept past this call could match a new point that happens to reuse an old address. myKeep
// is made on first use, so it may still be null here.
void
GU_EdgeSelection::detachContents()
{
    GU_Selection::detachContents();
    destroyAll();
    if (myKeep)
        myKeep->drop();
}

// Unlike destroyAll, which touches only the list and its index, this also runs the base class's
// clear.
void
GU_EdgeSelection::clear()
{
    destroyAll();
    GU_Selection::clear();
}

void
GU_EdgeSelection::destroyGroups()
{
    destroyAll();
    GU_Selection::destroyGroups();
}

// Swaps the ends of each edge but leaves the list order alone. The index needs no update because
// keyOf gives 4-7 and 7-4 the same key, and the closures hold the same points as before.
void
GU_EdgeSelection::reverse()
{
    for (GEO_Edge *e = head(); e; e = following(e))
        e->set(e->p1(), e->p0());
}

int
GU_EdgeSelection::getBBox(UT_BoundingBox &box) const
{
    // The box is taken from the point group and not from the list, so edges changed since the last
    // closure update are not reflected.
    return getDetail()->getPointBBox(&box, findPointGroup());
}

int
GU_EdgeSelection::load(std::istream &is, int binary)
{
    GU_Selection::load(is, binary);
    // Clearing follows the base class's load, so the edges read below start from an empty
    // selection. If the count cannot be read, the selection stays empty.
    clear();
    int count = 0;
    if (readCount(is, binary, count))
        return -1;
    GU_Detail *d = getDetail();
    int result = 0;
    for (int i = 0; i < count; i++) {
        GEO_Edge e;
        // If the fourth of five edges is bad, the first three stay selected and the result is -1.
        if (e.load(is, *d, binary, 1) < 0) {
            result = -1;
            break;
        }
        appendNode(new GEO_Edge(e.p0(), e.p1()));
    }
    // Runs after a failure too, so that the closures match the edges that were kept.
    updateClosures();
    return result;
}

// -- Picking -------------------------------------------------------------------

int
GU_EdgeSelection::selectPicked(const GU_PickBuffer &buf, GU_PickElement &first, int mode,
                               int *firstTypeBits, const GU_SelectRegion *region)
{
    first = GU_PickElement();
    int changed = 0;
    GU_Detail *d = getDetail();
    std::unique_ptr<GU_EdgeTable2D> lasso;
    // The edges this call added or removed: a buffer naming an edge twice
    // toggles it once.
    std::unordered_map<Key, int, KeyHash> touched;
    buf.forEach([&](const int *names, int n) {
        // An edge hit needs four entries: the type bits, the primitive's number and the two
        // points' numbers. Returning 1 passes on to the next hit.
        if (n <= 3 || !(names[0] & GU_PICK_EDGE))
            return 1;
        // Negative numbers are rejected before the cast to unsigned, here and for the points
        // below. The primitive must exist even though only the points are used afterwards.
        if (names[1] < 0 || !d->primitive(unsigned(names[1])))
            return 1;
        GEO_Point *a = names[2] < 0 ? nullptr : d->point(unsigned(names[2]));
        GEO_Point *b = names[3] < 0 ? nullptr : d->point(unsigned(names[3]));
        if (!a || !b || !insideRegion(edgePos3(a), region, lasso) ||
            !insideRegion(edgePos3(b), region, lasso))
            return 1;
        // The bits are written while first.edge is still null, so they end up being those of the
        // hit that filled it.
        if (!first.edge && firstTypeBits)
            *firstTypeBits = names[0];
        // Two polygons sharing an edge can report it as 4,7 and as 7,4. Both give one key, so the
        // second hit is skipped instead of undoing the first.
        if (mode == GU_MODE_TOGGLE && !touched.emplace(keyOf(a, b), 1).second)
            return 1;
        // applyPickMode decides from the mode which of these callbacks to run: find, add, remove
        // or empty the selection. They go through the node helpers so that the index follows the
        // list.
        changed += applyPickMode(
            mode, first.edge, [&] { return findEdge(GEO_Edge(a, b)); },
            [&] {
                // The list owns the node; the pointer handed back is good only until that node is
                // destroyed.
                auto *node = new GEO_Edge(a, b);
                appendNode(node);
                return node;
            },
            [&](GEO_Edge *sel) { destroyNode(sel); }, [&] { destroyAll(); });
        return 1;
    });
    // One update serves the whole buffer, however many hits changed something.
    if (changed)
        updateClosures();
    return changed ? 1 : 0;
}

GU_PickElement
GU_EdgeSelection::findPicked(const GU_PickBuffer &buf, int selectedOnly, int *typeBits,
                             const GU_SelectRegion *region)
{
    GU_PickElement answer;
    GU_Detail *d = getDetail();
    std::unique_ptr<GU_EdgeTable2D> lasso;
    buf.forEach([&](const int *names, int n) {
        if (n <= 3 || !(names[0] & GU_PICK_EDGE))
            return 1;
        if (names[1] < 0 || !d->primitive(unsigned(names[1])))
            return 1;
        GEO_Point *a = names[2] < 0 ? nullptr : d->point(unsigned(names[2]));
        GEO_Point *b = names[3] < 0 ? nullptr : d->point(unsigned(names[3]));
        if (!a || !b)
            return 1;
        GEO_Edge *sel = findEdge(GEO_Edge(a, b));
        // selectedOnly looks for a hit that is in the list, and otherwise for one that is not. The
        // lookup comes before the region tests, so hits of the wrong kind never reach them.
        if ((selectedOnly ? sel != nullptr : sel == nullptr) &&
            insideRegion(edgePos3(a), region, lasso) && insideRegion(edgePos3(b), region, lasso)) {
            answer.edge = selectedOnly ? sel : &myPlaceholder;
            if (typeBits)
                *typeBits = names[0];
            // Returning 0 ends the walk at the first hit that fits.
            return 0;
        }
        return 1;
    });
    if (answer.edge)
        return answer;
    // When no hit fits, the counts decide: 3 hits against 5 selected edges still give the
    // placeholder, 3 against 3 give a null edge. typeBits is not written in this case.
    if (!selectedOnly && buf.count != entries())
        answer.edge = &myPlaceholder;
    return answer;
}

int
GU_EdgeSelection::getPickPosition(const GU_PickElement &e, const int *typeBits,
                                  UT_Vector3 origin, const UT_Vector3 &dir, UT_Vector3 &pos,
                                  int &onNormal, UT_Vector3 &, int, float *, float *)
{
    onNormal = 0;
    // The placeholder from findPicked has no points and ends here, with pos left untouched.
    if (!e.edge || !e.edge->p0() || !e.edge->p1())
        return 0;
    UT_Vector3 a = edgePos3(e.edge->p0()), b = edgePos3(e.edge->p1());
    if (typeBits && (*typeBits & GU_PICK_EDGE)) {
        UT_Vector3 hit;
        // A result of 0 from lineIntersect is taken as a crossing found between the edge's line
        // and the pick ray.
        if (hit.lineIntersect(a, b - a, origin, dir) == 0) {
            pos = hit;
            return 1;
        }
    }
    // The midpoint is a fallback: pos is set, but the result 0 tells the caller that the ray did
    // not give it. Ends at (0,0,0) and (2,0,0) give (1,0,0).
    pos = (a + b) * 0.5f;
    return 0;
}

// -- Stepping ------------------------------------------------------------------

void
GU_EdgeSelection::allEdges(std::vector<GU_EdgeEnds> &out) const
{
    GU_Detail *d = getDetail();
    for (unsigned i = 0; i < d->numPrimitives(); i++) {
        GEO_Primitive *prim = d->primitive(i);
        // Hulls are walked by hand to get a fixed order, rows before columns; other primitives use
        // the order of their own forEachEdge. An edge shared by two primitives appears once for
        // each.
        auto *h = dynamic_cast<GEO_Hull *>(prim);
        if (!h) {
            prim->forEachEdge(collectEdgeOf, &out);
            continue;
        }
        // A hull's edges along its rows, then along its columns; a hull of
        // columns only has no row edges, one of rows only no column edges.
        unsigned rows = h->getNumRows(), cols = h->getNumCols();
        // A hull of 3 rows and 4 columns gives 3 x 3 = 9 row edges, plus 3 closing ones when
        // wrapped in U, and 4 x 2 = 8 column edges, plus 4 when wrapped in V.
        if (h->getConnectivity() != GEO_HULL_COLS)
            for (unsigned r = 0; r < rows; r++) {
                for (unsigned c = 1; c < cols; c++)
                    out.push_back(GU_EdgeEnds{(*h)(r, c - 1).getPt(), (*h)(r, c).getPt()});
                // With a single column the closing edge would join a point to itself.
                if (h->isWrappedU() && cols > 1)
                    out.push_back(GU_EdgeEnds{(*h)(r, cols - 1).getPt(), (*h)(r, 0).getPt()});
            }
        if (h->getConnectivity() != GEO_HULL_ROWS)
            for (unsigned c = 0; c < cols; c++) {
                for (unsigned r = 1; r < rows; r++)
                    out.push_back(GU_EdgeEnds{(*h)(r - 1, c).getPt(), (*h)(r, c).getPt()});
                if (h->isWrappedV() && rows > 1)
                    out.push_back(GU_EdgeEnds{(*h)(rows - 1, c).getPt(), (*h)(0, c).getPt()});
            }
    }
}

int
GU_EdgeSelection::step(GU_PickElement &first, int mode, int keep, int forward)
{
    // Stepping has no toggle form. Every path of this method returns 0, so the result does not
    // tell whether the selection changed.
    if (mode == GU_MODE_TOGGLE)
        return 0;
    std::vector<GU_EdgeEnds> order;
    allEdges(order);
    int n = int(order.size());
    // Mirrors the index so that the same loops serve both directions: with n = 5, stepping
    // backward makes at(0) the entry order[4].
    auto at = [&](int i) -> const GU_EdgeEnds & { return order[size_t(forward ? i : n - 1 - i)]; };
    if (mode == GU_MODE_REMOVE) {
        // Removing drops the first selected edge in stepping order, and just that one.
        for (int i = 0; i < n; i++)
            if (GEO_Edge *sel = findEdge(at(i))) {
                destroyNode(sel);
                updateClosures();
                return 0;
            }
        return 0;
    }
    if (!n)
        return 0;
    // Walking back from the far end, the candidate is the most recent
    // unselected edge seen before a selected one is met.
    const GU_EdgeEnds *candidate = nullptr;
    int metSelected = 0;
    // With five edges and at(2) the last one selected, the walk passes at(4) and at(3) and stops
    // at at(2), leaving at(3) as the candidate.
    for (int i = n - 1; i >= 0; i--) {
        if (findEdge(at(i))) {
            metSelected = 1;
            break;
        }
        candidate = &at(i);
    }
    // Wraps to the start when nothing is selected, or when the far end itself is selected and so
    // no candidate was seen.
    if (!metSelected || !candidate)
        candidate = &at(0);
    // After wrapping, at(0) may already be selected; adding it again would break the rule of one
    // node per edge.
    if (findEdge(*candidate))
        return 0;
    // The candidate points into the local order vector and not at a list node, so it survives this
    // clear. Clearing any earlier would lose the selected edge that the walk steps from.
    if (mode == GU_MODE_REPLACE && !keep)
        clear();
    auto *node = new GEO_Edge(candidate->p0(), candidate->p1());
    appendNode(node);
    if (!first.edge)
        first.edge = node;
    updateClosures();
    return 0;
}

int
GU_EdgeSelection::selectNext(GU_PickElement &first, int mode, int keep, int)
{
    return step(first, mode, keep, 1);
}

int
GU_EdgeSelection::selectPrevious(GU_PickElement &first, int mode, int keep, int)
{
    return step(first, mode, keep, 0);
}
