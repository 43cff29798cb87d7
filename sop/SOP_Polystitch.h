// Polystitch: closes cracks between polygons by joining the boundary edges
// that lie within a tolerance.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Polystitch : public SOP_Node {
public:
    SOP_Polystitch(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Polystitch() override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetPolystitchTemplates();
