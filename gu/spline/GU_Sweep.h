// Sweeps: copies of cross-section geometry placed at the points of path
// faces, each turned across the path by frames that follow it without
// spinning, optionally collected in groups and skinned into surfaces.
#pragma once

#include <vector>

#include "math/UT_Matrix3.h"
#include "math/UT_Vector3.h"

class GB_PointGroup;
class GB_PrimitiveGroup;
class GEO_Face;
class GEO_Point;
class GEO_Primitive;
class GU_DisplayAttribOffsets;
class GU_Detail;
class UT_Interrupt;

// The value of twist, scale or roll at one path vertex: (callback data,
// number of the path primitive, vertex index, vertex count).
typedef float (*GU_SweepCallback)(void *data, int path, int vertex, int count);

// How the cross-section primitives meet the path points.
enum GU_SweepCycle {
    GU_SWEEP_ALL = 0,   // every primitive at every point
    GU_SWEEP_EACH = 1,  // one primitive at a time along every path
    GU_SWEEP_CYCLE = 2  // successive points take successive primitives
};
static_assert(GU_SWEEP_ALL == 0 && GU_SWEEP_EACH == 1 && GU_SWEEP_CYCLE == 2,
              "cycle types are stored menu values");

// Bits of the fix flags.
enum GU_SweepFix : int {
    GU_SWEEP_FIX_ANGLE = 1, // corner scale keeps the width through bends
    GU_SWEEP_FIX_FLIP = 2   // directions turning back are reversed
};
static_assert(GU_SWEEP_FIX_ANGLE == 1 && GU_SWEEP_FIX_FLIP == 2, "fix flags are stored bits");

// Skin modes.
enum GU_SweepSkin { GU_SWEEP_SKIN_OFF = 0, GU_SWEEP_SKIN_ON = 1, GU_SWEEP_SKIN_AUTO = 2 };
static_assert(GU_SWEEP_SKIN_ON == 1 && GU_SWEEP_SKIN_AUTO == 2, "skin modes are stored menu values");

// Sweep statuses.
enum GU_SweepStatus { GU_SWEEP_DONE = 0, GU_SWEEP_FAILED = 3 };

// "GU" message codes of the sweep.
enum GU_SweepError {
    GU_SWEEP_WARN_DOUBLES_BACK = 16,
    GU_SWEEP_WARN_DIHEDRAL = 17,
    GU_SWEEP_ERR_CURVE = 18,
    GU_SWEEP_ERR_CLOSED_SAME = 19,
    GU_SWEEP_ERR_NOT_FACE = 21,
    GU_SWEEP_WARN_VERTEX = 22,
    GU_SWEEP_ERR_TOO_LARGE = 50,
    GU_SWEEP_WARN_BAD_REFERENCE = 55,
    GU_SWEEP_ERR_REF_POINTS = 56,
    GU_SWEEP_ERR_REF_PRIMS = 57
};

// The most points one sweep may place (path points times cross-section
// points, summed over the paths); larger requests from synth geometry are
// refused before anything is copied.
enum : long long { GU_SWEEP_MAX_POINTS = 1LL << 22 };

// The record of one sweep; the operator fills it and hands a copy to
// GU_Detail::sweep.
class GU_SweepParms {
public:
    GU_SweepParms() { reset(); }

    // Null geometry, groups and callbacks; the defaults below.
    void reset();

    // The frames of one path of n vertices: frames (and the corner and aim
    // matrices when asked) for every vertex, the base orientation of the
    // first kept vertex, the last bisector, one keep flag per vertex and,
    // with a reference face, one roll angle (degrees) per vertex. 1, or 0
    // after a "GU" error.
    int buildFrames(const GEO_Face &path, const GEO_Face *ref, int n, UT_Matrix3 &base,
                    UT_Vector3 &lastTangent, std::vector<float> &refAngles,
                    std::vector<unsigned char> &keep);

    // The sweep into out; a status.
    int sweep(GU_Detail &out);
    // The primitives of xsecGroup (null: all) along every path.
    int sweepGroup(GU_Detail &out, const GB_PrimitiveGroup *xsecGroup, int fast,
                   int &runningPoint, UT_Interrupt *intr, int &interrupted);
    // Each primitive of the cross-section group in turn along every path.
    int sweepEach(GU_Detail &out, int fast, int &runningPoint, UT_Interrupt *intr,
                  int &interrupted);
    // One path (of the path scratch, numbered pathNumber) with its reference
    // face or null.
    int sweepPath(const GEO_Face &path, int pathNumber, const GEO_Face *ref,
                  const GB_PrimitiveGroup *xsecGroup, GU_Detail &out, int fast,
                  int &runningPoint, UT_Interrupt *intr, int &interrupted);

    // -- Filled by the caller -------------------------------------------------
    GU_Detail *cache = nullptr;              // an earlier result for fast sweeps
    const GU_Detail *pathGeo = nullptr;      // faces that are the paths
    const GU_Detail *refGeo = nullptr;       // reference faces, paired by order
    const GU_Detail *xsecGeo = nullptr;      // what is copied along the paths
    int cycleType = GU_SWEEP_ALL;
    int fixFlags = 0;
    int skipCoincident = 1;
    int aimAtReference = 0;
    int useVertex = 0;
    int connectionVertex = 0;
    float scale = 1.0f;
    float twist = 0.0f;                      // degrees per path vertex
    float roll = 0.0f;                       // degrees
    int createGroups = 0;
    int skin = GU_SWEEP_SKIN_OFF;
    const char *groupName = nullptr;
    const GB_PrimitiveGroup *pathGroup = nullptr;
    const GB_PrimitiveGroup *refGroup = nullptr;
    const GB_PrimitiveGroup *xsecGroup = nullptr;
    GU_SweepCallback twistCallback = nullptr;
    GU_SweepCallback scaleCallback = nullptr;
    GU_SweepCallback rollCallback = nullptr;
    void *callbackData = nullptr;

    // -- Per path: filled by buildFrames ----------------------------------------
    std::vector<UT_Matrix3> frames;
    std::vector<UT_Matrix3> corners;
    std::vector<UT_Matrix3> aims;

    // -- Derived and working state ----------------------------------------------
    int angleFix = 0;
    int allAtEachPoint = 1;
    int oneAtATime = 0;
    int fixFlipping = 0;
    int groupNumber = 1;
    // Set when a fast sweep found the kept result no longer matching.
    int fastMismatch = 0;
    GB_PrimitiveGroup *onePrimGroup = nullptr;  // "__GU_SWEEP_GROUP__"
    GB_PrimitiveGroup *singleCopy = nullptr;    // "__GU_SWEEP_GROUP2__"
    GB_PrimitiveGroup *skinSources = nullptr;   // "__sweep_skin__"
    GB_PrimitiveGroup *toDelete = nullptr;      // "__sweep_del__"
    // The interrupt the algorithm polls; null: it does not poll
    // (gu/GU_Poll.h).
    UT_Interrupt *interrupt = nullptr;
};

// The corner scale between the incoming direction a and the outgoing b: a
// stretch by 2 / |a + b| (unit a, b) along a - b, so that a section across
// the bisector keeps the swept width; the identity for a straight
// continuation, a reversal or a zero direction.
void GUsweepCornerScale(UT_Vector3 a, UT_Vector3 b, UT_Matrix3 &result);

// The turn by pi about Y: +Z onto -Z, the fallback orientation.
const UT_Matrix3 &GUsweepHalfTurn();

// The faces of src (group null: all) as polygons in scratch: NURB and
// Bezier curves by their polygon conversion first, then the polygons. 1,
// or 0 after an error.
int GUsweepConvertPaths(const GU_Detail &src, const GB_PrimitiveGroup *group, GU_Detail &scratch);

// Checks that prim is a face and lowers vertex below its vertex count
// (warning 22). 1, or 0 after an error.
int GUsweepCheckConnection(const GEO_Primitive &prim, int &vertex);

// The primitives after last (all when null) as the public group named
// name followed by number; nothing when there are none.
void GUsweepMakeGroup(GU_Detail &out, const GEO_Primitive *last, const char *name, int number);

// The path point's "uv", "Cd" and "v" on the points of out from firstPoint
// on, where the cross-section has none.
void GUsweepCopyPathAttributes(const GU_DisplayAttribOffsets &xsec,
                               const GU_DisplayAttribOffsets &path, GU_Detail &out,
                               unsigned firstPoint, const GEO_Point &pathPoint, int cycling);
