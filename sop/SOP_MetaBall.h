// The metaball operator: one meta primitive, a metaball when both
// exponents are 1 and a meta superquadric otherwise, placed by its centre
// and radii, with a weight and a falloff kernel.
#pragma once

#include "sop/SOP_Node.h"

class PRM_ChoiceList;
class PRM_Template;

class SOP_MetaBall : public SOP_Node {
public:
    SOP_MetaBall(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_MetaBall() override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetMetaBallTemplates();
// The falloff kernels of the kernel list (token and label of each), for
// every operator with a kernel parameter.
PRM_ChoiceList &SOPmetaKernelMenu();
