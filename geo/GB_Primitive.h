// The abstract base of every primitive: an element that knows its detail
// and answers the queries through which the base detail works without
// knowing the primitive types.
#pragma once

#include "geo/GB_Element.h"

#include <iosfwd>

class GB_Detail;
class GB_PointGroup;
class UT_BoundingBox;
class UT_BoundingSphere;
class UT_Vector3;

// The base of a vertex record: the point it refers to. A detail holds
// millions of vertices, so the record is the 31-bit reference of its point
// in the geometry pool (GBpoolRefOf). A vertex that also has values
// (GEO_Vertex), or whose point does not lie in the pool, refers instead to
// a record of its own in the pool (the top bit set), which holds a pointer
// to the point and the values. Records are plain words: they are moved
// bitwise and read as zero (no point) when their memory is.
class GB_Vertex {
public:
    // The top bit of a record that refers to a record of its own: a
    // builder that writes records by the block writes only those without.
    static constexpr uint32_t theOwnRecord = 1u << 31;

    GB_Vertex() : myRef(0) {}
    GB_Element *getBasePt() const
    {
        const uint32_t r = myRef;
        if (r & theOwnRecord)
            return own()->point;
        return static_cast<GB_Element *>(GBpoolDeref(r));
    }
    void setBasePt(GB_Element *p)
    {
        const uint32_t r = GBpoolRefOf(p);
        if (!(myRef & theOwnRecord) && (r || !p))
            myRef = r;
        else
            setBasePtSlow(p);
    }
    // The same by the point's reference (GBpoolRefOf, 0 for none), for
    // builders that compare and write records by the million: the record
    // is the reference itself unless the vertex has a record of its own.
    // Whether the vertex referred to another point.
    bool setBasePtRef(uint32_t ref)
    {
        const uint32_t r = myRef;
        if (r == ref)
            return false;
        if (!(r & theOwnRecord)) {
            myRef = ref;
            return true;
        }
        GB_Element *p = static_cast<GB_Element *>(GBpoolDeref(ref));
        if (own()->point == p)
            return false;
        setBasePtSlow(p);
        return true;
    }

protected:
    // The vertex's own record.
    struct OwnRecord {
        GB_Element *point;
        GB_AttributeData values;
    };

    bool hasOwnRecord() const { return (myRef & theOwnRecord) != 0; }
    OwnRecord *own() const { return static_cast<OwnRecord *>(GBpoolDeref(myRef & ~theOwnRecord)); }
    // Gives the vertex a record of its own holding p (throws
    // std::bad_alloc when memory is out).
    void makeOwnRecord(GB_Element *p);
    // setBasePt for a vertex with its own record or a point outside the
    // pool.
    void setBasePtSlow(GB_Element *p);
    // Frees the record (its values first) and refers to its point
    // directly again, when the point lies in the pool.
    void dropOwnRecord();
    // Frees the record whatever the point (a vertex that goes away): the
    // vertex refers to no point after.
    void releaseOwnRecord();

private:
    uint32_t myRef;
};
static_assert(sizeof(GB_Vertex) == 4, "a vertex record is its point's reference");

class GB_Primitive : public GB_Element {
public:
    explicit GB_Primitive(GB_Detail *owner);
    ~GB_Primitive() override {}

    GB_Detail *getParent() const { return myParent; }
    // Moves the primitive to another detail's bookkeeping (the reader builds
    // into a scratch detail and hands the result over). The mover carries
    // the count of primitives that may hear aboutToDelete
    // (GB_Detail::primitivesMayHear) to the other detail itself, as
    // GB_Detail::swapBase does for whole lists.
    void setParent(GB_Detail *d) { myParent = d; }

    virtual unsigned getTypeId() const = 0;
    virtual int isDegenerate() const = 0;
    virtual int load(std::istream &is, int binary) = 0;
    virtual void getBBox(UT_BoundingBox *box) const = 0;
    virtual void enlargeBoundingSphere(UT_BoundingSphere &s) const = 0;
    virtual UT_Vector3 baryCenter() const = 0;
    virtual UT_Vector3 computeNormal() const = 0;
    virtual void reverse() = 0;
    virtual void addPointRefToGroup(GB_PointGroup &grp) const = 0;
    virtual void replacePointRef(GB_Element *a, GB_Element *b) = 0;
    virtual void notify() {}
    virtual void aboutToDelete() {}
    virtual int testPointDeletion(const GB_Element *) const { return 0; }
    virtual int deletePointRefs(GB_Element *, int) { return -1; }
    virtual int deletePointGroupRefs(const GB_PointGroup &grp) = 0;
    virtual int usesPoint(const GB_Element *pt) const = 0;
    virtual int getVertexCount() const = 0;
    virtual int forEachVertex(int (*fn)(GB_Vertex &, void *), void *data) = 0;
    virtual void deleteAllPointRefs(GB_Element *pt) = 0;
    virtual int classFlag(int) const = 0;

    int isInAnyGroup() const;

protected:
    // Tells the detail that this primitive's vertex list (its points, their
    // order, count or closure) changed.
    void noteVertexChange();

private:
    GB_Detail *myParent;
};
