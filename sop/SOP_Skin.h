// Skin: surfaces through cross-section curves (or stacked surfaces), one
// per run of primitives, or one Gordon surface through a network of U and
// V cross-sections.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;
class GU_SkinNetworkParms;

class SOP_Skin : public SOP_Node {
public:
    SOP_Skin(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Skin() override;
    int cookGeometry(OP_Context &ctx) override;

private:
    void skinRun(GB_Group *run, void *data);
};

PRM_Template *SOPgetSkinTemplates();
