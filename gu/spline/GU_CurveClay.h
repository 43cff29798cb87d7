// Curve clay: spline surfaces sculpted by curves. Every curve becomes a
// chain of nodes in the surface's real (u, v) domain carrying a 3D
// displacement; each control vertex takes the displacement of the nearest
// chain, weighted by a falloff that reaches zero at a radius.
#pragma once

#include <memory>
#include <vector>

#include "math/UT_Vector2.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

class GB_PrimitiveGroup;
class GEO_SplineSurface;
class GU_Detail;
class UT_Interrupt;

struct GU_CurveClayParms {
    int projType = 2;   // 0 closest point, 1 along projDir, 2 surface profiles
    int deformType = 0; // 0 onto deform faces, 1 along deformDir, 2 along the normal
    UT_Vector3 projDir = UT_Vector3(0, 0, 0);
    UT_Vector3 deformDir = UT_Vector3(0, 0, 0);
    int divs = 10;      // evaluation divisions per curve
    float refine = 0;   // > 0 refine before, < 0 unrefine after (-1 to 1)
    float sharp = 0;    // 0 to 1: the falloff radius from m/4 to m/100
    GU_Detail *restGdp = nullptr;
    GU_Detail *deformGdp = nullptr;
    GB_PrimitiveGroup *restFaces = nullptr;   // (surface, profile) entries with type 2
    GB_PrimitiveGroup *deformFaces = nullptr;
    GB_PrimitiveGroup *surfaces = nullptr;    // null: every spline surface
    float deformLen = 0;
    int deformInside = 0;
    int individual = 1;
    // The interrupt the algorithm polls; null: it does not poll
    // (gu/GU_Poll.h).
    UT_Interrupt *interrupt = nullptr;
};

// The most evaluation divisions per curve: the count is a synth parameter,
// and each division is an evaluation and a stored sample.
const int GU_CLAY_MAX_DIVS = 1 << 16;

// One sample of a curve.
struct GU_ClayNode {
    UT_Vector2 uv;
    UT_Vector4 disp; // w 0
};

// A piece of a node chain.
struct GU_ClaySegment {
    enum Type { U_MAJOR = 0, V_MAJOR = 1, DEGENERATE = 2, POINT = 3 };
    const GU_ClayNode *a = nullptr;
    const GU_ClayNode *b = nullptr;
    float normal[2] = {0, 0};
    float length = 0;
    int type = POINT;

    // Classifies and orders the pair.
    void set(const GU_ClayNode *na, const GU_ClayNode *nb);
    // The squared distance from uv and the displacement there.
    void evaluate(const float uv[2], UT_Vector4 &disp, float &dist2,
                  const GEO_SplineSurface *surf) const;
};

// The winning displacement of one control vertex.
struct GU_ClayCell {
    float dist2 = 0;
    UT_Vector4 disp = UT_Vector4(0, 0, 0, 0);
    float weight = 0;
    int valid = 0;

    // Takes the values when the cell is empty or the score is larger.
    int offer(float d2, const UT_Vector4 &d, float radius2);
};

// The falloff radius of a surface whose real domain is (umin, umax, vmin,
// vmax), for sharpness sharp.
float GUclayRadius(float uExtent, float vExtent, float sharp);

// The displacement of every (u, v) sample when profiles are pushed by a
// distance: dir x deformLen for deformType 1, the surface normal there x
// deformLen for deformType 2; w 1. Where the normal cannot be evaluated the
// entry is 0: the list is refilled for every curve, and keeping what it held
// would push that sample by another curve's displacement.
void GUclayFillDisplacements(int deformType, float deformLen, const UT_Vector3 &dir,
                             const GEO_SplineSurface *surf, const std::vector<UT_Vector3> &uv,
                             std::vector<UT_Vector4> &disp);

// Samples (u, v) of a curve with their displacements into nodes and
// segments, for a surface that wraps in neither direction.
void GUclayBuildChain(const std::vector<UT_Vector3> &uv, const std::vector<UT_Vector4> &disp,
                      std::vector<std::unique_ptr<GU_ClayNode>> &nodes,
                      std::vector<GU_ClaySegment> &segments);
// The same on a wrapped surface: steps across the seam become point
// segments. domain is the widened (umin, umax, vmin, vmax).
void GUclayBuildChainWrapped(const std::vector<UT_Vector3> &uv,
                             const std::vector<UT_Vector4> &disp,
                             std::vector<std::unique_ptr<GU_ClayNode>> &nodes,
                             std::vector<GU_ClaySegment> &segments, const float domain[4],
                             const GEO_SplineSurface *surf);
