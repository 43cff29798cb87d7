// Surfsect: the curves along which the spline surfaces of input 0 (side A)
// meet those of input 1 (side B), used to trim both sides into a union,
// an intersection, a difference or a chosen set of inside and outside
// parts, or added to the surfaces as trim profiles.
#pragma once

#include "sop/SOP_Node.h"

class GB_PrimitiveGroup;
class GEO_Primitive;
class GU_CurveNetwork;
class PRM_Template;
class UT_Interrupt;

class SOP_Surfsect : public SOP_Node {
public:
    // The Operation menu, in order.
    enum Operation {
        SURFSECT_UNION = 0,
        SURFSECT_INTERSECT = 1,
        SURFSECT_A_MINUS_B = 2,
        SURFSECT_B_MINUS_A = 3,
        SURFSECT_USER = 4,
    };
    // The Target menu, in order.
    enum Target { SURFSECT_TARGET_A = 0, SURFSECT_TARGET_B = 1, SURFSECT_TARGET_BOTH = 2 };

    SOP_Surfsect(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Surfsect() override;
    int cookGeometry(OP_Context &ctx) override;

    // Trims (trimMode 1) or adds profiles to one surface from the curves
    // gathered for it: the inside part on the surface itself, the outside
    // part on it or, when both are kept, on a copy. The curves' topology
    // polls interrupt; once it says stop, no trims are written.
    void trimSurface(GEO_Primitive *surface, GB_PrimitiveGroup *profileGroup, int side,
                     GU_CurveNetwork &curves, int trimMode, float tol2d, int keepInside,
                     int keepOutside, int reverse, UT_Interrupt *interrupt);
};

PRM_Template *SOPgetSurfsectTemplates();
