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

// The base of a vertex record: the point it refers to.
class GB_Vertex {
public:
    GB_Vertex() : myPoint(nullptr) {}
    GB_Element *getBasePt() const { return myPoint; }
    void setBasePt(GB_Element *p) { myPoint = p; }

private:
    GB_Element *myPoint;
};

class GB_Primitive : public GB_Element {
public:
    explicit GB_Primitive(GB_Detail *owner);
    ~GB_Primitive() override {}

    GB_Detail *getParent() const { return myParent; }
    // Moves the primitive to another detail's bookkeeping (the reader builds
    // into a scratch detail and hands the result over).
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
