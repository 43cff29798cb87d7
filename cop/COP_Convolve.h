// Convolve: convolves its first input's image with the image of its second
// input as a kernel, per channel, each kernel pixel weighted by its value
// times a scale plus an offset and the sum divided by the kernel's sum.
#pragma once

#include "cop/COP_Unary.h"

class COP_Convolve : public COP_FilterBase {
public:
    COP_Convolve(OP_Network *parent, const char *name,
                 OP_OperatorType *type);
    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);
    int cookMyRaster(OP_Context &ctx) override;
    void processImage(IMG_Raster *image, OP_Context &ctx) override;

    // The kernel size asked of the kernel input for a request of width w
    // (or height) on a node of size full whose kernel input is k pixels;
    // 0 when a size is not positive.
    static int kernelSize(int w, int full, int k);

private:
    int myParm; // index of "mask"; "scale" follows
};
