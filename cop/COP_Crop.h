// The crop and tile operator: cuts a window out of its input and repeats
// the input outside it. The window ("crop": x and y offset, width and
// height) is given in fractions of the input's size; the output has the
// window's size and holds the input laid down as tiles, wrapped around,
// starting at the offset. The input is cooked at the scale at which the
// window maps onto the requested output.
#pragma once

#include "cop/COP_Node.h"

class UT_Interrupt;

// Local variables of the crop operator.
enum COP_CropVariable { COP_VAR_IW = 200, COP_VAR_IH = 201 };
static_assert(COP_VAR_IW == 200 && COP_VAR_IH == 201,
              "crop variable ids are fixed");

class COP_Crop : public COP_Node {
public:
    COP_Crop(OP_Network *parent, const char *name, OP_OperatorType *type);

    static OP_TemplateChain *getTemplateChain();
    static OP_VariableChain *getVariableChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    float timedVariable(int index, const OP_Context &request) override;
    void computeResolution(OP_Context &ctx) override;
    void clearCachedResolution() override {}
    int cookMyRaster(OP_Context &ctx) override;

    // Fills target with tiles of source's whole image so that target pixel
    // (x, y) takes source pixel ((x + startX) mod sw, (y + startY) mod sh),
    // y counted from the bottom of the full image (target's band rows
    // included); the offsets are fractions of the source's size. Moves the
    // source's active region (the caller restores it). 0 when interrupted.
    static int tile(IMG_Raster &source, IMG_Raster &target, float xOffset,
                    float yOffset, UT_Interrupt *interrupt);

private:
    // The crop window's fractions at time.
    void window(float time, float v[4]);
    // The input's own resolution at time (0 x 0 without input; the input
    // is not asked while it is inside its own computation).
    int inputResolution(const OP_Context &request, int &w, int &h);

    int myMonitorIndex;
};
