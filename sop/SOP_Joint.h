// Joint: in-between circles between each circle of the input and the next.
#pragma once

#include <memory>

#include "sop/SOP_Node.h"

class PRM_Template;
struct GU_JointParms;

class SOP_Joint : public SOP_Node {
public:
    SOP_Joint(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~SOP_Joint() override;
    int cookGeometry(OP_Context &ctx) override;

private:
    // The joint record, kept for the node's life.
    std::unique_ptr<GU_JointParms> myParms;
};

PRM_Template *SOPgetJointTemplates();
