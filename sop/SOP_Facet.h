// The facet operator: re-shades and cleans polygonal geometry. Each step
// has its own switch and they always run in one order: normals, unique
// points, consolidation, inline points, orienting, cusping, removing
// degenerate primitives, normals again.
#pragma once

#include "geo/GEO_KeptCopy.h"
#include "sop/SOP_Node.h"

class PRM_Template;

// The entries of the "cons" menu.
enum SOP_FacetConsolidate {
    SOP_FACET_CONS_NONE = 0,
    SOP_FACET_CONS_POINTS = 1,
    SOP_FACET_CONS_FAST_POINTS = 2,
    SOP_FACET_CONS_NORMALS = 3,
    SOP_FACET_CONS_FAST_NORMALS = 4
};
static_assert(SOP_FACET_CONS_NONE == 0 && SOP_FACET_CONS_FAST_NORMALS == 4,
              "the consolidation menu keeps its stored indices");

class SOP_Facet : public SOP_Node {
public:
    SOP_Facet(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Facet() override;
    int cookGeometry(OP_Context &ctx) override;

private:
    // The steps that only rewrite values (the normals) keep the input's
    // structure: while the input keeps its own and these steps stay as
    // they were, a cook copies only the input's values into the detail
    // the last cook left and does its steps again.
    GEO_KeptCopy myKept;
    int myKeptSteps = -1;
    // The input's cook count when this cook took its values.
    int myInputCook = -1;
};

PRM_Template *SOPgetFacetTemplates();
