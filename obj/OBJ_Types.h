// The object types that are plain transforms so far: null, bone and handle
// (on the geometry object). Each answers its type mask and keeps its own
// parameter index table. The blend and the light objects have their own
// classes.
#pragma once

#include "obj/OBJ_Blend.h"
#include "obj/OBJ_Geometry.h"
#include "obj/OBJ_Light.h"

template <int MASK, typename BASE>
class OBJ_TypedObject : public BASE {
public:
    OBJ_TypedObject(OP_Network *parent, const char *name,
                    OP_OperatorType *type)
        : BASE(parent, name, type)
    {
    }
    int getObjectType() const override { return MASK; }
    int *getParmIndexCache() const override
    {
        static int *cache =
            OP_ParmOwner::allocIndexCache(OBJ_NUM_PARM_SLOTS);
        return cache;
    }
};

using OBJ_Null = OBJ_TypedObject<OBJ_MASK_GEOMETRY, OBJ_Geometry>;
using OBJ_Bone = OBJ_TypedObject<OBJ_MASK_BONE | OBJ_MASK_GEOMETRY, OBJ_Geometry>;
using OBJ_Handle =
    OBJ_TypedObject<OBJ_MASK_HANDLE | OBJ_MASK_GEOMETRY, OBJ_Geometry>;

