// Stitch: joins neighbouring surfaces and faces of the input along their U
// or V boundaries, in runs of primitives; with a second input, every
// primitive is joined to that input's last primitive.
#pragma once

#include "gu/spline/GU_Stitch.h"
#include "sop/SOP_Node.h"

#include <vector>

class PRM_Template;

class SOP_Stitch : public SOP_Node {
public:
    SOP_Stitch(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Stitch() override;
    int cookGeometry(OP_Context &ctx) override;

    // The record the last cook filled (for tests and the viewers).
    const GU_StitchParms &stitchParms() const { return myParms; }

private:
    void stitchRun(GB_Group *run, void *data);

    GU_StitchParms myParms;
    // The output groups of the runs, emptied at the start of each cook.
    std::vector<GB_Group *> myRuns;
};

PRM_Template *SOPgetStitchTemplates();
