// The model operator: no parameters and no cook of its own. It is made
// hard-locked, so the geometry it holds (loaded with the project, or
// edited through the lock machinery) is its output.
#pragma once

#include "sop/SOP_Node.h"

class SOP_Model : public SOP_Node {
public:
    SOP_Model(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~SOP_Model() override;
    int cookGeometry(OP_Context &ctx) override;
};
