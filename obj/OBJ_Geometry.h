// The geometry object: an object whose surface network supplies the
// geometry to draw, with a material, a light mask selecting the lights
// that illuminate it, and copies placed by channels. Null, bone, handle and
// blend objects derive from it.
#pragma once

#include "obj/OBJ_Node.h"

class OBJ_Geometry : public OBJ_Node {
public:
    OBJ_Geometry(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~OBJ_Geometry() override;

    int getObjectType() const override { return OBJ_MASK_GEOMETRY; }
    int *getParmIndexCache() const override;
    int usesLights() const override { return 1; }
    // The composite operator named by "material" (relative to the root's
    // "comp" network), or null.
    OP_Node *getMaterial(float time) override;
    // Lights (type mask bit 8) whose name the light mask selects.
    int isLitBy(OBJ_Node *light, float time) override;
    void addDisplayDependencies(OP_Context &ctx) override;
    void opChanged(int event, intptr_t data = 0) override;

    int getMaterialBoolean() const { return myHasMaterial; }

protected:
    signed char myHasMaterial = -1;
};
