// Triangle fans and strips: an ordered vertex list from which a run of
// triangles is formed (the fan around its first vertex, the strip from
// every three consecutive vertices with alternating turn).
#pragma once

#include "geo/GEO_Primitive.h"
#include "geo/GEO_VertexList.h"
#include "math/UT_Vector3.h"
#include "util/UT_ValArray.h"

// Common base of the fan and the strip. It holds the vertex list and the operations on it, while
// the type id, the normal and the reversal are left to the derived classes, since these depend on
// how triangles are read from the list. The pure virtual loadExtra keeps it abstract.
class GEO_Tri : public GEO_Primitive {
public:
    explicit GEO_Tri(GEO_Detail *owner) : GEO_Primitive(owner) {}
    ~GEO_Tri() override;

    // A list of n vertices forms n - 2 triangles in a fan or a strip, so 0, 1 or 2 vertices form
    // none. Only the count matters here, not whether points coincide.
    int isDegenerate() const override { return myVertices.count() < 3; }
    int load(std::istream &is, int binary) override;
    void getBBox(UT_BoundingBox *box) const override;
    void enlargeBoundingSphere(UT_BoundingSphere &s) const override;
    UT_Vector3 baryCenter() const override;
    void addPointRefToGroup(GB_PointGroup &grp) const override;
    void replacePointRef(GB_Element *a, GB_Element *b) override;
    int testPointDeletion(const GB_Element *pt) const override;
    int deletePointRefs(GB_Element *pt, int all) override;
    int deletePointGroupRefs(const GB_PointGroup &grp) override;
    // Index 0 is a hit, so the test is for >= 0 and not for a nonzero value.
    int usesPoint(const GB_Element *pt) const override { return findVertex(pt) >= 0; }
    int getVertexCount() const override { return int(myVertices.count()); }
    int forEachVertex(int (*fn)(GB_Vertex &, void *), void *data) override;
    // The result of deletePointRefs is dropped, so a caller that must know whether a removal
    // failed has to call that one itself.
    void deleteAllPointRefs(GB_Element *pt) override { deletePointRefs(pt, 1); }
    int classFlag(int) const override { return 1; }
    void copyPrimitive(const GEO_Primitive &src, int mapOffset) override;
    GEO_Primitive *copy(int preserveShared = 0) const override;
    const GEO_Vertex &getVertex(unsigned i) const override;
    GEO_Vertex &getVertex(unsigned i) override;
    void copyPrimitiveOffset(const GEO_Primitive &src, int pointOffset) override;

    virtual unsigned insertVertex(GEO_Point *pt, unsigned index);
    // Goes through the virtual insertVertex, so a class that overrides insertion changes appending
    // with it.
    virtual unsigned appendVertex(GEO_Point *pt) { return insertVertex(pt, myVertices.count()); }
    virtual int deleteVertex(unsigned index);
    virtual int deleteVertex(GEO_Vertex *record);
    virtual int loadExtra(std::istream &is, int binary) = 0;
    virtual int validateLoad() const { return 1; }

    void setSize(unsigned n);
    unsigned insertVertices(unsigned index, unsigned n, int newPoints);
    int findVertex(const GB_Element *pt) const;
    // The four public forms differ only in what they hand to worker: multiply is 1 here and 0 for
    // dehomogenize, and the list is null unless the caller gives one.
    void homogenize(int start = 0, int end = -1) { worker(start, end, 1, nullptr); }
    void dehomogenize(int start = 0, int end = -1) { worker(start, end, 0, nullptr); }
    void homogenize(const GB_AttribOffsetList &l, int start = 0, int end = -1)
    {
        worker(start, end, 1, &l);
    }
    void dehomogenize(const GB_AttribOffsetList &l, int start = 0, int end = -1)
    {
        worker(start, end, 0, &l);
    }

protected:
    // The Newell edge sum of the triangle (a, b, c), scaled to unit length
    // when it can be.
    static UT_Vector3 triNormal(const UT_Vector4 &a, const UT_Vector4 &b, const UT_Vector4 &c);
    static void normalize(UT_Vector3 &n);
    void swapRecords(unsigned i, unsigned j);
    // Records are stored by value in one block, so a pointer or reference to a vertex must not be
    // kept across a call that inserts or removes vertices.
    GEO_VertexArray myVertices;

private:
    void copyFromTri(const GEO_Tri &s, int offset, int byOffset);
    void worker(int start, int end, int multiply, const GB_AttribOffsetList *list);
};

// Five vertices 0 to 4 form (0,1,2), (0,2,3) and (0,3,4).
class GEO_PrimTriFan : public GEO_Tri {
public:
    explicit GEO_PrimTriFan(GEO_Detail *owner) : GEO_Tri(owner) {}
    unsigned getTypeId() const override { return GEOPRIMTRIFAN; }
    UT_Vector3 computeNormal() const override;
    void reverse() override;
    int loadExtra(std::istream &, int) override { return 0; }
};

class GEO_PrimTriStrip : public GEO_Tri {
public:
    explicit GEO_PrimTriStrip(GEO_Detail *owner) : GEO_Tri(owner) {}
    unsigned getTypeId() const override { return GEOPRIMTRISTRIP; }
    UT_Vector3 computeNormal() const override;
    // Reversing the plain order of a strip turns its facing only when the count is odd. With 3
    // vertices (0,1,2) becomes (2,1,0), but with 4 the new first triangle (3,2,1) faces as the old
    // second one did.
    void reverse() override;
    int loadExtra(std::istream &, int) override { return 0; }
    // Turns every triangle to face the other way.
    virtual void flipFacing();
};
