// The carve operator: cuts faces and surfaces at values of their unit
// domain (U for faces, U and V for surfaces), keeping the pieces inside or
// outside the values, or extracts isoparametric curves, points or profiles
// there. The values are one or two per direction, spread over a number of
// divisions, or the ranges whose breakpoints are used.
#pragma once

#include <vector>

#include "sop/SOP_Node.h"

class GB_PrimitiveGroup;
class PRM_Template;

// The operation, as the "stdswitcher" folder switcher stores it.
enum SOP_CarveOperation {
    SOP_CARVE_CUT = 0,
    SOP_CARVE_EXTRACT = 1,
};

// The "extractop" menu.
enum SOP_CarveExtract {
    SOP_CARVE_XISOPARM = 0,
    SOP_CARVE_XPOINT = 1,
    SOP_CARVE_XPROFILE = 2,
};

// "SOP" warning of breakpoint ranges that are not complete pairs.
enum : int { SOP_WARN_INVALID_RANGE = 61 }; // Invalid range.

// The most values one direction may be divided into: every value is a cut
// or an extraction on every selected primitive, so a synth's division count
// of millions would hold the cook and make primitives past memory.
enum : int { SOP_CARVE_MAX_DIVISIONS = 4096 };

class SOP_Carve : public SOP_Node {
public:
    SOP_Carve(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Carve() override;
    int cookGeometry(OP_Context &ctx) override;

    // The values of one direction from its first value a and second value
    // b (negative: off) and its count n, for the operation: none when both
    // are off; when one is, a then b (the missing bound as -1) for a cut,
    // the one that is on for an extraction; else n values evenly from the
    // lower to the higher bound (one value, the higher bound, when n is 1; none
    // when n is 0 or less). The count of values placed in out, or -1
    // when they cannot be held or n is past SOP_CARVE_MAX_DIVISIONS (out is
    // then empty).
    static int buildDomainValues(float a, float b, int n, int operation,
                                 std::vector<float> &out);

private:
    // Everything after the copy and the group: the values, then the cut
    // or the extraction.
    void carve(OP_Context &ctx, GB_PrimitiveGroup *group);

    // The value lists, kept from cook to cook (their storage only grows).
    std::vector<float> myU, myV;
};

PRM_Template *SOPgetCarveTemplates();
