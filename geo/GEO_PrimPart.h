// The particle system: a primitive whose vertices are particles. Live
// particles run in birth order; dead ones are kept, with their points and
// values, for reuse by later births.
#pragma once

#include "geo/GEO_PartRender.h"
#include "geo/GEO_Primitive.h"
#include "math/UT_Vector3.h"

// A vertex that carries its own list links. On the live list both links are kept; on the dead list
// myNext alone is used and myPrev stays null, so prev() is of no use there.
class GEO_Particle : public GEO_Vertex {
public:
    GEO_Particle *prev() const { return myPrev; }
    GEO_Particle *next() const { return myNext; }

private:
    friend class GEO_PrimPart;
    GEO_Particle *myPrev = nullptr;
    GEO_Particle *myNext = nullptr;
};

// Owns its particles through raw pointers: a particle sits in exactly one of the two lists until
// it is deleted, and pointers handed out by the accessors end with it.
class GEO_PrimPart : public GEO_Primitive {
public:
    explicit GEO_PrimPart(GEO_Detail *owner) : GEO_Primitive(owner) {}
    ~GEO_PrimPart() override { clearParticles(); }

    unsigned getTypeId() const override { return GEOPRIMPART; }
    int isDegenerate() const override { return 0; }
    int load(std::istream &is, int binary) override;
    void getBBox(UT_BoundingBox *box) const override;
    void enlargeBoundingSphere(UT_BoundingSphere &s) const override;
    UT_Vector3 baryCenter() const override;
    UT_Vector3 computeNormal() const override;
    void reverse() override;
    void addPointRefToGroup(GB_PointGroup &grp) const override;
    void replacePointRef(GB_Element *a, GB_Element *b) override;
    int deletePointGroupRefs(const GB_PointGroup &grp) override;
    int usesPoint(const GB_Element *pt) const override;
    // Dead particles count as vertices, so this can be above zero while headLive() is null.
    int getVertexCount() const override { return myLiveCount + myDeadCount; }
    int forEachVertex(int (*fn)(GB_Vertex &, void *), void *data) override;
    void deleteAllPointRefs(GB_Element *pt) override;
    int classFlag(int) const override { return 1; }
    void copyPrimitive(const GEO_Primitive &src, int mapOffset) override;
    GEO_Primitive *copy(int preserveShared = 0) const override;
    int evaluate(UT_Vector4 &out, float u, float v, int du, int dv) const override;
    // Evaluates the position alone and leaves the attribute values as the caller passed them.
    int evaluateWithAttributes(UT_Vector4 &out, GB_AttributeData &, const GB_AttribOffsetList &,
                               float u, float v, int du, int dv) const override
    {
        return evaluate(out, u, v, du, dv);
    }
    const GEO_Vertex &getVertex(unsigned i) const override;
    GEO_Vertex &getVertex(unsigned i) override;
    void copyPrimitiveOffset(const GEO_Primitive &src, int pointOffset) override;

    GEO_Particle *appendParticle(GEO_Point *pt);
    GEO_Particle *birthParticle();
    // Takes a live particle, as does deleteParticle(); the difference is that a killed one stays
    // allocated for birthParticle().
    void killParticle(GEO_Particle *p);
    void deleteParticle(GEO_Particle *p);
    void deleteLivePointRefs(const GB_Element *pt);
    void clearDead();
    void clearParticles();
    int getPositionBBox(UT_BoundingBox *box) const;

    GEO_Particle *headLive() const { return myHead; }
    GEO_Particle *tailLive() const { return myTail; }
    GEO_Particle *headDead() const { return myDead; }
    int getNumLive() const { return myLiveCount; }
    int getNumDead() const { return myDeadCount; }
    GEO_PartRender &getRenderAttribs() { return myRender; }
    const GEO_PartRender &getRenderAttribs() const { return myRender; }
    // The mask keeps the index within the two words: 2 reads word 0 and 3 reads word 1.
    unsigned utilityWord(int i) const { return myWords[i & 1]; }
    void setUtilityWord(int i, unsigned w) { myWords[i & 1] = w; }

private:
    void link(GEO_Particle *p);
    void unlink(GEO_Particle *p);
    void destroy(GEO_Particle *p);
    void copyFromPart(const GEO_PrimPart &s, int offset, int byOffset);

    GEO_PartRender myRender;
    // Head and tail are both null or both set between calls, and the tail's myNext is null.
    GEO_Particle *myHead = nullptr;
    GEO_Particle *myTail = nullptr;
    // Top of the dead stack, chained through myNext with the latest kill first.
    GEO_Particle *myDead = nullptr;
    // Word 0 is zeroed whenever link() or unlink() runs, so a value stored there lasts only until
    // the live list next changes; clearParticles() zeroes both.
    unsigned myWords[2] = {0, 0};
    // Both counts must match their lists exactly, since getVertex() walks that many links without
    // testing for null.
    int myLiveCount = 0;
    int myDeadCount = 0;
};
