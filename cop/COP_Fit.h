// The corner pin operator: places its whole input image inside a
// quadrilateral of the output given by four corners (fractions of the
// output, y up), leaving the rest transparent black. The input's unit
// square is mapped onto the quadrilateral as a bilinear patch; every input
// pixel is carried forward as a small quadrilateral and spread over the
// output pixels it covers, partly covered pixels getting a share counted
// on an n x n grid of sample points.
#pragma once

#include "cop/COP_Unary.h"

class UT_Interrupt;

// Spreads an input image over the bilinear patch of four corners.
class COP_CornerPinEngine {
public:
    // The most sample points per axis (the menu stops at 7): each partly
    // covered pixel costs their square, so a typed AA Level of 30000 from a
    // synth would sample each edge pixel 9e8 times and hold the cook.
    enum { MAX_SAMPLES = 8 };

    // Sample points per axis in partly covered pixels; below 1 counts as
    // 1, above MAX_SAMPLES as MAX_SAMPLES.
    explicit COP_CornerPinEngine(short samplesPerAxis);

    // Corners as fractions of the output: 1 takes the input's bottom-left,
    // 2 its bottom-right, 4 its top-left and 3 its top-right corner.
    void setCorners(float x1, float y1, float x2, float y2, float x4,
                    float y4, float x3, float y3);

    // Clears out to transparent black and spreads in over it. Corners that
    // are not finite leave it clear. Polls interrupt (when set) every 32
    // input rows; an interrupt keeps the rows spread so far.
    void apply(const IMG_Raster &in, IMG_Raster &out,
               UT_Interrupt *interrupt) const;

    short getSamples() const { return mySamples; }

private:
    template <typename In, typename Out>
    void spreadRows(const IMG_Raster &in, IMG_Raster &out,
                    UT_Interrupt *interrupt) const;

    short mySamples;
    float myCorners[8]; // x1 y1 x2 y2 x4 y4 x3 y3
};

class COP_Fit : public COP_GeometricBase {
public:
    COP_Fit(OP_Network *parent, const char *name, OP_OperatorType *type);

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    void computeResolution(OP_Context &ctx) override;
    void changed(OP_Node *source, int event, intptr_t data) override;
    void clearCachedResolution() override {}
    void transformImage(IMG_Raster *in, IMG_Raster *out,
                        OP_Context &inputCtx) override;


private:
    int myShapeIndex;
};
