// The Interpolate operator: each input gives every output channel one
// segment (its matching track over the input's own range); the output
// spans all segments, overlaps are averaged or won by the first or last
// segment, and gaps are bridged by a transition curve (or the sum of the
// values on both sides).
#pragma once

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"

class PRM_ChoiceList;

PRM_Template *CHOPgetInterpolateTemplates();
// The Shape menu of transitions and blends (Interpolate, Cycle).
PRM_ChoiceList &CHOPblendShapeMenu();

enum CHOP_InterpOverlap { CHOP_OVERLAP_AVERAGE = 0, CHOP_OVERLAP_FIRST = 1, CHOP_OVERLAP_LAST = 2 };
static_assert(CHOP_OVERLAP_LAST == 2, "overlap rules keep their menu positions");

class CHOP_Interpolate : public CHOP_Node {
public:
    CHOP_Interpolate(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;

private:
    int myBase = -1;
};
