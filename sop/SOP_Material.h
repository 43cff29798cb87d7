// The material operator: copies its input and writes up to six material
// lists (names of material COPs under "/comp", separated by blanks) into
// the primitive attribute "mat" of the primitives of six groups; later
// pairs win where groups overlap. Every material named is cooked and
// becomes a dependency, so that a changed material cooks the geometry
// again.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

// The number of (group, materials) pairs.
const int SOP_MATERIAL_PAIRS = 6;

class SOP_Material : public SOP_Node {
public:
    SOP_Material(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Material() override;

    int cookGeometry(OP_Context &ctx) override;
    // Material lists saved in the old form are rewritten once, right after
    // the node's parameters are loaded from a project.
    int loadEntry(std::istream &is, int binary, const char *entry, long long size,
                  const char *member) override;

    // Rewrites pair's (1 to 6) material list of the old form at time t:
    // "_no_material_" words are dropped, bare names get "mat/" in front; a
    // list that expands is left alone. 1 when the list changed.
    int fixMaterialList(int pair, float t);
};

PRM_Template *SOPgetMaterialTemplates();
