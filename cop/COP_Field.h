// The field operators of interlaced video, whose frames weave two fields:
// the rows of odd and of even index, counted from the top of the full
// image (row 0 on top).
//  - even rebuilds the odd rows of every frame from the even ones;
//  - fsplit turns each input frame into two output frames, one per field,
//    the other field's rows rebuilt;
//  - fmerge weaves two consecutive input frames into one.
// Rules are stated on rows of the full image, so that a band request gives
// the rows of the full image (a rebuilt row on a band's edge lacks one
// neighbour and copies the other).
#pragma once

#include "cop/COP_Unary.h"

class COP_Even : public COP_UnarySimple {
public:
    COP_Even(OP_Network *parent, const char *name, OP_OperatorType *type);
    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);
    void processImage(IMG_Raster *image, OP_Context &ctx) override;

private:
    int myParm; // index of "average"
};

class COP_Split : public COP_UnarySimple {
public:
    COP_Split(OP_Network *parent, const char *name, OP_OperatorType *type);
    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);
    // Output frames s + 2k and s + 2k + 1 show input frame s + k.
    float mapFrame(float frame) override;
    void updateTimeDependence(OP_Context &ctx) override;
    void processImage(IMG_Raster *image, OP_Context &ctx) override;

private:
    int myParm; // index of "fieldorder"; "average" follows
};

class COP_Merge : public COP_Node {
public:
    COP_Merge(OP_Network *parent, const char *name, OP_OperatorType *type);
    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);
    // Output frame f weaves input frames 2f - s and 2f - s + 1.
    float mapFrame(float frame) override;
    void updateTimeDependence(OP_Context &ctx) override;
    int cookMyRaster(OP_Context &ctx) override;

private:
    int myParm; // index of "fieldorder"
};
