// The lattice operator: deforms input 0 by the difference between a rest
// cage (input 1) and a deformed cage (input 2), either through a regular
// lattice of the cage's divisions or by kernel-weighted blends of the
// displacements of the cage points near each point. The second method
// keeps a point tree and every point's weights between cooks, so a cook
// that only follows a new deformed cage costs one weighted sum per point.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "geo/GEO_KeptCopy.h"
#include "math/UT_Vector4.h"
#include "sop/SOP_Node.h"
#include "util/UT_Budget.h"

class PRM_Template;
class UT_Interrupt;
class UT_PointTree;

class SOP_Lattice : public SOP_Node {
public:
    SOP_Lattice(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~SOP_Lattice() override;
    int cookGeometry(OP_Context &ctx) override;

    // How often the Points method has built its weights (for checks).
    int weightBuilds() const { return myWeightBuilds; }

private:
    int cookLattice(OP_Context &ctx);
    int cookPoints(OP_Context &ctx);
    // Forgets the point tree and the weights.
    void dropCache();
    // One weight list per output point into the flat lists; false, with
    // the memory budget's error, when they would pass it, or when
    // interrupt (the cook's; null: not polled) stops.
    bool buildWeights(const GU_Detail &rest, float radius, float (*kernel)(float),
                      UT_Interrupt *interrupt);

    // The structure of the last whole copy of input 0 (the lattice method).
    GEO_KeptCopy myKept;
    std::unique_ptr<UT_PointTree> myTree;
    // Weight list of point p: myWeights[myWeightStart[p] ..
    // myWeightStart[p + 1]), pairs of a rest point index and its weight.
    std::vector<uint32_t> myWeightStart;
    std::vector<std::pair<int, float>> myWeights;
    bool myHasWeights = false;
    UT_HeldBytes myHeld;
    int myInputCooks[2] = {-1, -1};
    float myRadius = -1.0f;
    std::string myKernelName = "invalid";
    int myWeightBuilds = 0;
    std::vector<UT_Vector4> myDisplacements; // per cook, kept for its room
};

PRM_Template *SOPgetLatticeTemplates();
