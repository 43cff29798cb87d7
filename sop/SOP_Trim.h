// Trim: turns the profile curves of NURB and Bezier surfaces into trim
// regions (keeping the outside, the inside or the curves' natural side),
// removes profiles from regions, or sets a surface's trim level.
#pragma once

#include "sop/SOP_Node.h"

struct CH_LocalVariable;
class GD_Primitive;
class GD_TrimCurveNetwork;
class GEO_Profiles;
class PRM_Template;

class SOP_Trim : public SOP_Node {
public:
    // The operation menu, in order; 5 is a stored value the menu does not
    // offer (rebuild natural regions from the current loops).
    enum Operation {
        TRIM_KEEP_OUTSIDE = 0,
        TRIM_KEEP_INSIDE = 1,
        TRIM_KEEP_NATURAL = 2,
        TRIM_UNTRIM = 3,
        TRIM_CHANGE_ALTITUDE = 4,
        TRIM_REBUILD_NATURAL = 5,
    };

    SOP_Trim(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Trim() override;
    int cookGeometry(OP_Context &ctx) override;
    float evalVariableValue(int index) override;
    using SOP_Node::evalVariableValue;

    // One profile made into a region, or removed from the regions.
    void trimProfile(GD_Primitive *curve, GEO_Profiles *profiles, int operation);

private:
    GEO_Profiles *myProfiles = nullptr; // the surface being processed
};

PRM_Template *SOPgetTrimTemplates();
const CH_LocalVariable *SOPgetTrimVariables();
