// The sweep operator: copies of its first input placed along the path
// faces of its second, optionally turned towards the points of reference
// faces (third input), collected in groups or skinned into surfaces, with
// a fast mode that moves the copies of a kept result.
#pragma once

#include <memory>

#include "gu/GU_Detail.h"
#include "gu/spline/GU_Sweep.h"
#include "sop/SOP_Node.h"

class PRM_Template;
struct CH_LocalVariable;

// The sweep's local variables, by identifier.
enum SOP_SweepVariable {
    SOP_SWEEP_PT = 0,   // point index along the current path
    SOP_SWEEP_NPT = 1,  // points of the current path
    SOP_SWEEP_PATH = 2, // number of the current path
    SOP_SWEEP_PCT = 4   // PT / NPT
};
static_assert(SOP_SWEEP_PT == 0 && SOP_SWEEP_PATH == 2 && SOP_SWEEP_PCT == 4,
              "sweep variable identifiers are stored");

class SOP_Sweep : public SOP_Node {
public:
    SOP_Sweep(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Sweep() override;
    int cookGeometry(OP_Context &ctx) override;
    float evalVariableValue(int index) override;
    using SOP_Node::evalVariableValue;

    // The per-point values the engine asks for: the path's point attribute
    // when it has one, else the parameter at that point.
    static float twistAtPoint(void *node, int path, int point, int count);
    static float scaleAtPoint(void *node, int path, int point, int count);
    static float rollAtPoint(void *node, int path, int point, int count);

private:
    float valueAtPoint(const char *parm, int attribOffset, int path, int point, int count);

    int myPath = 0, myPoint = 0, myCount = 0;
    bool myVarUsed = false;
    float myCookTime = 0.0f;
    GU_SweepParms myParms;
    std::unique_ptr<GU_Detail> myCache;
    int myPrevSkin = -1;
    int myScaleOffset = -1, myTwistOffset = -1, myRollOffset = -1;
};

PRM_Template *SOPgetSweepTemplates();
const CH_LocalVariable *SOPgetSweepVariables();
