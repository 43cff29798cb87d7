// The level-of-detail cache that the level-of-detail operator builds and
// hangs on its output detail: one run of the polygon reducer records every
// edge collapse of a triangle mesh; replaying the record cuts the mesh
// into levels whose triangle counts fall by a fixed ratio, each expressed
// in the input's point numbers, so that the drawing code can pick a level
// by viewing distance without any geometry of its own. The levels can be
// turned into triangle strips.
#pragma once

#include <memory>
#include <vector>

#include "gu/cache/GU_DisplayCache.h"
#include "gu/cache/GU_LODCache.h"

class GU_Detail;
class UT_Interrupt;

// The build request. The operator fills one for its cook; the detail is
// borrowed.
class GU_LODParms : public GU_DisplayCacheParms {
public:
    ~GU_LODParms() override {}

    GU_Detail *gdp = nullptr;    // the detail to reduce (not changed)
    float stepPercent = 50.0f;   // each level keeps this share of the one before
    float distance = 3.0f;       // drawing threshold; the cache keeps its square
    float minPercent = 1.0f;     // no level below this share of the input
    float borderWeight = 1.0f;   // reducer's border constraint weight
    float lengthWeight = 0.1f;   // reducer's edge length weight
    int noPadding = 0;           // 1: no padding levels after the last reduced one
    UT_Interrupt *interrupt = nullptr; // the reducer polls it (null: not); a cook's own
};

// Build results.
enum GU_LODBuildResult {
    GU_LOD_BUILT = 0,       // levels built (or nothing was dirty)
    GU_LOD_OVER_BUDGET = 1  // the levels would pass the memory budget: none built
};

class GU_LODMeshCache : public GU_LODCache, public GU_DisplayCache {
public:
    // At most this many reduced levels follow the full one, and at most
    // this many padding levels are walked over.
    static const int MAX_REDUCED_LEVELS = 9;
    static const int MAX_PADDING_STEPS = 8;
    // Reduction stops once no more than this many triangles remain.
    static const int MIN_LIVE_TRIANGLES = 100;

    GU_LODMeshCache() {}
    ~GU_LODMeshCache() override {}

    // Rebuilds the levels when any dirty bit is set, then marks the cache
    // clean. The detail is not changed.
    GU_LODBuildResult build(const GU_LODParms &parms);
    // Turns the owning levels' triangles into strips and lets the triangles
    // go; nothing happens when the detail has a primitive "Cd". Strips
    // never join triangles whose primitive "mat" values differ.
    void buildStrips();

    // The bytes a build of a detail with this many points and closed
    // triangles may take at most (every level, the working nodes and the
    // reducer's record).
    static double buildBytes(double points, double triangles);

    int getLevelCount() const override { return int(myLevels.size()); }
    const GU_LODLevel *getLevel(int i) const override
    {
        return i >= 0 && i < int(myLevels.size()) ? myLevels[size_t(i)].get() : nullptr;
    }
    // 1 when level i owns its triangles and strips, 0 for a padding level.
    int ownsLevel(int i) const
    {
        const GU_LODLevel *l = getLevel(i);
        return l && !l->shared;
    }

    float squaredDistance() const { return distanceScale; }
    void setSquaredDistance(float d2) { distanceScale = d2; }
    int paddingSuppressed() const { return myNoPadding; }
    // The detail is borrowed for the build and the strips only; the owner
    // lets it go before the detail may.
    void releaseDetail() { myDetail = nullptr; }
    // Left to the drawing code; starts at -1.
    float drawState = -1.0f;

private:
    void dropLevels();

    GU_Detail *myDetail = nullptr;
    std::vector<std::unique_ptr<GU_LODLevel>> myLevels;
    int myNoPadding = 0;
};
