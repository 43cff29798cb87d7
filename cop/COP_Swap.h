// Channel swaps: swap rebuilds each pixel's four channels from the same
// pixel's channels, its luminance or a constant; swap2 rebuilds the
// channels of input 1's pixels from either input's channels, hue,
// saturation, value or luminance.
#pragma once

#include "cop/COP_Binary.h"
#include "cop/COP_Unary.h"

class COP_Swap : public COP_UnarySimple {
public:
    COP_Swap(OP_Network *parent, const char *name, OP_OperatorType *type);
    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *n, const char *name,
                              OP_OperatorType *t);
    void processImage(IMG_Raster *image, OP_Context &ctx) override;

private:
    int myFirst;
};

// The sources of swap2's channels (menu order).
enum COP_Swap2Source {
    COP_SWAP2_RED = 0,
    COP_SWAP2_GREEN = 1,
    COP_SWAP2_BLUE = 2,
    COP_SWAP2_ALPHA = 3,
    COP_SWAP2_HUE = 4,
    COP_SWAP2_SAT = 5,
    COP_SWAP2_VAL = 6,
    COP_SWAP2_LUM = 7,
    COP_SWAP2_SECOND = 8, // the same eight of input 2 follow
    COP_SWAP2_OFF = 16,
    COP_SWAP2_ON = 17
};
static_assert(COP_SWAP2_SECOND + COP_SWAP2_LUM + 1 == COP_SWAP2_OFF,
              "input 2's sources follow input 1's");

class COP_Swap2 : public COP_Binary {
public:
    COP_Swap2(OP_Network *parent, const char *name, OP_OperatorType *type);
    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *n, const char *name,
                              OP_OperatorType *t);
    void compositeInputs(IMG_Raster *b, IMG_Raster *a, short x, short y,
                         OP_Context &ctx) override;

private:
    int myFirst;
    int mySelect[4] = {COP_SWAP2_RED, COP_SWAP2_GREEN, COP_SWAP2_BLUE,
                       COP_SWAP2_ALPHA};
};
