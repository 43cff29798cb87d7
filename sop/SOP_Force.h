// The force operator: writes radial and directional force strengths as
// primitive attributes on the metaballs of its input, which the particle
// system reads as force fields. Other primitives pass through.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;
struct CH_LocalVariable;

// Bits of the attribute mask the operator keeps between cooks.
enum SOP_ForceMask { SOP_FORCE_RADIAL = 1, SOP_FORCE_DIRECTIONAL = 2 };
static_assert(SOP_FORCE_RADIAL == 1 && SOP_FORCE_DIRECTIONAL == 2,
              "force mask bits");

class SOP_Force : public SOP_Node {
public:
    SOP_Force(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Force() override;
    int cookGeometry(OP_Context &ctx) override;

private:
    int myMask = -1;
};

PRM_Template *SOPgetForceTemplates();
// RADIAL, DIRX … NPY. The node keeps the base's answer for them (0).
const CH_LocalVariable *SOPgetForceVariables();
