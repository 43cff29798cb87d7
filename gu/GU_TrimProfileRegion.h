// The trim region of a spline surface drawn from its trim profiles: the
// nesting tree of the profiles' loops, asked for the kept part of the
// domain, and a copy of it flattened into one chain of loops, which the
// tessellator samples in chain order with the loop walker.
#pragma once

#include "gu/GU_TrimTessellate.h"

#include <memory>
#include <vector>

class GD_TrimLoop;
class GEO_Profiles;

class GU_TrimProfileRegion : public GU_TrimRegion {
public:
    // Takes the tree. The walker steps tolerance in each piece's local
    // parameter and emits points minDist to maxDist apart; a step given to
    // sampleLoop replaces them with half that step to the step.
    GU_TrimProfileRegion(GD_TrimLoop *tree, float tolerance, float minDist, float maxDist);
    ~GU_TrimProfileRegion() override;

    // The region of a profile container over its domain, or null when the
    // profiles build no loops (the surface is untrimmed).
    static std::unique_ptr<GU_TrimProfileRegion> fromProfiles(GEO_Profiles &profiles);

    int getLoopCount() const override { return int(myLoops.size()); }
    void sampleLoop(int i, float maxStep, std::vector<float> &uv) const override;
    int isInside(float u, float v) const override;
    const GD_TrimLoop *getTree() const { return myTree.get(); }

private:
    std::unique_ptr<GD_TrimLoop> myTree;
    std::unique_ptr<GD_TrimLoop> myChain; // a copy of the tree, flattened
    std::vector<GD_TrimLoop *> myLoops;   // the closed loops of the chain
    float myTolerance, myMinDist, myMaxDist;
};
