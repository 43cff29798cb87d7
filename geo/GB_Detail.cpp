/*
 * Keeps a list of points and a list of primitives in step with their groups. An element's number
 * is its index in its list, so an insertion or removal is followed by a renumbering from that
 * place on, and a neighbour is found through the number rather than by a search. Group membership
 * is a bit in each element's mask, and ordered groups also have an entry list that deletions clean
 * while the old numbers still hold. Which points may go with a primitive is worked out in
 * temporary point groups. Vertices are read as point indices, so points must be loaded before
 * primitives.
 */
#include "geo/GB_Detail.h"
#include "geo/GB_ElementWalk.h"
#include "geo/GB_Pool.h"
#include "geo/GB_Read.h"

#include "math/UT_BoundingBox.h"
#include "math/UT_BoundingSphere.h"
#include "util/UT_ArrayBlock.h"
#include "util/UT_Interrupt.h"

#include <istream>
#include <new>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

// ---------------------------------------------------------------------------
// GB_Vertex

void
GB_Vertex::makeOwnRecord(GB_Element *p)
{
    void *slot = GBpoolAlloc(sizeof(OwnRecord));
    const uint32_t r = GBpoolRefOf(slot);
    // The vertex stores a 32-bit pool reference instead of a pointer, and 0 stands for no
    // reference. A slot that has none could not be found again, so it is given back before the
    // throw and myRef stays as it was.
    if (!r) {
        GBpoolFree(slot, sizeof(OwnRecord));
        throw std::bad_alloc();
    }
    OwnRecord *o = new (slot) OwnRecord{p, {}};
    (void)o;
    // The tag bit tells hasOwnRecord that the reference leads to a record and not straight to a
    // point.
    myRef = r | theOwnRecord;
}

void
GB_Vertex::setBasePtSlow(GB_Element *p)
{
    if (hasOwnRecord())
        own()->point = p;
    else
        makeOwnRecord(p);
}

void
GB_Vertex::dropOwnRecord()
{
    // Folds the record back into a plain point reference where the point has one, giving up the
    // vertex's own values either way.
    if (!hasOwnRecord())
        return;
    OwnRecord *o = own();
    GB_Element *p = o->point;
    const uint32_t r = GBpoolRefOf(p);
    if (p && !r) {
        // A point outside the pool needs the pointer: only the values go.
        o->values.freeData();
        return;
    }
    // The record was built by placement new in a pool slot, so its destructor is called by hand
    // and the slot is freed with the size it was allocated with. The point and its reference were
    // read out above, because the record is gone after this.
    o->~OwnRecord();
    GBpoolFree(o, sizeof(OwnRecord));
    myRef = r;
}

void
GB_Vertex::releaseOwnRecord()
{
    if (!hasOwnRecord())
        return;
    OwnRecord *o = own();
    o->~OwnRecord();
    GBpoolFree(o, sizeof(OwnRecord));
    // Unlike dropOwnRecord, this forgets the point as well: the vertex refers to nothing
    // afterwards.
    myRef = 0;
}

// ---------------------------------------------------------------------------
// GB_Primitive

GB_Primitive::GB_Primitive(GB_Detail *owner)
    : GB_Element(owner ? unsigned(owner->primitiveGroups().maskWordCount()) : 0u),
      myParent(owner)
{
    // Until its maker says otherwise, the primitive may hear aboutToDelete.
    if (owner)
        owner->myPrimsMayHear++;
}

int
GB_Primitive::isInAnyGroup() const
{
    // A primitive without a parent has no group list to give the mask's length, so zero words are
    // looked at.
    return mask().anySet(myParent ? unsigned(myParent->primitiveGroups().maskWordCount()) : 0u);
}

void
GB_Primitive::noteVertexChange()
{
    if (myParent)
        myParent->noteVertexChange();
}

// ---------------------------------------------------------------------------
// GB_Detail

GB_Detail::GB_Detail(GB_ElementList *points, GB_ElementList *primitives)
    : myPoints(points), myPrims(primitives), myPointGroups(points), myPrimGroups(primitives),
      myCachedGroup(nullptr), myKeepElements(0)
{
}

GB_Detail::~GB_Detail()
{
    // The subclass has emptied the lists in its own destructor; this
    // catches anything left.
    GB_Detail::clear();
    myPointGroups.destroyAll();
    myPrimGroups.destroyAll();
    // Big emptied lists leave their blocks to the next detail of the thread.
    GBkeepListBlock(myPoints->array());
    GBkeepListBlock(myPrims->array());
    delete myPoints;
    delete myPrims;
}

void
GB_Detail::clear()
{
    // Elements built in blocks go back to the pool a block at a time.
    GB_PoolTeardownScope teardown;
    // Points go before the primitives are told, so unless elements are kept, a primitive's
    // aboutToDelete or destructor must not follow its references to points: they are already
    // destroyed and the point list is empty.
    if (!myKeepElements) {
        UT_PtrArray &pts = myPoints->array();
        void *const *e = pts.data();
        for (unsigned i = pts.count(); i-- > 0;) {
            GBaskAhead(e, i, i - theGBwalkAhead);
            delete static_cast<GB_Element *>(e[i]);
        }
        pts.clear();
    }
    // Every primitive hears that it goes, kept or not; one that is not kept
    // is destroyed right after its notice, so that a detail of millions of
    // primitives is walked once, not twice. The entries are read afresh at
    // every step: a notice runs code of the primitive's own type. Kept
    // primitives none of which may hear the notice (primitivesMayHear) are
    // not walked: for them it does nothing.
    UT_PtrArray &prims = myPrims->array();
    const bool tell = !myKeepElements || myPrimsMayHear != 0;
    for (unsigned i = tell ? prims.count() : 0; i-- > 0;) {
        GBaskAhead(prims.data(), i, i - theGBwalkAhead);
        auto *p = static_cast<GB_Primitive *>(prims[i]);
        p->aboutToDelete();
        if (!myKeepElements)
            delete p;
    }
    if (!myKeepElements)
        prims.clear();
    myPointGroups.destroyAll();
    myPrimGroups.destroyAll();
    // The cached group was one of the point groups just destroyed, so the pointer must not outlive
    // them.
    myCachedGroup = nullptr;
}

GB_Element *
GB_Detail::insertPointWith(GB_Element *pt, GB_Element *before)
{
    // Without point groups a point without words has nothing to size or
    // clear.
    const unsigned words = unsigned(myPointGroups.maskWordCount());
    // The mask gets room for the bits of the present groups before the point joins the list.
    // Clearing it afterwards makes a point that was used before start in no group.
    pt->sizeMask(words, 0);
    insertPointKeepMask(pt, before);
    if (words)
        pt->clearMask(words);
    return pt;
}

GB_Element *
GB_Detail::insertPointKeepMask(GB_Element *pt, GB_Element *before)
{
    UT_PtrArray &a = myPoints->array();
    if (before) {
        // The number serves as the index, which holds only while the list is numbered without
        // gaps. Inserting before point 2 of five puts the new point at 2 and renumbers 2 to 5;
        // points 0 and 1 keep their numbers.
        int at = before->getNum();
        a.insertAt(pt, unsigned(at));
        renumberPoints(at);
    } else {
        pt->setNum(int(a.count()));
        a.append(pt);
    }
    return pt;
}

GB_Primitive *
GB_Detail::insertPrimitiveWith(GB_Primitive *prim, GB_Primitive *before, int clearMask)
{
    if (!prim)
        return nullptr;
    // A primitive made with this detail as its owner was counted by its constructor. One made for
    // another detail, or for none, is counted here, so that clear does not pass it over.
    if (prim->getParent() != this)
        myPrimsMayHear++;
    UT_PtrArray &a = myPrims->array();
    if (before) {
        int at = before->getNum();
        a.insertAt(prim, unsigned(at));
        renumberPrimitives(at);
    } else {
        prim->setNum(int(a.count()));
        a.append(prim);
    }
    // With clearMask 0 the primitive keeps the group bits it arrived with.
    if (clearMask)
        prim->clearMask(unsigned(myPrimGroups.maskWordCount()));
    return prim;
}

namespace {

int
reserveMore(UT_PtrArray &a, unsigned more)
{
    // The sum is taken in 64 bits: 4294967295 more on top of 1 would wrap to 0 in 32 bits and seem
    // to fit.
    const uint64_t want = uint64_t(a.count()) + more;
    if (want <= a.capacity())
        return 1;
    if (want > UT_ArrayBlock::MAX_COUNT)
        return 0;
    return a.resize(unsigned(want));
}

} // namespace

int
GB_Detail::reserveElements(unsigned morePoints, unsigned morePrimitives)
{
    const int p = reserveMore(myPoints->array(), morePoints);
    const int q = reserveMore(myPrims->array(), morePrimitives);
    return p && q;
}

void
GB_Detail::renumberPoints(int from)
{
    UT_PtrArray &a = myPoints->array();
    // Entries below from are taken to be numbered right already. A negative from means the whole
    // list.
    for (unsigned i = unsigned(from < 0 ? 0 : from); i < a.count(); i++)
        static_cast<GB_Element *>(a[i])->setNum(int(i));
}

void
GB_Detail::renumberPrimitives(int from)
{
    UT_PtrArray &a = myPrims->array();
    for (unsigned i = unsigned(from < 0 ? 0 : from); i < a.count(); i++)
        static_cast<GB_Element *>(a[i])->setNum(int(i));
}

int
GB_Detail::isPointUsed(const GB_Element *pt) const
{
    for (unsigned i = numPrimitives(); i-- > 0;)
        if (basePrimitive(i)->usesPoint(pt))
            return 1;
    return 0;
}

int
GB_Detail::countPointUses(const GB_Element *pt, int max) const
{
    if (max < 0)
        max = int(numPrimitives());
    int sum = 0;
    for (unsigned i = numPrimitives(); i-- > 0;) {
        // The walk stops as soon as the sum equals the maximum; a primitive
        // that uses the point more than once can step past it, and the walk
        // then goes on to the first primitive.
        if (sum == max)
            break;
        // With four primitives that each use the point twice, a maximum of 4 stops after two of
        // them and gives 4, while a maximum of 3 is stepped over (2, 4, 6, 8) and gives 8. A
        // maximum of 0 gives 0 without asking any primitive.
        sum += basePrimitive(i)->usesPoint(pt);
    }
    return sum;
}

namespace {

// The box each primitive's bounds are taken into before they widen the
// answer: a plain box lives on the stack; a box of a derived class gets a
// box of its own class.
class ScratchBox {
public:
    // The class of the object itself is compared, not that of the reference, so a derived box
    // passed as a UT_BoundingBox is recognised and newBox supplies the scratch.
    explicit ScratchBox(const UT_BoundingBox &like)
        : myMade(typeid(like) == typeid(UT_BoundingBox) ? nullptr : like.newBox())
    {
    }
    UT_BoundingBox *get() { return myMade ? myMade.get() : &myPlain; }

private:
    UT_BoundingBox myPlain;
    std::unique_ptr<UT_BoundingBox> myMade;
};

} // namespace

int
GB_Detail::getBBox(UT_BoundingBox *box, const GB_PrimitiveGroup *grp) const
{
    if (grp) {
        // An empty group gives a zero box at the origin and 0; it does not fall back to the points
        // as a detail without primitives does.
        auto *p = static_cast<GB_Primitive *>(myPrims->head(grp));
        if (!p) {
            box->initBounds(0.0f, 0.0f, 0.0f);
            return 0;
        }
        // The first primitive sets the box outright, so what the caller left in it does not widen
        // the answer. The rest are measured into the scratch box, because getBBox overwrites its
        // argument.
        p->getBBox(box);
        ScratchBox scratch(*box);
        for (p = static_cast<GB_Primitive *>(myPrims->next(p, grp)); p;
             p = static_cast<GB_Primitive *>(myPrims->next(p, grp))) {
            p->getBBox(scratch.get());
            box->enlargeBounds(*scratch.get());
        }
        return 1;
    }
    if (!numPrimitives())
        return getPointBBox(box, nullptr);
    basePrimitive(0)->getBBox(box);
    ScratchBox scratch(*box);
    // Entry 0 is already in the box, so the walk stops at 1: with three primitives i takes the
    // values 2 and 1.
    for (unsigned i = numPrimitives(); i-- > 1;) {
        basePrimitive(i)->getBBox(scratch.get());
        box->enlargeBounds(*scratch.get());
    }
    return 1;
}

int
GB_Detail::getBoundingSphere(UT_BoundingSphere &s, const GB_PrimitiveGroup *grp,
                             int refine) const
{
    if (!grp && !numPrimitives())
        return getPointBoundingSphere(s, nullptr, 0);
    // The sphere starts afresh here and the primitives widen it one by one. With refine set, fit
    // runs once after the last of them has been added.
    s.reset(refine);
    if (grp) {
        for (auto *p = static_cast<GB_Primitive *>(myPrims->head(grp)); p;
             p = static_cast<GB_Primitive *>(myPrims->next(p, grp)))
            p->enlargeBoundingSphere(s);
    } else {
        for (unsigned i = numPrimitives(); i-- > 0;)
            basePrimitive(i)->enlargeBoundingSphere(s);
    }
    if (refine)
        s.fit();
    // A negative radius is reported as 0, no sphere found; a radius of 0, as for a single
    // position, counts as a result.
    return s.radius >= 0 ? 1 : 0;
}

void
GB_Detail::destroyPointGroup(GB_PointGroup *g)
{
    if (!g)
        return;
    // Point groups of this detail are destroyed through here rather than straight from the list,
    // so that cachedGroup does not return a group that is gone.
    if (g == myCachedGroup)
        myCachedGroup = nullptr;
    myPointGroups.destroyGroup(g);
}

void
GB_Detail::destroyPrimitiveGroup(GB_PrimitiveGroup *g)
{
    myPrimGroups.destroyGroup(g);
}

void
GB_Detail::deletePoint(unsigned index, int keepPrimitives)
{
    UT_PtrArray &a = myPoints->array();
    if (index >= a.count())
        return;
    GB_Element *pt = static_cast<GB_Element *>(a[index]);
    // Ordered groups refer to the point by number, so its entry is taken out while that number is
    // still its own; after the renumbering it belongs to the next point.
    if (myPointGroups.orderedCount()) {
        for (GB_Group *g = myPointGroups.head(); g; g = GB_GroupList::following(g))
            if (g->isOrdered())
                g->entryList()->removeNumber(pt->getNum());
    }
    a.removeIndex(index);
    renumberPoints(int(index));
    // With keepPrimitives set the primitives are not visited, and any reference they hold to the
    // point is left for the caller to deal with. Otherwise the point must still exist during this
    // walk, since it is what the primitives look for.
    if (!keepPrimitives) {
        for (unsigned i = 0; i < numPrimitives(); i++)
            basePrimitive(i)->deleteAllPointRefs(pt);
    }
    delete pt;
}

int
GB_Detail::deletePoints(const GB_PointGroup &grp, int force)
{
    GB_PointGroup *tmp = nullptr;
    if (!force && numPrimitives()) {
        for (GB_Primitive *p = basePrimitive(0); p;) {
            // The successor is taken before p can be deleted. Deleting primitive 4 renumbers the
            // old 5 to 4, so its own successor is then found at 5 as it should be. The loop ends
            // on a null entry past the last primitive.
            GB_Primitive *nx = basePrimitive(unsigned(p->getNum()) + 1);
            int r = p->deletePointGroupRefs(grp);
            // A result of -2 means the primitive cannot live without the points and is deleted
            // whole. Any other nonzero result means it keeps its references, so all its points are
            // gathered in tmp to be spared.
            if (r == -2) {
                deletePrimitive(p, 0);
            } else if (r) {
                if (!tmp)
                    tmp = myPointGroups.newWorkingGroup("__gb_deletePoint__", 1);
                p->addPointRefToGroup(*tmp);
            }
            p = nx;
        }
        if (tmp) {
            // Turns the spared points into the ones to delete. If grp holds 1, 2 and 3 and a
            // primitive insists on 2 and 5, tmp goes from 2 and 5 to everything else, and the
            // intersection leaves 1 and 3.
            myPointGroups.toggleGroup(*tmp);
            myPointGroups.intersectGroup(*tmp, grp);
        }
    }
    const GB_Group &which = tmp ? static_cast<const GB_Group &>(*tmp) : grp;
    UT_PtrArray &a = myPoints->array();
    int count = 0;
    int lowest = -1;
    bool ordered = myPointGroups.orderedCount() != 0;
    for (unsigned i = a.count(); i-- > 0;) {
        GB_Element *pt = static_cast<GB_Element *>(a[i]);
        if (!which.contains(pt))
            continue;
        // The slot is only nulled here and the list is closed up once after the loop, so deleting
        // many points does not shift the tail each time. Until then the remaining points keep
        // their old numbers.
        a[i] = nullptr;
        if (ordered) {
            for (GB_Group *g = myPointGroups.head(); g; g = GB_GroupList::following(g))
                if (g->isOrdered())
                    g->entryList()->removeNumber(pt->getNum());
        }
        delete pt;
        count++;
        // The walk goes downwards, so the last value stored is the lowest index deleted. After
        // deleting 7 and 3 the renumbering starts at 3.
        lowest = int(i);
    }
    if (count) {
        a.removeNulls(true);
        renumberPoints(lowest);
    }
    destroyPointGroup(tmp);
    return count;
}

void
GB_Detail::deletePrimitive(unsigned index, int andPoints)
{
    deletePrimitiveWith(index, andPoints, "__gb_delprim_unusedPoints__",
                        "__gb_delprim_preserve__");
}

void
GB_Detail::deletePrimitive(GB_Primitive *prim, int andPoints)
{
    // Goes through the virtual index overload, so a subclass that overrides that one handles this
    // call too. A null primitive is ignored.
    if (prim)
        deletePrimitive(unsigned(prim->getNum()), andPoints);
}

void
GB_Detail::deletePrimitiveWith(unsigned index, int andPoints, const char *unusedName,
                               const char *preserveName)
{
    UT_PtrArray &a = myPrims->array();
    if (index >= a.count())
        return;
    GB_Primitive *prim = static_cast<GB_Primitive *>(a[index]);
    GB_PointGroup *unused = nullptr, *preserve = nullptr;
    if (andPoints) {
        unused = myPointGroups.newWorkingGroup(unusedName, 0);
        preserve = myPointGroups.newWorkingGroup(preserveName, 1);
        // Both groups must be filled while prim still exists, since retirePrimitive may destroy
        // it. unused takes the points of prim, preserve those of all the other primitives.
        prim->addPointRefToGroup(*unused);
        for (unsigned i = 0; i < a.count(); i++)
            if (i != index)
                static_cast<GB_Primitive *>(a[i])->addPointRefToGroup(*preserve);
    }
    if (myPrimGroups.orderedCount()) {
        for (GB_Group *g = myPrimGroups.head(); g; g = GB_GroupList::following(g))
            if (g->isOrdered())
                g->entryList()->removeAllNumber(prim->getNum());
    }
    a.removeIndex(index);
    renumberPrimitives(int(index));
    // The primitive has left the list and the ordered groups by now, and the others are
    // renumbered. It must not be touched after this call.
    retirePrimitive(prim);
    if (andPoints) {
        // If prim uses 1, 2 and 3 and the others use 3 and 4, the toggled preserve holds 1 and 2
        // but not 3 or 4, and 1 and 2 are deleted. A point that no primitive used is not in unused
        // and stays. Force is set because no remaining primitive refers to these points.
        myPointGroups.toggleGroup(*preserve);
        myPointGroups.intersectGroup(*unused, *preserve);
        deletePoints(*unused, 1);
        destroyPointGroup(unused);
        destroyPointGroup(preserve);
    }
}

void
GB_Detail::deletePrimitives(const GB_PrimitiveGroup &grp, int andPoints)
{
    GB_PointGroup *unused = nullptr, *preserve = nullptr;
    if (andPoints) {
        unused = myPointGroups.newWorkingGroup("__gb_delprimgrp_unusedPoints__", 1);
        preserve = myPointGroups.newWorkingGroup("__gb_delprimgrp_preserve__", 1);
    }
    UT_PtrArray &a = myPrims->array();
    bool ordered = myPrimGroups.orderedCount() != 0;
    int count = 0;
    for (unsigned i = a.count(); i-- > 0;) {
        GB_Primitive *p = static_cast<GB_Primitive *>(a[i]);
        if (grp.contains(p)) {
            // The list has null entries from here until removeNulls, so code run by
            // retirePrimitive must not walk it.
            a[i] = nullptr;
            if (andPoints)
                p->addPointRefToGroup(*unused);
            if (ordered) {
                for (GB_Group *g = myPrimGroups.head(); g; g = GB_GroupList::following(g))
                    if (g->isOrdered())
                        g->entryList()->removeAllNumber(p->getNum());
            }
            retirePrimitive(p);
            count++;
        } else if (andPoints) {
            // One pass fills both groups: points of the primitives that go are put in unused,
            // points of those that stay in preserve. Each primitive is asked before it is retired.
            p->addPointRefToGroup(*preserve);
        }
    }
    // When nothing in grp was found, the list and the points are left alone and only the temporary
    // groups go.
    if (count) {
        a.removeNulls(true);
        renumberPrimitives(0);
        if (andPoints) {
            myPointGroups.toggleGroup(*preserve);
            myPointGroups.intersectGroup(*unused, *preserve);
            deletePoints(*unused, 1);
        }
    }
    destroyPointGroup(unused);
    destroyPointGroup(preserve);
}

int
GB_Detail::removeUnusedPoints(const GB_PointGroup *grp)
{
    GB_PointGroup *tmp = myPointGroups.newWorkingGroup("__gb_removeUnusedPts__", 1);
    // tmp first collects the used points and is then toggled into the unused ones; grp, when
    // given, narrows the choice. With points 0 to 4 and primitives using 0, 1 and 3, that leaves 2
    // and 4.
    for (unsigned i = numPrimitives(); i-- > 0;)
        basePrimitive(i)->addPointRefToGroup(*tmp);
    myPointGroups.toggleGroup(*tmp);
    if (grp)
        myPointGroups.intersectGroup(*tmp, *grp);
    int n = deletePoints(*tmp, 1);
    destroyPointGroup(tmp);
    return n;
}

int
GB_Detail::removeDegeneratePrimitives(const GB_PrimitiveGroup *grp, int andPoints)
{
    // Degenerate primitives are collected first and deleted together afterwards, so the list does
    // not change under the walk and is closed up and renumbered once.
    GB_PrimitiveGroup *tmp = myPrimGroups.newWorkingGroup("__gb_removedegengroup", 1);
    int n = 0;
    for (unsigned i = numPrimitives(); i-- > 0;) {
        GB_Primitive *p = basePrimitive(i);
        if ((!grp || grp->contains(p)) && p->isDegenerate()) {
            tmp->add(p);
            n++;
        }
    }
    deletePrimitives(*tmp, andPoints);
    myPrimGroups.destroyGroup(tmp);
    return n;
}

int
GB_Detail::destroyEmptyPointGroups()
{
    int n = 0;
    for (GB_Group *g = myPointGroups.head(); g;) {
        // The next group is taken first, because g may be destroyed before the loop moves on.
        GB_Group *nx = GB_GroupList::following(g);
        bool empty = g->hasNoEntries();
        if (empty) {
            destroyPointGroup(static_cast<GB_PointGroup *>(g));
            n++;
        }
        g = nx;
    }
    return n;
}

int
GB_Detail::destroyEmptyPrimitiveGroups()
{
    int n = 0;
    for (GB_Group *g = myPrimGroups.head(); g;) {
        GB_Group *nx = GB_GroupList::following(g);
        bool empty = g->hasNoEntries();
        if (empty) {
            myPrimGroups.destroyGroup(g);
            n++;
        }
        g = nx;
    }
    return n;
}

GB_PointGroup *
GB_Detail::newPointGroupFrom(const GB_PointGroup &src, const char *name)
{
    GB_PointGroup *g = myPointGroups.newGroup(name, src.isInternal());
    myPointGroups.copyGroup(*g, src);
    return g;
}

GB_PrimitiveGroup *
GB_Detail::newPrimitiveGroupFrom(const GB_PrimitiveGroup &src, const char *name)
{
    GB_PrimitiveGroup *g = myPrimGroups.newGroup(name, src.isInternal());
    myPrimGroups.copyGroup(*g, src);
    return g;
}

namespace {

// A copy of grp (name, internal and ordered marks, membership by element
// index from src's elements to dst's) made in groups; null when groups
// has one of that name and overwrite is not set.
template <class Group, class GroupList>
Group *
copyGroupInto(GroupList &groups, GB_ElementList &dst, const GB_ElementList &src,
              const Group &grp, int overwrite)
{
    if (!overwrite && groups.find(grp.getName()))
        return nullptr;
    Group *g = groups.newGroup(grp.getName(), grp.isInternal());
    GB_Detail::copyGroupBits(dst, g->maskWord(), g->maskBit(), src, grp.maskWord(),
                             grp.maskBit());
    // The bits were written straight into the elements, past the group object, so it has to be
    // told that its membership changed.
    g->noteChange();
    if (grp.isOrdered())
        g->setOrdered(1);
    return g;
}

} // namespace

GB_PointGroup *
GB_Detail::copyPointGroup(const GB_Detail &src, const GB_PointGroup &grp, int overwrite)
{
    return copyGroupInto(myPointGroups, *myPoints, *src.myPoints, grp, overwrite);
}

GB_PrimitiveGroup *
GB_Detail::copyPrimitiveGroup(const GB_Detail &src, const GB_PrimitiveGroup &grp, int overwrite)
{
    return copyGroupInto(myPrimGroups, *myPrims, *src.myPrims, grp, overwrite);
}

void
GB_Detail::copyGroups(const GB_Detail &src, int overwrite)
{
    // Without overwrite, a group whose name is already present here is skipped and the others are
    // still copied.
    for (GB_PointGroup *g = src.myPointGroups.head(); g;
         g = static_cast<GB_PointGroup *>(GB_GroupList::following(g)))
        copyPointGroup(src, *g, overwrite);
    for (GB_PrimitiveGroup *g = src.myPrimGroups.head(); g;
         g = static_cast<GB_PrimitiveGroup *>(GB_GroupList::following(g)))
        copyPrimitiveGroup(src, *g, overwrite);
}

void
GB_Detail::copyGroupBits(GB_ElementList &dst, int dstWord, unsigned dstBit,
                         const GB_ElementList &src, int srcWord, unsigned srcBit)
{
    // Elements are paired by index up to the shorter list. Copying from 6 elements to 10 sets or
    // clears the bit in 0 to 5 and leaves 6 to 9 as they were.
    unsigned n = dst.entries() < src.entries() ? dst.entries() : src.entries();
    for (unsigned i = 0; i < n; i++) {
        GB_Element *d = dst(i);
        if (src(i)->hasBit(srcWord, srcBit))
            d->setBit(dstWord, dstBit);
        else
            d->clearBit(dstWord, dstBit);
    }
}

// -- File reading --------------------------------------------------------

int
GB_Detail::readVertex(std::istream &is, GB_Vertex &v, int binary)
{
    unsigned index;
    // The point count fixes the width of a binary index: 65535 points are read with 16-bit
    // indices, 65536 with 32-bit ones. The detail must therefore hold its full set of points
    // before the first vertex is read, or the stream is read out of step.
    unsigned n = numPoints();
    if (!binary) {
        if (!GBreadUInt(is, index))
            return -1;
    } else if (n < 65536) {
        uint16_t i16;
        if (!GBreadU16(is, i16))
            return -1;
        index = i16;
    } else {
        uint32_t i32;
        if (!GBreadU32(is, i32))
            return -1;
        index = i32;
    }
    // An index past the points fails the read before the vertex is changed. In a detail without
    // points every index fails.
    if (index >= n)
        return -1;
    v.setBasePt((*myPoints)(index));
    return 0;
}

int
GB_Detail::loadPrimitives(int count, std::istream &is, int binary)
{
    if (count < 0 || count > theMaxElements)
        return -1;
    // Every primitive that is made takes a few bytes of the stream at
    // least; records of types this detail does not make take none, so the
    // count alone does not fail the load, but room is reserved only for
    // what the bytes left can hold.
    const int64_t fit = GBbytesLeft(is) / (binary ? 5 : 2);
    // If a binary file declares 1000 primitives but has 50 bytes left, room is made for 10. The
    // load itself still tries for the full count.
    const unsigned reserve = unsigned(fit < count ? fit : count);
    UT_PtrArray &a = myPrims->array();
    GBreuseListBlock(a, reserve);
    if (a.capacity() < a.count() + reserve)
        a.resize(a.count() + reserve);
    // New primitives are built in blocks sized by what the bytes left can
    // hold.
    GB_PoolBuildScope build(reserve);
    std::string word;
    int done = 0;
    while (done < count) {
        unsigned type;
        int n = 1;
        if (binary) {
            uint32_t id;
            if (!GBreadU32(is, id))
                return -1;
            // This value in place of a type id announces a run: a 16-bit count of at least 2
            // follows, then the id shared by its records. A single record has just its id.
            if (id == 0xFFFFFFFFu) {
                uint16_t runCount;
                if (!GBreadU16(is, runCount) || runCount < 2 || !GBreadU32(is, id))
                    return -1;
                n = runCount;
            }
            type = id;
        } else {
            if (!GBreadWord(is, word, 63))
                return -1;
            if (word == "Run") {
                unsigned runCount;
                if (!GBreadUInt(is, runCount) || !GBreadWord(is, word, 63))
                    return -1;
                // The text count is taken modulo 65536, with 0 standing for 65536: 65536 gives
                // 65536, and 3 stays 3.
                n = int(runCount % 65536u);
                if (!n)
                    n = 65536;
            }
            type = getPrimitiveTypeId(word.c_str());
            // An unknown name fails a text load, while a binary id goes on to loadPrimitiveRun as
            // it is.
            if (!type)
                return -1;
        }
        if (loadPrimitiveRun(type, n, is, binary) < 0)
            return -1;
        // The whole run counts even when no primitive was made for it, so count measures records
        // and not primitives.
        done += n;
    }
    return 0;
}

bool
GB_Detail::pollLoadInterrupt()
{
    // Once the interrupt has said stop the answer is kept and it is not asked again. loadStopped
    // has already ruled out a null interrupt before calling this.
    if (!myLoadStopped && myLoadInterrupt->opInterrupt())
        myLoadStopped = true;
    return myLoadStopped;
}

int
GB_Detail::loadPrimitiveRun(unsigned type, int n, std::istream &is, int binary)
{
    for (int r = 0; r < n; r++) {
        // Asked for every record, but the interrupt itself is polled just once per stride of
        // elements, so the check costs little in a long run.
        if (loadStopped())
            return -1;
        // A type this detail does not make gets no primitive and no record
        // is read for it; when a record does follow, the next item is read
        // from its bytes and fails there if they do not make one. Such a
        // record takes no bytes, so neither do the rest of its run: the
        // run ends here rather than asking once per record (a run of
        // 65536 of them costs a file ten bytes).
        GB_Primitive *p = appendPrimitive(type);
        if (!p)
            return 0;
        // A record that fails ends the run at once. Primitives appended before it are not taken
        // back here.
        if (p->load(is, binary) < 0)
            return -1;
    }
    return 0;
}

int
GB_Detail::loadGroups(std::istream &is, int nPointGroups, int nPrimGroups, int binary)
{
    // Point groups come first in the stream, so the two calls cannot change places.
    if (myPointGroups.load(is, nPointGroups, binary) < 0)
        return -1;
    if (myPrimGroups.load(is, nPrimGroups, binary) < 0)
        return -1;
    return 0;
}

int
GB_Detail::readMagic(std::istream &is)
{
    uint32_t w;
    // The four bytes are consumed, so the caller goes on reading right after them. A stream too
    // short to hold them gives -1, as an unknown word does.
    if (!GBreadU32(is, w))
        return -1;
    switch (w) {
    case 0x5047454Fu: // PGEO
        return 0;
    case 0x4267656Fu: // Bgeo
        return 1;
    case 0x426B7667u: // Bkvg
        return 2;
    default:
        return -1;
    }
}

void
GBswapPtrArrays(UT_PtrArray &a, UT_PtrArray &b)
{
    a.swap(b);
}

void
GB_Detail::swapBase(GB_Detail &other)
{
    // The arrays inside the lists are exchanged, not the list objects: each group list was built
    // on its detail's list objects, and those stay where they are.
    GBswapPtrArrays(myPoints->array(), other.myPoints->array());
    GBswapPtrArrays(myPrims->array(), other.myPrims->array());
    myPointGroups.swapGroups(other.myPointGroups);
    myPrimGroups.swapGroups(other.myPrimGroups);
    // The cached group belongs to the point groups that have just changed sides, so it goes with
    // them.
    std::swap(myCachedGroup, other.myCachedGroup);
    // Counts of 3 and 0 become 3 and 3. The sum is no less than either side needs, so a later
    // clear may tell primitives needlessly but does not skip one that was counted.
    const uint64_t mayHear = myPrimsMayHear + other.myPrimsMayHear;
    myPrimsMayHear = other.myPrimsMayHear = mayHear;
}
