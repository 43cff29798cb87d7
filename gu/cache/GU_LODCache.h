// A detail's level-of-detail cache: progressively reduced triangle meshes
// of its polygons, built by the operator that reduces them and read by the
// viewers, which pick the level that suits the camera distance and draw it.
// The cache is an interface; the reducing operator supplies the levels.
#pragma once

#include <cstdint>
#include <vector>

#include "math/UT_Vector3.h"

// One triangle: three point indices of the detail's point list and the
// index of the primitive it came from.
struct GU_LODTriangle {
    int32_t p[3];
    int32_t prim;
};

// A triangle strip over point indices; prim is the primitive of its first
// triangle (-1 when unknown).
struct GU_LODStrip {
    std::vector<int32_t> points;
    int32_t prim = -1;
};

// One level: its percentage (the share of the full mesh it keeps) and its
// triangles, or its strips when it has any.
// A padding level owns nothing: it draws the triangles and strips of the
// level it shares.
struct GU_LODLevel {
    float percentage = 100.0f; // share of the input triangles kept
    std::vector<GU_LODTriangle> triangles;
    std::vector<GU_LODStrip> strips;
    // The number of triangles the level stands for (kept when its
    // triangles give way to strips).
    int32_t count = 0;
    // The level whose triangles and strips this one draws; null: its own.
    const GU_LODLevel *shared = nullptr;

    const GU_LODLevel &pieces() const { return shared ? *shared : *this; }
};

class GU_LODCache {
public:
    virtual ~GU_LODCache() {}

    // Levels in order of decreasing percentage.
    virtual int getLevelCount() const = 0;
    virtual const GU_LODLevel *getLevel(int i) const = 0;

    // The level the viewer selected; -1 for none.
    int getCurrentLevel() const { return myCurrent; }
    void setCurrentLevel(int i) { myCurrent = i; }
    const GU_LODLevel *getCurrent() const
    {
        return myCurrent >= 0 && myCurrent < getLevelCount() ? getLevel(myCurrent) : nullptr;
    }

    // When 0 the selection also scales the viewer's level of detail.
    int fixedLod = 0;
    float distanceScale = 1.0f;
    // The bounding sphere of the geometry.
    UT_Vector3 center = UT_Vector3(0, 0, 0);
    float radius = 0.0f;

private:
    int myCurrent = -1;
};
