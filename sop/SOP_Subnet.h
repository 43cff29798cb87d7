// The sub-network operator: a surface operator that is also a network of
// surface operators. Its output is a copy of the geometry of the child
// that carries the display flag; its inputs reach the children through
// the network's input connectors.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Subnet : public SOP_Node {
public:
    // Takes the operator table of the network that holds it as the table
    // of its children, which makes the input connectors.
    SOP_Subnet(OP_Network *parent, const char *name, OP_OperatorType *type);

    // A removed display child, or a change of which child displays, makes
    // the sub-network and what depends on it cook again.
    void childRemoved(OP_Node *child) override;
    void updateDisplayRenderChild(OP_Node *child) override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetSubnetTemplates();
