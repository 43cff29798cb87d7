// The ray operator: moves the points of its first input onto the surfaces
// of its second, along each point's normal (Project Rays, optionally
// jittered into several rays) or to the closest location of any primitive
// (Minimum Distance), with the hit distance, the hit normal and a group of
// the points that hit written on request.
#pragma once

#include "sop/SOP_Node.h"

class PRM_Template;

// The "method" menu.
enum SOP_RayMethod {
    SOP_RAY_MINIMUM = 0,
    SOP_RAY_PROJECT = 1,
};

class SOP_Ray : public SOP_Node {
public:
    SOP_Ray(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Ray() override;
    int cookGeometry(OP_Context &ctx) override;

    // The most rays one point may cast (Sample); more is refused with a
    // node error before any ray is sent.
    static constexpr int theMaxSamples = 1 << 16;
};

PRM_Template *SOPgetRayTemplates();
