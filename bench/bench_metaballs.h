// A cloud of metaballs for the density-tree ray benchmarks.
#pragma once

#include "geo/GEO_MetaNode.h"

#include <random>
#include <vector>

namespace kvbench {

// Adds count balls of weight 2 to sum, of radius rmin to rmax, centred
// anywhere in the cube (0, 0, 0) to (side, side, side); leaves, when given,
// lists them in order.
inline void
scatterBalls(GEO_MetaSum &sum, int count, float side, float rmin, float rmax, std::mt19937 &rng,
             std::vector<GEO_MetaLeaf *> *leaves = nullptr)
{
    std::uniform_real_distribution<float> pos(0, side), size(rmin, rmax);
    for (int i = 0; i < count; i++) {
        auto *b = new GEO_MetaBallDensity;
        b->setWeight(2);
        UT_Matrix4 m;
        m.identity();
        m(0, 0) = m(1, 1) = m(2, 2) = size(rng);
        m(3, 0) = pos(rng);
        m(3, 1) = pos(rng);
        m(3, 2) = pos(rng);
        b->transform(m);
        sum.addChild(b);
        if (leaves)
            leaves->push_back(b);
    }
}

} // namespace kvbench
