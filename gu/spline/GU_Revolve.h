// Surfaces of revolution: every profile face turned about an axis into a
// hull whose rows follow the profile and whose columns go around the axis.
#pragma once

class GB_PrimitiveGroup;
class GU_Detail;
class UT_Interrupt;

// What GU_Detail::revolve turns, about which axis and how.
class GU_RevolveParms {
public:
    GU_RevolveParms() {}

    // The detail holding the profiles; the hulls are appended to it.
    GU_Detail *gdp = nullptr;
    // Connectivity of the hulls (0 rows, 1 columns, 2 rows and columns,
    // 3 triangles, 4 quadrilaterals, 5 alternating triangles).
    int connectivity = 4;
    // GU_RevolveType.
    int type = 1;
    float origin[3] = {0, 0, 0};
    float direction[3] = {0, 1, 0};
    // Degrees.
    float startAngle = 0;
    float endAngle = 360;
    // Columns of a sampled revolve.
    int divisions = 4;
    // Order around the axis (exact revolve and spline hulls).
    int order = 4;
    // Sample spline profiles instead of revolving them exactly.
    int imperfect = 0;
    // Turn each hull and its caps into polygons.
    int convertToPolygons = 0;
    // The profiles; null for every primitive.
    GB_PrimitiveGroup *group = nullptr;
    // What the revolve and its caps poll (null: not polled): a cook passes
    // its context's.
    UT_Interrupt *interrupt = nullptr;
};

enum GU_RevolveType {
    GU_REVOLVE_CLOSED = 0,      // the full turn
    GU_REVOLVE_OPEN_ARC = 1,    // from the start to the end angle
    GU_REVOLVE_CLOSED_ARC = 2,  // the arc closed through the axis
    GU_REVOLVE_SLICED_ARC = 3   // not made: reported as a failure
};

// The most columns one sampled revolve may make, and the most vertices of
// one hull; divisions and profiles come from synth parameters and geometry.
enum : long long {
    GU_REVOLVE_MAX_DIVISIONS = 1 << 16,
    GU_REVOLVE_MAX_VERTICES = 1LL << 22
};

// "GU" message codes of the revolve.
enum GU_RevolveError {
    GU_REVOLVE_ERR_BUILD = 27,  // the hull cannot be built with the parameters
    GU_REVOLVE_WARN_ORDER = 48  // the order was lowered to fit the divisions
};
