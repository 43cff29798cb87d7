// The grid operator: a flat grid of rows and columns in an axis plane, as
// polygons, a mesh or a spline surface; and the iso-surface operator, the
// polygons on which a parameter expression of $X, $Y and $Z is zero inside
// a box.
#pragma once

#include "gu/meta/GU_Polygonizer.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Grid : public SOP_Node {
public:
    SOP_Grid(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Grid() override;
    int cookGeometry(OP_Context &ctx) override;
};

// Local variables of the iso-surface operator: the sample point.
enum SOP_IsoVariable { SOP_ISO_X = 0, SOP_ISO_Y = 1, SOP_ISO_Z = 2 };

class SOP_Iso : public SOP_Node {
public:
    SOP_Iso(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~SOP_Iso() override;
    int cookGeometry(OP_Context &ctx) override;
    float evalVariableValue(int index) override;

    // The largest number of function samples, (divisions + 1) on each axis
    // multiplied: a cook asking for more is refused before anything is
    // allocated or evaluated.
    static const long long MAX_SAMPLES = 1LL << 24;

private:
    float myX = 0, myY = 0, myZ = 0;
    int myFuncIndex = -1;
    // The sweeps' layers, kept from cook to cook.
    GU_Polygonizer::Kept myLayers;
};

PRM_Template *SOPgetGridTemplates();
PRM_Template *SOPgetIsoTemplates();
const OP_LocalVariable *SOPgetIsoVariables();
