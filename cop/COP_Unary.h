// The three one-input bases: they cook input 0 and make the node's image
// from it.
//  - COP_UnarySimple changes the pixels of a private copy of the input's
//    image in place;
//  - COP_FilterBase does the same for full images, and makes a band from
//    its filtered full image, because a filter needs the rows around each
//    row;
//  - COP_GeometricBase maps the input's image into a new image of the
//    requested size.
#pragma once

#include "cop/COP_Node.h"

class PRM_ChoiceList;
class PRM_Range;

class COP_UnarySimple : public COP_Node {
public:
    using COP_Node::COP_Node;
    int cookMyRaster(OP_Context &ctx) override;
    virtual void processImage(IMG_Raster *image, OP_Context &ctx) = 0;
    virtual void setInputRequest(OP_Context &) {}

protected:
    // Runs the per-pixel cook of one full request (shared with the filter
    // base); the input is already known to exist.
    void cookFull(COP_Node *input, OP_Context &inputCtx, OP_Context &ctx);
};

class COP_FilterBase : public COP_Node {
public:
    using COP_Node::COP_Node;
    int cookMyRaster(OP_Context &ctx) override;
    virtual void processImage(IMG_Raster *image, OP_Context &ctx) = 0;

protected:
    // Called by processImage when it leaves the image as it came and
    // reports an error: the unfiltered image is stored all the same
    // (convolve whose kernel input fails) instead of being dropped.
    void keepUnfilteredAtError() { myKeepUnfiltered = true; }

private:
    // processImage on image; answers whether it asked to keep the image
    // at an error.
    bool runFilter(IMG_Raster *image, OP_Context &ctx);

    bool myKeepUnfiltered = false;
};

class COP_GeometricBase : public COP_Node {
public:
    using COP_Node::COP_Node;
    int cookMyRaster(OP_Context &ctx) override;
    virtual void setInputRequest(COP_Node *, OP_Context &, OP_Context &) {}
    virtual void transformImage(IMG_Raster *in, IMG_Raster *out,
                                OP_Context &inputCtx) = 0;
};

// The input request of the one-input bases: ctx at the node's mapped
// frame, with ctx's destination when withData is set; depth from the
// destination, or the input's own for a 16-bit request without one.
OP_Context COPinputRequest(COP_Node *node, const OP_Context &ctx,
                           int withData);

// The resolution menu shared by several types (value = item index:
// 0 "1/8" ... 3 "Natural" ... 6 "4 X") and the two shared slider ranges.
PRM_ChoiceList &COPresolutionMenu();
PRM_Range &COPrange10();
PRM_Range &COPrange2();
