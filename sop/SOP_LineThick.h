// The line thick operator: turns each line of its input (polygons, NURBS
// and Bezier curves) into a strip that runs along it, whose width changes
// from the line's start to its end along an easing shape.
#pragma once

#include "sop/SOP_Node.h"

class GEO_Face;
class PRM_Template;
class UT_Interrupt;

// What the strips are made with, evaluated once per cook.
struct SOP_LineThickParms {
    float startWidth[2] = {0.1f, 0.1f};
    float endWidth[2] = {0.5f, 0.5f};
    int divisions = 4; // columns along the line
    int rows = 4;      // rows across it
    float domain[2] = {0.0f, 1.0f};
    int shape = 0;
    int symmetric = 0;
    UT_Interrupt *interrupt = nullptr; // the hull builds poll it (null: not); the cook's
};

class SOP_LineThick : public SOP_Node {
public:
    SOP_LineThick(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_LineThick() override;
    int cookGeometry(OP_Context &ctx) override;

    // The width weight of column parameter t (0..1) under a Shape menu
    // index; Symmetric folds t about the middle.
    static float shapeWeight(int shape, int symmetric, float t);
    // The rows and columns of a face's hull by its primitive type (spline
    // hulls need 4 and Bezier ones 3k + 1).
    static void hullSize(unsigned primType, int &rows, int &cols);

private:
    // Appends the strip of one face; 0 when its hull could not be made.
    int buildHull(const GEO_Face &face, const SOP_LineThickParms &parms);
};

PRM_Template *SOPgetLineThickTemplates();
