// The boolean operator: union, intersection, either difference or the cut
// edges of two polygonal solids, by the quad-edge polygon boolean.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Boolean : public SOP_Node {
public:
    SOP_Boolean(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Boolean() override;
    int cookGeometry(OP_Context &ctx) override;

    // The polygon boolean's code of an Operation menu index; -1 outside the
    // menu. Union and Intersect swap places between the two orders.
    static int operationCode(int menuIndex);
};

PRM_Template *SOPgetBooleanTemplates();
