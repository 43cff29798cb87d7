// The texture operator: writes texture coordinates onto a copy of its
// input by one of ten projections (one of them from a camera object's
// view), then scales, offsets and rotates them.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;
#include "math/UT_MatrixFwd.h"
class OP_CameraView;

class SOP_Texture : public SOP_Node {
public:
    SOP_Texture(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Texture() override;
    int cookGeometry(OP_Context &ctx) override;

    // The projection (row vectors, p·P) of a camera's view window at unit
    // distance: perspective or orthographic by the view.
    static void projection(const OP_CameraView &view, UT_Matrix4 &out);
};

PRM_Template *SOPgetTextureTemplates();
