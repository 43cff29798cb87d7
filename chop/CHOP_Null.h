// The Null operator: its output is its input's clip itself, shared, so that
// a network keeps a fixed point other nodes refer to. With Cook Every
// Frame it cooks at every change of the play state, for consumers that
// need it current even when nothing pulls on it.
#pragma once

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetNullTemplates();

class CHOP_Null : public CHOP_Node {
public:
    CHOP_Null(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_Null() override;
    int cookMyChop(OP_Context &ctx) override;
    int usesRateMatch() const override { return 0; }
    // The gadget channel query goes to the input.
    OP_Node *getPanelSource(int channel, int &parmIndex) override;
    void opChanged(int event, intptr_t data = 0) override;

private:
    void updateRegistration();

    int myBase = -1;
};
