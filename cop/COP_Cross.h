// Cross: dissolves between B and A by a factor from 0 (B) to 1 (A where A
// lies, black elsewhere).
#pragma once

#include "cop/COP_Binary.h"

class COP_Cross : public COP_Binary {
public:
    COP_Cross(OP_Network *parent, const char *name, OP_OperatorType *type);

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    void compositeInputs(IMG_Raster *b, IMG_Raster *a, short x, short y,
                         OP_Context &ctx) override;
    // The factor used at time: cross limited to 0..1 (0 for a value that
    // is no number).
    float getFade(float time);

private:
    int myParmBase;
};
