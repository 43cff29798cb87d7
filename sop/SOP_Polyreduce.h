// The polygon reduction operator: a copy of its first input with the closed
// triangles of a group reduced to a kept percentage, a kept count, or a
// percentage that falls with the square of the geometry's distance from an
// object. The polygons of the optional second input mark feature edges.
#pragma once

#include "gu/GU_PolyConvexer.h"
#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Polyreduce : public SOP_Node {
public:
    SOP_Polyreduce(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Polyreduce() override;
    int cookGeometry(OP_Context &ctx) override;

private:
    // The kept percentage of Distance mode; 100 when no object is chosen.
    float distancePercentage(OP_Context &ctx, const GB_PrimitiveGroup *group);
    // The working arrays of the convex splits, kept from cook to cook.
    GU_PolyConvexer mySplitter;
};

PRM_Template *SOPgetPolyreduceTemplates();
