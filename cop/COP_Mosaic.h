// The mosaic operator: lays successive frames of its input side by side in
// a grid, like a contact sheet. One output frame shows "Tiles" x by y
// consecutive input frames, each shrunk to a tile with an optional margin
// around its picture, in the reading order of three menus; the next output
// frame shows the next group of input frames.
#pragma once

#include <vector>

#include "cop/COP_Node.h"

class COP_Mosaic : public COP_Node {
public:
    COP_Mosaic(OP_Network *parent, const char *name, OP_OperatorType *type);

    static OP_TemplateChain *getTemplateChain();
    static OP_Node *construct(OP_Network *net, const char *name,
                              OP_OperatorType *type);

    void computeResolution(OP_Context &ctx) override;
    float mapFrame(float frame) override;
    void changed(OP_Node *source, int event, intptr_t data) override;
    void clearCachedResolution() override {}
    int cookMyRaster(OP_Context &ctx) override;

    // The frame offset of every grid position (row by row from the bottom
    // row, each row from the left), built from "tiles", "leftright",
    // "topbot" and "major" at time 0; empty when it cannot be made. Kept
    // until one of them changes.
    const std::vector<int> &getTileOrder();
    // The order of a tx x ty grid read from the given corner and direction.
    static std::vector<int> buildTileOrder(int tx, int ty, int rightToLeft,
                                           int bottomToTop, int columnMajor);

private:
    // "tiles" and "margin" at time, kept to sensible values.
    void tiles(float time, int &tx, int &ty);
    void margins(float time, int &mx, int &my);
    // Fills the image with the tiles of the rows it holds; 0 when an input
    // tile fails.
    int fill(IMG_Raster *image, OP_Context &ctx, int TW, int TH, int mx,
             int my);

    int myTilesIndex;
    std::vector<int> myTileOrder;
    bool myTileOrderBuilt;
};
