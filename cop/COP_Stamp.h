// Stamp: prints a brush image (input 2) onto the background (input 0) once
// for every pixel of a control image (input 1), centred at the matching
// position of the output and as strong as that pixel's alpha. The copies
// add colour, the background's colour, saturation or brightness.
#pragma once

#include <cstdint>

#include "cop/COP_Unary.h"

class UT_FrameBudget;
class UT_Interrupt;

class COP_Stamp : public COP_FilterBase {
public:
    COP_Stamp(OP_Network *parent, const char *name, OP_OperatorType *type);

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    void processImage(IMG_Raster *image, OP_Context &ctx) override;

    // The walks over the control image by the output's depth; false when
    // interrupted or stopped by the frame's budget.
    bool stamp8(IMG_Raster *out, const IMG_Raster *control,
                const IMG_Raster *brush);
    bool stamp16(IMG_Raster *out, const IMG_Raster *control,
                 const IMG_Raster *brush);
    // One brush printed centred at (x, y) with strength w.
    void stampBrush8(IMG_Raster *out, const IMG_Raster *brush, int x, int y,
                     int64_t w);
    void stampBrush16(IMG_Raster *out, const IMG_Raster *brush, int x, int y,
                      int64_t w);

private:
    template <typename P>
    bool walk(IMG_Raster *out, const IMG_Raster *control,
              const IMG_Raster *brush);
    template <typename P>
    void print(IMG_Raster *out, const IMG_Raster *brush, int x, int y,
               int64_t w);

    int myParmBase;
    // The settings of the cook in progress.
    float myWeight = 0;
    int myApply = 0;
    int myKeepAlpha = 0;
    UT_Interrupt *myBoss = nullptr;
    UT_FrameBudget *myBudget = nullptr;
    bool myStopped = false;
};
