// The tube operator: one tube or cone as a tube primitive, polygons, a
// mesh, or a NURB or Bezier surface along an axis, with optional caps.
#pragma once

#include <cstdint>

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Tube : public SOP_Node {
public:
    SOP_Tube(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Tube() override;
    int cookGeometry(OP_Context &ctx) override;

private:
    // What a build that can be placed again made: the form and its counts,
    // the detail it went into and that detail's structure and value layout
    // just after. A cook that asks for the same form of a detail still as
    // it was left only moves the points (an animated radius or height
    // builds nothing). A null detail: nothing to place again.
    struct Built {
        const void *detail = nullptr;
        uint64_t topology = 0;
        int pointSize = 0, vertexSize = 0, primitiveSize = 0;
        unsigned type = 0;
        int rows = 0, cols = 0, surfaceType = 0, texture = 0;
        bool operator==(const Built &o) const;
    };
    Built built(unsigned type, int rows, int cols, int surfaceType, int texture) const;

    Built myBuilt;
};

PRM_Template *SOPgetTubeTemplates();
