// The null object: a plain transform on the geometry object, answering its
// type mask and keeping its own parameter index table. The bone, handle,
// blend and light objects have their own classes.
#pragma once

#include "obj/OBJ_Blend.h"
#include "obj/OBJ_Bone.h"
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

