// The abstract base of every primitive of the 3D detail, the primitive type
// identifiers and names, and the detail's primitive list.
#pragma once

#include "geo/GEO_Point.h"
#include "geo/GEO_PrimitiveInterface.h"
#include "math/UT_MatrixFwd.h"

class GEO_Detail;
class GEO_Face;
class GEO_MetaPrim;
class UT_Vector3;
class UT_Vector4;

// Type identifiers: single bits, so that sets of types are masks.
enum : unsigned {
    GEOPRIMPOLY = 0x1,
    GEOPRIMNURBCURVE = 0x2,
    GEOPRIMBEZCURVE = 0x4,
    GEOPRIMMESH = 0x10,
    GEOPRIMNURBSURF = 0x20,
    GEOPRIMBEZSURF = 0x40,
    GEOPRIMCIRCLE = 0x1000,
    GEOPRIMSPHERE = 0x2000,
    GEOPRIMTUBE = 0x4000,
    GEOPRIMPART = 0x8000,
    GEOPRIMMETABALL = 0x100000,
    GEOPRIMMETASQUAD = 0x200000,
    GEOPRIMMETALINE = 0x400000,
    GEOPRIMMETABEZ = 0x800000,
    GEOPRIMMETATRI = 0x1000000,
    GEOPRIMTRIFAN = 0x10000000,
    GEOPRIMTRISTRIP = 0x20000000,

    GEOPRIMCURVES = GEOPRIMNURBCURVE | GEOPRIMBEZCURVE,
    GEOPRIMSPLINESURFS = GEOPRIMNURBSURF | GEOPRIMBEZSURF
};

// The identifier of a type name (case ignored), or 0.
unsigned GEOprimTypeId(const char *name);
// The name of exactly one identifier, or null.
const char *GEOprimTypeName(unsigned id);
// Unit parameters to the real parameters at which refining a domain of
// the given length, in their order, lands on each: every result allows for
// the vertices that refining at the earlier ones inserted. Negative unit
// values are skipped (their real value is left as it is).
void GEOunitToRealSequence(float length, const float *unit, float *real, int n);

class GEO_Primitive : public GB_Primitive {
public:
    explicit GEO_Primitive(GEO_Detail *owner);
    ~GEO_Primitive() override {}

    int isElement3D() const override { return 1; }

    GEO_Detail *getDetail() const;
    // The primitive's values, held beside it (GB_Element.h): the writable
    // block is made on first use, so code that only reads takes the
    // constant one.
    GB_AttributeData &getData() { return values(); }
    const GB_AttributeData &getData() const { return values(); }

    virtual void copyPrimitive(const GEO_Primitive &src, int pointMapOffset) = 0;
    virtual GEO_Primitive *copy(int preserveShared = 0) const;
    virtual void transform(const UT_Matrix4 &) {}
    virtual void realToUnitPair(float u, float v, float &uu, float &vv) const;
    virtual int evaluate(UT_Vector4 &pos, float u, float v, int du, int dv) const;
    virtual int evaluateWithAttributes(UT_Vector4 &pos, GB_AttributeData &values,
                                       const GB_AttribOffsetList &list, float u, float v,
                                       int du, int dv) const;
    virtual int evaluateNormal(UT_Vector3 &n, float u, float v) const;
    virtual int evaluateInteriorPoint(UT_Vector4 &pos, float u, float v) const;
    virtual int evaluateInteriorPointWithAttributes(UT_Vector4 &pos, GB_AttributeData &values,
                                                    const GB_AttribOffsetList &list, float u,
                                                    float v) const;
    // The utility layer's interface of this primitive; null for none. It
    // answers the interface base because the geometry base cannot name the
    // utility layer's class above it; GUprimitive() narrows the answer.
    virtual GEO_PrimitiveInterface *castToGUPrimitive() { return nullptr; }
    virtual int hasEdge(const GEO_Edge &e) const { return hasEdgeBetween(e.p0(), e.p1()); }
    virtual int hasEdgeBetween(const GEO_Point *, const GEO_Point *) const { return 0; }
    virtual int getGuideSegment(int, UT_Vector4 &, UT_Vector4 &) const { return 0; }
    virtual int getGuidePoint(int, UT_Vector4 &) const { return 0; }
    virtual int forEachEdge(int (*)(GEO_Point *, GEO_Point *, void *), void *) { return 0; }
    virtual const GEO_Vertex &getVertex(unsigned index) const = 0;
    virtual GEO_Vertex &getVertex(unsigned index) = 0;
    virtual GEO_MetaPrim *castToMetaPrim() { return nullptr; }
    virtual const GEO_MetaPrim *castToMetaPrim() const { return nullptr; }
    // The face, when this is a face whose binary record holds nothing past
    // its vertex count, closed mark and point references, so that a reader
    // may decode the record itself (GEO_Face::loadPlainBinary).
    virtual GEO_Face *castToPlainRecordFace() { return nullptr; }
    virtual int getParameterCell(float u, float v, float &uMin, float &uMax, float &vMin,
                                 float &vMax) const;
    virtual float parametricDistance(float ua, float va, float ub, float vb) const;
    // Told on being stashed and taken back. Only the transform primitives
    // (counted in the detail's transform count) may act on it: a detail
    // without any stashes its primitives without telling them.
    virtual void stashed(int) {}
    // Empties the primitive for its detail to keep and hand out again
    // (GEO_Detail::appendReusedPrimitive), to a taker that sets it whole:
    // its vertices let go of their points and values, its storage stays.
    // false for a primitive that is not kept (it is deleted instead).
    virtual bool emptyForReuse() { return false; }
    // How many vertex records its storage holds without a heap call, for
    // the detail to choose among its kept primitives (GEO_REUSE_SMALLEST).
    // Types that do not measure it answer 0.
    virtual unsigned heldVertexRoom() const { return 0; }
    virtual void copyPrimitiveOffset(const GEO_Primitive &src, int pointOffset) = 0;

    void copyAttributes(const GEO_Primitive &src);
    void copyFrom(const GEO_Primitive &src, int pointMapOffset);
    void copyFromOffset(const GEO_Primitive &src, int pointOffset);
};

class GEO_PrimList : public GB_ElementList {
public:
    GEO_Primitive *operator()(unsigned i) const
    {
        return static_cast<GEO_Primitive *>(GB_ElementList::operator()(i));
    }
    GEO_Primitive *entry(unsigned i) const
    {
        return static_cast<GEO_Primitive *>(GB_ElementList::entry(i));
    }
    GEO_Primitive *head(const GB_Group *g) const
    {
        return static_cast<GEO_Primitive *>(GB_ElementList::head(g));
    }
    GEO_Primitive *next(const GB_Element *e, const GB_Group *g) const
    {
        return static_cast<GEO_Primitive *>(GB_ElementList::next(e, g));
    }

    // Iteration by a mask of type identifiers, in list order.
    GEO_Primitive *head(unsigned mask) const;
    GEO_Primitive *tail(unsigned mask) const;
    GEO_Primitive *next(const GEO_Primitive *prim, unsigned mask) const;
    GEO_Primitive *prev(const GEO_Primitive *prim, unsigned mask) const;
};
