// Inside over: masks A by one channel of a third input, the matte, and lays
// the masked A over B.
#pragma once

#include "cop/COP_Binary.h"

class COP_InsideOver : public COP_Binary {
public:
    COP_InsideOver(OP_Network *parent, const char *name,
                   OP_OperatorType *type);

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    void compositeInputs(IMG_Raster *b, IMG_Raster *a, short x, short y,
                         OP_Context &ctx) override;
    int wantsPrivateA() override { return 1; }
    int prepareA(IMG_Raster *a, OP_Context &aRequest) override;

    // The matte's alpha replaced by its channel c (0 red .. 7 luminance)
    // in every pixel.
    static void selectMatteChannel(IMG_Raster *matte, int c);

private:
    int myParmBase;
};
