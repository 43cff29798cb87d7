// The metaball and meta superquadric of the utility detail. The factory
// counts them in the detail's metaball count and their destructors take
// them off again; a change notice that concerns them (a point notice only
// when it names their centre point) marks the detail's metaball display
// cache dirty.
#pragma once

#include "geo/GEO_PrimMetaBall.h"
#include "geo/GB_Group.h"
#include "gu/GU_PrimShell.h"
#include "math/UT_Matrix4.h"

class GU_Detail;

// Lowers the metaball count of the utility detail prim belongs to (none
// when the primitive sits in another kind of detail, as while a file is
// read into a scratch detail).
void GUforgetMetaball(GEO_Primitive *prim);
// Marks the metaball cache of prim's utility detail dirty.
void GUdirtyMetaCache(GEO_Primitive *prim, int mask);
// The utility detail prim belongs to, null in another kind of detail.
GU_Detail *GUmetaDetail(GEO_Primitive *prim);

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
    // A point notice concerns this primitive only when it names the centre
    // point; the centre of another metaball gets that metaball's own notice
    // from the detail.
    void notifyPointGroup(int mask, const GB_PointGroup *points) override
    {
        const GEO_Point *centre = this->getVertex(0).getPt();
        if (points && centre && points->contains(centre))
            GUdirtyMetaCache(this, mask);
    }
    void notifyPoint(int mask, const GEO_Point *point) override
    {
        if (point && point == this->getVertex(0).getPt())
            GUdirtyMetaCache(this, mask);
    }
    void notify(int mask) override { GUdirtyMetaCache(this, mask); }
    // The sphere's ray tree: the primitive's cached tree when it keeps one,
    // else a new tree over this primitive alone.
    GU_RayIntersect *getRayIntersector(int *created) override
    {
        return this->cachedRayIntersector(GUmetaDetail(this), created);
    }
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
