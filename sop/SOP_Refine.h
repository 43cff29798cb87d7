// The refine operator: inserts knots or vertices into the faces and
// surfaces of its input at chosen unit-domain positions (Refine), removes
// knots, vertices, rows and columns the shape does not need inside an
// interval (Unrefine), or splits primitives at the positions (Subdivide).
#pragma once

#include <vector>

#include "sop/SOP_Node.h"

class PRM_Template;

// The operation, as the folder switcher's value stores it.
enum SOP_RefineOperation {
    SOP_REFINE_REFINE = 0,
    SOP_REFINE_UNREFINE = 1,
    SOP_REFINE_SUBDIVIDE = 2,
};

// The most positions one direction may ask for: every position is an
// insertion into every selected primitive.
enum : int { SOP_REFINE_MAX_DIVISIONS = 4096 };

class SOP_Refine : public SOP_Node {
public:
    SOP_Refine(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Refine() override;
    int cookGeometry(OP_Context &ctx) override;

    // The positions of one direction from its first and second value (-1
    // when off) and its divisions: divisions values evenly from the lower
    // to the higher bound when both are on, the one value (twice for
    // Unrefine) when one is, none otherwise. The count, or -1 when the
    // list cannot be held.
    static int positions(float first, float second, int divisions, int operation,
                         std::vector<float> &out);

private:
    // Everything after the copy and the group: the positions, then the
    // operation.
    void refine(OP_Context &ctx, GB_PrimitiveGroup *group);

    // The position lists, kept from cook to cook.
    std::vector<float> myU, myV;
};

PRM_Template *SOPgetRefineTemplates();
