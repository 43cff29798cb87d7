// The shift operator: moves its input in time, relative to the input's
// start or to an absolute frame, and can scroll the frames around inside
// the range as a loop.
#pragma once

#include "cop/COP_Node.h"

class COP_Shift : public COP_Node {
public:
    COP_Shift(OP_Network *parent, const char *name, OP_OperatorType *type);

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    int getStartFrame() override;
    int getEndFrame() override;
    int cookMyRaster(OP_Context &ctx) override;

    // The input frame shown at frame f for an input range s..e, the
    // node's start and a scroll.
    static int inputFrame(int f, int s, int e, int start, int scroll);

private:
    // Recomputes the range from the input at time; 0 without an input
    // (the range stays as it was).
    int updateRange(float time);

    int myReferenceIndex;
    int myRangeStart = 1, myRangeEnd = 1;
};
