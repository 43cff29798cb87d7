/*
 * Keeps the selected points in a group, with two derived groups beside it: a point closure that
 * repeats the selection and a primitive closure of the primitives using a selected point. Picks of
 * primitives, edges and breakpoints are broken down to points and end in the virtual per-point
 * select and deselect. Those change the group but not the closures, which follow when
 * updatePointClosure and updatePrimClosure run. Edits and updates share kept index lists, so an
 * update can often write just the differences.
 */
#include "gu/select/GU_PointSelection.h"

#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/select/GU_BreakpointSelection.h"
#include "gu/GU_Detail.h"
#include "gu/select/GU_EdgeSelection.h"
#include "gu/select/GU_PrimSelection.h"
#include "gu/select/GU_SelectionKeep.h"
#include "gu/select/GU_EdgeTable2D.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_Primitive.h"
#include "gu/GU_SkinParms.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_Matrix4.h"

#include <cfloat>
#include <vector>

namespace {

UT_Vector3
selPointPos(const GEO_Point *p)
{
    const UT_Vector4 &v = p->getPos();
    return UT_Vector3(v.x(), v.y(), v.z());
}

// The breakpoint visitor's state: the selection and the running result.
struct SelPointVisit {
    GU_PointSelection *sel;
    int ordered;
    int mode; // 0 select, 1 deselect, 2 toggle
};

int
selVisitBreakpointPoint(void *data, GEO_Point *pt)
{
    auto *v = static_cast<SelPointVisit *>(data);
    // These calls are virtual, so in a group-wise selection each point of the breakpoint also
    // spreads over its groups.
    switch (v->mode) {
    case 0:
        return v->sel->select(pt, v->ordered);
    case 1:
        return v->sel->deselect(pt, 0);
    default:
        return v->sel->toggle(pt, v->ordered);
    }
}

} // namespace

GU_PointSelection::GU_PointSelection(GU_Detail *detail, const char *groupName,
                                     int clearExisting, const char *name)
    : GU_ElementSelection(detail, name, GB_Group::KIND_POINT)
{
    // The group has to be settled first, because initClosures fills both closures from myGroup.
    useNamedGroup(groupName, clearExisting);
    initClosures();
}

// Works directly on a group that the caller supplies. It is marked as not owned, and edits to the
// selection change that group itself.
GU_PointSelection::GU_PointSelection(GU_Detail *detail, GB_PointGroup *group, const char *name)
    : GU_ElementSelection(detail, name, GB_Group::KIND_POINT)
{
    myGroup = group;
    myOwnsGroup = 0;
    initClosures();
}

GU_PointSelection::GU_PointSelection(GU_Detail *detail, const GU_PointSelection &other)
    : GU_ElementSelection(detail, other)
{
}

void
GU_PointSelection::initClosures()
{
    // The closure is emptied before the union, which makes the result an exact copy of the
    // selection. With no group it simply stays empty.
    GB_PointGroup *closure = emptiedPointClosure();
    getDetail()->pointGroups().clearGroup(*closure);
    if (myGroup)
        getDetail()->pointGroups().unionGroup(*closure, *myGroup);
    updatePrimClosure();
}

std::unique_ptr<GU_Selection>
GU_PointSelection::clone(GU_Detail &forDetail) const
{
    return std::make_unique<GU_PointSelection>(&forDetail, *this);
}

// -- Conversions ---------------------------------------------------------------

namespace {

// Makes the other selection's point closure the members of self. That closure is brought up to
// date before the copy, and self's own closures are refreshed afterwards because its members have
// changed. If either group is null the members stay as they were.
GU_Selection &
selCopyClosureInto(GU_PointSelection &self, GB_Group *group, const GU_Selection &other)
{
    // Updating another selection's closure does not change its members.
    GB_Group *closure = const_cast<GU_Selection &>(other).updatePointClosure();
    if (group && closure)
        self.getDetail()->pointGroups().copyGroup(*group, *closure);
    self.updateClosures();
    return self;
}

} // namespace

GU_Selection &
GU_PointSelection::assign(const GU_BreakpointSelection &other)
{
    return selCopyClosureInto(*this, myGroup, other);
}

GU_Selection &
GU_PointSelection::assign(const GU_EdgeSelection &other)
{
    return selCopyClosureInto(*this, myGroup, other);
}

GU_Selection &
GU_PointSelection::assign(const GU_PrimSelection &other)
{
    return selCopyClosureInto(*this, myGroup, other);
}

GU_Selection &
GU_PointSelection::assign(const GU_PointSelection &other)
{
    if (&other == this || !myGroup)
        return *this;
    // The same points on the same detail give the same closures, so both are copied from the other
    // selection instead of being worked out again. Its primitive closure is updated first, so that
    // the copy matches its present members.
    auto &o = const_cast<GU_PointSelection &>(other);
    GB_PointGroupList &groups = getDetail()->pointGroups();
    if (GB_Group *prims = o.updatePrimClosure())
        getDetail()->primitiveGroups().copyGroup(*emptiedPrimClosure(), *prims);
    if (o.myGroup) {
        groups.copyGroup(*myGroup, *o.myGroup);
        groups.copyGroup(*emptiedPointClosure(), *o.myGroup);
    }
    return *this;
}

// Replaces the members with the points of the other selection's closure, one by one through the
// virtual select, so a derived class can add more than the point itself. The other selection must
// not be this one: its closure would be rebuilt from the group just emptied.
void
GU_PointSelection::selectPointsOf(const GU_Selection &other, int useOrder)
{
    if (!myGroup)
        return;
    getDetail()->pointGroups().clearGroup(*myGroup);
    GB_Group *closure = const_cast<GU_Selection &>(other).updatePointClosure();
    if (closure) {
        // Order is carried over only when the caller asks for it and the source closure has one.
        int ordered = useOrder && closure->isOrdered();
        GEO_PointList &pts = getDetail()->points();
        for (GEO_Point *p = pts.head(closure); p; p = pts.next(p, closure))
            select(p, ordered);
    }
    updateClosures();
}

// -- Fixed answers and positions --------------------------------------------------

const UT_Color *
GU_PointSelection::getMarkerStyle(const char *&font, float &size) const
{
    font = "Symbol";
    size = 8.0f;
    return &highlightColor();
}

int
GU_PointSelection::getElementPosition(const GU_PickElement &e, const int *typeBits,
                                      UT_Vector3 &pos)
{
    // A position is given only for an element picked as a point; for other pick types the result
    // is 0 and pos is left alone.
    if (!e.element || !typeBits || !(*typeBits & GU_PICK_POINT))
        return 0;
    pos = selPointPos(static_cast<GEO_Point *>(e.element));
    return 1;
}

int
GU_PointSelection::getPickPosition(const GU_PickElement &e, const int *typeBits,
                                   UT_Vector3 origin, const UT_Vector3 &dir, UT_Vector3 &pos,
                                   int &onNormal, UT_Vector3 &normal, int, float *, float *)
{
    onNormal = 0;
    auto *pt = static_cast<GEO_Point *>(e.element);
    if (!pt)
        return 0;
    pos = selPointPos(pt);
    int bits = typeBits ? *typeBits : 0;
    if (bits & GU_PICK_POINT)
        return 1;
    // A pick on a point's normal needs a normal attribute on the detail. The line through the
    // point along its normal is met with the pick ray, and pos moves to the meeting place only
    // when lineIntersect answers 0. A pick on the point itself has already returned above, with
    // onNormal still 0.
    if (bits & GU_PICK_POINT_NORMAL) {
        int n = getDetail()->findNormalAttribute(0);
        if (n >= 0) {
            const float *f = pt->getData().floatAt(n);
            normal.assign(f[0], f[1], f[2]);
            UT_Vector3 hit;
            if (hit.lineIntersect(pos, normal, origin, dir) == 0) {
                pos = hit;
                onNormal = 1;
                return 1;
            }
        }
    }
    return 0;
}

// -- Membership -------------------------------------------------------------------

int
GU_PointSelection::selectElement(GB_Element *e, int ordered)
{
    return select(static_cast<GEO_Point *>(e), ordered);
}

int
GU_PointSelection::deselectElement(GB_Element *e)
{
    return deselect(static_cast<GEO_Point *>(e), 0);
}

int
GU_PointSelection::insideElement(GB_Element *e, const GU_SelectRegion *region,
                                 std::unique_ptr<GU_EdgeTable2D> &cache) const
{
    return insideRegion(selPointPos(static_cast<GEO_Point *>(e)), region, cache);
}

int
GU_PointSelection::select(GEO_Point *pt, int ordered)
{
    if (!pt || !myGroup || myGroup->contains(pt))
        return 0;
    // Whether the kept list matches the group must be asked before the add, since the add itself
    // changes the group. If it did match, keptAdded brings the list along; otherwise the next
    // closure update falls back to a full pass.
    const int held = keptGroupHolds();
    myGroup->add(pt, ordered);
    if (held)
        keptAdded(pt);
    return 1;
}

int
GU_PointSelection::deselect(GEO_Point *pt, int)
{
    if (!pt || !myGroup || !myGroup->contains(pt))
        return 0;
    // The removed point is not handed to the kept list, so its index may stay there. That does no
    // harm because the closure updates test each listed point's group bit before using it.
    const int held = keptGroupHolds();
    myGroup->remove(pt);
    if (held)
        keptNoted();
    return 1;
}

int
GU_PointSelection::toggle(GEO_Point *pt, int ordered)
{
    return isSelected(pt) ? deselect(pt, 0) : select(pt, ordered);
}

int
GU_PointSelection::select(GEO_Primitive *prim, int)
{
    // Read through the constant form: the writable vertex counts as a
    // change of the detail's topology.
    const GEO_Primitive *shape = prim;
    // The result is 1 when at least one point was newly selected. The |= keeps the loop going
    // through all vertices, and a point shared by two vertices counts once, as its second select
    // returns 0. The points are added unordered, whatever the caller passed.
    int any = 0;
    for (int i = 0, n = shape ? shape->getVertexCount() : 0; i < n; i++)
        any |= select(shape->getVertex(unsigned(i)).getPt(), 0);
    return any;
}

int
GU_PointSelection::deselect(GEO_Primitive *prim, int)
{
    // Read through the constant form: the writable vertex counts as a
    // change of the detail's topology.
    const GEO_Primitive *shape = prim;
    int any = 0;
    for (int i = 0, n = shape ? shape->getVertexCount() : 0; i < n; i++)
        any |= deselect(shape->getVertex(unsigned(i)).getPt(), 0);
    return any;
}

int
GU_PointSelection::toggle(GEO_Primitive *prim, int)
{
    // A point used by two vertices toggles twice.
    const GEO_Primitive *shape = prim;
    for (int i = 0, n = shape ? shape->getVertexCount() : 0; i < n; i++)
        toggle(shape->getVertex(unsigned(i)).getPt(), 0);
    return 1;
}

int
GU_PointSelection::select(const GEO_Edge &e, int ordered)
{
    // The sum tells how many of the two calls changed something: 0, 1 or 2. In a group-wise
    // selection the first call may already bring in the second end, which then adds 0.
    return select(e.p0(), ordered) + select(e.p1(), ordered);
}

int
GU_PointSelection::deselect(const GEO_Edge &e, int)
{
    return deselect(e.p0(), 0) + deselect(e.p1(), 0);
}

int
GU_PointSelection::toggle(const GEO_Edge &e, int ordered)
{
    return toggle(e.p0(), ordered) + toggle(e.p1(), ordered);
}

int
GU_PointSelection::select(const GEO_Breakpoint &b, int ordered)
{
    SelPointVisit v{this, ordered, 0};
    return b.forEachPoint(&v, selVisitBreakpointPoint) != 0;
}

int
GU_PointSelection::deselect(const GEO_Breakpoint &b, int)
{
    SelPointVisit v{this, 0, 1};
    return b.forEachPoint(&v, selVisitBreakpointPoint) != 0;
}

int
GU_PointSelection::toggle(const GEO_Breakpoint &b, int ordered)
{
    SelPointVisit v{this, ordered, 2};
    return b.forEachPoint(&v, selVisitBreakpointPoint) != 0;
}

// -- Closures -------------------------------------------------------------------

GB_Group *
GU_PointSelection::updatePointClosure()
{
    // Makes the point closure equal to the selection in one of three ways: an ordered group is
    // copied entry by entry, an unordered one with valid kept lists has its differences written,
    // and otherwise all points are passed over.
    GB_PointGroup *closure = getPointClosure();
    GU_Detail &d = *getDetail();
    GB_PointGroupList &groups = d.pointGroups();
    GU_SelectionKeep &keep = kept();
    GB_ElementList &pts = d.pointList();
    GU_KeptMembers &mine = keep.points;
    // Dropping the kept list along with the members means that the next update cannot take the
    // short path from a stale list.
    if (!myGroup) {
        groups.clearGroup(*closure);
        mine.drop();
        return closure;
    }
    if (myGroup->isOrdered()) {
        // The closure takes the group's order: emptied (only its listed
        // members while its list holds), made ordered while empty, and
        // given the group's entries.
        if (mine.holds(closure, d) && mine.mirrored(pts.entries())) {
            mine.commit(*closure, pts);
            closure->setOrdered(0);
        } else {
            groups.clearGroup(*closure);
            mine.startMirror(pts.entries());
        }
        closure->setOrderedEmpty();
        groups.unionGroup(*closure, *myGroup);
        int listed = 1;
        // The kept list is rebuilt from the order entries by point number, passing over entries
        // with a sub value. An entry whose element is null, or whose number does not lead back to
        // the same element, ends the walk. The list is then dropped, and the next update clears or
        // rewrites the closure in full.
        for (GB_GroupEntry *x = closure->entryList()->first(); x && listed;
             x = GB_GroupEntryList::following(x)) {
            GB_Element *e = x->element();
            if (x->getSub())
                continue;
            const int num = e ? e->getNum() : -1;
            listed = num >= 0 && pts.entry(unsigned(num)) == e;
            if (listed)
                mine.addMember(unsigned(num));
        }
        closure->noteChange();
        if (listed)
            mine.note(closure, d);
        else
            mine.drop();
        return closure;
    }
    // Membership is one bit in a mask word of each element, so the word and bit of both groups are
    // fetched once and the loops below can test elements directly.
    const int sw = myGroup->maskWord(), cw = closure->maskWord();
    const unsigned sb = myGroup->maskBit(), cb = closure->maskBit();
    if (keep.group.holds(myGroup, d) && mine.holds(closure, d) && mine.mirrored(pts.entries())) {
        // Both lists hold: only the points that join or leave the
        // selection since the last update are written, and the
        // selection's list becomes exact (each member once).
        closure->setOrdered(0);
        // The listed indices are candidates, and the bit decides. If the list reads 2, 5, 9, 5 and
        // point 9 has since been deselected, 2 and 5 are wanted, commit takes 9 out of the
        // closure, and the list becomes 2, 5.
        for (unsigned i : keep.group.indices())
            if (pts(i)->hasBit(sw, sb))
                mine.want(i);
        mine.commit(*closure, pts);
        keep.group.indices() = mine.indices();
    } else {
        // An unordered group is mirrored bit for bit in one pass over the
        // points, which lists the members for the next time.
        closure->setOrdered(0);
        mine.startMirror(pts.entries());
        for (unsigned i = 0, n = pts.entries(); i < n; i++) {
            GB_Element *e = pts(i);
            mine.passElement(e, i, cw, cb, e->hasBit(sw, sb) != 0);
        }
        // After a full pass the closure and the selection have the same members, so one list
        // serves both. Noting it against myGroup is what opens the short path to the next update.
        keep.group.indices() = mine.indices();
        keep.group.note(myGroup, d);
    }
    // The change is recorded before the list is noted, so that the list is tied to the closure as
    // this update leaves it.
    closure->noteChange();
    mine.note(closure, d);
    return closure;
}

GB_Group *
GU_PointSelection::updatePrimClosure()
{
    GB_PrimitiveGroup *closure = getPrimClosure();
    if (!closure)
        return closure;
    GU_Detail &d = *getDetail();
    GU_SelectionKeep &keep = kept();
    GU_KeptMembers &mine = keep.prims;
    // With no selection or no primitives the right closure is empty. The kept list is restarted
    // and noted as a valid empty list, so a later update may still build on it.
    if (!myGroup || !d.numPrimitives()) {
        d.primitiveGroups().clearGroup(*closure);
        mine.startMirror(d.numPrimitives());
        mine.note(closure, d);
        return closure;
    }
    closure->setOrdered(0);
    const int cw = closure->maskWord();
    const unsigned cb = closure->maskBit();
    const int sw = myGroup->maskWord();
    const unsigned sb = myGroup->maskBit();
    GB_ElementList &prims = d.primitiveList();
    // This function reads the selection's kept list but does not rebuild it; updatePointClosure
    // does, so running that one first lets this path be taken. The map of users comes last in the
    // test and is therefore brought up to date only when the lists hold.
    if (keep.group.holds(myGroup, d) && mine.holds(closure, d) && mine.mirrored(prims.entries()) &&
        keep.users.update(d)) {
        // Every user of a selected point is wanted, found in the map; only
        // the primitives that join or leave the closure are written: the
        // work follows the selection's size, not the detail's.
        GB_ElementList &pts = d.pointList();
        // One primitive can be wanted several times: a quad with all four points selected is
        // reached once from each of them. The list must therefore accept repeats.
        for (unsigned p : keep.group.indices())
            if (pts(p)->hasBit(sw, sb))
                for (const unsigned *u = keep.users.begin(p), *e = keep.users.end(p); u != e; ++u)
                    mine.want(*u);
        mine.commit(*closure, prims);
    } else {
        // Every primitive's bit is written in the one pass that looks at
        // its vertices. Polygons, nearly always the bulk of a detail, read
        // their vertex records directly instead of through the primitive's
        // virtual calls.
        mine.startMirror(prims.entries());
        // One selected point is enough to bring a primitive in: a quad on points 4, 5, 6 and 7
        // joins when only 5 is selected. A vertex without a point counts as not selected, and the
        // vertex loops stop at the first hit.
        auto member = [sw, sb](const GEO_Point *pt) { return pt && pt->hasBit(sw, sb); };
        for (unsigned i = 0, np = d.numPrimitives(); i < np; i++) {
            GEO_Primitive *prim = d.primitive(i);
            // Read through the constant form: the writable vertex counts
            // as a change of the detail's topology.
            const GEO_Primitive *shape = prim;
            bool in = false;
            if (shape->getTypeId() == GEOPRIMPOLY) {
                const auto *face = static_cast<const GEO_PrimPoly *>(shape);
                for (unsigned k = 0, n = face->getFastVertexCount(); k < n && !in; k++)
                    in = member(face->getFastVertex(k).getPt());
            } else {
                for (int k = 0, n = shape->getVertexCount(); k < n && !in; k++)
                    in = member(shape->getVertex(unsigned(k)).getPt());
            }
            mine.passElement(prim, i, cw, cb, in);
        }
    }
    closure->noteChange();
    mine.note(closure, d);
    return closure;
}

// -- Editing ---------------------------------------------------------------------

int
GU_PointSelection::deleteSelected()
{
    if (!myGroup || myGroup->isEmpty())
        return -1;
    GU_Detail *d = getDetail();
    // The closure may be older than the last picks, so it is updated before it is used to find the
    // primitives that touch the selection. They are gathered in a vector because the edits below
    // could disturb a walk over the live list.
    GB_Group *closure = updatePrimClosure();
    std::vector<GEO_Primitive *> prims;
    for (GEO_Primitive *p = d->primitives().head(closure); p; p = d->primitives().next(p, closure))
        prims.push_back(p);
    int changed = 0, freeMeta = 0;
    auto *pts = static_cast<GB_PointGroup *>(myGroup);
    for (GEO_Primitive *p : prims)
        changed |= removePointsFrom(p, *pts, freeMeta);
    if (freeMeta)
        d->freeCaches();
    // When primitives use the points but none of them changed, only the points left unused are
    // removed. When some primitive changed, or no primitive touches the selection, the points are
    // deleted through deletePoints.
    if (!prims.empty() && !changed)
        d->removeUnusedPoints(pts);
    else
        d->deletePoints(*pts, 1);
    // Clearing waits until the group is really empty, because points that a primitive still needs
    // may have survived the step above.
    if (myGroup->isEmpty())
        clear();
    return 0;
}

int
GU_PointSelection::copySelected(int copies, const UT_Vector3 *offset, const char *groupName)
{
    if (!myGroup || myGroup->isEmpty() || copies < 1)
        return -1;
    auto *dst = static_cast<GB_PointGroup *>(newCopyGroup(groupName));
    if (!dst)
        return -1;
    GU_Detail *d = getDetail();
    int ordered = myGroup->isOrdered();
    // The sources are fixed before any point is appended, so each round copies the original points
    // and not the copies of an earlier round.
    std::vector<GEO_Point *> sources;
    for (GEO_Point *p = d->points().head(myGroup); p; p = d->points().next(p, myGroup))
        sources.push_back(p);
    // The running offset grows after each round, so the first copy lies on its source. Three
    // copies with offset (1, 0, 0) land at 0, 1 and 2 along x; with a null offset they all
    // coincide with the source.
    UT_Vector3 running(0.0f, 0.0f, 0.0f);
    for (int k = 0; k < copies; k++) {
        for (GEO_Point *src : sources) {
            UT_Vector4 pos = src->getPos();
            pos.x() += running.x();
            pos.y() += running.y();
            pos.z() += running.z();
            GEO_Point *np = d->appendPoint(pos, src->getData(), 0);
            dst->add(np, ordered);
        }
        if (offset)
            running += *offset;
    }
    // The selection moves over to the copies, and the closures must follow because they still
    // describe the source points.
    switchToGroup(dst);
    updateClosures();
    return 0;
}

// Moving points changes no membership, so the closures are not rebuilt; the points and the
// primitive group are only reported as moved.
void
GU_PointSelection::transform(const UT_Matrix4 &xform, int flag)
{
    if (!myGroup || myGroup->isEmpty())
        return;
    getDetail()->transformPoints(xform, pointGroup(), 0, flag, 0, 1);
    notifyPointsMoved(myGroup, findPrimGroup());
}

void
GU_PointSelection::translate(const UT_Vector3 &delta)
{
    if (!myGroup || myGroup->isEmpty())
        return;
    getDetail()->translatePoints(delta, pointGroup());
    notifyPointsMoved(myGroup, findPrimGroup());
}

void
GU_PointSelection::moveAlongNormal(float distance)
{
    GU_Detail *d = getDetail();
    // Without a normal attribute nothing moves. Normals are not computed here, unlike in extrude.
    int n = d->findNormalAttribute(0);
    if (!myGroup || myGroup->isEmpty() || n < 0)
        return;
    for (GEO_Point *p = d->points().head(myGroup); p; p = d->points().next(p, myGroup)) {
        const float *f = p->getData().floatAt(n);
        UT_Vector3 step = scaledNormal(UT_Vector3(f[0], f[1], f[2]), distance);
        // The position is edited in place through a writable reference, and one notice after the
        // loop covers the whole group.
        UT_Vector4 &pos = p->getPos();
        pos.x() += step.x();
        pos.y() += step.y();
        pos.z() += step.z();
    }
    notifyPointsMoved(myGroup, findPrimGroup());
}

int
GU_PointSelection::buildSurface(GU_SkinNetworkParms &parms, const GU_CapParms &,
                                GEO_Primitive *&result, const GU_Selection *)
{
    int n = entries();
    if (n < 1)
        return -1;
    GU_Detail *d = getDetail();
    // The polygon is built with a last argument of 0 and each vertex is then given a selected
    // point, so it shares the selection's points. In extrude the argument is 1 and the vertices
    // come with points of their own.
    GEO_PrimPoly *poly = GU_PrimPoly::build(d, n, parms.vWrap != 1, 0);
    if (!poly)
        return -1;
    unsigned i = 0;
    // Vertices follow the order in which the group is walked, and the test on i keeps the walk
    // within the n vertices that were built.
    for (GEO_Point *p = d->points().head(myGroup); p && i < unsigned(n);
         p = d->points().next(p, myGroup))
        poly->getVertex(i++).setPt(p);
    result = poly;
    return 0;
}

int
GU_PointSelection::extrude(const GU_SelectionExtrudeParms &parms)
{
    // Two points at least: the polyline's steps divide by divisions - 1.
    if (parms.divisions < 2 || !myGroup)
        return -1;
    GU_Detail *d = getDetail();
    int n = -1;
    // Missing normals are computed on request. If there is still no attribute after that, n stays
    // negative and all points use the common direction below.
    if (parms.useNormals) {
        n = d->findNormalAttribute(0);
        if (n < 0)
            n = d->computeNormals(1, nullptr, nullptr);
    }
    UT_Vector3 common = parms.direction * parms.distance;
    std::vector<GEO_Point *> sources;
    // Building polylines adds points to the detail, so the sources are collected before the first
    // one is built.
    for (GEO_Point *p = d->points().head(myGroup); p; p = d->points().next(p, myGroup))
        sources.push_back(p);
    for (GEO_Point *src : sources) {
        UT_Vector3 stepv = common;
        if (n >= 0) {
            const float *f = src->getData().floatAt(n);
            stepv = UT_Vector3(f[0], f[1], f[2]) * parms.distance;
        }
        GEO_PrimPoly *poly = GU_PrimPoly::build(d, parms.divisions, 1, 1);
        // Polylines built for earlier points stay in the detail when a later one fails.
        if (!poly)
            return -1;
        for (int i = 0; i < parms.divisions; i++) {
            GEO_Point *np = poly->getVertex(unsigned(i)).getPt();
            // Attributes are copied as one block of the detail's point attribute size, and only
            // when both points have data. The position is set separately below.
            if (np->getData().data() && src->getData().data())
                np->getData().copy(src->getData(), d->pointAttribs().getAllocSize());
            // t runs from 0 at the source to 1 at the far end. With 3 divisions, distance 2 and
            // normal (0, 1, 0), t is 0, 0.5 and 1, and the points lie 0, 1 and 2 above the source.
            float t = float(i) / float(parms.divisions - 1);
            const UT_Vector4 &s = src->getPos();
            np->setPos(UT_Vector4(s.x() + t * stepv.x(), s.y() + t * stepv.y(),
                                  s.z() + t * stepv.z(), s.w()));
        }
    }
    return 0;
}

int
GU_PointSelection::getBBox(UT_BoundingBox &box) const
{
    return getDetail()->getPointBBox(&box, pointGroup());
}

int
GU_PointSelection::load(std::istream &is, int binary)
{
    // The base class reads its part of the stream first, and the group's members follow it, so the
    // two reads must keep this order.
    GU_Selection::load(is, binary);
    // loadGroup needs a group to fill, so a selection without one gets a new group, marked as not
    // owned.
    if (!myGroup) {
        myGroup = getDetail()->pointGroups().newGroup("no_selected_points", 1);
        myOwnsGroup = 0;
    }
    // A nonzero result is passed on as it is, and the closures are then not updated.
    if (int r = getDetail()->pointGroups().loadGroup(*myGroup, is, binary))
        return r;
    updateClosures();
    return 0;
}

std::unique_ptr<GU_Detail>
GU_PointSelection::extractDetail()
{
    // The selected points are merged into a new, separate detail that belongs to the caller; the
    // selection's own detail is the source.
    auto out = std::make_unique<GU_Detail>();
    out->mergePoints(*getDetail(), pointGroup(), 0);
    return out;
}
