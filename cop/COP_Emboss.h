// Emboss: lights B with the surface slopes that A carries (a bump map made
// by the bump operator), through the emboss rule of the image library.
#pragma once

#include "cop/COP_Binary.h"

class COP_Emboss : public COP_Binary {
public:
    COP_Emboss(OP_Network *parent, const char *name, OP_OperatorType *type);

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    void compositeInputs(IMG_Raster *b, IMG_Raster *a, short x, short y,
                         OP_Context &ctx) override;

private:
    int myParmBase;
};
