// The fit operator: replaces the faces and hulls of its input (or of a
// group) by NURB or Bezier curves and surfaces approximated within a
// tolerance or interpolated through their points.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

// The "method" menu.
enum SOP_FitMethod { SOP_FIT_APPROXIMATE = 0, SOP_FIT_INTERPOLATE = 1 };
// The "scope" menu.
enum SOP_FitScope { SOP_FIT_GLOBAL = 0, SOP_FIT_LOCAL = 1, SOP_FIT_BREAKPOINTS = 2 };
// The wrap menus.
enum SOP_FitWrap { SOP_FIT_WRAP_OFF = 0, SOP_FIT_WRAP_ON = 1, SOP_FIT_WRAP_AS_PRIMITIVE = 2 };

class SOP_Fit : public SOP_Node {
public:
    SOP_Fit(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Fit() override;
    int cookGeometry(OP_Context &ctx) override;
};

PRM_Template *SOPgetFitTemplates();
