// The transform operator: moves, rotates and scales its input inside the
// output frame, optionally repeats it over a tile region with mirroring,
// and anti-aliases by jittered supersampling. Every output pixel is mapped
// back into the input through the inverse of the four transformed corners
// of the input frame; the rows are shared out in bands over the image
// workers.
//
// Coordinates: y runs from 0 at the first row to 1 at the last, x in the
// same units (the input frame spans x 0 .. width / height).
#pragma once

#include <cstdint>
#include <vector>

#include "cop/COP_Unary.h"
#include "math/UT_TransformOrder.h"

class UT_Interrupt;

class COP_XformSampler {
public:
    COP_XformSampler();

    void setOrder(const UT_TransformOrder &order) { myOrder = order; }
    void setTransform(float rotate, float sx, float sy, float tx, float ty,
                      float px, float py);
    void setTile(float xmin, float ymin, float xmax, float ymax);
    void setReflect(int x, int y);
    // The transformed frame's corners, given straight (c0 the bottom-left,
    // c1 the top-left, c3 the top-right, c2 the bottom-right): the
    // transform is then not used.
    void setCorners(float c0x, float c0y, float c1x, float c1y, float c3x,
                    float c3y, float c2x, float c2y);

    // Fills the whole output; the number of rows done, -1 when the output
    // has no pixels. A frame whose corners leave no area (or are not
    // numbers) gives transparent black. With interrupt set it is polled
    // between passes of bands.
    int resample(IMG_Raster &out, const IMG_Raster &in, int samples,
                 UT_Interrupt *interrupt = nullptr);

    // The quad kind found by the last resample: 0 parallelogram, 1 the
    // bottom and top edges meet, 2 the left and right edges meet.
    int getQuadKind() const { return myKind; }

    // One band of rows (a job of the image workers).
    struct Job {
        const COP_XformSampler *sampler;
        int width;
        int firstRow;
        int rows;
        void *pixels;
        int deep;
        int samples;
    };
    static void resampleBand(void *job);

private:
    // Corners, steps and the quad inverse for an output height; 0 when the
    // frame has no area.
    int prepare(int outHeight, const IMG_Raster &in);
    // Where point (x, y) reads the input: 0 outside the tile region.
    int lookup(float x, float y, int &ix, int &iy) const;
    // The same for a parallelogram without mirroring whose tile region
    // lies within +-2^30 (see isSimple): every point inside the region
    // has a floor an int holds.
    int lookupSimple(float x, float y, int &ix, int &iy) const;
    bool isSimple() const;
    // Columns x0 .. x1 - 1 of output row y; jitter is the row's generator.
    template <typename In, typename Out>
    void resampleSpan(Out *row, int x0, int x1, int y, int samples,
                      uint32_t &jitter) const;
    template <typename In, typename Out>
    void resampleRows(const Job &job) const;

    UT_TransformOrder myOrder;
    float myRotate, myScaleX, myScaleY, myTransX, myTransY, myPivotX,
        myPivotY;
    float myC[4][2];
    int16_t myCornersGiven;
    float myTileXMin, myTileXMax, myTileYMin, myTileYMax;
    const IMG_Raster *myInput;
    float myInW, myInH;
    float myStepX, myStepY;
    float myOrigin[2], myA[2], myB[2], myE1[2], myE2[2];
    float myInvDet, myAspect;
    float myP[4];
    int myKind;
    unsigned char myReflectX, myReflectY;
};

class COP_Xform : public COP_GeometricBase {
public:
    COP_Xform(OP_Network *parent, const char *name, OP_OperatorType *type);

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    void transformImage(IMG_Raster *in, IMG_Raster *out,
                        OP_Context &inputCtx) override;

    // The most jittered samples per axis a synth can ask for (the menu
    // stops at 5): each output pixel costs their square.
    enum { MAX_SAMPLES = 16 };

private:
    int myRotateIndex;
};
