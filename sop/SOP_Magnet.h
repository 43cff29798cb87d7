// The magnet operator: the meta primitives of input 1 are a field of
// influence; the points of input 0 inside it move, in proportion to the
// field, by the operator's transform, and their colours, normals and
// velocities may follow.
#pragma once

#include "sop/SOP_Node.h"

class GB_PrimitiveGroup;
class PRM_Template;

class SOP_Magnet : public SOP_Node {
public:
    SOP_Magnet(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Magnet() override;
    int cookGeometry(OP_Context &ctx) override;

private:
    // The parsed magnet group, for the length of a cook.
    const GB_PrimitiveGroup *myMagnetGroup = nullptr;
};

PRM_Template *SOPgetMagnetTemplates();
