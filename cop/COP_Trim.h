// The trim operator: cuts frames off the start and the end of its input's
// range (or sets the range outright); the frames themselves are not moved.
#pragma once

#include "cop/COP_Node.h"

class COP_Trim : public COP_Node {
public:
    COP_Trim(OP_Network *parent, const char *name, OP_OperatorType *type);

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    int getStartFrame() override;
    int getEndFrame() override;
    int cookMyRaster(OP_Context &ctx) override;

private:
    // Recomputes the range from the input at time; 0 without an input
    // (the range stays as it was).
    int updateRange(float time);

    int myReferenceIndex;
    int myRangeStart = 1, myRangeEnd = 1;
};
