// The texture map operator: pulls a quadrilateral of its input, given by
// four corners (fractions of the input, y up), out to the whole output; the
// output's corners read at the quadrilateral's corners and everything
// between is interpolated bilinearly. Unfiltered, an output pixel takes the
// input pixel under its corner; filtered, it averages bilinear samples on
// a unit grid over the box of input positions it covers (the input is then
// cooked at its own resolution).
#pragma once

#include <cstdint>

#include "cop/COP_Unary.h"

class UT_Interrupt;

class COP_TextureMapEngine {
public:
    void setFilter(short filter) { myFilter = filter; }
    // Corners in input pixels: 1 for the output's bottom-left, 2 its
    // bottom-right, 4 its top-left and 3 its top-right corner.
    void setCorners(short x1, short y1, short x2, short y2, short x4,
                    short y4, short x3, short y3);
    // Writes every pixel of out (from the first row up to an interrupt,
    // polled every 32 rows when interrupt is set).
    void apply(const IMG_Raster &in, IMG_Raster &out,
               UT_Interrupt *interrupt) const;

private:
    template <typename In, typename Out>
    void mapRows(const IMG_Raster &in, IMG_Raster &out,
                 UT_Interrupt *interrupt) const;

    short myFilter = 1;
    short myCorners[8] = {0, 0, 0, 0, 0, 0, 0, 0}; // x1 y1 x2 y2 x4 y4 x3 y3
};

class COP_Map : public COP_GeometricBase {
public:
    COP_Map(OP_Network *parent, const char *name, OP_OperatorType *type);

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    void computeResolution(OP_Context &ctx) override;
    void changed(OP_Node *source, int event, intptr_t data) override;
    void clearCachedResolution() override {}
    void setInputRequest(COP_Node *input, OP_Context &inputCtx,
                         OP_Context &ctx) override;
    void transformImage(IMG_Raster *in, IMG_Raster *out,
                        OP_Context &inputCtx) override;

    // "Texture Map Source" for input 0, null for any other.
    static const char *inputLabel(int index);

    // A corner fraction of an input side in pixels, truncated toward zero
    // and kept within the 16-bit range (not a number gives 0).
    static short cornerPixel(float fraction, int side);

private:
    int myShapeIndex;
};
