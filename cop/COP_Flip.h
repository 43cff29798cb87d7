// Flip: mirrors its input's image left to right, top to bottom, or both
// (a half turn).
#pragma once

#include "cop/COP_Unary.h"

class COP_Flip : public COP_FilterBase {
public:
    COP_Flip(OP_Network *parent, const char *name, OP_OperatorType *type);
    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);
    void processImage(IMG_Raster *image, OP_Context &ctx) override;

private:
    int myParm; // index of "flipx"; "flipy" follows
};

// Mirrors the image in place: every row left to right (x), the rows top to
// bottom (y), at the image's depth.
void COPflipRaster(IMG_Raster *image, bool x, bool y);
