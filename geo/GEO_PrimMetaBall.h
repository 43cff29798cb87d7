// The metaball and the meta superquadric: spheres that carry the metaball
// interface and own a density object.
#pragma once

#include "geo/GEO_MetaPrim.h"
#include "geo/GEO_TransformPrim.h"

class GEO_PrimMetaBall : public GEO_PrimSphere, public GEO_MetaPrim {
public:
    explicit GEO_PrimMetaBall(GEO_Detail *owner);
    ~GEO_PrimMetaBall() override;

    unsigned getTypeId() const override { return GEOPRIMMETABALL; }
    int isDegenerate() const override;
    void copyPrimitive(const GEO_Primitive &src, int mapOffset) override;
    GEO_Primitive *copy(int preserveShared = 0) const override;
    // Converting this to the second base can shift the address, so code that holds a GEO_Primitive
    // pointer must come through here; a reinterpreting cast would land on the wrong subobject.
    GEO_MetaPrim *castToMetaPrim() override { return this; }
    const GEO_MetaPrim *castToMetaPrim() const override { return this; }
    void stashed(int on) override;
    void copyPrimitiveOffset(const GEO_Primitive &src, int pointOffset) override;
    int loadExtra(std::istream &is, int binary) override;

    int configureDensity() override;
    // Hands out the member pointer itself, not a copy, so a caller works on the object this
    // primitive holds and must not keep the pointer beyond the primitive's life.
    GEO_MetaLeaf *getDensity() const override { return myDensity; }

private:
    GEO_MetaBallDensity *myDensity;
    unsigned char myMetaStashed;
};

// Has the same bases and the same overrides as GEO_PrimMetaBall and adds two exponents. The
// classes are siblings that share no code here, so a change to the common interface has to be made
// in both.
class GEO_PrimMetaSQuad : public GEO_PrimSphere, public GEO_MetaPrim {
public:
    explicit GEO_PrimMetaSQuad(GEO_Detail *owner);
    ~GEO_PrimMetaSQuad() override;

    unsigned getTypeId() const override { return GEOPRIMMETASQUAD; }
    int isDegenerate() const override;
    void copyPrimitive(const GEO_Primitive &src, int mapOffset) override;
    GEO_Primitive *copy(int preserveShared = 0) const override;
    GEO_MetaPrim *castToMetaPrim() override { return this; }
    const GEO_MetaPrim *castToMetaPrim() const override { return this; }
    void stashed(int on) override;
    void copyPrimitiveOffset(const GEO_Primitive &src, int pointOffset) override;
    int loadExtra(std::istream &is, int binary) override;

    int configureDensity() override;
    GEO_MetaLeaf *getDensity() const override { return myDensity; }

    float getXYExponent() const { return myXY; }
    float getZExponent() const { return myZ; }
    // Stores e as given: the setter neither clamps it nor calls configureDensity.
    void setXYExponent(float e) { myXY = e; }
    void setZExponent(float e) { myZ = e; }

private:
    void copyFields(const GEO_Primitive &src);

    float myXY;
    float myZ;
    unsigned myMetaStashed;
    GEO_MetaSQuadDensity *myDensity;
};
