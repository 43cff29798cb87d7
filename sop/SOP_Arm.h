// The arm operator: a jointed human arm (clavicle, upper arm, forearm and
// hand with shoulder, elbow and wrist joints) reaching for an end affector,
// as capture ellipses or capture regions for skinning. It keeps the solved
// joint angles for the expression language's arm function.
#pragma once

#include "gu/gen/GU_Arm.h"
#include "sop/SOP_ExprFunctions.h"
#include "sop/SOP_Node.h"

class PRM_Name;
class PRM_Template;

class SOP_Arm : public SOP_Node, public SOP_ArmStateSource {
public:
    SOP_Arm(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Arm() override;
    int cookGeometry(OP_Context &ctx) override;

    // The last cook's joint values (zeros before the first cook).
    const float *getArmState() const override { return myState.values; }

    // The affector menu: "useend" "Use Channels Below", a separator, then
    // the objects of the root's "obj" network.
    static void buildAffectorMenu(void *owner, PRM_Name *items, int max, int, int);

private:
    // The named object's transform relative to this node's object and its
    // rotation angles (degrees); false when it cannot be had.
    bool affectorFromObject(const char *name, OP_Context &ctx, UT_Matrix4 &xform,
                            float angles[3]);

    GU_ArmResult myState;
};

PRM_Template *SOPgetArmTemplates();
