// The springs of a detail's connectivity: every pair of points that are
// neighbours along a face or along a row or column of a hull is joined by
// two directed springs, one held by each end, each remembering the distance
// between its ends when the network was built. The network is a cache: it
// is rebuilt only when the detail's topology changed since the last build.
// A spring simulation computes every spring's force once per step and then
// reads the sum of the forces each point holds.
#pragma once

#include <vector>

#include "gu/GU_DetailSnapshot.h"
#include "math/UT_Vector3.h"

class GB_PrimitiveGroup;
class GEO_Point;
class GEO_Primitive;
class GU_Detail;
class UT_FrameBudget;

// A directed spring held by point a towards point b.
struct GU_Spring {
    int next;         // the next spring held by a (index, -1 at the end)
    int a, b;         // holder and other end (point numbers)
    float restLength; // |pos(b) - pos(a)| when the spring was made
    UT_Vector3 force; // the last force computed for a
};

// How a spring's stretch becomes a force.
enum GU_SpringMode : int {
    GU_SPRING_HOOKE = 0,     // L - s * rest
    GU_SPRING_NORMALIZE = 1, // (L - s * rest) / rest, for rest > 0.001
};

class GU_SpringNetwork {
public:
    GU_SpringNetwork();
    virtual ~GU_SpringNetwork();

    // Rebuilds when force is set or when the detail's topology changed
    // since the last build; the springs come from the group's primitives
    // (every primitive when group is null). A long build asks frame (the
    // budget of the cook that builds; null: none) as it goes, and one it
    // stops keeps no springs.
    void rebuild(const GU_Detail *detail, const GB_PrimitiveGroup *group, int force,
                 UT_FrameBudget *frame = nullptr);
    // Adds the springs of one primitive (faces and hulls; others add none).
    void addPrimitive(const GEO_Primitive *prim);

    // Computes every spring's force. restScale multiplies the rest lengths
    // unless restScaleOffset names a float point attribute whose inverse,
    // averaged over both ends, does. With velocityOffset the positions are
    // first advanced by dt times that vector attribute.
    void computeForces(const GU_Detail *detail, int mode, float restScale,
                       int restScaleOffset, int velocityOffset, float dt);
    // The sum of the forces of the springs the point holds, times the
    // point's float attribute at scaleOffset (when >= 0) or scale.
    void getForce(const GEO_Point *point, UT_Vector3 &force, float scale,
                  int scaleOffset) const;
    void getForce(int pointNumber, UT_Vector3 &force, float scale) const;

    void clear();

    // The point count at the last build and the springs held by a point.
    int pointCount() const { return int(myHeads.size()); }
    int springCount() const { return int(mySprings.size()); }
    // The first spring point i holds (-1: none) and the spring of an index.
    int head(int i) const { return i >= 0 && i < pointCount() ? myHeads[i] : -1; }
    const GU_Spring &spring(int index) const { return mySprings[index]; }

private:
    void addPair(const GEO_Point *p, const GEO_Point *q);

    std::vector<int> myHeads; // per point, the head of its list
    std::vector<GU_Spring> mySprings;
    GU_DetailSnapshot mySnapshot;
};
