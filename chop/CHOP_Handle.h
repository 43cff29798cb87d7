// The Handle operator: poses a skeleton of bone objects (named by the Source
// pattern) so that the handle objects attached to the bones move toward
// their targets, and writes every bone's rotation as channels B:rx, B:ry,
// B:rz. Single Frame keeps the pose from cook to cook and improves it by a
// few passes per cook; range mode simulates the whole range from the Rest
// Angles.
#pragma once

#include <memory>
#include <vector>

#include "chop/CHOP_HandleSolver.h"
#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"
#include "util/UT_PatternList.h"

PRM_Template *CHOPgetHandleTemplates();

// Back to program start: the next Single Frame cook of any Handle node
// resets its pose (tests).
void CHOPresetHandleState();

class CHOP_Handle : public CHOP_Node {
public:
    CHOP_Handle(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_Handle() override;

    int cookMyChop(OP_Context &ctx) override;
    void checkTimeDependencies(int parms, int inputs, int extraInputs) override;

    const std::vector<std::unique_ptr<CHOP_HandleJoint>> &getJoints() const { return myJoints; }
    // The grab buttons: the picked bones of /obj, each name followed by a
    // space, written into Source or Fixed.
    void grab(int fixed);

private:
    int setupClip(OP_Context &ctx);
    // False, with the node's error, when the skeleton passes the budgets
    // or its bounds (or the frame's budget stopped the walk).
    bool buildSkeleton(OP_Context &ctx, int keepPose);
    void makeTracks(float time);
    void writeFrame(int sample);
    // False when the frame's budget (or the interrupt) stopped the passes.
    bool solveFrame(OP_Context &ctx, int passes, float delta);

    int myBase = -1;
    UT_PatternList mySourceNames{256};
    UT_PatternList myFixedNames{256};
    std::vector<std::unique_ptr<CHOP_HandleJoint>> myJoints;
    std::vector<std::unique_ptr<CHOP_HandleJoint>> myPool;
    std::vector<CHOP_HandleJoint *> myRoots;
    std::vector<CHOP_HandleJoint *> myJointPtrs;
};
