// The extrude operator: the faces of its first input (of a source group)
// become solids, each swept along the profiles of its second input (or a
// straight profile one unit deep) into a side mesh with front and back
// faces, optionally put into output groups.
#pragma once

#include "gu/GU_PolyConvexer.h"
#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Extrude : public SOP_Node {
public:
    SOP_Extrude(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Extrude() override;
    int cookGeometry(OP_Context &ctx) override;

    // The "Initialize Extrusion" button: cooks once more at time with the
    // transforms computed from the geometry and written back. 1.
    static int initializeCallback(void *node, int index, float time);

private:
    // Set while the button's cook runs.
    bool myInitializing = false;
    // The working arrays of the caps' convex splits, kept from cook to
    // cook.
    GU_PolyConvexer mySplitter;
};

PRM_Template *SOPgetExtrudeTemplates();
