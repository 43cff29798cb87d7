// The treatment operator: inverts, edge-masks and colour-corrects each of
// its two inputs on its own (scale, offset, saturation and a hue shift
// that keeps luminance, folded into one colour matrix), then builds every
// output channel from any channel of either image or a constant.
#pragma once

#include <vector>

#include "cop/COP_Binary.h"
#include "img/IMG_Raster.h"

// A 4 x 4 colour matrix applied to the row vector (r, g, b, 1).
struct COP_ColorMatrix {
    float m[4][4];

    static COP_ColorMatrix identity();
    // this = this x n: n is applied after this.
    void multiply(const COP_ColorMatrix &n);
    void scale(float r, float g, float b);
    // Adds (r, g, b) x 255.
    void offset(float r, float g, float b);
    // Pulls towards the luminance grey (0 grey, 1 unchanged).
    void saturate(float s);
    // Turns the hue by degrees about the grey axis, keeping luminance.
    void hueShift(float degrees);
    // The matrix applied to each pixel's r, g, b (truncated to 0..255).
    void apply(UT_RGBA *pixels, long count) const;
};

class COP_Treatment : public COP_Binary {
public:
    COP_Treatment(OP_Network *parent, const char *name, OP_OperatorType *type);

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    // A band with an edge pass on is cut from the full image, since the
    // pass compares each row with the one above it.
    int cookMyRaster(OP_Context &ctx) override;
    void compositeInputs(IMG_Raster *b, IMG_Raster *a, short x, short y,
                         OP_Context &ctx) override;

    // The edge pass: clears (all four bytes) every pixel of rows 0 .. h - 2
    // and columns 0 .. w - 2 whose luminance step to its left and upper
    // neighbours is below the threshold. Row buffers are the caller's.
    static void edgePass(IMG_Raster *image, float threshold,
                         std::vector<float> &current,
                         std::vector<float> &previous);
    // The output channels chosen from (A.r, A.g, A.b, A.a, B.r, B.g, B.b,
    // B.a, 0, 255), pixels paired by buffer order.
    static void combine(UT_RGBA *b, long bCount, const UT_RGBA *a,
                        long aCount, const int select[4]);

private:
    // Invert, edge and colour steps of one input (parameters at offset
    // first from "ainvert"); answers whether any step applies.
    bool wantsTreatment(int first, float t);
    void treat(IMG_Raster *image, int first, float t);

    int myParmBase;
    std::vector<float> myRow;
    std::vector<float> myPrevRow;
    // The treated 8-bit copy of A, and the 8-bit copy of a 16-bit B.
    IMG_Raster myScratchA;
    IMG_Raster myScratchB;
};
