// The time warp operator: shows, at every pixel, a frame of the image
// sequence of input 0 chosen by the brightness of the same pixel of the
// warp map (input 1). Black shows the frame of "Black pixels", white the
// frame of "White pixels", and the levels between blend the two nearest
// whole frames between them.
#pragma once

#include "cop/COP_Node.h"

// Items of the start and end menus: the loop modes of the temporal filter,
// and "Black", which leaves frames outside the range transparent.
enum COP_TimaEnd {
    COP_TIMA_CLAMP = 0,
    COP_TIMA_LOOP = 1,
    COP_TIMA_BOUNCE = 2,
    COP_TIMA_BLACK = 3
};
static_assert(COP_TIMA_BLACK == 3,
              "\"Black\" is the loop mode that passes frames on");

class COP_Tima : public COP_Node {
public:
    COP_Tima(OP_Network *parent, const char *name, OP_OperatorType *type);

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    int cookMyRaster(OP_Context &ctx) override;

private:
    int myBlackIndex;
};
