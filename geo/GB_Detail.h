// The container every geometry is built on: a list of points and a list of
// primitives with a group list for each. It keeps the element numbers equal
// to the list indices as elements come and go and implements the
// structural operations that do not depend on what a point or a primitive
// is.
#pragma once

#include "geo/GB_GroupList.h"
#include "geo/GB_Primitive.h"

#include <cstdint>
#include <iosfwd>
#include <type_traits>

class UT_Interrupt;

class UT_BoundingBox;
class UT_BoundingSphere;

// Exchanges the entries of two pointer arrays.
void GBswapPtrArrays(UT_PtrArray &a, UT_PtrArray &b);

class GB_Detail {
public:
    // Takes ownership of both lists.
    GB_Detail(GB_ElementList *points, GB_ElementList *primitives);
    virtual ~GB_Detail();

    virtual void clear();
    virtual int load(const char *fileName) = 0;
    virtual int load(std::istream &is) = 0;
    virtual int readVertex(std::istream &is, GB_Vertex &v, int binary);
    virtual void deletePrimitive(unsigned index, int andPoints);
    virtual void deletePrimitive(GB_Primitive *prim, int andPoints);
    virtual void deletePrimitives(const GB_PrimitiveGroup &grp, int andPoints);
    virtual int getPointBBox(UT_BoundingBox *box, const GB_PointGroup *grp) const = 0;
    virtual int getPointBoundingSphere(UT_BoundingSphere &s, const GB_PointGroup *grp,
                                       int refine) const = 0;
    virtual GB_Primitive *appendPrimitive(unsigned typeId) = 0;
    virtual unsigned getPrimitiveTypeId(const char *name) const = 0;
    virtual const char *getPrimitiveTypeName(unsigned typeId) const = 0;

    GB_ElementList &pointList() { return *myPoints; }
    const GB_ElementList &pointList() const { return *myPoints; }
    GB_ElementList &primitiveList() { return *myPrims; }
    const GB_ElementList &primitiveList() const { return *myPrims; }
    GB_PointGroupList &pointGroups() { return myPointGroups; }
    const GB_PointGroupList &pointGroups() const { return myPointGroups; }
    GB_PrimitiveGroupList &primitiveGroups() { return myPrimGroups; }
    const GB_PrimitiveGroupList &primitiveGroups() const { return myPrimGroups; }

    unsigned numPoints() const { return myPoints->entries(); }
    unsigned numPrimitives() const { return myPrims->entries(); }
    GB_Primitive *basePrimitive(unsigned i) const
    {
        return static_cast<GB_Primitive *>(myPrims->entry(i));
    }

    // Raised by every change of the point or primitive lists (elements
    // added, removed, reordered or renumbered) and of a primitive's vertex
    // list (noteVertexChange): something built from the detail's structure
    // (a map from points to primitives, copies written into the same
    // elements) holds while the identifier is the one it was built at.
    // Values and groups do not count.
    uint64_t topologyId() const
    {
        return myPoints->changes() + myPrims->changes() + myVertexChanges;
    }
    void noteVertexChange() { myVertexChanges++; }

    GB_PointGroup *cachedGroup() const { return myCachedGroup; }
    void setCachedGroup(GB_PointGroup *g) { myCachedGroup = g; }
    int keepElements() const { return myKeepElements; }
    void setKeepElements(int on) { myKeepElements = on; }

    // How many of the primitives that came to this detail may do something
    // on aboutToDelete: every primitive made with this detail as its owner
    // counts, and so does one inserted here that was made for another
    // detail, unless its maker says that its type does nothing there
    // (madeDeafPrimitive). The count only grows while primitives come, so
    // it errs on the side of telling. While it is 0, clearing with the
    // keep-elements flag set does not walk the kept primitives to tell
    // them: a copy into a detail of millions of primitives reuses them
    // without reading each one first.
    uint64_t primitivesMayHear() const { return myPrimsMayHear; }
    // Said by a factory of a primitive it has just made for this detail
    // (and of nothing else): its type does nothing on aboutToDelete, which
    // the compiler checks (the type, and every class between it and
    // GB_Primitive, leaves the notice as GB_Primitive has it).
    template <class Prim>
    void madeDeafPrimitive(const Prim *p)
    {
        static_assert(std::is_same<decltype(&Prim::aboutToDelete),
                                   void (GB_Primitive::*)()>::value,
                      "a primitive type said to ignore aboutToDelete must not override it");
        if (p && p->getParent() == this && myPrimsMayHear)
            myPrimsMayHear--;
    }

    // Appending without groups, as a builder of millions of elements does,
    // is inline.
    GB_Element *insertPoint(GB_Element *pt, GB_Element *before = nullptr)
    {
        if (before || myPointGroups.maskWordCount())
            return insertPointWith(pt, before);
        pt->sizeMask(0, 0);
        pt->setNum(int(myPoints->entries()));
        myPoints->array().append(pt);
        return pt;
    }
    GB_Element *insertPointKeepMask(GB_Element *pt, GB_Element *before = nullptr);
    GB_Primitive *insertPrimitive(GB_Primitive *prim, GB_Primitive *before, int clearMask)
    {
        if (!prim || before || myPrimGroups.maskWordCount())
            return insertPrimitiveWith(prim, before, clearMask);
        if (prim->getParent() != this)
            myPrimsMayHear++;
        // A primitive taken back to its old place keeps its number: it is
        // not written (its memory stays clean).
        const int num = int(myPrims->entries());
        if (prim->getNum() != num)
            prim->setNum(num);
        myPrims->array().append(prim);
        return prim;
    }
    // Room for morePoints points and morePrimitives primitives past the
    // present counts, so that a builder that knows its counts appends
    // without the lists' room to grow (a list already that large keeps its
    // block, as after a rebuild of the same size). 1, or 0 when the memory
    // cannot be had (nothing changes then; appending still works).
    int reserveElements(unsigned morePoints, unsigned morePrimitives);
    void renumberPoints(int from);
    void renumberPrimitives(int from);

    int isPointUsed(const GB_Element *pt) const;
    int countPointUses(const GB_Element *pt, int max) const;
    int getBBox(UT_BoundingBox *box, const GB_PrimitiveGroup *grp = nullptr) const;
    int getBoundingSphere(UT_BoundingSphere &s, const GB_PrimitiveGroup *grp, int refine) const;

    void deletePoint(unsigned index, int keepPrimitives);
    int deletePoints(const GB_PointGroup &grp, int force);
    int removeUnusedPoints(const GB_PointGroup *grp = nullptr);
    int removeDegeneratePrimitives(const GB_PrimitiveGroup *grp, int andPoints);
    int destroyEmptyPointGroups();
    int destroyEmptyPrimitiveGroups();

    GB_PointGroup *newPointGroupFrom(const GB_PointGroup &src, const char *name);
    GB_PrimitiveGroup *newPrimitiveGroupFrom(const GB_PrimitiveGroup &src, const char *name);
    GB_PointGroup *copyPointGroup(const GB_Detail &src, const GB_PointGroup &grp, int overwrite);
    GB_PrimitiveGroup *copyPrimitiveGroup(const GB_Detail &src, const GB_PrimitiveGroup &grp,
                                          int overwrite);
    void copyGroups(const GB_Detail &src, int overwrite);
    static void copyGroupBits(GB_ElementList &dst, int dstWord, unsigned dstBit,
                              const GB_ElementList &src, int srcWord, unsigned srcBit);

    int loadPrimitives(int count, std::istream &is, int binary);
    // n records of one type in a row (a run, or a single record): each
    // makes a primitive that reads its own record, and a type this detail
    // does not make gets no primitive and no record is read for it. A
    // detail that can read a run at once overrides it. 0 or -1.
    virtual int loadPrimitiveRun(unsigned type, int n, std::istream &is, int binary);
    int loadGroups(std::istream &is, int nPointGroups, int nPrimGroups, int binary);
    // 0 text, 1 binary, 2 binary with scrambled positions, -1 anything else.
    static int readMagic(std::istream &is);

    // The interrupt a load polls (null: none), set by the loader for the
    // time of the load; a large file does not hold the frame past a stop.
    void setLoadInterrupt(UT_Interrupt *interrupt)
    {
        myLoadInterrupt = interrupt;
        myLoadTicks = 0;
        myLoadStopped = false;
    }
    // Counts n elements read; every 4096 of them the load's interrupt is
    // polled. True once a poll said stop: the reader fails the load then.
    bool loadStopped(unsigned n = 1)
    {
        if (!myLoadInterrupt)
            return false;
        myLoadTicks += n;
        if (myLoadTicks < theLoadPollStride)
            return myLoadStopped;
        myLoadTicks = 0;
        return pollLoadInterrupt();
    }

    // Destroys a temporary point group, forgetting it as the cached group.
    void destroyPointGroup(GB_PointGroup *g);
    void destroyPrimitiveGroup(GB_PrimitiveGroup *g);

    // The largest number of points or primitives a file may declare, and
    // that builders driven by synth parameters may make: counts past it
    // would be allocations of many gigabytes and overflow 32-bit counts.
    static const int theMaxElements = 1 << 27;

protected:
    // Takes a primitive that a deletion took out of the list: deleted here;
    // a detail that reuses primitives may keep it.
    virtual void retirePrimitive(GB_Primitive *prim) { delete prim; }
    GB_Element *insertPointWith(GB_Element *pt, GB_Element *before);
    GB_Primitive *insertPrimitiveWith(GB_Primitive *prim, GB_Primitive *before, int clearMask);
    void deletePrimitiveWith(unsigned index, int andPoints, const char *unusedName,
                             const char *preserveName);
    // Counts one more primitive that came to this detail and may hear
    // aboutToDelete (see primitivesMayHear), for one moved here whose own
    // detail counts any (setParent).
    void countPrimitiveMayHear() { myPrimsMayHear++; }
    // Swaps points, primitives, groups and the cached group with another
    // detail. The caller tells the primitives their new detail. Each
    // detail then counts the primitives of both that may hear
    // aboutToDelete.
    void swapBase(GB_Detail &other);

private:
    GB_Detail(const GB_Detail &) = delete;
    GB_Detail &operator=(const GB_Detail &) = delete;
    bool pollLoadInterrupt();

    static const unsigned theLoadPollStride = 4096;
    UT_Interrupt *myLoadInterrupt = nullptr;
    unsigned myLoadTicks = 0;
    bool myLoadStopped = false;

    GB_ElementList *myPoints;
    GB_ElementList *myPrims;
    GB_PointGroupList myPointGroups;
    GB_PrimitiveGroupList myPrimGroups;
    GB_PointGroup *myCachedGroup;
    int myKeepElements;
    uint64_t myVertexChanges = 0;
    // See primitivesMayHear.
    uint64_t myPrimsMayHear = 0;

    friend class GB_Primitive;
};
