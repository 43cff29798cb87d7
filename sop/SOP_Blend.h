// The blend operator: every point of (a group of) input 0 becomes the
// weighted combination of the points with the same number in up to 16
// inputs, with colours, normals and texture coordinates on request and the
// transforms of quadric and metaball primitives. In differencing mode the
// weights act on the differences from input 0.
#pragma once

#include <array>
#include <string>

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Blend : public SOP_Node {
public:
    static constexpr int theMaxInputs = 16;

    SOP_Blend(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
        myLocked.fill(-1);
    }
    ~SOP_Blend() override;
    int cookGeometry(OP_Context &ctx) override;

private:
    // Locks input k the first time it is asked for during a cook; 1 when
    // it is locked.
    int lockOnce(int k, OP_Context &ctx);

    // Per input slot: -1 not yet tried, 1 locked, 0 failed.
    std::array<int, theMaxInputs> myLocked;
    // What the output held after the previous cook: the switches and group
    // it was blended with. A change of any of them copies input 0 again, so
    // that points and attributes the new settings leave alone show input 0
    // and not an earlier blend.
    int myColour = -1;
    int myNormal = -1;
    int myTexture = -1;
    int myPosition = -1;
    std::string myGroup;
};

PRM_Template *SOPgetBlendTemplates();
