// The scale operator: changes the resolution of its input by a factor per
// axis. By default it asks its input for the image at the scaled size with
// the resampling filter it names; "In Place" cooks the input at (at most)
// the input's own size and resamples that image itself.
#pragma once

#include "cop/COP_Unary.h"

class COP_Scale : public COP_UnarySimple {
public:
    COP_Scale(OP_Network *parent, const char *name, OP_OperatorType *type);

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    void computeResolution(OP_Context &ctx) override;
    int cookMyRaster(OP_Context &ctx) override;
    // The input's pixels are what was asked for: nothing more to do.
    void processImage(IMG_Raster *, OP_Context &) override {}
    void setInputRequest(OP_Context &) override {}
    // Cooks the input at its own size (or the scaled-down size) and
    // resamples its image to the request.
    int cookInPlace(OP_Context &ctx);

private:
    void factors(float time, double &sx, double &sy);
    int myScaleIndex;
};
