// The divide operator: makes polygons convex (optionally triangulating the
// non-planar ones first), smooths them, cuts them by a brick pattern,
// removes the edges they share, or replaces them by their dual, in that
// order, once for every primitive group the pattern names.
#pragma once

#include "gu/GU_PolyConvexer.h"
#include "sop/SOP_Node.h"

class PRM_Template;
class UT_Interrupt;

class SOP_Divide : public SOP_Node {
public:
    SOP_Divide(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Divide() override;
    int cookGeometry(OP_Context &ctx) override;

private:
    // The values read at the cook time, handed to every group pass.
    struct Values {
        float weight[2];
        float offset[3], size[3], angle[3];
        int divs, numsides;
        UT_Interrupt *interrupt; // the cook's
    };
    void dividePass(GB_Group *group, void *values);
    // The working arrays of the convex splits, kept from cook to cook.
    GU_PolyConvexer mySplitter;
};

PRM_Template *SOPgetDivideTemplates();
