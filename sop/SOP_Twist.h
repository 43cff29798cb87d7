// The twist operator: deforms its input's points with one of six closed
// forms about a pivot (twist, bend, shear, taper, linear taper, squash and
// stretch), recomputing every position from the input on each cook.
#pragma once

#include "geo/GEO_KeptCopy.h"
#include "math/UT_BoundingBox.h"
#include "sop/SOP_Node.h"

class PRM_Template;
struct CH_LocalVariable;

class SOP_Twist : public SOP_Node {
public:
    SOP_Twist(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Twist() override;
    int cookGeometry(OP_Context &ctx) override;
    // The input's box: CEX, CEY, CEZ, XMIN … ZMAX, SIZEX, SIZEY, SIZEZ.
    float evalVariableValue(int index) override;
    using SOP_Node::evalVariableValue;

private:
    // The structure of the last whole copy of the input.
    GEO_KeptCopy myKept;
    const GU_Detail *myInput = nullptr; // during the cook only
    UT_BoundingBox myBox;
    bool myBoxValid = false;
};

PRM_Template *SOPgetTwistTemplates();
const CH_LocalVariable *SOPgetTwistVariables();
