// Blur: softens its input's image either with the fast recursive blur of
// the image library (one amount from 0 to 1, limited to chosen channels)
// or with a separable resampling filter (box, Gaussian, Bartlett, sinc,
// Catmull-Rom, Hanning or Blackman) of its own width in each direction.
// A preview cooked below the natural width blurs in proportion.
#pragma once

#include "cop/COP_Unary.h"

class COP_Blur : public COP_FilterBase {
public:
    COP_Blur(OP_Network *parent, const char *name, OP_OperatorType *type);
    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);
    void processImage(IMG_Raster *image, OP_Context &ctx) override;

    // The fast blur's amount for a request w pixels wide of an image whose
    // natural width is natural: amount ^ sqrt(natural / w) below it.
    static float previewAmount(float amount, int w, int natural);

private:
    int myParm; // index of "xfilter"; yfilter, blur, mask and size follow
};
