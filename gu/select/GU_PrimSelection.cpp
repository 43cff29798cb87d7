/*
 * Holds a set of selected primitives as the members of one group of the detail and edits them
 * together: moving, copying, deleting, reversing, skinning. Picks by point, edge or breakpoint all
 * come down to the primitive forms of select, deselect and toggle, which change the group but do
 * not call updateClosures. The point closure and the shared group are derived from the group by
 * updatePointClosure, so code that changes many members calls updateClosures once at the end.
 * Edits that move points then tell the shared group, which must be current by that time or
 * unselected neighbours miss the news.
 */
#include "gu/select/GU_PrimSelection.h"

#include "geo/GEO_SplineSurface.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/select/GU_BreakpointSelection.h"
#include "gu/GU_Cap.h"
#include "gu/GU_Detail.h"
#include "gu/select/GU_EdgeSelection.h"
#include "gu/select/GU_EdgeTable2D.h"
#include "gu/select/GU_PointSelection.h"
#include "gu/GU_Primitive.h"
#include "gu/GU_SkinParms.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_Matrix4.h"

#include <algorithm>
#include <cstring>

namespace {

// Primitive types that keep their shape in a transform: circles, spheres,
// tubes and the meta types.
const unsigned theQuadricTypes = 0xff07000;
// Each of these bits is also in theQuadricTypes, so a meta primitive passes both tests: its
// transform is stashed, and its deletion or copying marks the meta cache.
const unsigned theMetaTypes = 0xff00000;
// savePositions and restorePositions find the attribute by this name, with the same size, type and
// dictionary; a change to one lookup must be made in the other.
const char *const theXformStash = "gu_quadricXformStash";

// A null point is used by nobody. That lets applyToUsers serve one point or two with the same
// test.
int
primUsesPoint(const GEO_Primitive *prim, const GEO_Point *pt)
{
    return pt && prim->usesPoint(pt);
}

// A primitive for which GUprimitive gives null is passed over without notice.
void
primInvalidate(GEO_Primitive *prim)
{
    if (GU_Primitive *g = GUprimitive(prim))
        g->notify(3);
}

} // namespace

// The group has to be in place before initClosures, which derives both closures and the shared
// group from myGroup.
GU_PrimSelection::GU_PrimSelection(GU_Detail *detail, const char *groupName, int clearExisting,
                                   const char *name)
    : GU_ElementSelection(detail, name, GB_Group::KIND_PRIMITIVE), myShared(nullptr)
{
    useNamedGroup(groupName, clearExisting);
    initClosures();
}

GU_PrimSelection::GU_PrimSelection(GU_Detail *detail, GB_PrimitiveGroup *group,
                                   const char *name)
    : GU_ElementSelection(detail, name, GB_Group::KIND_PRIMITIVE), myShared(nullptr)
{
    myGroup = group;
    myOwnsGroup = 0;
    initClosures();
}

// Does not rebuild the closures. The shared group is looked up by name in the new detail and stays
// null when absent there; the next refreshSharedGroup then makes it.
GU_PrimSelection::GU_PrimSelection(GU_Detail *detail, const GU_PrimSelection &other)
    : GU_ElementSelection(detail, other), myShared(nullptr)
{
    if (other.myShared)
        myShared = detail->primitiveGroups().find(other.myShared->getName());
}

// The shared group belongs to this selection even when the selection group does not. After
// detachContents the pointer is null, and the group stays in the detail.
GU_PrimSelection::~GU_PrimSelection()
{
    if (myShared)
        getDetail()->destroyPrimitiveGroup(myShared);
}

// updatePointClosure also makes and fills the shared group, so myShared is set once a constructor
// that calls this has finished.
void
GU_PrimSelection::initClosures()
{
    updatePointClosure();
    GB_PrimitiveGroup *closure = emptiedPrimClosure();
    getDetail()->primitiveGroups().clearGroup(*closure);
    if (myGroup)
        getDetail()->primitiveGroups().unionGroup(*closure, *myGroup);
}

std::unique_ptr<GU_Selection>
GU_PrimSelection::clone(GU_Detail &forDetail) const
{
    return std::make_unique<GU_PrimSelection>(&forDetail, *this);
}

// The name follows the selection group: "sel" gives "sel_shared_", and no group gives "_shared_".
// An existing shared group is renamed rather than replaced, so its members stay. When another
// group already has the wanted name, the old name is kept.
void
GU_PrimSelection::refreshSharedGroup()
{
    std::string name = std::string(myGroup ? myGroup->getName() : "") + "_shared_";
    GB_PrimitiveGroupList &groups = getDetail()->primitiveGroups();
    if (!myShared) {
        myShared = groups.newGroup(name.c_str(), 1);
    } else if (name != myShared->getName()) {
        if (!groups.find(name.c_str()))
            myShared->setName(name.c_str());
    }
}

void
GU_PrimSelection::notifyShared()
{
    notifyPointsMoved(findPointGroup(), myShared);
}

// -- Conversions ---------------------------------------------------------------

namespace {

// The cast is needed because asking for a closure rebuilds it. What gets selected depends on the
// source's own closure rule: from a point selection, every primitive that uses at least one
// selected point.
GU_Selection &
primCopyClosureInto(GU_PrimSelection &self, GB_Group *group, const GU_Selection &other)
{
    GB_Group *closure = const_cast<GU_Selection &>(other).updatePrimClosure();
    if (group && closure)
        self.getDetail()->primitiveGroups().copyGroup(*group, *closure);
    // The members were replaced behind the back of select, so the derived groups have to be
    // rebuilt from them.
    self.updateClosures();
    return self;
}

} // namespace

GU_Selection &
GU_PrimSelection::assign(const GU_BreakpointSelection &other)
{
    return primCopyClosureInto(*this, myGroup, other);
}

GU_Selection &
GU_PrimSelection::assign(const GU_EdgeSelection &other)
{
    return primCopyClosureInto(*this, myGroup, other);
}

GU_Selection &
GU_PrimSelection::assign(const GU_PointSelection &other)
{
    return primCopyClosureInto(*this, myGroup, other);
}

// Copies the derived groups along with the members instead of working them out again. Assigning a
// selection to itself, or to one without a group, changes nothing.
GU_Selection &
GU_PrimSelection::assign(const GU_PrimSelection &other)
{
    if (&other == this || !myGroup)
        return *this;
    auto &o = const_cast<GU_PrimSelection &>(other);
    GU_Detail *d = getDetail();
    // This call also refills the other selection's shared group, so it must come before that group
    // is copied below.
    if (GB_Group *pts = o.updatePointClosure())
        d->pointGroups().copyGroup(*emptiedPointClosure(), *pts);
    refreshSharedGroup();
    GB_PrimitiveGroupList &groups = d->primitiveGroups();
    if (o.myShared)
        groups.copyGroup(*myShared, *o.myShared);
    if (o.myGroup) {
        groups.copyGroup(*myGroup, *o.myGroup);
        groups.copyGroup(*emptiedPrimClosure(), *o.myGroup);
    }
    return *this;
}

void
GU_PrimSelection::selectPrimsOf(const GU_Selection &other, int useOrder)
{
    if (!myGroup)
        return;
    GU_Detail *d = getDetail();
    d->primitiveGroups().clearGroup(*myGroup);
    GB_Group *closure = const_cast<GU_Selection &>(other).updatePrimClosure();
    if (closure) {
        // Order is kept only if the caller asks for it and the source closure has one; otherwise
        // members are added unordered.
        int ordered = useOrder && closure->isOrdered();
        for (GEO_Primitive *p = d->primitives().head(closure); p;
             p = d->primitives().next(p, closure))
            select(p, ordered);
    }
    updateClosures();
}

// With typeMask 0x5, a primitive of type 0x4 matches, since 0x4 & 0x5 is not zero: it stays with
// keepMatching and goes without. Type 0x2 does the reverse.
int
GU_PrimSelection::deselectByType(unsigned typeMask, int keepMatching)
{
    if (!myGroup)
        return 0;
    GU_Detail *d = getDetail();
    // Collected first, because the walk steps from member to member of the group and removing the
    // current one would disturb it.
    std::vector<GEO_Primitive *> drop;
    for (GEO_Primitive *p = d->primitives().head(myGroup); p; p = d->primitives().next(p, myGroup)) {
        int matches = (p->getTypeId() & typeMask) != 0;
        if (keepMatching ? !matches : matches)
            drop.push_back(p);
    }
    for (GEO_Primitive *p : drop)
        deselect(p, 0);
    if (drop.empty())
        return 0;
    updateClosures();
    return 1;
}

// -- Positions -------------------------------------------------------------------

int
GU_PrimSelection::getPickPosition(const GU_PickElement &e, const int *typeBits,
                                  UT_Vector3 origin, const UT_Vector3 &dir, UT_Vector3 &pos,
                                  int &onNormal, UT_Vector3 &normal, int accurate, float *u,
                                  float *v)
{
    // Tries the exact hit that the pick bits ask for, then falls back on the bounding box. Given a
    // primitive, the result is therefore never 0 and pos is always set, if only to the centre of
    // the box. Null typeBits go straight to the box.
    onNormal = 0;
    auto *prim = static_cast<GEO_Primitive *>(e.element);
    if (!prim)
        return 0;
    int bits = typeBits ? *typeBits : 0;
    if (bits & GU_PICK_PRIMITIVE) {
        if (GU_Primitive *g = GUprimitive(prim)) {
            float t = 0.0f;
            if (int r = g->intersectRay(origin, dir, 1e17f, 1.0f, &t, &pos, nullptr, accurate,
                                        u, v, 1))
                return r;
        }
    } else if (bits & GU_PICK_PRIM_NORMAL) {
        normal = prim->computeNormal();
        UT_Vector3 hit;
        // Zero from lineIntersect is taken as success. On failure normal is already filled but
        // onNormal stays 0, so callers should look at onNormal first.
        if (hit.lineIntersect(prim->baryCenter(), normal, origin, dir) == 0) {
            pos = hit;
            onNormal = 1;
            return 1;
        }
    }
    // The box of the primitive, grown until the ray meets it.
    UT_BoundingBox box;
    prim->getBBox(&box);
    float s = std::max(box.xmax - box.xmin, std::max(box.ymax - box.ymin, box.zmax - box.zmin));
    // A box without size, as of a single point, would give a zero second margin in every round
    // below; the small value keeps it growing.
    if (s == 0.0f)
        s = 1e-5f;
    float t = 0.0f, f = 0.01f;
    int hit = box.intersectRay(origin, dir, 1e17f, &t, nullptr);
    // The box is not reset between rounds, so the growth adds up while f doubles from 0.01 to 5.12
    // in the tenth round. The size s stays that of the first box.
    for (int i = 0; !hit && i < 10; i++, f *= 2.0f) {
        box.expandBounds(f, f * s);
        hit = box.intersectRay(origin, dir, 1e17f, &t, nullptr);
    }
    if (hit)
        pos = origin + dir * t;
    else
        pos.assign((box.xmin + box.xmax) * 0.5f, (box.ymin + box.ymax) * 0.5f,
                   (box.zmin + box.zmax) * 0.5f);
    return 1;
}

// -- Membership -------------------------------------------------------------------

int
GU_PrimSelection::selectElement(GB_Element *e, int ordered)
{
    return select(static_cast<GEO_Primitive *>(e), ordered);
}

int
GU_PrimSelection::deselectElement(GB_Element *e)
{
    return deselect(static_cast<GEO_Primitive *>(e), 0);
}

// Every vertex must lie in the region; the first one outside settles it. A primitive without
// vertices counts as inside. The cache is handed on so that work done for one vertex can serve the
// next.
int
GU_PrimSelection::insideElement(GB_Element *e, const GU_SelectRegion *region,
                                std::unique_ptr<GU_EdgeTable2D> &cache) const
{
    // Read through the constant form: the writable vertex counts as a
    // change of the detail's topology.
    const auto *prim = static_cast<const GEO_Primitive *>(e);
    for (int i = 0, n = prim->getVertexCount(); i < n; i++) {
        const UT_Vector4 &p = prim->getVertex(unsigned(i)).getPos();
        if (!insideRegion(UT_Vector3(p.x(), p.y(), p.z()), region, cache))
            return 0;
    }
    return 1;
}

// Returns 1 only for a real change: a null primitive, a missing group or an existing member gives
// 0. The closures are not rebuilt here, which keeps long runs of calls cheap.
int
GU_PrimSelection::select(GEO_Primitive *prim, int ordered)
{
    if (!prim || !myGroup || myGroup->contains(prim))
        return 0;
    // Asked before the add, since the answer has to describe the group as it was before this
    // change. deselect keeps the same order.
    const int held = keptGroupHolds();
    myGroup->add(prim, ordered);
    if (held)
        keptAdded(prim);
    return 1;
}

int
GU_PrimSelection::deselect(GEO_Primitive *prim, int)
{
    if (!prim || !myGroup || !myGroup->contains(prim))
        return 0;
    const int held = keptGroupHolds();
    myGroup->remove(prim);
    if (held)
        keptNoted();
    return 1;
}

// Returns 1 whatever the inner call reports, so the result does not prove a change.
int
GU_PrimSelection::toggle(GEO_Primitive *prim, int ordered)
{
    if (isSelected(prim))
        deselect(prim, 0);
    else
        select(prim, ordered);
    return 1;
}

// Visits each primitive once by its index, so changing the group does not upset the walk. A
// primitive that uses both ends of an edge is toggled once; a toggle for each end would cancel
// out. One end is enough to qualify, so primitives that merely touch the edge are included.
int
GU_PrimSelection::applyToUsers(const GEO_Point *a, const GEO_Point *b, int mode, int ordered)
{
    int any = 0;
    GU_Detail *d = getDetail();
    for (unsigned i = 0; i < d->numPrimitives(); i++) {
        GEO_Primitive *p = d->primitive(i);
        if (!primUsesPoint(p, a) && !primUsesPoint(p, b))
            continue;
        switch (mode) {
        case 0: any |= select(p, ordered); break;
        case 1: any |= deselect(p, 0); break;
        default: any |= toggle(p, ordered); break;
        }
    }
    return any;
}

int
GU_PrimSelection::select(GEO_Point *pt, int ordered)
{
    return applyToUsers(pt, nullptr, 0, ordered);
}

int
GU_PrimSelection::deselect(GEO_Point *pt, int)
{
    return applyToUsers(pt, nullptr, 1, 0);
}

int
GU_PrimSelection::toggle(GEO_Point *pt, int ordered)
{
    return applyToUsers(pt, nullptr, 2, ordered);
}

int
GU_PrimSelection::select(const GEO_Edge &e, int ordered)
{
    return applyToUsers(e.p0(), e.p1(), 0, ordered);
}

int
GU_PrimSelection::deselect(const GEO_Edge &e, int)
{
    return applyToUsers(e.p0(), e.p1(), 1, 0);
}

int
GU_PrimSelection::toggle(const GEO_Edge &e, int ordered)
{
    return applyToUsers(e.p0(), e.p1(), 2, ordered);
}

int
GU_PrimSelection::select(const GEO_Breakpoint &b, int ordered)
{
    return select(b.prim, ordered);
}

int
GU_PrimSelection::deselect(const GEO_Breakpoint &b, int)
{
    return deselect(b.prim, 0);
}

int
GU_PrimSelection::toggle(const GEO_Breakpoint &b, int ordered)
{
    // The null test is needed here because the primitive form of toggle would report 1 even for no
    // primitive.
    return b.prim ? toggle(b.prim, ordered) : 0;
}

// -- Closures -------------------------------------------------------------------

GB_Group *
GU_PrimSelection::updatePrimClosure()
{
    GB_PrimitiveGroup *closure = emptiedPrimClosure();
    GB_PrimitiveGroupList &groups = getDetail()->primitiveGroups();
    groups.clearGroup(*closure);
    if (myGroup)
        groups.unionGroup(*closure, *myGroup);
    return closure;
}

// Works in two passes, since the shared group can be told only from the finished closure. If
// selected A uses points 1, 2, 3, while B uses 3, 4, 5 and C uses 6, 7, 8, the closure is 1, 2, 3
// and the shared group is B alone. The second pass goes over the whole detail, so call this once
// after a batch.
GB_Group *
GU_PrimSelection::updatePointClosure()
{
    GU_Detail *d = getDetail();
    GB_PointGroup *closure = emptiedPointClosure();
    d->pointGroups().clearGroup(*closure);
    // Done before the early return, so an empty selection still leaves a shared group that exists
    // and is empty.
    refreshSharedGroup();
    d->primitiveGroups().clearGroup(*myShared);
    if (!myGroup || myGroup->isEmpty())
        return closure;
    // The vertices are read through the constant form: the writable vertex
    // counts as a change of the detail's topology.
    for (const GEO_Primitive *p = d->primitives().head(myGroup); p;
         p = d->primitives().next(p, myGroup))
        for (int i = 0, n = p->getVertexCount(); i < n; i++)
            closure->add(p->getVertex(unsigned(i)).getPt());
    for (unsigned i = 0; i < d->numPrimitives(); i++) {
        const GEO_Primitive *p = d->primitive(i);
        // Selected primitives are left out, so the shared group and the selection group have no
        // member in common.
        if (myGroup->contains(p))
            continue;
        for (int k = 0, n = p->getVertexCount(); k < n; k++)
            if (closure->contains(p->getVertex(unsigned(k)).getPt())) {
                // One common point is enough, and the break avoids further adds. The primitive is
                // fetched again because p is constant here.
                myShared->add(d->primitive(i));
                break;
            }
    }
    return closure;
}

// -- Saved positions ------------------------------------------------------------

void
GU_PrimSelection::savePositions()
{
    GU_Selection::savePositions();
    // The stash attribute is added by every save, also without a group.
    GU_Detail *d = getDetail();
    // The 64 bytes hold one 4 by 4 matrix of four-byte floats, copied raw from its first element.
    int off = d->findAttribute(theXformStash, 64, GB_ATTRIB_INTERNAL, GEO_PRIMITIVE_DICT);
    if (off < 0)
        off = d->addAttribute(theXformStash, 64, GB_ATTRIB_INTERNAL, nullptr, GEO_PRIMITIVE_DICT);
    if (off < 0 || !myGroup)
        return;
    // These primitives carry a transform of their own, which saved point positions alone would not
    // bring back.
    for (GEO_Primitive *p = d->primitives().head(myGroup); p; p = d->primitives().next(p, myGroup)) {
        if (!(p->getTypeId() & theQuadricTypes))
            continue;
        auto *t = dynamic_cast<GEO_TransformPrim *>(p);
        if (!t || !p->getData().data())
            continue;
        UT_Matrix4 m;
        t->getTransform4(m);
        std::memcpy(p->getData().data() + off, &m(0, 0), 64);
    }
}

// The group must hold the same primitives as at the save, because each one reads the matrix from
// its own attribute data. A failure of the base restore is returned before any transform is
// touched; a missing stash is not an error.
int
GU_PrimSelection::restorePositions()
{
    if (int r = GU_Selection::restorePositions())
        return r;
    GU_Detail *d = getDetail();
    int off = d->findAttribute(theXformStash, 64, GB_ATTRIB_INTERNAL, GEO_PRIMITIVE_DICT);
    if (off < 0 || !myGroup)
        return 0;
    for (GEO_Primitive *p = d->primitives().head(myGroup); p; p = d->primitives().next(p, myGroup)) {
        if (!(p->getTypeId() & theQuadricTypes))
            continue;
        auto *t = dynamic_cast<GEO_TransformPrim *>(p);
        if (!t || !p->getData().data())
            continue;
        UT_Matrix4 m;
        std::memcpy(&m(0, 0), p->getData().data() + off, 64);
        t->setTransform4(m);
    }
    return 0;
}

// -- Editing ---------------------------------------------------------------------

int
GU_PrimSelection::deleteSelected()
{
    if (!myGroup || myGroup->isEmpty())
        return -1;
    GU_Detail *d = getDetail();
    // The types must be read before the delete, while the members still exist. One meta primitive
    // is enough to mark the cache.
    if (d->primitiveCachesEnabled())
        for (GEO_Primitive *p = d->primitives().head(myGroup); p;
             p = d->primitives().next(p, myGroup))
            if (p->getTypeId() & theMetaTypes) {
                d->markMetaCacheDirty(3);
                break;
            }
    d->deletePrimitives(*primGroup(), 1);
    clear();
    return 0;
}

// The first copy stays on its source and copy k moves by k times the offset: with three copies and
// offset (1, 0, 0) they land at 0, 1 and 2 along x. Without an offset they all coincide. The
// copies then become the selection.
int
GU_PrimSelection::copySelected(int copies, const UT_Vector3 *offset, const char *groupName)
{
    if (!myGroup || myGroup->isEmpty() || copies < 1)
        return -1;
    auto *dst = static_cast<GB_PrimitiveGroup *>(newCopyGroup(groupName));
    if (!dst)
        return -1;
    GU_Detail *d = getDetail();
    int ordered = myGroup->isOrdered();
    // Listed up front, so that primitives added to the detail by the copying cannot enter the
    // walk.
    std::vector<GEO_Primitive *> sources;
    int meta = 0;
    for (GEO_Primitive *p = d->primitives().head(myGroup); p; p = d->primitives().next(p, myGroup)) {
        sources.push_back(p);
        meta |= (p->getTypeId() & theMetaTypes) != 0;
    }
    // translate works on a group, so each copy passes through this one alone; it is emptied after
    // each use, or earlier copies would move again.
    GB_PrimitiveGroup *one = d->primitiveGroups().newWorkingGroup("__gu_copy_one__", 1);
    for (int k = 0; k < copies; k++)
        for (GEO_Primitive *src : sources) {
            GEO_Primitive *dup = src->copy(0);
            if (!dup)
                continue;
            if (offset && k > 0) {
                one->add(dup);
                d->translate(*offset * float(k), one, nullptr);
                d->primitiveGroups().clearGroup(*one);
            }
            dst->add(dup, ordered);
        }
    d->destroyPrimitiveGroup(one);
    if (meta && d->primitiveCachesEnabled())
        d->markMetaCacheDirty(3);
    // The closures still describe the sources until updateClosures runs on the new group.
    switchToGroup(dst);
    updateClosures();
    return 0;
}

void
GU_PrimSelection::transform(const UT_Matrix4 &xform, int flag)
{
    if (!myGroup || myGroup->isEmpty())
        return;
    GU_Detail *d = getDetail();
    // The point group goes along with the primitives, so the point closure should be current
    // before the call. Notices are sent after the move, when the new positions can be read.
    d->transform(xform, primGroup(), findPointGroup(), flag, 0, 1);
    if (d->primitiveCachesEnabled()) {
        for (GEO_Primitive *p = d->primitives().head(myGroup); p;
             p = d->primitives().next(p, myGroup))
            if (GU_Primitive *g = GUprimitive(p))
                g->notifyTransform(3, xform, flag);
        notifyShared();
    }
}

void
GU_PrimSelection::translate(const UT_Vector3 &delta)
{
    if (!myGroup || myGroup->isEmpty())
        return;
    GU_Detail *d = getDetail();
    d->translate(delta, primGroup(), findPointGroup());
    if (d->primitiveCachesEnabled()) {
        for (GEO_Primitive *p = d->primitives().head(myGroup); p;
             p = d->primitives().next(p, myGroup))
            if (GU_Primitive *g = GUprimitive(p))
                g->notifyTranslate(3, delta);
        // Unselected neighbours did not move themselves, but some of their points did.
        notifyShared();
    }
}

void
GU_PrimSelection::moveAlongNormal(float distance)
{
    if (!myGroup || myGroup->isEmpty())
        return;
    GU_Detail *d = getDetail();
    GB_PrimitiveGroup *one = d->primitiveGroups().newWorkingGroup("_prim_on_normal_", 1);
    std::vector<GEO_Primitive *> prims;
    for (GEO_Primitive *p = d->primitives().head(myGroup); p; p = d->primitives().next(p, myGroup))
        prims.push_back(p);
    // Each normal is computed when its turn comes, so a primitive whose points were moved by an
    // earlier neighbour uses its changed shape. The result can depend on the order of the group.
    for (GEO_Primitive *p : prims) {
        one->add(p);
        UT_Vector3 step = scaledNormal(p->computeNormal(), distance);
        // A point shared by several selected primitives moves once for each.
        d->translate(step, one, nullptr);
        // Without this the next translate would move p a second time.
        one->remove(p);
        if (d->primitiveCachesEnabled())
            primInvalidate(p);
    }
    notifyShared();
    d->destroyPrimitiveGroup(one);
}

int
GU_PrimSelection::projectOntoPlane(const UT_Plane &plane)
{
    int r = GU_Selection::projectOntoPlane(plane);
    GB_Group *pts = findPointGroup();
    // Neighbours are told only when the projection reports 0 and there were points to move.
    if (r == 0 && pts && !pts->isEmpty())
        notifyShared();
    return r;
}

void
GU_PrimSelection::reverse()
{
    if (!myGroup)
        return;
    GU_Detail *d = getDetail();
    // Types with no bit in the low eight, such as those found only in theQuadricTypes, are
    // skipped. Reversing calls no notifyShared, as the points stay where they are.
    for (GEO_Primitive *p = d->primitives().head(myGroup); p; p = d->primitives().next(p, myGroup))
        if (p->getTypeId() & 0xffu) {
            p->reverse();
            primInvalidate(p);
        }
}

int
GU_PrimSelection::buildSurface(GU_SkinNetworkParms &parms, const GU_CapParms &caps,
                               GEO_Primitive *&result, const GU_Selection *second)
{
    GU_Detail *d = getDetail();
    // Only a plain primitive selection lends its members: a group kind
    // does not count.
    const GB_Group *other = nullptr;
    // The type test must come before the cast, which is unchecked.
    if (second && second->getType() == GU_SELECT_PRIM)
        other = static_cast<const GU_PrimSelection *>(second)->getGroup();
    auto members = [&](const GB_Group *g) -> GB_PrimitiveGroup * {
        return g && d->primitiveGroups().entries(*g) > 0
                   ? static_cast<GB_PrimitiveGroup *>(const_cast<GB_Group *>(g))
                   : nullptr;
    };
    parms.uGroup = members(myGroup);
    parms.vGroup = members(other);
    // With this selection empty and three members in second, those three become uGroup and vGroup
    // is null.
    if (!parms.uGroup) {
        parms.uGroup = parms.vGroup;
        parms.vGroup = nullptr;
    }
    GEO_Primitive *made = nullptr;
    if (d->formSkin(made, parms) != 0 || !made)
        return -1;
    // Written only on success; after -1 the caller's result is unchanged.
    result = made;
    d->buildEndCaps(made, caps, parms.interrupt);
    return 0;
}

int
GU_PrimSelection::getBBox(UT_BoundingBox &box) const
{
    return getDetail()->getBBox(&box, primGroup());
}

// The base part is read from the stream before the members, so the order of these calls is part of
// the format. A failed group load returns its code with the closures not rebuilt.
int
GU_PrimSelection::load(std::istream &is, int binary)
{
    GU_Selection::load(is, binary);
    if (!myGroup) {
        myGroup = getDetail()->primitiveGroups().newGroup("no_selected_primitives", 1);
        // Marked as not owned, like a group handed in by the caller.
        myOwnsGroup = 0;
    }
    if (int r = getDetail()->primitiveGroups().loadGroup(*myGroup, is, binary))
        return r;
    updateClosures();
    return 0;
}

std::unique_ptr<GU_Detail>
GU_PrimSelection::extractDetail()
{
    auto out = std::make_unique<GU_Detail>();
    out->merge(*getDetail(), primGroup());
    return out;
}

// Forgets the shared group without destroying it, so that attachContents can find it again by
// name.
void
GU_PrimSelection::detachContents()
{
    GU_ElementSelection::detachContents();
    myShared = nullptr;
}

// The base goes first because the shared name is built from myGroup. It must be spelled as in
// refreshSharedGroup, or the lookup fails and leaves myShared null until the next refresh.
void
GU_PrimSelection::attachContents()
{
    GU_ElementSelection::attachContents();
    myShared = getDetail()->primitiveGroups().find(
        (std::string(myGroup ? myGroup->getName() : "") + "_shared_").c_str());
}

// The base goes first, so that the shared group takes its name from the selection group as the
// base leaves it.
void
GU_PrimSelection::appendSuffix(const char *suffix)
{
    GU_ElementSelection::appendSuffix(suffix);
    if (myShared)
        refreshSharedGroup();
}
