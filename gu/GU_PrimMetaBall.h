// The metaball and meta superquadric of the utility detail. The factory
// counts them in the detail's metaball count and their destructors take
// them off again; every change notice they get marks the detail's metaball
// display cache dirty.
#pragma once

#include "geo/GEO_PrimMetaBall.h"
#include "gu/GU_PrimShell.h"
#include "math/UT_Matrix4.h"

class GU_Detail;

// Lowers the metaball count of the utility detail prim belongs to (none
// when the primitive sits in another kind of detail, as while a file is
// read into a scratch detail).
void GUforgetMetaball(GEO_Primitive *prim);
// Marks the metaball cache of prim's utility detail dirty.
void GUdirtyMetaCache(GEO_Primitive *prim, int mask);

template <typename GEO> class GU_PrimMetaShell : public GU_PrimShell<GEO> {
public:
    explicit GU_PrimMetaShell(GEO_Detail *owner) : GU_PrimShell<GEO>(owner) {}
    ~GU_PrimMetaShell() override { GUforgetMetaball(this); }

    using GU_PrimShell<GEO>::notify;

    void notifyTranslate(int mask, const UT_Vector3 &) override { GUdirtyMetaCache(this, mask); }
    void notifyTransform(int mask, const UT_Matrix4 &, int) override
    {
        GUdirtyMetaCache(this, mask);
    }
    // Every notice marks the detail's metaball cache dirty, whichever
    // points it names: the cache is one surface of all the detail's
    // metaballs.
    void notifyPointGroup(int mask, const GB_PointGroup *) override
    {
        GUdirtyMetaCache(this, mask);
    }
    void notifyPoint(int mask, const GEO_Point *) override { GUdirtyMetaCache(this, mask); }
    void notify(int mask) override { GUdirtyMetaCache(this, mask); }
};

// What the metaball builder makes: with a centre point the primitive uses
// it and keeps the 3x3 part of the transform; without one it gets a new
// point and the whole transform.
struct GU_MetaBallParms {
    GU_Detail *gdp = nullptr;
    GEO_Point *centre = nullptr;
    UT_Matrix4 xform;
    float weight = 2.0f;
    GU_MetaBallParms() { xform.identity(); }
};

struct GU_MetaSQuadParms : GU_MetaBallParms {
    float xyExponent = 1.0f;
    float zExponent = 1.0f;
};

class GU_PrimMetaBall : public GU_PrimMetaShell<GEO_PrimMetaBall> {
public:
    explicit GU_PrimMetaBall(GEO_Detail *owner) : GU_PrimMetaShell<GEO_PrimMetaBall>(owner) {}
    // The new metaball with its kernel looked up by name; null without a
    // detail.
    static GU_PrimMetaBall *build(const GU_MetaBallParms &parms, const char *kernelName);
};

class GU_PrimMetaSQuad : public GU_PrimMetaShell<GEO_PrimMetaSQuad> {
public:
    explicit GU_PrimMetaSQuad(GEO_Detail *owner) : GU_PrimMetaShell<GEO_PrimMetaSQuad>(owner) {}
    static GU_PrimMetaSQuad *build(const GU_MetaSQuadParms &parms, const char *kernelName);
};
