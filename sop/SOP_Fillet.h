// Fillet: curves between consecutive faces or surfaces between consecutive
// hulls of each primitive subgroup, or from each to the last primitive of
// input 2.
#pragma once

#include "gu/spline/GU_Fillet.h"
#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Fillet : public SOP_Node {
public:
    SOP_Fillet(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Fillet() override;
    int cookGeometry(OP_Context &ctx) override;

private:
    // Everything after the copy and the group.
    void fillet(OP_Context &ctx, GB_PrimitiveGroup *group);
    void filletSubgroup(GB_Group *group, void *data);

    // Filled at every cook.
    GU_FilletParms myParms;
};

PRM_Template *SOPgetFilletTemplates();
