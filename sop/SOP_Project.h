// The project operator: turns the faces of its first input into trim
// profiles on the spline surfaces of its second (a copy of which is the
// output), cast along a direction or read parametrically, paired with the
// surfaces in one of four cycles.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

// The "cycle" menu.
enum SOP_ProjectCycle {
    SOP_PROJECT_ALL_SEQUENCE = 0,  // all faces onto each surface at once
    SOP_PROJECT_ALL_OVERLAP = 1,   // all faces onto each surface, one at a time
    SOP_PROJECT_ONE_EACH = 2,      // face k onto surface k
    SOP_PROJECT_CYCLED = 3,        // every surface a face, the faces repeating
};

// The "axis" menu.
enum SOP_ProjectAxis {
    SOP_PROJECT_AXIS_X = 0,
    SOP_PROJECT_AXIS_Y = 1,
    SOP_PROJECT_AXIS_Z = 2,
    SOP_PROJECT_FACE_NORMAL = 3,
    SOP_PROJECT_MINIMUM = 4,
    SOP_PROJECT_USER = 5,
};

class SOP_Project : public SOP_Node {
public:
    SOP_Project(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Project() override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetProjectTemplates();
