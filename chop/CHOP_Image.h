// The Image operator: the pixels of a composite operator's cooked image as
// channels. Without an input it reads one pixel, a row, a column, a block
// of rows or the whole image (one channel per component and row); with an
// input it reads the pixels at the U and V positions of the input's first
// two channels, sample by sample, nearest or interpolated. Positions past
// an edge follow that edge's rule: Hold, Cycle, Mirror or Default Color.
#pragma once

#include <vector>

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"

class IMG_Raster;

PRM_Template *CHOPgetImageTemplates();

// Edge rules of the Extend page, by menu position.
enum CHOP_ImageEdge {
    CHOP_IMAGE_HOLD = 0,
    CHOP_IMAGE_CYCLE = 1,
    CHOP_IMAGE_MIRROR = 2,
    CHOP_IMAGE_DEFAULT = 3
};
static_assert(CHOP_IMAGE_DEFAULT == 3, "edge rules keep their menu positions");

// The edge rule for a pixel index along a side of size pixels: lowMode
// applies below 0, highMode at size and above. Answers the index to read;
// useDefault is set to 1 when the Default Color stands in (the index then
// is left as it was).
int CHOPimageWrapIndex(int lowMode, int highMode, int size, int index, int &useDefault);

class CHOP_Image : public CHOP_Node {
public:
    CHOP_Image(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_Image() override;

    int cookMyChop(OP_Context &ctx) override;
    // The output takes the first input's rate whatever the common menu says.
    int usesRateMatch() const override { return 0; }
    void getNodePathMenuRoot(UT_String &out) override { out = "comp"; }
    void getParmPathMenuRoot(UT_String &out) override;

private:
    IMG_Raster *getRaster(const OP_Context &ctx);
    void sampleByCrop(IMG_Raster *raster, float time);
    void sampleByInput(IMG_Raster *raster, const CL_Clip &input, float time);
    // The component scale and the scaled Default Color of RGBA Units.
    float readUnits(const IMG_Raster &raster, float time, float defColor[4]);

    int myParmBase = -1;
    // The pixel column of each sample of a row (-1: Default Color).
    std::vector<int> myColumns;
};
