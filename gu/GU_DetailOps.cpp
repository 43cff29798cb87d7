// Whole-detail operations on polygons and material assignments: materials,
// reversing, convex splitting, non-planar selection, clipping, creasing and
// consistent orientation.

#include "gu/GU_Detail.h"

#include <vector>

#include "geo/GEO_Point.h"
#include "geo/GEO_PointRef.h"
#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_Cap.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PolyConvexer.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_PrimTube.h"
#include "util/UT_BitArray.h"

namespace {

// Opens an operation on the caller's interrupt and polls it every 256
// steps.
class Scope {
public:
    Scope(const char *label, UT_Interrupt *interrupt) : myIntr(interrupt)
    {
        // When the interrupt refuses the start, ok() is false and the operations here walk no
        // elements, though the destructor still calls opEnd().
        myOpen = myIntr.opStart(label) != 0;
    }
    ~Scope() { myIntr.opEnd(); }
    bool ok() const { return myOpen; }
    bool stop()
    {
        // The poll falls on steps 256, 512 and so on, so a walk of 300 elements polls once. A
        // refusal clears myOpen for good, which ends loops guarded by either stop() or ok().
        if ((++mySteps & 255u) == 0 && myIntr.opInterrupt())
            myOpen = false;
        return !myOpen;
    }

private:
    GU_Poll myIntr;
    unsigned mySteps = 0;
    bool myOpen;
};

bool
isPolygon(const GB_Element *e)
{
    return static_cast<const GEO_Primitive *>(e)->getTypeId() == GEOPRIMPOLY;
}

// Sets the index attribute "mat" of the elements to name's entry.
template <typename Visit>
void
applyIndex(GEO_ElemAttribDict &dict, int offset, const char *name, int compact, Scope &scope,
           Visit visit)
{
    GB_Attribute *a = dict.find("mat", 4, GB_ATTRIB_INDEX);
    if (!a || offset < 0)
        return;
    // A null name writes -1, meaning no material, and passes the check below, which turns back
    // only a real name that got no entry.
    const int index = name ? a->addIndexStringOrReport(name) : -1;
    // A name the budget refused is on the error stack; the elements keep
    // the materials they had rather than losing them to "none".
    if (name && index < 0)
        return;
    // visit owns the walk, since points and primitives sit in different lists, and passes each
    // element's data to this setter. A false return tells the walk to break; elements already
    // written keep the new index.
    visit([&](GB_AttributeData &b) {
        if (b.data())
            *b.intAt(offset) = index;
        return !scope.stop();
    });
    // Compaction waits until the elements hold their new indexes, and it also runs after an
    // interrupted walk.
    if (compact)
        dict.compactIndex("mat");
}

} // namespace

void
GU_Detail::applyMaterial(const char *name, const GB_PrimitiveGroup *group, int compact,
                         UT_Interrupt *interrupt)
{
    Scope scope("Applying Material", interrupt);
    if (!scope.ok())
        return;
    int offset = addMaterialAttribute(GEO_PRIMITIVE_DICT);
    const GB_ElementList &prims = primitiveList();
    applyIndex(primitiveAttribs(), offset, name, compact, scope, [&](auto set) {
        for (GB_Element *e = prims.head(group); e; e = prims.next(e, group))
            if (!set(static_cast<GEO_Primitive *>(e)->getData()))
                break;
    });
}

void
GU_Detail::applyPointMaterial(const char *name, const GB_PointGroup *group, int compact,
                              UT_Interrupt *interrupt)
{
    Scope scope("Applying Point Material", interrupt);
    if (!scope.ok())
        return;
    int offset = addMaterialAttribute(GEO_POINT_DICT);
    const GB_ElementList &pts = pointList();
    applyIndex(pointAttribs(), offset, name, compact, scope, [&](auto set) {
        for (GB_Element *e = pts.head(group); e; e = pts.next(e, group))
            if (!set(static_cast<GEO_Point *>(e)->getData()))
                break;
    });
}

void
GU_Detail::reversePolygons(const GB_PrimitiveGroup *group, UT_Interrupt *interrupt)
{
    Scope scope("Reversing Polygons", interrupt);
    const GB_ElementList &prims = primitiveList();
    for (GB_Element *e = prims.head(group); e && scope.ok(); e = prims.next(e, group)) {
        // The successor is fetched after the reversal, so reverse() must leave the primitive in
        // its list and group.
        if (isPolygon(e))
            static_cast<GEO_Primitive *>(e)->reverse();
        if (scope.stop())
            break;
    }
}

int
GU_Detail::convexPolygon(GEO_PrimPoly *poly, int maxSides,
                         UT_Interrupt *interrupt, GU_PolyConvexer *splitter)
{
    return GUconvexPolygon(this, poly, maxSides, interrupt, splitter);
}

// Makes a splitter for this one call. A caller that convexes repeatedly can hold its own and use
// the overload below.
void
GU_Detail::convex(int maxSides, const GB_PrimitiveGroup *group, UT_Interrupt *interrupt)
{
    GU_PolyConvexer splitter;
    convex(maxSides, group, interrupt, splitter);
}

void
GU_Detail::convex(int maxSides, const GB_PrimitiveGroup *group, UT_Interrupt *interrupt,
                  GU_PolyConvexer &splitter)
{
    Scope scope("Convex", interrupt);
    // The splitter's working arrays grow to the largest polygon once.
    const GB_ElementList &prims = primitiveList();
    // Last to first, the previous member taken first, so that the pieces
    // appended at the end are never visited.
    for (GB_Element *e = prims.tail(group); e && scope.ok();) {
        GB_Element *prev = prims.prev(e, group);
        // A polygon the memory budget refuses ends the walk: the ones
        // after it are left whole, under the one error.
        if (isPolygon(e) &&
            convexPolygon(static_cast<GEO_PrimPoly *>(e), maxSides, interrupt, &splitter) < 0)
            break;
        if (scope.stop())
            break;
        e = prev;
    }
}

// Adds the polygons that fail the planarity test to result, whose earlier members stay, and
// returns how many failed. After an interruption the count covers only the part walked, which
// starts at the tail.
int
GU_Detail::selectNonPlanar(GB_PrimitiveGroup *result, float tolerance,
                           const GB_PrimitiveGroup *group, UT_Interrupt *interrupt)
{
    Scope scope("Non-Planar Select", interrupt);
    int count = 0;
    if (!result)
        return 0;
    const GB_ElementList &prims = primitiveList();
    for (GB_Element *e = prims.tail(group); e && scope.ok();) {
        GB_Element *prev = prims.prev(e, group);
        if (isPolygon(e) && !static_cast<GU_PrimPoly *>(e)->isPlanar(tolerance)) {
            result->add(e);
            count++;
        }
        if (scope.stop())
            break;
        e = prev;
    }
    return count;
}

// Each primitive does its own cutting and is handed a working group for what must go. Deletion
// waits until the walk has ended, because removing members on the way could take away the next or
// last element the walk relies on.
void
GU_Detail::clip(UT_Vector3 &normal, float distance, int normalize, const GB_PrimitiveGroup *group,
                UT_Interrupt *interrupt)
{
    Scope scope("Clip", interrupt);
    // normal is the caller's own vector, so any change to it outlives the call; distance is passed
    // on unscaled.
    if (normalize)
        GU_Primitive::normalizeUnlessTiny(normal);
    GB_PrimitiveGroup *doomed = primitiveGroups().newWorkingGroup("__gu_clip_del_group__", 1);
    bool addedAbove = false;
    const GB_ElementList &prims = primitiveList();
    // Cut polygons append their kept pieces: the walk stops at the member
    // that was last when it began, so a piece whose new points round to
    // just below the plane is not cut again (and again).
    GB_Element *last = prims.tail(group);
    for (GB_Element *e = prims.head(group); e && scope.ok();) {
        GB_Element *next = e == last ? nullptr : prims.next(e, group);
        GEO_Primitive *prim = static_cast<GEO_Primitive *>(e);
        // The scratch vertex attribute is made on reaching the first polygon, so a group without
        // polygons does not pay for it. If the detail already has one of that name and type,
        // addedAbove stays false and the cleanup leaves it alone.
        if (!addedAbove && isPolygon(e) &&
            vertexAttribs().getOffset("__aboveplane__", 4, GB_ATTRIB_INT) < 0) {
            int zero = 0;
            addAttribute("__aboveplane__", 4, GB_ATTRIB_INT, &zero, GEO_VERTEX_DICT);
            addedAbove = true;
        }
        if (GU_Primitive *gu = GUprimitive(prim))
            gu->clip(normal, distance, 0, prim, doomed);
        if (scope.stop())
            break;
        e = next;
    }
    // The members are deleted before the group that names them is destroyed. These steps also run
    // after an interruption, so primitives already cut are still tidied up.
    deletePrimitives(*doomed, 1);
    primitiveGroups().destroyGroup(doomed);
    if (addedAbove)
        destroyAttribute("__aboveplane__", 4, GB_ATTRIB_INT, GEO_VERTEX_DICT);
}

// Cuts polygons along the plane but, unlike clip(), collects nothing for deletion: clipByPlane()
// receives above and below for the two sides. Other primitive types are passed over.
void
GU_Detail::crease(UT_Vector3 &normal, float distance, int normalize, GB_PrimitiveGroup *above,
                  GB_PrimitiveGroup *below, const GB_PrimitiveGroup *group, UT_Interrupt *interrupt)
{
    Scope scope("Crease", interrupt);
    if (normalize)
        GU_Primitive::normalizeUnlessTiny(normal);
    const GB_ElementList &prims = primitiveList();
    // Pieces are appended as the polygons are cut: the walk stops at the
    // member that was last when it began.
    GB_Element *last = prims.tail(group);
    for (GB_Element *e = prims.head(group); e && scope.ok();) {
        GB_Element *next = e == last ? nullptr : prims.next(e, group);
        if (isPolygon(e))
            static_cast<GU_PrimPoly *>(e)->clipByPlane(normal, distance, 0, above, below);
        if (scope.stop())
            break;
        e = next;
    }
}

// Gives polygons that share edges a consistent winding. A flood fill starts at the lowest-numbered
// pending polygon of each connected patch, which keeps its direction, and marks the neighbours
// that must turn. Reversal waits until every patch is done, because the comparisons read the
// stored vertex order.
void
GU_Detail::orientPolygons(const GB_PrimitiveGroup *group)
{
    unsigned n = numPrimitives();
    // The table also covers polygons outside group; the pending bits screen those out below.
    GEO_PointRefTable refs(*this, unsigned(GEOPRIMPOLY));
    UT_BitArray pending, flip;
    pending.resize(int(n));
    flip.resize(int(n));
    const GB_ElementList &prims = primitiveList();
    for (GB_Element *e = prims.head(group); e; e = prims.next(e, group)) {
        const GEO_Primitive *p = static_cast<const GEO_Primitive *>(e);
        // An open polygon, or one with fewer than three vertices, neither turns nor passes a
        // direction on.
        if (isPolygon(e) && static_cast<const GEO_PrimPoly *>(p)->isClosed() &&
            p->getVertexCount() >= 3)
            pending.setBit(p->getNum(), 1);
    }
    auto pointOf = [](const GEO_Primitive *p, int i) {
        return p->getVertex(unsigned(i)).getPt();
    };
    std::vector<int> stack;
    for (unsigned start = 0; start < n; start++) {
        if (!pending.getBit(int(start)))
            continue;
        // The bit is cleared when a polygon goes on the stack, not when it comes off, so each is
        // pushed once and the first neighbour to reach it settles its direction. On a one-sided
        // surface such as a Moebius strip some edge therefore stays inconsistent.
        pending.setBit(int(start), 0);
        stack.push_back(int(start));
        while (!stack.empty()) {
            int ci = stack.back();
            stack.pop_back();
            const GEO_Primitive *c = primitive(unsigned(ci));
            int cn = c->getVertexCount();
            bool cflip = flip.getBit(ci) != 0;
            for (int i = 0; i < cn; i++) {
                const GEO_Point *p = pointOf(c, i);
                const GEO_Point *pn = pointOf(c, (i + 1) % cn);
                const GEO_Point *pp = pointOf(c, (i + cn - 1) % cn);
                if (!p)
                    continue;
                for (GB_PointRef *r = refs(p->getNum()); r; r = r->next) {
                    const GEO_Primitive *q = static_cast<const GEO_Primitive *>(r->prim);
                    int qi = q->getNum();
                    if (!pending.getBit(qi))
                        continue;
                    // A polygon's vertices are one array: the referring
                    // vertex's place in it is its index, found at once so
                    // that polygons sharing many points cost no more than
                    // their references.
                    const int m = q->getVertexCount();
                    if (m <= 0)
                        continue;
                    const GEO_Vertex *first = &q->getVertex(0);
                    const GEO_Vertex *at = static_cast<const GEO_Vertex *>(r->vtx);
                    if (at < first || at >= first + m)
                        continue;
                    const int j = int(at - first);
                    const GEO_Point *qn = pointOf(q, (j + 1) % m);
                    // Both polygons pass through p. With the same next point they run along the
                    // shared edge in one direction and disagree; if q's next is c's previous, they
                    // run against each other and agree. For c = (0, 1, 2), q = (0, 1, 3) has next
                    // point 1 at point 0, as c has, so q turns. q = (1, 0, 3) has next point 0 at
                    // point 1, which is c's previous, so q stays.
                    bool same = qn == pn;
                    bool opposite = qn == pp;
                    bool take = false;
                    // c will itself be reversed at the end but is still stored in its old order,
                    // so the two cases trade places.
                    if (cflip) {
                        if (opposite) {
                            flip.setBit(qi, 1);
                            take = true;
                        } else if (same) {
                            take = true;
                        }
                    } else {
                        if (same) {
                            flip.setBit(qi, 1);
                            take = true;
                        } else if (opposite) {
                            take = true;
                        }
                    }
                    // A q that shares this point but no edge here stays pending, to be reached
                    // from another corner or to start a patch itself.
                    if (take) {
                        pending.setBit(qi, 0);
                        stack.push_back(qi);
                    }
                }
            }
        }
    }
    for (unsigned i = 0; i < n; i++)
        if (flip.getBit(int(i)))
            primitive(i)->reverse();
}

// ---------------------------------------------------------------------------
// Wire primitives

GEO_Primitive *GU_Detail::addJointSphere(GU_Detail *gdp, float radius, GEO_Point *pt)
{
    auto *s = dynamic_cast<GEO_PrimSphere *>(gdp->appendPrimitive(GEOPRIMSPHERE));
    if (!s)
        return nullptr;
    // The sphere sits on the caller's own point rather than a copy, so moving that point moves the
    // sphere.
    s->getVertex(0).setPt(pt);
    s->setAxes(UT_Vector3(radius, 0, 0), UT_Vector3(0, radius, 0), UT_Vector3(0, 0, radius));
    return s;
}

GEO_Primitive *GU_Detail::addEdgeTube(GU_Detail *gdp, float radius, int endCaps,
                                      GEO_Point *start, const UT_Vector4 &end,
                                      int copyAttributes)
{
    GU_TubeParms tube;
    tube.detail = gdp;
    tube.setEndPoints(start->getPos(), end, radius);
    GU_CapParms caps;
    if (endCaps)
        caps.type[GU_CAP_FIRST_U] = caps.type[GU_CAP_LAST_U] = GU_CAP_FACETED;
    GEO_Primitive *made = GU_PrimTube::build(tube, caps, GEOPRIMTUBE);
    if (!made || !copyAttributes)
        return made;
    GEO_Point *centre = made->getVertex(0).getPt();
    // The copy spans the whole point attribute block of gdp, so start must have the same layout.
    // No attributes, or an element without a block, skips it.
    const int size = gdp->pointAttribs().getDataSize();
    if (centre && size > 0 && centre->getData().data() && start->getData().data())
        centre->getData().copy(start->getData(), size);
    return made;
}
