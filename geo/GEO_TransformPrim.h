// Primitives that are one canonical shape placed by a transform: a centre
// vertex and a 3x3 matrix whose rows are the shape's local axes (row
// vectors: a canonical point p maps to p * matrix + centre). The circle,
// the sphere and the tube.
#pragma once

#include "geo/GEO_Primitive.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Vector3.h"
#include "math/UT_MatrixFwd.h"


// Holds the state shared by the shapes and does the point handling, copying and loading for them.
// A derived class adds its geometry, and overrides loadExtra() and copyShapeFields() if it has
// fields of its own; a new field left out of them would be lost in files or copies.
class GEO_TransformPrim : public GEO_Primitive {
public:
    explicit GEO_TransformPrim(GEO_Detail *owner);
    ~GEO_TransformPrim() override;

    // -- GEO_Primitive -----------------------------------------------------
    int isDegenerate() const override;
    int load(std::istream &is, int binary) override;
    UT_Vector3 baryCenter() const override;
    // The zero vector says there is no single normal; the circle overrides this.
    UT_Vector3 computeNormal() const override { return UT_Vector3(0, 0, 0); }
    // The shape has one vertex, so there is no vertex order to turn round.
    void reverse() override {}
    void addPointRefToGroup(GB_PointGroup &grp) const override;
    void replacePointRef(GB_Element *a, GB_Element *b) override;
    int deletePointGroupRefs(const GB_PointGroup &grp) override;
    // The null test keeps a null pt from matching a vertex without a point.
    int usesPoint(const GB_Element *pt) const override { return pt && pt == myVertex.getPt(); }
    int getVertexCount() const override { return 1; }
    int forEachVertex(int (*fn)(GB_Vertex &, void *), void *data) override
    {
        // With a single vertex there is no loop to stop, so the callback's result is returned as
        // it is.
        return fn(myVertex, data);
    }
    void deleteAllPointRefs(GB_Element *pt) override;
    int classFlag(int) const override { return 1; }
    void copyPrimitive(const GEO_Primitive &src, int mapOffset) override;
    GEO_Primitive *copy(int preserveShared = 0) const override;
    void transform(const UT_Matrix4 &m) override;
    int evaluateWithAttributes(UT_Vector4 &pos, GB_AttributeData &values,
                               const GB_AttribOffsetList &list, float u, float v, int du,
                               int dv) const override;
    // The index is ignored, so any number gives the one vertex, and no range check protects a
    // caller that counts wrongly.
    const GEO_Vertex &getVertex(unsigned) const override { return myVertex; }
    GEO_Vertex &getVertex(unsigned) override { return myVertex; }
    void stashed(int on) override;
    void copyPrimitiveOffset(const GEO_Primitive &src, int pointOffset) override;

    // -- The transform primitive's own -------------------------------------
    virtual int loadExtra(std::istream &, int) { return 0; }

    void setTransform4(const UT_Matrix4 &m);
    void getTransform4(UT_Matrix4 &m) const;
    void setAxes(const UT_Vector3 &x, const UT_Vector3 &y, const UT_Vector3 &z);
    // Replaces a single row and neither normalises it nor adjusts the other two, so the axes may
    // end up skewed.
    void setXAxis(const UT_Vector3 &a) { setRow(0, a); }
    void setYAxis(const UT_Vector3 &a) { setRow(1, a); }
    void setZAxis(const UT_Vector3 &a) { setRow(2, a); }
    void getAxes(UT_Vector3 &x, UT_Vector3 &y, UT_Vector3 &z) const;
    UT_Vector3 getXAxis() const { return row(0); }
    UT_Vector3 getYAxis() const { return row(1); }
    UT_Vector3 getZAxis() const { return row(2); }
    const UT_Matrix3 &getTransform() const { return myXform; }
    // Sets only the axes; setTransform4() is the call that also moves the centre point.
    void setTransform(const UT_Matrix3 &m) { myXform = m; }
    int isStashed() const { return myStashed != 0; }
    // The centre point (x, y, z; zero without a point).
    UT_Vector3 centre() const;

protected:
    void setRow(int i, const UT_Vector3 &a);
    UT_Vector3 row(int i) const { return UT_Vector3(myXform(i, 0), myXform(i, 1), myXform(i, 2)); }
    // c * matrix (+ centre for positions), w = 1.
    void place(UT_Vector4 &out, float x, float y, float z, int position) const;
    // Canonical point through the full transform.
    UT_Vector4 full(float x, float y, float z) const;
    // Called at the end of copyCommon(). The source may be a different shape, so an override has
    // to check its type before reading fields.
    virtual void copyShapeFields(const GEO_TransformPrim &) {}

private:
    // Shared by copyPrimitive(), copyPrimitiveOffset() and copy(), which differ only in how they
    // find the centre point; a null centre is allowed.
    void copyCommon(const GEO_TransformPrim &src, GEO_Point *centre);

    // Its point supplies the translation, which is stored nowhere else in the primitive.
    GEO_Vertex myVertex;
    // Row i is local axis i, scale included. It may be singular, which isDegenerate() detects for
    // zero rows.
    UT_Matrix3 myXform;
    // Nonzero while the primitive is left out of the detail's count. Change it through stashed(),
    // or the destructor will correct the count wrongly.
    unsigned char myStashed;
};

// Canonically the circle of radius 1 in the xy plane, with its centre at the origin. It has no
// fields beyond the base class.
class GEO_PrimCircle : public GEO_TransformPrim {
public:
    explicit GEO_PrimCircle(GEO_Detail *owner) : GEO_TransformPrim(owner) {}
    unsigned getTypeId() const override { return GEOPRIMCIRCLE; }
    void getBBox(UT_BoundingBox *box) const override;
    void enlargeBoundingSphere(UT_BoundingSphere &s) const override;
    UT_Vector3 computeNormal() const override;
    int evaluate(UT_Vector4 &pos, float u, float v, int du, int dv) const override;
    int getGuideSegment(int i, UT_Vector4 &a, UT_Vector4 &b) const override;
    int getGuidePoint(int i, UT_Vector4 &p) const override;
};

// Canonically the sphere of radius 1 about the origin. Unequal or skewed matrix rows turn it into
// an ellipsoid.
class GEO_PrimSphere : public GEO_TransformPrim {
public:
    explicit GEO_PrimSphere(GEO_Detail *owner) : GEO_TransformPrim(owner) {}
    unsigned getTypeId() const override { return GEOPRIMSPHERE; }
    void getBBox(UT_BoundingBox *box) const override;
    void enlargeBoundingSphere(UT_BoundingSphere &s) const override;
    int evaluate(UT_Vector4 &pos, float u, float v, int du, int dv) const override;
    int getGuideSegment(int i, UT_Vector4 &a, UT_Vector4 &b) const override;
    int getGuidePoint(int i, UT_Vector4 &p) const override;
};

// Canonically a tube along y from -0.5 to 0.5, with radius 1 at the bottom and the taper as its
// radius at the top. A taper of 1 is a cylinder and 0 a cone.
class GEO_PrimTube : public GEO_TransformPrim {
public:
    explicit GEO_PrimTube(GEO_Detail *owner)
        : GEO_TransformPrim(owner), myFlags(0), myTaper(1.0f) {}
    unsigned getTypeId() const override { return GEOPRIMTUBE; }
    void getBBox(UT_BoundingBox *box) const override;
    void enlargeBoundingSphere(UT_BoundingSphere &s) const override;
    int evaluate(UT_Vector4 &pos, float u, float v, int du, int dv) const override;
    int getGuideSegment(int i, UT_Vector4 &a, UT_Vector4 &b) const override;
    int getGuidePoint(int i, UT_Vector4 &p) const override;
    int loadExtra(std::istream &is, int binary) override;

    int isClosed() const { return myFlags & 1u; }
    // Only bit 0 changes; the other flag bits are kept.
    void setClosed(int on) { myFlags = on ? (myFlags | 1u) : (myFlags & ~1u); }
    float getTaper() const { return myTaper; }
    void setTaper(float t) { myTaper = t; }
    // The capture weight of p (in the tube's canonical frame) from the six
    // floats of a capture region at byte offset offset of the primitive's
    // values.
    float getCaptureWeight(const UT_Vector3 &p, int offset) const;

protected:
    void copyShapeFields(const GEO_TransformPrim &src) override;

private:
    // Bit 0 set means closed: evaluate() then gives the end caps a share of v.
    unsigned myFlags;
    // Top radius relative to the bottom radius of 1. No range is enforced.
    float myTaper;
};
