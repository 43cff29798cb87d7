// The instance operator: its output is the cooked detail of a SOP inside
// another object (by default that object's display SOP), shown as it is,
// not copied, for as long as the link holds.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Instance : public SOP_Node {
public:
    SOP_Instance(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Instance() override;
    int cookGeometry(OP_Context &ctx) override;

    static void buildObjectMenu(void *owner, PRM_Name *items, int max, int,
                                int);
    static void buildSopMenu(void *owner, PRM_Name *items, int max, int, int);
};

PRM_Template *SOPgetInstanceTemplates();
