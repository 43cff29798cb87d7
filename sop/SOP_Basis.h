// The basis operator: edits the knot vectors of the NURB and Bezier curves
// and surfaces of its input, per direction: reparameterizes them, sets the
// knots typed by the user (on the first primitive, or propagated), maps
// them to an origin and length or scales them, lays several end to end,
// and raises the order.
#pragma once

#include <string>

#include "sop/SOP_Node.h"

class GEO_Primitive;
class PRM_Template;

// The "Parameterization" menus' entries.
enum SOP_BasisParm {
    SOP_BASIS_UNCHANGED = 0,
    SOP_BASIS_UNIFORM = 1,
    SOP_BASIS_CHORD = 2,
    SOP_BASIS_CENTRIPETAL = 3,
    SOP_BASIS_MANUAL_ONE = 4,
    SOP_BASIS_MANUAL_ALL = 5,
    SOP_BASIS_SLIDE = 6,
};

// The most knot words a knot string may give; the rest are ignored.
enum : int { SOP_BASIS_MAX_WORDS = 511 };

class SOP_Basis : public SOP_Node {
public:
    SOP_Basis(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Basis() override;
    int cookGeometry(OP_Context &ctx) override;

    // The Read Basis buttons: the knots of the first spline primitive of
    // input 0 into the U or V knot string.
    static int readUCallback(void *node, int index, float time);
    static int readVCallback(void *node, int index, float time);
    // The knots of one direction of prim (a curve's only basis either way),
    // each followed by a blank; empty for other types.
    static std::string knotText(const GEO_Primitive *prim, int alongU);
    // Sets the knots of one direction of prim from text; 0, or the SOP
    // error code (26 no usable basis or surface span, 29 wrong count or
    // invalid knots) after adding it.
    static int setKnots(GEO_Primitive *prim, int alongU, const char *text);

private:
    int readBasis(int alongU, float time);
};

PRM_Template *SOPgetBasisTemplates();
