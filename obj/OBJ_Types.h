// The object types that are plain transforms so far: null, bone, handle
// and blend (on the geometry object) and the light and ambient light (on
// the camera). Each answers its type mask and keeps its own parameter index
// table.
#pragma once

#include "obj/OBJ_Camera.h"
#include "obj/OBJ_Geometry.h"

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
using OBJ_Blend =
    OBJ_TypedObject<OBJ_MASK_BLEND | OBJ_MASK_GEOMETRY, OBJ_Geometry>;
using OBJ_Light = OBJ_TypedObject<OBJ_MASK_LIGHT | OBJ_MASK_CAMERA, OBJ_Camera>;
using OBJ_Ambient = OBJ_TypedObject<OBJ_MASK_LIGHT, OBJ_Camera>;
