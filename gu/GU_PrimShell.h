// The utility layer of a primitive type whose own conversion, normal and
// ray test live with the type: the geometry class joined with the utility
// interface, every slot answering "nothing done" (null, 0) until the type
// fills it.
#pragma once

#include "gu/GU_Primitive.h"

class GEO_Detail;

template <typename GEO> class GU_PrimShell : public GEO, public GU_Primitive {
public:
    explicit GU_PrimShell(GEO_Detail *owner) : GEO(owner) {}

    using GEO::notify;

    GEO_PrimitiveInterface *castToGUPrimitive() override { return this; }
    GEO_Primitive *convert(GU_ConvertParms &, GB_PointGroup *) override { return nullptr; }
    GEO_Primitive *convertNew(GU_ConvertParms &) override { return nullptr; }
    GEO_Primitive *getPrimitive() override { return this; }
    void accumulateNormal(int) override {}
    int intersectRay(const UT_Vector3 &, const UT_Vector3 &, float, float, float *, UT_Vector3 *,
                     UT_Vector3 *, int = 0, float * = nullptr, float * = nullptr,
                     int = 0) override
    {
        return 0;
    }
    // A new tree over this primitive alone, which the caller deletes.
    GU_RayIntersect *getRayIntersector(int *created) override
    {
        if (created)
            *created = 1;
        return newRayIntersector(0);
    }
};
