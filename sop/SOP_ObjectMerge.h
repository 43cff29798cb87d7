// The object merge operator: the geometry of up to six SOPs inside other
// objects, fetched by cooking them (not through inputs) and merged in
// source order into its own output, optionally expressed in the space of
// a chosen object.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_ObjectMerge : public SOP_Node {
public:
    SOP_ObjectMerge(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    int cookGeometry(OP_Context &ctx) override;

    enum { SOURCES = 6 };
};

PRM_Template *SOPgetObjectMergeTemplates();
