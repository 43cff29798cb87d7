// The metaball and meta superquadric of the utility detail. The factory
// counts them in the detail's metaball count and their destructors take
// them off again; every change notice they get marks the detail's metaball
// display cache dirty.
#pragma once

#include "geo/GEO_PrimMetaBall.h"
#include "gu/GU_PrimShell.h"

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
    void notifyPointGroup(int mask, const GB_PointGroup *) override
    {
        GUdirtyMetaCache(this, mask);
    }
    void notifyPoint(int mask, const GEO_Point *) override { GUdirtyMetaCache(this, mask); }
    void notify(int mask) override { GUdirtyMetaCache(this, mask); }
};

class GU_PrimMetaBall : public GU_PrimMetaShell<GEO_PrimMetaBall> {
public:
    explicit GU_PrimMetaBall(GEO_Detail *owner) : GU_PrimMetaShell<GEO_PrimMetaBall>(owner) {}
};

class GU_PrimMetaSQuad : public GU_PrimMetaShell<GEO_PrimMetaSQuad> {
public:
    explicit GU_PrimMetaSQuad(GEO_Detail *owner) : GU_PrimMetaShell<GEO_PrimMetaSQuad>(owner) {}
};
