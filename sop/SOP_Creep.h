// Creep: lays the geometry of input 1 onto the path surface of input 2,
// placed in the surface's parameter space.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;
struct GU_CreepParms;

class SOP_Creep : public SOP_Node {
public:
    SOP_Creep(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Creep() override;
    int cookGeometry(OP_Context &ctx) override;
    // The Initialize menu: fills the placement (item 0) or keeps the
    // proportions (item 1), writing translate, rotate and scale.
    static int initializeCallback(void *node, int item, float time);

private:
    bool cookCreep(OP_Context &ctx, int fill, int keepProportions, GU_CreepParms &parms);
};

PRM_Template *SOPgetCreepTemplates();
