#include "gu/GU_TrimProfileRegion.h"

#include "geo/GD_TrimLoop.h"
#include "geo/GEO_Profiles.h"

#include <algorithm>
#include <cmath>

GU_TrimProfileRegion::GU_TrimProfileRegion(GD_TrimLoop *tree, float tolerance, float minDist,
                                           float maxDist)
    : myTree(tree), myTolerance(tolerance), myMinDist(minDist), myMaxDist(maxDist)
{
    // The tessellator walks a copy of the tree flattened into one chain;
    // the tree itself answers which side of the loops is kept.
    if (tree)
        myChain.reset(tree->copyTree()->flatten());
    for (GD_TrimLoop *l = myChain.get(); l; l = l->next)
        if (l->hasPieces() && l->isClosed())
            myLoops.push_back(l);
}

GU_TrimProfileRegion::~GU_TrimProfileRegion() {}

std::unique_ptr<GU_TrimProfileRegion>
GU_TrimProfileRegion::fromProfiles(GEO_Profiles &profiles)
{
    GD_TrimLoop *tree = profiles.buildLoopTree(0);
    if (!tree)
        return nullptr;
    float u0, v0, u1, v1;
    profiles.getDomain(u0, v0, u1, v1);
    float mean = 0.5f * (std::fabs(u1 - u0) + std::fabs(v1 - v0));
    if (!(mean > 0))
        mean = 1;
    return std::unique_ptr<GU_TrimProfileRegion>(
        new GU_TrimProfileRegion(tree, 0.1f, 0.003f * mean, 0.006f * mean));
}

void
GU_TrimProfileRegion::sampleLoop(int i, float maxStep, std::vector<float> &uv) const
{
    uv.clear();
    if (i < 0 || size_t(i) >= myLoops.size())
        return;
    GD_TrimLoop *l = myLoops[size_t(i)];
    // The tessellator's step wins: points half a step to a step apart.
    float maxDist = maxStep > 0 ? maxStep : myMaxDist;
    float minDist = maxStep > 0 ? 0.5f * maxStep : myMinDist;
    float x, y;
    if (!l->beginWalk(myTolerance, minDist, maxDist, x, y))
        return;
    uv.push_back(x);
    uv.push_back(y);
    // The step follows the domain's size: a loop reaching far outside it
    // (a profile point read as 1e6) would take hundreds of millions of
    // steps. Past the limit the loop is given up and bounds nothing.
    const size_t maxPoints = size_t(1) << 16;
    while (l->nextPoint(x, y)) {
        if (uv.size() >= 2 * maxPoints) {
            uv.clear();
            break;
        }
        uv.push_back(x);
        uv.push_back(y);
    }
    l->endWalk();
    // The closing segment is implied: a last point on the first goes.
    size_t n = uv.size() / 2;
    if (n > 1 && uv[0] == uv[2 * n - 2] && uv[1] == uv[2 * n - 1])
        uv.resize(uv.size() - 2);
}

int
GU_TrimProfileRegion::isInside(float u, float v) const
{
    return myTree ? myTree->isInsideTree(u, v, 0) : 1;
}
