// The ramp generators: `ramp` paints the node's colour ramp along the rows
// (bottom to top) or the columns (left to right), `radial` around a centre,
// by angle ("Radial") or by distance ("Concentric"). Both may add the grey
// grain of the generators. The base owns the ramp (two keys at first:
// opaque black at 0, opaque white at 1), which the project loader's ramp
// entries and the ramp editors reach through getRamp.
#pragma once

#include <memory>

#include "cop/COP_Node.h"

class UT_Ramp;
struct COP_GrainSettings;

class COP_RampBase : public COP_Node {
public:
    COP_RampBase(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~COP_RampBase() override;

    void computeResolution(OP_Context &ctx) override;
    UT_Ramp *getRamp() override { return myRamp.get(); }
    int getStartFrame() override;
    int getEndFrame() override;
    int cookMyRaster(OP_Context &ctx) override;

    // The type's fill of image (a band of rows below .. of its full image).
    virtual void fillImage(IMG_Raster *image, OP_Context &ctx) = 0;
    // The grain of the noise parameters: works out the settings and hands
    // them to the grain of the image's depth.
    virtual void addNoise(IMG_Raster *image, OP_Context &ctx);
    // The grain on an 8-bit and on a 16-bit image.
    virtual void addNoise8(IMG_Raster *image, const COP_GrainSettings &grain);
    virtual void addNoise16(IMG_Raster *image, const COP_GrainSettings &grain);

protected:
    std::unique_ptr<UT_Ramp> myRamp;
    int myTypeIndex;      // "ramptype"
    int myLengthIndex;
    int mySizeIndex;
    int myStartIndex;
    int myNoiseLevelIndex;
    int myNoiseTypeIndex;
    int myNoiseAlphaIndex;
};

class COP_Ramp : public COP_RampBase {
public:
    COP_Ramp(OP_Network *parent, const char *name, OP_OperatorType *type);
    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);
    void fillImage(IMG_Raster *image, OP_Context &ctx) override;
};

class COP_RadialRamp : public COP_RampBase {
public:
    COP_RadialRamp(OP_Network *parent, const char *name,
                   OP_OperatorType *type);
    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);
    void fillImage(IMG_Raster *image, OP_Context &ctx) override;

private:
    int myTranslateIndex; // "translate"; phase, radius, repeat follow
};
