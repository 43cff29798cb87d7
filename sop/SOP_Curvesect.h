// The curvesect operator: cuts the faces of its first input where they
// cross one cutter of its second input (keeping all, odd, even or none of
// the pieces, and optionally cutting the cutter too), or marks the
// crossings with points or refines the cutter surface there.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

// The folder switcher's value.
enum SOP_CurvesectOperation { SOP_CURVESECT_CUT = 0, SOP_CURVESECT_EXTRACT = 1 };

// The piece selections of "left" and "right".
enum SOP_CurvesectKeep {
    SOP_CURVESECT_KEEP_ALL = 0,
    SOP_CURVESECT_KEEP_ODD = 1,
    SOP_CURVESECT_KEEP_EVEN = 2,
    SOP_CURVESECT_KEEP_NONE = 3,
};

// Which inputs Extract marks.
enum SOP_CurvesectAffect {
    SOP_CURVESECT_AFFECT_LEFT = 0,
    SOP_CURVESECT_AFFECT_RIGHT = 1,
    SOP_CURVESECT_AFFECT_BOTH = 2,
};

class SOP_Curvesect : public SOP_Node {
public:
    SOP_Curvesect(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Curvesect() override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetCurvesectTemplates();
