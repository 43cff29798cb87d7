// Polypatch: smooth patch meshes over the hulls and the grid of faces of a
// primitive group.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

// Codes of the "SOP" message family used by the patch and spline
// operators, each beside its line of the message file.
enum {
    SOP_ERR_EVEN_DIVISION = 16, // One of segment length/output divisions must be non-zero...
    SOP_ERR_PATCH_INPUT = 60    // Input needs more rows, columns or clamping.
};
static_assert(SOP_ERR_EVEN_DIVISION == 16 && SOP_ERR_PATCH_INPUT == 60,
              "SOP error codes keep the lines of their message file");

class SOP_Polypatch : public SOP_Node {
public:
    SOP_Polypatch(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Polypatch() override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetPolypatchTemplates();
