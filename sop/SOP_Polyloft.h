// The loft operator: triangles joining consecutive faces of a group, or up
// to six point groups pair by pair. With a second (rest) input the loft is
// found on the rest geometry and rebuilt on the first input's points of the
// same numbers.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;
struct GU_LoftParms;

class SOP_Polyloft : public SOP_Node {
public:
    SOP_Polyloft(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Polyloft() override;
    int cookGeometry(OP_Context &ctx) override;

private:
    // Lofts on detail by the operator's mode; the severity.
    int loft(GU_Detail *detail, GU_LoftParms &parms, OP_Context &ctx);
};

PRM_Template *SOPgetPolyloftTemplates();
