// The subdivide operator: smooths the polygons of its input a number of
// levels deep, with creases from a weight, from "creaseweight" attributes
// or from the polygons of a second input.
#pragma once

#include "sop/SOP_Node.h"

class GB_PrimitiveGroup;
class GQ_Detail;
class PRM_Template;
class UT_Interrupt;
struct GQ_SubdivideParms;

class SOP_Subdivide : public SOP_Node {
public:
    SOP_Subdivide(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Subdivide() override;
    int cookGeometry(OP_Context &ctx) override;

    // The polygons depth levels of subdivision make of polygons with
    // corners corners in all (each level after the first makes four of
    // each quadrilateral); grows past any budget rather than overflowing.
    static double estimatePolygons(double corners, int depth);

private:
    // Creases, then subdivides the output; 0 when it was refused or
    // interrupted (interrupt: the cook's).
    void subdivide(GB_PrimitiveGroup *group, GU_Detail *creaseDetail,
                   GB_PrimitiveGroup *creaseGroup, float weight,
                   const GQ_SubdivideParms &parms,
                   GB_PrimitiveGroup *outputCreases, UT_Interrupt *interrupt);
    void applyCreases(GQ_Detail &quad, GU_Detail *creaseDetail,
                      GB_PrimitiveGroup *creaseGroup, float weight);
};

PRM_Template *SOPgetSubdivideTemplates();
