// The triangle strip operator: a copy of its input whose polygons are made
// convex and then replaced by triangle strips, optionally of a bounded
// length, so that drawing sends fewer vertices.
#pragma once

#include "gu/GU_PolyConvexer.h"
#include "gu/poly/GU_TriStrip.h"
#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_TriStrip : public SOP_Node {
public:
    SOP_TriStrip(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_TriStrip() override;
    int cookGeometry(OP_Context &ctx) override;

private:
    // The working arrays of the convex splits, kept from cook to cook.
    GU_PolyConvexer mySplitter;
    // The tables of the strip builds, kept likewise.
    GU_TriStripScratch myStrips;
};

PRM_Template *SOPgetTriStripTemplates();
