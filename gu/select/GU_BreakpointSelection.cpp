/*
 * Keeps a selection of spline breakpoints as a linked list of records, each a primitive with a u
 * index and a v index (-1 on curves), and picks, steps through, moves, copies, deletes and
 * extrudes them. What can be selected comes from bkptCounts and GUbreakpointsOf, whose order
 * (primitive number, then v, then u) also decides what next and previous mean. The single select,
 * deselect and toggle calls change just the list, so the point and primitive closure groups lag
 * behind until they are updated. Moves and deletions walk the primitive closure and look up each
 * primitive's indices in the list.
 */
#include "gu/select/GU_BreakpointSelection.h"

#include "geo/GB_Read.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_PrimBezierCurve.h"
#include "geo/GEO_PrimBezierMesh.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "gu/GU_Detail.h"
#include "gu/select/GU_EdgeSelection.h"
#include "gu/select/GU_EdgeTable2D.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/select/GU_PointSelection.h"
#include "gu/GU_PrimPoly.h"
#include "gu/select/GU_PrimSelection.h"
#include "gu/GU_Primitive.h"
#include "gu/GU_SkinParms.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_Matrix4.h"
#include "util/UT_IntArray.h"

#include <cmath>
#include <istream>

namespace {

const unsigned theSplineTypes = GEOPRIMCURVES | GEOPRIMSPLINESURFS;

// The selectable breakpoint counts: nu along u, nv along v (0 for curves,
// whose v index is -1). A closed or wrapped direction repeats its first
// breakpoint at the end, which is not offered.
int
bkptCounts(const GEO_Primitive *prim, int &nu, int &nv)
{
    // Zeroed before any test, because callers pass uninitialized counts and a refused primitive
    // must leave both at 0.
    nu = nv = 0;
    if (!prim || !(prim->getTypeId() & theSplineTypes))
        return 0;
    if (auto *c = dynamic_cast<const GEO_Curve *>(prim)) {
        if (!c->getBasis())
            return 0;
        // A closed curve with 6 breakpoints offers 5, with indices 0 to 4. The clamp keeps a
        // closed curve whose basis has no breakpoints at 0 instead of -1.
        nu = std::max(c->getBasis()->getNumBreakpoints() - (c->isClosed() ? 1 : 0), 0);
        return 1;
    }
    if (auto *s = dynamic_cast<const GEO_SplineSurface *>(prim)) {
        if (!s->getUBasis() || !s->getVBasis())
            return 0;
        nu = std::max(s->getUBasis()->getNumBreakpoints() - (s->isWrappedU() ? 1 : 0), 0);
        nv = std::max(s->getVBasis()->getNumBreakpoints() - (s->isWrappedV() ? 1 : 0), 0);
        return 1;
    }
    return 0;
}

// Two breakpoints are the same when primitive pointer and both indices agree; positions are not
// compared, so coincident breakpoints of two primitives stay distinct.
int
bkptSame(const GEO_Breakpoint &a, const GEO_Breakpoint &b)
{
    return a.prim == b.prim && a.uIndex == b.uIndex && a.vIndex == b.vIndex;
}

// Drops w without dividing by it.
UT_Vector3
bkptPos3(const UT_Vector4 &p)
{
    return UT_Vector3(p.x(), p.y(), p.z());
}

} // namespace

// Appends to out without clearing it, which lets allBreakpoints gather a whole detail in one
// vector. Surfaces go row by row with u running fastest: 3 by 2 gives (0,0), (1,0), (2,0), (0,1),
// (1,1), (2,1).
void
GUbreakpointsOf(GEO_Primitive *prim, std::vector<GU_BreakpointRef> &out)
{
    int nu, nv;
    if (!bkptCounts(prim, nu, nv))
        return;
    // A surface can also have nv 0, so the cast is needed to tell a curve. Such a surface falls
    // through to the loops below and adds nothing.
    if (!nv && dynamic_cast<GEO_Curve *>(prim)) {
        for (int u = 0; u < nu; u++)
            out.push_back(GU_BreakpointRef{prim, u, -1});
        return;
    }
    for (int v = 0; v < nv; v++)
        for (int u = 0; u < nu; u++)
            out.push_back(GU_BreakpointRef{prim, u, v});
}

// Tells whether the primitive is a curve or spline surface with its bases in place. It is nonzero
// even when the counts come out as 0, so callers that divide by a count must test that too.
int
GU_BreakpointSelection::isSplinePrimitive(const GEO_Primitive *prim)
{
    int nu, nv;
    return bkptCounts(prim, nu, nv);
}

GU_BreakpointSelection::GU_BreakpointSelection(GU_Detail *detail, const char *name)
    : GU_Selection(detail, name)
{
    emptiedPointClosure();
    emptiedPrimClosure();
}

GU_BreakpointSelection::GU_BreakpointSelection(GU_Detail *detail,
                                               const GU_BreakpointSelection &src)
    : GU_Selection(detail, src)
{
    for (GEO_Breakpoint *b = src.head(); b; b = following(b)) {
        // The record must point into the new detail, so the primitive is looked up there by its
        // number. If that number names no spline primitive there, the record keeps its indices
        // with a null primitive, and the list keeps its length and order.
        GEO_Primitive *p = b->prim ? detail->primitive(unsigned(b->prim->getNum())) : nullptr;
        myList.append(new GEO_Breakpoint(isSplinePrimitive(p) ? p : nullptr, b->uIndex,
                                         b->vIndex));
    }
}

GU_BreakpointSelection::~GU_BreakpointSelection()
{
    destroyAll();
}

std::unique_ptr<GU_Selection>
GU_BreakpointSelection::clone(GU_Detail &forDetail) const
{
    return std::make_unique<GU_BreakpointSelection>(&forDetail, *this);
}

// Empties the list alone. The closure groups keep their members, so a caller that wants them
// emptied as well uses clear() or refills them.
void
GU_BreakpointSelection::destroyAll()
{
    myList.clear();
    myList.deleteReusable();
}

// A linear search that returns the list's own record, not a copy, so deselect can destroy what it
// gets. Selecting many breakpoints one by one therefore costs quadratic time.
GEO_Breakpoint *
GU_BreakpointSelection::find(const GEO_Breakpoint &b) const
{
    for (GEO_Breakpoint *n = head(); n; n = following(n))
        if (bkptSame(*n, b))
            return n;
    return nullptr;
}

// -- Conversions ---------------------------------------------------------------

GU_Selection &
GU_BreakpointSelection::assign(const GU_PointSelection &other)
{
    destroyAll();
    selectClosurePoints(other);
    return *this;
}

GU_Selection &
GU_BreakpointSelection::assign(const GU_EdgeSelection &other)
{
    destroyAll();
    selectClosurePrims(other);
    return *this;
}

GU_Selection &
GU_BreakpointSelection::assign(const GU_PrimSelection &other)
{
    destroyAll();
    selectClosurePrims(other);
    return *this;
}

GU_Selection &
GU_BreakpointSelection::assign(const GU_BreakpointSelection &other)
{
    // Without this test destroyAll would empty the source before it is read.
    if (&other == this)
        return *this;
    destroyAll();
    GB_PrimitiveGroup *closure = emptiedPrimClosure();
    getDetail()->primitiveGroups().clearGroup(*closure);
    for (GEO_Breakpoint *b = other.head(); b; b = following(b)) {
        // The primitive pointer is taken over unchanged, so both selections must be over the same
        // detail; the copying constructor is the one that translates by number. Here the primitive
        // closure receives the breakpoints' own primitives and no neighbours, unlike in
        // updatePrimClosure.
        myList.append(new GEO_Breakpoint(b->prim, b->uIndex, b->vIndex));
        closure->add(b->prim);
    }
    updatePointClosure();
    return *this;
}

// -- Membership -------------------------------------------------------------------

GEO_Breakpoint *
GU_BreakpointSelection::append(const GEO_Breakpoint &b)
{
    // Adds without looking for a duplicate, so callers search first where one matters. The new
    // record becomes the list's tail, which deselectLast and step rely on.
    auto *record = new GEO_Breakpoint(b.prim, b.uIndex, b.vIndex);
    myList.append(record);
    return record;
}

// Returns 1 when the breakpoint was added and 0 when it was already there. The closures are left
// alone, so that a loop over many breakpoints can update them once at its end.
int
GU_BreakpointSelection::select(const GEO_Breakpoint &b, int)
{
    if (find(b))
        return 0;
    append(b);
    return 1;
}

// Destroys the matching record, so a pointer to it, such as one held in a GU_PickElement, must not
// be used afterwards.
int
GU_BreakpointSelection::deselect(const GEO_Breakpoint &b, int)
{
    GEO_Breakpoint *n = find(b);
    if (!n)
        return 0;
    myList.destroy(n);
    return 1;
}

// Returns 1 in both cases, since the breakpoint is either removed or, when it was not selected,
// added.
int
GU_BreakpointSelection::toggle(const GEO_Breakpoint &b, int)
{
    if (!deselect(b, 0))
        select(b, 0);
    return 1;
}

int
GU_BreakpointSelection::select(GEO_Primitive *prim, int)
{
    std::vector<GU_BreakpointRef> all;
    GUbreakpointsOf(prim, all);
    int any = 0;
    for (const GU_BreakpointRef &r : all)
        any |= select(r, 0);
    return any;
}

int
GU_BreakpointSelection::deselect(GEO_Primitive *prim, int)
{
    std::vector<GU_BreakpointRef> all;
    GUbreakpointsOf(prim, all);
    int any = 0;
    for (const GU_BreakpointRef &r : all)
        any |= deselect(r, 0);
    return any;
}

int
GU_BreakpointSelection::toggle(GEO_Primitive *prim, int)
{
    std::vector<GU_BreakpointRef> all;
    GUbreakpointsOf(prim, all);
    for (const GU_BreakpointRef &r : all)
        toggle(r, 0);
    // Each toggle changes the list, so something changed exactly when the primitive offers a
    // breakpoint.
    return !all.empty();
}

// Selects just the breakpoints that the point's control vertex influences, on each spline
// primitive that uses the point. Returns 1 when at least one was newly selected, and 0 for a null
// point.
int
GU_BreakpointSelection::select(GEO_Point *pt, int)
{
    GU_Detail *d = getDetail();
    int any = 0;
    for (unsigned i = 0; pt && i < d->numPrimitives(); i++) {
        GEO_Primitive *prim = d->primitive(i);
        int nu, nv;
        // The test of nu also protects the modulo by nu below; nv gets its own test in the surface
        // branch.
        if (!bkptCounts(prim, nu, nv) || !nu || !prim->usesPoint(pt))
            continue;
        // Read through the constant form: the writable vertex counts as a
        // change of the detail's topology.
        const GEO_Primitive *shape = prim;
        int vi = 0, n = shape->getVertexCount();
        while (vi < n && shape->getVertex(unsigned(vi)).getPt() != pt)
            vi++;
        // The breakpoints the point's first control vertex shapes, as the
        // primitive reports them; an index past the selectable ones (the
        // repeat of a closed or wrapped direction's first) is that first.
        int u0, u1, v0, v1;
        if (auto *c = dynamic_cast<GEO_Curve *>(prim)) {
            if (c->getVertexBreakpointRange(vi, u0, u1) < 0)
                continue;
            for (int u = u0; u <= u1; u++)
                any |= select(GEO_Breakpoint(prim, ((u % nu) + nu) % nu, -1), 0);
        } else if (auto *s = dynamic_cast<GEO_SplineSurface *>(prim)) {
            // Vertices are numbered row by row, so the index splits into column and row: with 4
            // columns, vertex 6 is column 2, row 1.
            const int cols = int(s->getNumCols());
            if (!cols || !nv || s->getVertexBreakpointRange(vi % cols, vi / cols, u0, u1, v0, v1) < 0)
                continue;
            for (int v = v0; v <= v1; v++)
                for (int u = u0; u <= u1; u++)
                    any |= select(
                        GEO_Breakpoint(prim, ((u % nu) + nu) % nu, ((v % nv) + nv) % nv), 0);
        }
    }
    return any;
}

// Works on whole primitives: each spline primitive that uses the point loses all its selected
// breakpoints, not just those near the point as in select.
int
GU_BreakpointSelection::deselect(GEO_Point *pt, int)
{
    GU_Detail *d = getDetail();
    int any = 0;
    for (unsigned i = 0; pt && i < d->numPrimitives(); i++) {
        GEO_Primitive *prim = d->primitive(i);
        if (isSplinePrimitive(prim) && prim->usesPoint(pt))
            any |= deselect(prim, 0);
    }
    return any;
}

// Like deselect by point, this takes in the breakpoints of each spline primitive using the point,
// and inverts them one by one.
int
GU_BreakpointSelection::toggle(GEO_Point *pt, int)
{
    GU_Detail *d = getDetail();
    int any = 0;
    for (unsigned i = 0; pt && i < d->numPrimitives(); i++) {
        GEO_Primitive *prim = d->primitive(i);
        if (isSplinePrimitive(prim) && prim->usesPoint(pt))
            any |= toggle(prim, 0);
    }
    return any;
}

int
GU_BreakpointSelection::deselectLast()
{
    // Records are appended at the end, so the tail is the breakpoint selected most recently.
    auto *last = static_cast<GEO_Breakpoint *>(myList.tail());
    if (!last)
        return 0;
    myList.destroy(last);
    return 1;
}

// Goes by primitive number, and step depends on this order being the same at each call.
void
GU_BreakpointSelection::allBreakpoints(std::vector<GU_BreakpointRef> &out) const
{
    GU_Detail *d = getDetail();
    for (unsigned i = 0; i < d->numPrimitives(); i++)
        GUbreakpointsOf(d->primitive(i), out);
}

int
GU_BreakpointSelection::selectAll()
{
    std::vector<GU_BreakpointRef> all;
    allBreakpoints(all);
    int any = 0;
    for (const GU_BreakpointRef &r : all)
        any |= select(r, 0);
    if (any)
        updateClosures();
    return any;
}

int
GU_BreakpointSelection::toggleAll()
{
    // Inverting an empty selection selects everything. The answer is then that of selectAll, which
    // is 0 when the detail offers no breakpoint.
    if (!myList.entries())
        return selectAll();
    // The old records move to a list of their own, so that select searches just the new ones while
    // the old state stays available for comparison. Old records that match no selectable
    // breakpoint, such as those with a null primitive, are dropped along the way.
    UT_LinkList old;
    old.steal(myList);
    std::vector<GU_BreakpointRef> all;
    allBreakpoints(all);
    for (const GU_BreakpointRef &r : all) {
        int was = 0;
        for (auto *b = static_cast<GEO_Breakpoint *>(old.head()); b && !was;
             b = static_cast<GEO_Breakpoint *>(b->next()))
            was = bkptSame(*b, r);
        if (!was)
            select(r, 0);
    }
    old.clear();
    updateClosures();
    return 1;
}

// -- Closures ------------------------------------------------------------------

namespace {

// The data pointer is the group that updatePointClosure hands to forEachPoint.
int
bkptAddPoint(void *data, GEO_Point *pt)
{
    static_cast<GB_Group *>(data)->add(pt);
    return 1;
}

void
bkptAddPrimPoints(GB_Group *g, const GEO_Primitive *prim)
{
    // The constant form: the writable vertex counts as a change of the
    // detail's topology.
    for (int k = 0, n = prim->getVertexCount(); k < n; k++)
        g->add(prim->getVertex(unsigned(k)).getPt());
}

} // namespace

GB_Group *
GU_BreakpointSelection::updatePointClosure()
{
    GB_PointGroup *closure = emptiedPointClosure();
    // Refilled from nothing, since points of breakpoints deselected meanwhile would otherwise stay
    // in the group.
    getDetail()->pointGroups().clearGroup(*closure);
    for (GEO_Breakpoint *b = head(); b; b = following(b))
        b->forEachPoint(closure, bkptAddPoint);
    return closure;
}

// Goes from breakpoints to primitives by way of points: all vertices of the breakpoints'
// primitives are gathered, then the primitives using those points are added. A polygon sharing a
// point with a selected curve can thus be in the closure without having a breakpoint, so users of
// the closure must check with indicesOn.
GB_Group *
GU_BreakpointSelection::updatePrimClosure()
{
    GU_Detail *d = getDetail();
    GB_PrimitiveGroup *closure = emptiedPrimClosure();
    d->primitiveGroups().clearGroup(*closure);
    GB_PointGroup *pts = d->pointGroups().newWorkingGroup("__gu_ptprmclosure__", 1);
    for (GEO_Breakpoint *b = head(); b; b = following(b))
        if (b->prim)
            bkptAddPrimPoints(pts, b->prim);
    addPrimsUsingPoints(*closure, *pts);
    // The working group serves this call alone and can go once addPrimsUsingPoints has read it.
    d->destroyPointGroup(pts);
    return closure;
}

// Widens the point closure to all vertices of the closure's primitives before the base class runs,
// instead of just the points that forEachPoint reports for the breakpoints. The next
// updatePointClosure narrows it again.
void
GU_BreakpointSelection::savePositions()
{
    GU_Detail *d = getDetail();
    GB_Group *prims = updatePrimClosure();
    GB_PointGroup *pts = emptiedPointClosure();
    d->pointGroups().clearGroup(*pts);
    for (GEO_Primitive *p = d->primitives().head(prims); p; p = d->primitives().next(p, prims))
        bkptAddPrimPoints(pts, p);
    GU_Selection::savePositions();
}

void
GU_BreakpointSelection::clear()
{
    destroyAll();
    GU_Selection::clear();
}

void
GU_BreakpointSelection::destroyGroups()
{
    destroyAll();
    GU_Selection::destroyGroups();
}

int
GU_BreakpointSelection::getBBox(UT_BoundingBox &box) const
{
    // Measures the points of the point group as it was last filled, not the evaluated breakpoints,
    // so the closure must be current for the box to fit the selection.
    return getDetail()->getPointBBox(&box, findPointGroup());
}

int
GU_BreakpointSelection::load(std::istream &is, int binary)
{
    // The base class's part comes before the breakpoint count in the stream, so it has to be read
    // first.
    GU_Selection::load(is, binary);
    clear();
    int count = 0;
    // At this point the selection is already empty, and it stays so when the count cannot be read.
    if (readCount(is, binary, count))
        return -1;
    int result = 0;
    GU_Detail *d = getDetail();
    for (int i = 0; i < count; i++) {
        GEO_Breakpoint b;
        // A failed record ends the loop but not the method: the breakpoints read before it stay
        // selected, the closures are updated for them, and the error is returned.
        if ((result = b.read(is, binary, *d)) != 0)
            break;
        if (!isSplinePrimitive(b.prim))
            b.prim = nullptr;
        // Duplicates in the stream collapse here, so the selection can end up shorter than count.
        // This includes records whose primitive was just set to null, when their indices agree.
        select(b, 0);
    }
    updateClosures();
    return result;
}

std::unique_ptr<GU_Detail>
GU_BreakpointSelection::extractDetail()
{
    auto out = std::make_unique<GU_Detail>();
    for (GEO_Breakpoint *b = head(); b; b = following(b)) {
        UT_Vector4 pos;
        // An evaluate result of 0 means success. A breakpoint that fails gives no point, so point
        // numbers in the new detail need not match positions in the list.
        if (b->evaluate(pos) == 0)
            out->appendPoint()->setPos(pos);
    }
    return out;
}

// -- Picking and stepping ----------------------------------------------------------

namespace {

// The breakpoint a pick record names, or false.
bool
bkptFromRecord(GU_Detail *d, const int *names, int n, GEO_Breakpoint &out)
{
    // The record holds type bits, primitive number, u index and v index, in that order, hence at
    // least four entries.
    if (n < 4 || !(names[0] & GU_PICK_BREAKPOINT) || names[1] < 0)
        return false;
    GEO_Primitive *prim = d->primitive(unsigned(names[1]));
    // A curve's record has -1 as its v index, so a single negative index is accepted and just a
    // pair of them is refused.
    if (!GU_BreakpointSelection::isSplinePrimitive(prim) || (names[2] < 0 && names[3] < 0))
        return false;
    out.prim = prim;
    out.uIndex = names[2];
    out.vIndex = names[3];
    return true;
}

int
bkptInside(const GEO_Breakpoint &b, const GU_SelectRegion *region,
           std::unique_ptr<GU_EdgeTable2D> &lasso)
{
    // Without a region each breakpoint counts as inside, even one that cannot be evaluated; with a
    // region, a failed evaluation counts as outside. The caller owns lasso and passes the same one
    // for all records of a buffer.
    if (!region)
        return 1;
    UT_Vector4 pos;
    return b.evaluate(pos) == 0 && GU_Selection::insideRegion(bkptPos3(pos), region, lasso);
}

} // namespace

int
GU_BreakpointSelection::selectPicked(const GU_PickBuffer &buf, GU_PickElement &first, int mode,
                                     int *firstTypeBits, const GU_SelectRegion *region)
{
    first = GU_PickElement();
    int changed = 0;
    GU_Detail *d = getDetail();
    std::unique_ptr<GU_EdgeTable2D> lasso;
    // The callback returns 1 for skipped records too, so that the walk covers the whole buffer;
    // findPicked returns 0 to end it at its first match.
    buf.forEach([&](const int *names, int n) {
        GEO_Breakpoint b;
        if (!bkptFromRecord(d, names, n, b) || !bkptInside(b, region, lasso))
            return 1;
        // Written before the mode is applied, while no first breakpoint is known, so the caller
        // gets the type bits that belong to the record that supplies it.
        if (!first.breakpoint && firstTypeBits)
            *firstTypeBits = names[0];
        // applyPickMode decides by mode what happens; the lambdas give it the means to look up,
        // add, remove and empty on this list. The breakpoint b is local to the callback, so append
        // copies it into a record that outlives the call.
        changed += applyPickMode(
            mode, first.breakpoint, [&] { return find(b); }, [&] { return append(b); },
            [&](GEO_Breakpoint *have) { myList.destroy(have); }, [&] { destroyAll(); });
        return 1;
    });
    if (changed)
        updateClosures();
    return changed ? 1 : 0;
}

GU_PickElement
GU_BreakpointSelection::findPicked(const GU_PickBuffer &buf, int selectedOnly, int *typeBits,
                                   const GU_SelectRegion *region)
{
    GU_PickElement answer;
    GU_Detail *d = getDetail();
    std::unique_ptr<GU_EdgeTable2D> lasso;
    // The answer can point at this member, because an unselected breakpoint has no record in the
    // list. It is valid until the next findPicked overwrites it, and starts out null so that
    // nothing remains from an earlier call.
    myAnswer.prim = nullptr;
    myAnswer.uIndex = myAnswer.vIndex = -1;
    buf.forEach([&](const int *names, int n) {
        GEO_Breakpoint b;
        if (!bkptFromRecord(d, names, n, b))
            return 1;
        myAnswer.prim = b.prim;
        myAnswer.uIndex = b.uIndex;
        myAnswer.vIndex = b.vIndex;
        GEO_Breakpoint *sel = find(b);
        // With selectedOnly the breakpoint must be selected and the answer is the list's own
        // record; otherwise it must be unselected and the answer is myAnswer.
        if ((selectedOnly ? sel != nullptr : sel == nullptr) && bkptInside(b, region, lasso)) {
            answer.breakpoint = selectedOnly ? sel : &myAnswer;
            if (typeBits)
                *typeBits = names[0];
            return 0;
        }
        return 1;
    });
    if (answer.breakpoint)
        return answer;
    // No record matched. myAnswer then holds the last breakpoint named in the buffer, or a null
    // primitive if none was, and is handed out unless the buffer's count equals the number of
    // selected entries. typeBits is not written in this case.
    if (!selectedOnly && buf.count != entries())
        answer.breakpoint = &myAnswer;
    return answer;
}

int
GU_BreakpointSelection::step(GU_PickElement &first, int mode, int keep, int forward)
{
    if (mode == GU_MODE_TOGGLE)
        return 0;
    std::vector<GU_BreakpointRef> all;
    allBreakpoints(all);
    int n = int(all.size());
    // Mirrors the index for walking backward, so one loop serves both directions: with 5
    // breakpoints at(0) is all[0] forward and all[4] backward.
    auto at = [&](int i) -> const GU_BreakpointRef & {
        return all[size_t(forward ? i : n - 1 - i)];
    };
    // Removing takes away the first selected breakpoint in walking direction, one per call.
    if (mode == GU_MODE_REMOVE) {
        for (int i = 0; i < n; i++)
            if (deselect(at(i), 0)) {
                updateClosures();
                return 1;
            }
        return 0;
    }
    // Walking back from the far end, each unselected breakpoint becomes the
    // candidate until a selected one is met while there is a candidate.
    const GU_BreakpointRef *candidate = nullptr;
    // With breakpoints 0 to 5 and 1 and 3 selected, the forward walk passes 5 and 4, meets 3 and
    // picks 4. With just 5 selected there is no candidate yet when 5 is met, so the walk runs on
    // to 0 and the step wraps round. With nothing selected it also ends at 0.
    for (int i = n - 1; i >= 0; i--) {
        if (find(at(i))) {
            if (candidate)
                break;
        } else {
            candidate = &at(i);
        }
    }
    // The candidate is known before anything is emptied.
    if (!candidate)
        return 0;
    // The candidate points into the local vector all, not into the list, so it survives the
    // clearing.
    if (mode == GU_MODE_REPLACE && !keep)
        clear();
    select(*candidate, 0);
    if (!first.breakpoint)
        first.breakpoint = static_cast<GEO_Breakpoint *>(myList.tail());
    updateClosures();
    return 1;
}

int
GU_BreakpointSelection::selectNext(GU_PickElement &first, int mode, int keep, int)
{
    return step(first, mode, keep, 1);
}

int
GU_BreakpointSelection::selectPrevious(GU_PickElement &first, int mode, int keep, int)
{
    return step(first, mode, keep, 0);
}

// Leaves pos untouched and returns 0 when the element has no breakpoint, the type bits are missing
// or name another kind, or the evaluation fails.
int
GU_BreakpointSelection::getElementPosition(const GU_PickElement &e, const int *typeBits,
                                           UT_Vector3 &pos)
{
    UT_Vector4 p;
    if (!e.breakpoint || !typeBits || !(*typeBits & GU_PICK_BREAKPOINT) ||
        e.breakpoint->evaluate(p) != 0)
        return 0;
    pos = bkptPos3(p);
    return 1;
}

int
GU_BreakpointSelection::getPickPosition(const GU_PickElement &e, const int *typeBits,
                                        UT_Vector3, const UT_Vector3 &, UT_Vector3 &pos,
                                        int &onNormal, UT_Vector3 &, int, float *, float *)
{
    onNormal = 0;
    return getElementPosition(e, typeBits, pos);
}

// -- Editing ---------------------------------------------------------------------

void
GU_BreakpointSelection::indicesOn(const GEO_Primitive *prim, std::vector<int> &u,
                                  std::vector<int> &v) const
{
    // The two vectors run in parallel: entry q of u and entry q of v belong to the same
    // breakpoint, as deleteSelected relies on. Both are appended to, not cleared.
    for (GEO_Breakpoint *b = head(); b; b = following(b))
        if (b->prim == prim) {
            u.push_back(b->uIndex);
            v.push_back(b->vIndex);
        }
}

namespace {

// The control vertices that define breakpoint b of a NURB basis over count
// vertices: with h half the order, the vertex h before the last knot that
// is not above the breakpoint's value, and those before it while the knots
// repeat. The knot indices of a closed (wrapped) direction run round its
// vertices; those of an open one outside the vertices name none (the end
// breakpoints of a clamped basis take the end vertices only). The search
// steps down from the last knot: started at the first valid knot it would
// name the same vertex for every breakpoint past the first and wrap round
// for the first.
void
bkptDefiningVertices(const GB_Basis &basis, int b, int count, int closed, std::vector<int> &out)
{
    std::vector<float> values;
    basis.getBreakpoints(values);
    // An index past the basis's breakpoints, an empty knot vector or a count of 0 adds nothing;
    // the count is also the divisor in the wrapping below.
    if (b < 0 || size_t(b) >= values.size() || count <= 0 || basis.getLength() < 1)
        return;
    const float value = values[size_t(b)];
    const int h = basis.getOrder() / 2;
    int k = basis.getLength() - 1;
    // For order 4 (h is 2), knots 0 0 0 0 1 2 3 3 3 3 and 6 vertices, breakpoint 1 has value 1: k
    // stops at 4 and names vertex 2. Knot 3 differs, so that is the only one.
    while (k > 0 && basis.getKnot(k) > value)
        k--;
    auto add = [&](int i) {
        if (closed)
            out.push_back(((i % count) + count) % count);
        else if (i >= 0 && i < count)
            out.push_back(i);
    };
    add(k - h);
    // Breakpoint 0 of the same basis stops at k = 3 and names vertex 1, then the repeated knots
    // name 0, -1 and -2, of which an open basis keeps just 0. Breakpoint 3 starts at k = 9 and
    // keeps vertices 5 and 4 in the same way.
    while (k > 0 && std::fabs(basis.getKnot(k - 1) - basis.getKnot(k)) <= 1e-5f)
        add(--k - h);
}

} // namespace

int
GU_BreakpointSelection::deleteSelected()
{
    if (!myList.entries())
        return -1;
    GU_Detail *d = getDetail();
    GB_Group *closure = updatePrimClosure();
    // The primitives are copied out first, because the loop below edits them and a walk through
    // the group would depend on the primitive it has just changed.
    std::vector<GEO_Primitive *> prims;
    for (GEO_Primitive *p = d->primitives().head(closure); p; p = d->primitives().next(p, closure))
        prims.push_back(p);
    GB_PointGroup *doomed = d->pointGroups().newWorkingGroup("__gu_bkptdestroy__", 1);
    // The points of the primitives that lose vertices: only those may go
    // with the primitives afterwards. Points no primitive used before (a
    // point cloud beside the curves) were not selected and stay.
    GB_PointGroup *edited = d->pointGroups().newWorkingGroup("__gu_bkptedited__", 1);
    int changed = 0, freeMeta = 0;
    for (GEO_Primitive *prim : prims) {
        // Emptied for each primitive, so that points chosen on one curve are not taken out of
        // another that merely shares them.
        d->pointGroups().clearGroup(*doomed);
        std::vector<int> us, vs;
        indicesOn(prim, us, vs);
        if (us.empty())
            continue;
        if (prim->getTypeId() == GEOPRIMNURBCURVE) {
            auto *c = dynamic_cast<GEO_Curve *>(prim);
            int n = prim->getVertexCount();
            std::vector<int> cvs;
            for (int u : us)
                if (c && c->getBasis())
                    bkptDefiningVertices(*c->getBasis(), u, n, c->isClosed(), cvs);
            for (int k : cvs)
                doomed->add(prim->getVertex(unsigned(k)).getPt());
        } else if (prim->getTypeId() == GEOPRIMNURBSURF) {
            auto *s = dynamic_cast<GEO_SplineSurface *>(prim);
            int rows = s ? int(s->getNumRows()) : 0, cols = s ? int(s->getNumCols()) : 0;
            // A surface breakpoint takes the points where its columns and rows cross: columns 1
            // and 0 with row 2 give vertices (2,1) and (2,0), not whole rows.
            for (size_t q = 0; q < us.size() && rows && cols; q++) {
                std::vector<int> ci, ri;
                bkptDefiningVertices(*s->getUBasis(), us[q], cols, s->isWrappedU(), ci);
                bkptDefiningVertices(*s->getVBasis(), vs[q], rows, s->isWrappedV(), ri);
                for (int r : ri)
                    for (int c : ci)
                        doomed->add((*s)(unsigned(r), unsigned(c)).getPt());
            }
        } else {
            // Bezier breakpoints own no vertex of their own.
            continue;
        }
        if (doomed->isEmpty())
            continue;
        // Must come before the removal, since afterwards the primitive no longer leads to the
        // points it lost.
        bkptAddPrimPoints(edited, prim);
        changed |= removePointsFrom(prim, *doomed, freeMeta);
    }
    if (freeMeta)
        d->freeCaches();
    d->removeUnusedPoints(edited);
    d->destroyPointGroup(edited);
    // After any change the whole selection goes, as the indices in the records refer to the bases
    // as they were before the removal.
    if (changed)
        clear();
    updatePointClosure();
    d->destroyPointGroup(doomed);
    return changed ? 0 : -1;
}

int
GU_BreakpointSelection::copySelected(int copies, const UT_Vector3 *offset, const char *groupName)
{
    if (!myList.entries() || copies < 1)
        return -1;
    GU_Detail *d = getDetail();
    // Making the group under a name the detail already has would empty that
    // group (the user's or a selection's): such a copy is refused before
    // anything changes.
    if (groupName && d->pointGroups().find(groupName))
        return -1;
    GB_PointGroup *g = groupName ? d->pointGroups().newGroup(groupName, 0) : nullptr;
    // Positions are evaluated once up front and reused for each copy; breakpoints that cannot be
    // evaluated are left out of all copies.
    std::vector<UT_Vector4> at;
    for (GEO_Breakpoint *b = head(); b; b = following(b)) {
        UT_Vector4 pos;
        if (b->evaluate(pos) == 0)
            at.push_back(pos);
    }
    for (int k = 0; k < copies; k++)
        for (UT_Vector4 pos : at) {
            if (offset) {
                // The factor starts at 0, so the first copy lies on the breakpoints themselves: 3
                // copies with offset (1, 0, 0) are shifted by 0, 1 and 2 in x. pos is a copy, so
                // the shifts do not add up across rounds.
                pos.x() += k * offset->x();
                pos.y() += k * offset->y();
                pos.z() += k * offset->z();
            }
            GEO_Point *p = d->appendPoint();
            p->setPos(pos);
            if (g)
                g->add(p);
        }
    return 0;
}

// The shared walk behind translate and transform: it collects all selected indices of a primitive
// and makes one call for them, choosing the callback by the primitive's concrete class.
void
GU_BreakpointSelection::moveBreakpoints(
    const std::function<void(GU_PrimNURBCurve &, const UT_IntArray &)> &moveCurve,
    const std::function<void(GEO_PrimNURBMesh &, const std::vector<int> &,
                             const std::vector<int> &)> &moveSurface,
    const std::function<void(GEO_PrimBezierCurve &, const UT_IntArray &)> &moveBezierCurve,
    const std::function<void(GEO_PrimBezierMesh &, const std::vector<int> &,
                             const std::vector<int> &)> &moveBezierSurface)
{
    if (!myList.entries())
        return;
    GU_Detail *d = getDetail();
    GB_Group *closure = updatePrimClosure();
    for (GEO_Primitive *p = d->primitives().head(closure); p; p = d->primitives().next(p, closure)) {
        std::vector<int> u, v;
        indicesOn(p, u, v);
        // The closure can hold neighbours without a selected breakpoint; these are neither moved
        // nor notified.
        if (u.empty())
            continue;
        // Curves and surfaces of both kinds move their breakpoints.
        UT_IntArray list;
        for (int i : u)
            list.append(i);
        if (auto *c = dynamic_cast<GU_PrimNURBCurve *>(p)) {
            moveCurve(*c, list);
        } else if (auto *bc = dynamic_cast<GEO_PrimBezierCurve *>(p)) {
            moveBezierCurve(*bc, list);
        } else if (auto *s = dynamic_cast<GEO_PrimNURBMesh *>(p)) {
            moveSurface(*s, u, v);
        } else if (auto *bs = dynamic_cast<GEO_PrimBezierMesh *>(p)) {
            moveBezierSurface(*bs, u, v);
        } else {
            continue;
        }
        // Comes after the move, and is skipped for primitives of none of the four classes, since
        // those leave the loop round above.
        if (d->primitiveCachesEnabled())
            if (GU_Primitive *g = GUprimitive(p))
                g->notify(3);
    }
}

void
GU_BreakpointSelection::translate(const UT_Vector3 &delta)
{
    moveBreakpoints(
        [&](GU_PrimNURBCurve &c, const UT_IntArray &u) { c.translateBreakpoints(u, delta, nullptr); },
        [&](GEO_PrimNURBMesh &s, const std::vector<int> &u, const std::vector<int> &v) {
            s.translateBreakpoints(u, v, delta, 1, nullptr);
        },
        [&](GEO_PrimBezierCurve &c, const UT_IntArray &u) {
            c.translateBreakpoints(u, delta, nullptr);
        },
        [&](GEO_PrimBezierMesh &s, const std::vector<int> &u, const std::vector<int> &v) {
            s.moveBreakpoints(u, v, delta, 1, nullptr);
        });
}

void
GU_BreakpointSelection::transform(const UT_Matrix4 &xform, int)
{
    moveBreakpoints(
        [&](GU_PrimNURBCurve &c, const UT_IntArray &u) { c.transformBreakpoints(u, xform, nullptr); },
        [&](GEO_PrimNURBMesh &s, const std::vector<int> &u, const std::vector<int> &v) {
            s.transformBreakpoints(u, v, xform, 1, nullptr);
        },
        [&](GEO_PrimBezierCurve &c, const UT_IntArray &u) {
            c.transformBreakpoints(u, xform, nullptr);
        },
        [&](GEO_PrimBezierMesh &s, const std::vector<int> &u, const std::vector<int> &v) {
            s.transformBreakpoints(u, v, xform, 1, nullptr);
        });
}

int
GU_BreakpointSelection::buildSurface(GU_SkinNetworkParms &parms, const GU_CapParms &,
                                     GEO_Primitive *&result, const GU_Selection *)
{
    int n = myList.entries();
    if (!n)
        return -1;
    // One vertex per record, in the order of selection, which is therefore the order in which the
    // polygon runs through the breakpoints.
    GEO_PrimPoly *poly = GU_PrimPoly::build(getDetail(), n, parms.vWrap != 1, 1);
    if (!poly)
        return -1;
    unsigned i = 0;
    // The vertex index advances even when a breakpoint cannot be evaluated, so the later vertices
    // still match their records; the failed one keeps the position it was built with.
    for (GEO_Breakpoint *b = head(); b; b = following(b), i++) {
        UT_Vector4 pos;
        if (b->evaluate(pos) == 0)
            poly->getVertex(i).getPt()->setPos(pos);
    }
    result = poly;
    return 0;
}

int
GU_BreakpointSelection::extrude(const GU_SelectionExtrudeParms &p)
{
    // A line needs two points, and the parameter below divides by divisions - 1, which would be 0
    // for a single one.
    if (p.divisions < 2)
        return -1;
    // This is the whole extrusion vector, not the distance between neighbouring points.
    UT_Vector3 step = p.direction * p.distance;
    for (GEO_Breakpoint *b = head(); b; b = following(b)) {
        UT_Vector4 pos;
        if (b->evaluate(pos) != 0)
            continue;
        GEO_PrimPoly *poly = GU_PrimPoly::build(getDetail(), p.divisions, 1, 1);
        // Polygons already made for earlier breakpoints stay in the detail when a later one fails.
        if (!poly)
            return -1;
        for (int i = 0; i < p.divisions; i++) {
            // Runs from 0 to 1 inclusive: 5 divisions give 0, 0.25, 0.5, 0.75 and 1, so the first
            // point lies on the breakpoint and the last at the full distance.
            float t = float(i) / float(p.divisions - 1);
            poly->getVertex(unsigned(i)).getPt()->setPos(
                UT_Vector4(pos.x() + t * step.x(), pos.y() + t * step.y(),
                           pos.z() + t * step.z(), pos.w()));
        }
    }
    return 0;
}
