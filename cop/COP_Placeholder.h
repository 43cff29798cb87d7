// A COP type whose operator is not available in this player yet: the node
// loads from projects like any other and its cook fails with a COP error
// naming the type, so a project that uses it still opens.
#pragma once

#include "cop/COP_Binary.h"

class COP_Placeholder : public COP_Node {
public:
    using COP_Node::COP_Node;
    int cookMyRaster(OP_Context &ctx) override;
};

// The same for two-input types, whose nodes carry the two-input base.
class COP_BinaryPlaceholder : public COP_Binary {
public:
    using COP_Binary::COP_Binary;
    int cookMyRaster(OP_Context &ctx) override;
    void compositeInputs(IMG_Raster *, IMG_Raster *, short, short,
                         OP_Context &) override
    {
    }
};

// Adds the COP error that names the node's type; the node's severity.
int COPplaceholderCook(COP_Node *node);
