// Sharpen: sharpens its input's image with the image library's fixed 3 x 3
// sharpen filter, or with a kernel of its own whose negative side lobes
// fall off with the distance from the centre (radius, strength), limited
// to the channels of its mask.
#pragma once

#include <vector>

#include "cop/COP_Unary.h"

class COP_Sharpen : public COP_UnarySimple {
public:
    COP_Sharpen(OP_Network *parent, const char *name, OP_OperatorType *type);
    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);
    void processImage(IMG_Raster *image, OP_Context &ctx) override;
    // A band is sharpened with the rows its kernel reaches around it, so
    // that it equals the same rows of the full image.
    int cookMyRaster(OP_Context &ctx) override;
    // The rows the sharpening of a request reads beyond each of its rows.
    int kernelReach(const OP_Context &ctx);

    // The side of the kernel of radius r: 2 ceil(r) + 1 (0 for a radius
    // that is not finite and positive).
    static double kernelSide(double radius);
    // The n x n kernel of amount a and radius r in 12-bit fixed point
    // (4096 = 1), row-major, n = kernelSide(radius).
    static void buildKernel(double amount, double radius,
                            std::vector<int> &kernel);

private:
    // The strength and radius of a request (radius 0: the fixed filter).
    void settings(const OP_Context &ctx, double &amount, double &radius,
                  int &mask, bool &preview, int &fullWidth);
    int myParm; // index of "sharpen"; the others follow
};
