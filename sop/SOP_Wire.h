// The wireframe operator: the edges of its input's polygons become wires
// of a given radius. The full path builds tubes along the edges (with
// spheres at the corners and end caps on request) and can remove the
// polygons; the fast path builds one tube primitive per face segment and,
// while the input keeps its point and primitive counts, only moves the
// tubes it built before.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

class SOP_Wire : public SOP_Node {
public:
    SOP_Wire(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Wire() override;
    int cookGeometry(OP_Context &ctx) override;

    // The input's point plus primitive count at the last fast build, or -1.
    long long topologyKey() const { return myTopologyKey; }

private:
    void cookFast(OP_Context &ctx);

    long long myTopologyKey = -1;
};

PRM_Template *SOPgetWireTemplates();
