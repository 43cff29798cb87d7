// The geometry functions of the expression language: bounding boxes and
// counts, point, vertex and primitive attribute values, group membership
// and member lists, distances, evaluation at parametric positions, spline
// basis facts, particle states and the arm operator's joint values. Each
// names the surface operator it reads by a path, cooks it at the
// evaluation's time and makes the evaluating node depend on it; failures
// give 0 or an empty string, never a message.
#pragma once

// Registers the functions (replacing any of the same name) with a node
// lookup cache per call site, and the constants D_XMIN .. D_ZMAX, D_X ..
// D_Z, D_U and D_V.
void SOPinstallExpressionFunctions();

// What a surface operator answers the arm function with: its thirteen
// joint values hrx, hry, hrz, Hrx, Hry, Hrz, Htx, Hty, Htz, srx, sry, arx,
// ury (the ten rotations in radians). The arm operator implements it.
class SOP_ArmStateSource {
public:
    virtual ~SOP_ArmStateSource() {}
    virtual const float *getArmState() const = 0;
};

// The arm function's value of name from an arm state (rotations turned
// into degrees); 0 for an unknown name.
float SOParmStateValue(const float *state, const char *name);

// The most characters pointlist and primlist gather before they stop.
enum { SOP_EXPR_LIST_LIMIT = 8160 };
