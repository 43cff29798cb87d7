// The time filter operator: blurs its one input over time, every output
// frame a weighted sum of the input frames around it. It is the stretch
// operator under another name: the same parameters, frame mapping, kernel
// and cook, with its first folder named "Timefilter".
#pragma once

#include "cop/COP_Stretch.h"

class COP_Timefilter : public COP_Stretch {
public:
    COP_Timefilter(OP_Network *parent, const char *name, OP_OperatorType *type);

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);
};
