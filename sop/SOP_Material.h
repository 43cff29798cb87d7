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

    // Material lists of the old form are rewritten by the cooks: all six
    // on the node's first cook, then each pair before it is assigned.
    int cookGeometry(OP_Context &ctx) override;

    // Rewrites pair's (1 to 6) material list of the old form at time t:
    // the list is expanded, "_no_material_" words are dropped and bare
    // names get "mat/" in front; a changed list is stored as plain text.
    // 1 when the list changed.
    int fixMaterialList(int pair, float t);

private:
    bool myFixedOnce = false;
};

PRM_Template *SOPgetMaterialTemplates();
