// Bridge: a skin surface across each set of two or more curves, with
// control over how it leaves the first, middle and last curves.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Bridge : public SOP_Node {
public:
    SOP_Bridge(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Bridge() override;
    int cookGeometry(OP_Context &ctx) override;

private:
    // Everything after the copy and the group.
    void bridge(OP_Context &ctx, GB_PrimitiveGroup *group);
    // data: the cook's interrupt, which the bridge polls.
    void bridgeSubgroup(GB_Group *group, void *interrupt);

    // Evaluated by every cook.
    int myOrder = 4, mySections = 4, myCircular = 0, myFrenet = 1, myCurvature = 0;
    int myDivisions = 10, mySharp = 1;
    float myTolerance = 0.001f;
    float myRotate[3] = {0, 0, 0}, myScaleT[3] = {1, 1, 1}, myScaleC[3] = {1, 1, 1};
};

PRM_Template *SOPgetBridgeTemplates();
