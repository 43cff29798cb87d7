// The video key operator: pulls a matte from a blue- or green-screen image
// by each pixel's distance to a key colour in the colour-difference plane,
// pulls the key colour towards grey, optionally softens the matte with a
// 3 x 3 blend and premultiplies the colour by the new alpha.
#pragma once

#include <cstdint>
#include <vector>

#include "cop/COP_Unary.h"

class UT_Interrupt;
class IMG_Raster;
struct UT_RGBA;
struct UT_RGBA16;

// The keying engine: integer arithmetic with an 8-bit and a 16-bit variant
// of every pass. Setters clamp to their ranges (values that are no number
// take the lower bound).
class COP_VideokeyEngine {
public:
    void setOffsets(float blueMinusY, float redMinusY);
    void setMatte(float gain, float clip);
    void setSuppression(float gain, float clip, float trim);
    void setBlend(float blend);
    void setInterrupt(UT_Interrupt *interrupt) { myInterrupt = interrupt; }

    // Keys raster in place (nothing for a null raster).
    void run(IMG_Raster *raster);
    // The passes on a bare pixel buffer of width x height (rows from the
    // bottom); run uses these.
    void run8(UT_RGBA *pixels, int width, int height);
    void run16(UT_RGBA16 *pixels, int width, int height);
    int wasInterrupted() const { return myInterrupted; }

    float getBlueOffset() const { return myBlueOffset; }
    float getRedOffset() const { return myRedOffset; }
    float getMatteGain() const { return myMatteGain; }
    float getMatteClip() const { return myMatteClip; }
    float getSupGain() const { return mySupGain; }
    float getSupClip() const { return mySupClip; }
    float getTrim() const { return myTrim; }
    float getBlend() const { return myBlend; }

private:
    bool poll(long index);
    // The body of run8 and run16: the settings in the depth's integer steps
    // (full: the channel maximum; clipScale: the clip's fixed-point scale),
    // then the key, blend and premultiply passes of that depth.
    template <class Pixel>
    void runPasses(Pixel *pixels, int width, int height, double full, double clipScale,
                   void (COP_VideokeyEngine::*key)(Pixel *, int, int),
                   void (COP_VideokeyEngine::*blend)(Pixel *, int, int),
                   void (COP_VideokeyEngine::*premultiply)(Pixel *, long));
    void key8(UT_RGBA *pixels, int width, int height);
    void blend8(UT_RGBA *pixels, int width, int height);
    void premultiply8(UT_RGBA *pixels, long count);
    void key16(UT_RGBA16 *pixels, int width, int height);
    void blend16(UT_RGBA16 *pixels, int width, int height);
    void premultiply16(UT_RGBA16 *pixels, long count);

    float myRedOffset = 0.0f;
    float myBlueOffset = 0.0f;
    float myMatteGain = 0.22f;
    float myMatteClip = 0.0f;
    float mySupGain = 0.22f;
    float mySupClip = 0.0f;
    float myTrim = 0.0f;
    float myBlend = 0.0f;
    // Working values in pixel units.
    int myMatteClipI = 0;
    int mySupClipI = 0;
    int myTrimI = 0;
    int myBlendWeight = 0;
    int myBlendNorm = 0;
    int myBlueOffsetI = 0;
    int myRedOffsetI = 0;
    int myInterrupted = 0;
    UT_Interrupt *myInterrupt = nullptr;
    // The blend pass's alphas of the rows around the current one and its
    // two output rows.
    std::vector<int32_t> myAlphas;
    std::vector<int32_t> myRows;
};

// The operator works on the whole image, so that a band of it has the
// blend of the rows around the band.
class COP_Videokey : public COP_FilterBase {
public:
    COP_Videokey(OP_Network *parent, const char *name, OP_OperatorType *type);

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    void processImage(IMG_Raster *image, OP_Context &ctx) override;

private:
    int myParmBase;
    // Kept between cooks so that its row buffers are reused.
    COP_VideokeyEngine myEngine;
};
