// Cross-sections carried between pairs of rails: at every rail point a
// copy of the cross-section geometry is turned so that its connection axis
// runs between the matching points of two rails, scaled so that its two
// connection points land on them, and centred midway.
#pragma once

#include "math/UT_Vector3.h"

class GB_PrimitiveGroup;
class GEO_Primitive;
class GU_Detail;
class UT_Interrupt;

// What GU_Detail::rails carries along which rails, and how.
class GU_RailParms {
public:
    GU_RailParms() {}

    // The faces used as rails, and the geometry carried along them.
    const GU_Detail *rails = nullptr;
    const GU_Detail *xsect = nullptr;
    // GU_RailCycle.
    int cycleType = 0;
    // Connection vertices of every cross-section primitive; -1 when they
    // are not used.
    int vertex1 = -1;
    int vertex2 = -1;
    // Scale of the copies along their up direction.
    float scale = 1.0f;
    // Degrees about the connection axis.
    float roll = 0.0f;
    // Take the up direction from direction instead of from the rails.
    int useDirection = 0;
    float direction[3] = {0, 1, 0};
    // Keep successive rail normals from reversing.
    int fixFlipping = 0;
    // Disjoint pairs (1-2, 3-4, ...) instead of consecutive ones.
    int pairs = 0;
    // Also sweep from the last rail to the first.
    int firstAndLast = 0;
    // Stretch along the connection axis only instead of scaling uniformly.
    int stretch = 0;
    // One output primitive group per rail pair, named groupName and a
    // counter.
    int createGroups = 0;
    const char *groupName = nullptr;
    // The rails and the cross-sections; null for every primitive.
    const GB_PrimitiveGroup *railGroup = nullptr;
    const GB_PrimitiveGroup *xsectGroup = nullptr;
    // The interrupt the algorithm polls; null: it does not poll
    // (gu/GU_Poll.h).
    UT_Interrupt *interrupt = nullptr;
};

enum GU_RailCycle {
    GU_RAIL_CYCLE_ALL = 0,   // the whole cross-section at every rail point
    GU_RAIL_CYCLE_EACH = 1,  // each primitive along every rail pair on its own
    GU_RAIL_CYCLE_CYCLE = 2  // successive rail points take successive primitives
};

// The connection data of one cross-section primitive.
class GU_RailSection {
public:
    GU_RailSection() {}

    UT_Vector3 axis;   // unit, from the middle to the first connection point
    UT_Vector3 up;     // unit
    UT_Vector3 center;
    float halfSpan = 1.0f;
};

// The most points one run may place (rail points times cross-section
// points, over every pair): rails and cross-sections come from synth
// geometry.
enum : long long { GU_RAILS_MAX_POINTS = 1LL << 22 };

// "GU" message codes of the rails.
enum GU_RailsError {
    GU_RAILS_ERR_ATTACH = 9,        // a cross-section primitive that is not a face
    GU_RAILS_ERR_NO_POINTS = 10,    // a cross-section primitive without vertices
    GU_RAILS_WARN_VERTICES = 11,    // connection vertices lowered
    GU_RAILS_ERR_NO_XSECT = 12,     // no cross-section geometry
    GU_RAILS_ERR_RAIL_POINTS = 13,  // a rail without points
    GU_RAILS_ERR_CONVERT = 14,      // a curve rail that gave no polygon
    GU_RAILS_ERR_TWO_RAILS = 15,    // fewer than two rails
    GU_RAILS_ERR_BUILD = 27,        // positions that are not finite
    GU_RAILS_ERR_MEMORY = 50        // more points than one run may place
};

// 1 when prim can be attached by its connection vertices (a polygon, NURB
// or Bezier curve with vertices), lowering indices above its last vertex
// (warning 11); 0 with error 9 (naming number, or prim's own number when
// negative) or 10.
int GUrailsCheckConnection(const GEO_Primitive &prim, int &vertex1, int &vertex2,
                           int number = -1);
// The connection frame of prim from its two connection vertices (negative
// indices stand for (1, 0, 0) and (-1, 0, 0)).
void GUrailsSectionFrame(const GEO_Primitive &prim, int vertex1, int vertex2,
                         GU_RailSection &section);
